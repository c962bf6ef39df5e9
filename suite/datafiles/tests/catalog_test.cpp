// Program catalogs: the banner and the line forms written, every field read and written,
// groups and comments, the limits, in-place escaping bounded to the fields, safe saves.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dkfixtures.hpp"
#include "tarvex/tx.h"

namespace {

using dktest::Catalog;
using dktest::crlf;
using dktest::DataTest;
using dktest::GroupPtr;
using dktest::put;

const std::string kCatalogDir = "C:\\IMG\\LOCAL\\SITE\\CATALOG\\";

std::string banner(const std::string &level) {
  return "******************************************************************************\n"
         "* Skylane Catalog Data File                                                  *\n"
         "* This is the " +
         level +
         " data file.  This file should only be changed to affect  *\n"
         "* " +
         level +
         " entries.                                                            *\n"
         "******************************************************************************";
}

// The default program line: empty texts 1 to 3, field 4 ".", field 5 ".", ..., field 10
// D, field 13 VU.
const std::string kDefaultProgram = "||||.|.|.|.|.|.|D|.|.|VU|.|.|.";

class Catalogs : public DataTest {
 protected:
  std::vector<GroupPtr> owned;
  GROUP_ENTRY *group(const std::string &name, const std::string &t2 = "", const std::string &t3 = "",
                     const std::string &t4 = "") {
    owned.emplace_back(GROUP_INIT());
    GROUP_ENTRY *g = owned.back().get();
    put(g->name, GROUP_NAME_LEN, name);
    put(g->text2, GROUP_TEXT2_LEN, t2);
    put(g->text3, GROUP_TEXT3_LEN, t3);
    put(g->text4, GROUP_TEXT4_LEN, t4);
    return g;
  }
  static PRG_ENTRY *program(GROUP_ENTRY *g) {
    PRG_ENTRY *p = PRG_INIT();
    g->programs[g->programCount++] = p;
    return p;
  }
  static void comment(GROUP_ENTRY *g, const std::string &text) {
    CHAR *c = STRING_INIT(GROUP_COMMENT_LEN);
    put(c, GROUP_COMMENT_LEN, text);
    g->comments[g->commentCount++] = c;
  }
  // Saves one program in a group of its own and gives its line.
  std::string programLineOf(PRG_ENTRY *p, USHORT flag) {
    GROUP_ENTRY *g = group("G");
    g->programs[g->programCount++] = p;
    EXPECT_EQ(saveCatalog({g}, "SITE", "CATALOG.001", "C:\\IMG", flag), DK_OK);
    std::string text =
        root.read((flag ? kCatalogDir : "C:\\IMG\\MDOS\\LOCAL\\SITE\\CATALOG\\") + std::string("CATALOG.001"));
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.size() - (!l.empty() && l.back() == '\r')));
    return lines.size() > 6 ? lines[6] : "<none>";
  }
  void catalogFile(const std::string &body) { writeText(kCatalogDir + "CATALOG.001", banner("SITE") + "\n" + body); }
};

TEST_F(Catalogs, RoundTripWithTheDefaultProgramLine) {
  GROUP_ENTRY *g = group("Tools");
  PRG_ENTRY *p = program(g);
  ASSERT_EQ(saveCatalog({g}, "site", "CATALOG.001"), DK_OK);
  const std::string expected = crlf(banner("SITE") + "\n|Tools\n" + kDefaultProgram + "\n*\n");
  EXPECT_EQ(root.read(kCatalogDir + "CATALOG.001"), expected);
  EXPECT_STREQ(p->text5, ".");  // the empty text 5 became "." in the caller's record

  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c.rc, DK_OK);
  EXPECT_STREQ(c.fullPath, (kCatalogDir + "CATALOG.001").c_str());
  ASSERT_EQ(c.count, 1u);
  EXPECT_STREQ(c[0].name, "Tools");
  ASSERT_EQ(c[0].programCount, 1);
  PRG_ENTRY &r = *c[0].programs[0];
  EXPECT_STREQ(r.text5, "");
  EXPECT_EQ(r.code10, 0);
  EXPECT_EQ(r.nWord, 1);
  EXPECT_EQ(r.puCode, 1);
  EXPECT_EQ(r.iCode, 0);
  ASSERT_EQ(c[0].commentCount, 1);
  EXPECT_STREQ(c[0].comments[0], "*");

  // Saving what was read writes the same file: the "*" comment once, not twice.
  ASSERT_EQ(saveCatalog({c.groups[0]}, "SITE", "CATALOG.002"), DK_OK);
  EXPECT_EQ(root.read(kCatalogDir + "CATALOG.002"), expected);
}

