// The one bitmap-file reader (bitmap resources, the resource compiler) and the
// little-endian field helpers it reads with.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tvxbitmapfile.hpp"
#include "tvxbytes.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// A bitmap file with an info header of cbFix bytes (12: the short form), the given side
// lengths and bits a pel, a palette of `colours` entries and zeroed rows.
Bytes bitmapFile(uint32_t cbFix, int32_t cx, int32_t cy, uint16_t bits, uint32_t colours = 0,
                 uint32_t compression = 0) {
  const size_t entry = cbFix == 12 ? 3 : 4;
  const size_t rows =
      ((static_cast<size_t>(cx < 0 ? -cx : cx) * bits + 31) / 32) * 4 * static_cast<size_t>(cy < 0 ? -cy : cy);
  const uint32_t off = 14 + cbFix + static_cast<uint32_t>(colours * entry);
  Bytes f(off + rows, 0);
  f[0] = 'B';
  f[1] = 'M';
  tvx::putLe32(&f[2], static_cast<uint32_t>(f.size()));
  tvx::putLe32(&f[10], off);
  tvx::putLe32(&f[14], cbFix);
  if (cbFix == 12) {
    tvx::putLe16(&f[18], static_cast<uint16_t>(cx));
    tvx::putLe16(&f[20], static_cast<uint16_t>(cy));
    tvx::putLe16(&f[22], 1);
    tvx::putLe16(&f[24], bits);
  } else {
    tvx::putLe32(&f[18], static_cast<uint32_t>(cx));
    tvx::putLe32(&f[22], static_cast<uint32_t>(cy));
    tvx::putLe16(&f[26], 1);
    tvx::putLe16(&f[28], bits);
    if (cbFix >= 20) tvx::putLe32(&f[30], compression);
    if (cbFix >= 36) tvx::putLe32(&f[46], colours);
  }
  for (uint32_t i = 0; i < colours; ++i) {  // entry i: blue i, green 2i, red 3i
    f[14 + cbFix + i * entry] = static_cast<uint8_t>(i);
    f[14 + cbFix + i * entry + 1] = static_cast<uint8_t>(2 * i);
    f[14 + cbFix + i * entry + 2] = static_cast<uint8_t>(3 * i);
  }
  return f;
}

TEST(Bytes, LittleEndianFieldsWhateverTheAlignment) {
  uint8_t buf[7] = {0};
  tvx::putLe32(buf + 1, 0x12345678u);
  tvx::putLe16(buf + 5, 0xBEEF);
  EXPECT_EQ(buf[1], 0x78);
  EXPECT_EQ(buf[4], 0x12);
  EXPECT_EQ(tvx::le32(buf + 1), 0x12345678u);
  EXPECT_EQ(tvx::le16(buf + 5), 0xBEEF);
  EXPECT_EQ(tvx::le16(buf + 4), 0xEF12);
}

TEST(BitmapFile, ReadsTheFormsItKnowsAndRefusesTheRest) {
  struct {
    const char *what;
    Bytes file;
    bool ok;
    int32_t cx, cy;
  } cases[] = {
      {"short header, 24 bits", bitmapFile(12, 3, 2, 24), true, 3, 2},
      {"40-byte header, 8 bits", bitmapFile(40, 5, 4, 8, 4), true, 5, 4},
      {"124-byte header, 32 bits", bitmapFile(124, 2, 2, 32), true, 2, 2},
      {"top-down", bitmapFile(40, 2, -3, 24), true, 2, 3},
      {"1 bit", bitmapFile(40, 9, 1, 1, 2), true, 9, 1},
      {"largest side", bitmapFile(40, 16384, 1, 1, 2), true, 16384, 1},
      {"side too large", bitmapFile(40, 16385, 1, 1, 2), false, 0, 0},
      {"header over 124 bytes", bitmapFile(128, 1, 1, 24), false, 0, 0},
      {"compressed", bitmapFile(40, 2, 2, 8, 2, 1), false, 0, 0},
      {"16 bits", bitmapFile(40, 2, 2, 16), false, 0, 0},
      {"palette over 256", bitmapFile(40, 2, 2, 8, 257), false, 0, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    int32_t cx = 0, cy = 0;
    std::vector<uint32_t> pels;
    EXPECT_EQ(tvx::decodeBitmapFile(c.file.data(), c.file.size(), cx, cy, pels), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(cx, c.cx);
    EXPECT_EQ(cy, c.cy);
    EXPECT_EQ(pels.size(), static_cast<size_t>(cx) * static_cast<size_t>(cy));
  }
  // A file cut short anywhere is refused, never read past its end.
  Bytes f = bitmapFile(40, 4, 4, 8, 16);
  for (size_t n = 0; n < f.size(); ++n) {
    int32_t cx = 0, cy = 0;
    std::vector<uint32_t> pels;
    EXPECT_FALSE(tvx::decodeBitmapFile(f.data(), n, cx, cy, pels)) << n;
  }
}

TEST(BitmapFile, PelsComeThroughThePaletteBottomRowFirst) {
  Bytes f = bitmapFile(40, 2, 2, 4, 16);
  const size_t off = tvx::le32(&f[10]);
  f[off] = 0x12;      // bottom row: entries 1, 2
  f[off + 4] = 0xF0;  // top row: entries 15, 0
  int32_t cx = 0, cy = 0;
  std::vector<uint32_t> pels;
  ASSERT_TRUE(tvx::decodeBitmapFile(f.data(), f.size(), cx, cy, pels));
  EXPECT_EQ(pels, (std::vector<uint32_t>{0x030201, 0x060402, 0x2D1E0F, 0x000000}));
}

}  // namespace
