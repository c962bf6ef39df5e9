// The settings string, its older form, positions, the time-zone entry and the base point.
#include <gtest/gtest.h>

#include <cstring>

#include "terrion/settings.hpp"

using namespace terrion;

namespace {

// The fields in order: view latitude, view longitude, a reserved number, three switches
// (mouseButton2, desktop, idleDraw), nine grid switches, four lighting switches, refresh,
// background colour, grid colour, twilight, land colour, water colour. The grid switches run
// lat10, lat15, lat30, lon10, lon15, lon30, gridPolar, gridTropic, lat90, so 001001110 means both
// 30-degree sets plus the polar and tropic circles.
const char *const kDefaults = "0 0 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE";

TEST(SettingsString, DefaultsReadAsThePartsOfTheString) { EXPECT_EQ(FormatSettings(Settings{}), kDefaults); }

TEST(SettingsString, ReadingTheDefaultsBackChangesNothing) {
  Settings s;
  ApplySettings(s, kDefaults);
  EXPECT_EQ(s, Settings{});
}

// Angles are held in thousandths of a degree and written without trailing zeros: 12500 gives 12.5,
// and -250 gives -0.25, keeping its sign although the whole part is zero.
TEST(SettingsString, ViewAndTwilightAreWrittenAsShortDecimals) {
  const struct {
    LONG lat, lon, twilight;
    const char *text;
  } cases[] = {
      {12500, -250, 6000, "12.5 -0.25 +0 101 001001110 0000 300 GRAY DARKRED 6 GREEN BLUE"},
      {45000, 180000, 18000, "45 180 +0 101 001001110 0000 300 GRAY DARKRED 18 GREEN BLUE"},
      {-90000, -1, 500, "-90 -0.001 +0 101 001001110 0000 300 GRAY DARKRED 0.5 GREEN BLUE"},
  };
  for (const auto &c : cases) {
    Settings s;
    s.viewLat = c.lat;
    s.viewLon = c.lon;
    s.twilight = c.twilight;
    EXPECT_EQ(FormatSettings(s), c.text);
  }
}

TEST(SettingsString, EveryFieldSurvivesARoundTrip) {
  Settings s;
  s.viewLat = -33900;
  s.viewLon = 151200;
  s.mouseButton2 = false;
  s.desktop = true;
  s.idleDraw = false;
  // These switches come out as 110 011 01 1: the parallels, the meridians, the two circles, and
  // lat90 last rather than beside the other parallels.
  s.lat10 = true, s.lat15 = true, s.lat30 = false, s.lat90 = true;
  s.lon10 = false, s.lon15 = true, s.lon30 = true;
  s.gridPolar = false;
  s.gridTropic = true;
  s.sunlight = true, s.shading = true, s.space = true, s.starlight = true;
  s.refresh = 86400;
  s.backColour = kPaleGray;
  s.gridColour = kBrown;
  s.twilight = -12345;
  s.landColour = kBlack;
  s.waterColour = kCyan;
  const std::string text = FormatSettings(s);
  EXPECT_EQ(text, "-33.9 151.2 +0 010 110011011 1111 86400 PALEGRAY BROWN -12.345 BLACK CYAN");
  Settings back;
  ApplySettings(back, text);
  EXPECT_EQ(back, s);
}

// The third field is parsed like an angle (-75.5 becomes -75500), but its value is lost on
// writing, so a read and write does not preserve it. The fields after it are absent here and keep
// their defaults.
TEST(SettingsString, ReservedFieldIsKeptButWrittenAsPlusZero) {
  Settings s;
  ApplySettings(s, "0 0 -75.5");
  EXPECT_EQ(s.reserved, -75500);
  EXPECT_EQ(FormatSettings(s), kDefaults);
}

TEST(SettingsString, OlderFormIsRead) {
  Settings s;
  // A six-character grid field means lat10, lat30, lon10, lon30, polar, tropic. In 101110 both
  // meridian digits are set, so lon10 wins and lon30 goes off. The single 1 sets only
  // mouseButton2, 50 and R50 are percentage colours, and the land and water colours stay as they
  // were.
  ApplySettings(s, "0 0 0 1 101110 1010 600 50 R50 10");
  Settings expected;
  expected.mouseButton2 = true;
  expected.lat10 = true, expected.lat30 = false;  // 30 turned off by 10
  expected.lon10 = true, expected.lon30 = false;
  expected.gridPolar = true;
  expected.gridTropic = false;
  expected.sunlight = true;
  expected.space = true;
  expected.refresh = 600;
  expected.backColour = kGray;
  expected.gridColour = kDarkRed;
  expected.twilight = 10000;
  EXPECT_EQ(s, expected);
  // Parallels: 10 and 30 degrees both set; the 10-degree lines win.
  Settings both;
  ApplySettings(both, "0 0 0 101 110000");
  EXPECT_TRUE(both.lat10);
  EXPECT_FALSE(both.lat30);
  EXPECT_FALSE(both.lon10);
  EXPECT_FALSE(both.lon30);
}

TEST(SettingsString, OlderGridFormKeepsThe15And90DegreeSwitches) {
  Settings s;
  s.lat15 = true;
  s.lat90 = true;
  s.lon15 = true;
  // The six-character field has no digit for the 15-degree sets or lat90, so they must keep the
  // values set above.
  ApplySettings(s, "0 0 0 1 010100");
  EXPECT_TRUE(s.lat15);
  EXPECT_TRUE(s.lat90);
  EXPECT_TRUE(s.lon15);
  EXPECT_FALSE(s.lat10);
  EXPECT_TRUE(s.lat30);
  EXPECT_FALSE(s.lon10);
  EXPECT_TRUE(s.lon30);
}

struct FieldCase {
  const char *field;
  bool sunlight, shading, space, starlight;
};

// The digits are sunlight, shading, space, starlight. Each of the last two pulls in what it
// depends on, so 0001 ends with three switches on; shading stands apart and follows its own digit
// alone.
TEST(SettingsString, LightingFieldKeepsTheSwitchesConsistent) {
  const FieldCase cases[] = {
      {"0001", true, false, true, true},   // starlight forces space and sunlight
      {"0010", true, false, true, false},  // space forces sunlight
      {"10", true, false, false, false},   // missing space and starlight are off
      {"01", false, true, false, false},  {"110", true, true, false, false}, {"1111", true, true, true, true},
  };
  for (const auto &c : cases) {
    Settings s;
    s.starlight = s.space = s.sunlight = true;  // all on before: the field decides
    ApplySettings(s, std::string("0 0 0 101 001001110 ") + c.field);
    EXPECT_EQ(s.sunlight, c.sunlight) << c.field;
    EXPECT_EQ(s.shading, c.shading) << c.field;
    EXPECT_EQ(s.space, c.space) << c.field;
    EXPECT_EQ(s.starlight, c.starlight) << c.field;
  }
  // One character or five are not a lighting field.
  for (const char *field : {"1", "11111"}) {
    Settings s;
    // Two to four characters are accepted. Any other length leaves all four switches at their
    // previous values, which are the defaults here.
    ApplySettings(s, std::string("0 0 0 101 001001110 ") + field);
    EXPECT_FALSE(s.sunlight) << field;
    EXPECT_FALSE(s.shading) << field;
  }
}

// The fourth field may have one to three characters, and the grid field six, eight or nine. A
// field of another length is skipped whole, not read as far as it goes.
TEST(SettingsString, SwitchFieldsOfTheWrongLengthChangeNothing) {
  const char *texts[] = {
      "0 0 0 0000 001001110",  // field 4 of four characters
      "0 0 0 101 0010011",     // field 5 of seven characters
      "0 0 0 101 00100",       // five characters
  };
  for (const char *t : texts) {
    Settings s;
    ApplySettings(s, t);
    EXPECT_EQ(s, Settings{}) << t;
  }
  Settings s;
  // A missing ninth grid digit switches lat90 off, whereas digits missing from the fourth field
  // leave their switches alone.
  ApplySettings(s, "0 0 0 0 00100111");  // eight characters: the ninth switch is off
  EXPECT_FALSE(s.mouseButton2);
  EXPECT_FALSE(s.lat90);
  EXPECT_TRUE(s.gridTropic);
  EXPECT_TRUE(s.lat30);
  // Applied on top of the previous result, so mouseButton2 and lat90 are seen to change from off
  // to on.
  ApplySettings(s, "0 0 0 11 000000001");
  EXPECT_TRUE(s.mouseButton2);
  EXPECT_TRUE(s.desktop);
  EXPECT_TRUE(s.idleDraw);  // not present: unchanged
  EXPECT_TRUE(s.lat90);
  EXPECT_FALSE(s.lat30);
}

TEST(SettingsString, FieldsOutOfRangeLeaveTheirSettingAndTheOthersAreStillRead) {
  Settings s;
  // A rejected field still uses up its position, so later ones stay aligned. Each colour field has
  // its own list: PALEGRAY is a background colour but not a grid colour, and BROWN is a grid
  // colour but not a land colour.
  ApplySettings(s, "91 -181 181 101 001001110 0000 86401 ORANGE PALEGRAY 90.001 BROWN DARKBLUE");
  EXPECT_EQ(s, Settings{});
  // The limits themselves are valid: -90 is taken as twilight, while the refresh of -1 leaves 300
  // in place.
  ApplySettings(s, "x 10 0 101 001001110 0000 -1 WHITE RED -90 RED WHITE");
  Settings expected;
  expected.viewLon = 10000;
  expected.backColour = kWhite;
  expected.gridColour = kRed;
  expected.twilight = -90000;
  expected.landColour = kRed;
  expected.waterColour = kWhite;
  EXPECT_EQ(s, expected);
}

TEST(SettingsString, NoDelayRefreshIsKeptAsOneSecond) {
  Settings s;
  ApplySettings(s, "0 0 0 101 001001110 0000 0");
  EXPECT_EQ(s.refresh, 1);
}

// Percentages below 10 give black, below 70 gray, below 90 pale gray, and up to 100 white. For 101
// and -1 the gray is the untouched default, not a band. Names match in either case and with either
// spelling of gray.
TEST(SettingsString, OlderBackgroundPercentages) {
  const struct {
    const char *field;
    LONG colour;
  } cases[] = {{"0", kBlack},     {"9", kBlack},     {"10", kGray},           {"69", kGray},
               {"70", kPaleGray}, {"89", kPaleGray}, {"90", kWhite},          {"100", kWhite},
               {"101", kGray},    {"black", kBlack}, {"palegrey", kPaleGray}, {"-1", kGray}};
  for (const auto &c : cases) {
    Settings s;
    ApplySettings(s, std::string("0 0 0 101 001001110 0000 300 ") + c.field);
    EXPECT_EQ(s.backColour, c.colour) << c.field;
  }
}

// A letter takes only 100 (bright) or 50 (dark), in either case; dark yellow is brown, and M gives
// pink or purple. Rejected entries such as R75 and X50 show the default dark red.
TEST(SettingsString, OlderGridColours) {
  const struct {
    const char *field;
    LONG colour;
  } cases[] = {{"R100", kRed},     {"r50", kDarkRed}, {"C100", kCyan},        {"C50", kDarkCyan}, {"Y100", kYellow},
               {"Y50", kBrown},    {"M100", kPink},   {"m50", kPurple},       {"R75", kDarkRed},  {"X50", kDarkRed},
               {"R101", kDarkRed}, {"pink", kPink},   {"PALEGRAY", kDarkRed}, {"B", kDarkRed}};
  for (const auto &c : cases) {
    Settings s;
    ApplySettings(s, std::string("0 0 0 101 001001110 0000 300 GRAY ") + c.field);
    EXPECT_EQ(s.gridColour, c.colour) << c.field;
  }
}

TEST(SettingsString, EmptyTextChangesNothing) {
  Settings s;
  // A value other than the default, so that a reset to defaults would be noticed.
  s.viewLat = 5;
  ApplySettings(s, "");
  ApplySettings(s, "   ");
  Settings expected;
  expected.viewLat = 5;
  EXPECT_EQ(s, expected);
}

TEST(SettingsString, ProcessSettingsAreFormattedIntoABuffer) {
  // The overloads without a Settings argument work on the process-wide settings, which are put
  // back at the end so that other tests start from the defaults.
  CurrentSettings() = Settings{};
  ApplySettings("10 20");
  char buffer[200];
  FormatSettings(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "10 20 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE");
  // Eight bytes hold seven characters and the terminating zero, so the text is cut after the plus
  // sign.
  char small[8];
  FormatSettings(small, sizeof small);
  EXPECT_STREQ(small, "10 20 +");
  CurrentSettings() = Settings{};
}

TEST(Position, TakesEightIntegersBelow32000) {
  LONG pos[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Values must lie strictly between -32000 and 32000. A bad entry keeps the old number in its
  // slot without shifting the rest: 40000 leaves the 3, and the missing eighth entry leaves the 8.
  ParsePosition("10 20 40000 -31999 a 32000 -32000", pos);
  const LONG expected[8] = {10, 20, 3, -31999, 5, 6, 7, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pos[i], expected[i]) << i;
  ParsePosition("", pos);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pos[i], expected[i]) << i;
  ParsePosition("0 0 0 0 0 0 0 0 99", pos);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pos[i], 0) << i;
}

