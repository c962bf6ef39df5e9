// Whole passes of the drawing thread on a globe of diameter 1023 (the largest), from the
// request to UM_DRAWDONE, in each lighting mode and a tilted view; beside them the floor of
// a pass (merging and showing every row over an unchanged globe) and a plain copy of the
// flat map's bytes. Time is real time per pass; "pass_cpu_ms" is the process's CPU time per
// pass, which the other threads (idle while the pass runs) barely add to, and which a
// machine busy with other work does not stretch.
// TERRION_BENCH_X11=1 runs it all on an Xvfb of the bench's own through the X11 driver: the
// driver's thread puts each pass's rows to the server meanwhile, in the process's CPU time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "terrion/geo.hpp"
#include "terrion/render.hpp"
#include "terrion/settings.hpp"
#include "tvxtest.hpp"

using namespace terrion;

namespace {

constexpr LONG kSize = 1023;

int gDone = 0;

MRESULT EXPENTRY ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT: PaintClient(hwnd); return nullptr;
    case UM_DRAWDONE:
      ++gDone;
      ClearDrawing();
      return nullptr;
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// One emulated machine, window and drawing thread for the whole run.
struct Bench {
  std::unique_ptr<tvxtest::EmulatedRoot> root;
  HAB hab = 0;
  HWND client = 0;
  HPS hps = 0;

