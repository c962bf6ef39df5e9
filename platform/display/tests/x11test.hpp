// The X11 driver's tests' fixture: an Xvfb the test process starts (at a depth of the
// fixture's choice) before the layer picks its driver, the test's own X connection, and
// helpers that find a layer window's X window, read the server's pels, play foreign
// clients and inject input with XTEST.
#pragma once

// gtest before Xlib: Xlib's None macro would clash with gtest's own None.
#include "tarvex/vg.h"
#include "wmtest.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace x11test {

using namespace wmtest;

constexpr int kRootW = 1024, kRootH = 768;

// Starts the X server before the fixture's machine exists (the layer picks its driver once).
struct XServer {
  explicit XServer(int depth) { display = tvxtest::startXvfb(&error, depth); }
  std::string display, error;
};

class X11 : public XServer, public WmTest {
 protected:
  explicit X11(const std::string &conf = "", int depth = 24) : XServer(depth), WmTest(conf) {}

  void SetUp() override {
    ASSERT_FALSE(display.empty()) << error;
    WmTest::SetUp();
    x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr) << "cannot open " << display;
    xroot = DefaultRootWindow(x);
    handleAtom = XInternAtom(x, "_TARVEX_HWND", False);
  }
  void TearDown() override {
    for (Window w : foreign) XDestroyWindow(x, w);
    if (x) {
      XSync(x, False);
      XCloseDisplay(x);
    }
    WmTest::TearDown();
  }

  // The X window showing a layer window (0: none yet).
  Window xOf(HWND hwnd) {
    Window r = 0, p = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    XQueryTree(x, xroot, &r, &p, &kids, &n);
    for (unsigned i = 0; i < n && !found; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char *data = nullptr;
      if (XGetWindowProperty(x, kids[i], handleAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
              Success &&
          data && count == 1 && *reinterpret_cast<unsigned long *>(data) == hwnd)
        found = kids[i];
      if (data) XFree(data);
    }
    if (kids) XFree(kids);
    return found;
  }

  // Pumps this thread's queue until cond holds (X events travel in the background).
  bool eventually(const std::function<bool()> &cond, int ms = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      pump();
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pump();
    return cond();
  }

  // The pels of an X drawable's area, bottom row first (like the layer's pictures).
  std::vector<uint32_t> xPels(Window w, int cx, int cy) {
    std::vector<uint32_t> out;
    XImage *im = XGetImage(x, w, 0, 0, static_cast<unsigned>(cx), static_cast<unsigned>(cy), AllPlanes, ZPixmap);
    if (!im) return out;
    for (int y = cy - 1; y >= 0; --y)
      for (int xx = 0; xx < cx; ++xx) out.push_back(static_cast<uint32_t>(XGetPixel(im, xx, y)) & 0xFFFFFF);
    XDestroyImage(im);
    return out;
  }

  // Whether the X window shows the layer's picture of the window (its PNG) as it is now,
  // in the server's pixels (toServer), where none of the top-level windows `above` covers
  // it (the server keeps no pels of covered parts).
  bool sameAsPicture(HWND hwnd, Window xw, const std::vector<HWND> &above = {}) {
    if (VwTestSavePng(0, hwnd, "C:\\WINDOW.PNG") != NO_ERROR) return false;
    std::vector<uint32_t> want;
    int32_t cx = 0, cy = 0;
    if (!tvxtest::readPng(root.host("C:\\WINDOW.PNG"), want, cx, cy, true)) return false;
    std::vector<uint32_t> got = xPels(xw, cx, cy);
    if (got.size() != want.size()) return false;
    SWP me{};
    VwQueryWindowPos(hwnd, &me);
    std::vector<SWP> covers;
    for (HWND a : above) {
      SWP s{};
      VwQueryWindowPos(a, &s);
      covers.push_back(s);
    }
    for (int32_t y = 0; y < cy; ++y)
      for (int32_t xx = 0; xx < cx; ++xx) {
        bool covered = false;
        for (const SWP &c : covers)
          covered = covered || (me.x + xx >= c.x && me.x + xx < c.x + c.cx && me.y + y >= c.y && me.y + y < c.y + c.cy);
        size_t i = static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(xx);
        if (!covered && got[i] != toServer(want[i])) return false;
      }
    return true;
  }
  // A pel as the server's pixel (identity at depth 24).
  std::function<uint32_t(uint32_t)> toServer = [](uint32_t rgb) { return rgb; };

  // A window of a foreign client in one colour, mapped (root coordinates, top-left origin).
  Window foreignWindow(int gx, int gy, int cx, int cy, unsigned long rgb) {
    XSetWindowAttributes a{};
    a.background_pixel = rgb;
    a.override_redirect = False;
    Window w = XCreateWindow(x, xroot, gx, gy, static_cast<unsigned>(cx), static_cast<unsigned>(cy), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixel, &a);
    foreign.push_back(w);
    XMapRaised(x, w);
    XSync(x, False);
    return w;
  }

  void key(KeySym ks, bool down) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, ks), down ? True : False, CurrentTime);
    XSync(x, False);
  }
  void tap(KeySym ks) {
    key(ks, true);
    key(ks, false);
  }
  // A button at a screen point of the layer (origin lower left).
  void button(unsigned b, bool down) {
    XTestFakeButtonEvent(x, b, down ? True : False, CurrentTime);
    XSync(x, False);
  }
  void pointerTo(LONG sx, LONG sy) {
    XTestFakeMotionEvent(x, -1, sx, kRootH - 1 - sy, CurrentTime);
    XSync(x, False);
  }

  // A top-level "Rec" window painted in one colour, shown, active and on the server.
  HWND paintedTop(const std::string &name, LONG px, LONG py, LONG cx, LONG cy, ULONG color) {
    rec().handler = [color](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &) {
      if (msg != WM_PAINT) return false;
      RECTL r;
      HPS ps = VwBeginPaint(h, 0, &r);
      VwFillRect(ps, &r, static_cast<LONG>(color));
      VwEndPaint(ps);
      return true;
    };
    HWND h = make(name, HWND_DESKTOP, px, py, cx, cy);
    VwSetActiveWindow(HWND_DESKTOP, h);
    pump();
    EXPECT_TRUE(eventually([&] { return xOf(h) != 0; }));
    return h;
  }

  // A frame (title bar, sizing border, system menu, min/max) whose client is red with a box
  // (10, 10)-(40, 30) in `inner`, shown and active at (100, 200), 240 x 160.
  HWND redFrame(const char *title, LONG inner, HWND &client) {
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_SYSMENU | FCF_MINMAX;
    client = 0;
    HWND frame = VwCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Rec", title, 0, 0, 0, &client);
    if (!frame) return 0;
    rec().handler = [c = client, inner](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &) {
      if (msg != WM_PAINT || h != c) return false;
      RECTL r;
      HPS ps = VwBeginPaint(h, 0, &r);
      VwFillRect(ps, &r, CLR_RED);
      RECTL box{10, 10, 40, 30};
      VwFillRect(ps, &box, inner);
      VwEndPaint(ps);
      return true;
    };
    VwSetWindowPos(frame, HWND_TOP, 100, 200, 240, 160, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    pump();
    return frame;
  }

  Display *x = nullptr;
  Window xroot = 0;
  Atom handleAtom = 0;
  std::vector<Window> foreign;
};

}  // namespace x11test
