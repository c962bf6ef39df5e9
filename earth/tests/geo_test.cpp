// Table trigonometry, square root, random numbers, the two projections and the distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "terrion/geo.hpp"
#include "terrion/settings.hpp"
#include "tvxtest.hpp"

using namespace terrion;

namespace {

const double kPi = std::acos(-1.0);

class Geo : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentSettings() = Settings{};
    Geometry() = GlobeGeometry{};
    SetRandomState(kRandomSeed);
    SetSqrtSeed(kSqrtSeed);
  }
  // A globe of diameter d centred in a client of w x h, viewed from (lat, lon).
  static void Globe(LONG d, LONG w, LONG h, LONG lat = 0, LONG lon = 0) {
    GlobeGeometry &g = Geometry();
    g.diameter = d;
    g.clientWidth = w;
    g.clientHeight = h;
    g.viewRadius = d > 0 ? 32 * ((d - 1) / 2) : 0;
    g.viewLat = lat;
    g.viewLon = lon;
    CurrentSettings().viewLat = lat;
    CurrentSettings().viewLon = lon;
  }
  tvxtest::EmulatedRoot root_;
};

struct TrigCase {
  LONG angle;
  LONG value;
};

TEST_F(Geo, SineAndCosineAtKnownAngles) {
  const TrigCase cosines[] = {{0, 1000},        {90000, 0},     {180000, -1000}, {270000, 0},    {360000, 1000},
                              {-180000, -1000}, {60000, 500},   {-60000, 500},   {120000, -500}, {240000, -500},
                              {300000, 500},    {-300000, 500}, {45000, 707},    {99, 1000},     {-99, 1000}};
  for (const auto &c : cosines) EXPECT_EQ(LCOS(c.angle), c.value) << "LCOS " << c.angle;
  const TrigCase sines[] = {{0, 0},         {-90000, -1000}, {270000, -1000}, {90000, 1000},  {30000, 500},
                            {-30000, -500}, {150000, 500},   {210000, -500},  {330000, -500}, {-330000, 500},
                            {180000, 0},    {360000, 0},     {-360000, 0},    {45050, 707},   {-270000, 1000}};
  for (const auto &c : sines) EXPECT_EQ(LSIN(c.angle), c.value) << "LSIN " << c.angle;
}

TEST_F(Geo, SineAndCosineFollowTheFunctionsOverTwoTurns) {
  for (LONG tenth = -3600; tenth <= 3600; ++tenth) {
    const double rad = tenth / 10.0 * kPi / 180.0;
    ASSERT_LE(std::abs(LSIN(tenth * 100) - 1000.0 * std::sin(rad)), 0.5 + 1e-9) << tenth;
    ASSERT_LE(std::abs(LCOS(tenth * 100) - 1000.0 * std::cos(rad)), 0.5 + 1e-9) << tenth;
    // Within a tenth the value does not change (the angle is truncated towards zero).
    ASSERT_EQ(LSIN(tenth * 100 + (tenth >= 0 ? 99 : -99)), LSIN(tenth * 100)) << tenth;
  }
}

TEST_F(Geo, AnglesPastAFullTurnWrapInsteadOfLeavingTheTable) {
  EXPECT_EQ(LSIN(450000), 1000);
  EXPECT_EQ(LCOS(-540000), -1000);
  EXPECT_EQ(LCOS(static_cast<LONG>(0x80000000u)), LCOS(-2147483648LL % 360000));
}

TEST_F(Geo, ArcCosineAtKnownValues) {
  const TrigCase cases[] = {{1000, 0},    {0, 90000},     {-1000, 180000},
                            {500, 60000}, {-500, 120000}, {707, 45008},
                            {1001, 0},    {-1001, 0},     {static_cast<LONG>(0x80000000u), 0}};
  for (const auto &c : cases) EXPECT_EQ(LACOS(c.angle), c.value) << c.angle;
  for (LONG v = -1000; v <= 1000; ++v)
    ASSERT_LE(std::abs(LACOS(v) - std::acos(v / 1000.0) * 180000.0 / kPi), 1.0 + 1e-9) << v;
}

