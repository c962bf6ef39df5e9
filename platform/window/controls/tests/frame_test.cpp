// Frame windows: which frame controls the creation flags make and where the frame lays
// them out, frame and client rectangles, minimise/maximise/restore with WM_MINMAXFRAME,
// the title bar and the switch list, the icon, resources that are missing, a control added
// to the frame, moving and sizing with the mouse, and the messages the frame hands on.
#include "ctltest.hpp"

using namespace ctltest;

namespace {

class Frame : public CtlTest {};

RECTL rectInParent(HWND h) {
  SWP swp{};
  VwQueryWindowPos(h, &swp);
  return RECTL{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
}

TEST_F(Frame, CreationFlagsMakeTheirControlsAndNoOthers) {
  struct Case {
    ULONG fcf;
    std::vector<ULONG> present, absent;
  };
  const Case cases[] = {
      {FCF_TITLEBAR, {FID_TITLEBAR, FID_CLIENT}, {FID_SYSMENU, FID_MINMAX, FID_MENU, FID_VERTSCROLL, FID_HORZSCROLL}},
      {FCF_SYSMENU | FCF_MINMAX, {FID_SYSMENU, FID_MINMAX}, {FID_TITLEBAR, FID_MENU}},
      {FCF_MENU | FCF_VERTSCROLL | FCF_HORZSCROLL, {FID_MENU, FID_VERTSCROLL, FID_HORZSCROLL}, {FID_TITLEBAR}},
      {FCF_STANDARD & ~FCF_SHELLPOSITION,
       {FID_TITLEBAR, FID_SYSMENU, FID_MINMAX, FID_MENU, FID_CLIENT},
       {FID_VERTSCROLL, FID_HORZSCROLL}},
  };
  for (const auto &c : cases) {
    HWND client = 0;
    HWND f = sampleFrame(c.fcf, &client);
    ASSERT_NE(f, 0u) << hexs(c.fcf);
    for (ULONG id : c.present) EXPECT_NE(VwWindowFromID(f, id), 0u) << hexs(c.fcf) << " id " << hexs(id);
    for (ULONG id : c.absent) EXPECT_EQ(VwWindowFromID(f, id), 0u) << hexs(c.fcf) << " id " << hexs(id);
    EXPECT_EQ(VwWindowFromID(f, FID_CLIENT), client);
    VwDestroyWindow(f);
  }
}

TEST_F(Frame, ControlsAreLaidOutAroundTheClient) {
  HWND client = 0;
  HWND f = sampleFrame(
      FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_MENU | FCF_SIZEBORDER | FCF_VERTSCROLL | FCF_HORZSCROLL, &client);
  LONG b = VwQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER), t = VwQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
  LONG m = VwQuerySysValue(HWND_DESKTOP, SV_CYMENU), sv = VwQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
  LONG sh = VwQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL);
  RECTL title = rectInParent(VwWindowFromID(f, FID_TITLEBAR));
  RECTL sys = rectInParent(VwWindowFromID(f, FID_SYSMENU));
  RECTL mm = rectInParent(VwWindowFromID(f, FID_MINMAX));
  RECTL menu = rectInParent(VwWindowFromID(f, FID_MENU));
  RECTL vs = rectInParent(VwWindowFromID(f, FID_VERTSCROLL));
  RECTL hs = rectInParent(VwWindowFromID(f, FID_HORZSCROLL));
  RECTL cl = rectInParent(client);
  // The title row at the top inside the border: system menu, title bar, min/max.
  EXPECT_EQ(sys.xLeft, b);
  EXPECT_EQ(sys.yTop, 300 - b);
  EXPECT_EQ(title.xLeft, sys.xRight);
  EXPECT_EQ(title.xRight, mm.xLeft);
  EXPECT_EQ(mm.xRight, 400 - b);
  EXPECT_EQ(title.yTop - title.yBottom, t);
  // The menu bar below it, the scroll bars along the right and bottom, the client inside.
  EXPECT_EQ(menu.yTop, 300 - b - t);
  EXPECT_EQ(menu.yTop - menu.yBottom, m);
  EXPECT_EQ(vs.xRight, 400 - b);
  EXPECT_EQ(vs.xRight - vs.xLeft, sv);
  EXPECT_EQ(hs.yBottom, b);
  EXPECT_EQ(hs.yTop - hs.yBottom, sh);
  EXPECT_EQ(cl.xLeft, b);
  EXPECT_EQ(cl.yBottom, b + sh);
  EXPECT_EQ(cl.xRight, vs.xLeft);
  EXPECT_EQ(cl.yTop, menu.yBottom);
  // Sizing the frame lays the controls out again.
  VwSetWindowPos(f, 0, 0, 0, 300, 200, SWP_SIZE);
  pump();
  EXPECT_EQ(rectInParent(client).xRight, 300 - b - sv);
  EXPECT_EQ(rectInParent(client).yTop, 200 - b - t - m);
}

