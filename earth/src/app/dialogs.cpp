// The three dialogs: the distance calculator, the command dialog with its history, and the
// time-zone dialog.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

#include "app.hpp"
#include "terrion/diag.hpp"
#include "terrion/geo.hpp"
#include "terrion/ids.h"
#include "terrion/messages.hpp"
#include "terrion/parse.hpp"
#include "terrion/render.hpp"
#include "terrion/settings.hpp"

namespace terrion::app {

namespace {

// --- distance calculator --------------------------------------------------------------------

void SetText(HWND dlg, ULONG id, const std::string &text) { VwSetDlgItemText(dlg, id, text.c_str()); }

// Slot 0 writes the first point's two fields, any other slot the second's. This changes text only;
// the callers keep the coordinates in App themselves.
void ShowPoint(int slot, LONG lat, LONG lon) {
  const HWND dlg = TheApp().calc;
  SetText(dlg, slot == 0 ? IDC_P1LAT : IDC_P2LAT, FormatLatLon(lat, true));
  SetText(dlg, slot == 0 ? IDC_P1LON : IDC_P2LON, FormatLatLon(lon, false));
}

// IDC_APART is cleared with the numbers because CalcClick writes that label along with each
// result.
void ClearDistance() {
  const HWND dlg = TheApp().calc;
  for (ULONG id : {IDC_APART, IDC_KM, IDC_MILES}) SetText(dlg, id, "");
}

// --- command dialog ---------------------------------------------------------------------------

// Entered commands, newest first, and the cursor into them.
std::list<std::string> g_history;
// Stays end() until the first command is entered. AddHistory may erase the entry it points to, so
// it is set again there.
std::list<std::string>::iterator g_cursor = g_history.end();

// Posted, not called directly, so that the focus moves after the message now being handled is
// finished.
void FocusEntry(HWND dlg) { VwPostMsg(dlg, UM_FOCUSENTRY, nullptr, nullptr); }

// Entries that SameWord matches are erased first, so a repeated command moves to the front instead
// of appearing twice.
void AddHistory(const std::string &text) {
  for (auto it = g_history.begin(); it != g_history.end();) {
    if (SameWord(*it, text))
      it = g_history.erase(it);
    else
      ++it;
  }
  g_history.push_front(text);
  g_cursor = g_history.begin();
}

// Hands the entry to the command thread through app.commandBuffer. The buffer must be complete
// before UM_RUNCOMMAND is posted, and the entry and OK stay disabled until UM_COMMANDDONE, so a
// second OK cannot overwrite it meanwhile.
void CommandOk(HWND dlg) {
  App &app = TheApp();
  char entry[kMaxCommand + 1] = {};
  VwQueryDlgItemText(dlg, IDC_ENTRY, sizeof entry, entry);
  const std::string text(entry);
  AddHistory(text);
  std::snprintf(app.commandBuffer, sizeof app.commandBuffer, "%s", text.c_str());
  // With the macro box checked, the first word is tried as a macro file with the extension trn.
  // For "tour 5" the file is looked up from "tour"; if it opens, the buffer becomes "macro tour
  // 5", otherwise the text runs as a plain command.
  if (VwQueryButtonCheckstate(dlg, IDC_MACROS)) {
    std::string rest = text;
    std::string name = NextWord(rest);
    AddExtension(name, "trn");
    HFILE file = 0;
    ULONG action = 0;
    if (!name.empty() &&
        TxOpen(name.c_str(), &file, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
               OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE) == NO_ERROR) {
      // The open only tests that the file exists and can be read, so the handle is released at
      // once.
      TxClose(file);
      // The buffer has room for "macro " and the longest entry.
      std::snprintf(app.commandBuffer, sizeof app.commandBuffer, "macro %s", text.c_str());
    }
  }
  VwEnableControl(dlg, DID_OK, FALSE);
  VwEnableControl(dlg, IDC_ENTRY, FALSE);
  VwSetDlgItemText(dlg, IDC_STATUS, "Running command...");
  FocusEntry(dlg);
  VwPostMsg(app.client, UM_RUNCOMMAND, nullptr, nullptr);
}

// Up shows the entry at the cursor and then moves the cursor one older. With c, b, a in the list,
// newest first, three presses after a new command show c, b, a and the fourth starts again at c.
void HistoryKey(HWND dlg, bool up) {
  if (g_history.empty()) return;
  if (!up) {
    // Down: the next newer entry, from the newest round to the oldest.
    if (g_cursor == g_history.begin() || g_cursor == g_history.end())
      g_cursor = std::prev(g_history.end());
    else
      --g_cursor;
  }
  if (g_cursor == g_history.end()) g_cursor = g_history.begin();
  VwSetDlgItemText(dlg, IDC_ENTRY, g_cursor->c_str());
  if (up) {
    ++g_cursor;
    if (g_cursor == g_history.end()) g_cursor = g_history.begin();
  }
  FocusEntry(dlg);
}

// --- time-zone dialog -------------------------------------------------------------------------

struct Zone {
  const char *abbrev;
  // East of Greenwich is positive, so EST with -300 is five hours west.
  int offset;    // minutes
  // Added on top of the offset: EDT keeps the -300 of EST and carries 60 here.
  int daylight;  // minutes
};
// TakeListEntry uses the list box index directly as an index into this table, so the list must
// show the entries in this order. Daylight values must be multiples of 30 from 0 to 120 to match a
// radio button.
constexpr Zone kZones[] = {{"ADT", -540, 60}, {"AST", -540, 0}, {"BST", 0, 60},    {"CDT", -360, 60}, {"CEST", 60, 60},
                           {"CET", 60, 0},    {"CST", -360, 0}, {"EDT", -300, 60}, {"EST", -300, 0},  {"GMT", 0, 0},
                           {"HKT", 480, 0},   {"HST", -600, 0}, {"JST", 540, 0},   {"MDT", -420, 60}, {"MST", -420, 0},
                           {"PDT", -480, 60}, {"PST", -480, 0}};

// The list fields keep the zone last picked from the list, in the same units as the first two, so
// that TimeZoneOk can tell whether its numbers were edited afterwards. An empty listAbbrev means
// that none was picked.
struct DialogZone {
  LONG offset = 0;    // seconds
  LONG daylight = 0;  // minutes
  std::string listAbbrev;
  LONG listOffset = 0, listDaylight = 0;
};
DialogZone g_zone;

// Division truncates toward zero, so -330 splits into -5 and -30; the minutes lose their sign and
// the text is "-5:30".
std::string OffsetText(LONG minutes) {
  char text[16];
  std::snprintf(text, sizeof text, "%+i:%02i", static_cast<int>(minutes / 60),
                std::abs(static_cast<int>(minutes % 60)));
  return text;
}

// Checks daylight button k (k half hours) and no other.
void SetRadio(HWND dlg, LONG k) {
  // The five button ids must be consecutive from IDC_DST0. A k outside 0 to 4 leaves all of them
  // unchecked.
  for (LONG i = 0; i <= 4; ++i) VwCheckButton(dlg, IDC_DST0 + static_cast<ULONG>(i), i == k ? 1 : 0);
}

LONG CheckedRadio(HWND dlg) {
  for (ULONG k = 0; k <= 4; ++k)
    if (VwQueryButtonCheckstate(dlg, IDC_DST0 + k)) return static_cast<LONG>(k);
  return 0;
}

// Copies the selected zone into g_zone and the controls. An index outside the table, as when
// nothing is selected, changes nothing.
void TakeListEntry(HWND dlg) {
  const LONG index = LONGFROMMP(VwSendDlgItemMsg(dlg, IDC_ZONELIST, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), nullptr));
  if (index < 0 || index >= static_cast<LONG>(sizeof kZones / sizeof kZones[0])) return;
  const Zone &z = kZones[index];
  g_zone.offset = z.offset * 60;
  g_zone.daylight = z.daylight;
  g_zone.listAbbrev = z.abbrev;
  g_zone.listOffset = z.offset * 60;
  g_zone.listDaylight = z.daylight;
  // Buttons count half hours, so 60 minutes checks button 2.
  SetRadio(dlg, z.daylight / 30);
  VwSetDlgItemText(dlg, IDC_OFFSET, OffsetText(z.offset).c_str());
  VwSetDlgItemText(dlg, IDC_ABBREV, z.abbrev);
}

// Checks the offset and closes the dialog; TimeZoneDialog stores the values afterwards from the
// controls. On a bad offset, Retry keeps the dialog open with the focus in that field, and any
// other answer closes it as cancelled.
bool TimeZoneOk(HWND dlg) {
  Diag("TZDlg, got: %i\n", static_cast<int>(IDC_TZOK));
  char offset[8] = {};
  VwQueryDlgItemText(dlg, IDC_OFFSET, sizeof offset, offset);
  const LONG seconds = ParseTime(offset);
  if (seconds == kNotSet) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "'%s' is not a valid time offset.\n\nPlease try another: it can be as simple as '-7' for seven "
                  "hours west of Greenwich.  (Or select Cancel if you do not want to change the time zone.)",
                  offset);
    const ULONG answer =
        VwMessageBox(HWND_DESKTOP, dlg, text, "Set Time Zone", 0, MB_RETRYCANCEL | MB_WARNING | MB_MOVEABLE);
    if (answer == MBID_RETRY) {
      VwSetFocus(HWND_DESKTOP, VwWindowFromID(dlg, IDC_OFFSET));
      return false;
    }
    VwDismissDlg(dlg, DID_CANCEL);
    return false;
  }
  char abbrev[5] = {};
  VwQueryDlgItemText(dlg, IDC_ABBREV, sizeof abbrev, abbrev);
  if (!g_zone.listAbbrev.empty() && SameWord(abbrev, g_zone.listAbbrev) &&
      (seconds != g_zone.listOffset || CheckedRadio(dlg) * 30 != g_zone.listDaylight))
    VwSetDlgItemText(dlg, IDC_ABBREV, "???");
  VwDismissDlg(dlg, DID_OK);
  return true;
}

