// Colour and devices: the device palette, real colours and capabilities by screen depth,
// colour modes (index, logical colour table, RGB, palettes), nearest colours, and the
// association of presentation spaces with device contexts.
#include <algorithm>
#include <set>

#include "gfxtest.hpp"

using namespace gfxtest;

namespace {

// Checks how the graphics library resolves colours and ties presentation spaces to device
// contexts, through its public calls alone. Most tests make a small in-memory target, choose a
// colour mode, table or palette, then read the result back as a colour query, an index or a drawn
// pel. State builds up within a test, so later expectations rest on earlier calls. The emulated
// root is declared before the anchor block, so it exists when the library starts and is still
// there when the destructor shuts the library down.
class Colors : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  HAB hab = VwInitialize(0);
  ~Colors() override { VwTerminate(hab); }
};

// The position in the result is the device colour index, which lets tests write pal[200]. The
// buffer has room for 300 so that a count above 256 would show, and a zero or negative count
// yields an empty vector.
std::vector<uint32_t> realColors(HPS ps) {
  std::vector<LONG> v(300, -1);
  LONG n = VgQueryRealColors(ps, 0, 0, 300, v.data());
  std::vector<uint32_t> out;
  for (LONG i = 0; i < n; ++i) out.push_back(static_cast<uint32_t>(v[static_cast<size_t>(i)]));
  return out;
}

}  // namespace

TEST_F(Colors, DevicePaletteHoldsTheStandardColoursRampsOfEveryHueAndOpposites) {
  MemPs m(1, 1, 8);
  auto pal = realColors(m.ps);
  ASSERT_EQ(pal.size(), 256u);
  // Starting at -2 takes in two negative colour indices as well as 0 to 15.
  for (LONG i = -2; i < 16; ++i)
    EXPECT_NE(std::find(pal.begin(), pal.end(), static_cast<uint32_t>(VgQueryRGBColor(m.ps, 0, i))), pal.end()) << i;
  EXPECT_EQ(std::set<uint32_t>(pal.begin(), pal.end()).size(), 256u) << "entries are distinct";
  EXPECT_EQ(pal[0], 0x000000u);
  EXPECT_EQ(pal[255], 0xFFFFFFu);
  // The earth viewer sorts real colours into hue tables; each gets a long ramp.
  int red = 0, green = 0, blue = 0, cyan = 0, yellow = 0, magenta = 0, gray = 0;
  for (uint32_t c : pal) {
    int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // The tallies overlap on purpose of the tolerance: black counts in all seven, and 0x100000
    // counts as red, magenta and yellow because 16 is below 20.
    red += g == 0 && b == 0;
    blue += g == 0 && r == 0;
    green += r == 0 && b == 0;
    magenta += g == 0 && std::abs(b - r) < 20;
    cyan += r == 0 && std::abs(b - g) < 20;
    yellow += b == 0 && std::abs(g - r) < 20;
    gray += r == g && g == b;
  }
  for (int n : {red, green, blue, cyan, yellow, magenta, gray}) EXPECT_GE(n, 36);
  // Entry 255 - i is the opposite hue: exclusive-or with white (255) gives a contrast.
  auto hueOf = [](uint32_t c) {
    // Only zero or non-zero matters per channel, so shade drops out: 0xFF0000 gives 4, 0x00FFFF
    // gives 3, and 4 ^ 3 = 7 marks them as opposites.
    return ((c >> 16) ? 4u : 0u) | (((c >> 8) & 0xFF) ? 2u : 0u) | ((c & 0xFF) ? 1u : 0u);
  };
  // For a byte, 255 - i equals i ^ 255. The pair 0 and 255 is checked above as black and white.
  for (int i = 1; i < 127; ++i) {
    uint32_t a = pal[static_cast<size_t>(i)], b = pal[static_cast<size_t>(255 - i)];
    bool grayPair = (a >> 16) == (a & 0xFF) && ((a >> 8) & 0xFF) == (a & 0xFF);
    // Grays are left out because every non-black gray has mask 7, so two of them would give 0
    // instead of 7.
    if (!grayPair) {
      EXPECT_EQ(hueOf(a) ^ hueOf(b), 7u) << i;
    }
  }
}

