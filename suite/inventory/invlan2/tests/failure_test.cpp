// Every way the launcher stops before the inventory: the exit code, the log's last lines,
// the commands that still ran (a mount is always taken back) and no report anywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "lanfixture.hpp"
#include "tarvex/tx.h"
#include "tarvex/vp.h"

using namespace lantest;

namespace {

const Call kMount{"C:\\", {"/V", "mount", "-u3", "-g3", "Y:", "srv:/export/inv"}};
const Call kUnmount{"C:\\", {"/V", "umount", "Y:"}};

// Switches the machine to NFS. The host name has to be set as well, because the fixture unsets
// HOSTNAME and an NFS run takes its machine ID from there and not from NETAPI. The name myhost is
// also the directory that anyReport() looks into.
void nfs(LanTest &t) {
  t.access("NFS");
  t.hostname("myhost");
}

// One way to stop the launcher. setup is a plain function pointer, so its lambdas cannot capture
// and change the machine just through the LanTest they are given. An empty calls list is a check
// too: it demands that the command processor was not called.
struct Case {
  const char *name;
  void (*setup)(LanTest &);
  std::vector<std::string> args;
  int code;
  std::string logTail;  // what the log ends with (LF; the file holds CR LF)
  std::vector<Call> calls;
};

// Lets the test framework print a case by its name instead of dumping the bytes of the structure.
std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

// The cases go through the run stage by stage, and the exit code tells the stage: 100 arguments,
// 250 image directory, 200 access protocol, 150 computer name, 160 host name, 500 servers file,
// 700 mount or output directory, 1200 change to the image directory. Where the log tail reaches
// back to an earlier stage, it also proves that this stage was passed.
const Case kCases[] = {
    {"OneArgument", [](LanTest &) {}, {"PROD.DIC"}, 100, "INVLAN: incorrect parameters\n", {}},
    {"FiveArguments", [](LanTest &) {}, {"PROD.DIC", "F", "V", "E", "M"}, 100, "INVLAN: incorrect parameters\n", {}},
    // clang-format off
    {"NoImageDirectory", [](LanTest &t) { t.iniDelete("Directories", "Remote"); }, {}, 250,
     "INVLAN: image directory unknown, GETINFO REMOTE rc = 1\n", {}},
    {"EmptyAccess", [](LanTest &t) { t.access(""); }, {}, 200,
     "INVLAN: found access protocol:  \nINVLAN: Error, access protocol unknown.\n", {}},
    {"NetWareAccess", [](LanTest &t) { t.access("NETWARE"); }, {}, 200,
     "INVLAN: found access protocol: NETWARE \nINVLAN: Error, access protocol unknown.\n", {}},
    // clang-format on
    {"NetapiNotLoadable",
     [](LanTest &t) {
       t.root.conf("env.TARVEX_LIBPATH = " + tvxtest::buildPath("tests/modules/netapi-unloadable") + "\n");
     },
     {},
     150,
     "INVLAN: found access protocol: NETBIOS \n"
     "INVLAN: ERROR in TxLoadModule, RC:  11\n"
     "INVLAN: error getting computer name:\n",
     {}},
    {"NetWkstaGetInfoFails",
     [](LanTest &t) { t.root.conf("netapi.rc.wkstagetinfo = 2138\n"); },
     {},
     150,
     "INVLAN: NETAPI.DLL loaded\n"
     "INVLAN: found NetWkstaGetInfo address\n"
     "INVLAN: NetWkstaGetInfo failed, rc = 2138\n"
     "INVLAN: error getting computer name:\n",
     {}},
    // clang-format off
    {"ComputerNameClimbsOut", [](LanTest &t) { t.root.conf("netapi.computername = ..\\OTHER\n"); }, {}, 150,
     "INVLAN: NetWkstaGetInfo success, rc = 0\nINVLAN: error getting computer name:\n", {}},
    {"HostnameUnset", [](LanTest &t) { nfs(t); t.hostname(std::nullopt); }, {}, 160,
     // clang-format on
     "INVLAN: found access protocol: NFS \n"
     "INVLAN: error getting the machine ID: HOSTNAME is not set or is not a directory name\n",
     {}},
    // clang-format off
    {"HostnameEmpty", [](LanTest &t) { nfs(t); t.hostname(""); }, {}, 160,
     "INVLAN: error getting the machine ID: HOSTNAME is not set or is not a directory name\n", {}},
    {"HostnameIsAPath", [](LanTest &t) { nfs(t); t.hostname("..\\..\\SUITE"); }, {}, 160,
     "INVLAN: error getting the machine ID: HOSTNAME is not set or is not a directory name\n", {}},
    {"NoServersFile", [](LanTest &t) { std::remove(t.root.host(kServers).c_str()); },
     {}, 500, "INVLAN: found machine ID: WKS01\nINVLAN: Topology Control Data are incorrect, rc = 9.\n", {}},
    {"NoControlEntry", [](LanTest &t) { t.root.write(kServers, ":NICK.SRV1\r\n  :TYPE.SERVER\r\n"); }, {}, 500,
     "INVLAN: Topology Control Data are incorrect, rc = 9.\n", {}},
    // clang-format on
    {"ControlEntryWithoutSavepw",
     // clang-format off
     [](LanTest &t) { t.root.write(kServers, ":NICK.!CONTROL\r\n  :INVLAN.N:\\INVENT\r\n"); }, {}, 500,
     "INVLAN: Topology Control Data are incorrect, rc = 8.\n", {}},
    {"MountFails", [](LanTest &t) { nfs(t); t.root.conf("nfs.mount.rc = 5\n"); }, {}, 700,
     // clang-format on
     "INVLAN: alias found for NFS: srv:/export/inv \n"
     "INVLAN: Command:'mount -u3 -g3 Y: srv:/export/inv'\n"
     "INVLAN: System rc:5\n"
     "INVLAN: srv:/export/inv could not be mounted on Y:; no inventory is made\n",
     {kMount}},
    {"UnknownExport",
     [](LanTest &t) {
       nfs(t);
       // The fixture's configuration exports srv:/export/inv but not this name, so the mount
       // command runs and returns 1. No umount is expected after a mount that failed.
       t.servers({"", "", "srv:/nothing", ""});
     },
     {},
     700,
     "INVLAN: System rc:1\nINVLAN: srv:/nothing could not be mounted on Y:; no inventory is made\n",
     {{"C:\\", {"/V", "mount", "-u3", "-g3", "Y:", "srv:/nothing"}}}},
    {"NoFreeDriveLetter",
     [](LanTest &t) {
       nfs(t);
       // Takes D: through Y: and leaves Z: alone, and the launcher is still expected to find no
       // letter. It stops before any mount command, so the list of calls stays empty.
       for (char d = 'D'; d <= 'Y'; ++d) t.root.drive(static_cast<char>(d - 'A' + 'a'));
     },
     {},
     700,
     "INVLAN: alias found for NFS: srv:/export/inv \n"
     "INVLAN: no free drive letter to mount srv:/export/inv; no inventory is made\n",
     {}},
    {"NetbiosLocationMissing",
     [](LanTest &t) {
       // The launcher creates the machine's directory WKS01 but not the location above it.
       // N:\NOWHERE does not exist, so creating N:\NOWHERE\WKS01 fails with rc 3.
       t.servers({"N:\\NOWHERE", "", "", ""});
     },
     {},
     700,
     "INVLAN: alias found for Netbios: N:\\NOWHERE \n"
     "INVLAN: output directory N:\\NOWHERE\\WKS01 cannot be created, rc = 3; no inventory is made\n",
     {}},
    {"NfsDirectoryNotCreatable",
     [](LanTest &t) {
       nfs(t);
       // The export leads to C:\NFSEXP, so this file occupies the name Y:\myhost once the drive is
       // mounted. The mount itself has succeeded by then, which is why an umount must follow the
       // error.
       invtest::place(t.root, "C:\\NFSEXP\\myhost", "a file in the way");
     },
     {},
     700,
     "INVLAN: output directory Y:\\myhost cannot be created, rc = 5; no inventory is made\n"
     "INVLAN: Command:'umount Y:'\n"
     "INVLAN: System rc:0\n",
     {kMount, kUnmount}},
    {"NoImageDirectoryOnTheDrive",
     [](LanTest &t) { t.iniData("Directories", "Remote", "X:\\NOIMAGE"); },
     {},
     1200,
     "INVLAN: output directory: N:\\INVENT\\WKS01\n"
     "INVLAN: change current drive to X:\\\n"
     "INVLAN: change current directory to X:\\NOIMAGE\\\n"
     "INVLAN: current directory cannot be changed to X:\\NOIMAGE\\\n",
     {}},
    {"NoImageDirectoryAfterAMount",
     [](LanTest &t) {
       nfs(t);
       t.iniData("Directories", "Remote", "X:\\NOIMAGE");
     },
     {},
     1200,
     "INVLAN: current directory cannot be changed to X:\\NOIMAGE\\\n"
     "INVLAN: Command:'umount Y:'\n"
     "INVLAN: System rc:0\n",
     {kMount, {"X:\\", {"/V", "umount", "Y:"}}}},
};

class Failures : public LanTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Failures, StopsBeforeTheInventory) {
  const Case &c = GetParam();
  c.setup(*this);
  EXPECT_EQ(run(c.args), c.code);