MRESULT EXPENTRY TimeZoneProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      const Settings &s = CurrentSettings();
      for (const Zone &z : kZones)
        VwSendDlgItemMsg(dlg, IDC_ZONELIST, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(z.abbrev));
      VwSetDlgItemText(dlg, IDC_ABBREV, s.zoneAbbrev.c_str());
      // Seconds to half hours: 3600 gives button 2. A value not set is shown as 0.
      const LONG daylight = s.dayOffset == kNotSet ? 0 : s.dayOffset / 1800;
      SetRadio(dlg, daylight);
      const LONG minutes = s.gmtOffset == kNotSet ? 0 : s.gmtOffset / 60;
      VwSetDlgItemText(dlg, IDC_OFFSET, OffsetText(minutes).c_str());
      // Forgets the pick of an earlier opening, which would otherwise be compared in TimeZoneOk.
      g_zone = DialogZone{};
      g_zone.offset = minutes * 60;
      g_zone.daylight = daylight * 30;
      return nullptr;
    }
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == IDC_ZONELIST) {
        if (SHORT2FROMMP(mp1) == LN_SELECT) TakeListEntry(dlg);
        // Enter or a double click on a zone counts as picking it and pressing OK.
        if (SHORT2FROMMP(mp1) == LN_ENTER) {
          TakeListEntry(dlg);
          TimeZoneOk(dlg);
        }
      }
      return nullptr;
    case WM_COMMAND:
      if (COMMANDMSG_CMD(mp1) == IDC_TZOK || COMMANDMSG_CMD(mp1) == DID_OK)
        TimeZoneOk(dlg);
      else
        VwDismissDlg(dlg, DID_CANCEL);
      return nullptr;
    default: return VwDefDlgProc(dlg, msg, mp1, mp2);
  }
}

}  // namespace

