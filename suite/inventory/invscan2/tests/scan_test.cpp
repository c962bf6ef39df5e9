// Local drives, the directory walk, the directory searches and the choice of candidates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/invscan.h"
#include "inventory/settings.h"
#include "tarvex/txfile.h"

using namespace inv;
using namespace invtest;

namespace {

// Runs the scan on emulated drives. The reset before and after each test keeps settings such as
// allFiles from leaking into the next one.
class Scan : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }

  // These lines only say how A:, E: and N: behave; tests still create the drives they need with
  // drive() or by placing files.
  tvxtest::EmulatedRoot root_{"drive.A = notready\ndrive.E = attachfails\ndrive.N = remote\n"};
  CapturedConsole console_;
  FoundFiles found_;
};

TEST_F(Scan, OnlyLocalDrivesThatCanBeEntered) {
  root_.drive('d');
  root_.drive('e');
  root_.drive('n');
  placeDir(root_, "D:\\SUB");
  // Leaves D: in a subdirectory, so that the check below can tell whether the query moved it to
  // the root.
  ASSERT_EQ(TxSetCurrentDir("D:\\SUB"), NO_ERROR);
  ULONG mask = 0;
  ASSERT_EQ(QueryLocalDrives(&mask), RC_OK);
  // A: not ready, N: remote and Z: (the host) are left out; E: stays although its attach
  // question fails.
  EXPECT_EQ(mask, (1u << 2) | (1u << 3) | (1u << 4));
  char dir[CCHMAXPATH];
  ULONG cb = sizeof dir;
  // Drive numbers count from 1, unlike the mask bits, so 4 is D:.
  ASSERT_EQ(TxQueryCurrentDir(4, dir, &cb), NO_ERROR);
  EXPECT_STREQ(dir, "") << "the drive's root stays current";
  EXPECT_EQ(console_.out(), "") << "dropped drives make no message";
}

// Names sort without regard to case, so a1 comes before A2 and b after ARC, and each directory is
// followed by its whole subtree. INNER has no attribute of its own but is lost with its hidden
// parent.
TEST_F(Scan, WalkIsDepthFirstAndSkipsHiddenSystemReadOnlyAndDotDirectories) {
  placeDir(root_, "D:\\b\\B1");
  placeDir(root_, "D:\\A\\A2");
  placeDir(root_, "D:\\A\\a1\\deep");
  placeDir(root_, "D:\\ARC", FILE_ARCHIVED);
  placeDir(root_, "D:\\.cache\\x");
  placeDir(root_, "D:\\HID", FILE_HIDDEN);
  placeDir(root_, "D:\\HID\\INNER");
  placeDir(root_, "D:\\SYS", FILE_SYSTEM);
  placeDir(root_, "D:\\RO", FILE_READONLY);
  // A trailing backslash on the start makes no difference: the list begins with a bare D: either
  // way.
  for (const char *start : {"D:", "D:\\"}) {
    std::vector<std::string> list;
    ULONG count = 0;
    ASSERT_EQ(ListTree(start, &count, &list), RC_OK);
    EXPECT_EQ(list, (std::vector<std::string>{"D:", "D:\\A", "D:\\A\\a1", "D:\\A\\a1\\deep", "D:\\A\\A2", "D:\\ARC",
                                              "D:\\b", "D:\\b\\B1"}));
    EXPECT_EQ(count, list.size());
  }
}

TEST_F(Scan, WalkOfAMissingDriveFailsWithAnEmptyList) {
  // The list and count start with leftovers to show that a failed walk clears them too.
  std::vector<std::string> list{"left over"};
  ULONG count = 7;
  EXPECT_EQ(ListTree("Q:", &count, &list), static_cast<int>(ERROR_INVALID_DRIVE));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(count, 0u);
}

// The three-digit numbers make name order equal to number order, so index 200 must be F200.TXT if
// no entry was lost or repeated on the way.
TEST_F(Scan, SearchesTakeEveryEntryAcrossSeveralCalls) {
  for (int i = 0; i < 450; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "D:\\MANY\\F%03d.TXT", i);
    root_.write(name, "x");
  }
  placeDir(root_, "D:\\EMPTY");
  std::vector<FileEntry> list;
  ULONG count = 0;
  ASSERT_EQ(FindEntries(kFileMask, "D:\\MANY\\*.*", &count, &list), RC_OK);
  ASSERT_EQ(count, 450u);
  EXPECT_EQ(list.front().name, "F000.TXT");
  EXPECT_EQ(list.back().name, "F449.TXT");
  EXPECT_EQ(list[200].name, "F200.TXT");
  EXPECT_EQ(list[0].size, 1u);
  list.clear();
  // A search that finds nothing is a success with a count of 0.
  EXPECT_EQ(FindEntries(kFileMask, "D:\\EMPTY\\*.*", &count, &list), RC_OK);
  EXPECT_EQ(count, 0u);
}

