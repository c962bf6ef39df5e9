// PostScript and EPS writer: run-length code, placement, text form, and the pictures as
// Ghostscript draws them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "fotolux/ids.h"
#include "fotolux/writers.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace fotolux {
namespace {

using test::MemoryCopy;

// The output starts at RleBound, the longest code the encoder may give for this length, and is
// then cut to the length RleEncode returns. For the single byte 4 that leaves two bytes, 0x01 and
// 4.
std::vector<BYTE> rle(const std::vector<BYTE> &in) {
  std::vector<BYTE> out(detail::RleBound(in.size()));
  out.resize(detail::RleEncode(in.data(), in.size(), out.data()));
  return out;
}

std::vector<BYTE> bytes(std::initializer_list<int> l) {
  std::vector<BYTE> v;
  for (int b : l) v.push_back(static_cast<BYTE>(b));
  return v;
}

// A count byte with its high bit set stands for a run: 0x85 and 7 mean five sevens. Without the
// high bit it gives the number of literal bytes that follow. Three equal bytes stay literal and
// four become a run, and a run after literals starts a record of its own, as 0x02 1 2 and then
// 0x84 5 show.
TEST(PsRunLength, Records) {
  struct Case {
    std::vector<BYTE> in, out;
  } cases[] = {
      {bytes({7, 7, 7, 7, 7, 1, 2, 3}), bytes({0x85, 7, 0x03, 1, 2, 3})},
      {bytes({9, 9, 9}), bytes({0x03, 9, 9, 9})},
      {bytes({1, 2, 5, 5, 5, 5}), bytes({0x02, 1, 2, 0x84, 5})},
      {bytes({}), bytes({})},
      {bytes({4}), bytes({0x01, 4})},
  };
  for (const auto &c : cases) EXPECT_EQ(rle(c.in), c.out);
  // A run record's count has seven bits, so 300 equal bytes split into 127 + 127 + 46. The count
  // bytes are 0xFF twice and then 0x80 + 46 = 0xAE.
  std::vector<BYTE> run(300, 0xAB);
  EXPECT_EQ(rle(run), bytes({0xFF, 0xAB, 0xFF, 0xAB, 0xAE, 0xAB}));
  // Literal records hold at most 127 bytes.
  std::vector<BYTE> mixed(200);
  // The values 0 to 199 hold no two equal neighbours, so the code is all literal: 127 + 73 bytes
  // and two count bytes make 202. The second count follows the first record, at index 1 + 127 =
  // 128.
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<BYTE>(i);
  auto code = rle(mixed);
  ASSERT_EQ(code.size(), 202u);
  EXPECT_EQ(code[0], 127);
  EXPECT_EQ(code[128], 73);
}

TEST(PsRunLength, WorstCaseFitsTheBound) {
  // Rows without any run need one count byte per 127 bytes: 640 bytes give 646.
  for (size_t n : {1, 127, 128, 640, 800, 1024, 1152, 1280, 1920}) {
    std::vector<BYTE> row(n);
    // Alternating 0 and 1 never makes a run, so the code grows by one count byte for each 127
    // bytes begun: 127 bytes give 128, and 128 bytes give 130.
    for (size_t i = 0; i < n; ++i) row[i] = static_cast<BYTE>(i % 2);
    // The 16 spare bytes take a small overrun of the bound inside the vector, so it shows as a
    // failed comparison below and not as damaged memory.
    std::vector<BYTE> out(detail::RleBound(n) + 16, 0xEE);
    size_t len = detail::RleEncode(row.data(), n, out.data());
    EXPECT_EQ(len, n + (n + 126) / 127) << n;
    EXPECT_LE(len, detail::RleBound(n)) << n;
  }
}

// Reads a PNG through ImageMagick into RGB triples.
struct Picture {
  int w = 0, h = 0;
  std::string rgb;
  uint32_t at(int x, int y) const {  // y from the top, as rendered
    size_t o = (static_cast<size_t>(y) * w + x) * 3;
    // The casts to uint8_t are needed because char may be signed: a byte of 0xFF would otherwise
    // widen to -1 and set the bits of the other colours too.
    return static_cast<uint8_t>(rgb[o]) << 16 | static_cast<uint8_t>(rgb[o + 1]) << 8 |
           static_cast<uint8_t>(rgb[o + 2]);
  }
};

// Draws a PostScript file on a letter page at 72 dpi, so one PostScript unit is one pel and the
// page is 612 by 792. That lets the tests turn file coordinates straight into pel positions.
// Ghostscript's exit code is checked, so a PostScript error fails the calling test even if it
// looks at no pel.
Picture render(const std::string &hostPs) {
  Picture p;
  std::string png = hostPs + ".png", ppm = hostPs + ".ppm";
  int rc = 0;
  std::string out = test::RunCommand(
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -sPAPERSIZE=letter -o '" + png + "' '" + hostPs + "' 2>&1",
      &rc);
  EXPECT_EQ(rc, 0) << out;
  out = test::RunCommand("convert '" + png + "' '" + ppm + "' 2>&1", &rc);
  EXPECT_EQ(rc, 0) << out;
  std::string data = test::ReadHostFile(ppm);
  std::istringstream in(data);
  std::string magic;
  int maxv = 0;
  in >> magic >> p.w >> p.h >> maxv;
  // Exactly one white-space byte separates the PPM header from the pels. Reading on with >> would
  // also skip leading pel bytes that happen to look like white space.
  in.get();
  p.rgb = data.substr(static_cast<size_t>(in.tellg()));
  EXPECT_EQ(magic, "P6");
  // Three bytes per pel also confirms one byte per sample, which Picture::at relies on; PPM uses
  // two bytes once the maximum exceeds 255.
  EXPECT_EQ(p.rgb.size(), static_cast<size_t>(p.w) * p.h * 3);
  return p;
}

// Googletest builds a new fixture for each test, so each one starts with its own emulated root and
// sees no files of another. Paths are given in drive-letter form, and root.host turns them into
// host paths for Ghostscript.
class Ps : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  // Saves the region and hands back the file's text. The file also stays in the root, so a test
  // can ignore the text and render the file instead. Two calls with the same path in one test
  // leave only the later picture.
  std::string write(const MemoryCopy &copy, Region r, double scale, ULONG fit, ULONG a4, SHORT format, SHORT rotate,
                    SHORT color, const char *path = "C:\\SHOT.PS") {
    WriterContext ctx;
    ctx.copy = &copy;
    ctx.region = r;
    EXPECT_EQ(SavePS(path, ctx, scale, fit, a4, format, rotate, color), 1);
    return root.read(path);
  }
};

