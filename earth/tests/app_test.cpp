// The program terrion driven through injected input and posted menu commands: start-up and
// the command line, the profile entries written on close and read at start, the window
// modes and sizes, the grid items, the lighting items with the time-zone dialog, the
// distance calculator and the command dialog.
#include <memory>

#include "app_fixture.hpp"
#include "terrion/geo.hpp"
#include "terrion/settings.hpp"
#include "tvxtest_layout.hpp"

namespace apptest {
namespace {

TEST_F(App, CommandLineWordsAreEchoedAndAMissingStartupMacroIsReported) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> echoes;
    int boxes;  // "Could not find the macro file" boxes
  } cases[] = {
      {{"MACRO", "tour", "bogus"}, {"'MACRO' requested -- file 'tour.trn'", "'bogus' requested -- ignored"}, 1},
      {{"DIAG", "macro"}, {"'DIAG' requested", "'macro' requested -- without name"}, 0},
  };
  for (const auto &c : cases) {
    Start(c.args);
    const auto lines = Lines();
    for (const auto &e : c.echoes) EXPECT_TRUE(Has(lines, e)) << e;
    EXPECT_EQ(Count(Log(), "text=\"Could not find the macro file 'tour.trn'\\n\""), c.boxes) << Log();
    EXPECT_EQ(Close(), 0);
  }
}

TEST_F(App, CloseWritesSettingsPositionAndStateAndTheNextStartRestoresThem) {
  Start();
  EXPECT_TRUE(Frame().visible);
  Menu(IDM_LAT10);
  Menu(402);  // black background
  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(Profile("Settings"), "0 0 +0 101 100001110 0000 300 BLACK DARKRED 0 GREEN BLUE");
  EXPECT_EQ(Profile("WinState"), "RESTORE");
  const std::string position = Profile("Position");
  EXPECT_EQ(std::count(position.begin(), position.end(), ' '), 7) << position;

  // Moved elsewhere by the profile: the frame comes up there.
  WriteProfile("Position", "20 30 600 500 8 8 8 8");
  Start({"DIAG"});
  const Win frame = Frame();
  EXPECT_EQ(frame.x, 20);
  EXPECT_EQ(frame.y, 30);
  EXPECT_EQ(frame.cx, 600);
  EXPECT_EQ(frame.cy, 500);
  const auto lines = Lines();
  EXPECT_TRUE(Has(lines, "Default settings: 0 0 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE"));
  EXPECT_TRUE(Has(lines, "Initial settings: 0 0 +0 101 100001110 0000 300 BLACK DARKRED 0 GREEN BLUE"));
  // Reset to defaults; Restore brings back the string saved last (at start-up, then by Save).
  const struct {
    std::vector<USHORT> items;
    const char *settings;
  } steps[] = {
      {{IDM_RESETSET, IDM_RESTORESET, IDM_SAVESET}, "0 0 +0 101 100001110 0000 300 BLACK DARKRED 0 GREEN BLUE"},
      {{IDM_RESETSET, IDM_SAVESET}, "0 0 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE"},
      {{402, IDM_RESTORESET, IDM_SAVESET}, "0 0 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE"}};
  for (const auto &step : steps) {
    for (USHORT item : step.items) Menu(item);
    EXPECT_EQ(Profile("Settings"), step.settings) << step.items.front();
  }
  // Restore windows puts the frame back where Position says.
  WriteProfile("Position", "25 35 610 510 8 8 8 8");  // not read again: the last string read counts
  Menu(IDM_RESTOREWIN);
  EXPECT_EQ(Frame().x, 20);
  EXPECT_EQ(Frame().cx, 600);
  EXPECT_EQ(Close(), 0);
}

TEST_F(App, SquareMakesTheLargestOddClientThatFits) {
  Start();
  const Win frame0 = Frame(), client0 = Client();
  const LONG dx = frame0.cx - client0.cx, dy = frame0.cy - client0.cy;
  EXPECT_EQ(Close(), 0);
  const struct { LONG cx, cy, want; } cases[] = {{500, 300, 299}, {1200, 1100, 1023}};
  for (const auto &c : cases) {
    WriteProfile("Position", "10 10 " + std::to_string(c.cx + dx) + " " + std::to_string(c.cy + dy) + " 8 8 8 8");
    Start();
    ASSERT_EQ(Client().cx, c.cx);
    ASSERT_EQ(Client().cy, c.cy);
    const Win before = Frame();
    Menu(IDM_SQUARE);
    EXPECT_EQ(Client().cx, c.want);
    EXPECT_EQ(Client().cy, c.want);
    // The top edge stays.
    EXPECT_EQ(Frame().y + Frame().cy, before.y + before.cy);
    EXPECT_EQ(Close(), 0);
  }
}

