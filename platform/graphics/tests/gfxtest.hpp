// Shared helpers of the graphics tests: an emulated machine, memory presentation spaces
// with a bitmap, reading pels back; golden images are compared with tvxtest::expectGolden.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tvxtest.hpp"

namespace gfxtest {

inline POINTL P(LONG x, LONG y) { return POINTL{x, y}; }

inline BITMAPINFOHEADER2 header(LONG cx, LONG cy, USHORT bits, USHORT planes = 1) {
  BITMAPINFOHEADER2 h{};
  h.cbFix = sizeof h;
  h.cx = static_cast<ULONG>(cx);
  h.cy = static_cast<ULONG>(cy);
  h.cPlanes = planes;
  h.cBitCount = bits;
  return h;
}

// A BITMAPINFO2 with room for 256 colours.
struct Info {
  BITMAPINFO2 bmi;
  RGB2 more[255];
  Info(LONG cx, LONG cy, USHORT bits) {
    std::memset(this, 0, sizeof *this);
    bmi.cbFix = sizeof(BITMAPINFOHEADER2);
    bmi.cx = static_cast<ULONG>(cx);
    bmi.cy = static_cast<ULONG>(cy);
    bmi.cPlanes = 1;
    bmi.cBitCount = bits;
  }
  PBITMAPINFO2 get() { return &bmi; }
  uint32_t color(int i) const {
    const RGB2 &c = (&bmi.argbColor[0])[i];
    return uint32_t(c.bRed) << 16 | uint32_t(c.bGreen) << 8 | c.bBlue;
  }
};

inline size_t rowBytes(LONG cx, int bits) { return ((static_cast<size_t>(cx) * bits + 31) / 32) * 4; }

// A memory device context, a presentation space in pels and a bitmap selected into it.
struct MemPs {
  HDC dc = 0;
  HPS ps = 0;
  HBITMAP bm = 0;
  LONG cx, cy;
  MemPs(LONG w, LONG h, USHORT bits = 24) : cx(w), cy(h) {
    PCSZ dop[] = {nullptr, "DISPLAY"};
    dc = VdOpenDC(0, OD_MEMORY, "*", 2, const_cast<PDEVOPENDATA>(dop), 0);
    SIZEL s{w, h};
    ps = VgCreatePS(0, dc, &s, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    BITMAPINFOHEADER2 hd = header(w, h, bits);
    bm = VgCreateBitmap(ps, &hd, 0, nullptr, nullptr);
    VgSetBitmap(ps, bm);
  }
  ~MemPs() {
    VgSetBitmap(ps, 0);
    VgDeleteBitmap(bm);
    VgDestroyPS(ps);
    VdCloseDC(dc);
  }
  // Pels as 0x00RRGGBB, bottom row first (through 24-bit bitmap bits).
  std::vector<uint32_t> pels() const {
    Info info(cx, cy, 24);
    std::vector<BYTE> buf(rowBytes(cx, 24) * static_cast<size_t>(cy));
    EXPECT_EQ(VgQueryBitmapBits(ps, 0, cy, buf.data(), info.get()), cy);
    std::vector<uint32_t> out(static_cast<size_t>(cx) * static_cast<size_t>(cy));
    for (LONG y = 0; y < cy; ++y)
      for (LONG x = 0; x < cx; ++x) {
        const BYTE *p = buf.data() + static_cast<size_t>(y) * rowBytes(cx, 24) + static_cast<size_t>(x) * 3;
        out[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)] =
            uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    return out;
  }
  uint32_t pel(LONG x, LONG y) const {
    return pels()[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)];
  }
  void fill(LONG color) {
    VgSetColor(ps, color);
    POINTL o{0, 0}, c{cx - 1, cy - 1};
    VgMove(ps, &o);
    VgBox(ps, DRO_FILL, &c, 0, 0);
  }
};

// Reads a PNG into pels (bottom row first).
inline bool readPng(const std::string &path, std::vector<uint32_t> &pels, LONG &cx, LONG &cy) {
  return tvxtest::readPng(path, pels, cx, cy, true);
}

// Pels equal to a colour.
inline size_t count(const std::vector<uint32_t> &pels, uint32_t color) {
  size_t n = 0;
  for (uint32_t p : pels) n += p == color;
  return n;
}

// The error code of the thread's last failed call.
inline ULONG lastError() { return ERRORIDERROR(VwGetLastError(0)); }

// Moves the current position.
inline void move(HPS ps, LONG x, LONG y) {
  POINTL p{x, y};
  VgMove(ps, &p);
}

}  // namespace gfxtest
