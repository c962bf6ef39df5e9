// The planet viewer's windows and worker run inside the test: its window thread on a thread of
// the test with the program's own window procedure, dialogs and worker, driven through
// injected input. The test's copy of the message loop notes when each frame number was
// posted (the worker's sleeps advance the pinned clock), so frames and pauses can be counted.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "globe/render.hpp"
#include "globetest.hpp"
#include "tarvex/txtest.h"
#include "tarvex/vwhelptest.h"
#include "tvxtest_layout.hpp"

using namespace globetest;

namespace {

struct Posted {
  LONG frame;  // 1..36, or 0: the status item emptied
  ULONG time;  // the layer's milliseconds when the worker posted it
  bool operator==(const Posted &) const = default;
};

class Globe : public ::testing::Test {
 protected:
  // On the pinned clock unless a test asks for the real one ("").
  explicit Globe(const std::string &clock = "2001-02-03T04:05:06") : root{kScreen, clock} {}

  tvxtest::EmulatedRoot root;
  std::thread app;
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;
  HWND frame = 0, client = 0;
  std::vector<Posted> posted;

  void TearDown() override {
    if (app.joinable()) Quit();
  }

  // Entry steps 1 to 5 on a thread of its own, then the loop.
  void Start(const std::string &entry = "") {
    if (!entry.empty()) StoreOptions(entry);
    app = std::thread([this] {
      HAB hab = VwInitialize(0);
      HMQ hmq = VwCreateMsgQueue(hab, 0);
      HWND c = 0;
      HWND f = CreateGlobeFrame(hab, &c);
      BOOL done = FALSE;
      if (f) {
        // The first paint is handled before the worker starts, so that it never cuts into
        // the rounds of frames the tests count.
        VwShowWindow(f, TRUE);
        for (QMSG q{}; VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE);) VwDispatchMsg(hab, &q);
        StartGlobe(f, c, &done);
      }
      {
        std::lock_guard<std::mutex> g(mu);
        frame = f;
        client = c;
        ready = true;
      }
      cv.notify_all();
      for (QMSG q{}; f && !done;) {
        if (!VwGetMsg(hab, &q, 0, 0, 0)) {
          VwPostMsg(c, WM_CLOSE, nullptr, nullptr);
          continue;
        }
        if (q.msg == UM_FRAMENUMBER) {
          std::lock_guard<std::mutex> g(mu);
          posted.push_back(Posted{LONGFROMMP(q.mp1), q.time});
        }
        VwDispatchMsg(hab, &q);
      }
      if (f) VwDestroyWindow(f);
      VwDestroyMsgQueue(hmq);
      VwTerminate(hab);
    });
    std::unique_lock<std::mutex> lk(mu);
    cv.wait(lk, [this] { return ready; });
    lk.unlock();
    ASSERT_NE(frame, 0u);
    Settle();
  }
  // Closes the window and waits for the program's end.
  void Quit() {
    VwPostMsg(client, WM_CLOSE, nullptr, nullptr);
    app.join();
  }

