// The fast paths of blits and box fills (row copies, tight raster-operation loops, per-blit
// colour tables, whole-row fills) against the general pel-by-pel paths: every case is drawn
// twice on the same pels, once each way, and the results must be the same pels.
#include <cstdint>

#include "gfxtest.hpp"
#include "tarvex/vgtest.h"
#include "tarvex/vwtest.h"

using namespace gfxtest;

namespace {

// Deterministic noise.
uint32_t nextNoise(uint32_t &s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

// Fills the bitmap of ps with noise at its own depth: random indexes of the depth's colour
// table, or random RGB (runs of equal pels now and then, as drawings have).
void fillNoise(HPS ps, LONG cx, LONG cy, USHORT bits, uint32_t seed) {
  Info info(cx, cy, bits);
  std::vector<BYTE> rows(rowBytes(cx, bits) * static_cast<size_t>(cy));
  ASSERT_EQ(VgQueryBitmapBits(ps, 0, cy, rows.data(), info.get()), cy);  // the depth's table
  uint32_t s = seed, held = 0;
  for (BYTE &b : rows) {
    uint32_t n = nextNoise(s);
    if (n % 5 != 0) held = n;  // repeats make runs of equal bytes
    b = static_cast<BYTE>(held);
  }
  ASSERT_EQ(VgSetBitmapBits(ps, 0, cy, rows.data(), info.get()), cy);
}

// The bitmap's pels at its own depth (indexes as stored) and as RGB.
std::vector<BYTE> ownBits(const MemPs &m, USHORT bits) {
  Info info(m.cx, m.cy, bits);
  std::vector<BYTE> rows(rowBytes(m.cx, bits) * static_cast<size_t>(m.cy));
  EXPECT_EQ(VgQueryBitmapBits(m.ps, 0, m.cy, rows.data(), info.get()), m.cy);
  return rows;
}

class FastPaths : public ::testing::Test {
 protected:
  FastPaths() : root("screen.width = 200\nscreen.height = 150\n") {}
  void SetUp() override {
    hab = VwInitialize(0);
    hmq = VwCreateMsgQueue(hab, 0);
    ASSERT_TRUE(VwRegisterClass(hab, "FastPaths", VwDefWindowProc, 0, 0));
  }
  void TearDown() override {
    VgTestGeneralPaths(FALSE);
    VwDestroyMsgQueue(hmq);
    VwTerminate(hab);
  }
  tvxtest::EmulatedRoot root;
  HAB hab = 0;
  HMQ hmq = 0;
};

struct BlitCase {
  const char *name;
  USHORT srcBits, dstBits;  // srcBits 0: the target is its own source
  LONG rop;
  LONG count;
  POINTL pts[4];
  bool byHandle = false;          // VgWCBitBlt from the source's bitmap
  LONG pattern = PATSYM_DEFAULT;  // with the colour red on yellow
};

// Source 37 x 23, target 41 x 19: odd widths, rows not a multiple of four bytes at 8 bits.
const BlitCase kBlits[] = {
    {"8 to 8, whole", 8, 8, ROP_SRCCOPY, 3, {{0, 0}, {41, 19}, {0, 0}}},
    {"24 to 24, whole", 24, 24, ROP_SRCCOPY, 3, {{0, 0}, {41, 19}, {0, 0}}},
    {"4 to 4, odd corner", 4, 4, ROP_SRCCOPY, 3, {{3, 5}, {20, 12}, {7, 1}}},
    {"1 to 1, odd corner", 1, 1, ROP_SRCCOPY, 3, {{3, 5}, {20, 12}, {7, 1}}},
    {"24 to 24, off the lower left", 24, 24, ROP_SRCCOPY, 3, {{-5, -3}, {30, 15}, {2, 1}}},
    {"8 to 8, off the upper right", 8, 8, ROP_SRCCOPY, 3, {{20, 10}, {60, 40}, {0, 0}}},
    {"24 to 24, source partly outside its bitmap", 24, 24, ROP_SRCCOPY, 3, {{0, 0}, {20, 20}, {25, 10}}},
    {"8 to 8, source below its bitmap", 8, 8, ROP_SRCCOPY, 3, {{0, 0}, {20, 20}, {3, -4}}},
    {"8 to 24 (the palette through a table)", 8, 24, ROP_SRCCOPY, 3, {{1, 1}, {40, 18}, {0, 2}}},
    {"4 to 24", 4, 24, ROP_SRCCOPY, 3, {{1, 1}, {40, 18}, {0, 2}}},
    {"1 to 24", 1, 24, ROP_SRCCOPY, 3, {{1, 1}, {40, 18}, {0, 2}}},
    {"4 to 8", 4, 8, ROP_SRCCOPY, 3, {{0, 0}, {37, 19}, {0, 0}}},
    {"8 to 4", 8, 4, ROP_SRCCOPY, 3, {{0, 0}, {37, 19}, {0, 0}}},
    {"8 to 1", 8, 1, ROP_SRCCOPY, 3, {{0, 0}, {37, 19}, {0, 0}}},
    {"24 to 8 (colour reduction)", 24, 8, ROP_SRCCOPY, 3, {{2, 0}, {39, 19}, {0, 3}}},
    {"24 to 4", 24, 4, ROP_SRCCOPY, 3, {{2, 0}, {39, 19}, {0, 3}}},
    {"24 to 1", 24, 1, ROP_SRCCOPY, 3, {{2, 0}, {39, 19}, {0, 3}}},
    {"8 or 8", 8, 8, ROP_SRCPAINT, 3, {{1, 2}, {30, 17}, {4, 0}}},
    {"24 and 24", 24, 24, ROP_SRCAND, 3, {{1, 2}, {30, 17}, {4, 0}}},
    {"4 xor 4 (index bits masked)", 4, 4, ROP_SRCINVERT, 3, {{1, 2}, {30, 17}, {4, 0}}},
    {"1 xor 1", 1, 1, ROP_SRCINVERT, 3, {{1, 2}, {30, 17}, {4, 0}}},
    {"8 or 24 (between domains)", 8, 24, ROP_SRCPAINT, 3, {{1, 2}, {30, 17}, {4, 0}}},
    {"24 unnamed operation", 24, 24, 0x8E, 3, {{1, 2}, {30, 17}, {4, 0}}},
    {"8 stretched", 8, 8, ROP_SRCCOPY, 4, {{0, 0}, {41, 19}, {3, 2}, {20, 20}}},
    {"24 inverted in place", 0, 24, ROP_DSTINVERT, 3, {{5, 5}, {40, 18}, {0, 0}}},
    {"8 zero", 0, 8, ROP_ZERO, 3, {{5, 5}, {40, 18}, {0, 0}}},
    {"4 one", 0, 4, ROP_ONE, 3, {{5, 5}, {40, 18}, {0, 0}}},
    {"24 pattern copy", 0, 24, ROP_PATCOPY, 3, {{-2, 3}, {33, 30}, {0, 0}}},
    {"24 pattern copy, hatched", 0, 24, ROP_PATCOPY, 3, {{-2, 3}, {33, 30}, {0, 0}}, false, PATSYM_HATCH},
    {"8 pattern copy, diagonally hatched", 0, 8, ROP_PATCOPY, 3, {{3, -1}, {40, 17}, {0, 0}}, false, PATSYM_DIAGHATCH},
    {"8 onto itself, up and right", 0, 8, ROP_SRCCOPY, 3, {{3, 2}, {41, 19}, {0, 0}}},
    {"8 onto itself, down and left", 0, 8, ROP_SRCCOPY, 3, {{0, 0}, {38, 17}, {3, 2}}},
    {"24 onto itself, one row up", 0, 24, ROP_SRCCOPY, 3, {{0, 1}, {41, 19}, {0, 0}}},
    {"24 onto itself, one pel left", 0, 24, ROP_SRCCOPY, 3, {{0, 0}, {40, 19}, {1, 0}}},
    {"24 to 24 by handle", 24, 24, ROP_SRCCOPY, 3, {{-1, 2}, {35, 19}, {1, 0}}, true},
    {"8 to 24 by handle", 8, 24, ROP_SRCCOPY, 3, {{-1, 2}, {35, 19}, {1, 0}}, true},
    {"8 onto itself by handle", 0, 8, ROP_SRCCOPY, 3, {{0, 0}, {38, 17}, {3, 2}}, true},
};

struct BlitResult {
  std::vector<BYTE> own;
  std::vector<uint32_t> rgb;
};

BlitResult drawBlit(const BlitCase &c, bool general) {
  MemPs dst(41, 19, c.dstBits);
  fillNoise(dst.ps, dst.cx, dst.cy, c.dstBits, 7);
  VgSetColor(dst.ps, CLR_RED);  // the pattern's colour
  if (c.pattern != PATSYM_DEFAULT) {
    VgSetPattern(dst.ps, c.pattern);
    VgSetBackColor(dst.ps, CLR_YELLOW);
  }
  std::unique_ptr<MemPs> src;
  if (c.srcBits) {
    src = std::make_unique<MemPs>(37, 23, c.srcBits);
    fillNoise(src->ps, src->cx, src->cy, c.srcBits, 99);
  }
  VgTestGeneralPaths(general ? TRUE : FALSE);
  POINTL pts[4] = {c.pts[0], c.pts[1], c.pts[2], c.pts[3]};
  if (c.byHandle)
    EXPECT_EQ(VgWCBitBlt(dst.ps, src ? src->bm : dst.bm, c.count, pts, c.rop, BBO_IGNORE), VG_OK) << c.name;
  else
    EXPECT_EQ(VgBitBlt(dst.ps, src ? src->ps : dst.ps, c.count, pts, c.rop, BBO_IGNORE), VG_OK) << c.name;
  VgTestGeneralPaths(FALSE);
  return BlitResult{ownBits(dst, c.dstBits), dst.pels()};
}

}  // namespace

TEST_F(FastPaths, BlitsDrawTheSamePelsAsTheGeneralPath) {
  for (const BlitCase &c : kBlits) {
    BlitResult general = drawBlit(c, true), fast = drawBlit(c, false);
    EXPECT_EQ(fast.own, general.own) << c.name;
    EXPECT_EQ(fast.rgb, general.rgb) << c.name;
    if (c.pattern != PATSYM_DEFAULT) {
      // A pattern copy paints the pattern's pels as a box filled with it paints them (the
      // background pels too), not the colour alone.
      MemPs want(41, 19, c.dstBits);
      fillNoise(want.ps, want.cx, want.cy, c.dstBits, 7);
      VgSetColor(want.ps, CLR_RED);
      VgSetPattern(want.ps, c.pattern);
      VgSetBackColor(want.ps, CLR_YELLOW);
      VgSetBackMix(want.ps, BM_OVERPAINT);
      POINTL from = c.pts[0], to{c.pts[1].x - 1, c.pts[1].y - 1};
      VgMove(want.ps, &from);
      VgBox(want.ps, DRO_FILL, &to, 0, 0);
      EXPECT_EQ(fast.rgb, want.pels()) << c.name;
      EXPECT_EQ(general.rgb, want.pels()) << c.name;
    }
  }
}

TEST_F(FastPaths, BlitsChangeWhatTheyShould) {
  // The comparison above would pass with both paths doing nothing: each way changes pels.
  for (const BlitCase &c : kBlits) {
    MemPs untouched(41, 19, c.dstBits);
    fillNoise(untouched.ps, untouched.cx, untouched.cy, c.dstBits, 7);
    EXPECT_NE(drawBlit(c, false).rgb, untouched.pels()) << c.name;
  }
}

TEST_F(FastPaths, ColourReductionPicksTheFirstNearestEntry) {
  // Every 4th level of each channel, and the levels either side of the 32-level cells the
  // palette search is split into, each pel checked against a search of the whole table.
  std::vector<uint32_t> levels;
  for (uint32_t v = 0; v < 256; v += 4) levels.push_back(v);
  for (uint32_t v = 31; v < 255; v += 32) {
    levels.push_back(v);
    levels.push_back(v + 1);
  }
  const LONG cx = static_cast<LONG>(levels.size() * levels.size()), cy = static_cast<LONG>(levels.size());
  MemPs src(cx, cy, 24), dst(cx, cy, 8);
  Info in(cx, cy, 24);
  std::vector<BYTE> rows(rowBytes(cx, 24) * static_cast<size_t>(cy));
  for (LONG y = 0; y < cy; ++y)
    for (LONG x = 0; x < cx; ++x) {
      BYTE *p = rows.data() + static_cast<size_t>(y) * rowBytes(cx, 24) + static_cast<size_t>(x) * 3;
      p[2] = static_cast<BYTE>(levels[static_cast<size_t>(x) / levels.size()]);
      p[1] = static_cast<BYTE>(levels[static_cast<size_t>(x) % levels.size()]);
      p[0] = static_cast<BYTE>(levels[static_cast<size_t>(y)]);
    }
  ASSERT_EQ(VgSetBitmapBits(src.ps, 0, cy, rows.data(), in.get()), cy);
  POINTL pts[3] = {{0, 0}, {cx, cy}, {0, 0}};
  ASSERT_EQ(VgBitBlt(dst.ps, src.ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
  Info out(cx, cy, 8);
  std::vector<BYTE> idx(rowBytes(cx, 8) * static_cast<size_t>(cy));
  ASSERT_EQ(VgQueryBitmapBits(dst.ps, 0, cy, idx.data(), out.get()), cy);
  int wrong = 0;
  for (LONG y = 0; y < cy && wrong < 5; ++y)
    for (LONG x = 0; x < cx && wrong < 5; ++x) {
      const BYTE *p = rows.data() + static_cast<size_t>(y) * rowBytes(cx, 24) + static_cast<size_t>(x) * 3;
      int best = 0;
      long bestD = -1;
      for (int i = 0; i < 256; ++i) {
        uint32_t c = out.color(i);
        long dr = long(p[2]) - long(c >> 16), dg = long(p[1]) - long((c >> 8) & 0xFF), db = long(p[0]) - long(c & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) bestD = d, best = i;
      }
      BYTE got = idx[static_cast<size_t>(y) * rowBytes(cx, 8) + static_cast<size_t>(x)];
      if (got != best) {
        ++wrong;
        ADD_FAILURE() << "RGB " << int(p[2]) << "," << int(p[1]) << "," << int(p[0]) << ": entry " << int(got)
                      << ", nearest first " << best;
      }
    }
}

TEST_F(FastPaths, BoxFillsDrawTheSamePelsAsTheGeneralPath) {
  struct Box {
    POINTL a, b;
  } boxes[] = {{{0, 0}, {40, 18}}, {{-10, -10}, {100, 100}}, {{3, 4}, {3, 4}},   {{5, 2}, {36, 2}},
               {{0, 7}, {40, 12}}, {{40, 0}, {-3, 18}},      {{7, 30}, {9, 40}}, {{0, 3}, {20, 9}}};
  for (USHORT bits : {1, 4, 8, 24}) {
    std::vector<uint32_t> results[2];
    for (int general = 0; general < 2; ++general) {
      MemPs m(41, 19, bits);
      fillNoise(m.ps, m.cx, m.cy, bits, 3);
      VgTestGeneralPaths(general ? TRUE : FALSE);
      LONG colour = 1;
      for (const Box &b : boxes) {
        VgSetColor(m.ps, colour++);
        POINTL at = b.a, corner = b.b;
        VgMove(m.ps, &at);
        VgBox(m.ps, DRO_FILL, &corner, 0, 0);
      }
      VgTestGeneralPaths(FALSE);
      results[general] = m.pels();
    }
    EXPECT_EQ(results[0], results[1]) << bits << " bits";
  }
}

TEST_F(FastPaths, WindowsWithSeveralClipRectanglesDrawTheSamePels) {
  // A child window under a sibling: its pels are the window's surface at an offset, clipped
  // to two rectangles. Blits into it, out of it (a source with pels missing) and boxes.
  auto draw = [&](bool general) {
    HWND top = VwCreateWindow(HWND_DESKTOP, "FastPaths", "", WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 64, 48, 0, HWND_TOP,
                              0, nullptr, nullptr);
    HWND a = VwCreateWindow(top, "FastPaths", "", WS_VISIBLE | WS_CLIPSIBLINGS, 6, 4, 40, 30, 0, HWND_TOP, 1, nullptr,
                            nullptr);
    HWND b = VwCreateWindow(top, "FastPaths", "", WS_VISIBLE | WS_CLIPSIBLINGS, 30, 20, 25, 20, 0, HWND_TOP, 2, nullptr,
                            nullptr);
    HPS ps = VwGetPS(a);
    MemPs src(37, 23, 8), back(37, 23, 24);
    fillNoise(src.ps, src.cx, src.cy, 8, 5);
    fillNoise(back.ps, back.cx, back.cy, 24, 6);
    VgTestGeneralPaths(general ? TRUE : FALSE);
    POINTL into[3] = {{-3, -2}, {34, 21}, {0, 0}};
    EXPECT_EQ(VgBitBlt(ps, src.ps, 3, into, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
    POINTL again[3] = {{10, 8}, {40, 30}, {1, 1}};
    EXPECT_EQ(VgBitBlt(ps, back.ps, 3, again, ROP_SRCINVERT, BBO_IGNORE), VG_OK);
    VgSetColor(ps, CLR_BLUE);
    POINTL o{2, 3}, c{38, 26};
    VgMove(ps, &o);
    VgBox(ps, DRO_FILL, &c, 0, 0);
    POINTL out[3] = {{0, 0}, {37, 23}, {20, 10}};
    EXPECT_EQ(VgBitBlt(back.ps, ps, 3, out, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
    VgTestGeneralPaths(FALSE);
    std::vector<uint32_t> pels = back.pels();
    for (LONG y = 0; y < 48; ++y)
      for (LONG x = 0; x < 64; ++x) {
        ULONG v = 0;
        EXPECT_EQ(VwTestQueryWindowPel(0, top, x, y, &v), NO_ERROR);
        pels.push_back(v);
      }
    VwReleasePS(ps);
    VwDestroyWindow(b);
    VwDestroyWindow(a);
    VwDestroyWindow(top);
    return pels;
  };
  std::vector<uint32_t> general = draw(true), fast = draw(false);
  EXPECT_EQ(fast, general);
}
