// Label definitions by language, and the include statements the search follows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "labels.hpp"
#include "lang.hpp"

using namespace dovur;

namespace {

// Keeps the bytes alive for as long as the document that points into them. The destructor's body
// frees the index first; the text goes afterwards, with the members.
struct Doc {
  std::unique_ptr<char[]> text;
  Document d;
  Doc(LONG language, const std::string &bytes) : text(new char[bytes.size() + 1]) {
    std::memcpy(text.get(), bytes.data(), bytes.size());
    // Must come before buildIndex, which is given the text and size of the record. The extra byte
    // of the buffer lies outside the size passed here.
    startRecord(d, text.get(), static_cast<ULONG>(bytes.size()));
    d.language = language;
    EXPECT_TRUE(buildIndex(d.text, d.size, d.firstBlock, d.lineCount));
  }
  ~Doc() { freeIndex(d.firstBlock); }
};

// One search and its outcome. Lines count from 0, and line is compared only when want is kDefined;
// in the other rows its 0 means nothing.
struct Case {
  const char *name;
  LONG language;
  const char *text;
  const char *label;
  int want;
  LONG line;
};

TEST(Definitions, ByTheRulesOfEachLanguage) {
  const Case cases[] = {
      {"C type name before", kC, "int count;\r\ncount = 1;\r\n", "count", kDefined, 0},
      {"C first line wins", kC, "x = 2;\r\ncount = 1;\r\nint count;\r\n", "count", kDefined, 1},
      {"C goto is no definition", kC, "  goto done;\r\ndone: x = 1;\r\n", "done", kDefined, 1},
      {"C goto only", kC, "  goto done;\r\n", "done", kNotDefined, 0},
      {"C column 1", kC, "main(argc, argv)\r\n", "main", kDefined, 0},
      {"C column 1 goto label", kC, "gotoend: ;\r\n", "gotoend", kDefined, 0},  // the colon decides first
      {"C column 1 goto label, no colon", kC, "gotoend = 1;\r\n", "gotoend", kNotDefined, 0},
      {"C longer word", kC, "x = countx + 1;\r\n", "count", kNotDefined, 0},
      {"C blank then colon", kC, "  done :\r\n", "done", kDefined, 0},
      {"C operator before", kC, "  x = -count;\r\n", "count", kNotDefined, 0},
      {"C pointer", kC, "char *name;\r\n", "name", kNotDefined, 0},
      {"C in a comment", kC, "/* int count; */ x;\r\n", "count", kNotDefined, 0},
      {"C label ends the line", kC, "int count\r\n", "count", kDefined, 0},
      {"ASM column 1", kAsm, "LBL1 mov ax,1\r\n", "LBL1", kDefined, 0},
      {"ASM indented with colon", kAsm, "  LBL1: mov ax,1\r\n", "LBL1", kNotDefined, 0},
      {"MFA column 1", kMfa, " B LOOP\r\nLOOP DS 0H\r\n", "LOOP", kDefined, 1},
      {"Pascal procedure", kPas, "begin\r\nprocedure Init;\r\n", "Init", kDefined, 1},
      {"Pascal function", kPas, "function Init: integer;\r\n", "Init", kDefined, 0},
      {"Pascal call", kPas, "  Init;\r\n", "Init", kNotDefined, 0},
      {"FORTRAN subroutine", kFor, "      CALL INIT\r\n      SUBROUTINE INIT\r\n", "INIT", kDefined, 1},
      {"FORTRAN column 1", kFor, "INIT  X = 1\r\n", "INIT", kDefined, 0},
      {"SYL colon", kSyl, "  INIT: PROC;\r\n", "INIT", kDefined, 0},
      {"no language", kNone, "count: x\r\n", "count", kNotDefined, 0},
      {"code part not longer than the label", kC, "count\r\n", "count", kNotDefined, 0},
      {"empty lines are skipped", kC, "\r\n\r\nint count;\r\n", "count", kDefined, 2},
      {"only the first occurrence counts", kC, "int n;\r\n", "n", kNotDefined, 0},
  };
  for (const auto &c : cases) {
    Doc doc(c.language, c.text);
    // Starts at -1, which no row expects, so a search that reports a definition without setting
    // the line fails.
    LONG line = -1;
    // The null follower means that include statements are not followed here.
    int r = definitionSearch(doc.d, c.label, static_cast<LONG>(std::strlen(c.label)), nullptr, line);
    EXPECT_EQ(r, c.want) << c.name;
    if (r == kDefined) {
      EXPECT_EQ(line, c.line) << c.name;
    }
  }
}

TEST(Definitions, TheWholeLastLineIsSearchedWithoutReadingPastIt) {
  // The text ends right after the label: nothing after it is read.
  Doc doc(kC, "x;\r\nint count");
  LONG line = -1;
  EXPECT_EQ(definitionSearch(doc.d, "count", 5, nullptr, line), kDefined);
  // "int count" is the second line, index 1, although no line end closes it.
  EXPECT_EQ(line, 1);
}

// The name is compared only for rows with found set. A bare "#include" is a statement with an
// empty name, which differs from no statement at all.
struct IncludeCase {
  LONG language;
  const char *code;
  bool found;
  const char *name;
};

TEST(Includes, StatementsAndNames) {
  const IncludeCase cases[] = {
      {kC, "#include <stdio.h>", true, "stdio.h"},
      {kC, "  #include   \"defs.h\"", true, "defs.h"},
      {kC, "#include \"defs.h", true, "defs.h"},  // no closing quote: to the end
      {kC, "#include", true, ""},
      {kC, "# include <x.h>", false, ""},
      {kC, "#define X 1", false, ""},
      {kAsm, "  include foo.inc", true, "foo.inc"},
      {kAsm, "INCLUDE macros.inc more", true, "macros.inc"},
      {kAsm, "Include x", false, ""},
      {kPas, "{$INCLUDE: 'unit.pas'}", true, "unit.pas"},
      {kPas, "  {  $INCLUDE  :  \"a.inc\" }", true, "a.inc"},
      {kPas, "{$I 'x'}", false, ""},
      {kMfa, "#include <x.h>", false, ""},
      {kFor, "      INCLUDE 'X'", false, ""},
  };
  for (const auto &c : cases) {
    const char *st = nullptr;
    LONG len = 0;
    bool found = includeStatement(c.language, c.code, static_cast<LONG>(std::strlen(c.code)), st, len);
    EXPECT_EQ(found, c.found) << c.code;
    // Without a statement there is no name to extract, and st may still be null.
    if (!found) continue;
    char name[kIncludeNameMax + 1];
    includeName(st, len, name);
    EXPECT_STREQ(name, c.name) << c.code;
  }
  // The 100 characters between the brackets are more than a name may hold: the name is cut to
  // kIncludeNameMax and still ends with a null, hence the arrays of kIncludeNameMax + 1.
  std::string longName = "<" + std::string(100, 'n') + ">";
  char name[kIncludeNameMax + 1];
  EXPECT_EQ(includeName(longName.data(), static_cast<LONG>(longName.size()), name), kIncludeNameMax);
  EXPECT_EQ(std::strlen(name), static_cast<size_t>(kIncludeNameMax));
}

// A follower that records what it was given and answers as told.
class Follower : public IncludeFollower {
 public:
  explicit Follower(int answer) : answer_(answer) {}
  // The statement comes with a length, so the name is extracted and copied into names, where it
  // can be checked after the search has ended.
  int follow(const char *statement, LONG len, const Document &) override {
    char name[kIncludeNameMax + 1];
    includeName(statement, len, name);
    names.emplace_back(name);
    return answer_;
  }
  std::vector<std::string> names;

