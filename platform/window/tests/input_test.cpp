// Input: keys to the focus window, mouse messages to the window under the pointer or the
// capture window, clicks and double clicks on the layer's clock, and input hooks that see
// (and may change or swallow) input before the window does.
#include <thread>

#include "wmtest.hpp"

using namespace wmtest;
using Log = std::vector<std::string>;

namespace {

// Tests call recordInput, inject input, let pump deliver it, and then compare what seen holds, in
// order of arrival.
class Input : public WmTest {
 protected:
  // Key records leave x and y at 0; mouse records leave the flags, character and key at 0.
  struct Seen {
    std::string who;
    ULONG msg;
    USHORT fs, ch, vk;
    SHORT x, y;
  };
  std::vector<Seen> seen;
  // Keys are taken (not handed on to the parent) unless passKeys.
  void recordInput(bool passKeys = false) {
    // Returning true ends the handling with r as the result; false lets the message go on to the
    // default procedure. The lambda keeps this, so it belongs to the running test only.
    rec().handler = [this, passKeys](HWND h, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT &r) {
      if (msg == WM_CHAR) {
        seen.push_back({rec().name(h), msg, CHARMSG_FS(mp1), CHARMSG_CHR(mp2), CHARMSG_VKEY(mp2), 0, 0});
        r = MRFROMLONG(1);
        return !passKeys;
      } else if (msg >= WM_MOUSEFIRST && msg <= WM_BUTTON3CLICK && msg != WM_CHAR)
        seen.push_back({rec().name(h), msg, 0, 0, 0, MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1)});
      else if (msg == WM_NULL)
        seen.push_back({rec().name(h), msg, 0, 0, 0, 0, 0});
      return false;
    };
  }
  // Gives entries such as "W:B1DOWN", so a whole sequence can be compared at once.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto &s : seen) out.push_back(s.who + ":" + msgName(s.msg));
    return out;
  }
};

TEST_F(Input, KeysGoToTheFocusWindowElseTheActiveOne) {
  HWND top = make("Top", HWND_DESKTOP, 0, 0, 100, 100);
  HWND kid = make("Kid", top, 0, 0, 10, 10);
  recordInput();
  VwTestPressKey(0, 0, 'a', 0);  // nobody active: dropped
  pump();
  EXPECT_TRUE(seen.empty());
  VwSetFocus(HWND_DESKTOP, kid);
  ASSERT_EQ(VwTestPressKey(0, VK_F5, 0, KC_SHIFT), NO_ERROR);
  pump();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].who, "Kid");
  EXPECT_EQ(seen[0].fs, KC_VIRTUALKEY | KC_SHIFT);
  EXPECT_EQ(seen[0].vk, VK_F5);
  EXPECT_EQ(seen[1].fs, KC_VIRTUALKEY | KC_SHIFT | KC_KEYUP | KC_PREVDOWN);
  seen.clear();
  VwSetFocus(HWND_DESKTOP, 0);
  VwSetActiveWindow(HWND_DESKTOP, top);
  VwTestTypeText(0, "x\n");
  pump();
  // Two characters give four messages, press and release of each: 'x' at 0 and 1, the newline at 2
  // and 3.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].who, "Top");
  EXPECT_EQ(seen[0].ch, 'x');
  EXPECT_EQ(seen[0].fs, KC_CHAR);
  EXPECT_EQ(seen[2].ch, 13);
  EXPECT_EQ(seen[2].vk, VK_NEWLINE);
  EXPECT_EQ(seen[2].fs, KC_CHAR | KC_VIRTUALKEY);
  // A key the window leaves to the default procedure goes on to its parent.
  recordInput(true);
  seen.clear();
  VwSetFocus(HWND_DESKTOP, kid);
  // VwTestKey injects a single press without release, so exactly one message per window is
  // expected.
  VwTestKey(0, KC_CHAR, 'k', 0);
  pump();
  EXPECT_EQ(names(), (Log{"Kid:CHAR", "Top:CHAR"}));
}

