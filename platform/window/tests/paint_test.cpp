// Painting and the null display: update regions, pels of windows and of the composed
// screen, clipping of children, z-order, the desktop lock, scrolling and PNG files.
#include <cstdio>
#include <map>

#include "wmtest.hpp"

using namespace wmtest;
using Log = std::vector<std::string>;

namespace {

// Gives windows solid colours, lets pump() dispatch their WM_PAINT messages, and reads single pels
// back to see what was painted where. A colour changed afterwards shows only once some part is
// invalidated and pumped again. windowPel reads a window's own picture, its children included, and
// screenPel the composed screen, so a test can tell a painting effect from a composing one.
// Coordinates start at the lower left with y upward, and a rectangle's right and top edges lie
// outside it.
constexpr ULONG kDesktop = 0x204060;  // the desktop's background colour

// Each window paints its update region in its own colour.
struct Painter {
  // A window without an entry is filled white, so it reads back as kWhite.
  std::map<HWND, LONG> color;
  // Kept in the order of painting, with the rectangle VwBeginPaint returned. Tests clear it before
  // the step whose paints they count.
  std::vector<std::pair<HWND, RECTL>> painted;
  // The handler keeps this Painter's address, so the Painter must stay alive and in place while
  // windows can still get WM_PAINT.
  void install() {
    rec().handler = [this](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &) {
      if (msg != WM_PAINT) return false;
      RECTL r;
      HPS hps = VwBeginPaint(h, 0, &r);
      auto it = color.find(h);
      VwFillRect(hps, &r, it == color.end() ? CLR_WHITE : it->second);
      VwEndPaint(hps);
      painted.push_back({h, r});
      return true;
    };
  }
};

// Installs the painter before a test makes its windows, so even their first WM_PAINT goes to it.
class Paint : public WmTest {
 protected:
  Painter painter;
  void SetUp() override {
    WmTest::SetUp();
    painter.install();
  }
};

// Reads one pel with ImageMagick's convert and returns the picture's width, height and colour
// channels as one string, such as "320 240 255,0,0". Rows count from the top here, so callers turn
// a screen y into 239 - y.
std::string magickPel(const std::string &file, int x, int yFromTop) {
  char cmd[1024];
  // Doubled percent signs reach convert as single ones; each %d pair takes x and y again for its
  // channel. fx gives channels from 0 to 1, hence the factor 255.
  std::snprintf(cmd, sizeof cmd,
                "convert '%s' -format '%%w %%h "
                "%%[fx:int(255*p{%d,%d}.r)],%%[fx:int(255*p{%d,%d}.g)],%%[fx:int(255*p{%d,%d}.b)]' info:",
                file.c_str(), x, yFromTop, x, yFromTop, x, yFromTop);
  FILE *p = popen(cmd, "r");
  if (!p) return "popen failed";
  char buf[256] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  return std::string(buf, n);
}

TEST_F(Paint, APaintedWindowShowsOnTheScreenAtItsPlace) {
  HWND w = make("W", HWND_DESKTOP, 10, 20, 100, 50);
  painter.color[w] = CLR_RED;
  pump();
  ASSERT_EQ(painter.painted.size(), 1u);
  EXPECT_EQ(painter.painted[0].second.xRight, 100);
  EXPECT_EQ(painter.painted[0].second.yTop, 50);
  EXPECT_EQ(windowPel(w, 0, 0), kRed);
  EXPECT_EQ(windowPel(w, 99, 49), kRed);
  // The window spans x 10 to 109 and y 20 to 69. The cases take two opposite corners, then pels
  // one step outside on the left, on the right and above.
  struct Case {
    LONG x, y;
    ULONG c;
  } cases[] = {{10, 20, kRed},      {109, 69, kRed},    {9, 20, kDesktop},
               {110, 20, kDesktop}, {10, 70, kDesktop}, {0, 0, kDesktop}};
  for (const auto &c : cases) EXPECT_EQ(screenPel(c.x, c.y), c.c) << c.x << "," << c.y;
  ULONG dummy;
  // The last valid x is 319 on the screen and 99 in the window, so both reads are one past the
  // edge.
  EXPECT_EQ(VwTestQueryScreenPel(0, 320, 0, &dummy), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VwTestQueryWindowPel(0, w, 100, 0, &dummy), ERROR_INVALID_PARAMETER);
}

TEST_F(Paint, OnlyTheInvalidPartIsPaintedAgain) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 100, 50);
  painter.color[w] = CLR_RED;
  pump();
  painter.color[w] = CLR_BLUE;
  painter.painted.clear();
  // Covers x 10 to 19 and y 10 to 29, so 15,15 turns blue while 9,15, one step left, stays red.
  RECTL r{10, 10, 20, 30};
  VwInvalidateRect(w, &r, FALSE);
  RECTL upd;
  ASSERT_TRUE(VwQueryUpdateRect(w, &upd));
  EXPECT_EQ(upd.xLeft, 10);
  EXPECT_EQ(upd.yTop, 30);
  pump();
  ASSERT_EQ(painter.painted.size(), 1u);
  EXPECT_EQ(painter.painted[0].second.xLeft, 10);
  EXPECT_EQ(painter.painted[0].second.yBottom, 10);
  EXPECT_EQ(windowPel(w, 15, 15), kBlue);
  EXPECT_EQ(windowPel(w, 9, 15), kRed);
  EXPECT_EQ(windowPel(w, 15, 30), kRed);  // the top edge is outside
  // Painting used up the update region, so there is no rectangle left to report.
  EXPECT_FALSE(VwQueryUpdateRect(w, &upd));
  // Validated parts are not painted.
  VwInvalidateRect(w, nullptr, FALSE);
  VwValidateRect(w, nullptr, FALSE);
  painter.painted.clear();
  pump();
  EXPECT_TRUE(painter.painted.empty());
}