// 24-bit picture: left half red, right half a blue-to-green pattern, bottom row white.
uint32_t picture24(LONG x, LONG y) {
  // Rows count from the bottom, so y = 0 is the lowest row. Its white makes a picture drawn upside
  // down show at once, as the red left half does for one that is mirrored.
  if (y == 0) return 0xFFFFFF;
  if (x < 20) return 0xFF0000;
  // x * 9 fits in the green byte up to x = 28. At x = 29 it is 261, which gives green 5 and red 1,
  // so tests have to compare with this function's whole value.
  return static_cast<uint32_t>((x * 9) << 8 | (255 - x));
}

TEST_F(Ps, TextFormAndHeaders) {
  MemoryCopy copy(24, 40, 20, picture24);
  std::string ps = write(copy, {0, 0, 40, 20}, 0.7, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSCOLOR);
  // rfind with position 0 tries only the start of the text, so this checks a prefix without
  // searching the rest of the file.
  EXPECT_EQ(ps.rfind("%!PS-Adobe-2.0\r\n%%Creator: Fotolux version 2.10b; ", 0), 0u);
  EXPECT_NE(ps.find("%%Title: C:\\SHOT.PS\r\n"), std::string::npos);
  // The date is a constant, so the clock the writer reads must stand at this moment for the test
  // to pass.
  EXPECT_NE(ps.find("%%CreationDate: Sat Feb  3 04:05:06 2001\r\n"), std::string::npos);
  EXPECT_EQ(ps.find("%%BoundingBox"), std::string::npos);
  EXPECT_NE(ps.find("%%Page: 1 1\r\n45 45 translate\r\n0.70 dup scale\r\n\r\n%Color Image in Hex Format\r\n"),
            std::string::npos);
  EXPECT_NE(ps.find("/rdstr 40 string def\r\n"), std::string::npos);
  EXPECT_NE(ps.find("\r\n%%EndPage\r\nshowpage\r\n%%Trailer\r\n"), std::string::npos);
  // Every line ends with CR LF, and hex lines hold at most 200 digits.
  size_t pos = 0;
  while ((pos = ps.find('\n', pos)) != std::string::npos) {
    // A line feed at position 0 would make pos - 1 wrap around, so the test has to stop here
    // before the index is used.
    ASSERT_GT(pos, 0u);
    EXPECT_EQ(ps[pos - 1], '\r') << "at " << pos;
    ++pos;
  }
  // getline removes the line feed but keeps the carriage return, so 200 digits make a line of 201
  // characters.
  std::istringstream in(ps);
  std::string line;
  while (std::getline(in, line)) EXPECT_LE(line.size(), 201u);

  std::string eps = write(copy, {0, 0, 40, 20}, 0.7, 0, 0, IDC_PSEPS, IDC_PORTRAIT, IDC_PSCOLOR, "C:\\SHOT.EPS");
  EXPECT_EQ(eps.rfind("%!PS-Adobe-2.0 EPSF-1.2\r\n", 0), 0u);
  // The box starts at the margin of 45 and adds the scaled size: 45 + 40 * 0.7 = 73 and 45 + 20 *
  // 0.7 = 59.
  EXPECT_NE(eps.find("%%BoundingBox: 45 45 73 59\r\n"), std::string::npos);
  EXPECT_EQ(eps.find("showpage"), std::string::npos);
  std::string turned = write(copy, {0, 0, 40, 20}, 0.7, 0, 0, IDC_PSEPS, IDC_LANDSCAPE, IDC_PSCOLOR, "C:\\TURN.EPS");
  EXPECT_NE(turned.find("%%BoundingBox: 45 45 59 73\r\n"), std::string::npos);
  // A turn by 90 degrees puts the picture's height to the left of the origin. The origin therefore
  // first moves right by the scaled height, 45 + 14 = 59, which brings the left edge back to 45.
  EXPECT_NE(turned.find("59 45 translate\r\n90 rotate\r\n"), std::string::npos);
}

