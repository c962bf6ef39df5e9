// Marks and fonts lists: what MARK and FONT change, and the copies the drawing thread works on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terrion/marks.hpp"

using namespace terrion;

namespace {

// Builds a record for AddMark. Leaving clock at kNotSet makes a plain mark; another value,
// negative ones included, makes it count in ClockMarkCount().
MarkRec Mark(LONG lat, LONG lon, const std::string &label = "", LONG clock = kNotSet) {
  MarkRec m;
  m.lat = lat;
  m.lon = lon;
  m.label = label;
  m.clock = clock;
  return m;
}

// Keeps the order of the list, so a comparison checks which marks are left and also their
// sequence.
std::vector<std::string> Labels() {
  std::vector<std::string> out;
  for (const MarkRec &m : Marks()) out.push_back(m.label);
  return out;
}

// The lists are shared by all tests in the process, so they are emptied on both sides of each one.
// The snapshot test also needs this to leave no changed flag pending from an earlier deletion.
class MarksList : public ::testing::Test {
 protected:
  void SetUp() override { ClearMarksAndFonts(); }
  void TearDown() override { ClearMarksAndFonts(); }
};

// Two marks share one place and differ in label and clock, so the labels left show which of them a
// deletion took.
TEST_F(MarksList, DeleteRemovesTheLastMarkAtExactlyThatPlace) {
  ASSERT_TRUE(AddMark(Mark(51500, -100, "first")));
  ASSERT_TRUE(AddMark(Mark(0, 0, "null", 3600)));
  ASSERT_TRUE(AddMark(Mark(51500, -100, "second", -3600)));
  EXPECT_EQ(MarkCount(), 3);
  EXPECT_EQ(ClockMarkCount(), 2);

  const struct {
    LONG lat, lon;
    bool found;
    std::vector<std::string> left;
    LONG clocks;
  } steps[] = {
      {51500, -101, false, {"first", "null", "second"}, 2},  // exact match only
      {51500, -100, true, {"first", "null"}, 1},             // the last one, with its clock
      {51500, -100, true, {"null"}, 1},
      {51500, -100, false, {"null"}, 1},
      {0, 0, true, {}, 0},
  };
  // The steps build on each other and must run in this order: the second removes "second", the
  // third "first" at the same place, and the fourth then finds nothing there.
  for (const auto &s : steps) {
    EXPECT_EQ(DeleteMark(s.lat, s.lon), s.found) << s.lat << " " << s.lon;
    EXPECT_EQ(Labels(), s.left);
    EXPECT_EQ(ClockMarkCount(), s.clocks);
    EXPECT_EQ(MarkCount(), static_cast<LONG>(s.left.size()));
  }
}

// The changed flag is handed over once: the first snapshot after a deletion carries it and clears
// it, so the next one reports no change.
TEST_F(MarksList, ASnapshotTakesTheChangedFlagOnlyAfterADeletion) {
  MarksSnapshot snap;
  AddMark(Mark(1000, 2000, "a"));
  SnapshotMarks(snap);
  EXPECT_FALSE(snap.changed);  // adding is not a change that needs a new overlay
  EXPECT_EQ(snap.count, 1);
  DeleteMark(1000, 2000);
  SnapshotMarks(snap);
  EXPECT_TRUE(snap.changed);
  EXPECT_EQ(snap.count, 0);
  SnapshotMarks(snap);
  EXPECT_FALSE(snap.changed);  // taken by the snapshot before
}

// Marks are matched by serial, not by position. After b is deleted, c moves to second place, and
// flags set by index would land on c and d instead of a and c.
TEST_F(MarksList, DrawnFlagsReachOnlyMarksThatStillExist) {
  AddMark(Mark(1, 1, "a"));
  AddMark(Mark(2, 2, "b"));
  AddMark(Mark(3, 3, "c"));
  MarksSnapshot snap;
  SnapshotMarks(snap);
  ASSERT_EQ(snap.marks.size(), 3u);
  // The command thread deletes b while the drawing thread draws its copy of all three.
  DeleteMark(2, 2);
  // Added after the snapshot, so its serial is not in the drawn list and it must stay undrawn.
  AddMark(Mark(4, 4, "d"));
  std::vector<ULONG> drawn;
  for (const MarkRec &m : snap.marks) drawn.push_back(m.serial);
  // Still holds the serial of the deleted b, which has to be passed over without effect.
  SetMarksDrawn(drawn);
  std::vector<std::pair<std::string, bool>> got;
  for (const MarkRec &m : Marks()) got.push_back({m.label, m.drawn});
  const std::vector<std::pair<std::string, bool>> want = {{"a", true}, {"c", true}, {"d", false}};
  EXPECT_EQ(got, want);
  ClearMarksDrawn();
  for (const MarkRec &m : Marks()) EXPECT_FALSE(m.drawn) << m.label;
}

TEST_F(MarksList, AddedMarksStartUndrawnWithLongLabelsCut) {
  MarkRec m = Mark(0, 0, std::string(150, 'L'));
  // Set on purpose, to show that AddMark ignores the caller's flag.
  m.drawn = true;
  ASSERT_TRUE(AddMark(m));
  const auto marks = Marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_FALSE(marks[0].drawn);
  EXPECT_EQ(marks[0].label.size(), kMaxLabel);
  // A stored mark has a serial other than 0.
  EXPECT_NE(marks[0].serial, 0u);
}

// Ids count from 1 in the order of adding, which leaves 0 free to mean "not found" in FindFont.
// FontById gives no value outside that range, checked here just below it at 0 and just above it at
// 3.
TEST_F(MarksList, FontsTakeTheirPositionAsIdAndAreFoundWithoutRegardToCase) {
  FontRec f;
  f.name = "Default";
  EXPECT_EQ(AddFont(f), 1);
  f.name = "Big";
  f.face = "Helvetica";
  f.height = 40;
  EXPECT_EQ(AddFont(f), 2);
  EXPECT_EQ(FontCount(), 2);
  EXPECT_EQ(FindFont("default"), 1);
  EXPECT_EQ(FindFont("BIG"), 2);
  EXPECT_EQ(FindFont("small"), 0);
  ASSERT_TRUE(FontById(2).has_value());
  EXPECT_EQ(FontById(2)->face, "Helvetica");
  EXPECT_EQ(FontById(2)->height, 40);
  EXPECT_FALSE(FontById(0).has_value());
  EXPECT_FALSE(FontById(3).has_value());
}

// The hundredth font still gets id 100; the next AddFont returns 0 and must leave the list as it
// was, so neither the count nor a search shows "extra".
TEST_F(MarksList, AtMostAHundredFonts) {
  FontRec f;
  for (int i = 1; i <= 100; ++i) {
    f.name = "f" + std::to_string(i);
    ASSERT_EQ(AddFont(f), i);
  }
  f.name = "extra";
  EXPECT_EQ(AddFont(f), 0);
  EXPECT_EQ(FontCount(), 100);
  EXPECT_EQ(FindFont("extra"), 0);
}

}  // namespace