TEST_F(Paint, ParentsPaintBeforeChildrenAndChildrenStayOnTop) {
  // Without WS_CLIPCHILDREN the parent's fill may run over the child, with it the fill is cut out
  // around the child. The pels must come out the same either way.
  struct Case {
    ULONG parentStyle;
  } cases[] = {{WS_VISIBLE}, {WS_VISIBLE | WS_CLIPCHILDREN}};
  for (const auto &c : cases) {
    HWND p = make("P", HWND_DESKTOP, 0, 0, 100, 100, c.parentStyle);
    HWND k = make("K", p, 10, 10, 20, 20);
    painter.color[p] = CLR_GREEN;
    painter.color[k] = CLR_BLUE;
    painter.painted.clear();
    pump();
    ASSERT_EQ(painter.painted.size(), 2u);
    // If the unclipped parent filled last, its green would cover the child's blue.
    EXPECT_EQ(painter.painted[0].first, p);
    EXPECT_EQ(windowPel(p, 15, 15), kBlue);
    EXPECT_EQ(windowPel(p, 5, 5), kGreen);
    // The whole parent painted again: the child shows again over it.
    VwInvalidateRect(p, nullptr, FALSE);
    pump();
    EXPECT_EQ(windowPel(p, 15, 15), kBlue) << "style " << c.parentStyle;
    // A hidden child gives its place back to the parent.
    VwShowWindow(k, FALSE);
    pump();
    EXPECT_EQ(windowPel(p, 15, 15), kGreen);
    // Moving it paints it at the new place and the parent at the old one.
    VwShowWindow(k, TRUE);
    VwSetWindowPos(k, 0, 50, 50, 0, 0, SWP_MOVE);
    pump();
    EXPECT_EQ(windowPel(p, 15, 15), kGreen);
    EXPECT_EQ(windowPel(p, 55, 55), kBlue);
    VwDestroyWindow(p);
  }
}

TEST_F(Paint, ASiblingOnTopIsNotOverpaintedWhenClipped) {
  HWND p = make("P", HWND_DESKTOP, 0, 0, 100, 100);
  // Low spans 0 to 49 and High 25 to 74 on both axes, so 30,30 lies in both and 10,10 only in Low.
  // WS_CLIPSIBLINGS is what keeps Low's fill out of the shared part.
  HWND low = make("Low", p, 0, 0, 50, 50, WS_VISIBLE | WS_CLIPSIBLINGS);
  HWND high = make("High", p, 25, 25, 50, 50);
  painter.color[low] = CLR_RED;
  painter.color[high] = CLR_BLUE;
  pump();
  VwInvalidateRect(low, nullptr, FALSE);  // only the low one paints again
  pump();
  EXPECT_EQ(windowPel(p, 30, 30), kBlue);
  EXPECT_EQ(windowPel(p, 10, 10), kRed);
}

