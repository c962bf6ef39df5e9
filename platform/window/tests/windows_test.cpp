// Windows: creation and destruction, window words, subclassing, the tree and z-order,
// window from id and from point, text, position messages, visibility, enabling, focus and
// activation.
#include <thread>

#include "wmtest.hpp"

using namespace wmtest;
using Log = std::vector<std::string>;

namespace {

class Windows : public WmTest {};

// Collects the direct children of parent from the top of the z-order down, so tests can compare
// the whole order or take front() as the topmost. With HWND_DESKTOP it lists the top-level
// windows. The enumeration handle has to be ended once the loop has seen the 0 that closes the
// list.
std::vector<HWND> children(HWND parent) {
  std::vector<HWND> out;
  HENUM e = VwBeginEnumWindows(parent);
  while (HWND h = VwGetNextWindow(e)) out.push_back(h);
  VwEndEnumWindows(e);
  return out;
}

TEST_F(Windows, CreationAndDestructionReachParentsBeforeChildren) {
  HWND p = make("P", HWND_DESKTOP, 10, 10, 100, 80);
  HWND c = make("C", p, 5, 5, 20, 20);
  // The exact log shows that P is created, sized and shown before C starts, because each make()
  // call finishes its messages before it returns. take() is used again below, so that later check
  // sees just the destruction.
  EXPECT_EQ(only(rec().take(), {"CREATE", "SIZE", "SHOW", "DESTROY"}),
            (Log{"P:CREATE", "P:SIZE", "P:SHOW", "C:CREATE", "C:SIZE", "C:SHOW"}));
  EXPECT_EQ(VwQueryWindow(c, QW_PARENT), p);
  EXPECT_EQ(VwQueryWindow(p, QW_PARENT), VwQueryDesktopWindow(hab, 0));
  ASSERT_TRUE(VwDestroyWindow(p));
  EXPECT_EQ(only(rec().take(), {"DESTROY"}), (Log{"P:DESTROY", "C:DESTROY"}));
  EXPECT_FALSE(VwIsWindow(hab, p));
  EXPECT_FALSE(VwIsWindow(hab, c));
  // c went away with its parent, so destroying it a second time fails, as does destroying the
  // desktop.
  EXPECT_FALSE(VwDestroyWindow(c));
  EXPECT_FALSE(VwDestroyWindow(HWND_DESKTOP));
}

TEST_F(Windows, ARefusedCreationLeavesNoWindow) {
  // Returning true makes r the answer to the message, and a nonzero answer to WM_CREATE refuses
  // the window. Other messages return false and are handled as usual.
  rec().handler = [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT &r) {
    if (msg != WM_CREATE) return false;
    r = MRFROMLONG(1);
    return true;
  };
  EXPECT_EQ(make("X", HWND_DESKTOP, 0, 0, 10, 10), 0u);
  EXPECT_TRUE(children(HWND_DESKTOP).empty());
  EXPECT_EQ(VwCreateWindow(HWND_DESKTOP, "NoSuchClass", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_INVALID_CLASS);
}

TEST_F(Windows, WindowCreationNeedsAQueue) {
  // A new thread starts without the fixture's anchor block and queue. It gets an anchor block here
  // so that the error can be read back, and the missing queue is then the reason for the refusal.
  std::thread([] {
    HAB h = VwInitialize(0);
    EXPECT_EQ(VwCreateWindow(HWND_DESKTOP, "Rec", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(ERRORIDERROR(VwGetLastError(h)), VWERR_NO_MSG_QUEUE);
    VwTerminate(h);
  }).join();
}

TEST_F(Windows, AnchorBlocksNestAndOnlyTheLastTerminateEndsThem) {
  // A separate thread keeps the fixture's own anchor block out of the count. An ASSERT that fails
  // in here returns from the lambda alone, so the join still completes.
  std::thread([] {
    const HAB outer = VwInitialize(0);
    const HMQ hmq = VwCreateMsgQueue(outer, 0);
    ASSERT_NE(hmq, 0u);
    const HWND w = VwCreateWindow(HWND_OBJECT, "Rec", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(w, 0u);
    const HAB inner = VwInitialize(0);
    // The second VwInitialize on a thread gives back the same handle, so each call needs its own
    // VwTerminate: the first one undoes the inner call, the second ends the block, and a third
    // finds nothing to end.
    EXPECT_EQ(inner, outer);
    EXPECT_TRUE(VwTerminate(inner));
    // The outer anchor block keeps its queue and window.
    EXPECT_TRUE(VwIsWindow(outer, w));
    EXPECT_EQ(VwCreateMsgQueue(outer, 0), 0u);
    EXPECT_EQ(ERRORIDERROR(VwGetLastError(outer)), VWERR_QUEUE_ALREADY_EXISTS);
    EXPECT_TRUE(VwPostQueueMsg(hmq, WM_USER, nullptr, nullptr));
    EXPECT_TRUE(VwTerminate(outer));
    // The anchor block has ended, so 0 is passed in its place. The window and the queue ended with
    // it, which is why posting to the old queue handle fails too.
    EXPECT_FALSE(VwIsWindow(0, w));
    EXPECT_FALSE(VwPostQueueMsg(hmq, WM_USER, nullptr, nullptr));
    EXPECT_FALSE(VwTerminate(outer));
  }).join();
}

TEST_F(Windows, WindowWordsHoldLongsShortsAndWholePointers) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);  // class "Rec": 8 bytes of window words
  int target = 0;
  // The long is stored before the pointer and read after it, which shows that storing a pointer at
  // index 4 leaves bytes 0 to 3 alone, even where a pointer is wider than the four bytes left.
  ASSERT_TRUE(VwSetWindowULong(w, 0, 0x11223344));
  ASSERT_TRUE(VwSetWindowPtr(w, 4, &target));
  EXPECT_EQ(VwQueryWindowULong(w, 0), 0x11223344u);
  EXPECT_EQ(VwQueryWindowPtr(w, 4), &target);  // the whole pointer, whatever its width
  // Shorts overlay the long with the low half first: index 2 reads 0x1122 from 0x11223344, and
  // writing 0xAABB at index 0 gives 0x1122AABB.
  EXPECT_EQ(VwQueryWindowUShort(w, 2), 0x1122);
  ASSERT_TRUE(VwSetWindowUShort(w, 0, 0xAABB));
  EXPECT_EQ(VwQueryWindowULong(w, 0), 0x1122AABBu);
  // With 8 bytes of words, longs fit at 0 and 4, while 8 starts past the end. Index 2 would fit by
  // size (2 + 4 = 6) but is refused because it is not a multiple of four.
  struct Case {
    LONG index;
    bool ok;
  } longs[] = {{0, true}, {4, true}, {8, false}, {2, false}, {-7, false}};
  for (const auto &c : longs) {
    EXPECT_EQ(VwSetWindowULong(w, c.index, 1) != 0, c.ok) << c.index;
    if (!c.ok) {
      EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_PARAMETER_OUT_OF_RANGE) << c.index;
    }
  }
  // A short takes two bytes, and index 7 leaves one of the eight.
  EXPECT_FALSE(VwSetWindowUShort(w, 7, 1));
  // QWS_ID sets the window's id rather than a window word, so the lookup by id finds the window at
  // once.
  ASSERT_TRUE(VwSetWindowUShort(w, QWS_ID, 42));
  EXPECT_EQ(VwWindowFromID(HWND_OBJECT, 42), w);
  EXPECT_EQ(VwQueryWindowULong(w, QWL_STYLE) & WS_VISIBLE, 0u);
  EXPECT_EQ(VwQueryWindowULong(w, QWL_HMQ), hmq);
}

MRESULT EXPENTRY subProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The procedure that subProc passes messages on to. It must be set from VwSubclassWindow's result
// before any message reaches subProc, since subProc calls it without a check.
PFNWP g_previous;

// Answers WM_USER itself with 7 and hands everything else on with its arguments unchanged, so a
// message shows up in the recorder's log exactly when it was passed on.
MRESULT EXPENTRY subProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER) return MRFROMLONG(7);
  return g_previous(hwnd, msg, mp1, mp2);
}

