// The viewer's profile entries: reading at start, saving settings and windows, the base
// point and the time zone.
#include <gtest/gtest.h>

#include <string>

#include "tarvex/txfile.h"
#include "tarvex/vp.h"
#include "terrion/profile.hpp"
#include "terrion/settings.hpp"
#include "tvxtest.hpp"

using namespace terrion;

namespace {

// The settings behind CurrentSettings() outlive a test, so they are reset on both sides of it;
// root_ is made anew with the fixture for each test. The helpers write raw entries,
// ReadStartupProfile turns them into settings and a ProfileState, and the tests compare both with
// the stored text.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override { CurrentSettings() = Settings{}; }
  void TearDown() override { CurrentSettings() = Settings{}; }
  // A failed ASSERT leaves just this helper; the calling test records the failure and runs on.
  static void User(const char *key, const char *value) {
    ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, kProfileApp, key, value));
  }
  static void Zone(const char *value) {
    ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "TimeZone", "Active", value));
  }
  // A missing entry comes back as a marker text, so a test can compare it like a value.
  static std::string Read(HINI hini, const char *app, const char *key) {
    char buffer[300] = "";
    if (VpQueryProfileString(hini, app, key, nullptr, buffer, sizeof buffer) == 0) return "<none>";
    return buffer;
  }
  tvxtest::EmulatedRoot root_;
};

TEST_F(Profile, NothingStoredKeepsTheDefaults) {
  ProfileState state;
  // A value set beforehand shows that reading leaves the window position alone when none is
  // stored.
  state.pos[0] = 11;
  ReadStartupProfile(state);
  EXPECT_EQ(state.defaults, "0 0 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE");
  EXPECT_EQ(CurrentSettings(), Settings{});
  EXPECT_EQ(state.pos[0], 11);
  EXPECT_EQ(state.pos[4], 8);
  EXPECT_FALSE(state.fixed);
  EXPECT_FALSE(CurrentSettings().HasTimeZone());
  EXPECT_EQ(state.position, "");
  EXPECT_EQ(state.winState, "");
}

TEST_F(Profile, StoredEntriesAreReadAtStart) {
  User("Settings", "12.5 -0.25 +0 101 001001110 1000 600 BLACK RED 6 YELLOW DARKBLUE");
  User("Position", "100 200 640 40000 9 10 11 12");
  User("WinState", "MAX");
  User("Fixed", "51.5 -0.1");
  Zone("-5:00 +1:00 EDT");
  ProfileState state;
  ReadStartupProfile(state);
  const Settings &s = CurrentSettings();
  EXPECT_EQ(s.viewLat, 12500);
  EXPECT_EQ(s.viewLon, -250);
  EXPECT_TRUE(s.sunlight);
  EXPECT_EQ(s.refresh, 600);
  EXPECT_EQ(s.backColour, kBlack);
  // A refused word costs just its own field: the water colour keeps its default while the colours
  // before it are taken.
  EXPECT_EQ(s.waterColour, kBlue);  // DARKBLUE is no water colour
  EXPECT_EQ(s.gmtOffset, -18000);
  EXPECT_EQ(s.dayOffset, 3600);
  EXPECT_EQ(s.zoneAbbrev, "EDT");
  const LONG pos[8] = {100, 200, 640, 0, 9, 10, 11, 12};  // 40000 leaves the height alone
  for (int i = 0; i < 8; ++i) EXPECT_EQ(state.pos[i], pos[i]) << i;
  // The text is remembered as stored, 40000 included, although pos did not take that number.
  EXPECT_EQ(state.position, "100 200 640 40000 9 10 11 12");
  EXPECT_EQ(state.winState, "MAX");
  EXPECT_TRUE(state.fixed);
  EXPECT_EQ(state.fixedLat, 51500);
  EXPECT_EQ(state.fixedLon, -100);
  // The defaults string is the defaults, not what was read.
  EXPECT_EQ(state.defaults, "0 0 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE");
  // This has to follow the reading, because the remembered string is built from the settings in
  // effect: the stored DARKBLUE appears here as BLUE.
  RememberInitialSettings(state);
  EXPECT_EQ(state.saved, "12.5 -0.25 +0 101 001001110 1000 600 BLACK RED 6 YELLOW BLUE");
}