TEST_F(Catalogs, FlagLettersByClientKind) {
  struct Case {
    void (*set)(PRG_ENTRY &);
    const char *platform, *dos;
  } cases[] = {
      {[](PRG_ENTRY &p) { p.flagO = p.star = 1, p.suPair = 1, p.ewPair = 2; }, "O*SE", "O*S"},
      {[](PRG_ENTRY &p) {
         p.flagO = p.flagP = p.flagH = p.flagI = p.flagN = p.flagR = p.flagT = p.flagX = p.flagB = 1;
         p.flag1 = p.flag2 = p.flagM = p.flagY = p.star = 1;
         p.suPair = 1, p.ewPair = 2, p.fgPair = 1, p.dvPair = 1;
         std::strcpy(p.text9, "  C9 ");
       },
       "OPHINRTXB12MY*SEFDC", "OPHINRTXBMY*SFC"},
      {[](PRG_ENTRY &p) { p.suPair = 2, p.ewPair = 1, p.fgPair = 2, p.dvPair = 2; }, "UWGV", "UG"},
      {[](PRG_ENTRY &p) { std::strcpy(p.text9, "   "); }, ".", "."},  // a blank text 9 is stripped empty
      {[](PRG_ENTRY &) {}, ".", "."},
  };
  for (const auto &c : cases) {
    for (USHORT flag : {USHORT(1), USHORT(0)}) {
      PRG_ENTRY *p = PRG_INIT();
      c.set(*p);
      std::string line = programLineOf(p, flag);
      std::vector<std::string> fields;
      std::istringstream in(line.substr(1));
      for (std::string f; std::getline(in, f, '|');) fields.push_back(f);
      ASSERT_GE(fields.size(), 4u) << line;
      EXPECT_EQ(fields[3], flag ? c.platform : c.dos) << line;
    }
  }
}

TEST_F(Catalogs, ProgramFieldsWritten) {
  struct Case {
    void (*set)(PRG_ENTRY &);
    std::string line;
  } cases[] = {
      {[](PRG_ENTRY &p) { p.b = 5; }, "||||.|.|.|.|.|.|D|0,5,0,0|.|VU|.|.|."},
      {[](PRG_ENTRY &p) { p.a = -1, p.d = 20; }, "||||.|.|.|.|.|.|D|-1,0,0,20|.|VU|.|.|."},
      {[](PRG_ENTRY &p) { p.code10 = 4, p.code12 = 2, p.nWord = 0, p.iCode = 1, p.puCode = 0; },
       "||||.|.|.|.|.|.|R|.|XN|IP|.|.|."},
      {[](PRG_ENTRY &p) { p.code10 = 7, p.code12 = 9, p.nWord = 0; }, "||||.|.|.|.|.|.|.|.|N|VU|.|.|."},
      {[](PRG_ENTRY &p) {
         std::strcpy(p.text1, " a|b ");
         std::strcpy(p.text2, " two ");
         std::strcpy(p.text3, "x|y");
         std::strcpy(p.text5, "  [REMOTE]\\A.EXE ");
         std::strcpy(p.text6, "six|");
         std::strcpy(p.text7, " seven ");
         std::strcpy(p.text8, "*k\\8");
         std::strcpy(p.text9, " nine ");
         std::strcpy(p.text14, "|");
         std::strcpy(p.text15, "f15");
         std::strcpy(p.text16, "f16");
         std::strcpy(p.text17, "1|7");
       },
       "|a[PIPE]b| two |x[PIPE]y|C|[REMOTE]\\A.EXE|six[PIPE]| seven |*k\\8|nine|D|.|.|VU|[PIPE]|f15|f16|1[PIPE]7"},
  };
  for (const auto &c : cases) {
    PRG_ENTRY *p = PRG_INIT();
    c.set(*p);
    EXPECT_EQ(programLineOf(p, 1), c.line);
  }
}

