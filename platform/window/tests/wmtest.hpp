// Shared fixture of the window manager's tests: an emulated machine, an anchor block and
// queue for the test thread, and a window class "Rec" that records the messages it gets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"

namespace wmtest {

inline std::string msgName(ULONG msg) {
  // clang-format off
  static const std::map<ULONG, const char *> names = {
      {WM_NULL, "NULL"}, {WM_CREATE, "CREATE"}, {WM_DESTROY, "DESTROY"}, {WM_ENABLE, "ENABLE"},
      {WM_SHOW, "SHOW"}, {WM_MOVE, "MOVE"}, {WM_SIZE, "SIZE"}, {WM_ADJUSTWINDOWPOS, "ADJUSTWINDOWPOS"},
      {WM_SETWINDOWPARAMS, "SETWINDOWPARAMS"}, {WM_QUERYWINDOWPARAMS, "QUERYWINDOWPARAMS"},
      {WM_ACTIVATE, "ACTIVATE"}, {WM_SETFOCUS, "SETFOCUS"}, {WM_COMMAND, "COMMAND"}, {WM_PAINT, "PAINT"},
      {WM_TIMER, "TIMER"}, {WM_CLOSE, "CLOSE"}, {WM_SAVEAPPLICATION, "SAVEAPPLICATION"}, {WM_QUIT, "QUIT"}, {WM_CHAR, "CHAR"},
      {WM_MOUSEMOVE, "MOUSEMOVE"}, {WM_BUTTON1DOWN, "B1DOWN"}, {WM_BUTTON1UP, "B1UP"},
      {WM_BUTTON1DBLCLK, "B1DBLCLK"}, {WM_BUTTON2DOWN, "B2DOWN"}, {WM_BUTTON2UP, "B2UP"},
      {WM_BUTTON2DBLCLK, "B2DBLCLK"}, {WM_BUTTON3DOWN, "B3DOWN"}, {WM_BUTTON3UP, "B3UP"},
      {WM_BUTTON1CLICK, "B1CLICK"}, {WM_BUTTON2CLICK, "B2CLICK"}, {WM_MINMAXFRAME, "MINMAXFRAME"},
      {DM_DRAGOVER, "DRAGOVER"}, {DM_DROP, "DROP"}, {DM_DRAGLEAVE, "DRAGLEAVE"}};
  // clang-format on
  auto it = names.find(msg);
  if (it != names.end()) return it->second;
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", msg);
  return buf;
}

// What every "Rec" window receives, in order, as "name:MESSAGE", and an optional handler
// per test; unhandled messages go to the default window procedure.
struct Recorder {
  std::mutex mu;
  std::vector<std::string> log;
  std::map<HWND, std::string> names;
  std::string pendingName;  // for the window being created (its WM_CREATE comes first)
  std::vector<ULONG> ignore{WM_ADJUSTWINDOWPOS, WM_SETWINDOWPARAMS, WM_QUERYWINDOWPARAMS, WM_MOUSEMOVE};
  std::function<bool(HWND, ULONG, MPARAM, MPARAM, MRESULT &)> handler;

  void clear() {
    std::lock_guard<std::mutex> g(mu);
    log.clear();
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> g(mu);
    auto out = log;
    log.clear();
    return out;
  }
  std::string name(HWND h) {
    std::lock_guard<std::mutex> g(mu);
    auto it = names.find(h);
    return it == names.end() ? std::to_string(h) : it->second;
  }
};

inline Recorder &rec() {
  static Recorder r;
  return r;
}

inline MRESULT EXPENTRY recProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Recorder &r = rec();
  bool quiet;
  {
    std::lock_guard<std::mutex> g(r.mu);
    quiet = std::find(r.ignore.begin(), r.ignore.end(), msg) != r.ignore.end();
  }
  if (msg == WM_CREATE) {
    std::lock_guard<std::mutex> g(r.mu);
    if (!r.names.count(hwnd) && !r.pendingName.empty()) r.names[hwnd] = r.pendingName;
  }
  if (!quiet) {
    std::string n = r.name(hwnd) + ":" + msgName(msg);
    std::lock_guard<std::mutex> g(r.mu);
    r.log.push_back(n);
  }
  if (r.handler) {
    MRESULT res = nullptr;
    if (r.handler(hwnd, msg, mp1, mp2, res)) return res;
  }
  return VwDefWindowProc(hwnd, msg, mp1, mp2);
}

class WmTest : public ::testing::Test {
 protected:
  explicit WmTest(const std::string &conf = "screen.width = 320\nscreen.height = 240\n") : root(conf) {}

  void SetUp() override {
    rec().clear();
    rec().handler = nullptr;
    {
      std::lock_guard<std::mutex> g(rec().mu);
      rec().names.clear();
    }
    hab = VwInitialize(0);
    hmq = VwCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
    ASSERT_TRUE(VwRegisterClass(hab, "Rec", recProc, 0, 8));
  }
  void TearDown() override {
    rec().handler = nullptr;
    if (hmq) VwDestroyMsgQueue(hmq);
    VwTerminate(hab);
  }

  // A recorded window; top-level windows are children of the desktop.
  HWND make(const std::string &name, HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE,
            ULONG id = 0, const char *cls = "Rec") {
    {
      std::lock_guard<std::mutex> g(rec().mu);
      rec().pendingName = name;
    }
    HWND h = VwCreateWindow(parent, cls, name.c_str(), style, x, y, cx, cy, 0, HWND_TOP, id, nullptr, nullptr);
    std::lock_guard<std::mutex> g(rec().mu);
    rec().names[h] = name;
    rec().pendingName.clear();
    return h;
  }

  // Handles everything queued for this thread, without waiting.
  void pump() {
    QMSG q;
    while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
  }

  static ULONG screenPel(LONG x, LONG y) {
    ULONG c = 0xDEADBEEF;
    EXPECT_EQ(VwTestQueryScreenPel(0, x, y, &c), NO_ERROR);
    return c;
  }
  static ULONG windowPel(HWND h, LONG x, LONG y) {
    ULONG c = 0xDEADBEEF;
    EXPECT_EQ(VwTestQueryWindowPel(0, h, x, y, &c), NO_ERROR);
    return c;
  }

  tvxtest::EmulatedRoot root;
  HAB hab = 0;
  HMQ hmq = 0;
};

// Entries of the log that match one of the message names (keeps their order).
inline std::vector<std::string> only(const std::vector<std::string> &log, std::initializer_list<const char *> msgs) {
  std::vector<std::string> out;
  for (const auto &e : log) {
    auto colon = e.find(':');
    std::string m = colon == std::string::npos ? e : e.substr(colon + 1);
    for (const char *x : msgs)
      if (m == x) out.push_back(e);
  }
  return out;
}

// The lines of a text file a program wrote (CR LF or LF).
inline std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// Runs a program of the build to its end: its exit code (-1 when it did not end in time).
inline int runProgram(const std::string &rel, const std::vector<std::string> &args) {
  int pid = tvxtest::startProgram(rel, args);
  return pid < 0 ? -2 : tvxtest::waitProgram(pid);
}

// A hook procedure as the generic entry type VwSetHook takes.
inline PFN asPfn(PFNINPUTHOOK f) { return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f)); }

constexpr ULONG kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kYellow = 0xFFFF00, kWhite = 0xFFFFFF;

}  // namespace wmtest
