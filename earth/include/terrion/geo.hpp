// The earth viewer's geometry, all in integers: table trigonometry, the integer square
// root and random numbers of the dithering, the projections between latitude/longitude
// and the globe's pels, the great-circle distance and the sun's position.
//
// Angles are millidegrees (latitude north positive, longitude east positive),
// trigonometric values thousandths, globe coordinates pels or 1/32 pel.
#pragma once

#include <cstdint>

#include "tvxdefs.h"

namespace terrion {

// Sine and cosine of an angle in -360000 ... 360000 (tenths of a degree, truncated).
LONG LSIN(LONG angle);
LONG LCOS(LONG angle);
// Arc cosine of -1000 ... 1000 thousandths: 0 ... 180000. Any other value gives 0 and, the
// first time in the program's life, a DIAG message.
LONG LACOS(LONG value);
// Arc cosine of a/b (0 <= a <= b), interpolated between the table's steps. A divisor of 0
// or less gives 0.
LONG LACOSI(LONG a, LONG b);
// Integer square root by Newton's iteration from the previous result; may be one off.
LONG LSQRT(LONG value);
// Next pseudo-random number, 0 ... n-1 (0 for n = 0).
ULONG LRAND(ULONG n);
// One step of LRAND's generator on a state the caller keeps: the new state (LRAND(n) is the
// new state modulo n). A caller drawing many numbers takes RandomState(), steps it and
// puts it back with SetRandomState.
inline ULONG NextRandom(ULONG &state) { return state = state * 1664525u + 1u; }

// The generator's state (first value 621476127) and the square root's seed (first 300).
inline constexpr ULONG kRandomSeed = 621476127u;
inline constexpr LONG kSqrtSeed = 300;
void SetRandomState(ULONG state);
ULONG RandomState();
void SetSqrtSeed(LONG seed);
// Lets the one-time LACOS message be written again (for tests).
void ResetOneTimeMessages();

// The same iteration from a seed the caller keeps (and that gets the result): a caller
// that takes roots of several slowly changing quantities keeps a seed for each.
inline LONG LSQRT(LONG a, LONG &seed) {
  if (a < 9) return a <= 0 ? 0 : a <= 3 ? 1 : 2;
  LONG c = seed > 0 ? seed : kSqrtSeed;
  for (int k = 0; k < 64; ++k) {
    const LONG next = static_cast<LONG>((static_cast<ULONG>(c) + static_cast<ULONG>(a / c)) / 2);
    const LONG diff = next - c;
    c = next;
    if (diff > -2 && diff < 2) break;
  }
  seed = c;
  return c;
}

// The globe that the renderer keeps; read by LL2PEL and PEL2LL.
struct GlobeGeometry {
  LONG diameter = 0;     // D, odd; 0 while no globe can be drawn
  LONG clientWidth = 0;  // client window size, pels
  LONG clientHeight = 0;
  LONG viewRadius = 0;  // 32 * r: the radius LL2PEL uses, 1/32 pel
  LONG viewLat = 0;     // the view centre the last new geometry took over
  LONG viewLon = 0;
};
GlobeGeometry &Geometry();

// View coordinates of a point (x right, y up, z towards the viewer), in 1/32 pel when
// exact, else rounded to pels. Returns 1 when the point is on the far side, else 0.
int LL2PEL(LONG lon, LONG lat, bool exact, LONG *x, LONG *y, LONG *z);
// Latitude and longitude of a window pel, by the view centre of the settings. Returns 0
// on the globe, -1 outside the globe's square, -2 outside its circle or without a globe.
int PEL2LL(LONG wx, LONG wy, LONG *lon, LONG *lat);

// Great-circle distance by the globe's exact view coordinates (an earth of 40,000 km or
// 24,860 miles round). Returns 0; -1 without a globe radius (km and miles are then 0).
// farSide tells which points LL2PEL put on the far side (the computation goes on).
struct Distance {
  LONG km = 0;
  LONG miles = 0;
  bool farSide1 = false;
  bool farSide2 = false;
};
int GreatCircle(LONG lat1, LONG lon1, LONG lat2, LONG lon2, Distance *out);

// --- world map -------------------------------------------------------------------------

inline constexpr int kMapWidth = 1800;
inline constexpr int kMapHeight = 900;
inline constexpr int kMapRowBytes = 228;
inline constexpr int kMapBytes = kMapHeight * kMapRowBytes;  // 205,200

// The built-in packed map: a header of width, height and planes (signed 32-bit each),
// then the run-length stream.
const BYTE *PackedWorldMap();
std::size_t PackedWorldMapSize();

// Unpacks a packed map (header and stream) into a new bitmap of kMapBytes, row 0 at the
// south pole; nullptr on failure (with a diagnostic). A stream that would overrun the
// bitmap, or that ends without its end code, is refused.
BYTE *UnpackWorldMap(const BYTE *packed, std::size_t size);
// The built-in map. The caller owns the result (delete[]).
BYTE *UnpackWorldMap();
// Whether the map shows land at a latitude and longitude (water outside the map's range).
inline bool IsLand(const BYTE *map, LONG lat, LONG lon) {
  if (lat < -90000 || lat > 90000 || lon < -180000 || lon > 180000) return false;
  // Non-negative from here: unsigned arithmetic gives the same cells with less work.
  const ULONG column = static_cast<ULONG>(lon + 180000) * 1799u / 360000u;
  const ULONG row = static_cast<ULONG>(lat + 90000) * 899u / 180000u;
  return (map[row * kMapRowBytes + column / 8] & (0x80u >> (column % 8))) != 0;
}

// --- time and sun ----------------------------------------------------------------------

// The platform clock's wall-clock reading as seconds since 1970 (no zone applied) less
// the time offset (GMT offset + daylight offset - USEROFFSET): UTC by the program's zone.
std::int64_t CurrentUtc(LONG timeOffset);
// Sun latitude and longitude at a UTC time, from the tables.
void SunAt(std::int64_t utc, LONG *sunLat, LONG *sunLon);
// Sun position now; outputs untouched and false when the GMT offset is not set.
bool SUNPOS(LONG timeOffset, LONG *sunLat, LONG *sunLon);

// The tables: equation of time (seconds, apparent minus mean solar time) and declination
// (millidegrees) at 00:00 UTC of days 0 ... 366 from 1990-01-01.
inline constexpr int kSunDays = 367;
const SHORT *EquationOfTimeTable();
const SHORT *DeclinationTable();

}  // namespace terrion