TEST_F(Windows, SubclassingHandsUnhandledMessagesToThePreviousProcedure) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  g_previous = VwSubclassWindow(w, subProc);
  EXPECT_EQ(g_previous, recProc);
  EXPECT_EQ(VwQueryWindowPtr(w, QWP_PFNWP), reinterpret_cast<PVOID>(subProc));
  rec().clear();
  EXPECT_EQ(LONGFROMMR(VwSendMsg(w, WM_USER, nullptr, nullptr)), 7);
  VwSendMsg(w, WM_USER + 1, nullptr, nullptr);
  // Two messages were sent but one is logged: WM_USER stopped in subProc, and WM_USER + 1 (0x1001)
  // went through to recProc.
  EXPECT_EQ(rec().take(), Log{"W:0x1001"});
  EXPECT_EQ(VwSubclassWindow(w, nullptr), nullptr);
}

TEST_F(Windows, TreeOrderEnumerationAndIds) {
  HWND p = make("P", HWND_DESKTOP, 0, 0, 100, 100);
  HWND a = make("A", p, 0, 0, 10, 10, WS_VISIBLE, 1);
  HWND b = make("B", p, 0, 0, 10, 10, WS_VISIBLE, 2);
  HWND c = make("C", p, 0, 0, 10, 10, WS_VISIBLE, 3);
  EXPECT_EQ(children(p), (std::vector<HWND>{c, b, a}));  // each new one on top
  EXPECT_EQ(VwQueryWindow(p, QW_TOP), c);
  EXPECT_EQ(VwQueryWindow(p, QW_BOTTOM), a);
  EXPECT_EQ(VwQueryWindow(c, QW_NEXT), b);
  EXPECT_EQ(VwQueryWindow(a, QW_NEXT), 0u);
  EXPECT_EQ(VwQueryWindow(a, QW_PREV), b);
  EXPECT_EQ(VwWindowFromID(p, 2), b);
  EXPECT_EQ(VwWindowFromID(p, 9), 0u);
  // SWP_ZORDER alone changes the order and leaves place and size as they are, so the four zeros
  // have no effect.
  ASSERT_TRUE(VwSetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER));
  EXPECT_EQ(children(p), (std::vector<HWND>{b, a, c}));
  ASSERT_TRUE(VwSetWindowPos(c, b, 0, 0, 0, 0, SWP_ZORDER));  // behind b
  EXPECT_EQ(children(p), (std::vector<HWND>{b, c, a}));
  EXPECT_TRUE(VwIsChild(a, p));
  EXPECT_FALSE(VwIsChild(p, a));
  // A window destroyed during an enumeration is skipped.
  HENUM e = VwBeginEnumWindows(p);
  // The order is b, c, a at this point. c is destroyed after b has been handed out and before its
  // own turn, so the next call has to step over it to a.
  EXPECT_EQ(VwGetNextWindow(e), b);
  VwDestroyWindow(c);
  EXPECT_EQ(VwGetNextWindow(e), a);
  EXPECT_EQ(VwGetNextWindow(e), 0u);
  EXPECT_TRUE(VwEndEnumWindows(e));
}

