// Bitmaps: bits in and out at every depth, conversions between depths, header forms,
// selection rules, and bit blits with raster operations, stretching and overlap.
#include "gfxtest.hpp"

using namespace gfxtest;

namespace {

class Bitmaps : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  HAB hab = VwInitialize(0);
  ~Bitmaps() override { VwTerminate(hab); }
};

void fillInfoTable(Info &info, int bits, HPS ps) {
  // The device's own table for the depth, as a caller gets it from a query (of one row of
  // the bitmap's width: rows are always whole).
  std::vector<BYTE> scratch(rowBytes(4096, 32));
  Info q(1, 1, static_cast<USHORT>(bits));
  LONG n = VgQueryBitmapBits(ps, 0, 1, scratch.data(), q.get());
  ASSERT_EQ(n, 1);
  int entries = bits <= 8 ? 1 << bits : 0;
  for (int i = 0; i < entries; ++i) (&info.bmi.argbColor[0])[i] = (&q.bmi.argbColor[0])[i];
}

}  // namespace

TEST_F(Bitmaps, RoundTripAtEveryDepth) {
  for (USHORT bits : {1, 4, 8, 16, 24, 32}) {
    const LONG cx = 13, cy = 7;  // rows of odd width: padding to 4 bytes
    MemPs m(cx, cy, bits <= 8 ? bits : 24);
    Info info(cx, cy, bits);
    if (bits <= 8) fillInfoTable(info, bits, m.ps);
    size_t rb = rowBytes(cx, bits);
    std::vector<BYTE> data(rb * cy, 0);
    for (LONG y = 0; y < cy; ++y)
      for (LONG x = 0; x < cx; ++x) {
        uint32_t v = static_cast<uint32_t>(x * 7 + y * 31 + 3);
        BYTE *row = data.data() + static_cast<size_t>(y) * rb;
        switch (bits) {
          case 1: row[x >> 3] |= static_cast<BYTE>((v & 1) << (7 - (x & 7))); break;
          case 4: row[x >> 1] |= static_cast<BYTE>((v & 15) << ((x & 1) ? 0 : 4)); break;
          case 8: row[x] = static_cast<BYTE>(v * 5); break;
          case 16: {
            // 5-6-5 values whose low bits survive a trip through 8-bit channels.
            uint16_t p = static_cast<uint16_t>(((v & 31) << 11) | ((v * 3 & 63) << 5) | (v * 7 & 31));
            row[x * 2] = static_cast<BYTE>(p);
            row[x * 2 + 1] = static_cast<BYTE>(p >> 8);
            break;
          }
          case 24:
            row[x * 3] = static_cast<BYTE>(v);
            row[x * 3 + 1] = static_cast<BYTE>(v * 3);
            row[x * 3 + 2] = static_cast<BYTE>(v * 11);
            break;
          case 32:
            row[x * 4] = static_cast<BYTE>(v);
            row[x * 4 + 1] = static_cast<BYTE>(v * 3);
            row[x * 4 + 2] = static_cast<BYTE>(v * 11);
            break;
        }
      }
    ASSERT_EQ(VgSetBitmapBits(m.ps, 0, cy, data.data(), info.get()), cy) << bits;
    Info back(cx, cy, bits);
    std::vector<BYTE> out(rb * cy, 0xEE);
    ASSERT_EQ(VgQueryBitmapBits(m.ps, 0, cy, out.data(), back.get()), cy) << bits;
    EXPECT_EQ(out, data) << bits << " bits";
  }
}

