// Rows of a document: TAB expansion, comment starts by language, and the coloured pieces
// (comment, label, located string, branch opcode, keywords), all within the shown text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render.hpp"

using namespace dovur;

namespace dovur {
std::ostream &operator<<(std::ostream &o, const Piece &p) {
  return o << "{" << p.start << "," << p.length << "," << p.colour << "}";
}
}  // namespace dovur

namespace {

TEST(Rows, TabsExpandToStopsEveryEightColumns) {
  char buf[kExpandedMax];
  LONG n = expandTabs("a\tb", 3, buf);
  EXPECT_EQ(std::string(buf, n), "a       b");  // b in column 9
  n = expandTabs("\t\tx", 3, buf);
  EXPECT_EQ(std::string(buf, n), std::string(16, ' ') + "x");
  std::string tabs(100, '\t');
  n = expandTabs(tabs.data(), 100, buf);
  EXPECT_EQ(n, kExpandedMax);
  std::string longLine(300, 'y');
  EXPECT_EQ(expandTabs(longLine.data(), 300, buf), kExpandedMax);
}

TEST(Rows, CommentStartByLanguage) {
  struct Case {
    LONG language;
    const char *text;
    LONG want;
  } cases[] = {
      // clang-format off
      {kMfa, " BNE LOOP1 check", 10},  {kMfa, "LBL BC 8,X comment", 10}, {kMfa, "*comment", 0},
      {kMfa, ".* comment", 0},          {kMfa, " BNE", -1},                 {kMfa, "LBL BC", -1},
      {kMfa, " BR 14 ", 6},             {kMfa, "LBL", -1},                  {kAsm, "mov ax,1 ; c", 9},
      {kAsm, "mov ax,1", -1},           {kPas, "x := 1; { c }", 8},        {kC, "x = a / b; /* note */", -1},
      {kC, "x = a; /* note */", 7},     {kC, "x /", -1},                    {kSyl, "/* all */", 0},
      {kFor, "C comment", 0},           {kFor, "      CALL X", -1},          {kNone, "/* x */", -1},
      // clang-format on
  };
  for (const auto &c : cases)
    EXPECT_EQ(commentStart(c.language, c.text, static_cast<LONG>(std::strlen(c.text))), c.want) << c.text;
}

TEST(Rows, ShownCommentFollowsTheColumn) {
  EXPECT_EQ(shownCommentStart(7, 0, 17), 7);
  EXPECT_EQ(shownCommentStart(7, 3, 14), 4);
  EXPECT_EQ(shownCommentStart(7, 7, 10), 0);
  EXPECT_EQ(shownCommentStart(7, 10, 7), 0);  // began left of the view: all comment
  EXPECT_EQ(shownCommentStart(-1, 0, 10), -1);
  EXPECT_EQ(shownCommentStart(3, 0, 0), -1);
}

class Pieces : public ::testing::Test {
 protected:
  TextSettings settings{};
  RowStyle style;
  std::vector<Piece> got;
  void SetUp() override {
    defaultTextSettings(settings);
    style.table = &settings.keywords;
  }
  // The pieces of a shown text held in a block of exactly its size.
  const std::vector<Piece> &of(LONG language, const std::string &text) {
    style.language = language;
    std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
    std::memcpy(exact.get(), text.data(), text.size());
    LONG len = static_cast<LONG>(text.size());
    rowPieces(exact.get(), len, commentStart(language, exact.get(), len), style, got);
    for (const Piece &p : got) {
      EXPECT_GE(p.start, 0);
      EXPECT_LE(p.start + p.length, len) << text;
    }
    return got;
  }
};

using P = std::vector<Piece>;

TEST_F(Pieces, MainframeBranchAndComment) {
  EXPECT_EQ(of(kMfa, " BNE LOOP1 check"), (P{{10, 6, 13}, {1, 4, 14}}));
  EXPECT_EQ(of(kMfa, "LBL BC 8,X comment"), (P{{10, 8, 13}, {4, 4, 14}}));
  EXPECT_EQ(of(kMfa, " B"), (P{{1, 1, 14}}));  // fewer than four characters left
  EXPECT_EQ(of(kMfa, "LBL  BR"), (P{{5, 2, 14}}));
  EXPECT_EQ(of(kMfa, "BLABEL LA 1,2"), (P{}));  // the first field is a label
  EXPECT_EQ(of(kMfa, "* B comment"), (P{{0, 11, 13}}));
  EXPECT_EQ(of(kMfa, " USING X,12"), (P{{0, 7, 10}}));
}

TEST_F(Pieces, AssemblerJumps) {
  EXPECT_EQ(of(kAsm, " jmp x"), (P{{1, 4, 14}}));
  EXPECT_EQ(of(kAsm, "lbl: JNE x ; j"), (P{{11, 3, 13}, {5, 4, 14}}));
  EXPECT_EQ(of(kAsm, "  J"), (P{{2, 1, 14}}));
  EXPECT_EQ(of(kAsm, "x ;jmp"), (P{{2, 4, 13}}));  // the opcode is looked for in the code part
}

TEST_F(Pieces, KeywordsInTheCodePartOnly) {
  EXPECT_EQ(of(kC, "  if (x) return 0;"), (P{{2, 3, 11}, {9, 6, 14}}));
  EXPECT_EQ(of(kC, "x if"), (P{}));  // "if " needs three characters
  EXPECT_EQ(of(kC, "x; /* if y */"), (P{{3, 10, 13}}));
  EXPECT_EQ(of(kC, "awhile(1)"), (P{}));  // "while " is six characters with its blank
  EXPECT_EQ(of(kC, "while (1) while (2)"), (P{{0, 6, 5}, {10, 6, 5}}));
  EXPECT_EQ(of(kPas, "beginx"), (P{{0, 5, 12}}));  // "begin   " compares five characters
  EXPECT_EQ(of(kNone, "if (x)"), (P{}));
  style.keywords = false;
  EXPECT_EQ(of(kC, "  if (x) /* c */"), (P{{9, 7, 13}}));
  EXPECT_EQ(of(kMfa, " BNE X"), (P{}));
}

TEST_F(Pieces, ProfileKeywordsCompareAtMostTwelveCharacters) {
  KeywordTable t{};
  t.entries[0] = Keyword{kC, 12, 2, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}};
  t.entries[1] = Keyword{kC, 0, 4, {}};  // an empty keyword matches nothing
  t.entries[2] = Keyword{kC, 5, 5, {'w', 'h', 'i', 'l', 'e'}};
  t.entries[3].language = -1;
  t.count = 3;
  style.table = &t;
  EXPECT_EQ(of(kC, "abcdefghijklmnop awhile"), (P{{0, 12, 2}, {18, 5, 5}}));
  EXPECT_EQ(of(kC, "abcdefghijk"), (P{}));
}

TEST_F(Pieces, LabelAndLocatedString) {
  style.label = "count";
  style.labelLen = 5;
  style.locate = "COUNT";
  style.locateLen = 5;
  EXPECT_EQ(of(kNone, "int Count = count;"), (P{{12, 5, 2}, {4, 5, 4}}));
  style.exactCase = true;
  EXPECT_EQ(of(kNone, "int Count = count;"), (P{{12, 5, 2}}));
  style.locate = "cou";
  style.locateLen = 3;
  EXPECT_EQ(of(kNone, "co"), (P{}));
  // Caseless finds look at the first 255 characters only.
  style.exactCase = false;
  style.locate = "XYZ";
  EXPECT_EQ(of(kNone, std::string(254, '.') + "xyz"), (P{}));
  EXPECT_EQ(of(kNone, std::string(252, '.') + "xyz"), (P{{252, 3, 4}}));
}

TEST(Rows, FindIn) {
  EXPECT_EQ(findIn("abcabc", 6, "ca", 2), 2);
  EXPECT_EQ(findIn("abc", 3, "abcd", 4), -1);
  EXPECT_EQ(findIn("abc", 3, "", 0), -1);
  EXPECT_EQ(findIn("", 0, "a", 1), -1);
}

}  // namespace