TEST_F(Windows, WindowFromPointFindsTheTopmostVisibleWindow) {
  HWND p = make("P", HWND_DESKTOP, 100, 100, 100, 100);
  HWND low = make("Low", p, 10, 10, 50, 50);
  HWND high = make("High", p, 30, 30, 50, 50);
  HWND inner = make("Inner", high, 0, 0, 10, 10);
  HWND hidden = make("Hidden", p, 0, 0, 100, 100, 0);
  (void)hidden;
  // The point is relative to parent. With deep FALSE the search stops at a direct child; with TRUE
  // it goes on down. In P, Low covers 10 to 59 and High 30 to 79, so (35,35) lies in both and
  // High, the later one, wins; Inner covers 30 to 39 there and is the deep answer. On the desktop
  // the same spot is (135,135). Hidden covers all of P from the top and must be passed over.
  struct Case {
    HWND parent;
    POINTL pt;
    BOOL deep;
    HWND expect;
  } cases[] = {
      {p, {15, 15}, FALSE, low},
      {p, {35, 35}, FALSE, high},
      {p, {35, 35}, TRUE, inner},
      {p, {5, 5}, TRUE, p},    // no child there
      {p, {150, 5}, TRUE, 0},  // outside the parent
      {HWND_DESKTOP, {135, 135}, TRUE, inner},
      {HWND_DESKTOP, {5, 5}, TRUE, VwQueryDesktopWindow(0, 0)},
  };
  for (const auto &c : cases) {
    // The call takes a pointer to a point it may write to, and the cases are const, so each round
    // works on a copy.
    POINTL pt = c.pt;
    EXPECT_EQ(VwWindowFromPoint(c.parent, &pt, c.deep), c.expect) << pt.x << "," << pt.y;
  }
}

