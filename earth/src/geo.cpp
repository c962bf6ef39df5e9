/*
 * Integer geometry for the globe: table-driven trigonometry, conversion between coordinates and
 * pels, great-circle distances, the run-length coded world map and the sun's position. Angles are
 * in millidegrees, and sines and cosines are scaled by 1000. LL2PEL and PEL2LL go opposite ways
 * through the same rotation, but the first takes the view from Geometry() and the second from the
 * settings, so the two must agree for a round trip. GreatCircle builds on LL2PEL, and SUNPOS feeds
 * CurrentUtc into SunAt.
 */
#include "terrion/geo.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tarvex/txsys.h"
#include "terrion/diag.hpp"
#include "terrion/settings.hpp"

namespace terrion {

namespace {

struct Tables {
  LONG sine[901];   // round(1000 sin(i/10 degrees))
  LONG acos[1001];  // round(arccos(i/1000) in millidegrees / 2)
  Tables() {
    const double pi = std::acos(-1.0);
    for (int i = 0; i <= 900; ++i) sine[i] = static_cast<LONG>(std::lround(1000.0 * std::sin(i / 10.0 * pi / 180.0)));
    for (int i = 0; i <= 1000; ++i)
      acos[i] = static_cast<LONG>(std::lround(std::acos(i / 1000.0) * 180000.0 / pi / 2.0));
  }
};

const Tables &T() {
  static const Tables tables;
  return tables;
}

std::atomic<ULONG> gRandom{kRandomSeed};
std::atomic<LONG> gSqrtSeed{kSqrtSeed};
std::atomic<bool> gBadAcosReported{false};

// Floor division and a modulo that is never negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// FloorDiv(-1, 86400) is -1, so Mod gives 86399 where % would give -1.
std::int64_t Mod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

LONG Round32(std::int64_t v) { return static_cast<LONG>(v >= 0 ? (v + 16) / 32 : (v - 16) / 32); }

}  // namespace

// Folds the angle into the table's 0 to 90 degrees. For 210000, t is 2100, less 1800 leaves 300,
// and the result is -sine[300] = -500. The division by 100 drops anything finer than a tenth of a
// degree.
LONG LSIN(LONG angle) {
  const LONG *sine = T().sine;
  LONG t = angle / 100;
  t %= 3600;  // angles past a full turn wrap instead of leaving the table
  if (t < 0) t += 3600;
  if (t > 1800) {
    t -= 1800;
    if (t > 900) t = 1800 - t;
    return -sine[t];
  }
  if (t > 900) t = 1800 - t;
  return sine[t];
}

LONG LCOS(LONG angle) {
  const LONG *sine = T().sine;
  LONG t = angle / 100;
  t %= 3600;
  if (t < 0) t = -t;
  if (t > 1800) t = 3600 - t;
  return t <= 900 ? sine[900 - t] : -sine[t - 900];
}

LONG LACOS(LONG v) {
  const LONG *table = T().acos;
  if (v >= 0 && v <= 1000) return 2 * table[v];
  // Uses arccos(-x) = 180 degrees - arccos(x): -500 gives 2 * (90000 - 30000) = 120000.
  if (v >= -1000 && v < 0) return 2 * (90000 - table[-v]);
  if (!gBadAcosReported.exchange(true)) Diag("Bad value to LACOS: %li\n", static_cast<long>(v));
  return 0;
}

LONG LACOSI(LONG a, LONG b) {
  if (b <= 0) return 0;
  // i is the ratio in whole thousandths and f the hundredths of the next one. 1/3 gives 333 and
  // 33, so the result is 67% of LACOS(333) plus 33% of LACOS(334).
  std::int64_t i = static_cast<std::int64_t>(a) * 1000 / b;
  std::int64_t f = (static_cast<std::int64_t>(a) * 100000 / b) % 100;
  if (i > 1001 || i < -1001) return LACOS(1001);  // out of the table: 0, reported once
  std::int64_t sum = (100 - f) * LACOS(static_cast<LONG>(i));
  if (f != 0) sum += f * LACOS(static_cast<LONG>(i + 1));
  return static_cast<LONG>(sum / 100);
}

LONG LSQRT(LONG a) {
  if (a < 9) return a <= 0 ? 0 : a <= 3 ? 1 : 2;
  LONG seed = gSqrtSeed.load(std::memory_order_relaxed);
  const LONG c = LSQRT(a, seed);
  gSqrtSeed.store(seed, std::memory_order_relaxed);
  return c;
}

ULONG LRAND(ULONG n) {
  // Avoids a modulo by zero; the generator does not advance in this case.
  if (n == 0) return 0;
  ULONG state = gRandom.load(std::memory_order_relaxed);
  NextRandom(state);
  gRandom.store(state, std::memory_order_relaxed);
  return state % n;
}

void SetRandomState(ULONG state) { gRandom.store(state, std::memory_order_relaxed); }
ULONG RandomState() { return gRandom.load(std::memory_order_relaxed); }
void SetSqrtSeed(LONG seed) { gSqrtSeed.store(seed, std::memory_order_relaxed); }
void ResetOneTimeMessages() { gBadAcosReported.store(false); }

GlobeGeometry &Geometry() {
  static GlobeGeometry geometry;
  return geometry;
}

// Returns 1 for a point on the far side and still fills x, y and z. Inside, h points east, f north
// and e towards the viewer; they are divided by 32 and rounded unless exact is set.
int LL2PEL(LONG lon, LONG lat, bool exact, LONG *x, LONG *y, LONG *z) {
  const GlobeGeometry &g = Geometry();
  std::int64_t e = g.viewRadius, f = 0, h = 0;
  if (lat != 0) {
    f = e * LSIN(lat) / 1000;
    e = e * LCOS(lat) / 1000;
  }
  if (lon != g.viewLon) {
    LONG d = lon - g.viewLon;
    h = e * LSIN(d) / 1000;
    e = e * LCOS(d) / 1000;
  }
  // Tilts the globe so that the view centre lands at f = 0. With a radius of 32000 and both point
  // and view at 30 degrees north, f is 16000 and e 27712, which become 0 and 31998. m holds the
  // new f because e still needs the old one.
  if (g.viewLat != 0) {
    std::int64_t c = LCOS(-g.viewLat), s = LSIN(-g.viewLat);
    std::int64_t m = (f * c + e * s) / 1000;
    e = (e * c - f * s) / 1000;
    f = m;
  }
  if (exact) {
    *x = static_cast<LONG>(h);
    *y = static_cast<LONG>(f);
    *z = static_cast<LONG>(e);
  } else {
    *x = Round32(h);
    *y = Round32(f);
    *z = Round32(e);
  }
  return e < 0 ? 1 : 0;
}

int PEL2LL(LONG wx, LONG wy, LONG *lonOut, LONG *latOut) {
  const GlobeGeometry &g = Geometry();
  const LONG D = g.diameter;
  if (D <= 0) return -2;
  std::int64_t x = wx - (g.clientWidth - D) / 2;
  std::int64_t y = wy - (g.clientHeight - D) / 2;
  if (x < 0 || x > D - 1 || y < 0 || y > D - 1) return -1;
  const std::int64_t r = (D - 1) / 2;
  if (r == 0) return -2;  // a one-pel globe has no radius to divide by
  x -= r;
  y -= r;
  // r * (r + 1) instead of r * r also admits pels just outside the exact circle, such as x = r, y
  // = 1.
  const std::int64_t r2 = r * (r + 1);
  if (x * x + y * y > r2) return -2;

  const Settings &s = CurrentSettings();
  const std::int64_t cv = LCOS(s.viewLat), sv = LSIN(s.viewLat);
  const std::int64_t x32 = 32 * x, y32 = 32 * y, R = 32 * r;
  // Depth of the point on the sphere in 32nds of a pel: the factor 1024 leaves the root as 32.
  const std::int64_t z = LSQRT(static_cast<LONG>(1024 * (r2 - x * x - y * y)));
  const std::int64_t t = (sv * z + cv * y32) / 1000;
  const std::int64_t De = (cv * z - sv * y32) / 1000;
  const std::int64_t h = LSQRT(static_cast<LONG>(1024 * r2 - t * t));

  LONG lat;
  // Works from the smaller of h and t, which keeps the arccosine away from arguments near 1, where
  // one table step covers a large angle. The longitude below is chosen the same way.
  if (std::llabs(h) < std::llabs(t)) {
    lat = LACOS(static_cast<LONG>(1000 * h / R));
    if (t < 0) lat = -lat;
  } else {
    lat = 90000 - LACOS(static_cast<LONG>(1000 * t / R));
  }

  LONG lon;
  // At a pole the longitude is undefined, so the point takes the view's.
  if (h == 0) {
    lon = 0;
  } else if (std::llabs(De) < std::llabs(x32)) {
    lon = LACOS(static_cast<LONG>(1000 * De / h));
    if (x32 < 0) lon = -lon;
  } else {
    lon = 90000 - LACOS(static_cast<LONG>(1000 * x32 / h));
    // Behind the axis the angle has to be mirrored: -30000 becomes 210000, which wraps to -150000.
    if (De < 0) {
      lon = 180000 - lon;
      if (lon > 180000) lon -= 360000;
    }
  }
  lon += s.viewLon;
  if (lon > 180000) lon -= 360000;
  if (lon < -180000) lon += 360000;
  *lonOut = lon;
  *latOut = lat;
  return 0;
}

int GreatCircle(LONG lat1, LONG lon1, LONG lat2, LONG lon2, Distance *out) {
  *out = Distance{};
  const std::int64_t R = Geometry().viewRadius;
  if (R <= 0) return -1;
  LONG x1, y1, z1, x2, y2, z2;
  out->farSide1 = LL2PEL(lon1, lat1, true, &x1, &y1, &z1) != 0;
  out->farSide2 = LL2PEL(lon2, lat2, true, &x2, &y2, &z2) != 0;
  const std::int64_t dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
  const std::int64_t q = (dx * dx + dy * dy + dz * dz) / 4;
  LONG half;
  // q is the square of half the chord, R * sin(angle / 2), and half is half the central angle.
  // Past 90 degrees the cosine is used instead, so the ratio given to LACOSI stays below about
  // 0.71.
  if (q < R * R / 2)
    half = 90000 - LACOSI(LSQRT(static_cast<LONG>(q)), static_cast<LONG>(R));
  else
    half = LACOSI(LSQRT(static_cast<LONG>(R * R - q)), static_cast<LONG>(R));
  // Opposite points have a half of 90000, which gives 12430 miles and 20000 km. Adding 9000 rounds
  // to the nearest unit.
  out->miles = static_cast<LONG>((static_cast<std::int64_t>(half) * 2486 + 9000) / 18000);
  out->km = static_cast<LONG>((static_cast<std::int64_t>(half) * 4000 + 9000) / 18000);
  return 0;
}

// --- world map -------------------------------------------------------------------------

namespace {

LONG ReadLong(const BYTE *p) {
  return static_cast<LONG>(static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16 |
                           static_cast<ULONG>(p[3]) << 24);
}

// Sets bits [from, from + n) of a bitmap whose bits run from each byte's top bit down.
void SetBits(BYTE *map, std::size_t from, std::size_t n) {
  // Single bits up to a byte boundary, then whole bytes, then the rest: from 6 and n 12 sets 2
  // bits, 1 byte and 2 bits.
  while (n > 0 && from % 8 != 0) {
    map[from / 8] |= static_cast<BYTE>(0x80u >> (from % 8));
    ++from;
    --n;
  }
  std::memset(map + from / 8, 0xFF, n / 8);
  from += n / 8 * 8;
  n %= 8;
  while (n-- > 0) {
    map[from / 8] |= static_cast<BYTE>(0x80u >> (from % 8));
    ++from;
  }
}

}  // namespace

// The caller owns the returned array and must release it with delete[]. Null means failure, and
// the reason has been printed.
BYTE *UnpackWorldMap(const BYTE *packed, std::size_t size) {
  if (size < 12) {
    DiagPrint("GLOBE map is not expected size\n");
    return nullptr;
  }
  const LONG width = ReadLong(packed), height = ReadLong(packed + 4), planes = ReadLong(packed + 8);
  if (planes > 1) {
    DiagPrint("GLOBE can only handle one LANDMAP plane\n");
    return nullptr;
  }
  if (width % 8 != 0) {
    DiagPrint("GLOBE maps must be a multiple of 8 wide\n");
    return nullptr;
  }
  if (width != kMapWidth || height != kMapHeight) {
    DiagPrint("GLOBE map is not expected size\n");
    return nullptr;
  }
  const std::size_t bytes = static_cast<std::size_t>(height) * ((width + 31) / 32 * 4);
  BYTE *map = new (std::nothrow) BYTE[bytes]();
  if (!map) {
    DiagPrint("No memory for %li bytes of world bitmap -- sorry\n", static_cast<long>(bytes));
    return nullptr;
  }
  Diag("%li bytes allocated for map\n", static_cast<long>(bytes));

  const ULONG start = TxMsCount();
  const std::size_t total = bytes * 8;
  std::size_t bit = 0;
  int value = 0;
  bool ended = false;
  // The bytes are lengths of alternating runs of 0 and 1 bits, starting with 0. A length of 250
  // does not switch the value, so a run of 600 is 250, 250, 100, and one of exactly 250 needs a 0
  // after it. A byte above 250 ends the data; without it the map is rejected.
  for (std::size_t k = 12; k < size; ++k) {
    const unsigned code = packed[k];
    if (code > 250) {
      ended = true;
      break;
    }
    if (code > total - bit) break;  // would run past the bitmap
    if (value) SetBits(map, bit, code);
    bit += code;
    if (code != 250) value ^= 1;
  }
  if (!ended) {
    DiagPrint("GLOBE map data is damaged\n");
    delete[] map;
    return nullptr;
  }
  const ULONG end = TxMsCount();
  if (end < start)
    Diag("Timer wrapped\n");
  else
    Diag("Unpack took %lims\n", static_cast<long>(end - start));
  return map;
}

BYTE *UnpackWorldMap() { return UnpackWorldMap(PackedWorldMap(), PackedWorldMapSize()); }

// --- time and sun ----------------------------------------------------------------------

namespace {

#include "suntables.inc"

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so that the leap day falls at the end of the year and one formula
  // covers the month lengths.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::int64_t kEpoch1990 = 631152000;  // 1990-01-01 00:00 UTC
// This is 365 days and 20925 seconds, so SunAt can reach day 365 and read entry 366 of both
// tables.
constexpr std::int64_t kTropicalYear = 31556925;

}  // namespace

const SHORT *EquationOfTimeTable() { return kEquationOfTime; }
const SHORT *DeclinationTable() { return kDeclination; }

std::int64_t CurrentUtc(LONG timeOffset) {
  DATETIME dt{};
  TxGetDateTime(&dt);
  const std::int64_t wall =
      DaysFromCivil(dt.year, dt.month, dt.day) * 86400 + dt.hours * 3600 + dt.minutes * 60 + dt.seconds;
  return wall - timeOffset;
}

void SunAt(std::int64_t u, LONG *sunLat, LONG *sunLon) {
  // Seconds into the tropical year that started with the tables; times before the epoch
  // count back from the end of the year instead of giving a negative day.
  const std::int64_t y = Mod(u - kEpoch1990, kTropicalYear);
  const std::int64_t day = y / 86400, s = y % 86400;
  const std::int64_t E = kEquationOfTime[day] + s * (kEquationOfTime[day + 1] - kEquationOfTime[day]) / 86400;
  Diag("Interpolated EOT: %li\n", static_cast<long>(E));
  // At 12:00 UTC with E = 0 the sum is 86400, which wraps to 0. The next line makes times before
  // solar noon negative. The sun moves west 360 degrees in 86400 seconds, so an a of 21600 gives
  // longitude -90000.
  std::int64_t a = Mod(E + u + 43200, 86400);
  if (a > 43200) a -= 86400;
  Diag("Seconds since apparent solar noon: %li\n", static_cast<long>(a));
  *sunLon = static_cast<LONG>(a * -1800 / 432);
  *sunLat = static_cast<LONG>(kDeclination[day] + (kDeclination[day + 1] - kDeclination[day]) * s / 86400);
}

bool SUNPOS(LONG timeOffset, LONG *sunLat, LONG *sunLon) {
  // Without a time zone the wall clock cannot be turned into UTC, so the outputs stay unset.
  if (!CurrentSettings().HasTimeZone()) return false;
  SunAt(CurrentUtc(timeOffset), sunLat, sunLon);
  return true;
}

}  // namespace terrion
