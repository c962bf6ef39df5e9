// What processes killed while they make or hold shared memory and queues leave under
// $TARVEX_ROOT/run/: nothing, once the next process of the root has started.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "proctest.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

using proctest::runHelper;

// Files under run/shm and run/queues besides the block table and the queues' lock.
std::vector<std::string> runLeftovers(const tvxtest::EmulatedRoot &root) {
  std::vector<std::string> out;
  for (const char *sub : {"shm", "queues"}) {
    std::filesystem::path dir = root.dir() + "/run/" + sub;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
      std::string n = e.path().filename().string();
      if (n != "table" && n != ".lock") out.push_back(std::string(sub) + "/" + n);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A block and a queue of the name can be made (and are let go again).
void expectNameFree(const std::string &name) {
  PVOID p = nullptr;
  HQUEUE hq = 0;
  EXPECT_EQ(TxAllocSharedMem(&p, ("\\SHAREMEM\\" + name).c_str(), 64, PAG_READ | PAG_WRITE | PAG_COMMIT), NO_ERROR)
      << name;
  EXPECT_EQ(TxCreateQueue(&hq, QUE_FIFO, ("\\QUEUES\\" + name).c_str()), NO_ERROR) << name;
  if (p) TxFreeMem(p);
  if (hq) TxCloseQueue(hq);
}

TEST(RunFiles, ProcessesKilledAtEachStepLeaveNothingOnceTheNextStarts) {
  tvxtest::EmulatedRoot root;
  // The root has its block table, as any root where a block was made before.
  PVOID first = nullptr;
  ASSERT_EQ(TxAllocSharedMem(&first, "\\SHAREMEM\\FIRST", 16, PAG_READ | PAG_WRITE | PAG_COMMIT), NO_ERROR);
  ASSERT_EQ(TxFreeMem(first), NO_ERROR);

  const std::vector<std::vector<std::string>> killed = {
      {"fsize-die", "shm", "\\SHAREMEM\\HALF"},  // between the block's file and its size
      {"fsize-die", "queue", "\\QUEUES\\HALF"},  // in the middle of making the queue's file
      {"own-die", "HELD"},                       // holding a block and owning a queue
  };
  for (const auto &args : killed) {
    RESULTCODES rc = runHelper(args);
    EXPECT_NE(rc.codeTerminate, TC_EXIT) << args[0] << " " << args[1];
  }
  EXPECT_FALSE(runLeftovers(root).empty()) << "the killed processes left their files";

  ASSERT_EQ(runHelper({"exit", "0"}).codeResult, 0u);
  EXPECT_EQ(runLeftovers(root), std::vector<std::string>{});
  for (const char *name : {"HALF", "HELD"}) expectNameFree(name);
  EXPECT_EQ(runLeftovers(root), std::vector<std::string>{});
}

// The trial: a process that makes and lets go of blocks and queues, killed at random
// moments (seeded) a few times.
TEST(RunFiles, AllocatorsKilledAtRandomMomentsLeaveNothing) {
  tvxtest::EmulatedRoot root;
  std::mt19937 rng(38);
  std::string program = proctest::helper();
  const char *argv[] = {program.c_str(), "alloc-loop", nullptr};
  for (int i = 0; i < 5; ++i) {
    RESULTCODES started{};
    ASSERT_EQ(TxExecPgm(nullptr, 0, EXEC_ASYNCRESULT, argv, nullptr, &started, argv[0]), NO_ERROR);
    PID pid = started.codeTerminate;
    std::this_thread::sleep_for(std::chrono::microseconds(3000 + rng() % 25000));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    RESULTCODES ended{};
    PID gone = 0;
    ASSERT_EQ(TxWaitChild(DCWA_PROCESS, DCWW_WAIT, &ended, &gone, pid), NO_ERROR);
    EXPECT_EQ(ended.codeTerminate, static_cast<ULONG>(TC_KILLPROCESS));
  }
  ASSERT_EQ(runHelper({"exit", "0"}).codeResult, 0u);
  EXPECT_EQ(runLeftovers(root), std::vector<std::string>{});
  for (int i = 0; i < 7; ++i) expectNameFree("LOOP" + std::to_string(i));
}

}  // namespace