  void Settle() { ASSERT_EQ(VwTestWaitIdle(0, 20000), NO_ERROR); }
  void Key(USHORT vk, USHORT ch = 0, USHORT shift = 0) {
    ASSERT_EQ(VwTestPressKey(0, vk, ch, shift), NO_ERROR);
    Settle();
  }
  void Click(LONG x, LONG y) {
    VwTestAdvanceClock(0, 1000);  // never a double click
    ASSERT_EQ(VwTestClick(0, 1, x, y), NO_ERROR);
    Settle();
  }
  void ClickItem(ULONG id) {
    Win w = Find(0, "", id);
    Click(w.sx + w.cx / 2, w.sy + w.cy / 2);
  }
  // Waits (real time, at most 20 s) until the condition holds.
  static bool WaitFor(const std::function<bool()> &done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      usleep(10000);
    }
    return done();
  }
  std::vector<Posted> Numbers() {
    std::lock_guard<std::mutex> g(mu);
    return posted;
  }
  // Whether the worker sleeps on its semaphore now, and how often it went to sleep so far.
  static bool Asleep() {
    ULONG waiters = 0;
    return TxTestQueryEventSemWaiters(g_globeOptions.hevRequest, &waiters) == NO_ERROR && waiters == 1;
  }
  static ULONG Sleeps() { return g_globeOptions.requestWaits; }
  // Waits until the worker sleeps, then gives it a while to wake by itself: it must not (it
  // neither waits again nor sleeps on the pinned clock). The number of its sleeps.
  ULONG ExpectStaysAsleep() {
    EXPECT_TRUE(WaitFor(Asleep));
    const ULONG sleeps = Sleeps(), clock = TxMsCount();
    usleep(200000);
    EXPECT_EQ(Sleeps(), sleeps);
    EXPECT_EQ(TxMsCount(), clock);
    EXPECT_TRUE(Asleep());
    return sleeps;
  }
  // Waits for the worker to post the frame numbers of `passes` whole rounds of frames.
  std::vector<Posted> Rounds(int frames, int passes) {
    WaitFor([&] { return Numbers().size() >= static_cast<size_t>((frames + 1) * passes); });
    return Numbers();
  }
  // The same, with a frame drawn again at once (after a repaint) counted once.
  std::vector<Posted> DistinctRounds(int frames, int passes) {
    std::vector<Posted> out;
    WaitFor([&] {
      out.clear();
      for (const Posted &n : Numbers())
        if (out.empty() || out.back().frame != n.frame) out.push_back(n);
      return out.size() >= static_cast<size_t>((frames + 1) * passes);
    });
    return out;
  }

  HWND Dialog() {
    HWND h = 0;
    VwTestFindWindow(0, "#1", "Fractera Options", &h);
    return h && VwIsWindowVisible(h) ? h : 0;
  }
  std::string DlgText(ULONG id) {
    char text[64] = {};
    VwQueryDlgItemText(Dialog(), id, sizeof text, text);
    return text;
  }
  std::string StatusText() {
    char text[64] = {};
    VwSendMsg(VwWindowFromID(frame, FID_MENU), MM_QUERYITEMTEXT, MPFROM2SHORT(IDM_STATUS, sizeof text), text);
    return text;
  }
  Shot Window(const std::string &name = "SHOT.PNG") { return Snap(root, 0, client, name); }
  // Whether the window shows the outline of the north (or, added to the settings, the south)
  // inset: the last thing of a still picture drawn.
  bool InsetDrawn(GlobeSettings s, bool south) {
    RECTL r{};
    VwQueryWindowRect(client, &r);
    if (south) s.southInset = TRUE;
    GlobeLayout l = LayoutGlobe(r.xRight, r.yTop, s);
    double cx = south ? l.Sx : l.Nx, cy = south ? l.Sy : l.Ny, b = south ? l.bS : l.bN;
    return Window().At(static_cast<LONG>(cx - b), static_cast<LONG>(cy - b)) == 0xFFFFFF;
  }
  // The entry for the settings with the frame at (20, 20), 300 x 300.
  static std::string Entry(const GlobeSettings &s) {
    char text[kProfileBufferSize];
    FormatGlobeOptions(s, GlobeFrameRect{20, 20, 300, 300}, text, sizeof text);
    return text;
  }
};

GlobeSettings Rotating(SHORT depth, SHORT mode, SHORT frames) {
  GlobeSettings s;
  s.recursionDepth = depth;
  s.generateMode = mode;
  s.rotate = TRUE;
  s.frameCount = frames;
  return s;
}

// 36 frames drawn one by one with their numbers in the status item, the item emptied, then
// the frames played with 3000 / 36 = 83 ms after each; in the timed mode a new planet once the
// period has passed.
TEST_F(Globe, CountsTheFramesThenPlaysThemWith83MsPauses) {
  GlobeSettings s = Rotating(1, kGenerateTimed, 36);
  s.generateSeconds = 1;
  Start(Entry(s));
  std::vector<Posted> got = Rounds(36, 2);
  ASSERT_GE(got.size(), 74u);
  const ULONG t0 = got[0].time;
  for (LONG i = 0; i < 37; ++i) {
    EXPECT_EQ(got[static_cast<size_t>(i)], (Posted{(i + 1) % 37, t0})) << i;
    // The second round begins when the first playback, 36 frames of 83 ms and a 1 ms
    // look, has passed the second.
    EXPECT_EQ(got[static_cast<size_t>(37 + i)], (Posted{(i + 1) % 37, t0 + 36 * 83 + 1})) << i;
  }
  Quit();
  EXPECT_EQ(StoredOptions(), Entry(s));
}

