// The renderer: the layout of the globe and its insets, the colour ramp, the triangle fill
// row by row, back-face culling, and the picture as a whole on made-up planets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "globe/render.hpp"
#include "tvxtest.hpp"

namespace {

constexpr ULONG kBlack = 0x000000, kWhite = 0xFFFFFF;

GlobeSettings Insets(bool north, bool south) {
  GlobeSettings s;
  s.northInset = north ? TRUE : FALSE;
  s.southInset = south ? TRUE : FALSE;
  return s;
}

struct LayoutCase {
  const char *name;
  LONG cx, cy;
  bool north, south;
  double gx, gy, nx, ny, sx, sy;
};

TEST(GlobeLayoutTest, PlacesGlobeAndInsetsForEachShapeOfWindow) {
  const LayoutCase cases[] = {
      // Square, north only: no room to stack, the inset in the top-left corner.
      {"250 x 250", 250, 250, true, false, 125, 125, 50, 200, 0, 0},
      // Wide with room: the globe right of a column that holds both insets.
      {"600 x 300", 600, 300, true, true, 345, 150, 150, 240, 150, 60},
      // Tall with room: south inset, globe and north inset stacked.
      {"300 x 600", 300, 600, true, true, 150, 300, 60, 495, 60, 105},
      {"no insets", 600, 300, false, false, 300, 150, 0, 0, 0, 0},
      // Wide without room: the globe against the right side, the insets in the corners.
      {"320 x 300", 320, 300, true, true, 170, 150, 60, 240, 60, 60},
      // Tall without room: south only puts the globe at the top.
      {"250 x 300, south", 250, 300, false, true, 125, 175, 0, 0, 50, 50},
      {"250 x 300, both", 250, 300, true, true, 125, 150, 50, 250, 50, 50},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    GlobeLayout l = LayoutGlobe(c.cx, c.cy, Insets(c.north, c.south));
    EXPECT_DOUBLE_EQ(l.Gx, c.gx);
    EXPECT_DOUBLE_EQ(l.Gy, c.gy);
    if (c.north) {
      EXPECT_DOUBLE_EQ(l.Nx, c.nx);
      EXPECT_DOUBLE_EQ(l.Ny, c.ny);
    }
    if (c.south) {
      EXPECT_DOUBLE_EQ(l.Sx, c.sx);
      EXPECT_DOUBLE_EQ(l.Sy, c.sy);
    }
  }
  GlobeLayout square = LayoutGlobe(250, 250, GlobeSettings{});
  EXPECT_DOUBLE_EQ(square.rG, 112.5);
  EXPECT_DOUBLE_EQ(square.rN, 33.75);
  EXPECT_DOUBLE_EQ(square.bN, 37.5);
  GlobeLayout wide = LayoutGlobe(600, 300, Insets(true, true));
  EXPECT_DOUBLE_EQ(wide.rG, 135);
  EXPECT_DOUBLE_EQ(wide.rN, 40.5);
  EXPECT_DOUBLE_EQ(wide.bS, 45);
}

TEST(ColourRamp, SeaUpToOneHalfThenLandDarkeningToIce) {
  EXPECT_EQ(RampColour(0.0), 0x00003Fu);
  EXPECT_EQ(RampColour(0.25), 0x00009Fu);
  EXPECT_EQ(RampColour(0.5), 0x0000FFu);  // exactly the level: still sea
  ULONG land = RampColour(0.5 + 1e-9);    // just above: bright green
  EXPECT_EQ(land & 0xFF00FFu, 0u);
  EXPECT_GE((land >> 8) & 0xFF, 254u);
  EXPECT_EQ(RampColour(0.9), 0x505008u);
  EXPECT_EQ(RampColour(0.97), kWhite);
  EXPECT_EQ(RampColour(1.0), kWhite);
}

// Rows of a picture that hold pels of a colour: "y:first-last".
std::vector<std::string> Rows(const Picture &p, ULONG colour) {
  std::vector<std::string> out;
  for (LONG y = 0; y < p.cy; ++y) {
    LONG first = -1, last = -1;
    for (LONG x = 0; x < p.cx; ++x)
      if (p.At(x, y) == colour) {
        if (first < 0) first = x;
        last = x;
      }
    if (first >= 0) out.push_back(std::to_string(y) + ":" + std::to_string(first) + "-" + std::to_string(last));
  }
  return out;
}

TEST(FillTriangleTest, FillsRowsFromTheLowestPointToTheHighest) {
  struct Case {
    const char *name;
    LONG p[6];
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"upper two on one row: the top row is left out", {0, 0, 8, 4, 0, 4}, {"0:0-0", "1:0-2", "2:0-4", "3:0-6"}},
      {"lower two on one row", {0, 0, 8, 0, 4, 4}, {"0:0-8", "1:1-7", "2:2-6", "3:3-5", "4:4-4"}},
      {"three rows", {2, 0, 6, 2, 0, 4}, {"0:2-2", "1:2-4", "2:1-6", "3:1-3", "4:0-0"}},
      {"any order of the points", {0, 4, 6, 2, 2, 0}, {"0:2-2", "1:2-4", "2:1-6", "3:1-3", "4:0-0"}},
      {"all on one row: nothing", {0, 3, 5, 3, 9, 3}, {}},
      {"one point: nothing", {4, 4, 4, 4, 4, 4}, {}},
      {"a vertical line", {3, 0, 3, 2, 3, 3}, {"0:3-3", "1:3-3", "2:3-3", "3:3-3"}},
      {"clipped at the edges", {-4, -2, 14, 2, -4, 6}, {"0:0-5", "1:0-9", "2:0-9", "3:0-9", "4:0-5", "5:0-1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Picture p;
    p.Reset(10, 8);
    FillTriangle(p, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], 1.0);
    EXPECT_EQ(Rows(p, kWhite), c.rows);
  }
}

// A made-up planet: every vertex of the tables at its place on the sphere (from a
// generation) with a height given by a function of the place.
class MadeUpPlanet : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tables.Allocate(5));
    ASSERT_TRUE(GenerateTerrain(options, tables.rows, tables.n));
  }
  void Heights(const std::function<double(const TerrainVertex &)> &height) {
    for (int f = 0; f < kFaces; ++f)
      for (int i = 0; i <= tables.n; ++i)
        for (int j = 0; j <= i; ++j) tables.rows[f][i][j].height = height(tables.rows[f][i][j]);
  }
  bool Draw(const GlobeSettings &s, double angle, LONG cx = 250, LONG cy = 250) {
    picture.Reset(cx, cy);
    picture.Box(0, 0, cx, cy, 0x123456);  // whatever was there before
    bool cleared = false;
    bool done = DrawGlobe(options.interruptRequest, s, tables.rows, tables.n, angle, picture, &cleared);
    EXPECT_EQ(cleared, done || picture.At(0, 0) == kBlack);
    return done;
  }

  tvxtest::EmulatedRoot root;
  GlobeOptions options;
  TerrainTables tables;
  Picture picture;
};