TEST_F(Windows, TextRoundTripsAndIsCutToTheBuffer) {
  HWND w = make("W", HWND_OBJECT, 0, 0, 0, 0, 0);
  ASSERT_TRUE(VwSetWindowText(w, "Hello, world"));
  char buf[64];
  EXPECT_EQ(VwQueryWindowText(w, sizeof buf, buf), 12);
  EXPECT_STREQ(buf, "Hello, world");
  EXPECT_EQ(VwQueryWindowTextLength(w), 12);
  // The size counts the closing null and the result does not: a buffer of 6 holds "Hello" and its
  // null, and the answer is 5.
  EXPECT_EQ(VwQueryWindowText(w, 6, buf), 5);
  EXPECT_STREQ(buf, "Hello");
  EXPECT_EQ(VwQueryWindowText(w, 0, buf), 0);
  // Text goes through the window's procedure, which may keep it elsewhere.
  rec().handler = [](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT &r) {
    // The query arrives as WM_QUERYWINDOWPARAMS with a buffer to fill, and cchText bounds the
    // copy. The handler reports no length back, so the 14 expected below is counted from the text
    // it wrote.
    if (msg != WM_QUERYWINDOWPARAMS) return false;
    auto *wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
    if (wp->fsStatus & WPM_TEXT) std::snprintf(wp->pszText, wp->cchText, "%s", "from the class");
    r = MRFROMLONG(1);
    return true;
  };
  EXPECT_EQ(VwQueryWindowText(w, sizeof buf, buf), 14);
  EXPECT_STREQ(buf, "from the class");
}

TEST_F(Windows, MovingAndSizingAskTheWindowAndTellIt) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 100, 50);
  pump();
  rec().clear();
  SIZEL sizeMsg[2] = {};
  // The handler changes the proposed position in place and notes both halves of WM_SIZE, mp1
  // holding the old size and mp2 the new one. It returns false, so normal handling goes on with
  // the changed values. A request for 200 x 60 thus becomes 120 x 60, reported as a change from
  // 100 x 50.
  rec().handler = [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT &) {
    if (msg == WM_ADJUSTWINDOWPOS) static_cast<PSWP>(PVOIDFROMMP(mp1))->cx = 120;  // the window keeps its width
    if (msg == WM_SIZE) {
      sizeMsg[0] = SIZEL{SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)};
      sizeMsg[1] = SIZEL{SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)};
    }
    return false;
  };
  ASSERT_TRUE(VwSetWindowPos(w, 0, 5, 6, 200, 60, SWP_MOVE | SWP_SIZE));
  EXPECT_EQ(only(rec().take(), {"SIZE", "MOVE"}), (Log{"W:SIZE", "W:MOVE"}));
  SWP swp;
  ASSERT_TRUE(VwQueryWindowPos(w, &swp));
  EXPECT_EQ(swp.x, 5);
  EXPECT_EQ(swp.y, 6);
  EXPECT_EQ(swp.cx, 120);
  EXPECT_EQ(swp.cy, 60);
  EXPECT_EQ(sizeMsg[0].cx, 100);
  EXPECT_EQ(sizeMsg[0].cy, 50);
  EXPECT_EQ(sizeMsg[1].cx, 120);
  EXPECT_EQ(sizeMsg[1].cy, 60);
  // SWP_NOADJUST leaves out the question to the window, so the handler cannot put the width back
  // to 120 and 200 stands.
  ASSERT_TRUE(VwSetWindowPos(w, 0, 0, 0, 200, 60, SWP_SIZE | SWP_NOADJUST));
  ASSERT_TRUE(VwQueryWindowPos(w, &swp));
  EXPECT_EQ(swp.cx, 200);
  // Nothing changes, nothing is said.
  rec().clear();
  // The window is already at 5,6 with 200 x 60. Without SWP_NOADJUST the handler would turn this
  // into a real change to width 120.
  ASSERT_TRUE(VwSetWindowPos(w, 0, 5, 6, 200, 60, SWP_MOVE | SWP_SIZE | SWP_NOADJUST));
  EXPECT_TRUE(only(rec().take(), {"SIZE", "MOVE"}).empty());
}