TEST(Position, FormatsEightIntegersThatReadBack) {
  const LONG pos[8] = {100, 200, 640, 480, 8, 8, -5, 31999};
  const std::string text = FormatPosition(pos);
  EXPECT_EQ(text, "100 200 640 480 8 8 -5 31999");
  LONG back[8] = {};
  ParsePosition(text, back);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(back[i], pos[i]) << i;
}

// Minutes are optional but must stay below 60, and the abbreviation needs three or four
// characters. Results are in seconds: +5:30 is 5 * 3600 + 30 * 60 = 19800.
TEST(TimeZoneEntry, ReadsOffsetDaylightAndAbbreviation) {
  const struct {
    const char *text;
    bool ok;
    LONG gmt, day;
    const char *abbrev;
  } cases[] = {
      {"-5:00 +1:00 EDT", true, -18000, 3600, "EDT"},
      {"-5:00 +0:00 EST", true, -18000, 0, "EST"},
      {"1 0:30 CEST", true, 3600, 1800, "CEST"},
      {"+5:30 0 IST", true, 19800, 0, "IST"},
      {"-5:00 +1:00 EASTERN", false, 0, 0, ""},  // abbreviation too long
      {"-5:00 +1:00 ES", false, 0, 0, ""},
      {"-5:00 +1:00", false, 0, 0, ""},
      {"x +1:00 EST", false, 0, 0, ""},
      {"-5:00 1:60 EST", false, 0, 0, ""},
      {"", false, 0, 0, ""},
  };
  for (const auto &c : cases) {
    TimeZone z;
    ASSERT_EQ(ParseTimeZone(c.text, z), c.ok) << c.text;
    if (!c.ok) {
      // A failed parse leaves the offset marked as not set, even when the offset part itself was
      // readable.
      EXPECT_EQ(z.gmtOffset, kNotSet) << c.text;
      continue;
    }
    EXPECT_EQ(z.gmtOffset, c.gmt) << c.text;
    EXPECT_EQ(z.dayOffset, c.day) << c.text;
    EXPECT_EQ(z.abbrev, c.abbrev) << c.text;
  }
}

