// The Topology object: construction, loading, limits, records and their copies, refresh.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fixtures.hpp"
#include "tarvex/tx.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using topotest::extras;
using topotest::put;

// GoogleTest builds a new fixture for each test, so topo starts freshly constructed every time.
// Tests that compare two objects, or that need to control construction and destruction themselves,
// declare their own.
class TopologyObject : public topotest::TopologyTest {
 protected:
  Topology topo;
};

// ---- Construction and records ----

TEST_F(TopologyObject, ConstructorInitialisesCallerStorage) {
  // The buffer is sized and aligned for TOPOLOGYDATA, yet a Topology is built in it. This holds
  // only as long as Topology adds no data members to that base.
  alignas(TOPOLOGYDATA) unsigned char storage[sizeof(TOPOLOGYDATA)];
  // A nonzero fill makes a field that the constructor forgets show up as garbage instead of
  // passing as zero by luck.
  std::memset(storage, 0xAB, sizeof storage);
  Topology *t = Topology_Construct(reinterpret_cast<Topology *>(storage));
  ASSERT_EQ(static_cast<void *>(t), static_cast<void *>(storage));
  const TOPOLOGYDATA *d = t;
  // The two status fields start at 10 and 8, not 0. Later tests rely on these values to tell
  // whether a control entry has been read from a file.
  EXPECT_EQ(d->status, 10);
  EXPECT_EQ(d->controlStatus, 8);
  EXPECT_EQ(d->setCount, 0);
  EXPECT_EQ(d->setCursor, 0);
  EXPECT_EQ(d->serverCount, 0);
  EXPECT_EQ(d->serverCursor, 0);
  EXPECT_STREQ(d->fileName, "");
  EXPECT_EQ(d->fileTime, 0);
  for (auto *p : d->sets) EXPECT_EQ(p, nullptr);
  for (auto *p : d->servers) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(d->control, nullptr);
  Topology_Destruct(t, 0);  // storage stays the caller's
}

TEST_F(TopologyObject, ConstructorAllocatesWithoutStorage) {
  Topology *t = Topology_Construct(nullptr);
  ASSERT_NE(t, nullptr);
  // Loading first gives the destructor servers, sets and a control entry to release, so a leak in
  // any of the three kinds can show.
  writeFile("C:\\S.KLP", topotest::kSmallFile);
  ASSERT_EQ(Topology_Load(t, "C:\\S.KLP"), 0);
  Topology_Destruct(t, 1);  // records and storage released (the sanitizer build checks)
}

TEST_F(TopologyObject, NewRecordsAreEmpty) {
  auto s = topotest::newServer();
  for (CHAR *f : {s->nick, s->id, s->nfs, s->nwid, s->source, s->target, s->mbprofile, s->indomain, s->pool[0],
                  s->pool[1], s->pool[2]})
    EXPECT_STREQ(f, "");
  // The count of extra tags is kept as text, so an empty record holds "0" here while its other
  // texts are "".
  EXPECT_STREQ(s->tagCount, "0");
  for (int i = 0; i < TOP_MAX_EXTRA_TAGS; ++i) EXPECT_EQ(s->tagName[i], nullptr);
  EXPECT_EQ(s->type, NET_ANY);

  auto d = topotest::newSet();
  for (CHAR *f : {d->nick, d->dserver, d->site, d->twin, d->servers, d->text1, d->text2, d->pool[9]})
    EXPECT_STREQ(f, "");
  EXPECT_STREQ(d->tagCount, "0");
  EXPECT_EQ(d->tagValue[0], nullptr);
  EXPECT_EQ(d->type, NET_ANY);

  auto c = topotest::newCtl();
  EXPECT_STREQ(c->invlan, "");
  // A new control entry starts with savepw on. Tests that expect "no" in a saved file therefore
  // have to clear it.
  EXPECT_EQ(c->savepw, 1);
  // Freeing null has to be harmless. There is nothing to compare, so the check is that the three
  // calls return.
  topo.FreeServer(nullptr);
  topo.FreeServSet(nullptr);
  topo.FreeCtlInfo(nullptr);
}