TEST_F(Frame, FrameAndClientRectanglesConvertBothWays) {
  HWND client = 0;
  HWND f = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_VERTSCROLL, &client);
  RECTL r{40, 60, 440, 360};
  ASSERT_TRUE(VwCalcFrameRect(f, &r, TRUE));
  SWP cs{};
  VwQueryWindowPos(client, &cs);
  EXPECT_EQ(r.xLeft, 40 + cs.x);
  EXPECT_EQ(r.yBottom, 60 + cs.y);
  EXPECT_EQ(r.xRight - r.xLeft, cs.cx);
  EXPECT_EQ(r.yTop - r.yBottom, cs.cy);
  ASSERT_TRUE(VwCalcFrameRect(f, &r, FALSE));
  EXPECT_EQ(r.xLeft, 40);
  EXPECT_EQ(r.yBottom, 60);
  EXPECT_EQ(r.xRight, 440);
  EXPECT_EQ(r.yTop, 360);
  EXPECT_FALSE(VwCalcFrameRect(client, &r, TRUE));  // not a frame
}

TEST_F(Frame, MinimiseMaximiseRestoreTellTheClientAndKeepTheRestorePlace) {
  HWND client = 0;
  HWND f = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER, &client);
  journal().take();
  VwSetWindowPos(f, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  pump();
  EXPECT_EQ(with(journal().take(), "client MINMAXFRAME"), (std::vector<std::string>{"client MINMAXFRAME min"}));
  EXPECT_TRUE(VwQueryWindowULong(f, QWL_STYLE) & WS_MINIMIZED);
  EXPECT_FALSE(VwIsWindowVisible(client));  // frame contents hide while minimised
  SWP s{};
  VwQueryWindowPos(f, &s);
  EXPECT_LT(s.cx, 100);
  VwSetWindowPos(f, 0, 0, 0, 0, 0, SWP_RESTORE);
  pump();
  EXPECT_EQ(with(journal().take(), "client MINMAXFRAME"), (std::vector<std::string>{"client MINMAXFRAME restore"}));
  EXPECT_TRUE(VwIsWindowVisible(client));
  VwQueryWindowPos(f, &s);
  EXPECT_EQ((std::vector<LONG>{s.x, s.y, s.cx, s.cy}), (std::vector<LONG>{40, 60, 400, 300}));
  // Maximised, the client fills the screen below the title row; the min/max control offers
  // restore instead of maximise.
  VwSetWindowPos(f, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
  pump();
  RECTL cr{};
  VwQueryWindowRect(client, &cr);
  EXPECT_EQ(cr.xRight, 640);
  HWND mm = VwWindowFromID(f, FID_MINMAX);
  EXPECT_TRUE(VwSendMsg(mm, MM_ISITEMVALID, MPFROM2SHORT(SC_RESTORE, FALSE), nullptr));
  EXPECT_FALSE(VwSendMsg(mm, MM_ISITEMVALID, MPFROM2SHORT(SC_MAXIMIZE, FALSE), nullptr));
  // Minimised while maximised, it comes back maximised, and the client hears so; restored
  // once more, it goes back to its normal place.
  SWP maxi{};
  VwQueryWindowPos(f, &maxi);
  journal().take();
  for (USHORT cmd : {SC_MINIMIZE, SC_RESTORE}) {
    VwSendMsg(f, WM_SYSCOMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    pump();
  }
  EXPECT_EQ(with(journal().take(), "client MINMAXFRAME"),
            (std::vector<std::string>{"client MINMAXFRAME min", "client MINMAXFRAME max"}));
  VwQueryWindowPos(f, &s);
  EXPECT_EQ((std::vector<LONG>{s.x, s.y, s.cx, s.cy}), (std::vector<LONG>{maxi.x, maxi.y, maxi.cx, maxi.cy}));
  EXPECT_TRUE(VwQueryWindowULong(f, QWL_STYLE) & WS_MAXIMIZED);
  EXPECT_TRUE(VwIsWindowVisible(client));
  VwQueryWindowRect(client, &cr);
  EXPECT_EQ(cr.xRight, 640);
  VwSendMsg(f, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  pump();
  VwQueryWindowPos(f, &s);
  EXPECT_EQ((std::vector<LONG>{s.x, s.y, s.cx, s.cy}), (std::vector<LONG>{40, 60, 400, 300}));
  EXPECT_FALSE(VwQueryWindowULong(f, QWL_STYLE) & (WS_MAXIMIZED | WS_MINIMIZED));
}

// A frame first shown minimised or maximised at a place it is given (a program starting in
// the state its settings kept) restores to that place, not to where it stood before.
TEST_F(Frame, AFrameShownMinimisedOrMaximisedAtAPlaceRestoresThere) {
  for (ULONG state : {SWP_MINIMIZE, SWP_MAXIMIZE}) {
    HWND f = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER, nullptr);
    VwSetWindowPos(f, 0, 120, 90, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW | state);
    pump();
    EXPECT_TRUE(VwQueryWindowULong(f, QWL_STYLE) & (WS_MINIMIZED | WS_MAXIMIZED)) << hexs(state);
    VwSendMsg(f, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    pump();
    EXPECT_EQ(rectInParent(f).xLeft, 120) << hexs(state);
    EXPECT_EQ(rectInParent(f).yBottom, 90) << hexs(state);
    EXPECT_EQ(rectInParent(f).xRight, 420) << hexs(state);
    EXPECT_EQ(rectInParent(f).yTop, 290) << hexs(state);
    VwDestroyWindow(f);
  }
}

// Icons lie wholly on the screen and apart, on a screen of each size: frames minimised
// from anywhere (maximised, past each edge, many of them) and an icon dragged past a corner.
class Icons : public CtlTest, public ::testing::WithParamInterface<SIZEL> {
 protected:
  Icons()
      : CtlTest("screen.width = " + std::to_string(GetParam().cx) +
                "\nscreen.height = " + std::to_string(GetParam().cy) + "\n") {}
};

bool overlap(const RECTL &a, const RECTL &b) {
  return a.xLeft < b.xRight && b.xLeft < a.xRight && a.yBottom < b.yTop && b.yBottom < a.yTop;
}

TEST_P(Icons, LieWhollyOnTheScreenAndApart) {
  const LONG w = GetParam().cx, h = GetParam().cy;
  ASSERT_EQ(VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), w);
  struct Place {
    LONG x, y;
    bool maximised;
  };
  const Place places[] = {{0, 0, true},          {-200, -150, false},   {w - 100, h - 50, false},
                          {w - 30, -290, false}, {-390, h - 10, false}, {40, 60, false}};
  std::vector<RECTL> icons;
  HWND last = 0;
  for (int i = 0; i < 30; ++i) {  // more than one row of them
    const Place &p = places[i % std::size(places)];
    HWND f = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER, nullptr);
    VwSetWindowPos(f, 0, p.x, p.y, 400, 300, SWP_MOVE | SWP_SIZE);
    if (p.maximised) VwSendMsg(f, WM_SYSCOMMAND, MPFROMSHORT(SC_MAXIMIZE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    VwSendMsg(f, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    pump();
    RECTL r = rectInParent(f);
    EXPECT_TRUE(r.xLeft >= 0 && r.yBottom >= 0 && r.xRight <= w && r.yTop <= h)
        << i << ": " << r.xLeft << "," << r.yBottom << ".." << r.xRight << "," << r.yTop;
    for (const RECTL &o : icons) EXPECT_FALSE(overlap(r, o)) << i << " at " << r.xLeft << "," << r.yBottom;
    icons.push_back(r);
    last = f;
  }
  // Dragged toward the top right corner, past it: the icon stops at the corner.
  POINTL from = centerOf(last);
  VwTestAdvanceClock(0, 1000);
  VwTestMouseButton(0, 1, TRUE, from.x, from.y);
  pump();
  VwTestMouseMove(0, w - 1, h - 1);
  pump();
  VwTestMouseButton(0, 1, FALSE, w - 1, h - 1);
  pump();
  RECTL r = rectInParent(last);
  EXPECT_EQ((std::vector<LONG>{r.xRight, r.yTop}), (std::vector<LONG>{w, h}));
}

INSTANTIATE_TEST_SUITE_P(Screens, Icons, ::testing::Values(SIZEL{1024, 768}, SIZEL{800, 600}),
                         [](const ::testing::TestParamInfo<SIZEL> &i) {
                           return std::to_string(i.param.cx) + "x" + std::to_string(i.param.cy);
                         });

// A minimised frame under a person's hand: a click opens its system menu by the icon, a
// double click restores it, a drag moves the icon; at a person's pace and with the events
// queued at once.
TEST_F(Frame, AMinimisedFrameTakesClicksDoubleClicksAndDrags) {
  for (bool paced : {true, false}) {
    SCOPED_TRACE(paced ? "each event handled before the next" : "events queued at once");
    HWND client = 0;
    HWND f = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER, &client);
    MENUITEM mi{};
    ASSERT_TRUE(VwSendMsg(VwWindowFromID(f, FID_SYSMENU), MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&mi)));
    HWND pull = mi.hwndSubMenu;
    VwSetWindowPos(f, 0, 0, 0, 0, 0, SWP_MINIMIZE);
    pump();
    ASSERT_TRUE(VwQueryWindowULong(f, QWL_STYLE) & WS_MINIMIZED);
    SWP icon{};
    VwQueryWindowPos(f, &icon);
    // A click: the system menu opens beside the icon, Restore offered; Esc closes it.
    click(centerOf(f));
    EXPECT_TRUE(VwIsWindowVisible(pull));
    RECTL pr = rectInParent(pull);
    EXPECT_EQ(pr.xLeft, icon.x);
    EXPECT_TRUE(pr.yBottom == icon.y + icon.cy || pr.yTop == icon.y) << pr.yBottom << ".." << pr.yTop;
    EXPECT_TRUE(VwIsMenuItemEnabled(pull, SC_RESTORE));
    press(VK_ESC);
    EXPECT_FALSE(VwIsWindowVisible(pull));
    EXPECT_EQ(VwQueryCapture(HWND_DESKTOP), 0u);  // menu mode ends with it
    // A drag moves the icon and opens nothing.
    POINTL from = centerOf(f);
    VwTestAdvanceClock(0, 1000);
    VwTestMouseButton(0, 1, TRUE, from.x, from.y);
    pump();
    VwTestMouseMove(0, from.x + 100, from.y + 50);
    pump();
    VwTestMouseButton(0, 1, FALSE, from.x + 100, from.y + 50);
    pump();
    SWP moved{};
    VwQueryWindowPos(f, &moved);
    EXPECT_EQ((std::vector<LONG>{moved.x, moved.y}), (std::vector<LONG>{icon.x + 100, icon.y + 50}));
    EXPECT_TRUE(VwQueryWindowULong(f, QWL_STYLE) & WS_MINIMIZED);
    EXPECT_FALSE(VwIsWindowVisible(pull));
    // A double click restores: the client hears of it, size and place come back.
    journal().take();
    POINTL at = centerOf(f);
    VwTestAdvanceClock(0, 1000);
    for (int i = 0; i < 2; ++i) {
      VwTestClick(0, 1, at.x, at.y);
      if (paced) pump();
    }
    pump();
    EXPECT_FALSE(VwQueryWindowULong(f, QWL_STYLE) & WS_MINIMIZED);
    EXPECT_EQ(with(journal().take(), "client MINMAXFRAME"), (std::vector<std::string>{"client MINMAXFRAME restore"}));
    SWP s{};
    VwQueryWindowPos(f, &s);
    EXPECT_EQ((std::vector<LONG>{s.x, s.y, s.cx, s.cy}), (std::vector<LONG>{40, 60, 400, 300}));
    EXPECT_TRUE(VwIsWindowVisible(client));
    EXPECT_FALSE(VwIsWindowVisible(pull));
    EXPECT_TRUE(VwIsWindow(0, f));  // not closed
    VwDestroyWindow(f);
  }
}

// An icon follows a drag along either axis alone; a drag that comes back within a click's
// few pels leaves the icon there and opens nothing, while a press that never leaves them is
// a click, which opens the system menu. Each row goes on from where the one before left.
TEST_F(Frame, AnIconFollowsADragAlongOneAxisAndADragBackIsNoClick) {
  HWND f = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER, nullptr);
  MENUITEM mi{};
  ASSERT_TRUE(VwSendMsg(VwWindowFromID(f, FID_SYSMENU), MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&mi)));
  VwSetWindowPos(f, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  pump();
  struct Case {
    std::vector<POINTL> path;  // pointer moves from the press; the button comes up at the last
    LONG dx, dy;               // where the icon goes
    bool menu;                 // the system menu opens
  } cases[] = {
      {{{0, 80}}, 0, 80, false},        {{{0, -40}}, 0, -40, false},    {{{80, 0}}, 80, 0, false},
      {{{30, 0}, {1, 1}}, 1, 1, false}, {{{2, 2}, {0, 0}}, 0, 0, true},
  };
  for (const Case &c : cases) {
    SWP before{}, after{};
    VwQueryWindowPos(f, &before);
    POINTL from = centerOf(f);
    VwTestAdvanceClock(0, 1000);
    VwTestMouseButton(0, 1, TRUE, from.x, from.y);
    pump();
    for (POINTL d : c.path) {
      VwTestMouseMove(0, from.x + d.x, from.y + d.y);
      pump();
    }
    VwTestMouseButton(0, 1, FALSE, from.x + c.path.back().x, from.y + c.path.back().y);
    pump();
    VwQueryWindowPos(f, &after);
    SCOPED_TRACE("to " + std::to_string(c.path[0].x) + "," + std::to_string(c.path[0].y) + " in " +
                 std::to_string(c.path.size()) + " moves");
    EXPECT_EQ((std::vector<LONG>{after.x - before.x, after.y - before.y}), (std::vector<LONG>{c.dx, c.dy}));
    EXPECT_EQ(VwIsWindowVisible(mi.hwndSubMenu) != FALSE, c.menu);
    if (VwIsWindowVisible(mi.hwndSubMenu)) press(VK_ESC);
  }
}

TEST_F(Frame, MinMaxButtonsAndTheSystemMenuWorkWithTheMouse) {
  HWND client = 0;
  HWND f = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER, &client);
  HWND mm = VwWindowFromID(f, FID_MINMAX);
  RECTL r{};
  ASSERT_TRUE(VwSendMsg(mm, MM_QUERYITEMRECT, MPFROM2SHORT(SC_MAXIMIZE, FALSE), MPFROMP(&r)));
  click(screenOf(mm, (r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2));
  EXPECT_TRUE(VwQueryWindowULong(f, QWL_STYLE) & WS_MAXIMIZED);
  // Double click on the title bar restores; on the system menu closes.
  doubleClick(centerOf(VwWindowFromID(f, FID_TITLEBAR)));
  EXPECT_FALSE(VwQueryWindowULong(f, QWL_STYLE) & WS_MAXIMIZED);
  journal().take();
  doubleClick(centerOf(VwWindowFromID(f, FID_SYSMENU)));
  EXPECT_EQ(with(journal().take(), "client CLOSE"), (std::vector<std::string>{"client CLOSE"}));
}

TEST_F(Frame, TitleFollowsTheFrameTextAndTheSwitchList) {
  ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_TASKLIST;
  HWND client = 0;
  HWND f = VwCreateStdWindow(HWND_DESKTOP, 0, &fcf, "TestClient", "First", 0, 0, 0, &client);
  ASSERT_NE(f, 0u);
  HWND tb = VwWindowFromID(f, FID_TITLEBAR);
  EXPECT_EQ(text(tb), "First");
  HSWITCH sw = VwQuerySwitchHandle(f, 0);
  ASSERT_NE(sw, 0u);
  ASSERT_TRUE(VwSetWindowText(f, "A title of more than sixty characters, which the switch list cuts short"));
  EXPECT_EQ(text(tb), "A title of more than sixty characters, which the switch list cuts short");
  EXPECT_EQ(text(f), text(tb));
  SWCNTRL sc{};
  ASSERT_EQ(VwQuerySwitchEntry(sw, &sc), 0u);
  EXPECT_EQ(std::string(sc.szSwtitle),
            std::string("A title of more than sixty characters, which the switch list cuts short").substr(0, MAXNAMEL));
  VwDestroyWindow(f);
  EXPECT_NE(VwQuerySwitchEntry(sw, &sc), 0u);  // gone with the frame
}

TEST_F(Frame, ResourcesComeWithTheFrameAndAMissingOneRefusesIt) {
  HWND client = 0;
  HWND f = sampleFrame(FCF_TITLEBAR | FCF_MENU | FCF_ICON | FCF_ACCELTABLE, &client);
  ASSERT_NE(f, 0u);
  EXPECT_NE(VwWindowFromID(f, FID_MENU), 0u);
  EXPECT_NE(LONGFROMMR(VwSendMsg(f, WM_QUERYICON, nullptr, nullptr)), 0);
  EXPECT_NE(VwQueryAccelTable(hab, f), 0u);
  // Resources 4711 do not exist: no frame, no window left behind.
  ULONG fcf = FCF_TITLEBAR | FCF_MENU;
  HWND c2 = 0;
  EXPECT_EQ(VwCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "TestClient", "x", 0, 0, 4711, &c2), 0u);
  EXPECT_EQ(c2, 0u);
  HWND found = 0;
  EXPECT_NE(VwTestFindWindow(0, nullptr, "x", &found), NO_ERROR);
}

