// Event and mutex semaphores across threads: posts, resets, time-outs, recursion, owners.
#include <gtest/gtest.h>

#include <atomic>

#include <sched.h>

#include "proctest.hpp"
#include "tarvex/tx.h"
#include "tarvex/txtest.h"
#include "tvxtest.hpp"

namespace {

// Argument of postAfter. It lives on the stack of the test, which must join the thread before
// leaving.
struct PostLater {
  HEV hev;
  ULONG delayMs;
};

void postAfter(void *p) {
  auto *b = static_cast<PostLater *>(p);
  struct timespec ts {
    // The whole delay goes into the nanosecond field, which must stay below one second, so delayMs
    // must be under 1000; 20 gives 20,000,000 ns.
    0, static_cast<long>(b->delayMs) * 1000000L
  };
  nanosleep(&ts, nullptr);
  TxPostEventSem(b->hev);
}

// Nothing posts this semaphore, so both waits can end only by their time-out. A limit measured on
// a clock that stands still would never run out and the test would hang.
TEST(EventSem, WaitTimesOutInRealTimeEvenOnThePinnedClock) {
  tvxtest::EmulatedRoot root;
  HEV hev = 0;
  ASSERT_EQ(TxCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
  EXPECT_EQ(TxWaitEventSem(hev, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
  EXPECT_EQ(TxWaitEventSem(hev, 30), ERROR_TIMEOUT);
  EXPECT_EQ(TxCloseEventSem(hev), NO_ERROR);
}

TEST(EventSem, PostFromAnotherThreadWakesTheWaiter) {
  tvxtest::EmulatedRoot root;
  HEV hev = 0;
  ASSERT_EQ(TxCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
  PostLater b{hev, 20};
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, postAfter, &b, CREATE_READY, 0), NO_ERROR);
  // There is no time limit here, so a lost wake-up shows as a hang and not as a failed check.
  EXPECT_EQ(TxWaitEventSem(hev, SEM_INDEFINITE_WAIT), NO_ERROR);
  TxWaitThread(&t, DCWW_WAIT);
  // Posted stays posted: later waits return at once until a reset.
  EXPECT_EQ(TxWaitEventSem(hev, SEM_IMMEDIATE_RETURN), NO_ERROR);
  ULONG count = 0;
  EXPECT_EQ(TxResetEventSem(hev, &count), NO_ERROR);
  // The reset hands back the number of posts since the last one, here the single post of the
  // thread, and makes the next wait block again.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(TxWaitEventSem(hev, 10), ERROR_TIMEOUT);
  TxCloseEventSem(hev);
}

TEST(EventSem, PostCountAndTheAlreadyPostedAndResetAnswers) {
  tvxtest::EmulatedRoot root;
  HEV hev = 0;
  ASSERT_EQ(TxCreateEventSem(nullptr, &hev, DC_SEM_SHARED, FALSE), NO_ERROR);
  ULONG count = 99;
  // Resetting an unposted semaphore is reported as an error, yet the count is still stored: it
  // replaces the 99 with 0.
  EXPECT_EQ(TxResetEventSem(hev, &count), ERROR_ALREADY_RESET);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(TxPostEventSem(hev), NO_ERROR);
  // The answer says that the semaphore was posted before, but the post is counted all the same, so
  // the three posts add up to 3 below.
  EXPECT_EQ(TxPostEventSem(hev), ERROR_ALREADY_POSTED);
  EXPECT_EQ(TxPostEventSem(hev), ERROR_ALREADY_POSTED);
  ASSERT_EQ(TxQueryEventSem(hev, &count), NO_ERROR);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(TxResetEventSem(hev, &count), NO_ERROR);
  // The reset returns the count as it stood before clearing; the query after it sees 0.
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(TxQueryEventSem(hev, &count), NO_ERROR);
  EXPECT_EQ(count, 0u);
  TxCloseEventSem(hev);
}

struct Waiter {
  HEV hev;
  HEV started;
};

// The started post comes before the wait, so it tells the test that the thread runs, not that it
// is already waiting. The test has to poll the number of waiters for that.
void waitForever(void *p) {
  auto *w = static_cast<Waiter *>(p);
  TxPostEventSem(w->started);
  TxWaitEventSem(w->hev, SEM_INDEFINITE_WAIT);
}

TEST(EventSem, OpenByHandleCountsAndCloseWhileAwaitedIsRefused) {
  tvxtest::EmulatedRoot root;
  Waiter w{0, 0};
  ASSERT_EQ(TxCreateEventSem(nullptr, &w.hev, DC_SEM_SHARED, FALSE), NO_ERROR);
  ASSERT_EQ(TxCreateEventSem(nullptr, &w.started, 0, FALSE), NO_ERROR);
  // With a null name the semaphore is chosen by the handle passed in, so the variable must hold a
  // valid handle before the call.
  HEV again = w.hev;
  ASSERT_EQ(TxOpenEventSem(nullptr, &again), NO_ERROR);
  // Creating and opening make two opens of one handle, so this first close leaves the semaphore
  // usable.
  EXPECT_EQ(TxCloseEventSem(w.hev), NO_ERROR);  // one open left
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, waitForever, &w, CREATE_READY, 0), NO_ERROR);
  TxWaitEventSem(w.started, SEM_INDEFINITE_WAIT);
  for (ULONG waiters = 0; waiters == 0;) {  // until the waiter has reached its wait
    ASSERT_EQ(TxTestQueryEventSemWaiters(w.hev, &waiters), NO_ERROR);
    if (!waiters) sched_yield();
  }
  // This would be the last close, and it is refused while a thread waits. The post and the join
  // below clear the way for the close that succeeds, after which the handle is invalid.
  EXPECT_EQ(TxCloseEventSem(w.hev), ERROR_SEM_BUSY);
  TxPostEventSem(w.hev);
  TxWaitThread(&t, DCWW_WAIT);
  EXPECT_EQ(TxCloseEventSem(w.hev), NO_ERROR);
  EXPECT_EQ(TxPostEventSem(w.hev), ERROR_INVALID_HANDLE);
  TxCloseEventSem(w.started);
}

TEST(EventSem, NamesAreFoundWithoutCaseAndMustBeUnique) {
  tvxtest::EmulatedRoot root;
  HEV a = 0, b = 0;
  ASSERT_EQ(TxCreateEventSem("\\SEM32\\Ready", &a, 0, TRUE), NO_ERROR);
  EXPECT_EQ(TxCreateEventSem("\\sem32\\READY", &b, 0, FALSE), ERROR_DUPLICATE_NAME);
  ASSERT_EQ(TxOpenEventSem("\\SEM32\\READY", &b), NO_ERROR);
  // Opening by name gives the same handle value as the creation did, which is why a is closed
  // twice at the end: once for the creation and once for the open.
  EXPECT_EQ(a, b);
  EXPECT_EQ(TxOpenEventSem("\\SEM32\\OTHER", &b), ERROR_SEM_NOT_FOUND);
  EXPECT_EQ(TxCreateEventSem("READY", &b, 0, FALSE), ERROR_INVALID_NAME);
  TxCloseEventSem(a);
  TxCloseEventSem(a);
}

// Shared between the test and a probe thread without a lock. quickTry is read only after the tried
// event or a join, and finalTry only after the join, so neither is read while being written.
struct MutexProbe {
  HMTX hmtx;
  APIRET quickTry;
  APIRET finalTry;
  HEV tried;
};

// Tries twice: a request of 20 ms that should fail while the test owns the mutex, then one of up
// to 5 seconds that succeeds once the test lets go. The event between them tells the test that the
// first result is in place, and the upper limit keeps a failure from hanging the run.
void probeMutex(void *p) {
  auto *m = static_cast<MutexProbe *>(p);
  m->quickTry = TxRequestMutexSem(m->hmtx, 20);
  TxPostEventSem(m->tried);
  m->finalTry = TxRequestMutexSem(m->hmtx, 5000);
  if (m->finalTry == NO_ERROR) TxReleaseMutexSem(m->hmtx);
}

// Unnamed mutexes belong to the process; named ones to every process of the root. Both
// behave alike between the threads of one process.
class MutexSem : public ::testing::TestWithParam<const char *> {};
// Runs the parameterised tests once with a null name and once with a real one. The generator
// supplies the suffix, as a test name may not contain the backslashes of the parameter.
INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, MutexSem, ::testing::Values(nullptr, "\\SEM32\\THREADS"),
                         [](const auto &info) { return std::string(info.param ? "Named" : "Unnamed"); });

