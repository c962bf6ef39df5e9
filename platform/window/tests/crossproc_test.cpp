// What crosses processes: messages posted to a window of another process, in both
// directions, and a system-wide input hook that the layer loads into the process that takes
// the input.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "wmtest.hpp"

using namespace wmtest;
using Log = std::vector<std::string>;

namespace {

class CrossProcess : public WmTest {
 protected:
  // The user messages that reached the window, with their parameters.
  std::vector<std::tuple<ULONG, LONG, LONG>> got;
  void recordUser() {
    rec().handler = [this](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT &) {
      if (msg >= WM_USER) got.emplace_back(msg, LONGFROMMP(mp1), LONGFROMMP(mp2));
      return false;
    };
  }
};

TEST_F(CrossProcess, AnotherProcessPostsToAWindowOfThisOne) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  recordUser();
  EXPECT_EQ(runProgram("tests/vwpeer", {"post", std::to_string(w), std::to_string(WM_OBJECTDIED), "7", "0"}), 0);
  pump();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::make_tuple(static_cast<ULONG>(WM_OBJECTDIED), 7, 0));
  // A handle of this process that names no window is refused there.
  VwDestroyWindow(w);
  EXPECT_EQ(runProgram("tests/vwpeer", {"post", std::to_string(w), "4097", "1", "2"}), 1);
}

TEST_F(CrossProcess, ThisProcessPostsToAWindowOfAnother) {
  pid_t peer = tvxtest::startProgram("tests/vwpeer", {"window", "C:\\PEER.HWND", "C:\\PEER.LOG"});
  ASSERT_GT(peer, 0);
  HWND target = 0;
  for (int i = 0; i < 2000 && !target; ++i) {
    std::ifstream in(root.host("C:\\PEER.HWND"));
    in >> target;
    if (!target) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(target, 0u);
  EXPECT_NE(target >> 24, VwQueryDesktopWindow(hab, 0) >> 24);  // another process's slot
  ASSERT_TRUE(VwPostMsg(target, WM_USER + 5, MPFROMLONG(7), MPFROMLONG(-9)));
  EXPECT_EQ(tvxtest::waitProgram(peer), 0);
  EXPECT_EQ(root.read("C:\\PEER.LOG"), "got 4101 7 -9\r\n");
  // The process is gone: its handles are refused.
  EXPECT_FALSE(VwPostMsg(target, WM_USER + 5, nullptr, nullptr));
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_INVALID_HWND);
  // Sending never crosses processes.
  EXPECT_EQ(VwSendMsg(target, WM_USER, nullptr, nullptr), nullptr);
}

TEST_F(CrossProcess, ASystemWideHookRunsInTheProcessThatTakesTheInput) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  recordUser();
  setenv("VWHOOK_TARGET", std::to_string(w).c_str(), 1);
  void *lib = dlopen(tvxtest::buildPath("tests/libvwhooktest.so").c_str(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto hook = reinterpret_cast<PFNINPUTHOOK>(dlsym(lib, "VwTestHookProc"));
  ASSERT_NE(hook, nullptr);
  ASSERT_TRUE(VwSetHook(hab, 0, HK_INPUT, asPfn(hook), 0));
  pid_t me = getpid();
  struct Case {
    const char *key;
    int exit;        // 3: the peer's window never saw the key
    size_t reports;  // messages the hook posted here from the peer
  } cases[] = {{"x", 3, 1}, {"y", 0, 0}};
  for (const auto &c : cases) {
    got.clear();
    EXPECT_EQ(runProgram("tests/vwpeer", {"key", c.key}), c.exit) << c.key;
    pump();
    ASSERT_EQ(got.size(), c.reports) << c.key;
    if (c.reports) {
      EXPECT_EQ(std::get<0>(got[0]), static_cast<ULONG>(WM_USER + 0x70));
      EXPECT_EQ(std::get<1>(got[0]), 'x');
      EXPECT_NE(std::get<2>(got[0]), me);  // posted from the peer
    }
  }
  ASSERT_TRUE(VwReleaseHook(hab, 0, HK_INPUT, asPfn(hook), 0));
  got.clear();
  EXPECT_EQ(runProgram("tests/vwpeer", {"key", "x"}), 0);
  pump();
  EXPECT_TRUE(got.empty());
  unsetenv("VWHOOK_TARGET");
  dlclose(lib);
}

}  // namespace
