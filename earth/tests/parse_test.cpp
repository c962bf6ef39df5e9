// Word and number parsers of the command language.
#include <gtest/gtest.h>

#include <string>

#include "terrion/parse.hpp"

using namespace terrion;

namespace {

// NextWord takes the word off the front of the text it is given, so a call goes on where the one
// before stopped. Of the three blanks after "set" one goes with the word and two stay for the next
// call to skip.
TEST(NextWord, TakesWordsAndOneFollowingBlank) {
  std::string text = "  set   gridlon 30";
  EXPECT_EQ(NextWord(text), "set");
  EXPECT_EQ(text, "  gridlon 30");  // only one blank goes with the word
  EXPECT_EQ(NextWord(text), "gridlon");
  EXPECT_EQ(NextWord(text), "30");
  EXPECT_EQ(text, "");
  EXPECT_EQ(NextWord(text), "");
  EXPECT_EQ(text, "");
}

// A cut word loses nothing: the 10 letters left after the first 50 stay in the text and come back
// as the next word.
TEST(NextWord, SplitsAWordLongerThanFiftyCharacters) {
  std::string text = std::string(60, 'a') + " b";
  EXPECT_EQ(NextWord(text), std::string(50, 'a'));
  EXPECT_EQ(NextWord(text), std::string(10, 'a'));
  EXPECT_EQ(NextWord(text), "b");
}

TEST(NextWord, BlanksOnlyGiveAnEmptyWord) {
  std::string text = "    ";
  EXPECT_EQ(NextWord(text), "");
}

// The lengths must agree, so GRID is not taken as a short form of GRIDLON.
TEST(SameWord, IgnoresCaseButNotLength) {
  EXPECT_TRUE(SameWord("GridLon", "GRIDLON"));
  EXPECT_TRUE(SameWord("", ""));
  EXPECT_FALSE(SameWord("GRID", "GRIDLON"));
  EXPECT_FALSE(SameWord("a1", "A2"));
}

// The expected value is in the unit of the parser under test: whole numbers, thousandths or
// seconds, with kNotSet for a refused text.
struct IntCase {
  const char *text;
  LONG value;
};

// The sign does not count as a digit. Ten digits are refused for their count, not their size:
// 1234567890 would still fit a LONG.
TEST(ParseInteger, SignAndUpToNineDigits) {
  const IntCase cases[] = {
      // clang-format off
      {"0", 0},           {"+5", 5},          {"-123456789", -123456789}, {"999999999", 999999999},
      {"1234567890", kNotSet}, {"", kNotSet}, {"-", kNotSet},            {"+", kNotSet},
      {"12a", kNotSet},   {" 1", kNotSet},    {"1 ", kNotSet},           {"--1", kNotSet},
      // clang-format on
      {"1.0", kNotSet},
  };
  for (const auto &c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
}

// One digit on either side of the point is enough, but a point alone is not. The sign has to
// survive a whole part of zero: "-0.25" gives -250.
TEST(ParseDecimal, ThousandthsWithUpToSixDigitsAndThreeDecimals) {
  const IntCase cases[] = {
      {"12.5", 12500},  {"-0.25", -250},      {"45", 45000},         {"12.", 12000},
      {".5", 500},      {"+3.001", 3001},     {"123456", 123456000}, {"-123456.999", -123456999},
      {"0", 0},         {"1234567", kNotSet}, {"1.2345", kNotSet},   {"1.2.3", kNotSet},
      {"", kNotSet},    {".", kNotSet},       {"-", kNotSet},        {"-.", kNotSet},
      {"1e3", kNotSet}, {"1,5", kNotSet},
  };
  for (const auto &c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

// The sign covers the whole time, and the one-day limit applies to the total: 24:00 passes as
// 86400, 24:00:01 does not. Minutes and seconds have their own limit too, so 0:60 is refused
// although it would be just an hour.
TEST(ParseTime, HoursMinutesSecondsUpToOneDay) {
  const IntCase cases[] = {
      {"-5:00", -18000},  {"+1:00", 3600},   {"-7", -25200},      {"1:30:15", 5415},    {"1:05", 3900},
      {"0", 0},           {"24", 86400},     {"24:00", 86400},    {"23:59:59", 86399},  {"24:00:01", kNotSet},
      {"25", kNotSet},    {"0:60", kNotSet}, {"0:0:60", kNotSet}, {"1:2:3:4", kNotSet}, {"123", kNotSet},
      {"5:", kNotSet},    {":5", kNotSet},   {"", kNotSet},       {"-", kNotSet},       {"1:234", kNotSet},
      {"1 :00", kNotSet}, {"1.5", kNotSet},
  };
  for (const auto &c : cases) EXPECT_EQ(ParseTime(c.text), c.value) << '"' << c.text << '"';
}

// The limit sets the largest angle, in thousandths of a degree, and also which compass letters are
// accepted.
struct AngleCase {
  const char *text;
  LONG limit;
  LONG value;
};

// Minutes and seconds become thousandths of a degree: in 12o30'15"W the minutes give 500 and the
// seconds 4 (15/3600 is 0.00417), and W makes the sum 12504 negative.
TEST(ParseAngle, DecimalAndSexagesimalFormsWithCompassLetters) {
  const std::string deg = std::string("45") + kDegreeSign;
  const AngleCase cases[] = {
      {"45.5N", kLatitudeLimit, 45500},
      {"45o30'N", kLatitudeLimit, 45500},
      {"12o30'15\"W", kLongitudeLimit, -12504},
      {"12O30'15\"e", kLongitudeLimit, 12504},
      {"90S", kLatitudeLimit, -90000},
      {"0.5s", kLatitudeLimit, -500},
      {"180W", kLongitudeLimit, -180000},
      {"-45.5", kLatitudeLimit, -45500},
      {"+45", kLatitudeLimit, 45000},
      {"51.5n", kLatitudeLimit, 51500},
      {"0.1w", kLongitudeLimit, -100},
      {"10.05", kLatitudeLimit, 10050},
      {"45o", kLatitudeLimit, 45000},
      {"45o30", kLatitudeLimit, 45500},
      {"0o0'36\"", kLatitudeLimit, 10},
      {"18", 18000, 18000},
      {"6.5", 18000, 6500},
  };
  for (const auto &c : cases) EXPECT_EQ(ParseAngle(c.text, c.limit), c.value) << '"' << c.text << '"';
  EXPECT_EQ(ParseAngle(deg, kLatitudeLimit), 45000);
  EXPECT_EQ(ParseAngle(deg + "30'N", kLatitudeLimit), 45500);
}

TEST(ParseAngle, RefusesWhatIsNotAnAngleOrBeyondTheLimit) {
  const AngleCase cases[] = {
      {"91", kLatitudeLimit, kNotSet},  // beyond 90 degrees
      {"90.001N", kLatitudeLimit, kNotSet},
      {"180.001", kLongitudeLimit, kNotSet},
      {"12W", kLatitudeLimit, kNotSet},  // W is a longitude's letter
      {"12N", kLongitudeLimit, kNotSet},
      {"6N", 18000, kNotSet},  // a positive limit allows no letters
      {"19", 18000, kNotSet},
      {"5", -5, kNotSet},                // a limit that is neither kind
      {"N45", kLatitudeLimit, kNotSet},  // the letter only at the end
      {"45N5", kLatitudeLimit, kNotSet},
      {".5", kLatitudeLimit, kNotSet},  // degrees first
      {"-", kLatitudeLimit, kNotSet},
      {"", kLatitudeLimit, kNotSet},
      {"N", kLatitudeLimit, kNotSet},
      {"45.", kLatitudeLimit, kNotSet},         // a point needs decimals
      {"12.5555", kLatitudeLimit, kNotSet},     // at most three decimals
      {"45o60'", kLatitudeLimit, kNotSet},      // minutes at most 59
      {"45o30'60\"", kLatitudeLimit, kNotSet},  // seconds at most 59
      {"45x", kLatitudeLimit, kNotSet},
      {"45o30'15\"x", kLatitudeLimit, kNotSet},
  };
  for (const auto &c : cases) EXPECT_EQ(ParseAngle(c.text, c.limit), c.value) << '"' << c.text << '"';
  // Without a point the degrees take at most three digits and the rest is minutes.
  EXPECT_EQ(ParseAngle("1234", kLongitudeLimit), 123066);
}

// Small negative values need both the sign and the padding zeros: -1 is "-0.001". The last case is
// the smallest LONG, whose positive counterpart does not fit a LONG.
TEST(FormatThousandths, DropsTrailingZerosAndThePoint) {
  const struct {
    LONG value;
    const char *text;
  } cases[] = {
      // clang-format off
      {12500, "12.5"}, {-250, "-0.25"}, {45000, "45"},   {0, "0"},          {-1, "-0.001"},
      {1000, "1"},     {-90000, "-90"}, {100, "0.1"},    {123456789, "123456.789"},
      // clang-format on
      {static_cast<LONG>(0x80000000u), "-2147483.648"},
  };
  for (const auto &c : cases) EXPECT_EQ(FormatThousandths(c.value), c.text) << c.value;
  char buffer[16];
  EXPECT_STREQ(FormatThousandths(buffer, -12500), "-12.5");
}

// This holds while the whole part has at most six digits, since ParseDecimal refuses more; the
// values here stay within the range of angles.
TEST(FormatThousandths, RoundTripsThroughParseDecimal) {
  for (LONG v : {0, 1, -1, 10, 999, -1000, 12345, -89999, 179999, 180000})
    EXPECT_EQ(ParseDecimal(FormatThousandths(v)), v) << v;
}

// The result tells whether the name was changed; a refused name is left as it was. The limit of
// 250 counts the whole name with its point and extension, so 247 characters would end at 251.
TEST(AddExtension, AddsOnlyWithoutAPointAndWithinTheLimit) {
  std::string name = "tour";
  EXPECT_TRUE(AddExtension(name, "trn"));
  EXPECT_EQ(name, "tour.trn");

  name = "tour.rex";
  EXPECT_FALSE(AddExtension(name, "trn"));
  EXPECT_EQ(name, "tour.rex");

  name = "C:\\MACROS\\TOUR";
  EXPECT_TRUE(AddExtension(name, "trn"));
  EXPECT_EQ(name, "C:\\MACROS\\TOUR.trn");

  name = std::string(246, 'm');  // 246 + ".trn" = 250: fits
  EXPECT_TRUE(AddExtension(name, "trn"));
  EXPECT_EQ(name.size(), 250u);

  name = std::string(247, 'm');
  EXPECT_FALSE(AddExtension(name, "trn"));
  EXPECT_EQ(name, std::string(247, 'm'));
}

}  // namespace