TEST_F(Catalogs, ProgramFieldsRead) {
  catalogFile(
      "|G\n"
      "|A[PIPE]B | x|y[PIPE]|oc|*k\\A|[PIPE].|.|*t|*d\\X|w|5,6|mn|ip|.|f15|.|z[PIPE]\n"
      "|a|b|c|O|.|.|.|.|T9|dr|7\n"
      "|a|b|c|EWSU|.|.|.|.|.|.|1,2,3,4,5\n"
      "|a|b|c|d|e\n");
  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c.count, 1u);
  ASSERT_EQ(c[0].programCount, 4);

  PRG_ENTRY &p = *c[0].programs[0];
  EXPECT_STREQ(p.text1, "A|B");
  EXPECT_STREQ(p.text2, " x");
  EXPECT_STREQ(p.text3, "y|");
  EXPECT_EQ(p.flagO, 1);
  EXPECT_EQ(p.flagC, 1);
  EXPECT_STREQ(p.text5, "[REMOTE]\\A");
  EXPECT_STREQ(p.text6, "|.");
  EXPECT_STREQ(p.text7, "");
  EXPECT_STREQ(p.text8, "[TEMP]");
  EXPECT_STREQ(p.text9, "[DATA]\\X");
  EXPECT_EQ(p.code10, 2);
  EXPECT_EQ(p.a, 5);
  EXPECT_EQ(p.d, 6);
  EXPECT_EQ(p.code12, 1);
  EXPECT_EQ(p.nWord, 0);
  EXPECT_EQ(p.iCode, 1);
  EXPECT_EQ(p.puCode, 0);
  EXPECT_STREQ(p.text14, "");
  EXPECT_STREQ(p.text15, "f15");
  EXPECT_STREQ(p.text16, "");
  EXPECT_STREQ(p.text17, "z|");

  PRG_ENTRY &q = *c[0].programs[1];
  EXPECT_STREQ(q.text9, "");  // no letter C in field 4
  EXPECT_EQ(q.code10, 4);     // the last letter read wins
  EXPECT_EQ(q.d, 7);
  EXPECT_EQ(q.a, 0);

  PRG_ENTRY &r = *c[0].programs[2];
  EXPECT_EQ(r.ewPair, 1);
  EXPECT_EQ(r.suPair, 2);
  EXPECT_EQ(std::vector<LONG>({r.a, r.b, r.c, r.d}), std::vector<LONG>({1, 2, 3, 4}));

  PRG_ENTRY &s = *c[0].programs[3];  // missing fields keep their initial values
  EXPECT_EQ(s.dvPair, 1);
  EXPECT_STREQ(s.text5, "e");
  EXPECT_EQ(s.nWord, 1);
  EXPECT_EQ(s.puCode, 1);
}

