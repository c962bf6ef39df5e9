// Putting pels to the X server (Xvfb servers started here), each put waited for:
// - a full 1024 x 768 window update at depth 24 and at depth 16 (pels converted to 5-6-5),
//   with shared memory and with plain image puts, beside a memcpy of the same bytes (the
//   limit; the goal: under 5 ms per update);
// - a small change (a progress bar's 4 rows across a 400 x 300 dialog) put as its damage
//   rectangle, beside the same change put as the whole window (what the driver did before):
//   ours_us, whole_us and their ratio, timed in turn in one run;
// - a screen read: the whole window read back through shared memory beside an image get
//   (what the driver did before): ours_ms, get_ms and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "tvxtest.hpp"
#include "x11put.hpp"

namespace {

constexpr int kCx = 1024, kCy = 768;

struct Server {
  Display *dpy = nullptr;
  Window win = 0;
  GC gc = nullptr;
  tvx::PelFormat format;
  std::string error;
  explicit Server(int depth) {
    std::string name = tvxtest::startXvfb(&error, depth, false);
    if (name.empty()) return;
    dpy = XOpenDisplay(name.c_str());
    if (!dpy) {
      error = "cannot open " + name;
      return;
    }
    if (!tvx::displayPelFormat(dpy, format, error)) {
      XCloseDisplay(dpy);
      dpy = nullptr;
      return;
    }
    win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, kCx, kCy, 0, 0, 0);
    XMapWindow(dpy, win);
    gc = XCreateGC(dpy, win, 0, nullptr);
    XSync(dpy, False);
  }
  tvx::PelPutter putter(bool shm) const {
    return tvx::PelPutter(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), DefaultDepth(dpy, DefaultScreen(dpy)), format,
                          shm);
  }
};

Server &server(int depth) {
  static std::map<int, std::unique_ptr<Server>> servers;
  auto &s = servers[depth];
  if (!s) s = std::make_unique<Server>(depth);
  return *s;
}

std::vector<uint32_t> picture() {
  std::vector<uint32_t> p(static_cast<size_t>(kCx) * kCy);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  return p;
}

void putFull(benchmark::State &state, int depth, bool shm) {
  Server &s = server(depth);
  if (!s.dpy) {
    state.SkipWithError(("Xvfb: " + s.error).c_str());
    return;
  }
  if (shm && !tvx::shmUsable(s.dpy)) {
    state.SkipWithError("the server offers no shared memory");
    return;
  }
  tvx::PelPutter putter = s.putter(shm);
  std::vector<uint32_t> pels = picture();
  for (auto _ : state) {
    putter.put(s.win, s.gc, pels.data(), kCx, kCy, kCx);
    XSync(s.dpy, False);  // on the server
    pels[0] ^= 1;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCx * kCy * 4);
  state.SetLabel(putter.shared() ? "shared memory" : "image put");
}

BENCHMARK_CAPTURE(putFull, depth24_shm, 24, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(putFull, depth16_shm, 16, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(putFull, depth24_image, 24, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(putFull, depth16_image, 16, false)->Unit(benchmark::kMillisecond);

void BM_MemcpyLimit(benchmark::State &state) {
  std::vector<uint32_t> src = picture(), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCx * kCy * 4);
}
BENCHMARK(BM_MemcpyLimit)->Unit(benchmark::kMillisecond);

// A progress bar growing along the top of a dialog: each step changes its 4 rows, put as
// the damage rectangle (ours) and, in turn, as the whole window.
void BM_SmallChange(benchmark::State &state) {
  constexpr int32_t kWinCx = 400, kWinCy = 300, kBar = 4;
  Server &s = server(24);
  if (!s.dpy) {
    state.SkipWithError(("Xvfb: " + s.error).c_str());
    return;
  }
  tvx::PelPutter ours = s.putter(true), whole = s.putter(true);
  std::vector<uint32_t> pels(static_cast<size_t>(kWinCx) * kWinCy, 0xCCCCCC);
  const tvx::Rect bar{0, kWinCy - kBar, kWinCx, kWinCy};
  ours.put(s.win, s.gc, pels.data(), kWinCx, kWinCy, kWinCx);
  XSync(s.dpy, False);
  using Clock = std::chrono::steady_clock;
  double oursSec = 0, wholeSec = 0;
  uint32_t step = 0;
  for (auto _ : state) {
    for (int32_t y = bar.yb; y < bar.yt; ++y) pels[static_cast<size_t>(y) * kWinCx + step % kWinCx] = 0xFF0000;
    ++step;
    auto t0 = Clock::now();
    ours.putRects(s.win, s.gc, pels.data(), kWinCx, kWinCy, kWinCx, {bar});
    XSync(s.dpy, False);
    auto t1 = Clock::now();
    whole.put(s.win, s.gc, pels.data(), kWinCx, kWinCy, kWinCx);
    XSync(s.dpy, False);
    auto t2 = Clock::now();
    double o = std::chrono::duration<double>(t1 - t0).count(), w = std::chrono::duration<double>(t2 - t1).count();
    oursSec += o;
    wholeSec += w;
    state.SetIterationTime(o);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = oursSec / n * 1e6;
  state.counters["whole_us"] = wholeSec / n * 1e6;
  state.counters["ratio"] = wholeSec > 0 ? oursSec / wholeSec : 0;
}
BENCHMARK(BM_SmallChange)->Unit(benchmark::kMicrosecond)->UseManualTime();

// A screen read (what a capture takes before its first byte): the whole 1024 x 768 window
// read back through shared memory (ours), beside an image get of the same pels (what the
// driver did before), in turn: ours_ms, get_ms and their ratio.
void BM_ReadScreen(benchmark::State &state) {
  Server &s = server(24);
  if (!s.dpy) {
    state.SkipWithError(("Xvfb: " + s.error).c_str());
    return;
  }
  if (!tvx::shmUsable(s.dpy)) {
    state.SkipWithError("the server offers no shared memory");
    return;
  }
  tvx::PelPutter ours = s.putter(true), get = s.putter(false);
  std::vector<uint32_t> pels = picture(), back(pels.size());
  ours.put(s.win, s.gc, pels.data(), kCx, kCy, kCx);
  XSync(s.dpy, False);
  using Clock = std::chrono::steady_clock;
  double oursSec = 0, getSec = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ours.get(s.win, 0, 0, kCx, kCy, back.data(), kCx);
    auto t1 = Clock::now();
    get.get(s.win, 0, 0, kCx, kCy, back.data(), kCx);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(back.data());
    double o = std::chrono::duration<double>(t1 - t0).count(), g = std::chrono::duration<double>(t2 - t1).count();
    oursSec += o;
    getSec += g;
    state.SetIterationTime(o);
  }
  if (back != pels) state.SkipWithError("the pels read back differ from those put");
  double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = oursSec / n * 1e3;
  state.counters["get_ms"] = getSec / n * 1e3;
  state.counters["ratio"] = getSec > 0 ? oursSec / getSec : 0;
}
BENCHMARK(BM_ReadScreen)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
