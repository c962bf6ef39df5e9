// The drawing primitives on windows: each family drawn from a display list and compared
// with its golden picture (and the same picture again after a repaint), the edge cases of
// their attributes, colour tables, fonts, and the argument blocks that clients cannot make
// too long or keep pointing into freed memory.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zfdraw.hpp"

using namespace zftest;

namespace {

// Draws with the primitives into windows and reads the pels back. Tests of a family of pictures
// use a GC that keeps a display list, so that expectPicture can compare the golden picture twice,
// once as drawn and once as the list replays it. Tests of single rules mostly draw at once and
// count or probe pels. In both cases settle() has to run before pels are read, and finish() takes
// down the GC and then its window. The last tests pass very long or soon freed data.
class Primitives : public Drawing {
 protected:
  // A GC on a new 200 x 150 window whose units are its pels: kept drawing, or drawing at
  // once (after the window's first paint, which erases it).
  ZFHGC canvas(ZFHWND &w, uint32_t displayList = 1) {
    w = window(200, 150);
    // Without this the pending first paint would come after the drawing and wipe it out. A display
    // list does not need it, since the paint replays the list.
    if (!displayList) settle();
    return windowGc(w, displayList, 0, 0, 200, 150);
  }
  void finish(ZFHWND w, ZFHGC gc) {
    // The GC goes first; the opposite order is allowed too and has a test of its own below.
    EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
    EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  }
  // The picture as drawn, and as a repaint draws it again.
  void expectPicture(const char *name, ZFHWND w) {
    settle();
    expectGolden(root_, name, clientOf(w));
    // The repaint draws from the display list, so this helper is for canvases made with one.
    ASSERT_EQ(ZFUSERPAINTWINDOW(w), 1);
    settle();
    expectGolden(root_, name, clientOf(w));
  }
};

std::vector<ZFXY> xy(std::initializer_list<ZFXY> points) { return points; }

// ---- The families, as pictures ----

TEST_F(Primitives, LineTypesWidthsJoinsAndEnds) {
  ZFHWND w;
  const ZFHGC gc = canvas(w);
  // The ten types are drawn 8 pels apart, from row 140 down to row 68.
  for (int16_t type = 0; type <= 9; ++type) {
    ZFR_LINEATTR a = record<ZFR_LINEATTR>(ZFRT_LINEATTR);
    a.type = type;
    a.width = 0;
    ZFUSERSETLINEATTR(gc, &a);
    ZFR_POINT from = pt(10, 140 - type * 8), to = pt(110, 140 - type * 8);
    ZFUSERLINE(gc, &from, &to);
  }
  ZFUSERSETCOLOR(gc, ZFCLR_BLUE, ZFCLR_KEEP);
  // Join and end take the same number, so four figures show all four values of both. A width of 5
  // makes the corners and ends visible.
  for (int16_t join = 1; join <= 4; ++join) {
    ZFR_LINEATTR a = record<ZFR_LINEATTR>(ZFRT_LINEATTR);
    a.type = 7;
    a.join = join;
    a.end = join;
    a.width = 5;
    ZFUSERSETLINEATTR(gc, &a);
    const int32_t x = 10 + (join - 1) * 45;
    const std::vector<ZFXY> v = xy({{x, 10}, {x + 15, 50}, {x + 30, 10}});
    ZFUSERPOLYLINE(gc, 1, 3, v.data());
  }
  expectPicture("lines", w);
  finish(w, gc);
}

TEST_F(Primitives, MarkersOfEveryKind) {
  ZFHWND w;
  const ZFHGC gc = canvas(w);
  for (uint16_t kind = 0; kind <= 11; ++kind) {
    ZFUSERSETMARKER(gc, kind);
    // Six kinds to a row: kinds 0 to 5 are at height 110 and kinds 6 to 11 at height 70, so kind 6
    // is at (15, 70).
    ZFR_POINT p = pt(15 + (kind % 6) * 30, 110 - (kind / 6) * 40);
    ZFUSERMARKER(gc, &p);
  }
  ZFUSERSETCOLOR(gc, ZFCLR_RED, ZFCLR_KEEP);
  ZFUSERSETMARKER(gc, 3);
  const std::vector<ZFXY> v = xy({{20, 20}, {50, 25}, {80, 20}});
  ZFR_POINT start = pt(110, 20);
  ZFUSERMOVE(gc, &start);
  ZFUSERPOLYMARKER(gc, 1, 3, v.data());
  // The position is set again so that the marker added by the start value 0 falls on (110, 20),
  // whatever the first call left behind.
  ZFUSERMOVE(gc, &start);
  const std::vector<ZFXY> more = xy({{140, 25}, {170, 20}});
  ZFUSERPOLYMARKER(gc, 0, 2, more.data());  // the current position gets one as well
  expectPicture("markers", w);
  finish(w, gc);
}

TEST_F(Primitives, BoxesWithAndWithoutTheirParts) {
  ZFHWND w;
  const ZFHGC gc = canvas(w);
  struct {
    uint16_t outline, fill;
  } const kBoxes[] = {{ZFCLR_BLACK, ZFCLR_GREEN},
                      {ZFCLR_RED, ZFCLR_NONE},
                      {ZFCLR_NONE, ZFCLR_BLUE},
                      {ZFCLR_KEEP, ZFCLR_KEEP},
                      {ZFCLR_NONE, ZFCLR_KEEP}};
  // Pink is set before the loop so that the boxes with ZFCLR_KEEP show it, even after boxes that
  // named other colours.
  ZFUSERSETCOLOR(gc, ZFCLR_PINK, ZFCLR_KEEP);
  int32_t x = 10;
  for (const auto &b : kBoxes) {
    ZFR_RECT r = rect(x, 20, x + 30, 120);
    ZFUSERBOX(gc, &r, b.outline, b.fill);
    x += 38;
  }
  ZFUSERSETFILLSTYLE(gc, 2);
  ZFR_RECT hatched = rect(10, 125, 190, 145);
  ZFUSERBOX(gc, &hatched, ZFCLR_BLACK, ZFCLR_CYAN);
  expectPicture("boxes", w);
  finish(w, gc);
}

TEST_F(Primitives, ArcsFullAndPartial) {
  ZFHWND w;
  const ZFHGC gc = canvas(w);
  ZFR_POINT c1 = pt(45, 100), c2 = pt(150, 100), c3 = pt(45, 35), c4 = pt(150, 35);
  ZFUSERSETCOLOR(gc, ZFCLR_BLUE, ZFCLR_KEEP);
  ZFUSERARC(gc, &c1, 30, 0.0, 360.0);  // a full circle, filled
  ZFUSERARC(gc, &c2, 30, 0.0, 359.9);  // an arc, outlined
  ZFUSERARC(gc, &c3, 25, 45.0, 225.0);
  ZFUSERSETFILLSTYLE(gc, 5);
  ZFUSERARC(gc, &c4, 25, -10.0, 400.0);  // full, with a hatch
  expectPicture("arcs", w);
  EXPECT_EQ(pel(w, 45, 100), 0x0000FFu);  // filled: its centre
  EXPECT_EQ(pel(w, 150, 100), kWhite);    // outlined only
  // The leftmost pel of the second arc, 150 - 30 = 120, proves that it was drawn; the white centre
  // alone would also fit an empty picture.
  EXPECT_EQ(pel(w, 120, 100), 0x0000FFu);
  finish(w, gc);
}

TEST_F(Primitives, PolygonsWithEveryFillStyle) {
  ZFHWND w;
  const ZFHGC gc = canvas(w);
  ZFUSERSETCOLOR(gc, ZFCLR_RED, ZFCLR_KEEP);
  for (uint16_t style = 0; style <= 5; ++style) {
    ZFUSERSETFILLSTYLE(gc, style);
    const int32_t x = 10 + (style % 3) * 62, y = style < 3 ? 80 : 10;
    // The sides from corner to corner cross in the middle, so the pictures also fix how each style
    // fills a figure that cuts itself.
    const std::vector<ZFXY> star = xy({{x, y}, {x + 50, y + 55}, {x + 50, y}, {x, y + 55}});
    ZFUSERPOLYGON(gc, 4, star.data());
  }
  expectPicture("polygons", w);
  finish(w, gc);
}

TEST_F(Primitives, SplinesAndTheirOpcode) {
  ZFHWND w;
  const ZFHGC gc = canvas(w);
  const std::vector<ZFXY> s = xy({{10, 10}, {60, 140}, {120, 0}, {190, 130}});
  ZFUSERSPLINE(gc, s.data());
  // The primitives were registered first: their spline is opcode 32, the colour opcode 2.
  EXPECT_EQ(ZFUSERGRAPHICSOPERATION(gc, 0, 2, ZFCLR_RED, 0), 1);
  ZFOPSPLINE b{{10, 60, 120, 190}, {60, 0, 150, 20}};
  EXPECT_EQ(ZFUSERGRAPHICSOPERATION(gc, 0, 32, reinterpret_cast<ZFPTRVAL>(&b), sizeof b), 1);
  expectPicture("splines", w);
  // The first spline is drawn before the colour operation, so these red pels come from the one
  // sent by its opcode.
  EXPECT_GT(count(w, 0xFF0000, 0, 0, 200, 150), 100);
  finish(w, gc);
}

// The same text at the same point size on GCs of two scales gives the same pels.
TEST_F(Primitives, TextKeepsItsPointSizeAtEveryAngleAndScale) {
  const ZFHWND fine = window(200, 150), coarse = window(200, 150);
  const ZFHGC a = windowGc(fine, 1, 0, 0, 200, 150), b = windowGc(coarse, 1, 0, 0, 400, 300);
  for (ZFHGC gc : {a, b}) {
    // The second GC has twice as many units on the same number of pels, so positions are doubled
    // to meet the same pels: (20, 20) becomes (40, 40). The point size is left alone.
    const int32_t k = gc == a ? 1 : 2;
    EXPECT_EQ(ZFUSERINITFONTS(gc), 1);
    ZFR_FONT f = record<ZFR_FONT>(ZFRT_FONT);
    f.face = 6;  // Helvetica
    f.size = 14;
    ZFUSERLOADFONT(gc, &f);
    const struct {
      int32_t x, y;
      uint16_t angle;
    } kTexts[] = {{10, 120, 0}, {20, 20, 45}, {170, 20, 90}};
    for (const auto &t : kTexts) {
      ZFR_POINT p = pt(t.x * k, t.y * k);
      ZFUSERDRAWSTRING(gc, &p, t.angle, "Zenfa");
    }
  }
  settle();
  expectGolden(root_, "text", clientOf(fine));
  EXPECT_GT(count(fine, kBlack, 0, 0, 200, 150), 100);
  // One golden picture is enough, as the second window has to equal the first pel for pel.
  for (int32_t y = 0; y < 150; ++y)
    for (int32_t x = 0; x < 200; ++x) ASSERT_EQ(pel(fine, x, y), pel(coarse, x, y)) << x << "," << y;
  for (ZFHGC gc : {a, b}) EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(fine), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(coarse), 1);
}