TEST_F(Globe, StatusItemShowsTheFrameNumberPaddedToTwoPlaces) {
  Start();
  for (auto [number, text] :
       {std::pair<LONG, const char *>{1, "Frame # 1"}, {9, "Frame # 9"}, {36, "Frame #36"}, {0, ""}}) {
    VwSendMsg(client, UM_FRAMENUMBER, MPFROMLONG(number), nullptr);
    EXPECT_EQ(StatusText(), text);
  }
}

// A resize while the frames play: new frames of the new size, drawn again.
TEST_F(Globe, AResizeMakesNewFramesOfTheNewSize) {
  Start(Entry(Rotating(2, kGenerateOnClick, 4)));
  ASSERT_EQ(Rounds(4, 1).size(), 5u);
  EXPECT_EQ(StatusText(), "");
  ASSERT_TRUE(VwSetWindowPos(frame, 0, 20, 20, 500, 300, SWP_SIZE | SWP_MOVE));
  std::vector<Posted> got = DistinctRounds(4, 2);
  ASSERT_GE(got.size(), 10u);
  for (LONG i = 0; i < 5; ++i) EXPECT_EQ(got[static_cast<size_t>(5 + i)].frame, (i + 1) % 5);
  // The north inset of the wider window now sits in the column left of the globe.
  RECTL r{};
  VwQueryWindowRect(client, &r);
  GlobeLayout l = LayoutGlobe(r.xRight, r.yTop, Rotating(2, kGenerateOnClick, 4));
  LONG x0 = static_cast<LONG>(l.Nx - l.bN), y0 = static_cast<LONG>(l.Ny - l.bN);
  ASSERT_TRUE(WaitFor([&] { return Window().At(x0, y0) == 0xFFFFFF; }));
}

// Which requests bring a new planet: the picture of the globe is compared, the clock moved
// on so that a new planet would differ. Where planets come once, a repaint and an inset
// change keep it; where they come on clicks, a left click makes a new one.
TEST_F(Globe, WhichRequestsBringANewPlanet) {
  InstallHelpLibrary(root);
  GlobeSettings s;
  s.generateMode = kGenerateOnce;
  Start(Entry(s));
  // Wait until the north inset's outline is drawn: the picture is complete.
  ASSERT_TRUE(WaitFor([&] { return InsetDrawn(s, false); }));
  Shot before = Window();
  TxAdvanceClock(5000);
  // Uncovered again (a repaint): the same planet is drawn again.
  ASSERT_TRUE(VwInvalidateRect(client, nullptr, FALSE));
  Settle();
  ASSERT_TRUE(WaitFor([&] { return Window() == before; }));

  Key(0, 'o', KC_CTRL);
  ASSERT_NE(Dialog(), 0u);
  ClickItem(IDC_SOUTH);
  Key(VK_NEWLINE);
  ASSERT_EQ(Dialog(), 0u);
  EXPECT_TRUE(g_globeOptions.settings.southInset);
  ASSERT_TRUE(WaitFor([&] { return InsetDrawn(s, true); }));
  Shot after = Window();
  // The globe itself, away from both insets, is the same planet.
  RECTL r{};
  VwQueryWindowRect(client, &r);
  GlobeLayout l = LayoutGlobe(r.xRight, r.yTop, g_globeOptions.settings);
  int compared = 0;
  for (LONG y = static_cast<LONG>(l.Gy - l.rG / 2); y < l.Gy + l.rG / 2; ++y)
    for (LONG x = static_cast<LONG>(l.Gx); x < l.Gx + l.rG / 2; ++x, ++compared)
      ASSERT_EQ(after.At(x, y), before.At(x, y)) << x << "," << y;
  EXPECT_GT(compared, 1000);

  // When planets come on clicks, a left click generates a new planet of the new second.
  Key(0, 'o', KC_CTRL);
  ClickItem(IDC_EVERYCLICK);
  Key(VK_NEWLINE);
  EXPECT_EQ(g_globeOptions.settings.generateMode, kGenerateOnClick);
  Settle();
  ASSERT_TRUE(WaitFor([&] { return Window() == after; }));
  Win w = Find(0, "GlobeWndClass", FID_CLIENT);
  Click(w.sx + static_cast<LONG>(l.Gx), w.sy + static_cast<LONG>(l.Gy));
  EXPECT_TRUE(WaitFor([&] { return !(Window() == after); }));
}

