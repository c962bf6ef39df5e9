// Colour words, colour names and the palette ramps.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "terrion/colours.hpp"
#include "terrion/parse.hpp"

using namespace terrion;

namespace {

// Each word is looked up as written and in lower case. Several words share a code: PINK and
// MAGENTA both give 3.
TEST(ColourWords, EveryWordNamesItsCode) {
  const struct {
    const char *word;
    LONG code;
  } words[] = {
      {"WHITE", -2},    {"BLACK", -1},       {"BLUE", 1},       {"RED", 2},       {"PINK", 3},
      {"MAGENTA", 3},   {"GREEN", 4},        {"CYAN", 5},       {"TURQUOISE", 5}, {"YELLOW", 6},
      {"GRAY", 8},      {"GREY", 8},         {"DARKBLUE", 9},   {"DARKRED", 10},  {"PURPLE", 11},
      {"DARKPINK", 11}, {"DARKMAGENTA", 11}, {"DARKGREEN", 12}, {"DARKCYAN", 13}, {"DARKTURQUOISE", 13},
      {"BROWN", 14},    {"PALEGRAY", 15},    {"PALEGREY", 15},
  };
  for (const auto &w : words) {
    EXPECT_EQ(COLWORD(w.word, kClassBackground), w.code) << w.word;
    std::string lower(w.word);
    // This shift is right only for capital letters, so the words in the table must hold nothing
    // but A to Z.
    for (char &c : lower) c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(COLWORD(lower.c_str(), kClassBackground), w.code) << lower;
  }
  // A word must match in full: GREENS and GRAYISH merely begin with a known word, and DARK and
  // PALE are only the start of one.
  for (const char *bad : {"", "ORANGE", "GREENS", "DARK", "PALE", "GRAYISH"})
    EXPECT_EQ(COLWORD(bad, kClassBackground), kNotSet) << bad;
}

// The same word can pass in one class and give kNotSet in another: brown fails in class 9 and
// gives 14 in class 10, palegrey fails in 15 and gives 15 in 16.
TEST(ColourWords, ClassesLimitWhichColoursASettingAccepts) {
  const struct {
    const char *word;
    int colourClass;
    LONG code;
  } cases[] = {
      {"grey", 9, 8},     {"Black", 8, kNotSet},    {"black", 9, -1},          {"brown", 9, kNotSet},
      {"brown", 10, 14},  {"brown", 15, 14},        {"palegrey", 15, kNotSet}, {"PaleGrey", 16, 15},
      {"white", 0, -2},   {"yellow", 8, 6},         {"darkred", 9, kNotSet},   {"DarkRed", 15, 10},
      {"purple", 15, 11}, {"palegray", 9, kNotSet},
  };
  for (const auto &c : cases) EXPECT_EQ(COLWORD(c.word, c.colourClass), c.code) << c.word << " class " << c.colourClass;
}

// Synonyms share a code, so COLNAME has to settle on one word for each code, and COLWORD must turn
// that word back into the same code.
TEST(ColourNames, EveryCodeHasOneNameThatReadsBack) {
  const LONG codes[] = {-2, -1, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::set<std::string> names;
  for (LONG code : codes) {
    // Starting empty lets the check below catch a code for which COLNAME writes nothing.
    char buffer[16] = "";
    COLNAME(code, buffer);
    ASSERT_NE(buffer[0], '\0') << code;
    EXPECT_EQ(COLWORD(buffer, kClassBackground), code) << buffer;
    names.insert(buffer);
  }
  EXPECT_EQ(names.size(), 16u);
  char name[16];
  COLNAME(kPink, name);
  EXPECT_STREQ(name, "PINK");
  COLNAME(kPurple, name);
  EXPECT_STREQ(name, "PURPLE");
}

TEST(ColourNames, CodesOutsideTheTableWriteNothing) {
  // 0 and 7 are gaps inside the range of codes, while 16 and -3 lie just past its ends. The cast
  // gives the braced list a single element type.
  for (LONG code : {0, 7, 16, -3, 100, static_cast<LONG>(kNotSet)}) {
    char buffer[16] = "unchanged";
    COLNAME(code, buffer);
    EXPECT_STREQ(buffer, "unchanged") << code;
  }
}

// The window system's 16 standard colours as blue, green, red, options.
const PaletteEntry kStandard16[16] = {
    {255, 255, 255, 0}, {255, 0, 0, 0},   {0, 0, 255, 0},   {255, 0, 255, 0},    // white blue red pink
    {0, 255, 0, 0},     {255, 255, 0, 0}, {0, 255, 255, 0}, {0, 0, 0, 0},        // green cyan yellow black
    {128, 128, 128, 0}, {128, 0, 0, 0},   {0, 0, 128, 0},   {128, 0, 128, 0},    // darkgray darkblue darkred purple
    {0, 128, 0, 0},     {128, 128, 0, 0}, {0, 128, 128, 0}, {204, 204, 204, 0},  // darkgreen darkcyan brown palegray
};

// The set drops order and repeats, so callers learn which palette entries a hue table holds but
// not their sequence.
std::set<int> Indexes(const HueTable &t) {
  std::set<int> s;
  for (int k = 0; k < t.count; ++k) s.insert(t.index[k]);
  return s;
}

// Each table holds black, index 7, beside the entries of its own hue; white and both grays go to
// the gray table. The steps leave black out: red has 3 entries and 2 steps, gray 4 and 3.
TEST(Globecol, StandardPaletteGivesTheExpectedHueTables) {
  RampRecord rec;
  ASSERT_EQ(GLOBECOL(rec, kStandard16, 16), 0);
  EXPECT_EQ(rec.colours, 16);
  EXPECT_EQ(Indexes(rec.hues[kHueRed]), (std::set<int>{7, 10, 2}));
  EXPECT_EQ(Indexes(rec.hues[kHueGray]), (std::set<int>{7, 8, 15, 0}));
  EXPECT_EQ(Indexes(rec.hues[kHueGreen]), (std::set<int>{7, 12, 4}));
  EXPECT_EQ(Indexes(rec.hues[kHueBlue]), (std::set<int>{7, 9, 1}));
  EXPECT_EQ(Indexes(rec.hues[kHueMagenta]), (std::set<int>{7, 11, 3}));
  EXPECT_EQ(Indexes(rec.hues[kHueCyan]), (std::set<int>{7, 13, 5}));
  EXPECT_EQ(Indexes(rec.hues[kHueYellow]), (std::set<int>{7, 14, 6}));
  EXPECT_EQ(rec.steps[kHueRed], 2);
  EXPECT_EQ(rec.steps[kHueGray], 3);
}

TEST(Globecol, RampsRunFromBlackToTheBrightestEntryOfTheirHue) {
  RampRecord rec;
  GLOBECOL(rec, kStandard16, 16);
  const struct {
    Hue hue;
    int brightest;
    int middle;  // level 128 is nearest the 128-level entry
  } hues[] = {{kHueRed, 2, 10},    {kHueGreen, 4, 12},   {kHueBlue, 1, 9}, {kHueCyan, 5, 13},
              {kHueYellow, 6, 14}, {kHueMagenta, 3, 11}, {kHueGray, 0, 8}};
  for (const auto &h : hues) {
    EXPECT_EQ(rec.ramp[h.hue][0], 7) << h.hue;
    EXPECT_EQ(rec.ramp[h.hue][127], h.brightest) << h.hue;
    EXPECT_EQ(rec.ramp[h.hue][64], h.middle) << h.hue;
  }
  // Levels along a ramp never fall.
  BYTE level[256];
  // Filling 16 levels is enough, because the ramps hold indexes into this 16-entry palette.
  BuildLevelTable(level, kStandard16, 16);
  // Equal neighbours are allowed, since a ramp has far more positions than its hue has entries.
  for (int h = 0; h < kHueCount; ++h)
    for (int i = 1; i < kRampSize; ++i) EXPECT_LE(level[rec.ramp[h][i - 1]], level[rec.ramp[h][i]]) << h << " " << i;
}

TEST(Globecol, PureColoursAreIndexedByTheirFullComponents) {
  RampRecord rec;
  GLOBECOL(rec, kStandard16, 16);
  // k = 4 * red + 2 * green + blue
  const int expected[8] = {7, 1, 4, 5, 2, 3, 6, 0};
  // For example, k = 5 is red plus blue and gives entry 3, pink. Half-level entries such as 10 do
  // not appear.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(rec.pure[k], expected[k]) << k;
}

// The two kinds of table treat a repeated black in opposite ways: the hue tables keep the first,
// index 7, while the pure table takes the last, index 16.
TEST(Globecol, ASecondBlackEntersNoTable) {
  std::vector<PaletteEntry> pal(kStandard16, kStandard16 + 16);
  pal.push_back({0, 0, 0, 0});  // index 16: black again
  RampRecord rec;
  GLOBECOL(rec, pal.data(), static_cast<int>(pal.size()));
  for (int h = 0; h < kHueCount; ++h) {
    EXPECT_EQ(Indexes(rec.hues[h]).count(16), 0u) << h;
    EXPECT_EQ(Indexes(rec.hues[h]).count(7), 1u) << h;
  }
  EXPECT_EQ(rec.pure[0], 16);  // a later pure entry overwrites an earlier one
}

TEST(Globecol, AtMost256EntriesAreUsed) {
  std::vector<PaletteEntry> pal(300);
  // Entries 256 to 299 repeat levels 0 to 43. Their indexes would not fit in a BYTE, the element
  // type of a ramp.
  for (int i = 0; i < 300; ++i) {
    BYTE v = static_cast<BYTE>(i % 256);
    pal[i] = {v, v, v, 0};
  }
  RampRecord rec;
  GLOBECOL(rec, pal.data(), 300);
  EXPECT_EQ(rec.colours, 256);
  EXPECT_EQ(rec.hues[kHueGray].count, 256);
  EXPECT_EQ(rec.ramp[kHueGray][127], 255);
}

TEST(Rampnear, NearestLevelAndTheEarlierEntryOnATie) {
  // With levels 0, 100 and 200, a target of 49 is 49 from the first and 51 from the second, so it
  // gives 7. A target of 150 is 50 from both later levels, so the earlier one, index 3, wins.
  HueTable t;
  t.count = 3;
  t.level[0] = 0, t.index[0] = 7;
  t.level[1] = 100, t.index[1] = 3;
  t.level[2] = 200, t.index[2] = 9;
  EXPECT_EQ(RAMPNEAR(0, t), 7);
  EXPECT_EQ(RAMPNEAR(49, t), 7);
  EXPECT_EQ(RAMPNEAR(50, t), 7);  // tie: the earlier wins
  EXPECT_EQ(RAMPNEAR(51, t), 3);
  EXPECT_EQ(RAMPNEAR(150, t), 3);
  EXPECT_EQ(RAMPNEAR(255, t), 9);
  // A table without entries gives index 0.
  EXPECT_EQ(RAMPNEAR(128, HueTable{}), 0);
}

TEST(Getramp, CopiesTheRampOfALandOrWaterColour) {
  RampRecord rec;
  GLOBECOL(rec, kStandard16, 16);
  BYTE ramp[kRampSize];
  int steps = -1;
  const struct {
    LONG code;
    Hue hue;
  } cases[] = {{kBlue, kHueBlue}, {kRed, kHueRed},       {kPink, kHueMagenta}, {kGreen, kHueGreen},
               {kCyan, kHueCyan}, {kYellow, kHueYellow}, {kGray, kHueGray},    {kWhite, kHueGray}};
  for (const auto &c : cases) {
    ASSERT_TRUE(GETRAMP(ramp, &steps, rec, c.code)) << c.code;
    EXPECT_EQ(std::memcmp(ramp, rec.ramp[c.hue], kRampSize), 0) << c.code;
    EXPECT_EQ(steps, rec.steps[c.hue]) << c.code;
  }
  // Black has no hue to climb through: the whole ramp is black's own index, 7, and there is one
  // step.
  ASSERT_TRUE(GETRAMP(ramp, &steps, rec, kBlack));
  EXPECT_EQ(steps, 1);
  for (BYTE b : ramp) EXPECT_EQ(b, 7);

  // These marker values show that a refused code leaves both the ramp and the step count as they
  // were.
  std::memset(ramp, 0xAB, sizeof ramp);
  steps = 42;
  for (LONG code : {LONG{kDarkRed}, LONG{kPaleGray}, LONG{kBrown}, LONG{7}}) {
    EXPECT_FALSE(GETRAMP(ramp, &steps, rec, code)) << code;
    EXPECT_EQ(ramp[0], 0xAB);
    EXPECT_EQ(steps, 42);
  }
}

TEST(LevelTable, TakesTheLargestComponent) {
  const PaletteEntry pal[3] = {{10, 20, 30, 0}, {200, 5, 5, 0}, {0, 90, 0, 0}};
  BYTE level[3];
  BuildLevelTable(level, pal, 3);
  EXPECT_EQ(level[0], 30);
  EXPECT_EQ(level[1], 200);
  EXPECT_EQ(level[2], 90);
}

}  // namespace
