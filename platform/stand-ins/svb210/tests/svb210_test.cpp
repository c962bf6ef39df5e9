// The class library stand-in: message boxes as the platform shows them, modal dialogs with
// their controls in the class library's coordinates, buttons, timers, fixed texts, bitmaps
// and resources. Dialogs run on the test thread; a driver thread watches and acts on them
// through the window manager's test interface.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "svb210.hpp"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"

namespace {

// Checks the library against an emulated screen by comparing what its objects report with what the
// window manager itself reports. Execute blocks the test thread, so a test first starts a driver
// thread with drive; that thread waits for the titled window, acts on it and causes the dialog to
// end. Values that the driver records in atomics are read after it has been joined. Message boxes
// need no driver: their answers are queued beforehand and the log is read afterwards.
class Svb : public ::testing::Test {
 protected:
  // The root is built here, before SetUp initialises the window manager. The placement test relies
  // on the height of 600.
  explicit Svb(const std::string &conf = "screen.width = 800\nscreen.height = 600") : root(conf) {}
  void SetUp() override {
    hab = VwInitialize(0);
    hmq = VwCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
  }
  void TearDown() override {
    // Tests that have joined the driver themselves skip this. For the others the thread must end
    // before the queue goes, and a std::thread destroyed while joinable would terminate the
    // program.
    if (driver.joinable()) driver.join();
    VwDestroyMsgQueue(hmq);
    VwTerminate(hab);
  }
  // Runs fn on a driver thread once the window with this title is shown and the program is
  // idle.
  void drive(const std::string &title, std::function<void(HWND)> fn) {
    driver = std::thread([title, fn] {
      HWND h = 0;
      // Polls 500 times at 10 ms, so about 5 seconds at most.
      for (int i = 0; i < 500; ++i) {
        if (VwTestFindWindow(0, nullptr, title.c_str(), &h) == NO_ERROR && h && VwIsWindowVisible(h)) break;
        // A window that was found but is not visible yet does not count; without the reset, the
        // check after the loop would accept it.
        h = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_NE(h, 0u) << "no window " << title;
      // Lets the first painting and other pending work finish, so fn sees a settled window.
      VwTestWaitIdle(0, 5000);
      fn(h);
    });
  }
  static std::string lastBox() {
    char log[8192] = "";
    ULONG needed = 0;
    VwTestQueryLog(0, log, sizeof log, &needed);
    std::string all = log, last;
    size_t pos = 0;
    // Walks through all box entries and keeps the last one, since earlier cases leave theirs in
    // the same log.
    while ((pos = all.find("box ", pos)) != std::string::npos) {
      const size_t end = all.find('\n', pos);
      last = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? all.size() : end;
    }
    return last;
  }
  // A window's rectangle on the screen (platform coordinates).
  static RECTL screenRect(HWND h) {
    RECTL r{};
    VwQueryWindowRect(h, &r);
    // Treats the rectangle as two corner points, so both are moved to screen coordinates in one
    // call.
    VwMapWindowPoints(h, HWND_DESKTOP, reinterpret_cast<PPOINTL>(&r), 2);
    return r;
  }

  tvxtest::EmulatedRoot root;
  HAB hab = 0;
  HMQ hmq = 0;
  std::thread driver;
};

// ---- Message boxes ----

TEST_F(Svb, MessageBoxesShowTheirTitleTextButtonsAndIcon) {
  struct Case {
    std::function<short()> execute;
    ULONG answer;  // scripted, 0: the default button
    const char *log;
    short result;
  };
  const Case cases[] = {
      {[] { return MessBox(nullptr, SVB_BOX_YES_NO | SVB_DEF_NO, "Title", "Text").Execute(); }, MBID_NO,
       "box title=\"Title\" text=\"Text\" style=0x4104", SVB_RET_NO},
      {[] { return ErrorBox(nullptr, SVB_BOX_OK, "Failed").Execute(); }, 0,
       "box title=\"Error\" text=\"Failed\" style=0x4040", SVB_RET_OK},
      {[] { return WarningBox(nullptr, SVB_BOX_RETRY_CANCEL | SVB_DEF_CANCEL, "Careful").Execute(); }, MBID_RETRY,
       "box title=\"Warning\" text=\"Careful\" style=0x4122", SVB_RET_RETRY},
      {[] { return QueryBox(nullptr, SVB_BOX_YES_NO_CANCEL | SVB_DEF_CANCEL, "Sure?").Execute(); }, 0,
       "box title=\"Query\" text=\"Sure?\" style=0x4215", SVB_RET_CANCEL},
      {[] { return QueryBox(nullptr, SVB_BOX_OK_CANCEL, "Go?").Execute(); }, MBID_OK,
       "box title=\"Query\" text=\"Go?\" style=0x4011", SVB_RET_OK},
      {[] { return InfoBox(nullptr, "Done").Execute(); }, 0, "box title=\"Information\" text=\"Done\" style=0x4030",
       SVB_RET_OK},
      {[] {
         InfoBox box(nullptr, "");
         // Changes title and message after construction to show that Execute uses the current
         // ones.
         box.SetText("Setup (KLU0012)");
         box.SetMessText("Changed");
         return box.Execute();
       },
       0, "box title=\"Setup (KLU0012)\" text=\"Changed\" style=0x4030", SVB_RET_OK},
  };
  for (const auto &c : cases) {
    // The answer must be queued before the box opens. With 0 nothing is queued and the default
    // button answers, so the query case expecting cancel also proves that the third button was
    // made the default.
    if (c.answer) VwTestPushMessageBoxAnswer(0, c.answer);
    EXPECT_EQ(c.execute(), c.result) << c.log;
    // Compares only the start of the entry; anything logged after the style is ignored.
    EXPECT_EQ(lastBox().rfind(c.log, 0), 0u) << lastBox();
  }
}

// ---- Dialogs ----

class TestDialog : public ModalDialog {
 public:
  explicit TestDialog(Window *parent = nullptr) : ModalDialog(parent), text(this), button(this) {
    SetText("Test dialog");
    SetPosSizePixel(Point(50, 40), Size(300, 200));
    // Read after the dialog got its size, because the button is placed from the far edges of the
    // client area.
    const Size client = GetOutputSizePixel();
    text.SetPosSizePixel(Point(10, 20), Size(100, 30));
    text.SetText("Hello");
    // Leaves a margin of 10 on both sides: 90 - 80 from the right edge and 40 - 30 from the
    // bottom.
    button.SetPosSizePixel(Point(client.Width() - 90, client.Height() - 40), Size(80, 30));
    button.SetText("~OK");
    button.SetClickHdl(Link(this, &TestDialog::Clicked));
    text.Show();
    button.Show();
  }
  long Clicked(Button *b) {
    clickedBy = b;
    EndDialog(7);
    return 0;
  }
  FixedText text;
  PushButton button;
  // Stays null unless the button's handler ran, which tells a click from other ways of closing.
  Button *clickedBy = nullptr;
};

TEST_F(Svb, ControlsArePlacedInTheClientAreaFromItsTopLeft) {
  TestDialog dlg;
  const LONG screenH = 600;
  SWP swp{};
  ASSERT_TRUE(VwQueryWindowPos(dlg.GetHandle(), &swp));
  EXPECT_EQ(swp.x, 50);
  // The platform counts from the bottom, so the expected value is 600 - 40 - 200 = 360.
  EXPECT_EQ(swp.y, screenH - 40 - 200);
  EXPECT_EQ(swp.cx, 300);
  EXPECT_EQ(swp.cy, 200);
  EXPECT_EQ(dlg.GetPosPixel(), Point(50, 40));
  EXPECT_EQ(dlg.GetSizePixel(), Size(300, 200));

  // The client area lies inside the border and under the title bar.
  RECTL client{0, 0, 300, 200};
  // Asks the platform for the client area separately, so the expected positions do not depend on
  // the library's own ClientRect.
  VwCalcFrameRect(dlg.GetHandle(), &client, TRUE);
  const Size out = dlg.GetOutputSizePixel();
  EXPECT_EQ(out, Size(client.xRight - client.xLeft, client.yTop - client.yBottom));
  EXPECT_LT(out.Height(), 200);

  ASSERT_TRUE(VwQueryWindowPos(dlg.text.GetHandle(), &swp));
  EXPECT_EQ(swp.x, client.xLeft + 10);
  // Compares top edges: swp.y is the bottom of the control, so its height is added.
  EXPECT_EQ(swp.y + swp.cy, client.yTop - 20);
  EXPECT_EQ(swp.cx, 100);
  EXPECT_EQ(swp.cy, 30);
  EXPECT_EQ(dlg.text.GetPosPixel(), Point(10, 20));
  ASSERT_TRUE(VwQueryWindowPos(dlg.button.GetHandle(), &swp));
  EXPECT_EQ(swp.y, client.yBottom + 10) << "40 from the bottom, 30 high";
  EXPECT_EQ(swp.x + swp.cx, client.xRight - 10);
}

TEST_F(Svb, AButtonClickCallsItsHandlerWhichEndsTheDialog) {
  TestDialog dlg;
  std::atomic<bool> wasModal{false};
  drive("Test dialog", [&](HWND h) {
    wasModal = dlg.IsInExecute();
    const RECTL b = screenRect(dlg.button.GetHandle());
    // Clicks the middle of the button in screen coordinates, so the whole path from the mouse to
    // the handler is exercised.
    VwTestClick(0, 1, (b.xLeft + b.xRight) / 2, (b.yBottom + b.yTop) / 2);
    (void)h;
  });
  EXPECT_EQ(dlg.Execute(), 7);
  // The driver's lambda refers to locals of this test, so it has to finish before they are checked
  // and go out of scope.
  driver.join();
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(dlg.clickedBy, &dlg.button);
  EXPECT_FALSE(dlg.IsVisible());
}

TEST_F(Svb, ClosingTheDialogGivesCancel) {
  TestDialog dlg;
  // This lambda captures nothing from the test, so the join in TearDown is enough.
  drive("Test dialog", [](HWND h) { VwPostMsg(h, WM_CLOSE, nullptr, nullptr); });
  EXPECT_EQ(dlg.Execute(), SVB_RET_CANCEL);
  EXPECT_EQ(dlg.clickedBy, nullptr);
}

TEST_F(Svb, AnEndBeforeExecuteReturnsAtOnceUnshown) {
  TestDialog dlg;
  // Nothing is running yet, so this only stores the result; no driver is needed because Execute
  // returns without a loop.
  dlg.EndDialog(5);
  EXPECT_EQ(dlg.Execute(), 5);
  EXPECT_FALSE(dlg.IsVisible());
}

TEST_F(Svb, TheOwnerIsDisabledWhileTheDialogRuns) {
  TestDialog owner;
  owner.Show();
  TestDialog dlg(&owner);
  // Both dialogs start out with the same title; the new one lets the driver find the inner dialog.
  dlg.SetText("Inner dialog");
  std::atomic<bool> ownerEnabled{true};
  drive("Inner dialog", [&](HWND h) {
    // Has to be read while Execute is still running, as the owner is expected to be enabled again
    // afterwards.
    ownerEnabled = VwIsWindowEnabled(owner.GetHandle()) != 0;
    VwPostMsg(h, WM_CLOSE, nullptr, nullptr);
  });
  dlg.Execute();
  driver.join();
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(VwIsWindowEnabled(owner.GetHandle()));
}

class TimedDialog : public TestDialog {
 public:
  explicit TimedDialog(ULONG ms) {
    timer.SetTimeout(ms);
    timer.SetTimeoutHdl(Link([this](void *t) {
      firedBy = t;
      EndDialog(3);
      return 0L;
    }));
    // Started before Execute, but the tick can only be handled once the dialog's message loop runs
    // on this thread.
    timer.Start();
  }
  Timer timer;
  void *firedBy = nullptr;
};

TEST_F(Svb, ATimerFiresOnceOnTheLayersClock) {
  TimedDialog dlg(1500);
  std::atomic<bool> runningBefore{false}, activeBefore{false};
  drive("Test dialog", [&](HWND) {
    // Stops 1 ms short of the 1500 ms timeout; the later step of 1 ms reaches it exactly.
    VwTestAdvanceClock(0, 1499);
    // Gives a tick that came too early time to be handled, so the two values read next would
    // reveal it.
    VwTestWaitIdle(0, 5000);
    runningBefore = dlg.IsInExecute();
    activeBefore = dlg.timer.IsActive();
    VwTestAdvanceClock(0, 1);
  });
  EXPECT_EQ(dlg.Execute(), 3);
  driver.join();
  EXPECT_TRUE(runningBefore) << "1,499 ms are not enough";
  EXPECT_TRUE(activeBefore);
  EXPECT_FALSE(dlg.timer.IsActive()) << "one shot";
  EXPECT_EQ(dlg.firedBy, &dlg.timer);
}

// ---- Drawing ----

class PaintDialog : public TestDialog {
 public:
  PaintDialog() : mgr(ResMgr::CreateResMgr(nullptr)), logo(ResId(2, mgr)) {}
  ~PaintDialog() override { delete mgr; }
  void Paint(const Rectangle &) override { DrawBitmap(Point(120, 30), Size(40, 20), logo); }
  // Must stay declared before logo: members are initialised in this order, and logo is loaded
  // through mgr.
  ResMgr *mgr;
  Bitmap logo;
};

TEST_F(Svb, BitmapsAndStringsComeFromTheResources) {
  ResMgr *mgr = ResMgr::CreateResMgr(nullptr);
  ASSERT_NE(mgr, nullptr);
  EXPECT_STREQ(String(ResId(1, mgr)).GetStr(), "Hello from the resources");
  // Id 99 does not exist in the resources; a missing string gives an empty text, not an error.
  EXPECT_TRUE(String(ResId(99, mgr)).IsEmpty());
  const Bitmap bmp(ResId(2, mgr));
  ASSERT_FALSE(!bmp);
  EXPECT_EQ(bmp.GetSizePixel(), Size(2, 2));
  EXPECT_TRUE(!Bitmap(ResId(99, mgr)));
  delete mgr;
  // A module that cannot be loaded must yield no manager at all.
  EXPECT_EQ(ResMgr::CreateResMgr("NOSUCHMODULE"), nullptr);
}

TEST_F(Svb, PaintDrawsABitmapScaledIntoItsRectangle) {
  PaintDialog dlg;
  std::atomic<ULONG> inside{0}, right{0}, below{0};
  drive("Test dialog", [&](HWND h) {
    // The rectangle at (120, 30) of 40 x 20 in the client area, in window pels.
    RECTL client{0, 0, 300, 200};
    VwCalcFrameRect(h, &client, TRUE);
    const LONG left = client.xLeft + 120, top = client.yTop - 30;
    ULONG c = 0;
    // The top edge is exclusive, so the rectangle covers rows top - 20 to top - 1, and this is its
    // upper left pel.
    VwTestQueryWindowPel(0, h, left, top - 1, &c);
    inside = c;
    // Columns left to left + 39 are covered, which makes this the first pel to the right of the
    // bitmap.
    VwTestQueryWindowPel(0, h, left + 40, top - 1, &c);
    right = c;
    // One row below the last covered one, top - 20.
    VwTestQueryWindowPel(0, h, left, top - 21, &c);
    below = c;
    VwPostMsg(h, WM_CLOSE, nullptr, nullptr);
  });
  dlg.Execute();
  driver.join();
  EXPECT_EQ(inside.load(), 0xFF0000u);
  EXPECT_NE(right.load(), 0xFF0000u);
  EXPECT_NE(below.load(), 0xFF0000u);
}

// Pels of a window that are not the first pel's colour, in a band of rows (window coordinates).
int inkIn(HWND h, LONG yFrom, LONG yTo) {
  RECTL r{};
  VwQueryWindowRect(h, &r);
  ULONG background = 0;
  // Takes the top right pel as background, so the text must not reach that corner.
  VwTestQueryWindowPel(0, h, r.xRight - 1, r.yTop - 1, &background);
  int n = 0;
  for (LONG y = yFrom; y < yTo; ++y)
    for (LONG x = 0; x < r.xRight; ++x) {
      ULONG c = 0;
      VwTestQueryWindowPel(0, h, x, y, &c);
      if (c != background) ++n;
    }
  return n;
}

TEST_F(Svb, FixedTextsBreakLinesAndUseTheirFont) {
  TestDialog dlg;
  dlg.text.SetPosSizePixel(Point(10, 10), Size(200, 100));
  dlg.text.SetText("Line");
  std::atomic<int> oneTop{0}, oneBottom{0}, twoBottom{0}, smallInk{0}, bigInk{0};
  drive("Test dialog", [&](HWND h) {
    const HWND t = dlg.text.GetHandle();
    // Rows count from the bottom, so 70 to 99 are the top 30 rows of the 100 high control, where a
    // single line must lie.
    oneTop = inkIn(t, 70, 100);
    oneBottom = inkIn(t, 0, 70);
    dlg.text.SetText("Line\nLine\nLine");
    // SetText only marks the window for repainting; without the wait, the old picture could be
    // counted.
    VwTestWaitIdle(0, 5000);
    twoBottom = inkIn(t, 0, 70);
    dlg.text.SetText("Line");
    dlg.text.SetFont(Font("Helv", Size(0, 8)));
    VwTestWaitIdle(0, 5000);
    smallInk = inkIn(t, 0, 100);
    // Three times the previous point size, about 32 pels against 11, so more than double the ink
    // is a cautious limit.
    dlg.text.SetFont(Font("Helv", Size(0, 24)));
    VwTestWaitIdle(0, 5000);
    bigInk = inkIn(t, 0, 100);
    VwPostMsg(h, WM_CLOSE, nullptr, nullptr);
  });
  dlg.Execute();
  driver.join();
  EXPECT_GT(oneTop.load(), 0) << "the first line at the top";
  EXPECT_EQ(oneBottom.load(), 0);
  EXPECT_GT(twoBottom.load(), 0) << "the third line further down";
  EXPECT_GT(bigInk.load(), 2 * smallInk.load()) << "a bigger font covers more";
}

}  // namespace
