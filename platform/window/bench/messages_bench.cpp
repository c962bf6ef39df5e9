// Messages across two threads: one thread posts 100,000 messages to a window of another,
// which takes each with VwGetMsg and dispatches it; the queue is made large enough for all
// of them. Beside it the limit: the same hand-over through a plain queue (a mutex, a deque
// and a condition variable). Then the same flood through queues of the default bound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tarvex/vistrel.h"
#include "tvxtest.hpp"

namespace {

constexpr int kMessages = 100000;
constexpr ULONG kCount = WM_USER + 1, kStop = WM_USER + 2;

long g_handled = 0;

MRESULT EXPENTRY countProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == kCount) {
    ++g_handled;
    return nullptr;
  }
  return VwDefWindowProc(hwnd, msg, mp1, mp2);
}

void BM_PostGetDispatch(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, kMessages + 16);
  VwRegisterClass(hab, "CountBench", countProc, 0, 0);
  HWND w = VwCreateWindow(HWND_OBJECT, "CountBench", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
  QMSG q;
  while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
  for (auto _ : state) {
    g_handled = 0;
    std::thread poster([w] {
      for (int i = 0; i < kMessages; ++i)
        if (!VwPostMsg(w, kCount, MPFROMLONG(i), nullptr)) return;
      VwPostMsg(w, kStop, nullptr, nullptr);
    });
    while (VwGetMsg(hab, &q, 0, 0, 0)) {
      if (q.msg == kStop) break;
      VwDispatchMsg(hab, &q);
    }
    poster.join();
    if (g_handled != kMessages) state.SkipWithError("messages lost");
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  VwDestroyWindow(w);
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
}
BENCHMARK(BM_PostGetDispatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain queue's messages, and its taker: gets and counts them up to kStop.
struct Msg {
  ULONG msg;
  void *mp1;
};
long takePlain(std::mutex &mu, std::condition_variable &cv, std::deque<Msg> &queue) {
  long handled = 0;
  for (;;) {
    Msg m;
    {
      std::unique_lock<std::mutex> lk(mu);
      cv.wait(lk, [&] { return !queue.empty(); });
      m = queue.front();
      queue.pop_front();
    }
    if (m.msg == kStop) return handled;
    benchmark::DoNotOptimize(m.mp1);
    ++handled;
  }
}

// The limit: the same hand-over through a mutex, a deque and a condition variable.
void BM_PostGetDispatchLimit(benchmark::State &state) {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Msg> queue;
  for (auto _ : state) {
    std::thread poster([&] {
      auto post = [&](Msg m) {
        std::lock_guard<std::mutex> lk(mu);
        queue.push_back(m);
        cv.notify_one();
      };
      for (int i = 0; i < kMessages; ++i) post(Msg{kCount, MPFROMLONG(i)});
      post(Msg{kStop, nullptr});
    });
    long handled = takePlain(mu, cv, queue);
    poster.join();
    if (handled != kMessages) state.SkipWithError("messages lost");
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostGetDispatchLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The flood: the queue at its default bound (4,096 messages), a poster that posts as fast
// as the queue takes (a refused post is tried again after a yield) and a taker that gets
// and dispatches, beside the plain queue bounded the same way and fed the same way. Each
// iteration runs both in turn, so they share the machine's load; the counters are medians
// of the iterations: ours and the plain queue in M messages/s and ours / plain (the goal:
// at least 0.74).
double floodOurs() {
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  HWND w = VwCreateWindow(HWND_OBJECT, "CountBench", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
  QMSG q;
  while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
  g_handled = 0;
  auto t0 = std::chrono::steady_clock::now();
  std::thread poster([w] {
    auto post = [w](ULONG msg, MPARAM mp1) {
      while (!VwPostMsg(w, msg, mp1, nullptr)) std::this_thread::yield();
    };
    for (int i = 0; i < kMessages; ++i) post(kCount, MPFROMLONG(i));
    post(kStop, nullptr);
  });
  while (VwGetMsg(hab, &q, 0, 0, 0)) {
    if (q.msg == kStop) break;
    VwDispatchMsg(hab, &q);
  }
  poster.join();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  VwDestroyWindow(w);
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
  return g_handled == kMessages ? kMessages / s / 1e6 : -1;
}

double floodPlain() {
  constexpr size_t kBound = 4096;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Msg> queue;
  auto t0 = std::chrono::steady_clock::now();
  std::thread poster([&] {
    auto post = [&](Msg m) {
      for (;;) {
        {
          std::lock_guard<std::mutex> lk(mu);
          if (queue.size() < kBound) {
            queue.push_back(m);
            cv.notify_one();
            return;
          }
        }
        std::this_thread::yield();
      }
    };
    for (int i = 0; i < kMessages; ++i) post(Msg{kCount, MPFROMLONG(i)});
    post(Msg{kStop, nullptr});
  });
  long handled = takePlain(mu, cv, queue);
  poster.join();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return handled == kMessages ? kMessages / s / 1e6 : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_Flood(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  HAB hab = VwInitialize(0);
  VwRegisterClass(hab, "CountBench", countProc, 0, 0);
  std::vector<double> ours, plain, ratio;
  for (auto _ : state) {
    double a = floodOurs(), b = floodPlain();
    if (a < 0 || b < 0) {
      state.SkipWithError("messages lost");
      break;
    }
    ours.push_back(a);
    plain.push_back(b);
    ratio.push_back(a / b);
  }
  state.counters["ours_Mps"] = median(ours);
  state.counters["plain_Mps"] = median(plain);
  state.counters["ratio"] = median(ratio);  // goal: >= 0.74
  VwTerminate(hab);
}
BENCHMARK(BM_Flood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

// Each side of the flood alone (for profiles).
void BM_FloodSide(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  HAB hab = VwInitialize(0);
  VwRegisterClass(hab, "CountBench", countProc, 0, 0);
  for (auto _ : state)
    if ((state.range(0) ? floodPlain() : floodOurs()) < 0) state.SkipWithError("messages lost");
  state.SetItemsProcessed(state.iterations() * kMessages);
  VwTerminate(hab);
}
BENCHMARK(BM_FloodSide)->Arg(0)->Arg(1)->ArgName("plain")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