TEST_F(Ps, FittedPlacement) {
  MemoryCopy copy(8, 800, 600, [](LONG, LONG) { return 3u; });
  // With fit set, the 0.7 passed in does not reach the file. The scale comes from the page, and
  // 0.65 makes the 800 pels about 520 units wide.
  std::string ps = write(copy, {0, 0, 800, 600}, 0.7, 1, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSBW);
  EXPECT_NE(ps.find("45 200 translate\r\n0.65 dup scale\r\n"), std::string::npos);
  std::string a4 = write(copy, {0, 0, 800, 600}, 0.7, 1, 1, IDC_PSPS, IDC_LANDSCAPE, IDC_PSBW, "C:\\A4.PS");
  // Turned on A4: s = min(740 / 800, 510 / 600) = 0.85.
  EXPECT_NE(a4.find("0.85 dup scale\r\n"), std::string::npos);
  // The turned picture is 600 * 0.85 = 510 units across the page, so its origin lies at 45 + 510 =
  // 555. Its length of 680 is centred in the 740 available: 45 + 60 / 2 = 75.
  EXPECT_NE(a4.find("555 75 translate\r\n90 rotate\r\n"), std::string::npos);
}

TEST_F(Ps, ColourPictureAsGhostscriptDrawsIt) {
  MemoryCopy copy(24, 40, 20, picture24);
  write(copy, {0, 0, 40, 20}, 5.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSCOLOR);
  Picture p = render(root.host("C:\\SHOT.PS"));
  ASSERT_EQ(p.h, 792);
  // At scale 5 each picture pel covers 5 by 5 page pels, and adding 2 hits the middle one. The
  // file counts y upwards and the rendering downwards: pel(3, 10) reads x = 45 + 15 + 2 = 62 and y
  // = 792 - 97 - 1 = 694.
  auto pel = [&](int x, int y) { return p.at(45 + x * 5 + 2, 792 - (45 + y * 5 + 2) - 1); };  // picture pel centre
  EXPECT_EQ(pel(3, 10), 0xFF0000u);
  EXPECT_EQ(pel(7, 0), 0xFFFFFFu);  // the bottom row is at the bottom
  for (LONG x : {20, 27, 33, 39}) EXPECT_EQ(pel(x, 12), picture24(x, 12)) << x;
  EXPECT_EQ(p.at(20, 20), 0xFFFFFFu);  // outside the picture: paper
}

