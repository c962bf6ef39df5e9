// globe started beside another program of the root: its main window, shown once its
// start-up box ("help unavailable") is answered, comes up in front and active, and its title
// bar is the only lit one. Built twice: on the null display (globe_program_test, boxes
// made to wait by tarvex.conf) and under an X server the test starts (globe_x11_test,
// GLOBE_X11), where the box waits for a person and the X focus follows globe's window too.
// gtest before Xlib: Xlib's None macro would clash with gtest's own None.
#include <chrono>
#include <functional>
#include <thread>

#include "globetest.hpp"

#ifdef GLOBE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

using namespace globetest;

namespace {

// The programs' top-level windows as the screen has them: the active one, the top of the
// z-order, the frames whose title bar shows lit (their own pels) and the window the host's
// keyboard focus is on (the X focus; the active window on the null display).
struct Screen {
  HWND active = 0, top = 0, hostFocus = 0;
  std::vector<HWND> lit;
  bool operator==(const Screen &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Screen &s) {
  os << std::hex << "active=" << s.active << " top=" << s.top << " host=" << s.hostFocus << " lit=";
  for (HWND h : s.lit) os << h << ",";
  return os << std::dec;
}

// The frames of a process whose title bar is lit.
std::vector<HWND> LitFrames(PID pid) {
  std::vector<HWND> lit;
  const ULONG on = static_cast<ULONG>(VwQuerySysColor(HWND_DESKTOP, SYSCLR_ACTIVETITLE, 0));
  const std::vector<Win> all = Windows(pid);
  for (const Win &title : all) {
    if (title.id != FID_TITLEBAR || !title.visible) continue;
    ULONG pel = 0;
    if (VwTestQueryWindowPel(pid, title.hwnd, 1, 1, &pel) == NO_ERROR && pel == on) lit.push_back(title.parent);
  }
  return lit;
}

#ifdef GLOBE_X11
struct Host {
  Host() { display = tvxtest::startXvfb(&error); }
  std::string display, error;
  // The layer window the X focus is on (0: none, or a window of no process of the root).
  HWND Focus() const {
    Display *x = XOpenDisplay(display.c_str());
    if (!x) return 0;
    Window f = 0;
    int rev = 0;
    XGetInputFocus(x, &f, &rev);
    HWND h = 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (f != 0 && f != PointerRoot &&
        XGetWindowProperty(x, f, XInternAtom(x, "_TARVEX_HWND", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1)
      h = static_cast<HWND>(*reinterpret_cast<unsigned long *>(data));
    if (data) XFree(data);
    XCloseDisplay(x);
    return h;
  }
  std::string Conf() const { return kScreen; }
};
#else
struct Host {
  std::string display = "null", error;
  HWND Focus() const { return VwQueryActiveWindow(HWND_DESKTOP); }
  std::string Conf() const { return std::string(kScreen) + "msgbox.wait = yes\n"; }
};
#endif

class GlobeBeside : public Host, public ::testing::TestWithParam<const char *> {
 protected:
  tvxtest::EmulatedRoot root{Conf()};
  std::vector<int> pids;

  void TearDown() override {
    for (int pid : pids) {
      VwTestShutdown(static_cast<PID>(pid));
      tvxtest::waitProgram(pid, 20);
    }
  }
  PID Start(const std::string &program) {
    const int pid = tvxtest::startProgram(program, {});
    EXPECT_GT(pid, 0);
    pids.push_back(pid);
    return static_cast<PID>(pid);
  }
  void Settle(PID p) { ASSERT_EQ(VwTestWaitIdle(p, 30000), NO_ERROR); }
  Screen Now(PID globe, PID other) {
    Screen s;
    s.active = VwQueryActiveWindow(HWND_DESKTOP);
    s.top = VwQueryWindow(HWND_DESKTOP, QW_TOP);
    s.hostFocus = Focus();
    s.lit = LitFrames(globe);
    for (HWND h : LitFrames(other)) s.lit.push_back(h);
    return s;
  }
  // What crosses between the processes (notes of the focus, X events) travels in the
  // background: the screen is looked at until it shows what is wanted, or for 10 seconds.
  Screen Awaited(PID globe, PID other, const Screen &want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Screen s = Now(globe, other);
    while (!(s == want) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      s = Now(globe, other);
    }
    return s;
  }
};

TEST_P(GlobeBeside, ComesUpInFrontWithTheOnlyLitTitleBar) {
  ASSERT_FALSE(display.empty()) << error;
  const PID other = Start(GetParam());
  Settle(other);
  const PID globe = Start("bin/globe");
  // Without its help library globe says so in a box before its window shows.
  HWND box = 0;
  for (int i = 0; i < 1000 && !(box = FindText(globe, "#1", "Fractera").hwnd); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(box, 0u) << "no box";
  ASSERT_NE(Find(globe, "", MBID_OK).hwnd, 0u) << "the frame shows before the box";
  Settle(globe);
  ASSERT_EQ(VwTestAnswerMessageBox(globe, MBID_OK), NO_ERROR);
  Settle(globe);
  Settle(other);
  const HWND frame = FindText(globe, "#1", "Fractera").hwnd;
  ASSERT_NE(frame, 0u);
  const Screen want{frame, frame, frame, {frame}};
  EXPECT_EQ(Awaited(globe, other, want), want);
  // And so it stays.
  Settle(globe);
  Settle(other);
  EXPECT_EQ(Now(globe, other), want);
}

INSTANTIATE_TEST_SUITE_P(Programs, GlobeBeside, ::testing::Values("bin/terrion", "bin/dovur"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param).substr(4);
                         });

}  // namespace