TEST_F(Colors, RealColoursAndCapabilitiesFollowTheScreenDepth) {
  struct Case {
    int bits;
    size_t real;
    LONG colors;
  } cases[] = {{1, 2, 2}, {4, 16, 16}, {8, 256, 256}, {24, 256, 16777216}};
  for (const Case &c : cases) {
    root.conf("screen.bitcount = " + std::to_string(c.bits) + "\nscreen.width = 800\nscreen.height = 600\n");
    // The bitmap stays at 8 bits in each round, so differing results come from the screen setting,
    // which must be in place before the queries. At 24 bits the colour count is 2^24 while the
    // list of real colours stays at 256.
    MemPs m(2, 2, 8);
    auto real = realColors(m.ps);
    EXPECT_EQ(real.size(), c.real) << c.bits;
    if (c.bits == 1) {
      EXPECT_EQ(real[0], 0x000000u);
      EXPECT_EQ(real[1], 0xFFFFFFu);
    }
    // Two slots more than there are items, to show that asking beyond the end succeeds and yields
    // zero there.
    LONG caps[CAPS_ITEM_COUNT + 2];
    ASSERT_TRUE(VdQueryCaps(m.dc, 0, CAPS_ITEM_COUNT + 2, caps));
    EXPECT_EQ(caps[CAPS_COLORS], c.colors);
    EXPECT_EQ(caps[CAPS_COLOR_BITCOUNT], c.bits);
    EXPECT_EQ(caps[CAPS_COLOR_PLANES], 1);
    EXPECT_EQ(caps[CAPS_WIDTH], 800);
    EXPECT_EQ(caps[CAPS_HEIGHT], 600);
    EXPECT_EQ(caps[CAPS_FAMILY], OD_MEMORY);
    EXPECT_EQ(caps[CAPS_ITEM_COUNT], 0);  // past the last item
  }
}

TEST_F(Colors, ResolutionsAndCapabilityErrors) {
  HDC dc = VdOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
  LONG r[4];
  ASSERT_TRUE(VdQueryCaps(dc, CAPS_HORIZONTAL_RESOLUTION, 2, r));
  // 96 / 0.0254 = 3779.5, rounded to 3780.
  EXPECT_EQ(r[0], 3780);  // pels per metre: 96 per inch
  EXPECT_EQ(r[1], 3780);
  ASSERT_TRUE(VdQueryCaps(dc, CAPS_HORIZONTAL_FONT_RES, 2, r));
  EXPECT_EQ(r[0], 96);
  EXPECT_FALSE(VdQueryCaps(dc, -1, 1, r));
  EXPECT_FALSE(VdQueryCaps(dc, 0, 1, nullptr));
  VdCloseDC(dc);
  EXPECT_FALSE(VdQueryCaps(dc, 0, 1, r));
  EXPECT_EQ(lastError(), VGERR_INVALID_HDC);
}

TEST_F(Colors, IndexModeAndLogicalColourTables) {
  MemPs m(4, 4);
  struct Case {
    LONG index;
    LONG rgb;
  } defaults[] = {{CLR_WHITE, 0xFFFFFF}, {CLR_BLACK, 0},           {CLR_BACKGROUND, 0xFFFFFF}, {CLR_BLUE, 0x0000FF},
                  {CLR_NEUTRAL, 0},      {CLR_PALEGRAY, 0xCCCCCC}, {CLR_DARKGRAY, 0x808080}};
  for (const Case &c : defaults) EXPECT_EQ(VgQueryRGBColor(m.ps, 0, c.index), c.rgb) << c.index;
  auto pal = realColors(m.ps);
  // Above the named colours the default table follows the device palette; 255 is the last index,
  // so 256 fails.
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 200), static_cast<LONG>(pal[200]));
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 256), VG_ALTERROR);
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, -5), VG_ALTERROR);
  EXPECT_FALSE(VgSetColor(m.ps, 300));
  EXPECT_EQ(VgQueryColor(m.ps), CLR_DEFAULT);  // unchanged
  // Consecutive RGB entries from index 0.
  LONG table[3] = {0x102030, 0x405060, 0x708090};
  ASSERT_TRUE(VgCreateLogColorTable(m.ps, 0, LCOLF_CONSECRGB, 0, 3, table));
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 1), 0x405060);
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 3), 0xFF00FF);  // entries past the table keep their colours
  VgSetColor(m.ps, 2);
  POINTL p{0, 0};
  VgSetPel(m.ps, &p);
  EXPECT_EQ(m.pel(0, 0), 0x708090u);
  // In index mode a pel reads back as a table index, not as the RGB value stored in the bitmap.
  EXPECT_EQ(VgQueryPel(m.ps, &p), 2);
  LONG back[6];
  // Counts are in LONGs, not entries: four of them hold the index and colour pairs for indices 1
  // and 2.
  EXPECT_EQ(VgQueryLogColorTable(m.ps, LCOLOPT_INDEX, 1, 4, back), 4);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[1], 0x405060);
  // Pairs of index and colour.
  LONG pairs[4] = {7, 0x00FF00, 9, 0x0000FE};
  // Without LCOL_RESET the new pairs are laid over the current table, so entry 1 keeps the colour
  // set by the earlier call.
  ASSERT_TRUE(VgCreateLogColorTable(m.ps, 0, LCOLF_INDRGB, 0, 4, pairs));
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 7), 0x00FF00);
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 1), 0x405060);
  // LCOL_RESET starts from the default table again.
  ASSERT_TRUE(VgCreateLogColorTable(m.ps, LCOL_RESET, LCOLF_CONSECRGB, 5, 1, table));
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 1), 0x0000FF);
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 5), 0x102030);
  // 250 + 10 would run to entry 259. The array holds just three values, so the range has to be
  // refused before they are read.
  EXPECT_FALSE(VgCreateLogColorTable(m.ps, 0, LCOLF_CONSECRGB, 250, 10, table));
  EXPECT_FALSE(VgCreateLogColorTable(m.ps, 0, 99, 0, 0, nullptr));
  LONG data[3];
  // The refused calls above leave the format of the last successful one in place; the third value
  // is the highest index.
  ASSERT_TRUE(VgQueryColorData(m.ps, 3, data));
  EXPECT_EQ(data[0], LCOLF_CONSECRGB);
  EXPECT_EQ(data[2], 255);
}

