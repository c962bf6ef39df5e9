// Kept drawing with 100,000 operations in a window's display list: the ZFM_DRAWPENDING that
// draws the last 100 new ones, printed beside a full repaint of the whole list (what drawing
// them would cost if every new operation replayed the list). The incremental cost must stay
// near the cost of its own 100 operations, whatever the list's length.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "tarvex/vistrel.h"
#include "tvxtest.hpp"
#include "zenfa.h"

namespace {

constexpr int kKept = 100000;
constexpr int kNew = 100;

std::unique_ptr<tvxtest::EmulatedRoot> g_root;
ZFHWND g_window = 0;
ZFHGC g_gc = 0;
ZFOSWINDOWINFO g_info{};

uint32_t nothing(ZFPTRVAL) { return 1; }

// Runs on the window-system thread after what was posted before it: the drawing is done.
void waitForDrawing() { OSUSERGXCALLFUNCTION(nothing, 0); }

uint32_t repaintNow(ZFPTRVAL client) {
  VwInvalidateRect(static_cast<HWND>(client), nullptr, FALSE);
  VwUpdateWindow(static_cast<HWND>(client));
  return 1;
}

void record(int count, int seed) {
  for (int i = 0; i < count; ++i) {
    ZFR_POINT p{{ZFRT_POINT, sizeof(ZFR_POINT)}, (seed + i * 7) % 300, (seed + i * 13) % 200};
    ZFUSERDRAWPIXEL(g_gc, &p);
  }
}

bool setUp() {
  ZFR_WINDOW w{};
  w.hdr = {ZFRT_WINDOW, sizeof w};
  w.style = ZFWS_VISIBLE;
  ZFR_GEOMETRY g{{ZFRT_GEOMETRY, sizeof g}, ZFUNIT_PIXEL, ZFUNIT_PIXEL, ZFUNIT_PIXEL, ZFUNIT_PIXEL, 10, 10, 310, 210};
  ZFR_EVENTMASK m{{ZFRT_EVENTMASK, sizeof m}, 0, 0, 0};
  g_window = ZFUSERCREATEWINDOW(&w, &g, &m);
  ZFR_GC a{{ZFRT_GC, sizeof a}, 1, 0, 0, 300, 200};
  ZFR_GCTARGET t{{ZFRT_GCTARGET, sizeof t}, ZFGC_WINDOW, g_window, nullptr, 0};
  g_gc = g_window ? ZFUSERCREATEGC(&a, &t) : 0;
  if (!g_gc || !ZFUSEROSWINDOWINFO(g_window, &g_info)) return false;
  ZFUSERSETGCREFRESH(g_gc, 0);
  record(kKept, 0);
  ZFUSERSETGCREFRESH(g_gc, 1);
  waitForDrawing();
  return true;
}

void BM_DrawPendingOfTheLast100(benchmark::State &state) {
  int seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    ZFUSERSETGCREFRESH(g_gc, 0);
    record(kNew, seed++);
    state.ResumeTiming();
    ZFUSERSETGCREFRESH(g_gc, 1);  // one ZFM_DRAWPENDING for the 100
    waitForDrawing();
  }
  state.counters["drawn"] = kNew;
}
BENCHMARK(BM_DrawPendingOfTheLast100)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The peer: the whole list replayed, as a repaint does it.
void BM_FullRepaint(benchmark::State &state) {
  for (auto _ : state) OSUSERGXCALLFUNCTION(repaintNow, static_cast<ZFPTRVAL>(g_info.client));
  state.counters["drawn"] = kKept;
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

int main(int argc, char **argv) {
  setenv("TARVEX_DISPLAY", "null", 1);
  g_root = std::make_unique<tvxtest::EmulatedRoot>("screen.width = 640\nscreen.height = 480\n");
  ZFR_VERSION v{{ZFRT_VERSION, sizeof(ZFR_VERSION)}, 1, 1, 2};
  ZFR_APPLICATION a{{ZFRT_APPLICATION, sizeof(ZFR_APPLICATION)}, "bench", nullptr};
  ZFR_APPARGS g{{ZFRT_APPARGS, sizeof(ZFR_APPARGS)}, 0, nullptr, {}};
  if (!ZFINITIALIZE(&v, &a, &g) || ZFUSERINITIALIZE(-1, ZFINIT_PRIMITIVES) != 1 || !setUp()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ZFUSERDESTROYGC(g_gc);
  ZFUSERDESTROYWINDOW(g_window);
  ZFUSERTERMINATE(-1);
  ZFTERMINATE(-1);
  g_root.reset();
  return 0;
}
