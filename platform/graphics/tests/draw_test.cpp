// Drawing primitives: golden pictures per family (line types, wide lines, boxes and
// patterns, arcs, paths, markers, splines, text), exclusive-or drawing, mixes and the
// current position.
#include "gfxtest.hpp"
#include "tarvex/vgtest.h"

using namespace gfxtest;

namespace {

class Draw : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  HAB hab = VwInitialize(0);  // the thread's last error lives with its anchor block
  ~Draw() override { VwTerminate(hab); }
};

void line(HPS ps, LONG x, LONG y) {
  POINTL p{x, y};
  VgLine(ps, &p);
}
void box(HPS ps, LONG x0, LONG y0, LONG x1, LONG y1, LONG ctl, LONG hr = 0, LONG vr = 0) {
  move(ps, x0, y0);
  POINTL p{x1, y1};
  VgBox(ps, ctl, &p, hr, vr);
}
void text(HPS ps, LONG x, LONG y, const char *s) {
  POINTL p{x, y};
  VgCharStringAt(ps, &p, static_cast<LONG>(std::strlen(s)), s);
}
LONG font(HPS ps, LONG id, const char *face, LONG ext = 0, USHORT use = 0, USHORT sel = 0, USHORT cp = 850) {
  FATTRS fa{};
  fa.usRecordLength = sizeof fa;
  fa.fsSelection = sel;
  std::strncpy(fa.szFacename, face, FACESIZE - 1);
  fa.usCodePage = cp;
  fa.lMaxBaselineExt = ext;
  fa.fsFontUse = use;
  return VgCreateLogFont(ps, nullptr, id, &fa);
}
void charBox(HPS ps, LONG w, LONG h) {
  SIZEF b{w << 16, h << 16};
  VgSetCharBox(ps, &b);
}

// A scene of every primitive family, for exclusive-or and metafile comparisons.
void lineTypesScene(HPS ps) {
  for (LONG t = 0; t <= 9; ++t) {
    VgSetLineType(ps, t);
    LONG y = 112 - 11 * t;
    move(ps, 4, y);
    line(ps, 100, y);
    line(ps, 150, y - 8);  // the pattern goes on round the corner
  }
}

}  // namespace

TEST_F(Draw, LineTypes) {
  MemPs m(160, 120);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_BLACK);
  lineTypesScene(m.ps);
  tvxtest::expectGolden("linetypes", m.pels(), m.cx, m.cy);
}

TEST_F(Draw, LineTypePatternsAreTheDocumentedOnes) {
  // One pel per bit: the documented periods, read back along a horizontal line.
  struct Case {
    LONG type;
    const char *pattern;
  } cases[] = {{LINETYPE_SOLID, "1"},
               {LINETYPE_DOT, "100"},
               {LINETYPE_SHORTDASH, "111100"},
               {LINETYPE_DASHDOT, "11111100100"},
               {LINETYPE_DOUBLEDOT, "1010000"},
               {LINETYPE_LONGDASH, "1111111111000"},
               {LINETYPE_DASHDOUBLEDOT, "11111100100100"},
               {LINETYPE_ALTERNATE, "10"},
               {LINETYPE_INVISIBLE, "0"}};
  for (const Case &c : cases) {
    MemPs m(64, 3);
    m.fill(CLR_WHITE);
    VgSetColor(m.ps, CLR_BLACK);
    VgSetLineType(m.ps, c.type);
    move(m.ps, 0, 1);
    line(m.ps, 63, 1);
    auto px = m.pels();
    size_t n = std::strlen(c.pattern);
    for (LONG x = 0; x < 64; ++x)
      EXPECT_EQ(px[static_cast<size_t>(64 + x)] == 0, c.pattern[static_cast<size_t>(x) % n] == '1')
          << "type " << c.type << " x " << x;
  }
}

TEST_F(Draw, WideLinesWithJoinsAndEnds) {
  MemPs m(180, 120);
  m.fill(CLR_WHITE);
  VgSetLineWidth(m.ps, 9);
  const LONG joins[] = {LINEJOIN_BEVEL, LINEJOIN_ROUND, LINEJOIN_MITRE};
  const LONG ends[] = {LINEEND_FLAT, LINEEND_SQUARE, LINEEND_ROUND};
  const LONG colors[] = {CLR_BLUE, CLR_RED, CLR_DARKGREEN};
  for (int i = 0; i < 3; ++i) {
    VgSetColor(m.ps, colors[i]);
    VgSetLineJoin(m.ps, joins[i]);
    VgSetLineEnd(m.ps, ends[i]);
    LONG x = 15 + 58 * i;
    POINTL pts[] = {{x + 20, 100}, {x + 40, 20}};
    move(m.ps, x, 20);
    VgPolyLine(m.ps, 2, pts);
  }
  // A thin line over a wide one marks where the points are.
  VgSetLineWidth(m.ps, 0);
  VgSetColor(m.ps, CLR_YELLOW);
  move(m.ps, 15, 20);
  line(m.ps, 35, 100);
  // A dashed wide line.
  VgSetLineWidth(m.ps, LINEWIDTH_THICK * 2);
  VgSetLineType(m.ps, LINETYPE_LONGDASH);
  VgSetColor(m.ps, CLR_BLACK);
  move(m.ps, 5, 6);
  line(m.ps, 175, 6);
  tvxtest::expectGolden("widelines", m.pels(), m.cx, m.cy);
}

