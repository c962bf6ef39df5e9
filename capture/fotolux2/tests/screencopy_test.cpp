// The screen copy at each bit count and the clipboard copy of a region of it.
#include <gtest/gtest.h>

#include <vector>

#include "fotolux/screencopy.hpp"
#include "tvxtest.hpp"

namespace fotolux {
namespace {

// The message queue belongs to the anchor block in hab_, so it is created after it and destroyed
// before it. The emulated root is a member and therefore exists before SetUp and until after
// TearDown.
class ScreenCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hab_ = VwInitialize(0);
    hmq_ = VwCreateMsgQueue(hab_, 0);
  }
  void TearDown() override {
    VwDestroyMsgQueue(hmq_);
    VwTerminate(hab_);
  }
  // Describes uncompressed 24-bit rows for both setting and reading bits. The braces zero the
  // fields not named here, and cbFix counts only the header, without a colour table.
  static BITMAPINFO2 info24(ULONG cx, ULONG cy) {
    BITMAPINFO2 info{};
    info.cbFix = sizeof(BITMAPINFOHEADER2);
    info.cx = cx;
    info.cy = cy;
    info.cPlanes = 1;
    info.cBitCount = 24;
    return info;
  }
  tvxtest::EmulatedRoot root_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
};

TEST_F(ScreenCopyTest, BitCountsKeptByContinueStayWithinTheWriters) {
  const struct {
    ULONG reported, kept;
  } cases[] = {{1, 1}, {2, 4}, {4, 4}, {5, 8}, {8, 8}, {15, 24}, {16, 24}, {24, 24}, {32, 24}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reported);
    EXPECT_EQ(CopyBits(c.reported), c.kept);
    MemoryScreenCopy copy;
    ASSERT_TRUE(copy.create(hab_, 16, 4, c.reported));
    EXPECT_EQ(copy.bitCount(), c.kept);
    // The row buffer is sized by the kept bit count, not the reported one, since scanLine delivers
    // rows in the kept form: for 2 reported bits that is 4 bits per pel.
    std::vector<BYTE> row(ScanLineBytes(copy.bitCount(), 16));
    // The copy is 4 rows high, so row 3 is the last, and row 4 must be refused.
    EXPECT_TRUE(copy.scanLine(3, row.data()));
    EXPECT_FALSE(copy.scanLine(4, row.data()));
  }
  // A palette copy takes the device's colours: the last entry of 256 is white.
  MemoryScreenCopy copy;
  ASSERT_TRUE(copy.create(hab_, 4, 4, 8));
  const RGB4 &white = copy.colorTable()[255];
  // Each colour is at most 255, so the sum reaches 3 * 255 only if all three are full.
  EXPECT_EQ(white.red + white.green + white.blue, 3 * 255);
}

TEST_F(ScreenCopyTest, ClipboardCopyInFiveStagesHoldsTheRegion) {
  MemoryScreenCopy copy;
  ASSERT_TRUE(copy.create(hab_, 64, 32, 24));
  // Each pel's red is its x and its green its y.
  const ULONG rowBytes = ScanLineBytes(24, 64);
  std::vector<BYTE> pels(rowBytes * 32);
  for (ULONG y = 0; y < 32; ++y)
    for (ULONG x = 0; x < 64; ++x) {
      // A 24-bit pel is stored as blue, green, red, so red is at offset 2 and green at 1. Width 64
      // and height 32 keep both coordinates within a byte.
      pels[y * rowBytes + x * 3 + 2] = static_cast<BYTE>(x);
      pels[y * rowBytes + x * 3 + 1] = static_cast<BYTE>(y);
    }
  BITMAPINFO2 info = info24(64, 32);
  ASSERT_EQ(VgSetBitmapBits(copy.ps(), 0, 32, pels.data(), &info), 32);

  std::vector<LONG> boundaries;
  Progress progress;
  // The bar's boundary moves left from 500 - 100 = 400 by 50 / 5 = 10 for each stage, down to 350.
  // No clock is set, so all six steps, 0 to 5, are painted.
  progress.barRight = 500;
  progress.done = 100;
  progress.units = 50;
  progress.paint = [&](LONG b) { boundaries.push_back(b); };
  WriterContext ctx;
  ctx.copy = &copy;
  // The region is given as left, bottom, width and height: the clipboard bitmap must be 40 by 20,
  // and its first pel comes from (10, 5).
  ctx.region = Region{10, 5, 40, 20};
  ctx.progress = &progress;
  ASSERT_EQ(SaveClip(hab_, ctx), 1);
  EXPECT_EQ(boundaries, (std::vector<LONG>{400, 390, 380, 370, 360, 350}));

  ASSERT_TRUE(VwOpenClipbrd(hab_));
  HBITMAP hbm = VwQueryClipbrdData(hab_, CF_BITMAP);
  ASSERT_NE(hbm, 0u);
  BITMAPINFOHEADER2 h{};
  h.cbFix = sizeof h;
  ASSERT_TRUE(VgQueryBitmapInfoHeader(hbm, &h));
  EXPECT_EQ(h.cx, 40u);
  EXPECT_EQ(h.cy, 20u);
  EXPECT_EQ(h.cBitCount, 24u);
  // Reading a bitmap's bits needs a presentation space with the bitmap set in it, here one on a
  // memory device context.
  HDC hdc = VdOpenDC(hab_, OD_MEMORY, "*", 0, nullptr, 0);
  SIZEL size{0, 0};
  HPS hps = VgCreatePS(hab_, hdc, &size, PU_PELS | GPIA_ASSOC);
  ASSERT_NE(VgSetBitmap(hps, hbm), HBM_ERROR);
  const ULONG clipRow = ScanLineBytes(24, 40);
  std::vector<BYTE> got(clipRow * 20);
  BITMAPINFO2 clipInfo = info24(40, 20);
  ASSERT_EQ(VgQueryBitmapBits(hps, 0, 20, got.data(), &clipInfo), 20);
  // The four corners are enough to show a shift or a wrong size: red must run from 10 to 49 and
  // green from 5 to 24.
  for (ULONG y : {0u, 19u})
    for (ULONG x : {0u, 39u}) {
      EXPECT_EQ(got[y * clipRow + x * 3 + 2], 10 + x);
      EXPECT_EQ(got[y * clipRow + x * 3 + 1], 5 + y);
    }
  // The bitmap is taken out of the presentation space before that is destroyed. It belongs to the
  // clipboard, so the test does not delete it.
  VgSetBitmap(hps, 0);
  VgDestroyPS(hps);
  VdCloseDC(hdc);
  VwCloseClipbrd(hab_);
}

}  // namespace
}  // namespace fotolux