TEST_F(App, ResizesThatKeepTheDiameterDoNotRedraw) {
  Start();
  const Win frame0 = Frame(), client0 = Client();
  const LONG dx = frame0.cx - client0.cx, dy = frame0.cy - client0.cy;
  EXPECT_EQ(Close(), 0);
  const struct {
    LONG cx, cy;
    bool redraw;
  } cases[] = {{400, 401, false}, {399, 400, false}, {398, 400, true}};
  for (const auto &c : cases) {
    WriteProfile("Position", "10 10 " + std::to_string(400 + dx) + " " + std::to_string(400 + dy) + " 8 8 8 8");
    Start({"DIAG"});
    Lines();
    // The frame's bottom right corner dragged by its sizing border.
    const Win f = Frame();
    ASSERT_EQ(VwTestMouseButton(p, 1, TRUE, f.sx + f.cx - 1, f.sy), NO_ERROR);
    Settle();
    ASSERT_EQ(VwTestMouseMove(p, f.sx + f.cx - 1 + (c.cx - 400), f.sy - (c.cy - 400)), NO_ERROR);
    Settle();
    ASSERT_EQ(VwTestMouseButton(p, 1, FALSE, f.sx + f.cx - 1 + (c.cx - 400), f.sy - (c.cy - 400)), NO_ERROR);
    Settle();
    ASSERT_EQ(Client().cx, c.cx);
    ASSERT_EQ(Client().cy, c.cy);
    const auto lines = Lines();
    EXPECT_EQ(CountLines(lines, "Newsize/Newsprite/Newgeog") > 0, c.redraw) << c.cx << "x" << c.cy;
    EXPECT_EQ(Close(), 0);
  }
}

TEST_F(App, GridItemsSwitchSpacingsAndTurnTheCurrentOneOff) {
  Start();
  const struct {
    USHORT item;
    std::string field5;
  } steps[] = {
      {IDM_LON30, "001000110"},    // 30 while 30 is on: meridians off
      {IDM_LON10, "001100110"},    // 10
      {IDM_LON30, "001001110"},    // 30 while 10 is on: 30
      {IDM_LAT90, "000001111"},    // equator and poles
      {IDM_NOGRID, "000000000"},   // none
      {IDM_ALLGRID, "100100110"},  // all
  };
  for (const auto &s : steps) {
    Menu(s.item);
    Menu(IDM_SAVESET);
    const std::string settings = Profile("Settings");
    EXPECT_EQ(settings.substr(11, 9), s.field5) << s.item << ": " << settings;
  }
}

TEST_F(App, FullScreenMakesTheClientTheScreen) {
  Start();
  Menu(IDM_FULLSCREEN);
  EXPECT_EQ(Client().cx, 1600);
  EXPECT_EQ(Client().cy, 1400);
  EXPECT_EQ(Client().sx, 0);
  EXPECT_EQ(Client().sy, 0);
}

TEST_F(App, DesktopModeKeepsTheFrameAtTheBottomUntilTheLeaveBoxIsAnswered) {
  Start({"DESKTOP"});
  const Win client = Client();
  ASSERT_NE(client.hwnd, 0u);
  // A window of this process over the client, pushed below the frame.
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  HWND other = VwCreateWindow(HWND_DESKTOP, WC_STATIC, "", WS_VISIBLE | SS_FGNDRECT, client.sx + 20, client.sy + 20, 40,
                              40, 0, HWND_TOP, 1, nullptr, nullptr);
  ASSERT_NE(other, 0u);
  QMSG q;
  while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
  auto shown = [&]() {
    while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
    ULONG pel = 0;
    VwTestQueryScreenPel(0, client.sx + 40, client.sy + 40, &pel);
    return pel;
  };
  const ULONG otherPel = shown();
  ASSERT_TRUE(VwSetWindowPos(other, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER));
  const ULONG framePel = shown();
  ASSERT_NE(otherPel, framePel);
  ASSERT_EQ(VwTestAdvanceClock(p, 500), NO_ERROR);
  Settle();
  EXPECT_EQ(shown(), otherPel);

  // A click asks to leave; Cancel stays, OK leaves and activates the frame.
  Answer(MBID_CANCEL);
  ASSERT_EQ(VwTestClick(p, 1, client.sx + 5, client.sy + 5), NO_ERROR);
  Settle();
  EXPECT_EQ(
      Count(Log(), "box title=\"Terrion leaving desktop\" text=\"Would you like to remove Terrion from the desktop?\""),
      1);
  VwSetWindowPos(other, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER);
  EXPECT_EQ(shown(), framePel);
  ASSERT_EQ(VwTestAdvanceClock(p, 500), NO_ERROR);
  Settle();
  EXPECT_EQ(shown(), otherPel);
  Answer(MBID_OK);
  ASSERT_EQ(VwTestAdvanceClock(p, 1000), NO_ERROR);
  ASSERT_EQ(VwTestClick(p, 1, client.sx + 5, client.sy + 5), NO_ERROR);
  Settle();
  EXPECT_TRUE(Frame().active);
  EXPECT_EQ(shown(), framePel);
  Menu(IDM_SAVESET);
  EXPECT_EQ(Profile("Settings").substr(7, 3), "101");
  VwDestroyWindow(other);
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
}

