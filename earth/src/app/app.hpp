// The earth viewer program: what its window, command and REXX code share.
//
// Threads: the window thread (message loop, menus, dialogs, painting, timers), the drawing
// thread (terrion/render.hpp) and the command thread, which runs the typed commands and the
// macros with the commands they issue, one at a time. Settings words are shared without a
// lock (terrion/settings.hpp); the command buffer is handed over by a message to the command
// thread's queue and an event the command thread posts once it has copied the buffer.
#pragma once

#include <cstddef>
#include <string>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "terrion/profile.hpp"
#include "tvxdefs.h"

namespace terrion::app {

inline constexpr const char *kTitle = "Terrion";
inline constexpr const char *kVersion = "2.02";
inline constexpr std::size_t kMaxCommand = 200;
// The command buffer takes a typed command of kMaxCommand characters and the "macro "
// that the command dialog may put before it.
inline constexpr std::size_t kCommandBuffer = kMaxCommand + 6 + 1;
inline constexpr int kMaxMacroDepth = 10;
inline constexpr ULONG kTimerId = 32766;
inline constexpr ULONG kFastPeriod = 500;

struct App {
  HAB hab = 0;
  HWND frame = 0, client = 0, menu = 0, calc = 0, command = 0, desktop = 0;
  HDC windowDc = 0;
  HPS windowPs = 0;
  LONG screenCx = 0, screenCy = 0, fontResY = 96;
  SWP shellDefault{};
  ProfileState profile;
  HSWITCH switchEntry = 0;

  // Command line.
  std::string startupCommand;
  bool startDesktop = false, startFullScreen = false;

  // Commands.
  char commandBuffer[kCommandBuffer] = {};
  HMQ commandQueue = 0;
  HEV commandTaken = 0;
  TID commandThread = 0;
  volatile bool commandRunning = false;
  volatile bool halt = false;
  volatile bool macroHalt[kMaxMacroDepth + 1] = {};
  bool startupRunning = false;
  bool startupComplete = false;

  // Refresh timer.
  bool refreshPending = false;
  long long nextRefresh = 0;
  bool fastTimer = false;

  bool active = false;
  bool minimized = false;
  LONG clientCx = 0, clientCy = 0;

  // Distance calculator.
  bool tracking = false;
  int points = 0;
  bool fixedBase = false;
  LONG lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
};

App &TheApp();

// startup.cpp
int Run(int argc, char **argv);
// Seconds of the run-time clock.
long long ClockSeconds();
// Stops the macros of the command thread (nothing when it runs none).
void HaltCommandThread();

// commands.cpp
LONG DoCommand(const char *text);
void ReportResult(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ReportCommandError(const char *text);
std::string CurrentCommand();

// client.cpp
MRESULT EXPENTRY ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void CheckMenuItem(USHORT id, bool on);
void EnableMenuItem(USHORT id, bool on);
void SyncMenu();
void SetView(LONG lat, LONG lon);
void SetGridColour(LONG code);
void SetBackColour(LONG code);
void SetLandColour(LONG code);
void SetWaterColour(LONG code);
void SetTwilight(LONG value);
void SetRefresh(LONG seconds);
void SyncGridMenu();
void SetRefreshTimer(bool on, bool fast);
void ShowCalculator(bool on);
void CalcNotOnGlobe();
void FullScreen();
void Square();
void DesktopOn();
void DesktopOff();
void KeepAtBottom();
bool SaveWindowsNow();  // false when a profile write failed
void RestoreWindows();
void FramePosition(LONG pos[8]);

// dialogs.cpp
MRESULT EXPENTRY CalcDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY CommandDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void TimeZoneDialog(ULONG item);
void CalcClick(LONG lat, LONG lon);
void CalcDoubleClick();
void CalcReset();
void CalcPointer(LONG x, LONG y);
void CalcLoadFixed();
// "%li° %02li' N" and the like.
std::string FormatLatLon(LONG value, bool latitude);

// rexxhost.cpp (through rexxbridge.cpp)
long RunMacro(const char *file, const char *arguments);
long Extract(const char *text);

}  // namespace terrion::app
