// The program terrion run headless in its own process on the null display, on the test's
// emulated machine (pinned clock, a time zone or none), driven by injected input and posted
// menu commands; its diagnostic lines come through tvxqmon, its profile entries through
// tvxini.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "monitor.hpp"
#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"

namespace apptest {

using terrion::testing::Monitor;

struct Win {
  HWND hwnd = 0;
  std::string cls, text;
  ULONG id = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0, sx = 0, sy = 0;
  bool visible = false, enabled = false, active = false, focus = false;
};

inline std::vector<Win> Windows(PID pid) {
  std::vector<char> buf(1 << 17);
  ULONG need = 0;
  if (VwTestListWindows(pid, buf.data(), static_cast<ULONG>(buf.size()), &need) != NO_ERROR && need > buf.size()) {
    buf.resize(need);
    VwTestListWindows(pid, buf.data(), static_cast<ULONG>(buf.size()), &need);
  }
  static const std::regex line(
      R"re(hwnd=0x([0-9A-F]+) class="((?:[^"\\]|\\.)*)" id=(\d+) text="((?:[^"\\]|\\.)*)" rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+) screen=(-?\d+),(-?\d+) style=0x[0-9A-F]+ visible=(\d) enabled=(\d) active=(\d) focus=(\d))re");
  std::vector<Win> out;
  std::istringstream in(std::string(buf.data()));
  std::string l;
  while (std::getline(in, l)) {
    std::smatch m;
    if (!std::regex_search(l, m, line)) continue;
    Win w;
    w.hwnd = static_cast<HWND>(std::stoul(m[1], nullptr, 16));
    w.cls = m[2];
    w.id = static_cast<ULONG>(std::stoul(m[3]));
    w.text = m[4];
    w.x = std::stol(m[5]);
    w.y = std::stol(m[6]);
    w.cx = std::stol(m[7]);
    w.cy = std::stol(m[8]);
    w.sx = std::stol(m[9]);
    w.sy = std::stol(m[10]);
    w.visible = m[11] == "1";
    w.enabled = m[12] == "1";
    w.active = m[13] == "1";
    w.focus = m[14] == "1";
    out.push_back(w);
  }
  return out;
}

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
    VwPostMsg(Client().hwnd, WM_COMMAND, MPFROMSHORT(160), MPFROM2SHORT(CMDSRC_MENU, 0));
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
    const Win entry = Find("#6", 901);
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
