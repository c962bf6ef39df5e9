// Named queues: written by one process, read by the owner in another, with giveable blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proctest.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// runHelper returns after the writer has ended, so the elements and the blocks given with them
// must outlive the process that made them. The writer also opens the queue by a lower-case name,
// which must reach the same queue.
TEST(Queues, ElementsWrittenByAnotherProcessAreReadWithTheirGivenBlocks) {
  tvxtest::EmulatedRoot root;
  HQUEUE hq = 0;
  ASSERT_EQ(TxCreateQueue(&hq, QUE_FIFO, "\\QUEUES\\PRINTF32"), NO_ERROR);
  RESULTCODES rc = proctest::runHelper({"queue-write", "\\queues\\printf32", "first line", "", "third"});
  ASSERT_EQ(rc.codeTerminate, TC_EXIT);
  ASSERT_EQ(rc.codeResult, 0u);
  const char *expect[] = {"first line", "", "third"};
  for (int i = 0; i < 3; ++i) {
    REQUESTDATA req{};
    ULONG cb = 0;
    PVOID data = nullptr;
    // Starts at a value no element was sent with, so the check for 0 shows that the call stored
    // the priority.
    BYTE prio = 9;
    ASSERT_EQ(TxReadQueue(hq, &req, &cb, &data, 0, DCWW_NOWAIT, &prio, 0), NO_ERROR) << i;
    EXPECT_NE(req.pid, TxQueryProcessId());
    // The helper sends 1000 plus its own argument index, and its texts begin at index 3, so the
    // words are 1003, 1004 and 1005.
    EXPECT_EQ(req.ulData, 1003u + static_cast<ULONG>(i));
    // The length includes the terminating zero: 11 for "first line" and 1 for the empty text,
    // which therefore still has a block.
    EXPECT_EQ(cb, std::string(expect[i]).size() + 1);
    EXPECT_EQ(prio, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<char *>(data), expect[i]) << "the writer has freed its access already";
    // The reader holds its own access to the block and must free it, although the writer has freed
    // its own.
    EXPECT_EQ(TxFreeMem(data), NO_ERROR);
  }
  REQUESTDATA req{};
  ULONG cb = 0;
  PVOID data = nullptr;
  EXPECT_EQ(TxReadQueue(hq, &req, &cb, &data, 0, DCWW_NOWAIT, nullptr, 0), ERROR_QUE_EMPTY);
  // On the same empty queue a read with a time limit reports the time-out instead of
  // ERROR_QUE_EMPTY.
  EXPECT_EQ(TxReadQueueTimeout(hq, &req, &cb, &data, nullptr, 20), ERROR_TIMEOUT);
  EXPECT_EQ(TxCloseQueue(hq), NO_ERROR);
}

TEST(Queues, OpenTellsTheOwnerAndANameWithoutOwnerDoesNotExist) {
  tvxtest::EmulatedRoot root;
  PID owner = 0;
  HQUEUE hq = 0;
  EXPECT_EQ(TxOpenQueue(&owner, &hq, "\\QUEUES\\PRINTF32"), ERROR_QUE_NAME_NOT_EXIST);
  // The helper ends with TxOpenQueue's result as its exit code, so the error from the other
  // process can be compared directly.
  EXPECT_EQ(proctest::runHelper({"queue-write", "\\QUEUES\\PRINTF32", "x"}).codeResult,
            static_cast<ULONG>(ERROR_QUE_NAME_NOT_EXIST));
  HQUEUE mine = 0;
  ASSERT_EQ(TxCreateQueue(&mine, QUE_FIFO, "\\QUEUES\\PRINTF32"), NO_ERROR);
  HQUEUE dup = 0;
  EXPECT_EQ(TxCreateQueue(&dup, QUE_FIFO, "\\queues\\printf32"), ERROR_QUE_DUPLICATE);
  ASSERT_EQ(TxOpenQueue(&owner, &hq, "\\QUEUES\\PRINTF32"), NO_ERROR);
  EXPECT_EQ(owner, TxQueryProcessId());
  EXPECT_EQ(TxCloseQueue(hq), NO_ERROR) << "closing an opened handle leaves the queue";
  // Opening once more proves that closing the first opened handle did not end the queue; closing
  // the creator's handle below does.
  ASSERT_EQ(TxOpenQueue(&owner, &hq, "\\QUEUES\\PRINTF32"), NO_ERROR);
  TxCloseQueue(hq);
  ASSERT_EQ(TxCloseQueue(mine), NO_ERROR);
  EXPECT_EQ(TxOpenQueue(&owner, &hq, "\\QUEUES\\PRINTF32"), ERROR_QUE_NAME_NOT_EXIST);
  EXPECT_EQ(TxCreateQueue(&dup, QUE_FIFO, "PRINTF32"), ERROR_INVALID_NAME);
  EXPECT_EQ(TxWriteQueue(12345, 0, 0, nullptr, 0), ERROR_QUE_INVALID_HANDLE);
}

