// The C interface: one answer per call from a freshly loaded file.
#include <cstring>
#include <string>

#include "fixtures.hpp"

namespace {

// Each test gets its own fixture object, and SetUp writes the network again, so a test may
// overwrite the file without touching the others.
class CInterface : public topotest::TopologyTest {
 protected:
  const char *file = "C:\\LOCAL\\COMPLEX\\SERVERS.KLP";
  void SetUp() override { writeFile(file, kNetwork); }
  static const char *const kNetwork;
};

// Sets: DOM1 (site North, twin DOM2), DOM2 (site North), DOM3 (site North), DOM4 (site
// South); SOLO and LONE belong to no set.
const char *const CInterface::kNetwork =
    ":NICK.A1\n:TYPE.SERVER\n:ID.A1\n:POOL.prn\n"
    ":NICK.A2\n:TYPE.SERVER\n:INDOMAIN.DOM1\n:POOL.prn\n"
    ":NICK.B1\n:TYPE.SERVER\n"
    ":NICK.C1\n:TYPE.SERVER\n"
    ":NICK.D1\n:TYPE.SERVER\n"
    ":NICK.SOLO\n:TYPE.SERVER\n"
    ":NICK.LONE\n:TYPE.SERVER\n"
    ":NICK.DOM1\n:TYPE.DOMAIN\n:SITE.North\n:SERVERS.A1 A2\n:TWIN.DOM2\n"
    ":NICK.DOM2\n:TYPE.DOMAIN\n:SITE.North\n:SERVERS.B1\n"
    ":NICK.DOM3\n:TYPE.DOMAIN\n:SITE.North\n:SERVERS.C1\n"
    ":NICK.DOM4\n:TYPE.DOMAIN\n:SITE.South\n:SERVERS.D1\n"
    ":NICK.!CONTROL\n:TZ.UTC\n:LOGSNET.\\\\S\\LOGS\n:LOGSTCP.L:\\T\n:LOGSNW.W:\\N\n"
    ":ADMLOGS.A:\\A\n:INVLAN.\\\\S\\INV\n:INVTCP.I:\\T\n:SAVEPW.no\n";

// The strongest tie must win: A1 and B1 are in sets that are twins and also share the site North,
// and the answer is 3, not 2. A1 belongs to DOM1 through the SERVERS list, A2 through its INDOMAIN
// line as well.
TEST_F(CInterface, Relationship) {
  struct Case {
    const char *a, *b;
    int rc, relation;
  } cases[] = {
      {"A1", "a1", 0, 5},      // same server, names compared after upper-casing
      {"A1", "A2", 0, 4},      // same set (one by list, one by INDOMAIN)
      {"SOLO", "LONE", 0, 4},  // both in no set: both set names are empty
      {"A1", "B1", 0, 3},      // DOM1 names DOM2 as its twin
      {"B1", "A2", 0, 3},      // either direction
      {"B1", "C1", 0, 2},      // same site
      {"C1", "D1", 0, 1},      // different sites
      {"A1", "SOLO", 0, 1},    // a server in no set is nobody's twin
      {"SOLO", "A1", 0, 1},   {"A1", "NOBODY", 2, -1}, {"NOBODY", "A1", 2, -1},
  };
  for (const auto &c : cases) {
    // The call upper-cases both names in place, so it gets writable copies and never the literals
    // of the table.
    std::string a = c.a, b = c.b;
    // Starting from -1 shows that the two NOBODY cases leave the relation unwritten.
    int relation = -1;
    EXPECT_EQ(TopGetRelationship(file, a.data(), b.data(), &relation), c.rc) << c.a << "/" << c.b;
    EXPECT_EQ(relation, c.relation) << c.a << "/" << c.b;
  }
  std::string a = "a1", b = "b1";
  int relation = -1;
  // A file that cannot be opened answers 1, apart from the 2 of an unknown server.
  EXPECT_EQ(TopGetRelationship("C:\\MISSING.KLP", a.data(), b.data(), &relation), 1);
  EXPECT_EQ(relation, -1);
  EXPECT_EQ(TopGetRelationship(file, a.data(), b.data(), &relation), 0);
  // Lower-case input on purpose: the caller sees the upper-cased names afterwards.
  EXPECT_EQ(a, "A1");
  EXPECT_EQ(b, "B1");
  // A null name counts as an unknown server.
  EXPECT_EQ(TopGetRelationship(file, nullptr, b.data(), &relation), 2);
}

// SRV1 is listed as a whole name only in SECOND, yet FIRST is expected: the search takes the first
// list that contains the text anywhere, and SRV10 does.
TEST_F(CInterface, MySet) {
  writeFile("C:\\SUB.KLP",
            ":NICK.FIRST\n:TYPE.DOMAIN\n:SERVERS.SRV10 SRV2\n"
            ":NICK.SECOND\n:TYPE.DOMAIN\n:SERVERS.SRV1\n");
  struct Case {
    const char *file, *server;
    int rc;
    const char *set;
  } cases[] = {
      {"C:\\SUB.KLP", "SRV1", 0, "FIRST"},                                  // substring of SRV10
      {"C:\\SUB.KLP", "SRV2", 0, "FIRST"}, {"C:\\SUB.KLP", "srv1", 1, ""},  // case matters here
      {"C:\\SUB.KLP", "", 1, ""},                                           // an empty name is in no list
      {"C:\\SUB.KLP", nullptr, 1, ""},     {"C:\\MISSING.KLP", "SRV1", 9, "unchanged"},
  };
  for (const auto &c : cases) {
    // The preset text separates two failures: no match empties the buffer, a missing file leaves
    // it alone.
    char set[SET_NICK_LEN] = "unchanged";
    EXPECT_EQ(TopGetMySet(c.file, set, c.server), c.rc) << (c.server ? c.server : "(null)");
    EXPECT_STREQ(set, c.set);
  }
  // A1 does have a set, so the 1 here comes from the missing result buffer.
  EXPECT_EQ(TopGetMySet(file, nullptr, "A1"), 1);
}

// Each text in the file differs from the others, so two fields filled in the wrong order would
// show.
TEST_F(CInterface, CtlInfo) {
  int code = -1;
  topotest::CtlPtr c(TopGetCtlInfo(file, &code));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(c->tz, "UTC");
  EXPECT_STREQ(c->logsnet, "\\\\S\\LOGS");
  EXPECT_STREQ(c->logstcp, "L:\\T");
  EXPECT_STREQ(c->logsnw, "W:\\N");
  EXPECT_STREQ(c->admlogs, "A:\\A");
  EXPECT_STREQ(c->invlan, "\\\\S\\INV");
  EXPECT_STREQ(c->invtcp, "I:\\T");
  // 0 differs from the 1 a new control entry starts with, which proves that the SAVEPW line was
  // read.
  EXPECT_EQ(c->savepw, 0);
}

// HALF has a control entry without SAVEPW, which makes it incomplete: 8. NONE has SAVEPW, but
// under "!Control", and the name must match in case, so it counts as having no control entry: 9,
// the same as for a missing or null file.
TEST_F(CInterface, CtlInfoFailures) {
  writeFile("C:\\HALF.KLP", ":NICK.!CONTROL\n:INVLAN.x\n");
  writeFile("C:\\NONE.KLP", ":NICK.A\n:TYPE.SERVER\n:NICK.!Control\n:SAVEPW.no\n");
  struct Case {
    const char *file;
    int code;
  } cases[] = {{"C:\\HALF.KLP", 8}, {"C:\\NONE.KLP", 9}, {"C:\\MISSING.KLP", 9}, {nullptr, 9}};
  for (const auto &c : cases) {
    int code = -1;
    EXPECT_EQ(TopGetCtlInfo(c.file, &code), nullptr) << (c.file ? c.file : "(null)");
    EXPECT_EQ(code, c.code) << (c.file ? c.file : "(null)");
  }
  // The code pointer is optional; the call must cope without it.
  EXPECT_EQ(TopGetCtlInfo("C:\\HALF.KLP", nullptr), nullptr);
}

TEST_F(CInterface, ServerInfo) {
  // An array, not a literal, because the name is upper-cased in place and checked below.
  char name[] = "a2";
  topotest::ServerPtr s(TopGetServerInfo(file, name));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(name, "A2");
  EXPECT_STREQ(s->nick, "A2");
  EXPECT_STREQ(s->indomain, "DOM1");
  char unknown[] = "nobody";
  EXPECT_EQ(TopGetServerInfo(file, unknown), nullptr);
  // A1 exists in the standard network, so the null result can only come from the missing file.
  char a1[] = "A1";
  EXPECT_EQ(TopGetServerInfo("C:\\MISSING.KLP", a1), nullptr);
  EXPECT_EQ(TopGetServerInfo(file, nullptr), nullptr);
}

TEST_F(CInterface, ServSetInfo) {
  char name[] = "dom4";
  topotest::SetPtr d(TopGetServSetInfo(file, name));
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(name, "DOM4");
  EXPECT_STREQ(d->site, "South");
  EXPECT_STREQ(d->servers, "D1");
  char unknown[] = "DOM9";
  EXPECT_EQ(TopGetServSetInfo(file, unknown), nullptr);
  // The name now reads "DOM4", a set of the standard network; again the file alone is the cause.
  EXPECT_EQ(TopGetServSetInfo("C:\\MISSING.KLP", name), nullptr);
}

TEST_F(CInterface, ExpandPool) {
  // The old text is put back before each call to show that every outcome overwrites it, failures
  // too.
  char out[TOP_POOL_TEXT_MAX] = "old";
  EXPECT_EQ(TopExpandPool(file, "prn", out), 0);
  // Both servers with POOL.prn in file order, each name with its blank, the last one included.
  EXPECT_STREQ(out, "A1 A2 ");
  std::strcpy(out, "old");
  EXPECT_EQ(TopExpandPool(file, "none", out), 11);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "old");
  // A missing file is 9, while a pool without servers is 11.
  EXPECT_EQ(TopExpandPool("C:\\MISSING.KLP", "prn", out), 9);
  EXPECT_STREQ(out, "");
  // With both faults at once the null buffer decides: 11, not 9.
  EXPECT_EQ(TopExpandPool("C:\\MISSING.KLP", "prn", nullptr), 11);
}

