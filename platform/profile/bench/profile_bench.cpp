// Cost of profile calls on a profile of realistic size. Queries use the process's cache of
// parsed profiles, checked against the file on every call.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "inifile.hpp"
#include "tarvex/vp.h"
#include "tvxcore.hpp"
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
  for (auto _ : state) VpWriteProfileString(HINI_USERPROFILE, "App0", "Key0", std::to_string(i++).c_str());
}
BENCHMARK(BM_WriteString)->Arg(1)->Arg(10);

// ---- Start-up: 50 queries on a profile of 1,000 keys ----

constexpr int kApps = 50, kKeys = 20, kQueries = 50;

// The profile of 1,000 keys, written once and then left for a few seconds, as a profile is
// at a program's start (a file changed just before it is read is checked byte by byte).
tvxtest::EmulatedRoot &startupRoot() {
  static tvxtest::EmulatedRoot *root = [] {
    auto *r = new tvxtest::EmulatedRoot;
    fill(kApps, kKeys);
    ::sleep(4);
    return r;
  }();
  return *root;
}

std::string appOf(int q) { return "App" + std::to_string(q * 7 % kApps); }
std::string keyOf(int q) { return "Key" + std::to_string(q * 3 % kKeys); }

// Ours: a process starting up makes 50 queries (the cache and the change notices are
// empty at the first).
void BM_Startup50Queries(benchmark::State &state) {
  startupRoot();
  std::string apps[kQueries], keys[kQueries];
  for (int q = 0; q < kQueries; ++q) apps[q] = appOf(q), keys[q] = keyOf(q);
  char buf[256];
  for (auto _ : state) {
    state.PauseTiming();
    tvx::profile::forgetCache();
    if (state.range(0) == 0) tvx::confGeneration();  // the configuration already read, as before
    state.ResumeTiming();
    for (int q = 0; q < kQueries; ++q)
      benchmark::DoNotOptimize(
          VpQueryProfileString(HINI_USERPROFILE, apps[q].c_str(), keys[q].c_str(), "", buf, sizeof buf));
  }
}
// Arg 0: the configuration (and its change notices) was read before, as at any program's
// start before its first profile call; arg 1: its notices are set up by the first query.
BENCHMARK(BM_Startup50Queries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The limit: the file read and parsed once, then the same 50 lookups in memory.
void BM_Startup50QueriesLimit(benchmark::State &state) {
  startupRoot();
  std::string apps[kQueries], keys[kQueries];
  for (int q = 0; q < kQueries; ++q) apps[q] = appOf(q), keys[q] = keyOf(q);
  for (auto _ : state) {
    tvx::profile::Profile p;
    if (tvx::profile::load("C:\\TVX\\TVX.INI", p) != tvx::profile::Load::Ok) state.SkipWithError("not read");
    for (int q = 0; q < kQueries; ++q) benchmark::DoNotOptimize(p.find(apps[q], keys[q]));
  }
}
BENCHMARK(BM_Startup50QueriesLimit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