TEST_F(Catalogs, GroupLinesAndEscapedNames) {
  GROUP_ENTRY *a = group("A|B");
  PRG_ENTRY *p = program(a);
  std::strcpy(p->text1, "A|B");
  GROUP_ENTRY *b = group("  Spaced  ", "t2", "", " ");
  comment(b, "* a comment");
  comment(b, "");
  ASSERT_EQ(saveCatalog({a, b}, "SITE", "CATALOG.001"), DK_OK);
  EXPECT_STREQ(a->name, "A[PIPE]B");  // escaped in the caller's record
  EXPECT_STREQ(b->name, "Spaced");
  EXPECT_EQ(
      root.read(kCatalogDir + "CATALOG.001"),
      crlf(banner("SITE") + "\n|A[PIPE]B\n|A[PIPE]B|||.|.|.|.|.|.|D|.|.|VU|.|.|.\n*\n|Spaced|t2|.|.\n* a comment\n\n"));

  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c.count, 2u);
  EXPECT_STREQ(c[0].name, "A[PIPE]B");  // group names are taken as they stand
  EXPECT_STREQ(c[0].programs[0]->text1, "A|B");
  EXPECT_STREQ(c[1].name, "Spaced");
  EXPECT_STREQ(c[1].text2, "t2");
  EXPECT_STREQ(c[1].text3, "");
  EXPECT_STREQ(c[1].text4, "");
  ASSERT_EQ(c[1].commentCount, 2);
  EXPECT_STREQ(c[1].comments[0], "* a comment");
  EXPECT_STREQ(c[1].comments[1], "");
}

TEST_F(Catalogs, WhatIsReadWhere) {
  catalogFile(
      "|P|before|any|group|line|x\n"  // a program line before any group: ignored
      "a comment before any group\n"  // skipped like the banner
      "|G1|two|.|four\n"
      "|a|b|c|d|e\n"
      "comment of G1\n"
      "|G2\n"
      "|G3|x|y\n"
      "last line without newline");
  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c.rc, DK_OK);
  ASSERT_EQ(c.count, 3u);
  EXPECT_STREQ(c[0].name, "G1");
  EXPECT_STREQ(c[0].text2, "two");
  EXPECT_STREQ(c[0].text3, "");
  EXPECT_STREQ(c[0].text4, "four");
  EXPECT_EQ(c[0].programCount, 1);
  ASSERT_EQ(c[0].commentCount, 1);
  EXPECT_STREQ(c[0].comments[0], "comment of G1");
  EXPECT_EQ(c[1].programCount, 0);
  EXPECT_EQ(c[1].commentCount, 0);
  EXPECT_STREQ(c[2].text3, "y");
  EXPECT_EQ(c[2].commentCount, 0);  // the unended last line is not read

  catalogFile("only comments\n");
  Catalog empty;
  loadCatalog(empty, "SITE", "CATALOG.001");
  ASSERT_EQ(empty.count, 1u);  // one empty group
  EXPECT_STREQ(empty[0].name, "");
  EXPECT_EQ(empty[0].commentCount, 0);
}

TEST_F(Catalogs, LimitsOfProgramsCommentsAndGroups) {
  std::string body = "|G\n";
  for (int i = 0; i < 150; ++i) body += "|p" + std::to_string(i) + "|b|c|d|e\n";
  for (int i = 0; i < 150; ++i) body += "c" + std::to_string(i) + "\n";
  for (int i = 0; i < 120; ++i) body += "|H" + std::to_string(i) + "\n|q|b|c|d|e\n";
  catalogFile(body);
  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c.rc, DK_OK);
  ASSERT_EQ(c.count, static_cast<ULONG>(DK_MAX_GROUPS));
  EXPECT_EQ(c[0].programCount, DK_MAX_PROGRAMS);
  EXPECT_STREQ(c[0].programs[99]->text1, "p99");
  EXPECT_EQ(c[0].commentCount, DK_MAX_COMMENTS);
  EXPECT_STREQ(c[0].comments[99], "c99");
  EXPECT_STREQ(c[DK_MAX_GROUPS - 1].name, "H98");
  EXPECT_EQ(c[DK_MAX_GROUPS - 1].programCount, 1);
}

