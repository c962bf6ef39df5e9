// Path resolution: drives, current directories, case, Z:, limits.
#include <gtest/gtest.h>

#include <string>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

std::string full(const char *path, APIRET *rcOut = nullptr) {
  char buf[CCHMAXPATH + 8] = {};
  APIRET rc = TxQueryPathName(path, buf, sizeof buf);
  if (rcOut) *rcOut = rc;
  return rc ? std::string() : std::string(buf);
}

class Paths : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root{"drive.E = notready\n"};
  void SetUp() override {
    root.write("C:\\Dir\\Sub\\File.TXT", "x");
    root.write("D:\\Data\\Keep.dat", "y");
  }
};

TEST_F(Paths, ResolvesAgainstDrivesAndCurrentDirectories) {
  ASSERT_EQ(TxSetCurrentDir("C:\\dir"), NO_ERROR);
  ASSERT_EQ(TxSetCurrentDir("D:\\DATA"), NO_ERROR);
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"C:\\DIR\\SUB\\FILE.TXT", "C:\\Dir\\Sub\\File.TXT"},  // stored case kept
      {"sub\\file.txt", "C:\\Dir\\Sub\\File.TXT"},           // relative to C:'s directory
      {"\\dir", "C:\\Dir"},                                  // root of the current drive
      {"..\\DIR\\.\\sub", "C:\\Dir\\Sub"},
      {"..\\..\\..", "C:\\"},                      // never above the root
      {"D:keep.DAT", "D:\\Data\\Keep.dat"},        // D:'s own current directory
      {"d:\\data\\new.txt", "D:\\Data\\new.txt"},  // missing last component: as given
      {"C:/Dir/Sub", "C:\\Dir\\Sub"},              // forward slashes
      {"/", "Z:\\"},                               // host paths are Z:
      {"/etc/hostname", "Z:\\etc\\hostname"},
  };
  for (const auto &c : cases) EXPECT_EQ(full(c.in), c.out) << c.in;
}

TEST_F(Paths, Errors) {
  std::string longName(300, 'a');
  std::string tooLong = "C:\\" + std::string(128, 'b') + "\\" + std::string(128, 'c');   // 260 characters
  std::string justFits = "C:\\" + std::string(128, 'b') + "\\" + std::string(127, 'c');  // 259 characters
  struct Case {
    std::string in;
    APIRET rc;
  } cases[] = {
      {"Q:\\x", ERROR_INVALID_DRIVE},
      {"E:\\x", ERROR_NOT_READY},
      {"C:\\nope\\x", ERROR_PATH_NOT_FOUND},
      {"C:\\Dir\\Sub\\File.TXT\\x", ERROR_PATH_NOT_FOUND},  // a file used as a directory
      {tooLong, ERROR_FILENAME_EXCED_RANGE},
      {"C:\\" + std::string(256, 'd'), ERROR_FILENAME_EXCED_RANGE},  // one name over 255
      {"C:\\" + longName, ERROR_FILENAME_EXCED_RANGE},
      {"C:\\a|b", ERROR_INVALID_NAME},
      {"\\\\server\\share\\x", ERROR_PATH_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto &c : cases) {
    APIRET rc = 0;
    full(c.in.c_str(), &rc);
    EXPECT_EQ(rc, c.rc) << c.in;
  }
  root.write("C:\\" + std::string(128, 'b') + "\\x", "");
  APIRET rc = 1;
  full(justFits.c_str(), &rc);
  EXPECT_EQ(rc, NO_ERROR);

  // A buffer as long as the path leaves no room for its NUL: refused, nothing written
  // past it. One byte more holds it.
  const std::string path = "C:\\Dir\\Sub\\File.TXT";
  const ULONG len = static_cast<ULONG>(path.size());
  std::string buf(len + 8, '#');
  EXPECT_EQ(TxQueryPathName(path.c_str(), buf.data(), len), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(buf.substr(len), std::string(8, '#'));
  EXPECT_EQ(TxQueryPathName(path.c_str(), buf.data(), len + 1), NO_ERROR);
  EXPECT_EQ(buf.substr(0, len + 2), path + std::string("\0#", 2));
}

TEST_F(Paths, CurrentDriveAndDirectory) {
  ULONG drive = 0, map = 0;
  ASSERT_EQ(TxQueryCurrentDisk(&drive, &map), NO_ERROR);
  EXPECT_EQ(drive, 3u);  // the test starts in drive C:
  EXPECT_EQ(TxSetDefaultDisk(0), ERROR_INVALID_DRIVE);
  EXPECT_EQ(TxSetDefaultDisk(27), ERROR_INVALID_DRIVE);
  EXPECT_EQ(TxSetDefaultDisk(17), ERROR_INVALID_DRIVE);  // Q: missing
  EXPECT_EQ(TxSetDefaultDisk(5), ERROR_NOT_READY);       // E: not ready
  ASSERT_EQ(TxSetCurrentDir("D:\\Data"), NO_ERROR);
  ASSERT_EQ(TxQueryCurrentDisk(&drive, nullptr), NO_ERROR);
  EXPECT_EQ(drive, 3u);  // changing D:'s directory leaves the current drive alone
  ASSERT_EQ(TxSetDefaultDisk(4), NO_ERROR);
  EXPECT_EQ(full("keep.dat"), "D:\\Data\\Keep.dat");

  char buf[CCHMAXPATH];
  ULONG cb = sizeof buf;
  ASSERT_EQ(TxQueryCurrentDir(0, buf, &cb), NO_ERROR);
  EXPECT_STREQ(buf, "Data");
  cb = sizeof buf;
  ASSERT_EQ(TxQueryCurrentDir(3, buf, &cb), NO_ERROR);
  EXPECT_STREQ(buf, "");
  cb = 3;
  EXPECT_EQ(TxQueryCurrentDir(0, buf, &cb), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(cb, 5u);
  EXPECT_EQ(TxSetCurrentDir("D:\\Data\\Keep.dat"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(TxSetCurrentDir("C:\\missing"), ERROR_PATH_NOT_FOUND);
}

}  // namespace