// ---- Edge cases ----

TEST_F(Primitives, APolylineFromTheCurrentPositionDrawsASegmentMore) {
  ZFHWND w;
  const ZFHGC gc = canvas(w, 0);
  ZFR_POINT start = pt(10, 10);
  ZFUSERMOVE(gc, &start);
  const std::vector<ZFXY> v = xy({{60, 10}, {60, 60}, {10, 60}});
  // With a start of 0, three points give three segments: the first runs from the position set by
  // the move.
  EXPECT_EQ(ZFUSERPOLYLINE(gc, 0, 3, v.data()), 1);
  settle();
  EXPECT_EQ(pel(w, 35, 10), kBlack);  // (10,10)-(60,10)
  EXPECT_EQ(pel(w, 60, 35), kBlack);  // (60,10)-(60,60)
  EXPECT_EQ(pel(w, 35, 60), kBlack);  // (60,60)-(10,60)
  EXPECT_EQ(pel(w, 10, 35), kWhite);  // not closed
  EXPECT_EQ(ZFUSERPOLYLINE(gc, 0, -1, v.data()), 0);
  EXPECT_EQ(lastStatus(), ZFERR_BADCOUNT);
  finish(w, gc);
}

TEST_F(Primitives, ABoxOfTheCurrentColourLeavesColourAndPosition) {
  ZFHWND w;
  const ZFHGC gc = canvas(w, 0);
  ZFUSERSETCOLOR(gc, ZFCLR_RED, ZFCLR_KEEP);
  ZFR_POINT at = pt(150, 20);
  ZFUSERMOVE(gc, &at);
  ZFR_RECT r = rect(20, 20, 60, 60);
  EXPECT_EQ(ZFUSERBOX(gc, &r, ZFCLR_NONE, ZFCLR_KEEP), 1);
  ZFR_POINT to = pt(150, 60);
  ZFUSERLINE(gc, nullptr, &to);  // from the position before the box, in its colour
  ZFR_RECT outline = rect(80, 20, 120, 60);
  ZFUSERBOX(gc, &outline, ZFCLR_BLUE, ZFCLR_NONE);
  settle();
  // Both edges belong to the box, so 20 to 60 is 41 pels each way. The upper limits given to count
  // are not included, hence 61.
  EXPECT_EQ(count(w, 0xFF0000, 20, 20, 61, 61), 41 * 41);  // filled, edges in the fill colour
  EXPECT_EQ(pel(w, 150, 40), 0xFF0000u);
  EXPECT_EQ(pel(w, 80, 40), 0x0000FFu);
  EXPECT_EQ(pel(w, 100, 40), kWhite);
  // The line from (150, 20) to (150, 60) adds 41 pels to the 1681 of the box. Any more would mean
  // that a box had changed the position or the colour in use.
  EXPECT_EQ(count(w, 0xFF0000, 0, 0, 200, 150), 41 * 41 + 41);
  finish(w, gc);
}