// The long entries begin with valid words, so a reader that cut them short would set a latitude of
// 45 or a zone of -10:30. Default settings therefore prove that the whole entry was dropped.
// RESTORED is one character longer than RESTORE, the longest state SaveWindows writes here.
TEST_F(Profile, EntriesThatAreEmptyOrTooLongAreNotTaken) {
  User("Settings", (std::string("45 ") + std::string(200, ' ')).c_str());  // 203 characters
  User("WinState", "RESTORED");                                            // 8 characters
  User("Position", "");
  Zone("-10:30 +1:30 ABCD  xxxxxxxxx");  // 28 characters
  ProfileState state;
  ReadStartupProfile(state);
  EXPECT_EQ(CurrentSettings(), Settings{});
  EXPECT_EQ(state.winState, "");
  EXPECT_EQ(state.position, "");
}

// One bad part spoils the whole entry: an abbreviation too long or missing, an offset that is no
// time, or 60 minutes. The valid -5:00 is not kept by itself.
TEST_F(Profile, AnInvalidTimeZoneLeavesNoZone) {
  for (const char *zone : {"-5:00 +1:00 EASTERN", "-5:00 +1:00", "x +0:00 EST", "-5:00 +1:60 EST"}) {
    CurrentSettings() = Settings{};
    Zone(zone);
    ProfileState state;
    ReadStartupProfile(state);
    EXPECT_FALSE(CurrentSettings().HasTimeZone()) << zone;
    EXPECT_EQ(CurrentSettings().zoneAbbrev, "???") << zone;
  }
}

// Both coordinates must be present and in range; a good latitude is not kept without its
// longitude.
TEST_F(Profile, AnInvalidBasePointIsNotTaken) {
  for (const char *fixed : {"91 0", "0 181", "51.5", "a b"}) {
    User("Fixed", fixed);
    ProfileState state;
    ReadStartupProfile(state);
    EXPECT_FALSE(state.fixed) << fixed;
  }
}

TEST_F(Profile, SavedSettingsReadBackTheSame) {
  ProfileState state;
  CurrentSettings().viewLat = -33900;
  CurrentSettings().gridColour = kYellow;
  ASSERT_TRUE(SaveSettings(state));
  EXPECT_EQ(state.saved, "-33.9 0 +0 101 001001110 0000 300 GRAY YELLOW 0 GREEN BLUE");
  EXPECT_EQ(Read(HINI_USERPROFILE, kProfileApp, "Settings"), state.saved);
  // Clearing the settings and using a second state makes sure the values below come from the
  // profile.
  CurrentSettings() = Settings{};
  ProfileState again;
  ReadStartupProfile(again);
  EXPECT_EQ(CurrentSettings().viewLat, -33900);
  EXPECT_EQ(CurrentSettings().gridColour, kYellow);
}

