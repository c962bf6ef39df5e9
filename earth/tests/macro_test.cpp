// Macros on the real interpreter run by terrion: commands and their RC, SAY lines on the
// queue, EXTRACT, nesting, halting nested loops and halts when no macro runs; and the
// command dialog's history and macro shortcut.
#include <cstdlib>
#include <string>

#include "app_fixture.hpp"
#include "terrion/geo.hpp"
#include "terrion/settings.hpp"

namespace apptest {
namespace {

class Macro : public App {
 protected:
  void SetUp() override {
    root.write("C:\\RC.TRN", "/* */\n'set gridlon 99'\nsay 'rc is' rc\n");
    root.write("C:\\SAYS.TRN", "/* */\nsay 'hello from' arg(1)\nsay copies('x', 250)\nsay 'not reached'\n");
    root.write("C:\\EXT.TRN", "/* */\n'extract viewlat diameter'\nsay 'got' viewlat diameter\n");
    root.write("C:\\DEEP.TRN",
               "/* */\nparse arg n\nif n < 11 then 'macro deep' n + 1\nelse say 'depth' n\n"
               "say 'back' n rc\n");
    root.write("C:\\LOOP.TRN", "/* */\nparse arg n\nif n < 3 then 'macro loop' n + 1\ndo forever\n  nop\nend\n");
    root.write("C:\\COUNT.TRN", "/* */\ndo i = 1 to 3\n  say 'count' i\nend\n");
  }
  // Enters a command in the command dialog without waiting for idle: for commands that do
  // not end while the test waits.
  void StartCommand(const std::string &text) {
    const Win entry = Find("#6", IDC_ENTRY);
    ASSERT_EQ(VwTestClick(p, 1, entry.sx + 2, entry.sy + 2), NO_ERROR);
    Settle();
    ASSERT_EQ(VwTestTypeText(p, text.c_str()), NO_ERROR);
    ASSERT_EQ(VwTestPressKey(p, VK_NEWLINE, 0, 0), NO_ERROR);
  }
};

TEST_F(Macro, CommandsSayAndExtract) {
  Start({"DIAG"});
  ASSERT_NO_FATAL_FAILURE(Command("set errorbox off"));
  Lines();
  Command("macro rc");
  auto lines = Lines();
  EXPECT_TRUE(Has(lines, "=> '99' is not valid for SET GRIDLON")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "rc is 0"));

  Command("macro says world");
  lines = Lines();
  EXPECT_TRUE(Has(lines, "hello from world"));
  EXPECT_FALSE(Has(lines, "not reached"));
  EXPECT_EQ(CountLines(lines, "=> Sorry, REXX error"), 1) << ::testing::PrintToString(lines);

  Command("macro ext");
  lines = Lines();
  EXPECT_EQ(CountLines(lines, "got 0 "), 1) << ::testing::PrintToString(lines);

  // Eleven deep: the eleventh MACRO gives -2.
  Command("macro deep 1");
  lines = Lines();
  EXPECT_TRUE(Has(lines, ">> 'macro deep 11'")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(Has(lines, "Calling macro 'deep.trn' with '11'..."));
  EXPECT_TRUE(Has(lines, "back 10 0"));
  EXPECT_TRUE(Has(lines, "back 1 0"));
  EXPECT_EQ(CountLines(lines, "depth"), 0);

  // A missing file.
  Command("macro tour");
  lines = Lines();
  EXPECT_TRUE(Has(lines, "=> Could not find the macro file 'tour.trn'"));
}

// A macro name that is a directory is a macro file that cannot be run: reported as one
// that cannot be found, with its return code.
TEST_F(Macro, AMacroThatIsADirectoryIsReportedWithItsReturnCode) {
  ASSERT_EQ(TxCreateDir("C:\\TOUR.TRN"), NO_ERROR);
  Start({"DIAG"});
  Command("set errorbox off");
  Lines();
  Command("macro tour");
  const auto lines = Lines();
  EXPECT_TRUE(Has(lines, "=> Could not find the macro file 'tour.trn'")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "RC=3 from 'macro tour'")) << ::testing::PrintToString(lines);
}

TEST_F(Macro, CtrlBreakStopsThreeNestedLoopsWithOneReport) {
  Start({"DIAG"});
  Command("set errorbox off");
  // Ctrl+Break before any macro: nothing.
  ASSERT_EQ(VwTestPressKey(p, VK_BREAK, 0, KC_CTRL), NO_ERROR);
  Command("macro count");
  auto lines = Lines();
  EXPECT_TRUE(Has(lines, "count 3"));

  // The loops never end by themselves: the test does not wait for idle while they run.
  ASSERT_NO_FATAL_FAILURE(StartCommand("macro loop 1"));
  std::vector<std::string> seen;
  for (int i = 0; i < 200 && !Has(seen, "Calling macro 'loop.trn' with '3'..."); ++i) {
    for (auto &l : monitor.Lines()) seen.push_back(l);
  }
  ASSERT_TRUE(Has(seen, "Calling macro 'loop.trn' with '3'...")) << ::testing::PrintToString(seen);
  const Win client = Client();
  VwPostMsg(client.hwnd, WM_COMMAND, MPFROMSHORT(IDM_BREAK), MPFROM2SHORT(CMDSRC_ACCELERATOR, 0));
  Settle();
  lines = Lines();
  lines.insert(lines.begin(), seen.begin(), seen.end());
  EXPECT_EQ(CountLines(lines, "=> Macro '"), 1) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "=> Macro 'loop.trn' halted"));

  // After a macro, a Ctrl+Break with nothing running leaves the next macro alone.
  ASSERT_EQ(VwTestPressKey(p, VK_BREAK, 0, KC_CTRL), NO_ERROR);
  Settle();
  Command("macro count");
  lines = Lines();
  EXPECT_TRUE(Has(lines, "count 3"));
}

