// A full 1024 x 768 window update put to the X server (Xvfb, started here) and waited for,
// with shared memory and with plain image puts, beside a memcpy of the same bytes (the
// limit). The goal: under 5 ms per update.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "tvxtest.hpp"
#include "x11put.hpp"

namespace {

constexpr int kCx = 1024, kCy = 768;

struct Server {
  Display *dpy = nullptr;
  Window win = 0;
  GC gc = nullptr;
  Server() {
    std::string err;
    std::string name = tvxtest::startXvfb(&err);
    if (name.empty()) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return;
    }
    dpy = XOpenDisplay(name.c_str());
    if (!dpy) return;
    win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, kCx, kCy, 0, 0, 0);
    XMapWindow(dpy, win);
    gc = XCreateGC(dpy, win, 0, nullptr);
    XSync(dpy, False);
  }
};

Server &server() {
  static Server s;
  return s;
}

std::vector<uint32_t> picture() {
  std::vector<uint32_t> p(static_cast<size_t>(kCx) * kCy);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  return p;
}

void putFull(benchmark::State &state, bool shm) {
  Server &s = server();
  if (!s.dpy) {
    state.SkipWithError("Xvfb could not start");
    return;
  }
  tvx::PelPutter putter(s.dpy, DefaultVisual(s.dpy, DefaultScreen(s.dpy)), DefaultDepth(s.dpy, DefaultScreen(s.dpy)),
                        shm);
  if (shm && !tvx::shmUsable(s.dpy)) {
    state.SkipWithError("the server offers no shared memory");
    return;
  }
  std::vector<uint32_t> pels = picture();
  for (auto _ : state) {
    putter.put(s.win, s.gc, pels.data(), kCx, kCy, kCx);
    XSync(s.dpy, False);  // on the server
    pels[0] ^= 1;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCx * kCy * 4);
  state.SetLabel(putter.shared() ? "shared memory" : "image put");
}

void BM_PutFullUpdateShm(benchmark::State &state) { putFull(state, true); }
void BM_PutFullUpdateImage(benchmark::State &state) { putFull(state, false); }

void BM_MemcpyLimit(benchmark::State &state) {
  std::vector<uint32_t> src = picture(), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCx * kCy * 4);
}

BENCHMARK(BM_PutFullUpdateShm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutFullUpdateImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