TEST_F(TopologyObject, CopyServerCopiesEverything) {
  auto from = topotest::newServer();
  put(from->nick, SERV_NICK_LEN, "A");
  put(from->nwid, SERV_NWID_LEN, std::string(63, 'w'));
  put(from->pool[2], SERV_POOL_LEN, "p");
  // The count decides how many slots are copied: with "2", slots 0 and 1 are read, and slot 1 has
  // a value but no name.
  put(from->tagCount, TOP_COUNT_LEN, "2");
  from->tagName[0] = strdup("N0");
  from->tagValue[0] = strdup("v0");
  from->tagName[1] = nullptr;  // a caller's hole reads as empty
  from->tagValue[1] = strdup("v1");
  from->type = NET_NFS_NETWARE;
  auto to = topotest::newServer();
  ASSERT_EQ(topo.CopyServer(from.get(), to.get()), 1);
  EXPECT_STREQ(to->nick, "A");
  EXPECT_EQ(std::string(to->nwid), std::string(63, 'w'));
  EXPECT_STREQ(to->pool[2], "p");
  // extras joins the pairs as name=value with a bar between them, so the null name of slot 1
  // appears as nothing before the second equals sign.
  EXPECT_EQ(extras(to.get()), "N0=v0|=v1");
  EXPECT_EQ(to->type, NET_NFS_NETWARE);
  EXPECT_NE(to->tagName[0], from->tagName[0]);  // buffers of its own

  // Copying a record with fewer extras drops the others.
  auto fewer = topotest::newServer();
  // The target still holds two extras from the first copy. Copying over it must reset its count
  // and clear the old slots, not just skip them.
  ASSERT_EQ(topo.CopyServer(fewer.get(), to.get()), 1);
  EXPECT_STREQ(to->tagCount, "0");
  EXPECT_EQ(to->tagName[0], nullptr);

  EXPECT_EQ(topo.CopyServer(nullptr, to.get()), 0);
  EXPECT_EQ(topo.CopyServer(from.get(), nullptr), 0);
}

TEST_F(TopologyObject, CopyServerSetCopiesEverything) {
  auto from = topotest::newSet();
  // Long texts of 31 and 255 characters, together with the last pool slot, catch a copy that cuts
  // a value short or stops one slot early.
  put(from->nick, SET_NICK_LEN, std::string(31, 'n'));
  put(from->servers, SET_SERVERS_LEN, std::string(255, 's'));
  put(from->text2, SET_TEXT_LEN, "kept");
  put(from->pool[9], SET_POOL_LEN, "last pool");
  put(from->tagCount, TOP_COUNT_LEN, "1");
  from->tagName[0] = strdup("X");
  from->tagValue[0] = strdup("y");
  from->type = NET_ALL;
  auto to = topotest::newSet();
  ASSERT_EQ(topo.CopyServerSet(from.get(), to.get()), 1);
  EXPECT_EQ(std::string(to->nick), std::string(31, 'n'));
  EXPECT_EQ(std::string(to->servers), std::string(255, 's'));
  EXPECT_STREQ(to->text2, "kept");
  EXPECT_STREQ(to->pool[9], "last pool");
  EXPECT_EQ(extras(to.get()), "X=y");
  EXPECT_EQ(to->type, NET_ALL);
  EXPECT_EQ(topo.CopyServerSet(nullptr, to.get()), 0);
  EXPECT_EQ(topo.CopyServerSet(from.get(), nullptr), 0);
}

TEST_F(TopologyObject, CopiesReadCallerTextsOnlyUpToTheirNul) {
  // A caller's record with short buffers of its own: the copy stops at each NUL.
  char nick[] = "short";
  char empty[] = "";
  char count[] = "0";
  // The empty braces leave the tag name and value pointers null, which suits the count text "0"
  // set below.
  SERVENTRY caller{};
  caller.nick = nick;
  // One empty buffer can stand behind many fields because AddServer only reads the caller's record
  // and copies the texts into one of its own.
  caller.id = caller.nfs = caller.nwid = caller.source = caller.target = empty;
  caller.mbprofile = caller.indomain = empty;
  caller.pool[0] = caller.pool[1] = caller.pool[2] = empty;
  caller.tagCount = count;
  ASSERT_EQ(topo.AddServer(&caller), 1);
  EXPECT_STREQ(topo.servers[0]->nick, "short");
}

