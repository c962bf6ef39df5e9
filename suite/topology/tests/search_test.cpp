// Searches of the Topology object: by name, by type, a server's set and pool expansion.
#include <string>

#include "fixtures.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using topotest::put;

class Search : public topotest::TopologyTest {
 protected:
  Topology topo;
  void loadText(const std::string &text) {
    writeFile("C:\\SERVERS.KLP", text);
    ASSERT_EQ(topo.Load("C:\\SERVERS.KLP"), 0);
  }
  void loadSmall() { loadText(topotest::kSmallFile); }
};

TEST_F(Search, FindServerIgnoresCaseAndUpperCasesTheName) {
  loadSmall();
  struct Case {
    const char *name;
    int found;
    const char *nick;
    int cursor;
  } cases[] = {
      {"srv1", 1, "Srv1", 0}, {"SRV1", 1, "Srv1", 0}, {"Srv3", 1, "SRV3", 2},
      {"srv", 0, "", 0},      {"srv10", 0, "", 0},    {"", 0, "", 0},
  };
  for (const auto &c : cases) {
    auto out = topotest::newServer();
    std::string name = c.name;
    std::string buf = name + '\0';
    EXPECT_EQ(topo.FindServer(out.get(), buf.data()), c.found) << c.name;
    EXPECT_STREQ(out->nick, c.nick) << c.name;
    std::string expected = name;
    for (char &ch : expected) ch = static_cast<char>(toupper(ch));
    EXPECT_STREQ(buf.c_str(), expected.c_str());
    EXPECT_EQ(topo.serverCursor, c.cursor) << c.name;
  }
}

TEST_F(Search, FindServerCopiesTheWholeRecord) {
  loadSmall();
  auto out = topotest::newServer();
  put(out->source, SERV_SOURCE_LEN, "stale");
  char name[] = "srv2";
  ASSERT_EQ(topo.FindServer(out.get(), name), 1);
  EXPECT_STREQ(out->nfs, "srv2.example");
  EXPECT_STREQ(out->source, "");
  EXPECT_STREQ(out->pool[1], "files");
  EXPECT_EQ(out->type, NET_NFS);
}

TEST_F(Search, NothingFoundLeavesOutUnchanged) {
  loadSmall();
  auto out = topotest::newServer();
  put(out->nick, SERV_NICK_LEN, "mine");
  auto set = topotest::newSet();
  put(set->nick, SET_NICK_LEN, "mine");
  char name[] = "nobody";
  EXPECT_EQ(topo.FindServer(out.get(), name), 0);
  EXPECT_EQ(topo.FindServSet(set.get(), name), 0);
  EXPECT_EQ(topo.FindFirstServer(out.get(), 9), 0);
  EXPECT_STREQ(out->nick, "mine");
  EXPECT_STREQ(set->nick, "mine");
}

TEST_F(Search, FindServSet) {
  loadSmall();
  auto out = topotest::newSet();
  char name[] = "dom2";
  ASSERT_EQ(topo.FindServSet(out.get(), name), 1);
  EXPECT_STREQ(name, "DOM2");
  EXPECT_STREQ(out->site, "South");
  EXPECT_EQ(topo.setCursor, 1);
  EXPECT_EQ(topo.FindServSet(out.get(), nullptr), 0);
}

TEST_F(Search, FindByType) {
  // Types 2, 6, 1, 0, 4, 7 in this order.
  loadText(
      ":NICK.T2\n:TYPE.SERVER\n:NFS.a\n"
      ":NICK.T6\n:TYPE.SERVER\n:NFS.a\n:ID.b\n"
      ":NICK.T1\n:TYPE.SERVER\n:ID.a\n"
      ":NICK.T0\n:TYPE.SERVER\n"
      ":NICK.T4\n:TYPE.SERVER\n:ID.a\n:NWID.b\n"
      ":NICK.T7\n:TYPE.SERVER\n:ID.a\n:NWID.b\n:NFS.c\n");
  struct Case {
    NETTYPE type;
    const char *found;  // nicks found by FindFirstServer then FindNextServer until 0
  } cases[] = {
      {NET_ANY, "T2 T6 T1 T0 T4 T7"},
      {NET_NETBIOS, "T6 T1 T0 T4 T7"},
      {NET_NFS, "T2 T6 T0 T7"},
      {NET_NETWARE, "T0 T4 T7"},
      {NET_NETBIOS_NETWARE, "T0 T4"},
      {NET_NETBIOS_NFS, "T6 T0"},
      {NET_ALL, "T0 T7"},
  };
  for (const auto &c : cases) {
    auto out = topotest::newServer();
    std::string found;
    // At most one round more than there are servers, so a cursor that does not move fails.
    int rounds = 0;
    for (int rc = topo.FindFirstServer(out.get(), c.type); rc == 1 && rounds++ < 7;
         rc = topo.FindNextServer(out.get(), c.type)) {
      if (!found.empty()) found += ' ';
      found += out->nick;
    }
    EXPECT_EQ(found, c.found) << "type " << c.type;
    EXPECT_EQ(topo.serverCursor, 6);
    EXPECT_EQ(topo.FindNextServer(out.get(), c.type), 0);
  }
}

TEST_F(Search, FindNextContinuesAfterFindServer) {
  loadSmall();
  auto out = topotest::newServer();
  char name[] = "SRV2";
  ASSERT_EQ(topo.FindServer(out.get(), name), 1);
  // The cursor stays on the server found, so the next search by type returns it again.
  ASSERT_EQ(topo.FindNextServer(out.get(), NET_ANY), 1);
  EXPECT_STREQ(out->nick, "SRV2");
  ASSERT_EQ(topo.FindNextServer(out.get(), NET_ANY), 1);
  EXPECT_STREQ(out->nick, "SRV3");
}

