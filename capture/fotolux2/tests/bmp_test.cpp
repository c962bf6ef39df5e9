// BMP writer: header, colour table, row order and padding, read back by ImageMagick.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "fixtures.hpp"
#include "fotolux/writers.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace fotolux {
namespace {

using test::MemoryCopy;

uint32_t rd16(const std::string &b, size_t o) {
  return static_cast<uint8_t>(b[o]) | static_cast<uint8_t>(b[o + 1]) << 8;
}
uint32_t rd32(const std::string &b, size_t o) { return rd16(b, o) | rd16(b, o + 2) << 16; }

// A pattern that differs in every row and column.
uint32_t pattern(ULONG bits, LONG x, LONG y) {
  if (bits == 24) return static_cast<uint32_t>(((x * 40) & 255) << 16 | ((y * 50) & 255) << 8 | ((x + y) * 17 & 255));
  uint32_t n = 1u << bits;
  return static_cast<uint32_t>((x * 3 + y * 5) % n);
}

uint32_t colourOf(const MemoryCopy &copy, uint32_t v) {
  if (copy.bitCount() == 24) return v;
  const RGB4 &e = copy.colorTable()[v];
  return static_cast<uint32_t>(e.red) << 16 | e.green << 8 | e.blue;
}

class Bmp : public ::testing::TestWithParam<ULONG> {
 protected:
  tvxtest::EmulatedRoot root;
};

TEST_P(Bmp, LayoutAndPelsReadBackByImageMagick) {
  const ULONG bits = GetParam();
  MemoryCopy copy(bits, 21, 9, [&](LONG x, LONG y) { return pattern(bits, x, y); });
  WriterContext ctx;
  ctx.copy = &copy;
  ctx.region = {3, 2, 11, 5};  // starts at an x that is not a multiple of 8
  ASSERT_EQ(TxCreateDir("C:\\OUT"), NO_ERROR);
  ASSERT_EQ(SaveBMP("C:\\OUT\\SHOT.BMP", ctx), 1);
  std::string b = root.read("C:\\OUT\\SHOT.BMP");

  const ULONG n = bits == 24 ? 0 : 1u << bits;
  const ULONG rowBytes = ((11 * bits + 31) / 32) * 4;
  ASSERT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(rd32(b, 2), 26 + 3 * n + 5 * rowBytes);
  EXPECT_EQ(b.size(), 26 + 3 * n + 5 * rowBytes);
  EXPECT_EQ(rd32(b, 6), 0u);
  EXPECT_EQ(rd32(b, 10), 26 + 3 * n);
  EXPECT_EQ(rd32(b, 14), 12u);
  EXPECT_EQ(rd16(b, 18), 11u);
  EXPECT_EQ(rd16(b, 20), 5u);
  EXPECT_EQ(rd16(b, 22), 1u);
  EXPECT_EQ(rd16(b, 24), bits);
  for (ULONG i = 0; i < n; ++i) {
    const RGB4 &e = copy.colorTable()[i];
    EXPECT_EQ(static_cast<uint8_t>(b[26 + 3 * i]), e.blue);
    EXPECT_EQ(static_cast<uint8_t>(b[27 + 3 * i]), e.green);
    EXPECT_EQ(static_cast<uint8_t>(b[28 + 3 * i]), e.red);
  }
  // Padding bits after the last pel of each row are zero.
  for (LONG r = 0; r < 5; ++r) {
    size_t rowStart = 26 + 3 * n + r * rowBytes;
    size_t usedBits = 11 * bits;
    for (size_t bit = usedBits; bit < rowBytes * 8; ++bit)
      EXPECT_EQ((static_cast<uint8_t>(b[rowStart + bit / 8]) >> (7 - bit % 8)) & 1, 0) << "row " << r;
  }

  // ImageMagick takes the file for a bitmap of the region's size.
  std::string host = root.host("C:\\OUT\\SHOT.BMP");
  int rc = 0;
  std::string id = test::RunCommand("identify -format '%m %w %h' '" + host + "' 2>&1", &rc);
  ASSERT_EQ(rc, 0) << id;
  EXPECT_EQ(id.substr(id.find(' ')), " 11 5");
  EXPECT_NE(id.find("BMP"), std::string::npos) << id;
  // And sees the same pels: txt: lists "x,y: (...) #RRGGBB", y from the top.
  std::string txt = test::RunCommand("convert '" + host + "' -depth 8 txt:- 2>&1", &rc);
  ASSERT_EQ(rc, 0) << txt;
  std::istringstream in(txt);
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    int x = 0, y = 0;
    if (std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2) continue;
    auto hash = line.find('#');
    ASSERT_NE(hash, std::string::npos);
    uint32_t got = static_cast<uint32_t>(std::stoul(line.substr(hash + 1, 6), nullptr, 16));
    LONG srcY = 2 + (4 - y);  // the file's top row is the region's top row
    uint32_t want = colourOf(copy, pattern(bits, 3 + x, srcY));
    EXPECT_EQ(got, want) << "pel " << x << "," << y;
    ++checked;
  }
  EXPECT_EQ(checked, 55);
}