TEST_F(Frame, ShellPositionsCascadeOnTheScreen) {
  ULONG fcf = FCF_TITLEBAR | FCF_SHELLPOSITION;
  SWP a{}, b{};
  HWND f1 = VwCreateStdWindow(HWND_DESKTOP, 0, &fcf, nullptr, "1", 0, 0, 0, nullptr);
  HWND f2 = VwCreateStdWindow(HWND_DESKTOP, 0, &fcf, nullptr, "2", 0, 0, 0, nullptr);
  VwQueryWindowPos(f1, &a);
  VwQueryWindowPos(f2, &b);
  EXPECT_GT(a.cx, 0);
  EXPECT_EQ(a.cx, b.cx);
  EXPECT_GT(b.x, a.x);
  EXPECT_LT(b.y, a.y);
  EXPECT_LE(a.y + a.cy, 480);
}

TEST_F(Frame, DocumentFramesLiveInsideAClient) {
  HWND main = 0;
  ASSERT_NE(sampleFrame(FCF_TITLEBAR | FCF_SIZEBORDER, &main), 0u);
  ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER | FCF_VERTSCROLL | FCF_HORZSCROLL;
  HWND doc = 0;
  HWND df = VwCreateStdWindow(main, WS_VISIBLE, &fcf, "TestClient", "doc", 0, 0, 0, &doc);
  ASSERT_NE(df, 0u);
  EXPECT_EQ(VwQueryWindow(df, QW_PARENT), main);
  VwSetWindowPos(df, 0, 10, 10, 200, 150, SWP_MOVE | SWP_SIZE);
  pump();
  // Maximised, a document frame fills the main client (its border just outside).
  VwSetWindowPos(df, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
  pump();
  RECTL mr{}, dr{};
  VwQueryWindowRect(main, &mr);
  VwQueryWindowRect(doc, &dr);
  EXPECT_EQ(dr.xRight, mr.xRight - VwQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL));
  // The document's scroll bars report to its client.
  journal().take();
  HWND vs = VwWindowFromID(df, FID_VERTSCROLL);
  VwSendMsg(vs, SBM_SETSCROLLBAR, MPFROMSHORT(5), MPFROM2SHORT(1, 100));
  RECTL vr{};
  VwQueryWindowRect(vs, &vr);
  click(screenOf(vs, vr.xRight / 2, 3));  // the down arrow at the bottom
  EXPECT_EQ(with(journal().take(), "client VSCROLL"),
            (std::vector<std::string>{"client VSCROLL " + std::to_string(FID_VERTSCROLL) + " 5 2",
                                      "client VSCROLL " + std::to_string(FID_VERTSCROLL) + " 5 7"}));
}