TEST_F(Paint, TheScreenShowsTopLevelWindowsInZOrder) {
  HWND a = make("A", HWND_DESKTOP, 0, 0, 60, 60);
  HWND b = make("B", HWND_DESKTOP, 30, 30, 60, 60);
  painter.color[a] = CLR_RED;
  painter.color[b] = CLR_BLUE;
  pump();
  // A spans 0 to 59 and B 30 to 89, so 40,40 belongs to both and shows whichever is on top; 10,10
  // belongs to A alone.
  EXPECT_EQ(screenPel(40, 40), kBlue);
  painter.painted.clear();
  VwSetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
  EXPECT_EQ(screenPel(40, 40), kRed);  // each window keeps its own pels: no painting needed
  pump();
  EXPECT_TRUE(painter.painted.empty());
  VwShowWindow(a, FALSE);
  EXPECT_EQ(screenPel(40, 40), kBlue);
  EXPECT_EQ(screenPel(10, 10), kDesktop);
  // No pump follows: B's kept pels must appear at the new place at once, and the desktop where it
  // was, as A is hidden.
  VwSetWindowPos(b, 0, 200, 150, 0, 0, SWP_MOVE);
  EXPECT_EQ(screenPel(40, 40), kDesktop);
  EXPECT_EQ(screenPel(200, 150), kBlue);
}

// A move along one axis only is a move: the window hears WM_MOVE and shows at its new place,
// a top-level window on the screen, a child in its parent, which shows again where it was.
TEST_F(Paint, AWindowMovedAlongOneAxisHearsOfItAndShowsThere) {
  // One of dx and dy is zero in each case, so code that expects both coordinates to change would
  // miss the move.
  struct Case {
    bool child;
    LONG dx, dy;
  } cases[] = {{false, 100, 0}, {false, 0, 100}, {true, 40, 0}, {true, 0, 40}};
  for (const Case &c : cases) {
    // P lies behind W whether W is its child or a top-level window, so the place W leaves shows
    // green in every case.
    HWND p = make("P", HWND_DESKTOP, 0, 0, 200, 200);
    HWND w = c.child ? make("W", p, 10, 20, 30, 30) : make("W", HWND_DESKTOP, 10, 20, 30, 30);
    painter.color[p] = CLR_GREEN;
    painter.color[w] = CLR_RED;
    pump();
    rec().clear();
    ASSERT_TRUE(VwSetWindowPos(w, 0, 10 + c.dx, 20 + c.dy, 0, 0, SWP_MOVE));
    pump();
    SCOPED_TRACE((c.child ? "child moved by " : "top-level window moved by ") + std::to_string(c.dx) + "," +
                 std::to_string(c.dy));
    EXPECT_EQ(only(rec().take(), {"MOVE"}), (Log{"W:MOVE"}));
    auto pel = [&](LONG x, LONG y) { return c.child ? windowPel(p, x, y) : screenPel(x, y); };
    // This is pel 5,5 of W. After a move by 40,0 it is read at 55,25, and W, now starting at x 50,
    // no longer covers 15,25.
    EXPECT_EQ(pel(15 + c.dx, 25 + c.dy), kRed);
    EXPECT_EQ(pel(15, 25), kGreen);
    VwDestroyWindow(w);
    VwDestroyWindow(p);
  }
}

TEST_F(Paint, TheDesktopLockFreezesTheScreenButNotTheScreenPresentationSpace) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 50, 50);
  HWND other = make("O", HWND_DESKTOP, 100, 100, 10, 10);
  painter.color[w] = CLR_RED;
  pump();
  ASSERT_TRUE(VwLockWindowUpdate(HWND_DESKTOP, HWND_DESKTOP));
  EXPECT_FALSE(VwLockWindowUpdate(HWND_DESKTOP, other));  // one lock at a time
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_WINDOW_LOCKED);
  painter.color[w] = CLR_BLUE;
  VwInvalidateRect(w, nullptr, FALSE);
  pump();
  EXPECT_EQ(windowPel(w, 5, 5), kBlue);
  EXPECT_EQ(screenPel(5, 5), kRed);  // the screen still shows the old picture
  HPS screen = VwGetScreenPS(HWND_DESKTOP);
  RECTL r{200, 0, 210, 10};
  // The rectangle lies outside both windows, so no window's picture holds the yellow.
  ASSERT_TRUE(VwFillRect(screen, &r, CLR_YELLOW));
  EXPECT_EQ(screenPel(205, 5), kYellow);  // drawing over the locked screen shows
  VwReleasePS(screen);
  // Unlocking composes the screen again from the windows: the blue painted meanwhile appears, and
  // the yellow is gone.
  ASSERT_TRUE(VwLockWindowUpdate(HWND_DESKTOP, 0));
  EXPECT_EQ(screenPel(5, 5), kBlue);
  EXPECT_EQ(screenPel(205, 5), kDesktop);
  // The lock was already released, so there is nothing left to unlock.
  EXPECT_FALSE(VwLockWindowUpdate(HWND_DESKTOP, 0));
}

