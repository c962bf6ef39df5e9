// The tvxini tool: its commands, the profile it picks and its exit codes.
#include <gtest/gtest.h>

#include <string>

#include "proc.hpp"
#include "tarvex/tx.h"
#include "tarvex/vp.h"
#include "tvxtest.hpp"

namespace {

using proftest::tvxini;

// Runs the write, read, list and delete commands in order on one emulated root, so each step
// relies on the entries the earlier ones left.
TEST(Tvxini, WritesReadsListsAndDeletesEntries) {
  tvxtest::EmulatedRoot root;
  EXPECT_EQ(tvxini({"set", "Terrion", "WinState", "MAX"}).rc, 0);  // user profile by default
  EXPECT_EQ(tvxini({"-u", "set", "Terrion", "Fixed", "1.5 -2"}).rc, 0);
  // The bytes are given in hex, lowest first, so 10 00 00 00 reads back as the LONG 16.
  EXPECT_EQ(tvxini({"setdata", "Dovur", "Chrh", "10 00 00 00"}).rc, 0);
  char buf[32];
  // The returned length counts the closing zero: "MAX" is three characters, so 4.
  EXPECT_EQ(VpQueryProfileString(HINI_USERPROFILE, "Terrion", "WinState", nullptr, buf, sizeof buf), 4u);
  LONG chrh = 0;
  ULONG cb = sizeof chrh;
  ASSERT_TRUE(VpQueryProfileData(HINI_USERPROFILE, "Dovur", "Chrh", &chrh, &cb));
  EXPECT_EQ(chrh, 16);

  EXPECT_EQ(tvxini({"get", "Terrion", "Fixed"}).out, "1.5 -2\n");
  // Six characters of text plus the stored zero make 7, while the binary entry below has just its
  // four bytes.
  EXPECT_EQ(tvxini({"size", "Terrion", "Fixed"}).out, "7\n");
  EXPECT_EQ(tvxini({"size", "Dovur", "Chrh"}).out, "4\n");
  EXPECT_EQ(tvxini({"getdata", "Terrion", "WinState"}).out, "4D 41 58 00\n");
  // Names come back in the order they were first written, not sorted: Terrion stays ahead of
  // Dovur.
  EXPECT_EQ(tvxini({"list"}).out, "Terrion\nDovur\n");
  EXPECT_EQ(tvxini({"list", "Terrion"}).out, "WinState\nFixed\n");
  EXPECT_EQ(tvxini({"dump"}).out,
            "[Terrion]\nWinState = \"MAX\"\nFixed = \"1.5 -2\"\n[Dovur]\nChrh = hex:10 00 00 00\n");

  EXPECT_EQ(tvxini({"delete", "Terrion", "Fixed"}).rc, 0);
  EXPECT_EQ(tvxini({"get", "Terrion", "Fixed"}).rc, 1);
  // Without a key the whole application goes, including the WinState entry still in it.
  EXPECT_EQ(tvxini({"delete", "Terrion"}).rc, 0);
  EXPECT_EQ(tvxini({"list"}).out, "Dovur\n");
}

TEST(Tvxini, PicksTheSystemCombinedOrAPrivateProfile) {
  tvxtest::EmulatedRoot root;
  EXPECT_EQ(tvxini({"-s", "set", "TimeZone", "Active", "+1:00 +0:00 CET"}).rc, 0);
  EXPECT_EQ(tvxini({"get", "TimeZone", "Active"}).rc, 1);  // not in the user profile
  EXPECT_EQ(tvxini({"-b", "get", "TimeZone", "Active"}).out, "+1:00 +0:00 CET\n");
  EXPECT_TRUE(root.exists("C:\\TVX\\TVXSYS.INI"));

  // The placeholder file makes C:\APP exist; a private profile in a missing directory gives exit
  // code 3, as the NODIR case below shows.
  root.write("C:\\APP\\x", "");
  EXPECT_EQ(tvxini({"-f", "C:\\APP\\FOTOLUX.INI", "set", "FOTOLUX", "Sound", "1"}).rc, 0);
  EXPECT_EQ(tvxini({"-f", "C:\\APP\\FOTOLUX.INI", "get", "FOTOLUX", "Sound"}).out, "1\n");
  EXPECT_TRUE(root.exists("C:\\APP\\FOTOLUX.INI"));
}

TEST(Tvxini, ExitCodesTellFailuresApart) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\BAD.INI", "not a profile\n");
  // Code 2 stands for a command line that is malformed, 3 for a profile that cannot be used, and 1
  // for a well-formed request that fails or finds nothing. "XYZ" is not hex and "123" has an odd
  // number of digits, so both count as malformed.
  struct {
    std::vector<std::string> args;
    int rc;
  } cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"get", "OnlyApp"}, 2},
      {{"setdata", "A", "K", "XYZ"}, 2},
      {{"setdata", "A", "K", "123"}, 2},
      {{"-x", "list"}, 2},
      {{"-f"}, 2},
      {{"-f", "C:\\NODIR\\A.INI", "list"}, 3},
      {{"-f", "C:\\BAD.INI", "list"}, 3},
      {{"get", "None", "None"}, 1},
      {{"size", "None", "None"}, 1},
      {{"list", "None"}, 1},
      {{"set", "", "K", "v"}, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(tvxini(c.args).rc, c.rc);
  }
  // Asking for help is not a mistake: the usage on standard output, exit 0.
  auto help = tvxini({"--help"});
  EXPECT_EQ(help.rc, 0);
  EXPECT_NE(help.out.find("usage: tvxini"), std::string::npos);
  // A damaged user or system profile is reported, not taken for an empty one.
  root.write("C:\\TVX\\TVXSYS.INI", "; TVX profile\n[cut");
  EXPECT_EQ(tvxini({"-s", "dump"}).rc, 3);
  // The combined view includes the system profile, so its damage shows here too.
  EXPECT_EQ(tvxini({"-b", "list"}).rc, 3);
  EXPECT_EQ(tvxini({"-u", "list"}).rc, 1);  // user profile fine, merely empty
  // A read-only profile refuses the tool's writes like any other.
  EXPECT_EQ(tvxini({"set", "A", "K", "v"}).rc, 0);
  // The current attributes are read first so that setting the read-only bit keeps the others.
  FILESTATUS3 fs{};
  ASSERT_EQ(TxQueryPathInfo("C:\\TVX\\TVX.INI", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  fs.attrFile |= FILE_READONLY;
  ASSERT_EQ(TxSetPathInfo("C:\\TVX\\TVX.INI", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  EXPECT_EQ(tvxini({"set", "A", "K", "w"}).rc, 1);
  EXPECT_EQ(tvxini({"delete", "A"}).rc, 1);
  // The refused set and delete must both have left the first value in place.
  EXPECT_EQ(tvxini({"get", "A", "K"}).out, "v\n");
}

}  // namespace
