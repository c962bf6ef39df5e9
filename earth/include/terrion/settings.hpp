// The earth viewer's process-wide settings and the profile entries that keep them.
#pragma once

#include <string>
#include <string_view>

#include "terrion/colours.hpp"
#include "terrion/parse.hpp"
#include "tvxdefs.h"

namespace terrion {

struct Settings {
  // View centre, millidegrees.
  LONG viewLat = 0;
  LONG viewLon = 0;
  LONG reserved = 0;  // third field of the settings string: read and kept, never used

  bool mouseButton2 = true;  // "Allow mouse button 2"
  bool desktop = false;
  bool idleDraw = true;

  // Grid: parallels every 10, 15, 30, 90 degrees; meridians every 10, 15, 30 degrees.
  bool lat10 = false, lat15 = false, lat30 = true, lat90 = false;
  bool lon10 = false, lon15 = false, lon30 = true;
  bool gridPolar = true;
  bool gridTropic = true;

  // Lighting (kept consistent by ApplyLightingRules).
  bool sunlight = false;
  bool shading = false;
  bool space = false;
  bool starlight = false;

  LONG refresh = 300;  // seconds, 1 ... 86400
  LONG backColour = kGray;
  LONG gridColour = kDarkRed;
  LONG twilight = 0;  // millidegrees
  LONG landColour = kGreen;
  LONG waterColour = kBlue;

  bool markers = true;
  bool labels = true;
  bool clocks = true;
  bool clockCivil = false;
  bool clockDay = true;
  char marker = '+';  // blank for OFF
  bool errorBox = true;
  bool showDraw = true;
  bool diag = false;
  bool diagMsg = false;
  bool test = false;
  LONG margin = 0;      // thousandths of a percent, 0 ... 49999
  LONG userOffset = 0;  // seconds
  LONG drawColour = kWhite;
  LONG currentFont = 0;  // 1-based index into the fonts list; 0 = none
  std::string title = "Terrion";

  // Time zone: GMT offset (seconds east of Greenwich), daylight offset (seconds).
  LONG gmtOffset = kNotSet;
  LONG dayOffset = kNotSet;
  std::string zoneAbbrev = "???";

  bool calculatorShown = false;

  bool operator==(const Settings &) const = default;
  bool HasTimeZone() const { return gmtOffset != kNotSet; }
  // GMT offset + daylight offset - USEROFFSET: what the wall clock is ahead of UTC.
  LONG TimeOffset() const;
};

// The settings of the process. Fields are single words read and written without a lock;
// the view centre, the time zone and whole settings strings change inside the process's
// critical section (which is also where the drawing thread takes its snapshot).
Settings &CurrentSettings();

// Holds the process-wide critical section for its lifetime (nests per thread).
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection &) = delete;
  CriticalSection &operator=(const CriticalSection &) = delete;
};

// STARLIGHT on implies SPACE on; SPACE on implies SUNLIGHT on; SUNLIGHT off implies SPACE
// and STARLIGHT off.
void ApplyLightingRules(Settings &s);

// The settings string, e.g. "0 0 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE".
std::string FormatSettings(const Settings &s);
// The same for the process's settings into buffer (size bytes, always terminated).
void FormatSettings(char *buffer, std::size_t size);

// Reads a settings string, current or older form; a field that is missing, does not
// parse or is out of range leaves its setting unchanged.
void ApplySettings(Settings &s, std::string_view text);
// The same on the process's settings, inside the critical section.
void ApplySettings(std::string_view text);

// Takes up to eight integers from a Position string into pos; each is taken only when it
// parses and its size is below 32000, else pos keeps its value.
void ParsePosition(std::string_view text, LONG pos[8]);
std::string FormatPosition(const LONG pos[8]);

// System profile TimeZone/Active: "<offset as typed> <+h:mm daylight> <abbreviation>",
// e.g. "-5:00 +1:00 EDT".
struct TimeZone {
  LONG gmtOffset = kNotSet;  // seconds
  LONG dayOffset = kNotSet;  // seconds
  std::string abbrev;
};
// The entry's three words: two times (ParseTime) and an abbreviation of 3 or 4
// characters. False when any is invalid.
bool ParseTimeZone(std::string_view text, TimeZone &zone);
// offsetText is the GMT offset as the user typed it; daylight in minutes.
std::string FormatTimeZone(std::string_view offsetText, LONG daylightMinutes, std::string_view abbrev);

// Calculator base point "Fixed": two decimals (latitude, longitude).
bool ParseFixed(std::string_view text, LONG &lat, LONG &lon);

}  // namespace terrion
