// The inventory program's command: the argument vector the processor receives and the
// text the log shows, for every argument count and switch form; and the workstation name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "inventory/invlan.h"
#include "tvxtest.hpp"

using inv::lan::Command;
using inv::lan::GetWorkstationName;
using inv::lan::InventoryCommand;
using inv::lan::SwitchArgument;

namespace {

// There is no trailing backslash here, so the /r: value N:\INV\WKS01\report.ivs shows that the
// command builder puts in the separator itself.
const std::string kOut = "N:\\INV\\WKS01";
const std::string kLogArg = "/l:C:\\T\\invscan.log";

// Holds the log path fixed, so the /l: argument equals kLogArg whatever arguments and output
// directory a test passes.
Command command(const std::vector<std::string> &args, const std::string &out = kOut) {
  return InventoryCommand(args, out, "C:\\T\\invscan.log");
}

// The first argument becomes /i: and the second /c:, while the third and fourth follow /r: and /l:
// as switches cut to one letter, so "Exclude" gives /E and "multiple" gives /m. Without arguments,
// /ALL takes the place of /i: and /c:. The text ends in two blanks for two arguments and in one
// for three, but in none for an empty list.
TEST(InventoryCommand, EveryArgumentCount) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> argv;
    std::string text;
  } cases[] = {
      {{},
       {"invscan2", "/ALL", "/r:N:\\INV\\WKS01\\report.ivs", kLogArg},
       "invscan2 /ALL /r:N:\\INV\\WKS01\\report.ivs /l:C:\\T\\invscan.log"},
      // Absent switches pass no argument; the text keeps their blanks.
      {{"PROD.DIC", "FS"},
       {"invscan2", "/i:PROD.DIC", "/c:FS", "/r:N:\\INV\\WKS01\\report.ivs", kLogArg},
       "invscan2 /i:PROD.DIC /c:FS /r:N:\\INV\\WKS01\\report.ivs /l:C:\\T\\invscan.log  "},
      {{"PROD.DIC", "FS", "V"},
       {"invscan2", "/i:PROD.DIC", "/c:FS", "/r:N:\\INV\\WKS01\\report.ivs", kLogArg, "/V"},
       "invscan2 /i:PROD.DIC /c:FS /r:N:\\INV\\WKS01\\report.ivs /l:C:\\T\\invscan.log /V "},
      {{"PROD.DIC", "t", "Exclude", "multiple"},
       {"invscan2", "/i:PROD.DIC", "/c:t", "/r:N:\\INV\\WKS01\\report.ivs", kLogArg, "/E", "/m"},
       "invscan2 /i:PROD.DIC /c:t /r:N:\\INV\\WKS01\\report.ivs /l:C:\\T\\invscan.log /E /m"},
      // Values with blanks stay one argument each.
      {{"C:\\MY DICTS\\P D.DIC", "f s"},
       {"invscan2", "/i:C:\\MY DICTS\\P D.DIC", "/c:f s", "/r:N:\\INV\\WKS01\\report.ivs", kLogArg},
       "invscan2 /i:C:\\MY DICTS\\P D.DIC /c:f s /r:N:\\INV\\WKS01\\report.ivs /l:C:\\T\\invscan.log  "},
  };
  for (const auto &c : cases) {
    Command got = command(c.args);
    EXPECT_EQ(got.argv, c.argv) << c.text;
    EXPECT_EQ(got.text, c.text);
  }
}

TEST(InventoryCommand, ReportInARootDirectory) {
  EXPECT_EQ(command({}, "C:\\").argv[2], "/r:C:\\report.ivs");
  EXPECT_EQ(command({}, "Y:\\host").argv[2], "/r:Y:\\host\\report.ivs");
}

// One leading slash is skipped before the first character is taken, and the letter keeps its case:
// "/Verbose" gives "/V", "verbose" gives "/v". With no character left, as for "" and "/", the
// result is a lone slash.
TEST(InventoryCommand, SwitchIsASlashAndTheFirstCharacter) {
  struct Case {
    const char *word, *passed;
  } cases[] = {
      {"V", "/V"},  {"v", "/v"},        {"verbose", "/v"}, {"M", "/M"}, {"/V", "/V"},  // passed once, never as "//V"
      {"/e", "/e"}, {"/Verbose", "/V"}, {"/", "/"},        {"", "/"},
  };
  for (const auto &c : cases) EXPECT_EQ(SwitchArgument(c.word), c.passed) << "'" << c.word << "'";
}

// ---- Workstation name through NETAPI ----

class WorkstationName : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root_{"netapi.computername = WKS01\n"};
  invtest::MemoryStream log_;
};

TEST_F(WorkstationName, NameAndItsLogLines) {
  // The old content shows that the name is really written, or emptied in the failure tests, and
  // not just left as it was.
  char name[256] = "junk";
  EXPECT_EQ(GetWorkstationName(name, sizeof name, log_.file()), 0);
  EXPECT_STREQ(name, "WKS01");
  EXPECT_EQ(log_.text(),
            "INVLAN: NETAPI.DLL loaded\n"
            "INVLAN: found NetWkstaGetInfo address\n"
            "INVLAN: NetWkstaGetInfo success, rc = 0\n");
}

TEST_F(WorkstationName, CutToTheBuffer) {
  root_.conf("netapi.computername = " + std::string(300, 'N') + "\n");
  char name[256];
  // Leaves no zero byte in the buffer, so the terminator at index 255 has to come from the call. A
  // name of 300 characters then yields 255.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(GetWorkstationName(name, sizeof name, nullptr), 0);
  EXPECT_EQ(std::string(name), std::string(255, 'N'));
  char small[4];
  EXPECT_EQ(GetWorkstationName(small, sizeof small, nullptr), 0);
  EXPECT_STREQ(small, "NNN");
}

// The caller gets the service's own code unchanged, and an empty name instead of a stale or
// partial one.
TEST_F(WorkstationName, ServiceFailureIsItsResult) {
  root_.conf("netapi.rc.wkstagetinfo = 2138\n");
  char name[256] = "junk";
  EXPECT_EQ(GetWorkstationName(name, sizeof name, log_.file()), 2138);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(log_.text(),
            "INVLAN: NETAPI.DLL loaded\n"
            "INVLAN: found NetWkstaGetInfo address\n"
            "INVLAN: NetWkstaGetInfo failed, rc = 2138\n");
}

TEST_F(WorkstationName, ModuleThatCannotBeLoaded) {
  root_.conf("env.TARVEX_LIBPATH = " + tvxtest::buildPath("tests/modules/netapi-unloadable") + "\n");
  char name[256] = "junk";
  // The result is 2 although the log line reports the loader's code 11, so the two numbers must
  // not be expected to match.
  EXPECT_EQ(GetWorkstationName(name, sizeof name, log_.file()), 2);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(log_.text(), "INVLAN: ERROR in TxLoadModule, RC:  11\n");
}

}  // namespace
