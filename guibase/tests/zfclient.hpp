// Test support for client programs of zenfa: records with their headers preset, and a
// fixture that registers the test process and starts the window system on a fresh root.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvex/txthread.h"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"
#include "zenfa.h"

namespace zftest {

template <typename R>
R record(uint16_t type) {
  R r;
  std::memset(&r, 0, sizeof r);
  r.hdr.type = type;
  r.hdr.length = static_cast<uint16_t>(sizeof r);
  return r;
}

inline ZFR_GEOMETRY geometry(uint16_t kl, int32_t l, uint16_t kb, int32_t b, uint16_t kr, int32_t r, uint16_t kt,
                             int32_t t) {
  ZFR_GEOMETRY g = record<ZFR_GEOMETRY>(ZFRT_GEOMETRY);
  g.unitLeft = kl;
  g.left = l;
  g.unitBottom = kb;
  g.bottom = b;
  g.unitRight = kr;
  g.right = r;
  g.unitTop = kt;
  g.top = t;
  return g;
}

// Sides in pixels.
inline ZFR_GEOMETRY pixels(int32_t l, int32_t b, int32_t r, int32_t t) {
  return geometry(ZFUNIT_PIXEL, l, ZFUNIT_PIXEL, b, ZFUNIT_PIXEL, r, ZFUNIT_PIXEL, t);
}

inline ZFR_EVENTMASK masks(uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
  ZFR_EVENTMASK m = record<ZFR_EVENTMASK>(ZFRT_EVENTMASK);
  m.maskA = a;
  m.maskB = b;
  m.maskC = c;
  return m;
}

// Registers the process with the library's own version.
inline ZFAPPID registerSelf(const char *name = "client") {
  ZFR_VERSION v = record<ZFR_VERSION>(ZFRT_VERSION);
  v.major = 1;
  v.minor = 1;
  v.level = 2;
  ZFR_APPLICATION a = record<ZFR_APPLICATION>(ZFRT_APPLICATION);
  a.name = name;
  ZFR_APPARGS g = record<ZFR_APPARGS>(ZFRT_APPARGS);
  return ZFINITIALIZE(&v, &a, &g);
}

inline uint16_t lastStatus() { return ZFGETLASTERROR(-1); }

// The object window of the window-system thread, 0 when there is none.
inline HWND objectWindow() {
  HWND h = 0;
  return VwTestFindWindow(0, "ZFObject", nullptr, &h) == NO_ERROR ? h : 0;
}

// A registered process on a fresh root with a 640 x 480 screen (the desktop's client area
// is 640 x 460); the window system runs for each test.
class Client : public ::testing::Test {
 protected:
  explicit Client(bool start = true) : start_(start) {}
  void SetUp() override {
    ASSERT_NE(registerSelf(), 0);
    if (start_) {
      ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
    }
  }
  void TearDown() override {
    if (start_) {
      EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
    }
    EXPECT_EQ(ZFTERMINATE(-1), 1);
  }

  // A window at these pixels in its parent, with a coordinate rectangle.
  static ZFHWND window(ZFHWND parent, int32_t l, int32_t b, int32_t r, int32_t t, int32_t x2 = 0, int32_t y2 = 0) {
    ZFR_WINDOW w = record<ZFR_WINDOW>(ZFRT_WINDOW);
    w.parent = parent;
    w.x2 = x2;
    w.y2 = y2;
    ZFR_GEOMETRY g = pixels(l, b, r, t);
    ZFR_EVENTMASK m = masks();
    return ZFUSERCREATEWINDOW(&w, &g, &m);
  }

  tvxtest::EmulatedRoot root_{"screen.width = 640\nscreen.height = 480\n"};
  bool start_;
};

}  // namespace zftest
