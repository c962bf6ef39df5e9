// The drawing thread's passes as its diagnostic lines tell them: the diameter rules, which
// layers each change draws again, interruption and resumption, priorities and errors.
#include <functional>
#include <thread>

#include "render_fixture.hpp"

using namespace rendertest;

namespace {

class Passes : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(monitor_.ready());
    CurrentSettings().diag = true;
  }
  // Changes the settings, asks for a picture and returns the pass's lines.
  template <typename F>
  std::vector<std::string> After(F change) {
    change(CurrentSettings());
    EXPECT_TRUE(Draw());
    return monitor_.Lines();
  }
  Monitor monitor_;
};

TEST_F(Passes, TheDiameterFollowsTheSmallerSideLessTheMargins) {
  Start(400, 400);
  ASSERT_TRUE(Draw());
  monitor_.Lines();
  const struct {
    LONG cx, cy, margin;
    const char *newdiam;  // the "Newdiam" line, or "" when the size stays
    LONG diameter;
  } cases[] = {
      {2, 2, 0, "", 0},                                 // radius 0: reported, nothing drawn
      {400, 400, 0, "Newdiam, diameter 399 399", 399},  // even sizes lose one pel
      {401, 400, 0, "", 399},                           // the same diameter: no new size
      {399, 500, 0, "", 399},
      {398, 400, 0, "Newdiam, diameter 397 397", 397},
      {1200, 1100, 0, "Newdiam, diameter 1099 1023", 1023},  // at most 1023
      {1300, 1100, 0, "", 1023},                             // still 1023: no new bitmaps for a bigger window
      {400, 400, 10000, "Newdiam, diameter 319 319", 319},   // 10 %: 400 - 2 * 40 = 320 -> 319
      {400, 400, 25000, "Newdiam, diameter 199 199", 199},
  };
  for (const auto &c : cases) {
    Resize(c.cx, c.cy);
    const auto lines = After([&](Settings &s) { s.margin = c.margin; });
    EXPECT_EQ(D(), c.diameter) << c.cx << "x" << c.cy;
    if (*c.newdiam) {
      EXPECT_TRUE(Has(lines, c.newdiam)) << c.cx << "x" << c.cy;
      EXPECT_TRUE(Has(lines, "Newsize/Newsprite/Newgeog: 111")) << c.cx << "x" << c.cy;
    } else {
      EXPECT_EQ(Count(lines, "Newdiam"), 0) << c.cx << "x" << c.cy;
    }
    if (c.diameter == 0) {
      EXPECT_TRUE(Has(lines, "=> Globe radius would be zero pels"));
      EXPECT_EQ(Count(lines, "=> "), 1);
      EXPECT_EQ(Count(lines, "Globe draw time"), 0);
    }
  }
  EXPECT_EQ(Log().drawErrors, 1);
  // The error box, once.
  char log[4096] = {};
  ULONG needed = 0;
  ASSERT_EQ(VwTestQueryLog(0, log, sizeof log, &needed), NO_ERROR);
  const std::string boxes = log;
  EXPECT_NE(boxes.find("title=\"Error drawing globe...\" text=\"Sorry, unable to draw the globe.  [Globe radius would "
                       "be zero pels.]\\n\\nTry a different window size?\""),
            std::string::npos)
      << boxes;
  EXPECT_EQ(boxes.find("box ", boxes.find("box ") + 1), std::string::npos) << boxes;
}