TEST_F(Paint, PresentationSpacesOfWindowsWorkFromAnyThreadAndClipToTheWindow) {
  HWND p = make("P", HWND_DESKTOP, 0, 0, 100, 100);
  HWND k = make("K", p, 10, 10, 20, 20);
  pump();
  // The thread makes no anchor block or queue of its own. It is joined before the pels are read,
  // so the fills are complete by then.
  std::thread([k] {
    HPS hps = VwGetPS(k);
    RECTL big{-50, -50, 500, 500};
    EXPECT_TRUE(VwFillRect(hps, &big, CLR_PINK));
    // Only the rows of the window are visited, however large the rectangle.
    RECTL huge{-2000000000, -2000000000, 2000000000, 2000000000};
    EXPECT_TRUE(VwFillRect(hps, &huge, CLR_PINK));
    EXPECT_TRUE(VwReleasePS(hps));
    // The first release ended the handle, so a second one must fail.
    EXPECT_FALSE(VwReleasePS(hps));
  }).join();
  // K spans 10 to 29 in its parent, so 9,9 and 30,30 are the nearest pels diagonally outside it
  // and must stay white.
  EXPECT_EQ(windowPel(p, 15, 15), 0xFF00FFu);
  EXPECT_EQ(windowPel(p, 9, 9), kWhite);
  EXPECT_EQ(windowPel(p, 30, 30), kWhite);
  RECTL r{0, 0, 1, 1};
  EXPECT_FALSE(VwFillRect(0x7777, &r, CLR_RED));
}

TEST_F(Paint, ScrollingMovesPelsAndInvalidatesWhatWasUncovered) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 40, 40);
  painter.color[w] = CLR_WHITE;
  pump();
  HPS hps = VwGetPS(w);
  RECTL band{0, 30, 40, 40};  // top band red
  VwFillRect(hps, &band, CLR_RED);
  VwReleasePS(hps);
  RECTL upd;
  // A dy of -10 moves the picture down: the red rows 30 to 39 land on 20 to 29, and 30 to 39 are
  // uncovered. SW_INVALIDATERGN also adds those rows to the window's update region, which the
  // query below checks.
  VwScrollWindow(w, 0, -10, nullptr, nullptr, 0, &upd, SW_INVALIDATERGN);
  EXPECT_EQ(windowPel(w, 5, 25), kRed);
  EXPECT_EQ(windowPel(w, 5, 15), kWhite);
  EXPECT_EQ(upd.yBottom, 30);
  EXPECT_EQ(upd.yTop, 40);
  RECTL q;
  ASSERT_TRUE(VwQueryUpdateRect(w, &q));
  EXPECT_EQ(q.yBottom, 30);
  EXPECT_EQ(q.yTop, 40);
}

TEST_F(Paint, SizeRedrawDecidesWhatAGrownWindowPaints) {
  ASSERT_TRUE(VwRegisterClass(hab, "RecSize", recProc, CS_SIZEREDRAW, 0));
  // Growing from 40 x 40 to 60 x 50 uncovers a strip on the right and one on top. Their bounding
  // rectangle is the whole window, so this first step gives 0, 0, 60, 50 for both classes.
  struct Case {
    const char *cls;
    RECTL expect;
  } cases[] = {{"Rec", {0, 0, 60, 50}}, {"RecSize", {0, 0, 60, 50}}};
  for (const auto &c : cases) {
    HWND w = make(c.cls, HWND_DESKTOP, 0, 0, 40, 40, WS_VISIBLE, 0, c.cls);
    pump();
    VwSetWindowPos(w, 0, 0, 0, 60, 50, SWP_SIZE);
    RECTL u;
    ASSERT_TRUE(VwQueryUpdateRect(w, &u));
    EXPECT_EQ(u.xRight, c.expect.xRight) << c.cls;
    EXPECT_EQ(u.yTop, c.expect.yTop) << c.cls;
    painter.painted.clear();
    // Empties the update region, so the next query reports the second growth alone.
    pump();
    ASSERT_EQ(painter.painted.size(), 1u);
    // Growing in width only tells the classes apart: without CS_SIZEREDRAW the update starts at
    // the old right edge, 60, and with it at 0.
    if (std::string(c.cls) == "Rec") {
      // Only the new strips: the old 40 x 40 stays.
      VwSetWindowPos(w, 0, 0, 0, 70, 50, SWP_SIZE);
      ASSERT_TRUE(VwQueryUpdateRect(w, &u));
      EXPECT_EQ(u.xLeft, 60);
    } else {
      VwSetWindowPos(w, 0, 0, 0, 70, 50, SWP_SIZE);
      ASSERT_TRUE(VwQueryUpdateRect(w, &u));
      EXPECT_EQ(u.xLeft, 0);
    }
    VwDestroyWindow(w);
  }
}

