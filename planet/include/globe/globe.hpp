// The fractal planet viewer: the settings-and-flags record that the window thread and the
// worker thread share, the client window's private messages, and the program's pieces.
//
// Sharing rules. The window thread (window procedure and options dialog) sets the seven
// request flags; the worker tests and clears them; only the options dialog sets and clears
// pauseRequest. After raising flags (and after the commit lowers pauseRequest) the window
// thread posts hevRequest (WakeGlobeWorker), so the worker sleeps on it while it has nothing
// to do: the worker resets it before it tests the flags, then waits, so that no request
// raised in between is missed. The settings are written only by ReadGlobeOptions (before the
// worker exists) and by the options dialog's commit, which holds hmtxCommit while it copies;
// the worker holds the same lock while it looks for a pause, clears interruptRequest and
// optionsChanged and takes its own copy of the settings for the pass (TakeGlobeSettings).
// Both semaphores are made before the worker starts and closed after it has ended.
#pragma once

#include <atomic>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"

// Private messages of the client window.
constexpr ULONG UM_SETDONEFLAG = WM_USER + 1;  // mp1: address of the message loop's done flag
constexpr ULONG UM_STARTWORKER = WM_USER + 2;
constexpr ULONG UM_WORKERDONE = WM_USER + 3;
constexpr ULONG UM_CALCMEMORY = WM_USER + 4;  // the options dialog to itself
// From the worker: mp1 = the frame number to show in the status item as "Frame #%2d",
// 0 to empty it. The window thread formats the text itself, so nothing the worker owns
// travels with the message.
constexpr ULONG UM_FRAMENUMBER = WM_USER + 5;

// When a new planet comes (GlobeSettings::generateMode). The profile entry keeps the number.
enum GenerateMode : SHORT {
  kGenerateOnce = 1,     // once: again only when the depth changes
  kGenerateOnClick = 2,  // on every left click in the window
  kGenerateTimed = 3,    // every generateSeconds
};

// The eleven stored settings (with msPerFrame, which follows from two of them). The
// defaults are those of a first start.
struct GlobeSettings {
  SHORT recursionDepth = 4;               // 1..10; n = 2 to this power
  SHORT generateMode = kGenerateOnClick;  // a GenerateMode
  SHORT generateSeconds = 180;            // 1..3600
  BOOL rotate = FALSE;
  SHORT frameCount = 36;      // 4..36 frames per revolution
  LONG msPerFrame = 83;       // rotationSeconds * 1000 / frameCount
  SHORT rotationSeconds = 3;  // 0..3600
  BOOL offscreenOnly = FALSE;
  BOOL northInset = TRUE;
  SHORT northSize = 30;  // 10..40 % of the globe radius
  BOOL southInset = FALSE;
  SHORT southSize = 30;

  bool operator==(const GlobeSettings &) const = default;
};

// The ranges the options dialog allows; the profile reader applies them too.
struct SettingRange {
  LONG lower, upper;
};
constexpr SettingRange kDepthRange{1, 10};
constexpr SettingRange kModeRange{kGenerateOnce, kGenerateTimed};
constexpr SettingRange kGenerateSecondsRange{1, 3600};
constexpr SettingRange kFrameCountRange{4, 36};
constexpr SettingRange kRotationSecondsRange{0, 3600};
constexpr SettingRange kInsetSizeRange{10, 40};
constexpr SettingRange kSwitchRange{0, 1};

// The pause after each played frame.
inline LONG MsPerFrame(SHORT rotationSeconds, SHORT frameCount) {
  return frameCount > 0 ? static_cast<LONG>(rotationSeconds) * 1000 / frameCount : 0;
}

using GlobeFlag = std::atomic<BOOL>;

// The one record of the program: the window thread's settings store, the creation data of
// both dialogs and the worker thread's argument.
struct GlobeOptions {
  USHORT cb = sizeof(GlobeOptions);
  HWND hwndClient = 0;
  GlobeFlag quitRequest{FALSE};       // the window is closing; the worker ends
  GlobeFlag pauseRequest{FALSE};      // the options dialog is copying values in
  GlobeFlag interruptRequest{FALSE};  // generation and rendering stop at their next check
  GlobeFlag optionsChanged{FALSE};    // the options dialog committed new values
  GlobeFlag clickRequest{FALSE};      // left click while generateMode is kGenerateOnClick
  GlobeFlag sizeChanged{FALSE};       // the client window changed size
  GlobeFlag repaintRequest{FALSE};    // the client window was repainted
  GlobeSettings settings;
  HMTX hmtxCommit = 0;  // see the sharing rules above
  HEV hevRequest = 0;   // posted when a request was raised or a pause ended
  // The worker's waits for a request so far (the tests read it: an idle worker waits once).
  std::atomic<ULONG> requestWaits{0};
};

// The program's record (a single global, as both threads and both dialogs reach it).
extern GlobeOptions g_globeOptions;

// Frame window position and size in pels, as stored in the profile.
struct GlobeFrameRect {
  LONG x = 0, y = 0, cx = 0, cy = 0;
};

// Profile entry "Fractera"/"Options": fifteen "%d" values joined by "|".
constexpr const char *kProfileApp = "Fractera";
constexpr const char *kProfileKey = "Options";
constexpr ULONG kProfileBufferSize = 256;

// Takes the stored values of an entry: each value outside its range, not a number or
// missing keeps what the record holds; the frame rectangle is taken only when all four of
// its values are numbers and the size is not empty. msPerFrame is computed again.
void ParseGlobeOptions(const char *text, GlobeSettings &settings, GlobeFrameRect &frame);
// The entry's text for the settings and frame rectangle (at most 255 characters).
void FormatGlobeOptions(const GlobeSettings &settings, const GlobeFrameRect &frame, char *buffer, ULONG cb);
// Reads and writes the user profile's entry.
void ReadGlobeOptions(GlobeOptions &options, GlobeFrameRect &frame);
BOOL WriteGlobeOptions(const GlobeOptions &options, const GlobeFrameRect &frame);

// The options dialog's commit (window thread) and the worker's pause and clear steps.
void CommitGlobeSettings(GlobeOptions &options, const GlobeSettings &settings);
GlobeSettings TakeGlobeSettings(GlobeOptions &options);
// The window thread, after raising request flags: wakes the worker.
void WakeGlobeWorker(GlobeOptions &options);
// The worker: sleeps until interruptRequest is raised or ms have passed (SEM_INDEFINITE_WAIT:
// no limit); a wake for anything else sleeps on. Returns at once when interruptRequest is set.
void AwaitGlobeRequest(GlobeOptions &options, ULONG ms);

// Window procedure of "GlobeWndClass", the About box and the options dialog.
MRESULT EXPENTRY GlobeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY OptionsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The worker thread (argument: the address of the record).
void GlobeWorker(PVOID arg);

// The program's entry, in steps that the tests can also take one by one:
// registers the class and makes the (hidden) frame with its client, 0 on failure;
HWND CreateGlobeFrame(HAB hab, HWND *phwndClient);
// posts the done flag's address and the worker's start to the client, then shows the frame;
void StartGlobe(HWND hwndFrame, HWND hwndClient, BOOL *pfDone);
// the whole program: exit code 0 in every case.
int GlobeMain();