TEST_F(Passes, EachChangeDrawsOnlyTheLayersItConcerns) {
  Start(301, 301);
  ASSERT_TRUE(Draw());
  auto first = monitor_.Lines();
  EXPECT_TRUE(Has(first, "Newsize/Newsprite/Newgeog: 111"));
  EXPECT_TRUE(Has(first, "Meridians drawn"));
  EXPECT_TRUE(Has(first, "Parallels drawn"));
  EXPECT_TRUE(Has(first, "Circles drawn"));
  EXPECT_EQ(Count(first, "Globe draw time: "), 1);

  const struct {
    const char *why;
    void (*change)(Settings &);
    const char *more;   // "More lon/lat, less lon/lat: ..."
    const char *sizes;  // "Newsize/Newsprite/Newgeog: ..."
    const char *flags;  // "Partback/partlat/lon/text/drawn: ..."
    bool meridians, parallels, globe;
  } cases[] = {
      {"30 to 10 degree meridians adds lines", [](Settings &s) { s.lon30 = false, s.lon10 = true; }, "10 00", "000",
       "00100", true, false, false},
      {"10 to 30 degree meridians makes a new overlay", [](Settings &s) { s.lon10 = false, s.lon30 = true; }, "00 10",
       "010", "00000", true, true, false},
      {"30 to 15 degree parallels adds lines", [](Settings &s) { s.lat30 = false, s.lat15 = true; }, "01 00", "000",
       "01000", false, true, false},
      {"polar circles off makes a new overlay", [](Settings &s) { s.gridPolar = false; }, "00 01", "010", "00000", true,
       true, false},
      {"the grid colour draws the lines again, not the globe", [](Settings &s) { s.gridColour = kYellow; }, "11 00",
       "000", "01100", true, true, false},
      {"the background leaves the globe rows alone", [](Settings &s) { s.backColour = kBlack; }, "00 00", "000",
       "10000", false, false, false},
      {"nothing changed: nothing drawn", [](Settings &) {}, "00 00", "000", "00000", false, false, false},
      {"3-D lighting draws the globe, not the overlay", [](Settings &s) { s.shading = true; }, "00 00", "000", "00001",
       false, false, true},
      {"the land colour draws the globe", [](Settings &s) { s.landColour = kYellow; }, "00 00", "000", "00001", false,
       false, true},
      {"a new view draws everything", [](Settings &s) { s.viewLon = 90000; }, "00 00", "011", "00001", true, true,
       true},
  };
  for (const auto &c : cases) {
    const auto lines = After(c.change);
    EXPECT_EQ(Find(lines, "More lon/lat"), std::string("More lon/lat, less lon/lat: ") + c.more) << c.why;
    EXPECT_EQ(Find(lines, "Newsize/"), std::string("Newsize/Newsprite/Newgeog: ") + c.sizes) << c.why;
    EXPECT_EQ(Find(lines, "Partback/"), std::string("Partback/partlat/lon/text/drawn: ") + c.flags) << c.why;
    EXPECT_EQ(Has(lines, "Meridians drawn"), c.meridians) << c.why;
    EXPECT_EQ(Has(lines, "Parallels drawn"), c.parallels) << c.why;
    EXPECT_EQ(Count(lines, "Globe draw time: ") == 1, c.globe) << c.why;
  }
}

TEST_F(Passes, SunlightDrawsTheGlobeOnEveryPass) {
  SetZone();
  CurrentSettings().sunlight = true;
  Start(201, 201);
  ASSERT_TRUE(Draw());
  monitor_.Lines();
  const auto lines = After([](Settings &) {});
  EXPECT_EQ(Find(lines, "Partback/"), "Partback/partlat/lon/text/drawn: 00001");
  EXPECT_EQ(Count(lines, "Sun latitude/longitude: "), 1);
}

TEST_F(Passes, MarksDrawnAgainOnlyWhenTheirLayerAsks) {
  Start(301, 301);
  FontRec f;
  f.name = "Default";
  f.height = 16;
  AddFont(f);
  ASSERT_TRUE(Draw());
  monitor_.Lines();

  MarkRec m;
  m.label = "Null";
  AddMark(m);
  auto lines = After([](Settings &) {});
  EXPECT_EQ(Find(lines, "Partback/"), "Partback/partlat/lon/text/drawn: 00010");
  EXPECT_TRUE(Has(lines, "Marks drawn"));
  EXPECT_FALSE(Has(lines, "Meridians drawn"));

  // A deletion needs a new overlay without the mark.
  AddMark(m);
  lines = After([](Settings &) {});
  DeleteMark(0, 0);
  lines = After([](Settings &) {});
  EXPECT_EQ(Find(lines, "Newsize/"), "Newsize/Newsprite/Newgeog: 010");
  EXPECT_TRUE(Has(lines, "Meridians drawn"));
  EXPECT_TRUE(Has(lines, "Marks drawn"));

  // A mark with a clock makes a new overlay on every pass.
  m.clock = 3600;
  AddMark(m);
  for (int pass = 0; pass < 2; ++pass) {
    lines = After([](Settings &) {});
    EXPECT_EQ(Find(lines, "Newsize/"), "Newsize/Newsprite/Newgeog: 010") << pass;
  }
}

