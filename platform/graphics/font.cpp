// Fonts: the public font list, face names, code pages, and glyphs drawn by FreeType from
// the DejaVu faces (monochrome, so that pels are the same on every run and exclusive-or
// drawing works on whole pels).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <tuple>

#include "gfx.hpp"
#include "tvxcore.hpp"
#include "tvxcp850.hpp"

namespace tvx::gfx {

// ---- Code pages ----

namespace {

// Graphic symbols of the control codes 0..31 (0 shows as a blank) and 127.
// clang-format off
const uint16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x00
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC  // 0x10
};
// clang-format on

// clang-format off
const uint16_t k437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x80
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x90
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0  // 0xF0
};
// clang-format on

const uint16_t (&k850High)[128] = tvx::kCp850High;

// Letters of the symbol character set.
const uint16_t kSymbolUpper[26] = {0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
                                   0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1,
                                   0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396};
// Indexed by ch - 'a', following the symbol set's own letter order rather than the Greek alphabet:
// 'c' is index 2 and gives 0x03C7, while 'g' is index 6 and gives 0x03B3.
const uint16_t kSymbolLower[26] = {0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9,
                                   0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1,
                                   0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6};

}  // namespace

// Page 0 is accepted although codePoint has no case for it; it falls through to the 850 table
// there. codePoint rejects nothing, so a number outside this list would also read as 850.
bool codePageKnown(USHORT cp) { return cp == 0 || cp == 437 || cp == 850 || cp == 1004 || cp == 65400; }

// Turns one byte into the Unicode value the glyph lookup needs. The order of the tests matters:
// the symbol flag overrides whatever code page is set, and the later tests rely on the earlier
// ones having taken their ranges out.
uint32_t codePoint(USHORT cp, bool symbol, uint8_t ch) {
  if (symbol || cp == 65400) {
    if (ch >= 'A' && ch <= 'Z') return kSymbolUpper[ch - 'A'];
    if (ch >= 'a' && ch <= 'z') return kSymbolLower[ch - 'a'];
    if (ch < 32) return 0x20;
    return ch < 128 ? ch : 0x20;
  }
  // From 0xA0 up this page agrees with the first 256 Unicode values, so the byte is its own code
  // point. Both control ranges show as blanks instead of the symbols in kLow.
  if (cp == 1004) return (ch < 32 || (ch >= 0x7F && ch < 0xA0)) ? 0x20 : ch;
  if (ch < 32) return kLow[ch];
  if (ch == 0x7F) return 0x2302;
  if (ch < 128) return ch;
  // ch is at least 128 here, so the index stays within 0..127; on page 437, byte 0x80 takes entry
  // 0, 0x00C7.
  return cp == 437 ? k437High[ch - 128] : k850High[ch - 128];
}

// ---- Public fonts ----