TEST_F(Profile, AFailedSaveKeepsTheRememberedStrings) {
  ProfileState state;
  state.saved = "before";
  state.position = "1 2 3 4 5 6 7 8";
  // A read-only user profile refuses every write.
  User("Settings", "0 0");
  // The entry written above ensures there is a file to query. Its attributes are read first so
  // that the read-only bit is added to those already set.
  FILESTATUS3 fs{};
  ASSERT_EQ(TxQueryPathInfo("C:\\TVX\\TVX.INI", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  fs.attrFile |= FILE_READONLY;
  ASSERT_EQ(TxSetPathInfo("C:\\TVX\\TVX.INI", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  EXPECT_FALSE(SaveSettings(state));
  EXPECT_EQ(state.saved, "before");
  const LONG pos[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // The remembered position must not change on failure: SaveWindows skips entries equal to what it
  // remembers, so a new string here would keep the next save from trying again.
  EXPECT_FALSE(SaveWindows(state, FrameState::kRestored, pos));
  EXPECT_EQ(state.position, "1 2 3 4 5 6 7 8");
  EXPECT_EQ(state.winState, "");
}

// The same ProfileState goes through all the calls, because its strings are what SaveWindows
// compares with to decide whether to write.
TEST_F(Profile, WindowsAreSavedOnlyWhenChangedAndNotMinimisedOrMaximised) {
  ProfileState state;
  const LONG pos[8] = {10, 20, 300, 400, 8, 8, 50, 60};
  ASSERT_TRUE(SaveWindows(state, FrameState::kRestored, pos));
  EXPECT_EQ(Read(HINI_USERPROFILE, kProfileApp, "WinState"), "RESTORE");
  EXPECT_EQ(Read(HINI_USERPROFILE, kProfileApp, "Position"), "10 20 300 400 8 8 50 60");
  EXPECT_EQ(state.position, "10 20 300 400 8 8 50 60");

  // Minimised: the state is written, the position is not.
  const LONG moved[8] = {0, 0, 100, 100, 8, 8, 50, 60};
  ASSERT_TRUE(SaveWindows(state, FrameState::kMinimized, moved));
  EXPECT_EQ(Read(HINI_USERPROFILE, kProfileApp, "WinState"), "MIN");
  EXPECT_EQ(Read(HINI_USERPROFILE, kProfileApp, "Position"), "10 20 300 400 8 8 50 60");
  ASSERT_TRUE(SaveWindows(state, FrameState::kMaximized, moved));
  EXPECT_EQ(Read(HINI_USERPROFILE, kProfileApp, "WinState"), "MAX");

  // Unchanged entries are not written again: an entry removed behind its back stays away.
  ASSERT_TRUE(SaveWindows(state, FrameState::kRestored, pos));
  // A null value deletes the entry. The save after it finds pos equal to the remembered position
  // and does not look into the profile, so the entry stays missing.
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, kProfileApp, "Position", nullptr));
  ASSERT_TRUE(SaveWindows(state, FrameState::kRestored, pos));
  EXPECT_EQ(Read(HINI_USERPROFILE, kProfileApp, "Position"), "<none>");
}

// The point is given in thousandths and stored as decimal degrees, latitude first. Deleting
// removes the entry itself instead of leaving it empty.
TEST_F(Profile, BasePointIsWrittenAndDeleted) {
  ASSERT_TRUE(WriteFixed(51500, -100));
  EXPECT_EQ(Read(HINI_USERPROFILE, kProfileApp, "Fixed"), "51.5 -0.1");
  ProfileState state;
  ReadStartupProfile(state);
  EXPECT_TRUE(state.fixed);
  EXPECT_EQ(state.fixedLat, 51500);
  ASSERT_TRUE(DeleteFixed());
  EXPECT_EQ(Read(HINI_USERPROFILE, kProfileApp, "Fixed"), "<none>");
}

TEST_F(Profile, TimeZoneIsWrittenAsTypedAndSetsTheZone) {
  const struct {
    const char *offset;
    LONG daylight;
    const char *abbrev;
    const char *entry;
    LONG gmt;
    const char *kept;
  } cases[] = {
      {"-5:00", 0, "EST", "-5:00 +0:00 EST", -18000, "EST"},
      {"-7", 90, "mdt", "-7 +1:30 MDT", -25200, "MDT"},
      {"+1:00", 60, "CESTX", "+1:00 +1:00 CEST", 3600, "CEST"},
      {"0", 0, "GM", "0 +0:00 ???", 0, "???"},
      {"0", 0, "A B", "0 +0:00 ???", 0, "???"},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(WriteTimeZone(c.offset, c.daylight, c.abbrev)) << c.offset;
    EXPECT_EQ(Read(HINI_SYSTEMPROFILE, "TimeZone", "Active"), c.entry);
    EXPECT_EQ(CurrentSettings().gmtOffset, c.gmt);
    EXPECT_EQ(CurrentSettings().dayOffset, c.daylight * 60);
    EXPECT_EQ(CurrentSettings().zoneAbbrev, c.kept);
    // What was written reads back at the next start.
    CurrentSettings() = Settings{};
    ProfileState state;
    ReadStartupProfile(state);
    EXPECT_EQ(CurrentSettings().gmtOffset, c.gmt) << c.entry;
    EXPECT_EQ(CurrentSettings().zoneAbbrev, c.kept) << c.entry;
  }
  // An invalid offset is refused before anything is written, so the entry is still the one from
  // the last case of the loop.
  EXPECT_FALSE(WriteTimeZone("5 hours", 0, "EST"));
  EXPECT_EQ(Read(HINI_SYSTEMPROFILE, "TimeZone", "Active"), "0 +0:00 ???");
}

}  // namespace
