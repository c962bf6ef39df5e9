// Files through handles and by name: open actions, read-only, sharing, copy, move,
// directories and stamps.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Checks file operations on an emulated drive: opening, reading, writing, seeking, sharing,
// copying, moving, replacing and deleting, plus directories and time stamps. Tests put files in
// place through the root helper, act on them through the Tx calls, then compare return codes and
// the contents left behind. Many paths are spelled in another case than the stored name, so
// lookups without regard to case are tested along the way. This constant is the open mode for
// tests that need full access without shutting others out.
const ULONG kRW = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;

// Each test gets its own fixture object and root, so the same file names can be used again from
// test to test.
class Files : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
};

// Runs each open action against a present or an absent file and checks the code, the reported
// action and the resulting size.
TEST_F(Files, OpenActions) {
  struct Case {
    bool exists;
    ULONG flags;
    APIRET rc;
    ULONG action;
  } cases[] = {
      {false, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS, NO_ERROR, FILE_CREATED},
      {false, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, ERROR_FILE_NOT_FOUND, 0},
      {true, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS, ERROR_OPEN_FAILED, 0},
      {true, OPEN_ACTION_OPEN_IF_EXISTS, NO_ERROR, FILE_EXISTED},
      {true, OPEN_ACTION_REPLACE_IF_EXISTS, NO_ERROR, FILE_TRUNCATED},
  };
  for (const auto &c : cases) {
    // Clears what the previous row left. The result is ignored because the file may not exist.
    TxDelete("C:\\f.bin");
    if (c.exists) root.write("C:\\f.bin", "old");
    HFILE hf = 0;
    ULONG action = 0;
    APIRET rc = TxOpen("C:\\F.BIN", &hf, &action, 0, FILE_NORMAL, c.flags, kRW);
    EXPECT_EQ(rc, c.rc) << c.flags << " exists " << c.exists;
    if (rc == NO_ERROR) {
      EXPECT_EQ(action, c.action);
      ULONG size = 0;
      // Seeking to the end reports the size: 3 for the untouched "old", 0 for a file just created
      // or truncated.
      TxSetFilePtr(hf, 0, FILE_END, &size);
      EXPECT_EQ(size, c.action == FILE_EXISTED ? 3u : 0u);
      EXPECT_EQ(TxClose(hf), NO_ERROR);
    }
  }
}