TEST_F(Catalogs, EscapingInThePlaceOfAFieldIsCutToTheField) {
  GROUP_ENTRY *g = group("G");
  PRG_ENTRY *p = program(g);
  std::strcpy(p->text1, "A|B|C|D");  // 7 characters, 22 when escaped
  std::strcpy(p->text17, "||||||||");
  std::memset(p->text2, 'x', PRG_TEXT2_LEN);  // no NUL at all: read as 31 characters
  ASSERT_EQ(saveCatalog({g}, "SITE", "CATALOG.001"), DK_OK);
  EXPECT_STREQ(p->text1, "A[PIPE]B");
  EXPECT_EQ(std::strlen(p->text17), 8u);
  EXPECT_EQ(std::strlen(p->text2), 31u);

  // The file holds the whole escaped texts, so they read back as they were.
  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c[0].programCount, 1);
  EXPECT_STREQ(c[0].programs[0]->text1, "A|B|C|D");
  EXPECT_STREQ(c[0].programs[0]->text17, "||||||||");
  EXPECT_EQ(std::string(c[0].programs[0]->text2), std::string(31, 'x'));
}

TEST_F(Catalogs, PlaceholdersAreWrittenBackExpanded) {
  catalogFile("|G\n|a|b|c|C|*u\\5|.|*D|.|*T\\9\n");
  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c[0].programCount, 1);
  ASSERT_EQ(saveCatalog({c.groups[0]}, "SITE", "CATALOG.002"), DK_OK);
  std::string text = root.read(kCatalogDir + "CATALOG.002");
  EXPECT_NE(text.find("|a|b|c|C|[LOCAL]\\5|.|[DATA]|.|[TEMP]\\9|D|"), std::string::npos) << text;
}

// A group whose name is blank is written with its three texts as ".", since a bare "|"
// has no piece and reads back as a program line of the group before: the group would go
// and its programs would join that group.
TEST_F(Catalogs, AGroupWithoutANameStaysAGroup) {
  catalogFile("|A\n*\n|   \n|p1|||.|.|.|.|.|.|D|.|.|VU|.|.|.\n*\n");
  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c.count, 2u);
  ASSERT_EQ(saveCatalog({c.groups[0], c.groups[1]}, "SITE", "CATALOG.002"), DK_OK);
  EXPECT_EQ(root.read(kCatalogDir + "CATALOG.002"),
            crlf(banner("SITE") + "\n|A\n*\n||.|.|.\n" + "|p1|||.|.|.|.|.|.|D|.|.|VU|.|.|.\n*\n"));
  Catalog back;
  loadCatalog(back, "SITE", "CATALOG.002");
  ASSERT_EQ(back.count, 2u);
  EXPECT_STREQ(back[0].name, "A");
  EXPECT_EQ(back[0].programCount, 0);
  EXPECT_STREQ(back[1].name, "");
  EXPECT_STREQ(back[1].text2, "");
  EXPECT_STREQ(back[1].text3, "");
  EXPECT_STREQ(back[1].text4, "");
  ASSERT_EQ(back[1].programCount, 1);
  EXPECT_STREQ(back[1].programs[0]->text1, "p1");
  ASSERT_EQ(back[1].commentCount, 1);

  // A catalog without group lines reads as one empty group, which saves and reads back.
  catalogFile("only comments\n");
  Catalog none;
  loadCatalog(none, "SITE", "CATALOG.001");
  ASSERT_EQ(saveCatalog({none.groups[0]}, "SITE", "CATALOG.003"), DK_OK);
  Catalog again;
  loadCatalog(again, "SITE", "CATALOG.003");
  ASSERT_EQ(again.count, 1u);
  EXPECT_STREQ(again[0].name, "");
  EXPECT_EQ(again[0].commentCount, 1);  // the "*" written for a group without comments
}