// Words 1 to 4 are written with priorities 0, 7, 0, 7. By priority, 2 and 4 come out first and
// then 1 and 3, so elements of equal priority keep the order they were written in.
TEST(Queues, ReadingOrderFollowsTheQueueKind) {
  tvxtest::EmulatedRoot root;
  struct Case {
    ULONG order;
    std::vector<ULONG> expect;  // request words in reading order
  } cases[] = {
      {QUE_FIFO, {1, 2, 3, 4}}, {QUE_LIFO, {4, 3, 2, 1}}, {QUE_PRIORITY, {2, 4, 1, 3}},  // priorities 0, 7, 0, 7
  };
  for (auto &c : cases) {
    HQUEUE hq = 0;
    ASSERT_EQ(TxCreateQueue(&hq, c.order, "\\QUEUES\\ORDER"), NO_ERROR);
    for (ULONG i = 1; i <= 4; ++i) ASSERT_EQ(TxWriteQueue(hq, i, 0, nullptr, (i % 2) ? 0 : 7), NO_ERROR);
    ULONG n = 0;
    ASSERT_EQ(TxQueryQueue(hq, &n), NO_ERROR);
    EXPECT_EQ(n, 4u);
    std::vector<ULONG> got;
    REQUESTDATA req{};
    ULONG cb = 0;
    PVOID data = nullptr;
    while (TxReadQueue(hq, &req, &cb, &data, 0, DCWW_NOWAIT, nullptr, 0) == NO_ERROR) got.push_back(req.ulData);
    EXPECT_EQ(got, c.expect) << "order " << c.order;
    // Priority 16 is refused even though the queue has just been emptied, so the answer cannot
    // come from a lack of room.
    EXPECT_EQ(TxWriteQueue(hq, 0, 0, nullptr, 16), ERROR_QUE_INVALID_PRIORITY);
    TxCloseQueue(hq);
  }
}

TEST(Queues, AFullQueueRefusesTheNextWriteAndKeepsWhatItHolds) {
  tvxtest::EmulatedRoot root;
  HQUEUE hq = 0;
  ASSERT_EQ(TxCreateQueue(&hq, QUE_FIFO, "\\QUEUES\\FULL"), NO_ERROR);
  for (ULONG i = 0; i < TX_QUEUE_CAPACITY; ++i) ASSERT_EQ(TxWriteQueue(hq, i, 0, nullptr, 0), NO_ERROR) << i;
  // The refused word must not displace anything: the count stays at the capacity and the reads
  // below return 0 up to the capacity less one, in order.
  EXPECT_EQ(TxWriteQueue(hq, TX_QUEUE_CAPACITY, 0, nullptr, 0), ERROR_QUE_NO_MEMORY);
  ULONG n = 0;
  ASSERT_EQ(TxQueryQueue(hq, &n), NO_ERROR);
  EXPECT_EQ(n, TX_QUEUE_CAPACITY);
  REQUESTDATA req{};
  ULONG cb = 0;
  PVOID data = nullptr;
  for (ULONG i = 0; i < TX_QUEUE_CAPACITY; ++i) {
    ASSERT_EQ(TxReadQueue(hq, &req, &cb, &data, 0, DCWW_NOWAIT, nullptr, 0), NO_ERROR) << i;
    ASSERT_EQ(req.ulData, i);
  }
  EXPECT_EQ(TxReadQueue(hq, &req, &cb, &data, 0, DCWW_NOWAIT, nullptr, 0), ERROR_QUE_EMPTY);
  EXPECT_EQ(TxWriteQueue(hq, 1, 0, nullptr, 0), NO_ERROR) << "room again once read";
  TxCloseQueue(hq);
}

