// Threads: small ids, stacks that are never too small, priorities, waits, the critical
// section and the information blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

struct IdBox {
  TID id = 0;
  HEV release = 0;
};

void recordId(void *p) {
  auto *box = static_cast<IdBox *>(p);
  box->id = TxQueryThreadId();
  if (box->release) TxWaitEventSem(box->release, SEM_INDEFINITE_WAIT);
}

TEST(Threads, MainIsOneAndNewThreadsTakeTheLowestFreeId) {
  tvxtest::EmulatedRoot root;
  EXPECT_EQ(TxQueryThreadId(), 1u);
  HEV release = 0;
  ASSERT_EQ(TxCreateEventSem(nullptr, &release, 0, FALSE), NO_ERROR);
  IdBox a{0, release}, b{0, release};
  TID ta = 0, tb = 0;
  ASSERT_EQ(TxCreateThread(&ta, recordId, &a, CREATE_READY, 4096), NO_ERROR);
  ASSERT_EQ(TxCreateThread(&tb, recordId, &b, CREATE_READY, 4096), NO_ERROR);
  EXPECT_LE(ta, 3u);
  EXPECT_LE(tb, 3u);
  EXPECT_NE(ta, tb);
  TxPostEventSem(release);
  ASSERT_EQ(TxWaitThread(&ta, DCWW_WAIT), NO_ERROR);
  ASSERT_EQ(TxWaitThread(&tb, DCWW_WAIT), NO_ERROR);
  EXPECT_EQ(a.id, ta);
  EXPECT_EQ(b.id, tb);
  // The ids are free again: many threads one after the other never climb.
  for (int i = 0; i < 60; ++i) {
    IdBox c{};
    TID tc = 0;
    ASSERT_EQ(TxCreateThread(&tc, recordId, &c, CREATE_READY, 0), NO_ERROR);
    ASSERT_EQ(TxWaitThread(&tc, DCWW_WAIT), NO_ERROR);
    EXPECT_LE(c.id, 3u) << "round " << i;
  }
  TxCloseEventSem(release);
}

// Uses far more stack than the 4 KB asked for, as a thread that runs an interpreter does.
void deepStack(void *p) {
  volatile char big[256 * 1024];
  std::memset(const_cast<char *>(big), 1, sizeof big);
  *static_cast<int *>(p) = big[1000] + big[200000];
}

TEST(Threads, SmallStackHintsStillGiveASafeStack) {
  tvxtest::EmulatedRoot root;
  int result = 0;
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, deepStack, &result, CREATE_READY, 4096), NO_ERROR);
  ASSERT_EQ(TxWaitThread(&t, DCWW_WAIT), NO_ERROR);
  EXPECT_EQ(result, 2);
  int tid = TxBeginThread(deepStack, nullptr, 4096, &result);
  ASSERT_GT(tid, 1);
  TID w = static_cast<TID>(tid);
  EXPECT_EQ(TxWaitThread(&w, DCWW_WAIT), NO_ERROR);
}

void setFlag(void *p) { static_cast<std::atomic<int> *>(p)->store(1); }

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  tvxtest::EmulatedRoot root;
  std::atomic<int> ran{0};
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, setFlag, &ran, CREATE_SUSPENDED, 0), NO_ERROR);
  TxSleep(0);
  TID probe = t;
  EXPECT_EQ(TxWaitThread(&probe, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
  EXPECT_EQ(ran.load(), 0);
  ASSERT_EQ(TxResumeThread(t), NO_ERROR);
  ASSERT_EQ(TxWaitThread(&t, DCWW_WAIT), NO_ERROR);
  EXPECT_EQ(ran.load(), 1);
}

TEST(Threads, WaitRefusesTheMainThreadItselfAndUnknownIds) {
  tvxtest::EmulatedRoot root;
  TID t = 1;
  EXPECT_EQ(TxWaitThread(&t, DCWW_WAIT), ERROR_INVALID_THREADID);
  t = 999;
  EXPECT_EQ(TxWaitThread(&t, DCWW_WAIT), ERROR_INVALID_THREADID);
  t = 0;  // any thread, but none runs
  EXPECT_EQ(TxWaitThread(&t, DCWW_NOWAIT), ERROR_INVALID_THREADID);
}

void endEarly(void *p) {
  *static_cast<int *>(p) = 1;
  TxExit(EXIT_THREAD, 0);
  *static_cast<int *>(p) = 2;  // never reached
}

TEST(Threads, ExitThreadEndsOnlyThatThread) {
  tvxtest::EmulatedRoot root;
  int state = 0;
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, endEarly, &state, CREATE_READY, 0), NO_ERROR);
  TID any = 0;
  ASSERT_EQ(TxWaitThread(&any, DCWW_WAIT), NO_ERROR);
  EXPECT_EQ(any, t);
  EXPECT_EQ(state, 1);
}