TEST_F(TopologyObject, ExtraCountTextIsClampedWhereItDrivesLoops) {
  // The number in the text is forced into the range 0 to 30: "31" gives 30, "-4" gives 0, and text
  // that is no number gives 0. The source's tag slots are all null, so a count of "3" also makes
  // the copy walk over null names and values.
  struct Case {
    const char *count;
    const char *copied;
  } cases[] = {{"3", "3"}, {"30", "30"}, {"31", "30"}, {"99999", "30"}, {"-4", "0"}, {"abc", "0"}, {"", "0"}};
  for (const auto &c : cases) {
    auto from = topotest::newServer();
    put(from->tagCount, TOP_COUNT_LEN, c.count);
    auto to = topotest::newServer();
    ASSERT_EQ(topo.CopyServer(from.get(), to.get()), 1) << c.count;
    EXPECT_STREQ(to->tagCount, c.copied) << c.count;
  }
}

// ---- Loading ----

TEST_F(TopologyObject, LoadRecordsNameAndTime) {
  writeFile("C:\\NET\\SERVERS.KLP", topotest::kSmallFile);
  topotest::setFileTime("C:\\NET\\SERVERS.KLP", 2000, 6, 15, 13, 45);
  ASSERT_EQ(topo.Load("C:\\NET\\SERVERS.KLP"), 0);
  EXPECT_STREQ(topo.fileName, "C:\\NET\\SERVERS.KLP");
  // Packed date (year since 1980, month, day) in the high word, time in the low word.
  const ULONG date = (20u << 9) | (6u << 5) | 15u;
  const ULONG time = (13u << 11) | (45u << 5);
  // For 15 June 2000, 13:45, the date word is 0x28CF and the time word 0x6DA0, so the whole value
  // is 0x28CF6DA0. The low five bits, which hold the seconds, stay zero.
  EXPECT_EQ(static_cast<ULONG>(topo.fileTime), (date << 16) | time);
}

TEST_F(TopologyObject, LoadFailuresChangeNothing) {
  writeFile("C:\\S.KLP", topotest::kSmallFile);
  ASSERT_EQ(topo.Load("C:\\S.KLP"), 0);
  const LONG time = topo.fileTime;
  std::string longName = "C:\\" + std::string(77, 'L');  // 80 characters
  // The file really exists and has valid contents, so the only reason left for Load to refuse it
  // is the length of its name.
  root.write(longName, topotest::kSmallFile);
  ASSERT_EQ(TxCreateDir("C:\\ADIR"), NO_ERROR);
  for (const char *name :
       {"C:\\MISSING.KLP", longName.c_str(), "", "C:\\ADIR", "Q:\\S.KLP", static_cast<const char *>(nullptr)}) {
    EXPECT_EQ(topo.Load(name), 9) << (name ? name : "(null)");
    EXPECT_STREQ(topo.fileName, "C:\\S.KLP");
    EXPECT_EQ(topo.fileTime, time);
    // The three servers of the first load must still be there: a failed load neither adds records
    // nor clears the ones already held.
    EXPECT_EQ(topo.serverCount, 3);
  }
  // 79 characters is still a name the object can keep.
  std::string name79 = "C:\\" + std::string(76, 'L');
  root.write(name79, topotest::kSmallFile);
  // A fresh object is used so that the name checked below can only have come from this load.
  Topology other;
  EXPECT_EQ(other.Load(name79.c_str()), 0);
  EXPECT_EQ(std::string(other.fileName), name79);
}

TEST_F(TopologyObject, LoadingTwiceHoldsEveryRecordTwice) {
  writeFile("C:\\S.KLP", topotest::kSmallFile);
  ASSERT_EQ(topo.Load("C:\\S.KLP"), 0);
  // This pointer is kept for comparison only and must not be followed after the second load, which
  // releases the entry. The comparison needs the new entry to be made while the old one still
  // exists, since a freed address could be handed out again.
  CTLENTRY *first = topo.control;
  ASSERT_EQ(topo.Load("C:\\S.KLP"), 0);
  EXPECT_EQ(topo.serverCount, 6);
  EXPECT_EQ(topo.setCount, 4);
  // Load appends. The first pass fills server slots 0 to 2 and set slots 0 and 1, so the second
  // copy begins at server 3 and set 2.
  EXPECT_STREQ(topo.servers[3]->nick, "Srv1");
  EXPECT_STREQ(topo.sets[2]->nick, "DOM1");
  EXPECT_NE(topo.control, first);  // replaced (the old one released)
}