TEST_P(MutexSem, OwnerRequestsNestAndOthersWaitForTheLastRelease) {
  tvxtest::EmulatedRoot root;
  HMTX m = 0;
  ASSERT_EQ(TxCreateMutexSem(GetParam(), &m, 0, FALSE), NO_ERROR);
  // Requests by the thread that already owns the mutex do not block but nest, and need as many
  // releases: three here.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(TxRequestMutexSem(m, SEM_INDEFINITE_WAIT), NO_ERROR);
  PID pid = 0;
  TID tid = 0;
  ULONG count = 0;
  ASSERT_EQ(TxQueryMutexSem(m, &pid, &tid, &count), NO_ERROR);
  EXPECT_EQ(pid, TxQueryProcessId());
  // The test itself runs on the first thread of the process, whose id is 1.
  EXPECT_EQ(tid, 1u);
  EXPECT_EQ(count, 3u);
  MutexProbe probe{m, 0, 0, 0};
  ASSERT_EQ(TxCreateEventSem(nullptr, &probe.tried, 0, FALSE), NO_ERROR);
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, probeMutex, &probe, CREATE_READY, 0), NO_ERROR);
  // From here on the probe is in or near its second request, so the releases below are what lets
  // it through.
  TxWaitEventSem(probe.tried, SEM_INDEFINITE_WAIT);
  EXPECT_EQ(probe.quickTry, ERROR_TIMEOUT);
  EXPECT_EQ(TxReleaseMutexSem(m), NO_ERROR);
  EXPECT_EQ(TxReleaseMutexSem(m), NO_ERROR);
  EXPECT_EQ(TxCloseMutexSem(m), ERROR_SEM_BUSY) << "still owned";
  EXPECT_EQ(TxReleaseMutexSem(m), NO_ERROR);  // the last one lets the other thread in
  TxWaitThread(&t, DCWW_WAIT);
  EXPECT_EQ(probe.finalTry, NO_ERROR);
  // The join guarantees that the probe has taken and released the mutex, so it has no owner now
  // and this extra release is refused.
  EXPECT_EQ(TxReleaseMutexSem(m), ERROR_NOT_OWNER);
  EXPECT_EQ(TxCloseMutexSem(m), NO_ERROR);
  TxCloseEventSem(probe.tried);
}