  // A missing log becomes a readable text, so the comparison below fails with a clear message
  // instead of reading an empty optional.
  std::string log = file(kLog).value_or("<no log>");
  const std::string tail = crlf(c.logTail);
  // The size has to be tested first: for a log shorter than the tail the subtraction would wrap
  // around and compare() would throw.
  EXPECT_TRUE(log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0) << "log:\n"
                                                                                                          << log;
  // Compares the whole list in order, so an extra command fails the case just as a missing one
  // does.
  EXPECT_EQ(calls(), c.calls);
  EXPECT_FALSE(anyReport());
  EXPECT_EQ(mounts(), "") << "a drive mounted is taken back";
}

// The case name becomes part of the test's name, so a new case needs a unique name made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Launcher, Failures, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

class Stops : public LanTest {};

// The table above compares just the end of the log. This test shows that nothing is logged before
// the message.
TEST_F(Stops, WrongArgumentCountIsTheWholeLog) {
  EXPECT_EQ(run({"PROD.DIC"}), 100);
  EXPECT_EQ(file(kLog), "INVLAN: incorrect parameters\r\n");
}

// No log can be written: the run ends at once, without commands, and says why on standard
// error.
struct NoLogCase {
  const char *name;
  void (*setup)(LanTest &);
  int code;
  std::string err;
};
std::ostream &operator<<(std::ostream &os, const NoLogCase &c) { return os << c.name; }