TEST_F(Bitmaps, ReadingFillsTheDepthsColourTable) {
  MemPs m(4, 1, 8);
  std::vector<BYTE> buf(16);
  Info i1(4, 1, 1), i4(4, 1, 4), i8(4, 1, 8);
  VgQueryBitmapBits(m.ps, 0, 1, buf.data(), i1.get());
  EXPECT_EQ(i1.color(0), 0x000000u);
  EXPECT_EQ(i1.color(1), 0xFFFFFFu);
  VgQueryBitmapBits(m.ps, 0, 1, buf.data(), i4.get());
  VgQueryBitmapBits(m.ps, 0, 1, buf.data(), i8.get());
  const uint32_t sixteen[16] = {0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x000080, 0x800000, 0x800080, 0x808080,
                                0xCCCCCC, 0x008000, 0x008080, 0x808000, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(i4.color(i), sixteen[i]) << i;
    EXPECT_EQ(i8.color(i < 8 ? i : 240 + i), sixteen[i]) << i;  // the palette's first and last eight
  }
  // The short header form takes three-byte entries.
  struct {
    BITMAPINFO bmi;
    RGB more[255];
  } shortInfo{};
  shortInfo.bmi.cbFix = sizeof(BITMAPINFOHEADER);
  shortInfo.bmi.cx = 4;
  shortInfo.bmi.cy = 1;
  shortInfo.bmi.cPlanes = 1;
  shortInfo.bmi.cBitCount = 8;
  ASSERT_EQ(VgQueryBitmapBits(m.ps, 0, 1, buf.data(), reinterpret_cast<PBITMAPINFO2>(&shortInfo)), 1);
  const RGB &c248 = (&shortInfo.bmi.argbColor[0])[248];
  EXPECT_EQ(c248.bRed, 0xCC);
  EXPECT_EQ(c248.bBlue, 0xCC);
}

TEST_F(Bitmaps, DepthsConvertThroughTheColourTables) {
  // A 4-bit overlay filled pale gray and read as 8-bit indexes gives pale gray's index.
  MemPs over(8, 2, 4);
  over.fill(CLR_PALEGRAY);
  VgSetColor(over.ps, CLR_YELLOW);
  POINTL p{3, 0};
  VgSetPel(over.ps, &p);
  std::vector<BYTE> row(8);
  Info i8(8, 1, 8);
  ASSERT_EQ(VgQueryBitmapBits(over.ps, 0, 1, row.data(), i8.get()), 1);
  EXPECT_EQ(i8.color(row[0]), 0xCCCCCCu);
  EXPECT_EQ(i8.color(row[3]), 0xFFFF00u);
  EXPECT_EQ(row[1], row[0]);
  // An 8-bit row written back: the merge step of the globe renderer.
  MemPs globe(8, 2, 8);
  globe.fill(CLR_BLUE);
  row[0] = 200;
  Info w8(8, 1, 8);
  fillInfoTable(w8, 8, globe.ps);
  ASSERT_EQ(VgSetBitmapBits(globe.ps, 1, 1, row.data(), w8.get()), 1);
  EXPECT_EQ(globe.pel(0, 1), w8.color(200));
  EXPECT_EQ(globe.pel(3, 1), 0xFFFF00u);
  EXPECT_EQ(globe.pel(0, 0), 0x0000FFu);
  // RGB written into an 8-bit bitmap becomes the nearest palette colour.
  Info i24(1, 1, 24);
  BYTE rgb[4] = {0x10, 0x80, 0x02, 0};  // blue, green, red: near dark green
  MemPs one(1, 1, 8);
  ASSERT_EQ(VgSetBitmapBits(one.ps, 0, 1, rgb, i24.get()), 1);
  EXPECT_EQ(one.pel(0, 0), 0x008000u);
  // 1-bit reads take the nearer of black and white.
  MemPs mono(8, 1, 24);
  VgCreateLogColorTable(mono.ps, 0, LCOLF_RGB, 0, 0, nullptr);
  const LONG colors[8] = {0x000000, 0xFFFFFF, 0x202020, 0xE0E0E0, 0xFF0000, 0x00FFFF, 0x404040, 0xC0C0C0};
  for (LONG x = 0; x < 8; ++x) {
    VgSetColor(mono.ps, colors[x]);
    POINTL q{x, 0};
    VgSetPel(mono.ps, &q);
  }
  BYTE bitsRow[4] = {};
  Info i1(8, 1, 1);
  ASSERT_EQ(VgQueryBitmapBits(mono.ps, 0, 1, bitsRow, i1.get()), 1);
  EXPECT_EQ(bitsRow[0], 0x55);  // 0 1 0 1 0 1 0 1
}

