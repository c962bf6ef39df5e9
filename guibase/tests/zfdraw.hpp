// Test support for the drawing of zenfa clients: a fixture with the drawing primitives
// started, windows and graphics contexts made in one call, the pels of a window, and an
// extension that logs what it is told.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "zfgui.hpp"

namespace zftest {

// What extensions log: "<message> <opcode - first opcode>" of each call, in order, from
// any thread.
class CallLog {
 public:
  void add(const std::string &entry) {
    std::lock_guard<std::mutex> g(mu_);
    entries_.push_back(entry);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<std::string> out;
    out.swap(entries_);
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> entries_;
};

inline const char *messageName(uint16_t message) {
  static const char *const kNames[] = {"?", "created", "destroyed", "reset", "begin", "end", "flush", "draw", "redraw"};
  return message < 9 ? kNames[message] : "?";
}

inline ZFR_GC gcAttributes(uint32_t displayList, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  ZFR_GC a = record<ZFR_GC>(ZFRT_GC);
  a.displayList = displayList;
  a.x1 = x1;
  a.y1 = y1;
  a.x2 = x2;
  a.y2 = y2;
  return a;
}

inline ZFR_GCTARGET gcTarget(uint16_t kind, ZFHWND window = 0, const char *file = nullptr, uint16_t flags = 0) {
  ZFR_GCTARGET t = record<ZFR_GCTARGET>(ZFRT_GCTARGET);
  t.kind = kind;
  t.window = window;
  t.fileName = file;
  t.flags = flags;
  return t;
}

inline ZFR_POINT pt(int32_t x, int32_t y) {
  ZFR_POINT p = record<ZFR_POINT>(ZFRT_POINT);
  p.x = x;
  p.y = y;
  return p;
}

inline ZFR_RECT rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  ZFR_RECT r = record<ZFR_RECT>(ZFRT_RECT);
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  return r;
}

inline ZFR_RGB rgb(uint32_t red, uint32_t green, uint32_t blue) {
  ZFR_RGB c = record<ZFR_RGB>(ZFRT_RGB);
  c.red = red;
  c.green = green;
  c.blue = blue;
  return c;
}

// A registered client with the drawing primitives, on a 640 x 480 screen.
class Drawing : public Client {
 protected:
  explicit Drawing(uint32_t flags = ZFINIT_PRIMITIVES) : Client(true, flags, "drawing") {}

  static void settle() { ASSERT_EQ(VwTestWaitIdle(0, 20000), NO_ERROR); }

  // A visible top-level window whose client area is cx x cy pels, its portable units the
  // rectangle given (pels when it is empty).
  static ZFHWND window(int32_t cx, int32_t cy, int32_t x2 = 0, int32_t y2 = 0, uint32_t maskB = 0) {
    ZFR_WINDOW w = record<ZFR_WINDOW>(ZFRT_WINDOW);
    w.style = ZFWS_VISIBLE;
    w.x2 = x2;
    w.y2 = y2;
    ZFR_GEOMETRY g = pixels(20, 20, 20 + cx, 20 + cy);
    ZFR_EVENTMASK m = masks(0, maskB, 0);
    return ZFUSERCREATEWINDOW(&w, &g, &m);
  }

  static ZFHGC windowGc(ZFHWND window, uint32_t displayList, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    ZFR_GC a = gcAttributes(displayList, x1, y1, x2, y2);
    ZFR_GCTARGET t = gcTarget(ZFGC_WINDOW, window);
    return ZFUSERCREATEGC(&a, &t);
  }

  static ZFHGC fileGc(uint16_t kind, const char *file, uint16_t flags, int32_t x2, int32_t y2) {
    ZFR_GC a = gcAttributes(0, 0, 0, x2, y2);
    ZFR_GCTARGET t = gcTarget(kind, 0, file, flags);
    return ZFUSERCREATEGC(&a, &t);
  }

  // A pel of a window's client (0x00RRGGBB), after the window system has settled.
  static uint32_t pel(ZFHWND window, int32_t x, int32_t y) {
    ULONG c = 0xDEADBEEF;
    EXPECT_EQ(VwTestQueryWindowPel(0, clientOf(window), x, y, &c), NO_ERROR);
    return c;
  }

  // How many pels of the client's rectangle [x0, x1) x [y0, y1) have the colour.
  static int count(ZFHWND window, uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const HWND client = clientOf(window);
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        ULONG c = 0;
        if (VwTestQueryWindowPel(0, client, x, y, &c) == NO_ERROR && c == colour) ++n;
      }
    return n;
  }
};

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

}  // namespace zftest
