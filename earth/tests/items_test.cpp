// QUERY and EXTRACT answers for the settings items.
#include <gtest/gtest.h>

#include "terrion/geo.hpp"
#include "terrion/items.hpp"
#include "terrion/parse.hpp"
#include "terrion/settings.hpp"
#include "tvxtest.hpp"

using namespace terrion;

namespace {

// Each test gets a new Items object, so context_ and root_ start afresh, but CurrentSettings() and
// Geometry() outlive it and have to be put back by hand.
class Items : public ::testing::Test {
 protected:
  // Both are reset before every test, since DefaultsAnswerAsTheSettingsStand relies on untouched
  // values, such as the diameter of 0 that another test here sets to 399.
  void SetUp() override {
    CurrentSettings() = Settings{};
    Geometry() = GlobeGeometry{};
  }
  void TearDown() override { CurrentSettings() = Settings{}; }
  // Turns an item that QueryItem does not know into "<unknown>", which keeps it apart from a known
  // item whose answer is empty, as "font" is by default.
  std::string Q(const char *item) {
    auto v = QueryItem(item, context_);
    return v ? *v : "<unknown>";
  }
  ItemContext context_;
  tvxtest::EmulatedRoot root_;
};

// The mixed-case names show that lookup ignores case, and "viewlatx" that a known name with extra
// letters is not accepted. Both spellings of the colour items must give the same answer.
TEST_F(Items, DefaultsAnswerAsTheSettingsStand) {
  const struct {
    const char *item;
    const char *value;
  } cases[] = {
      // clang-format off
      {"viewlat", "0"},        {"VIEWLON", "0"},       {"gridlon", "30"},       {"GridLat", "30"},
      {"sunlight", "OFF"},     {"space", "OFF"},       {"starlight", "OFF"},    {"shading", "OFF"},
      {"gridpolar", "ON"},     {"gridtropic", "ON"},   {"desktop", "OFF"},      {"markers", "ON"},
      {"labels", "ON"},        {"clocks", "ON"},       {"clockcivil", "OFF"},   {"clockday", "ON"},
      {"diag", "OFF"},         {"diagmsg", "OFF"},     {"test", "OFF"},         {"errorbox", "ON"},
      {"showdraw", "ON"},      {"idledraw", "ON"},     {"active", "OFF"},       {"marker", "+"},
      {"refresh", "300"},      {"useroffset", "0"},    {"gmtoffset", "UNKNOWN"}, {"dayoffset", "UNKNOWN"},
      {"title", "Terrion"},    {"zoneabbrev", "???"},  {"font", ""},            {"margin", "0"},
      {"twilight", "0"},       {"sunlat", "UNKNOWN"},  {"sunlon", "UNKNOWN"},   {"version", "2.02"},
      {"versionb", "32"},      {"marks", "0"},         {"clockmarks", "0"},     {"fonts", "0"},
      {"diameter", "0"},       {"gridcolor", "DARKRED"}, {"gridcolour", "DARKRED"}, {"backcolor", "GRAY"},
      {"backcolour", "GRAY"},  {"drawcolor", "WHITE"}, {"drawcolour", "WHITE"}, {"landcolor", "GREEN"},
      {"landcolour", "GREEN"}, {"watercolor", "BLUE"}, {"watercolour", "BLUE"},
      {"colour", "<unknown>"}, {"", "<unknown>"},      {"viewlatx", "<unknown>"},
      // clang-format on
  };
  for (const auto &c : cases) EXPECT_EQ(Q(c.item), c.value) << c.item;
}

TEST_F(Items, ChangedSettingsAndTheContextShowInTheAnswers) {
  // A reference, so the assignments below change the very settings that QueryItem reads.
  Settings &s = CurrentSettings();
  // Angles are held in thousandths of a degree and answered without trailing zeros: 12500 gives
  // "12.5", -250 gives "-0.25". Margin and twilight are scaled the same way, so 18000 gives "18".
  s.viewLat = 12500;
  s.viewLon = -250;
  s.margin = 2500;
  s.twilight = 18000;
  s.marker = ' ';
  s.refresh = 1;
  // The offsets are answered as the plain stored number, sign included, with no scaling.
  s.userOffset = -3600;
  s.gmtOffset = -18000;
  s.dayOffset = 3600;
  s.zoneAbbrev = "EDT";
  s.title = "My globe";
  s.waterColour = kBlack;
  Geometry().diameter = 399;
  // The counts, the active state and the font name are answered from the context passed to
  // QueryItem, not from the settings.
  context_.marks = 3;
  context_.clockMarks = 1;
  context_.fonts = 2;
  context_.active = true;
  context_.fontName = "Big";
  const struct {
    const char *item;
    const char *value;
  } cases[] = {
      {"viewlat", "12.5"},   {"viewlon", "-0.25"},  {"margin", "2.5"},       {"twilight", "18"},
      {"marker", " "},       {"refresh", "1"},      {"useroffset", "-3600"}, {"gmtoffset", "-18000"},
      {"dayoffset", "3600"}, {"zoneabbrev", "EDT"}, {"title", "My globe"},   {"watercolor", "BLACK"},
      {"diameter", "399"},   {"marks", "3"},        {"clockmarks", "1"},     {"fonts", "2"},
      {"active", "ON"},      {"font", "Big"},
  };
  for (const auto &c : cases) EXPECT_EQ(Q(c.item), c.value) << c.item;
}

// When several switches are on, the finest spacing wins: lat10 together with lat30 gives "10".
// With none on the answer is "0". Only latitude has a 90 switch, hence "90" beside "0" in the
// fourth row.
TEST_F(Items, GridSpacingIsTheFirstSwitchOn) {
  const struct {
    bool lat10, lat15, lat30, lat90;
    bool lon10, lon15, lon30;
    const char *gridlat, *gridlon;
  } cases[] = {
      {false, false, true, false, false, false, true, "30", "30"},
      {true, false, true, false, true, false, true, "10", "10"},
      {false, true, true, true, false, true, true, "15", "15"},
      {false, false, false, true, false, false, false, "90", "0"},
      {false, false, false, false, false, false, false, "0", "0"},
  };
  for (const auto &c : cases) {
    Settings &s = CurrentSettings();
    // Every switch is assigned for each row, so none stays on from the row before.
    s.lat10 = c.lat10, s.lat15 = c.lat15, s.lat30 = c.lat30, s.lat90 = c.lat90;
    s.lon10 = c.lon10, s.lon15 = c.lon15, s.lon30 = c.lon30;
    EXPECT_EQ(Q("gridlat"), c.gridlat);
    EXPECT_EQ(Q("gridlon"), c.gridlon);
  }
}

TEST_F(Items, SunPositionOnThePinnedClock) {
  // 2001-02-03 04:05:06 UTC: the sun stands over the western Pacific near 16.6 S, 122 E.
  CurrentSettings().gmtOffset = 0;
  // Both offsets have to be set first: with the defaults, sunlat and sunlon answer "UNKNOWN" and
  // there is no number to parse.
  CurrentSettings().dayOffset = 0;
  const LONG lat = ParseDecimal(Q("sunlat"));
  const LONG lon = ParseDecimal(Q("sunlon"));
  // ParseDecimal gives thousandths, so 200 allows 0.2 degrees.
  EXPECT_NEAR(lat, -16600, 200);
  // At 15 degrees an hour, 04:05:06 is 118.7 degrees before noon, and the equation of time in
  // early February adds about 3.4, giving some 122.1 east. The 300 allowed equals about 72 seconds
  // of the sun's motion.
  EXPECT_NEAR(lon, 122200, 300);
}

}  // namespace