// Ends that come before the wait for any thread are not lost: each is answered once.
TEST(Threads, AWaitForAnyThreadAnswersEveryEndOnceWheneverItCame) {
  tvxtest::EmulatedRoot root;
  // Held until all three run, so that no id is taken again; then they end together.
  HEV release = 0;
  ASSERT_EQ(TxCreateEventSem(nullptr, &release, 0, FALSE), NO_ERROR);
  IdBox boxes[3] = {{0, release}, {0, release}, {0, release}};
  std::vector<TID> started, answered;
  for (IdBox &box : boxes) {
    TID t = 0;
    ASSERT_EQ(TxCreateThread(&t, recordId, &box, CREATE_READY, 0), NO_ERROR);
    started.push_back(t);
  }
  TxPostEventSem(release);
  for (size_t i = 0; i < started.size(); ++i) {
    TID any = 0;
    ASSERT_EQ(TxWaitThread(&any, DCWW_WAIT), NO_ERROR) << i;
    answered.push_back(any);
  }
  std::sort(started.begin(), started.end());
  std::sort(answered.begin(), answered.end());
  EXPECT_EQ(answered, started);
  TID none = 0;
  EXPECT_EQ(TxWaitThread(&none, DCWW_NOWAIT), ERROR_INVALID_THREADID) << "every end was answered";
  // A wait for the thread itself answers its end too, and any-waits do not see it again.
  IdBox quick{};
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, recordId, &quick, CREATE_READY, 0), NO_ERROR);
  ASSERT_EQ(TxWaitThread(&t, DCWW_WAIT), NO_ERROR);
  none = 0;
  EXPECT_EQ(TxWaitThread(&none, DCWW_NOWAIT), ERROR_INVALID_THREADID);
  TxCloseEventSem(release);
}

struct PrioCase {
  ULONG cls;
  LONG delta;
  ULONG expect;  // class << 8 | level after a start of regular, level 0
};

TEST(Threads, PriorityClassAndDeltaAreKeptAndClamped) {
  tvxtest::EmulatedRoot root;
  const PrioCase cases[] = {
      {PRTYC_REGULAR, 1, 0x0201},      {PRTYC_NOCHANGE, -31, 0x0200},  // the lowest regular level
      {PRTYC_IDLETIME, 1, 0x0101},     {PRTYC_NOCHANGE, 31, 0x011F},  {PRTYC_NOCHANGE, 5, 0x011F},  // clamped at 31
      {PRTYC_TIMECRITICAL, 0, 0x0300},
  };
  HEV release = 0;
  ASSERT_EQ(TxCreateEventSem(nullptr, &release, 0, FALSE), NO_ERROR);
  IdBox box{0, release};
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, recordId, &box, CREATE_READY, 0), NO_ERROR);
  ASSERT_EQ(TxSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, t), NO_ERROR);
  for (auto &c : cases) {
    ASSERT_EQ(TxSetPriority(PRTYS_THREAD, c.cls, c.delta, t), NO_ERROR);
    ULONG p = 0;
    ASSERT_EQ(TxQueryPriority(t, &p), NO_ERROR);
    EXPECT_EQ(p, c.expect) << "class " << c.cls << " delta " << c.delta;
  }
  ULONG mine = 0;
  ASSERT_EQ(TxQueryPriority(0, &mine), NO_ERROR);
  EXPECT_EQ(mine >> 8, PRTYC_REGULAR) << "another thread's change leaves the caller alone";
  EXPECT_EQ(TxSetPriority(PRTYS_THREAD, 9, 0, t), ERROR_INVALID_PRIORITY);
  EXPECT_EQ(TxSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 32, t), ERROR_INVALID_PRIORITY);
  EXPECT_EQ(TxSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 4000), ERROR_INVALID_THREADID);
  TxPostEventSem(release);
  TxWaitThread(&t, DCWW_WAIT);
  TxSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
  TxCloseEventSem(release);
}

