/*
 * Turns the program's settings into one line of space-separated words and reads such a line back.
 * FormatSettings and ApplySettings must agree on the order of the twelve words, since a word is
 * known only by its place. The overloads without a Settings argument work on the one shared object
 * from CurrentSettings and hold a CriticalSection while they touch it. The remaining functions do
 * similar work for window positions, time zones and fixed coordinates.
 */
#include "terrion/settings.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvex/txthread.h"

namespace terrion {

// Offsets still at kNotSet count as zero. Adding in long long keeps the intermediate sum from
// overflowing LONG: 60 + 60 - 15 gives 105.
LONG Settings::TimeOffset() const {
  long long sum = static_cast<long long>(gmtOffset == kNotSet ? 0 : gmtOffset) +
                  (dayOffset == kNotSet ? 0 : dayOffset) - userOffset;
  return static_cast<LONG>(sum);
}

Settings &CurrentSettings() {
  // Built on the first call and shared by every later one; the reference carries no lock, so
  // callers need to hold a CriticalSection themselves.
  static Settings settings;
  return settings;
}

// Tied to scope, so the section is also left on an early return or exception.
CriticalSection::CriticalSection() { TxEnterCritSec(); }
CriticalSection::~CriticalSection() { TxExitCritSec(); }

// Starlight needs space and space needs sunlight. The order matters: starlight alone first turns
// on space, which then turns on sunlight. Shading is left as it is.
void ApplyLightingRules(Settings &s) {
  if (s.starlight) s.space = true;
  if (s.space) s.sunlight = true;
  if (!s.sunlight) s.space = s.starlight = false;
}

namespace {

// Passing a null pointer to %s is undefined, hence the fallback.
const char *NameOr(LONG code, const char *fallback) {
  const char *name = ColourName(code);
  return name ? name : fallback;
}

}  // namespace

std::string FormatSettings(const Settings &s) {
  char text[200];
  // The literal "+0" fills the third place, so s.reserved is not written out. The bool switches
  // print as 0 or 1 with no gaps, matching the index order that Bit reads.
  std::snprintf(text, sizeof text, "%s %s %s %d%d%d %d%d%d%d%d%d%d%d%d %d%d%d%d %ld %s %s %s %s %s",
                FormatThousandths(s.viewLat).c_str(), FormatThousandths(s.viewLon).c_str(), "+0", s.mouseButton2,
                s.desktop, s.idleDraw,                                                                     //
                s.lat10, s.lat15, s.lat30, s.lon10, s.lon15, s.lon30, s.gridPolar, s.gridTropic, s.lat90,  //
                s.sunlight, s.shading, s.space, s.starlight,                                               //
                static_cast<long>(s.refresh), NameOr(s.backColour, ""), NameOr(s.gridColour, ""),
                FormatThousandths(s.twilight).c_str(), NameOr(s.landColour, ""), NameOr(s.waterColour, ""));
  return text;
}

void FormatSettings(char *buffer, std::size_t size) {
  if (size == 0) return;
  // Declared outside the block so that the text outlives the lock; the copy into the caller's
  // buffer then runs unlocked and is cut to fit, with its terminator.
  std::string text;
  {
    CriticalSection hold;
    text = FormatSettings(CurrentSettings());
  }
  std::snprintf(buffer, size, "%s", text.c_str());
}

namespace {

// An index past the end reads as off, which lets shorter words be parsed without separate length
// checks.
bool Bit(const std::string &field, std::size_t i) { return i < field.size() && field[i] == '1'; }

}  // namespace

// Each word is judged on its own: one that fails its check leaves its setting unchanged, and
// parsing goes on with the next.
void ApplySettings(Settings &s, std::string_view textIn) {
  std::string text(textIn);
  std::string f;

  // 1-3: view latitude, longitude, the reserved angle.
  f = NextWord(text);
  // Angles are in thousandths of a degree, so 90000 is 90 degrees.
  if (LONG v = ParseDecimal(f); v != kNotSet && std::labs(v) <= 90000) s.viewLat = v;
  f = NextWord(text);
  if (LONG v = ParseDecimal(f); v != kNotSet && std::labs(v) <= 180000) s.viewLon = v;
  f = NextWord(text);
  if (LONG v = ParseDecimal(f); v != kNotSet && std::labs(v) <= 180000) s.reserved = v;

  // 4: mouse button 2, desktop, idle drawing.
  f = NextWord(text);
  // A shorter word changes only the switches it contains: "1" sets mouseButton2 and keeps desktop
  // and idleDraw.
  if (!f.empty() && f.size() <= 3) {
    s.mouseButton2 = Bit(f, 0);
    if (f.size() > 1) s.desktop = Bit(f, 1);
    if (f.size() > 2) s.idleDraw = Bit(f, 2);
  }

  // 5: grid switches; the older six-character form lacks 15 and 90 degrees.
  f = NextWord(text);
  if (f.size() == 6) {
    s.lat10 = Bit(f, 0);
    s.lat30 = Bit(f, 1);
    s.lon10 = Bit(f, 2);
    s.lon30 = Bit(f, 3);
    s.gridPolar = Bit(f, 4);
    s.gridTropic = Bit(f, 5);
    // Ten degrees wins over thirty in this form: "111100" leaves only lat10 and lon10 on among
    // these four.
    if (s.lat10) s.lat30 = false;
    if (s.lon10) s.lon30 = false;
  } else if (f.size() >= 8) {
    s.lat10 = Bit(f, 0);
    s.lat15 = Bit(f, 1);
    s.lat30 = Bit(f, 2);
    s.lon10 = Bit(f, 3);
    s.lon15 = Bit(f, 4);
    s.lon30 = Bit(f, 5);
    s.gridPolar = Bit(f, 6);
    s.gridTropic = Bit(f, 7);
    // An eight-character word has no index 8, so lat90 is switched off.
    s.lat90 = Bit(f, 8);
  }

  // 6: lighting.
  f = NextWord(text);
  if (f.size() >= 2 && f.size() <= 4) {
    s.sunlight = Bit(f, 0);
    s.shading = Bit(f, 1);
    s.space = Bit(f, 2);
    s.starlight = Bit(f, 3);
    // Makes the four switches consistent after reading: "0001" ends up as 1011.
    ApplyLightingRules(s);
  }

  // 7: refresh seconds ("no delay" is kept as one second).
  f = NextWord(text);
  if (LONG v = ParseInteger(f); v != kNotSet && v >= 0 && v <= 86400) s.refresh = v > 0 ? v : 1;

  // 8: background; the older form is a gray percentage.
  f = NextWord(text);
  // A number is tried before a colour name. For example, 9 gives black, 69 gray, 70 pale gray and
  // 90 white.
  if (LONG v = ParseInteger(f); v != kNotSet && v >= 0 && v <= 100) {
    s.backColour = v < 10 ? kBlack : v < 70 ? kGray : v < 90 ? kPaleGray : kWhite;
  } else if (LONG c = COLWORD(f.c_str(), kClassBackground); c != kNotSet) {
    s.backColour = c;
  }

  // 9: grid colour; the older form is a hue letter and a percentage.
  f = NextWord(text);
  // The empty check comes first because substr(1) on an empty view throws. With the letter
  // dropped, "R100" yields 100; a percentage not in the table, such as "R75", keeps the old
  // colour.
  if (LONG v = f.empty() ? kNotSet : ParseInteger(std::string_view(f).substr(1)); v != kNotSet && v >= 0 && v <= 100) {
    static const struct {
      const char *word;
      LONG code;
    } kOld[] = {{"R100", kRed},    {"R50", kDarkRed}, {"C100", kCyan}, {"C50", kDarkCyan},
                {"Y100", kYellow}, {"Y50", kBrown},   {"M100", kPink}, {"M50", kPurple}};
    for (const auto &o : kOld)
      if (SameWord(f, o.word)) s.gridColour = o.code;
  } else if (LONG c = COLWORD(f.c_str(), kClassDrawing); c != kNotSet) {
    s.gridColour = c;
  }

  // 10: twilight.
  f = NextWord(text);
  if (LONG v = ParseDecimal(f); v != kNotSet && std::labs(v) <= 90000) s.twilight = v;

  // 11, 12: land and water.
  f = NextWord(text);
  if (LONG c = COLWORD(f.c_str(), kClassLandWater); c != kNotSet) s.landColour = c;
  f = NextWord(text);
  if (LONG c = COLWORD(f.c_str(), kClassLandWater); c != kNotSet) s.waterColour = c;
}

void ApplySettings(std::string_view text) {
  // Held for the whole parse, so no other holder of the section sees a half-applied line.
  CriticalSection hold;
  ApplySettings(CurrentSettings(), text);
}

void ParsePosition(std::string_view textIn, LONG pos[8]) {
  std::string text(textIn);
  for (int i = 0; i < 8; ++i) {
    LONG v = ParseInteger(NextWord(text));
    // A rejected word still uses up its place and leaves pos[i] alone, so the caller should fill
    // pos beforehand. Accepted values run from -31999 to 31999.
    if (v != kNotSet && std::labs(v) < 32000) pos[i] = v;
  }
}

std::string FormatPosition(const LONG pos[8]) {
  char text[100];
  std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d", pos[0], pos[1], pos[2], pos[3], pos[4], pos[5], pos[6],
                pos[7]);
  return text;
}

