// The drawing primitives: a graphics extension of 32 opcodes registered by
// ZFUSERPRMINITIALIZE. Each drawing export packs its arguments into the block of its code
// (inline, "copied", on GCs that keep a display list) and passes it through
// ZFUSERGRAPHICSOPERATION; the extension's callback executes the codes on a GC's
// presentation space (PostScript GCs write them instead, postscript.cpp). Also the font
// table, built from the window system's public fonts for the fourteen faces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zfint.hpp"

namespace zf {

namespace {

// ---- The font table ----

constexpr int kFaces = 14;
// clang-format off
const char *const kFaceNames[kFaces] = {
    "System Proportional", "Symbol Set",        "Courier",           "Courier Bold",         "Courier Italic",
    "Courier Bold Italic", "Helvetica",         "Helvetica Bold",    "Helvetica Italic",     "Helvetica Bold Italic",
    "Times New Roman",     "Times New Roman Bold", "Times New Roman Italic", "Times New Roman Bold Italic"};
// clang-format on
constexpr int kFontIdBase = 10;  // a face's logical font id is face + 10

struct Fonts {
  bool requested = false;  // ZFUSERINITFONTS has sent the build (until ZFUSERFREEFONTS)
  FATTRS entry[kFaces]{};
  LONG xres = 0, yres = 0;  // the screen's pels per metre; 0 until the table is built
};

Fonts &fonts() {
  static Fonts f;
  return f;
}

FATTRS attrsOf(const FONTMETRICS &m) {
  FATTRS f{};
  f.usRecordLength = sizeof f;
  f.fsSelection = m.fsSelection;
  f.lMatch = m.lMatch;
  std::memcpy(f.szFacename, m.szFacename, FACESIZE);
  f.szFacename[FACESIZE - 1] = 0;
  f.idRegistry = m.idRegistry;
  f.usCodePage = m.usCodePage;
  f.lMaxBaselineExt = m.lMaxBaselineExt;
  f.lAveCharWidth = m.lAveCharWidth;
  return f;
}

bool faceIs(const FONTMETRICS &m, const char *name) { return std::strncmp(m.szFacename, name, FACESIZE) == 0; }

// Every face first takes the system proportional font (the system monospaced one when there
// is none), then the public font of its own name. A face listed in several sizes keeps the
// one listed last (the window system lists a face's usual size last).
void buildFonts(HPS hps) {
  Fonts &f = fonts();
  SIZEL one{1, 1};
  const HPS own = hps ? 0 : VgCreatePS(ws().threadHab, 0, &one, PU_PELS | GPIT_MICRO);
  const HPS ps = hps ? hps : own;
  LONG none = 0;
  const LONG total = ps ? VgQueryFonts(ps, QF_PUBLIC, nullptr, &none, sizeof(FONTMETRICS), nullptr) : 0;
  std::vector<FONTMETRICS> list(total > 0 ? static_cast<size_t>(total) : 0);
  LONG got = static_cast<LONG>(list.size());
  if (got > 0 && VgQueryFonts(ps, QF_PUBLIC, nullptr, &got, sizeof(FONTMETRICS), list.data()) == VG_ALTERROR) got = 0;
  list.resize(static_cast<size_t>(std::max<LONG>(got, 0)));
  if (own) VgDestroyPS(own);
  FATTRS base{};
  base.usRecordLength = sizeof base;
  bool found = false;
  for (const char *system : {"System Proportional", "System Monospaced"}) {
    for (const FONTMETRICS &m : list)
      if (faceIs(m, system)) {
        base = attrsOf(m);
        found = true;
      }
    if (found) break;
  }
  for (FATTRS &e : f.entry) e = base;
  for (const FONTMETRICS &m : list)
    for (int i = 0; i < kFaces; ++i)
      if (faceIs(m, kFaceNames[i])) f.entry[i] = attrsOf(m);
  // The screen's resolution serves every GC.
  if (const HDC screen = VdOpenDC(ws().threadHab, OD_INFO, "*", 0, nullptr, 0)) {
    LONG res[2] = {0, 0};
    if (VdQueryCaps(screen, CAPS_HORIZONTAL_RESOLUTION, 2, res)) {
      f.xres = res[0];
      f.yres = res[1];
    }
    VdCloseDC(screen);
  }
}

FIXED toFixed(double v) {
  const double f = v * 65536.0;
  if (!(f > -2147483648.0)) return INT32_MIN;
  if (f >= 2147483647.0) return INT32_MAX;
  return static_cast<FIXED>(f);
}

// A face's logical font, selected, at its size in points whatever the GC's scales. A face
// outside 0 to 13 counts as face 0; a font that cannot be made falls back to face 0. A font
// loaded again (a repaint replays its load) replaces the one of its id.
void loadFont(HPS hps, const ZFOPFONT &b, const ZFGCSYSDATA &sys) {
  Fonts &f = fonts();
  int face = b.face < kFaces ? b.face : 0;
  auto make = [&](int which) {
    FATTRS attrs = f.entry[which];
    attrs.usRecordLength = sizeof attrs;
    // Every face but the system font is asked for as an outline font, sized by the box.
    if (which > 0) attrs.fsFontUse |= FATTR_FONTUSE_OUTLINE;
    const LONG id = kFontIdBase + which;
    VgDeleteSetId(hps, id);
    return VgCreateLogFont(hps, nullptr, id, &attrs) != VG_ERROR;
  };
  if (!make(face)) {
    face = 0;
    make(0);
  }
  VgSetCharSet(hps, kFontIdBase + face);
  VgSetCharMode(hps, face > 0 ? CM_MODE3 : CM_DEFAULT);
  constexpr double kMetresPerPoint = 0.00035278;
  const double xs = sys.xscale != 0.0 ? sys.xscale : 1.0, ys = sys.yscale != 0.0 ? sys.yscale : 1.0;
  SIZEF box{toFixed(b.size * kMetresPerPoint * f.xres / xs), toFixed(b.size * kMetresPerPoint * f.yres / ys)};
  VgSetCharBox(hps, &box);
}

// ---- Execution ----

// The direction of text at an angle in whole degrees; (0, 0) is the normal one.
GRADIENTL direction(uint16_t angle) {
  auto t = [](int degrees) { return static_cast<LONG>(std::tan(degrees * 0.01745329) * 1000 + 0.5); };
  const int a = angle;
  if (a == 0 || a >= 360) return {0, 0};
  if (a <= 90) return {t(90 - a), 1000};
  if (a <= 180) return {-1000, t(180 - a)};
  if (a <= 270) return {-t(270 - a), -1000};
  return {1000, -t(360 - a)};
}

POINTL at(int32_t x, int32_t y) { return POINTL{x, y}; }

void setLineAttr(HPS hps, const ZFOPLINEATTR &b) {
  if (b.type >= 0 && b.type <= 9) VgSetLineType(hps, b.type);  // the window system's numbers
  switch (b.join) {
    case 1:
    case 4: VgSetLineJoin(hps, LINEJOIN_MITRE); break;
    case 2: VgSetLineJoin(hps, LINEJOIN_BEVEL); break;
    case 3: VgSetLineJoin(hps, LINEJOIN_ROUND); break;
    default: break;
  }
  switch (b.end) {
    case 1:
    case 2: VgSetLineEnd(hps, LINEEND_FLAT); break;
    case 3: VgSetLineEnd(hps, LINEEND_ROUND); break;
    case 4: VgSetLineEnd(hps, LINEEND_SQUARE); break;
    default: break;
  }
  if (b.width == -1) return;
  VgSetLineWidth(hps, b.width == 0 ? LINEWIDTH_DEFAULT : b.width);
}

void setColourUnlessKept(HPS hps, uint16_t colour) {
  if (colour != ZFCLR_KEEP) VgSetColor(hps, static_cast<int16_t>(colour));
}

// Lines through the points: from the first (start 1) or from the current position.
void polyline(HPS hps, int32_t start, int32_t count, const ZFXY *p) {
  if (count <= 0 || !p) return;
  std::vector<POINTL> pts(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) pts[i] = at(p[i].x, p[i].y);
  if (start == 1) {
    VgMove(hps, &pts[0]);
    if (count > 1) VgPolyLine(hps, count - 1, &pts[1]);
  } else {
    VgPolyLine(hps, count, pts.data());
  }
}

// Markers at the points, and first at the current position when start is 0.
void polymarker(HPS hps, int32_t start, int32_t count, const ZFXY *p) {
  if (start == 0) {
    POINTL cur{};
    VgQueryCurrentPosition(hps, &cur);
    VgMarker(hps, &cur);
  }
  if (count <= 0 || !p) return;
  std::vector<POINTL> pts(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) pts[i] = at(p[i].x, p[i].y);
  VgPolyMarker(hps, count, pts.data());
}

// A filled area through the points (alternate filling) with the current pattern.
void polygon(HPS hps, int32_t count, const ZFXY *p) {
  if (count <= 0 || !p) return;
  std::vector<POINTL> pts(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) pts[i] = at(p[i].x, p[i].y);
  VgBeginPath(hps, 1);
  VgMove(hps, &pts[0]);
  if (count > 1) VgPolyLine(hps, count - 1, &pts[1]);
  VgEndPath(hps);
  VgFillPath(hps, 1, FPATH_ALTERNATE);
}

// The fill, then the outline, each unless its colour is ZFCLR_NONE; colour and position stay.
void box(HPS hps, const ZFOPBOX &b) {
  POINTL saved{};
  VgQueryCurrentPosition(hps, &saved);
  const LONG colour = VgQueryColor(hps);
  POINTL corner = at(b.x1, b.y1), far = at(b.x2, b.y2);
  VgMove(hps, &corner);
  if (b.fill != ZFCLR_NONE) {
    setColourUnlessKept(hps, b.fill);
    VgBox(hps, DRO_FILL, &far, 0, 0);
  }
  if (b.outline != ZFCLR_NONE) {
    setColourUnlessKept(hps, b.outline);
    VgBox(hps, DRO_OUTLINE, &far, 0, 0);
  }
  VgSetColor(hps, colour);
  VgMove(hps, &saved);
}

// A full circle (filled and outlined), or the arc through the start, middle and end angles.
void arc(HPS hps, const ZFOPARC &b) {
  ARCPARAMS params{b.radius, b.radius, 0, 0};
  VgSetArcParams(hps, &params);
  POINTL centre = at(b.x, b.y);
  if (b.start <= 0.0 && b.end >= 360.0) {
    VgMove(hps, &centre);
    VgFullArc(hps, DRO_OUTLINEFILL, MAKEFIXED(1, 0));
    return;
  }
  constexpr double kPi = 3.14159265358979323846;
  auto pointAt = [&](double degrees) {
    const double a = degrees * kPi / 180.0;
    return POINTL{static_cast<LONG>(b.x + b.radius * std::cos(a) + 0.5),
                  static_cast<LONG>(b.y + b.radius * std::sin(a) + 0.5)};
  };
  // Two three-point arcs, each over half the sweep: one arc whose end comes back near its
  // start (0 to 359.9 degrees) would have its three points rounded into a row.
  const double middle = (b.start + b.end) / 2;
  POINTL first = pointAt(b.start);
  POINTL halves[2][2] = {{pointAt((b.start + middle) / 2), pointAt(middle)},
                         {pointAt((middle + b.end) / 2), pointAt(b.end)}};
  VgMove(hps, &first);
  VgPointArc(hps, halves[0]);
  VgPointArc(hps, halves[1]);
}

void setPattern(HPS hps, uint16_t style) {
  static constexpr LONG kPatterns[] = {PATSYM_BLANK, PATSYM_SOLID, PATSYM_HORIZ,
                                       PATSYM_VERT,  PATSYM_DIAG3, PATSYM_DIAG1};
  if (style < std::size(kPatterns)) VgSetPattern(hps, kPatterns[style]);
}

void setMarker(HPS hps, uint16_t kind) {
  if (kind <= 10) VgSetMarker(hps, kind);  // the window system's numbers
  if (kind == 11) VgSetMarker(hps, MARKSYM_BLANK);
}

const char *textOf(const char *text) { return text ? text : ""; }

void drawString(HPS hps, int32_t &x, int32_t &y, uint16_t angle, const char *text) {
  GRADIENTL dir = direction(angle);
  VgSetCharAngle(hps, &dir);
  POINTL p = at(x, y);
  const std::string s = textOf(text);
  VgCharStringAt(hps, &p, static_cast<LONG>(s.size()), s.data());
  VgQueryCurrentPosition(hps, &p);
  x = p.x;
  y = p.y;
}

void queryTextRect(HPS hps, ZFOPTEXTRECT &b) {
  GRADIENTL dir = direction(b.angle);
  VgSetCharAngle(hps, &dir);
  const std::string s = textOf(b.text);
  POINTL box[TXTBOX_COUNT]{};
  if (!VgQueryTextBox(hps, static_cast<LONG>(s.size()), s.data(), TXTBOX_COUNT, box)) return;
  b.x1 = box[TXTBOX_BOTTOMLEFT].x;
  b.y1 = box[TXTBOX_BOTTOMLEFT].y;
  b.x2 = box[TXTBOX_TOPRIGHT].x;
  b.y2 = box[TXTBOX_TOPRIGHT].y;
}

// A full repaint starts from the defaults of every attribute an operation may have set
// (line, colours, mixes, marker, pattern, font), so that it draws what was drawn first.
void resetAttributes(HPS hps) {
  VgSetLineWidth(hps, LINEWIDTH_DEFAULT);
  VgSetLineType(hps, LINETYPE_DEFAULT);
  VgSetLineEnd(hps, LINEEND_DEFAULT);
  VgSetLineJoin(hps, LINEJOIN_DEFAULT);
  VgSetColor(hps, CLR_DEFAULT);
  VgSetBackColor(hps, CLR_DEFAULT);
  VgSetMix(hps, FM_DEFAULT);
  VgSetBackMix(hps, BM_DEFAULT);
  VgSetMarker(hps, MARKSYM_DEFAULT);
  VgSetPattern(hps, PATSYM_DEFAULT);
  VgSetCharSet(hps, LCID_DEFAULT);
  VgSetCharMode(hps, CM_DEFAULT);
  GRADIENTL normal{0, 0};
  VgSetCharAngle(hps, &normal);
}

void execute(uint16_t k, ZFPTRVAL args, const ZFGCSYSDATA &sys) {
  const HPS hps = sys.hps;
  const uint32_t word = static_cast<uint32_t>(args);
  // The colour tables and the font table are the process's; the rest needs a surface.
  if (k >= ZFOP_MAPRGBTOCOLOR && k <= ZFOP_INSTALLCOLORTABLE) {
    colours::operate(k, reinterpret_cast<void *>(args), hps);
    return;
  }
  if (k == ZFOP_INITFONTS) {
    buildFonts(hps);
    return;
  }
  if (!hps) return;
  const bool hasBlock = args != 0;
  switch (k) {
    case ZFOP_SETLINEATTR:
      if (hasBlock) setLineAttr(hps, blockOf<ZFOPLINEATTR>(args));
      break;
    case ZFOP_SETCOLOR:
      setColourUnlessKept(hps, static_cast<uint16_t>(word));
      if ((word >> 16) != ZFCLR_KEEP) VgSetBackColor(hps, static_cast<int16_t>(word >> 16));
      break;
    case ZFOP_SETMIX:
      if ((word & 0xFFFF) != ZFMIX_KEEP) VgSetMix(hps, word & 0xFFFF);
      if ((word >> 16) != ZFMIX_KEEP) VgSetBackMix(hps, word >> 16);
      break;
    case ZFOP_SETMARKER: setMarker(hps, static_cast<uint16_t>(word)); break;
    case ZFOP_MOVE:
    case ZFOP_MARKER:
    case ZFOP_DRAWPIXEL: {
      if (!hasBlock) break;
      POINTL p = at(blockOf<ZFOPPOINT>(args).x, blockOf<ZFOPPOINT>(args).y);
      if (k == ZFOP_MOVE) VgMove(hps, &p);
      if (k == ZFOP_MARKER) VgMarker(hps, &p);
      if (k == ZFOP_DRAWPIXEL) VgSetPel(hps, &p);
      break;
    }
    case ZFOP_LINE: {
      if (!hasBlock) break;
      const ZFOPLINE &b = blockOf<ZFOPLINE>(args);
      POINTL from = at(b.x1, b.y1), to = at(b.x2, b.y2);
      if (b.hasFrom == 1) VgMove(hps, &from);
      VgLine(hps, &to);
      break;
    }
    case ZFOP_POLYLINECOPY:
    case ZFOP_POLYMARKERCOPY:
    case ZFOP_POLYGONCOPY:
    case ZFOP_POLYLINE:
    case ZFOP_POLYMARKER:
    case ZFOP_POLYGON: {
      PolyArgs a;
      if (!polyArgs(k, args, a)) break;
      if (a.kind == PolyKind::Line) polyline(hps, a.start, a.count, a.points);
      if (a.kind == PolyKind::Marker) polymarker(hps, a.start, a.count, a.points);
      if (a.kind == PolyKind::Gon) polygon(hps, a.count, a.points);
      break;
    }
    case ZFOP_BOX:
      if (hasBlock) box(hps, blockOf<ZFOPBOX>(args));
      break;
    case ZFOP_LOADFONT:
      if (hasBlock) loadFont(hps, blockOf<ZFOPFONT>(args), sys);
      break;
    case ZFOP_DRAWSTRINGCOPY: {
      if (!hasBlock) break;
      ZFOPSTRINGCOPY &b = blockOf<ZFOPSTRINGCOPY>(args);
      int32_t x = b.x, y = b.y;
      drawString(hps, x, y, b.angle, reinterpret_cast<const char *>(&b + 1));
      break;
    }
    case ZFOP_DRAWSTRING: {
      if (!hasBlock) break;
      ZFOPSTRING &b = blockOf<ZFOPSTRING>(args);
      int32_t x = b.x, y = b.y;
      drawString(hps, x, y, b.angle, b.text);
      b.x = x;
      b.y = y;
      break;
    }
    case ZFOP_QUERYTEXTRECT:
      if (hasBlock) queryTextRect(hps, blockOf<ZFOPTEXTRECT>(args));
      break;
    case ZFOP_SETFILLSTYLE: setPattern(hps, static_cast<uint16_t>(word)); break;
    case ZFOP_ARC:
      if (hasBlock) arc(hps, blockOf<ZFOPARC>(args));
      break;
    case ZFOP_SPLINE: {
      if (!hasBlock) break;
      const ZFOPSPLINE &b = blockOf<ZFOPSPLINE>(args);
      POINTL start = at(b.x[0], b.y[0]);
      POINTL rest[3] = {at(b.x[1], b.y[1]), at(b.x[2], b.y[2]), at(b.x[3], b.y[3])};
      VgMove(hps, &start);
      VgPolySpline(hps, 3, rest);
      break;
    }
    default:  // unload and free fonts: nothing to do
      break;
  }
}

// ---- The exports' side ----

// Runs f(gc node) for a drawing export (lock held): 0 without the primitives or for a bad
// handle.
template <typename F>
auto withGc(ZFHGC gc, F f) -> decltype(f(nullptr)) {
  ApiLock lock;
  if (!lock) return 0;
  if (!lib().primitivesRegistered) {
    setStatus(ZFERR_NOPRIMITIVES);
    return 0;
  }
  Node *g = store::lookup(gc, Kind::Gc);
  return g ? f(g) : 0;
}

// The same after the record's header is checked (its status when it is not right).
template <typename R, typename F>
auto withRecord(ZFHGC gc, const R *record, uint16_t type, F f) -> decltype(f(nullptr)) {
  const uint16_t r = check(record, type);
  if (r != ZFERR_OK) return r;
  return withGc(gc, f);
}

bool keepsList(Node *gc) { return gcRecord(gc)->displayList != 0; }

uint16_t operation(Node *gc, uint16_t k, ZFPTRVAL args, uint16_t size) {
  return graphicsOperation(gc, 0, static_cast<uint16_t>(lib().primitivesBase + k), args, size);
}

template <typename B>
uint16_t withBlock(Node *gc, uint16_t k, B &block) {
  return operation(gc, k, reinterpret_cast<ZFPTRVAL>(&block), sizeof block);
}

uint16_t withWord(ZFHGC gc, uint16_t k, uint32_t word) {
  return withGc(gc, [&](Node *g) { return operation(g, k, static_cast<ZFPTRVAL>(word), 0); });
}

uint16_t refused() {
  setStatus(ZFERR_BADCOUNT);
  return 0;
}

// A copied block: head, then count items of the given size inline; false when it would not
// fit the 16-bit argument size.
template <typename Head>
bool copiedBlock(const Head &head, const void *items, size_t itemSize, size_t count, std::vector<uint8_t> &out) {
  const size_t size = sizeof head + itemSize * count;
  if (size > 0xFFFF) return false;
  out.assign(size, 0);
  std::memcpy(out.data(), &head, sizeof head);
  if (count) std::memcpy(out.data() + sizeof head, items, itemSize * count);
  return true;
}

uint16_t withCopy(Node *gc, uint16_t k, std::vector<uint8_t> &block) {
  return operation(gc, k, reinterpret_cast<ZFPTRVAL>(block.data()), static_cast<uint16_t>(block.size()));
}

constexpr int32_t kMaxCopiedPoints = (0xFFFF - static_cast<int32_t>(sizeof(ZFOPPOLYCOPY))) / 8;

// Polylines, polymarkers and polygons. A copied polyline or polymarker longer than one block
// holds goes as consecutive blocks that draw the same: a polyline's later blocks go on from
// the current position, a polymarker's mark their own points only. A polygon cannot be
// split: one that does not fit is refused.
uint16_t poly(ZFHGC gc, PolyKind kind, int32_t start, int32_t count, const ZFXY *points) {
  return withGc(gc, [&](Node *g) -> uint16_t {
    if (count < 0 || (count > 0 && !points)) return refused();
    static constexpr uint16_t kRef[] = {ZFOP_POLYLINE, ZFOP_POLYMARKER, ZFOP_POLYGON};
    static constexpr uint16_t kCopy[] = {ZFOP_POLYLINECOPY, ZFOP_POLYMARKERCOPY, ZFOP_POLYGONCOPY};
    const auto which = static_cast<size_t>(kind);
    if (!keepsList(g)) {
      ZFOPPOLY b{start, count, points};
      return withBlock(g, kRef[which], b);
    }
    if (kind == PolyKind::Gon && count > kMaxCopiedPoints) return refused();
    int32_t done = 0;
    do {
      const int32_t n = std::min(count - done, kMaxCopiedPoints);
      const ZFOPPOLYCOPY head{done == 0 ? start : (kind == PolyKind::Line ? 0 : 1), n};
      std::vector<uint8_t> block;
      copiedBlock(head, points + done, sizeof(ZFXY), static_cast<size_t>(n), block);
      if (withCopy(g, kCopy[which], block) != 1) return 0;
      done += n;
    } while (done < count);
    return 1;
  });
}

uint16_t point(ZFHGC gc, uint16_t k, ZFR_POINT *p) {
  return withRecord(gc, p, ZFRT_POINT, [&](Node *g) {
    ZFOPPOINT b{p->x, p->y};
    return withBlock(g, k, b);
  });
}

// A colour-table block, executed (or kept) as code k.
ZFOPCOLOR colourBlock(Node *g, uint16_t k, uint32_t table, uint16_t colour = 0, ZFR_RGB *entries = nullptr) {
  ZFOPCOLOR b{table, colour, 0, 0, 0, 0, entries};
  withBlock(g, k, b);
  return b;
}

}  // namespace

void resetFonts() { fonts() = Fonts{}; }

bool polyArgs(uint16_t k, ZFPTRVAL args, PolyArgs &out) {
  static constexpr struct {
    uint16_t k;
    PolyKind kind;
    bool copied;
  } kCodes[] = {{ZFOP_POLYLINE, PolyKind::Line, false},     {ZFOP_POLYLINECOPY, PolyKind::Line, true},
                {ZFOP_POLYMARKER, PolyKind::Marker, false}, {ZFOP_POLYMARKERCOPY, PolyKind::Marker, true},
                {ZFOP_POLYGON, PolyKind::Gon, false},       {ZFOP_POLYGONCOPY, PolyKind::Gon, true}};
  if (!args) return false;
  for (const auto &c : kCodes) {
    if (c.k != k) continue;
    out.kind = c.kind;
    out.copied = c.copied;
    if (c.copied) {
      const ZFOPPOLYCOPY &b = blockOf<ZFOPPOLYCOPY>(args);
      out.start = b.start;
      out.count = b.count;
      out.points = reinterpret_cast<const ZFXY *>(&b + 1);
    } else {
      const ZFOPPOLY &b = blockOf<ZFOPPOLY>(args);
      out.start = b.start;
      out.count = b.count;
      out.points = b.points;
    }
    return true;
  }
  return false;
}

uint32_t EXPENTRY primitivesExtension(uint16_t message, uint16_t, ZFR_GCINFO *info, ZFGCSYSDATA *sys) {
  if (!info || !sys) return 0;
  switch (message) {
    case ZFEXT_GCCREATED:
      if (info->gcData) std::memset(info->gcData, 0, 4);
      return 0;
    case ZFEXT_RESET:
      if (sys->hps) resetAttributes(sys->hps);
      return 0;
    case ZFEXT_DRAW:
    case ZFEXT_REDRAW: execute(static_cast<uint16_t>(info->opcode - info->firstOpcode), info->args, *sys); return 0;
    default: return 0;
  }
}

}  // namespace zf