TEST_F(Input, KeyStateFollowsTheKeys) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 10, 10);
  VwSetFocus(HWND_DESKTOP, w);
  LONG during = 0;
  rec().handler = [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT &) {
    if (msg == WM_CHAR && !(CHARMSG_FS(mp1) & KC_KEYUP)) during = VwGetKeyState(HWND_DESKTOP, VK_CTRL);
    return false;
  };
  VwTestPressKey(0, 0, 'c', KC_CTRL);
  // Checked before pump: the state changes when the key is injected, not when the window gets it.
  // The release also carried KC_CTRL, so Ctrl still counts as down.
  EXPECT_TRUE(VwGetKeyState(HWND_DESKTOP, VK_CTRL) & 0x8000);  // at the time of queueing
  pump();
  // Injected without KC_CTRL, which brings Ctrl up again for the last check.
  VwTestPressKey(0, VK_CAPSLOCK, 0, 0);
  // Bit 0x8000 means down and the lowest bit toggled; a press and release leave only the latter.
  EXPECT_EQ(VwGetKeyState(HWND_DESKTOP, VK_CAPSLOCK), 0x0001);  // toggled, up again
  EXPECT_EQ(VwGetKeyState(HWND_DESKTOP, VK_CTRL) & 0x8000, 0);
  (void)during;
}

// A queue hook: 'x' is swallowed, 'a' becomes 'b', PrintScreen becomes a null message.
std::vector<std::string> *g_hookSaw;
// TRUE swallows the message; with FALSE it goes on as the hook left it. A hook is a plain function
// without a context, so the test must point g_hookSaw at its list before setting it.
BOOL EXPENTRY queueHook(HAB, PQMSG q, ULONG) {
  if (q->msg != WM_CHAR) return FALSE;
  USHORT ch = CHARMSG_CHR(q->mp2);
  // A key without a character is noted as '#', since a zero byte would be hard to compare.
  g_hookSaw->push_back(std::string("hook:") + static_cast<char>(ch ? ch : '#'));
  if (ch == 'x') return TRUE;
  if (ch == 'a') q->mp2 = MPFROM2SHORT('b', 0);
  if (CHARMSG_VKEY(q->mp2) == VK_PRINTSCRN) {
    q->msg = 0;
    q->mp1 = q->mp2 = nullptr;
  }
  return FALSE;
}