// With nothing to do (a still globe) the worker sleeps until the window thread raises a
// request, answers it at once and sleeps again.
enum class Request { kClick, kRepaint, kOptions, kClose };
struct IdleCase {
  const char *name;
  SHORT mode;
  Request request;
  friend std::ostream &operator<<(std::ostream &os, const IdleCase &c) { return os << c.name; }
};
class GlobeIdle : public Globe, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(GlobeIdle, SleepsUntilARequestComesAndAnswersIt) {
  InstallHelpLibrary(root);
  GlobeSettings s;
  s.generateMode = GetParam().mode;
  Start(Entry(s));
  ASSERT_TRUE(WaitFor([&] { return InsetDrawn(s, false); }));
  const ULONG sleeps = ExpectStaysAsleep();
  const Shot before = Window();
  switch (GetParam().request) {
    case Request::kClick: {
      Win w = Find(0, "GlobeWndClass", FID_CLIENT);
      Click(w.sx + w.cx / 2, w.sy + w.cy / 2);  // a new planet of the next second
      EXPECT_TRUE(WaitFor([&] { return !(Window() == before); }));
      break;
    }
    case Request::kRepaint:
      ASSERT_TRUE(VwInvalidateRect(client, nullptr, FALSE));
      Settle();  // painted black: the worker draws the planet again
      EXPECT_TRUE(WaitFor([&] { return Window() == before; }));
      break;
    case Request::kOptions:
      Key(0, 'o', KC_CTRL);
      ClickItem(IDC_SOUTH);
      Key(VK_NEWLINE);
      EXPECT_TRUE(WaitFor([&] { return InsetDrawn(s, true); }));
      break;
    case Request::kClose:
      VwPostMsg(client, WM_CLOSE, nullptr, nullptr);
      EXPECT_TRUE(WaitFor([&] { return !VwIsWindow(0, client); }));
      return;
  }
  EXPECT_GT(ExpectStaysAsleep(), sleeps);
}

INSTANTIATE_TEST_SUITE_P(Requests, GlobeIdle,
                         ::testing::Values(IdleCase{"Click", kGenerateOnClick, Request::kClick},
                                           IdleCase{"Repaint", kGenerateOnce, Request::kRepaint},
                                           IdleCase{"RepaintWhilePlanetsAreTimed", kGenerateTimed, Request::kRepaint},
                                           IdleCase{"OptionsChange", kGenerateOnClick, Request::kOptions},
                                           IdleCase{"Close", kGenerateOnce, Request::kClose}),
                         [](const ::testing::TestParamInfo<IdleCase> &info) { return info.param.name; });

// On the real clock the pause after a frame is a sleep of the worker that a request ends at
// once (a frame of 60 s here), and that nothing else shortens.
class GlobeRealClock : public Globe {
 protected:
  GlobeRealClock() : Globe("") {}
};