TEST_F(Primitives, AWidthOfMinusOneKeepsTheWidthOnly) {
  ZFHWND w;
  const ZFHGC gc = canvas(w, 0);
  ZFR_LINEATTR a = record<ZFR_LINEATTR>(ZFRT_LINEATTR);
  // The first call sets dots and a width of 5. The second must replace the type and leave the
  // width.
  a.type = 1;  // dots
  a.width = 5;
  ZFUSERSETLINEATTR(gc, &a);
  a.type = 7;  // solid
  a.width = -1;
  EXPECT_EQ(ZFUSERSETLINEATTR(gc, &a), 1);
  ZFR_POINT from = pt(20, 75), to = pt(180, 75);
  ZFUSERLINE(gc, &from, &to);
  settle();
  EXPECT_EQ(count(w, kBlack, 50, 0, 51, 150), 5);     // still 5 wide
  // Row 74 is inside the wide line. All 100 pels from 40 to 139 must be black, which dots would
  // not give.
  EXPECT_EQ(count(w, kBlack, 40, 74, 140, 75), 100);  // solid now
  // The record now claims fewer bytes than it needs. The error code is the return value itself
  // here, not a 0 with a status to look up.
  a.hdr.length = 8;
  EXPECT_EQ(ZFUSERSETLINEATTR(gc, &a), ZFERR_BADLENGTH);
  finish(w, gc);
}