bool ParseTimeZone(std::string_view textIn, TimeZone &zone) {
  std::string text(textIn);
  LONG gmt = ParseTime(NextWord(text));
  LONG day = ParseTime(NextWord(text));
  std::string abbrev = NextWord(text);
  // All three words are checked before zone is written, so a failure leaves it untouched.
  if (gmt == kNotSet || day == kNotSet || abbrev.size() < 3 || abbrev.size() > 4) return false;
  zone.gmtOffset = gmt;
  zone.dayOffset = day;
  zone.abbrev = abbrev;
  return true;
}

std::string FormatTimeZone(std::string_view offsetText, LONG daylightMinutes, std::string_view abbrev) {
  char text[80];
  // The views need not end in a null, so their lengths are passed as precisions. The sign comes
  // from the hours and labs strips it from the minutes: -90 prints as -1:30.
  std::snprintf(text, sizeof text, "%.*s %+ld:%02ld %.*s", static_cast<int>(offsetText.size()), offsetText.data(),
                static_cast<long>(daylightMinutes / 60), static_cast<long>(std::labs(daylightMinutes % 60)),
                static_cast<int>(abbrev.size()), abbrev.data());
  return text;
}

bool ParseFixed(std::string_view textIn, LONG &lat, LONG &lon) {
  std::string text(textIn);
  LONG a = ParseDecimal(NextWord(text));
  LONG b = ParseDecimal(NextWord(text));
  // Both values must pass before either output is set.
  if (a == kNotSet || b == kNotSet || std::labs(a) > 90000 || std::labs(b) > 180000) return false;
  lat = a;
  lon = b;
  return true;
}

}  // namespace terrion
