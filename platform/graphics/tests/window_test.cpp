// Graphics on windows and the screen: presentation spaces the window manager hands out,
// painting limited to the update region, window device contexts, screen copies, exclusive-
// or drawing on the locked desktop, palette displays, pointers, the clipboard, and drawing
// from several threads.
#include <atomic>
#include <functional>
#include <thread>

#include "gfxtest.hpp"
#include "tarvex/vwtest.h"

using namespace gfxtest;

namespace {

std::function<void(HWND)> g_paint;

MRESULT EXPENTRY gfxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT && g_paint) {
    g_paint(hwnd);
    return nullptr;
  }
  return VwDefWindowProc(hwnd, msg, mp1, mp2);
}

class Windows : public ::testing::Test {
 protected:
  explicit Windows(const std::string &conf = "screen.width = 320\nscreen.height = 240\n") : root(conf) {}
  void SetUp() override {
    g_paint = nullptr;
    hab = VwInitialize(0);
    hmq = VwCreateMsgQueue(hab, 0);
    ASSERT_TRUE(VwRegisterClass(hab, "Gfx", gfxProc, 0, 0));
  }
  void TearDown() override {
    g_paint = nullptr;
    VwDestroyMsgQueue(hmq);
    VwTerminate(hab);
  }
  HWND window(LONG x, LONG y, LONG cx, LONG cy) {
    return VwCreateWindow(HWND_DESKTOP, "Gfx", "", WS_VISIBLE, x, y, cx, cy, 0, HWND_TOP, 0, nullptr, nullptr);
  }
  void pump() {
    QMSG q;
    while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
  }
  static ULONG windowPel(HWND h, LONG x, LONG y) {
    ULONG c = 0xDEADBEEF;
    EXPECT_EQ(VwTestQueryWindowPel(0, h, x, y, &c), NO_ERROR);
    return c;
  }
  static ULONG screenPel(LONG x, LONG y) {
    ULONG c = 0xDEADBEEF;
    EXPECT_EQ(VwTestQueryScreenPel(0, x, y, &c), NO_ERROR);
    return c;
  }
  static void fillAll(HPS ps, LONG color, LONG cx, LONG cy) {
    VgSetColor(ps, color);
    POINTL o{0, 0}, c{cx - 1, cy - 1};
    VgMove(ps, &o);
    VgBox(ps, DRO_FILL, &c, 0, 0);
  }
  // The whole screen through a screen presentation space, as the capture program copies it.
  std::vector<uint32_t> screenCopy() {
    MemPs mem(320, 240);
    HPS screen = VwGetScreenPS(HWND_DESKTOP);
    POINTL pts[3] = {{0, 0}, {320, 240}, {0, 0}};
    EXPECT_EQ(VgBitBlt(mem.ps, screen, 3, pts, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
    VwReleasePS(screen);
    return mem.pels();
  }

  tvxtest::EmulatedRoot root;
  HAB hab = 0;
  HMQ hmq = 0;
};

}  // namespace

TEST_F(Windows, WindowPresentationSpaceDrawsIntoTheWindow) {
  HWND w = window(50, 40, 100, 80);
  pump();
  HPS ps = VwGetPS(w);
  ASSERT_NE(ps, 0u);
  fillAll(ps, CLR_BLUE, 100, 80);
  VgSetColor(ps, CLR_RED);
  POINTL a{10, 10}, b{19, 19};
  VgMove(ps, &a);
  VgBox(ps, DRO_FILL, &b, 0, 0);
  EXPECT_EQ(windowPel(w, 15, 15), 0xFF0000u);
  EXPECT_EQ(windowPel(w, 25, 25), 0x0000FFu);
  EXPECT_EQ(screenPel(65, 55), 0xFF0000u);
  SIZEL s{};
  ASSERT_TRUE(VgQueryPS(ps, &s));
  EXPECT_EQ(s.cx, 100);
  EXPECT_EQ(s.cy, 80);
  EXPECT_TRUE(VwReleasePS(ps));
  EXPECT_FALSE(VgSetColor(ps, CLR_RED));
  EXPECT_FALSE(VwReleasePS(ps));
  // A presentation space of our own is not the window manager's to release.
  HPS own = VgCreatePS(0, 0, nullptr, PU_PELS);
  EXPECT_FALSE(VwReleasePS(own));
  VgDestroyPS(own);
  VwDestroyWindow(w);
}

TEST_F(Windows, PaintingIsLimitedToTheUpdateRegion) {
  HWND w = window(0, 0, 100, 80);
  RECTL painted{};
  g_paint = [&](HWND h) {
    HPS ps = VwBeginPaint(h, 0, &painted);
    fillAll(ps, CLR_RED, 100, 80);  // the whole window, but only the update region changes
    VwEndPaint(ps);
  };
  pump();
  HPS ps = VwGetPS(w);
  fillAll(ps, CLR_BLUE, 100, 80);
  VwReleasePS(ps);
  RECTL r{10, 10, 30, 30};
  VwInvalidateRect(w, &r, FALSE);
  pump();
  EXPECT_EQ(painted.xLeft, 10);
  EXPECT_EQ(painted.yTop, 30);
  EXPECT_EQ(windowPel(w, 20, 20), 0xFF0000u);
  EXPECT_EQ(windowPel(w, 29, 29), 0xFF0000u);
  EXPECT_EQ(windowPel(w, 30, 30), 0x0000FFu);
  EXPECT_EQ(windowPel(w, 50, 50), 0x0000FFu);
  VwDestroyWindow(w);
}

TEST_F(Windows, OwnPresentationSpaceOnAWindowDeviceContext) {
  HWND w = window(20, 20, 60, 60);
  HDC dc = VdOpenWindowDC(w);
  ASSERT_NE(dc, 0u);
  SIZEL none{0, 0};
  HPS ps = VgCreatePS(hab, dc, &none, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  ASSERT_NE(ps, 0u);
  g_paint = [&](HWND h) {
    HPS got = VwBeginPaint(h, ps, nullptr);
    EXPECT_EQ(got, ps);
    fillAll(ps, CLR_GREEN, 60, 60);
    VwEndPaint(ps);
  };
  pump();
  fillAll(ps, CLR_YELLOW, 60, 60);
  RECTL r{0, 0, 10, 10};
  VwInvalidateRect(w, &r, FALSE);
  pump();
  EXPECT_EQ(windowPel(w, 5, 5), 0x00FF00u);
  EXPECT_EQ(windowPel(w, 30, 30), 0xFFFF00u);
  // After the paint the whole window is drawable again; the window moves, drawing follows.
  ASSERT_TRUE(VwSetWindowPos(w, 0, 200, 100, 0, 0, SWP_MOVE));
  fillAll(ps, CLR_PINK, 60, 60);
  EXPECT_EQ(screenPel(210, 110), 0xFF00FFu);
  EXPECT_EQ(screenPel(30, 30), 0x204060u);  // the desktop where the window was
  VgDestroyPS(ps);
  VdCloseDC(dc);
  VwDestroyWindow(w);
}

TEST_F(Windows, ScreenCopyIntoAMemoryBitmap) {
  HWND w = window(100, 50, 40, 30);
  pump();
  HPS ps = VwGetPS(w);
  fillAll(ps, CLR_DARKGREEN, 40, 30);
  VwReleasePS(ps);
  auto px = screenCopy();
  EXPECT_EQ(px[static_cast<size_t>(60 * 320 + 110)], 0x008000u);
  EXPECT_EQ(px[static_cast<size_t>(10 * 320 + 10)], 0x204060u);
  VwDestroyWindow(w);
}

TEST_F(Windows, ExclusiveOrOnTheLockedDesktopVanishesWhenDrawnAgain) {
  HWND w = window(60, 60, 120, 100);
  pump();
  HPS wps = VwGetPS(w);
  fillAll(wps, CLR_CYAN, 120, 100);
  VwReleasePS(wps);
  auto before = screenCopy();
  ASSERT_TRUE(VwLockWindowUpdate(HWND_DESKTOP, HWND_DESKTOP));
  HPS ps = VwGetScreenPS(HWND_DESKTOP);
  auto figure = [&] {
    VgSetMix(ps, FM_XOR);
    VgSetColor(ps, CLR_WHITE);
    VgSetLineType(ps, LINETYPE_SHORTDASH);
    POINTL v0{100, 0}, v1{100, 240}, h0{0, 90}, h1{320, 90};
    VgMove(ps, &v0);
    VgLine(ps, &v1);
    VgMove(ps, &h0);
    VgLine(ps, &h1);
    POINTL t{104, 94};
    VgCharStringAt(ps, &t, 7, "120,110");
    VgSetLineType(ps, LINETYPE_SOLID);
    VgSetColor(ps, CLR_GREEN);
    POINTL c1{20, 20}, c2{200, 180};
    VgMove(ps, &c1);
    VgBox(ps, DRO_OUTLINE, &c2, 0, 0);
  };
  figure();
  auto during = screenCopy();
  EXPECT_NE(during, before);
  EXPECT_EQ(during[static_cast<size_t>(150 * 320 + 100)], before[static_cast<size_t>(150 * 320 + 100)] ^ 0xFFFFFFu);
  figure();
  EXPECT_EQ(screenCopy(), before);
  VwReleasePS(ps);
  ASSERT_TRUE(VwLockWindowUpdate(HWND_DESKTOP, 0));
  VwDestroyWindow(w);
}

TEST_F(Windows, FillRectAndPointersGoThroughGraphics) {
  HWND w = window(0, 0, 50, 50);
  pump();
  HPS ps = VwGetPS(w);
  RECTL r{0, 0, 10, 10};
  ASSERT_TRUE(VwFillRect(ps, &r, CLR_RED));
  EXPECT_EQ(windowPel(w, 9, 9), 0xFF0000u);
  VgCreateLogColorTable(ps, 0, LCOLF_RGB, 0, 0, nullptr);
  ASSERT_TRUE(VwFillRect(ps, &r, 0x00FF00));  // in RGB mode the colour is RGB
  EXPECT_EQ(windowPel(w, 0, 0), 0x00FF00u);
  ASSERT_TRUE(VwFillRect(ps, &r, SYSCLR_BACKGROUND));
  EXPECT_EQ(windowPel(w, 5, 5), 0x204060u);
  VwReleasePS(ps);
  // A pointer drawn into a memory bitmap (the capture program's copy of the screen).
  MemPs mem(8, 8);
  mem.fill(CLR_WHITE);
  const ULONG pels[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  const BYTE mask[4] = {1, 0, 1, 1};
  HPOINTER ptr = VwCreatePointerFromPels(2, 2, pels, mask, 0, 0, TRUE);
  ASSERT_NE(ptr, 0u);
  ASSERT_TRUE(VwDrawPointer(mem.ps, 3, 4, ptr, DP_NORMAL));
  EXPECT_EQ(mem.pel(3, 4), 0x112233u);
  EXPECT_EQ(mem.pel(4, 4), 0xFFFFFFu);  // masked out
  EXPECT_EQ(mem.pel(4, 5), 0xAABBCCu);
  VwDestroyPointer(ptr);
  VwDestroyWindow(w);
}

TEST_F(Windows, ClipboardOwnsTheBitmapsItIsGiven) {
  HWND w = window(0, 0, 10, 10);
  BITMAPINFOHEADER2 h = header(4, 4, 24);
  HBITMAP bm = VgCreateBitmap(0, &h, 0, nullptr, nullptr);
  ASSERT_TRUE(VwOpenClipbrd(hab));
  VwEmptyClipbrd(hab);
  ASSERT_TRUE(VwSetClipbrdData(hab, bm, CF_BITMAP, CFI_HANDLE));
  ASSERT_TRUE(VwCloseClipbrd(hab));
  BITMAPINFOHEADER2 q{};
  q.cbFix = sizeof q;
  EXPECT_TRUE(VgQueryBitmapInfoHeader(bm, &q));
  ASSERT_TRUE(VwOpenClipbrd(hab));
  VwEmptyClipbrd(hab);
  VwCloseClipbrd(hab);
  EXPECT_FALSE(VgQueryBitmapInfoHeader(bm, &q));  // the clipboard deleted it
  VwDestroyWindow(w);
}

TEST_F(Windows, WorkerThreadDrawsWhileTheWindowThreadBlits) {
  HWND w = window(0, 0, 100, 100);
  pump();
  auto frame = std::make_unique<MemPs>(100, 100);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    HAB wh = VwInitialize(0);
    HPS wps = VwGetPS(w);  // the window from another thread too
    for (int i = 0; i < 400; ++i) {
      VgCreateLogColorTable(frame->ps, 0, LCOLF_RGB, 0, 0, nullptr);
      VgSetColor(frame->ps, (i * 0x010203) & 0xFFFFFF);
      POINTL a{i % 90, (i * 7) % 90}, b{i % 90 + 9, (i * 7) % 90 + 9};
      VgMove(frame->ps, &a);
      VgBox(frame->ps, DRO_FILL, &b, 0, 0);
      VgSetColor(wps, CLR_BLACK);
      POINTL p{i % 100, 99};
      VgSetPel(wps, &p);
    }
    VwReleasePS(wps);
    VwTerminate(wh);
    done = true;
  });
  HPS ps = VwGetPS(w);
  POINTL pts[3] = {{0, 0}, {100, 99}, {0, 0}};
  int blits = 0;
  while (!done || blits < 10) {
    EXPECT_EQ(VgBitBlt(ps, frame->ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
    ++blits;
  }
  worker.join();
  EXPECT_EQ(VgBitBlt(ps, frame->ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
  auto px = frame->pels();
  for (LONG y = 0; y < 99; y += 7)
    for (LONG x = 0; x < 100; x += 9) EXPECT_EQ(windowPel(w, x, y), px[static_cast<size_t>(y * 100 + x)]);
  EXPECT_EQ(windowPel(w, 50, 99), 0u);
  VwReleasePS(ps);
  VwDestroyWindow(w);
}

TEST_F(Windows, TwoThreadsDrawingIntoOnePresentationSpace) {
  MemPs m(64, 64);
  auto draw = [&](LONG color, LONG y0) {
    for (int i = 0; i < 300; ++i) {
      // Each call sets its colour and draws: a call is atomic, a pair is not, so each
      // thread draws with a colour only it uses and checks the halves afterwards.
      POINTL a{0, y0}, b{63, y0 + 31};
      VgSetColor(m.ps, color);
      VgMove(m.ps, &a);
      VgBox(m.ps, DRO_OUTLINE, &b, 0, 0);
    }
  };
  std::thread t1(draw, CLR_RED, 0), t2(draw, CLR_BLUE, 32);
  t1.join();
  t2.join();
  uint32_t bottom = m.pel(0, 0), top = m.pel(0, 63);
  EXPECT_TRUE(bottom == 0xFF0000u || bottom == 0x0000FFu);
  EXPECT_TRUE(top == 0xFF0000u || top == 0x0000FFu);
}

class PaletteScreen : public Windows {
 protected:
  PaletteScreen() : Windows("screen.width = 320\nscreen.height = 240\nscreen.bitcount = 8\n") {}
};

TEST_F(PaletteScreen, WindowsOfAPaletteDisplayKeepToThePalette) {
  HWND w = window(0, 0, 20, 20);
  pump();
  HPS ps = VwGetPS(w);
  VgCreateLogColorTable(ps, 0, LCOLF_RGB, 0, 0, nullptr);
  VgSetColor(ps, 0x123456);
  POINTL p{5, 5};
  VgSetPel(ps, &p);
  LONG nearest = VgQueryNearestColor(ps, 0, 0x123456);
  EXPECT_NE(nearest, 0x123456);
  EXPECT_EQ(windowPel(w, 5, 5), static_cast<ULONG>(nearest));
  // Exclusive-or works on palette indexes: twice restores.
  VgSetMix(ps, FM_XOR);
  VgSetColor(ps, 0xFFFFFF);
  ULONG before = windowPel(w, 5, 5);
  VgSetPel(ps, &p);
  EXPECT_NE(windowPel(w, 5, 5), before);
  VgSetPel(ps, &p);
  EXPECT_EQ(windowPel(w, 5, 5), before);
  // The screen read at its own depth gives palette indexes.
  MemPs copy(20, 20, 8);
  HPS screen = VwGetScreenPS(HWND_DESKTOP);
  POINTL pts[3] = {{0, 0}, {20, 20}, {0, 0}};
  VgBitBlt(copy.ps, screen, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
  VwReleasePS(screen);
  EXPECT_EQ(copy.pel(5, 5), static_cast<uint32_t>(nearest));
  VwReleasePS(ps);
  VwDestroyWindow(w);
}

TEST_F(Windows, GlobeAndOverlayMergedRowByRowAndShownInBands) {
  // The earth viewer's way: an 8-bit picture and a 4-bit overlay whose pale gray is
  // transparent, merged a row at a time through bitmap bits and shown in bands.
  const LONG D = 21;
  HWND w = window(10, 10, 61, 41);
  pump();
  MemPs globe(D, D, 8), sprite(D, D, 4);
  globe.fill(CLR_BLACK);
  std::vector<BYTE> flat(static_cast<size_t>((D + 3) / 4 * 4) * D);
  Info g8(D, D, 8);
  ASSERT_EQ(VgQueryBitmapBits(globe.ps, 0, D, flat.data(), g8.get()), D);
  BYTE background = flat[0];
  EXPECT_EQ(g8.color(background), 0x000000u);
  // The globe: one palette index per pel, as a renderer computes them.
  const size_t stride = (D + 3) / 4 * 4;
  for (LONG y = 0; y < D; ++y)
    for (LONG x = 0; x < D; ++x)
      flat[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = static_cast<BYTE>(8 + (x + y) % 34);
  sprite.fill(CLR_PALEGRAY);
  std::vector<BYTE> row(stride);
  Info s8(D, 1, 8);
  ASSERT_EQ(VgQueryBitmapBits(sprite.ps, 0, 1, row.data(), s8.get()), 1);
  BYTE transparent = row[0];
  VgSetColor(sprite.ps, CLR_YELLOW);
  for (LONG x = 0; x < D; x += 5) {  // grid dots: one-pel lines from a point to itself
    POINTL p{x, 10};
    VgMove(sprite.ps, &p);
    VgLine(sprite.ps, &p);
  }
  HPS wps = VwGetPS(w);
  LONG x0 = (61 - D) / 2, y0 = (41 - D) / 2;
  for (LONG c = D - 1; c >= 0; --c) {
    ASSERT_EQ(VgQueryBitmapBits(sprite.ps, c, 1, row.data(), s8.get()), 1);
    for (LONG x = 0; x < D; ++x)
      if (row[static_cast<size_t>(x)] == transparent)
        row[static_cast<size_t>(x)] = flat[static_cast<size_t>(c) * stride + static_cast<size_t>(x)];
    ASSERT_EQ(VgSetBitmapBits(globe.ps, c, 1, row.data(), g8.get()), 1);
    if (c % 7 == 0) {  // a band of rows c .. c + 6 to the window
      POINTL band[3] = {{x0, y0 + c}, {x0 + D, y0 + c + 7}, {0, c}};
      ASSERT_EQ(VgBitBlt(wps, globe.ps, 3, band, ROP_SRCCOPY, BBO_IGNORE), VG_OK);
    }
  }
  VwReleasePS(wps);
  EXPECT_EQ(windowPel(w, x0 + 5, y0 + 10), 0xFFFF00u);       // a dot of the overlay
  EXPECT_EQ(windowPel(w, x0 + 3, y0 + 4), g8.color(8 + 7));  // the globe where the overlay is clear
  EXPECT_EQ(windowPel(w, x0 + D - 1, y0 + D - 1), g8.color(8 + (2 * D - 2) % 34));
  VwDestroyWindow(w);
}