// Every file has the same contents, so the name alone decides. SETUP.EXE.OLD and A.COMMAND pass
// although .EXE and .COM do not end them; PROG.EXX does not.
TEST_F(Scan, CandidatesByNameWithHiddenSystemAndReadOnlyFiles) {
  std::string exe = mz(120, 0);
  place(root_, "D:\\Tools\\SETUP.EXE.OLD", exe);
  place(root_, "D:\\Tools\\A.COMMAND", exe);
  place(root_, "D:\\Tools\\PROG.EXX", exe);
  place(root_, "D:\\Tools\\lib.dll", exe);
  place(root_, "D:\\Tools\\README.TXT", exe);
  place(root_, "D:\\Tools\\hidden.exe", exe, Stamp{}, FILE_HIDDEN);
  place(root_, "D:\\Tools\\SYS.COM", exe, Stamp{}, FILE_SYSTEM);
  place(root_, "D:\\Tools\\RO.EXE", exe, Stamp{}, FILE_READONLY | FILE_ARCHIVED);
  placeDir(root_, "D:\\Secret", FILE_HIDDEN);
  place(root_, "D:\\Secret\\IN.EXE", exe);
  Settings().allFiles = true;
  EXPECT_EQ(ScanDrive(nullptr, found_.block(), "D:", 'D'), RC_OK);
  // Hidden, system and read-only files are taken, but IN.EXE is not, because its directory is
  // hidden. File names come back in capitals while the directory keeps its case.
  EXPECT_EQ(found_.paths(),
            (std::vector<std::string>{"D:\\Tools\\A.COMMAND", "D:\\Tools\\HIDDEN.EXE", "D:\\Tools\\LIB.DLL",
                                      "D:\\Tools\\RO.EXE", "D:\\Tools\\SETUP.EXE.OLD", "D:\\Tools\\SYS.COM"}));
}

// A bad file does not stop the drive, and a later good one replaces its result. Each case gets a
// drive of its own, F: then G:, while found_ collects from both.
TEST_F(Scan, DriveResultIsTheLastFilesResult) {
  struct Case {
    const char *first;
    const char *last;
    int result;
  } cases[] = {{"A_BAD.EXE", "Z_GOOD.EXE", RC_OK}, {"A_GOOD.EXE", "Z_BAD.EXE", RC_NOT_EXECUTABLE}};
  char drive = 'F';
  for (const Case &c : cases) {
    std::string d(1, drive);
    std::string bad = std::string(c.first).find("BAD") != std::string::npos ? c.first : c.last;
    std::string good = bad == c.first ? c.last : c.first;
    place(root_, d + ":\\" + bad, headerless(64));
    place(root_, d + ":\\" + good, mz(64, 0));
    EXPECT_EQ(ScanDrive(nullptr, found_.block(), (d + ":").c_str(), drive), c.result) << c.first;
    ++drive;
  }
  // The good file is listed in both cases, whatever ScanDrive returned; the headerless one never
  // is.
  EXPECT_EQ(found_.paths(), (std::vector<std::string>{"F:\\Z_GOOD.EXE", "G:\\A_GOOD.EXE"}));
}

// The walk's error 15 goes to the log only, and ScanDrive itself still returns RC_OK.
TEST_F(Scan, UnreadableDriveIsLoggedAndSkipped) {
  EXPECT_EQ(ScanDrive(nullptr, found_.block(), "Q:", 'Q'), RC_OK);
  EXPECT_EQ(console_.out(), "INVSCAN2: the drive Q: cannot be accessed, ListTree RC= 15\n");
}

TEST_F(Scan, OverlongPathsAreSkippedAndLoggedAndTheDriveGoesOn) {
  // Built on the host: the platform itself refuses to make such paths.
  std::string deep = "D:";
  while (deep.size() < 240) deep += "\\" + std::string(30, 'd');
  // The loop stops at 2 + 8 * 31 = 250 characters. This directory has 281 and the long file below
  // 295, both over the limit, while OK.EXE fits with 257.
  std::string tooDeep = deep + "\\" + std::string(30, 'x');
  std::filesystem::create_directories(root_.host(tooDeep));
  root_.write(tooDeep + "\\IN.EXE", mz(64, 0));
  std::string longFile = deep + "\\" + std::string(40, 'L') + ".EXE";
  root_.write(longFile, mz(64, 0));
  place(root_, deep + "\\OK.EXE", mz(64, 0));
  place(root_, "D:\\Z.EXE", mz(64, 0));
  ASSERT_LE(deep.size() + 4, 259u);

  EXPECT_EQ(ScanDrive(nullptr, found_.block(), "D:", 'D'), RC_OK);
  // The directory is logged once, and IN.EXE inside it gets no message of its own.
  EXPECT_EQ(console_.out(), "INVSCAN2: path too long, skipped: " + tooDeep +
                                "\n"
                                "INVSCAN2: path too long, skipped: " +
                                longFile + "\n");
  // The drive's root comes first in the walk.
  EXPECT_EQ(found_.paths(), (std::vector<std::string>{"D:\\Z.EXE", deep + "\\OK.EXE"}));
}

}  // namespace