TEST_F(Geo, InterpolatedArcCosine) {
  EXPECT_EQ(LACOSI(0, 100), 90000);
  EXPECT_EQ(LACOSI(100, 100), 0);
  EXPECT_EQ(LACOSI(1, 2), 60000);
  // Near a = b the table's steps are wide (acos moves fast near 1); the distance never
  // asks there (its arguments stay below 0.71).
  for (LONG a = 0; a <= 16352 * 98 / 100; a += 7)
    ASSERT_LE(std::abs(LACOSI(a, 16352) - std::acos(a / 16352.0) * 180000.0 / kPi), 60.0) << a;
  // Between the table's steps the value moves smoothly: 0.7071 lies between 707 and 708.
  EXPECT_NEAR(LACOSI(7071, 10000), 45000, 5);
}

TEST_F(Geo, InterpolatedArcCosineGuardsAZeroDivisor) {
  EXPECT_EQ(LACOSI(0, 0), 0);
  EXPECT_EQ(LACOSI(5, 0), 0);
  EXPECT_EQ(LACOSI(5, -3), 0);
}

TEST_F(Geo, SquareRootOfSmallValues) {
  const TrigCase cases[] = {{-5, 0}, {0, 0}, {1, 1}, {3, 1}, {4, 2}, {8, 2}, {9, 3}};
  for (const auto &c : cases) EXPECT_EQ(LSQRT(c.angle), c.value) << c.angle;
}

TEST_F(Geo, SquareRootIsWithinOneOfTheFloorWhateverTheSeed) {
  EXPECT_NEAR(LSQRT(10000), 100, 1);
  SetSqrtSeed(5);
  EXPECT_NEAR(LSQRT(10000), 100, 1);
  SetSqrtSeed(0);  // a seed that cannot divide starts afresh
  EXPECT_NEAR(LSQRT(10000), 100, 1);
  ULONG x = 12345;
  for (int k = 0; k < 20000; ++k) {
    x = x * 1103515245u + 12345u;
    const LONG a = static_cast<LONG>(x >> 1);
    const double exact = std::floor(std::sqrt(static_cast<double>(a)));
    ASSERT_LE(std::abs(LSQRT(a) - exact), 1.0) << a;
  }
  EXPECT_NEAR(LSQRT(2147483647), 46340, 1);
}

TEST_F(Geo, RandomSequenceFromItsSeed) {
  // state = state * 1664525 + 1 (mod 2^32), result = state mod n
  const struct {
    ULONG n;
    ULONG value;
    ULONG state;
  } steps[] = {{221, 138, 2497183892u},
               {1000, 757, 2913402757u},
               {221, 80, 1330051010u},
               {1000, 907, 2135154907u},
               {221, 160, 2003610912u}};
  for (const auto &s : steps) {
    EXPECT_EQ(LRAND(s.n), s.value);
    EXPECT_EQ(RandomState(), s.state);
  }
}

TEST_F(Geo, RandomWithZeroRangeGivesZeroAndKeepsTheState) {
  EXPECT_EQ(LRAND(0), 0u);
  EXPECT_EQ(RandomState(), kRandomSeed);
  EXPECT_EQ(LRAND(1), 0u);
}

struct PelCase {
  LONG lon, lat;
  LONG x, y, z;
  int rc;
};

TEST_F(Geo, LatLonToViewCoordinatesExact) {
  Globe(201, 201, 201);  // r = 100: view radius 3200
  const PelCase cases[] = {
      {0, 0, 0, 0, 3200, 0},        {180000, 0, 0, 0, -3200, 1},      {90000, 0, 3200, 0, 0, 0},
      {-90000, 0, -3200, 0, 0, 0},  {0, 90000, 0, 3200, 0, 0},        {0, -90000, 0, -3200, 0, 0},
      {0, 30000, 0, 1600, 2771, 0}, {-120000, 0, -2771, 0, -1600, 1},
  };
  for (const auto &c : cases) {
    LONG x, y, z;
    EXPECT_EQ(LL2PEL(c.lon, c.lat, true, &x, &y, &z), c.rc) << c.lon << "," << c.lat;
    EXPECT_EQ(x, c.x) << c.lon << "," << c.lat;
    EXPECT_EQ(y, c.y) << c.lon << "," << c.lat;
    EXPECT_EQ(z, c.z) << c.lon << "," << c.lat;
  }
}

