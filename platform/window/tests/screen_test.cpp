// One screen for every process of the machine: the sample program and this test process
// put windows on it in one z-order; input goes to the process that owns the window under
// the pointer or holds the focus; the desktop lock, drawing on the screen, the active
// window, the pointer and system-wide hooks reach across; a process that ends leaves
// nothing behind.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tvxtest_windows.hpp"
#include "wmtest.hpp"

using namespace wmtest;

namespace {

constexpr ULONG kDesktop = 0x204060;

bool contains(const std::vector<std::string> &v, const std::string &s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

class SharedScreen : public WmTest {
 protected:
  SharedScreen() : WmTest("screen.width = 400\nscreen.height = 300\n") {}

  void TearDown() override {
    for (int pid : children) {
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      tvxtest::waitProgram(pid, 5);
    }
    WmTest::TearDown();
  }

  // Starts the sample program (a blue window at 100, 80, 240 x 160, active) and waits
  // until it painted.
  HWND startSample() {
    sample = tvxtest::startProgram("tests/vwsample", {"C:\\SAMPLE.LOG"});
    EXPECT_GT(sample, 0);
    children.push_back(sample);
    EXPECT_EQ(VwTestWaitIdle(samplePid(), 10000), NO_ERROR);
    HWND s = 0;
    EXPECT_EQ(VwTestFindWindow(samplePid(), "SampleClient", "Sample", &s), NO_ERROR);
    settle();
    return s;
  }
  PID samplePid() const { return static_cast<PID>(sample); }
  std::vector<std::string> sampleLog() { return lines(root.read("C:\\SAMPLE.LOG")); }

  // Both processes handle what is queued (notes between them go out in the background).
  void settle() {
    for (int i = 0; i < 3; ++i) {
      pump();
      if (sample > 0) {
        EXPECT_EQ(VwTestWaitIdle(samplePid(), 10000), NO_ERROR);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pump();
  }
  // Pumps until cond holds (a note from the other process may still be on its way).
  bool eventually(const std::function<bool()> &cond) {
    for (int i = 0; i < 500; ++i) {
      pump();
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static ULONG pelOf(PID from, LONG x, LONG y) {
    ULONG c = 0xDEADBEEF;
    EXPECT_EQ(VwTestQueryScreenPel(from, x, y, &c), NO_ERROR);
    return c;
  }
  // A picture of the screen as a file, bottom row first.
  std::vector<uint32_t> screenPicture(const char *name) {
    std::vector<uint32_t> pels;
    int32_t cx = 0, cy = 0;
    std::string path = std::string("C:\\") + name;
    EXPECT_EQ(VwTestSavePng(0, 0, path.c_str()), NO_ERROR);
    EXPECT_TRUE(tvxtest::readPng(root.host(path), pels, cx, cy, true));
    EXPECT_EQ(cx, 400);
    EXPECT_EQ(cy, 300);
    return pels;
  }
  // Surface files of a process still in the run directory.
  size_t surfaceFilesOf(int pid) {
    size_t n = 0;
    std::string dir = root.dir() + "/run/vw";
    if (DIR *d = ::opendir(dir.c_str())) {
      while (dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.rfind("surf.", 0) == 0 && (std::stoull(name.substr(5)) >> 32) == static_cast<unsigned long long>(pid))
          ++n;
      }
      ::closedir(d);
    }
    return n;
  }
  // A window of this process painted red.
  HWND redWindow(const std::string &name, LONG x, LONG y, LONG cx, LONG cy) {
    rec().handler = [](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &) {
      if (msg != WM_PAINT) return false;
      RECTL r;
      HPS hps = VwBeginPaint(h, 0, &r);
      VwFillRect(hps, &r, CLR_RED);
      VwEndPaint(hps);
      return true;
    };
    return make(name, HWND_DESKTOP, x, y, cx, cy);
  }

  int sample = -1;
  std::vector<int> children;
};

TEST_F(SharedScreen, TwoProcessesShowTheirWindowsInOneZOrder) {
  HWND s = startSample();
  // A red window of this process over the sample's right part.
  HWND mine = redWindow("Mine", 250, 150, 120, 100);
  ASSERT_TRUE(VwSetWindowPos(mine, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER));
  settle();
  struct Spot {
    LONG x, y;
    ULONG before, after;  // with this process's window on top, then the sample's
  } spots[] = {{120, 100, kBlue, kBlue}, {300, 200, kRed, kBlue}, {360, 200, kRed, kRed}, {50, 50, kDesktop, kDesktop}};
  // Both processes read the same screen, and so does its picture.
  std::vector<uint32_t> pic = screenPicture("BOTH.PNG");
  for (const auto &sp : spots) {
    EXPECT_EQ(pelOf(0, sp.x, sp.y), sp.before) << sp.x << "," << sp.y;
    EXPECT_EQ(pelOf(samplePid(), sp.x, sp.y), sp.before) << sp.x << "," << sp.y;
    EXPECT_EQ(pic[static_cast<size_t>(sp.y) * 400 + static_cast<size_t>(sp.x)], sp.before) << sp.x << "," << sp.y;
  }
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), mine);

  // A click where the sample shows lands in the sample's process, which comes to the top.
  rec().clear();
  ASSERT_EQ(VwTestClick(0, 1, 130, 110), NO_ERROR);
  settle();
  EXPECT_TRUE(contains(sampleLog(), "WM_BUTTON1DOWN 30 30"));
  std::vector<std::string> here = rec().take();
  EXPECT_TRUE(only(here, {"B1DOWN"}).empty());
  pic = screenPicture("RAISED.PNG");
  for (const auto &sp : spots) {
    EXPECT_EQ(pelOf(samplePid(), sp.x, sp.y), sp.after) << sp.x << "," << sp.y;
    EXPECT_EQ(pic[static_cast<size_t>(sp.y) * 400 + static_cast<size_t>(sp.x)], sp.after) << sp.x << "," << sp.y;
  }
  // Read here: the sample's window is the active one, with its rectangle and place.
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), s);
  RECTL r{};
  ASSERT_TRUE(VwQueryWindowRect(s, &r));
  EXPECT_EQ(r.xRight, 240);
  EXPECT_EQ(r.yTop, 160);
  POINTL p{10, 20};
  ASSERT_TRUE(VwMapWindowPoints(s, HWND_DESKTOP, &p, 1));
  EXPECT_EQ(p.x, 110);
  EXPECT_EQ(p.y, 100);
  PID owner = 0;
  ASSERT_TRUE(VwQueryWindowProcess(s, &owner, nullptr));
  EXPECT_EQ(owner, samplePid());
  EXPECT_TRUE(VwIsWindow(hab, s));
  EXPECT_TRUE(VwIsWindowVisible(s));
  // This process's window heard that it lost the activation.
  EXPECT_TRUE(eventually([&] {
    auto more = rec().take();
    here.insert(here.end(), more.begin(), more.end());
    return !only(here, {"ACTIVATE"}).empty();
  }));

  // Keys go to the process that holds the focus.
  ASSERT_EQ(VwTestPressKey(0, 0, 'g', 0), NO_ERROR);
  settle();
  EXPECT_TRUE(contains(sampleLog(), "WM_CHAR g"));
  EXPECT_EQ(pelOf(0, 300, 200), kGreen);
  // A click where only this process's window shows lands here.
  rec().clear();
  ASSERT_EQ(VwTestClick(0, 1, 360, 200), NO_ERROR);
  settle();
  EXPECT_EQ(only(rec().take(), {"B1DOWN"}), (std::vector<std::string>{"Mine:B1DOWN"}));
}

TEST_F(SharedScreen, ADesktopLockAndXorDrawingShowInTheOtherProcess) {
  startSample();
  HWND other = redWindow("Other", 0, 0, 20, 20);
  ASSERT_TRUE(VwLockWindowUpdate(HWND_DESKTOP, HWND_DESKTOP));
  HPS ps = VwGetScreenPS(HWND_DESKTOP);
  ASSERT_NE(ps, 0u);
  VgSetMix(ps, FM_XOR);
  VgSetColor(ps, CLR_WHITE);
  auto box = [&] {
    POINTL a{110, 90}, b{149, 129};
    VgMove(ps, &a);
    VgBox(ps, DRO_FILL, &b, 0, 0);
  };
  box();
  EXPECT_EQ(pelOf(samplePid(), 120, 100), kBlue ^ kWhite);
  EXPECT_EQ(pelOf(samplePid(), 200, 200), kBlue);
  // One lock for the screen: no second one while it holds.
  EXPECT_FALSE(VwLockWindowUpdate(HWND_DESKTOP, other));
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_WINDOW_LOCKED);
  // The sample paints red meanwhile: the locked screen keeps its picture.
  ASSERT_EQ(VwTestPressKey(samplePid(), 0, 'r', 0), NO_ERROR);
  settle();
  EXPECT_EQ(pelOf(samplePid(), 200, 200), kBlue);
  // Drawn a second time the figure is gone.
  box();
  EXPECT_EQ(pelOf(samplePid(), 120, 100), kBlue);
  EXPECT_TRUE(VwReleasePS(ps));
  ASSERT_TRUE(VwLockWindowUpdate(HWND_DESKTOP, 0));
  EXPECT_FALSE(VwLockWindowUpdate(HWND_DESKTOP, 0));
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_WINDOW_NOT_LOCKED);
  // Unlocked, the screen shows the windows as they are.
  EXPECT_EQ(pelOf(samplePid(), 200, 200), kRed);
  EXPECT_EQ(pelOf(0, 120, 100), kRed);
}