TEST_F(Draw, BoxesIncludeBothCorners) {
  MemPs m(20, 20);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_BLACK);
  box(m.ps, 12, 14, 3, 5, DRO_FILL);  // corners in any order
  auto px = m.pels();
  EXPECT_EQ(count(px, 0x000000), 10u * 10u);
  EXPECT_EQ(m.pel(3, 5), 0u);
  EXPECT_EQ(m.pel(12, 14), 0u);
  EXPECT_EQ(m.pel(13, 14), 0xFFFFFFu);
  POINTL cp;
  VgQueryCurrentPosition(m.ps, &cp);
  EXPECT_EQ(cp.x, 12);  // a box leaves the current position where it was
  EXPECT_EQ(cp.y, 14);
}

TEST_F(Draw, BoxesAndRoundedCorners) {
  MemPs m(160, 100);
  m.fill(CLR_PALEGRAY);
  VgSetColor(m.ps, CLR_BLUE);
  box(m.ps, 5, 55, 45, 95, DRO_FILL);
  VgSetColor(m.ps, CLR_RED);
  box(m.ps, 55, 55, 95, 95, DRO_OUTLINE);
  VgSetColor(m.ps, CLR_DARKGREEN);
  box(m.ps, 105, 55, 155, 95, DRO_OUTLINEFILL, 20, 20);
  VgSetColor(m.ps, CLR_BLACK);
  VgSetLineWidth(m.ps, 5);
  box(m.ps, 10, 10, 70, 45, DRO_OUTLINE);
  VgSetLineWidth(m.ps, 0);
  VgSetColor(m.ps, CLR_DARKPINK);
  box(m.ps, 85, 8, 150, 45, DRO_OUTLINEFILL, 40, 16);
  tvxtest::expectGolden("boxes", m.pels(), m.cx, m.cy);
}

TEST_F(Draw, Patterns) {
  MemPs m(200, 90);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_DARKBLUE);
  VgSetBackColor(m.ps, CLR_YELLOW);
  const LONG pats[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, PATSYM_BLANK};
  for (int i = 0; i < 20; ++i) {
    VgSetPattern(m.ps, pats[i]);
    VgSetBackMix(m.ps, i >= 10 ? BM_OVERPAINT : BM_LEAVEALONE);  // second row: background pels too
    LONG x = 4 + (i % 10) * 19, y = i < 10 ? 50 : 5;
    box(m.ps, x, y, x + 16, y + 35, DRO_FILL);
  }
  tvxtest::expectGolden("patterns", m.pels(), m.cx, m.cy);
}

TEST_F(Draw, Arcs) {
  MemPs m(200, 120);
  m.fill(CLR_WHITE);
  // Full arcs: filled, outlined, both; an ellipse and a tilted ellipse from arc parameters.
  VgSetColor(m.ps, CLR_BLUE);
  move(m.ps, 25, 95);
  VgFullArc(m.ps, DRO_FILL, MAKEFIXED(20, 0));
  VgSetColor(m.ps, CLR_RED);
  move(m.ps, 75, 95);
  VgFullArc(m.ps, DRO_OUTLINE, MAKEFIXED(20, 0));
  VgSetColor(m.ps, CLR_DARKGREEN);
  move(m.ps, 125, 95);
  VgFullArc(m.ps, DRO_OUTLINEFILL, MAKEFIXED(20, 0));
  ARCPARAMS ell{30, 12, 0, 0};
  VgSetArcParams(m.ps, &ell);
  VgSetColor(m.ps, CLR_BROWN);
  move(m.ps, 165, 95);
  VgFullArc(m.ps, DRO_OUTLINE, MAKEFIXED(1, 0));
  ARCPARAMS tilt{20, 10, 10, 8};
  VgSetArcParams(m.ps, &tilt);
  VgSetColor(m.ps, CLR_DARKCYAN);
  move(m.ps, 40, 40);
  VgFullArc(m.ps, DRO_OUTLINEFILL, MAKEFIXED(1, 0));
  ARCPARAMS circle{1, 1, 0, 0};
  VgSetArcParams(m.ps, &circle);
  // A three-point arc from the current position, and a partial arc with its lead-in line.
  VgSetColor(m.ps, CLR_BLACK);
  move(m.ps, 80, 20);
  POINTL three[] = {{100, 45}, {125, 20}};
  VgPointArc(m.ps, three);
  POINTL cp;
  VgQueryCurrentPosition(m.ps, &cp);
  EXPECT_EQ(cp.x, 125);
  EXPECT_EQ(cp.y, 20);
  VgSetColor(m.ps, CLR_PINK);
  move(m.ps, 140, 5);
  POINTL c{170, 35};
  VgPartialArc(m.ps, &c, MAKEFIXED(25, 0), MAKEFIXED(-90, 0), MAKEFIXED(270, 0));
  tvxtest::expectGolden("arcs", m.pels(), m.cx, m.cy);
}

