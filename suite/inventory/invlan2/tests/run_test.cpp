// The launcher end to end on an emulated client: a NetBIOS run with a remote output
// directory, an NFS run that mounts and unmounts, the local fallback and the choice of the
// output location; what the command processor ran, the log's lines and the report.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "fixtures.hpp"
#include "lanfixture.hpp"

using namespace lantest;

namespace {

// Lines carry bare newlines and the tests pass the joined text through crlf before comparing it
// with a log. The blank before some line ends is part of the expected text. The head stops before
// the alias line, because what follows depends on the output location.
const std::string kNetbiosHead =
    "INVLAN: found Skylane Image Drive: X:\\IMAGE\\\n"
    "INVLAN: found Skylane INI file: C:\\SUITE\\KELP.INI \n"
    "INVLAN: SERVERS.KLP file is: X:\\LOCAL\\COMPLEX\\SERVERS.KLP \n"
    "INVLAN: found access protocol: NETBIOS \n"
    "INVLAN: NETAPI.DLL loaded\n"
    "INVLAN: found NetWkstaGetInfo address\n"
    "INVLAN: NetWkstaGetInfo success, rc = 0\n"
    "INVLAN: found machine ID: WKS01\n";

// Expected between the output directory line and the starting line, so the inventory and all
// commands after it run from X:\IMAGE.
const std::string kImageSteps =
    "INVLAN: change current drive to X:\\\n"
    "INVLAN: change current directory to X:\\IMAGE\\\n";

// The inventory's own lines (it names the report as it took it, upper-cased) and the
// launcher's line after it.
std::string scanned(const std::string &report) {
  // The report path is inserted unchanged, so callers pass it upper-cased, as in
  // N:\INVENT\WKS01\REPORT.IVS, although the starting line above it in the log keeps report.ivs in
  // lower case. Being one string, the block also checks that these lines follow each other
  // directly.
  return "INVSCAN2: Invscan on drive C:...\n"
         "INVSCAN2: Invscan performed successfully\n"
         "INVSCAN2: output report is in the file: " +
         report +
         "\n"
         "INVLAN: X:\\IMAGE\\INVSCAN2 started successfully\n";
}

// Gives the suite its name and adds nothing to the fixture. gtest constructs a new fixture object
// for each test, but the cases of a loop inside one test share theirs and must clear what they
// left behind.
class Run : public LanTest {};

TEST_F(Run, NetbiosRunPutsReportAndLogInTheMachinesDirectory) {
  ASSERT_EQ(run({}), 0);

  // Comparing the whole vector checks number and order as well as content. COPY has to come before
  // DEL, or the log would be gone before it reached N:.
  EXPECT_EQ(calls(), (std::vector<Call>{
                         inventory("N:\\INVENT\\WKS01"),
                         {"X:\\IMAGE", {"/V", "COPY", kLog, "N:\\INVENT\\WKS01"}},
                         {"X:\\IMAGE", {"/V", "DEL", kLog}},
                     }));
  EXPECT_EQ(file("N:\\INVENT\\WKS01\\report.ivs"), allReport());
  // Compared in full, so the delivered log must end with the line after the inventory. The COPY
  // and DEL that follow leave no trace in it, because it is already a copy by then.
  EXPECT_EQ(file("N:\\INVENT\\WKS01\\invscan.log"),
            crlf(kNetbiosHead +
                 "INVLAN: alias found for Netbios: N:\\INVENT \n"
                 "INVLAN: output directory: N:\\INVENT\\WKS01\n" +
                 kImageSteps +
                 "INVLAN: starting --> invscan2 /ALL /r:N:\\INVENT\\WKS01\\report.ivs "
                 "/l:C:\\SUITE\\TEMP\\invscan.log\n" +
                 scanned("N:\\INVENT\\WKS01\\REPORT.IVS")));
  EXPECT_FALSE(exists(kLog)) << "the local log is deleted once it was copied";
}

TEST_F(Run, NfsRunMountsTheLocationAndUnmountsIt) {
  // On NFS the host name names the machine's directory, so the paths below end in myhost where the
  // NetBIOS run has WKS01.
  access("NFS");
  hostname("myhost");
  ASSERT_EQ(run({}), 0);

  EXPECT_EQ(calls(), (std::vector<Call>{
                         {"C:\\", {"/V", "mount", "-u3", "-g3", "Y:", "srv:/export/inv"}},
                         inventory("Y:\\myhost"),
                         {"X:\\IMAGE", {"/V", "COPY", kLog, "Y:\\myhost"}},
                         {"X:\\IMAGE", {"/V", "DEL", kLog}},
                         {"X:\\IMAGE", {"/V", "umount", "Y:"}},
                     }));
  EXPECT_FALSE(mounted('Y'));
  // What went to Y: lies in the export's directory.
  EXPECT_EQ(file("C:\\NFSEXP\\myhost\\report.ivs"), allReport());
  // An NFS log has no NETAPI or machine ID lines, which is why the NetBIOS head is not reused. The
  // umount is missing because it runs after the log was copied.
  EXPECT_EQ(file("C:\\NFSEXP\\myhost\\invscan.log"),
            crlf("INVLAN: found Skylane Image Drive: X:\\IMAGE\\\n"
                 "INVLAN: found Skylane INI file: C:\\SUITE\\KELP.INI \n"
                 "INVLAN: SERVERS.KLP file is: X:\\LOCAL\\COMPLEX\\SERVERS.KLP \n"
                 "INVLAN: found access protocol: NFS \n"
                 "INVLAN: alias found for NFS: srv:/export/inv \n"
                 "INVLAN: Command:'mount -u3 -g3 Y: srv:/export/inv'\n"
                 "INVLAN: System rc:0\n"
                 "INVLAN: output directory: Y:\\myhost\n" +
                 kImageSteps +
                 "INVLAN: starting --> invscan2 /ALL /r:Y:\\myhost\\report.ivs /l:C:\\SUITE\\TEMP\\invscan.log\n" +
                 scanned("Y:\\MYHOST\\REPORT.IVS")));
  EXPECT_FALSE(exists(kLog));
}

TEST_F(Run, NfsMountsOnTheHighestFreeLetter) {
  access("NFS");
  hostname("myhost");
  root.drive('y');  // X: is the image drive, Z: the host
  ASSERT_EQ(run({}), 0);
  // Stops the test here when nothing ran, since front and back on an empty vector are undefined.
  ASSERT_FALSE(calls().empty());
  // With Z:, Y: and X: taken, the search downwards ends at W:, and the umount must name the same
  // letter.
  EXPECT_EQ(calls().front(), (Call{"C:\\", {"/V", "mount", "-u3", "-g3", "W:", "srv:/export/inv"}}));
  EXPECT_EQ(calls().back(), (Call{"X:\\IMAGE", {"/V", "umount", "W:"}}));
  EXPECT_TRUE(exists("C:\\NFSEXP\\myhost\\report.ivs"));
}

TEST_F(Run, WithoutLocationTheRunStaysLocal) {
  struct Case {
    const char *access;
    Control control;
  } cases[] = {
      {"NETBIOS", {}},
      {"NETBIOS", {"", "", "srv:/export/inv", "srv:/export/inv"}},  // the NFS tags are not NetBIOS's
      {"NFS", {"N:\\INVENT", "N:\\INVENT", "", ""}},
      {"NETBIOS", {" \t ", "  ", "", ""}},  // blanks name no location
  };
  for (const Case &c : cases) {
    // The parentheses make the right side a std::string first; c.access is a plain pointer and
    // could not be added to the literal directly.
    SCOPED_TRACE(c.access + (" " + c.control.invlan + "|" + c.control.invtcp));
    // Removes the commands recorded by the previous case, which would otherwise break the exact
    // comparison below. The first case may have no such file, so the result is ignored.
    std::remove((root.dir() + "/commands.log").c_str());
    access(c.access);
    hostname("myhost");
    servers(c.control);
    ASSERT_EQ(run({}), 0);

    // The output directory is the one that already holds the local log, so there is nothing to
    // copy and the log must not be deleted.
    EXPECT_EQ(calls(), std::vector<Call>{inventory(kTemp)}) << "no mount, copy or delete";
    EXPECT_EQ(file("C:\\SUITE\\TEMP\\report.ivs"), allReport());
    std::string log = file(kLog).value_or("");
    // The local fallback is still logged as an alias, with the protocol's name. The exact-case
    // test for NFS is enough because this table spells it only that way.
    std::string alias = std::string(c.access) == "NFS" ? "INVLAN: alias found for NFS: C:\\SUITE\\TEMP \r\n"
                                                       : "INVLAN: alias found for Netbios: C:\\SUITE\\TEMP \r\n";
    // Searching for both lines as one string shows that no mount comes between them and that no
    // machine directory is appended to C:\SUITE\TEMP.
    EXPECT_NE(log.find(alias + "INVLAN: output directory: C:\\SUITE\\TEMP\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(crlf(scanned("C:\\SUITE\\TEMP\\REPORT.IVS"))), std::string::npos) << log;
  }
}

TEST_F(Run, OutputLocationFollowsTheProtocolsTags) {
  invtest::placeDir(root, "N:\\LOGS");
  struct Case {
    const char *access;
    Control control;
    std::string alias;      // the log's alias line
    std::string outputDir;  // where the report goes
    std::string stored;     // where it is found afterwards
  } cases[] = {
      {"NETBIOS", {"N:\\INVENT", "N:\\LOGS", "", ""}, "Netbios: N:\\INVENT", "N:\\INVENT\\WKS01", "N:\\INVENT\\WKS01"},
      {"NetBios", {"", "N:\\LOGS", "srv:/export/inv", ""}, "Netbios: N:\\LOGS", "N:\\LOGS\\WKS01", "N:\\LOGS\\WKS01"},
      {"netbios", {"  ", "N:\\LOGS\\", "", ""}, "Netbios: N:\\LOGS\\", "N:\\LOGS\\WKS01", "N:\\LOGS\\WKS01"},
      {"NFS",
       {"N:\\INVENT", "", "srv:/export/inv", "srv:/other"},
       "NFS: srv:/export/inv",
       "Y:\\myhost",
       "C:\\NFSEXP\\myhost"},
      {"nfs",
       {"N:\\INVENT", "N:\\LOGS", "", "srv:/export/inv"},
       "NFS: srv:/export/inv",
       "Y:\\myhost",
       "C:\\NFSEXP\\myhost"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.access) + " -> " + c.outputDir);
    std::remove((root.dir() + "/commands.log").c_str());
    access(c.access);
    hostname("myhost");
    servers(c.control);
    ASSERT_EQ(run({}), 0);

    auto ran = calls();
    Call expected = inventory(c.outputDir);
    // A search rather than a look at the first call, because the NFS rows mount before the
    // inventory starts.
    EXPECT_NE(std::find(ran.begin(), ran.end(), expected), ran.end()) << ::testing::PrintToString(ran);
    EXPECT_EQ(file(c.stored + "\\report.ivs"), allReport());
    // Some rows deliver to the same directory, so it is the alias and protocol lines of the log
    // that tell one row's run from the one before.
    std::string log = file(c.stored + "\\invscan.log").value_or("");
    EXPECT_NE(log.find("INVLAN: alias found for " + c.alias + " \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("INVLAN: found access protocol: " + std::string(c.access) + " \r\n"), std::string::npos);
    // The second NFS row expects Y: again, which works only if the first one released it.
    EXPECT_FALSE(mounted('Y'));
  }
}

TEST_F(Run, DictionaryComparisonAndSwitchesReachTheInventory) {
  // With fs the name EDIT.EXE and the size 100 decide the match; the type DOS_16 is not compared.
  root.write("C:\\INV\\PROD.DIC", "Acme|Editor|1.0|EDIT.EXE|100|DOS_16| |\r\n");
  ASSERT_EQ(run({"C:\\INV\\PROD.DIC", "fs", "verbose", "/E"}), 0);

  EXPECT_EQ(calls().front(), inventory("N:\\INVENT\\WKS01", {"/i:C:\\INV\\PROD.DIC", "/c:fs"}, {"/v", "/E"}));
  std::string log = file("N:\\INVENT\\WKS01\\invscan.log").value_or("");
  EXPECT_NE(log.find("INVLAN: starting --> invscan2 /i:C:\\INV\\PROD.DIC /c:fs /r:N:\\INVENT\\WKS01\\report.ivs "
                     "/l:C:\\SUITE\\TEMP\\invscan.log /v /E\r\n"),
            std::string::npos)
      << log;
  std::string report = file("N:\\INVENT\\WKS01\\report.ivs").value_or("");
  EXPECT_NE(report.find("Product Name: Editor\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("EXE Path: C:\\APPS\\EDIT.EXE\r\n"), std::string::npos) << report;
  EXPECT_TRUE(exists("N:\\INVENT\\WKS01\\PROD.new")) << "the new dictionary goes beside the report";
}

TEST_F(Run, InventoryFailureIsLoggedAndTheLogStillDelivered) {
  // No dictionary is placed under this name, so the inventory cannot open it and ends with 5033.
  // The launcher itself still returns 0.
  ASSERT_EQ(run({"C:\\INV\\NONE.DIC", "f"}), 0);

  auto ran = calls();
  ASSERT_EQ(ran.size(), 3u) << ::testing::PrintToString(ran);
  EXPECT_EQ(ran[1].argv[1], "COPY");
  EXPECT_EQ(ran[2].argv[1], "DEL");
  std::string log = file("N:\\INVENT\\WKS01\\invscan.log").value_or("");
  // The two blanks after invscan.log are the places of the two switches left out; with both given
  // the line ends in " /v /E".
  EXPECT_NE(log.find("INVLAN: starting --> invscan2 /i:C:\\INV\\NONE.DIC /c:f /r:N:\\INVENT\\WKS01\\report.ivs "
                     "/l:C:\\SUITE\\TEMP\\invscan.log  \r\n"
                     "INVLAN: error starting X:\\IMAGE\\INVSCAN2, system RC=5033\r\n"),
            std::string::npos)
      << log;
}

TEST_F(Run, FailedCopyKeepsTheLocalLog) {
  // A read-only log of an earlier run in the machine's directory refuses the copy.
  invtest::place(root, "N:\\INVENT\\WKS01\\invscan.log", "earlier\r\n", {}, FILE_READONLY);
  ASSERT_EQ(run({}), 0);

  auto ran = calls();
  // DEL depends on the result of COPY, otherwise the only log of this run would be lost.
  ASSERT_EQ(ran.size(), 2u) << "no DEL after the failed COPY: " << ::testing::PrintToString(ran);
  EXPECT_EQ(ran[1], (Call{"X:\\IMAGE", {"/V", "COPY", kLog, "N:\\INVENT\\WKS01"}}));
  std::string log = file(kLog).value_or("");
  EXPECT_NE(log.find(crlf(scanned("N:\\INVENT\\WKS01\\REPORT.IVS")) +
                     "INVLAN: the log could not be copied to N:\\INVENT\\WKS01, system RC=1; it stays here\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(file("N:\\INVENT\\WKS01\\invscan.log"), "earlier\r\n");
  EXPECT_EQ(file("N:\\INVENT\\WKS01\\report.ivs"), allReport());
}

TEST_F(Run, AnEarlierRunsDirectoryIsUsedAgain) {
  invtest::placeDir(root, "N:\\INVENT\\WKS01");
  invtest::place(root, "N:\\INVENT\\WKS01\\report.ivs", "old report\r\n");
  ASSERT_EQ(run({}), 0);
  // Equality with the full report shows that the old text was replaced, not appended to.
  EXPECT_EQ(file("N:\\INVENT\\WKS01\\report.ivs"), allReport());
  EXPECT_EQ(calls().size(), 3u);
}

TEST_F(Run, TheImageDirectorysOwnInventoryProgramComesFirst) {
  // A stand-in program in the image directory, found by the bare name before the build's.
  root.write("X:\\IMAGE\\INVSCAN2", "#!/bin/sh\nexit 7\n");
  // The host starts the script only with its execute bit set.
  ASSERT_EQ(::chmod(root.host("X:\\IMAGE\\INVSCAN2").c_str(), 0755), 0);
  ASSERT_EQ(run({}), 0);

  EXPECT_EQ(calls().front(), inventory("N:\\INVENT\\WKS01"));
  std::string log = file("N:\\INVENT\\WKS01\\invscan.log").value_or("");
  EXPECT_NE(log.find("INVLAN: error starting X:\\IMAGE\\INVSCAN2, system RC=7\r\n"), std::string::npos) << log;
  // The script writes nothing, so a report here would mean that the build's own inventory had run
  // as well.
  EXPECT_FALSE(exists("N:\\INVENT\\WKS01\\report.ivs"));
}

TEST_F(Run, ImageDirectoryWithLowerCaseDriveLetter) {
  iniData("Directories", "Remote", "x:\\image\\");
  ASSERT_EQ(run({}), 0);
  auto ran = calls();
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.front(), inventory("N:\\INVENT\\WKS01"));
  std::string log = file("N:\\INVENT\\WKS01\\invscan.log").value_or("");
  EXPECT_NE(log.find("INVLAN: found Skylane Image Drive: x:\\image\\\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("INVLAN: change current drive to x:\\\r\nINVLAN: change current directory to x:\\image\\\r\n"),
            std::string::npos)
      << log;
}

TEST_F(Run, AsAChildOfAnotherProgram) {
  ASSERT_EQ(runChild({}), 0);
  EXPECT_EQ(calls().size(), 3u);
  EXPECT_EQ(file("N:\\INVENT\\WKS01\\report.ivs"), allReport());
}

}  // namespace