// The test holds no object between the calls, so the second one must find the server that was
// written after the first.
TEST_F(CInterface, CallsReadTheFileAgainEachTime) {
  char name[] = "NEWONE";
  EXPECT_EQ(TopGetServerInfo(file, name), nullptr);
  writeFile(file, ":NICK.NEWONE\n:TYPE.SERVER\n");
  topotest::ServerPtr s(TopGetServerInfo(file, name));
  EXPECT_NE(s, nullptr);
}

// Of S0 to S119 the first 100 fit, so S99 is found and S100 is not. The control entry stands
// behind all the servers and must still be read, and the overfull list must not turn the answers
// into errors.
TEST_F(CInterface, FileBeyondTheLimitsAnswersFromWhatFits) {
  std::string text;
  for (int i = 0; i < 120; ++i) text += ":NICK.S" + std::to_string(i) + "\n:TYPE.SERVER\n:POOL.all\n";
  text += ":NICK.!CONTROL\n:INVTCP.T:\\INV\n:SAVEPW.yes\n";
  writeFile("C:\\BIG.KLP", text);
  int code = -1;
  topotest::CtlPtr c(TopGetCtlInfo("C:\\BIG.KLP", &code));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(c->invtcp, "T:\\INV");
  char last[] = "S99", past[] = "S100";
  topotest::ServerPtr s(TopGetServerInfo("C:\\BIG.KLP", last));
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(TopGetServerInfo("C:\\BIG.KLP", past), nullptr);
  // One pool holds all 100 kept servers: 10 names of two characters and 90 of three, each with a
  // blank, make 390 characters plus the NUL. Only the start is compared.
  std::string out(TOP_POOL_TEXT_MAX, 'x');
  EXPECT_EQ(TopExpandPool("C:\\BIG.KLP", "all", out.data()), 0);
  EXPECT_EQ(std::string(out.c_str()).substr(0, 6), "S0 S1 ");
}

TEST_F(CInterface, FreeFunctionsIgnoreNull) {
  FreeServer(nullptr);
  FreeServSet(nullptr);
  FreeCtlInfo(nullptr);
}

// refresh prints a line whenever it reloads. Right after a load the file time is unchanged, so the
// refresh inside a query must return before that line.
TEST_F(CInterface, CallsWriteNothingToStandardOutput) {
  testing::internal::CaptureStdout();
  char a[] = "A1", b[] = "B1";
  int relation = 0;
  TopGetRelationship(file, a, b, &relation);
  char out[TOP_POOL_TEXT_MAX];
  TopExpandPool(file, "prn", out);
  // Fetching the text also ends the capture, so later tests print normally again.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
