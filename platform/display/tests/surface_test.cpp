// Rectangles, regions, damage lists and surface copies: what every window's clip, every
// composition of the screen and every put to a host is made of. Pels are checked as small
// pictures (top row first, one letter a pel) against what each case is meant to leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tvxsurface.hpp"

namespace tvx {
// Rectangles in failure messages.
void PrintTo(const Rect &r, std::ostream *os) {
  *os << "{" << r.xl << "," << r.yb << " " << r.xr << "," << r.yt << "}";
}
}  // namespace tvx

namespace {

using tvx::Rect;
using tvx::Region;
using tvx::Surface;

// A surface holding a picture: rows top first, each letter a pel.
std::unique_ptr<Surface> fromPicture(const std::vector<std::string> &rows) {
  // The first row sets the width, so the other rows must be at least as long. No rows give a 0 x 0
  // surface.
  auto cy = static_cast<int32_t>(rows.size()), cx = static_cast<int32_t>(rows.empty() ? 0 : rows[0].size());
  auto s = std::make_unique<Surface>(cx, cy, 24, 0);
  std::lock_guard<std::mutex> g(s->mutex());
  // Surface rows count up from the bottom while the picture starts at the top, so rows[0] goes to
  // surface row cy - 1.
  for (int32_t y = 0; y < cy; ++y)
    for (int32_t x = 0; x < cx; ++x) s->row(cy - 1 - y)[x] = static_cast<unsigned char>(rows[y][x]);
  // Leaves the damage list empty, so the first change a test makes is the one that calls the
  // notice and the damage it reads is its own.
  s->takeDamage();
  return s;
}

std::vector<std::string> pictureOf(const Surface &s) {
  std::vector<std::string> rows;
  // Runs from the highest y down to put the top row first, the reverse of the flip in
  // fromPicture(); the cast turns each pel back into its letter.
  for (int32_t y = s.height() - 1; y >= 0; --y) {
    std::string row;
    for (int32_t x = 0; x < s.width(); ++x) row += static_cast<char>(s.pel(x, y));
    rows.push_back(row);
  }
  return rows;
}

// A region as a picture of w x h pels: '#' inside, '.' outside.
std::vector<std::string> pictureOf(const Region &r, int32_t w, int32_t h) {
  // Asks contains() for each pel, so two overlapping rectangles look the same as one here. That is
  // why the region tests also call disjoint().
  std::vector<std::string> rows;
  for (int32_t y = h - 1; y >= 0; --y) {
    std::string row;
    for (int32_t x = 0; x < w; ++x) row += r.contains(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Its rectangles are not empty and share no pel: a pel counted twice would be drawn twice.
bool disjoint(const Region &r) {
  const auto &v = r.rects();
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].empty()) return false;
    // Starting at i + 1 takes each pair once and keeps a rectangle from being compared with
    // itself.
    for (size_t j = i + 1; j < v.size(); ++j)
      if (!v[i].intersect(v[j]).empty()) return false;
  }
  return true;
}

TEST(Rects, IntersectUniteAndContainTheirEdgesAsTheyShould) {
  struct Case {
    const char *what;
    Rect a, b;
    Rect intersection, union_;
  } cases[] = {
      {"overlapping", {0, 0, 4, 4}, {2, 1, 6, 3}, {2, 1, 4, 3}, {0, 0, 6, 4}},
      {"one inside the other", {0, 0, 8, 8}, {2, 2, 3, 3}, {2, 2, 3, 3}, {0, 0, 8, 8}},
      {"sharing an edge: no pel in common", {0, 0, 2, 2}, {2, 0, 4, 2}, {}, {0, 0, 4, 2}},
      {"apart", {0, 0, 1, 1}, {5, 5, 6, 6}, {}, {0, 0, 6, 6}},
      {"an empty side does not count in the union", {3, 3, 3, 9}, {1, 1, 2, 2}, {}, {1, 1, 2, 2}},
      {"negative coordinates", {-4, -4, 0, 0}, {-2, -6, 2, -2}, {-2, -4, 0, -2}, {-4, -6, 2, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both operations are tried in both orders, since neither may depend on which side is which.
    // In the first case the intersection is max(0,2), max(0,1), min(4,6), min(4,3), that is
    // {2,1,4,3}.
    EXPECT_EQ(c.a.intersect(c.b), c.intersection);
    EXPECT_EQ(c.b.intersect(c.a), c.intersection);
    EXPECT_EQ(c.a.unite(c.b), c.union_);
    EXPECT_EQ(c.b.unite(c.a), c.union_);
  }
  // Left and bottom edges are inside, right and top ones outside.
  Rect r{1, 2, 3, 5};
  // {1,2,3,5} holds columns 1 and 2 and rows 2 to 4, so (2,4) is its last pel inside and x = 3 or
  // y = 5 is already out.
  EXPECT_TRUE(r.contains(1, 2));
  EXPECT_TRUE(r.contains(2, 4));
  EXPECT_FALSE(r.contains(3, 2));
  EXPECT_FALSE(r.contains(1, 5));
  EXPECT_FALSE(r.contains(0, 3));
  EXPECT_TRUE(Rect{}.empty());
  // Both edges of an axis move by the same amount, so the 2 x 3 size stays.
  EXPECT_EQ(r.offset(-1, 2), (Rect{0, 4, 2, 7}));
}

TEST(Regions, AddSubtractAndIntersectKeepTheRightPelsInRectanglesThatDoNotOverlap) {
  struct Op {
    char kind;  // '+' add, '-' subtract, '&' intersect with a rectangle
    Rect r;
  };
  struct Case {
    const char *what;
    std::vector<Op> ops;
    // Comparing pels rather than rectangles leaves the way a region is split free to change.
    // Subtracting {1,1,7,2} from the two blocks clears columns 1, 2, 5 and 6 of row 1, the third
    // line of the picture.
    std::vector<std::string> want;  // 8 x 4, top row first
  } cases[] = {
      {"two overlapping rectangles",
       {{'+', {0, 0, 4, 3}}, {'+', {2, 1, 7, 4}}},
       {"..#####.", "#######.", "#######.", "####...."}},
      {"a rectangle inside adds nothing",
       {{'+', {0, 0, 8, 4}}, {'+', {2, 1, 4, 3}}},
       {"########", "########", "########", "########"}},
      {"an empty rectangle adds nothing",
       {{'+', {1, 1, 3, 3}}, {'+', {5, 0, 5, 4}}},
       {"........", ".##.....", ".##.....", "........"}},
      {"a hole", {{'+', {0, 0, 8, 4}}, {'-', {2, 1, 5, 3}}}, {"########", "##...###", "##...###", "########"}},
      {"subtracting what is not there",
       {{'+', {0, 0, 2, 2}}, {'-', {4, 0, 8, 4}}},
       {"........", "........", "##......", "##......"}},
      {"subtracting across two rectangles",
       {{'+', {0, 0, 3, 4}}, {'+', {5, 0, 8, 4}}, {'-', {1, 1, 7, 2}}},
       {"###..###", "###..###", "#......#", "###..###"}},
      {"intersected with a rectangle",
       {{'+', {0, 0, 4, 4}}, {'+', {4, 2, 8, 4}}, {'&', {2, 1, 6, 3}}},
       {"........", "..####..", "..##....", "........"}},
      {"subtracted whole",
       {{'+', {1, 1, 3, 3}}, {'-', {0, 0, 8, 4}}},
       {"........", "........", "........", "........"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Region r;
    // The operations run in order on one region that starts empty, so each works on the pieces the
    // previous ones left.
    for (const Op &op : c.ops) {
      if (op.kind == '+') r.add(op.r);
      if (op.kind == '-') r.subtract(op.r);
      if (op.kind == '&') r.intersect(op.r);
    }
    EXPECT_EQ(pictureOf(r, 8, 4), c.want);
    EXPECT_TRUE(disjoint(r));
  }
}

TEST(Regions, IntersectAnotherRegionOffsetAndBounds) {
  Region a;
  a.add({0, 0, 3, 4});
  a.add({5, 0, 8, 4});
  Region b;
  b.add({2, 1, 6, 2});
  b.add({0, 3, 8, 4});
  // Each block of a meets both bars of b, which leaves four pieces: {2,1,3,2} and {0,3,3,4} from
  // the first, {5,1,6,2} and {5,3,8,4} from the second.
  a.intersect(b);
  EXPECT_EQ(pictureOf(a, 8, 4), (std::vector<std::string>{"###..###", "........", "..#..#..", "........"}));
  EXPECT_TRUE(disjoint(a));
  EXPECT_EQ(a.bounds(), (Rect{0, 1, 8, 4}));
  // offset() does not clip: the piece {0,3,3,4} becomes {-1,2,2,3}, and its column -1 merely falls
  // outside the picture, which shows two of its three pels.
  a.offset(-1, -1);
  EXPECT_EQ(pictureOf(a, 8, 4), (std::vector<std::string>{"........", "##..###.", "........", ".#..#..."}));
  EXPECT_EQ(Region().bounds(), Rect{});
  a.clear();
  EXPECT_TRUE(a.empty());
}

TEST(Damage, OverlapsMergeAndATooLongListBecomesItsBoundingBox) {
  std::vector<Rect> d;
  tvx::addDamage(d, {0, 0, 2, 2}, 3);
  tvx::addDamage(d, {1, 1, 2, 2}, 3);  // already counted
  EXPECT_EQ(d, (std::vector<Rect>{{0, 0, 2, 2}}));
  // The common part {1,1,2,2} is neither empty nor the whole new rectangle, so the old entry is
  // taken out and its union with the new one, {0,0,4,3}, goes in.
  tvx::addDamage(d, {1, 1, 4, 3}, 3);  // overlaps: one rectangle around both
  EXPECT_EQ(d, (std::vector<Rect>{{0, 0, 4, 3}}));
  // These two touch nothing in the list, so they stay separate and bring it to the limit of 3,
  // which is still allowed.
  tvx::addDamage(d, {10, 10, 11, 11}, 3);
  tvx::addDamage(d, {20, 0, 21, 1}, 3);
  tvx::addDamage(d, {}, 3);  // nothing changed
  EXPECT_EQ(d.size(), 3u);
  // A fourth separate entry exceeds the limit and the list collapses to one box, from the lowest
  // edges (0,0) to the highest (31,31).
  tvx::addDamage(d, {30, 30, 31, 31}, 3);
  EXPECT_EQ(d, (std::vector<Rect>{{0, 0, 31, 31}}));
}

// A display driver sleeps until a surface says it was drawn: once at the first change after
// the driver took the damage, not at every change (each would wake it), and not for a change
// that changed no pel.
TEST(Damage, TheFirstChangeAfterTheDamageWasTakenCallsTheNoticeOnce) {
  auto s = fromPicture({"abcd", "efgh", "ijkl"});
  auto other = fromPicture({"xy"});
  int notices = 0;
  // Held through all the steps, so the notice runs with the mutex locked too; it only counts and
  // does not lock.
  std::lock_guard<std::mutex> g(s->mutex());
  s->onFirstDamage([&] { ++notices; });
  struct Step {
    const char *what;
    std::function<void(Surface &)> act;
    // A running total on one shared surface: each step depends on the damage the earlier ones
    // left, so steps cannot be reordered or dropped without recounting.
    int want;  // notices so far
  } steps[] = {
      {"a pel set", [](Surface &x) { x.setPel(1, 1, 'z'); }, 1},
      {"another before the damage is taken",
       [](Surface &x) {
         // The damage of the pel set before is still in the list, so the list was not empty and no
         // notice is due.
         x.fill(Rect{0, 0, 2, 2}, 'z');
       },
       1},
      {"a copy too", [&](Surface &x) { x.copyFrom(*other, other->bounds(), 0, 0); }, 1},
      {"the damage taken", [](Surface &x) { x.takeDamage(); }, 1},
      {"a pel outside the surface", [](Surface &x) { x.setPel(9, 9, 'z'); }, 1},
      {"a change told outside the surface",
       [](Surface &x) {
         // The list is empty here, but {7,7,9,9} clipped to the 4 x 3 surface is empty as well, so
         // nothing is added and the notice stays silent.
         x.touch(Rect{7, 7, 9, 9});
       },
       1},
      {"a fill clipped away",
       [](Surface &x) {
         // The clip and the rectangle share no pel, so fill() returns before it reaches touch().
         x.fill(Region(Rect{0, 0, 1, 1}), Rect{2, 2, 3, 3}, 'z');
       },
       1},
      {"a copy after the damage was taken", [&](Surface &x) { x.copyFrom(*other, other->bounds(), 2, 2); }, 2},
      {"taken, then pels written directly",
       [](Surface &x) {
         // Pels written through row() have to be reported by the writer; touch() stands for that
         // report.
         x.takeDamage(), x.touch(Rect{0, 0, 1, 1});
       },
       3},
      {"taken, then resized", [](Surface &x) { x.takeDamage(), x.resize(5, 5, 0); }, 4},
      {"drawn on at its new size",
       [](Surface &x) {
         // This pel exists only since the resize to 5 x 5. The damage of the resize has not been
         // taken, so the count stays at 4.
         x.fill(Rect{4, 4, 5, 5}, 'z');
       },
       4},
  };
  for (const Step &st : steps) {
    SCOPED_TRACE(st.what);
    st.act(*s);
    EXPECT_EQ(notices, st.want);
  }
}

TEST(SurfaceCopies, LandWithinBothSurfacesAndTheClipAndReportTheirDamage) {
  const std::vector<std::string> src = {"abc", "def"};
  const std::vector<std::string> blank = {".....", ".....", ".....", "....."};
  struct Case {
    const char *what;
    Rect from;
    int32_t x, y;
    std::vector<Rect> clip;  // none: no clip
    std::vector<std::string> want;
    // In the order and form takeDamage() returns it; an empty list means the copy must change
    // nothing and leave the generation alone.
    std::vector<Rect> damage;
  } cases[] = {
      {"the whole source", {0, 0, 3, 2}, 1, 1, {}, {".....", ".abc.", ".def.", "....."}, {{1, 1, 4, 3}}},
      {"part of the source", {1, 1, 3, 2}, 0, 0, {}, {".....", ".....", ".....", "bc..."}, {{0, 0, 2, 1}}},
      {"a source rectangle past the source's left edge moves what is left along",
       {-1, 0, 2, 2},
       0,
       0,
       {},
       {".....", ".....", ".ab..", ".de.."},
       {{1, 0, 3, 2}}},
      {"past the right edge", {0, 0, 3, 2}, 3, 2, {}, {"...ab", "...de", ".....", "....."}, {{3, 2, 5, 4}}},
      {"below and left of the origin", {0, 0, 3, 2}, -1, -1, {}, {".....", ".....", ".....", "bc..."}, {{0, 0, 2, 1}}},
      {"within a clip of two columns",
       {0, 0, 3, 2},
       1,
       1,
       {{1, 0, 2, 4}, {3, 2, 4, 4}},
       {".....", ".a.c.", ".d...", "....."},
       {{1, 1, 4, 3}}},
      {"a clip elsewhere", {0, 0, 3, 2}, 1, 1, {{0, 3, 5, 4}}, blank, {}},
      {"a source rectangle outside the source", {3, 0, 6, 2}, 0, 0, {}, blank, {}},
      {"a destination outside the surface", {0, 0, 3, 2}, 5, 0, {}, blank, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto s = fromPicture(src);
    auto d = fromPicture(blank);
    uint64_t gen = d->generation();
    Region clip;
    for (const Rect &r : c.clip) clip.add(r);
    {
      std::lock_guard<std::mutex> g(d->mutex());
      // No clip has to be passed as nullptr: an empty Region would clip away the whole copy.
      d->copyFrom(*s, c.from, c.x, c.y, c.clip.empty() ? nullptr : &clip);
      EXPECT_EQ(pictureOf(*d), c.want);
      // A copy reports one box around all it wrote. The clip of two columns writes columns 1 and
      // 3, yet its damage is {1,1,4,3}, with the untouched column 2 inside.
      EXPECT_EQ(d->takeDamage(), c.damage);
    }
    EXPECT_EQ(d->generation() != gen, !c.damage.empty()) << "a copy that changed pels moves the generation";
    EXPECT_EQ(pictureOf(*s), src) << "the source stays";
  }
}

// Moves in both directions along each axis, because copying in place can go wrong in one direction
// only. Going up a row from the bottom, row 1 would be overwritten with "ijkl" before it was read
// for row 2, and all three rows would end as "ijkl".
TEST(SurfaceCopies, OntoTheSameSurfaceReadTheSourceAsItWasBefore) {
  struct Case {
    const char *what;
    Rect from;
    int32_t x, y;
    std::vector<std::string> want;
  } cases[] = {
      {"up a row", {0, 0, 4, 2}, 0, 1, {"efgh", "ijkl", "ijkl"}},
      {"down a row", {0, 1, 4, 3}, 0, 0, {"abcd", "abcd", "efgh"}},
      {"right a column", {0, 0, 3, 3}, 1, 0, {"aabc", "eefg", "iijk"}},
      {"left a column", {1, 0, 4, 3}, 0, 0, {"bcdd", "fghh", "jkll"}},
      {"onto itself", {0, 0, 4, 3}, 0, 0, {"abcd", "efgh", "ijkl"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh surface for each case, as the copy changes its own source.
    auto s = fromPicture({"abcd", "efgh", "ijkl"});
    std::lock_guard<std::mutex> g(s->mutex());
    // Source and destination are one surface, so the single lock above covers both.
    s->copyFrom(*s, c.from, c.x, c.y);
    EXPECT_EQ(pictureOf(*s), c.want);
  }
}

}  // namespace
