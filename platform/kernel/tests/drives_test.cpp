// Drive map and file-system attach answers from tarvex.conf.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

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
  ULONG expected = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 6) | (1u << 25);
  EXPECT_EQ(map, expected);

  struct Case {
    const char *dev;
    APIRET rc;
    USHORT type;
  } cases[] = {
      {"C:", NO_ERROR, FSAT_LOCALDRV}, {"d:", NO_ERROR, FSAT_LOCALDRV},
      {"F:", NO_ERROR, FSAT_REMOTEDRV}, {"Z:", NO_ERROR, FSAT_REMOTEDRV},
      {"A:", ERROR_NOT_READY, 0},      {"G:", ERROR_GEN_FAILURE, 0},
      {"H:", ERROR_INVALID_DRIVE, 0},  {"Q:", ERROR_INVALID_DRIVE, 0},
  };
  for (const auto &c : cases) {
    alignas(4) char buf[200];
    ULONG cb = sizeof buf;
    APIRET rc = TxQueryFSAttach(c.dev, 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb);
    EXPECT_EQ(rc, c.rc) << c.dev;
    if (rc == NO_ERROR) {
      auto *q = reinterpret_cast<FSQBUFFER2 *>(buf);
      EXPECT_EQ(q->iType, c.type) << c.dev;
      EXPECT_EQ(std::string(reinterpret_cast<char *>(q->szName)).size(), 2u);
    }
  }
  alignas(4) char small[8];
  ULONG cb = sizeof small;
  EXPECT_EQ(TxQueryFSAttach("C:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(small), &cb), ERROR_BUFFER_OVERFLOW);
}

TEST(Drives, HostRootCanBeMadeLocal) {
  tvxtest::EmulatedRoot root("drive.Z = local\n");
  alignas(4) char buf[200];
  ULONG cb = sizeof buf;
  ASSERT_EQ(TxQueryFSAttach("Z:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb), NO_ERROR);
  EXPECT_EQ(reinterpret_cast<FSQBUFFER2 *>(buf)->iType, FSAT_LOCALDRV);
}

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
  EXPECT_EQ(reinterpret_cast<FSQBUFFER2 *>(buf)->iType, FSAT_REMOTEDRV);
  ::unlink((root.dir() + "/run/mounts.conf").c_str());
  cb = sizeof buf;
  ASSERT_EQ(TxQueryFSAttach("M:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb), NO_ERROR);
  EXPECT_EQ(reinterpret_cast<FSQBUFFER2 *>(buf)->iType, FSAT_LOCALDRV);
  // tarvex.conf edited while the layer runs.
  f = ::fopen((root.dir() + "/tarvex.conf").c_str(), "a");
  std::fputs("drive.M = notready\n", f);
  std::fclose(f);
  cb = sizeof buf;
  EXPECT_EQ(TxQueryFSAttach("M:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(buf), &cb), ERROR_NOT_READY);
}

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
  EXPECT_EQ(TxQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_REVISION, v, 8), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(TxQuerySysInfo(0, 1, v, sizeof v), ERROR_INVALID_PARAMETER);
}

TEST(Environment, ProcessFirstThenConf) {
  tvxtest::EmulatedRoot root("env.KELP.DIR = X:\\KELP\nenv.PATH = C:\\CONF\n");
  ::setenv("USER.DIR", "C:\\USERS", 1);
  PCSZ v = nullptr;
  ASSERT_EQ(TxScanEnv("USER.DIR", &v), NO_ERROR);
  EXPECT_STREQ(v, "C:\\USERS");
  ASSERT_EQ(TxScanEnv("KELP.DIR", &v), NO_ERROR);
  EXPECT_STREQ(v, "X:\\KELP");
  ::unsetenv("USER.DIR");
  EXPECT_EQ(TxScanEnv("USER.DIR", &v), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(TxScanEnv("NO.SUCH.NAME", &v), ERROR_ENVVAR_NOT_FOUND);
}

}  // namespace