TEST_F(SharedScreen, ASystemWideHookSeesAClickOverAnotherProcessWindowAndSwallowsIt) {
  HWND w = make("Reports", HWND_OBJECT, 0, 0, 0, 0, 0);
  std::vector<std::pair<ULONG, LONG>> got;  // message, sender
  rec().handler = [&](HWND, ULONG msg, MPARAM, MPARAM mp2, MRESULT &) {
    if (msg >= WM_USER) got.emplace_back(msg, LONGFROMMP(mp2));
    return false;
  };
  setenv("VWHOOK_TARGET", std::to_string(w).c_str(), 1);
  setenv("VWHOOK_MOUSE", "1", 1);
  void *lib = dlopen(tvxtest::buildPath("tests/libvwhooktest.so").c_str(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto hook = reinterpret_cast<PFNINPUTHOOK>(dlsym(lib, "VwTestHookProc"));
  ASSERT_NE(hook, nullptr);
  ASSERT_TRUE(VwSetHook(hab, 0, HK_INPUT, asPfn(hook), 0));
  startSample();  // with the hook's settings in its environment
  ASSERT_EQ(VwTestClick(0, 1, 150, 120), NO_ERROR);
  EXPECT_TRUE(eventually([&] { return !got.empty(); }));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::make_pair(static_cast<ULONG>(WM_USER + WM_BUTTON1DOWN), static_cast<LONG>(sample)));
  settle();
  auto log = sampleLog();
  EXPECT_TRUE(
      std::none_of(log.begin(), log.end(), [](const std::string &l) { return l.rfind("WM_BUTTON1DOWN", 0) == 0; }));
  // Released, the sample's window gets the click.
  ASSERT_TRUE(VwReleaseHook(hab, 0, HK_INPUT, asPfn(hook), 0));
  VwTestAdvanceClock(samplePid(), 1000);
  ASSERT_EQ(VwTestClick(0, 1, 150, 120), NO_ERROR);
  settle();
  EXPECT_TRUE(contains(sampleLog(), "WM_BUTTON1DOWN 50 40"));
  EXPECT_EQ(got.size(), 1u);
  unsetenv("VWHOOK_TARGET");
  unsetenv("VWHOOK_MOUSE");
  dlclose(lib);
}

TEST_F(SharedScreen, AKilledProcessLeavesNoWindowBehind) {
  HWND s = startSample();
  EXPECT_EQ(pelOf(0, 120, 100), kBlue);
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), s);
  EXPECT_GT(surfaceFilesOf(sample), 0u);
  ASSERT_EQ(::kill(sample, SIGKILL), 0);
  // Gone as soon as it has ended, reaped or not.
  EXPECT_TRUE(eventually([&] { return pelOf(0, 120, 100) == kDesktop; }));
  EXPECT_EQ(tvxtest::waitProgram(sample), 128 + SIGKILL);
  children.clear();
  POINTL p{120, 100};
  EXPECT_EQ(VwWindowFromPoint(HWND_DESKTOP, &p, TRUE), VwQueryDesktopWindow(hab, 0));
  EXPECT_FALSE(VwIsWindow(hab, s));
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), 0u);
  EXPECT_EQ(surfaceFilesOf(sample), 0u);
  // The screen is this process's again: its window takes input.
  HWND mine = redWindow("Mine", 100, 80, 50, 50);
  rec().clear();
  ASSERT_EQ(VwTestClick(0, 1, 120, 100), NO_ERROR);
  pump();
  EXPECT_EQ(only(rec().take(), {"B1DOWN"}), (std::vector<std::string>{"Mine:B1DOWN"}));
  EXPECT_EQ(pelOf(0, 120, 100), kRed);
  (void)mine;
}