// WAIT with a time of day already past waits until that time tomorrow. The macro's WAIT
// starts at 04:05:06 on the pinned clock; once it reports its wait, the test moves the
// program's clock on a day and the macro asks where the sun stands: at tomorrow's place,
// which the sun reached only by the wait.
TEST_F(Macro, WaitForATimeOfDayAlreadyPastLastsUntilThatTimeTomorrow) {
  WriteProfile("Active", "+0:00 +0:00 GMT", "-s", "TimeZone");
  root.write("C:\\PAST.TRN", "/* */\n'wait 04:05:05'\nsay 'waited' rc\n'query sunlat'\n");
  Start({"DIAG"});
  Command("set errorbox off");
  Lines();
  // The wait never ends by itself within the test: no waiting for idle while it runs.
  ASSERT_NO_FATAL_FAILURE(StartCommand("macro past"));
  std::vector<std::string> seen;
  auto waitFor = [&](const std::string &text) {
    for (int i = 0; i < 200 && CountLines(seen, text) == 0; ++i)
      for (auto &l : monitor.Lines()) seen.push_back(l);
    return CountLines(seen, text) > 0;
  };
  ASSERT_TRUE(waitFor("Absolute time now +")) << ::testing::PrintToString(seen);
  long wait = 0;
  for (const auto &l : seen)
    if (l.rfind("Absolute time now +", 0) == 0) wait = std::stol(l.substr(19));
  // 04:05:05 less the time of day at the WAIT (04:05:06, or a little later after start-up
  // sleeps), plus a day.
  EXPECT_GT(wait, 86400 - 60);
  EXPECT_LE(wait, 86399);
  ASSERT_EQ(VwTestAdvanceClock(p, 86400u * 1000u), NO_ERROR);
  ASSERT_TRUE(waitFor("SUNLAT ")) << ::testing::PrintToString(seen);
  EXPECT_TRUE(Has(seen, "waited 0"));
  double sunlat = 0;
  for (const auto &l : seen)
    if (l.rfind("SUNLAT ", 0) == 0) sunlat = std::stod(l.substr(7));
  // Where the sun stands now and a day later, by this process's own clock.
  terrion::CurrentSettings().gmtOffset = 0;
  terrion::CurrentSettings().dayOffset = 0;
  LONG today = 0, tomorrow = 0, lon = 0;
  ASSERT_TRUE(terrion::SUNPOS(0, &today, &lon));
  TxAdvanceClock(86400u * 1000u);
  ASSERT_TRUE(terrion::SUNPOS(0, &tomorrow, &lon));
  ASSERT_GT(std::abs(tomorrow - today), 200);  // early February: about 0.3 degrees a day
  EXPECT_NEAR(sunlat * 1000, tomorrow, 20);
}

TEST_F(Macro, TheCommandDialogKeepsARepeatedCommandOnceAndRunsMacrosByName) {
  root.write("C:\\TOUR.TRN", "/* */\nsay 'tour got' arg(1)\n");
  Start({"DIAG"});
  Command("set errorbox off");
  Command("q viewlat");
  Command("q gridlon");
  Command("Q VIEWLAT");
  Lines();
  // Up walks back, newest first.
  const Win entry = Find("#6", IDC_ENTRY);
  ASSERT_EQ(VwTestClick(p, 1, entry.sx + 2, entry.sy + 2), NO_ERROR);
  Settle();
  ASSERT_EQ(VwTestPressKey(p, VK_UP, 0, 0), NO_ERROR);
  ASSERT_EQ(VwTestPressKey(p, VK_UP, 0, 0), NO_ERROR);
  ASSERT_EQ(VwTestPressKey(p, VK_UP, 0, 0), NO_ERROR);
  ASSERT_EQ(VwTestPressKey(p, VK_NEWLINE, 0, 0), NO_ERROR);
  auto lines = Lines();
  // Three entries (set errorbox off, q gridlon, Q VIEWLAT): the third Up is the oldest.
  EXPECT_TRUE(Has(lines, ">> 'set errorbox off'")) << ::testing::PrintToString(lines);

  Command("tour 1 2");
  lines = Lines();
  EXPECT_TRUE(Has(lines, ">> 'macro tour 1 2'")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "tour got 1 2"));

  // The longest entry with Macros on: 200 characters, the first word a macro's name.
  root.write("C:\\X.TRN", "/* */\nsay 'long' length(arg(1))\n");
  Command("x " + std::string(198, 'a'));
  lines = Lines();
  EXPECT_TRUE(Has(lines, "long 198")) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

