// The terrain generator: the icosahedron, the tables, seamless heights along shared edges
// and corners, vertices on the unit sphere, one planet per second of the clock, and where
// the flags stop it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "globe/terrain.hpp"
#include "tvxtest.hpp"

namespace {

using Key = std::array<uint64_t, 3>;

// Compares places by their bits, with no tolerance. Two faces land on the same key only if they
// compute a shared vertex to the very same doubles; even 0.0 and -0.0 would count as two places.
Key KeyOf(const TerrainVertex &v) {
  Key k;
  std::memcpy(&k[0], &v.x, 8);
  std::memcpy(&k[1], &v.y, 8);
  std::memcpy(&k[2], &v.z, 8);
  return k;
}

// Every vertex of every face, grouped by its exact place on the sphere.
std::map<Key, std::vector<double>> HeightsByPlace(const TerrainTables &t) {
  // The length of each list is the number of faces that meet at the place: 5 at a corner of the
  // icosahedron, 2 along an edge, 1 inside a face.
  std::map<Key, std::vector<double>> out;
  for (int f = 0; f < kFaces; ++f)
    for (int i = 0; i <= t.n; ++i)
      for (int j = 0; j <= i; ++j) out[KeyOf(t.rows[f][i][j])].push_back(t.rows[f][i][j].height);
  return out;
}

class Terrain : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  // No request is raised in a new record, so a generation that is given this one runs to its end.
  GlobeOptions options;
};

TEST(Icosahedron, TwelveVerticesOnTheUnitSphereThirtyEqualEdges) {
  IcoVertex v[12];
  IcosahedronVertices(v);
  EXPECT_EQ(v[0].y, 1.0);
  EXPECT_EQ(v[11].y, -1.0);
  for (const auto &p : v) EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0, 1e-12);
  EXPECT_NEAR(v[1].y, 1 / std::sqrt(5.0), 1e-12);
  int edges = 0;
  for (int a = 0; a < 12; ++a)
    for (int b = a + 1; b < 12; ++b) {
      double d = std::hypot(v[a].x - v[b].x, v[a].y - v[b].y, v[a].z - v[b].z);
      // Neighbours are about 1.05 apart and the next nearest pairs about 1.70, so 1.2 separates
      // the 30 edges from the other 36 of the 66 pairs.
      if (d < 1.2) {
        ++edges;
        EXPECT_NEAR(d, 1.0514622242382672, 1e-9);
      }
    }
  EXPECT_EQ(edges, 30);
}

TEST(PlanetRandomTest, IsTheRuntimeLibrarysGenerator) {
  PlanetRandom r(1);
  const int want[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
  for (int w : want) EXPECT_EQ(r.Next(), w);
  // A new generator, since r has already moved on by ten numbers. Uniform maps 0 to 32767 onto -1
  // to 1, so 16838 becomes about 0.028.
  PlanetRandom u(1);
  EXPECT_DOUBLE_EQ(u.Uniform(), 2.0 * 16838 / 32767 - 1);
}

TEST_F(Terrain, TablesHoldRowsOfGrowingLengthZeroedPerDepth) {
  TerrainTables t;
  ASSERT_TRUE(t.Allocate(3));
  EXPECT_EQ(t.depth, 3);
  // n is 2 to the power of the depth, and row i holds i + 1 vertices, which gives 45 a face here.
  EXPECT_EQ(t.n, 8);
  for (int f = 0; f < kFaces; ++f)
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= i; ++j) EXPECT_EQ(t.rows[f][i][j].height, 0.0);
  // Leaves a height behind and allocates again without a Free: the smaller tables must replace the
  // larger ones and start zeroed.
  t.rows[19][8][8].height = 1;
  ASSERT_TRUE(t.Allocate(1));
  EXPECT_EQ(t.n, 2);
  EXPECT_EQ(t.rows[19][2][2].height, 0.0);
  t.Free();
  EXPECT_EQ(t.depth, 0);
  EXPECT_EQ(t.rows[0], nullptr);
}

TEST_F(Terrain, DepthOneGivesEachFaceThreeNewVertices) {
  TerrainTables t;
  ASSERT_TRUE(t.Allocate(1));
  ASSERT_TRUE(GenerateTerrain(options, t.rows, t.n));
  auto places = HeightsByPlace(t);
  // The 20 faces hold 6 vertices each, 120 in all: 12 corners stored 5 times and 30 midpoints
  // stored twice.
  EXPECT_EQ(places.size(), 42u);  // 12 corners and 30 edge midpoints: 80 triangles
  for (int f = 0; f < kFaces; ++f)
    for (auto [i, j] : {std::pair{1, 0}, {2, 1}, {1, 1}}) {
      // With n = 2 the corners are (0,0), (2,0) and (2,2); these three are the midpoints between
      // them, which must be pushed out to the sphere.
      const TerrainVertex &m = t.rows[f][i][j];
      EXPECT_NEAR(std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z), 1.0, 1e-12) << f;
    }
}