// Values are thousandths of a degree, negative for south or west, and zero counts as N or E. For
// longitude -74250 the degrees are 74 and the minutes 250 * 60 / 1000 = 15, with W as the letter.
// Minutes are cut, not rounded, so they never reach 60.
std::string FormatLatLon(LONG value, bool latitude) {
  const LONG a = value < 0 ? -value : value;
  const char letter = latitude ? (value < 0 ? 'S' : 'N') : (value < 0 ? 'W' : 'E');
  char text[32];
  // Octal 370 is the degree sign in the PC code pages 437 and 850.
  std::snprintf(text, sizeof text, "%li\370 %02li' %c", static_cast<long>(a / 1000),
                static_cast<long>((a % 1000) * 60 / 1000), letter);
  return text;
}

void ShowCalculator(bool on) {
  App &app = TheApp();
  CurrentSettings().calculatorShown = on;
  CheckMenuItem(IDM_CALCULATOR, on);
  VwShowWindow(app.calc, on ? TRUE : FALSE);
  if (on) {
    VwSetFocus(HWND_DESKTOP, VwWindowFromID(app.calc, IDC_CALCCANCEL));
  } else {
    // Also ends pointer tracking, so the refresh timer's tracking request does not outlive the
    // visible calculator.
    CalcNotOnGlobe();
    if (app.frame && !CurrentSettings().desktop) VwSetFocus(HWND_DESKTOP, app.client);
  }
}

