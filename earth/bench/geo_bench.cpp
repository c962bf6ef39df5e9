// Speed of the per-pel geometry and of unpacking the world map.
#include <benchmark/benchmark.h>

#include <memory>

#include "terrion/geo.hpp"
#include "terrion/settings.hpp"

using namespace terrion;

static void BM_UnpackWorldMap(benchmark::State &state) {
  for (auto _ : state) {
    std::unique_ptr<BYTE[]> map(UnpackWorldMap());
    benchmark::DoNotOptimize(map.get());
  }
  state.SetBytesProcessed(state.iterations() * kMapBytes);
}
BENCHMARK(BM_UnpackWorldMap);

// Square roots along a row of the largest globe, as the renderer asks for them.
static void BM_LsqrtRow(benchmark::State &state) {
  const LONG r = 511, r2 = r * (r + 1);
  for (auto _ : state) {
    for (LONG x = -r; x <= 0; ++x) benchmark::DoNotOptimize(LSQRT(1024 * (r2 - 100 * 100 - x * x)));
  }
  state.SetItemsProcessed(state.iterations() * (r + 1));
}
BENCHMARK(BM_LsqrtRow);

// Window pel to latitude/longitude over a tilted globe of diameter 1023.
static void BM_Pel2llGlobe(benchmark::State &state) {
  GlobeGeometry &g = Geometry();
  g.diameter = 1023;
  g.clientWidth = g.clientHeight = 1023;
  g.viewRadius = 32 * 511;
  CurrentSettings().viewLat = 35000;
  CurrentSettings().viewLon = -20000;
  LONG lon, lat;
  for (auto _ : state) {
    for (LONG y = 0; y < 1023; y += 8)
      for (LONG x = 0; x < 1023; x += 8) benchmark::DoNotOptimize(PEL2LL(x, y, &lon, &lat));
  }
  state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_Pel2llGlobe);

static void BM_Ll2pel(benchmark::State &state) {
  GlobeGeometry &g = Geometry();
  g.viewRadius = 32 * 511;
  g.viewLat = 35000;
  g.viewLon = -20000;
  LONG x, y, z;
  for (auto _ : state) {
    for (LONG lat = -90000; lat <= 90000; lat += 5000)
      for (LONG lon = -180000; lon < 180000; lon += 5000) benchmark::DoNotOptimize(LL2PEL(lon, lat, false, &x, &y, &z));
  }
  state.SetItemsProcessed(state.iterations() * 37 * 72);
}
BENCHMARK(BM_Ll2pel);

BENCHMARK_MAIN();
