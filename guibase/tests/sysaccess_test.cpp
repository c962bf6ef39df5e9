// System access: the window system's handles behind the library, a window, a menu and a
// GC, and the conversions between portable units and pels.
#include "zfdraw.hpp"

using namespace zftest;

namespace {

using SystemAccess = Drawing;

// Converts through a window, through a GC and through neither, in both directions, with figures
// that differ for each source.
TEST_F(SystemAccess, ConversionsUseTheWindowsRectangleAndScales) {
  const ZFHWND w = window(400, 400, 0, 0);
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  ASSERT_EQ(ZFUSERQUERYWINDOW(w, &a, nullptr, nullptr), 1);
  // 100 units now span 400 pels, so the scale is 4 and the origin 100: 150 becomes (150 - 100) * 4
  // = 200.
  a.x1 = 100;
  a.y1 = 100;
  a.x2 = 200;
  a.y2 = 200;
  ASSERT_EQ(ZFUSERMODIFYWINDOW(w, &a, nullptr, nullptr), 1);
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEX(w, 0, 150), 200);
  EXPECT_EQ(OSUSEREXTGXTOZFVALUEX(w, 0, 200), 150);
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEY(w, 0, 125), 100);
  EXPECT_EQ(OSUSEREXTGXTOZFVALUEY(w, 0, 0), 100);
  // The window wins over a GC given with it; the GC alone uses its own origin and scales.
  const ZFHGC gc = windowGc(w, 0, 0, -400, 800, 400);
  // The GC alone would give 75, as its 800 units across 400 pels make a scale of 0.5.
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEX(w, gc, 150), 200);
  // The GC's y origin is -400, so 0 becomes (0 + 400) * 0.5 = 200.
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEY(0, gc, 0), 200);
  EXPECT_EQ(OSUSEREXTGXTOZFVALUEY(0, gc, 100), -200);
  ZFR_POINT p{};  // the header is not looked at
  p.x = 150;
  p.y = 150;
  // The point is converted in place and the same pointer comes back, so the next conversion starts
  // from 200, 200.
  EXPECT_EQ(OSUSEREXTZFTOGXPOINT(w, 0, &p), &p);
  EXPECT_EQ(+p.x, 200);
  EXPECT_EQ(+p.y, 200);
  EXPECT_EQ(OSUSEREXTGXTOZFPOINT(0, gc, &p), &p);
  EXPECT_EQ(+p.x, 400);
  EXPECT_EQ(+p.y, 0);
  // Neither, or a handle that is not live: unchanged.
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEX(0, 0, 1234), 1234);
  EXPECT_EQ(OSUSEREXTGXTOZFVALUEY(0x777, 0, -5), -5);
  EXPECT_EQ(+OSUSEREXTZFTOGXPOINT(0, 0, &p)->x, 400);
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  // The destroyed GC no longer counts. While live it would have turned 1 into 0.5, truncated to 0.
  EXPECT_EQ(OSUSEREXTZFTOGXVALUEX(0, gc, 1), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

TEST_F(SystemAccess, ResultsAreTruncatedTowardZero) {
  // Ten pels per unit in the first window, a quarter of a pel per unit in the second.
  const ZFHWND tenth = window(100, 100, 10, 10), quarter = window(100, 100, 400, 400);
  const struct {
    ZFHWND window;
    bool toPels;
    int32_t in, out;
  } kCases[] = {
      {tenth, false, -27, -2},   // -2.7
      {tenth, false, 27, 2},     // 2.7
      {quarter, true, -11, -2},  // -2.75
      {quarter, true, 11, 2},   {tenth, true, -1, -10},
  };
  for (const auto &c : kCases) {
    const int32_t got = c.toPels ? OSUSEREXTZFTOGXVALUEX(c.window, 0, c.in) : OSUSEREXTGXTOZFVALUEX(c.window, 0, c.in);
    EXPECT_EQ(got, c.out) << c.in;
  }
  EXPECT_EQ(ZFUSERDESTROYWINDOW(tenth), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(quarter), 1);
}

TEST_F(SystemAccess, ColoursAreTheWindowSystemsNumbers) {
  EXPECT_EQ(OSUSEREXTZFTOGXCOLOR(7), 7);
  // The low 16 bits are read as a signed number: 0xFFFF is -1, and 0x12345 loses its top digit.
  EXPECT_EQ(OSUSEREXTZFTOGXCOLOR(0xFFFF), -1);
  EXPECT_EQ(OSUSEREXTZFTOGXCOLOR(0xFFFE), -2);
  EXPECT_EQ(OSUSEREXTZFTOGXCOLOR(0x12345), 0x2345);
}

TEST_F(SystemAccess, TheHandlesBehindThreadsWindowsMenusAndGcs) {
  ZFOSINFO os{};
  ASSERT_EQ(ZFUSEROSINFO(&os), 1);
  EXPECT_NE(+os.hab, 0u);
  EXPECT_NE(+os.wsHab, 0u);
  // The caller and the window-system thread have anchor blocks of their own.
  EXPECT_NE(+os.wsHab, +os.hab);
  EXPECT_NE(+os.wsHmq, 0u);
  EXPECT_NE(+os.wsTid, 0u);
  EXPECT_NE(+os.wsTid, static_cast<uint32_t>(TxQueryThreadId()));
  ZFR_MENU mr = record<ZFR_MENU>(ZFRT_MENU);
  mr.id = 9;
  // Both menus come from one record, but only the first is given to a window, so only it has a
  // system window behind it.
  const ZFHMENU used = ZFUSERCREATEMENU(&mr), unused = ZFUSERCREATEMENU(&mr);
  ZFR_WINDOW wr = record<ZFR_WINDOW>(ZFRT_WINDOW);
  wr.menu = used;
  wr.x2 = 100;
  wr.y2 = 50;
  // Edges 200 pels apart across and 100 down, over 100 by 50 units, give the scale of 2 on both
  // axes.
  ZFR_GEOMETRY g = pixels(10, 10, 210, 110);
  ZFR_EVENTMASK m = masks();
  const ZFHWND w = ZFUSERCREATEWINDOW(&wr, &g, &m);
  ASSERT_NE(w, 0u);
  ZFOSWINDOWINFO wi{};
  ASSERT_EQ(ZFUSEROSWINDOWINFO(w, &wi), 1);
  EXPECT_EQ(+wi.client, clientOf(w));
  EXPECT_EQ(+wi.frame, frameOf(w));
  EXPECT_EQ(+wi.menu, VwWindowFromID(+wi.frame, FID_MENU));
  EXPECT_DOUBLE_EQ(+wi.xscale, 2.0);
  EXPECT_DOUBLE_EQ(+wi.yscale, 2.0);
  ZFOSMENUINFO mi{0x5555};
  EXPECT_EQ(ZFUSEROSMENUINFO(used, &mi), 1);
  EXPECT_EQ(+mi.menu, +wi.menu);
  // Set again to a marker, so that a failed query that wrote to the record would show.
  mi.menu = 0x5555;
  EXPECT_EQ(ZFUSEROSMENUINFO(unused, &mi), 0);
  EXPECT_EQ(+mi.menu, 0x5555u);  // left as it was
  // 200 pels over 400 units and 100 over 25 give the scales 0.5 and 4.
  const ZFHGC gc = windowGc(w, 1, 0, 0, 400, 25);
  ZFOSGCINFO gi{};
  ASSERT_EQ(ZFUSEROSGCINFO(gc, &gi), 1);
  EXPECT_NE(+gi.hps, 0u);
  EXPECT_NE(+gi.hdc, 0u);
  EXPECT_DOUBLE_EQ(+gi.xscale, 0.5);
  EXPECT_DOUBLE_EQ(+gi.yscale, 4.0);
  MATRIXLF view{};
  ASSERT_TRUE(VgQueryDefaultViewMatrix(+gi.hps, 9, &view));
  // The matrix is in 16.16 fixed point: 0x8000 is 0.5 and 0x40000 is 4.
  EXPECT_EQ(view.fxM11, 0x8000);
  EXPECT_EQ(view.fxM22, 0x40000);
  // A second GC on the window draws through a device context of its own.
  const ZFHGC second = windowGc(w, 0, 0, 0, 200, 100);
  ZFOSGCINFO si{};
  ASSERT_EQ(ZFUSEROSGCINFO(second, &si), 1);
  EXPECT_NE(+si.hps, 0u);
  EXPECT_NE(+si.hdc, +gi.hdc);
  EXPECT_EQ(ZFUSEROSGCINFO(0x4242, &gi), 0);
  EXPECT_EQ(lastStatus(), ZFERR_BADHANDLE);
  // The GCs go before the window they draw on, and the menus after the window that shows one of
  // them.
  EXPECT_EQ(ZFUSERDESTROYGC(second), 1);
  EXPECT_EQ(ZFUSERDESTROYGC(gc), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  EXPECT_EQ(ZFUSERDESTROYMENU(used), 1);
  EXPECT_EQ(ZFUSERDESTROYMENU(unused), 1);
}

}  // namespace
