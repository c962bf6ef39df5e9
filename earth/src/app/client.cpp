// The client window: menus and their checks, the window modes (square, full screen,
// desktop), sizes, activation, the refresh timer, help boxes and the messages of the other
// threads.
#include <cstdio>
#include <cstring>
#include <string>

#include "app.hpp"
#include "terrion/colours.hpp"
#include "terrion/diag.hpp"
#include "terrion/geo.hpp"
#include "terrion/ids.h"
#include "terrion/marks.hpp"
#include "terrion/messages.hpp"
#include "terrion/render.hpp"
#include "terrion/settings.hpp"

namespace terrion::app {

namespace {

// Turns the messages that reach the client window into settings changes, redraw requests, window
// moves and timer changes, with ClientProc as the entry point. A menu choice goes to MenuCommand,
// which finds it in the tables below or sends a command text through DoCommand; the setters store
// a value and move the check mark, and RequestRedraw hands the work to the drawing thread. That
// thread answers with UM_DRAWDONE, where DrawDone plans the next refresh that Timer later starts.
// The App record carries the state between these steps, notably refreshPending and fastTimer,
// which share one window timer. Startup must come before WM_SIZE has any effect, because Size
// ignores sizes until startupComplete is set.
struct IdValue {
  USHORT id;
  LONG value;
};

// Seconds between refreshes. The 0 is a menu value and is not stored as such: SetRefresh turns it
// into 1, and SyncMenu turns a setting of 1 back into 0 to find this item again.
constexpr IdValue kRefreshItems[] = {{IDM_REFRESH0, 0},        {IDM_REFRESH0 + 1, 60},  {IDM_REFRESH0 + 2, 300},
                                     {IDM_REFRESH0 + 3, 600},  {IDM_REFRESH0 + 4, 900}, {IDM_REFRESH0 + 5, 1200},
                                     {IDM_REFRESH0 + 6, 1800}, {IDM_REFRESH8, 3600}};
// Millidegrees, so 6000 is 6 degrees. The item numbers have gaps, which is why the tables are
// searched by id and not indexed.
constexpr IdValue kTwilightItems[] = {{351, 0}, {352, 833}, {355, 5000}, {356, 6000}, {362, 12000}, {368, 18000}};
constexpr IdValue kGridColours[] = {{243, kRed},      {245, kGreen}, {247, kBlue},    {251, kYellow},
                                    {253, kPink},     {249, kCyan},  {244, kDarkRed}, {246, kDarkGreen},
                                    {248, kDarkBlue}, {252, kBrown}, {254, kPurple},  {250, kDarkCyan},
                                    {241, kWhite},    {255, kGray},  {242, kBlack}};
// Land and water offer fewer colours than the grid and the background. A setting outside its
// table, such as kDarkRed for land, leaves the whole group without a check.
constexpr IdValue kLandColours[] = {{372, kRed},  {373, kGreen}, {374, kBlue}, {376, kYellow}, {377, kPink},
                                    {375, kCyan}, {371, kWhite}, {378, kGray}, {379, kBlack}};
constexpr IdValue kWaterColours[] = {{382, kRed},  {383, kGreen}, {384, kBlue}, {386, kYellow}, {387, kPink},
                                     {385, kCyan}, {381, kWhite}, {388, kGray}, {389, kBlack}};
constexpr IdValue kBackColours[] = {{403, kRed},      {405, kGreen}, {407, kBlue},     {421, kYellow},
                                    {423, kPink},     {409, kCyan},  {404, kDarkRed},  {406, kDarkGreen},
                                    {408, kDarkBlue}, {422, kBrown}, {424, kPurple},   {410, kDarkCyan},
                                    {401, kWhite},    {425, kGray},  {426, kPaleGray}, {402, kBlack}};
struct View {
  USHORT id;
  LONG lat, lon;
};
// View centres in millidegrees. CheckViews compares both fields exactly, so the poles are matched
// only with longitude 0.
constexpr View kViews[] = {{IDM_EUROPE, 0, 0},       {IDM_AMERICAS, 0, -90000}, {IDM_ASIA, 0, 90000},
                           {IDM_PACIFIC, 0, 180000}, {IDM_NORTHPOLE, 90000, 0}, {IDM_SOUTHPOLE, -90000, 0}};

// Works like a set of radio buttons: each item is either checked or unchecked, so the old mark
// goes without anyone remembering it. A value missing from the table clears the group.
template <std::size_t N>
void CheckGroup(const IdValue (&group)[N], LONG value) {
  for (const auto &item : group) CheckMenuItem(item.id, item.value == value);
}
// Returns a pointer into the constant table, or null when the id is not in it; MenuCommand relies
// on the null to try the next table.
template <std::size_t N>
const IdValue *FindItem(const IdValue (&group)[N], USHORT id) {
  for (const auto &item : group)
    if (item.id == id) return &item;
  return nullptr;
}

void CheckViews() {
  const Settings &s = CurrentSettings();
  for (const auto &v : kViews) CheckMenuItem(v.id, v.lat == s.viewLat && v.lon == s.viewLon);
}

// Tests the frame's state flags, for example SWP_MINIMIZE. A failed query counts as "not in that
// state".
bool FrameIs(ULONG flag) {
  SWP swp{};
  return VwQueryWindowPos(TheApp().frame, &swp) && (swp.fl & flag);
}

// A non-zero result is only logged. Callers carry on with their next step, so a sequence such as
// the one for IDM_ALLGRID is not cut short by one command that fails.
void SendCommand(const char *text) {
  const LONG rc = DoCommand(text);
  if (rc) Diag("RC=%li from '%s'\n", static_cast<long>(rc), text);
}

// k is the item's distance from IDM_HELPFIRST, carried here in the message number (UM_HELP + k).
// Caption and text have neighbouring string numbers, so the number after a help item's own is
// taken by its text and cannot serve as another item's caption.
void Help(int k) {
  char caption[257] = {}, text[257] = {};
  // The strings share their numbers with the help items: caption and text from the item's.
  VwLoadString(TheApp().hab, 0, static_cast<ULONG>(IDM_HELPFIRST + k), sizeof caption, caption);
  VwLoadString(TheApp().hab, 0, static_cast<ULONG>(IDM_HELPFIRST + k + 1), sizeof text, text);
  // The first item's caption is built from the constants and replaces the loaded string, so it
  // follows kVersion.
  if (k == 0) std::snprintf(caption, sizeof caption, "%s %s (32-bit)", kTitle, kVersion);
  VwMessageBox(HWND_DESKTOP, TheApp().frame, text, caption, 0, MB_MOVEABLE | MB_OK);
}

// Sunlight needs the time zone. With sunlight already on or a zone known, the item is inverted at
// once; otherwise the user is asked, and on "yes" the item's id travels with UM_TIMEZONE so that
// the dialog receives the choice that led to it.
void Lighting(USHORT id) {
  const Settings &s = CurrentSettings();
  if (s.sunlight || s.HasTimeZone()) {
    if (id == IDM_SPACE) SendCommand("set space invert");
    if (id == IDM_STARLIGHT) SendCommand("set starlight invert");
    if (id == IDM_SUNLIGHT) {
      SendCommand("set sunlight invert");
      // Without sunlight the pending refresh is dropped. If clock marks still need one, the redraw
      // requested below ends in DrawDone, which sets the timer again.
      if (!CurrentSettings().sunlight) SetRefreshTimer(false, false);
    }
    RequestRedraw();
    return;
  }
  const ULONG answer = VwMessageBox(HWND_DESKTOP, TheApp().frame,
                                    "Terrion needs to know your timezone before it can display sunlight.\n\n"
                                    "Would you like to set it now?",
                                    "Need timezone...", 0, MB_YESNO | MB_DEFBUTTON2 | MB_QUERY);
  if (answer == MBID_YES) VwPostMsg(TheApp().client, UM_TIMEZONE, MPFROMSHORT(id), nullptr);
}

// A save that failed (a full disk): the profile keeps the old settings, which the person at
// the screen learns (at close, before the program ends).
void SettingsNotSaved(HWND client) {
  Diag("Settings not saved\n");
  VwMessageBox(HWND_DESKTOP, client, "Sorry, the settings could not be saved.\n\nIs the disk full?", "Terrion settings",
               0, MB_CANCEL | MB_WARNING | MB_MOVEABLE);
}

// Tries the help range first, then the value tables, then the views, and last the switch, so an id
// that is in a table never reaches the switch. The colour and twilight setters do not ask for a
// redraw, hence the RequestRedraw after each; SetView asks for its own.
void MenuCommand(USHORT id) {
  App &app = TheApp();
  Settings &s = CurrentSettings();
  char text[64];
  if (id >= IDM_HELPFIRST && id <= IDM_HELPLAST) {
    // Posted, not called, so the menu command is finished before the help box opens. ClientProc
    // recovers the item from the message number.
    VwPostMsg(app.client, UM_HELP + (id - IDM_HELPFIRST), nullptr, nullptr);
    return;
  }
  if (const IdValue *r = FindItem(kRefreshItems, id)) {
    SetRefresh(r->value);
    return;
  }
  if (const IdValue *t = FindItem(kTwilightItems, id)) {
    SetTwilight(t->value);
    RequestRedraw();
    return;
  }
  if (const IdValue *c = FindItem(kGridColours, id)) {
    SetGridColour(c->value);
    RequestRedraw();
    return;
  }
  if (const IdValue *c = FindItem(kLandColours, id)) {
    SetLandColour(c->value);
    RequestRedraw();
    return;
  }
  if (const IdValue *c = FindItem(kWaterColours, id)) {
    SetWaterColour(c->value);
    RequestRedraw();
    return;
  }
  if (const IdValue *c = FindItem(kBackColours, id)) {
    SetBackColour(c->value);
    RequestRedraw();
    return;
  }
  for (const auto &v : kViews) {
    if (v.id == id) {
      SetView(v.lat, v.lon);
      return;
    }
  }
  switch (id) {
    case IDM_CALCULATOR: ShowCalculator(!s.calculatorShown); return;
    case IDM_SQUARE: Square(); return;
    case IDM_FULLSCREEN: FullScreen(); return;
    case IDM_DESKTOP: SendCommand("set desktop invert"); return;
    case IDM_IDLEDRAW: SendCommand("set idledraw invert"); return;
    case IDM_HALT:
    case IDM_BREAK: VwPostMsg(app.client, UM_HALT, nullptr, nullptr); return;
    case IDM_TIMEZONE: VwPostMsg(app.client, UM_TIMEZONE, nullptr, nullptr); return;
    case IDM_SAVESET:
      if (!SaveSettings(app.profile)) SettingsNotSaved(app.client);
      return;
    case IDM_RESTORESET:
    case IDM_RESETSET:
      // Only the settings change here, under the critical section that ApplySettings takes. The
      // menu still shows the old values until SyncMenu runs, and the globe until the redraw.
      ApplySettings(id == IDM_RESTORESET ? app.profile.saved : app.profile.defaults);
      SyncMenu();
      RequestRedraw();
      return;
    case IDM_SAVEWIN:
      if (!SaveWindowsNow()) SettingsNotSaved(app.client);
      return;
    case IDM_RESTOREWIN: RestoreWindows(); return;
    case IDM_CLOSE: VwPostMsg(app.client, WM_CLOSE, nullptr, nullptr); return;
    case IDM_EQUATOR: SetView(0, s.viewLon); return;
    case IDM_GREENWICH: SetView(s.viewLat, 0); return;
    case IDM_BUTTON2:
      s.mouseButton2 = !s.mouseButton2;
      CheckMenuItem(IDM_BUTTON2, s.mouseButton2);
      return;
    case IDM_COMMAND:
      VwShowWindow(app.command, TRUE);
      VwSetFocus(HWND_DESKTOP, VwWindowFromID(app.command, IDC_ENTRY));
      return;
    case IDM_ALLGRID:
    case IDM_NOGRID: {
      const bool all = id == IDM_ALLGRID;
      SendCommand(all ? "set gridlat 10" : "set gridlat 0");
      SendCommand(all ? "set gridlon 10" : "set gridlon 0");
      SendCommand(all ? "set gridpolar on" : "set gridpolar off");
      SendCommand(all ? "set gridtropic on" : "set gridtropic off");
      RequestRedraw();
      return;
    }
    case IDM_LON10:
    case IDM_LON15:
    case IDM_LON30: {
      const LONG spacing = id == IDM_LON10 ? 10 : id == IDM_LON15 ? 15 : 30;
      const bool on = id == IDM_LON10 ? s.lon10 : id == IDM_LON15 ? s.lon15 : s.lon30;
      // Choosing the spacing that is already on sends 0, the value "no grid" uses; otherwise the
      // spacing itself is sent. With lon15 on, IDM_LON15 gives "set gridlon 0"; with it off, "set
      // gridlon 15".
      std::snprintf(text, sizeof text, "set gridlon %i", on ? 0 : static_cast<int>(spacing));
      SendCommand(text);
      RequestRedraw();
      return;
    }
    case IDM_LAT10:
    case IDM_LAT15:
    case IDM_LAT30:
    case IDM_LAT90: {
      const LONG spacing = id == IDM_LAT10 ? 10 : id == IDM_LAT15 ? 15 : id == IDM_LAT30 ? 30 : 90;
      const bool on = id == IDM_LAT10 ? s.lat10 : id == IDM_LAT15 ? s.lat15 : id == IDM_LAT30 ? s.lat30 : s.lat90;
      std::snprintf(text, sizeof text, "set gridlat %i", on ? 0 : static_cast<int>(spacing));
      SendCommand(text);
      RequestRedraw();
      return;
    }
    // clang-format off
    case IDM_POLAR: SendCommand("set gridpolar invert"); RequestRedraw(); return;
    case IDM_TROPIC: SendCommand("set gridtropic invert"); RequestRedraw(); return;
    case IDM_SHADING: SendCommand("set shading invert"); RequestRedraw(); return;
    // clang-format on
    case IDM_SUNLIGHT:
    case IDM_SPACE:
    case IDM_STARLIGHT: Lighting(id); return;
    default: return;
  }
}

// Hands commandBuffer to the command thread and blocks the window thread until the buffer has been
// copied. The command thread must therefore post commandTaken before it sends this thread anything
// that needs an answer, or both would wait for ever. After the return the buffer may be filled
// again, though the command itself may still be running.
void RunCommandBuffer() {
  App &app = TheApp();
  // The halt flags of the previous command are cleared before the new one is posted; cleared
  // later, they could stop it at its start or wipe out a new halt.
  app.halt = false;
  for (auto &h : app.macroHalt) h = false;
  app.commandRunning = true;
  ULONG count = 0;
  // The reset has to come before the post. An event left over from the last command would end the
  // wait too early, and a reset after the post could erase the new signal and leave the window
  // thread waiting.
  TxResetEventSem(app.commandTaken, &count);
  VwPostQueueMsg(app.commandQueue, UM_RUNCOMMAND, nullptr, nullptr);
  TxWaitEventSem(app.commandTaken, SEM_INDEFINITE_WAIT);
}

// Closes what RunCommandBuffer opened: the running and halt flags are cleared and the result is
// passed on to the command dialog. For the startup command a result of 0 or more also requests a
// redraw.
void CommandDone(LONG rc) {
  App &app = TheApp();
  if (app.startupRunning) {
    Diag("Startup macro command done\n");
    if (rc >= 0) RequestRedraw();
    app.startupRunning = false;
  }
  app.commandRunning = false;
  app.halt = false;
  for (auto &h : app.macroHalt) h = false;
  VwPostMsg(app.command, UM_COMMANDDONE, MPFROMLONG(rc), nullptr);
}

// Finishes what needs the windows and the settings to exist: title, font, window positions, then
// the first picture and the startup command.
void Startup() {
  App &app = TheApp();
  char text[80];
  std::snprintf(text, sizeof text, "set title %s", kTitle);
  SendCommand(text);
  SendCommand("font Default");
  SendCommand("set font default");
  VwShowControl(app.calc, IDC_JETLAG, FALSE);
  // Set before the frame is sized, because Size drops each WM_SIZE that arrives earlier, and the
  // renderer would not learn the client's size.
  app.startupComplete = true;
  if (app.startFullScreen) {
    FullScreen();
  } else {
    const LONG *pos = app.profile.pos;
    ULONG fl = SWP_MOVE | SWP_SIZE | SWP_SHOW;
    if (app.profile.winState == "MIN")
      fl |= SWP_MINIMIZE;
    else if (app.profile.winState == "MAX")
      fl |= SWP_MAXIMIZE;
    VwSetWindowPos(app.frame, 0, pos[0], pos[1], pos[2], pos[3], fl);
  }
  // In desktop mode the frame goes to the bottom, so the step that raises and activates it belongs
  // to the other branch.
  if (app.startDesktop) {
    DesktopOn();
  } else {
    VwSetWindowPos(app.frame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER);
    VwSetFocus(HWND_DESKTOP, app.client);
  }
  VwSetWindowPos(app.calc, 0, app.profile.pos[4], app.profile.pos[5], 0, 0, SWP_MOVE);
  VwSetWindowPos(app.command, 0, app.profile.pos[6], app.profile.pos[7], 0, 0, SWP_MOVE);
  RequestRedraw();
  if (!app.startupCommand.empty()) {
    // Cut to the buffer's size: with kMaxCommand at 200, at most 206 characters and the terminator
    // are kept.
    std::snprintf(app.commandBuffer, sizeof app.commandBuffer, "%s", app.startupCommand.c_str());
    // Set before the message is posted, so that CommandDone recognises this command as the startup
    // one.
    app.startupRunning = true;
    VwPostMsg(app.client, UM_RUNCOMMAND, nullptr, nullptr);
  } else {
    // Without a startup command the dialog still gets its "done" message, with result 0.
    VwPostMsg(app.command, UM_COMMANDDONE, nullptr, nullptr);
  }
}

// One timer serves two purposes, so each tick checks both: whether a planned refresh is due and,
// at the fast rate, whether the pointer has left the globe or the desktop window has risen.
// Tracking goes before the desktop check.
void Timer() {
  App &app = TheApp();
  // The comparison is strict: a refresh planned for second 1200 starts at the first tick where the
  // clock reads 1201 or more.
  if (app.refreshPending && app.nextRefresh < ClockSeconds()) {
    SetRefreshTimer(false, false);
    RequestRedraw();
  }
  if (app.fastTimer) {
    if (app.tracking) {
      POINTL p{};
      VwQueryPointerPos(HWND_DESKTOP, &p);
      HWND under = VwWindowFromPoint(HWND_DESKTOP, &p, FALSE);
      // The pointer is compared with the frame, not the client. Over another program's window the
      // client gets no mouse messages, so this check is what ends the tracking there.
      if (under != app.frame) CalcNotOnGlobe();
    } else if (CurrentSettings().desktop) {
      KeepAtBottom();
    } else {
      Diag("**Fast timer without mouse/desktop\n");
    }
  }
}

// Plans the next refresh only when the picture changes with time, that is with sunlight or at
// least one clock mark. The drawing flag is cleared last, so whoever polls it finds the refresh
// already planned.
void DrawDone() {
  App &app = TheApp();
  const Settings &s = CurrentSettings();
  if (s.refresh > 0 && (s.sunlight || ClockMarkCount() > 0)) {
    const long long now = ClockSeconds();
    // Rounds up to the next whole multiple of the interval, so refreshes fall on even clock times
    // and do not drift by the drawing time. With 300 seconds at second 1000: 1000 / 300 is 3, so
    // the next is 4 * 300 = 1200. The division needs refresh above 0, which the condition above
    // ensures.
    app.nextRefresh = s.refresh * (now / s.refresh + 1);
    Diag("Refresh set for +%lis\n", static_cast<long>(app.nextRefresh - now));
    SetRefreshTimer(true, false);
  }
  ClearDrawing();
}

// Sizes before the end of start-up and empty ones (a minimised window) are ignored, so clientCx
// and clientCy keep the last real size.
void Size(LONG cx, LONG cy) {
  App &app = TheApp();
  if (!app.startupComplete || cx == 0 || cy == 0) return;
  const LONG oldMin = app.clientCx < app.clientCy ? app.clientCx : app.clientCy;
  const LONG newMin = cx < cy ? cx : cy;
  app.clientCx = cx;
  app.clientCy = cy;
  SetClientSize(cx, cy);
  // The globe's size depends on the shorter side and its diameter is odd, so an even side wastes
  // one pel. Shrinking from 400 to 399 leaves the diameter at 399 and needs no new picture; from
  // 399 to 398 it becomes 397 and does.
  if (newMin != oldMin && !(oldMin % 2 == 0 && oldMin == newMin + 1)) RequestRedraw();
}

void LeaveDesktopBox() {
  // The fast timer stops while the question is up. Both Timer and WM_PAINT would otherwise keep
  // pushing the frame, whose client owns the box, to the bottom.
  SetRefreshTimer(false, true);
  const ULONG answer = VwMessageBox(HWND_DESKTOP, TheApp().client, "Would you like to remove Terrion from the desktop?",
                                    "Terrion leaving desktop", 0, MB_OKCANCEL | MB_QUERY | MB_SYSTEMMODAL);
  if (answer == MBID_OK)
    DesktopOff();
  else
    SetRefreshTimer(true, true);
}

// Mouse buttons 1 and 2 in the client: the calculator's points, or the view centre.
void Click(bool button1, LONG x, LONG y) {
  LONG lat, lon;
  // A negative result means the point is beside the globe; lat and lon are then not to be used.
  // The longitude comes first in this call, unlike in CalcClick and SetView.
  if (PEL2LL(x, y, &lon, &lat) < 0) {
    VwAlarm(HWND_DESKTOP, WA_ERROR);
    return;
  }
  if (button1) {
    CalcClick(lat, lon);
  } else if (CurrentSettings().mouseButton2) {
    SetView(lat, lon);
  }
}

// A double click of button 1 fixes the base point: the chosen one, or, with none chosen
// yet, the point under the pointer. Beside the globe it is a click beside the globe.
void DoubleClick(LONG x, LONG y) {
  LONG lat, lon;
  if (PEL2LL(x, y, &lon, &lat) < 0) {
    VwAlarm(HWND_DESKTOP, WA_ERROR);
    if (CurrentSettings().calculatorShown) CalcNotOnGlobe();
    return;
  }
  // With no point chosen yet, this one is entered as the first, so that CalcDoubleClick has a
  // point to fix.
  if (TheApp().points == 0) CalcClick(lat, lon);
  CalcDoubleClick();
}

}  // namespace

// Does nothing while there is no menu, so the setters may be called before the windows exist.
void CheckMenuItem(USHORT id, bool on) {
  if (TheApp().menu) VwCheckMenuItem(TheApp().menu, id, on ? TRUE : FALSE);
}
void EnableMenuItem(USHORT id, bool on) {
  if (TheApp().menu) VwEnableMenuItem(TheApp().menu, id, on ? TRUE : FALSE);
}

void SyncGridMenu() {
  const Settings &s = CurrentSettings();
  CheckMenuItem(IDM_LON10, s.lon10);
  CheckMenuItem(IDM_LON15, s.lon15);
  CheckMenuItem(IDM_LON30, s.lon30);
  CheckMenuItem(IDM_LAT10, s.lat10);
  CheckMenuItem(IDM_LAT15, s.lat15);
  CheckMenuItem(IDM_LAT30, s.lat30);
  CheckMenuItem(IDM_LAT90, s.lat90);
  CheckMenuItem(IDM_POLAR, s.gridPolar);
  CheckMenuItem(IDM_TROPIC, s.gridTropic);
}

// Brings the menu in line with the settings after they were changed as a whole, as by
// ApplySettings. A setting that gets a new menu item needs a line here too.
void SyncMenu() {
  const Settings &s = CurrentSettings();
  CheckViews();
  CheckMenuItem(IDM_SUNLIGHT, s.sunlight);
  CheckMenuItem(IDM_SPACE, s.space);
  CheckMenuItem(IDM_STARLIGHT, s.starlight);
  CheckMenuItem(IDM_SHADING, s.shading);
  CheckMenuItem(IDM_BUTTON2, s.mouseButton2);
  CheckMenuItem(IDM_CALCULATOR, s.calculatorShown);
  CheckMenuItem(IDM_DESKTOP, s.desktop);
  CheckMenuItem(IDM_IDLEDRAW, s.idleDraw);
  CheckGroup(kRefreshItems, s.refresh <= 1 ? 0 : s.refresh);
  CheckGroup(kTwilightItems, s.twilight);
  CheckGroup(kBackColours, s.backColour);
  CheckGroup(kGridColours, s.gridColour);
  CheckGroup(kLandColours, s.landColour);
  CheckGroup(kWaterColours, s.waterColour);
  SyncGridMenu();
}

// The view items are checked again even when the centre stays the same, since a click may have
// landed on the current view. The redraw is requested only for a real change.
void SetView(LONG lat, LONG lon) {
  Settings &s = CurrentSettings();
  if (lat != s.viewLat || lon != s.viewLon) {
    {
      // Both coordinates change under the lock, so the drawing thread's snapshot cannot pair a new
      // latitude with an old longitude. The block ends the lock before RequestRedraw is called.
      CriticalSection hold;
      s.viewLat = lat;
      s.viewLon = lon;
    }
    RequestRedraw();
  }
  CheckViews();
}

void SetGridColour(LONG code) {
  CurrentSettings().gridColour = code;
  CheckGroup(kGridColours, code);
}
void SetBackColour(LONG code) {
  CurrentSettings().backColour = code;
  CheckGroup(kBackColours, code);
}
void SetLandColour(LONG code) {
  CurrentSettings().landColour = code;
  CheckGroup(kLandColours, code);
}
void SetWaterColour(LONG code) {
  CurrentSettings().waterColour = code;
  CheckGroup(kWaterColours, code);
}
void SetTwilight(LONG value) {
  CurrentSettings().twilight = value;
  CheckGroup(kTwilightItems, value);
}

// The check is set from the menu's value before 0 becomes 1. An interval of at least 1 must be
// stored, because DrawDone and the lines below divide by it.
void SetRefresh(LONG seconds) {
  App &app = TheApp();
  Settings &s = CurrentSettings();
  CheckGroup(kRefreshItems, seconds);
  s.refresh = seconds <= 0 ? 1 : seconds;
  if (app.refreshPending) {
    const long long now = ClockSeconds();
    app.nextRefresh = s.refresh * (now / s.refresh + 1);
    Diag("Refresh set for +%lis\n", static_cast<long>(app.nextRefresh - now));
    // Off and on again, because SetRefreshTimer returns at once when a refresh is already pending
    // and the old period would stay. While the fast timer runs, the pair just switches the flag.
    SetRefreshTimer(false, false);
    SetRefreshTimer(true, false);
  }
}

// Keeps two requests on one timer id: refreshPending (slow) and fastTimer. The fast rate wins
// while both are wanted, and Timer still watches the refresh deadline then. Ending the fast one
// restarts the slow one if it is pending; ending the slow one leaves the fast one running.
// Repeating a request changes nothing.
void SetRefreshTimer(bool on, bool fast) {
  App &app = TheApp();
  LONG refresh = CurrentSettings().refresh;
  // Milliseconds between looks at the clock, not the refresh interval itself: 1 second gives 100,
  // 60 give 3050, and 300 would give 15050 and is held at 10000.
  ULONG period = static_cast<ULONG>(50 * (refresh + 1));
  if (period > 10000) period = 10000;
  if (fast && on) {
    if (app.fastTimer) return;
    if (app.refreshPending) VwStopTimer(app.hab, app.client, kTimerId);
    app.fastTimer = true;
    VwStartTimer(app.hab, app.client, kTimerId, kFastPeriod);
  } else if (on) {
    if (app.refreshPending) return;
    app.refreshPending = true;
    if (!app.fastTimer) VwStartTimer(app.hab, app.client, kTimerId, period);
  } else if (fast) {
    if (!app.fastTimer) return;
    app.fastTimer = false;
    VwStopTimer(app.hab, app.client, kTimerId);
    if (app.refreshPending) {
      VwStartTimer(app.hab, app.client, kTimerId, period);
      Diag("Start timer %i\n", static_cast<int>(period));
    } else {
      Diag("Stop timer\n");
    }
  } else {
    if (!app.refreshPending) return;
    app.refreshPending = false;
    if (!app.fastTimer) {
      VwStopTimer(app.hab, app.client, kTimerId);
      Diag("Stop timer\n");
    }
  }
}

// Shrinks the client to the largest odd square that fits, with at most 1023 pels a side. For 640 x
// 480: half is 479 / 2 = 239, d is 479, dx is -161 and dy is -1.
void Square() {
  App &app = TheApp();
  RECTL r{};
  VwQueryWindowRect(app.client, &r);
  const LONG cx = r.xRight - r.xLeft, cy = r.yTop - r.yBottom;
  const LONG s = cx < cy ? cx : cy;
  LONG half = (s - 1) / 2;
  if (half > 511) half = 511;
  const LONG d = 2 * half + 1;
  const LONG dx = d - cx, dy = d - cy;
  if (dx == 0 && dy == 0) return;
  SWP swp{};
  VwQueryWindowPos(app.frame, &swp);
  // The y axis runs upwards from the bottom edge, so y moves by -dy as the height grows by dy; the
  // frame's top left corner stays in place.
  VwSetWindowPos(app.frame, 0, swp.x, swp.y - dy, swp.cx + dx, swp.cy + dy, SWP_MOVE | SWP_SIZE);
}

void FullScreen() {
  App &app = TheApp();
  ShowCalculator(false);
  RECTL r{0, 0, app.screenCx, app.screenCy};
  VwCalcFrameRect(app.frame, &r, FALSE);
  VwSetWindowPos(app.frame, 0, r.xLeft, r.yBottom, r.xRight - r.xLeft, r.yTop - r.yBottom,
                 SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_RESTORE);
}

// The setting is stored before the fast timer starts, since Timer calls KeepAtBottom only while
// desktop is set.
void DesktopOn() {
  App &app = TheApp();
  CurrentSettings().desktop = true;
  CheckMenuItem(IDM_DESKTOP, true);
  for (USHORT id : {IDM_OPTIONS, IDM_VIEWS, IDM_LIGHTING, IDM_HELPMENU}) EnableMenuItem(id, false);
  CalcNotOnGlobe();
  VwSetWindowPos(app.frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER | SWP_DEACTIVATE | SWP_SHOW);
  SetRefreshTimer(true, true);
}

void DesktopOff() {
  App &app = TheApp();
  SetRefreshTimer(false, true);
  CurrentSettings().desktop = false;
  CheckMenuItem(IDM_DESKTOP, false);
  for (USHORT id : {IDM_OPTIONS, IDM_VIEWS, IDM_LIGHTING, IDM_HELPMENU}) EnableMenuItem(id, true);
  CalcNotOnGlobe();
  RECTL r{};
  VwQueryWindowRect(app.client, &r);
  // A client that covers the whole screen would hide everything once raised, so the frame goes to
  // the shell's default place and size. A smaller one just comes to the front.
  if (r.xRight - r.xLeft >= app.screenCx && r.yTop - r.yBottom >= app.screenCy) {
    const SWP &d = app.shellDefault;
    VwSetWindowPos(app.frame, HWND_TOP, d.x, d.y, d.cx, d.cy,
                   SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
  } else {
    VwSetWindowPos(app.frame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER);
  }
}

// Runs on fast ticks and on paints, so it first looks whether there is anything to do: with
// app.desktop or nothing below the frame, the order of windows is left alone.
void KeepAtBottom() {
  App &app = TheApp();
  // The top-level window below the frame, of whichever process.
  HWND below = VwQueryWindow(app.frame, QW_NEXT);
  if (below && below != app.desktop) VwSetWindowPos(app.frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER);
}

// The order is that of ProfileState::pos; Startup and RestoreWindows read it by the same indexes.
void FramePosition(LONG pos[8]) {
  App &app = TheApp();
  SWP swp{};
  VwQueryWindowPos(app.frame, &swp);
  pos[0] = swp.x;
  pos[1] = swp.y;
  pos[2] = swp.cx;
  pos[3] = swp.cy;
  VwQueryWindowPos(app.calc, &swp);
  pos[4] = swp.x;
  pos[5] = swp.y;
  VwQueryWindowPos(app.command, &swp);
  pos[6] = swp.x;
  pos[7] = swp.y;
}

bool SaveWindowsNow() {
  App &app = TheApp();
  LONG pos[8];
  FramePosition(pos);
  const FrameState state = FrameIs(SWP_MINIMIZE)   ? FrameState::kMinimized
                           : FrameIs(SWP_MAXIMIZE) ? FrameState::kMaximized
                                                   : FrameState::kRestored;
  return SaveWindows(app.profile, state, pos);
}

void RestoreWindows() {
  App &app = TheApp();
  LONG *pos = app.profile.pos;
  // Fields that do not parse keep the values already in pos, so a damaged entry still gives a
  // complete set of positions.
  ParsePosition(app.profile.position, pos);
  VwSetWindowPos(app.frame, HWND_TOP, pos[0], pos[1], pos[2], pos[3],
                 SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER | SWP_RESTORE);
  VwSetWindowPos(app.calc, 0, pos[4], pos[5], 0, 0, SWP_MOVE);
  VwSetWindowPos(app.command, 0, pos[6], pos[7], 0, 0, SWP_MOVE);
  RequestRedraw();
}

// Runs on the window thread. Other threads reach the windows by posting the UM_ messages handled
// here.
MRESULT EXPENTRY ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  App &app = TheApp();
  if (CurrentSettings().diagMsg) DiagPrint("Msg: %04x\n", static_cast<unsigned>(msg));
  // Tested before the switch, so the 23 numbers from UM_HELP on must not be given to another
  // message.
  if (msg >= UM_HELP && msg <= UM_HELP + 22) {
    Help(static_cast<int>(msg - UM_HELP));
    return nullptr;
  }
  switch (msg) {
    case WM_PAINT:
      PaintClient(hwnd);
      if (app.fastTimer && CurrentSettings().desktop) KeepAtBottom();
      return nullptr;
    // No erasing is needed: PaintClient fills the invalid rectangle itself, including the
    // background around the globe.
    case WM_ERASEBACKGROUND: return nullptr;
    case WM_COMMAND: MenuCommand(COMMANDMSG_CMD(mp1)); return nullptr;
    case WM_SIZE: Size(static_cast<SHORT>(SHORT1FROMMP(mp2)), static_cast<SHORT>(SHORT2FROMMP(mp2))); return nullptr;
    case WM_TIMER:
      if (SHORT1FROMMP(mp1) == kTimerId) Timer();
      return nullptr;
    case WM_ACTIVATE:
      app.active = SHORT1FROMMP(mp1) != 0;
      if (!app.active) CalcNotOnGlobe();
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_MENUSELECT:
    case WM_CONTROLPOINTER: CalcNotOnGlobe(); return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_MINMAXFRAME: {
      const PSWP swp = static_cast<PSWP>(PVOIDFROMMP(mp1));
      if (swp && (swp->fl & (SWP_MINIMIZE | SWP_MAXIMIZE))) {
        Diag("Min/maximizing...\n");
        // A minimised or maximised frame has no position worth saving, and SaveWindows would not
        // write one, so the menu item is off until the frame is restored.
        EnableMenuItem(IDM_SAVEWIN, false);
        VwShowWindow(app.command, FALSE);
        ShowCalculator(false);
      } else {
        EnableMenuItem(IDM_SAVEWIN, true);
      }
      return nullptr;
    }
    case WM_MOUSEMOVE:
      if (CurrentSettings().calculatorShown && !CurrentSettings().desktop)
        CalcPointer(MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
      if (CurrentSettings().desktop) {
        LeaveDesktopBox();
        return MRFROMLONG(TRUE);
      }
      // The first click on an inactive window only activates it; it neither sets a calculator
      // point nor moves the view.
      if (!app.active) {
        VwSetWindowPos(app.frame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER);
        VwSetFocus(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
      }
      Click(msg == WM_BUTTON1DOWN, MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
      return MRFROMLONG(TRUE);
    case WM_BUTTON1DBLCLK:
      if (!CurrentSettings().desktop && app.active) DoubleClick(MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
      return MRFROMLONG(TRUE);
    case WM_CLOSE:
    case WM_SAVEAPPLICATION: {
      // Kept in a variable so that both saves are tried even when the first fails, and a double
      // failure shows one box. WM_SAVEAPPLICATION takes the same path but does not end the
      // program.
      const bool windowsSaved = SaveWindowsNow();
      if (!SaveSettings(app.profile) || !windowsSaved) SettingsNotSaved(hwnd);
      if (msg == WM_CLOSE) VwPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    }
    case UM_STARTUP: Startup(); return nullptr;
    case UM_DRAWDONE: DrawDone(); return nullptr;
    case UM_NOMAP:
      VwMessageBox(HWND_DESKTOP, hwnd, "Sorry, could not create world bitmap", "Ending Globe...", 0, MB_OK | MB_ERROR);
      VwPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    case UM_TIMEZONE: TimeZoneDialog(SHORT1FROMMP(mp1)); return nullptr;
    case UM_DRAWERROR: ShowDrawError(hwnd, mp1); return nullptr;
    case UM_CALCRESET: CalcReset(); return nullptr;
    case UM_CALCJETLAG: return nullptr;
    case UM_CALCHIDE: ShowCalculator(false); return nullptr;
    case UM_RUNCOMMAND: RunCommandBuffer(); return nullptr;
    case UM_COMMANDDONE: CommandDone(LONGFROMMP(mp1)); return nullptr;
    case UM_HALT:
      // Without a running command there is nothing to stop. Otherwise the flags of all macro
      // depths are set, so nested macros stop along with the outer one; CommandDone clears them
      // again.
      if (app.commandRunning) {
        Diag("Command halt\n");
        app.halt = true;
        for (auto &h : app.macroHalt) h = true;
        HaltCommandThread();
      }
      return nullptr;
    case UM_REDRAW: RequestRedraw(); return nullptr;
    case UM_MACROSTART:
      VwSetDlgItemText(app.command, IDC_STATUS, "Running macro...");
      EnableMenuItem(IDM_HALT, true);
      VwShowControl(app.command, IDC_HALTMACRO, TRUE);
      return nullptr;
    case UM_MACROEND:
      VwShowControl(app.command, IDC_HALTMACRO, FALSE);
      EnableMenuItem(IDM_HALT, false);
      VwSetDlgItemText(app.command, IDC_STATUS, "");
      return nullptr;
    case UM_DESKTOPON: DesktopOn(); return nullptr;
    case UM_DESKTOPOFF: DesktopOff(); return nullptr;
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace terrion::app