TEST_F(Colors, RgbMode) {
  MemPs m(4, 4);
  ASSERT_TRUE(VgCreateLogColorTable(m.ps, 0, LCOLF_RGB, 0, 0, nullptr));
  EXPECT_TRUE(VgSetColor(m.ps, 0x123456));
  POINTL p{1, 1};
  VgSetPel(m.ps, &p);
  EXPECT_EQ(m.pel(1, 1), 0x123456u);
  EXPECT_EQ(VgQueryPel(m.ps, &p), 0x123456);
  // In RGB mode a colour is its own index, so no nearest match is looked for.
  EXPECT_EQ(VgQueryColorIndex(m.ps, 0, 0xABCDEF), 0xABCDEF);
  EXPECT_TRUE(VgSetColor(m.ps, CLR_BLACK));  // the named negatives still work
  EXPECT_TRUE(VgSetColor(m.ps, SYSCLR_WINDOW));
  // One more than 0xFFFFFF, the largest RGB value.
  EXPECT_FALSE(VgSetColor(m.ps, 0x1000000));
  EXPECT_EQ(VgQueryLogColorTable(m.ps, 0, 0, 1, nullptr), QLCT_RGB);
  ASSERT_TRUE(VgCreateLogColorTable(m.ps, 0, LCOLF_DEFAULT, 0, 0, nullptr));
  // Back in index mode the same number is read as index 1193046, far past 255.
  EXPECT_FALSE(VgSetColor(m.ps, 0x123456));
}

TEST_F(Colors, NearestColourIndex) {
  MemPs m(1, 1);
  EXPECT_EQ(VgQueryColorIndex(m.ps, 0, 0xFFFFFF), CLR_BACKGROUND);  // the first of equal entries
  // One step away from 0xFF0000 in each channel, so the match has to be by distance, not equality.
  EXPECT_EQ(VgQueryColorIndex(m.ps, 0, 0xFE0101), CLR_RED);
  EXPECT_EQ(VgQueryColorIndex(m.ps, 0, 0xCDCDCD), CLR_PALEGRAY);
  EXPECT_EQ(VgQueryNearestColor(m.ps, 0, 0x123456), 0x123456);  // a 24-bit display
  // The presentation space already exists, so this also shows that a new depth applies to it
  // without making another.
  root.conf("screen.bitcount = 4\n");
  EXPECT_EQ(VgQueryNearestColor(m.ps, 0, 0x7F0101), 0x800000);
}

