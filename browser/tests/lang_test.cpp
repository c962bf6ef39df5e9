// Languages: list positions, file types, colour names, the upper-case translation, the
// built-in keyword table and the text profile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lang.hpp"
#include "tvxtest.hpp"

using namespace dovur;

namespace {

// Positions count from 1; a want of 0 means that the text is not an item of the list.
struct PositionCase {
  const char *text;
  const char *list;
  LONG want;
};

TEST(ListPosition, MatchesWholeItemsFollowedByAComma) {
  // An item counts only when a comma closes it, and case matters. In "A,,B," the empty text
  // matches the empty second item; in an empty list it matches nothing. What follows the last
  // comma, such as a line end, is no item.
  const PositionCase cases[] = {
      {"MFA", "MFA,ASM,PAS,SYL,C,FOR,", 1},
      {"C", "MFA,ASM,PAS,SYL,C,FOR,", 5},
      {"FOR", "MFA,ASM,PAS,SYL,C,FOR,", 6},
      {"c", "MFA,ASM,PAS,SYL,C,FOR,", 0},
      {"FO", "MFA,ASM,PAS,SYL,C,FOR,", 0},
      {"FORT", "MFA,ASM,PAS,SYL,C,FOR,", 0},
      {"ASM", "MFA,ASM", 0},  // the last item has no comma
      {"", "A,,B,", 2},
      {"H", "MFA,H,\r\n", 2},
      {"", "", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(listPosition(c.text, std::strlen(c.text), c.list), c.want) << c.text << " in " << c.list;
}

TEST(Languages, FileTypeIsTheTextAfterTheFirstDotOfTheWholeName) {
  TextSettings s;
  defaultTextSettings(s);
  // The type is compared as a whole: "A.B.C" has the type "B.C" and "C:\MY.DIR\PROG.C" has
  // "DIR\PROG.C", neither of which is in the list. "DEFS." has an empty type and gives kNone as
  // well.
  const std::pair<const char *, LONG> cases[] = {
      // clang-format off
      {"MAIN.C", kC},         {"SRC\\PROG.MFA", kMfa}, {"X.FOR", kFor},   {"main.c", kNone},  // names are not upper-cased here
      {"C:\\MY.DIR\\PROG.C", kNone},                                             // the directory's dot counts
      {"PROG", kNone},        {"A.B.C", kNone},        {"DEFS.", kNone},  {"A.PAS", kPas},
      // clang-format on
  };
  for (const auto &[name, want] : cases) EXPECT_EQ(languageOfName(name, s), want) << name;
}

TEST(Languages, ColourNamesGiveTheirIndexes) {
  // An unknown name gives -1, and so does BLACK, so the result alone cannot tell the two apart.
  // WHITE and DEFAULT have negative values of their own.
  const std::pair<const char *, LONG> cases[] = {{"BLUE", 1},      {"DARKCYAN", 13}, {"BLACK", -1},
                                                 {"PALEGRAY", 15}, {"DEFAULT", -3},  {"WHITE", -2},
                                                 {"blue", -1},     {"", -1},         {"RE", -1}};
  for (const auto &[name, want] : cases) EXPECT_EQ(colourOfName(name, std::strlen(name)), want) << name;
  char name[16];
  // colourName counts from 0 and is not the inverse of colourOfName: index 0 is BLUE here, while
  // the name BLUE gives 1, and index 16 is WHITE, while the name gives -2.
  colourName(0, name, sizeof name);
  EXPECT_STREQ(name, "BLUE");
  colourName(16, name, sizeof name);
  EXPECT_STREQ(name, "WHITE");
}

TEST(Languages, UpperCaseTranslation) {
  // The null character stays null, so translated text keeps its end. The other control characters
  // and everything from '~' up become blanks. 0xE4 is negative where char is signed, so it also
  // covers a negative argument.
  const std::pair<int, char> cases[] = {{0, 0},     {1, ' '},   {9, ' '},   {32, ' '},  {33, '!'},
                                        {'A', 'A'}, {96, '`'},  {'a', 'A'}, {'z', 'Z'}, {'{', '{'},
                                        {'|', '|'}, {'}', '}'}, {'~', ' '}, {127, ' '}, {0xE4, ' '}};
  for (const auto &[in, want] : cases) EXPECT_EQ(upperOf(static_cast<char>(in)), want) << in;
}

TEST(Languages, BuiltInKeywordTable) {
  TextSettings s;
  defaultTextSettings(s);
  EXPECT_STREQ(s.fileTypes, "MFA,ASM,PAS,SYL,C,FOR,");
  EXPECT_EQ(s.keywords.count, 79);
  // The entry after the last one has the language -1 and ends the table; the count of 79 leaves it
  // out.
  EXPECT_EQ(s.keywords.entries[79].language, -1);
  // Indexed directly by the languages 1 to 6, so slot 0 stays unused. The two range checks come
  // before the increment and keep it inside the array.
  int perLanguage[7] = {};
  forEachKeyword(s.keywords, [&](const Keyword &k) {
    ASSERT_GE(k.language, 1);
    ASSERT_LE(k.language, 6);
    ++perLanguage[k.language];
    EXPECT_LE(k.length, kKeywordChars);
  });
  EXPECT_EQ(perLanguage[kMfa], 4);
  EXPECT_EQ(perLanguage[kAsm], 12);
  EXPECT_EQ(perLanguage[kPas], 31);
  EXPECT_EQ(perLanguage[kSyl], 12);
  EXPECT_EQ(perLanguage[kC], 11);
  EXPECT_EQ(perLanguage[kFor], 9);
  // The entries stand in the order of the languages: after 4 for MFA and 12 for ASM, index 19 is
  // the fourth Pascal keyword. Its text is padded with blanks that its length does not count.
  const Keyword &begin = s.keywords.entries[4 + 12 + 3];
  EXPECT_EQ(std::string(begin.text, 8), "begin   ");
  EXPECT_EQ(begin.length, 5);
  EXPECT_EQ(begin.colour, 12);
  EXPECT_EQ(s.frameX, 0);
  EXPECT_EQ(s.frameY, 60);
  EXPECT_EQ(s.frameCx, 635);
  EXPECT_EQ(s.frameCy, 420);
}

// Each test starts from the built-in settings, and read() lays a profile over them. What a profile
// does not mention therefore keeps its default, and a second read() in one test would start from
// the result of the first.
class TextProfile : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  TextSettings s;
  void SetUp() override { defaultTextSettings(s); }
  bool read(const std::string &bytes) {
    root.write("C:\\ALPHA.PRF", bytes);
    return readTextProfile("C:\\ALPHA.PRF", s);
  }
  LONG language(const char *name) { return languageOfName(name, s); }
  const Keyword &entry(int i) { return s.keywords.entries[i]; }
};

TEST_F(TextProfile, TheExampleProfile) {
  ASSERT_TRUE(
      read("File_type: MFA,ASM,PAS,SYL,C,FOR,H,\r\n"
           "Window  10,40,700,500\r\n"
           "Language_colour\r\n"
           "* language, keyword, colour\r\n"
           "C, if ,RED,\r\n"
           "H,#define ,CYAN,\r\n"
           ".END\r\n"));
  // H is the seventh item of the list, so a profile can add a language beyond the six built-in
  // ones.
  EXPECT_EQ(language("DEFS.H"), 7);
  EXPECT_EQ(language("MAIN.C"), kC);
  EXPECT_EQ(s.frameX, 10);
  EXPECT_EQ(s.frameY, 40);
  EXPECT_EQ(s.frameCx, 700);
  EXPECT_EQ(s.frameCy, 500);
  // The section replaces the 79 built-in keywords instead of adding to them; the line that starts
  // with an asterisk is no entry.
  ASSERT_EQ(s.keywords.count, 2);
  EXPECT_EQ(entry(0).language, kC);
  EXPECT_EQ(std::string(entry(0).text, 4), " if ");
  // Blanks around a keyword belong to it: " if " has four characters.
  EXPECT_EQ(entry(0).length, 4);
  EXPECT_EQ(entry(0).colour, 2);
  EXPECT_EQ(entry(1).language, 7);
  EXPECT_EQ(std::string(entry(1).text, 8), "#define ");
  EXPECT_EQ(entry(1).length, 8);
  EXPECT_EQ(entry(1).colour, 5);
  EXPECT_EQ(entry(2).language, -1);
}

TEST_F(TextProfile, AMissingProfileIsRefusedAndChangesNothing) {
  EXPECT_FALSE(readTextProfile("C:\\NONE.PRF", s));
  EXPECT_EQ(s.keywords.count, 79);
}

TEST_F(TextProfile, TwoHundredEntriesKeep127AndTheRestAreOrdinaryLines) {
  std::string p = "Language_colour\n";
  for (int i = 0; i < 200; ++i) {
    if (i == 150)
      p += "Window  7,8,9,10\n";  // past the 127th entry: read as a record
    else
      p += "C,kw" + std::to_string(i) + ",GREEN,\n";
  }
  p += ".END\n";
  ASSERT_TRUE(read(p));
  // Entries 0 to 126 are kept, and slot 127 holds the -1 that ends the table. The Window line at i
  // = 150 comes after the table is full, which is why it changes the frame.
  EXPECT_EQ(s.keywords.count, 127);
  EXPECT_EQ(entry(126).language, kC);
  EXPECT_EQ(std::string(entry(126).text, 5), "kw126");
  EXPECT_EQ(entry(127).language, -1);
  EXPECT_EQ(s.frameX, 7);
  EXPECT_EQ(s.frameCy, 10);
}

TEST_F(TextProfile, AnEmptySectionLeavesNoKeywords) {
  ASSERT_TRUE(read("Language_colour\r\n.END\r\n"));
  EXPECT_EQ(s.keywords.count, 0);
  // Even an empty section clears the built-in table: the end mark moves to slot 0, and
  // forEachKeyword visits nothing.
  EXPECT_EQ(entry(0).language, -1);
  int n = 0;
  forEachKeyword(s.keywords, [&](const Keyword &) { ++n; });
  EXPECT_EQ(n, 0);
}

TEST_F(TextProfile, EntryFields) {
  ASSERT_TRUE(
      read("Language_colour\n"
           "C,abcdefghijklmnopqrst,RED,\n"  // 20 characters: 12 stored and compared
           "C,while,CYAN\n"                 // no third comma: colour -1
           "XX,if,BLUE,\n"                  // unknown type: language 0
           "C,for,MAUVE,\n"                 // unknown colour: -1
           "no commas at all\n"             // no entry
           "C only one comma\n"
           "\n"
           "*,skipped,RED,\n"
           "C, else ,DEFAULT,\n"
           ".END\n"));
  // Five lines become entries: those for abcdefghijkl, while, if, for and else. An unknown type or
  // colour does not drop a line, but fewer than two commas do, as does a leading asterisk.
  ASSERT_EQ(s.keywords.count, 5);
  EXPECT_EQ(entry(0).length, 12);
  EXPECT_EQ(std::string(entry(0).text, 12), "abcdefghijkl");
  EXPECT_EQ(entry(1).colour, -1);
  EXPECT_EQ(entry(1).length, 5);
  EXPECT_EQ(entry(2).language, 0);
  EXPECT_EQ(entry(2).colour, 1);
  EXPECT_EQ(entry(3).colour, -1);
  EXPECT_EQ(std::string(entry(4).text, 6), " else ");
  EXPECT_EQ(entry(4).colour, -3);
}

TEST_F(TextProfile, LinesOver79CharactersComeInPieces) {
  // The second piece of the long line is an entry line of its own.
  std::string longLine = std::string(79, 'x') + "C,while,CYAN,\n";
  // "File_type: " takes 11 of the 79 characters, which leaves 68 Qs in the first piece, and 64 of
  // them are kept.
  std::string longType = "File_type: " + std::string(80, 'Q') + "\n";  // pieces of 79: the list stops at 64 characters
  ASSERT_TRUE(read(longType + "Language_colour\n" + longLine + ".END\n"));
  ASSERT_EQ(s.keywords.count, 1);
  EXPECT_EQ(std::string(entry(0).text, 5), "while");
  EXPECT_EQ(std::strlen(s.fileTypes), 64u);
}

TEST_F(TextProfile, AShortRecordReadsOnlyItsOwnLine) {
  ASSERT_TRUE(
      read("File_type: MFA,ASM,PAS,SYL,C,FOR,LONGTYPE1,LONGTYPE2,LONGTYPE3,\n"
           "File_type: C,\n"
           "XXXXXXXXXXXXX,111,222,333 a long line that leaves its commas behind\n"
           "Window  7\n"));
  EXPECT_EQ(language("A.C"), 1);  // the reordered list gives C the first rules
  // The second File_type record replaces the first one whole, so types named only in the first are
  // unknown again.
  EXPECT_EQ(language("A.MFA"), 0);
  EXPECT_EQ(language("A.LONGTYPE2"), 0);
  EXPECT_EQ(s.frameX, 7);
  EXPECT_EQ(s.frameY, 60);  // no comma on the line: y, width and height stay
  EXPECT_EQ(s.frameCx, 635);
  EXPECT_EQ(s.frameCy, 420);
}

TEST_F(TextProfile, WindowNumbersAllowBlanksAndSigns) {
  ASSERT_TRUE(read("Window  -5, +20,  300,200\nFile_type\n"));
  // The blanks after a comma are skipped and a plus sign is accepted, so " +20" gives 20 and "
  // 300" gives 300.
  EXPECT_EQ(s.frameX, -5);
  EXPECT_EQ(s.frameY, 20);
  EXPECT_EQ(s.frameCx, 300);
  EXPECT_EQ(s.frameCy, 200);
  EXPECT_STREQ(s.fileTypes, "");  // a File_type record without a list leaves none
}

}  // namespace