// Follows one file through writing, seeking and a short read, then checks that a closed or made-up
// handle is refused.
TEST_F(Files, ReadWriteSeekAndStaleHandles) {
  HFILE hf = 0;
  ULONG action = 0;
  ASSERT_EQ(TxOpen("C:\\data.bin", &hf, &action, 0, 0, OPEN_ACTION_CREATE_IF_NEW, kRW), NO_ERROR);
  ULONG n = 0;
  ASSERT_EQ(TxWrite(hf, "hello world", 11, &n), NO_ERROR);
  EXPECT_EQ(n, 11u);
  ULONG pos = 0;
  // Five bytes back from the end of 11 is position 6, where "world" starts.
  ASSERT_EQ(TxSetFilePtr(hf, -5, FILE_END, &pos), NO_ERROR);
  EXPECT_EQ(pos, 6u);
  char buf[16] = {};
  ASSERT_EQ(TxRead(hf, buf, sizeof buf, &n), NO_ERROR);
  EXPECT_EQ(n, 5u);  // a short read is visible to the caller
  EXPECT_EQ(std::string(buf, n), "world");
  // Position -1 lies before the start of the file, so the seek is refused.
  EXPECT_EQ(TxSetFilePtr(hf, -1, FILE_BEGIN, &pos), ERROR_NEGATIVE_SEEK);
  FILESTATUS3 fs{};
  ASSERT_EQ(TxQueryFileInfo(hf, FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  EXPECT_EQ(fs.cbFile, 11u);
  ASSERT_EQ(TxClose(hf), NO_ERROR);
  // hf still holds the old number after the close, which makes it a stale handle for this call and
  // the next.
  EXPECT_EQ(TxClose(hf), ERROR_INVALID_HANDLE);
  EXPECT_EQ(TxRead(hf, buf, 1, &n), ERROR_INVALID_HANDLE);
  EXPECT_EQ(TxWrite(12345, buf, 1, &n), ERROR_INVALID_HANDLE);

  ASSERT_EQ(TxOpen("C:\\data.bin", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                   OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE),
            NO_ERROR);
  // The file itself is writable; the access mode of this handle is what forbids the write.
  EXPECT_EQ(TxWrite(hf, "x", 1, &n), ERROR_ACCESS_DENIED);
  TxClose(hf);
}

// Tries the ways to change a read-only file: opening for writing, replacing on open, deleting,
// stream modes and copying over it.
TEST_F(Files, ReadOnlyIsEnforced) {
  root.write("C:\\ro.txt", "keep");
  FILESTATUS3 fs{};
  ASSERT_EQ(TxQueryPathInfo("C:\\ro.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  std::memset(&fs.fdateLastWrite, 0, sizeof fs.fdateLastWrite);
  std::memset(&fs.ftimeLastWrite, 0, sizeof fs.ftimeLastWrite);
  fs.attrFile = FILE_READONLY;
  ASSERT_EQ(TxSetPathInfo("C:\\ro.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);

  HFILE hf = 0;
  ULONG action = 0;
  EXPECT_EQ(TxOpen("C:\\ro.txt", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, kRW), ERROR_ACCESS_DENIED);
  EXPECT_EQ(TxOpen("C:\\ro.txt", &hf, &action, 0, 0, OPEN_ACTION_REPLACE_IF_EXISTS, kRW), ERROR_ACCESS_DENIED);
  EXPECT_EQ(TxDelete("C:\\ro.txt"), ERROR_ACCESS_DENIED);
  // Cleared first, so that the EACCES checked below must come from this TxFopen call.
  errno = 0;
  EXPECT_EQ(TxFopen("C:\\ro.txt", "w"), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(TxFopen("C:\\ro.txt", "a"), nullptr);
  root.write("C:\\src.txt", "new");
  EXPECT_EQ(TxCopy("C:\\src.txt", "C:\\ro.txt", DCPY_EXISTING), ERROR_ACCESS_DENIED);
  // A refused call could still have truncated the file first; the old text shows that none did.
  EXPECT_EQ(root.read("C:\\ro.txt"), "keep");
  FILE *f = TxFopen("C:\\ro.txt", "r");  // reading is fine
  ASSERT_NE(f, nullptr);
  fclose(f);

  fs.attrFile = FILE_NORMAL;
  ASSERT_EQ(TxSetPathInfo("C:\\ro.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  // The same delete that failed above succeeds once the attribute is cleared, so the attribute
  // alone was the obstacle.
  EXPECT_EQ(TxDelete("C:\\ro.txt"), NO_ERROR);
}

// Sharing is checked between handles and streams in both directions: whichever opens first limits
// what the later one may do.
TEST_F(Files, SharingModes) {
  root.write("C:\\log.txt", "");
  HFILE held = 0, other = 0;
  ULONG action = 0;
  ASSERT_EQ(TxOpen("C:\\log.txt", &held, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                   OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE),
            NO_ERROR);
  // The newcomer denies nothing and only wants to read, yet the first handle's deny mode decides.
  EXPECT_EQ(TxOpen("C:\\log.txt", &other, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                   OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE),
            ERROR_SHARING_VIOLATION);
  EXPECT_EQ(TxFopen("C:\\log.txt", "a"), nullptr);  // a concurrent writer is refused
  TxClose(held);
  FILE *f = TxFopen("C:\\log.txt", "a");
  ASSERT_NE(f, nullptr);
  // A reader that denies writing keeps writers out but lets readers in.
  ASSERT_EQ(TxOpen("C:\\log.txt", &other, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                   OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE),
            ERROR_SHARING_VIOLATION);
  // The append stream is the writer that the refused open ran into. Once it is closed, the same
  // open goes through.
  fclose(f);
  ASSERT_EQ(TxOpen("C:\\log.txt", &other, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                   OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE),
            NO_ERROR);
  FILE *r = TxFopen("C:\\log.txt", "r");
  EXPECT_NE(r, nullptr);
  if (r) fclose(r);
  // Reading was allowed beside this handle, but mode "w" needs the write access that it denies.
  EXPECT_EQ(TxFopen("C:\\log.txt", "w"), nullptr);
  TxClose(other);
}

// Steps build on each other: b.txt takes over the text of a.txt, which then moves to c.txt and
// finally to C.TXT.
TEST_F(Files, CopyMoveDelete) {
  root.write("C:\\a.txt", "alpha");
  root.write("C:\\b.txt", "beta");
  root.drive('D');
  EXPECT_EQ(TxCopy("C:\\a.txt", "C:\\b.txt", 0), ERROR_ACCESS_DENIED);  // no replace
  // The refused copy must leave the target's text alone.
  EXPECT_EQ(root.read("C:\\b.txt"), "beta");
  EXPECT_EQ(TxCopy("C:\\A.TXT", "C:\\b.txt", DCPY_EXISTING), NO_ERROR);
  EXPECT_EQ(root.read("C:\\b.txt"), "alpha");
  EXPECT_EQ(TxCopy("C:\\missing", "C:\\c.txt", 0), ERROR_FILE_NOT_FOUND);

  // A move does not cross drives; the file stays on C: and is used again in the next steps.
  EXPECT_EQ(TxMove("C:\\a.txt", "D:\\a.txt"), ERROR_NOT_SAME_DEVICE);
  EXPECT_EQ(TxMove("C:\\a.txt", "C:\\b.txt"), ERROR_ACCESS_DENIED);  // target exists
  EXPECT_EQ(TxMove("C:\\a.txt", "C:\\c.txt"), NO_ERROR);
  EXPECT_FALSE(root.exists("C:\\a.txt"));
  // The new name matches the file itself without regard to case, and that must not count as an
  // existing target.
  EXPECT_EQ(TxMove("C:\\c.txt", "C:\\C.TXT"), NO_ERROR);  // a change of case only
  EXPECT_TRUE(root.exists("C:\\C.TXT"));

  EXPECT_EQ(TxDelete("C:\\C.TXT"), NO_ERROR);
  EXPECT_EQ(TxDelete("C:\\C.TXT"), ERROR_FILE_NOT_FOUND);
}

// Unlike TxMove, which refuses an existing target, this call overwrites one; it also works when
// there is none.
TEST_F(Files, ReplaceFilePutsANewFileInPlace) {
  root.write("C:\\Data.txt", "old");
  root.write("C:\\new.tmp", "new");
  root.drive('D');
  root.write("D:\\other.tmp", "x");
  EXPECT_EQ(TxReplaceFile("C:\\NEW.TMP", "C:\\DATA.TXT"), NO_ERROR);
  EXPECT_EQ(root.read("C:\\Data.txt"), "new");  // the stored name stays
  // The source is moved rather than copied, so its old name is gone.
  EXPECT_FALSE(root.exists("C:\\new.tmp"));
  root.write("C:\\n2.tmp", "fresh");
  EXPECT_EQ(TxReplaceFile("C:\\n2.tmp", "C:\\absent.txt"), NO_ERROR);  // no target yet
  EXPECT_EQ(root.read("C:\\absent.txt"), "fresh");
  EXPECT_EQ(TxReplaceFile("D:\\other.tmp", "C:\\Data.txt"), ERROR_NOT_SAME_DEVICE);
  EXPECT_EQ(TxReplaceFile("C:\\missing.tmp", "C:\\Data.txt"), ERROR_FILE_NOT_FOUND);
  root.write("C:\\n3.tmp", "x");
  // The target is a directory, which a file cannot replace. The source is used again below, so the
  // refusal must leave it in place.
  EXPECT_EQ(TxReplaceFile("C:\\n3.tmp", "C:\\TVX"), ERROR_ACCESS_DENIED);
  FILESTATUS3 fs{};
  fs.attrFile = FILE_READONLY;
  ASSERT_EQ(TxSetPathInfo("C:\\Data.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  // A read-only target is protected here too, and the check below confirms that its text is
  // unchanged.
  EXPECT_EQ(TxReplaceFile("C:\\n3.tmp", "C:\\Data.txt"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(root.read("C:\\Data.txt"), "new");
}

// Covers creating and removing directories, with names that differ in case from the stored one.
TEST_F(Files, Directories) {
  EXPECT_EQ(TxCreateDir("C:\\New"), NO_ERROR);
  EXPECT_EQ(TxCreateDir("C:\\NEW"), ERROR_ACCESS_DENIED);       // exists, another case
  EXPECT_EQ(TxCreateDir("C:\\none\\x"), ERROR_PATH_NOT_FOUND);  // no parent
  root.write("C:\\New\\f", "");
  // The file just written blocks the removal; it works below once that file is deleted.
  EXPECT_EQ(TxDeleteDir("C:\\new"), ERROR_ACCESS_DENIED);  // not empty
  EXPECT_EQ(TxDelete("C:\\new"), ERROR_ACCESS_DENIED);     // a directory
  EXPECT_EQ(TxDelete("C:\\new\\F"), NO_ERROR);
  EXPECT_EQ(TxDeleteDir("C:\\new"), NO_ERROR);
  // A missing directory gives a path error, where TxDelete on a missing file gives a file error.
  EXPECT_EQ(TxDeleteDir("C:\\new"), ERROR_PATH_NOT_FOUND);
}

// Sets a stamp and reads it back field by field. Years count from 1980, so 15 means 1995, and
// seconds are kept in steps of two, so 3 means 6 seconds.
TEST_F(Files, LastWriteStampIsPacked) {
  root.write("C:\\s.txt", "x");
  FILESTATUS3 fs{};
  ASSERT_EQ(TxQueryPathInfo("C:\\s.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  fs.fdateLastWrite.year = 15;  // 1995
  fs.fdateLastWrite.month = 3;
  fs.fdateLastWrite.day = 17;
  fs.ftimeLastWrite.hours = 9;
  fs.ftimeLastWrite.minutes = 5;
  fs.ftimeLastWrite.twosecs = 3;  // 6 seconds
  ASSERT_EQ(TxSetPathInfo("C:\\s.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  FILESTATUS3 back{};
  ASSERT_EQ(TxQueryPathInfo("C:\\S.TXT", FIL_STANDARD, &back, sizeof back), NO_ERROR);
  EXPECT_EQ(back.fdateLastWrite.year, 15u);
  EXPECT_EQ(back.fdateLastWrite.month, 3u);
  EXPECT_EQ(back.fdateLastWrite.day, 17u);
  EXPECT_EQ(back.ftimeLastWrite.hours, 9u);
  EXPECT_EQ(back.ftimeLastWrite.minutes, 5u);
  EXPECT_EQ(back.ftimeLastWrite.twosecs, 3u);
  // Setting the stamp leaves the one byte of content as it was.
  EXPECT_EQ(back.cbFile, 1u);
  EXPECT_EQ(TxQueryPathInfo("C:\\none", FIL_STANDARD, &back, sizeof back), ERROR_FILE_NOT_FOUND);
}

}  // namespace
