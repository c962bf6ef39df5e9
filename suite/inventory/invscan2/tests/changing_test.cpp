// A drive that changes while it is inventoried: directories that go away between the walk
// and their search, or while the walk goes on, and files another process holds.
//
// This executable puts its own TxFindFirst in front of the layer's, so a test can act
// right before a chosen search, where a real change would have to win a race.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/invscan.h"
#include "inventory/settings.h"
#include "tarvex/txfile.h"

namespace {

// Runs before each directory search with its pattern and attributes; a non-zero result is
// the search's answer instead of the layer's.
std::function<APIRET(const std::string &, ULONG)> g_beforeSearch;

}  // namespace

extern "C" APIRET TxFindFirst(PCSZ pattern, HDIR *phdir, ULONG attribute, PVOID buffer, ULONG cb, PULONG pcFound,
                              ULONG level) {
  using Real = APIRET (*)(PCSZ, HDIR *, ULONG, PVOID, ULONG, PULONG, ULONG);
  static Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "TxFindFirst"));
  if (g_beforeSearch)
    if (APIRET rc = g_beforeSearch(pattern ? pattern : "", attribute)) return rc;
  return real(pattern, phdir, attribute, buffer, cb, pcFound, level);
}

using namespace inv;
using namespace invtest;

namespace {

class ChangingDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    Settings().allFiles = true;
  }
  void TearDown() override {
    g_beforeSearch = nullptr;
    ResetSettings();
  }
  // The drive of every case: D:\A, D:\B (with D:\B\SUB\DEEP) and D:\C, a program in each.
  void makeDrive() {
    for (const char *p :
         {"D:\\A\\A.EXE", "D:\\B\\B.EXE", "D:\\B\\SUB\\S.EXE", "D:\\B\\SUB\\DEEP\\X.EXE", "D:\\C\\C.EXE"})
      place(root_, p, mz(64, 0));
  }
  // Before the search for `what` (the files or the subdirectories) of dir: `act`.
  void beforeSearchOf(const std::string &dir, bool files, std::function<APIRET()> act) {
    g_beforeSearch = [dir, files, act](const std::string &pattern, ULONG attributes) -> APIRET {
      bool forFiles = attributes == kFileMask;
      if (pattern != dir + "\\*.*" || forFiles != files) return NO_ERROR;
      return act();
    };
  }
  APIRET removeDir(const std::string &dir) {
    std::filesystem::remove_all(root_.host(dir));
    return NO_ERROR;
  }

  tvxtest::EmulatedRoot root_;
  CapturedConsole console_;
  FoundFiles found_;
};

TEST_F(ChangingDrive, DirectoryGoneBeforeItsFileSearchIsLoggedAndTheDriveGoesOn) {
  makeDrive();
  beforeSearchOf("D:\\B", true, [&] { return removeDir("D:\\B"); });
  EXPECT_EQ(ScanDrive(nullptr, found_.block(), "D:", 'D'), RC_OK);
  // The walk listed B's subdirectories before B went: they have gone with it.
  EXPECT_EQ(console_.out(),
            "INVSCAN2: directory gone, skipped: D:\\B\n"
            "INVSCAN2: directory gone, skipped: D:\\B\\SUB\n"
            "INVSCAN2: directory gone, skipped: D:\\B\\SUB\\DEEP\n");
  EXPECT_EQ(found_.paths(), (std::vector<std::string>{"D:\\A\\A.EXE", "D:\\C\\C.EXE"}));
}

TEST_F(ChangingDrive, SubdirectoryGoneWhileTheWalkGoesOnIsLeftOut) {
  makeDrive();
  beforeSearchOf("D:\\B\\SUB", false, [&] { return removeDir("D:\\B\\SUB"); });
  std::vector<std::string> list;
  ULONG count = 0;
  ASSERT_EQ(ListTree("D:", &count, &list), RC_OK);
  EXPECT_EQ(list, (std::vector<std::string>{"D:", "D:\\A", "D:\\B", "D:\\C"}));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(console_.out(), "INVSCAN2: directory gone, skipped: D:\\B\\SUB\n");

  // The same in a whole drive scan: the rest of the drive is inventoried.
  makeDrive();
  size_t before = console_.out().size();
  EXPECT_EQ(ScanDrive(nullptr, found_.block(), "D:", 'D'), RC_OK);
  EXPECT_EQ(console_.out().substr(before), "INVSCAN2: directory gone, skipped: D:\\B\\SUB\n");
  EXPECT_EQ(found_.paths(), (std::vector<std::string>{"D:\\A\\A.EXE", "D:\\B\\B.EXE", "D:\\C\\C.EXE"}));
}