TEST_F(GlobeRealClock, AFramesPauseEndsForARequestAndForNothingElse) {
  InstallHelpLibrary(root);
  GlobeSettings s = Rotating(1, kGenerateOnce, 4);
  s.rotationSeconds = 240;
  Start(Entry(s));
  ASSERT_EQ(Rounds(4, 1).size(), 5u);
  ASSERT_TRUE(WaitFor(Asleep));  // after the first frame
  const Shot first = Window();
  const ULONG sleeps = Sleeps();
  ASSERT_EQ(TxPostEventSem(g_globeOptions.hevRequest), NO_ERROR);  // no request raised
  ASSERT_TRUE(WaitFor([&] { return Sleeps() == sleeps + 1 && Asleep(); }));
  EXPECT_TRUE(Window() == first) << "a wake without a request ended the frame's pause";
  EXPECT_EQ(Numbers().size(), 5u);

  ASSERT_TRUE(VwSetWindowPos(frame, 0, 20, 20, 500, 300, SWP_SIZE | SWP_MOVE));
  EXPECT_GE(DistinctRounds(4, 2).size(), 10u);  // new frames of the new size
  VwPostMsg(client, WM_CLOSE, nullptr, nullptr);
  EXPECT_TRUE(WaitFor([&] { return !VwIsWindow(0, client); }));
}

// Planets every second: the worker's sleep ends when the period is over.
TEST_F(GlobeRealClock, ATimedPlanetComesWhenThePeriodIsOver) {
  InstallHelpLibrary(root);
  GlobeSettings s;
  s.generateMode = kGenerateTimed;
  s.generateSeconds = 1;
  Start(Entry(s));
  ASSERT_TRUE(WaitFor([&] { return InsetDrawn(s, false); }));
  ASSERT_TRUE(WaitFor(Asleep));
  const Shot first = Window();
  EXPECT_TRUE(WaitFor([&] { return !(Window() == first); }));
}

// The worker's side of the semaphore on its own: a post left over from before the sleep does
// not end it, nor does a post without a request; a raised request does, and the end of a pause.
TEST_F(Globe, TheWorkerWakesOnlyForARaisedRequestOrThePausesEnd) {
  GlobeOptions o;
  ASSERT_EQ(TxCreateMutexSem(nullptr, &o.hmtxCommit, 0, FALSE), NO_ERROR);
  ASSERT_EQ(TxCreateEventSem(nullptr, &o.hevRequest, 0, FALSE), NO_ERROR);
  auto asleepAfter = [&o](ULONG sleeps) {
    return WaitFor([&] {
      ULONG waiters = 0;
      return TxTestQueryEventSemWaiters(o.hevRequest, &waiters) == NO_ERROR && waiters == 1 && o.requestWaits == sleeps;
    });
  };
  o.interruptRequest = TRUE;
  AwaitGlobeRequest(o, SEM_INDEFINITE_WAIT);  // raised already: no sleep
  EXPECT_EQ(o.requestWaits, 0u);

  o.interruptRequest = FALSE;
  WakeGlobeWorker(o);  // left from a request answered before
  std::atomic<bool> woke{false};
  std::thread worker([&] {
    AwaitGlobeRequest(o, SEM_INDEFINITE_WAIT);
    woke = true;
  });
  EXPECT_TRUE(asleepAfter(1));
  EXPECT_EQ(TxPostEventSem(o.hevRequest), NO_ERROR);
  EXPECT_TRUE(asleepAfter(2));
  EXPECT_FALSE(woke);
  o.interruptRequest = TRUE;
  WakeGlobeWorker(o);
  worker.join();

  // The options dialog in the middle of its copy: the worker sleeps until it is done.
  o.pauseRequest = TRUE;
  std::atomic<bool> taken{false};
  worker = std::thread([&] {
    TakeGlobeSettings(o);
    taken = true;
  });
  EXPECT_TRUE(asleepAfter(2));
  EXPECT_FALSE(taken);
  o.pauseRequest = FALSE;
  WakeGlobeWorker(o);
  worker.join();
  EXPECT_TRUE(taken);
  TxCloseEventSem(o.hevRequest);
  TxCloseMutexSem(o.hmtxCommit);
}