TEST_F(Frame, AStaticItemInTheMinMaxControlWidensItAndShowsItsText) {
  HWND client = 0;
  HWND f = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER, &client);
  HWND mm = VwWindowFromID(f, FID_MINMAX);
  SWP before{};
  VwQueryWindowPos(mm, &before);
  MENUITEM mi{};
  mi.iPosition = 0;
  mi.afStyle = MIS_STATIC | MIS_TEXT;
  mi.id = 1;
  ASSERT_EQ(LONGFROMMR(VwSendMsg(mm, MM_INSERTITEM, MPFROMP(&mi), MPFROMP("00001"))), 0);
  pump();
  SWP after{};
  VwQueryWindowPos(mm, &after);
  EXPECT_GT(after.cx, before.cx);
  EXPECT_EQ(after.x + after.cx, before.x + before.cx);  // still at the right edge
  EXPECT_LT(rectInParent(VwWindowFromID(f, FID_TITLEBAR)).xRight, before.x);
  char buf[16] = {};
  VwSendMsg(mm, MM_QUERYITEMTEXT, MPFROM2SHORT(1, sizeof buf), MPFROMP(buf));
  EXPECT_STREQ(buf, "00001");
  // Replaced by a new one on every paint, as a document window does.
  VwSendMsg(mm, MM_DELETEITEM, MPFROM2SHORT(1, FALSE), nullptr);
  mi.iPosition = 0;
  VwSendMsg(mm, MM_INSERTITEM, MPFROMP(&mi), MPFROMP("00042"));
  VwSendMsg(mm, MM_QUERYITEMTEXT, MPFROM2SHORT(1, sizeof buf), MPFROMP(buf));
  EXPECT_STREQ(buf, "00042");
  EXPECT_EQ(LONGFROMMR(VwSendMsg(mm, MM_QUERYITEMCOUNT, nullptr, nullptr)), 3);
}

