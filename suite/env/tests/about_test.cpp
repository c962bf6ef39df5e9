// The product information box: closing by the logo display time or the button, its texts
// and its layout on large and small screens. The box runs on the test thread; a driver
// thread watches it through the window manager's test interface.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "fixtures.hpp"
#include "klubox.hpp"
#include "tarvex/vwtest.h"

namespace envtest {
namespace {

const char kTitle[] = "Inventory - Product Information";

// Fixture for tests that block in the box's call while a driver thread acts on it. Lambdas given
// to drive() capture the test's locals by reference, so a test joins the driver before it reads
// them or lets them go.
class About : public EnvTest {
 protected:
  void SetUp() override { screen(800, 600); }
  void TearDown() override {
    // Joined here too when a test has not done so: destroying a joinable std::thread ends the
    // process.
    if (driver.joinable()) driver.join();
    if (hmq) VwDestroyMsgQueue(hmq);
  }
  // Sets the screen size before initializing the window manager and making the queue. A test that
  // wants another size destroys the old queue first, as the layout test does.
  void screen(LONG width, LONG height) {
    root.conf("screen.width = " + std::to_string(width) + "\nscreen.height = " + std::to_string(height));
    VwInitialize(0);
    hmq = VwCreateMsgQueue(0, 0);
  }
  void logoTime(const char *ms) {
    ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "GX_ControlPanel", "LogoDisplayTime", ms));
  }
  // Runs fn on a driver thread once the box is shown and idle; fn gets the dialog.
  void drive(std::function<void(HWND)> fn) {
    driver = std::thread([fn] {
      HWND h = 0;
      // Polls for up to about five seconds (500 tries, 10 ms apart). A window that exists but is
      // not yet visible counts as not found, so h is reset and the search goes on.
      for (int i = 0; i < 500 && !h; ++i) {
        if (VwTestFindWindow(0, nullptr, kTitle, &h) != NO_ERROR || !h || !VwIsWindowVisible(h)) {
          h = 0;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      ASSERT_NE(h, 0u) << "the box is not shown";
      VwTestWaitIdle(0, 5000);
      fn(h);
    });
  }
  static HWND child(HWND dlg, const char *text) {
    HENUM e = VwBeginEnumWindows(dlg);
    HWND found = 0;
    while (HWND c = VwGetNextWindow(e)) {
      char t[1024] = "";
      VwQueryWindowText(c, sizeof t, t);
      // Only the box's own controls (numbered from 100), not the frame's.
      const USHORT id = VwQueryWindowUShort(c, QWS_ID);
      // Matches by the start of the text, so "Inventory" finds "Inventory\nVersion 1.2". If
      // several controls match, the last one enumerated wins.
      if (id >= 100 && id < 0x8000 && std::string(t).rfind(text, 0) == 0) found = c;
    }
    VwEndEnumWindows(e);
    return found;
  }
  static void clickOk(HWND dlg) {
    const HWND ok = child(dlg, "~OK");
    RECTL r{};
    VwQueryWindowRect(ok, &r);
    // The rectangle is mapped as two points, its corners, from the button's own coordinates to the
    // desktop's; the click then goes to its centre.
    VwMapWindowPoints(ok, HWND_DESKTOP, reinterpret_cast<PPOINTL>(&r), 2);
    VwTestClick(0, 1, (r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2);
  }
  static bool shown() {
    HWND h = 0;
    return VwTestFindWindow(0, nullptr, kTitle, &h) == NO_ERROR && h && VwIsWindowVisible(h);
  }

  HMQ hmq = 0;
  std::thread driver;
};

TEST_F(About, ALogoTimeOfZeroClosesAtOnce) {
  logoTime("0");
  // No driver is started: the call has to return without a click or a clock step.
  EXPECT_EQ(KLUABOUTDLG(nullptr, "Inventory", "1.2", 0), 0);
  EXPECT_FALSE(shown());
}

TEST_F(About, WithoutTheLogoTimeTheBoxClosesAfterTwoSeconds) {
  std::atomic<bool> before{false};
  drive([&](HWND) {
    // Stops one millisecond short of 2000 and checks that the box still stands; the last
    // millisecond then has to close it. The clock is advanced by the test, so no real two seconds
    // pass.
    VwTestAdvanceClock(0, 1999);
    VwTestWaitIdle(0, 5000);
    before = shown();
    VwTestAdvanceClock(0, 1);
  });
  EXPECT_EQ(KLUABOUTDLG(nullptr, "Inventory", "1.2", 0), 0);
  driver.join();
  EXPECT_TRUE(before);
  EXPECT_FALSE(shown());
}

TEST_F(About, TheLogoTimeSetsTheCloseTime) {
  logoTime("500");
  std::atomic<bool> before{false};
  drive([&](HWND) {
    VwTestAdvanceClock(0, 499);
    VwTestWaitIdle(0, 5000);
    before = shown();
    VwTestAdvanceClock(0, 1);
  });
  EXPECT_EQ(KLUABOUTDLG(nullptr, "Inventory", "1.2", 0), 0);
  driver.join();
  EXPECT_TRUE(before);
}

TEST_F(About, WithoutTimerOrWithANegativeTimeTheBoxWaitsForOk) {
  struct Case {
    const char *logo;
    USHORT noTimer;
  };
  // The first two cases show that noTimer overrides a logo time, even the 0 that otherwise closes
  // the box at once; the third shows that a negative time alone keeps it open.
  for (const Case &c : {Case{"1", 1}, Case{"0", 1}, Case{"-1", 0}}) {
    logoTime(c.logo);
    std::atomic<bool> stays{false};
    drive([&](HWND dlg) {
      // A minute is far beyond both the logo times used here and the two-second default.
      VwTestAdvanceClock(0, 60000);
      VwTestWaitIdle(0, 5000);
      stays = shown();
      clickOk(dlg);
    });
    EXPECT_EQ(KLUABOUTDLG(nullptr, "Inventory", "1.2", c.noTimer), 0) << c.logo << " " << c.noTimer;
    // Must come before the next round: assigning a new thread to a driver that is still joinable
    // would end the process.
    driver.join();
    EXPECT_TRUE(stays) << c.logo << " " << c.noTimer;
  }
}

TEST_F(About, TextsComeFromTheLibrarysResources) {
  logoTime("-1");
  std::string product, notice;
  drive([&](HWND dlg) {
    char t[2048] = "";
    VwQueryWindowText(child(dlg, "Inventory"), sizeof t, t);
    product = t;
    VwQueryWindowText(child(dlg, "Halvard"), sizeof t, t);
    notice = t;
    clickOk(dlg);
  });
  KLUABOUTDLG(nullptr, "Inventory", "1.2", 0);
  driver.join();
  EXPECT_EQ(product, "Inventory\nVersion 1.2");
  EXPECT_NE(notice.find('\n'), std::string::npos) << "the notice has several lines";
}

// Where the controls and the logo lie, in platform coordinates of the dialog.
struct Layout {
  SWP frame;
  RECTL client;
  SWP product, notice, button;
  ULONG logoCorners[4];  // pels just inside the logo's corners
  ULONG outside[2];      // pels just left of and above the logo
};

TEST_F(About, LayoutOnLargeAndSmallScreens) {
  struct Case {
    LONG screenW, screenH;
    LONG cx, cy, e;
  };
  // The large layout needs a width above 540 and a height above 500. 541x501 just passes, while
  // 540x600 and 1024x500 each miss by one dimension and get the 450x400 box.
  const Case cases[] = {
      {800, 600, 540, 500, 30}, {541, 501, 540, 500, 30},  {640, 480, 450, 400, 10},
      {540, 600, 450, 400, 10}, {1024, 500, 450, 400, 10},
  };
  logoTime("-1");
  for (const auto &c : cases) {
    if (hmq) VwDestroyMsgQueue(hmq);
    screen(c.screenW, c.screenH);
    logoTime("-1");
    Layout got{};
    drive([&](HWND dlg) {
      VwQueryWindowPos(dlg, &got.frame);
      // Starts from the whole frame and reduces it to the client area, which the control and logo
      // positions are measured from.
      got.client = RECTL{0, 0, got.frame.cx, got.frame.cy};
      VwCalcFrameRect(dlg, &got.client, TRUE);
      VwQueryWindowPos(child(dlg, "Inventory"), &got.product);
      VwQueryWindowPos(child(dlg, "Halvard"), &got.notice);
      VwQueryWindowPos(child(dlg, "~OK"), &got.button);
      const LONG w = got.client.xRight - got.client.xLeft, h = got.client.yTop - got.client.yBottom;
      // The logo's expected size follows from the client height: for h = 300 it is 160 wide and 70
      // high. Coordinates grow upwards and top is exclusive, so the logo's highest row is top - 1
      // and its lowest top - lh.
      const LONG lw = 2 * (h / 3) - 40, lh = h / 3 - 30;
      const LONG left = got.client.xLeft + (w - lw) / 2, top = got.client.yTop - 30;
      const POINTL corners[4] = {
          {left, top - 1}, {left + lw - 1, top - 1}, {left, top - lh}, {left + lw - 1, top - lh}};
      for (int i = 0; i < 4; ++i) VwTestQueryWindowPel(0, dlg, corners[i].x, corners[i].y, &got.logoCorners[i]);
      VwTestQueryWindowPel(0, dlg, left - 1, top - 1, &got.outside[0]);
      VwTestQueryWindowPel(0, dlg, left, top, &got.outside[1]);
      clickOk(dlg);
    });
    EXPECT_EQ(KLUABOUTDLG(nullptr, "Inventory", "1.2", 0), 0);
    driver.join();

    const std::string where = std::to_string(c.screenW) + "x" + std::to_string(c.screenH);
    // Size and centring.
    EXPECT_EQ(got.frame.cx, c.cx) << where;
    EXPECT_EQ(got.frame.cy, c.cy) << where;
    EXPECT_EQ(got.frame.x, (c.screenW - c.cx) / 2) << where;
    // Converts y to the gap above the box. Halves are rounded down, so at 541x501 the left and top
    // gaps are 0 and the spare pel lies right and below.
    EXPECT_EQ(c.screenH - (got.frame.y + got.frame.cy), (c.screenH - c.cy) / 2) << where;
    // Controls, from the client area's top left (y down).
    const LONG w = got.client.xRight - got.client.xLeft, h = got.client.yTop - got.client.yBottom;
    auto placed = [&](const SWP &s, LONG x, LONG y, LONG cx, LONG cy, const char *what) {
      EXPECT_EQ(s.x - got.client.xLeft, x) << what << " " << where;
      EXPECT_EQ(got.client.yTop - (s.y + s.cy), y) << what << " " << where;
      EXPECT_EQ(s.cx, cx) << what << " " << where;
      EXPECT_EQ(s.cy, cy) << what << " " << where;
    };
    placed(got.product, 10, h / 2 - 50, w - 20, 50, "product text");
    // The product text ends at h / 2 and the notice starts e below it. With h = 300 the notice
    // begins at 180 on a large screen (e = 30) and at 160 on a small one (e = 10).
    placed(got.notice, 10, h / 2 + c.e, w - 20, h / 3, "notice");
    placed(got.button, (w - 80) / 2, h - h / 12 - 17, 80, 35, "button");
    // The logo's frame is navy at every corner of its place; outside lies the dialog.
    for (ULONG pel : got.logoCorners) EXPECT_EQ(pel, 0x1F3A7Au) << where;
    for (ULONG pel : got.outside) EXPECT_NE(pel, 0x1F3A7Au) << where;
  }
}

TEST_F(About, TheClassIsUsableDirectly) {
  logoTime("-1");
  KluAboutBox box(nullptr, "Inventory", "2.0", 1);
  EXPECT_STREQ(box.GetText().GetStr(), kTitle);
  drive([&](HWND dlg) { clickOk(dlg); });
  EXPECT_EQ(box.Execute(), 0);
  driver.join();
  // The handler is called once more after Execute has returned, with a null argument, and must
  // still give 0.
  EXPECT_EQ(box.ButtonHdl(nullptr), 0);
}

}  // namespace
}  // namespace envtest
