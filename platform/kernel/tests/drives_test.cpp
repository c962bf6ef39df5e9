// Drive map and file-system attach answers from tarvex.conf.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Checks how drive letters are reported under different configurations, and how system values and
// environment names draw on the same configuration. The drive tests set up a root, create drive
// directories in it and compare the answers of TxQueryFSAttach, whose cb argument carries the
// buffer size in and must be set again before each call. Two of them change the files under a
// running layer and expect the very next call to notice. The last two tests cover TxQuerySysInfo
// and TxScanEnv.
TEST(Drives, MapAndAttachAnswers) {
  tvxtest::EmulatedRoot root(
      "drive.A = notready\n"
      "drive.F = remote\n"
      "drive.G = attachfails\n"
      "drive.H = local\n");  // configured, but no directory: missing
  root.drive('D');
  root.drive('F');
  root.drive('G');
  ULONG drive = 0, map = 0;
  ASSERT_EQ(TxQueryCurrentDisk(&drive, &map), NO_ERROR);
  // One bit per letter from A = bit 0: A, C, D, F, G and Z. A counts although it is not ready,
  // while H is configured but has no directory and stays out.
  ULONG expected = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 6) | (1u << 25);
  EXPECT_EQ(map, expected);

  // The letters cover each kind of answer, including a lower-case one and Q, which is neither
  // configured nor created.
  struct Case {
    const char *dev;
    APIRET rc;
    USHORT type;
  } cases[] = {
      {"C:", NO_ERROR, FSAT_LOCALDRV},  {"d:", NO_ERROR, FSAT_LOCALDRV}, {"F:", NO_ERROR, FSAT_REMOTEDRV},
      {"Z:", NO_ERROR, FSAT_REMOTEDRV}, {"A:", ERROR_NOT_READY, 0},      {"G:", ERROR_GEN_FAILURE, 0},
      {"H:", ERROR_INVALID_DRIVE, 0},   {"Q:", ERROR_INVALID_DRIVE, 0},
  };
  for (const auto &c : cases) {
    // Aligned because the bytes are read through an FSQBUFFER2 pointer.
    alignas(4) char buf[200];
    ULONG cb = sizeof buf;
    APIRET rc = TxQueryFSAttach(c.dev, 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb);
    EXPECT_EQ(rc, c.rc) << c.dev;
    if (rc == NO_ERROR) {
      auto *q = reinterpret_cast<FSQBUFFER2 *>(buf);
      EXPECT_EQ(q->iType, c.type) << c.dev;
      // The reported name is just the letter and the colon.
      EXPECT_EQ(std::string(reinterpret_cast<char *>(q->szName)).size(), 2u);
    }
  }
  // Eight bytes cannot hold the answer, so even a good drive gives an overflow error.
  alignas(4) char small[8];
  ULONG cb = sizeof small;
  EXPECT_EQ(TxQueryFSAttach("C:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(small), &cb),
            ERROR_BUFFER_OVERFLOW);
}

