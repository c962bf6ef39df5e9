// Four client threads create, change and destroy windows (some of them children of each
// other's windows) while a fifth queries whatever handles it finds, live or stale.
#include <array>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zfclient.hpp"

using namespace zftest;

namespace {

// Runs worker threads that create, modify and destroy windows against a reader that queries
// handles, to show that the library keeps its store consistent under concurrent calls. Workers
// publish handles in a shared array of atomics, from which other workers pick parents and the
// reader picks its queries. A worker destroys only windows from its own list, so those calls must
// succeed, while creating below a borrowed parent or querying a shared handle may fail. After the
// threads are joined, the published handles must all be dead.
class Stress : public Client {};

TEST_F(Stress, ThreadsShareTheStoreSafely) {
  constexpr int kWorkers = 4, kRounds = 120, kShared = 16;
  std::array<std::atomic<ZFHWND>, kShared> shared{};
  std::atomic<int> working{kWorkers};
  std::atomic<long> made{0}, queried{0}, refused{0};
  auto worker = [&](int id) {
    // The seed depends on the id, so workers take different but repeatable paths.
    std::mt19937 rng(static_cast<unsigned>(id) * 7919u);
    std::vector<ZFHWND> mine;
    for (int round = 0; round < kRounds; ++round) {
      ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
      const std::string title = "w" + std::to_string(id) + "." + std::to_string(round);
      a.title = title.c_str();
      a.x2 = 100;
      a.y2 = 100;
      if (rng() % 3 == 0) a.parent = shared[rng() % kShared].load();  // maybe gone already
      a.userDataSize = 8;
      ZFR_GEOMETRY g = geometry(ZFUNIT_PIXEL, static_cast<int32_t>(rng() % 100), ZFUNIT_PERCENT, 10,
                                ZFUNIT_FROMOPPOSITE + ZFUNIT_PIXEL, 50, ZFUNIT_ATTACH, 0);
      ZFR_EVENTMASK m = masks();
      const ZFHWND w = ZFUSERCREATEWINDOW(&a, &g, &m);
      if (!w) continue;  // a parent that went meanwhile
      ++made;
      mine.push_back(w);
      // Overwriting a slot only unpublishes the older window; its maker still has it in its own
      // list.
      shared[rng() % kShared] = w;
      ZFR_WINDOW c = record<ZFR_WINDOW>(ZFRT_WINDOW);
      // The record is filled from the window first, so the modify call changes just the title and
      // x2.
      if (ZFUSERQUERYWINDOW(w, &c, nullptr, nullptr) == 1) {
        c.title = (rng() % 2) ? "changed" : nullptr;
        c.x2 = 50 + static_cast<int32_t>(rng() % 100);
        ZFR_GEOMETRY ng = pixels(1, 2, 30, 40);
        ZFUSERMODIFYWINDOW(w, &c, (rng() % 2) ? &ng : nullptr, nullptr);
      }
      // Keeps at most three windows per worker between rounds. The victim's parent may already be
      // gone through another thread, and destroying it must still succeed.
      if (mine.size() > 3) {
        const size_t victim = rng() % mine.size();
        EXPECT_EQ(ZFUSERDESTROYWINDOW(mine[victim]), 1);
        mine.erase(mine.begin() + static_cast<long>(victim));
      }
    }
    for (ZFHWND w : mine) EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
    // Counted down after the last destroy, so the reader runs through the clean-up too.
    --working;
  };
  auto reader = [&] {
    std::mt19937 rng(99);
    while (working.load() > 0) {
      // About one query in four uses a random value, the rest a published handle that may be zero,
      // live or stale.
      const ZFHWND h = (rng() % 4 == 0) ? static_cast<ZFHWND>(rng()) : shared[rng() % kShared].load();
      ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
      ZFR_GEOMETRY g = record<ZFR_GEOMETRY>(ZFRT_GEOMETRY);
      if (ZFUSERQUERYWINDOW(h, &a, &g, nullptr) == 1) {
        ++queried;
        // Workers change x2 but leave x1 alone, so a successful query has to report 0.
        EXPECT_EQ(+a.x1, 0);
      } else {
        ++refused;
      }
      ZFXY pt{10, 10};
      // The results are ignored: the handle may be dead, and the calls only have to cope with
      // that.
      ZFUSERMAPPOINTS(h, ZFUNIT_PORTABLE, ZFUNIT_PIXEL, 1, &pt);
      ZFUSERQUERYWINDOWPTR(h);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kWorkers; ++i) threads.emplace_back(worker, i);
  threads.emplace_back(reader);
  for (auto &t : threads) t.join();
  // Only rounds that ask for a parent, about a third, may be refused, so more than 240 of the 480
  // must make a window.
  EXPECT_GT(made.load(), kWorkers * kRounds / 2);
  EXPECT_GT(queried.load() + refused.load(), 0);
  for (auto &s : shared) {  // every window is gone
    ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
    if (s.load()) {
      EXPECT_EQ(ZFUSERQUERYWINDOW(s.load(), &a, nullptr, nullptr), 0);
    }
  }
}

}  // namespace
