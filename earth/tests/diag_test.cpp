// Diagnostic lines: how characters become queue elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terrion/diag.hpp"

using namespace terrion;

namespace {

struct Sent {
  std::string text;  // without the NUL
  int length;        // with the NUL
  bool bell;
};

class Lines : public ::testing::Test {
 protected:
  int Feed(const std::string &chars) { return DiagFeed(line_, chars.data(), chars.size(), sink_); }
  LineBuffer line_;
  std::vector<Sent> sent_;
  int fail_ = 0;
  DiagSink sink_ = [this](const char *text, int length, bool bell) {
    sent_.push_back({std::string(text), length, bell});
    EXPECT_EQ(text[length - 1], '\0');
    return fail_;
  };
};

TEST_F(Lines, ControlCharactersShapeTheLine) {
  const struct {
    const char *why;
    std::string chars;
    std::string sent;
  } cases[] = {
      {"CR returns to the start and overwrites", "abc\rX\n", "Xbc"},
      {"TAB advances to the next multiple of five", "a\tb\n", "a    b"},
      {"TAB at a stop goes to the next one", "abcde\tf\n", "abcde     f"},
      {"TAB writes no blanks over written text", "abcdefg\r\tX\n", "abcdeXg"},
      {"BS steps back but never below column 1", "ab\b\b\bc\n", "ac"},
      {"VT is ignored", "a\vb\n", "ab"},
      {"FF ends the line like LF", "page\f", "page"},
      {"LF alone sends only the NUL", "\n", ""},
      {"CR alone keeps the line", "abc\r\n", "abc"},
  };
  for (const auto &c : cases) {
    line_ = LineBuffer{};
    sent_.clear();
    ASSERT_EQ(Feed(c.chars), 0) << c.why;
    ASSERT_EQ(sent_.size(), 1u) << c.why;
    EXPECT_EQ(sent_[0].text, c.sent) << c.why;
    EXPECT_EQ(sent_[0].length, static_cast<int>(c.sent.size()) + 1) << c.why;
    EXPECT_FALSE(sent_[0].bell) << c.why;
    EXPECT_EQ(line_.column, 0) << c.why;
    EXPECT_EQ(line_.lastColumn, -1) << c.why;
  }
}

TEST_F(Lines, ALongLineIsSplitAt101Characters) {
  ASSERT_EQ(Feed(std::string(150, 'x')), 0);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].text, std::string(101, 'x'));
  EXPECT_EQ(sent_[0].length, 102);
  // The rest waits for the next call.
  EXPECT_EQ(line_.column, 49);
  ASSERT_EQ(Feed("\n"), 0);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].text, std::string(49, 'x'));
}

TEST_F(Lines, TabNearTheEndStopsAt101AndSendsTheLine) {
  ASSERT_EQ(Feed(std::string(98, 'y') + "\t"), 0);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(line_.column, 100);
  ASSERT_EQ(Feed("\t"), 0);  // 100 -> 105, cut to 101: the line is full
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].text, std::string(98, 'y') + std::string(3, ' '));
}

TEST_F(Lines, BellMarksTheLine) {
  ASSERT_EQ(Feed("ring\a!\nquiet\n"), 0);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].text, "ring!");
  EXPECT_TRUE(sent_[0].bell);
  EXPECT_FALSE(sent_[1].bell);
}

TEST_F(Lines, TextAfterTheLastLineEndStaysBuffered) {
  ASSERT_EQ(Feed("one\ntw"), 0);
  ASSERT_EQ(Feed("o\n"), 0);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].text, "two");
}

TEST_F(Lines, AFailedSendEndsTheCallWithItsCode) {
  fail_ = -4;
  EXPECT_EQ(Feed("a\nb\n"), -4);
  EXPECT_EQ(sent_.size(), 1u);  // nothing after the failure
}

}  // namespace