// Without a stored Position the calculator stands at (8, 8) and the command dialog beside it,
// both on the screen; the time-zone dialog opens over the middle of the frame. A stored
// Position is kept.
TEST_F(App, DialogsOpenBesideEachOtherOrOverTheFrame) {
  auto onScreen = [](const Win &w) { return w.x >= 0 && w.y >= 0 && w.x + w.cx <= 1600 && w.y + w.cy <= 1400; };
  Start();
  Win calc = Calculator(), command = CommandDialog();
  EXPECT_EQ(calc.x, 8);
  EXPECT_EQ(calc.y, 8);
  EXPECT_TRUE(onScreen(calc) && onScreen(command));
  EXPECT_TRUE(command.x >= calc.x + calc.cx || command.y >= calc.y + calc.cy)
      << command.x << "," << command.y << " beside " << calc.x << "," << calc.y << " " << calc.cx << "x" << calc.cy;
  EXPECT_EQ(tvxtest::layoutFaults(p, command.hwnd), std::vector<std::string>{});
  EXPECT_EQ(Close(), 0);

  WriteProfile("Position", "700 500 600 500 100 110 300 310");
  Start();
  EXPECT_EQ(Calculator().x, 100);
  EXPECT_EQ(Calculator().y, 110);
  EXPECT_EQ(CommandDialog().x, 300);
  EXPECT_EQ(CommandDialog().y, 310);
  Menu(IDM_TIMEZONE);
  const Win frame = Frame(), zone = Find("#1", 0, "Set Time Zone");
  ASSERT_NE(zone.hwnd, 0u);
  EXPECT_EQ(frame.x, 700);
  EXPECT_NEAR(zone.x + zone.cx / 2, frame.x + frame.cx / 2, 1);
  EXPECT_NEAR(zone.y + zone.cy / 2, frame.y + frame.cy / 2, 1);
  ASSERT_EQ(VwTestPressKey(p, VK_ESC, 0, 0), NO_ERROR);
  Settle();
}

// An unknown command's box, once answered, gives the keyboard back to the command dialog's
// entry: the next command typed runs there.
TEST_F(App, TheCommandDialogKeepsTheKeyboardAfterAnErrorBox) {
  Start();
  ASSERT_EQ(VwTestSetMessageBoxWait(p, TRUE), NO_ERROR);
  Command("frobnicate");
  const Win box = Find("", 0, "Command 'frobnicate' is unknown");
  ASSERT_NE(box.hwnd, 0u) << "no box";
  ASSERT_EQ(VwTestAnswerMessageBox(p, MBID_CANCEL), NO_ERROR);
  Settle();
  ASSERT_EQ(VwTestSetMessageBoxWait(p, FALSE), NO_ERROR);
  EXPECT_TRUE(CommandDialog().active);
  EXPECT_FALSE(Frame().active);
  EXPECT_TRUE(Find("#6", IDC_ENTRY).focus);
  ASSERT_EQ(VwTestTypeText(p, "xyzzy"), NO_ERROR);
  ASSERT_EQ(VwTestPressKey(p, VK_NEWLINE, 0, 0), NO_ERROR);
  Settle();
  EXPECT_EQ(Count(Log(), "Command 'xyzzy' is unknown"), 1) << Log();
}

// Each help box shows its text whole: no text is longer than the 256 characters a box reads.
TEST_F(App, EveryHelpBoxShowsItsWholeText) {
  Start();
  for (int k = 0; k <= 22; k += 2) {
    char whole[1024] = {};
    ASSERT_GT(VwLoadString(0, 0, static_cast<ULONG>(513 + k), sizeof whole, whole), 0) << k;
    ASSERT_TRUE(VwPostMsg(Client().hwnd, 0x1200 + k, nullptr, nullptr));
    Settle();
    const std::string log = Log();
    const size_t at = log.rfind("box title=");
    ASSERT_NE(at, std::string::npos) << k;
    const std::string line = " " + log.substr(at, log.find('\n', at) - at);
    EXPECT_EQ(tvxtest::detail::listField(line, "text"), whole) << k;
  }
}