// The estimate follows the spin buttons at once; OK checks the ranges, then warns at most once.
TEST_F(Globe, OptionsDialogEstimatesWarnsAndRefusesValuesOutOfRange) {
  InstallHelpLibrary(root);
  Start();
  ASSERT_TRUE(VwSetWindowPos(frame, 0, 0, 0, 400, 400, SWP_SIZE));  // then the client: 250 x 250
  RECTL r{};
  VwQueryWindowRect(client, &r);
  VwSetWindowPos(frame, 0, 0, 0, 400 - (r.xRight - 250), 400 - (r.yTop - 250), SWP_SIZE);
  VwQueryWindowRect(client, &r);
  ASSERT_EQ(r.xRight, 250);
  ASSERT_EQ(r.yTop, 250);
  Settle();
  Key(0, 'o', KC_CTRL);
  ASSERT_NE(Dialog(), 0u);
  EXPECT_EQ(DlgText(IDC_MEMCURRENT), "98 Kb");
  EXPECT_EQ(DlgText(IDC_MEMMAX), "98 Kb");
  EXPECT_EQ(DlgText(IDC_TRIANGLES), "5120");
  EXPECT_EQ(DlgText(IDC_DEGREES), "10.000");
  EXPECT_EQ(Focus(0).id, static_cast<ULONG>(IDC_DEPTH));
  EXPECT_EQ(tvxtest::layoutFaults(0, Dialog()), std::vector<std::string>{});

  for (int i = 0; i < 3; ++i) Key(VK_UP);  // depth 7
  EXPECT_EQ(DlgText(IDC_DEPTH), "7");
  EXPECT_EQ(DlgText(IDC_TRIANGLES), "327680");
  EXPECT_EQ(DlgText(IDC_MEMCURRENT), "5251 Kb");
  EXPECT_EQ(DlgText(IDC_MEMMAX), "5251 Kb");
  VwTestPushMessageBoxAnswer(0, MBID_NO);
  Key(VK_NEWLINE);
  std::string log = Log(0);
  EXPECT_EQ(Count(log,
                  "box title=\"Memory Use Warning\" text=\"The memory required for the options you have "
                  "picked is more than 5 MegaBytes.\\n\\nIf you use too much memory your machine will hang!"),
            1)
      << log;
  EXPECT_NE(Dialog(), 0u);  // No: nothing committed
  EXPECT_EQ(g_globeOptions.settings.recursionDepth, 4);

  for (int i = 0; i < 3; ++i) Key(VK_UP);  // depth 10
  EXPECT_EQ(DlgText(IDC_MEMCURRENT), "322 Mb");
  EXPECT_EQ(DlgText(IDC_MEMMAX), "322 Mb");
  VwTestPushMessageBoxAnswer(0, MBID_NO);
  Key(VK_NEWLINE);
  EXPECT_EQ(Count(Log(0), "more than 5 MegaBytes.\\n\\nIf you use"), 2);

  for (int i = 0; i < 6; ++i) Key(VK_DOWN);  // depth 4, and the globe rotates
  EXPECT_EQ(DlgText(IDC_TRIANGLES), "5120");
  EXPECT_FALSE(VwIsWindowEnabled(VwWindowFromID(Dialog(), IDC_FRAMES)));
  ClickItem(IDC_ROTATE);
  for (ULONG id : {IDC_FRAMES, IDC_DEGREES, IDC_ROTSECONDS, IDC_OFFSCREEN})
    EXPECT_TRUE(VwIsWindowEnabled(VwWindowFromID(Dialog(), id))) << id;
  EXPECT_EQ(DlgText(IDC_MEMCURRENT), "2295 Kb");
  EXPECT_EQ(DlgText(IDC_MEMMAX), "28 Mb");
  VwTestPushMessageBoxAnswer(0, MBID_NO);
  Key(VK_NEWLINE);
  log = Log(0);
  EXPECT_EQ(Count(log, "more than 5 MegaBytes when you maximize the Fractera window.\\n\\nFractera will use less"), 1)
      << log;
  EXPECT_EQ(Count(log, "Memory Use Warning"), 3);

  // The degree field follows the frame count; counts outside 4 to 36 are refused by name.
  ClickItem(IDC_FRAMES);
  Key(VK_DOWN);
  EXPECT_EQ(DlgText(IDC_FRAMES), "35");
  EXPECT_EQ(DlgText(IDC_DEGREES), "10.286");
  for (const char *typed : {"3", "50"}) {
    SCOPED_TRACE(typed);
    ClickItem(IDC_FRAMES);
    Key(VK_END);
    for (int i = 0; i < 3; ++i) Key(VK_BACKSPACE);
    ASSERT_EQ(VwTestTypeText(0, typed), NO_ERROR);
    Settle();
    EXPECT_EQ(DlgText(IDC_FRAMES), typed);
    EXPECT_EQ(DlgText(IDC_DEGREES), "");  // no degrees for a count outside 4 to 36
    Key(VK_NEWLINE);
    EXPECT_NE(Dialog(), 0u);
    EXPECT_EQ(Focus(0).id, static_cast<ULONG>(IDC_FRAMES));
  }
  log = Log(0);
  EXPECT_EQ(Count(log,
                  "box title=\"Option out of range.\" text=\"The value in the 'Number Of Frames' field was out "
                  "of range.\\n\\nYou may want to check the value.\""),
            2)
      << log;
  EXPECT_EQ(Count(log, "Memory Use Warning"), 3);  // the range check comes first
  Key(VK_ESC);
  EXPECT_EQ(Dialog(), 0u);
  EXPECT_EQ(g_globeOptions.settings, GlobeSettings{});
}