TEST_F(SharedScreen, AProcessThatEndsWithItsWindowStillUpTakesItAlong) {
  int pid = tvxtest::startProgram("tests/vwpeer", {"linger"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(tvxtest::waitProgram(pid), 0);
  EXPECT_EQ(surfaceFilesOf(pid), 0u);  // before any process looked at the screen
  EXPECT_EQ(pelOf(0, 30, 30), kDesktop);
}

TEST_F(SharedScreen, AFrameSentToTheBottomStaysBelowAnotherProcessWindow) {
  HWND s = startSample();
  ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER;
  HWND client = 0;
  HWND frame = VwCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "Rec", "Below", 0, 0, 0, &client);
  ASSERT_NE(frame, 0u);
  ASSERT_TRUE(VwSetWindowPos(frame, HWND_TOP, 150, 100, 200, 150, SWP_MOVE | SWP_SIZE | SWP_ACTIVATE | SWP_ZORDER));
  settle();
  POINTL inside{200, 150};
  EXPECT_NE(pelOf(0, inside.x, inside.y), kBlue);
  EXPECT_EQ(VwWindowFromPoint(HWND_DESKTOP, &inside, FALSE), frame);
  EXPECT_EQ(VwQueryWindow(frame, QW_NEXT), s);  // the window below it is the sample's
  // To the bottom, deactivated: the sample's window shows over it.
  ASSERT_TRUE(VwSetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER | SWP_DEACTIVATE));
  settle();
  EXPECT_EQ(VwQueryWindow(frame, QW_NEXT), 0u);
  EXPECT_EQ(VwQueryWindow(frame, QW_PREV), s);
  EXPECT_EQ(VwQueryWindow(HWND_DESKTOP, QW_BOTTOM), frame);
  EXPECT_EQ(VwWindowFromPoint(HWND_DESKTOP, &inside, FALSE), s);
  EXPECT_EQ(VwWindowFromPoint(HWND_DESKTOP, &inside, TRUE), s);
  EXPECT_EQ(pelOf(samplePid(), inside.x, inside.y), kBlue);
  // The sample repaints and stays above; the desktop lists both processes' windows.
  ASSERT_EQ(VwTestPressKey(samplePid(), 0, 'g', 0), NO_ERROR);
  settle();
  EXPECT_EQ(pelOf(0, inside.x, inside.y), kGreen);
  std::vector<HWND> order;
  HENUM e = VwBeginEnumWindows(HWND_DESKTOP);
  while (HWND h = VwGetNextWindow(e)) order.push_back(h);
  VwEndEnumWindows(e);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.back(), frame);
  EXPECT_NE(std::find(order.begin(), order.end(), s), order.end());
  // A click into it (where the sample does not cover it) brings it up again.
  POINTL c{342, 150};
  VwTestAdvanceClock(0, 1000);
  ASSERT_EQ(VwTestClick(0, 1, c.x, c.y), NO_ERROR);
  settle();
  EXPECT_EQ(VwQueryWindow(HWND_DESKTOP, QW_TOP), frame);
  EXPECT_EQ(VwWindowFromPoint(HWND_DESKTOP, &inside, FALSE), frame);
}

