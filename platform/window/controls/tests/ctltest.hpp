// Shared fixture of the frame, menu, dialog, control and help tests: an emulated machine
// with a 640 x 480 screen, an anchor block and queue on the test thread, a client class and
// a dialog procedure that record what reaches them, input helpers that aim at windows, and
// golden images (tvxtest::expectGolden).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sampleids.h"
#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwhelptest.h"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"

namespace ctltest {

inline std::string hexs(ULONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// What the recording procedures saw, in order.
struct Journal {
  std::mutex mu;
  std::vector<std::string> lines;
  void add(const std::string &s) {
    std::lock_guard<std::mutex> g(mu);
    lines.push_back(s);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> g(mu);
    auto out = lines;
    lines.clear();
    return out;
  }
};
inline Journal &journal() {
  static Journal j;
  return j;
}

inline const char *srcName(USHORT s) {
  switch (s) {
    case CMDSRC_PUSHBUTTON: return "button";
    case CMDSRC_MENU: return "menu";
    case CMDSRC_ACCELERATOR: return "accel";
    default: return "other";
  }
}

// A line for the messages the tests look at; empty for the others.
inline std::string describe(ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND: return "COMMAND " + std::to_string(SHORT1FROMMP(mp1)) + " " + srcName(SHORT1FROMMP(mp2));
    case WM_SYSCOMMAND: return "SYSCOMMAND " + hexs(SHORT1FROMMP(mp1)) + " " + srcName(SHORT1FROMMP(mp2));
    case WM_HELP: return "HELP " + std::to_string(SHORT1FROMMP(mp1)) + " " + srcName(SHORT1FROMMP(mp2));
    case WM_CONTROL: return "CONTROL " + std::to_string(SHORT1FROMMP(mp1)) + " " + std::to_string(SHORT2FROMMP(mp1));
    case WM_INITMENU: return "INITMENU " + std::to_string(SHORT1FROMMP(mp1));
    case WM_MENUSELECT: return SHORT2FROMMP(mp1) ? "MENUSELECT " + std::to_string(SHORT1FROMMP(mp1)) : "";
    case WM_MENUEND: return "MENUEND " + std::to_string(SHORT1FROMMP(mp1));
    case WM_VSCROLL:
    case WM_HSCROLL:
      return std::string(msg == WM_VSCROLL ? "VSCROLL " : "HSCROLL ") + std::to_string(SHORT1FROMMP(mp1)) + " " +
             std::to_string(static_cast<SHORT>(SHORT1FROMMP(mp2))) + " " + std::to_string(SHORT2FROMMP(mp2));
    case WM_MINMAXFRAME: {
      auto *swp = static_cast<PSWP>(PVOIDFROMMP(mp1));
      ULONG fl = swp ? swp->fl : 0;
      return std::string("MINMAXFRAME ") + ((fl & SWP_MINIMIZE) ? "min" : (fl & SWP_MAXIMIZE) ? "max" : "restore");
    }
    case WM_INITDLG: return "INITDLG";
    case WM_CLOSE: return "CLOSE";
    case WM_ACTIVATE: return std::string("ACTIVATE ") + (mp1 ? "1" : "0");
    case HM_ERROR: return "HM_ERROR " + hexs(static_cast<ULONG>(LONGFROMMP(mp1)));
    default: return "";
  }
}

// Per-test extra handling of the recording procedures: return true when handled.
using Handler = std::function<bool(HWND, ULONG, MPARAM, MPARAM, MRESULT &)>;
inline Handler &clientHandler() {
  static Handler h;
  return h;
}
inline Handler &dialogHandler() {
  static Handler h;
  return h;
}

inline MRESULT EXPENTRY clientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::string d = describe(msg, mp1, mp2);
  if (!d.empty()) journal().add("client " + d);
  if (clientHandler()) {
    MRESULT r = nullptr;
    if (clientHandler()(hwnd, msg, mp1, mp2, r)) return r;
  }
  if (msg == WM_PAINT) {
    RECTL r{};
    HPS ps = VwBeginPaint(hwnd, 0, &r);
    VwQueryWindowRect(hwnd, &r);
    VwFillRect(ps, &r, CLR_WHITE);
    VwEndPaint(ps);
    return nullptr;
  }
  if (msg == WM_CLOSE) return nullptr;  // the tests decide
  return VwDefWindowProc(hwnd, msg, mp1, mp2);
}

