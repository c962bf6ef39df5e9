// Messages: order of posted, sent, paint and timer messages; sends across threads with the
// sender kept responsive; nested loops; filters; quit; broadcast.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "wmtest.hpp"

using namespace wmtest;
using std::chrono::milliseconds;
using Log = std::vector<std::string>;

namespace {

constexpr ULONG UM_A = WM_USER + 1, UM_B = WM_USER + 2, UM_C = WM_USER + 3, UM_START = WM_USER + 4,
                UM_STOP = WM_USER + 5, UM_PING = WM_USER + 6, UM_PONG = WM_USER + 7;

// A thread with its own anchor block, queue and recorded window, running a message loop.
struct WindowThread {
  std::promise<HWND> made;
  std::thread t;
  HMQ hmq = 0;
  explicit WindowThread(const std::string &name) {
    t = std::thread([this, name] {
      HAB hab = VwInitialize(0);
      hmq = VwCreateMsgQueue(hab, 0);
      HWND h = VwCreateWindow(HWND_OBJECT, "Rec", name.c_str(), 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
      {
        std::lock_guard<std::mutex> g(rec().mu);
        rec().names[h] = name;
      }
      made.set_value(h);
      QMSG q;
      while (VwGetMsg(hab, &q, 0, 0, 0)) VwDispatchMsg(hab, &q);
      VwDestroyMsgQueue(hmq);
      VwTerminate(hab);
    });
  }
  HWND window() { return made.get_future().get(); }
  ~WindowThread() {
    if (hmq) VwPostQueueMsg(hmq, WM_QUIT, nullptr, nullptr);
    t.join();
  }
};

class Messages : public WmTest {};

TEST_F(Messages, PostedComeFirstThenPaintThenTimer) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 50, 50);
  pump();
  rec().clear();
  VwStartTimer(hab, w, 7, 100);
  VwInvalidateRect(w, nullptr, FALSE);
  VwPostMsg(w, UM_A, nullptr, nullptr);
  VwPostMsg(w, UM_B, nullptr, nullptr);
  TxAdvanceClock(100);  // the timer is due too
  pump();
  EXPECT_EQ(rec().take(), (Log{"W:0x1001", "W:0x1002", "W:PAINT", "W:TIMER"}));
}

TEST_F(Messages, SentFromAnotherThreadIsHandledBeforePostedAndReturnsItsResult) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  EXPECT_EQ(rec().take(), Log{"W:CREATE"});
  rec().handler = [](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT &r) {
    if (msg != UM_B) return false;
    r = MRFROMLONG(LONGFROMMP(mp1) * 2);
    return true;
  };
  std::promise<LONG> result;
  std::thread sender([&] {
    VwPostMsg(w, UM_A, nullptr, nullptr);
    result.set_value(LONGFROMMR(VwSendMsg(w, UM_B, MPFROMLONG(21), nullptr)));
    VwPostMsg(w, UM_C, nullptr, nullptr);
  });
  // The send is queued (the sender waits) before this thread looks at its queue.
  for (int i = 0; i < 5000 && !(VwQueryQueueStatus(HWND_DESKTOP) & QS_SENDMSG); ++i)
    std::this_thread::sleep_for(milliseconds(1));
  ASSERT_TRUE(VwQueryQueueStatus(HWND_DESKTOP) & QS_SENDMSG);
  ASSERT_TRUE(VwQueryQueueStatus(HWND_DESKTOP) & QS_POSTMSG);
  QMSG q;
  ASSERT_TRUE(VwGetMsg(hab, &q, 0, 0, 0));  // handles the send on the way
  EXPECT_EQ(q.msg, UM_A);
  EXPECT_EQ(rec().take(), Log{"W:0x1002"});
  EXPECT_EQ(result.get_future().get(), 42);
  sender.join();
  VwDispatchMsg(hab, &q);
  pump();
  EXPECT_EQ(rec().take(), (Log{"W:0x1001", "W:0x1003"}));
}

