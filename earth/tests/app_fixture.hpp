// The program terrion run headless in its own process on the null display, on the test's
// emulated machine (pinned clock, a time zone or none), driven by injected input and posted
// menu commands; its diagnostic lines come through tvxqmon, its profile entries through
// tvxini.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "monitor.hpp"
#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"
#include "terrion/ids.h"
#include "tvxtest.hpp"
#include "tvxtest_windows.hpp"

namespace apptest {

using terrion::testing::Monitor;

using Win = tvxtest::ListedWindow;

inline std::vector<Win> Windows(PID pid) { return tvxtest::listWindows(pid); }

inline int Count(const std::string &text, const std::string &what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
inline bool Has(const std::vector<std::string> &lines, const std::string &line) {
  for (const auto &l : lines)
    if (l == line) return true;
  return false;
}
inline int CountLines(const std::vector<std::string> &lines, const std::string &text) {
  int n = 0;
  for (const auto &l : lines) n += l.find(text) != std::string::npos;
  return n;
}

class App : public ::testing::Test {
 protected:
  explicit App(const std::string &conf = "screen.width = 1600\nscreen.height = 1400\n",
               const std::string &clock = "2001-02-03T04:05:06")
      : root(conf, clock) {}

  tvxtest::EmulatedRoot root;
  Monitor monitor;
  int pid = -1;
  PID p = 0;

  void TearDown() override {
    if (pid > 0) {
      VwPostMsg(Client().hwnd, WM_CLOSE, nullptr, nullptr);
      tvxtest::waitProgram(pid, 20);
    }
  }
  void Start(const std::vector<std::string> &args = {}) {
    ASSERT_TRUE(monitor.ready());
    pid = tvxtest::startProgram("bin/terrion", args);
    ASSERT_GT(pid, 0);
    p = static_cast<PID>(pid);
    Settle();
    // The first pass draws before the test goes on.
    Settle();
  }
  void Settle() { ASSERT_EQ(VwTestWaitIdle(p, 60000), NO_ERROR); }
  // Closes through the menu and waits for the end.
  int Close() {
    VwPostMsg(Client().hwnd, WM_COMMAND, MPFROMSHORT(IDM_CLOSE), MPFROM2SHORT(CMDSRC_MENU, 0));
    const int rc = tvxtest::waitProgram(pid, 30);
    pid = -1;
    return rc;
  }
  Win Find(const std::string &cls, ULONG id, const std::string &text = "") {
    for (const Win &w : Windows(p))
      if ((cls.empty() || w.cls == cls) && (id == 0 || w.id == id) && (text.empty() || w.text == text)) return w;
    return Win{};
  }
  Win Frame() { return Find("#1", 0, "Terrion"); }
  Win Client() { return Find("Client Window", 0); }
  Win CommandDialog() { return Find("#1", 0, "Terrion command"); }
  Win Calculator() { return Find("#1", 0, "Terrion Distance Calculator"); }
  std::string Text(ULONG id) { return Find("", id).text; }

  void Menu(USHORT id) {
    ASSERT_TRUE(VwPostMsg(Client().hwnd, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, 0)));
    Settle();
  }
  // Runs a command through the command dialog: Esc opens it with the entry focused.
  void Command(const std::string &text) {
    if (!CommandDialog().visible) {
      ASSERT_EQ(VwTestPressKey(p, VK_ESC, 0, 0), NO_ERROR);
      Settle();
    }
    const Win entry = Find("#6", IDC_ENTRY);
    ASSERT_EQ(VwTestClick(p, 1, entry.sx + 2, entry.sy + 2), NO_ERROR);
    Settle();
    ASSERT_EQ(VwTestTypeText(p, text.c_str()), NO_ERROR);
    ASSERT_EQ(VwTestPressKey(p, VK_NEWLINE, 0, 0), NO_ERROR);
    Settle();
  }
  void Answer(ULONG id) { ASSERT_EQ(VwTestPushMessageBoxAnswer(p, id), NO_ERROR); }
  std::string Log() {
    std::vector<char> buf(1 << 17);
    ULONG need = 0;
    VwTestQueryLog(p, buf.data(), static_cast<ULONG>(buf.size()), &need);
    return std::string(buf.data());
  }
  std::vector<std::string> Lines() {
    Settle();
    return monitor.Lines();
  }
  // A user-profile entry of application Terrion (or another profile) through tvxini.
  std::string Profile(const std::string &key, const std::string &flag = "-u", const std::string &app = "Terrion") {
    std::string out;
    tvxtest::runThroughLayer("bin/tvxini", {flag, "get", app, key}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  void WriteProfile(const std::string &key, const std::string &value, const std::string &flag = "-u",
                    const std::string &app = "Terrion") {
    ASSERT_EQ(tvxtest::runThroughLayer("bin/tvxini", {flag, "set", app, key, value}), 0);
  }
};

}  // namespace apptest
