// What the planet viewer's window tests share: the window list of a process read as
// records, pictures of windows, the profile entry, and the emulated machine they run on
// (a 1024 x 768 screen, the pinned clock).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "globe/globe.hpp"
#include "globe/ids.h"
#include "tarvex/vp.h"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"
#include "tvxtest_windows.hpp"

namespace globetest {

using Win = tvxtest::ListedWindow;

inline std::vector<Win> Windows(PID pid) { return tvxtest::listWindows(pid); }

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
  uint32_t At(LONG x, LONG y) const {
    return pels[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)];
  }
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