// Cancel after changes: the record and the running animation stay as they were.
TEST_F(Globe, CancelLeavesTheSettingsAndTheAnimationAlone) {
  Start(Entry(Rotating(2, kGenerateOnce, 4)));
  ASSERT_EQ(Rounds(4, 1).size(), 5u);
  GlobeSettings was = g_globeOptions.settings;
  Key(0, 'o', KC_CTRL);
  Key(VK_UP);
  ClickItem(IDC_ROTATE);
  ClickItem(IDC_NORTH);
  ClickItem(DID_CANCEL);
  EXPECT_EQ(Dialog(), 0u);
  EXPECT_EQ(g_globeOptions.settings, was);
  EXPECT_FALSE(g_globeOptions.optionsChanged);
  usleep(200000);
  EXPECT_EQ(Numbers().size(), 5u);  // no frame drawn again
}

// The dialog's OK hands the values over while the worker generates and renders, again and
// again; the worker takes each set whole at the top of a pass.
TEST_F(Globe, OptionsCommittedRepeatedlyWhileTheWorkerDraws) {
  InstallHelpLibrary(root);
  Start(Entry(Rotating(6, kGenerateTimed, 8)));
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    Key(0, 'o', KC_CTRL);
    ASSERT_NE(Dialog(), 0u);
    Key(round % 2 ? VK_UP : VK_DOWN);
    ClickItem(IDC_NORTH);
    if (round % 3 == 0) ClickItem(IDC_ROTATE);
    Key(VK_NEWLINE);
    ASSERT_EQ(Dialog(), 0u);
    EXPECT_EQ(g_globeOptions.settings.recursionDepth, round % 2 ? 6 : 5);
  }
  Quit();
  EXPECT_EQ(StoredOptions().rfind("6|3|180|", 0), 0u) << StoredOptions();
}

// Help: the general panel from the menu or F1, the panel of the focus control in the
// options dialog; without its library the program says so once and goes on without help.
TEST_F(Globe, HelpShowsThePanelOfTheControlWithTheFocus) {
  InstallHelpLibrary(root);
  Start();
  auto helpLog = [] {
    char text[4096] = {};
    ULONG need = 0;
    VwTestQueryHelpLog(text, sizeof text, &need);
    return std::string(text);
  };
  EXPECT_EQ(Count(helpLog(), "create title=\"Fractera Help\" library=\"FRACTERA.HLP\" rc=0x0"), 1) << helpLog();
  Key(VK_F1);
  EXPECT_EQ(Count(helpLog(), "panel=1 library=\"FRACTERA.HLP\""), 1) << helpLog();
  Key(0, 'o', KC_CTRL);
  ClickItem(IDC_HELPBUTTON);  // the focus stays on the depth
  EXPECT_EQ(Count(helpLog(), "panel=201 "), 1) << helpLog();
  ClickItem(IDC_NORTH);
  Key(VK_F1);
  EXPECT_EQ(Count(helpLog(), "panel=203 "), 1) << helpLog();
  Key(VK_ESC);
  Quit();
  EXPECT_EQ(Count(helpLog(), "destroy help="), 1) << helpLog();
}

