// The globe's pels: flat lighting against the world map, the background around the circle,
// the sun's day and night, and golden pictures of each lighting mode.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

#include "render_fixture.hpp"

using namespace rendertest;

namespace {

class Pels : public RenderTest {};

// Land or water as the map shows it around a place: 1 land, 0 water, -1 both within about
// half a degree (coasts, where the globe's own arithmetic may round either way).
int MapAround(const BYTE *map, LONG lat, LONG lon) {
  bool land = false, water = false;
  for (LONG dl = -500; dl <= 500; dl += 250)
    for (LONG dn = -500; dn <= 500; dn += 250) {
      LONG a = lat + dl, o = lon + dn;
      if (a > 90000) a = 90000;
      if (a < -90000) a = -90000;
      if (o > 180000) o -= 360000;
      if (o < -180000) o += 360000;
      (IsLand(map, a, o) ? land : water) = true;
    }
  return land && water ? -1 : land ? 1 : 0;
}

TEST_F(Pels, FlatLightingShowsTheMapInTheTopColoursOfTheRamps) {
  NoGrid(CurrentSettings());
  Start(401, 401);
  ASSERT_TRUE(Draw());
  const Picture p = Window();
  const RampRecord ramps = Ramps();
  const auto real = RealColours();
  const uint32_t landTop = real[ramps.ramp[kHueGreen][127]], waterTop = real[ramps.ramp[kHueBlue][127]];
  const uint32_t back = Rgb(kGray);
  ASSERT_NE(landTop, waterTop);
  std::unique_ptr<BYTE[]> map(UnpackWorldMap());

  const LONG r = R(), r2 = r * (r + 1), xc = X0() + r, yc = Y0() + r;
  ASSERT_EQ(D(), 401);
  long land = 0, water = 0, wrong = 0, outside = 0;
  for (LONG wy = 0; wy < p.cy; ++wy) {
    for (LONG wx = 0; wx < p.cx; ++wx) {
      const LONG x = wx - xc, y = wy - yc;
      const uint32_t c = p.at(wx, wy);
      if (x * x + y * y > r2) {
        EXPECT_EQ(c, back) << wx << "," << wy;
        ++outside;
        continue;
      }
      ASSERT_TRUE(c == landTop || c == waterTop) << wx << "," << wy << " " << std::hex << c;
      (c == landTop ? land : water) += 1;
      // Near the rim and the poles a pel covers many degrees of longitude.
      if (x * x + y * y > (r - 3) * (r - 3)) continue;
      LONG lon, lat;
      ASSERT_EQ(PEL2LL(wx, wy, &lon, &lat), 0);
      if (std::labs(lat) > 80000) continue;
      const int want = MapAround(map.get(), lat, lon);
      if (want >= 0 && (c == landTop) != (want == 1)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(outside, 0);
  // The view of Europe and Africa: about a third land.
  EXPECT_GT(land, (land + water) / 5);
  EXPECT_GT(water, (land + water) / 3);
}

TEST_F(Pels, ABackgroundChangeRepaintsOnlyThePelsOutsideTheCircle) {
  Start(221, 201);
  ASSERT_TRUE(Draw());
  const Picture before = Window();
  CurrentSettings().backColour = kBlack;
  ASSERT_TRUE(Draw());
  const Picture after = Window();
  const LONG r = R(), r2 = r * (r + 1), xc = X0() + r, yc = Y0() + r;
  const uint32_t black = Rgb(kBlack), gray = Rgb(kGray);
  long repainted = 0;
  for (LONG y = 0; y < after.cy; ++y)
    for (LONG x = 0; x < after.cx; ++x) {
      const LONG dx = x - xc, dy = y - yc;
      // Grid dots rounded to pels may lie just outside the circle: they stay.
      if (dx * dx + dy * dy > r2 && before.at(x, y) == gray) {
        ASSERT_EQ(after.at(x, y), black) << x << "," << y;
        ++repainted;
      } else {
        ASSERT_EQ(after.at(x, y), before.at(x, y)) << x << "," << y;
      }
    }
  EXPECT_GT(repainted, 221 * 201 - 32000);
}

// Angle in degrees between two places.
double Degrees(LONG lat1, LONG lon1, LONG lat2, LONG lon2) {
  const double k = std::acos(-1.0) / 180000.0;
  const double c =
      std::sin(lat1 * k) * std::sin(lat2 * k) + std::cos(lat1 * k) * std::cos(lat2 * k) * std::cos((lon1 - lon2) * k);
  return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) / k / 1000.0;
}

TEST_F(Pels, UnderTheSunItIsDayAndFromSpaceTheNightIsBlack) {
  SetZone();  // UTC: the pinned clock reads 2001-02-03 04:05:06 UTC
  Settings &s = CurrentSettings();
  NoGrid(s);
  s.sunlight = true;
  s.viewLon = 50000;  // the sun (over the Pacific) in view on the right, night on the left
  Start(301, 301);
  ASSERT_TRUE(Draw());
  LONG sunLat = 0, sunLon = 0;
  ASSERT_TRUE(SUNPOS(0, &sunLat, &sunLon));
  EXPECT_NEAR(sunLat, -16500, 1000);  // early February
  EXPECT_NEAR(sunLon, 122200, 1500);  // noon east of China at 04:05 UTC (the sun runs late)
  const RampRecord ramps = Ramps();
  const auto real = RealColours();
  const uint32_t landDay = real[ramps.ramp[kHueGreen][127]], waterDay = real[ramps.ramp[kHueBlue][127]];
  LONG wx, wy;
  ASSERT_TRUE(PelOf(sunLat, sunLon, wx, wy));
  Picture p = Window();
  const uint32_t under = p.at(wx, wy);
  EXPECT_TRUE(under == landDay || under == waterDay) << std::hex << under;

  s.space = true;
  ASSERT_TRUE(Draw());
  p = Window();
  const uint32_t black = real[ramps.pure[0]];
  EXPECT_EQ(p.at(wx, wy), under);  // day stays day
  const LONG r = R(), xc = X0() + r, yc = Y0() + r;
  long night = 0, lit = 0;
  for (LONG py = 0; py < p.cy; ++py)
    for (LONG px = 0; px < p.cx; ++px) {
      const LONG x = px - xc, y = py - yc;
      if (x * x + y * y > (r - 2) * (r - 2)) continue;
      LONG lon, lat;
      if (PEL2LL(px, py, &lon, &lat) != 0) continue;
      const double angle = Degrees(lat, lon, sunLat, sunLon);
      if (angle > 92) {
        EXPECT_EQ(p.at(px, py), black) << px << "," << py << " " << angle;
        ++night;
      } else if (angle < 88) {
        EXPECT_NE(p.at(px, py), black) << px << "," << py << " " << angle;
        ++lit;
      }
    }
  EXPECT_GT(night, 10000);
  EXPECT_GT(lit, 10000);
}

// Black land under starlight is dithered with the gray ramp at the starlight level: on a map
// that is land everywhere, every pel of the globe is such a pel, so the whole picture follows
// from the dithering rules alone. Each row starts with a carry of 0, the error row lives on
// from row to row, and the random numbers run on across the rows from the first seed. On a
// 16-colour screen the gray ramp has four levels, so the errors are large enough for every
// share of them to count.
TEST_F(Pels, StarlitBlackLandIsDitheredPelByPelAsTheErrorIsSpread) {
  std::ofstream(root_.dir() + "/tarvex.conf", std::ios::app) << "screen.bitcount = 4\n";
  // All land: after the first code (no bits of water) runs of 250 set bits.
  std::vector<BYTE> packed = {0x08, 0x07, 0, 0, 0x84, 0x03, 0, 0, 1, 0, 0, 0, 0};
  for (long bits = 900L * 1824; bits > 0; bits -= 250) packed.push_back(bits >= 250 ? 250 : static_cast<BYTE>(bits));
  packed.push_back(0xFF);
  Settings &s = CurrentSettings();
  NoGrid(s);
  s.landColour = kBlack;
  s.starlight = true;  // flat lighting: brightness plays no part
  s.backColour = kBlue;
  Start(61, 61, packed.data(), packed.size());
  ASSERT_TRUE(mapMade_);
  ASSERT_TRUE(Draw());
  ASSERT_EQ(D(), 61);
  const Picture p = Window();
  const auto real = RealColours();
  const RampRecord ramps = Ramps();
  const BYTE *gray = ramps.ramp[kHueGray];
  std::vector<int> level;
  for (uint32_t c : real) level.push_back(static_cast<int>(std::max({c >> 16, (c >> 8) & 0xFF, c & 0xFF})));
  const int starLevel = real.size() > 16 ? 63 : 43;
  const int steps = ramps.steps[kHueGray];
  const long amplitude = steps > 0 && 221 / steps >= 2 ? 221 / steps : 1;
  ULONG state = 621476127u;
  auto random = [&](long n) { return static_cast<long>((state = state * 1664525u + 1u) % static_cast<ULONG>(n)); };

  const LONG r = R(), x0 = X0() + r, y0 = Y0() + r;
  const uint32_t back = Rgb(kBlue);
  std::vector<long> errors(static_cast<std::size_t>(2 * r + 3));  // x from -(r + 1) to r + 1
  long *E = errors.data() + r + 1;
  long wrong = 0, pels = 0;
  std::set<uint32_t> shades;
  for (LONG y = r; y >= -r; --y) {
    LONG w = 0;  // the row's pels run from -w to w
    while (w < r && p.at(x0 + w + 1, y0 + y) != back) ++w;
    ASSERT_NE(p.at(x0 - w, y0 + y), back) << "row " << y;
    if (x0 - w > 0) {
      ASSERT_EQ(p.at(x0 - w - 1, y0 + y), back) << "row " << y;
    }
    long carry = 0;
    for (LONG x = -w; x <= w; ++x) {
      carry = carry - amplitude / 2 + random(amplitude);
      long v = std::clamp(carry + starLevel + E[x], 0L, 255L);
      const BYTE pel = gray[v / 2];
      const long e = v - level[pel];
      E[x] = 5 * e / 16;
      E[x - 1] = 3 * e / 16;
      E[x + 1] = e / 16;
      carry = e - (5 * e / 16 + 3 * e / 16 + e / 16);
      const uint32_t got = p.at(x0 + x, y0 + y);
      shades.insert(got);
      ++pels;
      if (got != real[pel] && ++wrong <= 5)
        ADD_FAILURE() << "pel " << x << "," << y << ": " << std::hex << got << " not " << real[pel];
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << pels;
  EXPECT_GT(pels, 2800);         // the disc of radius 30
  EXPECT_GE(shades.size(), 2u);  // a dithered area, not one flat shade
}

// --- golden pictures ------------------------------------------------------------------
// tests/golden/globe-<mode>.png: the client window after the first pass from a fresh start
// on the pinned clock (2001-02-03 04:05:06 UTC, zone UTC), compared by tvxtest::expectGolden.

TEST_F(Pels, GoldenPicturesOfEachLightingModeAndATiltedView) {
  const struct {
    const char *name;
    bool shading, sunlight, space, starlight;
    LONG twilight, viewLat, viewLon;
  } cases[] = {
      {"flat", false, false, false, false, 0, 0, 0},
      {"3d", true, false, false, false, 0, 0, 0},
      {"sun", false, true, false, false, 0, 0, 0},
      {"sun-twilight", false, true, false, false, 18000, 0, 0},
      {"sun-space", false, true, true, false, 0, 0, 0},
      {"sun-starlight", false, true, true, true, 0, 0, 0},
      {"sun-3d", true, true, false, false, 6000, 0, 0},
      {"sun-3d-space", true, true, true, false, 0, 0, 0},
      {"tilted-sun-3d", true, true, false, false, 0, 40000, -20000},
  };
  for (const auto &c : cases) {
    {
      CriticalSection hold;
      Settings &s = CurrentSettings();
      s = Settings{};
      s.gmtOffset = 0;
      s.dayOffset = 0;
      s.shading = c.shading, s.sunlight = c.sunlight, s.space = c.space, s.starlight = c.starlight;
      s.twilight = c.twilight, s.viewLat = c.viewLat, s.viewLon = c.viewLon;
    }
    Restart(201, 201);  // a fresh start for each picture
    ASSERT_TRUE(Draw()) << c.name;
    ASSERT_EQ(D(), 201);
    ASSERT_EQ(VwTestSavePng(0, client_, "C:\\globe.png"), NO_ERROR);
    tvxtest::expectGolden(std::string("globe-") + c.name, root_.host("C:\\globe.png"));
  }
}

}  // namespace