TEST_F(Draw, PointArcThroughPointsInARowIsStraight) {
  MemPs m(40, 10);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_BLACK);
  move(m.ps, 2, 5);
  POINTL pts[] = {{20, 5}, {37, 5}};
  VgPointArc(m.ps, pts);
  auto px = m.pels();
  EXPECT_EQ(count(px, 0), 36u);
  for (LONG x = 2; x <= 37; ++x) EXPECT_EQ(m.pel(x, 5), 0u);
}

// Points nearly in a row give a circle far larger than the coordinates reach (a radius of
// about 5e15 for the first case): the arc is drawn as the line through the points.
TEST_F(Draw, PointArcThroughPointsNearlyInARowIsStraight) {
  struct Case {
    POINTL through, to;
    size_t black;  // pels drawn on the bottom row of the 40 x 10 bitmap
  } cases[] = {
      {{100000000, 1}, {200000000, 0}, 40},
      {{200000000, 1}, {100000000, 0}, 40},  // the end before the middle: the long way round
      {{2147483647, -1}, {-2147483647 - 1, 0}, 40},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.through.x);
    MemPs m(40, 10);
    m.fill(CLR_WHITE);
    VgSetColor(m.ps, CLR_BLACK);
    move(m.ps, 0, 0);
    POINTL pts[] = {c.through, c.to};
    EXPECT_EQ(VgPointArc(m.ps, pts), VG_OK);
    POINTL cp{};
    VgQueryCurrentPosition(m.ps, &cp);
    EXPECT_EQ(cp.x, c.to.x);
    EXPECT_EQ(cp.y, c.to.y);
    size_t row = 0;
    for (LONG x = 0; x < 40; ++x) row += m.pel(x, 0) == 0;
    EXPECT_EQ(row, c.black);
    EXPECT_EQ(count(m.pels(), 0), c.black);
  }
}

// Curves whose points lie far outside the coordinates (a spline a few thousand million pels
// long, a circle of huge arc parameters) are drawn without their counts of segments or
// their coordinates overflowing.
TEST_F(Draw, CurvesFarOutsideTheCoordinatesStayInRange) {
  MemPs m(40, 10);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_BLACK);
  move(m.ps, 0, 0);
  POINTL spline[] = {{2000000000, 2000000000}, {-2000000000, 2000000000}, {2000000000, -2000000000}};
  EXPECT_EQ(VgPolySpline(m.ps, 3, spline), VG_OK);
  ARCPARAMS huge{1000000, 1000000, 0, 0};
  ASSERT_TRUE(VgSetArcParams(m.ps, &huge));
  move(m.ps, 20, 5);
  EXPECT_EQ(VgFullArc(m.ps, DRO_OUTLINE, MAKEFIXED(30000, 0)), VG_OK);
  POINTL cp{};
  VgQueryCurrentPosition(m.ps, &cp);
  EXPECT_EQ(cp.x, 20);
  EXPECT_EQ(cp.y, 5);
}

namespace {

void partialArc(HPS ps, LONG cx, LONG cy, LONG radius, LONG startDeg, LONG sweepDeg) {
  POINTL c{cx, cy};
  VgPartialArc(ps, &c, MAKEFIXED(radius, 0), MAKEFIXED(startDeg, 0), MAKEFIXED(sweepDeg, 0));
}

// The huge curves of the table below, on a 64 x 48 target that shows little of them.
void fuzzedPartialArc(HPS ps) {
  move(ps, 10, 40);
  POINTL c{48, 40};
  VgPartialArc(ps, &c, 0x60000, 0, 0x5BC80000);
}
void tallFullArc(HPS ps) {
  move(ps, 32, 24);
  VgFullArc(ps, DRO_OUTLINE, 0x40EC4A4D);
}
void turns91Radius2000(HPS ps) {
  move(ps, 32, 24);
  partialArc(ps, 32, -1976, 2000, 90, 32760);
}
void turns91Radius1000(HPS ps) {
  move(ps, 32, 24);
  partialArc(ps, 32, -976, 1000, 90, 32760);
}
void fullArcRadius30000(HPS ps) {
  move(ps, 32, 24 - 30000);
  VgFullArc(ps, DRO_OUTLINE, MAKEFIXED(30000, 0));
}
void boxCornersRadius30000(HPS ps) {
  move(ps, -29968, -60000);
  POINTL corner{30032, 24};
  VgBox(ps, DRO_OUTLINE, &corner, 60000, 60000);
}
void splineTwoMillionLong(HPS ps) {
  move(ps, -999968, 24);
  POINTL s[] = {{-299968, 1000024}, {300032, -999976}, {1000032, 24}};
  VgPolySpline(ps, 3, s);
}
// A path of turns of the circle of radius 1000 whose top is the pel (32, 24), filled.
template <LONG turns, LONG rule>
void turnsPath(HPS ps) {
  VgBeginPath(ps, 1);
  move(ps, 32, 24);
  partialArc(ps, 32, -976, 1000, 90, 360 * turns);
  VgEndPath(ps);
  VgFillPath(ps, 1, rule);
}

}  // namespace

