// Reading the servers file: lines, tag lines, entries, kinds and the records they fill.
#include <string>

#include "fixtures.hpp"

namespace {

using topotest::extras;

// Gives each test one object to load into. The table tests create a Topology per row instead, so
// that records and status codes of one row cannot reach the next.
class Reader : public topotest::TopologyTest {
 protected:
  Topology topo;
  // Loads text (written with CR LF) into topo.
  int loadText(const std::string &text) {
    // The text passes through crlf here; a test that needs exact bytes on disk calls root.write
    // itself.
    writeFile("C:\\SERVERS.KLP", text);
    return topo.Load("C:\\SERVERS.KLP");
  }
};

TEST_F(Reader, FillsEveryKindOfRecord) {
  ASSERT_EQ(loadText(topotest::kSmallFile), 0);
  ASSERT_EQ(topo.serverCount, 3);
  ASSERT_EQ(topo.setCount, 2);
  ASSERT_NE(topo.control, nullptr);

  const SERVENTRY *s1 = topo.servers[0];
  EXPECT_STREQ(s1->nick, "Srv1");
  EXPECT_STREQ(s1->id, "SRV1");
  EXPECT_STREQ(s1->indomain, "Dom1");
  EXPECT_STREQ(s1->pool[0], "print");
  // An unused pool slot is an empty string inside the record, not a null pointer.
  EXPECT_STREQ(s1->pool[1], "");
  EXPECT_STREQ(s1->tagCount, "0");
  // No line of the file states the network type. It follows from the address tags: ID alone gives
  // NETBIOS, NFS alone gives NFS, and the third server's ID with NWID gives the combined code.
  EXPECT_EQ(s1->type, NET_NETBIOS);
  EXPECT_STREQ(topo.servers[1]->nfs, "srv2.example");
  EXPECT_EQ(topo.servers[1]->type, NET_NFS);
  EXPECT_STREQ(topo.servers[1]->pool[1], "files");
  EXPECT_EQ(topo.servers[2]->type, NET_NETBIOS_NETWARE);
  EXPECT_STREQ(topo.servers[2]->nwid, "SRV3NW");

  const SERVSETENTRY *d1 = topo.sets[0];
  EXPECT_STREQ(d1->nick, "DOM1");
  EXPECT_STREQ(d1->dserver, "SRV1");
  EXPECT_STREQ(d1->site, "North");
  EXPECT_STREQ(d1->servers, "SRV1 SRV3");
  EXPECT_STREQ(d1->twin, "DOM2");
  // For a set the tag that carries the server list decides: DOM1 uses SERVERS and DOM2 uses
  // NSERVERS.
  EXPECT_EQ(d1->type, NET_NETBIOS);
  EXPECT_EQ(topo.sets[1]->type, NET_NFS);

  EXPECT_STREQ(topo.control->invlan, "X:\\INV");
  EXPECT_STREQ(topo.control->invtcp, "Y:\\INV");
  EXPECT_STREQ(topo.control->tz, "");
  EXPECT_EQ(topo.control->savepw, 0);
  EXPECT_EQ(topo.status, 0);
  // Zero here because the control entry has a SAVEPW line; without one this code is 8, as
  // ControlEntry shows.
  EXPECT_EQ(topo.controlStatus, 0);
}

TEST_F(Reader, TagLinesAndValues) {
  ASSERT_EQ(loadText(":nick.MixedCase\n"
                     "  \t :type.Server\n"  // blanks and TABs before the colon
                     "\t:source.a.b.c  \n"  // value after the first dot, verbatim
                     "\t:TARGET\n"          // no dot: empty value
                     "\t:MbProfile.\n"
                     "\t:Weird:Tag.v\n"
                     "\tplain text line\n"  // no colon: an empty tag
                     "\tx:NOTATAG.v\n"),    // text before the colon: no tag
            0);
  ASSERT_EQ(topo.serverCount, 1);
  const SERVENTRY *s = topo.servers[0];
  EXPECT_STREQ(s->nick, "MixedCase");
  EXPECT_STREQ(s->source, "a.b.c  ");
  EXPECT_STREQ(s->target, "");
  // The name ends at the first dot, so the second colon stays part of WEIRD:TAG, and unknown names
  // are upper-cased while values are kept as written. The last two lines yield no name, yet each
  // still takes a slot with an empty name and an empty value, which makes the count 3.
  EXPECT_EQ(extras(s), "WEIRD:TAG=v|=|=");
  EXPECT_STREQ(s->tagCount, "3");
}

TEST_F(Reader, KindOfAnEntry) {
  struct Case {
    const char *text;
    int servers, sets;
    bool control;
  } cases[] = {
      {":NICK.a\n:TYPE.SERVER\n", 1, 0, false},
      {":NICK.a\n:type.server\n", 1, 0, false},
      {":NICK.a\n:Type.Domain\n", 0, 1, false},
      {":NICK.a\n:TYPE.DOMAIN\n:TYPE.SERVER\n", 1, 0, false},  // a server wins
      {":NICK.a\n:TYPE.SERVER \n", 0, 0, false},               // the value must be exact
      {":NICK.a\n:ID.x\n", 0, 0, false},                       // no TYPE: ignored
      {":NICK.!CONTROL\n:SAVEPW.yes\n", 0, 0, true},
      {":NICK.!control\n:SAVEPW.yes\n", 0, 0, false},   // the name's case matters
      {":NICK.!CONTROL\n:TYPE.SERVER\n", 1, 0, false},  // a TYPE decides first
  };
  for (const auto &c : cases) {
    Topology t;
    writeFile("C:\\K.KLP", c.text);
    ASSERT_EQ(t.Load("C:\\K.KLP"), 0);
    EXPECT_EQ(t.serverCount, c.servers) << c.text;
    EXPECT_EQ(t.setCount, c.sets) << c.text;
    EXPECT_EQ(t.control != nullptr, c.control) << c.text;
    // Load returns 0 in every row; the missing control entry shows only in status, as 10.
    EXPECT_EQ(t.status, c.control ? 0 : 10) << c.text;
  }
}

TEST_F(Reader, SkipsCommentsEmptyLinesAndTheHead) {
  ASSERT_EQ(loadText("head text\n"
                     ":ID.beforeAnyNick\n"
                     "*:NICK.commented\n"
                     ".*:NICK.commented too\n"
                     ":NICK.A\n"
                     "\n"
                     "* comment\n"
                     ".* comment\n"
                     ":TYPE.SERVER\n"
                     " *not a comment: column 1 is a blank\n"),
            0);
  ASSERT_EQ(topo.serverCount, 1);
  EXPECT_STREQ(topo.servers[0]->nick, "A");
  EXPECT_STREQ(topo.servers[0]->id, "");
  // The ID line before the first NICK belongs to no entry and is lost, hence the empty id above.
  // The line that starts with a blank is kept, and because text stands before its colon it becomes
  // one empty tag.
  EXPECT_EQ(extras(topo.servers[0]), "=");
}

TEST_F(Reader, OnlyCommentsYieldNothing) {
  // A file without any entry is still a successful load; callers have to look at the counts and at
  // status.
  ASSERT_EQ(loadText("* one\n\n.* two\n\n"), 0);
  EXPECT_EQ(topo.serverCount, 0);
  EXPECT_EQ(topo.setCount, 0);
  EXPECT_EQ(topo.control, nullptr);
  EXPECT_EQ(topo.status, 10);
}

TEST_F(Reader, ServerTypeFromAddressTags) {
  struct Case {
    const char *lines;
    NETTYPE type;
  } cases[] = {
      {"", NET_ANY},
      {":ID.a\n", NET_NETBIOS},
      {":NFS.a\n", NET_NFS},
      {":NWID.a\n", NET_NETWARE},
      {":ID.a\n:NFS.b\n", NET_NETBIOS_NFS},
      {":NFS.b\n:ID.a\n", NET_NETBIOS_NFS},
      {":ID.a\n:NWID.b\n", NET_NETBIOS_NETWARE},
      {":NFS.a\n:NWID.b\n", NET_NFS_NETWARE},
      {":ID.a\n:NFS.b\n:NWID.c\n", NET_ALL},
      {":ID.a\n:ID.b\n", NET_NETBIOS},
  };
  for (const auto &c : cases) {
    Topology t;
    // NICK and TYPE come first so that every row makes exactly one server, and only the address
    // lines vary. The rows show that the order of the tags does not matter and that a repeated tag
    // adds nothing: two ID lines stay NETBIOS.
    writeFile("C:\\T.KLP", std::string(":NICK.S\n:TYPE.SERVER\n") + c.lines);
    ASSERT_EQ(t.Load("C:\\T.KLP"), 0);
    ASSERT_EQ(t.serverCount, 1);
    EXPECT_EQ(t.servers[0]->type, c.type) << c.lines;
  }
}

TEST_F(Reader, SetTypeFromTheLastListLine) {
  struct Case {
    const char *lines;
    NETTYPE type;
    const char *list;
  } cases[] = {
      {"", NET_ANY, ""},
      {":SERVERS.A B\n", NET_NETBIOS, "A B"},
      {":NFSSERVERS.A\n", NET_NFS, "A"},
      {":NSERVERS.A\n", NET_NFS, "A"},
      {":NWSERVERS.A\n", NET_NETWARE, "A"},
      {":SERVERS.A\n:NWSERVERS.B\n", NET_NETWARE, "B"},
      {":NSERVERS.A\n:POOL.p\n:GROUP.g\n", NET_NFS, "A"},
      {":nservers.A\n", NET_NFS, "A"},
  };
  for (const auto &c : cases) {
    Topology t;
    writeFile("C:\\T.KLP", std::string(":NICK.D\n:TYPE.DOMAIN\n") + c.lines);
    ASSERT_EQ(t.Load("C:\\T.KLP"), 0);
    ASSERT_EQ(t.setCount, 1);
    // Each list line replaces both the type and the list, so SERVERS.A followed by NWSERVERS.B
    // leaves NETWARE with "B" alone. POOL and GROUP lines after it change neither.
    EXPECT_EQ(t.sets[0]->type, c.type) << c.lines;
    EXPECT_STREQ(t.sets[0]->servers, c.list) << c.lines;
  }
}

TEST_F(Reader, ServerAliasesAndRepeatedTags) {
  ASSERT_EQ(loadText(":NICK.S\n:TYPE.SERVER\n:INSET.SetA\n:SOURCE.one\n:SOURCE.two\n"
                     ":NICK.T\n:TYPE.SERVER\n:INDOMAIN.SetB\n:INSET.SetC\n"),
            0);
  EXPECT_STREQ(topo.servers[0]->indomain, "SetA");
  EXPECT_STREQ(topo.servers[0]->source, "two");
  // INSET and INDOMAIN fill the same field and the later line wins, so SetB is overwritten by
  // SetC.
  EXPECT_STREQ(topo.servers[1]->indomain, "SetC");
}

TEST_F(Reader, ExtraTagsKeepTheirOrder) {
  ASSERT_EQ(loadText(":NICK.S\n:TYPE.SERVER\n:u1.a\n:U2.b\n:u3.c\n:ID.x\n:u4.d\n:u5.\n:u6.f g\n"
                     ":NICK.D\n:TYPE.DOMAIN\n:Owner.Ops\n"),
            0);
  EXPECT_STREQ(topo.servers[0]->tagCount, "6");
  // The ID line between u3 and u4 goes to its own field and leaves no gap among the extra tags. An
  // empty value, as in U5, still counts.
  EXPECT_EQ(extras(topo.servers[0]), "U1=a|U2=b|U3=c|U4=d|U5=|U6=f g");
  EXPECT_EQ(extras(topo.sets[0]), "OWNER=Ops");
  // Slots past the count hold null pointers, unlike the pool slots, which are empty strings.
  EXPECT_EQ(topo.servers[0]->tagName[6], nullptr);
}

TEST_F(Reader, ControlEntry) {
  struct Case {
    const char *lines;
    int savepw;  // -1: no SAVEPW line
  } cases[] = {
      {":SAVEPW.no\n", 0},    {":SAVEPW.No\n", 0}, {":savepw.NO\n", 0},  {":SAVEPW.yes\n", 1},
      {":SAVEPW.maybe\n", 1}, {":SAVEPW.\n", 1},   {":SAVEPW.no \n", 1}, {":TZ.x\n", -1},
  };
  for (const auto &c : cases) {
    Topology t;
    writeFile("C:\\C.KLP", std::string(":NICK.!CONTROL\n") + c.lines);
    ASSERT_EQ(t.Load("C:\\C.KLP"), 0);
    ASSERT_NE(t.control, nullptr) << c.lines;
    EXPECT_EQ(t.status, 0) << c.lines;
    // With no SAVEPW line the entry still exists and status is 0, but controlStatus reports 8 and
    // savepw keeps its default of 1. When the line is there, only the exact value "no", in upper
    // or lower case, switches it off; "no" with a trailing blank counts as yes.
    if (c.savepw < 0) {
      EXPECT_EQ(t.controlStatus, 8) << c.lines;
      EXPECT_EQ(t.control->savepw, 1) << c.lines;
    } else {
      EXPECT_EQ(t.controlStatus, 0) << c.lines;
      EXPECT_EQ(t.control->savepw != 0, c.savepw != 0) << c.lines;
    }
  }
}

TEST_F(Reader, ControlTagsAndWhatItIgnores) {
  ASSERT_EQ(loadText(":NICK.!CONTROL\n"
                     ":TZ.CET\n:LOGS.\\\\LOGS\\NET\n:LOGSTCP.L:\\TCP\n:LOGSNW.W:\\NW\n"
                     ":ADMLOGS.A:\\ADM\n:INVLAN.I:\\LAN\n:INVTCP.I:\\TCP\n"
                     ":NICK2.x\n:TYPE.CONTROL\n:UNKNOWN.y\nSAVEPW.no\n"),
            0);
  // The entry is still taken as control although it has a TYPE line, because CONTROL is neither
  // SERVER nor DOMAIN and the name then decides. NICK2 and UNKNOWN have no field here and leave
  // the other values as they are.
  const CTLENTRY *c = topo.control;
  EXPECT_STREQ(c->tz, "CET");
  EXPECT_STREQ(c->logsnet, "\\\\LOGS\\NET");
  EXPECT_STREQ(c->logstcp, "L:\\TCP");
  EXPECT_STREQ(c->logsnw, "W:\\NW");
  EXPECT_STREQ(c->admlogs, "A:\\ADM");
  EXPECT_STREQ(c->invlan, "I:\\LAN");
  EXPECT_STREQ(c->invtcp, "I:\\TCP");
  // "SAVEPW.no" without a colon is no tag line: the entry stays incomplete.
  EXPECT_EQ(c->savepw, 1);
  EXPECT_EQ(topo.controlStatus, 8);
}

TEST_F(Reader, LastLineWithoutLineFeed) {
  // The text has no final line feed, so the ID line ends with the file; it must be handled like
  // any other line.
  writeFile("C:\\S.KLP", ":NICK.A\n:TYPE.SERVER\n:ID.last");
  ASSERT_EQ(topo.Load("C:\\S.KLP"), 0);
  ASSERT_EQ(topo.serverCount, 1);
  EXPECT_STREQ(topo.servers[0]->id, "last");
}

TEST_F(Reader, BareLineFeedsAndLoneCarriageReturns) {
  // Written without crlf so that the mixed line ends reach the reader unchanged. A CR goes only
  // when a line feed follows it; the one between a and b stays in the value.
  root.write("C:\\S.KLP", ":NICK.A\n:TYPE.SERVER\n:ID.x\r\n:SOURCE.a\rb\n");
  ASSERT_EQ(topo.Load("C:\\S.KLP"), 0);
  ASSERT_EQ(topo.serverCount, 1);
  EXPECT_STREQ(topo.servers[0]->id, "x");
  EXPECT_STREQ(topo.servers[0]->source, "a\rb");
}

// ---- Input longer than the records hold ----

TEST_F(Reader, ValuesAreCutToTheirFields) {
  // Longer than any field tested here, yet the longest line stays near 400 characters, so it is
  // the fields that cut the text and not the limit on lines.
  const std::string v300(300, 'v');
  ASSERT_EQ(loadText(":NICK.ABCDEFGHIJKLMNOPQRSTUVWXYZ\n:TYPE.SERVER\n:ID.0123456789abcdefXYZ\n"
                     // clang-format off
                     ":POOL." + std::string(40, 'p') + "\n"
                     ":" + std::string(100, 't') + "." + v300 + "\n"
                     ":NICK." + std::string(40, 'D') + "\n:TYPE.DOMAIN\n:TWIN." + v300 + "\n"
                     ":NICK.!CONTROL\n:INVLAN." + v300 + "\n:SAVEPW.yes\n"),
            // clang-format on
            0);
  // Each field keeps its width less one for the NUL. The 26 letters of the nick are cut to 15, the
  // 100 of the tag name to 79 and the 300 of the tag value to 127. A set's nick is wider than a
  // server's and keeps 31.
  const SERVENTRY *s = topo.servers[0];
  EXPECT_STREQ(s->nick, "ABCDEFGHIJKLMNO");
  EXPECT_STREQ(s->id, "0123456789abcde");
  EXPECT_EQ(std::string(s->pool[0]), std::string(15, 'p'));
  EXPECT_EQ(std::string(s->tagName[0]), std::string(79, 'T'));
  EXPECT_EQ(std::string(s->tagValue[0]), std::string(127, 'v'));
  EXPECT_EQ(std::string(topo.sets[0]->nick), std::string(31, 'D'));
  EXPECT_EQ(std::string(topo.sets[0]->twin), std::string(127, 'v'));
  EXPECT_EQ(std::string(topo.control->invlan), std::string(255, 'v'));
}

TEST_F(Reader, TheRestOfALongLineIsDropped) {
  // Past the 1,023rd character the text is gone; it does not start a line of its own.
  std::string longLine = ":SOURCE." + std::string(1015, 's') + ":NICK.Intruder";
  ASSERT_EQ(loadText(":NICK.A\n:TYPE.SERVER\n" + longLine + "\n:ID.after\n"), 0);
  ASSERT_EQ(topo.serverCount, 1);
  EXPECT_STREQ(topo.servers[0]->id, "after");
  EXPECT_STREQ(topo.servers[0]->tagCount, "0");
}

// The writer puts a TAB before each tag line, so a line of 255 characters reads back as one
// of 256; values of every length the records hold come back whole.
TEST_F(Reader, EveryLineTheWriterMakesReadsBackWhole) {
  // ":TZ." and 251 characters make a line of 255, or 256 with the writer's TAB. The 255 characters
  // for the set's list are as many as its field can hold beside the NUL.
  const std::string v251(251, 'z'), v255(255, 'w');
  ASSERT_EQ(loadText(":NICK.!CONTROL\n:TZ." + v251 + "\n:SAVEPW.no\n"), 0);
  ASSERT_EQ(topo.Save("C:\\OUT.KLP"), 0);
  // A separate object reads the file back, so a value can only have come from disk and not from
  // what topo still holds.
  Topology back;
  ASSERT_EQ(back.Load("C:\\OUT.KLP"), 0);
  ASSERT_NE(back.control, nullptr);
  EXPECT_EQ(std::string(back.control->tz), v251);
  auto set = topotest::newSet();
  topotest::put(set->nick, SET_NICK_LEN, "S");
  topotest::put(set->servers, SET_SERVERS_LEN, v255);
  set->type = NET_NETWARE;
  ASSERT_EQ(back.AddServerSet(set.get()), 1);
  ASSERT_EQ(back.Save("C:\\OUT2.KLP"), 0);
  Topology again;
  ASSERT_EQ(again.Load("C:\\OUT2.KLP"), 0);
  ASSERT_EQ(again.setCount, 1);
  EXPECT_EQ(std::string(again.sets[0]->servers), v255);
}

TEST_F(Reader, PoolsBeyondTheSlotsAreIgnored) {
  std::string text = ":NICK.S\n:TYPE.SERVER\n";
  for (int i = 1; i <= 5; ++i) text += ":POOL.p" + std::to_string(i) + "\n";
  text += ":NICK.D\n:TYPE.DOMAIN\n";
  // Odd numbers use POOL and even ones GROUP, and both fill the same ten slots in file order, so
  // g10 is the last one kept. Names past the last slot do not turn into extra tags either, which
  // the zero counts confirm.
  for (int i = 1; i <= 12; ++i) text += std::string(i % 2 ? ":POOL.g" : ":GROUP.g") + std::to_string(i) + "\n";
  ASSERT_EQ(loadText(text), 0);
  EXPECT_STREQ(topo.servers[0]->pool[2], "p3");
  EXPECT_STREQ(topo.servers[0]->tagCount, "0");
  EXPECT_STREQ(topo.sets[0]->pool[0], "g1");
  EXPECT_STREQ(topo.sets[0]->pool[9], "g10");
  EXPECT_STREQ(topo.sets[0]->tagCount, "0");
}

TEST_F(Reader, ExtraTagsStopAtThirty) {
  std::string text = ":NICK.S\n:TYPE.SERVER\n";
  // The 35 tags and the two lines above make 37, below the 50 at which an entry is split, so only
  // the tag limit acts. X30 lands at index 29, and X31 to X35 are dropped.
  for (int i = 1; i <= 35; ++i) text += ":X" + std::to_string(i) + ".v\n";
  ASSERT_EQ(loadText(text), 0);
  EXPECT_STREQ(topo.servers[0]->tagCount, "30");
  EXPECT_STREQ(topo.servers[0]->tagName[29], "X30");
}

TEST_F(Reader, LongEntryContinuesAsAFurtherEntry) {
  // 50 kept lines make an entry (its NICK line included); the 51st starts a further entry
  // under the same name, whose kind comes from its own lines.
  std::string fill;
  // NICK, TYPE and ID with 47 fill lines make exactly 50, so ":ID.late" is the first line of the
  // further entry. One fill line fewer would put it in the first entry and replace "early".
  for (int i = 0; i < 47; ++i) fill += ":F.x\n";
  ASSERT_EQ(loadText(":NICK.Long\n:TYPE.SERVER\n:ID.early\n" + fill +  // 50 lines
                     ":ID.late\n:TYPE.SERVER\n:NFS.n\n"),              // the further entry
            0);
  ASSERT_EQ(topo.serverCount, 2);
  EXPECT_STREQ(topo.servers[0]->id, "early");
  // Of the 47 fill lines only 30 are stored, yet all 47 count towards the 50 lines.
  EXPECT_STREQ(topo.servers[0]->tagCount, "30");
  EXPECT_STREQ(topo.servers[1]->nick, "Long");
  EXPECT_STREQ(topo.servers[1]->id, "late");
  EXPECT_EQ(topo.servers[1]->type, NET_NETBIOS_NFS);
}

TEST_F(Reader, ContinuationWithoutKindIsIgnored) {
  std::string fill;
  // Two lines and 48 fill lines make 50. ":ID.late" then opens a further entry that has no TYPE,
  // so that entry is dropped and its ID does not fall back to the first one.
  for (int i = 0; i < 48; ++i) fill += ":F.x\n";
  ASSERT_EQ(loadText(":NICK.Long\n:TYPE.SERVER\n" + fill + ":ID.late\n"), 0);
  ASSERT_EQ(topo.serverCount, 1);
  EXPECT_STREQ(topo.servers[0]->id, "");
}

}  // namespace
