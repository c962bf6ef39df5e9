// The earth viewer's profile entries: application "Terrion" of the user profile (Settings,
// Position, WinState, Fixed) and TimeZone/Active of the system profile.
#pragma once

#include <string>

#include "tvxdefs.h"

namespace terrion {

inline constexpr const char *kProfileApp = "Terrion";

// What the viewer remembers of its profile entries.
struct ProfileState {
  std::string defaults;  // the default settings as a settings string
  std::string saved;     // the settings after start-up, then after every successful save
  std::string position;  // the last Position string read or written
  std::string winState;  // the last WinState read or written
  // Frame x, y, width, height; calculator x, y; command dialog x, y. The caller fills in
  // the defaults before reading; valid values from the profile replace them.
  LONG pos[8] = {0, 0, 0, 0, 8, 8, 8, 8};
  bool fixed = false;  // a valid calculator base point was read
  LONG fixedLat = 0;
  LONG fixedLon = 0;
};

// Reads the entries at start (before the command-line modes are applied): Position,
// WinState, Fixed, the time zone, then the defaults string and Settings, which are applied
// to the process's settings. Entries are taken only when they hold at least one character
// and fit their read buffer.
void ReadStartupProfile(ProfileState &state);
// After the command-line modes: the current settings become the saved string.
void RememberInitialSettings(ProfileState &state);

// Writes the current settings as "Settings"; on success they become the saved string.
bool SaveSettings(ProfileState &state);

// Frame states for WinState.
enum class FrameState { kRestored, kMinimized, kMaximized };
// Writes WinState when it changed and, unless the frame is minimised or maximised, the
// Position string (from pos) when it changed. A failed write keeps the remembered string,
// so the next save tries again. Returns false when a write failed.
bool SaveWindows(ProfileState &state, FrameState frame, const LONG pos[8]);

// The calculator's base point: written as two decimals, or deleted.
bool WriteFixed(LONG lat, LONG lon);
bool DeleteFixed();

// Writes TimeZone/Active from the dialog's texts and sets the process's zone.
bool WriteTimeZone(const std::string &offsetText, LONG daylightMinutes, const std::string &abbrev);

}  // namespace terrion