// Curves far larger than the target, or going round many times, cost what the target can
// show: the points handed to the rasterisers stay few, however large the curve, and the
// part that shows is drawn. The first is a fuzzed metafile's (arc parameters near 2^32 and
// a dashed line 33 pels wide); there and in the second, the dashes once stepped on without
// end, as the place along a line so long lost the fractions of a pel.
TEST_F(Draw, HugeCurvesCostWhatTheTargetShows) {
  constexpr ULONG kMostPoints = 20000;
  struct Pen {
    LONG width, type, join;
  };
  const Pen dashed{0x210203, LINETYPE_DASHDOT, LINEJOIN_DEFAULT}, thin{0, LINETYPE_SOLID, LINEJOIN_DEFAULT},
      round20{20, LINETYPE_SOLID, LINEJOIN_ROUND}, round200{200, LINETYPE_SOLID, LINEJOIN_ROUND};
  const ARCPARAMS fuzzed{2, LONG(0xF9000001), 0, 0}, tall{0, 0x7FFFFFFF, 0, 0}, circle{1, 1, 0, 0};
  const POINTL none{-1, 0};
  struct Case {
    const char *what;
    ARCPARAMS arc;
    Pen pen;
    void (*draw)(HPS);
    POINTL on, off;  // a pel drawn and a pel left alone (x -1: none)
  } cases[] = {
      // clang-format off
      {"dashed partial arc of huge arc parameters", fuzzed, dashed,   fuzzedPartialArc,      {15, 40}, none},
      {"dashed full arc 3.6e13 pels high",          tall,   dashed,   tallFullArc,           none,     {2, 2}},
      {"round-joined partial arc of 91 turns",      circle, round20,  turns91Radius2000,     {32, 24}, {32, 40}},
      {"thin partial arc of 91 turns",              circle, thin,     turns91Radius1000,     {32, 24}, {32, 40}},
      {"round-joined full arc of radius 30000",     circle, round200, fullArcRadius30000,    {32, 24}, none},
      {"round-joined box, corners of radius 30000", circle, round200, boxCornersRadius30000, {32, 24}, none},
      {"round-joined spline two million pels long", circle, round200, splineTwoMillionLong,  {32, 24}, none},
      // Turns come off in pairs: the inside of an odd count is filled by the alternate
      // rule, of an even one by the winding rule only.
      {"path of 91 turns, alternate rule", circle, thin, turnsPath<91, FPATH_ALTERNATE>, {32, 10}, {32, 40}},
      {"path of 90 turns, alternate rule", circle, thin, turnsPath<90, FPATH_ALTERNATE>, {32, 24}, {32, 10}},
      {"path of 90 turns, winding rule",   circle, thin, turnsPath<90, FPATH_WINDING>,   {32, 10}, {32, 40}},
      // clang-format on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MemPs m(64, 48);
    m.fill(CLR_WHITE);
    VgSetColor(m.ps, CLR_BLACK);
    ARCPARAMS arc = c.arc;
    VgSetArcParams(m.ps, &arc);
    VgSetLineWidth(m.ps, c.pen.width);
    VgSetLineType(m.ps, c.pen.type);
    VgSetLineJoin(m.ps, c.pen.join);
    VgTestRasterPoints();
    c.draw(m.ps);
    EXPECT_LE(VgTestRasterPoints(), kMostPoints);
    if (c.on.x >= 0) {
      EXPECT_EQ(m.pel(c.on.x, c.on.y), 0u);
    }
    if (c.off.x >= 0) {
      EXPECT_EQ(m.pel(c.off.x, c.off.y), 0xFFFFFFu);
    }
  }
}

