// The capture program under the X11 driver on a 1280 x 1024 x 24 Xvfb: from the PrintScreen
// key to the complete 24-bit BMP of the whole screen, beside ImageMagick's
// `import -window root BMP3:x.bmp` and `xwd -root` (each a whole process) of the same
// screen. Each iteration runs the three in turn, so they share the machine's load; the
// counters are medians: ours, import and xwd in milliseconds, and ours / import and
// ours / xwd of the same iteration (the goal: ratio at most 0.5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"
// Last: the X headers define names (None, Bool, ...) that others use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCx = 1280, kCy = 1024;
constexpr size_t kBmpSize = 26 + static_cast<size_t>(kCx) * 3 * kCy;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A host program run to its end (its output to /dev/null); false when it failed.
bool runTool(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The X server, the emulated machine (on the real clock, as a user's) and the program.
struct Setup {
  std::string error;
  std::string display;
  std::unique_ptr<tvxtest::EmulatedRoot> root;
  Display *x = nullptr;
  int pid = -1;
  HWND main = 0;
  HAB hab = 0;
  HMQ hmq = 0;
  int watch = -1;  // inotify: files closed after writing, or renamed, in drive C:

  Setup() {
    display = tvxtest::startXvfb(&error, 24, true, std::to_string(kCx) + "x" + std::to_string(kCy));
    if (display.empty()) return;
    root = std::make_unique<tvxtest::EmulatedRoot>("", "");
    root->write("C:\\FOTOLUX.HLP", "");  // so start-up shows no box
    root->write("C:\\TVX\\FOTOLUX.HLP", "");
    hab = VwInitialize(0);
    hmq = VwCreateMsgQueue(hab, 0);
    x = XOpenDisplay(display.c_str());
    if (!x) {
      error = "cannot open " + display;
      return;
    }
    // The whole screen to one BMP file, its name kept from capture to capture.
    pid = tvxtest::startProgram("bin/fotolux2", {"/NOLOGO", "/NOSOUND", "/NOMOUSE", "/NONBR", "/FULL", "/BMP",
                                                 "/NOCLIPBOARD", "/NOPSEGLP40", "/NOPS", "/PATH=C:\\"});
    for (int i = 0; i < 400 && VwTestFindWindow(pid, nullptr, "Fotolux  (24 bit RGB)", &main) != NO_ERROR; ++i)
      ::usleep(25000);
    if (!main) {
      error = "the capture program did not start";
      return;
    }
    VwTestWaitIdle(pid, 10000);
    watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, root->drive('C').c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~Setup() {
    if (main) VwPostMsg(main, WM_CLOSE, nullptr, nullptr);
    if (pid > 0) tvxtest::waitProgram(pid, 10);
    if (x) XCloseDisplay(x);
    if (watch >= 0) ::close(watch);
    if (hmq) VwDestroyMsgQueue(hmq);
    if (hab) VwTerminate(hab);
  }

  // Waits until a file named name is closed after writing or renamed into place (the
  // writers write aside); false after 10 s.
  bool waitClosed(const char *name) {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return false;
      ssize_t n = ::read(watch, buf, sizeof buf);
      for (ssize_t at = 0; at < n;) {
        auto *e = reinterpret_cast<inotify_event *>(buf + at);
        if (e->len && std::strcmp(e->name, name) == 0) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

  // One capture by the hot key: milliseconds from the key to the closed file, or -1.
  double capture() {
    auto t0 = Clock::now();
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Print), True, CurrentTime);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Print), False, CurrentTime);
    XFlush(x);
    if (!waitClosed("GXGRAB00.BMP")) return -1;
    double ms = msSince(t0);
    VwTestWaitIdle(pid, 10000);  // the save thread ends, the dialog repaints
    return root->read("C:\\GXGRAB00.BMP").size() == kBmpSize ? ms : -1;
  }
};

Setup &setup() {
  static Setup s;
  return s;
}

double timeTool(const std::vector<std::string> &args) {
  auto t0 = Clock::now();
  return runTool(args) ? msSince(t0) : -1;
}

void BM_HotKeyToBmp(benchmark::State &state) {
  Setup &s = setup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const std::string dir = s.root->dir();
  std::vector<double> ours, import, xwd, ratio, xwdRatio;
  for (auto _ : state) {
    double a = s.capture();
    double b = timeTool({"import", "-window", "root", "BMP3:" + dir + "/import.bmp"});
    double c = timeTool({"xwd", "-root", "-silent", "-out", dir + "/root.xwd"});
    if (a < 0 || b < 0) {
      state.SkipWithError(a < 0 ? "no complete BMP file from the capture program" : "import failed");
      return;
    }
    state.SetIterationTime(a / 1000);
    ours.push_back(a);
    import.push_back(b);
    ratio.push_back(a / b);
    if (c > 0) {
      xwd.push_back(c);
      xwdRatio.push_back(a / c);
    }
  }
  state.counters["ours_ms"] = median(ours);
  state.counters["import_ms"] = median(import);
  state.counters["ratio"] = median(ratio);  // goal: <= 0.5
  if (!xwd.empty()) {
    state.counters["xwd_ms"] = median(xwd);
    state.counters["xwd_ratio"] = median(xwdRatio);
  } else {
    state.SetLabel("xwd not found (package x11-apps)");
  }
}
BENCHMARK(BM_HotKeyToBmp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace

int main(int argc, char **argv) {
  // The program is found beside the benchmark's own directory (build/bench).
  if (!std::getenv("TVX_BUILD_DIR")) {
    std::string self = ::realpath("/proc/self/exe", nullptr);
    ::setenv("TVX_BUILD_DIR", self.substr(0, self.rfind("/bench/")).c_str(), 1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