TEST_F(MadeUpPlanet, AngleZeroShowsTheMinusZSideTheInsetsLookAtThePoles) {
  // Sea where z < 0, ice where z > 0; the north half a little higher than the south.
  Heights([](const TerrainVertex &v) { return (v.z > 0 ? 1.0 : 0.0) + (v.y > 0 ? 0.01 : 0.0); });
  ASSERT_TRUE(Draw(Insets(false, false), 0.0));
  EXPECT_EQ(picture.At(125, 125) & 0xFFFF00u, 0u);  // sea in the middle
  EXPECT_EQ(picture.At(2, 2), kBlack);              // space around the globe
  ASSERT_TRUE(Draw(Insets(false, false), std::acos(-1.0)));
  EXPECT_EQ(picture.At(125, 125), kWhite);  // turned half round: the ice side
}

TEST_F(MadeUpPlanet, InsetBoxesAreBlackWithAWhiteOutlineAndCoverTheGlobe) {
  Heights([](const TerrainVertex &v) { return 0.6 + 0.1 * v.y; });
  ASSERT_TRUE(Draw(GlobeSettings{}, 0.0));
  // North inset of the 250 x 250 window: box (12, 162)-(87, 237), centre (50, 200).
  for (LONG i = 12; i <= 87; ++i) {
    EXPECT_EQ(picture.At(i, 162), kWhite);
    EXPECT_EQ(picture.At(i, 237), kWhite);
  }
  for (LONG i = 162; i <= 237; ++i) {
    EXPECT_EQ(picture.At(12, i), kWhite);
    EXPECT_EQ(picture.At(87, i), kWhite);
  }
  EXPECT_EQ(picture.At(13, 163), kBlack);  // a corner of the box, beside the pole's disc
  EXPECT_NE(picture.At(50, 200), kBlack);  // the pole itself
  EXPECT_NE(picture.At(88, 200), kBlack);  // the globe beside the box
  EXPECT_NE(picture.At(125, 125), kBlack);

  // Tall window, both insets stacked with their boxes touching the globe's box.
  ASSERT_TRUE(Draw(Insets(true, true), 0.0, 300, 600));
  EXPECT_EQ(picture.At(15, 450), kWhite);  // north box: (15, 450)-(105, 540)
  EXPECT_EQ(picture.At(105, 540), kWhite);
  EXPECT_EQ(picture.At(15, 60), kWhite);  // south box: (15, 60)-(105, 150)
  EXPECT_EQ(picture.At(105, 150), kWhite);
  EXPECT_NE(picture.At(150, 300), kBlack);  // the globe between them
}