const std::vector<FontDef> &publicFonts() {
  // Built once, on the first call, and constant afterwards. faceFor hands out pointers into this
  // vector, so it must not grow or be reordered once built.
  static const std::vector<FontDef> list = [] {
    std::vector<FontDef> v;
    // A cellW of 0 leaves each glyph its own advance, and a cellH of 0 leaves the ascender and
    // descender to the face's metrics. The em follows from the nominal size: 100 decipoints are 10
    // points, 13.3 pels at 96 per inch, hence 13.
    auto fixedSize = [&](const char *face, FontFile file, bool mono, double em, int cellW, int cellH, int dp) {
      FontDef d;
      d.face = face;
      d.family = face;
      d.file = file;
      d.outline = false;
      d.fixedPitch = mono;
      d.emPx = em;
      d.cellW = cellW;
      d.cellH = cellH;
      d.nominalDp = dp;
      v.push_back(d);
    };
    // Fixed sizes at 96 pels per inch. Each face lists its default size last, so that a
    // program keeping the last font of a face it finds keeps the usual one.
    fixedSize("System Proportional", FontFile::Sans, false, 11, 0, 0, 80);
    fixedSize("System Proportional", FontFile::Sans, false, 16, 0, 0, 120);
    fixedSize("System Proportional", FontFile::Sans, false, 19, 0, 0, 140);
    fixedSize("System Proportional", FontFile::Sans, false, 24, 0, 0, 180);
    fixedSize("System Proportional", FontFile::Sans, false, 13, 0, 0, 100);
    fixedSize("System Monospaced", FontFile::Mono, true, 11, 7, 0, 80);
    fixedSize("System Monospaced", FontFile::Mono, true, 16, 10, 0, 120);
    fixedSize("System Monospaced", FontFile::Mono, true, 13, 8, 0, 100);
    // The browser's face: character cells of width x height; the nominal size is the width.
    fixedSize("Dovur", FontFile::Mono, true, 9, 6, 10, 60);
    fixedSize("Dovur", FontFile::Mono, true, 15, 10, 18, 100);
    fixedSize("Dovur", FontFile::Mono, true, 19, 12, 22, 120);
    fixedSize("Dovur", FontFile::Mono, true, 12, 8, 14, 80);
    // Scalable faces carry a nominal 12 points, which is 16 pels at 96 per inch.
    auto outline = [&](const char *face, const char *family, FontFile file, bool slant, bool mono, bool symbol) {
      FontDef d;
      d.face = face;
      d.family = family;
      d.file = file;
      d.slant = slant;
      d.fixedPitch = mono;
      d.symbol = symbol;
      d.outline = true;
      d.emPx = 16;
      d.nominalDp = 120;
      v.push_back(d);
    };
    outline("Courier", "Courier", FontFile::Mono, false, true, false);
    outline("Courier Bold", "Courier", FontFile::MonoBold, false, true, false);
    // Italic faces name the upright file and set slant; renderGlyph then shears the outline, so
    // FontFile needs no italic entries.
    outline("Courier Italic", "Courier", FontFile::Mono, true, true, false);
    outline("Courier Bold Italic", "Courier", FontFile::MonoBold, true, true, false);
    outline("Helvetica", "Helvetica", FontFile::Sans, false, false, false);
    outline("Helvetica Bold", "Helvetica", FontFile::SansBold, false, false, false);
    outline("Helvetica Italic", "Helvetica", FontFile::Sans, true, false, false);
    outline("Helvetica Bold Italic", "Helvetica", FontFile::SansBold, true, false, false);
    outline("Times New Roman", "Times New Roman", FontFile::Serif, false, false, false);
    outline("Times New Roman Bold", "Times New Roman", FontFile::SerifBold, false, false, false);
    outline("Times New Roman Italic", "Times New Roman", FontFile::Serif, true, false, false);
    outline("Times New Roman Bold Italic", "Times New Roman", FontFile::SerifBold, true, false, false);
    outline("Symbol Set", "Symbol Set", FontFile::Sans, false, false, true);
    outline("Helv", "Helv", FontFile::Sans, false, false, false);
    outline("DejaVu Sans", "DejaVu Sans", FontFile::Sans, false, false, false);
    outline("DejaVu Sans Bold", "DejaVu Sans", FontFile::SansBold, false, false, false);
    outline("DejaVu Sans Mono", "DejaVu Sans Mono", FontFile::Mono, false, true, false);
    outline("DejaVu Sans Mono Bold", "DejaVu Sans Mono", FontFile::MonoBold, false, true, false);
    outline("DejaVu Serif", "DejaVu Serif", FontFile::Serif, false, false, false);
    outline("DejaVu Serif Bold", "DejaVu Serif", FontFile::SerifBold, false, false, false);
    // Match numbers are positions counted from 1, so inserting or moving an entry above renumbers
    // those after it. No font in the list keeps FontDef's default of 0.
    for (size_t i = 0; i < v.size(); ++i) v[i].match = static_cast<LONG>(i + 1);
    return v;
  }();
  return list;
}