TEST_F(Windows, SeveralWindowsArePlacedInOneCall) {
  HWND p = make("P", HWND_DESKTOP, 0, 0, 200, 200);
  HWND a = make("A", p, 0, 0, 10, 10);
  HWND b = make("B", p, 0, 0, 10, 10, 0);
  // The initialisers run flags, cy, cx, y, x, then the window to go behind, then the window
  // itself. The first entry therefore puts A at x 6, y 5 with cx 40, cy 30, and the second puts B
  // at x 60, y 50.
  SWP swp[3] = {{SWP_MOVE | SWP_SIZE, 30, 40, 5, 6, 0, a, 0, 0},
                {SWP_MOVE | SWP_SHOW, 0, 0, 50, 60, 0, b, 0, 0},
                {SWP_MOVE, 0, 0, 1, 1, 0, 0x5555, 0, 0}};
  EXPECT_FALSE(VwSetMultWindowPos(hab, swp, 3));  // the bad handle fails; the others still move
  SWP q;
  VwQueryWindowPos(a, &q);
  EXPECT_EQ(q.x, 6);
  EXPECT_EQ(q.y, 5);
  EXPECT_EQ(q.cx, 40);
  EXPECT_EQ(q.cy, 30);
  VwQueryWindowPos(b, &q);
  EXPECT_EQ(q.x, 60);
  EXPECT_TRUE(VwIsWindowVisible(b));
  EXPECT_TRUE(VwSetMultWindowPos(hab, swp, 2));
}

TEST_F(Windows, MinimiseMaximiseAndRestoreKeepThePlace) {
  HWND w = make("W", HWND_DESKTOP, 10, 20, 100, 50);
  ASSERT_TRUE(VwSetWindowPos(w, 0, 0, 0, 0, 0, SWP_MAXIMIZE));
  SWP swp;
  VwQueryWindowPos(w, &swp);
  EXPECT_TRUE(swp.fl & SWP_MAXIMIZE);
  EXPECT_EQ(swp.cx, 320);  // the screen of the fixture
  EXPECT_EQ(swp.cy, 240);
  ASSERT_TRUE(VwSetWindowPos(w, 0, 0, 0, 0, 0, SWP_MINIMIZE));
  EXPECT_TRUE(VwQueryWindowULong(w, QWL_STYLE) & WS_MINIMIZED);
  // The window went from maximised straight to minimised, yet restoring returns it to the place it
  // had before both, not to the maximised size.
  ASSERT_TRUE(VwSetWindowPos(w, 0, 0, 0, 0, 0, SWP_RESTORE));
  VwQueryWindowPos(w, &swp);
  EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE), 0u);
  EXPECT_EQ(swp.x, 10);
  EXPECT_EQ(swp.y, 20);
  EXPECT_EQ(swp.cx, 100);
  EXPECT_EQ(swp.cy, 50);
  // One message for each of the three changes: maximise, minimise, restore.
  EXPECT_EQ(only(rec().take(), {"MINMAXFRAME"}).size(), 3u);
}

TEST_F(Windows, VisibilityFollowsTheParentsAndEnablingIsAnnounced) {
  HWND p = make("P", HWND_DESKTOP, 0, 0, 100, 100, 0);
  HWND c = make("C", p, 0, 0, 10, 10);
  EXPECT_FALSE(VwIsWindowVisible(c));  // its parent is hidden
  // The child's own style bit stays set while its parent is hidden, so showing the parent is
  // enough to make it visible.
  EXPECT_TRUE(VwQueryWindowULong(c, QWL_STYLE) & WS_VISIBLE);
  VwShowWindow(p, TRUE);
  EXPECT_TRUE(VwIsWindowVisible(c));
  rec().clear();
  EXPECT_TRUE(VwEnableWindow(c, FALSE));
  EXPECT_FALSE(VwIsWindowEnabled(c));
  EXPECT_TRUE(VwEnableWindow(c, FALSE));  // no change, no message
  EXPECT_TRUE(VwEnableWindow(c, TRUE));
  EXPECT_EQ(rec().take(), (Log{"C:ENABLE", "C:ENABLE"}));
}