TEST_F(Draw, PathsWithTheAlternateAndWindingRules) {
  MemPs m(200, 100);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_DARKRED);
  const POINTL star[] = {{50, 95}, {79, 5}, {3, 61}, {97, 61}, {21, 5}};
  for (int rule = 0; rule < 2; ++rule) {
    LONG dx = rule * 100;
    VgBeginPath(m.ps, 1);
    move(m.ps, star[4].x + dx, star[4].y);
    POINTL pts[5];
    for (int i = 0; i < 5; ++i) pts[i] = POINTL{star[i].x + dx, star[i].y};
    VgPolyLine(m.ps, 5, pts);
    VgEndPath(m.ps);
    VgFillPath(m.ps, 1, rule == 0 ? FPATH_ALTERNATE : FPATH_WINDING);
  }
  auto px = m.pels();
  // Alternate leaves the centre of the star empty; winding fills it.
  EXPECT_EQ(m.pel(50, 45), 0xFFFFFFu);
  EXPECT_EQ(m.pel(150, 45), 0x800000u);
  tvxtest::expectGolden("paths", px, m.cx, m.cy);
}

TEST_F(Draw, PathOfNestedBoxesHasAHole) {
  MemPs m(50, 50);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_BLUE);
  VgBeginPath(m.ps, 1);
  box(m.ps, 5, 5, 44, 44, DRO_OUTLINE);
  box(m.ps, 15, 15, 34, 34, DRO_OUTLINE);
  VgEndPath(m.ps);
  EXPECT_EQ(VgFillPath(m.ps, 1, FPATH_ALTERNATE), VG_OK);
  EXPECT_EQ(m.pel(10, 10), 0x0000FFu);
  EXPECT_EQ(m.pel(25, 25), 0xFFFFFFu);
  EXPECT_EQ(m.pel(15, 15), 0x0000FFu);  // the boundary belongs to the fill
  // The path is used up.
  EXPECT_EQ(VgFillPath(m.ps, 1, FPATH_ALTERNATE), VG_ERROR);
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(0)), VGERR_NO_PATH);
}

TEST_F(Draw, PathCallsOutOfOrderFail) {
  MemPs m(10, 10);
  EXPECT_FALSE(VgEndPath(m.ps));
  EXPECT_FALSE(VgCloseFigure(m.ps));
  EXPECT_TRUE(VgBeginPath(m.ps, 1));
  EXPECT_FALSE(VgBeginPath(m.ps, 1));
  EXPECT_EQ(VgFillPath(m.ps, 1, FPATH_ALTERNATE), VG_ERROR);  // still open
  EXPECT_FALSE(VgBeginPath(m.ps, 2));
}

TEST_F(Draw, Markers) {
  MemPs m(140, 40);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_BLACK);
  const LONG syms[] = {MARKSYM_CROSS,        MARKSYM_PLUS,           MARKSYM_DIAMOND,      MARKSYM_SQUARE,
                       MARKSYM_SIXPOINTSTAR, MARKSYM_EIGHTPOINTSTAR, MARKSYM_SOLIDDIAMOND, MARKSYM_SOLIDSQUARE,
                       MARKSYM_DOT,          MARKSYM_SMALLCIRCLE,    MARKSYM_BLANK};
  for (int i = 0; i < 11; ++i) {
    VgSetMarker(m.ps, syms[i]);
    POINTL p{8 + 12 * i, 28};
    VgMarker(m.ps, &p);
  }
  VgSetMarker(m.ps, MARKSYM_DEFAULT);
  POINTL row[] = {{10, 8}, {40, 8}, {70, 8}};
  VgPolyMarker(m.ps, 3, row);
  POINTL cp;
  VgQueryCurrentPosition(m.ps, &cp);
  EXPECT_EQ(cp.x, 70);
  tvxtest::expectGolden("markers", m.pels(), m.cx, m.cy);
}

TEST_F(Draw, SplinesAndPolylines) {
  MemPs m(120, 80);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_BLUE);
  move(m.ps, 5, 5);
  POINTL s[] = {{5, 75}, {60, 75}, {60, 40}, {60, 5}, {115, 5}, {115, 75}};
  EXPECT_EQ(VgPolySpline(m.ps, 6, s), VG_OK);
  POINTL cp;
  VgQueryCurrentPosition(m.ps, &cp);
  EXPECT_EQ(cp.x, 115);
  EXPECT_EQ(cp.y, 75);
  EXPECT_EQ(VgPolySpline(m.ps, 2, s), VG_ERROR);  // not whole curves
  // Start flag 0: from the current position through three points, three segments.
  VgSetColor(m.ps, CLR_RED);
  POINTL pl[] = {{100, 40}, {20, 40}, {20, 60}};
  VgPolyLine(m.ps, 3, pl);
  tvxtest::expectGolden("splines", m.pels(), m.cx, m.cy);
}

