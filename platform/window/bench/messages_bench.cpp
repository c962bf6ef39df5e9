// Messages across two threads: one thread posts 100,000 messages to a window of another,
// which takes each with VwGetMsg and dispatches it; the queue is made large enough for all
// of them. Beside it the limit: the same hand-over through a plain queue (a mutex, a deque
// and a condition variable).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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

// The limit: the same hand-over through a mutex, a deque and a condition variable.
void BM_PostGetDispatchLimit(benchmark::State &state) {
  struct Msg {
    ULONG msg;
    void *mp1;
  };
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Msg> queue;
  for (auto _ : state) {
    long handled = 0;
    std::thread poster([&] {
      auto post = [&](Msg m) {
        std::lock_guard<std::mutex> lk(mu);
        queue.push_back(m);
        cv.notify_one();
      };
      for (int i = 0; i < kMessages; ++i) post(Msg{kCount, MPFROMLONG(i)});
      post(Msg{kStop, nullptr});
    });
    for (;;) {
      Msg m;
      {
        std::unique_lock<std::mutex> lk(mu);
        cv.wait(lk, [&] { return !queue.empty(); });
        m = queue.front();
        queue.pop_front();
      }
      if (m.msg == kStop) break;
      benchmark::DoNotOptimize(m.mp1);
      ++handled;
    }
    poster.join();
    if (handled != kMessages) state.SkipWithError("messages lost");
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostGetDispatchLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
