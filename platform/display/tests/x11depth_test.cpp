// The X11 driver on a 16-bit TrueColor screen (Xvfb -screen 0 1024x768x16, 5-6-5 pixels;
// built again as tarvex_x11depth15_test for 15 bits, 5-5-5): windows' pels go to the server
// converted, small changes too, and screen reads come back within the pixels' step. A
// process of its own: the layer picks its display once.
#include "x11test.hpp"

#include <cstdlib>

#include "tarvex/vd.h"

using namespace x11test;

namespace {

#ifndef TVX_X11_DEPTH
#define TVX_X11_DEPTH 16
#endif
constexpr int kDepth = TVX_X11_DEPTH;
constexpr int kGreenBits = kDepth == 16 ? 6 : 5;

// A pel as the server's pixel: the top bits of each channel.
uint32_t toPixel(uint32_t rgb) {
  return ((rgb >> 19) & 0x1F) << (5 + kGreenBits) | ((rgb >> (16 - kGreenBits)) & ((1u << kGreenBits) - 1)) << 5 |
         ((rgb >> 3) & 0x1F);
}

class X11LowDepth : public X11 {
 protected:
  X11LowDepth() : X11("", kDepth) { toServer = toPixel; }
};

TEST_F(X11LowDepth, ProgramsSeeASixteenBitScreen) {
  EXPECT_EQ(DefaultDepth(x, DefaultScreen(x)), kDepth);
  HDC dc = VdOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
  ASSERT_NE(dc, 0u);
  LONG bits = 0;
  ASSERT_TRUE(VdQueryCaps(dc, CAPS_COLOR_BITCOUNT, 1, &bits));
  EXPECT_EQ(bits, 16);
  VdCloseDC(dc);
}

TEST_F(X11LowDepth, AFramesPelsOnTheServerAreItsPictureInTheServersPixels) {
  HWND client = 0;
  HWND frame = redFrame("Sixteen", CLR_PALEGRAY, client);  // 0xCCCCCC: its low bits go
  ASSERT_NE(frame, 0u);
  Window xw = 0;
  ASSERT_TRUE(eventually([&] { return (xw = xOf(frame)) != 0; }));
  EXPECT_TRUE(eventually([&] { return sameAsPicture(frame, xw); }));
  // Red is 0xF800 on the server (0x7C00 at 15 bits); the window's own pels stay 24-bit.
  POINTL c{20, 20};
  VwMapWindowPoints(client, frame, &c, 1);
  auto serverPixel = [&](LONG fx, LONG fy) {
    auto p = xPels(xw, 240, 160);
    return p.empty() ? 0u : p[static_cast<size_t>(fy) * 240 + static_cast<size_t>(fx)];
  };
  EXPECT_EQ(serverPixel(c.x, c.y), toPixel(0xCCCCCC));
  EXPECT_EQ(windowPel(client, 20, 20), 0xCCCCCCu);
  POINTL red{60, 60};
  VwMapWindowPoints(client, frame, &red, 1);
  EXPECT_EQ(serverPixel(red.x, red.y), kDepth == 16 ? 0xF800u : 0x7C00u);
  // A small change goes out converted too, and so does what an expose brings back.
  HPS ps = VwGetPS(client);
  RECTL box{50, 40, 53, 90};
  VwFillRect(ps, &box, CLR_BLUE);
  VwReleasePS(ps);
  EXPECT_TRUE(eventually([&] { return sameAsPicture(frame, xw); }));
  Window cover = foreignWindow(120, kRootH - 200 - 100, 100, 80, toPixel(0x00FF00));
  XUnmapWindow(x, cover);
  XSync(x, False);
  EXPECT_TRUE(eventually([&] { return sameAsPicture(frame, xw); }));
}

TEST_F(X11LowDepth, AScreenReadGivesAForeignWindowsColourWithinTheStep) {
  const uint32_t colour = 0x336699;
  foreignWindow(600, 100, 50, 40, toPixel(colour));
  auto near = [&](uint32_t got) {
    auto chan = [](uint32_t v, int s) { return static_cast<int>((v >> s) & 0xFF); };
    return std::abs(chan(got, 16) - chan(colour, 16)) < 8 &&
           std::abs(chan(got, 8) - chan(colour, 8)) < (1 << (8 - kGreenBits)) &&
           std::abs(chan(got, 0) - chan(colour, 0)) < 8;
  };
  ULONG got = 0;
  EXPECT_TRUE(eventually([&] { return near(got = screenPel(625, kRootH - 1 - 120)); })) << std::hex << got;
  // White stays white and black black: the channel bits are repeated down to 8.
  foreignWindow(700, 100, 20, 20, toPixel(0xFFFFFF));
  foreignWindow(720, 100, 20, 20, 0);
  EXPECT_TRUE(eventually([&] { return screenPel(705, kRootH - 1 - 105) == kWhite; }));
  EXPECT_EQ(screenPel(725, kRootH - 1 - 105), 0u);
  HPS ps = VwGetScreenPS(HWND_DESKTOP);
  ASSERT_NE(ps, 0u);
  ASSERT_TRUE(VgCreateLogColorTable(ps, LCOL_RESET, LCOLF_RGB, 0, 0, nullptr));
  POINTL pt{625, kRootH - 1 - 120};
  EXPECT_TRUE(near(static_cast<uint32_t>(VgQueryPel(ps, &pt))));
  EXPECT_TRUE(VwReleasePS(ps));
}

}  // namespace