TEST_F(Passes, OneErrorBoxAtATime) {
  Start(2, 2);
  ASSERT_EQ(VwTestSetMessageBoxWait(0, TRUE), NO_ERROR);
  // While the window thread shows the first box, two more passes fail the same way.
  std::thread other([this] {
    std::vector<std::string> seen;
    auto passes = [&] { return Count(seen, "Newsize/Newsprite/Newgeog: "); };
    while (passes() < 1) {
      auto more = monitor_.Lines();
      seen.insert(seen.end(), more.begin(), more.end());
    }
    for (int want = 2; want <= 3; ++want) {
      RequestRedraw();
      while (passes() < want) {
        auto more = monitor_.Lines();
        seen.insert(seen.end(), more.begin(), more.end());
      }
    }
    // The third pass reaches its failure (its flags are the last line before it), and the
    // window thread shows the box (it logs the error first) and waits for the answer.
    while (Count(seen, "Sun, Space, 3-D: ") < 3) {
      auto more = monitor_.Lines();
      seen.insert(seen.end(), more.begin(), more.end());
    }
    for (int i = 0; i < 100 && !Has(seen, "Error drawing globe: Globe radius would be zero pels"); ++i) {
      auto more = monitor_.Lines();
      seen.insert(seen.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(Has(seen, "Error drawing globe: Globe radius would be zero pels"));
    EXPECT_EQ(Count(seen, "=> Globe radius would be zero pels"), 1);
    VwTestAnswerMessageBox(0, MBID_CANCEL);
  });
  ASSERT_TRUE(Draw());  // the box is shown, waits and is answered
  other.join();
  // The same size again is not reported again; once the box is answered, the next error
  // (here the other size that leaves no globe) gets its box.
  ASSERT_EQ(VwTestSetMessageBoxWait(0, FALSE), NO_ERROR);
  RequestRedraw();
  ASSERT_EQ(VwTestWaitIdle(0, 20000), NO_ERROR);  // the pass has failed without a word
  Settle();
  EXPECT_EQ(Log().drawErrors, 1);
  Resize(2, 3);
  ASSERT_TRUE(Draw());
  EXPECT_EQ(Log().drawErrors, 2);
  EXPECT_EQ(Count(monitor_.Lines(), "=> Globe radius would be zero pels"), 1);
}

// Rows of the globe as the drawing thread finishes them, and what a test does at a row.
struct Rows {
  std::vector<std::vector<LONG>> passes;  // the rows of each pass that drew any
  LONG lastY = 1 << 20;
  std::function<void(LONG)> at;
  static void Hook(LONG y, void *self) {
    Rows &r = *static_cast<Rows *>(self);
    if (y >= r.lastY || r.passes.empty()) r.passes.emplace_back();  // a new pass starts higher up
    r.passes.back().push_back(y);
    r.lastY = y;
    if (r.at) r.at(y);
  }
};

TEST_F(Passes, ARequestDuringTheRowsEndsThePassAfterTheCurrentRow) {
  CurrentSettings().showDraw = false;
  Start(101, 101);
  Rows rows;
  SetRowHook(&Rows::Hook, &rows);
  rows.at = [&rows](LONG y) {
    if (y == 20 && rows.passes.size() == 1) RequestRedraw();
  };
  RequestRedraw();
  ASSERT_TRUE(Pump());  // the second request's pass ends the drawing
  rows.at = nullptr;
  ASSERT_EQ(rows.passes.size(), 2u);
  EXPECT_EQ(rows.passes[0].front(), 50);
  EXPECT_EQ(rows.passes[0].back(), 20);  // nothing after the row that saw the request
  // Without SHOWDRAW no band was shown on the timer: the next pass starts again at the top.
  EXPECT_EQ(rows.passes[1].front(), 50);
  EXPECT_EQ(rows.passes[1].back(), -50);
  // The pass after the interrupted one says so (the first may too, when the test's request
  // came before the thread first looked at the flag).
  const auto lines = monitor_.Lines();
  EXPECT_GE(Count(lines, "Interrupt!More lon/lat"), 1);
  EXPECT_EQ(Count(lines, "Globe draw time: "), 1);
  EXPECT_EQ(Log().drawDone, 1);
}

TEST_F(Passes, WithShowDrawAGridChangeResumesAtTheLastBandShown) {
  Start(101, 101);
  ASSERT_TRUE(Draw());
  monitor_.Lines();
  CurrentSettings().landColour = kYellow;  // the globe must be drawn again
  Rows rows;
  SetRowHook(&Rows::Hook, &rows);
  rows.at = [&rows](LONG y) {
    if (rows.passes.size() > 1) return;
    if (y == 30) TxAdvanceClock(150);  // the band ending at row 30 is shown on the timer
    if (y == 10) {
      CurrentSettings().gridColour = kYellow;  // only the grid changes
      RequestRedraw();
    }
  };
  RequestRedraw();
  ASSERT_TRUE(Pump());
  rows.at = nullptr;
  ASSERT_EQ(rows.passes.size(), 2u);
  EXPECT_EQ(rows.passes[0].front(), 50);
  EXPECT_EQ(rows.passes[0].back(), 10);
  EXPECT_EQ(rows.passes[1].front(), 30);  // the last row of the band is drawn once more
  EXPECT_EQ(rows.passes[1].back(), -50);
  const auto lines = monitor_.Lines();
  EXPECT_TRUE(Has(lines, "Partback/partlat/lon/text/drawn: 01101"));
}

TEST_F(Passes, ANewViewAfterAnInterruptionStartsAtTheTop) {
  Start(101, 101);
  ASSERT_TRUE(Draw());
  CurrentSettings().landColour = kYellow;
  Rows rows;
  SetRowHook(&Rows::Hook, &rows);
  rows.at = [&rows](LONG y) {
    if (rows.passes.size() > 1) return;
    if (y == 30) TxAdvanceClock(150);
    if (y == 10) {
      CriticalSection hold;
      CurrentSettings().viewLat = 10000;
      RequestRedraw();
    }
  };
  RequestRedraw();
  ASSERT_TRUE(Pump());
  rows.at = nullptr;
  ASSERT_EQ(rows.passes.size(), 2u);
  EXPECT_EQ(rows.passes[1].front(), 50);
}

TEST_F(Passes, PrioritiesFollowRequestsAndIdleDrawing) {
  Start(101, 101);
  CurrentSettings().idleDraw = true;
  ASSERT_TRUE(Draw());
  ULONG priority = 0;
  ASSERT_EQ(TxQueryPriority(DrawingThreadId(), &priority), NO_ERROR);
  EXPECT_EQ(priority, (PRTYC_IDLETIME << 8) | 1);  // idle +1 after a pass with IDLEDRAW
  // A request raises the thread at once (before its pass runs).
  Rows rows;
  ULONG during = 0;
  rows.at = [&](LONG y) {
    if (y == 0) TxQueryPriority(0, &during);
  };
  SetRowHook(&Rows::Hook, &rows);
  CurrentSettings().idleDraw = false;
  CurrentSettings().landColour = kRed;
  RequestRedraw();
  ASSERT_EQ(TxQueryPriority(DrawingThreadId(), &priority), NO_ERROR);
  EXPECT_TRUE(priority == ((PRTYC_REGULAR << 8) | 1) || priority == (PRTYC_REGULAR << 8)) << std::hex << priority;
  ASSERT_TRUE(Pump());
  EXPECT_EQ(during, PRTYC_REGULAR << 8);  // regular while it draws without IDLEDRAW
  ASSERT_EQ(TxQueryPriority(DrawingThreadId(), &priority), NO_ERROR);
  EXPECT_EQ(priority, PRTYC_REGULAR << 8);
}

TEST_F(Passes, RequestRedrawRaisesTheThreadToRegularPlusOne) {
  Start(101, 101);
  ASSERT_TRUE(Draw());
  // Hold the thread in its snapshot so that the raised priority can be seen before the
  // pass sets its own.
  ULONG priority = 0;
  {
    CriticalSection hold;
    RequestRedraw();
    ASSERT_EQ(TxQueryPriority(DrawingThreadId(), &priority), NO_ERROR);
  }
  EXPECT_EQ(priority, (PRTYC_REGULAR << 8) | 1);
  EXPECT_TRUE(Drawing());
  ASSERT_TRUE(Pump());
  EXPECT_FALSE(Drawing());
}

TEST_F(Passes, RedrawEverythingDrawsAllLayersAgain) {
  Start(201, 201);
  ASSERT_TRUE(Draw());
  monitor_.Lines();
  RedrawEverything();
  const auto lines = After([](Settings &) {});
  EXPECT_EQ(Find(lines, "Newsize/"), "Newsize/Newsprite/Newgeog: 011");
  EXPECT_EQ(Count(lines, "Globe draw time: "), 1);
}

using DrawingThread = RenderTest;

TEST_F(DrawingThread, AMapThatCannotBeMadeEndsTheThreadWithNoMap) {
  const BYTE twoPlanes[] = {8, 7, 0, 0, 0x84, 3, 0, 0, 2, 0, 0, 0, 0xFF};
  Start(101, 101, twoPlanes, sizeof twoPlanes);
  EXPECT_FALSE(mapMade_);
  for (int i = 0; i < 5000 && Log().noMap == 0; ++i) {
    Settle();
    struct timespec ts = {0, 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  EXPECT_EQ(Log().noMap, 1);
  TID tid = DrawingThreadId();
  EXPECT_EQ(TxWaitThread(&tid, DCWW_WAIT), NO_ERROR);  // the thread has ended
  char log[2048] = {};
  ULONG needed = 0;
  VwTestQueryLog(0, log, sizeof log, &needed);
  EXPECT_NE(std::string(log).find("alarm type=2"), std::string::npos) << log;
}

TEST(DrawingThreadStart, OneThreadPerProcess) {
  tvxtest::EmulatedRoot root;
  ASSERT_EQ(StartDrawingThread(), NO_ERROR);
  EXPECT_EQ(StartDrawingThread(), static_cast<APIRET>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(WaitForWorldMap());
  StopDrawingThread();
  EXPECT_EQ(DrawingThreadId(), 0u);
}

}  // namespace