TEST_F(Ps, GreyAndSquaresOfAPalettePicture) {
  MemoryCopy copy(4, 16, 8, [](LONG x, LONG) { return static_cast<uint32_t>(x); });
  write(copy, {0, 0, 16, 8}, 10.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSBW, "C:\\BW.PS");
  Picture bw = render(root.host("C:\\BW.PS"));
  for (LONG x = 0; x < 16; ++x) {
    const RGB4 &e = copy.colorTable()[x];
    // Palette colours weigh green double and divide by 4, unlike the tenths used for 24-bit pels.
    // A blue of 128 alone gives 128 / 4 = 32.
    uint32_t g = static_cast<uint32_t>((e.blue + e.red + 2 * e.green) / 4);
    // The picture is 80 units high from 45 up, so this row lies at its middle, and x * 10 + 5 is
    // the middle of each column.
    EXPECT_EQ(bw.at(45 + x * 10 + 5, 792 - 45 - 40), g << 16 | g << 8 | g) << x;
  }
  std::string both = write(copy, {0, 0, 16, 8}, 10.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSBOTH, "C:\\BOTH.PS");
  // The table holds fractions of 255 with three decimals: 128 / 255 is written as 0.502.
  EXPECT_NE(both.find("/C [ [0.000 0.000 0.000]\r\n     [0.000 0.000 0.502]\r\n"), std::string::npos);
  EXPECT_NE(both.find("%%EndProlog\r\n\r\n%%Page: 1 1"), std::string::npos);
  Picture sq = render(root.host("C:\\BOTH.PS"));
  for (LONG x = 0; x < 16; ++x) {
    const RGB4 &e = copy.colorTable()[x];
    uint32_t want = static_cast<uint32_t>(e.red) << 16 | e.green << 8 | e.blue;
    uint32_t got = sq.at(45 + x * 10 + 5, 792 - 45 - 40);
    // The square procedure's colours are rounded to three decimals.
    for (int sh : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>((got >> sh) & 255), static_cast<int>((want >> sh) & 255), 1) << x;
  }
}

TEST_F(Ps, GreyOfTwentyFourBitPelsWeighsRedGreenAndBlue) {
  // Grey = (4 red + blue + 5 green) / 10: red 102 (0x66), blue 25 (0x19), green 127 (0x7F).
  const uint32_t pels[] = {0xFF0000, 0x0000FF, 0x00FF00};
  // One row of three pels keeps the whole data short enough to search for as a single string, line
  // ends included. The divisions drop their remainders: 255 / 10 gives 25 and 5 * 255 / 10 gives
  // 127.
  MemoryCopy copy(24, 3, 1, [&](LONG x, LONG) { return pels[x]; });
  const struct {
    SHORT color;
    const char *data;  // the line that introduces the pels, then the one row
  } cases[] = {
      {IDC_PSBW, "3 1 8 [1 0 0 1 0 0] {bstr decode} bind image\r\n0366197F\r\n"},  // a literal record of 3
      {IDC_PSBOTH, "3 1 I\r\n66197F\r\n"},                                         // one byte per pel
  };
  for (const auto &c : cases) {
    std::string ps = write(copy, {0, 0, 3, 1}, 1.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, c.color);
    EXPECT_NE(ps.find(c.data), std::string::npos) << c.color;
  }
}

TEST_F(Ps, TwentyFourBitSquaresDefineWhatTheyUse) {
  MemoryCopy copy(24, 6, 3, [](LONG x, LONG) { return x < 3 ? 0x000000u : 0xFFFFFFu; });
  std::string both = write(copy, {0, 0, 6, 3}, 10.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSBOTH, "C:\\B24.PS");
  EXPECT_NE(both.find("/I { %def"), std::string::npos);
  // Using a name the file never defines is a PostScript error, so the exit code checked in render
  // covers the definitions that the text search does not.
  Picture p = render(root.host("C:\\B24.PS"));
  EXPECT_EQ(p.at(45 + 5, 792 - 45 - 15), 0x000000u);
  EXPECT_EQ(p.at(45 + 55, 792 - 45 - 15), 0xFFFFFFu);
}

TEST_F(Ps, FittedEpsBoundingBoxHoldsThePicture) {
  MemoryCopy copy(24, 40, 20, [](LONG, LONG) { return 0x204060u; });
  for (SHORT rotate : {IDC_PORTRAIT, IDC_LANDSCAPE}) {
    std::string eps = write(copy, {0, 0, 40, 20}, 1.0, 1, 0, IDC_PSEPS, rotate, IDC_PSCOLOR, "C:\\FIT.EPS");
    auto at = eps.find("%%BoundingBox:");
    ASSERT_NE(at, std::string::npos);
    int x0, y0, x1, y1;
    ASSERT_EQ(std::sscanf(eps.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1), 4);
    int rc = 0;
    // The bbox device draws nothing and reports the marked area on stderr, hence 2>&1. Its
    // %%BoundingBox line has to come first in the output, because sscanf matches from the start.
    std::string out =
        test::RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + root.host("C:\\FIT.EPS") + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    int gx0, gy0, gx1, gy1;
    ASSERT_EQ(std::sscanf(out.c_str(), "%%%%BoundingBox: %d %d %d %d", &gx0, &gy0, &gx1, &gy1), 4) << out;
    EXPECT_NEAR(gx0, x0, 1) << rotate;
    EXPECT_NEAR(gy0, y0, 1) << rotate;
    EXPECT_NEAR(gx1, x1, 1) << rotate;
    EXPECT_NEAR(gy1, y1, 1) << rotate;
  }
}

