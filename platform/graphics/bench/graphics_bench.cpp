// Filling, blitting and line drawing on a 1024 x 768 surface. Fills and blits print the
// limit beside them: "limit_us" is memset (fills) or memcpy (blits) of the bytes the
// storage holds (one per pel at 8 bits, four at 24), timed in the same run, and "x_limit"
// ours over it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tarvex/vistrel.h"
#include "tvxtest.hpp"

namespace {

struct Surface {
  HDC dc = 0;
  HPS ps = 0;
  HBITMAP bm = 0;
  Surface(LONG cx, LONG cy, USHORT bits) {
    dc = VdOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
    SIZEL s{cx, cy};
    ps = VgCreatePS(0, dc, &s, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    BITMAPINFOHEADER2 h{};
    h.cbFix = sizeof h;
    h.cx = static_cast<ULONG>(cx);
    h.cy = static_cast<ULONG>(cy);
    h.cPlanes = 1;
    h.cBitCount = bits;
    bm = VgCreateBitmap(ps, &h, 0, nullptr, nullptr);
    VgSetBitmap(ps, bm);
  }
  ~Surface() {
    VgSetBitmap(ps, 0);
    VgDeleteBitmap(bm);
    VgDestroyPS(ps);
    VdCloseDC(dc);
  }
};

std::unique_ptr<tvxtest::EmulatedRoot> g_root;

void setup() {
  if (!g_root) g_root = std::make_unique<tvxtest::EmulatedRoot>();
}

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The fastest of several timed batches of fn: what the machine does at best.
template <class F>
double bestMicroseconds(F &&fn) {
  double best = 1e30;
  for (int batch = 0; batch < 20; ++batch) {
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < 20; ++i) fn();
    best = std::min(best, microseconds(Clock::now() - t0) / 20);
  }
  return best;
}

// Ours per iteration (wall time of the loop) beside the limit.
void reportLimit(benchmark::State &state, Clock::time_point start, double limitUs) {
  double ours = microseconds(Clock::now() - start) / static_cast<double>(state.iterations());
  state.counters["limit_us"] = limitUs;
  state.counters["x_limit"] = ours / limitUs;
}

double memsetLimit(size_t bytes) {
  std::vector<unsigned char> to(bytes);
  int v = 0;
  return bestMicroseconds([&] {
    std::memset(to.data(), ++v & 0xFF, bytes);
    benchmark::ClobberMemory();
  });
}

double memcpyLimit(size_t bytes) {
  std::vector<unsigned char> from(bytes, 7), to(bytes);
  return bestMicroseconds([&] {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  });
}

size_t screenBytes(int bits) { return size_t{1024} * 768 * (bits <= 8 ? 1 : 4); }

// The whole surface filled with one box.
void BM_FillScreen(benchmark::State &state) {
  setup();
  Surface s(1024, 768, static_cast<USHORT>(state.range(0)));
  POINTL o{0, 0}, c{1023, 767};
  LONG color = 0;
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    VgSetColor(s.ps, (color++) & 15);
    VgMove(s.ps, &o);
    VgBox(s.ps, DRO_FILL, &c, 0, 0);
  }
  reportLimit(state, start, memsetLimit(screenBytes(static_cast<int>(state.range(0)))));
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_FillScreen)->Arg(8)->Arg(24);