TEST_F(Messages, TwoThreadsMaySendToEachOther) {
  WindowThread other("T");
  HWND t = other.window();
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  std::promise<LONG> answer;
  rec().handler = [&](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &r) {
    if (msg == UM_START && h == t) {  // on T's thread: T waits in its send to W...
      answer.set_value(LONGFROMMR(VwSendMsg(w, UM_PING, nullptr, nullptr)));
      return true;
    }
    if (msg == UM_PING && h == w) {  // ...while W sends back to T, which must take it meanwhile
      r = MRFROMLONG(LONGFROMMR(VwSendMsg(t, UM_PONG, nullptr, nullptr)) + 1);
      return true;
    }
    if (msg == UM_PONG && h == t) {
      r = MRFROMLONG(10);
      return true;
    }
    return false;
  };
  VwPostMsg(t, UM_START, nullptr, nullptr);
  auto f = answer.get_future();
  for (int i = 0; i < 5000 && f.wait_for(milliseconds(0)) != std::future_status::ready; ++i) {
    pump();
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_EQ(f.wait_for(milliseconds(0)), std::future_status::ready) << "deadlock between two sending threads";
  EXPECT_EQ(f.get(), 11);
  EXPECT_EQ(only(rec().take(), {"0x1004", "0x1006", "0x1007"}), (Log{"T:0x1004", "W:0x1006", "T:0x1007"}));
}

TEST_F(Messages, InSendMsgTellsACrossThreadSendFromACall) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  std::vector<BOOL> seen;
  rec().handler = [&](HWND, ULONG msg, MPARAM, MPARAM, MRESULT &) {
    if (msg == UM_A) seen.push_back(VwInSendMsg(0));
    return false;
  };
  VwSendMsg(w, UM_A, nullptr, nullptr);
  std::thread s([&] { VwSendMsg(w, UM_A, nullptr, nullptr); });
  while (!(VwQueryQueueStatus(HWND_DESKTOP) & QS_SENDMSG)) std::this_thread::sleep_for(milliseconds(1));
  pump();
  s.join();
  EXPECT_EQ(seen, (std::vector<BOOL>{FALSE, TRUE}));
}

TEST_F(Messages, PendingSendFailsWhenTheTargetQueueGoes) {
  std::promise<HWND> made;
  std::promise<void> release;
  std::thread owner([&] {
    HAB h = VwInitialize(0);
    HMQ q = VwCreateMsgQueue(h, 0);
    made.set_value(VwCreateWindow(HWND_OBJECT, "Rec", "T", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr));
    release.get_future().wait();  // never looks at its queue
    VwDestroyMsgQueue(q);
    VwTerminate(h);
  });
  HWND t = made.get_future().get();
  auto sent = std::async(std::launch::async, [t] { return VwSendMsg(t, UM_A, nullptr, nullptr); });
  EXPECT_EQ(sent.wait_for(milliseconds(50)), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(sent.get(), nullptr);
  owner.join();
  EXPECT_FALSE(VwIsWindow(hab, t));
  EXPECT_EQ(VwSendMsg(t, UM_A, nullptr, nullptr), nullptr);
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_INVALID_HWND);
  EXPECT_FALSE(VwPostMsg(t, UM_A, nullptr, nullptr));
}

TEST_F(Messages, NestedLoopInAHandlerTakesTheFollowingMessages) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  rec().clear();
  bool stop = false;
  rec().handler = [&](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &) {
    if (msg == UM_STOP) stop = true;
    if (msg == UM_START) {
      QMSG q;
      while (!stop && VwGetMsg(hab, &q, 0, 0, 0)) VwDispatchMsg(hab, &q);
      std::lock_guard<std::mutex> g(rec().mu);
      rec().log.push_back(rec().names[h] + ":end of nested loop");
      return true;
    }
    return false;
  };
  for (ULONG m : {UM_START, UM_A, UM_B, UM_STOP, UM_C}) VwPostMsg(w, m, nullptr, nullptr);
  pump();
  EXPECT_EQ(rec().take(), (Log{"W:0x1004", "W:0x1001", "W:0x1002", "W:0x1005", "W:end of nested loop", "W:0x1003"}));
}

