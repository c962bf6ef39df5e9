/*
 * Loads stored profile entries into ProfileState and the current settings at startup, and writes
 * new values back later. ReadStartupProfile comes first: the window state and position texts it
 * remembers are what SaveWindows compares against to skip needless writes. A save updates the
 * remembered text only after its write succeeds, so a failed one is not mistaken for stored. The
 * time zone lives in the system profile, the other entries in the user profile.
 */
#include "terrion/profile.hpp"

#include <cstdlib>
#include <vector>

#include "tarvex/vp.h"
#include "terrion/diag.hpp"
#include "terrion/settings.hpp"

namespace terrion {

namespace {

// The entry's text when it holds at least one character and fits max characters.
bool QueryEntry(HINI hini, const char *app, const char *key, std::size_t max, std::string &out) {
  ULONG size = 0;
  if (!VpQueryProfileSize(hini, app, key, &size)) return false;
  // Sizes count the closing zero, so with max 60 a size from 2 to 61 passes. A longer entry is
  // ignored, not cut.
  if (size < 2 || size > max + 1) return false;
  std::vector<char> buffer(max + 1);
  if (VpQueryProfileString(hini, app, key, nullptr, buffer.data(), static_cast<ULONG>(buffer.size())) < 2) return false;
  out.assign(buffer.data());
  // The copy ends at the first zero byte, so it can still be empty here.
  return !out.empty();
}

}  // namespace

void ReadStartupProfile(ProfileState &state) {
  std::string text;
  if (QueryEntry(HINI_USERPROFILE, kProfileApp, "Position", 60, text)) {
    ParsePosition(text, state.pos);
    state.position = text;
  }
  if (QueryEntry(HINI_USERPROFILE, kProfileApp, "WinState", 7, text)) state.winState = text;
  if (QueryEntry(HINI_USERPROFILE, kProfileApp, "Fixed", 60, text)) {
    LONG lat, lon;
    // An entry that does not parse leaves the fixed fields as they were.
    if (ParseFixed(text, lat, lon)) {
      state.fixed = true;
      state.fixedLat = lat;
      state.fixedLon = lon;
    }
  }

  if (QueryEntry(HINI_SYSTEMPROFILE, "TimeZone", "Active", 23, text)) {
    TimeZone zone;
    if (!ParseTimeZone(text, zone)) {
      DiagPrint("Invalid TimeZone.Active in TVXSYS.INI\n");
    } else {
      {
        // Held for all three fields together, so that a thread reading under the same section
        // never sees half of a new zone.
        CriticalSection hold;
        Settings &s = CurrentSettings();
        s.gmtOffset = zone.gmtOffset;
        s.dayOffset = zone.dayOffset;
        s.zoneAbbrev = zone.abbrev;
      }
      Diag("Got %li %li '%s' from TVXSYS.INI\n", static_cast<long>(zone.gmtOffset), static_cast<long>(zone.dayOffset),
           zone.abbrev.c_str());
    }
  } else {
    Diag("No TimeZone in TVXSYS.INI\n");
  }

  // Built from fresh Settings, so the zone just stored does not get into the defaults.
  state.defaults = FormatSettings(Settings{});
  Diag("Default settings: %s\n", state.defaults.c_str());
  if (QueryEntry(HINI_USERPROFILE, kProfileApp, "Settings", 200, text)) ApplySettings(text);
}

void RememberInitialSettings(ProfileState &state) {
  char text[200];
  FormatSettings(text, sizeof text);
  state.saved = text;
  Diag("Initial settings: %s\n", text);
}

bool SaveSettings(ProfileState &state) {
  char text[200];
  FormatSettings(text, sizeof text);
  if (!VpWriteProfileString(HINI_USERPROFILE, kProfileApp, "Settings", text)) return false;
  Diag("Set string '%s' saved\n", text);
  state.saved = text;
  return true;
}

bool SaveWindows(ProfileState &state, FrameState frame, const LONG pos[8]) {
  bool ok = true;
  const char *winState = frame == FrameState::kMinimized ? "MIN" : frame == FrameState::kMaximized ? "MAX" : "RESTORE";
  if (state.winState != winState) {
    if (VpWriteProfileString(HINI_USERPROFILE, kProfileApp, "WinState", winState)) {
      Diag("Window State string '%s' saved\n", winState);
      state.winState = winState;
    } else {
      // The failure is only noted, so that the position below is still tried.
      ok = false;
    }
  }
  // A minimized or maximized frame leaves the last restored position in the profile.
  if (frame != FrameState::kRestored) {
    Diag("Max/min: position not saved\n");
    return ok;
  }
  const std::string position = FormatPosition(pos);
  if (position == state.position) return ok;
  if (!VpWriteProfileString(HINI_USERPROFILE, kProfileApp, "Position", position.c_str())) return false;
  Diag("Position string '%s' saved\n", position.c_str());
  state.position = position;
  return ok;
}

// Latitude comes first: 51500 and -250 are written as "51.5 -0.25", the entry ReadStartupProfile
// looks for.
bool WriteFixed(LONG lat, LONG lon) {
  const std::string text = FormatThousandths(lat) + " " + FormatThousandths(lon);
  Diag("Writing fixed, '%s' to .INI\n", text.c_str());
  return VpWriteProfileString(HINI_USERPROFILE, kProfileApp, "Fixed", text.c_str()) != FALSE;
}

bool DeleteFixed() { return VpWriteProfileString(HINI_USERPROFILE, kProfileApp, "Fixed", nullptr) != FALSE; }

// False has two meanings: with an offset that does not parse nothing changes, but after a failed
// write the current settings still take the new zone.
bool WriteTimeZone(const std::string &offsetText, LONG daylightMinutes, const std::string &abbrevIn) {
  const LONG offset = ParseTime(offsetText);
  if (offset == kNotSet) return false;
  std::string abbrev = abbrevIn.substr(0, 4);
  // 3 or 4 characters, and no blank (the entry is read back word by word).
  if (abbrev.size() < 3 || abbrev.find(' ') != std::string::npos) {
    abbrev = "???";
  } else {
    for (char &c : abbrev)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const std::string text = FormatTimeZone(offsetText, daylightMinutes, abbrev);
  Diag("New timezone: %s\n", text.c_str());
  const bool written = VpWriteProfileString(HINI_SYSTEMPROFILE, "TimeZone", "Active", text.c_str()) != FALSE;
  CriticalSection hold;
  Settings &s = CurrentSettings();
  // In seconds, like the offset: 60 minutes become 3600.
  s.dayOffset = daylightMinutes * 60;
  s.gmtOffset = offset;
  s.zoneAbbrev = abbrev;
  return written;
}

}  // namespace terrion
