// Scroll bars too short for a track, as beside a number field: only their two arrows fit,
// and those arrows are drawn enabled and report to the owner, a held one repeating on the
// layer's clock. A disabled bar draws them grey and reports nothing.
#include "ctltest.hpp"

using namespace ctltest;

namespace {

constexpr ULONG kBarId = 77;

struct ArrowCase {
  const char *name;
  ULONG style;
  LONG cx, cy;
  bool enabled;
  const char *message;  // what the owner's journal shows
  POINTL up, down;      // a point in each arrow, in the bar
};

// clang-format off
const ArrowCase kArrowCases[] = {
  {"vertical 16x32",          SBS_VERT, 16, 32, true,  "VSCROLL", {8, 24}, {8, 8}},
  {"horizontal 32x16",        SBS_HORZ, 32, 16, true,  "HSCROLL", {8, 8},  {24, 8}},
  {"vertical 16x20",          SBS_VERT, 16, 20, true,  "VSCROLL", {8, 15}, {8, 5}},
  {"disabled vertical 16x32", SBS_VERT, 16, 32, false, "VSCROLL", {8, 24}, {8, 8}},
};
// clang-format on

class ShortScrollBar : public CtlTest {
 protected:
  HWND makeBar(const ArrowCase &c) {
    HWND client = 0;
    frame_ = sampleFrame(FCF_TITLEBAR | FCF_SIZEBORDER, &client);
    ULONG style = c.style | WS_VISIBLE | (c.enabled ? 0 : WS_DISABLED);
    HWND bar = VwCreateWindow(client, WC_SCROLLBAR, nullptr, style, 20, 20, c.cx, c.cy, client, HWND_TOP, kBarId,
                              nullptr, nullptr);
    VwSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(5), MPFROM2SHORT(0, 10));
    pump();
    journal().take();
    return bar;
  }
  void TearDown() override {
    if (frame_) VwDestroyWindow(frame_);
    CtlTest::TearDown();
  }
  HWND frame_ = 0;
};

TEST_F(ShortScrollBar, ArrowsWithoutRoomForATrackAreDrawnEnabledAndReportClicks) {
  const LONG textColour = VwQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOWTEXT, 0);
  const LONG greyColour = VwQuerySysColor(HWND_DESKTOP, SYSCLR_MENUDISABLEDTEXT, 0);
  ASSERT_NE(textColour, greyColour);
  for (const ArrowCase &c : kArrowCases) {
    SCOPED_TRACE(c.name);
    HWND bar = makeBar(c);
    ASSERT_NE(bar, 0u);
    const POINTL up = screenOf(bar, c.up.x, c.up.y), down = screenOf(bar, c.down.x, c.down.y);
    // The arrow glyph covers the middle of its box.
    for (POINTL at : {up, down})
      EXPECT_EQ(static_cast<LONG>(screenPel(at.x, at.y)), c.enabled ? textColour : greyColour);

    click(up);
    click(down);
    const std::string line = std::string("client ") + c.message + " " + std::to_string(kBarId) + " 5 ";
    const std::vector<std::string> clicks = {line + "1", line + "7", line + "2", line + "7"};
    EXPECT_EQ(with(journal().take(), std::string("client ") + c.message),
              c.enabled ? clicks : std::vector<std::string>{});

    // Held, the up arrow reports again after the first delay and then at the scroll rate;
    // once released it stops.
    VwTestAdvanceClock(0, 1000);
    VwTestMouseButton(0, 1, TRUE, up.x, up.y);
    pump();
    VwTestAdvanceClock(0, VwQuerySysValue(HWND_DESKTOP, SV_FIRSTSCROLLRATE));
    pump();
    VwTestAdvanceClock(0, VwQuerySysValue(HWND_DESKTOP, SV_SCROLLRATE));
    pump();
    VwTestMouseButton(0, 1, FALSE, up.x, up.y);
    pump();
    VwTestAdvanceClock(0, 1000);
    pump();
    const std::vector<std::string> held = {line + "1", line + "1", line + "1", line + "7"};
    EXPECT_EQ(with(journal().take(), std::string("client ") + c.message),
              c.enabled ? held : std::vector<std::string>{});
    VwDestroyWindow(frame_);
    frame_ = 0;
  }
}

}  // namespace
