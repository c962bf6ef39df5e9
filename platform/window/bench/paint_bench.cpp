// Paint cycles of a 400 x 300 top-level window: invalidated, WM_PAINT taken from the queue,
// the whole client filled between VwBeginPaint and VwEndPaint, and (Arg 1) the screen read
// back, which composes it. One iteration is 1,000 cycles. Beside it the floor: the same
// pels filled and copied once each with plain memory calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"

namespace {

constexpr LONG kCx = 400, kCy = 300;
constexpr int kCycles = 1000;

LONG g_color = CLR_RED;

MRESULT EXPENTRY paintProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    RECTL r;
    HPS hps = VwBeginPaint(hwnd, 0, &r);
    VwFillRect(hps, &r, g_color);
    VwEndPaint(hps);
    return nullptr;
  }
  return VwDefWindowProc(hwnd, msg, mp1, mp2);
}

void BM_PaintCycles(benchmark::State &state) {
  tvxtest::EmulatedRoot root("screen.width = 1024\nscreen.height = 768\n");
  const bool readScreen = state.range(0) != 0;
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  VwRegisterClass(hab, "PaintBench", paintProc, 0, 0);
  HWND w =
      VwCreateWindow(HWND_DESKTOP, "PaintBench", "", WS_VISIBLE, 100, 100, kCx, kCy, 0, HWND_TOP, 0, nullptr, nullptr);
  QMSG q;
  while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
  for (auto _ : state) {
    for (int i = 0; i < kCycles; ++i) {
      g_color = (i & 1) ? CLR_RED : CLR_BLUE;
      VwInvalidateRect(w, nullptr, FALSE);
      while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
      if (readScreen) {
        ULONG c = 0;
        VwTestQueryScreenPel(0, 150, 150, &c);
        benchmark::DoNotOptimize(c);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kCycles);
  VwDestroyWindow(w);
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
}
BENCHMARK(BM_PaintCycles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: each cycle's pels filled (the paint) and copied (the composition) once.
void BM_PaintCyclesFloor(benchmark::State &state) {
  std::vector<uint32_t> win(static_cast<size_t>(kCx) * kCy), screen(1024u * 768u);
  for (auto _ : state) {
    for (int i = 0; i < kCycles; ++i) {
      std::fill(win.begin(), win.end(), (i & 1) ? 0xFF0000u : 0x0000FFu);
      for (LONG y = 0; y < kCy; ++y)
        std::memcpy(&screen[static_cast<size_t>(y + 100) * 1024 + 100], &win[static_cast<size_t>(y) * kCx],
                    kCx * sizeof(uint32_t));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kCycles);
}
BENCHMARK(BM_PaintCyclesFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
