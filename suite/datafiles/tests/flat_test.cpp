// The servers file as flat records: loading and saving against the topology library's own
// reading and writing, the domain server in its list, the limits, the freeing rules, and
// the network-type comparison.
#include <cstring>
#include <string>
#include <vector>

#include "dkfixtures.hpp"
#include "fixtures.hpp"  // the topology library's test servers files
#include "netmap2.h"
#include "tarvex/tx.h"

namespace {

using dktest::DataTest;

const char *const kBase = "C:\\IMG";
const std::string kFile = "C:\\IMG\\LOCAL\\COMPLEX\\SERVERS.KLP";

// What LOADTOPOLOGY hands out, freed at the end unless given to SAVETOPOLOGY.
struct Flat {
  SERVENTRY *servers[TOP_MAX_SERVERS] = {};
  SERVSETENTRY *sets[TOP_MAX_SETS] = {};
  ULONG serverCount = 99, setCount = 99;
  CTLENTRY *control = nullptr;
  SHORT rc = -1;
  bool owned = true;
  ~Flat() {
    if (owned) FREETOPOLOGY(servers, serverCount, sets, setCount, control);
  }
  SHORT save(const char *base) {
    owned = false;
    return SAVETOPOLOGY(servers, serverCount, sets, setCount, control, base);
  }
};

class FlatTopology : public DataTest {
 protected:
  void load(Flat &f, const char *base = kBase) {
    f.rc = LOADTOPOLOGY(f.servers, &f.serverCount, f.sets, &f.setCount, &f.control, base);
  }
};

TEST_F(FlatTopology, LoadsEveryRecordOfTheFile) {
  writeText(kFile, topotest::kSmallFile);
  Flat f;
  load(f);
  ASSERT_EQ(f.rc, DK_OK);
  ASSERT_EQ(f.serverCount, 3u);
  ASSERT_EQ(f.setCount, 2u);
  EXPECT_STREQ(f.servers[0]->nick, "Srv1");
  EXPECT_STREQ(f.servers[0]->indomain, "Dom1");
  EXPECT_EQ(f.servers[0]->type, NET_NETBIOS);
  EXPECT_STREQ(f.servers[1]->pool[1], "files");
  EXPECT_EQ(f.servers[2]->type, NET_NETBIOS_NETWARE);
  EXPECT_STREQ(f.sets[0]->nick, "DOM1");
  EXPECT_STREQ(f.sets[0]->servers, "SRV1 SRV3");  // the domain server is listed already
  EXPECT_STREQ(f.sets[0]->twin, "DOM2");
  EXPECT_STREQ(f.sets[1]->servers, "SRV2");
  EXPECT_EQ(f.sets[1]->type, NET_NFS);
  ASSERT_NE(f.control, nullptr);
  EXPECT_STREQ(f.control->invlan, "X:\\INV");
  EXPECT_STREQ(f.control->invtcp, "Y:\\INV");
  EXPECT_STREQ(f.control->tz, "");
  EXPECT_EQ(f.control->savepw, 0);
}

TEST_F(FlatTopology, SavesWhatTheTopologyLibraryWrites) {
  writeText(kFile, topotest::kSmallFile);
  Topology t;
  ASSERT_EQ(t.Load(kFile.c_str()), 0);
  ASSERT_EQ(t.Save("C:\\DIRECT.KLP"), 0);

  Flat f;
  load(f);
  ASSERT_EQ(f.rc, DK_OK);
  ASSERT_EQ(TxCreateDir("C:\\OUT"), NO_ERROR);
  ASSERT_EQ(TxCreateDir("C:\\OUT\\LOCAL"), NO_ERROR);
  ASSERT_EQ(TxCreateDir("C:\\OUT\\LOCAL\\COMPLEX"), NO_ERROR);
  EXPECT_EQ(f.save("C:\\OUT"), DK_OK);
  EXPECT_EQ(root.read("C:\\OUT\\LOCAL\\COMPLEX\\SERVERS.KLP"), root.read("C:\\DIRECT.KLP"));
}

TEST_F(FlatTopology, TheDomainServerJoinsItsList) {
  struct Case {
    std::string dserver, list, expected;
  } cases[] = {
      {"SRV1", "SRV2 SRV3", "SRV2 SRV3 SRV1"},
      {"SRV1", "srv1 SRV2", "srv1 SRV2"},                                    // already there, without regard to case
      {"SRV1", "SRV10", "SRV10 SRV1"},                                       // whole words only
      {"SRV1", "", " SRV1"},                                                 // one blank and the word
      {"   ", "SRV2", "SRV2"},                                               // a blank domain server adds nothing
      {std::string(31, 'D'), std::string(246, 'L'), std::string(246, 'L')},  // no room: as it was
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dserver + " / " + c.list);
    writeText(kFile, ":NICK.D\n:TYPE.DOMAIN\n:DSERVER." + c.dserver + "\n:SERVERS." + c.list + "\n");
    Flat f;
    load(f);
    ASSERT_EQ(f.rc, DK_OK);
    ASSERT_EQ(f.setCount, 1u);
    EXPECT_EQ(std::string(f.sets[0]->servers), c.expected);
  }
}