// Without this setting Z: answers as remote, as the first test shows, so a local answer proves
// that the configuration wins.
TEST(Drives, HostRootCanBeMadeLocal) {
  tvxtest::EmulatedRoot root("drive.Z = local\n");
  alignas(4) char buf[200];
  ULONG cb = sizeof buf;
  ASSERT_EQ(TxQueryFSAttach("Z:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb), NO_ERROR);
  EXPECT_EQ(reinterpret_cast<FSQBUFFER2 *>(buf)->iType, FSAT_LOCALDRV);
}

// Takes one drive through four states without restarting anything: plain directory, mounted,
// unmounted, and not ready by configuration.
TEST(Drives, ConfChangesAndMountsAreSeenAtOnce) {
  tvxtest::EmulatedRoot root;
  root.drive('M');
  alignas(4) char buf[200];
  ULONG cb = sizeof buf;
  ASSERT_EQ(TxQueryFSAttach("M:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb), NO_ERROR);
  EXPECT_EQ(reinterpret_cast<FSQBUFFER2 *>(buf)->iType, FSAT_LOCALDRV);
  // Another process (the mount stand-in) records a mounted drive in run/mounts.conf.
  ::mkdir((root.dir() + "/run").c_str(), 0777);
  FILE *f = ::fopen((root.dir() + "/run/mounts.conf").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("drive.M = remote\n", f);
  std::fclose(f);
  cb = sizeof buf;
  ASSERT_EQ(TxQueryFSAttach("M:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb), NO_ERROR);
  // The mounts file overrides the local answer that the drive's directory gave a moment ago.
  EXPECT_EQ(reinterpret_cast<FSQBUFFER2 *>(buf)->iType, FSAT_REMOTEDRV);
  ::unlink((root.dir() + "/run/mounts.conf").c_str());
  cb = sizeof buf;
  ASSERT_EQ(TxQueryFSAttach("M:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb), NO_ERROR);
  // With the mounts file gone the drive falls back to its directory, so the remote answer must not
  // linger.
  EXPECT_EQ(reinterpret_cast<FSQBUFFER2 *>(buf)->iType, FSAT_LOCALDRV);
  // tarvex.conf edited while the layer runs.
  f = ::fopen((root.dir() + "/tarvex.conf").c_str(), "a");
  // The file was opened for appending, so the settings already in it stay.
  std::fputs("drive.M = notready\n", f);
  std::fclose(f);
  cb = sizeof buf;
  EXPECT_EQ(TxQueryFSAttach("M:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb), ERROR_NOT_READY);
}

// Writers put a whole file in place with a rename: a configuration or mounts file that was
// missing and appears that way, from its own directory or another, is seen at the next call.
TEST(Drives, ConfAndMountsThatAppearByARenameAreSeen) {
  tvxtest::EmulatedRoot root;
  root.drive('M');
  ::mkdir((root.dir() + "/run").c_str(), 0777);
  // Folds both outcomes into one number: a drive type stays positive and an error code is negated,
  // so a table row needs a single expected value.
  auto attach = [] {  // the type of M:, or the error
    alignas(4) char buf[200];
    ULONG cb = sizeof buf;
    APIRET rc = TxQueryFSAttach("M:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb);
    return rc != NO_ERROR ? -static_cast<long>(rc) : static_cast<long>(reinterpret_cast<FSQBUFFER2 *>(buf)->iType);
  };
  auto put = [](const std::string &path, const std::string &text) {
    FILE *f = ::fopen(path.c_str(), "w");
    // A failed assertion here leaves only the lambda, not the test.
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  };
  // The last row replaces tarvex.conf as a whole, so its text starts with these settings to keep
  // them.
  std::string conf;  // what the root's configuration holds, if it has one
  if (FILE *f = ::fopen((root.dir() + "/tarvex.conf").c_str(), "r")) {
    for (int c; (c = std::fgetc(f)) != EOF;) conf += static_cast<char>(c);
    std::fclose(f);
  }
  const struct {
    const char *what;
    const char *file, *from;  // under the root
    std::string text;
    long want;
  } cases[] = {
      {"mounts file from its own directory", "run/mounts.conf", "run/mounts.tmp", "drive.M = remote\n", FSAT_REMOTEDRV},
      {"mounts file from another directory", "run/mounts.conf", "mounts.new", "drive.M = notready\n",
       -static_cast<long>(ERROR_NOT_READY)},
      {"tarvex.conf", "tarvex.conf", "tarvex.tmp", conf + "drive.M = remote\n", FSAT_REMOTEDRV},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = root.dir() + "/" + c.file, from = root.dir() + "/" + c.from;
    ::unlink(file.c_str());
    // This call matters for more than its answer: the layer has now seen the file missing and must
    // not hold on to that.
    ASSERT_EQ(attach(), FSAT_LOCALDRV);  // looked at while the file is missing
    put(from, c.text);
    ASSERT_EQ(attach(), FSAT_LOCALDRV);  // another name in the directory changes nothing
    ASSERT_EQ(::rename(from.c_str(), file.c_str()), 0);
    // The rename is the only change since the previous call, so a new answer must come from
    // noticing it.
    EXPECT_EQ(attach(), c.want);
    ::unlink((root.dir() + "/run/mounts.conf").c_str());
  }
}

// The major version is not configured and falls back to 20, while the minor one is read as 30.
// Boot drive D gives 4, counting from A = 1.
TEST(SystemInfo, BootDriveAndVersionFromConf) {
  tvxtest::EmulatedRoot root("boot_drive = D\nversion_minor = 30\n");
  ULONG v[3] = {};
  ASSERT_EQ(TxQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_REVISION, v, sizeof v), NO_ERROR);
  EXPECT_EQ(v[0], 20u);
  EXPECT_EQ(v[1], 30u);
  EXPECT_EQ(v[2], 0u);
  ULONG boot = 0;
  ASSERT_EQ(TxQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &boot, sizeof boot), NO_ERROR);
  EXPECT_EQ(boot, 4u);
  ULONG maxPath = 0;
  ASSERT_EQ(TxQuerySysInfo(QSV_MAX_PATH_LENGTH, QSV_MAX_PATH_LENGTH, &maxPath, sizeof maxPath), NO_ERROR);
  EXPECT_EQ(maxPath, 260u);
  // Three values do not fit in 8 bytes; the call refuses before writing any.
  EXPECT_EQ(TxQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_REVISION, v, 8), ERROR_BUFFER_OVERFLOW);
  // Indexes start at 1, so a range from 0 is invalid even with enough room.
  EXPECT_EQ(TxQuerySysInfo(0, 1, v, sizeof v), ERROR_INVALID_PARAMETER);
}

TEST(Environment, ProcessFirstThenConf) {
  tvxtest::EmulatedRoot root("env.KELP.DIR = X:\\KELP\nenv.PATH = C:\\CONF\n");
  ::setenv("USER.DIR", "C:\\USERS", 1);
  PCSZ v = nullptr;
  ASSERT_EQ(TxScanEnv("USER.DIR", &v), NO_ERROR);
  EXPECT_STREQ(v, "C:\\USERS");
  // Not set by this test in the process, so the answer comes from the env.KELP.DIR line with its
  // prefix removed.
  ASSERT_EQ(TxScanEnv("KELP.DIR", &v), NO_ERROR);
  EXPECT_STREQ(v, "X:\\KELP");
  ::unsetenv("USER.DIR");
  // The configuration has no entry for this name, so once the process variable is gone nothing is
  // left to find.
  EXPECT_EQ(TxScanEnv("USER.DIR", &v), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(TxScanEnv("NO.SUCH.NAME", &v), ERROR_ENVVAR_NOT_FOUND);
}

}  // namespace