TEST_F(Colors, Palettes) {
  MemPs m(4, 4);
  ULONG entries[3] = {0x111111, 0x222222, 0x333333};
  HPAL pal = VgCreatePalette(0, 0, LCOLF_CONSECRGB, 3, entries);
  ASSERT_NE(pal, 0u);
  EXPECT_EQ(VgSelectPalette(m.ps, pal), 0u);  // no palette before
  EXPECT_EQ(VgQueryPalette(m.ps), pal);
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 2), 0x333333);
  // A palette replaces the table entirely: index 3 is an error here, whereas a three-entry logical
  // table leaves later indices with their old colours.
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 3), VG_ALTERROR);
  VgSetColor(m.ps, 1);
  POINTL p{2, 2};
  VgSetPel(m.ps, &p);
  EXPECT_EQ(m.pel(2, 2), 0x222222u);
  ULONG change = 0x999999;
  // The palette is changed while selected, and the presentation space sees the new colour without
  // selecting it again.
  ASSERT_TRUE(VgSetPaletteEntries(pal, LCOLF_CONSECRGB, 1, 1, &change));
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 1), 0x999999);
  ULONG info[3];
  EXPECT_EQ(VgQueryPaletteInfo(pal, m.ps, 0, 0, 3, info), 3);
  EXPECT_EQ(info[1], 0x999999u);
  // Entries 2 and 3 are asked for, but the palette ends at 2.
  EXPECT_FALSE(VgSetPaletteEntries(pal, LCOLF_CONSECRGB, 2, 2, entries));
  EXPECT_EQ(VgSelectPalette(m.ps, 0x4C7FFFFF), PAL_ERROR);
  EXPECT_EQ(VgSelectPalette(m.ps, 1), PAL_ERROR);  // not a palette: nothing changes
  EXPECT_EQ(VgQueryPalette(m.ps), pal);
  // Deleting a selected palette deselects it.
  EXPECT_TRUE(VgDeletePalette(pal));
  EXPECT_EQ(VgQueryPalette(m.ps), 0u);
  // With the palette gone, index 1 resolves through the default table again, giving blue.
  EXPECT_EQ(VgQueryRGBColor(m.ps, 0, 1), 0x0000FF);
  // A palette needs a list of entries, so the RGB format and an empty list are both refused.
  EXPECT_EQ(VgCreatePalette(0, 0, LCOLF_RGB, 3, entries), 0u);
  EXPECT_EQ(VgCreatePalette(0, 0, LCOLF_CONSECRGB, 0, entries), 0u);
}

TEST_F(Colors, PresentationSpacesAndDeviceContexts) {
  HDC dc = VdOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
  SIZEL s{30, 20};
  HPS a = VgCreatePS(0, dc, &s, PU_PELS | GPIA_ASSOC);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(VgQueryDevice(a), dc);
  SIZEL q{};
  ASSERT_TRUE(VgQueryPS(a, &q));
  EXPECT_EQ(q.cx, 30);
  EXPECT_EQ(q.cy, 20);
  // One presentation space per device context.
  EXPECT_EQ(VgCreatePS(0, dc, &s, PU_PELS | GPIA_ASSOC), 0u);
  EXPECT_EQ(lastError(), VGERR_DC_ALREADY_ASSOCIATED);
  // Without GPIA_ASSOC the occupied device context is no obstacle: the space is created, but stays
  // unassociated.
  HPS b = VgCreatePS(0, dc, &s, PU_PELS);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(VgQueryDevice(b), 0u);
  // The context still belongs to the first space, which must let go through a zero handle before
  // the second can take it.
  EXPECT_FALSE(VgAssociate(b, dc));
  EXPECT_TRUE(VgAssociate(a, 0));
  EXPECT_TRUE(VgAssociate(b, dc));
  EXPECT_FALSE(VgAssociate(b, dc));  // already associated
  // Closing the device context dissociates its presentation space.
  EXPECT_EQ(VdCloseDC(dc), static_cast<HMF>(DEV_OK));
  EXPECT_EQ(VgQueryDevice(b), 0u);
  EXPECT_EQ(VdCloseDC(dc), static_cast<HMF>(DEV_ERROR));
  // Units other than pels, and association without a device context.
  EXPECT_EQ(VgCreatePS(0, 0, &s, 0x000C), 0u);
  EXPECT_EQ(lastError(), VGERR_INVALID_PS_UNITS);
  EXPECT_EQ(VgCreatePS(0, 0, &s, PU_PELS | GPIA_ASSOC), 0u);
  EXPECT_EQ(VdOpenDC(0, 42, "*", 0, nullptr, 0), 0u);
  EXPECT_TRUE(VgDestroyPS(a));
  // Closing the context only detached this space, so it still has to be destroyed, and that works
  // just once.
  EXPECT_TRUE(VgDestroyPS(b));
  EXPECT_FALSE(VgDestroyPS(b));
}
