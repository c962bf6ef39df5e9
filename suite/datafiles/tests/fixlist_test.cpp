// Fix lists: reading entry lines, descriptions and long texts; the first line; the limits;
// the exact bytes written on the pinned clock; round trips and saves that fail safely.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dkfixtures.hpp"
#include "tarvex/tx.h"

namespace {

using dktest::crlf;
using dktest::DataTest;
using dktest::FixList;
using dktest::put;

// Where level SITE lands under the base C:\IMG with flag 1. With flag 0 the same level lies below
// an extra MDOS directory.
const std::string kFixlistDir = "C:\\IMG\\LOCAL\\SITE\\MAINT\\";
// Starts an entry line. The cast is needed because 0xFB is above 127 and does not fit a signed
// char without narrowing.
const char kFixMark = static_cast<char>(0xFB);

// A copy of FIX_DATE that can be compared and printed. The comparison covers present too, so an
// absent date differs from a present one with the same numbers.
struct Date {
  LONG year, month, day, hour, minute;
  USHORT present;
  bool operator==(const Date &) const = default;
};
Date dateOf(const FIX_DATE &d) { return {d.year, d.month, d.day, d.hour, d.minute, d.present}; }
// Found by gtest through the type's namespace, so a failed comparison prints a readable date
// instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Date &d) {
  return os << (d.present ? "" : "absent ") << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":"
            << d.minute;
}
// What an empty date field reads back as: year 0 but month and day 1. expectFix compares these
// numbers even though present is 0.
const Date kAbsent = {0, 1, 1, 0, 0, 0};

// One fix in plain C++ types, used both as input for make and as the expected result. EntryLines
// fills it by position, so a change in the order of the members silently shifts its cases.
struct Fix {
  LONG number = 0;
  LONG status = FIX_STATUS_NONE;
  std::string name;
  USHORT defer = 0, bypass = 0;
  std::string item, command;
  LONG scope = FIX_SCOPE_NONE;
  Date date1 = kAbsent, date2 = kAbsent;
  std::string description, longText;
};

// The caller owns the record and must release it with FIX_ENTRY_FREE. The active field has no
// counterpart in Fix and stays as FIX_ENTRY_INIT left it.
FIX_ENTRY *make(const Fix &f) {
  FIX_ENTRY *e = FIX_ENTRY_INIT();
  e->number = f.number;
  e->status = f.status;
  put(e->name, FIX_NAME_LEN, f.name);
  e->defer = f.defer;
  e->bypass = f.bypass;
  put(e->item, FIX_ITEM_LEN, f.item);
  put(e->command, FIX_COMMAND_LEN, f.command);
  e->scope = f.scope;
  e->date1 = {f.date1.year, f.date1.month, f.date1.day, f.date1.hour, f.date1.minute, f.date1.present};
  e->date2 = {f.date2.year, f.date2.month, f.date2.day, f.date2.hour, f.date2.minute, f.date2.present};
  put(e->description, FIX_DESCRIPTION_LEN, f.description);
  put(e->longText, FIX_LONGTEXT_LEN, f.longText);
  return e;
}

// Expects active to be 1 although Fix does not hold it, so this suits entries that were loaded.
// EXPECT rather than ASSERT lets one run report each field that differs.
void expectFix(FIX_ENTRY &e, const Fix &f) {
  EXPECT_EQ(e.number, f.number);
  EXPECT_EQ(e.status, f.status);
  EXPECT_STREQ(e.name, f.name.c_str());
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(e.defer, f.defer);
  EXPECT_EQ(e.bypass, f.bypass);
  EXPECT_STREQ(e.item, f.item.c_str());
  EXPECT_STREQ(e.command, f.command.c_str());
  EXPECT_EQ(e.scope, f.scope);
  EXPECT_EQ(dateOf(e.date1), f.date1);
  EXPECT_EQ(dateOf(e.date2), f.date2);
  EXPECT_STREQ(e.description, f.description.c_str());
  EXPECT_STREQ(e.longText, f.longText.c_str());
}