// The south inset shows the southern half from below: x to the right, z down, turned with
// the angle (X = Sx + rS (cos a x - sin a z), Y = Sy - rS (sin a x + cos a z)). A planet
// with a colour to each side of its southern half, and another colour all over the north,
// tells where each side lands.
TEST_F(MadeUpPlanet, TheSouthInsetShowsTheSouthernHalfFromBelow) {
  constexpr ULONG kIce = kWhite, kDeep = 0x00003F, kMid = 0x00009F, kSea = 0x0000FF;
  Heights([](const TerrainVertex &v) {
    if (v.y > 0) return 0.9;
    if (v.z > 0.3) return 1.0;   // ice
    if (v.z < -0.3) return 0.0;  // deep sea
    return v.x > 0 ? 0.25 : 0.5;
  });
  // 600 x 300, both insets: the south inset's centre (150, 60), radius 40.5.
  const double sx = 150, sy = 60, d = 0.6 * 40.5;
  const double half = std::acos(-1.0) / 2;
  const struct {
    double angle;
    double dx, dy;  // from the centre, in pels
    ULONG want;
  } cases[] = {
      {0, 0, -d, kIce},    {0, 0, d, kDeep},    {0, d, 0, kMid},     {0, -d, 0, kSea},
      {half, -d, 0, kIce}, {half, d, 0, kDeep}, {half, 0, -d, kMid}, {half, 0, d, kSea},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("angle " + std::to_string(c.angle) + " at " + std::to_string(c.dx) + "," + std::to_string(c.dy));
    ASSERT_TRUE(Draw(Insets(true, true), c.angle, 600, 300));
    EXPECT_EQ(picture.At(static_cast<LONG>(sx + c.dx), static_cast<LONG>(sy + c.dy)), c.want);
  }
}

TEST_F(MadeUpPlanet, AFlatPlanetIsDeepSeaNotAColourFromNothing) {
  Heights([](const TerrainVertex &) { return 0.75; });
  ASSERT_TRUE(Draw(Insets(false, false), 0.0));
  EXPECT_EQ(picture.At(125, 125), 0x00003Fu);
  Heights([](const TerrainVertex &) { return 0.0; });  // tables as they are made
  ASSERT_TRUE(Draw(Insets(false, false), 0.0));
  EXPECT_EQ(picture.At(125, 125), 0x00003Fu);
}

TEST_F(MadeUpPlanet, WindowsTooSmallForAGlobeDrawWhatFits) {
  Heights([](const TerrainVertex &v) { return v.y; });
  for (auto [cx, cy] : {std::pair<LONG, LONG>{0, 0}, {1, 1}, {0, 40}, {3, 200}}) {
    SCOPED_TRACE(std::to_string(cx) + " x " + std::to_string(cy));
    EXPECT_TRUE(Draw(Insets(true, true), 0.5, cx, cy));
  }
}

TEST_F(MadeUpPlanet, AnInterruptionReturnsAtOnce) {
  options.interruptRequest = TRUE;
  bool cleared = true;
  picture.Reset(50, 50);
  picture.Box(0, 0, 50, 50, 0x123456);
  EXPECT_FALSE(DrawGlobe(options.interruptRequest, GlobeSettings{}, tables.rows, tables.n, 0.0, picture, &cleared));
  EXPECT_FALSE(cleared);
  EXPECT_EQ(picture.At(25, 25), 0x123456u);
}

}  // namespace