// Ends its thread while still owning the mutex, which makes the dead owner for the test below.
void takeAndEnd(void *p) { TxRequestMutexSem(*static_cast<HMTX *>(p), SEM_INDEFINITE_WAIT); }
void releaseForeign(void *p) {
  auto *m = static_cast<MutexProbe *>(p);
  m->quickTry = TxReleaseMutexSem(m->hmtx);
}

TEST_P(MutexSem, ReleaseByAnotherThreadIsRefusedAndADeadOwnerIsReported) {
  tvxtest::EmulatedRoot root;
  HMTX m = 0;
  ASSERT_EQ(TxCreateMutexSem(GetParam(), &m, 0, TRUE), NO_ERROR);  // owned by the creator
  MutexProbe probe{m, 0, 0, 0};
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, releaseForeign, &probe, CREATE_READY, 0), NO_ERROR);
  TxWaitThread(&t, DCWW_WAIT);
  EXPECT_EQ(probe.quickTry, ERROR_NOT_OWNER);
  // The creator owned it from the start; without this release takeAndEnd would wait forever and so
  // would the join.
  ASSERT_EQ(TxReleaseMutexSem(m), NO_ERROR);
  ASSERT_EQ(TxCreateThread(&t, takeAndEnd, &m, CREATE_READY, 0), NO_ERROR);
  TxWaitThread(&t, DCWW_WAIT);
  // The error reports the death but also passes ownership on, so a release must follow. The
  // request after that returns NO_ERROR, as the death is reported once.
  EXPECT_EQ(TxRequestMutexSem(m, 1000), ERROR_SEM_OWNER_DIED);
  EXPECT_EQ(TxReleaseMutexSem(m), NO_ERROR) << "the mutex was taken all the same";
  EXPECT_EQ(TxRequestMutexSem(m, 0), NO_ERROR);
  TxReleaseMutexSem(m);
  TxCloseMutexSem(m);
}