class FixLists : public DataTest {
 protected:
  // Writes into the SITE directory, so a test has to load with that level to see the text.
  void file(const std::string &text, const std::string &name = "FIXLIST.001") { writeText(kFixlistDir + name, text); }
};

TEST_F(FixLists, ReadsAnEntryWithItsDescriptionAndLongText) {
  // The sixth word of the first line is the list number, here 7. In the entry line "*k" is a short
  // form that loads as "[REMOTE]", and 199503170900 splits into 1995, 3, 17, 9 and 0.
  file("SET1 17 Mar 1995 10:22:05 7\n" + std::string(1, kFixMark) +
       " 1 DEFER |FIX-A|DEFER |ITEM1|*k\\RUN.CMD|SERVER|199503170900||\n"
       "Description A\n"
       "long 1\n"
       "  long 2\n"
       "   \n"
       "last\n");
  FixList l;
  loadFixes(l, "site", "FIXLIST.001");
  ASSERT_EQ(l.rc, DK_OK);
  // The lower-case level still leads to the SITE directory, and fileName, which went in as a bare
  // name, comes back as the full path.
  EXPECT_STREQ(l.fileName, (kFixlistDir + "FIXLIST.001").c_str());
  EXPECT_STREQ(l.setName, "SET1");
  EXPECT_EQ(l.number, 7);
  ASSERT_EQ(l.count, 1u);
  Fix f;
  f.number = 1;
  f.status = FIX_STATUS_DEFER;
  f.name = "FIX-A";
  f.defer = 1;
  f.item = "ITEM1";
  f.command = "[REMOTE]\\RUN.CMD";
  f.scope = FIX_SCOPE_SERVER;
  f.date1 = {1995, 3, 17, 9, 0, 1};
  f.description = "Description A";
  f.longText = "long 1\n  long 2\nlast\n";  // blank lines are skipped, inner blanks kept
  expectFix(l[0], f);
}

