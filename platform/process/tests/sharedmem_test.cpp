// Shared memory seen by a second process: named blocks, gettable blocks named by a 32-bit
// value, module data, the life of a block, and the tables of named blocks and mutexes that
// every process changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "proctest.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

using proctest::runHelper;
using proctest::runHelperCapture;

TEST(SharedMem, NamedBlockIsSeenAtTheSameAddressByAnotherProcess) {
  tvxtest::EmulatedRoot root;
  PVOID p = nullptr;
  ASSERT_EQ(TxAllocSharedMem(&p, "\\SHAREMEM\\TEST\\Mailbox", 100, PAG_READ | PAG_WRITE | PAG_COMMIT), NO_ERROR);
  ASSERT_NE(p, nullptr);
  EXPECT_LT(reinterpret_cast<uintptr_t>(p), 0x100000000ull) << "shared blocks lie below 4 GB";
  EXPECT_EQ(std::string(static_cast<char *>(p)), "") << "a new block is zero-filled";
  std::strcpy(static_cast<char *>(p), "from the parent");
  std::string out;
  RESULTCODES rc = runHelperCapture({"shm-swap", "\\sharemem\\test\\MAILBOX", "from the child"}, out);
  ASSERT_EQ(rc.codeTerminate, TC_EXIT);
  ASSERT_EQ(rc.codeResult, 0u);
  EXPECT_EQ(out, std::to_string(TxSharedMemValue(p)) + " from the parent\n");
  EXPECT_STREQ(static_cast<char *>(p), "from the child");
  ASSERT_EQ(TxFreeMem(p), NO_ERROR);
  // Nobody uses it any more: it is gone.
  PVOID q = nullptr;
  EXPECT_EQ(TxGetNamedSharedMem(&q, "\\SHAREMEM\\TEST\\MAILBOX", PAG_READ), ERROR_FILE_NOT_FOUND);
}