TEST_F(Bitmaps, RowRangesAreClipped) {
  MemPs m(4, 6, 8);
  m.fill(CLR_RED);
  std::vector<BYTE> buf(4 * 10, 0);
  Info info(4, 6, 8);
  EXPECT_EQ(VgQueryBitmapBits(m.ps, 4, 10, buf.data(), info.get()), 2);
  EXPECT_EQ(VgQueryBitmapBits(m.ps, 6, 1, buf.data(), info.get()), 0);
  std::fill(buf.begin(), buf.end(), 1);  // blue
  EXPECT_EQ(VgSetBitmapBits(m.ps, 2, 2, buf.data(), info.get()), 2);
  EXPECT_EQ(m.pel(0, 1), 0xFF0000u);
  EXPECT_EQ(m.pel(0, 2), 0x0000FFu);
  EXPECT_EQ(m.pel(3, 3), 0x0000FFu);
  EXPECT_EQ(m.pel(0, 4), 0xFF0000u);
}

TEST_F(Bitmaps, BitsCallErrors) {
  MemPs m(4, 4, 8);
  std::vector<BYTE> buf(64);
  Info info(4, 4, 8);
  EXPECT_EQ(VgQueryBitmapBits(m.ps, 0, 4, nullptr, info.get()), VG_ALTERROR);
  Info planar(4, 4, 1);
  planar.bmi.cPlanes = 4;
  EXPECT_EQ(VgQueryBitmapBits(m.ps, 0, 4, buf.data(), planar.get()), VG_ALTERROR);
  EXPECT_EQ(lastError(), VGERR_INVALID_INFO_TABLE);
  Info odd(4, 4, 7);
  EXPECT_EQ(VgSetBitmapBits(m.ps, 0, 4, buf.data(), odd.get()), VG_ALTERROR);
  EXPECT_EQ(VgQueryBitmapBits(m.ps, -1, 4, buf.data(), info.get()), VG_ALTERROR);
  VgSetBitmap(m.ps, 0);
  EXPECT_EQ(VgQueryBitmapBits(m.ps, 0, 4, buf.data(), info.get()), VG_ALTERROR);
  EXPECT_EQ(lastError(), VGERR_BITMAP_NOT_SELECTED);
  VgSetBitmap(m.ps, m.bm);
}

TEST_F(Bitmaps, CreationWithInitialBitsAndParameters) {
  BITMAPINFOHEADER2 h = header(3, 2, 8);
  Info info(3, 2, 8);
  MemPs m(3, 2, 8);
  fillInfoTable(info, 8, m.ps);
  BYTE data[8] = {2, 40, 200, 0, 1, 248, 6, 0};
  HBITMAP bm = VgCreateBitmap(m.ps, &h, CBM_INIT, data, info.get());
  ASSERT_NE(bm, 0u);
  VgSetBitmap(m.ps, bm);
  EXPECT_EQ(m.pel(0, 0), info.color(2));
  EXPECT_EQ(m.pel(1, 0), info.color(40));
  EXPECT_EQ(m.pel(2, 0), info.color(200));
  EXPECT_EQ(m.pel(1, 1), 0xCCCCCCu);
  VgSetBitmap(m.ps, m.bm);
  BITMAPINFOHEADER2 q{};
  q.cbFix = sizeof q;
  ASSERT_TRUE(VgQueryBitmapInfoHeader(bm, &q));
  EXPECT_EQ(q.cx, 3u);
  EXPECT_EQ(q.cy, 2u);
  EXPECT_EQ(q.cBitCount, 8);
  BITMAPINFOHEADER s{};
  s.cbFix = sizeof s;
  ASSERT_TRUE(VgQueryBitmapParameters(bm, &s));
  EXPECT_EQ(s.cx, 3);
  EXPECT_EQ(s.cPlanes, 1);
  EXPECT_TRUE(VgDeleteBitmap(bm));
  EXPECT_FALSE(VgDeleteBitmap(bm));
  EXPECT_EQ(lastError(), VGERR_INVALID_HBITMAP);
  // Sizes and formats that cannot be: no bitmap is larger than 16,384 pels a side or
  // 64 Mi pels.
  struct Bad {
    LONG cx, cy;
    USHORT bits, planes;
  } bad[] = {{0, 5, 8, 1},  {5, 0, 8, 1},      {5, 5, 7, 1},     {5, 5, 2, 1},       {40000, 5, 8, 1},
             {5, 5, 24, 4}, {16385, 1, 24, 1}, {1, 16385, 8, 1}, {8193, 8192, 24, 1}};
  for (const Bad &b : bad) {
    BITMAPINFOHEADER2 hb = header(b.cx, b.cy, b.bits, b.planes);
    EXPECT_EQ(VgCreateBitmap(0, &hb, 0, nullptr, nullptr), 0u) << b.cx << "x" << b.cy << " " << b.bits;
    EXPECT_NE(lastError(), 0u);
  }
  EXPECT_EQ(VgCreateBitmap(0, nullptr, 0, nullptr, nullptr), 0u);
  for (auto [cx, cy] : {std::pair<LONG, LONG>{16384, 1}, {1, 16384}}) {
    BITMAPINFOHEADER2 hb = header(cx, cy, 24);
    HBITMAP edge = VgCreateBitmap(0, &hb, 0, nullptr, nullptr);
    EXPECT_NE(edge, 0u) << cx << "x" << cy;
    VgDeleteBitmap(edge);
  }
}

