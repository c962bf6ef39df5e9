// The NETAPI stand-in as its callers reach it: loaded by name, entries by name, 16-bit
// calls with far pointers, answers from the scenario in tarvex.conf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/txnet.h"
#include "tvxtest.hpp"

namespace {

// Calls the three LAN workstation entries the way a client does, with the library and its entries
// looked up by name and buffers passed as far pointers. Each fixture test has its own emulated
// root and sets the scenario with root.conf(), also between calls, because the answers are read
// from it each time. The group wrappers supply buffer and counters and hand everything to
// collect(), which turns the raw records into a GroupCall that outlives the buffer. The last test
// stands outside the fixture, since there the load itself must fail.
struct GroupCall {
  USHORT rc;
  USHORT read, available;
  std::vector<std::string> names;  // the records in the buffer
};

class NetApi : public ::testing::Test {
 protected:
  explicit NetApi(const std::string &conf = "") : root(conf) {}
  void SetUp() override {
    // Receives the name of the module that could not be loaded, for the failure message. A failed
    // ASSERT here keeps the test body from running, but TearDown still runs.
    char fail[64] = "";
    ASSERT_EQ(TxLoadModule(fail, sizeof fail, NETAPI_MODULE, &module), NO_ERROR) << fail;
    PFN pfn = nullptr;
    // Ordinal 0 asks for the entry by its name.
    ASSERT_EQ(TxQueryProcAddr(module, 0, NETAPI_WKSTAGETINFO, &pfn), NO_ERROR);
    wksta = TX_PFN_CAST(PFN_NETWKSTAGETINFO, pfn);
    ASSERT_EQ(TxQueryProcAddr(module, 0, NETAPI_GROUPENUM, &pfn), NO_ERROR);
    groupEnum = TX_PFN_CAST(PFN_NETGROUPENUM, pfn);
    ASSERT_EQ(TxQueryProcAddr(module, 0, NETAPI_USERGETGROUPS, &pfn), NO_ERROR);
    userGroups = TX_PFN_CAST(PFN_NETUSERGETGROUPS, pfn);
  }
  void TearDown() override {
    // The handle is still 0 if the load in SetUp failed.
    if (module) TxFreeModule(module);
  }

  static GroupCall collect(USHORT rc, const char *buffer, USHORT read, USHORT available) {
    // The counts are kept as reported, even when a scenario makes them wrong; only the number of
    // records read is limited.
    GroupCall c{rc, read, available, {}};
    // Never more records than the 2,048-byte buffer holds, whatever the count says.
    const USHORT records = std::min<USHORT>(read, 2048 / sizeof(NETGROUPINFO0));
    // Other return codes leave names empty, because the counters may then still hold their filler.
    // With 21-byte records the limit is 2048 / 21 = 97.
    for (USHORT i = 0; rc == NETAPI_OK || rc == NETAPI_MORE_DATA ? i < records : false; ++i) {
      const char *rec = buffer + i * sizeof(NETGROUPINFO0);
      // Bounded by the record size, so a name without a terminator cannot run into the next
      // record.
      c.names.emplace_back(rec, strnlen(rec, sizeof(NETGROUPINFO0)));
    }
    return c;
  }
  GroupCall allGroups(const char *server, USHORT cb = 2047, USHORT level = 0) {
    std::vector<char> buffer(2048, '\0');
    // A filler that shows whether the service wrote the counters; calls refused for server or
    // level leave it in place.
    USHORT read = 0xAAAA, available = 0xAAAA;
    const USHORT rc = groupEnum(TxFlatToFar16(server), level, TxFlatToFar16(buffer.data()), cb, TxFlatToFar16(&read),
                                TxFlatToFar16(&available));
    return collect(rc, buffer.data(), read, available);
  }
  GroupCall groupsOf(const char *server, const char *user, USHORT cb = 2047) {
    std::vector<char> buffer(2048, '\0');
    USHORT read = 0xAAAA, available = 0xAAAA;
    const USHORT rc = userGroups(TxFlatToFar16(server), TxFlatToFar16(user), 0, TxFlatToFar16(buffer.data()), cb,
                                 TxFlatToFar16(&read), TxFlatToFar16(&available));
    return collect(rc, buffer.data(), read, available);
  }

