// LAN groups: MYGROUPS and ALLGROUPS through the NETAPI stand-in and its scenario keys.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fixtures.hpp"
#include "tarvex/vwtest.h"

namespace envtest {
namespace {

// Checks how a request for the group keywords picks a server, asks the network service and joins
// the names it gets back. The fixture writes the KELPUP entries that decide whether there is a
// server at all, and sets the service's answers through root.conf, where a later setting replaces
// an earlier one and leaves the other keys alone. A test changes some of these, calls get and
// looks at code, text or length. Since the failures share KLU_NO_GROUPS, the message boxes tell a
// request that stopped early from one that tried to load the module.
class LanGroups : public EnvTest {
 protected:
  void SetUp() override {
    useSuiteIni();
    kelpup("Access", "NETBIOS");
    kelpup("SERVERSFILE", "\\\\SRV1\\KELP\\SERVERS.KLP");
    root.conf(
        "netapi.servers = SRV1\nnetapi.groups = ADMINS, USERS\nnetapi.username = jsmith\n"
        "netapi.usergroups.jsmith = USERS, PRINT");
  }
  void kelpup(const char *key, const char *value) {
    // A failed ASSERT leaves just this helper, so the calling test still runs on with the old
    // profile value.
    HINI h = VpOpenProfile(0, kSuiteIni);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(VpWriteProfileString(h, "KELPUP", key, value));
    VpCloseProfile(h);
  }
  // The message boxes shown so far, one line each.
  static std::string boxes() {
    char log[8192] = "";
    ULONG needed = 0;
    VwTestQueryLog(0, log, sizeof log, &needed);
    std::string lines;
    for (const char *p = log; *p;) {
      // The last line may lack a line feed. It then runs to the terminator, and p lands there,
      // which ends the loop.
      const char *end = std::strchr(p, '\n');
      const std::string line(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
      if (line.rfind("box ", 0) == 0) lines += line + "\n";
      p = end ? end + 1 : p + line.size();
    }
    return lines;
  }
  void noNetApi() { root.conf("env.TARVEX_LIBPATH = " + tvxtest::buildPath("tests/modules/netapi-unloadable")); }
};

TEST_F(LanGroups, AllGroupsOfTheServerJoinedInOrder) {
  const Answer a = get("ALLGROUPS");
  EXPECT_EQ(a.code, KLU_OK);
  EXPECT_EQ(a.text, "ADMINS, USERS");
  EXPECT_EQ(a.length, 13u);
  EXPECT_EQ(boxes(), "");
}

TEST_F(LanGroups, TheGroupsOfTheLoggedOnUser) {
  const Answer a = get("mygroups");
  EXPECT_EQ(a.code, KLU_OK);
  EXPECT_EQ(a.text, "USERS, PRINT");
  EXPECT_EQ(a.length, 12u);
}

TEST_F(LanGroups, TheAnswerIsCutToTheBuffer) {
  struct Case {
    ULONG size;
    const char *text;
  };
  // One byte goes to the terminator: size 10 leaves 9 characters, "ADMINS, U", and size 14 is the
  // smallest that holds all 13. A cut answer still counts as success.
  for (const Case &c : {Case{10, "ADMINS, U"}, Case{14, "ADMINS, USERS"}, Case{13, "ADMINS, USER"}, Case{1, ""}}) {
    const Answer a = get("ALLGROUPS", c.size);
    EXPECT_EQ(a.code, KLU_OK) << c.size;
    EXPECT_EQ(a.text, c.text) << c.size;
    EXPECT_EQ(a.length, std::strlen(c.text)) << c.size;
  }
  // Size 0 has no room even for the terminator, so this is a failure and not an empty answer.
  EXPECT_EQ(get("ALLGROUPS", 0).code, KLU_NO_GROUPS);
}

TEST_F(LanGroups, OnlyNetBiosHasAServer) {
  noNetApi();  // a request that loaded NETAPI would show a box
  for (const char *access : {"nfs", "NETWARE", "", "TCPIP"}) {
    kelpup("Access", access);
    for (const char *kw : {"ALLGROUPS", "MYGROUPS"}) {
      const Answer a = get(kw);
      EXPECT_EQ(a.code, KLU_NO_GROUPS) << access << " " << kw;
      EXPECT_EQ(a.length, 0u);
      EXPECT_EQ(a.text, "");
    }
  }
  kelpup("Access", "netbios");
  kelpup("SERVERSFILE", "C:\\KELP\\SERVERS.KLP");
  EXPECT_EQ(get("ALLGROUPS").code, KLU_NO_GROUPS);
  // After C++ escaping this path starts with a single backslash, which does not name a server.
  kelpup("SERVERSFILE", "\\SRV1\\KELP\\SERVERS.KLP");
  EXPECT_EQ(get("MYGROUPS").code, KLU_NO_GROUPS);
  EXPECT_EQ(boxes(), "");
}

TEST_F(LanGroups, TheServerIsTheFirstPartOfTheServersFilePath) {
  kelpup("SERVERSFILE", "\\\\OTHER\\KELP\\SERVERS.KLP");
  EXPECT_EQ(get("ALLGROUPS").code, KLU_NO_GROUPS) << "\\\\OTHER does not answer";
  // Neither a share after the name nor matching case is needed: srv1 reaches the configured SRV1.
  kelpup("SERVERSFILE", "\\\\srv1");
  EXPECT_EQ(get("ALLGROUPS").text, "ADMINS, USERS") << "a path that is only the server";
}

TEST_F(LanGroups, ServerAndUserNamesAreCutTo38Characters) {
  const std::string server(50, 'S'), user(50, 'u');
  kelpup("SERVERSFILE", ("\\\\" + server + "\\KELP\\SERVERS.KLP").c_str());
  // The two leading backslashes count towards the server's 38 characters, so 36 of the S remain.
  // The user name has no such prefix and keeps 38 of its 50.
  root.conf("netapi.servers = " + server.substr(0, 36) + "\nnetapi.username = " + user + "\nnetapi.usergroups." +
            user.substr(0, 38) + " = CUT");
  EXPECT_EQ(get("ALLGROUPS").text, "ADMINS, USERS");
  EXPECT_EQ(get("MYGROUPS").text, "CUT");
}

TEST_F(LanGroups, AMissingModuleShowsOneBoxPerRequest) {
  noNetApi();
  const Answer all = get("ALLGROUPS");
  EXPECT_EQ(all.code, KLU_NO_GROUPS);
  EXPECT_EQ(all.text, "");
  const std::string box = "box title=\"ERROR in TxLoadModule\" text=\"RC:  11\" style=0x4020 id=0";
  std::string shown = boxes();
  // boxes() ends each box with one line feed, so counting feeds counts boxes.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
  EXPECT_EQ(shown.rfind(box, 0), 0u) << shown;

  EXPECT_EQ(get("MYGROUPS").code, KLU_NO_GROUPS);
  shown = boxes();
  // Reading the log does not clear it, so the count includes the box of the first request.
  // MYGROUPS stops after the failed user name lookup, without a second box for the groups.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << "one more box, for the user name: " << shown;
}

TEST_F(LanGroups, FailuresOfTheServiceGive11) {
  struct Case {
    const char *conf;
    const char *keyword;
  };
  const Case cases[] = {
      {"netapi.rc.groupenum = 2351", "ALLGROUPS"},
      {"netapi.rc.wkstagetinfo = 2138", "MYGROUPS"},
      {"netapi.rc.usergetgroups = 2221", "MYGROUPS"},
      {"netapi.username = \"\"", "MYGROUPS"},
      {"netapi.username = stranger", "MYGROUPS"},
      {"netapi.groups = G00 G01 G02 G03 G04 G05 G06 G07 G08 G09 G10 G11 G12 G13 G14 G15 G16 G17 G18 G19 "
       "G20 G21 G22 G23 G24 G25 G26 G27 G28 G29 G30 G31 G32 G33 G34 G35 G36 G37 G38 G39 G40 G41 G42 G43 "
       "G44 G45 G46 G47 G48 G49 G50 G51 G52 G53 G54 G55 G56 G57 G58 G59 G60 G61 G62 G63 G64 G65 G66 G67 "
       "G68 G69 G70 G71 G72 G73 G74 G75 G76 G77 G78 G79 G80 G81 G82 G83 G84 G85 G86 G87 G88 G89 G90 G91 "
       "G92 G93 G94 G95 G96 G97 G98",
       "ALLGROUPS"},  // 99 groups: more than the answer buffer holds
  };
  for (const auto &c : cases) {
    root.conf(c.conf);
    const Answer a = get(c.keyword);
    EXPECT_EQ(a.code, KLU_NO_GROUPS) << c.conf;
    EXPECT_EQ(a.text, "") << c.conf;
    EXPECT_EQ(a.length, 0u) << c.conf;
    // Puts back every key a case may have changed; otherwise the next case could fail for the
    // previous one's reason.
    root.conf(
        "netapi.rc.groupenum = 0\nnetapi.rc.wkstagetinfo = 0\nnetapi.rc.usergetgroups = 0\n"
        "netapi.username = jsmith\nnetapi.groups = ADMINS, USERS");
  }
  EXPECT_EQ(boxes(), "");
}

TEST_F(LanGroups, RecordsAreCountedByWhatWasReadAndFits) {
  // A service that claims more records than it read, or more than the buffer holds.
  root.conf("netapi.entries.available = 500");
  EXPECT_EQ(get("ALLGROUPS").text, "ADMINS, USERS");
  // The 500 available records are still configured, so the joined list follows the number read.
  root.conf("netapi.entries.read = 1");
  EXPECT_EQ(get("ALLGROUPS").text, "ADMINS");
  root.conf("netapi.entries.read = 300");
  const Answer a = get("ALLGROUPS", 4096);
  EXPECT_EQ(a.code, KLU_OK);
  EXPECT_EQ(a.text.rfind("ADMINS, USERS, , ", 0), 0u);
  // The two real names make 13 characters. The other 95 records have empty names and add just a
  // separator each: 13 + 190 = 203.
  EXPECT_EQ(a.text.size(), std::string("ADMINS, USERS").size() + 95 * 2) << "97 records fit the answer";
}

TEST_F(LanGroups, AJoinedTextLongerThanTheAnswerBufferIsCut) {
  std::string groups;
  for (int i = 0; i < 97; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, " G%019d", i);
    groups += name;
  }
  root.conf("netapi.groups =" + groups);
  // 97 names of 20 characters and 96 separators of 2 make 2132 characters. The caller's 4096 bytes
  // would hold them, so the cut to 2047 comes from the inner answer buffer.
  const Answer a = get("ALLGROUPS", 4096);
  EXPECT_EQ(a.code, KLU_OK);
  EXPECT_EQ(a.length, 2047u);
  EXPECT_EQ(a.text.substr(0, 44), "G0000000000000000000, G0000000000000000001, ");
}

}  // namespace
}  // namespace envtest