TEST_F(TopologyObject, StatusAfterFilesWithAndWithoutControl) {
  // The three files separate the two status fields. status becomes 0 once a control entry has been
  // read, while controlStatus becomes 0 only for the entry with a SAVEPW line and goes back to 8
  // for the one without.
  writeFile("C:\\NOCTL.KLP", ":NICK.A\n:TYPE.SERVER\n");
  writeFile("C:\\HALF.KLP", ":NICK.!CONTROL\n:TZ.x\n");
  writeFile("C:\\FULL.KLP", ":NICK.!CONTROL\n:SAVEPW.no\n");
  ASSERT_EQ(topo.Load("C:\\NOCTL.KLP"), 0);
  EXPECT_EQ(topo.status, 10);
  EXPECT_EQ(topo.controlStatus, 8);
  ASSERT_EQ(topo.Load("C:\\FULL.KLP"), 0);
  EXPECT_EQ(topo.status, 0);
  EXPECT_EQ(topo.controlStatus, 0);
  ASSERT_EQ(topo.Load("C:\\HALF.KLP"), 0);
  EXPECT_EQ(topo.status, 0);
  EXPECT_EQ(topo.controlStatus, 8);
  ASSERT_EQ(topo.Load("C:\\NOCTL.KLP"), 0);
  EXPECT_EQ(topo.status, 0);  // stays 0
  // The last file has no control entry, so the one from HALF.KLP stays in place.
  EXPECT_STREQ(topo.control->tz, "x");
}

// ---- Limits ----

std::string manyEntries(int servers, int sets) {
  std::string text;
  for (int i = 0; i < servers; ++i) text += ":NICK.S" + std::to_string(i) + "\n:TYPE.SERVER\n";
  for (int i = 0; i < sets; ++i) text += ":NICK.D" + std::to_string(i) + "\n:TYPE.DOMAIN\n";
  // The control entry comes last on purpose: finding it after a load proves that reading went on
  // past the surplus servers and sets.
  return text + ":NICK.!CONTROL\n:INVLAN.after the limit\n:SAVEPW.yes\n";
}

TEST_F(TopologyObject, LoadStopsAtTheLimits) {
  // Servers and sets are limited separately, and going one over either limit is enough for return
  // code 12. With 150 servers and 40 sets, both are cut, to 100 and 30.
  struct Case {
    int servers, sets;
    int rc, heldServers, heldSets;
  } cases[] = {
      {100, 30, 0, 100, 30},
      {101, 0, 12, 100, 0},
      {0, 31, 12, 0, 30},
      {150, 40, 12, 100, 30},
  };
  for (const auto &c : cases) {
    Topology t;
    writeFile("C:\\BIG.KLP", manyEntries(c.servers, c.sets));
    EXPECT_EQ(t.Load("C:\\BIG.KLP"), c.rc) << c.servers << "/" << c.sets;
    EXPECT_EQ(t.serverCount, c.heldServers);
    EXPECT_EQ(t.setCount, c.heldSets);
    ASSERT_NE(t.control, nullptr);
    EXPECT_STREQ(t.control->invlan, "after the limit");
    // Without this guard the case with no servers would index slot -1. For 100 held servers the
    // last must be S99, so the first entries in file order are kept and the later ones dropped.
    if (c.heldServers) {
      EXPECT_STREQ(t.servers[c.heldServers - 1]->nick, ("S" + std::to_string(c.heldServers - 1)).c_str());
    }
  }
}

TEST_F(TopologyObject, SecondLoadIntoAFullObject) {
  writeFile("C:\\BIG.KLP", manyEntries(60, 20));
  EXPECT_EQ(topo.Load("C:\\BIG.KLP"), 0);
  EXPECT_EQ(topo.Load("C:\\BIG.KLP"), 12);
  EXPECT_EQ(topo.serverCount, 100);
  EXPECT_EQ(topo.setCount, 30);
  // The first load takes slots 0 to 59, leaving room for 40 more. The second puts S0 to S39 into
  // slots 60 to 99.
  EXPECT_STREQ(topo.servers[99]->nick, "S39");
}