TEST_F(FlatTopology, AFileThatCannotBeLoadedGivesAnEmptyControlEntry) {
  std::string many = "";
  for (int i = 0; i <= TOP_MAX_SERVERS; ++i) many += ":NICK.S" + std::to_string(i) + "\n:TYPE.SERVER\n";
  std::string sets = "";
  for (int i = 0; i <= TOP_MAX_SETS; ++i) sets += ":NICK.D" + std::to_string(i) + "\n:TYPE.DOMAIN\n";
  const std::string control = ":NICK.!CONTROL\n:TZ.UTC\n:SAVEPW.no\n";
  struct Case {
    const char *what;
    std::string text;  // empty: no file
  } cases[] = {
      {"no file", ""},
      {"101 servers", many + control},
      {"31 sets", sets + control},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.text.empty()) writeText(kFile, c.text);
    Flat f;
    load(f);
    EXPECT_EQ(f.rc, DK_TOPOLOGY_FAILED);
    EXPECT_EQ(f.serverCount, 0u);
    EXPECT_EQ(f.setCount, 0u);
    EXPECT_EQ(f.servers[0], nullptr);
    EXPECT_EQ(f.sets[0], nullptr);
    ASSERT_NE(f.control, nullptr);  // new and empty, still the caller's to free
    EXPECT_STREQ(f.control->tz, "");
    EXPECT_EQ(f.control->savepw, 1);
  }
  // Exactly at the limits the file loads.
  many = sets = "";
  for (int i = 0; i < TOP_MAX_SERVERS; ++i) many += ":NICK.S" + std::to_string(i) + "\n:TYPE.SERVER\n";
  for (int i = 0; i < TOP_MAX_SETS; ++i) sets += ":NICK.D" + std::to_string(i) + "\n:TYPE.DOMAIN\n";
  writeText(kFile, many + sets);
  Flat full;
  load(full);
  EXPECT_EQ(full.rc, DK_OK);
  EXPECT_EQ(full.serverCount, 100u);
  EXPECT_EQ(full.setCount, 30u);
  EXPECT_STREQ(full.control->tz, "");  // the file has no control entry
  EXPECT_EQ(full.control->savepw, 1);
}

TEST_F(FlatTopology, SavingFreesTheRecordsWhateverTheResult) {
  writeText(kFile, topotest::kSmallFile);
  {
    Flat f;
    load(f);
    ASSERT_EQ(f.rc, DK_OK);
    EXPECT_EQ(f.save("C:\\NOWHERE"), DK_TOPOLOGY_FAILED);  // no such directory
    EXPECT_EQ(f.servers[0], nullptr);
    EXPECT_EQ(f.sets[1], nullptr);
  }
  // Counts above the capacity save nothing; the records within it are freed.
  std::vector<SERVENTRY *> servers;
  for (int i = 0; i <= TOP_MAX_SERVERS; ++i) servers.push_back(SERV_INIT());
  SERVSETENTRY *sets[1] = {DOM_INIT()};
  const std::string before = root.read(kFile);
  EXPECT_EQ(SAVETOPOLOGY(servers.data(), TOP_MAX_SERVERS + 1, sets, 1, nullptr, kBase), DK_TOPOLOGY_FAILED);
  EXPECT_EQ(root.read(kFile), before);
  EXPECT_EQ(servers[TOP_MAX_SERVERS - 1], nullptr);
  EXPECT_EQ(sets[0], nullptr);
  EXPECT_EQ(SERV_FREE(servers[TOP_MAX_SERVERS]), 0);  // beyond what the arrays hold: still ours
}

TEST_F(FlatTopology, SingleRecords) {
  SERVENTRY *s = SERV_INIT();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->nick, "");
  EXPECT_STREQ(s->tagCount, "0");
  EXPECT_EQ(s->type, NET_ANY);
  SERVSETENTRY *d = DOM_INIT();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->servers, "");
  EXPECT_EQ(SERV_FREE(s), 0);
  EXPECT_EQ(DOM_FREE(d), 0);
  EXPECT_EQ(SERV_FREE(nullptr), 0);
  EXPECT_EQ(DOM_FREE(nullptr), 0);
  EXPECT_EQ(CTL_FREE(nullptr), 0);
}

TEST(NetCmp, SymmetricOverlapOfNetworks) {
  // Row a, column b, for the types 0 to 7.
  const char *const meets[8] = {
      "11111111",  // 0 any
      "11001011",  // 1 NetBIOS: 4 and 6
      "10100111",  // 2 NFS: 5 and 6
      "10011101",  // 3 NetWare: 4 and 5
      "11011111",  // 4 NetBIOS + NetWare: all but 2
      "10111111",  // 5 NFS + NetWare: all but 1
      "11101111",  // 6 NetBIOS + NFS: all but 3
      "11111111",  // 7 all
  };
  for (NETTYPE a = 0; a < 8; ++a)
    for (NETTYPE b = 0; b < 8; ++b) EXPECT_EQ(NETCMP(a, b), meets[a][b] - '0') << a << "," << b;

  struct Case {
    NETTYPE a, b;
    LONG expected;
  } cases[] = {{1, 2, 0}, {4, 3, 1}, {6, 5, 1}, {2, 7, 1}, {9, 9, 1},           {9, 1, 0},
               {1, 9, 0}, {9, 0, 1}, {7, 9, 1}, {8, 9, 0}, {0xFFFFFFFFu, 6, 0}, {0xFFFFFFFFu, 7, 1}};
  for (const auto &c : cases) EXPECT_EQ(NETCMP(c.a, c.b), c.expected) << c.a << "," << c.b;
}

}  // namespace