// Each window placed behind a named sibling (of this process or of the sample's) stands
// directly below it on the screen: its neighbours, the desktop's list of windows and the
// window under a spot that all three cover say so in both processes.
TEST_F(SharedScreen, AWindowPlacedBehindANamedSiblingStandsDirectlyBelowIt) {
  HWND s = startSample();  // 100, 80, 240 x 160
  HWND a = redWindow("A", 120, 100, 100, 100), b = redWindow("B", 150, 120, 100, 100);
  ASSERT_TRUE(VwSetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER));
  ASSERT_TRUE(VwSetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER));
  settle();
  auto order = [&] {  // the three from the top, as the desktop lists them
    std::vector<HWND> out;
    HENUM e = VwBeginEnumWindows(HWND_DESKTOP);
    while (HWND h = VwGetNextWindow(e))
      if (h == a || h == b || h == s) out.push_back(h);
    VwEndEnumWindows(e);
    return out;
  };
  ASSERT_EQ(order(), (std::vector<HWND>{b, a, s}));
  const struct {
    const char *what;
    HWND move, behind;
    std::vector<HWND> after;
  } steps[] = {
      {"A behind the other process's window", a, s, {b, s, a}},
      {"B behind A, past the other process's window", b, a, {s, a, b}},
      {"B behind the other process's window, above A", b, s, {s, b, a}},
      {"A behind the other process's window, above B", a, s, {s, a, b}},
  };
  POINTL spot{180, 150};  // inside all three
  for (const auto &step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(VwSetWindowPos(step.move, step.behind, 0, 0, 0, 0, SWP_ZORDER));
    settle();
    EXPECT_EQ(order(), step.after);
    // This process's own list of its windows (the test interface's) follows the screen.
    std::vector<HWND> listed, ours;
    for (const auto &w : tvxtest::listWindows(0))
      if (w.hwnd == a || w.hwnd == b) listed.push_back(w.hwnd);
    for (HWND h : step.after)
      if (h != s) ours.push_back(h);
    EXPECT_EQ(listed, ours);
    EXPECT_EQ(VwQueryWindow(step.move, QW_PREV), step.behind);
    EXPECT_EQ(VwWindowFromPoint(HWND_DESKTOP, &spot, FALSE), step.after.front());
    // The screen as both processes see it: red where this process's window is on top.
    const ULONG want = step.after.front() == s ? kBlue : kRed;
    EXPECT_EQ(pelOf(0, spot.x, spot.y), want);
    EXPECT_EQ(pelOf(samplePid(), spot.x, spot.y), want);
  }
}