// A scale that is not a number of the scale's range (as a hand-edited FOTOLUX.INI gives it)
// is taken as the default or the nearest end of the range: the EPS file's box holds the
// picture as Ghostscript draws it.
TEST_F(Ps, AScaleOutsideItsRangeGivesAValidFile) {
  MemoryCopy copy(24, 200, 100, [](LONG, LONG) { return 0x204060u; });
  const struct {
    double scale;
    const char *shown;
  } cases[] = {
      {std::nan(""), "0.70"}, {HUGE_VAL, "10.00"}, {-HUGE_VAL, "0.01"}, {1e300, "10.00"}, {-5, "0.01"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scale);
    std::string eps = write(copy, {0, 0, 200, 100}, c.scale, 0, 0, IDC_PSEPS, IDC_PORTRAIT, IDC_PSCOLOR, "C:\\BAD.EPS");
    // The line end in front makes the whole number match; without it, 0.00 would also be found
    // inside 10.00.
    EXPECT_NE(eps.find(std::string("\r\n") + c.shown + " dup scale\r\n"), std::string::npos);
    auto at = eps.find("%%BoundingBox:");
    ASSERT_NE(at, std::string::npos);
    int x0, y0, x1, y1;
    ASSERT_EQ(std::sscanf(eps.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1), 4);
    EXPECT_EQ(x0, 45);
    EXPECT_EQ(y0, 45);
    // The expected box is worked out from the scale as printed. For 0.70 it ends at 45 + 140 = 185
    // and 45 + 70 = 115, for 0.01 at 47 and 46. For 10.00 it ends at 2045 and 1045, past the page,
    // so that case is not compared with Ghostscript below.
    EXPECT_EQ(x1, 45 + static_cast<int>(std::trunc(200 * std::atof(c.shown))));
    EXPECT_EQ(y1, 45 + static_cast<int>(std::trunc(100 * std::atof(c.shown))));
    int rc = 0;
    std::string out =
        test::RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + root.host("C:\\BAD.EPS") + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    int gx0, gy0, gx1, gy1;
    ASSERT_EQ(std::sscanf(out.c_str(), "%%%%BoundingBox: %d %d %d %d", &gx0, &gy0, &gx1, &gy1), 4) << out;
    if (x1 > 612 || y1 > 792) continue;  // Ghostscript's box ends at the page
    EXPECT_NEAR(gx0, x0, 1);
    EXPECT_NEAR(gy0, y0, 1);
    EXPECT_NEAR(gx1, x1, 1);
    EXPECT_NEAR(gy1, y1, 1);
  }
}

TEST_F(Ps, FailedWriteDeletesTheFileAndStopKeepsIt) {
  MemoryCopy copy(24, 300, 200, [](LONG x, LONG y) { return static_cast<uint32_t>(x * 77 + y * 1013); });
  WriterContext ctx;
  ctx.copy = &copy;
  ctx.region = {0, 0, 300, 200};
  // The size limit applies to a whole process, so the failing save runs in a child and the parent
  // can go on writing files.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write fail with an
    // error instead, which is what SavePS has to handle.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {
      20000, 20000
    };
    setrlimit(RLIMIT_FSIZE, &lim);
    // _exit leaves the child without running destructors or exit handlers, so the child's copy of
    // the fixture does not clean up the root that the parent still inspects.
    _exit(SavePS("C:\\FULL.PS", ctx, 1.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSCOLOR) == 0 ? 0 : 1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_FALSE(root.exists("C:\\FULL.PS"));

  // The stop flag is set before the save begins. The save still returns 1, and the file keeps its
  // header up to the colorimage line but never gets a trailer. The context holds only a pointer,
  // so the flag must outlive the call.
  std::atomic<bool> stop{true};
  ctx.abort = &stop;
  EXPECT_EQ(SavePS("C:\\STOP.PS", ctx, 1.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSCOLOR), 1);
  std::string ps = root.read("C:\\STOP.PS");
  EXPECT_EQ(ps.find("%%Trailer"), std::string::npos);
  EXPECT_NE(ps.find("true 3 colorimage"), std::string::npos);
}

}  // namespace
}  // namespace fotolux