TEST_F(Terrain, SharedEdgesAndCornersHaveOneHeightEverywhereOnTheUnitSphere) {
  for (int depth : {1, 2, 3, 5}) {
    SCOPED_TRACE(depth);
    TerrainTables t;
    ASSERT_TRUE(t.Allocate(depth));
    ASSERT_TRUE(GenerateTerrain(options, t.rows, t.n));
    auto places = HeightsByPlace(t);
    // For depth 2, n is 4 and the sphere has 162 places. A shared vertex that differed in one bit
    // between two faces would raise the count.
    EXPECT_EQ(places.size(), static_cast<size_t>(10 * t.n * t.n + 2));
    int corners = 0, edges = 0;
    for (const auto &[key, heights] : places) {
      if (heights.size() == 5) ++corners;
      if (heights.size() == 2) ++edges;
      // Exact equality on purpose: faces that disagreed about a height would show a seam along
      // their common edge.
      for (double h : heights) EXPECT_EQ(h, heights[0]);
    }
    EXPECT_EQ(corners, 12);
    // An edge is cut into n parts and so has n - 1 vertices between its corners, 90 in all for n =
    // 4.
    EXPECT_EQ(edges, 30 * (t.n - 1));
    double lowest = 9, highest = -9;
    for (int f = 0; f < kFaces; ++f)
      for (int i = 0; i <= t.n; ++i)
        for (int j = 0; j <= i; ++j) {
          const TerrainVertex &v = t.rows[f][i][j];
          EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0, 1e-12);
          lowest = std::min(lowest, v.height);
          highest = std::max(highest, v.height);
        }
    EXPECT_LT(lowest, highest);  // a planet, not a ball
  }
}

TEST_F(Terrain, CornerHeightsLieBetweenHalfAndOneAndAHalf) {
  TerrainTables t;
  ASSERT_TRUE(t.Allocate(2));
  for (int second = 0; second < 20; ++second) {
    ASSERT_TRUE(GenerateTerrain(options, t.rows, t.n));
    for (int f = 0; f < kFaces; ++f)
      for (const TerrainVertex *c : {&t.rows[f][0][0], &t.rows[f][t.n][0], &t.rows[f][t.n][t.n]}) {
        EXPECT_GE(c->height, 0.5);
        EXPECT_LE(c->height, 1.5);
      }
    // The next round needs a new second of the clock, or it would check the same planet again.
    TxAdvanceClock(1000);
  }
}

TEST_F(Terrain, OneSecondOfTheClockGivesOnePlanet) {
  TerrainTables a, b;
  ASSERT_TRUE(a.Allocate(4));
  ASSERT_TRUE(b.Allocate(4));
  // Compares whole vertices byte by byte, place and height together. Table a is generated once and
  // stays the reference for both later runs of b.
  auto same = [&] {
    for (int f = 0; f < kFaces; ++f)
      for (int i = 0; i <= a.n; ++i)
        for (int j = 0; j <= i; ++j)
          if (std::memcmp(&a.rows[f][i][j], &b.rows[f][i][j], sizeof(TerrainVertex)) != 0) return false;
    return true;
  };
  ASSERT_TRUE(GenerateTerrain(options, a.rows, a.n));
  // This relies on the clock starting on a whole second: 999 ms later it is still the same one,
  // and the single millisecond below begins the next.
  TxAdvanceClock(999);
  ASSERT_TRUE(GenerateTerrain(options, b.rows, b.n));
  EXPECT_TRUE(same());
  TxAdvanceClock(1);
  ASSERT_TRUE(GenerateTerrain(options, b.rows, b.n));
  EXPECT_FALSE(same());
}

// Which request stops a generation at its next triangle, and which ones it clears and
// finishes the planet for.
TEST_F(Terrain, ACloseOrAnOptionsChangeStopsItARepaintSizeOrClickDoesNot) {
  struct Case {
    const char *name;
    // A pointer to the member lets one loop raise a different flag for each case.
    GlobeFlag GlobeOptions::*reason;
    bool stops;
  };
  const Case cases[] = {
      {"close", &GlobeOptions::quitRequest, true},       {"options", &GlobeOptions::optionsChanged, true},
      {"repaint", &GlobeOptions::repaintRequest, false}, {"size", &GlobeOptions::sizeChanged, false},
      {"click", &GlobeOptions::clickRequest, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    GlobeOptions o;
    TerrainTables t;
    ASSERT_TRUE(t.Allocate(3));
    o.*c.reason = TRUE;
    // The interrupt makes the generator look at the reasons. One that stops it leaves the
    // interrupt raised; for the others it is lowered and the planet is finished.
    o.interruptRequest = TRUE;
    EXPECT_EQ(GenerateTerrain(o, t.rows, t.n), !c.stops);
    EXPECT_EQ(o.interruptRequest.load(), c.stops ? TRUE : FALSE);
    EXPECT_TRUE(o.*c.reason);  // the reason stays for the worker
    // Stopped before the first triangle of the first face: its corners are placed, its
    // first midpoint is not, and no later face was touched.
    EXPECT_NE(t.rows[0][0][0].height, 0.0);
    // The tables start zeroed, so an x of exactly 0 means that the midpoint, row 4 of 8, was not
    // yet placed.
    EXPECT_EQ(t.rows[0][t.n / 2][0].x == 0.0, c.stops);
    EXPECT_EQ(t.rows[19][t.n][0].height == 0.0, c.stops);
  }
}

}  // namespace