MRESULT EXPENTRY (*g_oldFrame)(HWND, ULONG, MPARAM, MPARAM) = nullptr;
HWND g_extra = 0;

// A frame subclass that puts a control of its own along the left edge.
MRESULT EXPENTRY extraFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_QUERYFRAMECTLCOUNT) return MRFROMLONG(LONGFROMMR(g_oldFrame(hwnd, msg, mp1, mp2)) + 1);
  if (msg == WM_FORMATFRAME) {
    LONG n = LONGFROMMR(g_oldFrame(hwnd, msg, mp1, mp2));
    auto *swp = static_cast<PSWP>(PVOIDFROMMP(mp1));
    // The client is the last entry: give the extra control 30 pels of its left side.
    SWP &client = swp[n - 1];
    SWP &extra = swp[n];
    extra = client;
    extra.hwnd = g_extra;
    extra.cx = 30;
    client.x += 30;
    client.cx -= 30;
    return MRFROMLONG(n + 1);
  }
  return g_oldFrame(hwnd, msg, mp1, mp2);
}

TEST_F(Frame, ASubclassCanPlaceAControlOfItsOwnInTheFrame) {
  HWND client = 0;
  HWND f = sampleFrame(FCF_TITLEBAR | FCF_SIZEBORDER, &client);
  g_extra = VwCreateWindow(f, WC_STATIC, "", WS_VISIBLE | SS_FGNDRECT, 0, 0, 0, 0, f, HWND_TOP, 99, nullptr, nullptr);
  g_oldFrame = VwSubclassWindow(f, extraFrameProc);
  VwSendMsg(f, WM_UPDATEFRAME, nullptr, nullptr);
  pump();
  RECTL c = rectInParent(client), e = rectInParent(g_extra);
  EXPECT_EQ(e.xRight - e.xLeft, 30);
  EXPECT_EQ(c.xLeft, e.xRight);
  EXPECT_EQ(e.yTop, c.yTop);
}