TEST_F(TopologyObject, AddStopsAtTheLimits) {
  auto s = topotest::newServer();
  auto d = topotest::newSet();
  // The same record can be added again and again, since each call stores a new copy and equal
  // nicknames are not refused.
  for (int i = 0; i < TOP_MAX_SERVERS; ++i) ASSERT_EQ(topo.AddServer(s.get()), 1);
  for (int i = 0; i < TOP_MAX_SETS; ++i) ASSERT_EQ(topo.AddServerSet(d.get()), 1);
  EXPECT_EQ(topo.AddServer(s.get()), 0);
  EXPECT_EQ(topo.AddServerSet(d.get()), 0);
  EXPECT_EQ(topo.serverCount, 100);
  EXPECT_EQ(topo.setCount, 30);
}

TEST_F(TopologyObject, CountsWrittenByACallerAreKeptInBounds) {
  topo.serverCount = 1000;  // callers may write the members; the object never trusts them
  topo.setCount = -5;
  auto s = topotest::newServer();
  // A count of 1000 is treated as full, so nothing is written at slot 1000. The search below
  // likewise returns 0 instead of following the null slots.
  EXPECT_EQ(topo.AddServer(s.get()), 0);
  EXPECT_EQ(topo.FindNextServer(s.get(), NET_ANY), 0);
  // The counts are put back before topo is destroyed, so that they match its empty slots again.
  topo.serverCount = 0;
  topo.setCount = 0;
}

// ---- Adding ----

TEST_F(TopologyObject, AddKeepsCopiesOfTheCallersRecords) {
  auto s = topotest::newServer();
  put(s->nick, SERV_NICK_LEN, "A");
  ASSERT_EQ(topo.AddServer(s.get()), 1);
  put(s->nick, SERV_NICK_LEN, "changed");
  EXPECT_STREQ(topo.servers[0]->nick, "A");
  EXPECT_NE(topo.servers[0], s.get());
  EXPECT_EQ(topo.AddServer(nullptr), 0);
  EXPECT_EQ(topo.AddServerSet(nullptr), 0);
  EXPECT_EQ(topo.serverCount, 1);
  EXPECT_EQ(topo.setCount, 0);
}

TEST_F(TopologyObject, AddCtlInfoReplacesAndKeepsTheStatus) {
  auto c = topotest::newCtl();
  put(c->invtcp, CTL_TEXT_LEN, std::string(255, 'i'));
  c->savepw = 0;
  // AddCtlInfo reports success with 0, whereas AddServer and AddServerSet report it with 1.
  EXPECT_EQ(topo.AddCtlInfo(c.get()), 0);
  ASSERT_NE(topo.control, nullptr);
  EXPECT_NE(topo.control, c.get());
  EXPECT_EQ(std::string(topo.control->invtcp), std::string(255, 'i'));
  EXPECT_EQ(topo.control->savepw, 0);
  // Both status fields keep their starting values because they describe what was read from a file,
  // not what a caller added.
  EXPECT_EQ(topo.status, 10);
  EXPECT_EQ(topo.controlStatus, 8);
  put(c->invtcp, CTL_TEXT_LEN, "second");
  EXPECT_EQ(topo.AddCtlInfo(c.get()), 0);
  EXPECT_STREQ(topo.control->invtcp, "second");
  // The destructor releases an added control entry too (the sanitizer build checks).
}

// ---- Refresh ----