// The expected values use bare numbers: status 0 for DEFER, 1 for BYPASS and 2 for another word or
// none; scope 1 for SERVER, 2 for USER and 3 for both. The good cases also show that keywords
// ignore case, "12abc" counts as 12, a missing number as 0, an unknown code such as "*x" stays as
// it is, and a date of just "1999" is present with zeros behind the year.
TEST_F(FixLists, EntryLines) {
  const std::string mark(1, kFixMark);
  struct Case {
    std::string line;
    bool good;
    Fix fix;  // checked when good
  } cases[] = {
      {mark + " 1 DEFER |A|DEFER |I|C|SERVER|199503170900||",
       true,
       {1, 0, "A", 1, 0, "I", "C", 1, {1995, 3, 17, 9, 0, 1}, kAbsent, "", ""}},
      // Seven fields (no date2) and nine fields are both malformed.
      {mark + " 1 DEFER |A|DEFER |I|C|SERVER|199503170900|", false, {}},
      {mark + " 1 |A||I|C|SERVER|||x", false, {}},
      {mark + " 1 |A||I|C|SERVER||||", false, {}},
      // The final "|" may be left out; trailing blanks go with the stripped line.
      // clang-format off
      {mark + " 2 bypass|B|defer bypass|I|*U\\*d\\*T\\*x|user server|200001020304|201012312359  ", true,
       {2, 1, "B", 1, 1, "I", "[LOCAL]\\[DATA]\\[TEMP]\\*x", 3, {2000, 1, 2, 3, 4, 1}, {2010, 12, 31, 23, 59, 1}, "", ""}},
      {"   " + mark + mark + " 12abc OTHER |C|| | |  USER|||", true,
       // clang-format on
       {12, 2, "C", 0, 0, " ", " ", 2, kAbsent, kAbsent, "", ""}},
      {mark + "|D||||SERVER,USER|1999|  |", true, {0, 2, "D", 0, 0, "", "", 3, {1999, 0, 0, 0, 0, 1}, kAbsent, "", ""}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    file("S\n" + c.line + "\n");
    FixList l;
    loadFixes(l, "SITE", "FIXLIST.001");
    EXPECT_EQ(l.rc, c.good ? DK_OK : DK_MALFORMED);
    // Must stop the test on a mismatch: unused slots hold null pointers, and l[0] would
    // dereference one.
    ASSERT_EQ(l.count, c.good ? 1u : 0u);
    if (c.good) expectFix(l[0], c.fix);
  }
}

// A stamp without a set name is recognised by three things together: a blank in front, five words
// and a month name in second place. If one is missing, the first word becomes the set name.
TEST_F(FixLists, TheFirstLineGivesSetNameAndNumber) {
  struct Case {
    std::string line, set;
    LONG number;
  } cases[] = {
      {"SET1 17 Mar 1995 10:22:05 7", "SET1", 7},
      {"SET1", "SET1", 2},  // without a sixth word: the count of fixes read
      {"", "", 2},
      {"  SET2   a b c d 9 more", "SET2", 9},
      // Written without a set name: the stamp and the number behind a blank.
      {" 17 Mar 1995 10:22:05 7", "", 7},
      {"  03 feb 2001 04:05:06 12", "", 12},
      {"17 Mar 1995 10:22:05 7", "17", 2},     // no blank in front: a set name of its own
      {" 17 Mar 1995 10:22:05", "17", 2},      // four words
      {" SET3 x 1995 10:22:05 7", "SET3", 2},  // no month
  };
  // Two fixes follow the first line, and no case has 2 as its sixth word, so an expected number of
  // 2 can come only from the count.
  const std::string fixes = std::string(1, kFixMark) + " 1 |A|||||||\n" + std::string(1, kFixMark) + " 2 |B|||||||\n";
  for (const auto &c : cases) {
    file(c.line + "\n" + fixes);
    FixList l;
    loadFixes(l, "SITE", "FIXLIST.001");
    EXPECT_EQ(l.rc, DK_OK) << c.line;
    EXPECT_EQ(l.count, 2u) << c.line;
    EXPECT_STREQ(l.setName, c.set.c_str()) << c.line;
    EXPECT_EQ(l.number, c.number) << c.line;
  }
}

// What a line means depends on what came before it. Text ahead of the first entry is dropped, and
// so are the lines after a malformed entry, which must not end up in the fix before it. GOOD1 has
// seven bars behind its name, BAD one fewer, which leaves it a field short.
TEST_F(FixLists, LinesAreClassifiedByPosition) {
  const std::string m(1, kFixMark);
  file(
      "SET\n"
      "before any entry\n" +
      m +
      " 1 |GOOD1|||||||\n"
      "desc 1\n"
      "text 1\n" +
      m +
      " 2 |BAD||||||\n"
      "desc of bad\n"
      "text of bad\n" +
      m +
      " 3 |GOOD3|||||||\n"
      "\n"
      "desc 3\n" +
      m +
      " 4 |BAD|\n"
      "after the last bad\n");
  FixList l;
  loadFixes(l, "SITE", "FIXLIST.001");
  EXPECT_EQ(l.rc, DK_MALFORMED);  // the last entry line read was malformed
  ASSERT_EQ(l.count, 2u);
  EXPECT_STREQ(l[0].name, "GOOD1");
  EXPECT_STREQ(l[0].description, "desc 1");
  EXPECT_STREQ(l[0].longText, "text 1\n");
  EXPECT_STREQ(l[1].name, "GOOD3");
  // The blank line right after the entry line is skipped rather than taken as an empty
  // description.
  EXPECT_STREQ(l[1].description, "desc 3");
  EXPECT_STREQ(l[1].longText, "");
  EXPECT_EQ(l.number, 2);

  // A good entry line after a bad one sets the result back to 0.
  file("SET\n" + m + " 1 |BAD|\n" + m + " 2 |GOOD|||||||\n");
  // A FixList frees its entries in its destructor, so each load gets a fresh one.
  FixList again;
  loadFixes(again, "SITE", "FIXLIST.001");
  EXPECT_EQ(again.rc, DK_OK);
  EXPECT_EQ(again.count, 1u);
}

// Three files end without a newline, in a long text, in an entry line and in the first line. The
// unfinished line is dropped each time, and in the last case the load still returns DK_OK.
TEST_F(FixLists, ALastLineWithoutANewlineIsNotRead) {
  const std::string m(1, kFixMark);
  file("SET 1 2 3 4 5\n" + m + " 1 |A|||||||\ndesc\ntext\nlast");
  FixList l;
  loadFixes(l, "SITE", "FIXLIST.001");
  ASSERT_EQ(l.count, 1u);
  EXPECT_STREQ(l[0].longText, "text\n");

  file("SET 1 2 3 4 5\n" + m + " 1 |A|||||||\n" + m + " 2 |B|||||||");
  FixList two;
  loadFixes(two, "SITE", "FIXLIST.001");
  EXPECT_EQ(two.count, 1u);

  file("SET 1 2 3 4 5");  // not even the first line
  FixList none;
  loadFixes(none, "SITE", "FIXLIST.001");
  EXPECT_EQ(none.rc, DK_OK);
  EXPECT_STREQ(none.setName, "");
  // With no first line read, the number falls back to the count of fixes, which is 0.
  EXPECT_EQ(none.number, 0);
}

// Writes one entry more than the limit. The surplus entry is no error: the load ends there with
// DK_OK, and its description and the "more" line do not run into the thousandth fix.
TEST_F(FixLists, AThousandFixesAtMost) {
  std::string text = "SET\n";
  for (int i = 1; i <= 1001; ++i)
    text += std::string(1, kFixMark) + " " + std::to_string(i) + " |F" + std::to_string(i) + "|||||||\ndesc " +
            std::to_string(i) + "\n";
  text += "more\n";
  file(text);
  FixList l;
  loadFixes(l, "SITE", "FIXLIST.001");
  EXPECT_EQ(l.rc, DK_OK);
  ASSERT_EQ(l.count, 1000u);
  EXPECT_STREQ(l[999].name, "F1000");
  EXPECT_STREQ(l[999].description, "desc 1000");
  EXPECT_STREQ(l[999].longText, "");  // nothing after the 1,001st entry line is read
  // The fallback number counts the fixes kept, not the entry lines met, so it is 1000 and not
  // 1001.
  EXPECT_EQ(l.number, 1000);
}

TEST_F(FixLists, AFileThatDoesNotOpen) {
  FixList l;
  // Filled beforehand so that the check below proves the failed load empties the field, while
  // fileName still receives the path that was tried.
  std::strcpy(l.setName, "old");
  loadFixes(l, "SITE", "FIXLIST.404");
  EXPECT_EQ(l.rc, DK_NOT_OPENED);
  EXPECT_EQ(l.count, 0u);
  EXPECT_STREQ(l.setName, "");
  EXPECT_STREQ(l.fileName, (kFixlistDir + "FIXLIST.404").c_str());
  EXPECT_EQ(l.number, -99);  // left alone
}

// Keeps the records built for a save alive until the test ends. The vectors passed to saveFixes
// only borrow them, and the destructor also runs after a failed ASSERT.
class FixListWriter : public DataTest {
 protected:
  std::vector<FIX_ENTRY *> owned;
  ~FixListWriter() override {
    for (auto *e : owned) FIX_ENTRY_FREE(e);
  }
  // The pointer returned stays valid as owned grows, because the vector moves its pointers and not
  // the records.
  FIX_ENTRY *add(const Fix &f) {
    owned.push_back(make(f));
    return owned.back();
  }
};

// The three fixes cover the variants of the format. An empty description still takes a line, while
// an empty long text takes none; a long text gains a final newline only if it lacks one; no scope
// is written as a blank; and the short form "*k" goes out unexpanded.
TEST_F(FixListWriter, ExactBytesOnThePinnedClock) {
  Fix a;
  a.number = 1;
  a.status = FIX_STATUS_DEFER;
  a.name = "FIX-A";
  a.defer = 1;
  a.item = "ITEM1";
  a.command = "  [REMOTE]\\RUN.CMD ";
  a.scope = FIX_SCOPE_SERVER;
  a.date1 = {1995, 3, 17, 9, 0, 1};
  a.description = "First fix";
  a.longText = "line one\nline two";
  Fix b;
  b.number = 2;
  b.bypass = 1;
  b.name = "FIX-B";
  b.scope = FIX_SCOPE_BOTH;
  Fix c;
  c.number = 12;
  c.status = FIX_STATUS_BYPASS;
  c.defer = c.bypass = 1;
  c.name = "N";
  c.item = "I";
  c.command = "*k\\X";
  c.date1 = {2000, 1, 2, 3, 4, 1};
  c.date2 = {2010, 12, 31, 23, 59, 1};
  c.description = "third";
  c.longText = "ends\n";
  std::vector<FIX_ENTRY *> entries = {add(a), add(b), add(c)};

  ASSERT_EQ(saveFixes(entries, 7, "site", "SET1", "FIXLIST.001"), DK_OK);
  const std::string m(1, kFixMark);
  EXPECT_EQ(root.read(kFixlistDir + "FIXLIST.001"),
            crlf("SET1 03 Feb 2001 04:05:06 7\n" + m +
                 " 1 DEFER |FIX-A|DEFER |ITEM1|[REMOTE]\\RUN.CMD|SERVER|199503170900||\n"
                 "First fix\n"
                 "line one\n"
                 "line two\n" +
                 m +
                 " 2 |FIX-B|BYPASS |||USER SERVER|||\n"
                 "\n" +
                 m +
                 " 12 BYPASS |N|DEFER BYPASS |I|*k\\X| |200001020304|201012312359|\n"
                 "third\n"
                 "ends\n"));
  EXPECT_STREQ(entries[0]->command, "[REMOTE]\\RUN.CMD");  // stripped in the caller's record

  // For DOS clients every scope is USER.
  ASSERT_EQ(saveFixes(entries, 7, "SITE", "SET1", "FIXLIST.002", "C:\\IMG", 0), DK_OK);
  std::string dos = root.read("C:\\IMG\\MDOS\\LOCAL\\SITE\\MAINT\\FIXLIST.002");
  // The second fix, with both scopes, is checked by the absence of "USER SERVER"; the next two
  // checks cover a SERVER scope and no scope, which both turn into USER.
  EXPECT_EQ(dos.find("USER SERVER"), std::string::npos);
  EXPECT_NE(dos.find("[REMOTE]\\RUN.CMD|USER|199503170900||"), std::string::npos);
  EXPECT_NE(dos.find("|*k\\X|USER|200001020304|"), std::string::npos);
}

// The values sit where trimming would show: a trailing blank in the name, leading blanks in the
// description and in a long-text line. The long text must end in a newline here, since the reader
// puts one behind each line it keeps.
TEST_F(FixListWriter, RoundTrip) {
  Fix a;
  a.number = 41;
  a.status = FIX_STATUS_BYPASS;
  a.name = "Name with blanks ";
  a.bypass = 1;
  a.item = "ITEM";
  a.command = "[TEMP]\\A.CMD /x";
  a.scope = FIX_SCOPE_USER;
  a.date2 = {1999, 12, 31, 23, 59, 1};
  a.description = "  indented description";
  a.longText = "one\n  two\nthree\n";
  Fix b;
  b.number = 42;
  b.name = "B";
  b.description = "only a description";
  std::vector<FIX_ENTRY *> entries = {add(a), add(b)};
  ASSERT_EQ(saveFixes(entries, 99, "DOMAIN", "MYSET", "FIXLIST.007"), DK_OK);

  FixList l;
  loadFixes(l, "DOMAIN", "FIXLIST.007");
  ASSERT_EQ(l.rc, DK_OK);
  EXPECT_STREQ(l.setName, "MYSET");
  EXPECT_EQ(l.number, 99);
  ASSERT_EQ(l.count, 2u);
  expectFix(l[0], a);
  expectFix(l[1], b);
}

// A list without a set name is written as a blank, the stamp and the number; it reads back
// without a set name and with its number rather than with the day as its set name.
TEST_F(FixListWriter, NoSetNameReadsBackAsNone) {
  writeText(kFixlistDir + "FIXLIST.001", "SERVERS.");  // a first line without its newline: not read
  FixList read;
  loadFixes(read, "SITE", "FIXLIST.001");
  ASSERT_EQ(read.rc, DK_OK);
  EXPECT_STREQ(read.setName, "");
  Fix a;
  a.number = 1;
  a.name = "A";
  std::vector<FIX_ENTRY *> entries = {add(a)};
  ASSERT_EQ(saveFixes(entries, 7, "SITE", read.setName, "FIXLIST.002"), DK_OK);
  // 26 characters are the blank, 20 for the stamp, 2 for " 7", 2 for CR LF and 1 for the mark that
  // opens the first entry.
  EXPECT_EQ(root.read(kFixlistDir + "FIXLIST.002").substr(0, 26),
            " 03 Feb 2001 04:05:06 7\r\n" + std::string(1, kFixMark));
  FixList back;
  loadFixes(back, "SITE", "FIXLIST.002");
  ASSERT_EQ(back.rc, DK_OK);
  EXPECT_STREQ(back.setName, "");
  EXPECT_EQ(back.number, 7);
  ASSERT_EQ(back.count, 1u);
  expectFix(back[0], a);

  // The set-name search takes it as a list without a set name too.
  std::vector<std::array<char, DK_NAME_LEN>> names(DK_SET_NAMES);
  // A vector of arrays lies in one block, which is the layout the call expects, hence the cast to
  // a pointer to rows of DK_NAME_LEN.
  ASSERT_EQ(FINDFIXSETNAMES("C:\\IMG", reinterpret_cast<CHAR(*)[DK_NAME_LEN]>(names.data()), DK_SET_NAMES), 0);
  EXPECT_STREQ(names[0].data(), "SERVERS.");  // FIXLIST.001: a first line without newline counts here
  EXPECT_STREQ(names[1].data(), "");          // FIXLIST.002
  EXPECT_STREQ(names[2].data(), "");
}

// The reader takes the year from the first four characters of a date, so a year below
// 1000 is written with leading zeros.
TEST_F(FixListWriter, DatesKeepTheirPlaces) {
  // A date is twelve characters, four for the year and two for each other part. Year 995 becomes
  // "0995" and -12 becomes "-012", sign included. Month 0 and day 0 come back as zeros, not as the
  // 1 of an absent date.
  struct Case {
    Date date;
    std::string text;
  } cases[] = {
      {{995, 3, 17, 9, 0, 1}, "099503170900"},
      {{1, 0, 0, 0, 0, 1}, "000100000000"},
      {{-12, 1, 2, 3, 4, 1}, "-01201020304"},
      {{2024, 12, 31, 23, 59, 1}, "202412312359"},
  };
  for (const auto &c : cases) {
    Fix f;
    f.number = 1;
    f.date1 = c.date;
    f.description = "d";
    std::vector<FIX_ENTRY *> entries = {add(f)};
    ASSERT_EQ(saveFixes(entries, 1, "SITE", "S", "FIXLIST.001"), DK_OK);
    const std::string text = root.read(kFixlistDir + "FIXLIST.001");
    // The blank between the first bars is the missing scope, and the two bars behind the date
    // enclose the empty date2.
    EXPECT_NE(text.find("| |" + c.text + "||"), std::string::npos) << text;
    FixList l;
    loadFixes(l, "SITE", "FIXLIST.001");
    ASSERT_EQ(l.count, 1u);
    EXPECT_EQ(dateOf(l[0].date1), c.date) << c.text;
  }
}

// The writer leaves an empty line for the description, and the reader skips blank lines, so
// "first" moves up and only "second" remains as long text. Such a fix does not survive a round
// trip unchanged.
TEST_F(FixListWriter, AnEmptyDescriptionGivesWayToTheFirstLongTextLine) {
  Fix a;
  a.number = 1;
  a.longText = "first\nsecond\n";
  std::vector<FIX_ENTRY *> entries = {add(a)};
  ASSERT_EQ(saveFixes(entries, 1, "SITE", "S", "FIXLIST.001"), DK_OK);
  FixList l;
  loadFixes(l, "SITE", "FIXLIST.001");
  ASSERT_EQ(l.count, 1u);
  EXPECT_STREQ(l[0].description, "first");
  EXPECT_STREQ(l[0].longText, "second\n");
}

TEST_F(FixListWriter, AFailedSaveKeepsTheOldFile) {
  Fix a;
  a.number = 1;
  a.name = "NEW";
  std::vector<FIX_ENTRY *> entries = {add(a)};
  const std::string old = "OLD 1 2 3 4 5\r\n";
  // Uses root.write, because the text already has its CR LF and writeText would add a second CR.
  root.write(kFixlistDir + "FIXLIST.001", old);
  setAttributes(kFixlistDir + "FIXLIST.001", FILE_READONLY);
  EXPECT_EQ(saveFixes(entries, 1, "SITE", "S", "FIXLIST.001"), DK_NOT_CREATED);
  EXPECT_EQ(root.read(kFixlistDir + "FIXLIST.001"), old);

  ASSERT_EQ(TxCreateDir((kFixlistDir + "FIXLIST.002").c_str()), NO_ERROR);  // a directory in the way
  EXPECT_EQ(saveFixes(entries, 1, "SITE", "S", "FIXLIST.002"), DK_NOT_CREATED);
  EXPECT_TRUE(isDir(kFixlistDir + "FIXLIST.002"));

  // Nothing is left behind beside the fix lists.
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  // The find calls take n by pointer, so it is set to 1 again before each TxFindNext.
  ULONG n = 1;
  std::vector<std::string> all;
  for (APIRET rc = TxFindFirst((kFixlistDir + "*").c_str(), &h, FILE_DIRECTORY | FILE_READONLY, &buf, sizeof buf, &n,
                               FIL_STANDARD);
       rc == NO_ERROR; n = 1, rc = TxFindNext(h, &buf, sizeof buf, &n))
    all.push_back(buf.achName);
  TxFindClose(h);
  // The exact list makes a temporary found beside the two names fail the test.
  EXPECT_EQ(all, (std::vector<std::string>{".", "..", "FIXLIST.001", "FIXLIST.002"}));
}

// Killed saves and full disks: see DataTest::expectSafeSaves.
TEST_F(FixListWriter, KilledAndFullDiskSavesKeepAWholeFile) {
  // Fills the list to its limit with 300-character long texts, which makes version 1 a large file
  // and gives the kills time to hit a write.
  std::vector<FIX_ENTRY *> entries;
  for (int i = 0; i < DK_MAX_FIXES; ++i) {
    Fix f;
    f.number = i + 1;
    f.name = "FIX" + std::to_string(i);
    f.description = "fix number " + std::to_string(i);
    f.longText = std::string(300, 'x') + "\n";
    entries.push_back(add(f));
  }
  expectSafeSaves(
      [&](int v) {
        // Version 0 holds the first ten fixes and version 1 the full list, so the older file is
        // the shorter one, as expectSafeSaves demands. The list number, 1 or 2, differs as well.
        return saveFixes(v ? entries : std::vector<FIX_ENTRY *>(entries.begin(), entries.begin() + 10), v + 1, "SITE",
                         "S", "FIXLIST.001");
      },
      kFixlistDir + "FIXLIST.001", kFixlistDir + "~FIXLIST.001", DK_NOT_CREATED);
}

}  // namespace