TEST_F(Draw, Text) {
  MemPs m(240, 160);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_BLACK);
  text(m.ps, 4, 148, "System Proportional 10");
  EXPECT_EQ(font(m.ps, 1, "Helvetica", 0, FATTR_FONTUSE_OUTLINE), FONT_MATCH);
  VgSetCharSet(m.ps, 1);
  charBox(m.ps, 20, 20);
  VgSetColor(m.ps, CLR_BLUE);
  text(m.ps, 4, 124, "Helvetica 20");
  EXPECT_EQ(font(m.ps, 2, "Times New Roman Bold Italic", 0, FATTR_FONTUSE_OUTLINE), FONT_MATCH);
  VgSetCharSet(m.ps, 2);
  charBox(m.ps, 16, 16);
  VgSetColor(m.ps, CLR_DARKRED);
  text(m.ps, 4, 104, "Times Bold Italic");
  EXPECT_EQ(font(m.ps, 3, "Dovur", 14, 0, 0, 437), FONT_MATCH);
  VgSetCharSet(m.ps, 3);
  VgSetColor(m.ps, CLR_DARKGREEN);
  const char boxChars[] = "\xC9\xCD\xCD\xBB Dovur 8x14 \x1A";
  text(m.ps, 4, 86, boxChars);
  EXPECT_EQ(font(m.ps, 4, "Symbol Set", 0, FATTR_FONTUSE_OUTLINE), FONT_MATCH);
  VgSetCharSet(m.ps, 4);
  charBox(m.ps, 14, 14);
  VgSetColor(m.ps, CLR_DARKPINK);
  text(m.ps, 4, 68, "abgdpW");
  // Rotated outline text and underscored text.
  EXPECT_EQ(font(m.ps, 5, "Courier", 0, FATTR_FONTUSE_OUTLINE, FATTR_SEL_UNDERSCORE), FONT_MATCH);
  VgSetCharSet(m.ps, 5);
  charBox(m.ps, 13, 13);
  VgSetColor(m.ps, CLR_BLACK);
  text(m.ps, 4, 50, "Courier_x 0\xF8");
  GRADIENTL up{0, 1};
  VgSetCharAngle(m.ps, &up);
  VgSetCharSet(m.ps, 1);
  charBox(m.ps, 14, 14);
  VgSetColor(m.ps, CLR_RED);
  text(m.ps, 200, 10, "Up 90");
  GRADIENTL diag{1000, 1000};
  VgSetCharAngle(m.ps, &diag);
  VgSetColor(m.ps, CLR_BLUE);
  text(m.ps, 120, 10, "45 deg");
  tvxtest::expectGolden("text", m.pels(), m.cx, m.cy);
}

TEST_F(Draw, TextMovesTheCurrentPositionToItsEnd) {
  MemPs m(200, 40);
  POINTL start{10, 10};
  POINTL pos[6];
  ASSERT_TRUE(VgQueryCharStringPosAt(m.ps, &start, 0, 5, "Hello", nullptr, pos));
  VgCharStringAt(m.ps, &start, 5, "Hello");
  POINTL cp;
  VgQueryCurrentPosition(m.ps, &cp);
  EXPECT_EQ(cp.x, pos[5].x);
  EXPECT_EQ(cp.y, 10);
  for (int i = 0; i < 5; ++i) EXPECT_LT(pos[i].x, pos[i + 1].x);
  // VgCharString goes on from there.
  VgCharString(m.ps, 2, "!!");
  POINTL cp2;
  VgQueryCurrentPosition(m.ps, &cp2);
  EXPECT_GT(cp2.x, cp.x);
}

// ---- Exclusive-or and mixes ----

namespace {

void xorScene(HPS ps) {
  VgSetMix(ps, FM_XOR);
  VgSetColor(ps, CLR_WHITE);
  VgSetLineType(ps, LINETYPE_SHORTDASH);
  move(ps, 30, 0);
  line(ps, 30, 79);
  move(ps, 0, 40);
  line(ps, 119, 40);
  VgSetLineType(ps, LINETYPE_SOLID);
  VgSetColor(ps, CLR_GREEN);
  box(ps, 10, 10, 90, 70, DRO_OUTLINE);
  box(ps, 50, 50, 50, 60, DRO_OUTLINE);  // a box without width
  POINTL poly[] = {{100, 10}, {110, 70}, {60, 20}, {100, 10}};
  move(ps, 100, 10);
  VgPolyLine(ps, 4, poly);
  move(ps, 70, 30);
  VgFullArc(ps, DRO_OUTLINEFILL, MAKEFIXED(15, 0));
  VgSetMarker(ps, MARKSYM_EIGHTPOINTSTAR);
  POINTL mk{20, 65};
  VgMarker(ps, &mk);
  VgSetColor(ps, CLR_YELLOW);
  text(ps, 34, 44, "123,45");
  POINTL s[] = {{10, 79}, {110, 0}, {119, 79}};
  move(ps, 0, 0);
  VgPolySpline(ps, 3, s);
}

}  // namespace

