// What the planet viewer's window tests share: the window list of a process read as
// records, pictures of windows, the profile entry, and the emulated machine they run on
// (a 1024 x 768 screen, the pinned clock).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "globe/globe.hpp"
#include "globe/ids.h"
#include "tarvex/vp.h"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"

namespace globetest {

// One line of VwTestListWindows.
struct Win {
  HWND hwnd = 0;
  std::string cls, text;
  ULONG id = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;  // in the parent
  LONG sx = 0, sy = 0;                // origin on the screen
  bool visible = false, enabled = false, active = false, focus = false;
};

inline std::string Unquote(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

inline std::vector<Win> Windows(PID pid) {
  std::vector<char> buf(1 << 16);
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
    w.cls = Unquote(m[2]);
    w.id = static_cast<ULONG>(std::stoul(m[3]));
    w.text = Unquote(m[4]);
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

// The first window with the class (empty: any) and id, of the visible ones when asked.
inline Win Find(PID pid, const std::string &cls, ULONG id, bool visibleOnly = true) {
  for (const Win &w : Windows(pid))
    if ((cls.empty() || w.cls == cls) && w.id == id && (!visibleOnly || w.visible)) return w;
  return Win{};
}
inline Win FindText(PID pid, const std::string &cls, const std::string &text) {
  for (const Win &w : Windows(pid))
    if (w.cls == cls && w.text == text && w.visible) return w;
  return Win{};
}
// The window that has the focus.
inline Win Focus(PID pid) {
  for (const Win &w : Windows(pid))
    if (w.focus) return w;
  return Win{};
}

// The boxes and alarms a process showed so far.
inline std::string Log(PID pid) {
  std::vector<char> buf(1 << 16);
  ULONG need = 0;
  VwTestQueryLog(pid, buf.data(), static_cast<ULONG>(buf.size()), &need);
  return std::string(buf.data());
}
inline int Count(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A picture of a window (0: the screen), bottom row first.
struct Shot {
  LONG cx = 0, cy = 0;
  std::vector<uint32_t> pels;
  uint32_t At(LONG x, LONG y) const { return pels[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)]; }
  bool operator==(const Shot &) const = default;
};
inline Shot Snap(const tvxtest::EmulatedRoot &root, PID pid, HWND hwnd, const std::string &name = "SHOT.PNG") {
  Shot s;
  std::string tvx = "C:\\" + name;
  EXPECT_EQ(VwTestSavePng(pid, hwnd, tvx.c_str()), NO_ERROR);
  int32_t cx = 0, cy = 0;
  EXPECT_TRUE(tvxtest::readPng(root.host(tvx), s.pels, cx, cy, true));
  s.cx = cx;
  s.cy = cy;
  return s;
}

inline std::string StoredOptions() {
  char text[kProfileBufferSize] = {};
  VpQueryProfileString(HINI_USERPROFILE, kProfileApp, kProfileKey, "", text, sizeof text);
  return text;
}
inline void StoreOptions(const std::string &text) {
  VpWriteProfileString(HINI_USERPROFILE, kProfileApp, kProfileKey, text.c_str());
}

// The help library the program looks for in its current directory (C:\).
inline void InstallHelpLibrary(const tvxtest::EmulatedRoot &root) { root.write("C:\\FRACTERA.HLP", "help"); }

constexpr const char *kScreen = "screen.width = 1024\nscreen.height = 768\n";

}  // namespace globetest