TEST_F(Bitmaps, PlanarBitmapsHoldEveryColour) {
  // The frames of the planet viewer: 4 planes of 1 bit, drawn in RGB colours.
  PCSZ dop[] = {nullptr, "DISPLAY"};
  HDC dc = VdOpenDC(0, OD_MEMORY, "*", 2, const_cast<PDEVOPENDATA>(dop), 0);
  SIZEL s{10, 10};
  HPS ps = VgCreatePS(0, dc, &s, PU_PELS | GPIA_ASSOC);
  BITMAPINFOHEADER2 h = header(10, 10, 1, 4);
  HBITMAP bm = VgCreateBitmap(ps, &h, 0, nullptr, nullptr);
  ASSERT_NE(bm, 0u);
  ASSERT_EQ(VgSetBitmap(ps, bm), 0u);
  VgCreateLogColorTable(ps, 0, LCOLF_RGB, 0, 0, nullptr);
  VgSetColor(ps, 0x405010);
  POINTL o{0, 0}, c{9, 9};
  VgMove(ps, &o);
  VgBox(ps, DRO_FILL, &c, 0, 0);
  EXPECT_EQ(VgQueryPel(ps, &o), 0x405010);
  BITMAPINFOHEADER2 q{};
  q.cbFix = sizeof q;
  VgQueryBitmapInfoHeader(bm, &q);
  EXPECT_EQ(q.cPlanes, 4);
  EXPECT_EQ(q.cBitCount, 1);
  VgDestroyPS(ps);  // deselects, does not delete
  EXPECT_TRUE(VgDeleteBitmap(bm));
  VdCloseDC(dc);
}

TEST_F(Bitmaps, SelectionRules) {
  MemPs a(4, 4), b(4, 4);
  EXPECT_EQ(VgSetBitmap(b.ps, a.bm), HBM_ERROR);  // selected in a
  EXPECT_EQ(lastError(), VGERR_BITMAP_IS_SELECTED);
  EXPECT_EQ(VgSetBitmap(a.ps, a.bm), a.bm);  // again in the same: no change
  EXPECT_EQ(VgSetBitmap(a.ps, 0), a.bm);     // deselect: returns the previous
  EXPECT_EQ(VgSetBitmap(b.ps, a.bm), b.bm);  // now free
  EXPECT_EQ(VgSetBitmap(b.ps, b.bm), a.bm);
  EXPECT_EQ(VgSetBitmap(a.ps, a.bm), 0u);
  // Only presentation spaces of memory device contexts take bitmaps.
  HPS plain = VgCreatePS(0, 0, nullptr, PU_PELS);
  HDC info = VdOpenDC(0, OD_INFO, "*", 0, nullptr, 0);
  HPS onInfo = VgCreatePS(0, info, nullptr, PU_PELS | GPIA_ASSOC);
  BITMAPINFOHEADER2 h = header(2, 2, 24);
  HBITMAP free1 = VgCreateBitmap(0, &h, 0, nullptr, nullptr);
  EXPECT_EQ(VgSetBitmap(plain, free1), HBM_ERROR);
  EXPECT_EQ(VgSetBitmap(onInfo, free1), HBM_ERROR);
  EXPECT_EQ(lastError(), VGERR_NOT_MEMORY_DC);
  // Deleting a selected bitmap deselects it; drawing then goes nowhere.
  EXPECT_TRUE(VgDeleteBitmap(a.bm));
  POINTL p{1, 1};
  EXPECT_EQ(VgSetPel(a.ps, &p), VG_OK);
  EXPECT_EQ(VgSetBitmap(a.ps, 0), 0u);
  a.bm = free1;
  VgDestroyPS(plain);
  VgDestroyPS(onInfo);
  VdCloseDC(info);
}