TEST_F(Draw, ExclusiveOrTwiceRestoresThePicture) {
  for (USHORT bits : {1, 4, 8, 24}) {
    MemPs m(120, 80, bits);
    // A busy background: stripes of several colours.
    for (LONG i = 0; i < 12; ++i) {
      VgSetColor(m.ps, i % 16);
      box(m.ps, i * 10, 0, i * 10 + 9, 79, DRO_FILL);
    }
    auto before = m.pels();
    xorScene(m.ps);
    auto during = m.pels();
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != during[i];
    EXPECT_GT(changed, 300u) << bits << " bits";
    xorScene(m.ps);
    EXPECT_EQ(m.pels(), before) << bits << " bits";
  }
}

TEST_F(Draw, ConnectedLinesDrawTheirSharedPelOnce) {
  MemPs m(20, 20);
  m.fill(CLR_BLACK);
  VgSetMix(m.ps, FM_XOR);
  VgSetColor(m.ps, CLR_WHITE);
  move(m.ps, 2, 2);
  line(m.ps, 10, 2);
  line(m.ps, 10, 10);  // starts where the last one ended
  EXPECT_EQ(m.pel(10, 2), 0xFFFFFFu);
  // A one-pel line from a point to itself draws that pel.
  move(m.ps, 15, 15);
  line(m.ps, 15, 15);
  EXPECT_EQ(m.pel(15, 15), 0xFFFFFFu);

  // One polyline round two corners: each joint is one pel of the path, so exclusive-or
  // sets it once and a line type's pattern runs on through it without a repeated pel.
  const struct {
    LONG type;
    const char *pattern;
  } types[] = {{LINETYPE_SOLID, "1"}, {LINETYPE_SHORTDASH, "111100"}};
  for (const auto &t : types) {
    MemPs p(20, 20);
    p.fill(CLR_BLACK);
    VgSetMix(p.ps, FM_XOR);
    VgSetColor(p.ps, CLR_WHITE);
    VgSetLineType(p.ps, t.type);
    move(p.ps, 2, 2);
    POINTL corners[] = {{10, 2}, {10, 10}, {18, 10}};
    VgPolyLine(p.ps, 3, corners);
    std::vector<uint32_t> want(400, 0);
    const size_t n = std::strlen(t.pattern);
    size_t k = 0;
    auto mark = [&](LONG x, LONG y) {
      if (t.pattern[k++ % n] == '1') want[static_cast<size_t>(y * 20 + x)] = 0xFFFFFF;
    };
    for (LONG x = 2; x <= 10; ++x) mark(x, 2);
    for (LONG y = 3; y <= 10; ++y) mark(10, y);
    for (LONG x = 11; x <= 18; ++x) mark(x, 10);
    EXPECT_EQ(p.pels(), want) << "line type " << t.type;
  }
}

TEST_F(Draw, Mixes) {
  // Mixes on RGB pels: source red-ish 0xF0F000, destination 0x0FF0F0.
  struct Case {
    LONG mix;
    uint32_t want;
  } cases[] = {{FM_OVERPAINT, 0xF0F000},   {FM_DEFAULT, 0xF0F000},    {FM_OR, 0xFFF0F0},
               {FM_XOR, 0xFF00F0},         {FM_AND, 0x00F000},        {FM_LEAVEALONE, 0x0FF0F0},
               {FM_SUBTRACT, 0x0F00F0},    {FM_MASKSRCNOT, 0xF00000}, {FM_ZERO, 0x000000},
               {FM_NOTMERGESRC, 0x000F0F}, {FM_NOTXORSRC, 0x00FF0F},  {FM_INVERT, 0xF00F0F},
               {FM_MERGESRCNOT, 0xF0FF0F}, {FM_NOTCOPYSRC, 0x0F0FFF}, {FM_MERGENOTSRC, 0x0FFFFF},
               {FM_NOTMASKSRC, 0xFF0FFF},  {FM_ONE, 0xFFFFFF}};
  for (const Case &c : cases) {
    MemPs m(4, 4);
    VgCreateLogColorTable(m.ps, 0, LCOLF_RGB, 0, 0, nullptr);
    VgSetColor(m.ps, 0x0FF0F0);
    box(m.ps, 0, 0, 3, 3, DRO_FILL);
    VgSetColor(m.ps, 0xF0F000);
    VgSetMix(m.ps, c.mix);
    POINTL p{1, 1};
    VgSetPel(m.ps, &p);
    EXPECT_EQ(m.pel(1, 1), c.want) << "mix " << c.mix;
    EXPECT_EQ(m.pel(0, 0), 0x0FF0F0u);
  }
  MemPs m(4, 4);
  EXPECT_FALSE(VgSetMix(m.ps, 3));
  EXPECT_FALSE(VgSetMix(m.ps, 18));
  EXPECT_FALSE(VgSetBackMix(m.ps, FM_AND));
  EXPECT_EQ(VgQueryMix(m.ps), FM_DEFAULT);
}

