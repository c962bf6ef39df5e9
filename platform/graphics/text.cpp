// Logical fonts, font metrics, the public font list, character attributes and text.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gfx.hpp"

namespace tvx::gfx {

namespace {

// Case-insensitive match of face names. Equal lengths are checked first so that one index serves
// both strings, and the casts to unsigned char are needed because std::tolower is undefined for
// negative char values.
bool sameFace(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A file with no bold partner comes back unchanged. fontInstanceFor relies on that to tell when it
// must thicken the glyphs itself instead of switching files.
FontFile boldOf(FontFile f) {
  switch (f) {
    case FontFile::Sans: return FontFile::SansBold;
    case FontFile::Mono: return FontFile::MonoBold;
    case FontFile::Serif: return FontFile::SerifBold;
    default: return f;
  }
}

bool isBoldFile(FontFile f) { return f == FontFile::SansBold || f == FontFile::MonoBold || f == FontFile::SerifBold; }

// Builds an untransformed instance with the same em both ways, in pixels. The cell size is filled
// in for fixed-size fonts alone; an outline font keeps the defaults there.
FontInstance instanceAt(const FontDef &d, double em) {
  FontInstance fi;
  fi.file = d.file;
  fi.slant = d.slant;
  fi.symbol = d.symbol;
  fi.fixedPitch = d.fixedPitch;
  fi.emX = fi.emY = em;
  if (!d.outline) {
    fi.cellW = d.cellW;
    fi.cellH = d.cellH;
  }
  return fi;
}

// Metrics of every public font at its own size (outline fonts at 12 points), made once.
const std::vector<FontMetricsData> &publicMetrics() {
  // The lock covers the first fill, which may be reached from several threads. Once filled the
  // vector is not changed again, so the reference stays usable after the lock is released. Entry i
  // belongs to entry i of publicFonts(), and callers index both lists together.
  static std::mutex mu;
  static std::vector<FontMetricsData> v;
  std::lock_guard<std::mutex> g(mu);
  if (v.empty())
    for (const FontDef &d : publicFonts()) v.push_back(fontMetrics(instanceAt(d, d.emPx)));
  return v;
}

void copyName(CHAR *dst, const std::string &s) {
  // Clearing the whole field first leaves no stale bytes behind the name, and copying at most
  // FACESIZE - 1 bytes keeps a terminating zero even when a long name is cut.
  std::memset(dst, 0, FACESIZE);
  std::memcpy(dst, s.data(), std::min(s.size(), static_cast<size_t>(FACESIZE - 1)));
}

LONG lr(double v) { return static_cast<LONG>(std::lround(v)); }

// A coordinate moved by a distance, kept within the coordinate range.
LONG addCoord(LONG a, double d) {
  // The sum is formed in double and clamped before the cast, because converting an out-of-range
  // double to LONG is undefined. INT32_MAX moved by 10 stays INT32_MAX.
  double v = std::round(static_cast<double>(a) + d);
  return static_cast<LONG>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Turns device-pixel metrics into the public record. sx and sy are device pixels per world unit,
// so dividing by them gives world units: an ascender of 12 pixels at sy = 2 is reported as 6.
// Passing 1 for both leaves pixels.
FONTMETRICS metricsRecord(const FontDef &d, const FontInstance &fi, const FontMetricsData &m, bool outline, USHORT sel,
                          double sx, double sy) {
  FONTMETRICS fm{};
  copyName(fm.szFamilyname, d.family);
  copyName(fm.szFacename, d.face);
  fm.idRegistry = 0;
  fm.usCodePage = fi.codePage == 0 ? 850 : fi.codePage;
  fm.lEmHeight = lr(fi.emY / sy);
  fm.lXHeight = lr(m.xHeight / sy);
  fm.lMaxAscender = lr(m.ascender / sy);
  fm.lMaxDescender = lr(m.descender / sy);
  fm.lLowerCaseAscent = lr(m.lowerAscent / sy);
  fm.lLowerCaseDescent = lr(m.lowerDescent / sy);
  // Adds the two rounded fields instead of rounding the exact sum, so the record agrees with
  // itself: 10.5 and 2.5 give 11 + 3 = 14, not 13.
  fm.lMaxBaselineExt = fm.lMaxAscender + fm.lMaxDescender;
  // Held at zero for faces whose em is taller than ascender plus descender.
  fm.lInternalLeading = std::max<LONG>(0, fm.lMaxBaselineExt - fm.lEmHeight);
  fm.lExternalLeading = 0;
  fm.lAveCharWidth = lr(m.aveWidth / sx);
  fm.lMaxCharInc = lr(m.maxInc / sx);
  fm.lEmInc = lr(m.emInc / sx);
  fm.sCharSlope = fi.slant ? 12 : 0;
  fm.usWeightClass = (isBoldFile(fi.file) || fi.embolden) ? 7 : 5;
  fm.usWidthClass = 5;
  fm.sXDeviceRes = static_cast<SHORT>(kScreenDpi);
  fm.sYDeviceRes = static_cast<SHORT>(kScreenDpi);
  fm.sFirstChar = 1;
  fm.sLastChar = 254;
  fm.sDefaultChar = 0x2E;
  fm.sBreakChar = 0x20;
  if (outline) {
    // The size is in tenths of a point: an em as tall as kScreenDpi pixels at sy = 1 is one inch,
    // hence 720.
    fm.sNominalPointSize = static_cast<SHORT>(std::lround(fi.emY / sy * 720.0 / kScreenDpi));
    fm.sMinimumPointSize = 10;
    fm.sMaximumPointSize = 14400;
  } else {
    fm.sNominalPointSize = static_cast<SHORT>(d.nominalDp);
    fm.sMinimumPointSize = static_cast<SHORT>(d.nominalDp);
    fm.sMaximumPointSize = static_cast<SHORT>(d.nominalDp);
  }
  fm.fsType = d.fixedPitch ? FM_TYPE_FIXED : 0;
  fm.fsDefn = outline ? FM_DEFN_OUTLINE : 0;
  // Keeps just the four style bits of the request. A face that is slanted or bold by nature then
  // gets its bit below even if the caller never asked for it.
  fm.fsSelection = static_cast<USHORT>(sel & (FM_SEL_ITALIC | FM_SEL_UNDERSCORE | FM_SEL_STRIKEOUT | FM_SEL_BOLD));
  if (d.slant) fm.fsSelection |= FM_SEL_ITALIC;
  if (isBoldFile(d.file)) fm.fsSelection |= FM_SEL_BOLD;
  fm.lUnderscoreSize = lr(m.underscoreSize / sy);
  fm.lUnderscorePosition = lr(m.underscorePos / sy);
  fm.lStrikeoutSize = lr(m.strikeSize / sy);
  fm.lStrikeoutPosition = lr(m.strikePos / sy);
  fm.lMatch = d.match;
  return fm;
}

// The fixed size of a face nearest to the wanted extent and width (0: not given).
const FontDef *nearestSize(const std::string &face, LONG ext, LONG width) {
  const auto &fonts = publicFonts();
  const auto &mets = publicMetrics();
  const FontDef *best = nullptr;
  double bestScore = 1e300;
  for (size_t i = 0; i < fonts.size(); ++i) {
    const FontDef &d = fonts[i];
    if (d.outline || !sameFace(d.face, face)) continue;
    // Height is ascender plus descender, the same measure as lMaxBaselineExt, so the two can be
    // compared directly.
    double e = mets[i].ascender + mets[i].descender, w = mets[i].aveWidth;
    double score;
    // With no size given, the nominal size decides. Otherwise a height error weighs 1000 times a
    // width error: for a wanted 16 by 8, a 16 by 10 font scores 2 and a 15 by 8 font scores 1000,
    // so the first is taken.
    if (ext <= 0 && width <= 0)
      score = std::abs(d.nominalDp - (face == "Dovur" ? 80 : 100));
    else
      score = (ext > 0 ? std::fabs(e - ext) * 1000 : 0) + (width > 0 ? std::fabs(w - width) : 0);
    if (score < bestScore) {
      bestScore = score;
      best = &d;
    }
  }
  return best;
}

}  // namespace

// Built once, on first use, and handed out by value so that callers can replace their copy.
// fontInstanceFor dereferences def without a check, so the public list must keep a fixed-size
// "System Proportional".
LogFont defaultLogFont() {
  static const LogFont lf = [] {
    LogFont l;
    l.def = nearestSize("System Proportional", 0, 0);
    l.scalable = false;
    l.fat.usRecordLength = sizeof(FATTRS);
    l.fat.usCodePage = 850;
    copyName(l.fat.szFacename, "System Proportional");
    return l;
  }();
  return lf;
}

// Resolves the current character attributes into the font actually rendered, with sizes in device
// pixels and a unit baseline direction. Drawing, measuring and metrics queries all go through
// here, which keeps their results in step.
FontInstance fontInstanceFor(Ps &ps) {
  const PsState &st = ps.st;
  LogFont lf = defaultLogFont();
  // An identifier with no entry in the font table falls back to the default font instead of
  // failing.
  if (st.charSet != LCID_DEFAULT) {
    auto it = st.fonts.find(st.charSet);
    if (it != st.fonts.end()) lf = it->second;
  }
  const FontDef &d = *lf.def;
  FontInstance fi;
  fi.file = d.file;
  fi.slant = d.slant || (lf.fat.fsSelection & FATTR_SEL_ITALIC);
  fi.symbol = d.symbol;
  fi.fixedPitch = d.fixedPitch;
  // A real bold file is preferred; emboldening is used when boldOf has none to offer. A face that
  // is already bold is left alone, so it is not thickened twice.
  if ((lf.fat.fsSelection & FATTR_SEL_BOLD) && !isBoldFile(d.file)) {
    FontFile b = boldOf(d.file);
    if (b != d.file)
      fi.file = b;
    else
      fi.embolden = true;
  }
  fi.codePage = lf.fat.usCodePage == 0 ? 850 : lf.fat.usCodePage;
  fi.selection = lf.fat.fsSelection;
  double sx, sy;
  viewScale(st, sx, sy);
  // The character box is 16.16 fixed point, so 65536 is one world unit: a box height of 16 * 65536
  // at sy = 2 gives an em of 32 pixels. Mode 3 applies the box to fixed-size fonts as well, and
  // the cell size is then not set. The sign of the box is dropped.
  if (lf.scalable || st.charMode == CM_MODE3) {
    fi.emX = std::fabs(st.charBox.cx / 65536.0) * sx;
    fi.emY = std::fabs(st.charBox.cy / 65536.0) * sy;
  } else if (!d.outline) {
    fi.emX = fi.emY = d.emPx;
    fi.cellW = d.cellW;
    fi.cellH = d.cellH;
  } else {
    // This em was worked out from the requested height when the font was created, and neither the
    // box nor the view scale changes it.
    fi.emX = fi.emY = lf.fixedEm;
  }
  // Keeps the renderer away from zero and huge sizes; an empty character box gives an em of one
  // pixel.
  fi.emX = std::clamp(fi.emX, 1.0, 2000.0);
  fi.emY = std::clamp(fi.emY, 1.0, 2000.0);
  // Both the origin and the angle's end point are transformed and then subtracted, so the
  // translation in the view cancels and rotation and scaling remain. An angle that collapses to
  // zero length keeps the default direction.
  if (st.charAngle.x != 0 || st.charAngle.y != 0) {
    DPoint o = toDevice(st, 0, 0), p = toDevice(st, st.charAngle.x, st.charAngle.y);
    double dx = p.x - o.x, dy = p.y - o.y, len = std::hypot(dx, dy);
    if (len > 0) {
      fi.dirX = dx / len;
      fi.dirY = dy / len;
    }
  } else if (!viewIsIdentity(st)) {
    // Without an angle of its own, text follows the transformed world x axis. A baseline that is
    // level within 1e-9 is deliberately not normalized: drawText compares the direction with
    // exactly (1, 0), and a tiny remainder would lose it the flat path with underscores and
    // backgrounds.
    DPoint o = toDevice(st, 0, 0), p = toDevice(st, 1, 0);
    double dx = p.x - o.x, dy = p.y - o.y, len = std::hypot(dx, dy);
    if (len > 0 && std::fabs(dy) > 1e-9) {
      fi.dirX = dx / len;
      fi.dirY = dy / len;
    } else if (dx < 0) {
      fi.dirX = -1;
    }
  }
  return fi;
}

// ---- Logical fonts ----

extern "C" LONG APIENTRY VgCreateLogFont(HPS hps, PCSZ pszLogicalName, LONG lcid, PFATTRS pfat) {
  if (!pfat) {
    setError(VGERR_NULL_POINTER);
    return VG_ERROR;
  }
  if (pfat->usRecordLength != sizeof(FATTRS)) {
    setError(VGERR_INVALID_LENGTH);
    return VG_ERROR;
  }
  if (lcid < 1 || lcid > 254) {
    setError(VGERR_INVALID_LCID);
    return VG_ERROR;
  }
  GET_PS(VG_ERROR);
  // An identifier in use is refused, not replaced; the caller has to delete it first.
  if (ps->st.fonts.count(lcid)) {
    setError(VGERR_LCID_IN_USE);
    return VG_ERROR;
  }
  LogFont lf;
  lf.fat = *pfat;
  // A name that fills the whole field may have no terminator, so the length is bounded.
  std::string face(pfat->szFacename, strnlen(pfat->szFacename, FACESIZE));
  const auto &fonts = publicFonts();
  const FontDef *byMatch = nullptr;
  // lMatch counts from 1, so 3 means fonts[2]. It is honoured if the face name is empty or agrees
  // with that entry; otherwise the name decides.
  if (pfat->lMatch > 0 && static_cast<size_t>(pfat->lMatch) <= fonts.size()) {
    const FontDef &d = fonts[static_cast<size_t>(pfat->lMatch - 1)];
    if (face.empty() || sameFace(face, d.face)) byMatch = &d;
  }
  bool known;
  const FontDef *def;
  if (byMatch) {
    def = byMatch;
    known = true;
  } else {
    FaceChoice fc = faceFor(face.empty() ? "System Proportional" : face);
    def = fc.def;
    known = fc.known;
  }
  bool wantOutline = (pfat->fsFontUse & FATTR_FONTUSE_OUTLINE) != 0;
  // A match number already names one exact size, so the search by height and width is skipped for
  // it. Asking for outline use makes even a fixed-size face follow the character box.
  if (!def->outline) {
    if (!byMatch) def = nearestSize(def->face, pfat->lMaxBaselineExt, pfat->lAveCharWidth);
    lf.scalable = wantOutline;
  } else if (wantOutline || pfat->lMaxBaselineExt <= 0) {
    lf.scalable = true;
  } else {
    lf.scalable = false;
    // Measures the face at an em of 100 and scales in proportion: if that is 120 pixels tall and
    // 24 are wanted, the em is 24 * 100 / 120 = 20. The floor of 1.0 prevents a division by zero.
    FontMetricsData m = fontMetrics(instanceAt(*def, 100));
    lf.fixedEm = pfat->lMaxBaselineExt * 100.0 / std::max(1.0, m.ascender + m.descender);
  }
  lf.def = def;
  // An unknown code page does not fail the call, but it turns the result into FONT_DEFAULT even
  // when the face was found.
  if (!codePageKnown(pfat->usCodePage)) {
    lf.fat.usCodePage = 850;
    known = false;
  }
  lf.matched = known;
  ps->st.fonts[lcid] = lf;
  // The record takes the caller's attributes as passed, not the adjusted copy in lf. The logical
  // name, cut to 8 bytes, goes into the record and nowhere else.
  RecordWriter w;
  std::string name = pszLogicalName ? std::string(pszLogicalName, strnlen(pszLogicalName, 8)) : std::string();
  w.l(lcid).bytes(pfat, sizeof(FATTRS)).u(static_cast<ULONG>(name.size())).bytes(name.data(), name.size());
  record(*ps, MO_CREATELOGFONT, w);
  return known ? FONT_MATCH : FONT_DEFAULT;
}

extern "C" BOOL APIENTRY VgDeleteSetId(HPS hps, LONG lcid) {
  GET_PS(FALSE);
  // -1 deletes all fonts and cannot clash with a real identifier, since those run from 1 to 254.
  // Both branches reset the current set if its font goes away, so charSet does not name a deleted
  // font.
  if (lcid == -1) {
    ps->st.fonts.clear();
    ps->st.charSet = LCID_DEFAULT;
  } else {
    if (!ps->st.fonts.erase(lcid)) return bad(VGERR_INVALID_LCID);
    if (ps->st.charSet == lcid) ps->st.charSet = LCID_DEFAULT;
  }
  record(*ps, MO_DELETESETID, RecordWriter().l(lcid));
  return TRUE;
}

extern "C" BOOL APIENTRY VgSetCharSet(HPS hps, LONG lcid) {
  GET_PS(FALSE);
  // Checked before the state changes, so a refused identifier leaves the previous font selected.
  if (lcid != LCID_DEFAULT && !ps->st.fonts.count(lcid)) return bad(VGERR_INVALID_LCID);
  ps->st.charSet = lcid;
  record(*ps, MO_SETCHARSET, RecordWriter().l(lcid));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryCharSet(HPS hps) {
  GET_PS(VG_ALTERROR);
  return ps->st.charSet;
}

extern "C" BOOL APIENTRY VgSetCharMode(HPS hps, LONG lMode) {
  GET_PS(FALSE);
  if (lMode < CM_DEFAULT || lMode > CM_MODE3) return bad(VGERR_INVALID_PARAMETER);
  ps->st.charMode = lMode;
  record(*ps, MO_SETCHARMODE, RecordWriter().l(lMode));
  return TRUE;
}

extern "C" LONG APIENTRY VgQueryCharMode(HPS hps) {
  GET_PS(CM_ERROR);
  return ps->st.charMode;
}

extern "C" BOOL APIENTRY VgSetCharBox(HPS hps, PSIZEF psizfxBox) {
  if (!psizfxBox) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  // Stored whatever the current font is, but it affects sizes only for scalable fonts or in
  // character mode 3.
  ps->st.charBox = *psizfxBox;
  record(*ps, MO_SETCHARBOX, RecordWriter().l(psizfxBox->cx).l(psizfxBox->cy));
  return TRUE;
}

extern "C" BOOL APIENTRY VgQueryCharBox(HPS hps, PSIZEF psizfxSize) {
  if (!psizfxSize) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  *psizfxSize = ps->st.charBox;
  return TRUE;
}

extern "C" BOOL APIENTRY VgSetCharAngle(HPS hps, PGRADIENTL pgradlAngle) {
  if (!pgradlAngle) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  // An angle of (0, 0) is accepted and means no angle of its own: the baseline then follows the
  // view transform.
  ps->st.charAngle = *pgradlAngle;
  record(*ps, MO_SETCHARANGLE, RecordWriter().l(pgradlAngle->x).l(pgradlAngle->y));
  return TRUE;
}

extern "C" BOOL APIENTRY VgQueryCharAngle(HPS hps, PGRADIENTL pgradlAngle) {
  if (!pgradlAngle) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  *pgradlAngle = ps->st.charAngle;
  return TRUE;
}

// ---- Metrics and the font list ----

extern "C" BOOL APIENTRY VgQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics) {
  if (lMetricsLength < 0) return bad(VGERR_INVALID_LENGTH);
  if (lMetricsLength > 0 && !pfmMetrics) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  FontInstance fi = fontInstanceFor(*ps);
  LogFont lf = defaultLogFont();
  // Must pick the same logical font as fontInstanceFor, because the record combines names from lf
  // with sizes from fi.
  if (ps->st.charSet != LCID_DEFAULT && ps->st.fonts.count(ps->st.charSet)) lf = ps->st.fonts[ps->st.charSet];
  // Measured on a level copy, so rotated text reports the same metrics as upright text.
  FontInstance flat = fi;
  flat.dirX = 1;
  flat.dirY = 0;
  FontMetricsData m = fontMetrics(flat);
  double sx, sy;
  viewScale(ps->st, sx, sy);
  bool outline = lf.scalable || (lf.def->outline);
  FONTMETRICS fm = metricsRecord(*lf.def, fi, m, outline, lf.fat.fsSelection, sx, sy);
  // A caller may pass a shorter length and gets just the leading part of the record.
  std::memcpy(pfmMetrics, &fm, std::min(static_cast<size_t>(lMetricsLength), sizeof fm));
  return TRUE;
}

// Returns how many matching fonts did not fit and sets *pcFonts to the number written. With 10
// matches and room for 4 it returns 6 and stores 4; a count of 0 needs no buffer and so asks for
// the total.
extern "C" LONG APIENTRY VgQueryFonts(HPS hps, ULONG flOptions, PCSZ pszFacename, PLONG pcFonts, LONG lMetricsLength,
                                      PFONTMETRICS afmMetrics) {
  if (!pcFonts || *pcFonts < 0) {
    setError(pcFonts ? VGERR_INVALID_PARAMETER : VGERR_NULL_POINTER);
    return VG_ALTERROR;
  }
  if (*pcFonts > 0 && (lMetricsLength <= 0 || !afmMetrics)) {
    setError(lMetricsLength <= 0 ? VGERR_INVALID_LENGTH : VGERR_NULL_POINTER);
    return VG_ALTERROR;
  }
  // The presentation space has only to exist. Its transform is not used, so sizes are reported in
  // pixels at scale 1.
  auto ps = findPs(hps);
  if (!ps) return VG_ALTERROR;
  const auto &fonts = publicFonts();
  const auto &mets = publicMetrics();
  std::vector<size_t> chosen;
  if (flOptions & QF_PUBLIC)
    for (size_t i = 0; i < fonts.size(); ++i)
      if (!pszFacename || !*pszFacename || sameFace(fonts[i].face, pszFacename)) chosen.push_back(i);
  LONG want = *pcFonts, written = 0;
  auto *out = reinterpret_cast<unsigned char *>(afmMetrics);
  for (size_t i : chosen) {
    if (written >= want) break;
    const FontDef &d = fonts[i];
    FontInstance fi = instanceAt(d, d.emPx);
    FONTMETRICS fm = metricsRecord(d, fi, mets[i], d.outline, 0, 1, 1);
    // Records are spaced by the caller's length, not by the structure size. A shorter length
    // truncates each record, and a longer one leaves the tail of each slot untouched.
    std::memcpy(out + static_cast<size_t>(written) * static_cast<size_t>(lMetricsLength), &fm,
                std::min(static_cast<size_t>(lMetricsLength), sizeof fm));
    ++written;
  }
  *pcFonts = written;
  return static_cast<LONG>(chosen.size()) - written;
}

// ---- Text ----

namespace {

// Pen positions, like the end vector, are relative to the start of the text, so one layout can be
// measured or drawn anywhere.
struct TextLayout {
  FontInstance fi;
  std::vector<LaidGlyph> glyphs;
  double endX = 0, endY = 0;  // device vector from the start
};

// Increments come in world units and are scaled and rounded one by one to whole pixels: 3 at sx =
// 1.5 is 4.5 and becomes 5. The array must hold n entries.
void layoutFor(Ps &ps, const uint8_t *chars, LONG n, const LONG *worldIncrements, TextLayout &out) {
  out.fi = fontInstanceFor(ps);
  std::vector<LONG> incs;
  if (worldIncrements) {
    double sx, sy;
    viewScale(ps.st, sx, sy);
    incs.resize(static_cast<size_t>(n));
    for (LONG i = 0; i < n; ++i) incs[static_cast<size_t>(i)] = static_cast<LONG>(std::lround(worldIncrements[i] * sx));
  }
  layoutString(out.fi, chars, static_cast<size_t>(n), worldIncrements ? incs.data() : nullptr, out.glyphs, out.endX,
               out.endY);
}

// Draws laid-out text at a device start point.
void drawText(Ps &ps, const TextLayout &tl, DPoint start, const RECTL *opaque, const RECTL *clip) {
  const FontInstance &fi = tl.fi;
  bool flat = fi.dirX == 1 && fi.dirY == 0;
  std::vector<Span> glyphSpans, cellSpans;
  int32_t sx0 = roundCoord(start.x), sy0 = roundCoord(start.y);
  for (const LaidGlyph &lg : tl.glyphs) {
    const Glyph &g = *lg.glyph;
    // On a level baseline the start is rounded once and every glyph shares it, which keeps the
    // spacing independent of the start's fraction. Rotated text rounds each glyph's full position
    // instead.
    int32_t ox = flat ? sx0 + roundCoord(lg.penX) : roundCoord(start.x + lg.penX);
    int32_t oy = flat ? sy0 : roundCoord(start.y + lg.penY);
    for (int32_t r = 0; r < g.h; ++r) {
      const uint8_t *row = g.bits.data() + static_cast<size_t>(r) * static_cast<size_t>(g.pitch);
      // Bitmap rows run from the top down while y grows upwards. With the baseline at 100 and top
      // = 12, row 0 lands on y = 111 and row 11 on y = 100.
      int32_t y = oy + g.top - 1 - r;
      int32_t runStart = -1;
      // Runs one column past the glyph so that a run touching the right edge is closed too; the
      // width test keeps that extra step from reading the bitmap. Bits are stored leftmost first:
      // column 9 is mask 0x40 of byte 1.
      for (int32_t col = 0; col <= g.w; ++col) {
        bool on = col < g.w && (row[col >> 3] & (0x80 >> (col & 7)));
        if (on && runStart < 0) runStart = col;
        if (!on && runStart >= 0) {
          glyphSpans.push_back(Span{y, ox + g.left + runStart, ox + g.left + col - 1});
          runStart = -1;
        }
      }
    }
  }
  FontMetricsData m;
  // Underscore, strikeout and character background are made for level text only, so metrics are
  // not fetched otherwise.
  bool needMetrics = flat && ((fi.selection & (FATTR_SEL_UNDERSCORE | FATTR_SEL_STRIKEOUT)) ||
                              (ps.st.backMix != BM_LEAVEALONE && ps.st.backMix != BM_DEFAULT));
  if (needMetrics) m = fontMetrics(fi);
  // Spans include both ends, hence the - 1. Empty or leftward text gives x1 < x0 and gets none of
  // these extras.
  int32_t x0 = sx0, x1 = sx0 + roundCoord(tl.endX) - 1;
  if (flat && x1 >= x0) {
    if (fi.selection & FATTR_SEL_UNDERSCORE) {
      int32_t top = sy0 - static_cast<int32_t>(m.underscorePos);
      for (int32_t k = 0; k < static_cast<int32_t>(m.underscoreSize); ++k) glyphSpans.push_back(Span{top - k, x0, x1});
    }
    if (fi.selection & FATTR_SEL_STRIKEOUT) {
      int32_t base = sy0 + static_cast<int32_t>(m.strikePos);
      for (int32_t k = 0; k < static_cast<int32_t>(m.strikeSize); ++k) glyphSpans.push_back(Span{base + k, x0, x1});
    }
    if (ps.st.backMix != BM_LEAVEALONE && ps.st.backMix != BM_DEFAULT) {
      // With the baseline at 100, an ascender of 12 and a descender of 4, the background covers
      // rows 96 to 111, 16 in all.
      int32_t yb = sy0 - static_cast<int32_t>(m.descender), yt = sy0 + static_cast<int32_t>(m.ascender) - 1;
      for (int32_t y = yb; y <= yt; ++y) cellSpans.push_back(Span{y, x0, x1});
    }
  }
  auto clipTo = [&](std::vector<Span> &v, const RECTL &r) {
    std::vector<Span> o;
    for (const Span &s : v) {
      if (s.y < r.yBottom || s.y >= r.yTop) continue;
      // The rectangle excludes its right and top edges while spans include their last pixel, so
      // xRight - 1 is the last column kept.
      int32_t a = std::max(s.x0, r.xLeft), b = std::min(s.x1, r.xRight - 1);
      if (a <= b) o.push_back(Span{s.y, a, b});
    }
    v.swap(o);
  };
  if (clip) {
    clipTo(glyphSpans, *clip);
    clipTo(cellSpans, *clip);
  }
  // Lines and neighbouring glyphs can overlap, and under a mix such as exclusive-or a pixel
  // painted twice would cancel out.
  normalizeSpans(glyphSpans);
  normalizeSpans(cellSpans);
  withCanvas(ps, [&](Canvas &c) {
    // The extent is given before painting and covers glyphs, cells and the opaque rectangle.
    // Whatever else is painted here has to be included.
    c.drawsWithin(spanExtent(glyphSpans).unite(spanExtent(cellSpans)));
    if (opaque) c.drawsWithin(Rect{opaque->xLeft, opaque->yBottom, opaque->xRight, opaque->yTop});
    Paint fg = linePaint(ps, c);
    uint32_t brgb = 0xFFFFFF;
    if (!resolveColor(ps.st, ps.st.backColor, true, brgb)) brgb = 0xFFFFFF;
    // Back to front: the rectangle, the character cells, then the glyphs. The rectangle does not
    // take the background mix, whereas the cells do.
    if (opaque) {
      Paint bg;
      bg.fg = c.domainOf(brgb);
      paintRect(c, bg, *opaque);
    }
    if (!cellSpans.empty()) {
      Paint cell;
      cell.fg = c.domainOf(brgb);
      cell.fgMix = ps.st.backMix;
      paintSpans(c, cell, cellSpans);
    }
    paintSpans(c, fg, glyphSpans);
  });
}

RECTL deviceRect(const PsState &st, const RECTL &r) {
  POINTL a = toDeviceL(st, POINTL{r.xLeft, r.yBottom}), b = toDeviceL(st, POINTL{r.xRight, r.yTop});
  // The view may flip an axis, so the corners are sorted again to keep left below right and bottom
  // below top.
  return RECTL{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Common path of the text output calls. Arguments are checked before anything is recorded or
// changed, so a rejected call leaves the current position where it was.
LONG textCall(HPS hps, PPOINTL pptlStart, PRECTL prcl, ULONG flOptions, LONG lCount, PCCH pch, PLONG adx) {
  if (lCount < 0 || lCount > 65535) {
    setError(VGERR_INVALID_PARAMETER);
    return VG_ERROR;
  }
  if (lCount > 0 && !pch) {
    setError(VGERR_NULL_POINTER);
    return VG_ERROR;
  }
  if ((flOptions & (CHS_OPAQUE | CHS_CLIP)) && !prcl) {
    setError(VGERR_NULL_POINTER);
    return VG_ERROR;
  }
  if ((flOptions & CHS_VECTOR) && lCount > 0 && !adx) {
    setError(VGERR_NULL_POINTER);
    return VG_ERROR;
  }
  GET_PS(VG_ERROR);
  PsState &st = ps->st;
  POINTL start = pptlStart ? *pptlStart : st.cp;
  {
    RecordWriter w;
    // The start is written out even when it came from the current position, with a flag that tells
    // the two cases apart.
    w.u(pptlStart ? 1 : 0).l(start.x).l(start.y).u(flOptions);
    RECTL r = prcl ? *prcl : RECTL{0, 0, 0, 0};
    w.bytes(&r, sizeof r).l(lCount).bytes(pch, static_cast<size_t>(lCount));
    if ((flOptions & CHS_VECTOR) && lCount > 0) w.bytes(adx, static_cast<size_t>(lCount) * 4);
    record(*ps, MO_CHARSTRINGPOSAT, w);
  }
  st.chain = false;
  TextLayout tl;
  layoutFor(*ps, reinterpret_cast<const uint8_t *>(pch), lCount, (flOptions & CHS_VECTOR) ? adx : nullptr, tl);
  DPoint d = toDevice(st, start.x, start.y);
  RECTL devRect{};
  if (prcl) devRect = deviceRect(st, *prcl);
  bool near = std::fabs(d.x) < (1 << 30) && std::fabs(d.y) < (1 << 30);  // else nothing can show
  // An empty string still paints its opaque rectangle. Text too far away is not drawn, but it is
  // recorded and moves the current position all the same.
  if (near && (lCount > 0 || (flOptions & CHS_OPAQUE)))
    drawText(*ps, tl, d, (flOptions & CHS_OPAQUE) ? &devRect : nullptr, (flOptions & CHS_CLIP) ? &devRect : nullptr);
  // The advance is converted back to world units and added to the start, so a following
  // VgCharString continues where this text ended.
  DPoint e = fromDeviceVector(st, tl.endX, tl.endY);
  st.cp = POINTL{addCoord(start.x, e.x), addCoord(start.y, e.y)};
  return VG_OK;
}

}  // namespace

extern "C" LONG APIENTRY VgCharString(HPS hps, LONG lCount, PCCH pchString) {
  return textCall(hps, nullptr, nullptr, 0, lCount, pchString, nullptr);
}

extern "C" LONG APIENTRY VgCharStringAt(HPS hps, PPOINTL pptlStart, LONG lCount, PCCH pchString) {
  // Checked here because textCall takes a null start to mean the current position.
  if (!pptlStart) {
    setError(VGERR_NULL_POINTER);
    return VG_ERROR;
  }
  return textCall(hps, pptlStart, nullptr, 0, lCount, pchString, nullptr);
}

extern "C" LONG APIENTRY VgCharStringPosAt(HPS hps, PPOINTL pptlStart, PRECTL prclRect, ULONG flOptions, LONG lCount,
                                           PCCH pchString, PLONG alAdx) {
  return textCall(hps, pptlStart, prclRect, flOptions, lCount, pchString, alAdx);
}

// Runs the same layout as drawing, but paints nothing, records nothing and leaves the current
// position alone.
extern "C" BOOL APIENTRY VgQueryCharStringPosAt(HPS hps, PPOINTL pptlStart, ULONG flOptions, LONG lCount,
                                                PCCH pchString, PLONG alXincrements, PPOINTL aptlPositions) {
  if (lCount < 0 || lCount > 65535) return bad(VGERR_INVALID_PARAMETER);
  if (!aptlPositions || (lCount > 0 && !pchString) || ((flOptions & CHS_VECTOR) && lCount > 0 && !alXincrements))
    return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  POINTL start = pptlStart ? *pptlStart : ps->st.cp;
  TextLayout tl;
  layoutFor(*ps, reinterpret_cast<const uint8_t *>(pchString), lCount,
            (flOptions & CHS_VECTOR) ? alXincrements : nullptr, tl);
  // Writes lCount + 1 points, so the array needs that many: for 3 characters, points 0 to 2 are
  // their starts and point 3 is where the next one would go.
  for (LONG i = 0; i <= lCount; ++i) {
    double px = i < lCount ? tl.glyphs[static_cast<size_t>(i)].penX : tl.endX;
    double py = i < lCount ? tl.glyphs[static_cast<size_t>(i)].penY : tl.endY;
    DPoint w = fromDeviceVector(ps->st, px, py);
    aptlPositions[i] = POINTL{addCoord(start.x, w.x), addCoord(start.y, w.y)};
  }
  return TRUE;
}

extern "C" BOOL APIENTRY VgQueryTextBox(HPS hps, LONG lCount1, PCCH pchString, LONG lCount2, PPOINTL aptlPoints) {
  if (lCount1 < 0 || lCount1 > 65535 || lCount2 < 0 || lCount2 > TXTBOX_COUNT) return bad(VGERR_INVALID_PARAMETER);
  if ((lCount1 > 0 && !pchString) || (lCount2 > 0 && !aptlPoints)) return bad(VGERR_NULL_POINTER);
  GET_PS(FALSE);
  TextLayout tl;
  layoutFor(*ps, reinterpret_cast<const uint8_t *>(pchString), lCount1, nullptr, tl);
  FontInstance flat = tl.fi;
  flat.dirX = 1;
  flat.dirY = 0;
  FontMetricsData m = fontMetrics(flat);
  // The baseline direction turned a quarter left: (1, 0) gives up = (0, 1), and (0, 1) gives (-1,
  // 0).
  double ux = -tl.fi.dirY, uy = tl.fi.dirX;  // up, in device units
  // Order: top left, bottom left, top right, bottom right, end of text. Level text 50 wide with
  // ascender 12 and descender 4 gives (0, 12), (0, -4), (50, 12), (50, -4), (50, 0).
  DPoint dv[5] = {{ux * m.ascender, uy * m.ascender},
                  {-ux * m.descender, -uy * m.descender},
                  {tl.endX + ux * m.ascender, tl.endY + uy * m.ascender},
                  {tl.endX - ux * m.descender, tl.endY - uy * m.descender},
                  {tl.endX, tl.endY}};
  // The points are relative to the start of the text, unlike those of VgQueryCharStringPosAt. A
  // smaller lCount2 gets the first points only.
  for (LONG i = 0; i < lCount2; ++i) {
    DPoint w = fromDeviceVector(ps->st, dv[i].x, dv[i].y);
    aptlPoints[i] = POINTL{roundCoord(w.x), roundCoord(w.y)};
  }
  return TRUE;
}

}  // namespace tvx::gfx