class Refresh : public App {
 protected:
  Refresh() : App("screen.width = 1024\nscreen.height = 768\n", "2001-02-03T10:03:20") {}
};

TEST_F(Refresh, APassEndingAt100320WithRefresh300RedrawsAt100500) {
  WriteProfile("Active", "+0:00 +0:00 GMT", "-s", "TimeZone");
  Start({"DIAG"});
  Command("set errorbox off");
  Command("q refresh");
  auto lines = Lines();
  EXPECT_TRUE(Has(lines, "REFRESH 300"));
  // The sunlit pass ends at 10:03:20 (the clock stands still): the next refresh falls on
  // 10:05:00; the timer, every 10 seconds at REFRESH 300, finds it due at 10:05:10.
  Command("set sunlight on");
  Command("redraw");
  lines = Lines();
  EXPECT_TRUE(Has(lines, "Refresh set for +100s")) << ::testing::PrintToString(lines);
  ASSERT_EQ(VwTestAdvanceClock(p, 95000), NO_ERROR);
  Settle();
  lines = Lines();
  EXPECT_EQ(CountLines(lines, "Sun, Space, 3-D: 100"), 0) << ::testing::PrintToString(lines);
  ASSERT_EQ(VwTestAdvanceClock(p, 20000), NO_ERROR);
  Settle();
  lines = Lines();
  EXPECT_EQ(CountLines(lines, "Sun, Space, 3-D: 100"), 1) << ::testing::PrintToString(lines);

  // "No delay" stores 1.
  Menu(IDM_REFRESH0);
  Command("q refresh");
  lines = Lines();
  EXPECT_TRUE(Has(lines, "REFRESH 1"));
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// "Halt macro" in the Options menu, chosen by its mnemonic: enabled only while a macro runs
// (a chosen item posts UM_HALT, 0x100B, which DIAGMSG logs).
TEST_F(Macro, HaltMacroIsEnabledOnlyWhileAMacroRuns) {
  Start({"DIAG"});
  Command("set errorbox off");
  Command("set diagmsg on");
  const Win title = Find("#9", 0, "Terrion");
  // While a macro runs the program is never idle: each key then gets a moment of real time
  // for the window thread to open the menu.
  auto step = [&](bool settle) {
    if (settle) {
      Settle();
    } else {
      struct timespec ts = {0, 150 * 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
  };
  auto chooseHalt = [&](bool settle) {
    ASSERT_EQ(VwTestClick(p, 1, title.sx + 4, title.sy + 4), NO_ERROR);  // the frame takes the keyboard
    step(settle);
    ASSERT_EQ(VwTestPressKey(p, 0, 'o', KC_ALT), NO_ERROR);
    step(settle);
    ASSERT_EQ(VwTestPressKey(p, 0, 'm', 0), NO_ERROR);
    step(settle);
  };
  Lines();
  chooseHalt(true);
  auto lines = Lines();
  EXPECT_EQ(CountLines(lines, "Msg: 100b"), 0);
  // Esc closes the pull-down, Esc leaves the bar; the command dialog is still up.
  ASSERT_EQ(VwTestPressKey(p, VK_ESC, 0, 0), NO_ERROR);
  ASSERT_EQ(VwTestPressKey(p, VK_ESC, 0, 0), NO_ERROR);
  Settle();
  const Win entry = Find("#6", IDC_ENTRY);
  ASSERT_TRUE(entry.visible);
  ASSERT_EQ(VwTestClick(p, 1, entry.sx + 2, entry.sy + 2), NO_ERROR);
  Settle();
  ASSERT_EQ(VwTestTypeText(p, "macro loop 1"), NO_ERROR);
  ASSERT_EQ(VwTestPressKey(p, VK_NEWLINE, 0, 0), NO_ERROR);
  // The loops never end by themselves (no waiting for idle): read the queue until the third
  // has started.
  std::vector<std::string> seen;
  for (int i = 0; i < 200 && !Has(seen, "Calling macro 'loop.trn' with '3'..."); ++i) {
    for (auto &l : monitor.Lines()) seen.push_back(l);
  }
  ASSERT_TRUE(Has(seen, "Calling macro 'loop.trn' with '3'...")) << ::testing::PrintToString(seen);
  chooseHalt(false);
  Settle();
  lines = Lines();
  lines.insert(lines.begin(), seen.begin(), seen.end());
  EXPECT_EQ(CountLines(lines, "Msg: 100b"), 1) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "Command halt"));
  EXPECT_TRUE(Has(lines, "=> Macro 'loop.trn' halted"));
  EXPECT_EQ(CountLines(lines, "Msg: 100e"), 1);  // UM_MACROSTART
  EXPECT_EQ(CountLines(lines, "Msg: 100f"), 1);  // UM_MACROEND

  chooseHalt(true);
  lines = Lines();
  EXPECT_EQ(CountLines(lines, "Msg: 100b"), 0);
}

}  // namespace
}  // namespace apptest
