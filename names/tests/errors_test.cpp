// Texts of the result codes, with the line of a load fault, copied into short buffers.
#include <string>

#include "tgbtest.hpp"
#include "tvxtest.hpp"

using namespace tgbtest;

namespace {

// Checks the texts that TgbQueryErrorString gives for result codes, with the code in the low 16
// bits and a line number in the high 16. The tests for whole texts go through this helper, which
// asks twice, once into a buffer with room for the text and once with no buffer, and expects the
// same length both times. The short buffer test calls the library directly, since there the result
// can differ from the text's length.
std::string text(ULONG rc) {
  char buf[300];
  USHORT n = TgbQueryErrorString(rc, buf, sizeof buf);
  EXPECT_EQ(n, std::strlen(buf)) << rc;
  EXPECT_EQ(TgbQueryErrorString(rc, nullptr, 0), n) << rc;
  return buf;
}

TEST(ErrorText, EveryCode) {
  tvxtest::EmulatedRoot root;
  // Shared by 15, 19 and 0xFFFF: a code with no text of its own still gets this one, not an empty
  // string.
  const char *internal = "An internal error occurred";
  struct Case {
    ULONG rc;
    std::string text;
  } cases[] = {
      {0, "No error"},
      {1, "Memory could not be allocated"},
      {2, "Nickname number is invalid or there are no nicknames"},
      {3, "Tag number is invalid or there are no tags"},
      {4, "Could not open file"},
      {5, "Nickname enumeration failed"},
      {6, "Tag enumeration failed"},
      {7, "The maximum number of nicknames has been reached"},
      {8, "The maximum number of tags for the nickname has been reached"},
      {9, "A \"NICK\" tag was specified to add, change, or delete"},
      {10, "The first tag in the nickname definition was not \"NICK\""},
      {11, "The nickname already exists"},
      {12, "The query specified is not valid"},
      {13, "An invalid handle was specified"},
      {14, "No nicknames were found that match the search criteria"},
      {15, internal},
      {16, "An invalid number of search tags was specified"},
      {17, "Nicknames file has invalid format"},
      {18, "Tag too big"},
      {19, internal},
      {0xFFFF, internal},
  };
  for (const auto &c : cases) EXPECT_EQ(text(c.rc), c.text) << c.rc;
}

TEST(ErrorText, LineOfALoadFault) {
  tvxtest::EmulatedRoot root;
  struct Case {
    ULONG rc;
    std::string text;
  } cases[] = {
      {17 + 5 * 65536u, "Nicknames file has invalid format at line 5"},
      {8 + 34 * 65536u, "The maximum number of tags for the nickname has been reached at line 34"},
      {65536u, "No error at line 1"},
      {19 + 2 * 65536u, "An internal error occurred at line 2"},
      {18 + 65535u * 65536u, "Tag too big at line 65535"},
  };
  for (const auto &c : cases) EXPECT_EQ(text(c.rc), c.text) << c.rc;
}

TEST(ErrorText, ShortBuffers) {
  tvxtest::EmulatedRoot root;
  const ULONG rc = 17 + 5 * 65536u;
  const std::string full = "Nicknames file has invalid format at line 5";
  struct Case {
    USHORT cb;
    USHORT result;
    std::string copied;
  } cases[] = {
      {10, 10, "Nicknames"},  // 9 characters and a NUL
      {1, 1, ""},
      {static_cast<USHORT>(full.size()), static_cast<USHORT>(full.size()), full.substr(0, full.size() - 1)},
      {static_cast<USHORT>(full.size() + 1), static_cast<USHORT>(full.size()), full},
      {200, static_cast<USHORT>(full.size()), full},
  };
  // A cut text returns the bytes written, NUL included; a whole one returns its length without the
  // NUL. The full text has 43 characters, so cb 43 and cb 44 both return 43, though the first
  // copies only 42 of them.
  for (const auto &c : cases) {
    char buf[256];
    // The fill makes a write at buf[cb] show, so each cb must stay below 256.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(TgbQueryErrorString(rc, buf, c.cb), c.result) << c.cb;
    EXPECT_EQ(std::string(buf), c.copied) << c.cb;
    EXPECT_EQ(buf[c.cb], '#') << "wrote past cb " << c.cb;
  }
  char buf[4] = {'#', '#', '#', '#'};
  // With cb 0 there is no room even for the NUL, so nothing is written.
  EXPECT_EQ(TgbQueryErrorString(rc, buf, 0), 0);
  EXPECT_EQ(buf[0], '#');
  // Without a buffer cb is ignored and the full length comes back.
  EXPECT_EQ(TgbQueryErrorString(rc, nullptr, 5), full.size());
}

// Faults that the library reports carry texts a caller can show as they are.
TEST(ErrorText, FromALoad) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\BAD.NAM", ":nick.a\r\n\r\n:host.x\r\n:nick.a\r\n");
  Names s;
  ULONG rc = TgbLoadNames(s, "C:\\BAD.NAM", 0);
  EXPECT_EQ(text(rc), "The nickname already exists at line 4");
  EXPECT_EQ(text(TgbLoadNames(s, "C:\\NONE.NAM", 0)), "Could not open file");
}

}  // namespace
