// Timers on the layer's clock: pinned, they fire only when the clock is advanced; real,
// they wake a waiting loop.
#include <future>
#include <thread>

#include "wmtest.hpp"

using namespace wmtest;

namespace {

class Timers : public WmTest {
 protected:
  // The WM_TIMER messages now waiting, taken from the queue.
  std::vector<std::pair<HWND, ULONG>> ticks() {
    std::vector<std::pair<HWND, ULONG>> out;
    QMSG q;
    while (VwPeekMsg(hab, &q, 0, WM_TIMER, WM_TIMER, PM_REMOVE)) out.push_back({q.hwnd, ULONGFROMMP(q.mp1)});
    return out;
  }
};

TEST_F(Timers, APinnedClockFiresTimersOnlyWhenAdvanced) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  ASSERT_EQ(VwStartTimer(hab, w, 32766, 1000), 32766u);
  using T = std::vector<std::pair<HWND, ULONG>>;
  struct Step {
    ULONG advance;
    T expect;
  } steps[] = {
      {0, {}},
      {999, {}},
      {1, {{w, 32766}}},
      {0, {}},               // taken: the next one is a period away
      {5000, {{w, 32766}}},  // late ticks do not pile up
      {999, {}},
      {1, {{w, 32766}}},
  };
  for (const auto &s : steps) {
    TxAdvanceClock(s.advance);
    EXPECT_EQ(ticks(), s.expect) << "after +" << s.advance;
  }
  // Restarting with another period replaces the timer; stopping ends it.
  ASSERT_EQ(VwStartTimer(hab, w, 32766, 200), 32766u);
  TxAdvanceClock(200);
  EXPECT_EQ(ticks(), (T{{w, 32766}}));
  ASSERT_TRUE(VwStopTimer(hab, w, 32766));
  TxAdvanceClock(10000);
  EXPECT_TRUE(ticks().empty());
  EXPECT_FALSE(VwStopTimer(hab, w, 32766));
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_NO_TIMER);
}

TEST_F(Timers, TimersOfSeveralWindowsAndOfTheQueue) {
  HWND a = make("A", HWND_OBJECT, 0, 0, 0, 0, 0);
  HWND b = make("B", HWND_OBJECT, 0, 0, 0, 0, 0);
  VwStartTimer(hab, a, 1, 300);
  VwStartTimer(hab, b, 1, 100);
  ULONG q = VwStartTimer(hab, 0, 0, 200);
  EXPECT_GT(q, static_cast<ULONG>(TID_USERMAX));  // the layer's own ids
  TxAdvanceClock(300);
  using T = std::vector<std::pair<HWND, ULONG>>;
  EXPECT_EQ(ticks(), (T{{b, 1}, {0, q}, {a, 1}}));  // the longest due first
  EXPECT_EQ(VwStartTimer(hab, a, TID_USERMAX + 1, 10), 0u);
  VwDestroyWindow(b);  // its timer goes with it
  TxAdvanceClock(1000);
  EXPECT_EQ(ticks(), (T{{0, q}, {a, 1}}));
}

// A timer needs a window of this process or, without one, the calling thread's queue.
TEST_F(Timers, TimersWithoutAWindowOrAQueueAreRefused) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  const HWND gone = make("Gone", HWND_OBJECT, 0, 0, 0, 0, 0);
  VwDestroyWindow(gone);
  EXPECT_EQ(VwStartTimer(hab, gone, 1, 10), 0u);
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_INVALID_HWND);
  EXPECT_FALSE(VwStopTimer(hab, gone, 1));
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_INVALID_HWND);
  EXPECT_EQ(VwStartTimer(hab, w, TID_USERMAX + 1, 10), 0u);
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_PARAMETER_OUT_OF_RANGE);
  // A thread with an anchor block but no queue.
  std::async(std::launch::async, [] {
    HAB own = VwInitialize(0);
    EXPECT_EQ(VwStartTimer(own, 0, 0, 10), 0u);
    EXPECT_EQ(ERRORIDERROR(VwGetLastError(own)), VWERR_NO_MSG_QUEUE);
    EXPECT_FALSE(VwStopTimer(own, 0, TID_USERMAX + 1));
    EXPECT_EQ(ERRORIDERROR(VwGetLastError(own)), VWERR_NO_MSG_QUEUE);
    VwTerminate(own);
  }).get();
  // The window's own timer still works: it is one of its queue's.
  EXPECT_EQ(VwStartTimer(hab, w, 4, 10), 4u);
  TxAdvanceClock(10);
  EXPECT_EQ(ticks(), (std::vector<std::pair<HWND, ULONG>>{{w, 4}}));
}

TEST_F(Timers, PostedMessagesComeBeforeADueTimer) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  VwStartTimer(hab, w, 5, 10);
  TxAdvanceClock(10);
  VwPostMsg(w, WM_USER, nullptr, nullptr);
  QMSG q;
  ASSERT_TRUE(VwGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, static_cast<ULONG>(WM_USER));
  ASSERT_TRUE(VwGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, static_cast<ULONG>(WM_TIMER));
}

TEST_F(Timers, AWaitingLoopWakesWhenAnotherThreadAdvancesThePinnedClock) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  VwStartTimer(hab, w, 3, 60000);
  std::thread advancer([] {
    VwTestWaitIdle(0, 10000);  // this thread's loop is waiting
    VwTestAdvanceClock(0, 60000);
  });
  QMSG q;
  ASSERT_TRUE(VwGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, static_cast<ULONG>(WM_TIMER));
  EXPECT_EQ(ULONGFROMMP(q.mp1), 3u);
  advancer.join();
}

class RealClockTimers : public WmTest {
 protected:
  RealClockTimers() : WmTest("") {}
};

TEST_F(RealClockTimers, ATimerWakesAWaitingLoop) {
  tvxtest::EmulatedRoot real("", "");  // the real clock
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
  hab = VwInitialize(0);
  hmq = VwCreateMsgQueue(hab, 0);
  ASSERT_FALSE(TxClockPinned());
  ASSERT_TRUE(VwRegisterClass(hab, "Rec", recProc, 0, 0));
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  VwStartTimer(hab, w, 9, 20);
  auto got = std::async(std::launch::async, [] { return 0; });
  QMSG q;
  ASSERT_TRUE(VwGetMsg(hab, &q, 0, 0, 0));  // would wait for ever without the timer
  EXPECT_EQ(q.msg, static_cast<ULONG>(WM_TIMER));
  VwDestroyWindow(w);
  VwDestroyMsgQueue(hmq);
  hmq = 0;
  VwTerminate(hab);
}

}  // namespace