 private:
  int answer_;
};

TEST(Definitions, IncludesAreFollowedOnTheWay) {
  const char *text = "#include \"defs.h\"\r\n#include <other.h> /* c */\r\nint count;\r\n";
  for (int answer : {1, 2, 3}) {
    Doc doc(kC, text);
    Follower f(answer);
    LONG line = -1;
    EXPECT_EQ(definitionSearch(doc.d, "count", 5, &f, line), kDefined);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(f.names, (std::vector<std::string>{"defs.h", "other.h"}));
  }
  Doc doc(kC, text);
  // The answer 0 says that the included file holds the definition. The search stops there, so
  // "other.h" is not asked for and the result is kDefinedInInclude, not kDefined.
  Follower found(0);
  LONG line = -1;
  EXPECT_EQ(definitionSearch(doc.d, "count", 5, &found, line), kDefinedInInclude);
  EXPECT_EQ(found.names, (std::vector<std::string>{"defs.h"}));
  // Pascal's include statement is itself a comment: the whole line is looked at.
  Doc pas(kPas, "{$INCLUDE: 'unit.pas'}\r\n");
  // With the answer 1 the search goes on, reaches the end of the text and reports kNotDefined, but
  // the follower has still been given the name.
  Follower p(1);
  EXPECT_EQ(definitionSearch(pas.d, "Init", 4, &p, line), kNotDefined);
  EXPECT_EQ(p.names, (std::vector<std::string>{"unit.pas"}));
}

}  // namespace
