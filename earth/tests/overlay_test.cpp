// The overlay as the window shows it: grid dots, marker symbols, labels and their
// placement, far-side marks, and the clock texts.
#include <algorithm>

#include "render_fixture.hpp"
#include "terrion/overlay.hpp"

using namespace rendertest;

namespace {

class Overlay : public RenderTest {
 protected:
  // A font of the list, used by marks that name it.
  LONG Font(LONG height, LONG colour) {
    FontRec f;
    f.name = "Label" + std::to_string(FontCount() + 1);
    f.height = height;
    f.colour = colour;
    return AddFont(f);
  }
  static MarkRec Mark(LONG lat, LONG lon, const std::string &label, LONG font = 0, char marker = '+') {
    MarkRec m;
    m.lat = lat;
    m.lon = lon;
    m.label = label;
    m.font = font;
    m.marker = marker;
    return m;
  }
};

TEST_F(Overlay, NoGridUpToRadius31) {
  const struct {
    LONG size;
    bool grid;
  } cases[] = {{63, false}, {65, true}, {64, false}, {66, true}};
  for (const auto &c : cases) {
    Restart(c.size, c.size);
    ASSERT_TRUE(Draw());
    EXPECT_EQ(PelsOf(Window(), Rgb(kDarkRed)).empty(), !c.grid) << c.size;
  }
}

TEST_F(Overlay, NoMarksUpToDiameter64) {
  NoGrid(CurrentSettings());
  AddMark(Mark(0, 0, ""));
  const struct {
    LONG size;
    bool marks;
  } cases[] = {{64, false}, {65, true}};
  for (const auto &c : cases) {
    Restart(c.size, c.size);
    ASSERT_TRUE(Draw());
    EXPECT_EQ(PelsOf(Window(), Rgb(kWhite)).size(), c.marks ? 9u : 0u) << c.size;  // a "+" of 2 pels each side
  }
}

TEST_F(Overlay, MeridiansAreDottedEveryTwoDegreesAtDiameter300) {
  Settings &s = CurrentSettings();
  NoGrid(s);
  s.lon30 = true;
  Start(300, 300);
  ASSERT_TRUE(Draw());
  ASSERT_EQ(D(), 299);
  const Picture p = Window();
  const uint32_t grid = Rgb(kDarkRed);
  // Near the poles neighbouring degrees share pels; up to 45 degrees they are 2 pels apart.
  for (LONG lat = -45000; lat <= 45000; lat += 1000) {
    LONG wx, wy;
    ASSERT_TRUE(PelOf(lat, 0, wx, wy));
    EXPECT_EQ(p.at(wx, wy) == grid, lat % 2000 == 0) << lat;
  }
}

TEST_F(Overlay, EquatorAndPolesOnlyWithParallelsEvery90Degrees) {
  Settings &s = CurrentSettings();
  NoGrid(s);
  s.lat90 = true;
  Start(201, 201);
  ASSERT_TRUE(Draw());
  const auto dots = PelsOf(Window(), Rgb(kDarkRed));
  const LONG xc = X0() + R(), yc = Y0() + R();
  long equator = 0, poles = 0;
  for (auto [x, y] : dots) {
    if (y == yc)
      ++equator;
    else if (x == xc && (y == yc + R() || y == yc - R()))
      ++poles;
    else
      ADD_FAILURE() << "dot at " << x << "," << y;
  }
  EXPECT_EQ(poles, 2);
  EXPECT_GT(equator, 40);  // every 2 degrees across the half of the equator in view
}

TEST_F(Overlay, TheMarkNullAtZeroZeroShowsItsPlusAndLabel) {
  NoGrid(CurrentSettings());
  const LONG font = Font(16, kYellow);
  AddMark(Mark(0, 0, "Null", font));
  Start(201, 201);
  ASSERT_TRUE(Draw());
  const Picture p = Window();
  const LONG xc = X0() + R(), yc = Y0() + R();
  std::vector<std::pair<LONG, LONG>> plus;
  for (LONG d = -2; d <= 2; ++d) {
    plus.push_back({xc + d, yc});
    if (d != 0) plus.push_back({xc, yc + d});
  }
  auto white = PelsOf(p, Rgb(kWhite));
  std::sort(white.begin(), white.end());
  std::sort(plus.begin(), plus.end());
  EXPECT_EQ(white, plus);  // the draw colour the mark was made with
  // The label: 3 pels right of and above the mark, with its baseline there.
  const auto text = PelsOf(p, Rgb(kYellow));
  ASSERT_GT(text.size(), 20u);
  LONG minX = 1 << 20, minY = 1 << 20;
  for (auto [x, y] : text) minX = std::min(minX, x), minY = std::min(minY, y);
  EXPECT_GE(minX, xc + 3);
  EXPECT_LE(minX, xc + 5);
  EXPECT_GE(minY, yc + 3 - 5);  // no descenders in "Null": the baseline at yc + 3
  EXPECT_LE(minY, yc + 4);
}

TEST_F(Overlay, LabelsStayInsideTheGlobesSquare) {
  NoGrid(CurrentSettings());
  const LONG font = Font(16, kYellow);
  Start(201, 201);
  ASSERT_TRUE(Draw());
  const struct {
    const char *why;
    LONG lat, lon;
    bool right;  // ends one pel inside the right edge
    bool below;  // all of it below the mark
  } cases[] = {
      {"past the right edge: moved to end one pel inside", 0, 85000, true, false},
      {"no room above: placed below the mark", 88000, 0, false, true},
  };
  for (const auto &c : cases) {
    for (const MarkRec &m : Marks()) DeleteMark(m.lat, m.lon);
    AddMark(Mark(c.lat, c.lon, "A long label text", font, ' '));
    ASSERT_TRUE(Draw()) << c.why;
    const auto text = PelsOf(Window(), Rgb(kYellow));
    ASSERT_GT(text.size(), 20u) << c.why;
    LONG maxX = -1, maxY = -1;
    for (auto [x, y] : text) maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    LONG mx, my;
    ASSERT_TRUE(PelOf(c.lat, c.lon, mx, my));
    if (c.right) {
      const LONG edge = X0() + D() - 2;  // the last column inside the globe's square, less one
      EXPECT_LE(maxX, edge) << c.why;
      EXPECT_GE(maxX, edge - 4) << c.why;
    }
    if (c.below) {
      EXPECT_LT(maxY, my) << c.why;
    }
  }
}

TEST_F(Overlay, AFarSideMarkIsSkippedUntilTheNextGridRedraw) {
  Settings &s = CurrentSettings();
  NoGrid(s);
  AddMark(Mark(0, 180000, "Far"));
  Start(201, 201);
  ASSERT_TRUE(Draw());
  EXPECT_TRUE(PelsOf(Window(), Rgb(kWhite)).empty());
  // LABELS and MARKERS on: the mark counts as drawn although nothing showed.
  ASSERT_EQ(Marks().size(), 1u);
  EXPECT_TRUE(Marks()[0].drawn);

  // Another mark only draws the marks not yet drawn.
  AddMark(Mark(10000, 10000, ""));
  ASSERT_TRUE(Draw());
  EXPECT_EQ(PelsOf(Window(), Rgb(kWhite)).size(), 9u);

  // A new view draws the grid again, and with it every mark.
  {
    CriticalSection hold;
    s.viewLon = 180000;
  }
  ASSERT_TRUE(Draw());
  const auto white = PelsOf(Window(), Rgb(kWhite));
  LONG mx, my;
  ASSERT_TRUE(PelOf(0, 180000, mx, my));
  EXPECT_NE(std::find(white.begin(), white.end(), std::make_pair(mx, my)), white.end());
}

TEST(ClockText, TheTimeOfDayAtTheMark) {
  const struct {
    LONG clock, timeOfDay, offset;
    bool civil, day;
    const char *text;
  } cases[] = {
      {-36000, 5 * 3600, 0, false, true, "19:00- "},  // 05:00 UTC, 10 hours west: the day before
      {-36000, 5 * 3600, 0, true, true, "7:00pm- "},
      {-36000, 5 * 3600, 0, false, false, "19:00 "},  // CLOCKDAY off: no sign
      {36000, 14 * 3600, 0, false, true, "24:00 "},   // exactly 86400: no sign, no wrap
      {36000, 14 * 3600, 0, true, true, "12:00pm "},
      {36000, 16 * 3600 + 40 * 60, 0, false, true, "02:40+ "},  // the day after
      {0, 0, 0, true, true, "12:00am "},
      {0, 12 * 3600 + 5 * 60, 0, true, true, "12:05pm "},
      {3600, 11 * 3600, 3600, false, true, "11:00 "},  // local wall clock an hour ahead of UTC
      {0, 0, -200000, false, true, "31:33+ "},         // a large USEROFFSET: one wrap only
      {0, 0, 200000, false, true, "-31:-33- "},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ClockText(c.clock, c.timeOfDay, c.offset, c.civil, c.day), c.text)
        << c.clock << " " << c.timeOfDay << " " << c.offset;
}

TEST_F(Overlay, ClocksShowOnlyWithATimeZone) {
  Settings &s = CurrentSettings();
  NoGrid(s);
  const LONG font = Font(16, kYellow);
  MarkRec m = Mark(0, 0, "", font, ' ');
  m.clock = 3600;
  AddMark(m);
  Start(201, 201);
  ASSERT_TRUE(Draw());
  EXPECT_TRUE(PelsOf(Window(), Rgb(kYellow)).empty());  // no zone, no label: no text
  SetZone();
  ASSERT_TRUE(Draw());
  EXPECT_GT(PelsOf(Window(), Rgb(kYellow)).size(), 20u);
  s.clocks = false;
  ASSERT_TRUE(Draw());
  EXPECT_TRUE(PelsOf(Window(), Rgb(kYellow)).empty());
}

TEST(DotSpacing, ByDiameter) {
  EXPECT_EQ(DotSpacing(179), 5);
  EXPECT_EQ(DotSpacing(181), 2);
  EXPECT_EQ(DotSpacing(359), 2);
  EXPECT_EQ(DotSpacing(361), 1);
}

}  // namespace
