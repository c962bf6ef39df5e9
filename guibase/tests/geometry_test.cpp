// Conversions between unit kinds relative to a window's client area: geometry records
// (ZFUSERMAPATTACHMENT) and points (ZFUSERMAPPOINTS), with the failures that leave the
// outputs as they were.
#include <string>

#include "zfclient.hpp"

using namespace zftest;

namespace {

// Gives each test a window whose scale is the same both ways, 400 / 100 = 200 / 50 = 4, so
// expected values can be worked out by hand.
class Geometry : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    // 400 x 200 pixels spanned by (0, 0) .. (100, 50): 4 pixels per portable unit.
    w = window(0, 0, 0, 400, 200, 100, 50);
    ASSERT_NE(w, 0u);
  }
  void TearDown() override {
    // The window goes before the base class tears down the client it was created under.
    EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
    Client::TearDown();
  }
  ZFHWND w = 0;
};

constexpr uint16_t P = ZFUNIT_PIXEL, U = ZFUNIT_PORTABLE, D = ZFUNIT_DIALOG, C = ZFUNIT_PERCENT, A = ZFUNIT_ATTACH,
                   O = ZFUNIT_FROMOPPOSITE;

// Sides are worked out in pixels and then turned into the output kind. A right side of O + C 50 is
// a width: 50% of 400 is 200, added to the left side at 100, which gives 300. Portable units
// round, so 50 / 4 = 12.5 becomes 13, while dialog units, 2 pixels each here, truncate: 21 / 2
// becomes 10.
TEST_F(Geometry, AttachmentsConvertEverySideIntoItsPresetKind) {
  struct Case {
    const char *what;
    bool desktop;
    ZFR_GEOMETRY from;
    uint16_t to[4];  // left, bottom, right, top
    int32_t expected[4];
  } cases[] = {
      {"25% and 50% wide in 400 pixels",
       false,
       geometry(C, 25, P, 0, O + C, 50, P, 10),
       {P, P, P, P},
       {100, 0, 300, 10}},
      {"pixels to per cent", false, geometry(P, 100, P, 50, P, 300, P, 150), {C, C, C, C}, {25, 25, 75, 75}},
      {"pixels to portable units", false, geometry(P, 100, P, 50, P, 300, P, 150), {U, U, U, U}, {25, 13, 75, 38}},
      {"portable units to pixels (-12 + 0.5 truncates to -11)",
       false,
       geometry(U, 25, U, -3, U, 75, U, 50),
       {P, P, P, P},
       {100, -11, 300, 200}},
      {"dialog units", false, geometry(D, 10, P, 21, D, 30, P, 9), {P, D, P, D}, {20, 10, 60, 4}},
      {"attached sides", false, geometry(A, 99, A, 99, A, 99, A, 99), {P, P, P, P}, {0, 0, 400, 200}},
      {"kinds kept", false, geometry(C, 1, U, 2, D, 3, P, 4), {C, U, D, P}, {1, 2, 3, 4}},
      {"a width from the left side", false, geometry(P, 100, P, 0, O + P, 50, P, 10), {P, P, P, P}, {100, 0, 150, 10}},
      {"a distance back from the right side",
       false,
       geometry(O + P, 30, P, 0, P, 100, P, 10),
       {P, P, P, P},
       {70, 0, 100, 10}},
      {"a from-opposite output kind gets the position",
       false,
       geometry(P, 100, P, 0, P, 300, P, 10),
       {P, P, O + P, P},
       {100, 0, 300, 10}},
      {"the desktop's client area", true, geometry(C, 50, C, 50, A, 0, A, 0), {P, P, P, P}, {320, 230, 640, 460}},
  };
  for (const Case &c : cases) {
    ZFR_GEOMETRY from = c.from;
    // The output is preset with -1, which no case expects, so a side that was not written shows
    // up.
    ZFR_GEOMETRY to = geometry(c.to[0], -1, c.to[1], -1, c.to[2], -1, c.to[3], -1);
    // A window of 0 stands for the desktop, whose client area is 640 x 460 here: 50% gives 320 and
    // 230.
    ASSERT_EQ(ZFUSERMAPATTACHMENT(c.desktop ? 0 : w, &from, &to), 1) << c.what;
    EXPECT_EQ(lastStatus(), ZFERR_OK);
    EXPECT_EQ(+to.left, c.expected[0]) << c.what;
    EXPECT_EQ(+to.bottom, c.expected[1]) << c.what;
    EXPECT_EQ(+to.right, c.expected[2]) << c.what;
    EXPECT_EQ(+to.top, c.expected[3]) << c.what;
    EXPECT_EQ(+to.unitRight, c.to[2]);  // the kinds stay as preset
  }
}

