// Filling, blitting and line drawing on a 1024 x 768 surface.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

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

// The whole surface filled with one box.
void BM_FillScreen(benchmark::State &state) {
  setup();
  Surface s(1024, 768, static_cast<USHORT>(state.range(0)));
  POINTL o{0, 0}, c{1023, 767};
  LONG color = 0;
  for (auto _ : state) {
    VgSetColor(s.ps, (color++) & 15);
    VgMove(s.ps, &o);
    VgBox(s.ps, DRO_FILL, &c, 0, 0);
  }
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
  for (auto _ : state) benchmark::DoNotOptimize(VgBitBlt(dst.ps, src.ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE));
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_BlitScreen)->Arg(8)->Arg(24);

// Between depths: every pel converted.
void BM_BlitConvert(benchmark::State &state) {
  setup();
  Surface src(1024, 768, 24), dst(1024, 768, 8);
  POINTL pts[3] = {{0, 0}, {1024, 768}, {0, 0}};
  for (auto _ : state) benchmark::DoNotOptimize(VgBitBlt(dst.ps, src.ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE));
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_BlitConvert);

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