INSTANTIATE_TEST_SUITE_P(BitCounts, Bmp, ::testing::Values(1u, 4u, 8u, 24u));

class BmpEdges : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
};

TEST_F(BmpEdges, OnePelWideRowsAndTwentyFourBitsWithoutTable) {
  MemoryCopy copy(24, 4, 3, [](LONG x, LONG y) { return static_cast<uint32_t>(0x102030 + x + 16 * y); });
  WriterContext ctx;
  ctx.copy = &copy;
  ctx.region = {2, 0, 1, 3};
  ASSERT_EQ(SaveBMP("C:\\ONE.BMP", ctx), 1);
  std::string b = root.read("C:\\ONE.BMP");
  EXPECT_EQ(rd32(b, 10), 26u);
  ASSERT_EQ(b.size(), 26u + 3 * 4);
  // Bottom row first: blue, green, red of pel (2, 0), then one zero byte of padding.
  EXPECT_EQ(static_cast<uint8_t>(b[26]), 0x32);
  EXPECT_EQ(static_cast<uint8_t>(b[27]), 0x20);
  EXPECT_EQ(static_cast<uint8_t>(b[28]), 0x10);
  EXPECT_EQ(b[29], 0);
}

TEST_F(BmpEdges, StopLeavesAShortFileAndProgressMoves) {
  MemoryCopy copy(8, 16, 10, [](LONG x, LONG) { return static_cast<uint32_t>(x); });
  std::atomic<bool> stop{false};
  std::vector<LONG> boundaries;
  Progress progress;
  progress.barRight = 400;
  progress.done = 100;
  progress.units = 160;
  progress.paint = [&](LONG b) {
    boundaries.push_back(b);
    if (boundaries.size() == 3) stop = true;
  };
  WriterContext ctx;
  ctx.copy = &copy;
  ctx.region = {0, 0, 16, 10};
  ctx.progress = &progress;
  ctx.abort = &stop;
  ASSERT_EQ(SaveBMP("C:\\STOP.BMP", ctx), 1);  // a stop is not a failure
  EXPECT_EQ(root.read("C:\\STOP.BMP").size(), 26u + 3 * 256 + 3 * 16);
  EXPECT_EQ(boundaries, (std::vector<LONG>{300, 284, 268}));
}

TEST_F(BmpEdges, FailuresDeleteThePartialFile) {
  MemoryCopy copy(8, 64, 64, [](LONG x, LONG y) { return static_cast<uint32_t>(x ^ y); });
  WriterContext ctx;
  ctx.copy = &copy;
  ctx.region = {0, 0, 64, 64};
  EXPECT_EQ(SaveBMP("C:\\NODIR\\X.BMP", ctx), 0);
  // A full disk, made with a file-size limit in a child process.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {
      2000, 2000
    };
    setrlimit(RLIMIT_FSIZE, &lim);
    int r = SaveBMP("C:\\FULL.BMP", ctx);
    _exit(r == 0 ? 0 : 1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_FALSE(root.exists("C:\\FULL.BMP"));
}

}  // namespace
}  // namespace fotolux
