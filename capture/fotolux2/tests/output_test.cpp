// The writers' files go out through a buffer: files larger than the buffer come out whole,
// byte for byte, and a full disk is found whichever write meets it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fixtures.hpp"
#include "fotolux/ids.h"
#include "fotolux/writers.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace fotolux {
namespace {

using test::MemoryCopy;

constexpr size_t kBuffer = 64 * 1024;  // the writers' output buffer

// 24-bit pels that differ from row to row and column to column.
uint32_t busy(LONG x, LONG y) { return static_cast<uint32_t>((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFF; }

class Output : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  MemoryCopy copy{24, 500, 120, busy};  // 180,000 bytes of pels: the files pass the buffer
  WriterContext ctx() {
    WriterContext c;
    c.copy = &copy;
    c.region = {3, 1, 490, 117};
    return c;
  }
};

TEST_F(Output, BmpLargerThanTheBufferIsWholeByteForByte) {
  WriterContext c = ctx();
  ASSERT_EQ(SaveBMP("C:\\BIG.BMP", c), 1);
  std::string b = root.read("C:\\BIG.BMP");
  const size_t rowBytes = (490 * 3 + 3) / 4 * 4;
  ASSERT_EQ(b.size(), 26 + 117 * rowBytes);
  for (LONG r = 0; r < 117; ++r)
    for (LONG x = 0; x < 490; ++x) {
      uint32_t want = busy(3 + x, 1 + r);
      const auto *p = reinterpret_cast<const unsigned char *>(b.data() + 26 + r * rowBytes + x * 3);
      ASSERT_EQ(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16), want) << "row " << r << " pel " << x;
    }
}

TEST_F(Output, PageSegmentAndPostScriptLargerThanTheBufferEndWhole) {
  WriterContext c = ctx();
  ASSERT_EQ(SavePSEG("C:\\BIG.PSE", c, 4.0, IDM_DSIZE4, IDM_DIAGONAL, 0), 1);
  std::string pse = root.read("C:\\BIG.PSE");
  // Fields one behind the other from the first byte to the last, the last End Page Segment.
  size_t at = 0, fields = 0;
  while (at + 3 <= pse.size() && pse[at] == 0x5A) {
    at += 1 + (static_cast<unsigned char>(pse[at + 1]) << 8 | static_cast<unsigned char>(pse[at + 2]));
    ++fields;
  }
  EXPECT_EQ(at, pse.size());
  EXPECT_EQ(fields, 7u + 4 * 117 + 2);  // scale 4: four rows a row
  ASSERT_GE(pse.size(), 17u);
  EXPECT_EQ(pse.substr(pse.size() - 17, 9), std::string("\x5A\x00\x10\xD3\xA9\x5F\x00\x00\x00", 9));

  ASSERT_EQ(SavePS("C:\\BIG.PS", c, 1.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSCOLOR), 1);
  std::string ps = root.read("C:\\BIG.PS");
  EXPECT_GT(ps.size(), 2 * kBuffer);
  const std::string tail = "%End of Image Data\r\n\r\n%%EndPage\r\nshowpage\r\n%%Trailer\r\n";
  ASSERT_GT(ps.size(), tail.size());
  EXPECT_EQ(ps.substr(ps.size() - tail.size()), tail);
  // Three planes a row, each of 490 bytes as hex lines of at most 100 bytes (five lines)
  // behind one run-length record byte a 127 bytes.
  size_t lines = 0, pos = 0;
  while ((pos = ps.find("\r\n", pos)) != std::string::npos) ++lines, pos += 2;
  EXPECT_GE(lines, 3u * 117 * 5);
}

// A full disk (a file-size limit in a child process) met at the first, a middle and the
// last write of the buffer: the writer fails and deletes its file.
TEST_F(Output, FullDiskAtAnyWriteFailsAndDeletesTheFile) {
  struct Writer {
    const char *name;
    const char *path;
    std::function<int(const WriterContext &)> save;
  };
  const Writer writers[] = {
      {"BMP", "C:\\FULL.BMP", [](const WriterContext &c) { return SaveBMP("C:\\FULL.BMP", c); }},
      {"page segment", "C:\\FULL.PSE",
       [](const WriterContext &c) { return SavePSEG("C:\\FULL.PSE", c, 4.0, IDM_DSIZE4, IDM_DIAGONAL, 0); }},
      {"PostScript", "C:\\FULL.PS",
       [](const WriterContext &c) { return SavePS("C:\\FULL.PS", c, 1.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSCOLOR); }},
  };
  for (const Writer &w : writers) {
    WriterContext c = ctx();
    ASSERT_EQ(w.save(c), 1) << w.name;
    const rlim_t whole = root.read(w.path).size();
    ASSERT_EQ(TxDelete(w.path), NO_ERROR);
    for (rlim_t limit : {rlim_t{1000}, rlim_t{kBuffer} + 5000, whole - 1}) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {
          limit, limit
        };
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(w.save(c) == 0 ? 0 : 1);
      }
      int st = 0;
      waitpid(pid, &st, 0);
      ASSERT_TRUE(WIFEXITED(st));
      EXPECT_EQ(WEXITSTATUS(st), 0) << w.name << " with room for " << limit << " of " << whole << " bytes";
      EXPECT_FALSE(root.exists(w.path)) << w.name << " with room for " << limit << " bytes";
    }
  }
}

}  // namespace
}  // namespace fotolux