TEST_F(Globe, WithoutItsHelpLibraryItSaysSoOnceAndGoesOn) {
  Start();
  std::string log = Log(0);
  EXPECT_EQ(Count(log,
                  "box title=\"Fractera\" text=\"An error occured trying to create the help window\\n\\nHelp will "
                  "be unavailable.\\n\\nMake sure the 'FRACTERA.HLP' file is in the current directory or help "
                  "path.\" style=0x4020"),
            1)
      << log;
  Key(VK_F1);  // nothing to ask
  Key(0, 'o', KC_CTRL);
  EXPECT_NE(Dialog(), 0u);
  Key(VK_ESC);
  EXPECT_EQ(Count(Log(0), "box"), 1);
}

TEST_F(Globe, AboutBoxShowsNameAndVersion) {
  InstallHelpLibrary(root);
  Start();
  VwPostMsg(client, WM_COMMAND, MPFROMSHORT(IDM_ABOUT), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  Settle();
  HWND about = 0;
  ASSERT_EQ(VwTestFindWindow(0, "#1", "About Fractera", &about), NO_ERROR);
  EXPECT_TRUE(VwIsWindowVisible(about));
  EXPECT_NE(FindText(0, "#5", "Fractera").hwnd, 0u);
  EXPECT_NE(FindText(0, "#5", "Version 1.1").hwnd, 0u);
  EXPECT_EQ(tvxtest::layoutFaults(0, about), std::vector<std::string>{});
  // Over the middle of the window.
  SWP f{}, a{};
  VwQueryWindowPos(frame, &f);
  VwQueryWindowPos(about, &a);
  EXPECT_NEAR(a.x + a.cx / 2, f.x + f.cx / 2, 1);
  EXPECT_NEAR(a.y + a.cy / 2, f.y + f.cy / 2, 1);
  Key(VK_NEWLINE);
  EXPECT_FALSE(VwIsWindow(0, about) && VwIsWindowVisible(about));
}

// The same picture goes to an off-screen frame and to the window.
TEST_F(Globe, AFrameAndTheWindowShowTheSamePicture) {
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  ASSERT_TRUE(VwRegisterClass(hab, "Plain", VwDefWindowProc, 0, 0));
  HWND w = VwCreateWindow(HWND_DESKTOP, "Plain", "", WS_VISIBLE, 10, 10, 320, 200, 0, HWND_TOP, 1, nullptr, nullptr);
  GlobeOptions o;
  o.hwndClient = w;
  TerrainTables t;
  ASSERT_TRUE(t.Allocate(5));
  ASSERT_TRUE(GenerateTerrain(o, t.rows, t.n));
  HPS window = VwGetPS(w);
  VgCreateLogColorTable(window, 0, LCOLF_RGB, 0, 0, nullptr);
  OffscreenPs frameTarget;
  ASSERT_TRUE(frameTarget.Make(hab, 320, 200, 24));
  GlobeSettings s;
  s.southInset = TRUE;
  Picture picture;
  ASSERT_TRUE(RenderGlobe(o, s, frameTarget.hps, window, t.rows, t.n, 1.0, picture));
  std::vector<ULONG> bits(320 * 200);
  BITMAPINFO2 info{};
  info.cbFix = 16;
  info.cPlanes = 1;
  info.cBitCount = 32;
  ASSERT_EQ(VgQueryBitmapBits(frameTarget.hps, 0, 200, reinterpret_cast<PBYTE>(bits.data()), &info), 200);
  Shot shot = Snap(root, 0, w);
  ASSERT_EQ(shot.cx, 320);
  ASSERT_EQ(shot.cy, 200);
  for (size_t i = 0; i < bits.size(); ++i) ASSERT_EQ(bits[i] & 0xFFFFFF, shot.pels[i]) << i;
  for (size_t i = 0; i < bits.size(); ++i) ASSERT_EQ(bits[i] & 0xFFFFFF, picture.pels[i]) << i;
  EXPECT_NE(shot.At(160, 100), 0u);
  frameTarget.Destroy();
  picture.ReleaseStage();
  VwReleasePS(window);
  VwDestroyWindow(w);
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
}

}  // namespace
