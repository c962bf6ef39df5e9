// Test support for the windows of zenfa clients on the null display: the platform windows
// behind a window (its frame and client, found by the handle the client window keeps in its
// first window word), input at client positions, the events a window's queue holds, and
// a fixture with the built-in controls started.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tarvex/vistrel.h"
#include "zfclient.hpp"

namespace zftest {

// The client window of a zenfa window, 0 when there is none.
inline HWND clientOf(ZFHWND window) {
  ULONG need = 0;
  VwTestListWindows(0, nullptr, 0, &need);
  std::string list(need + 1, '\0');
  if (VwTestListWindows(0, list.data(), static_cast<ULONG>(list.size()), &need) != NO_ERROR) return 0;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (line.find("class=\"ZFWindow\"") == std::string::npos) continue;
    unsigned long hwnd = 0;
    const size_t at = line.find("hwnd=");
    if (at == std::string::npos || std::sscanf(line.c_str() + at, "hwnd=0x%lx", &hwnd) != 1) continue;
    if (VwQueryWindowULong(static_cast<HWND>(hwnd), QWL_USER) == window) return static_cast<HWND>(hwnd);
  }
  return 0;
}

inline HWND frameOf(ZFHWND window) {
  const HWND client = clientOf(window);
  return client ? VwQueryWindow(client, QW_PARENT) : 0;
}

// A window position on the screen.
inline POINTL onScreen(HWND hwnd, LONG x, LONG y) {
  POINTL p{x, y};
  VwMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
  return p;
}

// The rectangle of a window in its parent (x, y, cx, cy).
inline std::string placeOf(HWND hwnd) {
  SWP swp{};
  VwQueryWindowPos(hwnd, &swp);
  return std::to_string(swp.x) + "," + std::to_string(swp.y) + " " + std::to_string(swp.cx) + "x" +
         std::to_string(swp.cy);
}

// "type kind id v1,v2" of an event.
inline std::string text(const ZFEVENT &e) {
  return std::to_string(e.type) + " " + std::to_string(e.sourceKind) + " " + std::to_string(e.sourceId) + " " +
         std::to_string(e.value1) + "," + std::to_string(static_cast<long long>(e.value2));
}

// Every event the caller can take from the window now, in order.
inline std::vector<std::string> take(ZFHWND window) {
  std::vector<std::string> out;
  ZFEVENT e{};
  while (ZFUSERNEXTEVENT(window, &e, 0)) out.push_back(text(e));
  return out;
}

using Events = std::vector<std::string>;

// Compares a window's picture with tests/golden/<name>.png (tvxtest::expectGolden).
inline void expectGolden(const tvxtest::EmulatedRoot &root, const std::string &name, HWND hwnd) {
  ASSERT_EQ(VwTestSavePng(0, hwnd, "C:\\SNAP.PNG"), NO_ERROR);
  tvxtest::expectGolden(name, root.host("C:\\SNAP.PNG"));
}

// A registered client with the built-in controls, on a 640 x 480 screen.
class Gui : public Client {
 protected:
  explicit Gui(const char *name = "client") : Client(true, ZFINIT_CONTROLS, name) {}

  // Lets the window-system thread handle everything that is queued.
  static void settle() { ASSERT_EQ(VwTestWaitIdle(0, 20000), NO_ERROR); }

  struct WindowRequest {
    ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
    ZFR_GEOMETRY g = pixels(100, 100, 300, 250);
    ZFR_EVENTMASK m = masks();
    ZFHWND make() { return ZFUSERCREATEWINDOW(&a, &g, &m); }
  };
  // A visible top-level window with a title and a border.
  static WindowRequest visible(const char *title, uint32_t maskA = 0, uint32_t maskB = 0, uint32_t maskC = 0) {
    WindowRequest s;
    s.a.title = title;
    s.a.style = ZFWS_VISIBLE | ZFWS_BORDER;
    s.m = masks(maskA, maskB, maskC);
    return s;
  }

  // The menu and the accelerator table 100 of the program's resources (tests/zfprog.rc).
  static ZFHMENU programMenu() {
    ZFR_MENU m = record<ZFR_MENU>(ZFRT_MENU);
    m.id = 100;
    return ZFUSERLOADMENU(&m);
  }
  static ZFHACCEL programAccel() {
    ZFR_ACCEL a = record<ZFR_ACCEL>(ZFRT_ACCEL);
    a.id = 100;
    return ZFUSERLOADACCEL(&a);
  }

  // Input at a position of a window (window coordinates), then the system settles.
  static void click(HWND hwnd, LONG x, LONG y, ULONG button = 1) {
    VwTestAdvanceClock(0, 1000);  // never a double click
    const POINTL p = onScreen(hwnd, x, y);
    ASSERT_EQ(VwTestClick(0, button, p.x, p.y), NO_ERROR);
    settle();
  }
  static void key(USHORT vk, USHORT ch = 0, USHORT shift = 0) {
    ASSERT_EQ(VwTestPressKey(0, vk, ch, shift), NO_ERROR);
    settle();
  }
};

}  // namespace zftest
