// Memory running out inside the database service and the scan: 5004, nothing leaked.
// This executable replaces the global allocation functions so a test can make them fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/fingerprint.h"
#include "inventory/invscan.h"
#include "inventory/service.h"
#include "inventory/settings.h"

namespace {
// One flag decides whether operator new works in this executable, and NoMemory raises it for the
// length of a scope. Each test prepares its blocks and streams first, makes a single call inside
// such a scope, and checks the return code and what is left behind once allocation works again.
// Only new is affected: malloc and strdup go on working while the flag is up.
std::atomic<bool> g_failNew{false};
}

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t n) {
  if (g_failNew.load()) throw std::bad_alloc();
  // malloc may return null for 0 bytes, which would look like a failure, so at least one byte is
  // requested.
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

using namespace inv;
using namespace invtest;

namespace {

// Allocations fail while it lives.
struct NoMemory {
  NoMemory() { g_failNew = true; }
  // Lowering the flag on scope exit lets the checks that follow allocate again. Scopes must not be
  // nested, since the inner one would end the failure for the outer one too.
  ~NoMemory() { g_failNew = false; }
};

class Memory : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override {
    // The report streams belong to MemoryStream objects local to a test body and are gone by now,
    // so the pointers are dropped before ResetSettings can use them.
    Settings().report = Settings().newDict = nullptr;
    ResetSettings();
    // A dictionary that was loaded would otherwise carry over into the next test.
    ReleaseDictionary();
  }
  tvxtest::EmulatedRoot root_;
  CapturedConsole console_;
};

TEST_F(Memory, DictionaryRequest) {
  Settings().dict = readText("V|P|1|E.EXE| |COM| |\n");
  SdbBlock *req = nullptr, *resp = nullptr;
  SdbNewBlock(&req);
  SdbAddTextParam(req, SDB_PARAM_FUNCTION, "SDB_GETEXECS");
  int rc;
  {
    NoMemory none;
    rc = SdbCall(nullptr, req, &resp);
  }
  EXPECT_EQ(rc, RC_NO_MEMORY);
  // After the failure no response block exists, no record stays loaded, and the settings no longer
  // hold the dictionary stream.
  EXPECT_EQ(resp, nullptr);
  EXPECT_EQ(DictionarySize(), 0u);
  EXPECT_EQ(Settings().dict, nullptr);
  SdbFreeBlock(&req);
}

TEST_F(Memory, ReportRequestWhileFoundFilesAreAttached) {
  Settings().compareName = true;
  Settings().dict = readText("V|P|1|E.EXE| |COM| |\n");
  SdbBlock *req = nullptr, *resp = nullptr;
  SdbNewBlock(&req);
  SdbAddTextParam(req, SDB_PARAM_FUNCTION, "SDB_GETEXECS");
  // This first request must succeed, so that the failing one later starts with a loaded
  // dictionary.
  ASSERT_EQ(SdbCall(nullptr, req, &resp), RC_OK);
  SdbFreeBlock(&req);
  SdbFreeBlock(&resp);

  SdbBlock *found = nullptr;
  SdbNewBlock(&found);
  SdbItem *item = nullptr;
  SdbAddData(found, sizeof(FoundFile), &item);
  item->code = SDB_DATA_FOUNDFILE;
  auto *ff = static_cast<FoundFile *>(item->data);
  std::strcpy(ff->entry, "0");
  // The path has to come from malloc, here through strdup, because its owner releases it with
  // free.
  ff->path = strdup("C:\\A\\E.EXE");
  SdbAddTextParam(found, SDB_PARAM_FUNCTION, "SDB_ADDINSTALLPROD");
  MemoryStream report, newDict;
  Settings().report = report.file();
  Settings().newDict = newDict.file();
  int rc;
  {
    NoMemory none;
    rc = SdbCall(nullptr, found, nullptr);
  }
  EXPECT_EQ(rc, RC_NO_MEMORY);
  // Even a failed call takes over the path and clears the pointer, so the caller frees only the
  // block.
  EXPECT_TRUE(static_cast<FoundFile *>(found->firstData->data)->path == nullptr);
  EXPECT_EQ(DictionarySize(), 0u);
  SdbFreeBlock(&found);
}

TEST_F(Memory, DirectoryListThatCannotGrowSkipsTheDrive) {
  place(root_, "D:\\A\\ONE.EXE", mz(100, 0));
  SdbBlock *found = nullptr;
  SdbNewBlock(&found);
  Settings().allFiles = true;
  int rc;
  {
    NoMemory none;
    rc = ScanDrive(nullptr, found, "D:", 'D');
  }
  // Running out of memory while listing a drive is not an error of the scan: it prints a message
  // with -8, queues nothing and returns RC_OK.
  EXPECT_EQ(rc, RC_OK);
  EXPECT_EQ(console_.out(), "INVSCAN2: the drive D: cannot be accessed, ListTree RC= -8\n");
  EXPECT_EQ(found->firstData, nullptr);
  SdbFreeBlock(&found);
}

}  // namespace