// One-row boxes, as the planet viewer fills its triangles (a call pair per span).
void BM_FillSpans(benchmark::State &state) {
  setup();
  Surface s(1024, 768, 24);
  VgCreateLogColorTable(s.ps, 0, LCOLF_RGB, 0, 0, nullptr);
  LONG y = 0;
  for (auto _ : state) {
    POINTL a{100, y}, b{400, y};
    VgSetColor(s.ps, y * 0x0103);
    VgMove(s.ps, &a);
    VgBox(s.ps, DRO_FILL, &b, 0, 0);
    y = (y + 1) % 768;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillSpans);

// One-row boxes into a window (its draw target is looked up for every call).
void BM_WindowSpans(benchmark::State &state) {
  setup();
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  VwRegisterClass(hab, "BenchWin", VwDefWindowProc, 0, 0);
  HWND w = VwCreateWindow(HWND_DESKTOP, "BenchWin", "", WS_VISIBLE, 0, 0, 1024, 768, 0, HWND_TOP, 0, nullptr, nullptr);
  HPS ps = VwGetPS(w);
  VgCreateLogColorTable(ps, 0, LCOLF_RGB, 0, 0, nullptr);
  LONG y = 0;
  for (auto _ : state) {
    POINTL a{100, y}, b{400, y};
    VgSetColor(ps, y * 0x0103);
    VgMove(ps, &a);
    VgBox(ps, DRO_FILL, &b, 0, 0);
    y = (y + 1) % 768;
  }
  state.SetItemsProcessed(state.iterations());
  VwReleasePS(ps);
  VwDestroyWindow(w);
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
}
BENCHMARK(BM_WindowSpans);

// A whole 1024 x 768 frame copied to another surface.
void BM_BlitScreen(benchmark::State &state) {
  setup();
  USHORT bits = static_cast<USHORT>(state.range(0));
  Surface src(1024, 768, bits), dst(1024, 768, bits);
  POINTL pts[3] = {{0, 0}, {1024, 768}, {0, 0}};
  Clock::time_point start = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(VgBitBlt(dst.ps, src.ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE));
  reportLimit(state, start, memcpyLimit(screenBytes(bits)));
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_BlitScreen)->Arg(8)->Arg(24);

// The common raster operations on the same depth (or, xor, and), same size.
void BM_BlitRop(benchmark::State &state) {
  setup();
  USHORT bits = static_cast<USHORT>(state.range(0));
  Surface src(1024, 768, bits), dst(1024, 768, bits);
  POINTL pts[3] = {{0, 0}, {1024, 768}, {0, 0}};
  const LONG rops[3] = {ROP_SRCPAINT, ROP_SRCINVERT, ROP_SRCAND};
  int i = 0;
  Clock::time_point start = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(VgBitBlt(dst.ps, src.ps, 3, pts, rops[i++ % 3], BBO_IGNORE));
  reportLimit(state, start, memcpyLimit(screenBytes(bits)));
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_BlitRop)->Arg(8)->Arg(24);

// An 8-bit bitmap shown on a 24-bit one: every pel through the palette.
void BM_BlitPaletteToRgb(benchmark::State &state) {
  setup();
  Surface src(1024, 768, 8), dst(1024, 768, 24);
  POINTL pts[3] = {{0, 0}, {1024, 768}, {0, 0}};
  Clock::time_point start = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(VgBitBlt(dst.ps, src.ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE));
  reportLimit(state, start, memcpyLimit(screenBytes(24)));
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_BlitPaletteToRgb);

// Colour reduction, 24 to 8 bits: every pel to its nearest palette entry. Arg 0: one colour
// (the new bitmap's black); arg 1: a picture of smooth ramps with noise, some 50,000
// colours. The goal is 1.5 ms ("goal_ms").
void BM_BlitConvert(benchmark::State &state) {
  setup();
  Surface src(1024, 768, 24), dst(1024, 768, 8);
  if (state.range(0)) {
    BITMAPINFO2 info{};
    info.cbFix = sizeof(BITMAPINFOHEADER2);
    info.cx = 1024;
    info.cy = 768;
    info.cPlanes = 1;
    info.cBitCount = 24;
    std::vector<BYTE> rows(size_t{1024} * 3 * 768);
    uint32_t noise = 1;
    for (size_t y = 0; y < 768; ++y)
      for (size_t x = 0; x < 1024; ++x) {
        noise = noise * 1664525u + 1013904223u;
        BYTE *p = &rows[(y * 1024 + x) * 3];
        p[0] = static_cast<BYTE>(x / 4);
        p[1] = static_cast<BYTE>(y / 3);
        p[2] = static_cast<BYTE>((x + y) / 8 + (noise >> 30));
      }
    VgSetBitmapBits(src.ps, 0, 768, rows.data(), &info);
  }
  POINTL pts[3] = {{0, 0}, {1024, 768}, {0, 0}};
  for (auto _ : state) benchmark::DoNotOptimize(VgBitBlt(dst.ps, src.ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE));
  state.counters["goal_ms"] = 1.5;
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_BlitConvert)->Arg(0)->Arg(1);

// Lines across the surface in every direction.
void BM_Lines(benchmark::State &state) {
  setup();
  Surface s(1024, 768, 24);
  VgSetLineType(s.ps, static_cast<LONG>(state.range(0)));
  LONG i = 0;
  for (auto _ : state) {
    POINTL a{(i * 37) % 1024, (i * 91) % 768}, b{1023 - (i * 53) % 1024, 767 - (i * 29) % 768};
    VgMove(s.ps, &a);
    VgLine(s.ps, &b);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lines)->Arg(LINETYPE_SOLID)->Arg(LINETYPE_DOT);

// Wide lines with round joins.
void BM_WidePolyline(benchmark::State &state) {
  setup();
  Surface s(1024, 768, 24);
  VgSetLineWidth(s.ps, 7);
  VgSetLineJoin(s.ps, LINEJOIN_ROUND);
  POINTL pts[4] = {{900, 100}, {500, 700}, {100, 100}, {1000, 600}};
  for (auto _ : state) {
    POINTL o{50, 50};
    VgMove(s.ps, &o);
    VgPolyLine(s.ps, 4, pts);
  }
}
BENCHMARK(BM_WidePolyline);

// A line of text.
void BM_Text(benchmark::State &state) {
  setup();
  Surface s(1024, 768, 24);
  const char *line = "The quick brown fox jumps over the lazy dog 0123456789";
  POINTL p{10, 300};
  for (auto _ : state) VgCharStringAt(s.ps, &p, static_cast<LONG>(std::strlen(line)), line);
}
BENCHMARK(BM_Text);

}  // namespace

BENCHMARK_MAIN();