TEST_F(Primitives, ColourTablesKeepTheirIdsAndSlots) {
  ZFHWND w;
  const ZFHGC gc = canvas(w, 0);
  std::vector<ZFR_RGB> a = {rgb(0, 0, 0), rgb(65535, 0, 0)};
  std::vector<ZFR_RGB> b = {rgb(0, 0, 65535), rgb(0, 32896, 0), rgb(4626, 4626, 4626), rgb(65535, 65535, 0),
                            rgb(1, 2, 3),     rgb(5, 5, 5),     rgb(6, 6, 6),          rgb(65535, 65535, 0)};
  const uint32_t idA = ZFUSERCREATECOLORTABLE(gc, a.data(), 2), idB = ZFUSERCREATECOLORTABLE(gc, b.data(), 8);
  EXPECT_EQ(idA, 1u);
  EXPECT_EQ(idB, 2u);
  // Destroying the first table must not renumber the second: idB stays good for all the calls
  // below.
  EXPECT_EQ(ZFUSERDESTROYCOLORTABLE(gc, idA), 1);
  ZFR_RGB probe = rgb(0, 32896, 0);
  EXPECT_EQ(ZFUSERMAPRGBTOCOLOR(gc, idB, &probe), 1);  // B's entry, not the screen's
  probe = rgb(0, 30000, 0);
  EXPECT_EQ(ZFUSERMAPRGBTOCOLOR(gc, idB, &probe), 1);  // the nearest
  probe = rgb(65535, 65535, 0);
  EXPECT_EQ(ZFUSERMAPRGBTOCOLOR(gc, idB, &probe), 3);  // entries 3 and 7 are equal: the first
  ZFR_RGB out = rgb(9, 9, 9);
  EXPECT_EQ(ZFUSERMAPCOLORTORGB(gc, idB, 2, &out), 1);
  EXPECT_EQ(+out.red, 4626u);  // 18 x 257
  // A colour outside the table, or negative, is entry 0.
  for (uint16_t outside : {uint16_t{8}, uint16_t{300}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(ZFUSERMAPCOLORTORGB(gc, idB, outside, &out), 1);
    EXPECT_EQ(+out.blue, 65535u);
    EXPECT_EQ(+out.red, 0u);
  }
  EXPECT_EQ(ZFUSERMAPCOLORTORGB(gc, 0, 300, &out), 1);  // the screen's: entry 0 is white
  EXPECT_EQ(+out.red, 65535u);
  // An unknown id is answered with the screen's 256 entries, so the buffer has to be that large
  // even though the client's table has 8.
  std::vector<ZFR_RGB> back(256, rgb(0, 0, 0));  // room for the screen's table
  EXPECT_EQ(ZFUSERQUERYCOLORTABLE(gc, idB, back.data()), 8u);
  EXPECT_EQ(+back[1].green, 32896u);
  EXPECT_EQ(ZFUSERQUERYCOLORTABLE(gc, 77, back.data()), 256u);  // not found: the screen's
  EXPECT_EQ(ZFUSERDESTROYCOLORTABLE(gc, idB), 1);
  // With no client table left the ids begin at 1 again. This call and the loop make ten, ids 1 to
  // 10, and the next one is refused with 0.
  EXPECT_EQ(ZFUSERCREATECOLORTABLE(gc, a.data(), 2), 1u);  // the counter starts again
  for (uint32_t id = 2; id <= 10; ++id) EXPECT_EQ(ZFUSERCREATECOLORTABLE(gc, a.data(), 2), id);
  EXPECT_EQ(ZFUSERCREATECOLORTABLE(gc, a.data(), 2), 0u);  // ten client tables at most
  EXPECT_EQ(ZFUSERCREATECOLORTABLE(gc, a.data(), -1), 0u);
  EXPECT_EQ(lastStatus(), ZFERR_BADCOUNT);
  for (uint32_t id = 1; id <= 10; ++id) ZFUSERDESTROYCOLORTABLE(gc, id);
  finish(w, gc);
}

TEST_F(Primitives, AnInstalledTableGivesTheColoursUntilTableZero) {
  ZFHWND w;
  const ZFHGC gc = canvas(w);
  std::vector<ZFR_RGB> t = {rgb(0x8080, 0x8080, 0x8080), rgb(0, 0x8080, 0)};
  // On a GC with a display list the call returns 0 as its normal answer, so the part that needs a
  // table id uses a second canvas that draws at once.
  const uint32_t id = ZFUSERCREATECOLORTABLE(gc, t.data(), 2);  // kept: its id means nothing
  EXPECT_EQ(id, 0u);
  ZFHWND direct;
  const ZFHGC d = canvas(direct, 0);
  const uint32_t table = ZFUSERCREATECOLORTABLE(d, t.data(), 2);
  ASSERT_NE(table, 0u);
  ZFR_RECT left = rect(10, 10, 60, 60), right = rect(100, 10, 150, 60);
  EXPECT_EQ(ZFUSERINSTALLCOLORTABLE(d, table), 1);
  // Both boxes use colour 1. What differs is the table installed when each one is drawn.
  ZFUSERBOX(d, &left, 1, 1);
  EXPECT_EQ(ZFUSERINSTALLCOLORTABLE(d, 0), 1);
  ZFUSERBOX(d, &right, 1, 1);
  settle();
  EXPECT_EQ(pel(direct, 30, 40), 0x008000u);   // entry 1 of the table
  EXPECT_EQ(pel(direct, 120, 40), 0x0000FFu);  // blue again
  ZFUSERDESTROYCOLORTABLE(d, table);
  finish(direct, d);
  finish(w, gc);
}

TEST_F(Primitives, FacesOutsideTheTableAreFaceZero) {
  ZFHWND w99, w0;
  const ZFHGC g99 = canvas(w99, 0), g0 = canvas(w0, 0);
  for (ZFHGC gc : {g99, g0}) {
    ZFUSERINITFONTS(gc);
    ZFR_FONT f = record<ZFR_FONT>(ZFRT_FONT);
    f.face = gc == g99 ? 99 : 0;
    f.size = 10;
    EXPECT_EQ(ZFUSERLOADFONT(gc, &f), 1);
    ZFR_POINT p = pt(10, 70);
    EXPECT_EQ(ZFUSERDRAWSTRING(gc, &p, 0, "Face"), 1);
    EXPECT_GT(+p.x, 20);  // the position after the text
    EXPECT_EQ(+p.y, 70);
    ZFR_RECT box = rect(0, 0, 0, 0);
    EXPECT_EQ(ZFUSERQUERYTEXTRECT(gc, 0, "Face", &box), 1);
    // The box is relative to the start of the text and reaches below the base line, so y1 is
    // negative.
    EXPECT_LT(+box.y1, 0);
    EXPECT_GT(+box.x2, 20);
  }
  settle();
  EXPECT_GT(count(w0, kBlack, 0, 0, 200, 150), 20);
  for (int32_t y = 50; y < 90; ++y)
    for (int32_t x = 0; x < 100; ++x) ASSERT_EQ(pel(w99, x, y), pel(w0, x, y));
  finish(w99, g99);
  finish(w0, g0);
}

TEST_F(Primitives, DrawingNeedsThePrimitives) {
  // The second call returns 0 because the primitives are already gone. A GC can still be made
  // without them; it is the drawing that fails.
  EXPECT_EQ(ZFUSERPRMTERMINATE(-1), 1);
  EXPECT_EQ(ZFUSERPRMTERMINATE(-1), 0);
  ZFHWND w;
  const ZFHGC gc = canvas(w);
  ZFR_POINT p = pt(1, 1);
  EXPECT_EQ(ZFUSERMOVE(gc, &p), 0);
  EXPECT_EQ(lastStatus(), ZFERR_NOPRIMITIVES);
  // They are registered again before the GC and window are taken down, and the move then works on
  // the same GC as before.
  EXPECT_EQ(ZFUSERPRMINITIALIZE(-1), 1);
  EXPECT_EQ(ZFUSERPRMINITIALIZE(-1), 0);
  EXPECT_EQ(ZFUSERMOVE(gc, &p), 1);
  finish(w, gc);
}

TEST_F(Primitives, GcsThatOutliveTheirWindowDrawNowhere) {
  ZFHWND w;
  const ZFHGC direct = canvas(w, 0);
  const ZFHGC kept = windowGc(w, 1, 0, 0, 10, 10);
  // The window goes first on purpose. Both GCs stay valid handles, their calls still return 1, and
  // each must still be destroyed.
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  ZFR_RECT r = rect(1, 1, 9, 9);
  ZFR_POINT p = pt(2, 2);
  for (ZFHGC gc : {direct, kept}) {
    EXPECT_EQ(ZFUSERBOX(gc, &r, ZFCLR_RED, ZFCLR_BLUE), 1);
    EXPECT_EQ(ZFUSERDRAWSTRING(gc, &p, 45, "gone"), 1);
    EXPECT_EQ(ZFUSERARC(gc, &p, 5, 10, 20), 1);
  }
  settle();
  EXPECT_EQ(ZFUSERDESTROYGC(direct), 1);
  EXPECT_EQ(ZFUSERDESTROYGC(kept), 1);
}

// ---- Argument blocks that clients cannot make too long or dangling ----

TEST_F(Primitives, LongCopiedBlocksAreSplitOrRefusedNeverCut) {
  ZFHWND w;
  const ZFHGC gc = canvas(w);
  ZFUSERSETGCREFRESH(gc, 0);
  // 10,000 points along the bottom rows: the last ones must be drawn too.
  std::vector<ZFXY> line(10000);
  // The division is done first and cut to a whole number, so rows are two apart: point 399 is at
  // (199, 12).
  for (int i = 0; i < 10000; ++i) line[i] = ZFXY{i % 200, 10 + i / 200 * 2};
  EXPECT_EQ(ZFUSERPOLYLINE(gc, 1, 10000, line.data()), 1);
  std::vector<ZFXY> marks(9000);
  for (int i = 0; i < 9000; ++i) marks[i] = ZFXY{i % 200, 140};
  EXPECT_EQ(ZFUSERPOLYMARKER(gc, 1, 9000, marks.data()), 1);
  // A block of 8 bytes and 8191 points of 8 bytes would be 65536 bytes, one more than 16 bits can
  // hold; 8190 points give 65528. A polygon cannot be drawn in pieces like a line, so it is
  // refused.
  EXPECT_EQ(ZFUSERPOLYGON(gc, 8191, line.data()), 0);
  EXPECT_EQ(lastStatus(), ZFERR_BADCOUNT);
  EXPECT_EQ(ZFUSERPOLYGON(gc, 8190, line.data()), 1);
  // 18 bytes, 65517 characters and the closing zero make 65536. With one character less the total
  // is 65535, which still fits.
  std::string text(65517, 'x');
  ZFR_POINT p = pt(0, 0);
  EXPECT_EQ(ZFUSERDRAWSTRING(gc, &p, 0, text.c_str()), 0);
  EXPECT_EQ(lastStatus(), ZFERR_BADCOUNT);
  text.pop_back();
  EXPECT_EQ(ZFUSERDRAWSTRING(gc, &p, 0, text.c_str()), 1);
  std::vector<ZFR_RGB> entries(3276, rgb(0, 0, 0));
  EXPECT_EQ(ZFUSERCREATECOLORTABLE(gc, entries.data(), 3276), 0u);
  // The 0 alone proves nothing, as a GC with a display list returns it on success too. The status
  // shows the refusal: 3276 entries of 20 bytes are 65520, and the 22 bytes in front bring them to
  // 65542.
  EXPECT_EQ(lastStatus(), ZFERR_BADCOUNT);
  EXPECT_EQ(ZFUSERPOLYLINE(gc, 1, -5, line.data()), 0);
  EXPECT_EQ(ZFUSERPOLYMARKER(gc, 1, 5, nullptr), 0);
  ZFUSERSETGCREFRESH(gc, 1);
  settle();
  // The line's last run (points 9,800 to 9,999) is row 10 + 49 x 2.
  EXPECT_EQ(pel(w, 150, 108), kBlack);
  EXPECT_EQ(pel(w, 150, 140), kBlack);  // the markers' row
  finish(w, gc);
}

TEST_F(Primitives, QueriesOnADisplayListKeepNoClientPointers) {
  ZFHWND w;
  const ZFHGC gc = canvas(w);
  ZFUSERINITFONTS(gc);
  char *text = static_cast<char *>(std::malloc(32));
  std::strcpy(text, "freed after the call");
  ZFR_RECT box = rect(1, 2, 3, 4);
  EXPECT_EQ(ZFUSERQUERYTEXTRECT(gc, 0, text, &box), 1);
  EXPECT_EQ(+box.x1, 1);  // means nothing here: left as it was
  // The room is for the 256 entries of the screen's table, though on a display list the query
  // returns 0.
  auto *entries = static_cast<ZFR_RGB *>(std::malloc(sizeof(ZFR_RGB) * 256));
  entries[0] = rgb(0, 0, 0);
  EXPECT_EQ(ZFUSERQUERYCOLORTABLE(gc, 0, entries), 0u);
  // Both buffers are freed before the first paint. An entry in the list that still pointed to them
  // would be read in the repaints below.
  std::free(text);
  std::free(entries);
  ZFR_POINT p = pt(10, 10);
  // This text is added after the queries, so its pels show that a replay gets past them and still
  // draws what follows.
  ZFUSERDRAWSTRING(gc, &p, 0, "kept");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ZFUSERPAINTWINDOW(w), 1);
    settle();
  }
  EXPECT_GT(count(w, kBlack, 0, 0, 100, 40), 10);
  finish(w, gc);
}

}  // namespace