TEST_F(SharedScreen, ThePointerIsTheScreensForEveryProcess) {
  ASSERT_TRUE(VwSetPointerPos(HWND_DESKTOP, 33, 44));
  ASSERT_TRUE(VwShowPointer(HWND_DESKTOP, FALSE));
  ULONG pels[4 * 4] = {};
  HPOINTER ptr = VwCreatePointerFromPels(4, 4, pels, nullptr, 1, 2, TRUE);
  ASSERT_NE(ptr, 0u);
  ASSERT_TRUE(VwSetPointer(HWND_DESKTOP, ptr));
  EXPECT_EQ(runProgram("tests/vwpeer", {"pointer", "C:\\PTR.TXT"}), 0);
  EXPECT_EQ(root.read("C:\\PTR.TXT"), "hidden=0 x=33 y=44 level=1 hot=1,2\r\n");
  // Hidden by a null shape; moved by input of another process.
  ASSERT_TRUE(VwSetPointer(HWND_DESKTOP, 0));
  ASSERT_TRUE(VwShowPointer(HWND_DESKTOP, TRUE));
  EXPECT_EQ(runProgram("tests/vwpeer", {"pointer", "C:\\PTR.TXT"}), 0);
  EXPECT_EQ(root.read("C:\\PTR.TXT"), "hidden=1 x=33 y=44 level=0 hot=0,0\r\n");
  EXPECT_EQ(VwQueryPointer(HWND_DESKTOP), 0u);
  startSample();
  ASSERT_EQ(VwTestMouseMove(samplePid(), 70, 60), NO_ERROR);
  POINTL p{};
  ASSERT_TRUE(VwQueryPointerPos(HWND_DESKTOP, &p));
  EXPECT_EQ(p.x, 70);
  EXPECT_EQ(p.y, 60);
  VwDestroyPointer(ptr);
}