// ---- Blits ----

TEST_F(Bitmaps, RasterOperations) {
  // Destination 0x0FF0F0, source 0xF0F000, pattern (the colour) 0xCC00CC, on RGB pels.
  const uint32_t D = 0x0FF0F0, S = 0xF0F000, Pt = 0xCC00CC, M = 0xFFFFFF;
  struct Case {
    LONG rop;
    uint32_t want;
  } cases[] = {{ROP_SRCCOPY, S},
               {ROP_SRCPAINT, S | D},
               {ROP_SRCAND, S & D},
               {ROP_SRCINVERT, S ^ D},
               {ROP_SRCERASE, S & (~D & M)},
               {ROP_NOTSRCCOPY, ~S & M},
               {ROP_NOTSRCERASE, ~(S | D) & M},
               {ROP_MERGECOPY, Pt & S},
               {ROP_MERGEPAINT, (~S | D) & M},
               {ROP_PATCOPY, Pt},
               {ROP_PATPAINT, (Pt | ~S | D) & M},
               {ROP_PATINVERT, Pt ^ D},
               {ROP_DSTINVERT, ~D & M},
               {ROP_ZERO, 0},
               {ROP_ONE, M},
               {0x0E, ~Pt & (S | D) & M}};  // a code without a name: not P, and S or D
  for (const Case &c : cases) {
    MemPs src(4, 4), dst(4, 4);
    VgCreateLogColorTable(src.ps, 0, LCOLF_RGB, 0, 0, nullptr);
    VgCreateLogColorTable(dst.ps, 0, LCOLF_RGB, 0, 0, nullptr);
    src.fill(static_cast<LONG>(S));
    dst.fill(static_cast<LONG>(D));
    VgSetColor(dst.ps, static_cast<LONG>(Pt));
    POINTL pts[3] = {{1, 1}, {3, 3}, {0, 0}};
    ASSERT_EQ(VgBitBlt(dst.ps, src.ps, 3, pts, c.rop, BBO_IGNORE), VG_OK);
    EXPECT_EQ(dst.pel(1, 1), c.want) << "rop " << std::hex << c.rop;
    EXPECT_EQ(dst.pel(2, 2), c.want);
    EXPECT_EQ(dst.pel(3, 3), D);  // the upper-right corner is outside
    EXPECT_EQ(dst.pel(0, 0), D);
  }
}