TEST(SharedMem, ExistenceTestAndNameRules) {
  tvxtest::EmulatedRoot root;
  EXPECT_EQ(runHelper({"shm-exists", "\\SHAREMEM\\TESTBLK"}).codeResult, static_cast<ULONG>(ERROR_FILE_NOT_FOUND));
  PVOID p = nullptr;
  ASSERT_EQ(TxAllocSharedMem(&p, "\\SHAREMEM\\TESTBLK", 16, PAG_READ | PAG_WRITE | PAG_COMMIT), NO_ERROR);
  EXPECT_EQ(runHelper({"shm-exists", "\\SHAREMEM\\TESTBLK"}).codeResult, 0u);
  PVOID q = nullptr;
  EXPECT_EQ(TxAllocSharedMem(&q, "\\sharemem\\testblk", 16, PAG_READ | PAG_WRITE), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(TxAllocSharedMem(&q, "\\QUEUES\\X", 16, PAG_READ | PAG_WRITE), ERROR_INVALID_NAME);
  EXPECT_EQ(TxAllocSharedMem(&q, nullptr, 16, PAG_READ | PAG_WRITE), ERROR_INVALID_PARAMETER)
      << "an unnamed block must be giveable or gettable";
  EXPECT_EQ(TxAllocSharedMem(&q, "\\SHAREMEM\\Z", 0, PAG_READ), ERROR_INVALID_PARAMETER);
  // Two uses in one process: the block stays until both are freed.
  ASSERT_EQ(TxGetNamedSharedMem(&q, "\\SHAREMEM\\TESTBLK", PAG_READ), NO_ERROR);
  EXPECT_EQ(q, p);
  ASSERT_EQ(TxFreeMem(p), NO_ERROR);
  static_cast<volatile char *>(q)[0];  // still mapped
  EXPECT_EQ(runHelper({"shm-exists", "\\SHAREMEM\\TESTBLK"}).codeResult, 0u);
  ASSERT_EQ(TxFreeMem(q), NO_ERROR);
  EXPECT_EQ(runHelper({"shm-exists", "\\SHAREMEM\\TESTBLK"}).codeResult, static_cast<ULONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(TxFreeMem(q), ERROR_INVALID_ADDRESS);
}

TEST(SharedMem, GettableBlockIsFoundByItsDecimalValueAndCheckedForSize) {
  tvxtest::EmulatedRoot root;
  PVOID p = nullptr;
  ASSERT_EQ(TxAllocSharedMem(&p, nullptr, 300, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GETTABLE), NO_ERROR);
  std::string value = std::to_string(TxSharedMemValue(p));
  ASSERT_EQ(runHelper({"gettable", value}).codeResult, 0u);
  EXPECT_EQ(*static_cast<ULONG *>(p), 4711u);
  EXPECT_STREQ(static_cast<char *>(p) + 4, "written by the child");
  // A value that names no block, one inside a block, and a block too small are refused.
  EXPECT_EQ(runHelper({"gettable", "12345"}).codeResult, static_cast<ULONG>(ERROR_INVALID_ADDRESS));
  EXPECT_EQ(runHelper({"gettable", std::to_string(TxSharedMemValue(p) + 8)}).codeResult,
            static_cast<ULONG>(ERROR_INVALID_ADDRESS));
  PVOID small = nullptr;
  ASSERT_EQ(TxAllocSharedMem(&small, nullptr, 100, PAG_READ | PAG_WRITE | OBJ_GETTABLE), NO_ERROR);
  EXPECT_EQ(runHelper({"gettable", std::to_string(TxSharedMemValue(small))}).codeResult,
            static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  // A giveable-only block cannot be got.
  PVOID given = nullptr;
  ASSERT_EQ(TxAllocSharedMem(&given, nullptr, 300, PAG_READ | PAG_WRITE | OBJ_GIVEABLE), NO_ERROR);
  EXPECT_EQ(runHelper({"gettable", std::to_string(TxSharedMemValue(given))}).codeResult,
            static_cast<ULONG>(ERROR_INVALID_ADDRESS));
  TxFreeMem(p);
  TxFreeMem(small);
  TxFreeMem(given);
}

TEST(SharedMem, ModuleDataIsZeroAtFirstAndSharedByEveryProcess) {
  tvxtest::EmulatedRoot root;
  PVOID p = nullptr;
  ASSERT_EQ(TxGetModuleSharedData("hotshared", 64, &p), NO_ERROR);
  auto *words = static_cast<ULONG *>(p);
  EXPECT_EQ(words[0], 0u);
  words[0] = 10;
  EXPECT_EQ(runHelper({"moddata", "HOTSHARED", "64"}).codeResult, 10u);
  EXPECT_EQ(runHelper({"moddata", "HotShared", "64"}).codeResult, 11u);
  EXPECT_EQ(words[0], 12u);
  PVOID again = nullptr;
  ASSERT_EQ(TxGetModuleSharedData("HOTSHARED", 64, &again), NO_ERROR);
  EXPECT_EQ(again, p) << "one block per process";
  EXPECT_EQ(TxGetModuleSharedData("HOTSHARED", 65, &again), ERROR_INVALID_PARAMETER);
  ASSERT_EQ(TxReleaseModuleSharedData("HOTSHARED"), NO_ERROR);
  // Nobody has it now: the next process starts from zero again.
  EXPECT_EQ(runHelper({"moddata", "HOTSHARED", "64"}).codeResult, 0u);
}

TEST(SharedMem, BlocksOfProcessesThatEndedAreLetGo) {
  tvxtest::EmulatedRoot root;
  // The child's module data lives only as long as the child.
  EXPECT_EQ(runHelper({"moddata", "LONELY", "16"}).codeResult, 0u);
  EXPECT_EQ(runHelper({"moddata", "LONELY", "16"}).codeResult, 0u);
}

TEST(SharedMem, QueryMemAnswersCommittedSizes) {
  tvxtest::EmulatedRoot root;
  PVOID p = nullptr;
  ASSERT_EQ(TxAllocMem(&p, 3 * 4096, PAG_READ | PAG_WRITE | PAG_COMMIT), NO_ERROR);
  ULONG cb = 0x100000, flags = 0;
  ASSERT_EQ(TxQueryMem(p, &cb, &flags), NO_ERROR);
  EXPECT_EQ(cb, 3u * 4096);
  EXPECT_TRUE(flags & PAG_COMMIT);
  EXPECT_TRUE(flags & PAG_BASE);
  cb = 100;
  ASSERT_EQ(TxQueryMem(static_cast<char *>(p) + 4096, &cb, &flags), NO_ERROR);
  EXPECT_EQ(cb, 100u) << "never more than asked";
  EXPECT_FALSE(flags & PAG_BASE);
  ASSERT_EQ(TxFreeMem(p), NO_ERROR);
  PVOID s = nullptr;
  ASSERT_EQ(TxAllocSharedMem(&s, "\\SHAREMEM\\Q", 5000, PAG_READ | PAG_WRITE), NO_ERROR);
  cb = 0x100000;
  ASSERT_EQ(TxQueryMem(s, &cb, &flags), NO_ERROR);
  EXPECT_EQ(cb, 8192u);
  EXPECT_TRUE(flags & PAG_SHARED);
  TxFreeMem(s);
}

// Processes that make and open named mutexes and named blocks at the same moments leave each
// other's entries alone: one process at a time changes the tables that all of them share.
TEST(SharedMem, ProcessesMakingAndOpeningAtOnceKeepEachOthersEntries) {
  tvxtest::EmulatedRoot root;
  const std::string h = proctest::helper();
  const std::vector<std::string> tags = {"A", "B", "C", "D", "E", "F"};
  for (const std::string &tag : tags) {
    const char *argv[] = {h.c_str(), "table-churn", tag.c_str(), "400", nullptr};
    RESULTCODES r{};
    ASSERT_EQ(TxExecPgm(nullptr, 0, EXEC_ASYNCRESULT, argv, nullptr, &r, nullptr), NO_ERROR);
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    RESULTCODES done{};
    PID ended = 0;
    ASSERT_EQ(TxWaitChild(DCWA_PROCESS, DCWW_WAIT, &done, &ended, 0), NO_ERROR);
    EXPECT_EQ(done.codeResult, 0u) << "process " << ended << " (10-12 a mutex's entry, 20-22 a block's)";
  }
}

}  // namespace