// The tracking flag makes the timer call happen only on the change from on to off the globe, not
// on each pointer move; CalcPointer does the reverse.
void CalcNotOnGlobe() {
  App &app = TheApp();
  if (!app.calc) return;
  SetText(app.calc, IDC_MOUSELAT, "(off globe)");
  SetText(app.calc, IDC_MOUSELON, "");
  if (app.tracking) {
    app.tracking = false;
    SetRefreshTimer(false, true);
  }
}

void CalcPointer(LONG x, LONG y) {
  App &app = TheApp();
  LONG lat, lon;
  // A negative result means the pixel is off the globe. Longitude comes before latitude in this
  // call, unlike in the functions here.
  if (PEL2LL(x, y, &lon, &lat) < 0) {
    CalcNotOnGlobe();
    return;
  }
  if (!app.tracking) {
    app.tracking = true;
    SetRefreshTimer(true, true);
  }
  SetText(app.calc, IDC_MOUSELAT, FormatLatLon(lat, true));
  SetText(app.calc, IDC_MOUSELON, FormatLatLon(lon, false));
}

// Without a fixed base, clicks A, B, C first measure A to B, then shift B into the first slot and
// measure B to C. With a fixed base the first slot stays and each click replaces the second point.
void CalcClick(LONG lat, LONG lon) {
  App &app = TheApp();
  if (!CurrentSettings().calculatorShown) ShowCalculator(true);
  int slot = 0;
  if (app.fixedBase || app.points >= 1) {
    if (!app.fixedBase && app.points == 2) {
      app.lat1 = app.lat2;
      app.lon1 = app.lon2;
      ShowPoint(0, app.lat1, app.lon1);
    }
    slot = 1;
  }
  (slot == 0 ? app.lat1 : app.lat2) = lat;
  (slot == 0 ? app.lon1 : app.lon2) = lon;
  ShowPoint(slot, lat, lon);
  app.points = slot + 1;
  if (app.points == 2) {
    SetText(app.calc, IDC_APART, "Distance apart:");
    Distance d;
    GreatCircle(app.lat1, app.lon1, app.lat2, app.lon2, &d);
    if (d.farSide1 || d.farSide2) DiagPrint("*** Bad RC from LL2PEL\n");
    char text[32];
    std::snprintf(text, sizeof text, "%li miles", static_cast<long>(d.miles));
    SetText(app.calc, IDC_MILES, text);
    std::snprintf(text, sizeof text, "%li km", static_cast<long>(d.km));
    SetText(app.calc, IDC_KM, text);
  }
}