TEST_F(Bitmaps, BlitsKeepColoursAcrossDepths) {
  MemPs src(16, 1, 24);
  for (LONG i = 0; i < 16; ++i) {
    VgSetColor(src.ps, i);
    POINTL p{i, 0};
    VgSetPel(src.ps, &p);
  }
  auto want = src.pels();
  for (USHORT bits : {4, 8, 24}) {
    MemPs mid(16, 1, bits), back(16, 1, 24);
    POINTL all[3] = {{0, 0}, {16, 1}, {0, 0}};
    ASSERT_EQ(VgBitBlt(mid.ps, src.ps, 3, all, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
    ASSERT_EQ(VgBitBlt(back.ps, mid.ps, 3, all, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
    EXPECT_EQ(back.pels(), want) << bits;
  }
}

TEST_F(Bitmaps, StretchingTakesTheNearestPel) {
  MemPs src(2, 2), dst(8, 8);
  VgCreateLogColorTable(src.ps, 0, LCOLF_RGB, 0, 0, nullptr);
  const LONG c[4] = {0x110000, 0x002200, 0x000033, 0x444444};
  for (int i = 0; i < 4; ++i) {
    VgSetColor(src.ps, c[i]);
    POINTL p{i % 2, i / 2};
    VgSetPel(src.ps, &p);
  }
  POINTL pts[4] = {{0, 0}, {8, 8}, {0, 0}, {2, 2}};
  ASSERT_EQ(VgBitBlt(dst.ps, src.ps, 4, pts, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x)
      EXPECT_EQ(dst.pel(x, y), static_cast<uint32_t>(c[(y / 4) * 2 + x / 4])) << x << "," << y;
  // Shrinking: 8 x 8 to 2 x 2.
  MemPs small(2, 2);
  POINTL shrink[4] = {{0, 0}, {2, 2}, {0, 0}, {8, 8}};
  ASSERT_EQ(VgBitBlt(small.ps, dst.ps, 4, shrink, ROP_SRCCOPY, BBO_OR), VG_OK);
  EXPECT_EQ(small.pels(), src.pels());
  // A row of four different pels into two: each target pel takes the source pel under its
  // centre (source x 1 and 3), not the one under its left edge (0 and 2).
  MemPs row(4, 1), half(2, 1);
  VgCreateLogColorTable(row.ps, 0, LCOLF_RGB, 0, 0, nullptr);
  const LONG r[4] = {0x100000, 0x002000, 0x000030, 0x404040};
  for (LONG x = 0; x < 4; ++x) {
    VgSetColor(row.ps, r[x]);
    POINTL p{x, 0};
    VgSetPel(row.ps, &p);
  }
  POINTL byTwo[4] = {{0, 0}, {2, 1}, {0, 0}, {4, 1}};
  ASSERT_EQ(VgBitBlt(half.ps, row.ps, 4, byTwo, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
  EXPECT_EQ(half.pels(), (std::vector<uint32_t>{0x002000, 0x404040}));
}

TEST_F(Bitmaps, OverlappingBlitWithinOneBitmap) {
  MemPs m(10, 1);
  VgCreateLogColorTable(m.ps, 0, LCOLF_RGB, 0, 0, nullptr);
  for (LONG x = 0; x < 10; ++x) {
    VgSetColor(m.ps, x * 0x10);
    POINTL p{x, 0};
    VgSetPel(m.ps, &p);
  }
  POINTL pts[3] = {{1, 0}, {10, 1}, {0, 0}};  // everything one pel to the right
  ASSERT_EQ(VgBitBlt(m.ps, m.ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
  auto px = m.pels();
  EXPECT_EQ(px[0], 0x00u);
  for (LONG x = 1; x < 10; ++x) EXPECT_EQ(px[static_cast<size_t>(x)], static_cast<uint32_t>((x - 1) * 0x10)) << x;
}

TEST_F(Bitmaps, SourceOutsideItsBitmapLeavesTheTargetAlone) {
  MemPs src(4, 4), dst(6, 6);
  src.fill(CLR_RED);
  dst.fill(CLR_BLUE);
  POINTL pts[3] = {{0, 0}, {6, 6}, {-2, -2}};
  ASSERT_EQ(VgBitBlt(dst.ps, src.ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
  EXPECT_EQ(dst.pel(0, 0), 0x0000FFu);
  EXPECT_EQ(dst.pel(1, 5), 0x0000FFu);
  EXPECT_EQ(dst.pel(2, 2), 0xFF0000u);
  EXPECT_EQ(dst.pel(5, 5), 0xFF0000u);
}

TEST_F(Bitmaps, SourceRectangleWithoutPelsCopiesNothing) {
  // A stretch from a source rectangle of no width or no height has no pels to take.
  MemPs src(4, 4), dst(6, 6);
  src.fill(CLR_RED);
  dst.fill(CLR_BLUE);
  POINTL flat[4] = {{0, 0}, {6, 6}, {1, 2}, {3, 2}}, thin[4] = {{0, 0}, {6, 6}, {1, 1}, {1, 3}};
  EXPECT_EQ(VgBitBlt(dst.ps, src.ps, 4, flat, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
  EXPECT_EQ(VgBitBlt(dst.ps, src.ps, 4, thin, ROP_SRCINVERT, BBO_IGNORE), VG_OK);
  EXPECT_EQ(VgWCBitBlt(dst.ps, src.bm, 4, thin, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
  for (uint32_t p : dst.pels()) EXPECT_EQ(p, 0x0000FFu);
}

TEST_F(Bitmaps, BlitArgumentsAndSources) {
  MemPs dst(4, 4);
  dst.fill(CLR_WHITE);
  POINTL pts[3] = {{0, 0}, {4, 4}, {0, 0}};
  EXPECT_EQ(VgBitBlt(dst.ps, 0, 3, pts, ROP_SRCCOPY, 0), VG_ERROR);  // needs a source
  EXPECT_EQ(VgBitBlt(dst.ps, 0, 3, pts, ROP_DSTINVERT, 0), VG_OK);   // does not
  EXPECT_EQ(dst.pel(0, 0), 0u);
  EXPECT_EQ(VgBitBlt(dst.ps, dst.ps, 2, pts, ROP_SRCCOPY, 0), VG_ERROR);
  EXPECT_EQ(VgBitBlt(dst.ps, dst.ps, 3, nullptr, ROP_SRCCOPY, 0), VG_ERROR);
  EXPECT_EQ(VgBitBlt(dst.ps, dst.ps, 3, pts, 0x100, 0), VG_ERROR);
  // A bitmap as the source, selected nowhere.
  BITMAPINFOHEADER2 h = header(4, 4, 4);
  HBITMAP bm = VgCreateBitmap(0, &h, 0, nullptr, nullptr);
  std::vector<BYTE> rows(16, 0x22);  // red, red (index 2 of the 16)
  Info info(4, 4, 4);
  MemPs tmp(4, 4, 4);
  VgSetBitmap(tmp.ps, 0);
  VgSetBitmap(tmp.ps, bm);
  fillInfoTable(info, 4, tmp.ps);
  VgSetBitmapBits(tmp.ps, 0, 4, rows.data(), info.get());
  VgSetBitmap(tmp.ps, tmp.bm);
  ASSERT_EQ(VgWCBitBlt(dst.ps, bm, 3, pts, ROP_SRCCOPY, 0), VG_OK);
  EXPECT_EQ(dst.pel(3, 3), 0xFF0000u);
  VgDeleteBitmap(bm);
  EXPECT_EQ(VgWCBitBlt(dst.ps, bm, 3, pts, ROP_SRCCOPY, 0), VG_ERROR);
}

TEST_F(Bitmaps, HugeBlitRectanglesAreClippedToTheTarget) {
  // Only the target's pels are read and written: a rectangle of billions of pels is cheap.
  MemPs src(8, 8), dst(8, 8);
  src.fill(CLR_RED);
  dst.fill(CLR_BLUE);
  POINTL pts[3] = {{-100000, -100000}, {100000, 100000}, {-99997, -99997}};
  ASSERT_EQ(VgBitBlt(dst.ps, src.ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
  EXPECT_EQ(dst.pel(0, 0), 0xFF0000u);  // source (3, 3)
  EXPECT_EQ(dst.pel(4, 4), 0xFF0000u);  // source (7, 7)
  EXPECT_EQ(dst.pel(5, 5), 0x0000FFu);  // beyond the source
  POINTL stretch[4] = {{0, 0}, {100000, 100000}, {0, 0}, {8, 8}};
  EXPECT_EQ(VgBitBlt(dst.ps, src.ps, 4, stretch, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
  POINTL far[3] = {{-2000000000, -2000000000}, {2000000000, 2000000000}, {0, 0}};
  EXPECT_EQ(VgBitBlt(dst.ps, src.ps, 3, far, ROP_SRCCOPY, BBO_IGNORE), VG_ERROR);
}