TEST_F(TopologyObject, RefreshWithoutChangeDoesNothing) {
  writeFile("C:\\S.KLP", topotest::kSmallFile);
  ASSERT_EQ(topo.Load("C:\\S.KLP"), 0);
  // Capturing starts after the load, so the empty text below speaks for Refresh alone.
  CaptureStdout();
  EXPECT_EQ(topo.Refresh(), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(topo.serverCount, 3);
}

TEST_F(TopologyObject, RefreshReplacesWhatWasRead) {
  writeFile("C:\\S.KLP", topotest::kSmallFile);
  topotest::setFileTime("C:\\S.KLP", 2000, 1, 1, 10, 0);
  ASSERT_EQ(topo.Load("C:\\S.KLP"), 0);
  for (int round = 0; round < 3; ++round) {
    writeFile("C:\\S.KLP", ":NICK.NEW\n:TYPE.SERVER\n:NICK.!CONTROL\n:INVLAN.fresh\n");
    // Each round sets a different minute, 11:00, 11:01 and 11:02, because Refresh reloads when the
    // file time differs from the recorded one. The time is set after the write, which would
    // otherwise replace it.
    topotest::setFileTime("C:\\S.KLP", 2000, 1, 1, 11, round);
    CaptureStdout();
    EXPECT_EQ(topo.Refresh(), 0);
    EXPECT_EQ(GetCapturedStdout(), "\n C:\\S.KLP is being refreshed ... rc = 0");
    // The count stays at 1 through all three rounds. A reload that appended would keep the old
    // records and grow.
    ASSERT_EQ(topo.serverCount, 1);
    EXPECT_STREQ(topo.servers[0]->nick, "NEW");
    EXPECT_EQ(topo.setCount, 0);
    EXPECT_STREQ(topo.control->invlan, "fresh");
    EXPECT_EQ(topo.controlStatus, 8);
    EXPECT_EQ(topo.status, 0);
  }
}

TEST_F(TopologyObject, FailedRefreshKeepsTheRecords) {
  writeFile("C:\\S.KLP", topotest::kSmallFile);
  ASSERT_EQ(topo.Load("C:\\S.KLP"), 0);
  ASSERT_EQ(TxDelete("C:\\S.KLP"), NO_ERROR);
  CaptureStdout();
  // The deleted file no longer has the recorded time, so Refresh tries to load it and fails with
  // 9. The second call finds the time unchanged and returns 0 without a message, which is why the
  // captured text holds just one.
  EXPECT_EQ(topo.Refresh(), 9);
  EXPECT_EQ(topo.Refresh(), 0);  // the missing file's time (1) is recorded now
  EXPECT_EQ(GetCapturedStdout(), "\n C:\\S.KLP is being refreshed ... rc = 9");
  EXPECT_EQ(topo.serverCount, 3);
  EXPECT_EQ(topo.setCount, 2);
  EXPECT_STREQ(topo.control->invlan, "X:\\INV");
  EXPECT_EQ(topo.fileTime, 1);
}

TEST_F(TopologyObject, RefreshKeepsTheControlEntryWhenTheNewFileHasNone) {
  writeFile("C:\\S.KLP", topotest::kSmallFile);
  topotest::setFileTime("C:\\S.KLP", 2000, 1, 1, 10, 0);
  ASSERT_EQ(topo.Load("C:\\S.KLP"), 0);
  writeFile("C:\\S.KLP", ":NICK.ONLY\n:TYPE.SERVER\n");
  topotest::setFileTime("C:\\S.KLP", 2000, 1, 2, 10, 0);
  CaptureStdout();
  EXPECT_EQ(topo.Refresh(), 0);
  // The text is dropped here, but the call is still needed to end the capture and restore standard
  // output.
  GetCapturedStdout();
  EXPECT_EQ(topo.serverCount, 1);
  EXPECT_EQ(topo.status, 0);
  ASSERT_NE(topo.control, nullptr);
  // Servers and sets are replaced by a refresh even when the new file has fewer. The control entry
  // is replaced only when the new file brings one.
  EXPECT_STREQ(topo.control->invlan, "X:\\INV");
}

TEST_F(TopologyObject, SavedFileIsReloadedByTheNextSearch) {
  writeFile("C:\\S.KLP", topotest::kSmallFile);
  // An old time makes sure that the time of the save differs. Without it, a save right after the
  // load could carry the same time and the search would see no change.
  topotest::setFileTime("C:\\S.KLP", 2000, 1, 1, 10, 0);
  ASSERT_EQ(topo.Load("C:\\S.KLP"), 0);
  auto s = topotest::newServer();
  put(s->nick, SERV_NICK_LEN, "ADDED");
  ASSERT_EQ(topo.AddServer(s.get()), 1);
  ASSERT_EQ(topo.Save("C:\\S.KLP"), 0);  // a new file, a new time
  CaptureStdout();
  char name[] = "added";
  auto out = topotest::newServer();
  // The search refreshes first, because Save does not record the new file time in the object. It
  // also ignores case, as "added" finds ADDED.
  EXPECT_EQ(topo.FindServer(out.get(), name), 1);
  GetCapturedStdout();
  // The three loaded servers and the added one all come back from the file. A reload on top of the
  // old records would give eight.
  EXPECT_EQ(topo.serverCount, 4);  // no duplicates after the reload
}

}  // namespace