// The expected text has plain LF because it is captured from standard error, not read from the log
// file. In PathOver259Characters the directory has 3 + 247 = 250 characters, and "\invscan.log"
// adds 12, which makes 262. The last two cases put a directory or a read-only file where the log
// belongs.
const NoLogCase kNoLog[] = {
    {"NoSuiteProfilePointer", [](LanTest &) { VpWriteProfileData(HINI_USERPROFILE, "KLU", "IniFile", nullptr, 0); },
     260, "INVLAN: suite INI unknown, GETINFO TEMP rc = 3\n"},
    {"DamagedSuiteIni", [](LanTest &t) { t.root.write(kIni, "not a profile\n"); }, 300,
     "INVLAN: Error processing Skylane ini file.\n"},
    {"NoTemporaryDirectory", [](LanTest &t) { t.iniDelete("Directories", "Local"); }, 50,
     "INVLAN: temporary directory unknown, GETINFO TEMP rc = 1\n"},
    {"PathOver259Characters", [](LanTest &t) { t.iniData("Directories", "Temp", "C:\\" + std::string(247, 'T')); }, 50,
     "INVLAN: log file path too long: C:\\" + std::string(247, 'T') + "\\invscan.log\n"},
    {"DirectoryInItsPlace", [](LanTest &t) { invtest::placeDir(t.root, kLog); }, 50,
     "INVLAN: log file C:\\SUITE\\TEMP\\invscan.log cannot be created\n"},
    {"ReadOnlyLog", [](LanTest &t) { invtest::place(t.root, kLog, "old\r\n", {}, FILE_READONLY); }, 50,
     "INVLAN: log file C:\\SUITE\\TEMP\\invscan.log cannot be created\n"},
};

