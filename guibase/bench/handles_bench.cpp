// Handle checks with 100,000 live objects: every handle a client passes is looked up in the
// store's table and checked for liveness and kind. Printed beside the limit, a handle that
// is the node's address and is used unchecked; and the whole path of an export that takes a
// window handle (lock, lookup, answer) with 100,000 windows alive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "tvxtest.hpp"
#include "zfint.hpp"

namespace {

constexpr size_t kObjects = 100000;

std::unique_ptr<tvxtest::EmulatedRoot> g_root;
bool g_windowsMade = false;

struct Population {
  std::vector<zf::Node *> nodes;
  std::vector<uint32_t> handles;
  std::vector<uint32_t> order;  // a random visiting order
};

// An export end to end: ZFUSERQUERYWINDOWPTR on live windows. It runs first: the store's own
// objects below lie in every list, the control modules' too, which each new window walks.
void BM_ExportWithWindowHandle(benchmark::State &state) {
  static std::vector<ZFHWND> windows = [] {
    std::vector<ZFHWND> w;
    ZFR_WINDOW a{};
    a.hdr = {ZFRT_WINDOW, sizeof a};
    ZFR_GEOMETRY g{};
    g.hdr = {ZFRT_GEOMETRY, sizeof g};
    ZFR_EVENTMASK m{};
    m.hdr = {ZFRT_EVENTMASK, sizeof m};
    // A thousand top-level windows with 99 children each: every top-level window maps a
    // surface of its own, and a process may hold only some 65,000 mappings.
    while (w.size() < kObjects) {
      a.parent = 0;
      w.push_back(ZFUSERCREATEWINDOW(&a, &g, &m));
      a.parent = w.back();
      for (int i = 0; i < 99; ++i) w.push_back(ZFUSERCREATEWINDOW(&a, &g, &m));
    }
    g_windowsMade = true;
    std::shuffle(w.begin(), w.end(), std::mt19937(9));
    return w;
  }();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZFUSERQUERYWINDOWPTR(windows[i]));
    if (++i == windows.size()) i = 0;
  }
}
BENCHMARK(BM_ExportWithWindowHandle);

// 100,000 nodes spread over the seven lists, made once.
Population &store() {
  static Population p = [] {
    Population q;
    zf::lockTake();
    for (size_t i = 0; i < kObjects; ++i) {
      zf::Node *n = zf::store::createNode(static_cast<int>(i % zf::kLists), nullptr, 1);
      q.nodes.push_back(n);
      q.handles.push_back(n->handle);
    }
    zf::lockGive();
    q.order.resize(kObjects);
    for (uint32_t i = 0; i < kObjects; ++i) q.order[i] = i;
    std::shuffle(q.order.begin(), q.order.end(), std::mt19937(5));
    return q;
  }();
  return p;
}

const zf::Kind kListKinds[zf::kLists] = {zf::Kind::Window, zf::Kind::CtlModule, zf::Kind::Menu,     zf::Kind::Icon,
                                         zf::Kind::Accel,  zf::Kind::Gc,        zf::Kind::Extension};

void BM_CheckedHandle(benchmark::State &state) {
  Population &p = store();
  size_t i = 0;
  for (auto _ : state) {
    const uint32_t k = p.order[i];
    zf::Node *n = zf::store::lookup(p.handles[k], kListKinds[k % zf::kLists]);
    benchmark::DoNotOptimize(n->typeBits);
    if (++i == kObjects) i = 0;
  }
}
BENCHMARK(BM_CheckedHandle);

// The limit: the handle is the node's address, trusted as it comes.
void BM_UncheckedAddress(benchmark::State &state) {
  Population &p = store();
  size_t i = 0;
  for (auto _ : state) {
    zf::Node *n = p.nodes[p.order[i]];
    benchmark::DoNotOptimize(n->typeBits);
    if (++i == kObjects) i = 0;
  }
}
BENCHMARK(BM_UncheckedAddress);

void BM_RefusedHandle(benchmark::State &state) {
  store();
  std::mt19937 rng(3);
  std::vector<uint32_t> junk(4096);
  for (auto &j : junk) j = rng();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zf::store::find(junk[i], zf::Kind::Window));
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_RefusedHandle);

}  // namespace

int main(int argc, char **argv) {
  g_root = std::make_unique<tvxtest::EmulatedRoot>();
  ZFR_VERSION v{{ZFRT_VERSION, sizeof(ZFR_VERSION)}, 1, 1, 2};
  ZFR_APPLICATION a{{ZFRT_APPLICATION, sizeof(ZFR_APPLICATION)}, "bench", nullptr};
  ZFR_APPARGS g{{ZFRT_APPARGS, sizeof(ZFR_APPARGS)}, 0, nullptr, {}};
  if (!ZFINITIALIZE(&v, &a, &g) || ZFUSERINITIALIZE(-1, 0) != 1) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_windowsMade) {
    // The window manager's teardown of 100,000 windows takes minutes (its cost grows with the
    // square of their number), which is not what this program measures: it ends without it.
    g_root.reset();
    std::fflush(stdout);
    std::_Exit(0);
  }
  ZFUSERTERMINATE(-1);
  g_root.reset();
  return 0;
}