// Fixes the base for later clicks. If two points are shown, the second becomes the base and the
// distance is cleared, as only one point remains.
void CalcDoubleClick() {
  App &app = TheApp();
  app.fixedBase = true;
  if (app.points == 2) {
    // The longest text, such as three degree digits with minutes and letter, has 10 characters and
    // fits.
    char lat[15] = {}, lon[15] = {};
    VwQueryDlgItemText(app.calc, IDC_P2LAT, sizeof lat, lat);
    VwQueryDlgItemText(app.calc, IDC_P2LON, sizeof lon, lon);
    SetText(app.calc, IDC_P1LAT, lat);
    SetText(app.calc, IDC_P1LON, lon);
    for (ULONG id : {IDC_P2LAT, IDC_P2LON}) SetText(app.calc, id, "");
    ClearDistance();
    app.lat1 = app.lat2;
    app.lon1 = app.lon2;
    app.points = 1;
  }
  SetText(app.calc, IDC_ARROW, "\x1A");
  // Must follow the move above, so that the new base is written and not the old first point.
  WriteFixed(app.lat1, app.lon1);
}

// The old coordinates stay in App but are not used: with no base and no points, the next click
// fills the first slot.
void CalcReset() {
  App &app = TheApp();
  app.fixedBase = false;
  app.points = 0;
  for (ULONG id : {IDC_ARROW, IDC_P1LAT, IDC_P1LON, IDC_P2MARK, IDC_P2LAT, IDC_P2LON}) SetText(app.calc, id, "");
  ClearDistance();
  DeleteFixed();
}

// Restores the base from the profile, which must have been read before. One point is then set, so
// the first click already gives a distance.
void CalcLoadFixed() {
  App &app = TheApp();
  app.fixedBase = true;
  app.points = 1;
  app.lat1 = app.profile.fixedLat;
  app.lon1 = app.profile.fixedLon;
  ShowPoint(0, app.lat1, app.lon1);
  SetText(app.calc, IDC_ARROW, "\x1A");
}

MRESULT EXPENTRY CalcDlgProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Still null while Run loads this dialog, because the frame and client are created later.
  const HWND client = TheApp().client;
  switch (msg) {
    case WM_COMMAND:
      switch (COMMANDMSG_CMD(mp1)) {
        case IDC_RESET: VwPostMsg(client, UM_CALCRESET, nullptr, nullptr); break;
        case IDC_JETLAG: VwPostMsg(client, UM_CALCJETLAG, nullptr, nullptr); break;
        default: VwPostMsg(client, UM_CALCHIDE, nullptr, nullptr); break;
      }
      return nullptr;
    // Closing only hides the dialog; the window lives until Run destroys it.
    case WM_CLOSE: VwPostMsg(client, UM_CALCHIDE, nullptr, nullptr); return nullptr;
    case WM_ACTIVATE:
      // The client counts as active while the calculator is.
      if (client) VwPostMsg(client, WM_ACTIVATE, mp1, mp2);
      return VwDefDlgProc(dlg, msg, mp1, mp2);
    default: return VwDefDlgProc(dlg, msg, mp1, mp2);
  }
}

