// Cost of profile calls on a profile of realistic size: every query reads the file anew.
#include <benchmark/benchmark.h>

#include <string>

#include "tarvex/vp.h"
#include "tvxtest.hpp"

namespace {

void fill(int apps, int keys) {
  for (int a = 0; a < apps; ++a)
    for (int k = 0; k < keys; ++k) {
      std::string app = "App" + std::to_string(a), key = "Key" + std::to_string(k);
      VpWriteProfileString(HINI_USERPROFILE, app.c_str(), key.c_str(), "0 0 +0 101 001001110 0000 300 GRAY");
    }
}

void BM_QueryString(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  fill(static_cast<int>(state.range(0)), 20);
  char buf[256];
  for (auto _ : state)
    benchmark::DoNotOptimize(VpQueryProfileString(HINI_USERPROFILE, "App0", "Key19", "", buf, sizeof buf));
}
BENCHMARK(BM_QueryString)->Arg(1)->Arg(10)->Arg(50);

void BM_CombinedQueryInt(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  fill(10, 20);
  VpWriteProfileString(HINI_SYSTEMPROFILE, "GX_ControlPanel", "LogoDisplayTime", "2000");
  for (auto _ : state)
    benchmark::DoNotOptimize(VpQueryProfileInt(HINI_PROFILE, "GX_ControlPanel", "LogoDisplayTime", -1));
}
BENCHMARK(BM_CombinedQueryInt);

void BM_WriteString(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  fill(static_cast<int>(state.range(0)), 20);
  int i = 0;
  for (auto _ : state)
    VpWriteProfileString(HINI_USERPROFILE, "App0", "Key0", std::to_string(i++).c_str());
}
BENCHMARK(BM_WriteString)->Arg(1)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