// Carries the opened handle to the writer thread. It lives on the test's stack, so the test must
// join the thread before it returns.
struct Writer {
  HQUEUE hq;
};

// Sleeps 20,000,000 ns, which is 20 ms, so that the reader is normally blocked by the time the
// write comes. Should the reader be late, it finds the element queued and the test still passes.
void writeLater(void *p) {
  struct timespec ts {
    0, 20000000
  };
  nanosleep(&ts, nullptr);
  TxWriteQueue(static_cast<Writer *>(p)->hq, 77, 0, nullptr, 0);
}

TEST(Queues, AWaitingReadWakesOnAWrite) {
  tvxtest::EmulatedRoot root;
  HQUEUE hq = 0;
  ASSERT_EQ(TxCreateQueue(&hq, QUE_FIFO, "\\QUEUES\\WAIT"), NO_ERROR);
  PID owner = 0;
  Writer w{0};
  ASSERT_EQ(TxOpenQueue(&owner, &w.hq, "\\QUEUES\\WAIT"), NO_ERROR);
  TID t = 0;
  ASSERT_EQ(TxCreateThread(&t, writeLater, &w, CREATE_READY, 0), NO_ERROR);
  REQUESTDATA req{};
  ULONG cb = 0;
  PVOID data = nullptr;
  ASSERT_EQ(TxReadQueue(hq, &req, &cb, &data, 0, DCWW_WAIT, nullptr, 0), NO_ERROR);
  EXPECT_EQ(req.ulData, 77u);
  // The thread still uses w and its handle, so it is joined before either is closed.
  TxWaitThread(&t, DCWW_WAIT);
  TxCloseQueue(w.hq);
  TxCloseQueue(hq);
}

TEST(Queues, OnlyTheOwnerReads) {
  tvxtest::EmulatedRoot root;
  HQUEUE hq = 0;
  ASSERT_EQ(TxCreateQueue(&hq, QUE_FIFO, "\\QUEUES\\MINE"), NO_ERROR);
  ASSERT_EQ(TxWriteQueue(hq, 5, 0, nullptr, 0), NO_ERROR);
  EXPECT_EQ(proctest::runHelper({"queue-read", "\\QUEUES\\MINE"}).codeResult,
            static_cast<ULONG>(ERROR_QUE_PROC_NOT_OWNED));
  // Removes the word 5 written above, so that the read through the opened handle can answer
  // ERROR_QUE_EMPTY rather than return it.
  ASSERT_EQ(TxPurgeQueue(hq), NO_ERROR);
  PID owner = 0;
  HQUEUE opened = 0;
  ASSERT_EQ(TxOpenQueue(&owner, &opened, "\\QUEUES\\MINE"), NO_ERROR);
  REQUESTDATA req{};
  ULONG cb = 0;
  PVOID data = nullptr;
  EXPECT_EQ(TxReadQueue(opened, &req, &cb, &data, 0, DCWW_NOWAIT, nullptr, 0), ERROR_QUE_EMPTY)
      << "the owning process may read through any of its handles";
  // Asks for one particular element, number 1, which the empty queue does not hold; this has its
  // own error, unlike a read of the next element.
  EXPECT_EQ(TxReadQueue(hq, &req, &cb, &data, 1, DCWW_NOWAIT, nullptr, 0), ERROR_QUE_ELEMENT_NOT_EXIST);
  TxCloseQueue(hq);
  EXPECT_EQ(TxWriteQueue(opened, 1, 0, nullptr, 0), ERROR_QUE_INVALID_HANDLE) << "the owner has ended it";
  TxCloseQueue(opened);
}

}  // namespace