TEST_F(Geo, LatLonToViewCoordinatesRoundedToPels) {
  Globe(201, 201, 201);
  const PelCase cases[] = {
      {0, 0, 0, 0, 100, 0},     {-90000, 0, -100, 0, 0, 0}, {180000, 0, 0, 0, -100, 1},
      {0, 30000, 0, 50, 87, 0}, {0, -30000, 0, -50, 87, 0}, {-120000, 0, -87, 0, -50, 1},
  };
  for (const auto &c : cases) {
    LONG x, y, z;
    EXPECT_EQ(LL2PEL(c.lon, c.lat, false, &x, &y, &z), c.rc) << c.lon << "," << c.lat;
    EXPECT_EQ(x, c.x) << c.lon << "," << c.lat;
    EXPECT_EQ(y, c.y) << c.lon << "," << c.lat;
    EXPECT_EQ(z, c.z) << c.lon << "," << c.lat;
  }
}

TEST_F(Geo, ViewCentreIsInFrontAndItsAntipodeBehindForAnyView) {
  const struct { LONG lat, lon; } views[] = {{0, 0}, {45000, 10000}, {-30000, -170000}, {89000, 120000}, {-90000, 0}};
  for (const auto &v : views) {
    Globe(1023, 1023, 1023, v.lat, v.lon);
    LONG x, y, z;
    EXPECT_EQ(LL2PEL(v.lon, v.lat, true, &x, &y, &z), 0);
    EXPECT_LE(std::abs(x), 20) << v.lat << "," << v.lon;
    EXPECT_LE(std::abs(y), 20) << v.lat << "," << v.lat;
    EXPECT_NEAR(z, 32 * 511, 40) << v.lat << "," << v.lon;
    LONG alon = v.lon > 0 ? v.lon - 180000 : v.lon + 180000;
    EXPECT_EQ(LL2PEL(alon, -v.lat, true, &x, &y, &z), 1) << v.lat << "," << v.lon;
  }
  Globe(1023, 1023, 1023);
  LONG x, y, z;
  LL2PEL(0, 0, true, &x, &y, &z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 32 * 511);
}

TEST_F(Geo, PelToLatLonAtTheCentreGivesTheViewCentre) {
  Globe(401, 500, 450, 0, 25000);
  LONG lon = 1, lat = 1;
  // The globe starts at x0 = (500 - 401) / 2 = 49, y0 = 24; the centre is 200 pels in.
  ASSERT_EQ(PEL2LL(49 + 200, 24 + 200, &lon, &lat), 0);
  EXPECT_EQ(lat, 0);
  EXPECT_EQ(lon, 25000);

  Globe(401, 500, 450, -35000, -60000);
  ASSERT_EQ(PEL2LL(49 + 200, 24 + 200, &lon, &lat), 0);
  EXPECT_NEAR(lat, -35000, 100);
  EXPECT_NEAR(lon, -60000, 100);
}

TEST_F(Geo, PelToLatLonOutsideTheGlobe) {
  Globe(401, 500, 450);
  LONG lon = 7, lat = 7;
  const struct {
    LONG x, y;
    int rc;
  } cases[] = {
      {48, 224, -1},        // left of the square
      {49 + 401, 224, -1},  // right of it
      {249, 23, -1},        // below
      {249, 24 + 401, -1},  // above
      {49, 24, -2},         // the square's corner: outside the circle
      {49 + 400, 24 + 400, -2},
      {49, 224, 0},  // the circle's left end
  };
  for (const auto &c : cases) EXPECT_EQ(PEL2LL(c.x, c.y, &lon, &lat), c.rc) << c.x << "," << c.y;
  Globe(0, 500, 450);
  EXPECT_EQ(PEL2LL(250, 225, &lon, &lat), -2);
  Globe(1, 1, 1);  // a one-pel globe has no radius
  EXPECT_EQ(PEL2LL(0, 0, &lon, &lat), -2);
}