TEST_F(Windows, PointsMapBetweenWindowsAndTheScreen) {
  HWND p = make("P", HWND_DESKTOP, 100, 50, 100, 100);
  HWND c = make("C", p, 10, 20, 30, 30);
  POINTL pts[2] = {{1, 2}, {0, 0}};
  // C's origin on the screen is 100 + 10, 50 + 20, or (110,70), so (1,2) becomes (111,72) and
  // (0,0) becomes (110,70). The call back below has a count of 1 and converts just the first
  // point.
  ASSERT_TRUE(VwMapWindowPoints(c, HWND_DESKTOP, pts, 2));
  EXPECT_EQ(pts[0].x, 111);
  EXPECT_EQ(pts[0].y, 72);
  EXPECT_EQ(pts[1].x, 110);
  ASSERT_TRUE(VwMapWindowPoints(HWND_DESKTOP, c, pts, 1));
  EXPECT_EQ(pts[0].x, 1);
  EXPECT_EQ(pts[0].y, 2);
}

TEST_F(Windows, FocusMovesActivationBetweenTopLevelWindows) {
  HWND a = make("A", HWND_DESKTOP, 0, 0, 50, 50);
  HWND ac = make("Ac", a, 0, 0, 10, 10);
  HWND b = make("B", HWND_DESKTOP, 100, 0, 50, 50);
  HWND bc = make("Bc", b, 0, 0, 10, 10);
  pump();
  std::vector<std::pair<std::string, std::pair<LONG, LONG>>> got;
  rec().handler = [&](HWND h, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT &) {
    if (msg == WM_ACTIVATE || msg == WM_SETFOCUS)
      got.push_back({rec().name(h) + ":" + msgName(msg), {LONGFROMMP(mp1), LONGFROMMP(mp2)}});
    return false;
  };
  ASSERT_TRUE(VwSetFocus(HWND_DESKTOP, ac));
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), a);
  ASSERT_TRUE(VwSetFocus(HWND_DESKTOP, bc));
  using P = std::pair<std::string, std::pair<LONG, LONG>>;
  // In the WM_ACTIVATE entries the first number is 1 for gaining and 0 for losing, and the second
  // is the other window; WM_SETFOCUS has them the other way round. The old side is told first:
  // focus leaves Ac, A is deactivated, B is activated, and then Bc gets the focus. The zeros in
  // the first two entries mean that no window was active or focused before.
  EXPECT_EQ(got, (std::vector<P>{
                     {"A:ACTIVATE", {1, 0}},
                     {"Ac:SETFOCUS", {0, 1}},
                     {"Ac:SETFOCUS", {static_cast<LONG>(bc), 0}},
                     {"A:ACTIVATE", {0, static_cast<LONG>(b)}},
                     {"B:ACTIVATE", {1, static_cast<LONG>(a)}},
                     {"Bc:SETFOCUS", {static_cast<LONG>(ac), 1}},
                 }));
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), bc);
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), b);
  EXPECT_EQ(children(HWND_DESKTOP).front(), b);  // activation brings it to the top
  // A disabled window takes no focus; the active window going away activates the next.
  VwEnableWindow(ac, FALSE);
  EXPECT_FALSE(VwSetFocus(HWND_DESKTOP, ac));
  rec().handler = nullptr;
  VwDestroyWindow(b);
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), a);
  // The focus falls to A itself, since its child Ac was disabled above.
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), a);
}

TEST_F(Windows, FramesInsideAWindowTakeTurnsBeingActive) {
  // D1 and D2 are children of Main, and their CS_FRAME class is what gives them an activation of
  // their own below the top-level window.
  ASSERT_TRUE(VwRegisterClass(hab, "RecFrame", recProc, CS_FRAME, 0));
  HWND main = make("Main", HWND_DESKTOP, 0, 0, 200, 200);
  HWND d1 = make("D1", main, 0, 0, 50, 50, WS_VISIBLE, 0, "RecFrame");
  HWND d1c = make("D1c", d1, 0, 0, 10, 10);
  HWND d2 = make("D2", main, 60, 0, 50, 50, WS_VISIBLE, 0, "RecFrame");
  HWND d2c = make("D2c", d2, 0, 0, 10, 10);
  VwSetFocus(HWND_DESKTOP, d1c);
  pump();
  rec().clear();
  VwSetFocus(HWND_DESKTOP, d2c);
  EXPECT_EQ(only(rec().take(), {"ACTIVATE"}), (Log{"D1:ACTIVATE", "D2:ACTIVATE"}));  // Main stays active
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), main);
  EXPECT_EQ(children(main).front(), d2);
}