// ---- Named mutexes across processes ----

ULONG helperResult(const std::vector<std::string> &args) { return proctest::runHelper(args).codeResult; }

TEST(NamedMutexSem, IsOneMutexForEveryProcessOfTheRoot) {
  tvxtest::EmulatedRoot root;
  HMTX m = 0;
  ASSERT_EQ(TxCreateMutexSem("\\SEM32\\Shared", &m, 0, FALSE), NO_ERROR);
  EXPECT_EQ(helperResult({"mutex-create", "\\sem32\\SHARED"}), ERROR_DUPLICATE_NAME) << "names without case";
  EXPECT_EQ(helperResult({"mutex-try", "\\SEM32\\OTHER", "0"}), ERROR_SEM_NOT_FOUND);
  // The helper opens, requests and releases the mutex and exits with the request's result, so
  // NO_ERROR also means that it is free again for this process.
  EXPECT_EQ(helperResult({"mutex-try", "\\SEM32\\SHARED", "0"}), NO_ERROR);
  ASSERT_EQ(TxRequestMutexSem(m, SEM_INDEFINITE_WAIT), NO_ERROR);
  // The child gives up after 50 ms; the owner is blocked in runHelper meanwhile and cannot release
  // it.
  EXPECT_EQ(helperResult({"mutex-try", "\\SEM32\\SHARED", "50"}), ERROR_TIMEOUT) << "owned by this process";
  ASSERT_EQ(TxReleaseMutexSem(m), NO_ERROR);
  EXPECT_EQ(helperResult({"mutex-try", "\\SEM32\\SHARED", "50"}), NO_ERROR);
  // A name is one semaphore: an event may not take it either.
  HEV e = 0;
  EXPECT_EQ(TxCreateEventSem("\\SEM32\\SHARED", &e, 0, FALSE), ERROR_DUPLICATE_NAME);
  HMTX again = 0;
  ASSERT_EQ(TxOpenMutexSem("\\SEM32\\SHARED", &again), NO_ERROR);
  EXPECT_EQ(again, m) << "one handle per process";
  // The second open returned the same handle, so two closes are needed; the handle turns invalid
  // and the name disappears only after the second.
  EXPECT_EQ(TxCloseMutexSem(again), NO_ERROR);
  EXPECT_EQ(TxCloseMutexSem(m), NO_ERROR);
  EXPECT_EQ(TxRequestMutexSem(m, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(TxOpenMutexSem("\\SEM32\\SHARED", &again), ERROR_SEM_NOT_FOUND) << "the last close ends it";
}

TEST(NamedMutexSem, GoesWhenEveryProcessThatOpenedItHasEnded) {
  tvxtest::EmulatedRoot root;
  // The helper creates the mutex and exits without closing it, and has ended when this returns, so
  // its end alone must remove the name.
  EXPECT_EQ(helperResult({"mutex-create", "\\SEM32\\LEFT"}), NO_ERROR);
  HMTX m = 0;
  EXPECT_EQ(TxOpenMutexSem("\\SEM32\\LEFT", &m), ERROR_SEM_NOT_FOUND);
  EXPECT_EQ(TxCreateMutexSem("\\SEM32\\LEFT", &m, 0, FALSE), NO_ERROR) << "the name is free again";
  TxCloseMutexSem(m);
}

TEST(NamedMutexSem, AnOwnerProcessThatEndsHandsItOnWithOwnerDied) {
  struct Case {
    const char *how;
    ULONG childEnd;  // TC_*
  } cases[] = {{"exit", TC_EXIT}, {"crash", TC_TRAP}};
  for (const auto &c : cases) {
    // A new root for both cases, so the name and any state of the first run cannot reach the
    // second.
    tvxtest::EmulatedRoot root;
    HMTX m = 0;
    ASSERT_EQ(TxCreateMutexSem("\\SEM32\\HELD", &m, 0, FALSE), NO_ERROR);
    std::vector<std::string> args{"mutex-hold", "\\SEM32\\HELD"};
    if (std::string(c.how) == "crash") args.push_back("crash");
    RESULTCODES r = proctest::runHelper(args);
    EXPECT_EQ(r.codeTerminate, c.childEnd) << c.how;
    // Both start at 99 so that the zeros checked below must have been stored by the query.
    PID pid = 99;
    ULONG count = 99;
    EXPECT_EQ(TxQueryMutexSem(m, &pid, nullptr, &count), NO_ERROR);
    // After the owner's end the query shows no owner and no nesting, yet the death is still
    // pending: the next request is the one that reports it.
    EXPECT_EQ(pid, 0u) << c.how;
    EXPECT_EQ(count, 0u) << c.how;
    EXPECT_EQ(TxRequestMutexSem(m, 1000), ERROR_SEM_OWNER_DIED) << c.how;
    EXPECT_EQ(TxReleaseMutexSem(m), NO_ERROR);
    EXPECT_EQ(TxRequestMutexSem(m, 0), NO_ERROR) << "reported once";
    EXPECT_EQ(TxReleaseMutexSem(m), NO_ERROR);
    EXPECT_EQ(TxCloseMutexSem(m), NO_ERROR);
  }
}

TEST(NamedMutexSem, AReleaseByAProcessThatDoesNotOwnItKeepsTheDeathForTheNextOwner) {
  tvxtest::EmulatedRoot root;
  HMTX m = 0;
  ASSERT_EQ(TxCreateMutexSem("\\SEM32\\HELD", &m, 0, FALSE), NO_ERROR);
  ASSERT_EQ(proctest::runHelper({"mutex-hold", "\\SEM32\\HELD"}).codeResult, NO_ERROR);
  // The refused release must leave the pending death in place, or the request below would return a
  // plain NO_ERROR.
  EXPECT_EQ(TxReleaseMutexSem(m), ERROR_NOT_OWNER);
  EXPECT_EQ(TxRequestMutexSem(m, 1000), ERROR_SEM_OWNER_DIED);
  EXPECT_EQ(TxReleaseMutexSem(m), NO_ERROR);
  TxCloseMutexSem(m);
}

// Four children add one to the number in the file 150 times, so the total must be 4 * 150 = 600.
// Reading and rewriting are separate steps under the mutex; if two children overlapped, additions
// would be lost. A child that finds no readable number counts on from -1000000, so that also
// spoils the total.
TEST(NamedMutexSem, RequestsFromFourProcessesExcludeEachOther) {
  tvxtest::EmulatedRoot root;
  HMTX m = 0;
  ASSERT_EQ(TxCreateMutexSem("\\SEM32\\COUNT", &m, 0, FALSE), NO_ERROR);
  root.write("C:\\COUNT.TXT", "0");
  std::string h = proctest::helper();
  const char *argv[] = {h.c_str(), "mutex-count", "\\SEM32\\COUNT", "C:\\COUNT.TXT", "150", nullptr};
  for (int i = 0; i < 4; ++i) {
    RESULTCODES r{};
    ASSERT_EQ(TxExecPgm(nullptr, 0, EXEC_ASYNCRESULT, argv, nullptr, &r, nullptr), NO_ERROR);
  }
  for (int i = 0; i < 4; ++i) {
    RESULTCODES done{};
    PID ended = 0;
    // Process id 0 accepts whichever child ends next, so four rounds collect the four children in
    // any order.
    ASSERT_EQ(TxWaitChild(DCWA_PROCESS, DCWW_WAIT, &done, &ended, 0), NO_ERROR);
    // A failed request, file open or release gives the helper a nonzero exit code, which shows up
    // here before the total is compared.
    EXPECT_EQ(done.codeResult, 0u);
  }
  EXPECT_EQ(root.read("C:\\COUNT.TXT"), "600");
  TxCloseMutexSem(m);
}

}  // namespace
