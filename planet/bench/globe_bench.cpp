// Generation and rendering of planets at depths 6, 8 and 10: one generation, and one
// 600 x 600 picture with the default north inset rendered into an off-screen frame and into
// a window, beside the least any picture costs (its pels copied once with memcpy).
// Times are reported in milliseconds; the goal is a depth-8 render under 50 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "globe/render.hpp"
#include "tvxtest.hpp"

namespace {

constexpr LONG kSize = 600;

struct Machine {
  tvxtest::EmulatedRoot root{"screen.width = 1024\nscreen.height = 768\n"};
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  HWND window = 0;
  HPS windowPs = 0;
  HDC frameDc = 0;
  HPS framePs = 0;
  HBITMAP frameBm = 0;
  GlobeOptions options;
  std::map<int, std::unique_ptr<TerrainTables>> planets;

  Machine() {
    VwRegisterClass(hab, "BenchGlobe", VwDefWindowProc, 0, 0);
    window = VwCreateWindow(HWND_DESKTOP, "BenchGlobe", "", WS_VISIBLE, 0, 0, kSize, kSize, 0, HWND_TOP, 1, nullptr,
                            nullptr);
    options.hwndClient = window;
    windowPs = VwGetPS(window);
    VgCreateLogColorTable(windowPs, 0, LCOLF_RGB, 0, 0, nullptr);
    frameDc = VdOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
    SIZEL size{kSize, kSize};
    framePs = VgCreatePS(hab, frameDc, &size, PU_PELS | GPIA_ASSOC);
    VgCreateLogColorTable(framePs, 0, LCOLF_RGB, 0, 0, nullptr);
    BITMAPINFOHEADER2 h{};
    h.cbFix = 16;
    h.cx = h.cy = kSize;
    h.cPlanes = 1;
    h.cBitCount = 24;
    frameBm = VgCreateBitmap(framePs, &h, 0, nullptr, nullptr);
    VgSetBitmap(framePs, frameBm);
  }

  TerrainTables &Planet(int depth) {
    auto &t = planets[depth];
    if (!t) {
      t = std::make_unique<TerrainTables>();
      t->Allocate(depth);
      GenerateTerrain(options, t->rows, t->n);
    }
    return *t;
  }
};

Machine &M() {
  static Machine m;
  return m;
}

void BM_Generate(benchmark::State &state) {
  int depth = static_cast<int>(state.range(0));
  TerrainTables &t = M().Planet(depth);
  for (auto _ : state) benchmark::DoNotOptimize(GenerateTerrain(M().options, t.rows, t.n));
  state.counters["triangles"] = 20.0 * t.n * t.n;
}
BENCHMARK(BM_Generate)->Arg(6)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

void Render(benchmark::State &state, bool frame, bool window) {
  int depth = static_cast<int>(state.range(0));
  TerrainTables &t = M().Planet(depth);
  GlobeSettings settings;
  Picture picture;
  for (auto _ : state)
    benchmark::DoNotOptimize(RenderGlobe(M().options, settings, frame ? M().framePs : 0, window ? M().windowPs : 0,
                                         t.rows, t.n, 0.3, picture));
}
void BM_RenderToFrame(benchmark::State &state) { Render(state, true, false); }
void BM_RenderToWindow(benchmark::State &state) { Render(state, false, true); }
BENCHMARK(BM_RenderToFrame)->Arg(6)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderToWindow)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// The floor: the picture's pels written once.
void BM_PicturePelsMemcpy(benchmark::State &state) {
  std::vector<ULONG> from(static_cast<size_t>(kSize) * kSize, 0x00FF00), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(ULONG));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PicturePelsMemcpy)->Unit(benchmark::kMillisecond);

// The drawing alone, without handing the picture to a target.
void BM_DrawOnly(benchmark::State &state) {
  int depth = static_cast<int>(state.range(0));
  TerrainTables &t = M().Planet(depth);
  GlobeSettings settings;
  Picture picture;
  picture.Reset(kSize, kSize);
  bool cleared = false;
  for (auto _ : state)
    benchmark::DoNotOptimize(DrawGlobe(M().options.interruptRequest, settings, t.rows, t.n, 0.3, picture, &cleared));
}
BENCHMARK(BM_DrawOnly)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