class NoLog : public LanTest, public ::testing::WithParamInterface<NoLogCase> {};

TEST_P(NoLog, EndsWithoutCommands) {
  GetParam().setup(*this);
  EXPECT_EQ(run({}), GetParam().code);
  // An exact comparison: any further line on standard error fails the case.
  EXPECT_EQ(err(), GetParam().err);
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(anyReport());
}

INSTANTIATE_TEST_SUITE_P(Launcher, NoLog, ::testing::ValuesIn(kNoLog),
                         [](const ::testing::TestParamInfo<NoLogCase> &info) { return std::string(info.param.name); });

TEST_F(Stops, OutputDirectoryLengthIsBounded) {
  // The report's path "<dir>\report.ivs" must be a name the inventory program takes (255
  // characters): a directory of 244 characters is used, one of 245 stops the run.
  const std::string fits = "N:\\" + std::string(235, 'L');  // + "\WKS01" = 244
  const std::string over = "N:\\" + std::string(236, 'L');  // 245
  invtest::placeDir(root, fits);
  // The location that is too long exists as well, so the refusal comes from its length and not
  // from a missing parent directory.
  invtest::placeDir(root, over);

  servers({over, "", "", ""});
  EXPECT_EQ(run({}), 700);
  EXPECT_TRUE(calls().empty());
  std::string log = file(kLog).value_or("");
  EXPECT_NE(log.find("INVLAN: output directory " + over + "\\WKS01 is too long; no inventory is made\r\n"),
            std::string::npos)
      << log;

  // The second run uses the same machine with just the location changed, so one character decides
  // between 700 and 0.
  servers({fits, "", "", ""});
  EXPECT_EQ(run({}), 0) << file(kLog).value_or("");
  EXPECT_EQ(file(fits + "\\WKS01\\report.ivs"), allReport());
  EXPECT_TRUE(exists(fits + "\\WKS01\\invscan.log"));
}

TEST_F(Stops, LocalOutputDirectoryLengthIsBounded) {
  // A temporary directory of 245 characters still takes the log (257 characters) but not
  // the report of a local run.
  const std::string temp = "C:\\" + std::string(242, 'T');
  iniData("Directories", "Temp", temp);
  // With the four output tags left out the run is local, and the report would go straight into the
  // temporary directory, without a WKS01 level. Its path would have 245 + 11 = 256 characters, one
  // too many.
  servers({});
  EXPECT_EQ(run({}), 700);
  EXPECT_TRUE(calls().empty());
  std::string log = file(temp + "\\invscan.log").value_or("");
  EXPECT_NE(log.find("INVLAN: output directory " + temp + " is too long; no inventory is made\r\n"), std::string::npos)
      << log;
}

// Starts the real program, because a call inside this process would not show a code being cut on
// its way to the parent. In eight bits 1200 would arrive as 176 and 700 as 188.
TEST_F(Stops, WholeExitCodesReachAParent) {
  EXPECT_EQ(runChild({"ONE"}), 100);
  iniData("Directories", "Remote", "X:\\NOIMAGE");
  EXPECT_EQ(runChild({}), 1200);
  // The image directory is still X:\NOIMAGE from the step before, yet the result is 700: the
  // output directory is dealt with before the change to the image directory.
  servers({"N:\\NOWHERE", "", "", ""});
  EXPECT_EQ(runChild({}), 700);
}

}  // namespace
