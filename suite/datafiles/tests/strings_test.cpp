// String and word-list helpers: the documented examples, blanks, bounds and the line reader.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dkfixtures.hpp"
#include "tarvex/tx.h"

namespace {

using dktest::DataTest;

// A heap buffer of exactly size bytes holding text, so a write past it is caught.
std::vector<char> buffer(const std::string &text, size_t size) {
  std::vector<char> b(size, '\0');
  std::memcpy(b.data(), text.c_str(), text.size() + 1);
  return b;
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(Compare, UpperCasedWithoutOuterBlanks) {
  struct Case {
    const char *a, *b;
    int sign;
  } cases[] = {
      {" abc ", "ABC", 0},  {"abc", "abd", -1}, {"abd", "ABC", 1},  {"ab", "abc", -1},  // the shorter text is smaller
      {"abc", "ab", 1},     {"", "   ", 0},     {"a b", "A  B", 1},                     // inner blanks count
      {"\tabc", "abc", -1},                                                             // a tab is no blank
      {nullptr, "", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sign(STRCMPU(c.a, c.b)), c.sign) << "'" << (c.a ? c.a : "(null)") << "' vs '" << c.b << "'";
}

TEST(Blank, EmptyOrOnlyBlanks) {
  struct Case {
    const char *s;
    SHORT expected;
  } cases[] = {{"   ", 0}, {"", 0}, {" x", 1}, {"\t", 1}, {nullptr, 0}};
  for (const auto &c : cases) EXPECT_EQ(STRCMPBLANK(c.s), c.expected) << (c.s ? c.s : "(null)");
}

TEST(Strip, RemovesOuterBlanksOnly) {
  struct Case {
    const char *in, *out;
    LONG innerBlank;
  } cases[] = {
      {"  a b  ", "a b", 1}, {"abc", "abc", 0}, {"    ", "", 0}, {"", "", 0}, {" \tx\t ", "\tx\t", 0},
  };
  for (const auto &c : cases) {
    auto b = buffer(c.in, std::strlen(c.in) + 1);
    STRIP(b.data());
    EXPECT_STREQ(b.data(), c.out) << "'" << c.in << "'";
    auto d = buffer(c.in, std::strlen(c.in) + 1);
    EXPECT_EQ(STRCONTBLANK(d.data()), c.innerBlank) << "'" << c.in << "'";
    EXPECT_STREQ(d.data(), c.out);
  }
}

TEST(Words, DeleteRebuildsWithSingleBlanks) {
  struct Case {
    const char *list, *word, *out;
  } cases[] = {
      {"S1  s2 S3", "S2", "S1 S3"},
      {" S1  s2   S3 ", "X", "S1 s2 S3"},  // an absent word still reduces runs of blanks
      {"A a A", " a ", ""},
      {"AB ABC", "AB", "ABC"},  // whole words only
      {"", "A", ""},
  };
  for (const auto &c : cases) {
    auto b = buffer(c.list, std::strlen(c.list) + 1);
    DELETEWORD(b.data(), c.word);
    EXPECT_STREQ(b.data(), c.out) << "'" << c.list << "' less " << c.word;
  }
}

TEST(Words, IsWordComparesWholeWordsWithoutCase) {
  struct Case {
    const char *list, *word;
    LONG expected;
  } cases[] = {
      {"S1 S2", "s2", 1}, {"S1 S2", "S", 0}, {"  SRV10  SRV2 ", "srv2", 1}, {"SRV10", "SRV1", 0}, {"", "", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(ISWORD(c.list, c.word), c.expected) << c.list << " / " << c.word;
}

TEST(Words, AddAppendsABlankAndTheWordWhileThereIsRoom) {
  auto b = buffer("S1", DK_WORK_LEN);
  EXPECT_EQ(ADDWORD(b.data(), "S2"), 0);
  EXPECT_STREQ(b.data(), "S1 S2");
  auto e = buffer("", DK_WORK_LEN);
  EXPECT_EQ(ADDWORD(e.data(), "S1"), 0);
  EXPECT_STREQ(e.data(), " S1");

  // 250 characters and a blank leave room for four more, not five.
  std::string full(250, 'x');
  auto f = buffer(full, DK_WORK_LEN);
  EXPECT_EQ(ADDWORD(f.data(), "ABCDE"), 1);
  EXPECT_EQ(std::string(f.data()), full);
  EXPECT_EQ(ADDWORD(f.data(), "ABCD"), 0);
  EXPECT_EQ(std::strlen(f.data()), 255u);
}

TEST(Substr, FromAPositionCountingFromOne) {
  struct Case {
    const char *s;
    USHORT start, length;
    std::string out;
  } cases[] = {
      {"ABCDEFGH", 5, 2, "EF"}, {"ABCDEFGH", 9, 2, ""},   {"ABCDEFGH", 7, 10, "GH"},
      {"ABCDEFGH", 1, 0, ""},   {"ABCDEFGH", 0, 2, "AB"},  // 0 counts as 1
      {nullptr, 1, 5, ""},
  };
  for (const auto &c : cases) {
    CHAR *r = SUBSTR(c.s, c.start, c.length);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), c.out) << c.start << "," << c.length;
    STRING_FREE(r);
  }
  std::string longText(400, 'q');
  CHAR *r = SUBSTR(longText.c_str(), 1, 400);
  EXPECT_EQ(std::strlen(r), 255u);  // the result is a 256-byte string
  STRING_FREE(r);
}

TEST(Substitute, ReplacesEveryOccurrenceSearchingFromTheStart) {
  struct Case {
    const char *text, *find, *with, *out;
  } cases[] = {
      {"a|b|c", "|", "[PIPE]", "a[PIPE]b[PIPE]c"},
      {"aabb", "ab", "a", "aa"},  // each search starts again at the beginning
      {"x[PIPE]y", "[PIPE]", "|", "x|y"},
      {"abc", "", "zz", "abc"},     // an empty find changes nothing
      {"aXa", "a", "aa", "aaXaa"},  // a replacement holding find: one pass, no endless loop
      {"aaa", "a", "a", "aaa"},
      {"", "a", "b", ""},
  };
  for (const auto &c : cases) {
    auto b = buffer(c.text, DK_WORK_LEN);
    EXPECT_EQ(SUBSTITUTESTR(b.data(), c.find, c.with), 0);
    EXPECT_STREQ(b.data(), c.out) << c.text << " / " << c.find << " / " << c.with;
  }
}

TEST(Substitute, GrowthStopsAt255Characters) {
  // 100 pipes would grow to 600 characters: the text is cut to what 256 bytes hold.
  auto b = buffer(std::string(100, '|'), DK_WORK_LEN);
  SUBSTITUTESTR(b.data(), "|", "[PIPE]");
  std::string out = b.data();
  ASSERT_EQ(out.size(), 255u);
  EXPECT_EQ(out.substr(0, 12), "[PIPE][PIPE]");
  // A text already longer than 255 characters may use its own length, no more.
  std::string longer = std::string(300, 'a') + "|";
  auto l = buffer(longer, longer.size() + 1);
  SUBSTITUTESTR(l.data(), "|", "[PIPE]");
  EXPECT_EQ(std::string(l.data()), std::string(300, 'a') + "[");
}

class LineReader : public DataTest {};

TEST_F(LineReader, ReturnsTheNewlineOrMinusOneAtTheEnd) {
  root.write("C:\\T.TXT", "ab\r\ncd");
  FILE *f = TxFopen("C:\\T.TXT", "r");
  ASSERT_NE(f, nullptr);
  char buf[16];
  EXPECT_EQ(MGETLINE(f, buf), 10);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(MGETLINE(f, buf), -1);
  EXPECT_STREQ(buf, "cd");  // the last line is read even without its newline
  EXPECT_EQ(MGETLINE(f, buf), -1);
  EXPECT_STREQ(buf, "");
  std::fclose(f);
}

TEST(Strings, InitGivesZeroFilledBuffers) {
  CHAR *s = STRING_INIT(32);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s, 32), std::string(32, '\0'));
  EXPECT_EQ(STRING_FREE(s), 0);
  CHAR *z = STRING_INIT(0);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(*z, '\0');
  STRING_FREE(z);
  EXPECT_EQ(STRING_FREE(nullptr), 0);
}

}  // namespace