// All kinds must be checked before anything is stored. With kind 7 on the right side alone, the
// left and bottom sides could be converted, yet they must keep their values.
TEST_F(Geometry, AnUnknownKindFailsAndLeavesTheOutputAlone) {
  struct Case {
    const char *what;
    ZFR_GEOMETRY from;
    uint16_t to[4];
  } cases[] = {
      {"kind 7 in", geometry(P, 1, 7, 2, P, 3, P, 4), {P, P, P, P}},
      {"kind 7 out", geometry(P, 1, P, 2, P, 3, P, 4), {P, P, 7, P}},
      {"kind 6 has no value", geometry(ZFUNIT_UNCHANGED, 1, P, 2, P, 3, P, 4), {P, P, P, P}},
      {"kind 105 with a from-opposite side", geometry(O + 5, 1, P, 2, O + P, 3, P, 4), {P, P, P, P}},
  };
  for (const Case &c : cases) {
    ZFR_GEOMETRY from = c.from;
    // Four different presets, so that swapped sides would be noticed as well.
    ZFR_GEOMETRY to = geometry(c.to[0], -1, c.to[1], -2, c.to[2], -3, c.to[3], -4);
    const ZFR_GEOMETRY before = to;
    EXPECT_EQ(ZFUSERMAPATTACHMENT(w, &from, &to), 0) << c.what;
    EXPECT_EQ(lastStatus(), ZFERR_BADUNIT) << c.what;
    EXPECT_EQ(std::memcmp(&to, &before, sizeof to), 0) << c.what;
  }
  ZFR_GEOMETRY from = pixels(0, 0, 1, 1);
  ZFR_GEOMETRY badTo = pixels(0, 0, 0, 0);
  badTo.hdr.type = ZFRT_RECT;
  // A wrong record type is returned directly as the error code, unlike an unknown kind, which
  // returns 0 and sets the last status.
  EXPECT_EQ(ZFUSERMAPATTACHMENT(w, &from, &badTo), ZFERR_BADTYPE);
}

// Points are converted in the caller's array as plain distances: in the flat window 30 units
// become 30 x 1 across and 30 x 2 = 60 up, without subtracting the left edge of 10. A client of no
// width gives 0 per cent instead of dividing by zero.
TEST_F(Geometry, PointsConvertInPlace) {
  // A client of no width, and one whose rectangle has no extent across.
  const ZFHWND narrow = window(0, 0, 0, 0, 100, 10, 10);
  const ZFHWND flat = window(0, 0, 0, 200, 100, 10, 50);  // 200 x 100 pixels
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  // The record is queried first so that the modification changes just x1 and x2 and passes the
  // other attributes back as they were.
  ASSERT_EQ(ZFUSERQUERYWINDOW(flat, &a, nullptr, nullptr), 1);
  a.x1 = a.x2 = 10;  // no extent across: 1 pixel per unit; 2 pixels per unit up
  ASSERT_EQ(ZFUSERMODIFYWINDOW(flat, &a, nullptr, nullptr), 1);
  struct Case {
    const char *what;
    ZFHWND window;
    uint16_t from, to;
    ZFXY in, out;
  } cases[] = {
      {"pixels to portable units", w, P, U, {100, 50}, {25, 13}},
      {"per cent to pixels", w, C, P, {50, 50}, {200, 100}},
      {"attached: the far edge", w, A, P, {7, 7}, {400, 200}},
      {"pixels to attached", w, P, A, {7, 7}, {400, 200}},
      {"equal kinds: unchanged", w, 7, 7, {-3, 4}, {-3, 4}},
      {"per cent of no width", narrow, P, C, {50, 50}, {0, 50}},
      {"a rectangle without extent", flat, U, P, {30, 30}, {30, 60}},
      {"the desktop", 0, C, P, {50, 10}, {320, 46}},
  };
  for (const Case &c : cases) {
    // The same point twice, so a conversion that stopped after the first one would be caught.
    ZFXY pts[2] = {c.in, c.in};
    ASSERT_EQ(ZFUSERMAPPOINTS(c.window, c.from, c.to, 2, pts), 1) << c.what;
    EXPECT_EQ(+pts[0].x, c.out.x) << c.what;
    EXPECT_EQ(+pts[0].y, c.out.y) << c.what;
    EXPECT_EQ(+pts[1].x, c.out.x) << c.what;
  }
  ZFXY pts[2] = {{5, 6}, {7, 8}};
  // Kind 7 passed above because equal kinds are not converted at all; here a conversion is needed
  // and it fails.
  EXPECT_EQ(ZFUSERMAPPOINTS(w, 7, P, 2, pts), 0);
  EXPECT_EQ(lastStatus(), ZFERR_BADUNIT);
  EXPECT_EQ(ZFUSERMAPPOINTS(w, P, 0, 2, pts), 0);
  EXPECT_EQ(+pts[0].x, 5);
  EXPECT_EQ(+pts[1].y, 8);
  // With a count of 0 the array is not touched, so it may be null.
  EXPECT_EQ(ZFUSERMAPPOINTS(w, P, U, 0, nullptr), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(narrow), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(flat), 1);
}

// Four pixels per unit would overflow 32 bits at both ends, so the result has to stop at the limit
// instead of wrapping round to the other sign.
TEST_F(Geometry, FarValuesStayFar) {
  ZFXY pts[1] = {{2147483647, -2147483647 - 1}};
  ASSERT_EQ(ZFUSERMAPPOINTS(w, U, P, 1, pts), 1);
  EXPECT_EQ(+pts[0].x, 2147483647);
  // Written as a subtraction because 2147483648 does not fit in an int, so its negation would not
  // be an int constant.
  EXPECT_EQ(+pts[0].y, -2147483647 - 1);
  ZFXY dlg[1] = {{2147483647, 5}};
  ASSERT_EQ(ZFUSERMAPPOINTS(w, D, P, 1, dlg), 1);
  // Just the sign is checked for the far value, while the 5 beside it must still convert exactly,
  // to 5 x 2 = 10.
  EXPECT_GT(+dlg[0].x, 0);
  EXPECT_EQ(+dlg[0].y, 10);
}

}  // namespace