TEST_F(Frame, TheTitleBarMovesTheFrameAndTheBorderSizesIt) {
  HWND client = 0;
  HWND f = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER, &client);
  // A drag: down, move, up, each handled before the next, as a person's hand would.
  auto drag = [&](POINTL from, LONG dx, LONG dy) {
    VwTestMouseButton(0, 1, TRUE, from.x, from.y);
    pump();
    VwTestMouseMove(0, from.x + dx, from.y + dy);
    pump();
    VwTestMouseButton(0, 1, FALSE, from.x + dx, from.y + dy);
    pump();
  };
  drag(centerOf(VwWindowFromID(f, FID_TITLEBAR)), 25, -15);
  SWP s{};
  VwQueryWindowPos(f, &s);
  EXPECT_EQ((std::vector<LONG>{s.x, s.y, s.cx, s.cy}), (std::vector<LONG>{65, 45, 400, 300}));
  // The right border, half way up: the width follows the pointer.
  drag(screenOf(f, 398, 150), -100, 40);
  VwQueryWindowPos(f, &s);
  EXPECT_EQ((std::vector<LONG>{s.x, s.y, s.cx, s.cy}), (std::vector<LONG>{65, 45, 300, 300}));
}

TEST_F(Frame, CommandsMenusAndActivationReachTheClient) {
  HWND client = 0;
  HWND f = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU, &client);
  journal().take();
  VwSendMsg(f, WM_COMMAND, MPFROMSHORT(77), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  VwSendMsg(f, WM_CONTROL, MPFROM2SHORT(5, 1), nullptr);
  EXPECT_EQ(journal().take(), (std::vector<std::string>{"client COMMAND 77 other", "client CONTROL 5 1"}));
  // The frame takes the focus and gives it to its client.
  HWND other = sampleFrame(FCF_TITLEBAR, nullptr);
  VwSetActiveWindow(HWND_DESKTOP, other);
  pump();
  journal().take();
  VwSetActiveWindow(HWND_DESKTOP, f);
  pump();
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), client);
  // The other frame's client loses the activation, this one's gains it.
  EXPECT_EQ(with(journal().take(), "client ACTIVATE"),
            (std::vector<std::string>{"client ACTIVATE 0", "client ACTIVATE 1"}));
  EXPECT_TRUE(VwSendMsg(VwWindowFromID(f, FID_TITLEBAR), TBM_QUERYHILITE, nullptr, nullptr));
  EXPECT_FALSE(VwSendMsg(VwWindowFromID(other, FID_TITLEBAR), TBM_QUERYHILITE, nullptr, nullptr));
}

}  // namespace