TEST_F(Input, AnInputHookSeesKeysFirstAndMaySwallowOrChangeThem) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 10, 10);
  VwSetFocus(HWND_DESKTOP, w);
  std::vector<std::string> order;
  g_hookSaw = &order;
  rec().handler = [&](HWND, ULONG msg, MPARAM, MPARAM mp2, MRESULT &) {
    if (msg == WM_CHAR) order.push_back(std::string("W:") + static_cast<char>(CHARMSG_CHR(mp2)));
    if (msg == WM_NULL) order.push_back("W:null");
    return false;
  };
  ASSERT_TRUE(VwSetHook(hab, HMQ_CURRENT, HK_INPUT, asPfn(queueHook), 0));
  VwTestKey(0, KC_CHAR, 'x', 0);
  VwTestKey(0, KC_CHAR, 'a', 0);
  VwTestKey(0, KC_VIRTUALKEY, 0, VK_PRINTSCRN);
  VwTestKey(0, KC_CHAR, 'z', 0);
  pump();
  // All four keys were queued before pump, yet hook and window entries alternate, so the hook runs
  // as each message is taken out, not when it is injected. 'x' has no window entry because it was
  // swallowed.
  EXPECT_EQ(order, (Log{"hook:x", "hook:a", "W:b", "hook:#", "W:null", "hook:z", "W:z"}));
  // A peek that leaves the message offers it to the hook once, not again on removal.
  order.clear();
  VwTestKey(0, KC_CHAR, 'q', 0);
  QMSG q;
  ASSERT_TRUE(VwPeekMsg(hab, &q, 0, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(order, Log{"hook:q"});
  ASSERT_TRUE(VwReleaseHook(hab, HMQ_CURRENT, HK_INPUT, asPfn(queueHook), 0));
  // A second release fails, as the hook is no longer set.
  EXPECT_FALSE(VwReleaseHook(hab, HMQ_CURRENT, HK_INPUT, asPfn(queueHook), 0));
  order.clear();
  VwTestKey(0, KC_CHAR, 'x', 0);
  pump();
  EXPECT_EQ(order, Log{"W:x"});
  EXPECT_FALSE(VwSetHook(hab, HMQ_CURRENT, HK_SENDMSG + 99, asPfn(queueHook), 0));
}

std::atomic<int> g_systemHookCalls{0};
// The count goes up before the decision, so swallowed messages are counted too.
BOOL EXPENTRY systemHook(HAB, PQMSG q, ULONG) {
  ++g_systemHookCalls;
  return q->msg == WM_BUTTON1DOWN;  // swallows button-1 presses everywhere
}

TEST_F(Input, ASystemWideHookSeesInputOfEveryQueueAndOfTheDesktop) {
  HWND w = make("W", HWND_DESKTOP, 0, 0, 50, 50);
  recordInput();
  g_systemHookCalls = 0;
  ASSERT_TRUE(VwSetHook(hab, 0, HK_INPUT, asPfn(systemHook), 0));
  VwTestClick(0, 1, 10, 10);
  pump();
  // Only the press is missing: swallowing it stops neither the release nor the click made from the
  // two.
  EXPECT_EQ(names(), (Log{"W:MOUSEMOVE", "W:B1UP", "W:B1CLICK"}));
  int before = g_systemHookCalls;
  VwTestClick(0, 1, 200, 200);  // on the desktop: no queue, the hook still sees it
  // A move, a press and a release. The count is read without a pump, so for the desktop the hook
  // is called during injection.
  EXPECT_EQ(g_systemHookCalls - before, 3);
  ASSERT_TRUE(VwReleaseHook(hab, 0, HK_INPUT, asPfn(systemHook), 0));
  seen.clear();
  VwTestClick(0, 1, 10, 10);
  pump();
  EXPECT_EQ(names(), (Log{"W:MOUSEMOVE", "W:B1DOWN", "W:B1UP", "W:B1CLICK"}));
  (void)w;
}

TEST_F(Input, MouseGoesToTheWindowUnderThePointerInItsCoordinates) {
  HWND a = make("A", HWND_DESKTOP, 100, 100, 50, 50);
  HWND ak = make("Ak", a, 10, 10, 20, 20);
  HWND off = make("Off", a, 30, 30, 10, 10, WS_VISIBLE | WS_DISABLED);
  (void)ak;
  (void)off;
  recordInput();
  // Ak lies at 110,110 on the screen, 10,10 inside A, so this point is 5,7 in its own coordinates,
  // as checked on its B2DOWN below.
  VwTestClick(0, 2, 115, 117);
  VwTestClick(0, 1, 105, 105);
  // Off covers the screen from 130,130. Being disabled it gets no message, and neither does its
  // parent A beneath it.
  VwTestClick(0, 1, 135, 135);  // the disabled window takes nothing
  pump();
  ASSERT_EQ(names(), (Log{"Ak:MOUSEMOVE", "Ak:B2DOWN", "Ak:B2UP", "Ak:B2CLICK", "A:MOUSEMOVE", "A:B1DOWN", "A:B1UP",
                          "A:B1CLICK"}));
  EXPECT_EQ(seen[1].x, 5);
  EXPECT_EQ(seen[1].y, 7);
  EXPECT_EQ(seen[5].x, 5);
  POINTL pt;
  VwQueryPointerPos(HWND_DESKTOP, &pt);
  // The pointer moved although no window took the input.
  EXPECT_EQ(pt.x, 135);
}

TEST_F(Input, TheCaptureWindowGetsTheMouseWherever) {
  HWND a = make("A", HWND_DESKTOP, 100, 100, 50, 50);
  make("B", HWND_DESKTOP, 0, 0, 50, 50);
  recordInput();
  ASSERT_TRUE(VwSetCapture(HWND_DESKTOP, a));
  EXPECT_EQ(VwQueryCapture(HWND_DESKTOP), a);
  VwTestMouseButton(0, 1, TRUE, 10, 10);
  pump();
  ASSERT_EQ(names(), (Log{"A:MOUSEMOVE", "A:B1DOWN"}));
  // The pointer is at 10 and A starts at 100, so x is 10 - 100 = -90.
  EXPECT_EQ(seen[1].x, -90);  // outside the window: negative coordinates
  VwSetCapture(HWND_DESKTOP, 0);
  seen.clear();
  // The pointer already stands at 10,10, so no move comes before the release.
  VwTestMouseButton(0, 1, FALSE, 10, 10);
  pump();
  EXPECT_EQ(names(), Log{"B:B1UP"});  // no click: the press was elsewhere
  // A window going away releases the capture.
  VwSetCapture(HWND_DESKTOP, a);
  VwDestroyWindow(a);
  EXPECT_EQ(VwQueryCapture(HWND_DESKTOP), 0u);
}

TEST_F(Input, DoubleClicksCountOnTheLayersClock) {
  make("W", HWND_DESKTOP, 0, 0, 50, 50);
  recordInput();
  // The limit of 500 ms is inclusive: at 500 the second press is a double click, at 501 it starts
  // a second click. A double click replaces B1DOWN and has no B1CLICK after its release.
  struct Case {
    ULONG gapMs;
    Log expect;
  } cases[] = {
      {0, {"W:B1DOWN", "W:B1UP", "W:B1CLICK", "W:B1DBLCLK", "W:B1UP"}},
      {500, {"W:B1DOWN", "W:B1UP", "W:B1CLICK", "W:B1DBLCLK", "W:B1UP"}},
      {501, {"W:B1DOWN", "W:B1UP", "W:B1CLICK", "W:B1DOWN", "W:B1UP", "W:B1CLICK"}},
  };
  for (const auto &c : cases) {
    TxAdvanceClock(5000);  // forget earlier clicks
    VwTestClick(0, 1, 10, 10);
    TxAdvanceClock(c.gapMs);
    VwTestClick(0, 1, 10, 10);
    pump();
    auto got = names();
    // Only a click at a new place brings a move, so moves are dropped to keep the expected lists
    // alike.
    std::erase(got, std::string("W:MOUSEMOVE"));
    EXPECT_EQ(got, c.expect) << "gap " << c.gapMs;
    seen.clear();
  }
  // A third quick press starts a new click.
  TxAdvanceClock(5000);
  for (int i = 0; i < 3; ++i) VwTestClick(0, 1, 10, 10);
  pump();
  auto got = names();
  std::erase(got, std::string("W:MOUSEMOVE"));
  // The double click uses up the first two presses, so the third is a plain B1DOWN although it
  // follows at once.
  EXPECT_EQ(got, (Log{"W:B1DOWN", "W:B1UP", "W:B1CLICK", "W:B1DBLCLK", "W:B1UP", "W:B1DOWN", "W:B1UP", "W:B1CLICK"}));
}

TEST_F(Input, AClickActivatesAnInactiveTopLevelWindow) {
  HWND a = make("A", HWND_DESKTOP, 0, 0, 50, 50);
  HWND b = make("B", HWND_DESKTOP, 100, 0, 50, 50);
  VwSetActiveWindow(HWND_DESKTOP, a);
  // The point lies 10 pixels inside B. Its activation is checked after pump, once the queued press
  // has been handled.
  VwTestClick(0, 1, 110, 10);
  pump();
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), b);
}

}  // namespace