TEST_F(Messages, FiltersByWindowAndByRange) {
  HWND a = make("A", HWND_OBJECT, 0, 0, 0, 0, 0);
  HWND b = make("B", HWND_OBJECT, 0, 0, 0, 0, 0);
  HWND bChild = make("Bc", b, 0, 0, 0, 0, 0);
  VwPostMsg(a, UM_A, nullptr, nullptr);
  VwPostMsg(bChild, UM_B, nullptr, nullptr);
  VwPostMsg(a, UM_C, nullptr, nullptr);
  VwPostMsg(a, WM_USER + 100, nullptr, nullptr);
  QMSG q;
  ASSERT_TRUE(VwPeekMsg(hab, &q, b, 0, 0, PM_REMOVE));  // descendants of the filter count
  EXPECT_EQ(q.hwnd, bChild);
  EXPECT_FALSE(VwPeekMsg(hab, &q, b, 0, 0, PM_REMOVE));
  ASSERT_TRUE(VwPeekMsg(hab, &q, 0, UM_C, UM_C, PM_NOREMOVE));
  EXPECT_EQ(q.msg, UM_C);
  ASSERT_TRUE(VwPeekMsg(hab, &q, 0, UM_C, UM_C, PM_REMOVE));  // still there after NOREMOVE
  EXPECT_EQ(q.msg, UM_C);
  // First above last: everything outside the gap.
  ASSERT_TRUE(VwPeekMsg(hab, &q, 0, WM_USER + 50, UM_A - 1, PM_REMOVE));
  EXPECT_EQ(q.msg, WM_USER + 100u);
  ASSERT_TRUE(VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, UM_A);
  EXPECT_FALSE(VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
}

BOOL EXPENTRY passHook(HAB, PQMSG, ULONG) { return FALSE; }

// The calls that name a queue take its handle or HMQ_CURRENT and refuse any other.
TEST_F(Messages, CallsOnAQueueRefuseAHandleThatIsNoQueue) {
  const struct {
    const char *call;
    std::function<BOOL(HMQ)> run;
  } calls[] = {
      {"VwPostQueueMsg", [](HMQ q) { return VwPostQueueMsg(q, UM_A, nullptr, nullptr); }},
      {"VwCancelShutdown", [](HMQ q) { return VwCancelShutdown(q, FALSE); }},
      {"VwSetHook",
       [this](HMQ q) {
         const BOOL set = VwSetHook(hab, q, HK_INPUT, asPfn(passHook), 0);
         if (set) VwReleaseHook(hab, HMQ_CURRENT, HK_INPUT, asPfn(passHook), 0);
         return set;
       }},
      {"VwReleaseHook",
       [this](HMQ q) {
         VwSetHook(hab, HMQ_CURRENT, HK_INPUT, asPfn(passHook), 0);
         const BOOL released = VwReleaseHook(hab, q, HK_INPUT, asPfn(passHook), 0);
         if (!released) VwReleaseHook(hab, HMQ_CURRENT, HK_INPUT, asPfn(passHook), 0);
         return released;
       }},
  };
  for (const auto &c : calls) {
    SCOPED_TRACE(c.call);
    EXPECT_TRUE(c.run(hmq));
    EXPECT_TRUE(c.run(HMQ_CURRENT));
    EXPECT_FALSE(c.run(hmq + 1000));
    EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_INVALID_HMQ);
  }
  QMSG q;
  int posted = 0;
  while (VwPeekMsg(hab, &q, 0, UM_A, UM_A, PM_REMOVE)) ++posted;
  EXPECT_EQ(posted, 2);
}

TEST_F(Messages, QuitEndsTheLoopAndQueueMessagesHaveNoWindow) {
  VwPostQueueMsg(hmq, UM_A, MPFROMLONG(5), nullptr);
  VwPostMsg(0, WM_QUIT, nullptr, nullptr);
  QMSG q;
  ASSERT_TRUE(VwGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.hwnd, 0u);
  EXPECT_EQ(LONGFROMMP(q.mp1), 5);
  EXPECT_EQ(VwDispatchMsg(hab, &q), nullptr);
  EXPECT_FALSE(VwGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, static_cast<ULONG>(WM_QUIT));
}

TEST_F(Messages, ShutdownAsksTopLevelWindowsToSaveThenEndsEveryLoopThatDidNotCancel) {
  make("Top", HWND_DESKTOP, 0, 0, 10, 10);
  make("Obj", HWND_OBJECT, 0, 0, 0, 0, 0);
  pump();
  rec().clear();
  std::promise<HMQ> made;
  std::promise<int> quitsSeen;
  std::thread canceller([&] {
    HAB h = VwInitialize(0);
    HMQ q = VwCreateMsgQueue(h, 0);
    VwCancelShutdown(q, TRUE);
    made.set_value(q);
    QMSG m;
    int quits = 0;
    for (;;) {  // runs until told to stop, counting quits meanwhile
      if (!VwGetMsg(h, &m, 0, 0, 0)) ++quits;
      if (m.msg == UM_STOP) break;
    }
    quitsSeen.set_value(quits);
    VwDestroyMsgQueue(q);
    VwTerminate(h);
  });
  HMQ other = made.get_future().get();
  ASSERT_EQ(VwTestShutdown(0), NO_ERROR);
  QMSG q;
  int handled = 0;
  while (VwGetMsg(hab, &q, 0, 0, 0)) {
    VwDispatchMsg(hab, &q);
    ASSERT_LT(++handled, 10);
  }
  EXPECT_EQ(rec().take(), Log{"Top:SAVEAPPLICATION"});
  // The thread that cancelled shutdown got no quit from the system.
  VwPostQueueMsg(other, UM_STOP, nullptr, nullptr);
  canceller.join();
  EXPECT_EQ(quitsSeen.get_future().get(), 0);
}