TEST(TimeZoneEntry, WritesTheOffsetAsTypedAndTheDaylightAsHoursAndMinutes) {
  EXPECT_EQ(FormatTimeZone("-5:00", 60, "EDT"), "-5:00 +1:00 EDT");
  EXPECT_EQ(FormatTimeZone("-5:00", 0, "EST"), "-5:00 +0:00 EST");
  // The daylight argument is in minutes, so 90 becomes +1:30, while the offset text is copied
  // unchanged and -7 gains no minutes.
  EXPECT_EQ(FormatTimeZone("-7", 90, "???"), "-7 +1:30 ???");
  EXPECT_EQ(FormatTimeZone("+1:00", 120, "CEST"), "+1:00 +2:00 CEST");
  TimeZone z;
  ASSERT_TRUE(ParseTimeZone(FormatTimeZone("-7", 90, "MDT"), z));
  EXPECT_EQ(z.gmtOffset, -25200);
  EXPECT_EQ(z.dayOffset, 5400);
}

TEST(FixedPoint, TwoDecimalsWithinLatitudeAndLongitude) {
  LONG lat = 1, lon = 2;
  EXPECT_TRUE(ParseFixed("51.5 -0.1", lat, lon));
  EXPECT_EQ(lat, 51500);
  EXPECT_EQ(lon, -100);
  // Both numbers must be valid before either is stored: in "0 180.001" the latitude is fine, yet
  // lat keeps its 1.
  for (const char *bad : {"91 0", "0 180.001", "51.5", "", "a b"}) {
    lat = 1, lon = 2;
    EXPECT_FALSE(ParseFixed(bad, lat, lon)) << bad;
    EXPECT_EQ(lat, 1);
    EXPECT_EQ(lon, 2);
  }
}

TEST(Lighting, RulesFollowFromTheStrongestSwitch) {
  Settings s;
  s.starlight = true;
  ApplyLightingRules(s);
  EXPECT_TRUE(s.space && s.sunlight);
  Settings t;
  t.space = true;
  t.starlight = false;
  // The rule works in one direction only: space needs sunlight, but does not switch starlight on.
  ApplyLightingRules(t);
  EXPECT_TRUE(t.sunlight);
  EXPECT_FALSE(t.starlight);
}

TEST(Lighting, TimeOffsetIsGmtPlusDaylightLessUserOffset) {
  Settings s;
  s.gmtOffset = -18000;
  s.dayOffset = 3600;
  s.userOffset = 600;
  EXPECT_EQ(s.TimeOffset(), -15000);
  // An unset daylight offset counts as zero instead of entering the sum: -18000 - 600 = -18600.
  s.dayOffset = kNotSet;
  EXPECT_EQ(s.TimeOffset(), -18600);
}

}  // namespace
