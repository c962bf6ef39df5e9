// The settings record: the profile entry read (with hand-edited values), written and kept in
// the user profile; the hand-over of new settings to the worker; the memory estimate.
#include <gtest/gtest.h>

#include <string>

#include "globe/estimate.hpp"
#include "globe/globe.hpp"
#include "tarvex/vp.h"
#include "tvxtest.hpp"

namespace {

// Starts from a default record, so a case spells out just the fields that its entry changes. The
// parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
GlobeSettings With(void (*change)(GlobeSettings &)) {
  GlobeSettings s;
  change(s);
  return s;
}

struct ParseCase {
  const char *name;
  const char *text;
  // The msPerFrame in here is not compared: the entry has no place for it, and the check computes
  // the expected pause from the other two fields.
  GlobeSettings want;
  GlobeFrameRect frame;  // what the entry gives (all 0: none)
};

TEST(GlobeSettingsEntry, TakesValidValuesAndKeepsTheDefaultForEveryOtherOne) {
  const GlobeSettings defaults;
  const ParseCase cases[] = {
      {"the stored defaults", "4|2|180|0|36|3|0|1|30|0|30|10|20|300|250", defaults, {10, 20, 300, 250}},
      {"every value changed",
       "10|3|3600|1|4|0|1|0|10|1|40|-5|7|640|480",
       With([](GlobeSettings &s) { s = {10, kGenerateTimed, 3600, TRUE, 4, 0, 0, TRUE, FALSE, 10, TRUE, 40}; }),
       {-5, 7, 640, 480}},
      {"a frame count of 0", "4|2|180|0|0|3|0|1|30|0|30|10|20|300|250", defaults, {10, 20, 300, 250}},
      {"a depth of 11", "11|2|180|0|36|3|0|1|30|0|30|10|20|300|250", defaults, {10, 20, 300, 250}},
      {"a depth of 0 and mode 4", "0|4|180|0|36|3|0|1|30|0|30|0|0|0|0", defaults, {}},
      {"three values",
       "7|1|60",
       With([](GlobeSettings &s) {
         // A short entry is used as far as it goes: the three values are taken, and the fields
         // after them keep their defaults.
         s.recursionDepth = 7;
         s.generateMode = kGenerateOnce;
         s.generateSeconds = 60;
       }),
       {}},
      {"garbage", "the planet is flat", defaults, {}},
      {"empty", "", defaults, {}},
      {"a value that is not a number keeps its place",
       "6|x|90|||||0|25",
       With([](GlobeSettings &s) {
         // The four empty places after 90 still count, so the 0 is the eighth value (northInset)
         // and the 25 the ninth (northSize).
         s.recursionDepth = 6;
         s.generateSeconds = 90;
         s.northInset = FALSE;
         s.northSize = 25;
       }),
       {}},
      {"blanks, signs and trailing characters",
       " 5|+3|0042s|1",
       With([](GlobeSettings &s) {
         // The leading blank and the plus sign are accepted, and reading stops at the s. 0042 is
         // decimal 42, not octal 34.
         s.recursionDepth = 5;
         s.generateMode = kGenerateTimed;
         s.generateSeconds = 42;
         s.rotate = TRUE;
       }),
       {}},
      {"switches other than 0 and 1", "4|2|180|2|36|3|-1|7|30|9|30", defaults, {}},
      {"sizes and times out of range", "4|2|0|0|37|3601|0|1|9|0|41", defaults, {}},
      {"huge numbers", "99999999999999|2|180", defaults, {}},
      {"a frame count alone changes the pause",
       "4|2|180|1|4",
       With([](GlobeSettings &s) {
         // The rotation time stays at its default of 3 seconds, so 4 frames give 3000 / 4 = 750 ms
         // each.
         s.rotate = TRUE;
         s.frameCount = 4;
         s.msPerFrame = 750;
       }),
       {}},
      {"three of the frame's values", "4|2|180|0|36|3|0|1|30|0|30|10|20|300", defaults, {}},
      {"a frame that is not a number", "4|2|180|0|36|3|0|1|30|0|30|10|20|big|250", defaults, {}},
      {"an empty frame", "4|2|180|0|36|3|0|1|30|0|30|10|20|0|250", defaults, {}},
      {"values past the fifteenth", "4|2|180|0|36|3|0|1|30|0|30|1|2|3|4|5|6", defaults, {1, 2, 3, 4}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Both records are new for each case, so a field whose value was refused shows its default and
    // not what the case before left there.
    GlobeSettings s;
    GlobeFrameRect frame;
    ParseGlobeOptions(c.text, s, frame);
    EXPECT_EQ(s.recursionDepth, c.want.recursionDepth);
    EXPECT_EQ(s.generateMode, c.want.generateMode);
    EXPECT_EQ(s.generateSeconds, c.want.generateSeconds);
    EXPECT_EQ(s.rotate, c.want.rotate);
    EXPECT_EQ(s.frameCount, c.want.frameCount);
    EXPECT_EQ(s.rotationSeconds, c.want.rotationSeconds);
    EXPECT_EQ(s.offscreenOnly, c.want.offscreenOnly);
    EXPECT_EQ(s.northInset, c.want.northInset);
    EXPECT_EQ(s.northSize, c.want.northSize);
    EXPECT_EQ(s.southInset, c.want.southInset);
    EXPECT_EQ(s.southSize, c.want.southSize);
    // Computed from the expected time and count, because the brace list of "every value changed"
    // just has a 0 in the place of msPerFrame.
    EXPECT_EQ(s.msPerFrame, MsPerFrame(c.want.rotationSeconds, c.want.frameCount));
    // The frame is taken whole or not at all: 10|20|0|250 must leave x and y at 0 too, although 10
    // and 20 are good numbers.
    EXPECT_EQ(frame.x, c.frame.x);
    EXPECT_EQ(frame.y, c.frame.y);
    EXPECT_EQ(frame.cx, c.frame.cx);
    EXPECT_EQ(frame.cy, c.frame.cy);
  }
}

TEST(GlobeSettingsEntry, WritesFifteenValues) {
  char text[kProfileBufferSize];
  FormatGlobeOptions(GlobeSettings{}, GlobeFrameRect{10, 20, 300, 250}, text, sizeof text);
  EXPECT_STREQ(text, "4|2|180|0|36|3|0|1|30|0|30|10|20|300|250");
  // The record has twelve values but the entry only eleven before the frame: the seventh one here,
  // msPerFrame, is not written, so the 1 after 4|0 is offscreenOnly.
  GlobeSettings s{10, kGenerateTimed, 3600, TRUE, 4, 0, 0, TRUE, FALSE, 10, TRUE, 40};
  FormatGlobeOptions(s, GlobeFrameRect{-5, 7, 640, 480}, text, sizeof text);
  EXPECT_STREQ(text, "10|3|3600|1|4|0|1|0|10|1|40|-5|7|640|480");
}

TEST(GlobeSettingsEntry, RoundTripsThroughTheUserProfile) {
  tvxtest::EmulatedRoot root;
  GlobeOptions o;
  GlobeFrameRect frame;
  ReadGlobeOptions(o, frame);  // no entry: nothing changes
  EXPECT_EQ(o.settings, GlobeSettings{});
  EXPECT_EQ(frame.cx, 0);

  o.settings.recursionDepth = 6;
  o.settings.southInset = TRUE;
  ASSERT_TRUE(WriteGlobeOptions(o, GlobeFrameRect{1, 2, 333, 222}));
  char stored[kProfileBufferSize] = {};
  // Read straight from the profile, so that the names of the application and the key are tested as
  // well, not only that the writer and the reader agree.
  ASSERT_GT(VpQueryProfileString(HINI_USERPROFILE, "Fractera", "Options", nullptr, stored, sizeof stored), 0u);
  EXPECT_STREQ(stored, "6|2|180|0|36|3|0|1|30|1|30|1|2|333|222");

  // A second record that still has its defaults: the depth of 6 and the south inset can reach it
  // only through the profile.
  GlobeOptions back;
  GlobeFrameRect backFrame;
  ReadGlobeOptions(back, backFrame);
  EXPECT_EQ(back.settings, o.settings);
  EXPECT_EQ(backFrame.x, 1);
  EXPECT_EQ(backFrame.cy, 222);
}

TEST(GlobeSettingsHandOver, CommitRaisesTheRequestsAndTheWorkerTakesAndClearsThem) {
  tvxtest::EmulatedRoot root;
  GlobeOptions o;
  // Created unnamed and not owned before the first hand-over; the test closes it itself at the
  // end.
  ASSERT_EQ(TxCreateMutexSem(nullptr, &o.hmtxCommit, 0, FALSE), NO_ERROR);
  GlobeSettings s;
  s.recursionDepth = 7;
  s.frameCount = 12;
  s.rotationSeconds = 6;
  s.msPerFrame = 1;  // computed again by the commit
  CommitGlobeSettings(o, s);
  EXPECT_TRUE(o.optionsChanged);
  EXPECT_TRUE(o.interruptRequest);
  EXPECT_FALSE(o.pauseRequest);
  EXPECT_EQ(o.settings.recursionDepth, 7);
  // 6 seconds over 12 frames are 500 ms; the 1 set above must not survive the commit.
  EXPECT_EQ(o.settings.msPerFrame, 500);

  // Raised by hand to show that taking the settings clears optionsChanged and interruptRequest but
  // leaves another reason standing.
  o.clickRequest = TRUE;
  GlobeSettings taken = TakeGlobeSettings(o);
  EXPECT_EQ(taken, o.settings);
  EXPECT_FALSE(o.optionsChanged);
  EXPECT_FALSE(o.interruptRequest);
  EXPECT_TRUE(o.clickRequest);  // the reasons stay for the worker to look at
  TxCloseMutexSem(o.hmtxCommit);
}

// The memory fields of the options dialog.
struct EstimateCase {
  LONG depth, frames, clientCx, clientCy;
  // The texts and the numbers round differently. A text shows the whole units plus one, a number
  // drops the fraction: 99360 bytes are 97.03 Kb, shown as "98 Kb" and returned as 97.
  const char *current, *maximised;
  ULONG currentKb, maximisedKb;
};

TEST(GlobeMemoryEstimate, CountsTablesAndFramesAndShowsKbOrMb) {
  const EstimateCase cases[] = {
      {4, 0, 250, 250, "98 Kb", "98 Kb", 97, 97},
      {7, 0, 250, 250, "5251 Kb", "5251 Kb", 5250, 5250},
      {10, 0, 250, 250, "322 Mb", "322 Mb", 328720, 328720},
      {4, 36, 250, 250, "2295 Kb", "28 Mb", 2294, 27745},
      {1, 0, 0, 0, "5 Kb", "5 Kb", 4, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.depth);
    // The last two arguments are the screen, which stands in for the client area in the maximised
    // figure. Without frames both figures are the tables alone, hence equal.
    MemoryEstimate e = EstimateMemory(c.depth, c.frames, c.clientCx, c.clientCy, 1024, 768);
    char text[32];
    FormatMemory(e.currentBytes, text, sizeof text);
    EXPECT_STREQ(text, c.current);
    FormatMemory(e.maximisedBytes, text, sizeof text);
    EXPECT_STREQ(text, c.maximised);
    EXPECT_EQ(e.currentKb(), c.currentKb);
    EXPECT_EQ(e.maximisedKb(), c.maximisedKb);
  }
  // Depth 4 has n = 16, so 153 vertices a face and 3060 on 20 faces; at 32 bytes each they take
  // 97920. The other 1440 bytes are 72 for each face.
  EXPECT_EQ(TerrainBytes(4), 99360u);
  EXPECT_EQ(TerrainBytes(7), 5376800u);
  EXPECT_EQ(TerrainBytes(10), 336610080u);
  // Each frame adds one byte per pel: 36 x 250 x 250 = 2250000 on top of the 99360 for the tables.
  // Maximised it is 36 x 1024 x 768 = 28311552 on top of the same tables.
  EXPECT_EQ(EstimateMemory(4, 36, 250, 250, 1024, 768).currentBytes, 2349360u);
  EXPECT_EQ(EstimateMemory(4, 36, 250, 250, 1024, 768).maximisedBytes, 28410912u);
}

TEST(GlobeMemoryEstimate, SwitchesToMbAtTenMegabytesAndNeverWraps) {
  char text[32];
  // One byte short of 10 x 1048576, the last size shown in Kb. The next byte switches the unit,
  // and exactly 10 Mb reads "11 Mb" by the plus-one rule.
  FormatMemory(10485759, text, sizeof text);
  EXPECT_STREQ(text, "10240 Kb");
  FormatMemory(10485760, text, sizeof text);
  EXPECT_STREQ(text, "11 Mb");
  // A window far beyond any screen: the sum stays at its largest value.
  MemoryEstimate e = EstimateMemory(10, 36, 30000, 30000, 1024, 768);
  // The frames alone would need 36 x 30000 x 30000 = 32400000000 bytes, far more than 32 bits
  // hold. A sum that wrapped could come out small and slip under the warning limit.
  EXPECT_EQ(e.currentBytes, 0xFFFFFFFFu);
  EXPECT_GT(e.currentKb(), kMemoryWarningKb);
}

}  // namespace