TEST_F(Search, QuerySet) {
  loadText(
      ":NICK.SRV1\n:TYPE.SERVER\n"
      ":NICK.SRV2\n:TYPE.SERVER\n:INDOMAIN.dom2\n"
      ":NICK.SRV3\n:TYPE.SERVER\n:INDOMAIN.UNKNOWN\n"
      ":NICK.SRV9\n:TYPE.SERVER\n"
      ":NICK.DOM1\n:TYPE.DOMAIN\n:SERVERS.SRV10 SRV2\n"
      ":NICK.DOM2\n:TYPE.DOMAIN\n:SERVERS.SRV1\n");
  struct Case {
    const char *server;
    const char *set;
  } cases[] = {
      {"SRV1", "DOM1"},  // substring of SRV10 in the first set
      {"SRV2", "DOM2"},  // INDOMAIN, found without regard to case
      {"SRV3", ""},      // INDOMAIN names no set: empty record
      {"SRV9", ""},      // in no list
  };
  for (const auto &c : cases) {
    auto s = topotest::newServer();
    std::string name = c.server;
    ASSERT_EQ(topo.FindServer(s.get(), name.data()), 1);
    topotest::SetPtr set(topo.QuerySet(s.get()));
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set->nick, c.set) << c.server;
  }
  // The server's own INDOMAIN text is not touched by the search.
  auto s = topotest::newServer();
  char name[] = "srv2";
  ASSERT_EQ(topo.FindServer(s.get(), name), 1);
  topotest::SetPtr set(topo.QuerySet(s.get()));
  EXPECT_STREQ(s->indomain, "dom2");
}

TEST_F(Search, QuerySetForAServerWithoutName) {
  loadText(":NICK.DOM1\n:TYPE.DOMAIN\n:SERVERS.A B\n");
  auto s = topotest::newServer();  // empty NICK, empty INDOMAIN
  topotest::SetPtr set(topo.QuerySet(s.get()));
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->nick, "");
  topotest::SetPtr none(topo.QuerySet(nullptr));
  ASSERT_NE(none, nullptr);
  EXPECT_STREQ(none->nick, "");
}

TEST_F(Search, ExpandPool) {
  loadText(
      ":NICK.A\n:TYPE.SERVER\n:POOL.p1\n:POOL.p2\n"
      ":NICK.B\n:TYPE.SERVER\n:POOL.p2\n:POOL.p1\n:POOL.p1\n"
      ":NICK.C\n:TYPE.SERVER\n:POOL.P1\n");
  struct Case {
    const char *pool;
    int rc;
    const char *out;
  } cases[] = {
      {"p1", 0, "A B B "},                   // each matching pool slot names the server once
      {"p2", 0, "A B "},   {"P1", 0, "C "},  // case matters
      {"p3", 11, ""},      {"", 11, ""},     // empty slots are no pool
      {nullptr, 11, ""},
  };
  for (const auto &c : cases) {
    char out[TOP_POOL_TEXT_MAX] = "old text";
    EXPECT_EQ(topo.ExpandPool(c.pool, out), c.rc) << (c.pool ? c.pool : "(null)");
    EXPECT_STREQ(out, c.out);
  }
  EXPECT_EQ(topo.ExpandPool("p1", nullptr), 11);
}

TEST_F(Search, ExpandPoolAtItsLargest) {
  std::string text;
  for (int i = 0; i < TOP_MAX_SERVERS; ++i) {
    char nick[16];
    std::snprintf(nick, sizeof nick, "N%014d", i);
    text += std::string(":NICK.") + nick + "\n:TYPE.SERVER\n:POOL.all\n:POOL.all\n:POOL.all\n";
  }
  loadText(text);
  std::string out(TOP_POOL_TEXT_MAX, 'x');
  EXPECT_EQ(topo.ExpandPool("all", out.data()), 0);
  EXPECT_EQ(std::string(out.c_str()).size(), static_cast<size_t>(TOP_POOL_TEXT_MAX - 1));
}

TEST_F(Search, SearchesOnAnObjectNeverLoaded) {
  // The empty file name cannot be read (time 1), unlike the recorded time 0: the first
  // search tries a reload, which fails with 9; later searches see no change.
  struct Case {
    const char *what;
  } cases[] = {{"FindServer"}, {"FindServSet"}, {"FindFirstServer"}};
  for (const auto &c : cases) {
    Topology t;
    auto s = topotest::newServer();
    auto d = topotest::newSet();
    char name[] = "x";
    auto search = [&]() {
      std::string w = c.what;
      if (w == "FindServer") return t.FindServer(s.get(), name);
      if (w == "FindServSet") return t.FindServSet(d.get(), name);
      return t.FindFirstServer(s.get(), NET_ANY);
    };
    CaptureStdout();
    EXPECT_EQ(search(), 9) << c.what;
    EXPECT_EQ(search(), 0) << c.what;
    EXPECT_EQ(GetCapturedStdout(), "\n  is being refreshed ... rc = 9") << c.what;
    EXPECT_EQ(t.fileTime, 1);
  }
}

TEST_F(Search, RefreshToAnEmptyFileDropsTheRecords) {
  loadSmall();
  root.write("C:\\SERVERS.KLP", "");
  topotest::setFileTime("C:\\SERVERS.KLP", 1999, 1, 1, 0, 0);
  CaptureStdout();
  auto out = topotest::newServer();
  char name[] = "srv1";
  // An empty file reads fine: the reload succeeds and the records go away.
  EXPECT_EQ(topo.FindServer(out.get(), name), 0);
  EXPECT_EQ(GetCapturedStdout(), "\n C:\\SERVERS.KLP is being refreshed ... rc = 0");
  EXPECT_EQ(topo.serverCount, 0);
}

}  // namespace