TEST_F(Geo, PelToLatLonKnownPoints) {
  // The globe's edge lies between r and sqrt(r (r + 1)) pels from the centre (the last
  // pel's centre is inside the circle), so a pel d from the centre along an axis reads
  // between asin(d / sqrt(r (r + 1))) and asin(d / r), give or take the angle of one pel
  // (0.57 degrees here).
  Globe(201, 201, 201, 0, 0);
  const LONG offsets[] = {0, 20, 50, 80, 99, 100, -30, -100};
  for (LONG d : offsets) {
    const double lo = std::asin(std::abs(d) / std::sqrt(100.0 * 101.0)) * 180000.0 / kPi - 573;
    const double hi = std::asin(std::min(1.0, std::abs(d) / 100.0)) * 180000.0 / kPi + 573;
    LONG lon, lat;
    ASSERT_EQ(PEL2LL(100, 100 + d, &lon, &lat), 0) << d;
    EXPECT_GE(std::abs(lat), lo) << d;
    EXPECT_LE(std::abs(lat), hi) << d;
    EXPECT_EQ(lat < 0, d < 0) << d;
    EXPECT_EQ(lon, 0) << d;
    ASSERT_EQ(PEL2LL(100 + d, 100, &lon, &lat), 0) << d;
    EXPECT_GE(std::abs(lon), lo) << d;
    EXPECT_LE(std::abs(lon), hi) << d;
    EXPECT_EQ(lon < 0, d < 0) << d;
    EXPECT_EQ(lat, 0) << d;
  }
}

// Every pel of the globe, taken to latitude/longitude and projected again, comes back to
// itself within a pel, rarely two (the tables' rounding in a tilted view).
TEST_F(Geo, ProjectionsRoundTripOverEveryPel) {
  const struct { LONG lat, lon; } views[] = {{0, 0}, {45000, 10000}, {-30000, -170000}, {60000, 175000}};
  for (const auto &v : views) {
    Globe(101, 121, 101, v.lat, v.lon);
    const LONG r = 50;
    int checked = 0;
    int offByTwo = 0;
    for (LONG py = 0; py < 101; ++py) {
      for (LONG px = 0; px < 101; ++px) {
        LONG lon, lat;
        if (PEL2LL(10 + px, py, &lon, &lat) != 0) continue;
        const LONG dx = px - r, dy = py - r;
        LONG x, y, z;
        LL2PEL(lon, lat, false, &x, &y, &z);
        ASSERT_LE(std::abs(x - dx), 2) << v.lat << "," << v.lon << " pel " << dx << "," << dy;
        ASSERT_LE(std::abs(y - dy), 2) << v.lat << "," << v.lon << " pel " << dx << "," << dy;
        if (std::abs(x - dx) > 1 || std::abs(y - dy) > 1) ++offByTwo;
        ++checked;
      }
    }
    EXPECT_GT(checked, 7800);  // about pi * 50.5^2 pels
    EXPECT_LT(offByTwo, checked / 50) << v.lat << "," << v.lon;
  }
}

// Latitudes and longitudes on the near side, projected and read back, stay within the
// angle that one pel covers there.
TEST_F(Geo, ProjectionsRoundTripFromLatLon) {
  Globe(1023, 1023, 1023, 20000, -40000);
  const double pel = 180.0 / kPi / 511.0;  // degrees per pel at the centre
  for (LONG lat = -60000; lat <= 80000; lat += 10000) {
    for (LONG lon = -100000; lon <= 20000; lon += 10000) {
      LONG x, y, z;
      if (LL2PEL(lon, lat, false, &x, &y, &z) != 0 || z < 256) continue;  // far side or near the rim
      LONG lon2, lat2;
      ASSERT_EQ(PEL2LL(511 + x, 511 + y, &lon2, &lat2), 0);
      const double cosz = z / 511.0;
      EXPECT_NEAR(lat2 / 1000.0, lat / 1000.0, 2 * pel / cosz) << lat << "," << lon;
      EXPECT_NEAR(lon2 / 1000.0, lon / 1000.0, 2 * pel / cosz / std::cos(lat / 1000.0 * kPi / 180))
          << lat << "," << lon;
    }
  }
}

