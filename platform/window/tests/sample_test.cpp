// The sample program, run headless as a process of its own and driven only through
// injected input: the order of the messages it handled, its painted pels on the screen and
// in PNG files, its timer on the pinned clock, a send from its second thread.
#include <sys/types.h>

#include <cstdio>
#include <sstream>

#include "wmtest.hpp"

using namespace wmtest;
using Log = std::vector<std::string>;

namespace {

std::string magick(const std::string &file, const std::string &format) {
  std::string cmd = "convert '" + file + "' -format '" + format + "' info:";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  char buf[512] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  return std::string(buf, n);
}

std::string rgbAt(int x, int yFromTop) {
  char f[256];
  std::snprintf(f, sizeof f, "%%[fx:int(255*p{%d,%d}.r)],%%[fx:int(255*p{%d,%d}.g)],%%[fx:int(255*p{%d,%d}.b)]", x,
                yFromTop, x, yFromTop, x, yFromTop);
  return f;
}

class Sample : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root{"screen.width = 400\nscreen.height = 300\n"};
  pid_t pid = -1;

  void TearDown() override {
    if (pid > 0) tvxtest::waitProgram(pid, 1);
  }
  // Waits until the program's queues are idle, then reads its log.
  Log settle() {
    EXPECT_EQ(VwTestWaitIdle(static_cast<PID>(pid), 10000), NO_ERROR);
    return lines(root.read("C:\\SAMPLE.LOG"));
  }
  // The second thread is no queue until its send arrives, nor after the send returns and
  // before it posts: idle queues alone cannot tell it is still running, so wait for its lines.
  Log settleUntil(size_t count) {
    Log log = settle();
    for (int i = 0; i < 1000 && log.size() < count; ++i) log = settle();
    return log;
  }
  ULONG pel(LONG x, LONG y) {
    ULONG c = 0xDEADBEEF;
    EXPECT_EQ(VwTestQueryScreenPel(static_cast<PID>(pid), x, y, &c), NO_ERROR);
    return c;
  }
};

TEST_F(Sample, RunsHeadlessDrivenOnlyByInput) {
  pid = tvxtest::startProgram("tests/vwsample", {"C:\\SAMPLE.LOG"});
  ASSERT_GT(pid, 0);
  PID p = static_cast<PID>(pid);
  // Start-up: created, the posted message, then the first paint.
  EXPECT_EQ(settle(), (Log{"WM_CREATE", "UM_HELLO", "WM_PAINT"}));
  HWND w = 0;
  ASSERT_EQ(VwTestFindWindow(p, "SampleClient", "Sample", &w), NO_ERROR);
  ULONG need = 0;
  char list[4096];
  ASSERT_EQ(VwTestListWindows(p, list, sizeof list, &need), NO_ERROR);
  EXPECT_NE(std::string(list).find("class=\"SampleClient\" id=1 text=\"Sample\" rect=100,80,240,160"),
            std::string::npos)
      << list;
  EXPECT_NE(std::string(list).find("active=1 focus=1"), std::string::npos) << list;
  EXPECT_EQ(pel(100, 80), kBlue);
  EXPECT_EQ(pel(339, 239), kBlue);
  EXPECT_EQ(pel(99, 80), 0x204060u);

  // Keys: repaint in red; a send from a second thread and the answer posted back.
  ASSERT_EQ(VwTestPressKey(p, 0, 'r', 0), NO_ERROR);
  Log log = settle();
  EXPECT_EQ(Log(log.begin() + 3, log.end()), (Log{"WM_CHAR r", "WM_PAINT"}));
  EXPECT_EQ(pel(150, 100), kRed);
  ASSERT_EQ(VwTestPressKey(p, 0, 's', 0), NO_ERROR);
  log = settleUntil(7);
  EXPECT_EQ(Log(log.begin() + 5, log.end()), (Log{"WM_CHAR s", "UM_FROMTHREAD 41", "UM_THREADDONE 42"}));

  // Button 1 marks the place (window coordinates in the message).
  ASSERT_EQ(VwTestClick(p, 1, 150, 120), NO_ERROR);
  log = settle();
  EXPECT_EQ(Log(log.begin() + 8, log.end()), (Log{"WM_BUTTON1DOWN 50 40", "WM_PAINT"}));
  EXPECT_EQ(pel(150, 120), kYellow);
  EXPECT_EQ(pel(154, 120), kRed);

  // The timer runs on the program's pinned clock.
  ASSERT_EQ(VwTestAdvanceClock(p, 999), NO_ERROR);
  EXPECT_EQ(settle().size(), 10u);
  ASSERT_EQ(VwTestAdvanceClock(p, 1), NO_ERROR);
  log = settle();
  EXPECT_EQ(Log(log.begin() + 10, log.end()), (Log{"WM_TIMER 1", "WM_PAINT"}));
  EXPECT_EQ(pel(104, 84), kGreen);

  // Pictures of the window and of the screen.
  ASSERT_EQ(VwTestSavePng(p, w, "C:\\WINDOW.PNG"), NO_ERROR);
  ASSERT_EQ(VwTestSavePng(p, 0, "C:\\SCREEN.PNG"), NO_ERROR);
  std::string win = root.host("C:\\WINDOW.PNG"), scr = root.host("C:\\SCREEN.PNG");
  EXPECT_EQ(magick(win, "%w %h %m"), "240 160 PNG");
  EXPECT_EQ(magick(win, rgbAt(4, 159 - 4)), "0,255,0");      // the tick mark
  EXPECT_EQ(magick(win, rgbAt(50, 159 - 40)), "255,255,0");  // the click mark
  EXPECT_EQ(magick(win, rgbAt(200, 10)), "255,0,0");
  EXPECT_EQ(magick(scr, "%w %h"), "400 300");
  EXPECT_EQ(magick(scr, rgbAt(150, 299 - 120)), "255,255,0");
  EXPECT_EQ(magick(scr, rgbAt(10, 10)), "32,64,96");

  // The system ends it: the loop sees WM_QUIT and the window goes.
  ASSERT_EQ(VwTestShutdown(p), NO_ERROR);
  EXPECT_EQ(tvxtest::waitProgram(pid), 0);
  pid = -1;
  log = lines(root.read("C:\\SAMPLE.LOG"));
  EXPECT_EQ(Log(log.begin() + 12, log.end()), (Log{"WM_QUIT", "WM_DESTROY"}));
  EXPECT_EQ(VwTestWaitIdle(p, 100), static_cast<APIRET>(ERROR_INVALID_PROCID));
}

}  // namespace
