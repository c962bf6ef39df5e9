// Text-mode streams: CR LF on disk, "\n" in the program; binary untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Checks the streams of TxFopen from both sides: the tests use the C library's calls on the
// stream, while root.read and root.write give or set the bytes on disk. Text modes must write LF
// as CR LF and read CR LF as LF, and modes with b must change nothing. Long lines, appending,
// updating and opens that must fail are covered too.
std::string readAll(FILE *f) {
  std::string s;
  char buf[37];  // an odd size, so reads straddle the layer's chunks
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

class TextMode : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
};

TEST_F(TextMode, WritesCrLf) {
  struct Case {
    const char *mode;
    std::string in, disk;
  } cases[] = {
      {"w", "a\nb\n", "a\r\nb\r\n"},
      {"wt", "one\n\ntwo", "one\r\n\r\ntwo"},
      {"w", "lone\rcr\n", "lone\rcr\r\n"},
      {"wb", "a\nb\n", "a\nb\n"},
  };
  for (const auto &c : cases) {
    FILE *f = TxFopen("C:\\out.txt", c.mode);
    ASSERT_NE(f, nullptr);
    fputs(c.in.c_str(), f);
    // Output may sit in the stream's buffer until the close, so the disk is compared after it.
    ASSERT_EQ(fclose(f), 0);
    EXPECT_EQ(root.read("C:\\out.txt"), c.disk) << c.mode;
  }
}

// In the case of 4095 y's the CR is byte 4096, so a read of that size ends between CR and LF, and
// textRead has to hold the CR until it sees what follows.
TEST_F(TextMode, ReadsCrLfAsLf) {
  std::string big(5000, 'x');
  struct Case {
    const char *mode;
    std::string disk, read;
  } cases[] = {
      {"r", "a\r\nb\r\n", "a\nb\n"},
      {"r", "no end\r\nlast", "no end\nlast"},  // last line without a line end
      {"r", "lone\rcr\r\n", "lone\rcr\n"},      // a lone CR stays
      {"r", "ends in cr\r", "ends in cr\r"},
      {"r", "lf only\nok\n", "lf only\nok\n"},
      {"r", std::string(4095, 'y') + "\r\nz", std::string(4095, 'y') + "\nz"},  // CR LF across a chunk
      {"r", big + "\r\n" + big, big + "\n" + big},
      {"rb", "a\r\nb", "a\r\nb"},
  };
  for (const auto &c : cases) {
    root.write("C:\\in.txt", c.disk);
    FILE *f = TxFopen("C:\\IN.TXT", c.mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), c.read) << c.disk.substr(0, 20);
    fclose(f);
  }
}

TEST_F(TextMode, LongLinesNeverOverrunTheCallersBuffer) {
  root.write("C:\\long.txt", std::string(100, 'q') + "\r\nshort\r\n");
  FILE *f = TxFopen("C:\\long.txt", "r");
  ASSERT_NE(f, nullptr);
  char buf[17];
  std::memset(buf, '#', sizeof buf);
  std::string got;
  int pieces = 0;
  while (fgets(buf, 16, f)) {
    EXPECT_EQ(buf[16], '#');  // the byte past the given size is never touched
    EXPECT_LE(std::strlen(buf), 15u);
    got += buf;
    ++pieces;
  }
  fclose(f);
  EXPECT_EQ(got, std::string(100, 'q') + "\nshort\n");
  // A piece is at most 15 characters. The 100 q's and their newline make six full pieces and one
  // of 11, and "short" is the eighth.
  EXPECT_EQ(pieces, 8);
}

TEST_F(TextMode, AppendAndUpdate) {
  root.write("C:\\log.txt", "first\r\n");
  FILE *f = TxFopen("C:\\log.txt", "a");
  ASSERT_NE(f, nullptr);
  fprintf(f, "second\n");
  fclose(f);
  EXPECT_EQ(root.read("C:\\log.txt"), "first\r\nsecond\r\n");
  // Without b, r+ is text mode too, so the line comes back without its CR.
  f = TxFopen("C:\\log.txt", "r+");
  ASSERT_NE(f, nullptr);
  char line[32];
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "first\n");
  fclose(f);
}

TEST_F(TextMode, OpenFailures) {
  // Cleared first, so that an ENOENT left by an earlier call cannot pass for this one.
  errno = 0;
  EXPECT_EQ(TxFopen("C:\\missing.txt", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(TxFopen("C:\\nodir\\x.txt", "w"), nullptr);
  EXPECT_EQ(TxFopen("C:\\TVX", "r"), nullptr);  // a directory
  EXPECT_EQ(TxFopen("C:\\x.txt", "q"), nullptr);
}

}  // namespace
