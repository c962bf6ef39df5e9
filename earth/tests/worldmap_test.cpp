// The built-in world map: its packed stream, unpacking and lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "terrion/geo.hpp"
#include "terrion/settings.hpp"
#include "tvxtest.hpp"

using namespace terrion;

namespace {

// Assembles a little-endian value byte by byte, so the host's byte order doesn't matter. The top
// byte is cast to ULONG first because shifting a set high bit into the sign of an int isn't
// portable.
LONG Le32(const BYTE *p) { return static_cast<LONG>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<ULONG>(p[3]) << 24); }

// Builds a stream as the unpacker expects it: three 32-bit little-endian header values, 12 bytes
// in all, then the run codes exactly as given. The end code isn't added here, so a test can leave
// it out. A width of 1800 (0x708) becomes 08 07 00 00.
std::vector<BYTE> Packed(LONG width, LONG height, LONG planes, std::vector<BYTE> stream) {
  std::vector<BYTE> out(12);
  const LONG header[3] = {width, height, planes};
  for (int k = 0; k < 3; ++k)
    for (int b = 0; b < 4; ++b) out[4 * k + b] = static_cast<BYTE>(static_cast<ULONG>(header[k]) >> (8 * b));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// 6600 chained runs of 250 bits: 1,650,000 bits, more than the bitmap holds.
std::vector<BYTE> Overrun() {
  // The end code still follows, so the only fault is the length, 8,400 bits over the 1,641,600
  // that fit.
  std::vector<BYTE> runs(6600, 250);
  runs.push_back(0xFF);
  return runs;
}

class WorldMap : public ::testing::Test {
 protected:
  // Settings are global, so each test starts again from the defaults.
  void SetUp() override { CurrentSettings() = Settings{}; }
  tvxtest::EmulatedRoot root_;
};

TEST_F(WorldMap, PackedStreamHoldsExactlyTheMapsBitsAndEndsWithItsEndCode) {
  const BYTE *p = PackedWorldMap();
  const std::size_t size = PackedWorldMapSize();
  ASSERT_GT(size, 12u);
  EXPECT_EQ(Le32(p), 1800);
  EXPECT_EQ(Le32(p + 4), 900);
  EXPECT_EQ(Le32(p + 8), 1);
  std::size_t bits = 0, k = 12;
  // A 250 counts as 250 bits like any other run length; codes above it stop the sum. The bound on
  // k comes first, so a stream with no end code fails the assertion below instead of being read
  // past its end.
  for (; k < size && p[k] <= 250; ++k) bits += p[k];
  EXPECT_EQ(bits, 1641600u);  // 900 rows of 1824 bits
  ASSERT_LT(k, size);
  EXPECT_EQ(p[k], 0xFF);
  // The end code must also be the last byte, with nothing trailing it.
  EXPECT_EQ(k, size - 1);
}

TEST_F(WorldMap, UnpacksToRowsOf228BytesWithTheSouthPoleFirst) {
  std::unique_ptr<BYTE[]> map(UnpackWorldMap());
  ASSERT_TRUE(map);
  // The first row (south pole) is land from its first bit; the last (north pole) is sea.
  EXPECT_EQ(map[0] & 0x80, 0x80);
  // 225 bytes are the 1800 map bits of a row; the other 3 of its 228 are padding.
  for (int b = 0; b < 225; ++b) EXPECT_EQ(map[b], 0xFF) << b;
  for (int b = 0; b < 225; ++b) EXPECT_EQ(map[899 * kMapRowBytes + b], 0x00) << b;
  // The 24 padding bits of every row are clear.
  for (int row = 0; row < kMapHeight; ++row) {
    EXPECT_EQ(map[row * kMapRowBytes + 225], 0) << row;
    EXPECT_EQ(map[row * kMapRowBytes + 226], 0) << row;
    EXPECT_EQ(map[row * kMapRowBytes + 227], 0) << row;
  }
}

TEST_F(WorldMap, KnownPlacesAreLandOrWater) {
  std::unique_ptr<BYTE[]> map(UnpackWorldMap());
  ASSERT_TRUE(map);
  // Coordinates are in thousandths of a degree, south and west negative: Paris at 48900, 2300 is
  // 48.9 N, 2.3 E. Latitude 90000 and longitude 180000 test the inclusive ends of the ranges.
  const struct {
    const char *place;
    LONG lat, lon;
    bool land;
  } places[] = {
      {"Paris", 48900, 2300, true},
      {"Pacific at 0N 160W", 0, -160000, false},
      {"Sahara", 23000, 13000, true},
      {"Kansas", 38500, -98000, true},
      {"Amazon", -5000, -60000, true},
      {"Siberia", 65000, 110000, true},
      {"Australia", -25000, 134000, true},
      {"Greenland", 72000, -40000, true},
      {"Antarctica", -80000, 0, true},
      {"South pole", -90000, 0, true},
      {"Chukotka across 180", 66000, 179990, true},
      {"Chukotka at -180", 67000, -179900, true},
      {"North Atlantic", 30000, -40000, false},
      {"Indian Ocean", -30000, 80000, false},
      {"Caspian Sea", 42000, 51000, false},
      {"Mediterranean", 35000, 18000, false},
      {"North pole", 90000, 0, false},
      {"Pacific at 180", 0, 180000, false},
  };
  for (const auto &p : places) EXPECT_EQ(IsLand(map.get(), p.lat, p.lon), p.land) << p.place;
}

TEST_F(WorldMap, LandCoversAboutTwentyNinePercentOfTheSphere) {
  std::unique_ptr<BYTE[]> map(UnpackWorldMap());
  ASSERT_TRUE(map);
  const double pi = std::acos(-1.0);
  double land = 0, total = 0;
  for (int row = 0; row < kMapHeight; ++row) {
    // Cells narrow towards the poles, so each row is weighted by the cosine of its centre
    // latitude. Row 0 is centred on -89.9 degrees, row 450 on 0.1.
    const double w = std::cos((-90.0 + (row + 0.5) * 0.2) * pi / 180.0);
    int count = 0;
    // The leftmost cell is the highest bit of its byte: column 13 is in byte 1, shifted down by 2.
    // Stopping at kMapWidth keeps the padding out of the count.
    for (int col = 0; col < kMapWidth; ++col) count += (map[row * kMapRowBytes + col / 8] >> (7 - col % 8)) & 1;
    land += w * count;
    total += w * kMapWidth;
  }
  EXPECT_NEAR(land / total, 0.29, 0.015);
}

TEST_F(WorldMap, LookupIsOutOfRangeSafe) {
  std::unique_ptr<BYTE[]> map(UnpackWorldMap());
  ASSERT_TRUE(map);
  EXPECT_FALSE(IsLand(map.get(), 90001, 0));
  EXPECT_FALSE(IsLand(map.get(), 0, -180001));
  // The most negative LONG has no positive counterpart, so a range check that negated it would
  // overflow.
  EXPECT_FALSE(IsLand(map.get(), static_cast<LONG>(0x80000000u), static_cast<LONG>(0x80000000u)));
}

TEST_F(WorldMap, DecodesRunsAcrossBytesAndChainsOf250) {
  // 3 water, 10 land, 250 + 4 water (a chain), 1 land, then the rest water.
  auto packed = Packed(1800, 900, 1, {3, 10, 250, 4, 1, 0xFF});
  std::unique_ptr<BYTE[]> map(UnpackWorldMap(packed.data(), packed.size()));
  ASSERT_TRUE(map);
  EXPECT_EQ(map[0], 0x1F);  // 000 11111
  EXPECT_EQ(map[1], 0xF8);  // 11111 000
  // bit 13 + 254 = 267 is the single land bit: byte 33, mask 0x10
  for (int b = 2; b < 33; ++b) EXPECT_EQ(map[b], 0) << b;
  // 267 is 33 * 8 + 3, hence 0x80 >> 3. Had the 250 switched colour, the 4 after it would be land
  // and byte 32 would already differ.
  EXPECT_EQ(map[33], 0x10);
  // The end code may come before the bitmap is full; what remains stays water.
  for (int b = 34; b < 400; ++b) EXPECT_EQ(map[b], 0) << b;
}

TEST_F(WorldMap, ZeroCodesFlipWithoutEmittingBits) {
  // An empty first run starts with land; an empty water run joins two land runs.
  auto packed = Packed(1800, 900, 1, {0, 8, 0, 8, 1, 3, 0xFF});
  std::unique_ptr<BYTE[]> map(UnpackWorldMap(packed.data(), packed.size()));
  ASSERT_TRUE(map);
  EXPECT_EQ(map[0], 0xFF);
  EXPECT_EQ(map[1], 0xFF);
  // Bit 16 is the one water bit and bits 17 to 19 are land.
  EXPECT_EQ(map[2], 0x70);  // 0 111 0000
}

// Each refusal must give a null pointer, not a partly filled map. The wrong shapes carry a valid
// end code, so only the header can cause their refusal.
TEST_F(WorldMap, RefusesMapsOfTheWrongShapeOrDamagedStreams) {
  const struct {
    const char *why;
    std::vector<BYTE> packed;
  } cases[] = {
      {"two planes", Packed(1800, 900, 2, {0xFF})},        {"width not a multiple of 8", Packed(1801, 900, 1, {0xFF})},
      {"other width", Packed(1808, 900, 1, {0xFF})},       {"other height", Packed(1800, 899, 1, {0xFF})},
      {"no end code", Packed(1800, 900, 1, {10, 20})},     {"runs past the bitmap", Packed(1800, 900, 1, Overrun())},
      {"header cut short", std::vector<BYTE>{8, 7, 0, 0}},
  };
  for (const auto &c : cases) {
    BYTE *map = UnpackWorldMap(c.packed.data(), c.packed.size());
    EXPECT_EQ(map, nullptr) << c.why;
    // EXPECT_EQ doesn't stop the loop, so a map returned against expectation is still freed; on
    // null this does nothing.
    delete[] map;
  }
}

}  // namespace