// A process releasing the mouse capture drops only a capture of its own: the one another
// process holds stays, and the mouse still goes there.
TEST_F(SharedScreen, ReleasingTheCaptureLeavesAnotherProcessCaptureAlone) {
  HWND mine = redWindow("mine", 10, 10, 60, 40);
  HWND s = startSample();
  ASSERT_EQ(VwTestPressKey(samplePid(), 0, 'c', 0), NO_ERROR);
  settle();
  ASSERT_EQ(VwQueryCapture(HWND_DESKTOP), s);
  EXPECT_TRUE(VwSetCapture(HWND_DESKTOP, 0));
  EXPECT_EQ(VwQueryCapture(HWND_DESKTOP), s);
  rec().clear();
  VwTestAdvanceClock(0, 1000);
  ASSERT_EQ(VwTestClick(0, 1, 20, 20), NO_ERROR);  // over this process's window
  settle();
  EXPECT_TRUE(contains(sampleLog(), "WM_BUTTON1DOWN -80 -60"));
  EXPECT_TRUE(rec().take().empty());
  (void)mine;
}

// Two processes move, paint and post to each other's windows while this one reads the
// screen, then end; nothing of theirs stays. (The sanitizer build runs it too.)
TEST_F(SharedScreen, ProcessesPaintingPostingAndEndingAtOnce) {
  int a = tvxtest::startProgram("tests/vwpeer", {"stress", "200", std::to_string(CLR_RED)});
  int b = tvxtest::startProgram("tests/vwpeer", {"stress", "200", std::to_string(CLR_GREEN)});
  children = {a, b};
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  for (int i = 0; i < 200; ++i) {
    ULONG c = 0;
    ASSERT_EQ(VwTestQueryScreenPel(0, 60 + i % 100, 40, &c), NO_ERROR);
    pump();
  }
  EXPECT_EQ(tvxtest::waitProgram(a), 0);
  EXPECT_EQ(tvxtest::waitProgram(b), 0);
  children.clear();
  std::vector<uint32_t> pic = screenPicture("AFTER.PNG");
  EXPECT_TRUE(std::all_of(pic.begin(), pic.end(), [](uint32_t c) { return c == kDesktop; }));
  EXPECT_EQ(surfaceFilesOf(a) + surfaceFilesOf(b), 0u);
}

}  // namespace