struct DistanceCase {
  LONG lat1, lon1, lat2, lon2;
  LONG km, miles;
};

TEST_F(Geo, GreatCircleDistance) {
  Globe(999, 999, 999);
  const DistanceCase cases[] = {
      {0, 0, 0, 90000, 10000, 6215},  // a quarter of the equator
      {0, 0, 0, 0, 0, 0},             // the same point
      {0, 0, 90000, 0, 10000, 6215},  // equator to pole
      {0, -45000, 0, 45000, 10000, 6215},
      {0, 0, 0, 180000, 20000, 12430},           // antipodes
      {51500, -100, 40700, -74000, 5567, 3460},  // London to New York (an earth of 40,000 km)
  };
  for (const auto &c : cases) {
    Distance d;
    EXPECT_EQ(GreatCircle(c.lat1, c.lon1, c.lat2, c.lon2, &d), 0);
    EXPECT_NEAR(d.km, c.km, c.km / 1000 + 1) << c.lat1 << "," << c.lon1 << " - " << c.lat2 << "," << c.lon2;
    EXPECT_NEAR(d.miles, c.miles, c.miles / 1000 + 1) << c.lat1 << "," << c.lon1 << " - " << c.lat2 << "," << c.lon2;
    EXPECT_FALSE(d.farSide1);
  }
  Distance d;
  GreatCircle(0, 0, 0, 90000, &d);
  EXPECT_EQ(d.km, 10000);
  EXPECT_EQ(d.miles, 6215);
  // Short distances carry the sines' resolution of a thousandth: one degree reads 108 km.
  GreatCircle(0, 0, 0, 1000, &d);
  EXPECT_NEAR(d.km, 111, 4);
  // Units round to the nearest. With 32r = 16000, the points 10 degrees either side of the
  // view on the equator lie at x = -/+16000 * 174 / 1000 (174 = the sine table at 10 degrees),
  // so half the chord is 2784, 0.174 of the radius, and the half-angle is 90000 - 2 * 39990
  // (the arc-cosine table at 0.174) = 10020: 1383.87 miles and 2226.67 km.
  Globe(1001, 1001, 1001);
  ASSERT_EQ(GreatCircle(0, -10000, 0, 10000, &d), 0);
  EXPECT_EQ(d.miles, 1384);
  EXPECT_EQ(d.km, 2227);
}

TEST_F(Geo, GreatCircleOnEveryGlobeSize) {
  // Smaller globes measure with coarser coordinates: still within a few units.
  for (LONG D = 65; D <= 1023; D += 2) {
    Globe(D, D, D);
    Distance d;
    ASSERT_EQ(GreatCircle(0, 0, 0, 90000, &d), 0);
    const LONG slack = D < 201 ? 15 : D < 401 ? 5 : 3;
    ASSERT_NEAR(d.km, 10000, slack) << D;
    ASSERT_NEAR(d.miles, 6215, slack) << D;
  }
}

TEST_F(Geo, GreatCircleDoesNotDependOnTheView) {
  Globe(1023, 1023, 1023, 40000, 100000);
  Distance d;
  EXPECT_EQ(GreatCircle(0, 0, 0, 90000, &d), 0);
  EXPECT_NEAR(d.km, 10000, 20);
  EXPECT_TRUE(d.farSide1);  // (0, 0) lies behind a view from (40N, 100E)
  EXPECT_FALSE(d.farSide2);
}

TEST_F(Geo, GreatCircleWithoutAGlobeRadius) {
  Globe(0, 100, 100);
  Distance d;
  d.km = d.miles = 99;
  EXPECT_EQ(GreatCircle(0, 0, 0, 90000, &d), -1);
  EXPECT_EQ(d.km, 0);
  EXPECT_EQ(d.miles, 0);
}

}  // namespace