TEST_F(Messages, ClosingByDefaultPostsQuit) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 10, 10, 0);
  VwPostMsg(w, WM_CLOSE, nullptr, nullptr);
  QMSG q;
  int handled = 0;
  while (VwGetMsg(hab, &q, 0, 0, 0)) {
    VwDispatchMsg(hab, &q);
    ASSERT_LT(++handled, 10);
  }
  EXPECT_EQ(only(rec().take(), {"CLOSE"}), Log{"W:CLOSE"});
}

TEST_F(Messages, BroadcastToFramesAndTheirDescendants) {
  ASSERT_TRUE(VwRegisterClass(hab, "RecFrame", recProc, CS_FRAME, 0));
  HWND f1 = make("F1", HWND_DESKTOP, 0, 0, 100, 100, WS_VISIBLE, 0, "RecFrame");
  HWND c1 = make("C1", f1, 0, 0, 50, 50);
  make("F2", c1, 0, 0, 20, 20, WS_VISIBLE, 0, "RecFrame");
  make("R", HWND_DESKTOP, 0, 0, 10, 10);
  pump();
  rec().clear();
  struct Case {
    ULONG flags;
    Log expect;
  } cases[] = {
      {BMSG_FRAMEONLY | BMSG_DESCENDANTS, {"F1:NULL", "F2:NULL"}},
      {BMSG_FRAMEONLY, {"F1:NULL"}},
      {BMSG_DESCENDANTS, {"F1:NULL", "C1:NULL", "F2:NULL", "R:NULL"}},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(VwBroadcastMsg(HWND_DESKTOP, WM_NULL, nullptr, nullptr, c.flags));
    pump();
    auto got = rec().take();
    std::sort(got.begin(), got.end());
    auto want = c.expect;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "flags " << c.flags;
  }
  // Sending reaches them at once.
  VwBroadcastMsg(HWND_DESKTOP, UM_A, nullptr, nullptr, BMSG_SEND | BMSG_FRAMEONLY);
  EXPECT_EQ(rec().take(), Log{"F1:0x1001"});
}

TEST_F(Messages, AFullQueueRefusesPostsAndAStaleHandleIsRefused) {
  VwDestroyMsgQueue(hmq);
  hmq = VwCreateMsgQueue(hab, 16);
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(VwPostMsg(w, UM_A, nullptr, nullptr));
  EXPECT_FALSE(VwPostMsg(w, UM_A, nullptr, nullptr));
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_QUEUE_FULL);
  VwDestroyWindow(w);
  QMSG q;
  EXPECT_FALSE(VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));  // its messages went with it
  EXPECT_FALSE(VwPostMsg(w, UM_A, nullptr, nullptr));
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_INVALID_HWND);
  EXPECT_FALSE(VwPostMsg(0x12345, UM_A, nullptr, nullptr));
}

TEST_F(Messages, AThreadWithoutQueueCannotTakeMessagesButCanSendAndPost) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  rec().clear();
  std::thread([&] {
    QMSG q;
    EXPECT_FALSE(VwPeekMsg(0, &q, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(VwGetMsg(0, &q, 0, 0, 0));
    EXPECT_TRUE(VwPostMsg(w, UM_A, nullptr, nullptr));
  }).join();
  pump();
  EXPECT_EQ(rec().take(), Log{"W:0x1001"});
}

// Posts to the window of the thread's last post and dispatches to the window last
// dispatched to take shortcuts: they follow a window that dies, a procedure that changes,
// and a window destroyed while another thread keeps posting to it.
MRESULT EXPENTRY countingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == UM_B) return MRFROMLONG(1);
  return recProc(hwnd, msg, mp1, mp2);
}