TEST_F(Windows, ReparentingMovesAWindowBetweenTheDesktopAndAParent) {
  HWND p = make("P", HWND_DESKTOP, 50, 50, 100, 100);
  HWND w = make("W", HWND_OBJECT, 10, 10, 20, 20);
  EXPECT_FALSE(VwIsWindowVisible(w));  // object windows never show
  ASSERT_TRUE(VwSetParent(w, p, TRUE));
  EXPECT_TRUE(VwIsWindowVisible(w));
  EXPECT_EQ(children(p), std::vector<HWND>{w});
  // w is a child of p by now, so putting p under w would close a loop in the tree.
  EXPECT_FALSE(VwSetParent(p, w, TRUE));  // no cycles
  ASSERT_TRUE(VwSetParent(w, HWND_DESKTOP, TRUE));
  POINTL pt{15, 15};
  // W keeps its position of 10,10 relative to whichever parent it has, so on the desktop it covers
  // 10 to 29 and is hit at (15,15), clear of P, which starts at 50.
  EXPECT_EQ(VwWindowFromPoint(HWND_DESKTOP, &pt, TRUE), w);
}

// A top-level window draws into a surface of its size: one larger than 16,384 pels a side or
// 64 Mi pels is refused with an error code, whether asked for at creation, by moving and
// sizing or by reparenting to the desktop; a child window has no surface of its own.
TEST_F(Windows, SurfacesHaveALimit) {
  // The table tests each limit by itself: 16384 is the longest side allowed and 16385 fails with a
  // tiny area, while 8193 x 8192 has legal sides but is 8192 pels over 64 Mi.
  struct Size {
    LONG cx, cy;
    bool allowed;
  } sizes[] = {
      {16384, 2, true},      {2, 16384, true},       {16385, 1, false},
      {1, 16385, false},     {8193, 8192, false},  // above 64 Mi pels
      {30000, 30000, false}, {0x7FFFFFFF, 1, false},
  };
  for (const auto &c : sizes) {
    SCOPED_TRACE(std::to_string(c.cx) + " x " + std::to_string(c.cy));
    HWND top = make("T", HWND_DESKTOP, 0, 0, c.cx, c.cy, 0);
    EXPECT_EQ(top != 0, c.allowed);
    if (top) {
      VwDestroyWindow(top);
    } else {
      EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_PARAMETER_OUT_OF_RANGE);
      // Each round destroys its windows before the next begins, so any window on the desktop here
      // would be left over from the refused creation.
      EXPECT_TRUE(children(HWND_DESKTOP).empty());
    }
    HWND w = make("W", HWND_DESKTOP, 5, 6, 30, 40, 0);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(VwSetWindowPos(w, 0, 0, 0, c.cx, c.cy, SWP_SIZE) != FALSE, c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_PARAMETER_OUT_OF_RANGE);
      SWP swp{};
      ASSERT_TRUE(VwQueryWindowPos(w, &swp));
      // A refused sizing must leave the old place and size whole, with nothing half applied.
      EXPECT_EQ(std::vector<LONG>({swp.x, swp.y, swp.cx, swp.cy}), std::vector<LONG>({5, 6, 30, 40}));
    }
    HWND child = make("C", w, 0, 0, c.cx, c.cy, 0);
    ASSERT_NE(child, 0u);  // no surface of its own
    EXPECT_EQ(VwSetParent(child, HWND_DESKTOP, FALSE) != FALSE, c.allowed);
    // Reparenting to the desktop is when the child first needs a surface; if that is refused, it
    // has to stay under w.
    EXPECT_EQ(VwQueryWindow(child, QW_PARENT), c.allowed ? VwQueryDesktopWindow(hab, 0) : w);
    // The child is destroyed by itself because after a successful reparenting it no longer belongs
    // to w, and it goes first because otherwise w would take it along.
    VwDestroyWindow(child);
    VwDestroyWindow(w);
  }
}

}  // namespace