TEST_F(Draw, DefaultViewMatrixMapsTheCoordinateRectangle) {
  // A coordinate rectangle (100, 100)-(300, 300) on a 200 x 200 page: scale 1, translation -100.
  MemPs m(200, 200);
  m.fill(CLR_WHITE);
  MATRIXLF mat{0x10000, 0, 0, 0, 0x10000, 0, -100, -100, 1};
  ASSERT_TRUE(VgSetDefaultViewMatrix(m.ps, 9, &mat, TRANSFORM_REPLACE));
  VgSetColor(m.ps, CLR_BLACK);
  POINTL a{100, 100}, b{299, 299};
  VgSetPel(m.ps, &a);
  VgSetPel(m.ps, &b);
  EXPECT_EQ(m.pel(0, 0), 0u);
  EXPECT_EQ(m.pel(199, 199), 0u);
  // Half scale: (300, 300) lands on (150, 150)... of a page twice as big.
  MATRIXLF half{0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 1};
  ASSERT_TRUE(VgSetDefaultViewMatrix(m.ps, 9, &half, TRANSFORM_REPLACE));
  VgSetColor(m.ps, CLR_RED);
  move(m.ps, 0, 0);
  POINTL c{100, 60};
  VgBox(m.ps, DRO_FILL, &c, 0, 0);
  EXPECT_EQ(m.pel(50, 30), 0xFF0000u);
  EXPECT_EQ(m.pel(52, 30), 0xFFFFFFu);
  MATRIXLF q{};
  ASSERT_TRUE(VgQueryDefaultViewMatrix(m.ps, 9, &q));
  EXPECT_EQ(q.fxM11, 0x8000);
  EXPECT_EQ(q.lM33, 1);
  MATRIXLF bad{0x10000, 0, 5, 0, 0x10000, 0, 0, 0, 1};
  EXPECT_FALSE(VgSetDefaultViewMatrix(m.ps, 9, &bad, TRANSFORM_REPLACE));
}

TEST_F(Draw, StaleAndForeignHandlesAreRefused) {
  HPS stale;
  {
    MemPs m(4, 4);
    stale = m.ps;
  }
  EXPECT_FALSE(VgSetColor(stale, CLR_RED));
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(0)), VGERR_INVALID_HPS);
  POINTL p{1, 1};
  EXPECT_EQ(VgLine(stale, &p), VG_ERROR);
  EXPECT_EQ(VgLine(0x12345678, &p), VG_ERROR);
  EXPECT_EQ(VgQueryColor(0), VG_ALTERROR);
}

TEST_F(Draw, FarCoordinatesCostNothingAndDrawTheVisiblePart) {
  // Each of these would step through billions of pels if drawing were not limited to the
  // bitmap; the test finishes at once.
  MemPs m(40, 30);
  m.fill(CLR_WHITE);
  VgSetColor(m.ps, CLR_BLACK);
  move(m.ps, -2000000000, 15);
  line(m.ps, 2000000000, 15);
  for (LONG x = 0; x < 40; ++x) EXPECT_EQ(m.pel(x, 15), 0u) << x;
  VgSetLineType(m.ps, LINETYPE_DOT);
  move(m.ps, -1999999999, -1999999999);
  line(m.ps, 2000000000, 2000000000);  // the diagonal, dotted
  VgSetLineType(m.ps, LINETYPE_SOLID);
  VgSetColor(m.ps, CLR_RED);
  box(m.ps, -2000000000, -2000000000, 2000000000, 5, DRO_OUTLINEFILL);
  EXPECT_EQ(m.pel(20, 0), 0xFF0000u);
  EXPECT_EQ(m.pel(20, 5), 0xFF0000u);
  EXPECT_EQ(m.pel(20, 6), 0xFFFFFFu);
  VgSetLineWidth(m.ps, 6);
  VgSetLineType(m.ps, LINETYPE_DASHDOT);
  move(m.ps, -2000000000, 25);
  line(m.ps, 2000000000, 25);
  VgSetLineType(m.ps, LINETYPE_SOLID);
  POINTL far[] = {{2000000000, -2000000000}, {-2000000000, 2000000000}};
  move(m.ps, 0, 0);
  VgPolyLine(m.ps, 2, far);
  VgSetLineWidth(m.ps, 0);
  move(m.ps, 20, 15);
  VgFullArc(m.ps, DRO_OUTLINE, MAKEFIXED(30000, 0));
  VgBeginPath(m.ps, 1);
  move(m.ps, -2000000000, -2000000000);
  POINTL tri[] = {{2000000000, -2000000000}, {0, 2000000000}};
  VgPolyLine(m.ps, 2, tri);
  VgEndPath(m.ps);
  VgSetColor(m.ps, CLR_BLUE);
  EXPECT_EQ(VgFillPath(m.ps, 1, FPATH_ALTERNATE), VG_OK);
  EXPECT_EQ(count(m.pels(), 0x0000FF), 40u * 30u);
}