TEST_F(Paint, AWindowThatIgnoresPaintIsNotAskedForEver) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 40, 40);
  // Takes the painter's place and claims WM_PAINT without calling VwBeginPaint, so the handler
  // itself validates nothing.
  rec().handler = [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT &) { return msg == WM_PAINT; };
  pump();  // returns: dispatching validated the window
  RECTL u;
  EXPECT_FALSE(VwQueryUpdateRect(w, &u));
}

TEST_F(Paint, UpdatesSwitchedOffPaintOnceWhenSwitchedOn) {
  HWND p = make("P", HWND_DESKTOP, 0, 0, 100, 100);
  HWND k = make("K", p, 0, 0, 10, 10);
  pump();
  // While updates are off the window does not count as visible, though nobody hid it.
  VwEnableWindowUpdate(p, FALSE);
  EXPECT_FALSE(VwIsWindowVisible(p));
  // K now spans 20 to 49, so 50,50 below is still a pel of P itself.
  VwSetWindowPos(k, 0, 20, 20, 30, 30, SWP_MOVE | SWP_SIZE);
  painter.painted.clear();
  pump();
  EXPECT_TRUE(painter.painted.empty());
  EXPECT_EQ(screenPel(50, 50), kWhite);  // still on the screen meanwhile
  VwEnableWindowUpdate(p, TRUE);
  pump();
  // One paint each for P and K, however many changes were made meanwhile.
  EXPECT_EQ(painter.painted.size(), 2u);
}

TEST_F(Paint, PngFilesOfTheScreenAndOfAWindowHoldTheirPels) {
  HWND w = make("W", HWND_DESKTOP, 10, 20, 30, 40);
  painter.color[w] = CLR_RED;
  pump();
  HPS hps = VwGetPS(w);
  // On the screen this corner spans x 10 to 14 and y 20 to 24, as the window starts at 10,20. In
  // the window's own file y 0 is row 39 of 40.
  RECTL corner{0, 0, 5, 5};  // lower-left corner green
  VwFillRect(hps, &corner, CLR_GREEN);
  VwReleasePS(hps);
  ASSERT_EQ(VwTestSavePng(0, 0, "C:\\SCREEN.PNG"), NO_ERROR);
  ASSERT_EQ(VwTestSavePng(0, w, "C:\\WINDOW.PNG"), NO_ERROR);
  // PNG rows run from the top.
  EXPECT_EQ(magickPel(root.host("C:\\SCREEN.PNG"), 10, 239 - 20), "320 240 0,255,0");
  EXPECT_EQ(magickPel(root.host("C:\\SCREEN.PNG"), 20, 239 - 50), "320 240 255,0,0");
  EXPECT_EQ(magickPel(root.host("C:\\SCREEN.PNG"), 0, 0), "320 240 32,64,96");
  EXPECT_EQ(magickPel(root.host("C:\\WINDOW.PNG"), 0, 39), "30 40 0,255,0");
  EXPECT_EQ(magickPel(root.host("C:\\WINDOW.PNG"), 29, 0), "30 40 255,0,0");
  EXPECT_EQ(VwTestSavePng(0, 0x9999, "C:\\X.PNG"), ERROR_INVALID_HANDLE);
  // Any error will do here; the test does not fix which one.
  EXPECT_NE(VwTestSavePng(0, 0, "Q:\\NODRIVE\\X.PNG"), NO_ERROR);
}

// Hands its settings to the base fixture and installs no painter, as only the bare desktop is
// looked at.
class PaintedScreen : public WmTest {
 protected:
  PaintedScreen() : WmTest("screen.width = 64\nscreen.height = 48\nscreen.bitcount = 8\n") {}
};

TEST_F(PaintedScreen, TheConfiguredScreenSizeAndBitCountApply) {
  EXPECT_EQ(VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 64);
  EXPECT_EQ(VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 48);
  EXPECT_EQ(VwQuerySysValue(HWND_DESKTOP, SV_BITCOUNT), 8);
  RECTL r;
  VwQueryWindowRect(HWND_DESKTOP, &r);
  EXPECT_EQ(r.xRight, 64);
  ASSERT_EQ(VwTestSavePng(0, 0, "C:\\S.PNG"), NO_ERROR);
  // Column 63 of row 47 is the last pel of a 64 x 48 picture. It holds the exact desktop colour
  // even though the reported bit count is 8.
  EXPECT_EQ(magickPel(root.host("C:\\S.PNG"), 63, 47), "64 48 32,64,96");
}

}  // namespace