inline MRESULT EXPENTRY dialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::string d = describe(msg, mp1, mp2);
  if (!d.empty()) journal().add("dialog " + d);
  if (dialogHandler()) {
    MRESULT r = nullptr;
    if (dialogHandler()(hwnd, msg, mp1, mp2, r)) return r;
  }
  return VwDefDlgProc(hwnd, msg, mp1, mp2);
}

// Journal lines that start with a prefix.
inline std::vector<std::string> with(const std::vector<std::string> &lines, const std::string &prefix) {
  std::vector<std::string> out;
  for (const auto &l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

class CtlTest : public ::testing::Test {
 protected:
  explicit CtlTest(const std::string &conf = "") : root("screen.width = 640\nscreen.height = 480\n" + conf) {}

  void SetUp() override {
    journal().take();
    clientHandler() = nullptr;
    dialogHandler() = nullptr;
    hab = VwInitialize(0);
    hmq = VwCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
    ASSERT_TRUE(VwRegisterClass(hab, "TestClient", clientProc, CS_SIZEREDRAW, 8));
  }
  void TearDown() override {
    clientHandler() = nullptr;
    dialogHandler() = nullptr;
    if (hmq) VwDestroyMsgQueue(hmq);
    VwTerminate(hab);
  }

  // Handles everything queued for this thread, paints included.
  void pump() {
    QMSG q;
    for (int guard = 0; guard < 10000 && VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE); ++guard) VwDispatchMsg(hab, &q);
  }

  // The standard sample frame: frame controls of fcf, resources ID_APP of the program.
  HWND sampleFrame(ULONG fcf, HWND *client, ULONG style = WS_VISIBLE) {
    HWND c = 0;
    HWND f = VwCreateStdWindow(HWND_DESKTOP, style, &fcf, "TestClient", "Sample", 0, 0, ID_APP, &c);
    if (client) *client = c;
    if (f && !(fcf & FCF_SHELLPOSITION)) VwSetWindowPos(f, 0, 40, 60, 400, 300, SWP_MOVE | SWP_SIZE);
    pump();
    return f;
  }

  // Screen position of a point of a window.
  static POINTL screenOf(HWND hwnd, LONG x, LONG y) {
    POINTL p{x, y};
    VwMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
    return p;
  }
  static POINTL centerOf(HWND hwnd) {
    RECTL r{};
    VwQueryWindowRect(hwnd, &r);
    return screenOf(hwnd, r.xRight / 2, r.yTop / 2);
  }
  // A click of its own: time passes first, so that it never joins the one before into a
  // double click.
  void click(POINTL p) {
    VwTestAdvanceClock(0, 1000);
    EXPECT_EQ(VwTestClick(0, 1, p.x, p.y), NO_ERROR);
    pump();
  }
  void clickWindow(HWND hwnd) { click(centerOf(hwnd)); }
  void doubleClick(POINTL p) {
    VwTestAdvanceClock(0, 1000);
    VwTestClick(0, 1, p.x, p.y);
    VwTestClick(0, 1, p.x, p.y);
    pump();
  }
  void press(USHORT vk, USHORT ch = 0, USHORT shift = 0) {
    EXPECT_EQ(VwTestPressKey(0, vk, ch, shift), NO_ERROR);
    pump();
  }
  void type(const char *text) {
    EXPECT_EQ(VwTestTypeText(0, text), NO_ERROR);
    pump();
  }
  static std::string text(HWND hwnd) {
    char buf[512] = {};
    VwQueryWindowText(hwnd, sizeof buf, buf);
    return buf;
  }
  static ULONG screenPel(LONG x, LONG y) {
    ULONG c = 0xDEADBEEF;
    EXPECT_EQ(VwTestQueryScreenPel(0, x, y, &c), NO_ERROR);
    return c;
  }

  // Compares the screen area of a window (or the whole screen) with tests/golden/<name>.png.
  void expectGolden(const std::string &name, HWND hwnd) {
    pump();
    ASSERT_EQ(VwTestSavePng(0, hwnd, "C:\\shot.png"), NO_ERROR);
    tvxtest::expectGolden(name, root.host("C:\\shot.png"));
  }

  tvxtest::EmulatedRoot root;
  HAB hab = 0;
  HMQ hmq = 0;
};

}  // namespace ctltest