  // Declared first, so it exists before SetUp loads the module and is destroyed after TearDown has
  // freed it.
  tvxtest::EmulatedRoot root;
  HMODULE module = 0;
  PFN_NETWKSTAGETINFO wksta = nullptr;
  PFN_NETGROUPENUM groupEnum = nullptr;
  PFN_NETUSERGETGROUPS userGroups = nullptr;
};

// A null pointer gives a visible marker, as a std::string must not be built from null.
std::string farText(PTR16 p) {
  const char *s = static_cast<const char *>(TxFar16ToFlat(p));
  return s ? s : "<null>";
}

TEST_F(NetApi, WorkstationRecordPointsIntoTheBuffer) {
  root.conf("netapi.computername = WS042\nnetapi.username = jsmith\nnetapi.langroup = SITE1");
  std::vector<char> buffer(2048, '\0');
  USHORT avail = 0;
  ASSERT_EQ(wksta(0, 10, TxFlatToFar16(buffer.data()), 2047, TxFlatToFar16(&avail)), NETAPI_OK);
  NETWKSTAINFO10 rec;
  std::memcpy(&rec, buffer.data(), sizeof rec);
  EXPECT_EQ(farText(rec.computerName), "WS042");
  EXPECT_EQ(farText(rec.userName), "jsmith");
  EXPECT_EQ(farText(rec.lanGroup), "SITE1");
  for (PTR16 p : {rec.computerName, rec.userName, rec.lanGroup, rec.logonDomain, rec.otherDomains}) {
    const char *flat = static_cast<const char *>(TxFar16ToFlat(p));
    // The texts must lie behind the record and within the length reported, or a caller that copies
    // just that many bytes would lose them.
    EXPECT_GE(flat, buffer.data() + sizeof rec);
    EXPECT_LT(flat, buffer.data() + avail);
  }
  // Each text counts with its terminator: WS042 6, jsmith 7, SITE1 6, the default DOMAIN 7 and the
  // empty list 1. With the 22-byte record that makes 49.
  EXPECT_EQ(avail, sizeof rec + 6 + 7 + 6 + 7 + 1);
}

TEST_F(NetApi, WorkstationDefaultsAndAnEmptyUser) {
  std::vector<char> buffer(2048, '\0');
  USHORT avail = 0;
  ASSERT_EQ(wksta(0, 10, TxFlatToFar16(buffer.data()), 2047, TxFlatToFar16(&avail)), NETAPI_OK);
  NETWKSTAINFO10 rec;
  std::memcpy(&rec, buffer.data(), sizeof rec);
  EXPECT_EQ(farText(rec.computerName), "TARVEX");
  EXPECT_EQ(farText(rec.userName), "USER");

  // The quotes make the value present but empty; without the key the default USER would come back.
  root.conf("netapi.username = \"\"");
  ASSERT_EQ(wksta(0, 10, TxFlatToFar16(buffer.data()), 2047, TxFlatToFar16(&avail)), NETAPI_OK);
  std::memcpy(&rec, buffer.data(), sizeof rec);
  EXPECT_EQ(farText(rec.userName), "");
}

TEST_F(NetApi, WorkstationRefusals) {
  std::vector<char> buffer(2048, '\0');
  USHORT avail = 0;
  const PTR16 buf = TxFlatToFar16(buffer.data()), pavail = TxFlatToFar16(&avail);
  EXPECT_EQ(wksta(0, 0, buf, 2047, pavail), NETAPI_BAD_LEVEL);
  EXPECT_EQ(wksta(TxFlatToFar16("\\\\SRV1"), 10, buf, 2047, pavail), NETAPI_NO_SERVER);
  EXPECT_EQ(wksta(0, 10, buf, 2047, 0), NETAPI_BAD_PARAMETER);
  // The size needed is stored before the buffer is checked, so a caller can learn it from this
  // refusal and try again.
  EXPECT_EQ(wksta(0, 10, buf, 10, pavail), NETAPI_BUFFER_SMALL);
  EXPECT_EQ(avail, sizeof(NETWKSTAINFO10) + 7 + 5 + 7 + 7 + 1) << "the size needed";
  EXPECT_EQ(buffer[0], '\0') << "nothing written";
  // A scripted result is returned ahead of the other checks, so it replaces the answer to a call
  // that is otherwise valid.
  root.conf("netapi.rc.wkstagetinfo = 2138");
  EXPECT_EQ(wksta(0, 10, buf, 2047, pavail), NETAPI_NOT_STARTED);
}

TEST_F(NetApi, GroupsOfTheServerInTheirOrder) {
  // Commas and blanks both separate entries. Leading backslashes and case in the configured
  // servers do not matter, but the caller's name must begin with two backslashes.
  root.conf("netapi.servers = SRV1, \\\\srv2\nnetapi.groups = USERS, ADMINS A_GROUP_NAME_LONGER_THAN_20");
  struct Case {
    const char *server;
    USHORT rc;
  };
  for (const Case &c : {Case{"\\\\SRV1", NETAPI_OK}, Case{"\\\\Srv2", NETAPI_OK}, Case{"\\\\SRV3", NETAPI_NO_SERVER},
                        Case{"SRV1", NETAPI_NO_SERVER}, Case{"", NETAPI_NO_SERVER}}) {
    const GroupCall g = allGroups(c.server);
    EXPECT_EQ(g.rc, c.rc) << c.server;
    if (c.rc != NETAPI_OK) continue;
    EXPECT_EQ(g.read, 3);
    EXPECT_EQ(g.available, 3);
    EXPECT_EQ(g.names, (std::vector<std::string>{"USERS", "ADMINS", "A_GROUP_NAME_LONGER_"})) << "cut to 20";
  }
  EXPECT_EQ(allGroups(nullptr).rc, NETAPI_NO_SERVER);
  EXPECT_EQ(allGroups("\\\\SRV1", 2047, 1).rc, NETAPI_BAD_LEVEL);
}

TEST_F(NetApi, GroupsThatDoNotAllFit) {
  root.conf("netapi.groups = A B C D");
  // 2 * 21 + 20 = 62 bytes, one short of a third record. Partial records are not written, while
  // the available count still gives the full list.
  const GroupCall two = allGroups("\\\\ANY", 2 * sizeof(NETGROUPINFO0) + 20);
  EXPECT_EQ(two.rc, NETAPI_MORE_DATA);
  EXPECT_EQ(two.read, 2);
  EXPECT_EQ(two.available, 4);
  EXPECT_EQ(two.names, (std::vector<std::string>{"A", "B"}));
  // Not even one 21-byte record fits, which gives a different code from a partly filled buffer.
  const GroupCall none = allGroups("\\\\ANY", 20);
  EXPECT_EQ(none.rc, NETAPI_BUFFER_SMALL);
  EXPECT_EQ(none.read, 0);
  EXPECT_EQ(none.available, 4);
}

TEST_F(NetApi, GroupsOfAUser) {
  // The keys are found whatever the case of the user name. A quoted empty value is a known user
  // without groups, unlike a user with no key.
  root.conf("netapi.usergroups.JSmith = ADMINS, USERS\nnetapi.usergroups.nobody = \"\"");
  const GroupCall g = groupsOf("\\\\SRV1", "jsmith");
  EXPECT_EQ(g.rc, NETAPI_OK);
  EXPECT_EQ(g.names, (std::vector<std::string>{"ADMINS", "USERS"}));
  const GroupCall empty = groupsOf("\\\\SRV1", "NOBODY");
  EXPECT_EQ(empty.rc, NETAPI_OK);
  EXPECT_EQ(empty.read, 0);
  EXPECT_EQ(groupsOf("\\\\SRV1", "stranger").rc, NETAPI_NO_USER);
  EXPECT_EQ(groupsOf("\\\\SRV1", "").rc, NETAPI_NO_USER);
  EXPECT_EQ(groupsOf("SRV1", "jsmith").rc, NETAPI_NO_SERVER);
}

TEST_F(NetApi, ScriptedResultsAndCounts) {
  // Results may be written in decimal or with 0x.
  root.conf(
      "netapi.groups = A B\nnetapi.usergroups.u = A\nnetapi.rc.groupenum = 2351\n"
      "netapi.rc.usergetgroups = 0x8AB\n");
  EXPECT_EQ(allGroups("\\\\S").rc, 2351);
  EXPECT_EQ(groupsOf("\\\\S", "u").rc, 0x8AB);
  // A scripted 0 counts as no scripted result, so the normal path runs. The return code follows
  // the real list, and collect() stops at 97 records despite the 300.
  root.conf("netapi.rc.groupenum = 0\nnetapi.entries.available = 500\nnetapi.entries.read = 300");
  const GroupCall g = allGroups("\\\\S");
  EXPECT_EQ(g.rc, NETAPI_OK);
  EXPECT_EQ(g.available, 500);
  EXPECT_EQ(g.read, 300);
}

TEST(NetApiModule, AnUnloadableLibraryOnTheLibraryPathFailsTheLoad) {
  const std::string dir = tvxtest::buildPath("tests/modules/netapi-unloadable");
  // The library path must be in the scenario before the load, so it goes into the constructor.
  tvxtest::EmulatedRoot root("env.TARVEX_LIBPATH = " + dir);
  HMODULE module = 0;
  char fail[64] = "";
  EXPECT_EQ(TxLoadModule(fail, sizeof fail, NETAPI_MODULE, &module), static_cast<APIRET>(ERROR_BAD_FORMAT));
  EXPECT_STREQ(fail, "NETAPI");
}

}  // namespace