TEST_F(ChangingDrive, OtherSearchErrorsEndTheDriveAsBefore) {
  struct Case {
    const char *dir;
    bool files;
    APIRET answer;
    int result;
    std::string log;
    std::vector<std::string> queued;
  } cases[] = {
      // A failed file search ends the drive with its code.
      {"D:\\B", true, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, "", {"D:\\A\\A.EXE"}},
      // A failed walk leaves the whole drive out.
      {"D:\\B\\SUB",
       false,
       ERROR_ACCESS_DENIED,
       RC_OK,
       "INVSCAN2: the drive D: cannot be accessed, ListTree RC= 5\n",
       {}},
      // The drive's root is never taken for a directory that went.
      {"D:", false, ERROR_PATH_NOT_FOUND, RC_OK, "INVSCAN2: the drive D: cannot be accessed, ListTree RC= 3\n", {}},
  };
  makeDrive();
  for (const Case &c : cases) {
    APIRET answer = c.answer;
    beforeSearchOf(c.dir, c.files, [answer] { return answer; });
    size_t before = console_.out().size();
    EXPECT_EQ(ScanDrive(nullptr, found_.block(), "D:", 'D'), c.result) << c.dir;
    EXPECT_EQ(console_.out().substr(before), c.log) << c.dir;
    EXPECT_EQ(found_.paths(), c.queued) << c.dir;
    found_.reset();
  }
}

TEST_F(ChangingDrive, FileThatCannotBeOpenedIsLoggedOnceAndKeepsItsResult) {
  place(root_, "D:\\A\\HELD.EXE", mz(64, 0));
  place(root_, "D:\\A\\OK.EXE", mz(64, 0));
  place(root_, "D:\\B\\LAST.EXE", mz(64, 0));
  // Another process holds the file and lets nobody read it.
  HFILE held = 0;
  ULONG action = 0;
  ASSERT_EQ(TxOpen("D:\\A\\HELD.EXE", &held, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                   OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE),
            static_cast<APIRET>(NO_ERROR));

  // Without a dictionary, and with one whose record makes the file worth a fingerprint.
  EXPECT_EQ(ScanDrive(nullptr, found_.block(), "D:", 'D'), RC_OK) << "the last file decides";
  EXPECT_EQ(console_.out(), "INVSCAN2: skipped, cannot be read: D:\\A\\HELD.EXE\n");
  EXPECT_EQ(found_.paths(), (std::vector<std::string>{"D:\\A\\OK.EXE", "D:\\B\\LAST.EXE"}));

  ResetSettings();
  Settings().compareName = true;
  SdbBlock *execs = nullptr;
  ASSERT_EQ(SdbNewBlock(&execs), RC_OK);
  SdbItem *item = nullptr;
  ASSERT_EQ(SdbAddData(execs, sizeof(ExeFingerprint), &item), RC_OK);
  auto *rec = static_cast<ExeFingerprint *>(item->data);
  std::memset(rec, 0, sizeof *rec);
  std::strncpy(rec->name, "HELD.EXE", sizeof rec->name - 1);
  std::string path = "D:\\A\\HELD.EXE";
  FileStamp stamp{packedDate(Stamp{}), packedTime(Stamp{})};
  size_t before = console_.out().size();
  EXPECT_EQ(MatchFile(path, 64, stamp, execs, found_.block()), RC_OPEN_FAILED);
  EXPECT_EQ(console_.out().substr(before), "INVSCAN2: skipped, cannot be read: D:\\A\\HELD.EXE\n");
  SdbFreeBlock(&execs);
  TxClose(held);
}

// The trial: directories made and removed at random moments (seeded) while the program
// inventories the drive. Everything that stays is reported, and the run ends as a good one.
TEST_F(ChangingDrive, ProgramOnADriveThatChangesReportsEverythingThatStays) {
  g_beforeSearch = nullptr;  // the child searches through the layer itself
  std::set<std::string> stable;
  for (int d = 0; d < 12; ++d)
    for (int f = 0; f < 4; ++f) {
      std::string path = "D:\\S" + std::to_string(d) + "\\SUB\\P" + std::to_string(f) + ".EXE";
      place(root_, path, mz(64, 0));
      stable.insert(path);
    }
  auto churnDir = [](int i) { return "D:\\CHURN" + std::to_string(i); };
  for (int i = 0; i < 6; ++i) place(root_, churnDir(i) + "\\IN\\DEEP\\X.EXE", mz(64, 0));

  for (unsigned seed : {1u, 2u, 3u}) {
    std::atomic<bool> stop{false};
    std::thread churn([&] {
      std::mt19937 rng(seed);
      while (!stop) {
        std::string dir = root_.host(churnDir(static_cast<int>(rng() % 6)));
        std::error_code ec;
        if (std::filesystem::exists(dir, ec)) {
          std::filesystem::remove_all(dir, ec);
        } else {
          std::filesystem::create_directories(dir + "/IN/DEEP", ec);
          std::filesystem::copy_file(root_.host("D:\\S0\\SUB\\P0.EXE"), dir + "/IN/DEEP/X.EXE", ec);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400));
      }
    });
    std::string out;
    int code = tvxtest::runThroughLayer("bin/invscan2", {"/ALL", "/R:C:\\REPORT.TXT"}, &out);
    stop = true;
    churn.join();
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("an error occurred"), std::string::npos) << out;
    EXPECT_EQ(out.find("cannot be accessed"), std::string::npos) << out;
    EXPECT_NE(out.find("INVSCAN2: Invscan performed successfully"), std::string::npos) << out;
    std::string report = root_.read("C:\\REPORT.TXT");
    for (const std::string &p : stable)
      EXPECT_NE(report.find("EXE Path: " + p + "\r\n"), std::string::npos) << "seed " << seed << ": " << p;
  }
}

}  // namespace
