// Writing the servers file: exact bytes, lists by set type, round trips and safe saving.
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <random>
#include <string>

#include "fixtures.hpp"
#include "tarvex/tx.h"

namespace {

using topotest::crlf;
using topotest::extras;
using topotest::put;

// The fixture gives each test an empty topo and a helper that saves it and returns the raw bytes
// of the file, so line ends can be checked exactly.
class Writer : public topotest::TopologyTest {
 protected:
  Topology topo;
  std::string saveAndRead(const char *path = "C:\\OUT.KLP") {
    // EXPECT is used because ASSERT works only in functions that return void. After a failed save
    // the helper still goes on to read the path.
    EXPECT_EQ(topo.Save(path), 0);
    return root.read(path);
  }
};

TEST_F(Writer, ExactBytesOfEveryKind) {
  auto s = topotest::newServer();
  put(s->nick, SERV_NICK_LEN, "Srv1");
  put(s->id, SERV_ID_LEN, "SRV1");
  put(s->nwid, SERV_NWID_LEN, "NW1");
  put(s->mbprofile, SERV_MBPROFILE_LEN, "prof");
  put(s->indomain, SERV_INDOMAIN_LEN, "DOM1");
  // Only the second pool slot is filled. Empty slots get no line, so the file holds a single POOL
  // line with nothing to show which slot it came from.
  put(s->pool[1], SERV_POOL_LEN, "print");
  s->type = NET_NETBIOS_NETWARE;
  ASSERT_EQ(topo.AddServer(s.get()), 1);

  auto d = topotest::newSet();
  put(d->nick, SET_NICK_LEN, "DOM1");
  put(d->servers, SET_SERVERS_LEN, "Srv1 Srv2");
  put(d->twin, SET_TWIN_LEN, "DOM2");
  put(d->pool[0], SET_POOL_LEN, "grp");
  // This text is set to prove that it has no tag in the file. It must not appear in the expected
  // bytes below.
  put(d->text1, SET_TEXT_LEN, "never written");
  d->type = NET_NETBIOS;
  ASSERT_EQ(topo.AddServerSet(d.get()), 1);

  auto c = topotest::newCtl();
  put(c->tz, CTL_TEXT_LEN, "EST5EDT");
  put(c->invtcp, CTL_TEXT_LEN, "I:\\TCP");
  put(c->admlogs, CTL_TEXT_LEN, "A:\\ADM");
  c->savepw = 0;
  ASSERT_EQ(topo.AddCtlInfo(c.get()), 0);

  // Each line is written with its line end in front, so the file begins with an empty line and a
  // last CR LF closes it. Empty texts get no line, apart from DSERVER. A server's network type is
  // not written either: all servers get TYPE.SERVER.
  EXPECT_EQ(saveAndRead(),
            "\r\n:NICK.Srv1"
            "\r\n\t:TYPE.SERVER"
            "\r\n\t:ID.SRV1"
            "\r\n\t:NWID.NW1"
            "\r\n\t:MBPROFILE.prof"
            "\r\n\t:INDOMAIN.DOM1"
            "\r\n\t:POOL.print"
            "\r\n:NICK.DOM1"
            "\r\n\t:TYPE.DOMAIN"
            "\r\n\t:DSERVER."
            "\r\n\t:SERVERS.Srv1 Srv2"
            "\r\n\t:TWIN.DOM2"
            "\r\n\t:POOL.grp"
            "\r\n:NICK.!CONTROL"
            "\r\n\t:TZ.EST5EDT"
            "\r\n\t:ADMLOGS.A:\\ADM"
            "\r\n\t:INVTCP.I:\\TCP"
            "\r\n\t:SAVEPW.no"
            "\r\n");
}

TEST_F(Writer, FieldOrderOfAFullServerAndControl) {
  auto s = topotest::newServer();
  // Each field gets a value of its own, so two tags written in the wrong order or from the wrong
  // field change the result.
  const char *names[] = {"n", "i", "f", "w", "s", "t", "m", "d"};
  CHAR **fields[] = {&s->nick, &s->id, &s->nfs, &s->nwid, &s->source, &s->target, &s->mbprofile, &s->indomain};
  for (int i = 0; i < 8; ++i) put(*fields[i], 16, names[i]);
  put(s->pool[0], SERV_POOL_LEN, "p0");
  put(s->pool[2], SERV_POOL_LEN, "p2");
  ASSERT_EQ(topo.AddServer(s.get()), 1);
  auto c = topotest::newCtl();
  // This order is not the order in the file. admlogs is last here, but its line is written before
  // those of invlan and invtcp.
  CHAR *texts[] = {c->tz, c->logsnet, c->logstcp, c->logsnw, c->invlan, c->invtcp, c->admlogs};
  const char *values[] = {"tz", "net", "tcp", "nw", "lan", "itcp", "adm"};
  for (int i = 0; i < 7; ++i) put(texts[i], CTL_TEXT_LEN, values[i]);
  ASSERT_EQ(topo.AddCtlInfo(c.get()), 0);
  EXPECT_EQ(saveAndRead(), crlf("\n:NICK.n\n\t:TYPE.SERVER\n\t:ID.i\n\t:NFS.f\n\t:NWID.w\n\t:SOURCE.s"
                                "\n\t:TARGET.t\n\t:MBPROFILE.m\n\t:INDOMAIN.d\n\t:POOL.p0\n\t:POOL.p2"
                                "\n:NICK.!CONTROL\n\t:TZ.tz\n\t:LOGSNET.net\n\t:LOGSTCP.tcp\n\t:LOGSNW.nw"
                                "\n\t:ADMLOGS.adm\n\t:INVLAN.lan\n\t:INVTCP.itcp\n\t:SAVEPW.yes\n"));
}

TEST_F(Writer, ListTagsFollowTheSetType) {
  // The one servers text is written under up to three tags, and the set type picks which. NET_ANY
  // writes all three just as NET_ALL does, and a value outside the known types, here 9, writes
  // none. The tags keep the same order whatever the type.
  struct Case {
    NETTYPE type;
    const char *lists;
  } cases[] = {
      {NET_ANY, "\n\t:SERVERS.A\n\t:NSERVERS.A\n\t:NWSERVERS.A"},
      {NET_NETBIOS, "\n\t:SERVERS.A"},
      {NET_NFS, "\n\t:NSERVERS.A"},
      {NET_NETWARE, "\n\t:NWSERVERS.A"},
      {NET_NETBIOS_NETWARE, "\n\t:SERVERS.A\n\t:NWSERVERS.A"},
      {NET_NFS_NETWARE, "\n\t:NSERVERS.A\n\t:NWSERVERS.A"},
      {NET_NETBIOS_NFS, "\n\t:SERVERS.A\n\t:NSERVERS.A"},
      {NET_ALL, "\n\t:SERVERS.A\n\t:NSERVERS.A\n\t:NWSERVERS.A"},
      {9, ""},
  };
  for (const auto &c : cases) {
    Topology t;
    auto d = topotest::newSet();
    put(d->nick, SET_NICK_LEN, "D");
    put(d->dserver, SET_DSERVER_LEN, "A");
    put(d->servers, SET_SERVERS_LEN, "A");
    d->type = c.type;
    ASSERT_EQ(t.AddServerSet(d.get()), 1);
    ASSERT_EQ(t.Save("C:\\L.KLP"), 0);
    EXPECT_EQ(root.read("C:\\L.KLP"), crlf(std::string("\n:NICK.D\n\t:TYPE.DOMAIN\n\t:DSERVER.A") + c.lists + "\n"))
        << "type " << c.type;
  }
}

// DSERVER and the list tag chosen by the type are written even when they are empty, unlike SITE,
// TWIN or the pools, which are left out.
TEST_F(Writer, EmptyListsAreWrittenToo) {
  auto d = topotest::newSet();
  put(d->nick, SET_NICK_LEN, "D");
  d->type = NET_NFS;
  ASSERT_EQ(topo.AddServerSet(d.get()), 1);
  EXPECT_EQ(saveAndRead(), crlf("\n:NICK.D\n\t:TYPE.DOMAIN\n\t:DSERVER.\n\t:NSERVERS.\n"));
}

TEST_F(Writer, WithoutControlEntryNoneIsWritten) {
  // An object with no records still saves successfully, and the file then holds just the closing
  // line end.
  EXPECT_EQ(saveAndRead(), "\r\n");
  auto s = topotest::newServer();
  put(s->nick, SERV_NICK_LEN, "A");
  ASSERT_EQ(topo.AddServer(s.get()), 1);
  EXPECT_EQ(saveAndRead(), crlf("\n:NICK.A\n\t:TYPE.SERVER\n"));
}

// A line feed in a value is written as a blank; a CR stays, since only a CR LF pair in the
// file ends a line, and reads back as it was, even as the value's last character.
TEST_F(Writer, LineFeedsInsideValuesAreWrittenAsBlanks) {
  auto s = topotest::newServer();
  put(s->nick, SERV_NICK_LEN, "A");
  // Written as it stands, this value would start a second entry on a line of its own and turn into
  // a control entry when read back.
  put(s->source, SERV_SOURCE_LEN, "x\n:NICK.!CONTROL");
  put(s->target, SERV_TARGET_LEN, "y\r\nz");
  // The line for this value ends in CR CR LF. The reader must take off only the final pair, so
  // that the value keeps its own CR.
  put(s->mbprofile, SERV_MBPROFILE_LEN, "cr\r");
  ASSERT_EQ(topo.AddServer(s.get()), 1);
  EXPECT_EQ(saveAndRead(), crlf("\n:NICK.A\n\t:TYPE.SERVER\n\t:SOURCE.x :NICK.!CONTROL\n\t:TARGET.y\r z\n"
                                "\t:MBPROFILE.cr\r\n"));
  Topology back;
  ASSERT_EQ(back.Load("C:\\OUT.KLP"), 0);
  ASSERT_EQ(back.serverCount, 1);
  // A null control entry shows that the text after the line feed stayed part of the SOURCE value.
  EXPECT_EQ(back.control, nullptr);
  EXPECT_STREQ(back.servers[0]->target, "y\r z");
  EXPECT_STREQ(back.servers[0]->mbprofile, "cr\r");
}

// ---- Round trips ----

TEST_F(Writer, RoundTripKeepsTheFile) {
  writeFile("C:\\IN.KLP", topotest::kSmallFile);
  ASSERT_EQ(topo.Load("C:\\IN.KLP"), 0);
  // The first save may differ from the input, since the writer uses its own order and line ends.
  // From then on the text must be stable: loading it and saving again gives the same bytes.
  std::string first = saveAndRead();
  Topology again;
  ASSERT_EQ(again.Load("C:\\OUT.KLP"), 0);
  ASSERT_EQ(again.Save("C:\\OUT2.KLP"), 0);
  EXPECT_EQ(root.read("C:\\OUT2.KLP"), first);
  EXPECT_EQ(first, crlf("\n:NICK.Srv1\n\t:TYPE.SERVER\n\t:ID.SRV1\n\t:INDOMAIN.Dom1\n\t:POOL.print"
                        "\n:NICK.SRV2\n\t:TYPE.SERVER\n\t:NFS.srv2.example\n\t:POOL.print\n\t:POOL.files"
                        "\n:NICK.SRV3\n\t:TYPE.SERVER\n\t:ID.SRV3\n\t:NWID.SRV3NW"
                        "\n:NICK.DOM1\n\t:TYPE.DOMAIN\n\t:DSERVER.SRV1\n\t:SITE.North\n\t:SERVERS.SRV1 SRV3"
                        "\n\t:TWIN.DOM2"
                        "\n:NICK.DOM2\n\t:TYPE.DOMAIN\n\t:DSERVER.SRV2\n\t:SITE.South\n\t:NSERVERS.SRV2"
                        "\n:NICK.!CONTROL\n\t:INVLAN.X:\\INV\n\t:INVTCP.Y:\\INV\n\t:SAVEPW.no\n"));
}

TEST_F(Writer, SetTypesAfterARoundTrip) {
  // The last list line written decides the type read back.
  struct Case {
    // A type that writes several lists does not survive the trip. NET_NETBIOS_NFS writes SERVERS
    // and then NSERVERS, so it comes back as NET_NFS; NET_ANY ends with NWSERVERS and comes back
    // as NET_NETWARE.
    NETTYPE written, readBack;
  } cases[] = {
      {NET_ANY, NET_NETWARE},
      {NET_NETBIOS, NET_NETBIOS},
      {NET_NFS, NET_NFS},
      {NET_NETWARE, NET_NETWARE},
      {NET_NETBIOS_NETWARE, NET_NETWARE},
      {NET_NFS_NETWARE, NET_NETWARE},
      {NET_NETBIOS_NFS, NET_NFS},
      {NET_ALL, NET_NETWARE},
  };
  for (const auto &c : cases) {
    Topology t;
    auto d = topotest::newSet();
    put(d->nick, SET_NICK_LEN, "D");
    put(d->servers, SET_SERVERS_LEN, "A B");
    put(d->pool[3], SET_POOL_LEN, "after the list");
    d->type = c.written;
    ASSERT_EQ(t.AddServerSet(d.get()), 1);
    ASSERT_EQ(t.Save("C:\\R.KLP"), 0);
    Topology back;
    ASSERT_EQ(back.Load("C:\\R.KLP"), 0);
    ASSERT_EQ(back.setCount, 1);
    EXPECT_EQ(back.sets[0]->type, c.readBack) << "written as " << c.written;
    // When several lists are read, each one replaces the text before it. Appending would give "A
    // B" more than once.
    EXPECT_STREQ(back.sets[0]->servers, "A B");
    // The pool was stored in slot 3 and comes back in slot 0, because empty slots are not written
    // and the reader fills from the front.
    EXPECT_STREQ(back.sets[0]->pool[0], "after the list");
  }
}

TEST_F(Writer, ExtraTagsAndEmptyTagsRoundTrip) {
  writeFile("C:\\IN.KLP",
            ":NICK.S\n:TYPE.SERVER\n:u1.a\n:u2.b\n:u3.c\n:u4.d\n:u5.e\n:u6.f\nplain line\n"
            ":NICK.D\n:TYPE.DOMAIN\n:SERVERS.S\n:note.x.y\n");
  // Tags the loader does not know become extras with their names in capitals. The line without a
  // tag becomes an extra with an empty name and value, written as ":." and read back as the lone
  // "=" at the end. Only the first dot splits a tag from its value, so "note.x.y" keeps "x.y".
  ASSERT_EQ(topo.Load("C:\\IN.KLP"), 0);
  std::string out = saveAndRead();
  EXPECT_EQ(out, crlf("\n:NICK.S\n\t:TYPE.SERVER\n\t:U1.a\n\t:U2.b\n\t:U3.c\n\t:U4.d\n\t:U5.e\n\t:U6.f\n\t:."
                      "\n:NICK.D\n\t:TYPE.DOMAIN\n\t:DSERVER.\n\t:SERVERS.S\n\t:NOTE.x.y\n"));
  Topology back;
  ASSERT_EQ(back.Load("C:\\OUT.KLP"), 0);
  EXPECT_EQ(extras(back.servers[0]), "U1=a|U2=b|U3=c|U4=d|U5=e|U6=f|=");
  EXPECT_EQ(extras(back.sets[0]), "NOTE=x.y");
}

// LOGS is accepted as another name for LOGSNET when reading. Both fill the same field, and only
// LOGSNET is written.
TEST_F(Writer, LogsIsWrittenBackAsLogsnet) {
  writeFile("C:\\IN.KLP", ":NICK.!CONTROL\n:LOGS.L:\\NET\n:SAVEPW.yes\n");
  ASSERT_EQ(topo.Load("C:\\IN.KLP"), 0);
  EXPECT_EQ(saveAndRead(), crlf("\n:NICK.!CONTROL\n\t:LOGSNET.L:\\NET\n\t:SAVEPW.yes\n"));
}

TEST_F(Writer, ExtraCountTextIsClamped) {
  auto s = topotest::newServer();
  put(s->nick, SERV_NICK_LEN, "A");
  // The count claims far more extras than a record has slots for, and every slot is null.
  // AddServer stores the clamped "30", so the writer visits exactly thirty slots and writes each
  // as an empty tag.
  put(s->tagCount, TOP_COUNT_LEN, "999999999");  // no extra buffers behind it
  ASSERT_EQ(topo.AddServer(s.get()), 1);
  std::string out = topotest::lf(saveAndRead());
  // Thirty empty extra tags, each "\t:." on its own line.
  size_t n = 0;
  for (size_t p = out.find("\t:.\n"); p != std::string::npos; p = out.find("\t:.\n", p + 1)) ++n;
  EXPECT_EQ(n, 30u);
  EXPECT_STREQ(topo.servers[0]->tagCount, "30");
}

// ---- Saving safely ----

TEST_F(Writer, SaveReplacesTheOldFileAndLeavesNoTemporaries) {
  // The old contents are longer than the new, so a save that wrote over them without cutting the
  // file would leave a tail behind.
  root.write("C:\\DATA\\SERVERS.KLP", "old contents that are much longer than the new ones");
  EXPECT_EQ(topo.Save("C:\\DATA\\SERVERS.KLP"), 0);
  EXPECT_EQ(root.read("C:\\DATA\\SERVERS.KLP"), "\r\n");
  // The new contents are first written beside the target, under its name with "~new" added. That
  // file must be gone after a good save.
  EXPECT_FALSE(root.exists("C:\\DATA\\SERVERS.KLP~new"));
}

TEST_F(Writer, SaveFailures) {
  root.write("C:\\RO\\SERVERS.KLP", "keep me");
  FILESTATUS3 fs;
  // The status is queried first so that the set call passes back a filled record in which only the
  // attribute has changed.
  ASSERT_EQ(TxQueryPathInfo("C:\\RO\\SERVERS.KLP", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  fs.attrFile = FILE_READONLY;
  ASSERT_EQ(TxSetPathInfo("C:\\RO\\SERVERS.KLP", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  ASSERT_EQ(TxCreateDir("C:\\ADIR"), NO_ERROR);

  struct Case {
    const char *path;
  } cases[] = {{"C:\\MISSING\\SERVERS.KLP"}, {"C:\\RO\\SERVERS.KLP"}, {"C:\\ADIR"}, {""}, {nullptr}, {"Q:\\S.KLP"}};
  // Every cause gives the same code 8: a missing directory, a read-only target, a directory as the
  // target, an empty or null name and an unknown drive.
  for (const auto &c : cases) EXPECT_EQ(topo.Save(c.path), 8) << (c.path ? c.path : "(null)");
  EXPECT_EQ(root.read("C:\\RO\\SERVERS.KLP"), "keep me");
  EXPECT_FALSE(root.exists("C:\\RO\\SERVERS.KLP~new"));
}

TEST_F(Writer, FailedWriteKeepsTheOldFile) {
  writeFile("C:\\SERVERS.KLP", topotest::kSmallFile);
  ASSERT_EQ(topo.Load("C:\\SERVERS.KLP"), 0);
  const std::string before = root.read("C:\\SERVERS.KLP");

  // Let the file system refuse every byte past the first 16: the write fails midway.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process when a write passes the size limit. Ignoring it makes
  // the write fail with an error instead, which Save can then report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
  // restored afterwards.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is checked only after the limit and the handler are restored. An ASSERT here could
  // leave the test early with the limit still in force for the rest of the process.
  int rc = topo.Save("C:\\SERVERS.KLP");
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(rc, 8);
  EXPECT_EQ(root.read("C:\\SERVERS.KLP"), before);
  EXPECT_FALSE(root.exists("C:\\SERVERS.KLP~new"));
}

// The trial: saves killed (seeded) at random moments while the process saves two versions
// in turn, or at a random byte of the write. The file always holds one of them whole, and
// the save after the kills leaves no temporary behind.
TEST_F(Writer, KilledSavesLeaveTheOldOrTheNewFile) {
  Topology other;
  for (int i = 0; i < TOP_MAX_SERVERS; ++i) {
    auto s = topotest::newServer();
    put(s->nick, SERV_NICK_LEN, "Srv" + std::to_string(i));
    put(s->id, SERV_ID_LEN, "ID" + std::to_string(i));
    for (int p = 0; p < SERV_POOLS; ++p) put(s->pool[p], SERV_POOL_LEN, "p" + std::to_string(p));
    ASSERT_EQ(topo.AddServer(s.get()), 1);
    // topo gets all 100 servers and other only the 50 with odd numbers, so the two saved files
    // differ in length and contents.
    if (i % 2) {
      ASSERT_EQ(other.AddServer(s.get()), 1);
    }
  }
  ASSERT_EQ(TxCreateDir("C:\\K"), NO_ERROR);
  // The smaller version is saved first and the full one over it, so the trials start with the full
  // version in place.
  ASSERT_EQ(other.Save("C:\\K\\SERVERS.KLP"), 0);
  const std::string half = root.read("C:\\K\\SERVERS.KLP");
  const std::string whole = saveAndRead("C:\\K\\SERVERS.KLP");
  ASSERT_NE(half, whole);
  // A fixed seed repeats the same limits and numbers in each run, though the moment a timed kill
  // lands can still vary.
  std::mt19937 rng(38);
  int leftovers = 0;
  for (int trial = 0; trial < 8; ++trial) {
    // Odd trials use the size limit and even ones a kill at a random moment, four of each. The
    // limit lies between 1 and one byte less than the full size, so the write can never finish and
    // the signal is certain.
    if (trial % 2) {
      // Killed at a random byte of the write: the file-size limit ends the process.
      int status = tvxtest::runWithFileLimit([&] { return topo.Save("C:\\K\\SERVERS.KLP"); },
                                             1 + rng() % (whole.size() - 1), true);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "trial " << trial;
    } else {
      int turn = 0;
      // turn starts at 0, so topo is saved first and other next, and so on. The file therefore
      // keeps changing between the two versions while the kill is awaited.
      auto step = [&](int) { (turn++ % 2 ? other : topo).Save("C:\\K\\SERVERS.KLP"); };
      ASSERT_TRUE(tvxtest::killWhileRunning(1, step, static_cast<unsigned>(rng() % 10000))) << "trial " << trial;
    }
    const std::string now = root.read("C:\\K\\SERVERS.KLP");
    // Either version is accepted, since a kill may fall before or after the new file takes its
    // place. Any mixture or shortened file fails.
    EXPECT_TRUE(now == half || now == whole) << "trial " << trial << ": " << now.size() << " bytes";
    leftovers += root.exists("C:\\K\\SERVERS.KLP~new");
  }
  // This checks the trial itself. If no temporary was ever left behind, no kill came in the middle
  // of a write, and the checks above would have proved nothing.
  EXPECT_GT(leftovers, 0) << "no kill hit a save while it wrote";
  // The last save has to cope with a temporary left by a killed process: it must neither fail
  // because of it nor let old bytes into the result.
  EXPECT_EQ(saveAndRead("C:\\K\\SERVERS.KLP"), whole);
  EXPECT_FALSE(root.exists("C:\\K\\SERVERS.KLP~new"));
}

}  // namespace