TEST(Threads, InformationBlocksDescribeThreadAndProcess) {
  tvxtest::EmulatedRoot root;
  PTIB tib = nullptr;
  PPIB pib = nullptr;
  ASSERT_EQ(TxGetInfoBlocks(&tib, &pib), NO_ERROR);
  ASSERT_NE(tib, nullptr);
  ASSERT_NE(pib, nullptr);
  EXPECT_EQ(tib->tib_ptib2->tib2_ultid, 1u);
  EXPECT_EQ(tib->tib_ordinal, 1u);
  EXPECT_EQ(pib->pib_ulpid, TxQueryProcessId());
  EXPECT_NE(pib->pib_pchcmd, nullptr);
  EXPECT_NE(std::strstr(pib->pib_pchcmd, "tarvex_process_test"), nullptr);
  int local = 0;
  EXPECT_LE(tib->tib_pstack, static_cast<void *>(&local));
  EXPECT_GT(tib->tib_pstacklimit, static_cast<void *>(&local));
}

struct CritBox {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  int counter = 0;
};

void critWorker(void *p) {
  auto *b = static_cast<CritBox *>(p);
  for (int i = 0; i < 2000; ++i) {
    TxEnterCritSec();
    TxEnterCritSec();  // nests
    if (b->inside.fetch_add(1) != 0) b->overlaps++;
    ++b->counter;
    b->inside.fetch_sub(1);
    TxExitCritSec();
    TxExitCritSec();
  }
}

TEST(Threads, CriticalSectionNestsAndExcludesOtherThreads) {
  tvxtest::EmulatedRoot root;
  CritBox box;
  TID t[3];
  for (auto &id : t) ASSERT_EQ(TxCreateThread(&id, critWorker, &box, CREATE_READY, 0), NO_ERROR);
  critWorker(&box);
  for (auto &id : t) TxWaitThread(&id, DCWW_WAIT);
  EXPECT_EQ(box.counter, 8000);
  EXPECT_EQ(box.overlaps.load(), 0);
  EXPECT_EQ(TxExitCritSec(), ERROR_CRITSEC_UNDERFLOW);
}

void enterAndEnd(void *) { TxEnterCritSec(); }

TEST(Threads, CriticalSectionOfAThreadThatEndsInsideIsLetGo) {
  tvxtest::EmulatedRoot root;
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, enterAndEnd, nullptr, CREATE_READY, 0), NO_ERROR);
  ASSERT_EQ(TxWaitThread(&t, DCWW_WAIT), NO_ERROR);
  ASSERT_EQ(TxEnterCritSec(), NO_ERROR);
  EXPECT_EQ(TxExitCritSec(), NO_ERROR);
}

}  // namespace

#include <thread>

namespace {

TEST(Threads, ThreadsStartedOutsideTheLayerGetAnIdThatIsFreedAtTheirEnd) {
  tvxtest::EmulatedRoot root;
  TID first = 0, second = 0;
  std::thread([&] { first = TxQueryThreadId(); }).join();
  std::thread([&] { second = TxQueryThreadId(); }).join();
  EXPECT_GT(first, 1u);
  EXPECT_EQ(first, second) << "the id of the first came free when it ended";
}

}  // namespace