namespace {

std::string lower(const std::string &s) {
  std::string r = s;
  for (char &c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

// Tries an exact name without regard to case, then falls back by pitch. Where a face is listed in
// several sizes the first entry is returned, not the default size: "System Proportional" gives the
// 11-pel entry, though its default of 13 comes last.
FaceChoice faceFor(const std::string &name) {
  const auto &fonts = publicFonts();
  std::string n = lower(name);
  for (const FontDef &d : fonts)
    if (lower(d.face) == n) return {&d, true};
  // Unknown: same pitch as the name suggests.
  static const char *fixedWords[] = {"mono", "courier", "fixed", "typewriter", "terminal", "console", "code"};
  bool fixed = false;
  // Words match anywhere in the lowered name, so "Old Typewriter 2" counts as fixed pitch.
  for (const char *w : fixedWords)
    if (n.find(w) != std::string::npos) fixed = true;
  const char *fallback = fixed ? "DejaVu Sans Mono" : "DejaVu Sans";
  for (const FontDef &d : fonts)
    if (d.face == fallback) return {&d, false};
  // Reached only if the fallback face is no longer in the list under exactly that spelling.
  return {&fonts[0], false};
}

// ---- FreeType ----

namespace {

// Owns the FreeType library, the opened faces and the glyph cache. FreeType faces hold a current
// size and a single glyph slot, so everything here is used under mu. The methods and the helpers
// taking an Engine do not lock; the public functions lock once and then call them, and locking
// again inside would deadlock.
struct Engine {
  std::mutex mu;
  FT_Library lib = nullptr;
  bool libFailed = false;
  FT_Face faces[static_cast<int>(FontFile::Count)] = {};
  bool failed[static_cast<int>(FontFile::Count)] = {};
  // Size last set on each face, in 1/64 pel. Zero means none yet, and cannot equal a real request
  // because setSize asks for at least 64.
  FT_F26Dot6 setX[static_cast<int>(FontFile::Count)] = {}, setY[static_cast<int>(FontFile::Count)] = {};
  using Key = std::tuple<int, bool, bool, int64_t, int64_t, int64_t, int64_t, uint32_t>;
  std::map<Key, std::shared_ptr<const Glyph>> cache;

  // Opens a face on first use and remembers the outcome either way. A failure lasts for the life
  // of the process: later calls return nullptr without touching the disk again.
  FT_Face face(FontFile f) {
    int i = static_cast<int>(f);
    if (faces[i] || failed[i]) return faces[i];
    if (!lib && !libFailed) {
      if (FT_Init_FreeType(&lib) != 0) {
        lib = nullptr;
        libFailed = true;
      }
    }
    if (!lib) {
      failed[i] = true;
      return nullptr;
    }
    // The order must follow the FontFile enumerators, since the enum value is the index.
    static const char *files[] = {"DejaVuSans.ttf",          "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf",
                                  "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf",     "DejaVuSerif-Bold.ttf"};
    std::string dir = confString("graphics.fontdir", "/usr/share/fonts/truetype/dejavu");
    std::string path = dir + "/" + files[i];
    FT_Face fc = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &fc) != 0 || !fc) {
      failed[i] = true;
      return nullptr;
    }
    // Makes FT_Get_Char_Index take Unicode values, which is what codePoint produces.
    FT_Select_Charmap(fc, FT_ENCODING_UNICODE);
    faces[i] = fc;
    return fc;
  }

  // At 72 dots per inch a point equals a pel, so em sizes in pels pass straight through as 26.6
  // fixed point: 13 pels become 832. Sizes below one pel are raised to one. The remembered size
  // changes only on success, so a failed request is tried again next time.
  bool setSize(FontFile f, FT_Face fc, double emX, double emY) {
    int i = static_cast<int>(f);
    FT_F26Dot6 x = static_cast<FT_F26Dot6>(std::lround(std::max(emX, 1.0) * 64));
    FT_F26Dot6 y = static_cast<FT_F26Dot6>(std::lround(std::max(emY, 1.0) * 64));
    if (setX[i] == x && setY[i] == y) return true;
    if (FT_Set_Char_Size(fc, x, y, 72, 72) != 0) return false;
    setX[i] = x;
    setY[i] = y;
    return true;
  }
};

Engine &engine() {
  static Engine *e = new Engine;  // lives for the process: other threads may draw at exit
  return *e;
}

// Never returns nullptr: on failure the caller gets a glyph without pels, and with a zero advance
// if loading itself failed. The caller holds the engine's lock, because the face's slot is
// overwritten by the next load; that is also why the bits are copied out.
std::shared_ptr<const Glyph> renderGlyph(Engine &e, const FontInstance &fi, uint32_t cp) {
  auto g = std::make_shared<Glyph>();
  FT_Face fc = e.face(fi.file);
  if (!fc) return g;
  if (!e.setSize(fi.file, fc, fi.emX, fi.emY)) return g;
  // A character the face lacks gives index 0, the face's missing-glyph shape, and is drawn as
  // such.
  FT_UInt gi = FT_Get_Char_Index(fc, cp);
  if (FT_Load_Glyph(fc, gi, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return g;
  FT_GlyphSlot slot = fc->glyph;
  // Taken before any rotation, so the advance is measured along the baseline whatever its
  // direction; layoutString applies the direction.
  g->advX = static_cast<double>(slot->advance.x) / 64.0;
  g->advY = 0;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return g;
  if (fi.embolden) {
    // Thickens horizontally only, by 1/24 of the em. An em of 48 gives 128 units, or 2 pels, and
    // the advance grows by 2; an em of 11 gives 29 units, which rounds to no extra advance.
    FT_Pos strength = static_cast<FT_Pos>(std::lround(fi.emY * 64 / 24));
    FT_Outline_EmboldenXY(&slot->outline, strength, 0);
    g->advX += std::round(static_cast<double>(strength) / 64.0);
  }
  if (fi.slant) {
    // Must come before the rotation, so that the letters lean relative to their baseline and not
    // to the screen. A point 10 pels up moves 2 to the right.
    FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};  // x += 0.2 y
    FT_Outline_Transform(&slot->outline, &shear);
  }
  bool rotated = !(fi.dirX == 1 && fi.dirY == 0);
  if (rotated) {
    FT_Matrix rot;
    // Rotation by the unit baseline direction, in 16.16 fixed point. For direction (0, 1) a point
    // (x, y) goes to (-y, x), a quarter turn counterclockwise with y upwards.
    rot.xx = static_cast<FT_Fixed>(std::lround(fi.dirX * 65536));
    rot.xy = static_cast<FT_Fixed>(std::lround(-fi.dirY * 65536));
    rot.yx = static_cast<FT_Fixed>(std::lround(fi.dirY * 65536));
    rot.yy = static_cast<FT_Fixed>(std::lround(fi.dirX * 65536));
    FT_Outline_Transform(&slot->outline, &rot);
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return g;
  const FT_Bitmap &bm = slot->bitmap;
  g->left = slot->bitmap_left;
  g->top = slot->bitmap_top;
  g->w = static_cast<int32_t>(bm.width);
  g->h = static_cast<int32_t>(bm.rows);
  // Rows are packed to whole bytes: 10 pels take 2. FreeType's own rows may be padded wider, so
  // they are copied one at a time using its pitch for the source. A blank such as the space has no
  // rows and leaves bits empty.
  g->pitch = (g->w + 7) / 8;
  g->bits.assign(static_cast<size_t>(g->pitch) * static_cast<size_t>(g->h), 0);
  for (int32_t r = 0; r < g->h; ++r) {
    const unsigned char *src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    std::copy(src, src + g->pitch, g->bits.begin() + static_cast<ptrdiff_t>(r) * g->pitch);
  }
  return g;
}

// The key holds what shapes the pels, with size and direction rounded to the fixed-point units
// used in rendering, so that tiny differences in the doubles share an entry. Cell size and code
// page stay out, as they affect only layout and the choice of cp. Empty glyphs from failures are
// cached too.
std::shared_ptr<const Glyph> glyphFor(Engine &e, const FontInstance &fi, uint32_t cp) {
  // clang-format off
  Engine::Key k{static_cast<int>(fi.file), fi.slant, fi.embolden, std::llround(fi.emX * 64), std::llround(fi.emY * 64),
                std::llround(fi.dirX * 65536), std::llround(fi.dirY * 65536), cp};
  // clang-format on
  auto it = e.cache.find(k);
  if (it != e.cache.end()) return it->second;
  // Drops the whole cache at once instead of tracking age. Glyphs already laid out survive, since
  // each LaidGlyph shares ownership.
  if (e.cache.size() > 40000) e.cache.clear();
  auto g = renderGlyph(e, fi, cp);
  e.cache.emplace(k, g);
  return g;
}

// Unrotated advance of a glyph in the instance (pels).
double advanceOf(Engine &e, const FontInstance &fi, uint32_t cp) {
  // Direction does not change advX, so measuring with a level baseline lets text at every angle
  // share one set of cached glyphs.
  FontInstance flat = fi;
  flat.dirX = 1;
  flat.dirY = 0;
  return glyphFor(e, flat, cp)->advX;
}

}  // namespace

// Judged by the Sans file alone, which this opens if need be. Another file that fails to open
// shows up only as glyphs without pels.
bool fontsAvailable() {
  Engine &e = engine();
  std::lock_guard<std::mutex> g(e.mu);
  return e.face(FontFile::Sans) != nullptr;
}

// Places one glyph per byte, with pen positions relative to the start of the string. An advance
// comes from increments if given (n entries), else from the fixed cell, else from the glyph. For n
// of 0 the end is (0, 0).
void layoutString(const FontInstance &fi, const uint8_t *chars, size_t n, const LONG *increments,
                  std::vector<LaidGlyph> &out, double &endX, double &endY) {
  Engine &e = engine();
  std::lock_guard<std::mutex> g(e.mu);
  double px = 0, py = 0;
  out.clear();
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = codePoint(fi.codePage, fi.symbol, chars[i]);
    auto gl = glyphFor(e, fi, cp);
    out.push_back({gl, px, py});
    double adv;
    if (increments)
      adv = static_cast<double>(increments[i]);
    else if (fi.cellW > 0)
      adv = fi.cellW;
    else
      adv = gl->advX;
    // The pen is kept unrounded, so fractions do not add up to drift along the string. With
    // direction (0.6, 0.8), an advance of 10 moves it by 6 and 8.
    px += adv * fi.dirX;
    py += adv * fi.dirY;
  }
  endX = px;
  endY = py;
}

// Works without a loaded face too: the constants below replace the face's own units, and advances
// come out as 0 unless the cell is fixed.
FontMetricsData fontMetrics(const FontInstance &fi) {
  Engine &e = engine();
  std::lock_guard<std::mutex> g(e.mu);
  FontMetricsData m;
  FT_Face fc = e.face(fi.file);
  double upem = fc ? fc->units_per_EM : 2048.0;
  // FreeType gives the descender as a negative number below the baseline; it is negated because
  // FontMetricsData keeps both extents positive.
  double ascU = fc ? fc->ascender : 1901.0, descU = fc ? -fc->descender : 483.0;
  m.emHeight = fi.emY;
  if (fi.cellH > 0) {
    // Splits the cell in the face's proportions and gives the ascender the remainder, so the two
    // always add up to cellH. With 1901 and 483, a cell of 18 gives 4 below and 14 above.
    m.descender = std::round(fi.cellH * descU / (ascU + descU));
    m.ascender = fi.cellH - m.descender;
  } else {
    // Rounded up so that no part of the extent is cut off: 1901 units at an em of 16 are 14.85
    // pels, giving 15. The small subtraction keeps floating-point noise above a whole number from
    // adding a pel.
    m.ascender = std::ceil(ascU * fi.emY / upem - 1e-9);
    m.descender = std::ceil(descU * fi.emY / upem - 1e-9);
  }
  double xh = 0.5 * fi.emY;
  if (fc) {
    const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(fc, FT_SFNT_OS2));
    // The face's own x height, scaled from font units, replaces the half-em estimate when the OS/2
    // table has one.
    if (os2 && os2->sxHeight > 0) xh = os2->sxHeight * fi.emY / upem;
  }
  m.xHeight = std::round(xh);
  m.lowerAscent = m.ascender;
  m.lowerDescent = m.descender;
  double sum = 0, maxInc = 0;
  // Averages the 95 characters 32..126 with equal weight. Without a fixed cell, the first call for
  // a size renders them all into the cache.
  for (uint32_t c = 32; c < 127; ++c) {
    double a = fi.cellW > 0 ? fi.cellW : advanceOf(e, fi, c);
    sum += a;
    maxInc = std::max(maxInc, a);
  }
  m.aveWidth = std::round(sum / 95.0);
  m.maxInc = maxInc;
  m.emInc = fi.cellW > 0 ? fi.cellW : advanceOf(e, fi, 'M');
  // The minimum of one pel keeps the line visible in small sizes. An em of 28 gives a thickness of
  // 2 and a position of 3.
  m.underscoreSize = std::max(1.0, std::round(fi.emY / 14));
  m.underscorePos = std::max(1.0, std::round(fi.emY / 10));
  m.strikeSize = m.underscoreSize;
  // Half of the unrounded x height, so the strikeout crosses the middle of the small letters.
  m.strikePos = std::round(xh / 2);
  return m;
}

}  // namespace tvx::gfx
