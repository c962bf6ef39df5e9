// Reading nicknames files: the grammar (comments, tag starts, joined values, long lines,
// limits), entries, faults with their line numbers, and what a failed load leaves.
#include <random>
#include <string>

#include "tarvex/tx.h"
#include "tgbtest.hpp"
#include "tvxtest.hpp"

using namespace tgbtest;

namespace {

class Reader : public ::testing::Test {
 protected:
  // Loads bytes as C:\NAMES.NAM into a fresh set; gives the result and the set's picture.
  std::pair<std::string, std::string> load(const std::string &bytes, ULONG flags = 0) {
    root.write("C:\\NAMES.NAM", bytes);
    Names s(flags);
    ULONG rc = TgbLoadNames(s, "C:\\NAMES.NAM", 7);
    return {result(rc), picture(s)};
  }

  tvxtest::EmulatedRoot root;
};

std::string rep(char c, size_t n) { return std::string(n, c); }

struct Case {
  const char *what;
  std::string file;
  std::string rc;       // "code@line"
  std::string picture;  // the set after the load
};

TEST_F(Reader, Grammar) {
  const Case cases[] = {
      {"empty file", "", "0@0", ""},
      {"comments and white space only", "* one\r\n.* two\r\n\r\n  \t\r\n", "0@0", ""},
      {"a lone NICK tag", ":NICK.x", "0@0", "[nick.x]"},
      {"last entry a NICK tag alone", ":nick.a\r\n  :host.h\r\n:nick.b\r\n", "0@0", "[nick.a host.h][nick.b]"},
      {"colon not behind white space is text", ":nick.a:b\r\n", "0@0", "[nick.a:b]"},
      {"colon behind a blank starts a tag", ":nick.a :b\r\n", "0@0", "[nick.a b.]"},
      {"double colon inside a value is text", ":nick.a\r\n :url.http::x :y.a::b\r\n", "0@0",
       "[nick.a url.http::x y.a::b]"},
      {"colon behind a TAB starts a tag", ":nick.a\t:b.c\r\n", "0@0", "[nick.a b.c]"},
      {"several tags on one line", ":nick.a :host.h :port.1\r\n", "0@0", "[nick.a host.h port.1]"},
      {"value continued on the next line", ":nick.x\r\n  :desc.one\r\ntwo\r\n", "0@0", "[nick.x desc.one two]"},
      {"continuation lines lose their indentation", ":nick.x :desc.one  \r\n\t  two \r\n   three\r\n", "0@0",
       "[nick.x desc.one two three]"},
      {"white space inside a line stays", ":nick.x :d.a  b\tc\r\n", "0@0", "[nick.x d.a  b\tc]"},
      {"blank behind the dot stays", ":nick.x\r\n:d. v\r\n", "0@0", "[nick.x d. v]"},
      {"blank lines add nothing", ":nick.x :d.one\r\n\r\n   \r\ntwo\r\n", "0@0", "[nick.x d.one two]"},
      {"comment lines inside a value are skipped, colons and all",
       ":nick.x\r\n :d.one\r\n* c :b.c\r\n.*z :q\r\n two\r\n", "0@0", "[nick.x d.one two]"},
      {"a dot and blank before the star is no comment", ":nick.x :d.one\r\n. *two\r\n", "0@0", "[nick.x d.one . *two]"},
      {"a star behind column 1 is no comment", ":nick.x :d.one\r\n *two\r\n", "0@0", "[nick.x d.one *two]"},
      {"name and value split at the first dot", ":nick.x :d.a.b.c\r\n", "0@0", "[nick.x d.a.b.c]"},
      {"tag without a dot has an empty value", ":nick.x :flag\r\n", "0@0", "[nick.x flag.]"},
      {"names are stored in lower case, values keep theirs", ":NiCk.MiXeD :HoSt.VaLuE\r\n", "0@0",
       "[nick.MiXeD host.VaLuE]"},
      {"LF line ends read as CR LF", ":nick.x\n  :desc.one\ntwo\n", "0@0", "[nick.x desc.one two]"},
      {"no line end at the end of the file", ":nick.x :d.v", "0@0", "[nick.x d.v]"},
      {"head text starting with a dot is accepted", ". some\r\nwords\r\n:nick.x\r\n", "0@0", "[nick.x]"},
      {"head comments and blank lines", "* c\r\n\r\n:nick.x\r\n", "0@0", "[nick.x]"},
      {"head text only, no tag", ".note\r\n", "0@0", ""},
      {"nicks come out sorted, later files' order aside", ":nick.b\r\n:nick.C\r\n:nick.a\r\n", "0@0",
       "[nick.a][nick.b][nick.C]"},
      // Runs of nicknames alike in their first 8 characters, in the middle of the list and at
      // its end, each with its last nick of the file out of place.
      {"nicknames sharing their first 8 characters",
       ":nick.zz\r\n:nick.abcdefghz\r\n:nick.abcdefgh\r\n:nick.ABCDEFGHb\r\n:nick.abcdefgha\r\n:nick.abcdefghc\r\n"
       ":nick.a\r\n:nick.zzzzzzzz2\r\n:nick.zzzzzzzz1\r\n",
       "0@0",
       "[nick.a][nick.abcdefgh][nick.abcdefgha][nick.ABCDEFGHb][nick.abcdefghc][nick.abcdefghz][nick.zz]"
       "[nick.zzzzzzzz1][nick.zzzzzzzz2]"},
      // Lower-cased unsigned bytes: "1" < "_" < "a" < "y" < "Z" (as "z") < 0xE9; shorter first.
      {"nicknames differing first at the 8th character",
       ":nick.abcdefgZ\r\n:nick.abcdefg_\r\n:nick.abcdefg\xE9\r\n:nick.abcdefgy\r\n:nick.abcdefgA\r\n"
       ":nick.abcdefg1\r\n:nick.abcdefg\r\n",
       "0@0",
       "[nick.abcdefg][nick.abcdefg1][nick.abcdefg_][nick.abcdefgA][nick.abcdefgy][nick.abcdefgZ][nick.abcdefg\xE9]"},
  };
  for (const auto &c : cases) {
    auto [rc, pic] = load(c.file);
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(pic, c.picture) << c.what;
  }
}

TEST_F(Reader, FaultsCarryTheirLine) {
  const Case cases[] = {
      {"head word before the first tag: line of the tag start", "hello\r\n\r\n:nick.x\r\n", "17@3", ""},
      {"head word and no tag: the last line", "hello\r\n\r\n", "17@2", ""},
      {"first tag not NICK, alone", ":host.h1\r\n", "17@1", ""},
      {"first tag not NICK: line where its text ended", ":host.h1\r\nmore\r\n:nick.a\r\n", "17@3", ""},
      {"empty nickname", ":NICK.\r\n", "10@1", ""},
      {"empty nickname of a later entry: where the next NICK's reading stopped",
       ":nick.a\r\n:nick.\r\n  :x.1\r\n:nick.c\r\n", "10@4", ""},
      {"nickname twice in one file", ":nick.a\r\n:nick.b\r\n:nick.A\r\n  :x.1\r\n", "11@4", ""},
      {"nickname twice, the later one in the middle", ":nick.a\r\n:nick.A\r\n\r\n:nick.c\r\n", "11@4", ""},
      {"a value of 256 characters", ":nick.a\r\n:d." + rep('v', 256) + "\r\n", "18@2", ""},
      {"a name of 33 characters", ":nick.a\r\n:" + rep('n', 33) + ".v\r\n", "18@2", ""},
      {"a tag text of 289 characters over two lines: the line being read",
       ":nick.a\r\n:" + rep('n', 20) + "." + rep('v', 200) + "\r\n" + rep('w', 67) + "\r\n:x.y\r\n", "18@3", ""},
      {"too long head text", "." + rep('h', 300) + "\r\n", "18@1", ""},
  };
  for (const auto &c : cases) {
    auto [rc, pic] = load(c.file);
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(pic, c.picture) << c.what;
  }
}

TEST_F(Reader, TagLimits) {
  std::string name32 = rep('n', 32), value255 = rep('v', 255);
  // 288 characters in all: the largest tag, also when its line end follows.
  auto [rc1, pic1] = load(":nick.a\r\n:" + name32 + "." + value255 + "\r\n");
  EXPECT_EQ(rc1, "0@0");
  EXPECT_EQ(pic1, "[nick.a " + name32 + "." + value255 + "]");
  // 288 characters joined from two lines (the joining blank counts).
  std::string head = ":nick.a\r\n:" + name32 + "." + rep('v', 100) + "\r\n";
  auto [rc2, pic2] = load(head + rep('w', 154) + "\r\n");
  EXPECT_EQ(rc2, "0@0");
  EXPECT_EQ(pic2, "[nick.a " + name32 + "." + rep('v', 100) + " " + rep('w', 154) + "]");
  auto [rc3, pic3] = load(head + rep('w', 155) + "\r\n:x.y\r\n");
  EXPECT_EQ(rc3, "18@3");
}

TEST_F(Reader, LongLinesCountAsSeveral) {
  struct LineCase {
    size_t chars;
    std::string rc;
  } cases[] = {
      {1023, "17@2"},  // fits: one line
      {1024, "17@3"},  // one character more: two lines
      {1500, "17@3"}, {2046, "17@3"}, {2047, "17@4"},
  };
  for (const auto &c : cases) {
    // A comment line of stars: every piece of it is a comment line again.
    auto [rc, pic] = load(rep('*', c.chars) + "\r\n:host.h1\r\n");
    EXPECT_EQ(rc, c.rc) << c.chars;
  }
  // The piece behind character 1,023 starts at column 1, where a ":" starts a tag even
  // though a letter stands before it in the file.
  std::string first = ":nick.a" + rep(' ', 1012) + ":d.w";
  ASSERT_EQ(first.size(), 1023u);
  auto [rc, pic] = load(first + ":e.f\r\n");
  EXPECT_EQ(rc, "0@0");
  EXPECT_EQ(pic, "[nick.a d.w e.f]");
}

TEST_F(Reader, TagsPerEntry) {
  auto entry = [](int tags) {
    std::string s = ":nick.big\r\n";
    for (int i = 1; i < tags; ++i) s += "  :t" + std::to_string(i) + ".v\r\n";
    return s;
  };
  struct TagCase {
    int tags;
    bool followed;
    std::string rc;
  } cases[] = {
      {32, true, "0@0"},
      {33, true, "8@34"},  // the line holding the tag that did not fit
      {33, false, "0@0"},
      {34, false, "8@34"},
  };
  for (const auto &c : cases) {
    auto [rc, pic] = load(entry(c.tags) + (c.followed ? ":nick.next\r\n" : ""));
    EXPECT_EQ(rc, c.rc) << c.tags << (c.followed ? " followed" : " last");
    if (rc == "0@0") {
      root.write("C:\\N.NAM", entry(c.tags));
      Names s;
      ASSERT_EQ(TgbLoadNames(s, "C:\\N.NAM", 0), 0u);
      USHORT n = 0;
      ASSERT_EQ(TgbQueryNickInfo(TgbSearchNick(s, "big"), nullptr, &n), 0u);
      EXPECT_EQ(n, c.tags);
    }
  }
}

TEST_F(Reader, LoadedNicksCarryTheCallersNamesID) {
  root.write("C:\\A.NAM", ":nick.a\r\n:nick.b\r\n");
  Names s;
  HNICK mine = nick(s, "c");
  ASSERT_EQ(TgbLoadNames(s, "C:\\A.NAM", -3), 0u);
  EXPECT_EQ(TgbQueryNickNamesID(TgbSearchNick(s, "a")), -3);
  EXPECT_EQ(TgbQueryNickNamesID(TgbSearchNick(s, "b")), -3);
  EXPECT_EQ(TgbQueryNickNamesID(mine), 0);
  EXPECT_EQ(TgbQueryNickUserLong(TgbSearchNick(s, "a")), 0u);
  EXPECT_EQ(changed(s), 1u);
}

TEST_F(Reader, FailedLoadLeavesTheSetAsItWas) {
  root.write("C:\\A.NAM", ":nick.a\r\n  :x.1\r\n:nick.m\r\n");
  // Fault in the third entry, after two entries were created: both go again.
  root.write("C:\\B.NAM", ":nick.b\r\n:nick.c\r\n:nick.A\r\n");
  Names s;
  ASSERT_EQ(TgbLoadNames(s, "C:\\A.NAM", 1), 0u);
  std::string before = picture(s);
  EXPECT_EQ(result(TgbLoadNames(s, "C:\\B.NAM", 2)), "11@3");
  EXPECT_EQ(picture(s), before);
  EXPECT_EQ(count(s), 2);
  EXPECT_EQ(TgbSearchNick(s, "b"), nullptr);
}

TEST_F(Reader, SameFileTwice) {
  root.write("C:\\A.NAM", ":nick.a\r\n  :x.1\r\n:nick.b\r\n:nick.c\r\n");
  {
    Names s;
    ASSERT_EQ(TgbLoadNames(s, "C:\\A.NAM", 1), 0u);
    std::string first = picture(s);
    // Faults at the first entry, found when the second NICK tag has been read.
    EXPECT_EQ(result(TgbLoadNames(s, "C:\\A.NAM", 2)), "11@4");
    EXPECT_EQ(picture(s), first);
  }
  {
    Names s(TGB_DOUBLES);
    ASSERT_EQ(TgbLoadNames(s, "C:\\A.NAM", 1), 0u);
    ASSERT_EQ(TgbLoadNames(s, "C:\\A.NAM", 2), 0u);
    EXPECT_EQ(picture(s), "[nick.a x.1]*[nick.a x.1][nick.b]*[nick.b][nick.c]*[nick.c]");
    // The later load's nicks stand behind the earlier ones.
    for (HNICK n = TgbGetFirstNick(s); n; n = TgbGetNextNick(n))
      EXPECT_EQ(TgbQueryNickNamesID(n), TgbGetPreviousDouble(n) ? 2 : 1);
  }
}

TEST_F(Reader, DoublesWithinOneFileKeepTheFileOrder) {
  const char *names[] = {"dup", "b", "DUP", "a", "Dup", "c", "dUp"};
  std::string file;
  for (int i = 0; i < 70; ++i) file += ":nick." + std::string(names[i % 7]) + " :seq." + std::to_string(i) + "\r\n";
  root.write("C:\\D.NAM", file);
  Names s(TGB_DOUBLES);
  ASSERT_EQ(TgbLoadNames(s, "C:\\D.NAM", 0), 0u);
  std::string runs;
  for (const char *name : {"a", "dup"}) {
    int last = -1;
    int members = 0;
    for (HNICK n = TgbSearchNick(s, name); n; n = TgbGetNextDouble(n), ++members) {
      int seq = std::stoi(TgbGetLastTag(n) + 4);
      EXPECT_GT(seq, last) << name;
      last = seq;
    }
    runs += std::string(name) + ":" + std::to_string(members) + " ";
  }
  EXPECT_EQ(runs, "a:10 dup:40 ");
}

TEST_F(Reader, FilesThatCannotBeRead) {
  root.write("C:\\DIR\\X.NAM", ":nick.a\r\n");
  Names s;
  EXPECT_EQ(TgbLoadNames(s, "C:\\MISSING.NAM", 0), 4u);
  EXPECT_EQ(TgbLoadNames(s, "C:\\DIR", 0), 4u);
  EXPECT_EQ(TgbLoadNames(s, nullptr, 0), 4u);
  EXPECT_EQ(TgbLoadNames(nullptr, "C:\\DIR\\X.NAM", 0), 13u);
  EXPECT_EQ(count(s), 0);
  EXPECT_EQ(changed(s), 0u);
  // Relative names and other case resolve through the platform.
  ASSERT_EQ(TxSetCurrentDir("C:\\DIR"), 0u);
  EXPECT_EQ(TgbLoadNames(s, "x.nam", 0), 0u);
  EXPECT_EQ(order(s), "a");
}

TEST_F(Reader, NulByteEndsItsLine) {
  auto [rc, pic] = load(std::string(":nick.a :d.one\0junk :x.y\r\ntwo\r\n", 31));
  EXPECT_EQ(rc, "0@0");
  EXPECT_EQ(pic, "[nick.a d.onetwo]");

  // Wherever the line lies in the file, nothing behind its NUL reaches a tag, nor the file
  // saved afterwards. A long run of "*" is comment lines only, however it is split.
  const std::string nulLine(":nick.a :d.one\0junk :x.y\r\ntwo\r\n", 31);
  const struct {
    const char *what;
    std::string file;
    std::string picture;
    std::string saved;
  } cases[] = {
      {"in the nickname, behind a line", std::string("* c\r\n:nick.ab") + '\0' + ":x.y cd\r\n  :e.f\r\n",
       "[nick.ab e.f]", ":nick.ab\r\n  :e.f\r\n"},
      {"behind the first 64 KB read", rep('*', 70000) + "\r\n" + nulLine, "[nick.a d.onetwo]",
       ":nick.a\r\n  :d.onetwo\r\n"},
      {"across the end of the first read", rep('*', 65536 - 12) + "\r\n" + nulLine, "[nick.a d.onetwo]",
       ":nick.a\r\n  :d.onetwo\r\n"},
      // The first 1,023 characters are one line, "two" the next.
      {"in a line of more than 1,023 characters",
       std::string(":nick.a :d.one") + '\0' + " :x.y " + rep('j', 1023 - 21) + "two\r\n:e.f\r\n",
       "[nick.a d.onetwo e.f]", ":nick.a\r\n  :d.onetwo\r\n  :e.f\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    root.write("C:\\NUL.NAM", c.file);
    Names s;
    EXPECT_EQ(result(TgbLoadNames(s, "C:\\NUL.NAM", 0)), "0@0");
    EXPECT_EQ(picture(s), c.picture);
    ASSERT_EQ(TgbSaveNames(s, "C:\\SAVED.NAM", 0), 0u);
    EXPECT_EQ(root.read("C:\\SAVED.NAM"), c.saved);
  }
}

// Line ends read as text mode reads them: CR LF is one line end wherever it lies (also
// across the reader's 64 KB reads and behind a line of 1,023 characters), a CR on its own is
// white space. A file with CR LF loads exactly as the same file with LF: the same nicks, or
// the same fault on the same line.
TEST_F(Reader, LineEndsWhereverTheyLie) {
  const Case cases[] = {
      {"CR inside a value stays", ":nick.a :d.x\ry\r\n", "0@0", "[nick.a d.x\ry]"},
      {"CR at the end of the file", ":nick.a :d.x\r", "0@0", "[nick.a d.x]"},
      {"CR CR LF", ":nick.a :d.x\r\r\n:e.f\r\n", "0@0", "[nick.a d.x e.f]"},
      {"a colon behind a lone CR starts a tag", ":nick.a\r:d.x\r\n", "0@0", "[nick.a d.x]"},
      {"CR LF behind 1,022 characters", ":nick.a" + rep(' ', 1015) + "\r\n:d.x\r\n:x\r\n:nick.a\r\n", "11@4", ""},
      {"CR LF behind 1,023 characters", ":nick.a" + rep(' ', 1016) + "\r\n:d.x\r\n:x\r\n:nick.a\r\n", "11@4", ""},
      {"CR LF behind 1,024 characters", ":nick.a" + rep(' ', 1017) + "\r\n:d.x\r\n:x\r\n:nick.a\r\n", "11@5", ""},
      {"CR behind 1,023 characters, no LF", ":nick.a" + rep(' ', 1016) + "\r:d.x\r\n", "0@0", "[nick.a d.x]"},
  };
  for (const auto &c : cases) {
    auto [rc, pic] = load(c.file);
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(pic, c.picture) << c.what;
  }
  auto crlf = [](const std::string &lf) {
    std::string out;
    for (char ch : lf) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
  };
  auto same = [&](const std::string &lf, const std::string &what) {
    auto a = load(lf);
    auto b = load(crlf(lf));
    EXPECT_EQ(b, a) << what;
    return a;
  };
  // A padding comment moves every byte of the entries across the end of the first read.
  const std::string entries = ":nick.a :d.x\n  :e.one\ntwo\n:nick.b\n:f.y\n";
  for (size_t pad = 65536 - 80; pad <= 65536 + 2; ++pad) {
    std::string lf = rep('*', pad) + "\n" + entries;
    auto [rc, pic] = same(lf, "pad " + std::to_string(pad));
    EXPECT_EQ(pic, "[nick.a d.x e.one two][nick.b f.y]") << pad;
    same(lf + ":nick.b :z\n", "pad " + std::to_string(pad) + " with a fault");
  }
  // Random lines of every length around the line limit, over several reads.
  std::mt19937 rng(5);
  for (int file = 0; file < 6; ++file) {
    std::string lf;
    for (int i = 0; lf.size() < 300000; ++i) {
      size_t len = rng() % 3 ? rng() % 60 : 1020 + rng() % 8 + (rng() % 2) * 1023;
      switch (rng() % 4) {
        case 0: lf += ":nick.n" + std::to_string(i) + rep(' ', len) + "\n"; break;
        case 1: lf += "  :t.v" + rep('w', len % 200) + "\n"; break;
        case 2: lf += rep('*', len) + "\n"; break;
        default: lf += rep(' ', len) + ":u.x" + "\n"; break;
      }
    }
    same(lf, "file " + std::to_string(file));
    same(lf + ":nick.n0\n", "file " + std::to_string(file) + " with a fault");
  }
}

}  // namespace