using namespace zf;

extern "C" {

uint16_t ZFUSERSETLINEATTR(ZFHGC gc, ZFR_LINEATTR *a) {
  return withRecord(gc, a, ZFRT_LINEATTR, [&](Node *g) {
    ZFOPLINEATTR b{a->type, a->join, a->end, a->width};
    return withBlock(g, ZFOP_SETLINEATTR, b);
  });
}

uint16_t ZFUSERSETCOLOR(ZFHGC gc, uint16_t colour, uint16_t background) {
  return withWord(gc, ZFOP_SETCOLOR, static_cast<uint32_t>(background) << 16 | colour);
}

uint16_t ZFUSERSETMIX(ZFHGC gc, uint16_t mix, uint16_t backgroundMix) {
  return withWord(gc, ZFOP_SETMIX, static_cast<uint32_t>(backgroundMix) << 16 | mix);
}

uint16_t ZFUSERSETMARKER(ZFHGC gc, uint16_t kind) { return withWord(gc, ZFOP_SETMARKER, kind); }

uint16_t ZFUSERSETFILLSTYLE(ZFHGC gc, uint16_t style) { return withWord(gc, ZFOP_SETFILLSTYLE, style); }

uint16_t ZFUSERUNLOADFONT(ZFHGC gc) { return withWord(gc, ZFOP_UNLOADFONT, 0); }

uint16_t ZFUSERMOVE(ZFHGC gc, ZFR_POINT *p) { return point(gc, ZFOP_MOVE, p); }

uint16_t ZFUSERMARKER(ZFHGC gc, ZFR_POINT *p) { return point(gc, ZFOP_MARKER, p); }

uint16_t ZFUSERDRAWPIXEL(ZFHGC gc, ZFR_POINT *p) { return point(gc, ZFOP_DRAWPIXEL, p); }

uint16_t ZFUSERLINE(ZFHGC gc, ZFR_POINT *from, ZFR_POINT *to) {
  const uint16_t r = from ? check(from, ZFRT_POINT) : ZFERR_OK;
  if (r != ZFERR_OK) return r;
  return withRecord(gc, to, ZFRT_POINT, [&](Node *g) {
    ZFOPLINE b{from ? 1 : 0, from ? from->x : 0, from ? from->y : 0, to->x, to->y};
    return withBlock(g, ZFOP_LINE, b);
  });
}

uint16_t ZFUSERPOLYLINE(ZFHGC gc, int32_t start, int32_t count, const ZFXY *points) {
  return poly(gc, PolyKind::Line, start, count, points);
}

uint16_t ZFUSERPOLYMARKER(ZFHGC gc, int32_t start, int32_t count, const ZFXY *points) {
  return poly(gc, PolyKind::Marker, start, count, points);
}

uint16_t ZFUSERPOLYGON(ZFHGC gc, int32_t count, const ZFXY *points) {
  return poly(gc, PolyKind::Gon, 1, count, points);
}

uint16_t ZFUSERBOX(ZFHGC gc, ZFR_RECT *rect, uint16_t outline, uint16_t fill) {
  return withRecord(gc, rect, ZFRT_RECT, [&](Node *g) {
    ZFOPBOX b{rect->hdr.type, rect->x1, rect->y1, rect->x2, rect->y2, outline, fill};
    return withBlock(g, ZFOP_BOX, b);
  });
}

// The font table is built once for the process: ZFUSERINITFONTS asks for it the first time,
// ZFUSERFREEFONTS lets the next ZFUSERINITFONTS ask again.
uint16_t ZFUSERINITFONTS(ZFHGC gc) {
  return withGc(gc, [&](Node *g) -> uint16_t {
    if (fonts().requested) return 1;
    fonts().requested = true;
    return operation(g, ZFOP_INITFONTS, 0, 0);
  });
}

uint16_t ZFUSERFREEFONTS(ZFHGC gc) {
  return withGc(gc, [&](Node *g) -> uint16_t {
    if (!fonts().requested) return 1;
    fonts().requested = false;
    return operation(g, ZFOP_FREEFONTS, 0, 0);
  });
}

uint16_t ZFUSERLOADFONT(ZFHGC gc, ZFR_FONT *font) {
  return withRecord(gc, font, ZFRT_FONT, [&](Node *g) {
    ZFOPFONT b{font->face, font->size};
    return withBlock(g, ZFOP_LOADFONT, b);
  });
}

uint16_t ZFUSERDRAWSTRING(ZFHGC gc, ZFR_POINT *p, uint16_t angle, const char *text) {
  return withGc(gc, [&](Node *g) -> uint16_t {
    if (!p) return 0;
    const char *t = textOf(text);
    if (keepsList(g)) {
      const ZFOPSTRINGCOPY head{p->x, p->y, {}, angle};
      std::vector<uint8_t> block;
      if (!copiedBlock(head, t, 1, std::strlen(t) + 1, block)) return refused();
      return withCopy(g, ZFOP_DRAWSTRINGCOPY, block);
    }
    ZFOPSTRING b{p->x, p->y, {}, angle, t};
    const uint16_t r = withBlock(g, ZFOP_DRAWSTRING, b);
    p->x = b.x;
    p->y = b.y;
    return r;
  });
}

uint16_t ZFUSERQUERYTEXTRECT(ZFHGC gc, uint16_t angle, const char *text, ZFR_RECT *rect) {
  return withRecord(gc, rect, ZFRT_RECT, [&](Node *g) -> uint16_t {
    // Kept in a display list, the query would read the text at every repaint, long after
    // the call: it is not kept (its result means nothing there).
    if (keepsList(g)) return 1;
    ZFOPTEXTRECT b{0, 0, 0, 0, angle, textOf(text)};
    const uint16_t r = withBlock(g, ZFOP_QUERYTEXTRECT, b);
    rect->x1 = b.x1;
    rect->y1 = b.y1;
    rect->x2 = b.x2;
    rect->y2 = b.y2;
    return r;
  });
}

uint16_t ZFUSERMAPRGBTOCOLOR(ZFHGC gc, uint32_t table, ZFR_RGB *rgb) {
  return withRecord(gc, rgb, ZFRT_RGB, [&](Node *g) {
    ZFOPCOLOR b{table, 0, rgb->red, rgb->green, rgb->blue, 0, nullptr};
    withBlock(g, ZFOP_MAPRGBTOCOLOR, b);
    return b.colour;
  });
}

uint16_t ZFUSERMAPCOLORTORGB(ZFHGC gc, uint32_t table, uint16_t colour, ZFR_RGB *rgb) {
  return withRecord(gc, rgb, ZFRT_RGB, [&](Node *g) -> uint16_t {
    const ZFOPCOLOR b = colourBlock(g, ZFOP_MAPCOLORTORGB, table, colour);
    rgb->red = b.red;
    rgb->green = b.green;
    rgb->blue = b.blue;
    return 1;
  });
}

uint32_t ZFUSERCREATECOLORTABLE(ZFHGC gc, ZFR_RGB *entries, int32_t count) {
  // Only the first entry's header is checked.
  const uint16_t r = entries ? check(entries, ZFRT_RGB) : ZFERR_OK;
  if (r != ZFERR_OK) return r;
  return withGc(gc, [&](Node *g) -> uint32_t {
    if (count < 0 || (count > 0 && !entries)) return refused();
    if (!keepsList(g)) {
      ZFOPCOLOR b{0, 0, 0, 0, 0, count, entries};
      withBlock(g, ZFOP_CREATECOLORTABLE, b);
      return b.table;
    }
    const ZFOPCOLORCOPY head{0, 0, 0, 0, 0, count};
    std::vector<uint8_t> block;
    if (!copiedBlock(head, entries, sizeof(ZFR_RGB), static_cast<size_t>(count), block)) return refused();
    withCopy(g, ZFOP_CREATECOLORTABLECOPY, block);
    return 0;
  });
}

uint16_t ZFUSERDESTROYCOLORTABLE(ZFHGC gc, uint32_t table) {
  return withGc(gc, [&](Node *g) -> uint16_t {
    colourBlock(g, ZFOP_DESTROYCOLORTABLE, table);
    return 1;
  });
}

uint32_t ZFUSERQUERYCOLORTABLE(ZFHGC gc, uint32_t table, ZFR_RGB *entries) {
  return withRecord(gc, entries, ZFRT_RGB, [&](Node *g) -> uint32_t {
    // Kept in a display list, the query would write the entries at every repaint: not kept.
    if (keepsList(g)) return 0;
    return static_cast<uint32_t>(colourBlock(g, ZFOP_QUERYCOLORTABLE, table, 0, entries).count);
  });
}

uint16_t ZFUSERINSTALLCOLORTABLE(ZFHGC gc, uint32_t table) {
  return withGc(gc, [&](Node *g) -> uint16_t {
    colourBlock(g, ZFOP_INSTALLCOLORTABLE, table);
    return 1;
  });
}

uint16_t ZFUSERARC(ZFHGC gc, ZFR_POINT *centre, int32_t radius, double start, double end) {
  return withRecord(gc, centre, ZFRT_POINT, [&](Node *g) {
    ZFOPARC b{centre->x, centre->y, radius, start, end};
    return withBlock(g, ZFOP_ARC, b);
  });
}

uint16_t ZFUSERSPLINE(ZFHGC gc, const ZFXY *points) {
  return withGc(gc, [&](Node *g) -> uint16_t {
    if (!points) return refused();
    ZFOPSPLINE b{};
    for (int i = 0; i < 4; ++i) {
      b.x[i] = points[i].x;
      b.y[i] = points[i].y;
    }
    return withBlock(g, ZFOP_SPLINE, b);
  });
}

}  // extern "C"