  Bench() {
    if (const char *x11 = std::getenv("TERRION_BENCH_X11"); x11 && std::strcmp(x11, "1") == 0) {
      std::string error;
      if (tvxtest::startXvfb(&error, 24, true, "1280x1100").empty()) {
        std::fprintf(stderr, "render_bench: no Xvfb: %s\n", error.c_str());
        std::exit(1);
      }
    } else {
      setenv("TARVEX_DISPLAY", "null", 1);
    }
    root = std::make_unique<tvxtest::EmulatedRoot>("screen.width = 1280\nscreen.height = 1100\n");
    hab = VwInitialize(0);
    VwCreateMsgQueue(hab, 0);
    VwRegisterClass(hab, "Client Window", ClientProc, 0, 0);
    client = VwCreateWindow(HWND_DESKTOP, "Client Window", "", WS_VISIBLE, 0, 0, kSize, kSize, 0, HWND_TOP, 1, nullptr,
                            nullptr);
    SIZEL page{0, 0};
    hps = VgCreatePS(hab, VdOpenWindowDC(client), &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    CurrentSettings().gmtOffset = 0;
    CurrentSettings().dayOffset = 0;
    StartDrawingThread();
    WaitForWorldMap();
    SetClientSize(kSize, kSize);
    SettingsReady(client, hps);
    Pass();
  }

  // One request and its pass, with the window's messages handled meanwhile.
  void Pass() {
    const int want = gDone + 1;
    RequestRedraw();
    QMSG q;
    while (gDone < want && VwGetMsg(hab, &q, 0, 0, 0)) VwDispatchMsg(hab, &q);
  }
};

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void Report(benchmark::State &state, double cpuStart) {
  state.counters["pass_cpu_ms"] =
      benchmark::Counter((ProcessCpuMs() - cpuStart) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

Bench &B() {
  static Bench bench;
  return bench;
}

struct Mode {
  bool shading, sunlight, space, starlight;
  LONG viewLat, viewLon;
};

// Passes that draw every globe row: each asks for the globe again by moving the time
// offset by a second (the sun, where it lights the globe, moves with it).
void RunPasses(benchmark::State &state, const Mode &m) {
  Bench &b = B();
  Settings &s = CurrentSettings();
  {
    CriticalSection hold;
    s.shading = m.shading, s.sunlight = m.sunlight, s.space = m.space, s.starlight = m.starlight;
    s.viewLat = m.viewLat, s.viewLon = m.viewLon;
  }
  b.Pass();  // the new view or lighting: a first pass outside the timing
  const double cpu = ProcessCpuMs();
  for (auto _ : state) {
    s.userOffset ^= 1;
    b.Pass();
  }
  Report(state, cpu);
}

void BM_PassFlat(benchmark::State &state) { RunPasses(state, {false, false, false, false, 0, 0}); }
void BM_Pass3D(benchmark::State &state) { RunPasses(state, {true, false, false, false, 0, 0}); }
void BM_PassSun3DStarlight(benchmark::State &state) { RunPasses(state, {true, true, true, true, 0, 0}); }
void BM_PassSunSpace(benchmark::State &state) { RunPasses(state, {false, true, true, false, 0, 0}); }
void BM_PassTiltedFlat(benchmark::State &state) { RunPasses(state, {false, false, false, false, 40000, -20000}); }
void BM_PassTiltedSun3D(benchmark::State &state) { RunPasses(state, {true, true, false, false, 40000, -20000}); }

// The floor: a grid colour change merges and shows every row over the unchanged globe.
void BM_PassMergeOnly(benchmark::State &state) {
  Bench &b = B();
  Settings &s = CurrentSettings();
  {
    CriticalSection hold;
    s.shading = s.sunlight = s.space = s.starlight = false;
    s.viewLat = s.viewLon = 0;
  }
  b.Pass();
  const double cpu = ProcessCpuMs();
  for (auto _ : state) {
    s.gridColour = s.gridColour == kDarkRed ? kYellow : kDarkRed;
    b.Pass();
  }
  Report(state, cpu);
}

// The least any pass does to show a globe through the graphics layer: the rows written
// into an 8-bit memory bitmap and that bitmap copied to the window.
void BM_ShowFloor(benchmark::State &state) {
  Bench &b = B();
  const LONG stride = (kSize + 3) / 4 * 4;
  PCSZ data[] = {nullptr, "DISPLAY"};
  HDC dc = VdOpenDC(b.hab, OD_MEMORY, "*", 2, const_cast<PDEVOPENDATA>(data), 0);
  SIZEL size{kSize, kSize};
  HPS ps = VgCreatePS(b.hab, dc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  BITMAPINFOHEADER2 h{};
  h.cbFix = sizeof h;
  h.cx = h.cy = kSize;
  h.cPlanes = 1;
  h.cBitCount = 8;
  HBITMAP bm = VgCreateBitmap(ps, &h, 0, nullptr, nullptr);
  VgSetBitmap(ps, bm);
  struct {
    BITMAPINFO2 bmi;
    RGB2 more[255];
  } info{};
  info.bmi.cbFix = sizeof(BITMAPINFOHEADER2);
  info.bmi.cPlanes = 1;
  info.bmi.cBitCount = 8;
  std::vector<BYTE> rows(static_cast<std::size_t>(stride) * kSize, 42);
  VgQueryBitmapBits(ps, 0, 1, rows.data(), &info.bmi);  // the palette into the header
  POINTL pts[3] = {{0, 0}, {kSize, kSize}, {0, 0}};
  const double cpu = ProcessCpuMs();
  for (auto _ : state) {
    VgSetBitmapBits(ps, 0, kSize, rows.data(), &info.bmi);
    VgBitBlt(b.hps, ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
  }
  Report(state, cpu);
  VgSetBitmap(ps, 0);
  VgDeleteBitmap(bm);
  VgDestroyPS(ps);
  VdCloseDC(dc);
}

// The limit beside them: the flat map's bytes copied once.
void BM_CopyFlatMap(benchmark::State &state) {
  const std::size_t bytes = static_cast<std::size_t>(kSize) * ((kSize + 3) / 4 * 4);
  std::vector<BYTE> from(bytes, 7), to(bytes);
  const double cpu = ProcessCpuMs();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  Report(state, cpu);
}

BENCHMARK(BM_PassFlat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pass3D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassSunSpace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassSun3DStarlight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassTiltedFlat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassTiltedSun3D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassMergeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFlatMap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
