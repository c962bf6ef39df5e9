// tvxqmon as a separate process: owns the queue, prints each element, frees its block.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvex/txmem.h"
#include "tarvex/txqueue.h"
#include "tarvex/txsys.h"
#include "tarvex/txthread.h"
#include "tvxtest.hpp"

namespace {

// Runs bin/tvxqmon as a child process and checks its output and exit codes. A test starts a
// Monitor, calls WaitReady to learn the queue's owner, passes elements through Send and compares
// what Finish returns. That order matters: Send needs the owner's process id to give its block,
// and Finish returns only once the child has ended, so as many elements as -n names must be sent
// first.
const char *const kQueue = "\\QUEUES\\PRINTF32";

class Monitor {
 public:
  explicit Monitor(const std::string &args) {
    const std::string cmd = tvxtest::buildPath("bin/tvxqmon") + " " + args;
    pipe_ = popen(cmd.c_str(), "r");
  }
  ~Monitor() {
    if (pipe_) Finish();
  }
  // Waits until the monitor's queue can be opened; gives its owner.
  bool WaitReady(PID *owner) {
    // 500 tries with a 20 ms sleep give the child about 10 seconds to create its queue.
    for (int i = 0; i < 500; ++i) {
      HQUEUE hq = 0;
      if (TxOpenQueue(owner, &hq, kQueue) == NO_ERROR) {
        hq_ = hq;
        return true;
      }
      struct timespec ts = {0, 20 * 1000 * 1000};
      nanosleep(&ts, nullptr);  // real time: the monitor is another process
    }
    return false;
  }
  HQUEUE queue() const { return hq_; }
  // Closes our handle, reads everything the monitor printed and its exit code.
  std::string Finish(int *exitCode = nullptr) {
    if (hq_) TxCloseQueue(hq_);
    hq_ = 0;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe_)) > 0) out.append(buf, n);
    const int status = pclose(pipe_);
    // The destructor tests this pointer, so an explicit Finish is not repeated there.
    pipe_ = nullptr;
    // -1 marks a child that did not exit normally and so has no exit code.
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }

 private:
  FILE *pipe_ = nullptr;
  HQUEUE hq_ = 0;
};

// Sends bytes as the diagnostic client does: a giveable block given to the owner.
void Send(HQUEUE hq, PID owner, ULONG request, LONG length, const std::string &bytes) {
  PVOID block = nullptr;
  ASSERT_EQ(TxAllocSharedMem(&block, nullptr, static_cast<ULONG>(bytes.size()),
                             PAG_COMMIT | PAG_READ | PAG_WRITE | OBJ_GIVEABLE),
            NO_ERROR);
  std::memcpy(block, bytes.data(), bytes.size());
  // The block is given before the element is written, so the monitor already has access when it
  // reads the address.
  ASSERT_EQ(TxGiveSharedMem(block, owner, PAG_READ), NO_ERROR);
  ASSERT_EQ(TxWriteQueue(hq, request, static_cast<ULONG>(length), block, 0), NO_ERROR);
  // This drops only the sender's hold; the monitor frees the one it was given.
  ASSERT_EQ(TxFreeMem(block), NO_ERROR);
}

class Tvxqmon : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root_;
};

TEST_F(Tvxqmon, PrintsEveryElementByteForByte) {
  Monitor mon("-x -n 4");
  PID owner = 0;
  ASSERT_TRUE(mon.WaitReady(&owner));
  EXPECT_NE(owner, TxQueryProcessId());
  Send(mon.queue(), owner, 981173106, 6, std::string("hello\0", 6));
  Send(mon.queue(), owner, 5, -3, std::string("ab\0", 3));  // a line that rang the bell
  Send(mon.queue(), owner, 7, 1, std::string(1, '\0'));     // an empty line
  Send(mon.queue(), owner, 8, 4, std::string("\x01\xff\x7f\0", 4));
  int code = -1;
  EXPECT_EQ(mon.Finish(&code),
            "981173106 6 68656c6c6f00\n"
            "5 -3 616200\n"
            "7 1 00\n"
            "8 4 01ff7f00\n");
  EXPECT_EQ(code, 0);
}

TEST_F(Tvxqmon, PrintsTextLinesWithTheBellForPeople) {
  Monitor mon("-n 3");
  PID owner = 0;
  ASSERT_TRUE(mon.WaitReady(&owner));
  Send(mon.queue(), owner, 1, 10, std::string("Msg: 1000\0", 10));
  Send(mon.queue(), owner, 2, -5, std::string("Ding\0", 5));
  Send(mon.queue(), owner, 3, 1, std::string(1, '\0'));
  EXPECT_EQ(mon.Finish(), "Msg: 1000\n\aDing\n\n");
}

TEST_F(Tvxqmon, AnElementWithoutAGivenBlockIsShownWithoutData) {
  Monitor mon("-x -n 2");
  PID owner = 0;
  ASSERT_TRUE(mon.WaitReady(&owner));
  // Ordinary static memory does not pass the monitor's shared-block check, so only request 11,
  // length 8 and an empty hex field are printed.
  static char notShared[8] = "private";
  ASSERT_EQ(TxWriteQueue(mon.queue(), 11, 8, notShared, 0), NO_ERROR);
  Send(mon.queue(), owner, 12, 3, std::string("ok\0", 3));
  EXPECT_EQ(mon.Finish(), "11 8 \n12 3 6f6b00\n");
}

TEST_F(Tvxqmon, ASecondMonitorCannotTakeTheQueue) {
  Monitor first("-n 1");
  PID owner = 0;
  ASSERT_TRUE(first.WaitReady(&owner));
  const std::string cmd = tvxtest::buildPath("bin/tvxqmon") + " -n 1 2>/dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // The first monitor must still work after the refused start, and this one element also meets its
  // -n 1 so Finish can return.
  Send(first.queue(), owner, 1, 2, std::string("x\0", 2));
  EXPECT_EQ(first.Finish(), "x\n");
}

TEST_F(Tvxqmon, RefusesUnknownArguments) {
  // -n without a value falls through to the usage branch, -3 is refused as negative, and 2x leaves
  // an x after the number.
  for (const char *args : {"-y", "-n", "-n -3", "-n 2x"}) {
    const std::string cmd = tvxtest::buildPath("bin/tvxqmon") + " " + args + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 1) << args;
  }
}

}  // namespace