TEST_F(App, SunlightWithoutAZoneAsksForOneAndTheDialogStoresIt) {
  Start();
  // No: nothing changes.
  Answer(MBID_NO);
  Menu(IDM_SUNLIGHT);
  EXPECT_EQ(Count(Log(), "box title=\"Need timezone...\""), 1);
  EXPECT_EQ(Find("#1", 0, "Set Time Zone").hwnd, 0u);
  // Yes: the dialog; EST chosen in the list with Enter.
  Answer(MBID_YES);
  Menu(IDM_SUNLIGHT);
  ASSERT_NE(Find("#1", 0, "Set Time Zone").hwnd, 0u);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(VwTestPressKey(p, VK_DOWN, 0, 0), NO_ERROR);
  Settle();
  ASSERT_EQ(VwTestPressKey(p, VK_NEWLINE, 0, 0), NO_ERROR);
  Settle();
  EXPECT_EQ(Find("#1", 0, "Set Time Zone").hwnd, 0u);
  EXPECT_EQ(Profile("Active", "-s", "TimeZone"), "-5:00 +0:00 EST");
  Menu(IDM_SAVESET);
  EXPECT_EQ(Profile("Settings").substr(21, 4), "1000");
}

TEST_F(App, TheZoneDialogRefusesABadOffsetAndForgetsAChangedAbbreviation) {
  Start();
  // CEST from the list, its offset changed to +2:00: the abbreviation becomes ???.
  Menu(IDM_TIMEZONE);
  EXPECT_EQ(tvxtest::layoutFaults(p, Find("#1", 0, "Set Time Zone").hwnd), std::vector<std::string>{});
  for (int i = 0; i < 5; ++i) ASSERT_EQ(VwTestPressKey(p, VK_DOWN, 0, 0), NO_ERROR);
  Settle();
  const Win offset = Find("#6", IDC_OFFSET);
  ASSERT_EQ(VwTestClick(p, 1, offset.sx + 2, offset.sy + 2), NO_ERROR);
  Settle();
  for (int i = 0; i < 6; ++i) VwTestPressKey(p, VK_BACKSPACE, 0, 0);
  for (int i = 0; i < 6; ++i) VwTestPressKey(p, VK_DELETE, 0, 0);
  VwTestTypeText(p, "+2:00");
  Settle();
  const Win ok = Find("#3", IDC_TZOK);
  ASSERT_EQ(VwTestClick(p, 1, ok.sx + 2, ok.sy + 2), NO_ERROR);
  Settle();
  EXPECT_EQ(Profile("Active", "-s", "TimeZone"), "+2:00 +1:00 ???");

  // An offset that is no time: Retry keeps the dialog, Cancel ends it unchanged.
  Menu(IDM_TIMEZONE);
  const Win offset2 = Find("#6", IDC_OFFSET);
  ASSERT_EQ(VwTestClick(p, 1, offset2.sx + 2, offset2.sy + 2), NO_ERROR);
  for (int i = 0; i < 6; ++i) VwTestPressKey(p, VK_BACKSPACE, 0, 0);
  for (int i = 0; i < 6; ++i) VwTestPressKey(p, VK_DELETE, 0, 0);
  VwTestTypeText(p, "x");
  Settle();
  Answer(MBID_RETRY);
  const Win ok2 = Find("#3", IDC_TZOK);
  ASSERT_EQ(VwTestClick(p, 1, ok2.sx + 2, ok2.sy + 2), NO_ERROR);
  Settle();
  EXPECT_EQ(Count(Log(), "text=\"'x' is not a valid time offset."), 1);
  EXPECT_NE(Find("#1", 0, "Set Time Zone").hwnd, 0u);
  Answer(MBID_CANCEL);
  ASSERT_EQ(VwTestClick(p, 1, ok2.sx + 2, ok2.sy + 2), NO_ERROR);
  Settle();
  EXPECT_EQ(Find("#1", 0, "Set Time Zone").hwnd, 0u);
  EXPECT_EQ(Profile("Active", "-s", "TimeZone"), "+2:00 +1:00 ???");
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(App, ClicksNinetyDegreesApartShowTheirDistanceAndADoubleClickFixesTheBase) {
  Start({"DIAG"});
  Command("set viewlon 45");
  Command("q diameter");
  const auto lines = Lines();
  LONG diameter = 0;
  for (const auto &l : lines)
    if (l.rfind("DIAMETER ", 0) == 0) diameter = std::stol(l.substr(9));
  ASSERT_GT(diameter, 100);
  // The globe's geometry as the program has it, to find the pels of 0 and 90 degrees east on
  // the equator.
  const Win client = Client();
  terrion::CurrentSettings() = terrion::Settings{};
  terrion::CurrentSettings().viewLon = 45000;
  terrion::Geometry().diameter = diameter;
  terrion::Geometry().clientWidth = client.cx;
  terrion::Geometry().clientHeight = client.cy;
  const LONG cy = (client.cy - diameter) / 2 + (diameter - 1) / 2;
  // The pels nearest to 0 and 90 degrees (a pel is about a sixth of a degree here).
  LONG lat = 1, lon = 1, east = -1, west = -1, bestWest = 1 << 30, bestEast = 1 << 30;
  for (LONG x = 0; x < client.cx; ++x) {
    if (terrion::PEL2LL(x, cy, &lon, &lat) != 0 || lat != 0) continue;
    if (std::abs(lon) < bestWest) bestWest = std::abs(lon), west = x;
    if (std::abs(lon - 90000) < bestEast) bestEast = std::abs(lon - 90000), east = x;
  }
  ASSERT_GE(west, 0);
  ASSERT_GT(east, west);

  auto click = [&](LONG x, LONG y) {
    ASSERT_EQ(VwTestAdvanceClock(p, 1000), NO_ERROR);  // never a double click
    ASSERT_EQ(VwTestClick(p, 1, client.sx + x, client.sy + y), NO_ERROR);
    Settle();
  };
  // The command dialog goes (Esc is its Cancel); a click on an inactive client only
  // activates it.
  ASSERT_EQ(VwTestPressKey(p, VK_ESC, 0, 0), NO_ERROR);
  Settle();
  ASSERT_FALSE(CommandDialog().visible);
  if (!Frame().active) click(west, cy);
  ASSERT_TRUE(Frame().active);
  EXPECT_FALSE(Calculator().visible);
  click(west, cy);
  EXPECT_TRUE(Calculator().visible);
  click(east, cy);
  EXPECT_EQ(Text(IDC_APART), "Distance apart:");
  // About 6215 miles and 10000 km, within what a pel is worth.
  const long miles = std::stol(Text(IDC_MILES)), km = std::stol(Text(IDC_KM));
  EXPECT_NEAR(miles, 6215, 15) << Text(IDC_MILES);
  EXPECT_NEAR(km, 10000, 25) << Text(IDC_KM);
  EXPECT_EQ(Text(IDC_MILES), std::to_string(miles) + " miles");
  EXPECT_EQ(Text(IDC_KM), std::to_string(km) + " km");
  // Filled in, the calculator shows every text whole.
  EXPECT_EQ(tvxtest::layoutFaults(p, Calculator().hwnd), std::vector<std::string>{});

  // A double click on the second point makes it the fixed base.
  ASSERT_EQ(VwTestClick(p, 1, client.sx + east, client.sy + cy), NO_ERROR);
  Settle();
  const std::string fixed = Profile("Fixed");
  EXPECT_EQ(fixed.rfind("0 8", 0) == 0 || fixed.rfind("0 9", 0) == 0, true) << fixed;
  EXPECT_EQ(Text(IDC_ARROW), "\x1A");
  EXPECT_EQ(Text(IDC_MILES), "");
  // Reset deletes it.
  const Win reset = Find("#3", IDC_RESET);
  ASSERT_EQ(VwTestClick(p, 1, reset.sx + 4, reset.sy + 4), NO_ERROR);
  Settle();
  EXPECT_EQ(Profile("Fixed"), "");
  EXPECT_EQ(Text(IDC_ARROW), "");
}

// A margin that leaves no globe: one box until a pass draws a globe again, however many
// commands ask for a redraw meanwhile; a later margin that leaves room draws the globe.
TEST_F(App, AGlobeOfRadiusZeroIsReportedOnceUntilAGlobeIsDrawnAgain) {
  Start({"DIAG"});
  const std::string box =
      "box title=\"Error drawing globe...\" text=\"Sorry, unable to draw the globe.  "
      "[Globe radius would be zero pels.]";
  Command("set margin 49.999");
  EXPECT_EQ(Count(Log(), box), 1) << Log();
  for (const char *c : {"q viewlat", "set gridlon 30", "q diameter"}) Command(c);
  EXPECT_EQ(Count(Log(), box), 1) << Log();
  Command("set margin 5");
  Lines();
  Command("q diameter");
  LONG diameter = 0;
  for (const auto &l : Lines())
    if (l.rfind("DIAMETER ", 0) == 0) diameter = std::stol(l.substr(9));
  EXPECT_GT(diameter, 100);
  Command("set margin 49.999");
  Command("q viewlat");
  EXPECT_EQ(Count(Log(), box), 2) << Log();
}

// Closed on a full disk: the box saying that the settings were not saved comes before the
// program ends, with a DIAG line; the profile keeps what it held and the exit code is 0.
TEST_F(App, AFailedSaveAtCloseSaysSoBeforeTheProgramEnds) {
  // A user profile larger than the diagnostic lines' shared blocks: the full disk, which
  // stops files at the profile's size, leaves those alone.
  WriteProfile("Filler", std::string(20000, 'f'), "-u", "Other");
  Start();
  Menu(IDM_LAT10);
  EXPECT_EQ(Close(), 0);
  const std::string before = root.read("C:\\TVX\\TVX.INI");
  Start({"DIAG"});
  Menu(IDM_LAT10);
  Menu(402);  // black background
  Lines();
  ASSERT_EQ(VwTestSetMessageBoxWait(p, TRUE), NO_ERROR);
  {
    tvxtest::FullDisk full(pid, before.size() - 1);
    ASSERT_TRUE(full.ok());
    VwPostMsg(Client().hwnd, WM_COMMAND, MPFROMSHORT(IDM_CLOSE), MPFROM2SHORT(CMDSRC_MENU, 0));
    Settle();
    const Win box = Find("", 0, "Sorry, the settings could not be saved.\n\nIs the disk full?");
    EXPECT_NE(box.hwnd, 0u) << "no box before the end";
    EXPECT_EQ(Find("#1", 0, "Terrion settings").hwnd, box.parent);
    EXPECT_EQ(VwTestAnswerMessageBox(p, MBID_CANCEL), NO_ERROR);
    EXPECT_EQ(tvxtest::waitProgram(pid, 30), 0);
    pid = -1;
  }
  EXPECT_TRUE(Has(monitor.Lines(), "Settings not saved")) << "DIAG";
  EXPECT_EQ(root.read("C:\\TVX\\TVX.INI"), before);
  EXPECT_EQ(Profile("Settings"), "0 0 +0 101 100001110 0000 300 GRAY DARKRED 0 GREEN BLUE");
}

// Save settings and Save windows from the menu on a full disk: the same box as at close,
// the old profile kept, and the program goes on.
TEST_F(App, AFailedSaveFromTheMenuSaysSoAndTheProgramGoesOn) {
  WriteProfile("Filler", std::string(20000, 'f'), "-u", "Other");
  Start();
  const std::string before = root.read("C:\\TVX\\TVX.INI");
  Menu(224);  // a change to save
  ASSERT_EQ(VwTestSetMessageBoxWait(p, TRUE), NO_ERROR);
  for (USHORT item : {USHORT(132), USHORT(141)}) {  // Save settings, Save windows
    SCOPED_TRACE(item);
    tvxtest::FullDisk full(pid, before.size() - 1);
    ASSERT_TRUE(full.ok());
    VwPostMsg(Client().hwnd, WM_COMMAND, MPFROMSHORT(item), MPFROM2SHORT(CMDSRC_MENU, 0));
    Settle();
    EXPECT_NE(Find("", 0, "Sorry, the settings could not be saved.\n\nIs the disk full?").hwnd, 0u);
    EXPECT_EQ(VwTestAnswerMessageBox(p, MBID_CANCEL), NO_ERROR);
    Settle();
    EXPECT_EQ(root.read("C:\\TVX\\TVX.INI"), before);
  }
  ASSERT_EQ(VwTestSetMessageBoxWait(p, FALSE), NO_ERROR);
  EXPECT_EQ(Close(), 0);
}

// A double click beside the globe with no point chosen is a click beside it: the alarm,
// "(off globe)", and no base point fixed.
TEST_F(App, ADoubleClickBesideTheGlobeFixesNothing) {
  Start();
  const Win client = Client();
  ASSERT_EQ(VwTestPressKey(p, VK_ESC, 0, 0), NO_ERROR);  // the command dialog goes
  Settle();
  Menu(IDM_CALCULATOR);
  auto clickAt = [&](LONG x, LONG y) {
    ASSERT_EQ(VwTestClick(p, 1, client.sx + x, client.sy + y), NO_ERROR);
    Settle();
  };
  // Until a click beside the globe sounds the alarm (the first may only activate the client).
  for (int i = 0; i < 3 && Count(Log(), "alarm type=") == 0; ++i) {
    ASSERT_EQ(VwTestAdvanceClock(p, 1000), NO_ERROR);
    clickAt(2, 2);
  }
  const int alarms = Count(Log(), "alarm type=");
  ASSERT_GT(alarms, 0);
  ASSERT_EQ(VwTestAdvanceClock(p, 1000), NO_ERROR);
  clickAt(2, 2);
  clickAt(2, 2);  // a double click in the corner
  EXPECT_EQ(Count(Log(), "alarm type=") - alarms, 2) << Log();
  EXPECT_EQ(Profile("Fixed"), "");
  EXPECT_EQ(Text(IDC_ARROW), "");
  EXPECT_EQ(Text(IDC_P1LAT), "");
  EXPECT_EQ(Text(IDC_MOUSELAT), "(off globe)");
  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(Profile("Fixed"), "");
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// SET VIEWLAT and SET VIEWLON each turn the globe at once, with no other redraw asked for:
// the place asked for is the pel at the globe's centre, land or water as the world map has
// it (flat lighting: the top colours of the green and blue ramps).
TEST_F(App, SetViewLatAndViewLonTurnThePlaceToTheCentre) {
  Start({"DIAG"});
  for (const char *c : {"set errorbox off", "set gridlat 0", "set gridlon 0", "set gridpolar off", "set gridtropic off",
                        "redraw", "q diameter"})
    Command(c);
  LONG diameter = 0;
  for (const auto &l : Lines())
    if (l.rfind("DIAMETER ", 0) == 0) diameter = std::stol(l.substr(9));
  ASSERT_GT(diameter, 100);
  // From here on the command dialog asks for no redraw after a command: the SET does.
  const Win redrawAfter = Find("#3", IDC_REDRAWAFTER);
  ASSERT_EQ(VwTestClick(p, 1, redrawAfter.sx + 2, redrawAfter.sy + 2), NO_ERROR);
  Settle();
  const Win client = Client();
  const LONG cx = (client.cx - diameter) / 2 + (diameter - 1) / 2, cy = (client.cy - diameter) / 2 + (diameter - 1) / 2;
  std::unique_ptr<BYTE[]> map(terrion::UnpackWorldMap());
  ASSERT_TRUE(map);
  const struct {
    const char *command;
    LONG lat, lon;  // the view afterwards
  } steps[] = {
      {"set viewlat 45", 45000, 0},        {"set viewlon -30", 45000, -30000},  {"set viewlon 100e", 45000, 100000},
      {"set viewlat 10s", -10000, 100000}, {"set viewlon 60W", -10000, -60000}, {"set viewlat -45", -45000, -60000},
      {"set viewlon 70w", -45000, -70000},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.command);
    // The place and a degree around it are all land or all water.
    bool land = false, water = false;
    for (LONG d : {-1000, 0, 1000})
      for (LONG e : {-1000, 0, 1000}) (terrion::IsLand(map.get(), step.lat + d, step.lon + e) ? land : water) = true;
    ASSERT_NE(land, water);
    Command(step.command);
    EXPECT_EQ(CountLines(Lines(), "Globe draw time: "), 1);
    ULONG pel = 0;
    ASSERT_EQ(VwTestQueryWindowPel(p, client.hwnd, cx, cy, &pel), NO_ERROR);
    const ULONG green = (pel >> 8) & 0xFF, blue = pel & 0xFF;
    EXPECT_EQ(green > blue, land) << std::hex << pel;
    EXPECT_EQ(blue > green, water) << std::hex << pel;
  }
}

// SET stores each item's value (QUERY reads it back) and answers a bad one with its text
// and return code, leaving the item as it was.
TEST_F(App, SetItemsStoreTheirValuesAndRefuseBadOnes) {
  Start({"DIAG"});
  Command("set errorbox off");
  const struct {
    const char *command;
    const char *result;  // the line after "=> ", "" for none
    int rc;
  } steps[] = {
      {"set title Globe test", "", 0},
      {"set markers off", "", 0},
      {"set labels on", "", 0},
      {"set clocks on", "", 0},
      {"set clockcivil on", "", 0},
      {"set clockday on", "", 0},
      {"set gridpolar on", "", 0},
      {"set gridtropic invert", "", 0},
      {"set shading on", "", 0},
      {"set idledraw on", "", 0},
      {"set marker x", "", 0},
      {"set margin 12.5", "", 0},
      {"set useroffset -3600", "", 0},
      {"set twilight 6", "", 0},
      {"set gridlon 15", "", 0},
      {"set gridlat 90", "", 0},
      {"set gridcolour red", "", 0},
      {"set backcolor blue", "", 0},
      {"set landcolour yellow", "", 0},
      {"set watercolor cyan", "", 0},
      {"set drawcolour green", "", 0},
      {"set refresh 600", "", 0},
      {"set font", "", 0},
      {"set", "No item given.  Try 'SET item value'", 2},
      {"set nosuch 1", "'NOSUCH' is an unknown item for SET", 1},
      {"set markers maybe", "'maybe' should be ON, OFF, or INVERT for SET MARKERS", 3},
      {"set idledraw maybe", "'maybe' should be ON, OFF, or INVERT for SET IDLEDRAW", 3},
      {"set margin 1 2", "'2' junk found on SET MARGIN", 4},
      {"set font default x", "'x' junk found on SET FONT", 4},
      {"set font nofont", "Font 'nofont' not found for SET FONT", 1},
      {"set marker q", "'q is not valid for SET MARKER", 1},
      {"set margin 50", "'50' is not valid for SET MARGIN", 3},
      {"set useroffset 99999999", "'99999999' is not valid for SET USEROFFSET", 3},
      {"set viewlat 91", "'91' is not valid degrees for SET VIEWLAT", 3},
      {"set twilight -1", "Degrees may not be negative in SET TWILIGHT", 3},
      {"set twilight 19", "'19' is not valid degrees for SET TWILIGHT", 3},
      {"set gridlon 90", "'90' is not valid for SET GRIDLON", 3},
      {"set landcolour mauve", "'mauve' is not valid for SET LANDCOLOUR", 3},
      {"set refresh 90000", "'90000' is not a valid time for SET REFRESH", 3},
      {"set sunlight on", "", -1},  // no time zone yet
      {"set space on", "", -1},
  };
  for (const auto &step : steps) Command(step.command);
  // The entry takes 200 characters.
  Command("q title markers labels clocks clockcivil clockday gridpolar gridtropic shading idledraw marker margin");
  Command(
      "q useroffset twilight gridlon gridlat gridcolour backcolor landcolour watercolor drawcolour refresh font "
      "sunlight space");
  const auto lines = Lines();
  for (const auto &step : steps) {
    SCOPED_TRACE(step.command);
    if (*step.result) {
      EXPECT_TRUE(Has(lines, std::string("=> ") + step.result)) << ::testing::PrintToString(lines);
    }
    const std::string rc = "RC=" + std::to_string(step.rc) + " from '" + step.command + "'";
    EXPECT_EQ(CountLines(lines, " from '" + std::string(step.command) + "'"), step.rc ? 1 : 0);
    if (step.rc) {
      EXPECT_TRUE(Has(lines, rc)) << ::testing::PrintToString(lines);
    }
  }
  for (const char *value :
       {"TITLE Globe test",  "MARKERS OFF",     "LABELS ON",        "CLOCKS ON",   "CLOCKCIVIL ON",  "CLOCKDAY ON",
        "GRIDPOLAR ON",      "GRIDTROPIC OFF",  "SHADING ON",       "IDLEDRAW ON", "MARKER x",       "MARGIN 12.5",
        "USEROFFSET -3600",  "TWILIGHT 6",      "GRIDLON 15",       "GRIDLAT 90",  "GRIDCOLOUR RED", "BACKCOLOR BLUE",
        "LANDCOLOUR YELLOW", "WATERCOLOR CYAN", "DRAWCOLOUR GREEN", "REFRESH 600", "FONT ",          "SUNLIGHT OFF",
        "SPACE OFF"})
    EXPECT_TRUE(Has(lines, value)) << value << ": " << ::testing::PrintToString(lines);
}

// The main window at a fixed size with the default settings, pel for pel.
TEST_F(App, TheMainWindowMatchesItsGoldenPicture) {
  Start();
  const Win frame0 = Frame(), client0 = Client();
  const LONG dx = frame0.cx - client0.cx, dy = frame0.cy - client0.cy;
  EXPECT_EQ(Close(), 0);
  WriteProfile("Position", "40 40 " + std::to_string(301 + dx) + " " + std::to_string(301 + dy) + " 8 8 8 8");
  Start();
  ASSERT_EQ(Client().cx, 301);
  ASSERT_EQ(VwTestSavePng(p, Frame().hwnd, "C:\\terrion.png"), NO_ERROR);
  tvxtest::expectGolden("terrion-window", root.host("C:\\terrion.png"));
}

}  // namespace
}  // namespace apptest