TEST_F(Messages, RepeatedPostsAndDispatchesFollowDeathAndSubclassing) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  rec().clear();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(VwPostMsg(w, UM_A, nullptr, nullptr));
  pump();
  EXPECT_EQ(rec().take(), (Log{"W:0x1001", "W:0x1001", "W:0x1001"}));
  // The new procedure takes the next message, not the one dispatched to before.
  PFNWP old = VwSubclassWindow(w, countingProc);
  ASSERT_NE(old, nullptr);
  ASSERT_TRUE(VwPostMsg(w, UM_B, nullptr, nullptr));
  QMSG q;
  ASSERT_TRUE(VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(VwDispatchMsg(hab, &q), MRFROMLONG(1));
  EXPECT_EQ(rec().take(), Log{});
  VwSubclassWindow(w, old);
  ASSERT_TRUE(VwPostMsg(w, UM_A, nullptr, nullptr));
  pump();
  EXPECT_EQ(rec().take(), Log{"W:0x1001"});
  // Gone: the post that just went there is refused now, from any thread.
  VwDestroyWindow(w);
  EXPECT_FALSE(VwPostMsg(w, UM_A, nullptr, nullptr));
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_INVALID_HWND);
  EXPECT_EQ(VwDispatchMsg(hab, &q), nullptr);  // the old message names a dead window

  // Another thread posts as fast as it can while the window is destroyed here: once it is
  // gone, no message of it is taken any more.
  for (int round = 0; round < 20; ++round) {
    HWND v = make("V", HWND_OBJECT, 0, 0, 0, 0, 0);
    std::atomic<int> posted{0};
    std::thread poster([&] {
      while (VwPostMsg(v, UM_A, nullptr, nullptr)) ++posted;  // until gone (or the queue is full)
    });
    while (posted < 10 + round) std::this_thread::yield();
    VwDestroyWindow(v);
    poster.join();
    while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) EXPECT_NE(q.hwnd, v) << round;
    rec().clear();
  }
}

// A thread that finds its queue empty watches it for a moment and then sleeps: a post that
// lands while it watches, just as it gives up, or while it sleeps is taken all the same.
// Two threads hand one message back and forth, each after a pause of its own length (none
// to longer than the watch), with and without filters; a guard ends the loops if a message
// is ever lost.
TEST_F(Messages, HandOversBetweenTwoThreadsAreNeverLost) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  // Pauses spread evenly over 0 to 45 microseconds, in nanoseconds.
  auto pause = [](LONG round, LONG step) {
    auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(round * step % 45000);
    while (std::chrono::steady_clock::now() < until) {}
  };
  std::promise<std::pair<HWND, HMQ>> made;
  std::thread echo([&] {
    HAB h = VwInitialize(0);
    HMQ mq = VwCreateMsgQueue(h, 0);
    HWND v = VwCreateWindow(HWND_OBJECT, "Rec", "V", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    made.set_value({v, mq});
    QMSG q;
    while (VwGetMsg(h, &q, 0, 0, 0))
      if (q.msg == UM_PING) {
        pause(LONGFROMMP(q.mp1), 7919);
        VwPostMsg(w, UM_PONG, q.mp1, nullptr);
      }
    VwDestroyMsgQueue(mq);
    VwTerminate(h);
  });
  auto [v, echoQueue] = made.get_future().get();
  std::promise<void> finished;
  std::atomic<bool> timedOut{false};
  std::thread guard([&, echoQueue = echoQueue] {
    if (finished.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
    timedOut = true;
    VwPostMsg(w, UM_PONG, MPFROMLONG(-1), nullptr);  // passes either filter
    VwPostQueueMsg(hmq, WM_QUIT, nullptr, nullptr);
    VwPostQueueMsg(echoQueue, WM_QUIT, nullptr, nullptr);
  });
  constexpr LONG kRounds = 10000;
  LONG round = 0;
  for (; round < kRounds; ++round) {
    pause(round, 104729);
    if (!VwPostMsg(v, UM_PING, MPFROMLONG(round), nullptr)) break;
    QMSG q;
    bool got = round % 3 == 0   ? VwGetMsg(hab, &q, 0, 0, 0)
               : round % 3 == 1 ? VwGetMsg(hab, &q, w, 0, 0)
                                : VwGetMsg(hab, &q, 0, UM_PONG, UM_PONG);
    if (!got || q.msg != UM_PONG || LONGFROMMP(q.mp1) != round) break;
  }
  finished.set_value();
  guard.join();
  EXPECT_FALSE(timedOut) << "a message was lost in round " << round;
  EXPECT_EQ(round, kRounds);
  if (!timedOut) VwPostQueueMsg(echoQueue, WM_QUIT, nullptr, nullptr);
  echo.join();
}

}  // namespace