MRESULT EXPENTRY CommandDlgProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      VwCheckButton(dlg, IDC_REDRAWAFTER, 1);
      VwCheckButton(dlg, IDC_MACROS, 1);
      // Matches the buffer in CommandOk, which has one more byte for the terminator, so an entry
      // is not cut.
      VwSendDlgItemMsg(dlg, IDC_ENTRY, EM_SETTEXTLIMIT, MPFROMSHORT(kMaxCommand), nullptr);
      // Entry stays locked until the first UM_COMMANDDONE arrives.
      VwEnableControl(dlg, DID_OK, FALSE);
      VwEnableControl(dlg, IDC_ENTRY, FALSE);
      return nullptr;
    case WM_COMMAND:
      switch (COMMANDMSG_CMD(mp1)) {
        case DID_OK: CommandOk(dlg); break;
        case IDC_HALTMACRO:
          VwPostMsg(TheApp().client, UM_HALT, nullptr, nullptr);
          FocusEntry(dlg);
          break;
        default: VwShowWindow(dlg, FALSE); break;
      }
      return nullptr;
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == IDC_REDRAWAFTER || SHORT1FROMMP(mp1) == IDC_MACROS) FocusEntry(dlg);
      return nullptr;
    case WM_CHAR:
      // Key releases are skipped, or one press would step through the history twice.
      if ((CHARMSG_FS(mp1) & KC_VIRTUALKEY) && !(CHARMSG_FS(mp1) & KC_KEYUP) &&
          (CHARMSG_VKEY(mp2) == VK_UP || CHARMSG_VKEY(mp2) == VK_DOWN)) {
        HistoryKey(dlg, CHARMSG_VKEY(mp2) == VK_UP);
        return MRFROMLONG(TRUE);
      }
      return VwDefDlgProc(dlg, msg, mp1, mp2);
    case UM_FOCUSENTRY: VwSetFocus(HWND_DESKTOP, VwWindowFromID(dlg, IDC_ENTRY)); return nullptr;
    case UM_COMMANDDONE:
      VwSetDlgItemText(dlg, IDC_ENTRY, "");
      VwSetDlgItemText(dlg, IDC_STATUS, "Please enter a command:");
      VwEnableControl(dlg, DID_OK, TRUE);
      VwEnableControl(dlg, IDC_ENTRY, TRUE);
      // The box is read when the command ends, so it can still be changed while the command runs.
      if (VwQueryButtonCheckstate(dlg, IDC_REDRAWAFTER)) VwPostMsg(TheApp().client, UM_REDRAW, nullptr, nullptr);
      return nullptr;
    case WM_CLOSE: VwShowWindow(dlg, FALSE); return nullptr;
    default: return VwDefDlgProc(dlg, msg, mp1, mp2);
  }
}

// A nonzero item is the menu choice that led here, carried out once the zone is set. IDM_SUNLIGHT
// turns on sunlight alone, IDM_STARLIGHT sunlight, space and starlight, and other items sunlight
// and space.
void TimeZoneDialog(ULONG item) {
  App &app = TheApp();
  Settings &s = CurrentSettings();
  const HWND dlg = VwLoadDlg(HWND_DESKTOP, app.frame, TimeZoneProc, 0, IDD_TIMEZONE, nullptr);
  if (!dlg) return;
  VwCenterDlg(dlg);
  const ULONG result = VwProcessDlg(dlg);
  if (result == DID_OK) {
    // Dismissing ends the modal loop but keeps the window, so its controls can be read until
    // VwDestroyWindow.
    char abbrev[5] = {}, offset[8] = {};
    VwQueryDlgItemText(dlg, IDC_ABBREV, sizeof abbrev, abbrev);
    VwQueryDlgItemText(dlg, IDC_OFFSET, sizeof offset, offset);
    // Taken before WriteTimeZone because s refers to the live settings; a redraw is requested only
    // if an offset really changed.
    const LONG oldGmt = s.gmtOffset, oldDay = s.dayOffset;
    WriteTimeZone(offset, CheckedRadio(dlg) * 30, abbrev);
    if (item) {
      DoCommand("set sunlight on");
      if (item != IDM_SUNLIGHT) DoCommand("set space on");
      if (item == IDM_STARLIGHT) DoCommand("set starlight on");
    }
    if (s.gmtOffset != oldGmt || s.dayOffset != oldDay) RequestRedraw();
  }
  VwDestroyWindow(dlg);
}

}  // namespace terrion::app