// "." alone in field 9 reads as no text, so a text 9 that strips to "." keeps a blank
// behind the dot; with the letter C it reads back as it was.
TEST_F(Catalogs, TextNineOfADotReadsBack) {
  catalogFile("|G\n|a|||C|.|.|.|.|. |D|.|.|VU|.|.|.\n");
  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c[0].programCount, 1);
  EXPECT_STREQ(c[0].programs[0]->text9, ". ");
  for (const char *name : {"CATALOG.002", "CATALOG.003"}) {
    ASSERT_EQ(saveCatalog({c.groups[0]}, "SITE", name), DK_OK);
    EXPECT_STREQ(c[0].programs[0]->text9, ". ");
    Catalog back;
    loadCatalog(back, "SITE", name);
    ASSERT_EQ(back[0].programCount, 1);
    EXPECT_EQ(back[0].programs[0]->flagC, 1) << name;
    EXPECT_STREQ(back[0].programs[0]->text9, ". ") << name;
  }
  EXPECT_NE(root.read(kCatalogDir + "CATALOG.003").find("|a|||C|.|.|.|.|. |D|"), std::string::npos);
  // Set by a caller, with blanks around it.
  PRG_ENTRY *p = PRG_INIT();
  std::strcpy(p->text9, "  . ");
  EXPECT_EQ(programLineOf(p, 1), "||||C|.|.|.|.|. |D|.|.|VU|.|.|.");
  EXPECT_STREQ(p->text9, ". ");
}

// The text of a line ends at a NUL byte, as for every reader of a line MGETLINE reads: a
// field cut there is taken as it stands before the NUL, and the rest of the line is lost.
TEST_F(Catalogs, ALineEndsAtANulByte) {
  const std::string nul(1, '\0');
  catalogFile("|G\n|a|||.|.|.|.|.|.|D|.|.|VU|.|." + nul + "x|f16\n|b|" + nul + "|c|d|e\n");
  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c.count, 2u);  // "|b|" is a group line
  ASSERT_EQ(c[0].programCount, 1);
  EXPECT_STREQ(c[0].programs[0]->text15, "");  // "." before the NUL: no text
  EXPECT_STREQ(c[0].programs[0]->text16, "");
  EXPECT_STREQ(c[1].name, "b");
  EXPECT_STREQ(c[1].text2, "");
}

TEST_F(Catalogs, FailuresLeaveFilesAndArraysAlone) {
  Catalog missing;
  missing.groups[0] = reinterpret_cast<GROUP_ENTRY *>(0x1);  // must stay as it is
  loadCatalog(missing, "SITE", "CATALOG.404");
  EXPECT_EQ(missing.rc, DK_NOT_OPENED);
  EXPECT_EQ(missing.count, 0u);
  EXPECT_EQ(missing.groups[0], reinterpret_cast<GROUP_ENTRY *>(0x1));
  missing.groups[0] = nullptr;
  EXPECT_TRUE(isDir(kCatalogDir));  // reading makes the directories

  const std::string old = "old catalog\r\n";
  root.write(kCatalogDir + "CATALOG.001", old);
  setAttributes(kCatalogDir + "CATALOG.001", FILE_READONLY);
  GROUP_ENTRY *g = group("New");
  EXPECT_EQ(saveCatalog({g}, "SITE", "CATALOG.001"), DK_NOT_OPENED);
  EXPECT_EQ(root.read(kCatalogDir + "CATALOG.001"), old);
  EXPECT_FALSE(root.exists(kCatalogDir + "~CATALOG.001"));
}

// Killed saves and full disks: see DataTest::expectSafeSaves.
TEST_F(Catalogs, KilledAndFullDiskSavesKeepAWholeFile) {
  std::vector<GROUP_ENTRY *> groups;
  for (int i = 0; i < 60; ++i) {
    GROUP_ENTRY *g = group("Group " + std::to_string(i), std::string(200, 't'));
    PRG_ENTRY *p = program(g);
    put(p->text1, PRG_TEXT1_LEN, "p" + std::to_string(i));
    for (int k = 0; k < DK_MAX_COMMENTS; ++k) comment(g, std::to_string(k) + std::string(GROUP_COMMENT_LEN - 5, 'c'));
    groups.push_back(g);
  }
  expectSafeSaves(
      [&](int v) {
        return saveCatalog(v ? groups : std::vector<GROUP_ENTRY *>(groups.begin(), groups.begin() + 2), "SITE",
                           "CATALOG.001");
      },
      kCatalogDir + "CATALOG.001", kCatalogDir + "~CATALOG.001", DK_NOT_OPENED);
}

}  // namespace
