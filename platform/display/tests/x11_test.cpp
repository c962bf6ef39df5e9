// The X11 driver under an Xvfb this test starts: windows as X windows with their pels on the
// server, input injected with XTEST, and small foreign X clients (a connection of their
// own) that move, close, cover and grab.
// gtest before Xlib: Xlib's None macro would clash with gtest's own None.
#include "x11test.hpp"

#include <signal.h>

#include <atomic>

using namespace x11test;

namespace {

TEST_F(X11, AWindowsPelsOnTheServerEqualItsPicture) {
  HWND client = 0;
  HWND frame = redFrame("Pels", CLR_BLUE, client);
  ASSERT_NE(frame, 0u);
  Window xw = 0;
  ASSERT_TRUE(eventually([&] { return (xw = xOf(frame)) != 0; }));
  // Lower-left origin of the layer, top-left of X.
  XWindowAttributes at{};
  ASSERT_TRUE(eventually([&] {
    XGetWindowAttributes(x, xw, &at);
    return at.map_state == IsViewable && at.x == 100 && at.y == kRootH - 200 - 160;
  }));
  EXPECT_EQ(at.width, 240);
  EXPECT_EQ(at.height, 160);
  // The same pels as the layer's picture of the window (the null driver's PNG of it).
  EXPECT_TRUE(eventually([&] { return sameAsPicture(frame, xw); }));
  EXPECT_EQ(windowPel(client, 15, 15), kBlue);
  // Covered and uncovered by a foreign window: the server shows it again without a repaint.
  Window cover = foreignWindow(120, kRootH - 200 - 100, 100, 80, 0x00FF00);
  XUnmapWindow(x, cover);
  XSync(x, False);
  EXPECT_TRUE(eventually([&] { return sameAsPicture(frame, xw); }));
  // Retitled: the X window's names follow, WM_NAME in Latin-1 (one "?" for a character it
  // lacks) and _NET_WM_NAME in UTF-8; titles are code page 850.
  const Atom netName = XInternAtom(x, "_NET_WM_NAME", False), utf8 = XInternAtom(x, "UTF8_STRING", False);
  auto property = [&](Atom name, Atom type) {
    Atom got = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string out;
    if (XGetWindowProperty(x, xw, name, 0, 256, False, type, &got, &format, &count, &after, &data) == Success && data &&
        got == type && format == 8)
      out.assign(reinterpret_cast<char *>(data), count);
    if (data) XFree(data);
    return out;
  };
  struct Title {
    const char *cp850, *latin1, *utf8;
  } titles[] = {
      {"Pels two", "Pels two", "Pels two"},
      {"Caf\x82 \xAB", "Caf\xE9 \xBD", "Caf\xC3\xA9 \xC2\xBD"},  // é ½
      {"a\xB0z \x9F", "a?z ?", "a\xE2\x96\x91z \xC6\x92"},       // ░ ƒ: not in Latin-1
  };
  for (const Title &t : titles) {
    SCOPED_TRACE(t.cp850);
    ASSERT_TRUE(VwSetWindowText(frame, t.cp850));
    EXPECT_TRUE(eventually([&] { return property(XA_WM_NAME, XA_STRING) == t.latin1; }))
        << property(XA_WM_NAME, XA_STRING);
    EXPECT_EQ(property(netName, utf8), t.utf8);
  }
  // Destroyed with its window.
  ASSERT_TRUE(VwDestroyWindow(frame));
  EXPECT_TRUE(eventually([&] { return xOf(frame) == 0; }));
}

TEST_F(X11, AMoveAndResizeByAnotherClientGiveMoveAndSizeFromTheLowerLeft) {
  HWND w = paintedTop("top", 100, 200, 240, 160, CLR_GREEN);
  Window xw = xOf(w);
  rec().clear();
  XMoveResizeWindow(x, xw, 300, 100, 200, 120);
  XSync(x, False);
  SWP swp{};
  EXPECT_TRUE(eventually([&] {
    VwQueryWindowPos(w, &swp);
    return swp.x == 300 && swp.y == kRootH - 100 - 120 && swp.cx == 200 && swp.cy == 120;
  })) << swp.x
      << "," << swp.y << " " << swp.cx << "x" << swp.cy;
  EXPECT_TRUE(eventually([&] {
    auto log = only(rec().log, {"MOVE", "SIZE"});
    return std::find(log.begin(), log.end(), "top:MOVE") != log.end() &&
           std::find(log.begin(), log.end(), "top:SIZE") != log.end();
  }));
  // The new size is painted and put: green over the whole new area.
  EXPECT_TRUE(eventually([&] {
    auto p = xPels(xw, 200, 120);
    return !p.empty() && std::all_of(p.begin(), p.end(), [](uint32_t c) { return c == kGreen; });
  }));
}

TEST_F(X11, QuickMovesAndSizesOfTheLayerAreNotUndoneByTheirEchoes) {
  HWND w = paintedTop("top", 10, 10, 50, 50, CLR_GREEN);
  Window xw = xOf(w);
  for (int i = 1; i <= 30; ++i)
    ASSERT_TRUE(VwSetWindowPos(w, 0, 10 + i, 10 + 2 * i, 50 + i, 50 + 3 * i, SWP_MOVE | SWP_SIZE));
  XWindowAttributes at{};
  EXPECT_TRUE(eventually([&] {
    XGetWindowAttributes(x, xw, &at);
    return at.x == 40 && at.y == kRootH - 70 - 140 && at.width == 80 && at.height == 140;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pump();
  SWP swp{};
  VwQueryWindowPos(w, &swp);
  EXPECT_EQ(swp.x, 40);
  EXPECT_EQ(swp.y, 70);
  EXPECT_EQ(swp.cx, 80);
  EXPECT_EQ(swp.cy, 140);
}

TEST_F(X11, TheActiveWindowFollowsTheXFocus) {
  HWND a = paintedTop("a", 10, 10, 100, 100, CLR_GREEN);
  HWND b = paintedTop("b", 300, 10, 100, 100, CLR_BLUE);
  ASSERT_EQ(VwQueryActiveWindow(HWND_DESKTOP), b);
  XSetInputFocus(x, xOf(a), RevertToPointerRoot, CurrentTime);
  XSync(x, False);
  EXPECT_TRUE(eventually([&] { return VwQueryActiveWindow(HWND_DESKTOP) == a; }));
  // To a foreign window: the process gives the focus up.
  Window fw = foreignWindow(600, 300, 50, 50, 0xFF0000);
  XSetInputFocus(x, fw, RevertToPointerRoot, CurrentTime);
  XSync(x, False);
  EXPECT_TRUE(eventually([&] { return VwQueryActiveWindow(HWND_DESKTOP) == 0 && VwQueryFocus(HWND_DESKTOP) == 0; }));
  // Activated by the layer: the X focus follows.
  ASSERT_TRUE(VwSetActiveWindow(HWND_DESKTOP, b));
  EXPECT_TRUE(eventually([&] {
    Window f = 0;
    int rev = 0;
    XGetInputFocus(x, &f, &rev);
    return f == xOf(b);
  }));
}

// A modal box owned by a frame's client ends and gives the focus back to the client: the X
// focus goes to the frame's X window (a child has none of its own), not back to the root.
TEST_F(X11, TheXFocusFollowsTheOwnerBackFromAModalBox) {
  HWND client = 0;
  HWND frame = redFrame("owner", CLR_BLUE, client);
  ASSERT_NE(frame, 0u);
  ASSERT_TRUE(VwSetFocus(HWND_DESKTOP, client));
  auto xFocus = [&] {
    Window f = 0;
    int rev = 0;
    XGetInputFocus(x, &f, &rev);
    return f;
  };
  ASSERT_TRUE(eventually([&] { return xOf(frame) && xFocus() == xOf(frame); }));
  std::atomic<bool> answered{false};  // the asking thread's box ended
  std::thread asker([&] {
    HAB h = VwInitialize(0);
    HMQ q = VwCreateMsgQueue(h, 0);
    VwMessageBox(HWND_DESKTOP, client, "Done.", "Owned", 1, MB_OK);
    VwDestroyMsgQueue(q);
    VwTerminate(h);
    answered = true;
  });
  HWND box = 0;
  EXPECT_TRUE(eventually(
      [&] { return VwTestFindWindow(0, WC_FRAME, "Owned", &box) == NO_ERROR && xOf(box) && xFocus() == xOf(box); }));
  VwTestAnswerMessageBox(0, MBID_OK);
  EXPECT_TRUE(eventually([&] { return answered.load(); }));  // pumped: the box's thread sends to the owner's
  asker.join();
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), client);
  EXPECT_TRUE(eventually([&] { return xFocus() == xOf(frame); })) << xFocus();
}

TEST_F(X11, TheCloseRequestGivesClose) {
  HWND w = paintedTop("top", 50, 50, 100, 100, CLR_GREEN);
  rec().clear();
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = xOf(w);
  ev.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, ev.xclient.window, False, NoEventMask, &ev);
  XSync(x, False);
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> g(rec().mu);
    return std::find(rec().log.begin(), rec().log.end(), "top:CLOSE") != rec().log.end();
  }));
}

TEST_F(X11, KeysAndClicksGiveTheirMessages) {
  HWND w = paintedTop("top", 200, 300, 300, 200, CLR_GREEN);
  Window xw = xOf(w);
  ASSERT_TRUE(eventually([&] {
    Window f = 0;
    int rev = 0;
    XGetInputFocus(x, &f, &rev);
    return f == xw;
  }));
  std::vector<std::string> got;
  std::mutex gm;
  rec().handler = [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT &) {
    char buf[96];
    if (msg == WM_CHAR) {
      USHORT fs = SHORT1FROMMP(mp1), ch = SHORT1FROMMP(mp2), vk = SHORT2FROMMP(mp2);
      if ((fs & KC_VIRTUALKEY) && vk == VK_SHIFT) return false;
      std::snprintf(buf, sizeof buf, "char fs=%04X ch=%u vk=%u", fs, ch, vk);
    } else if (msg >= WM_BUTTON1DOWN && msg <= WM_BUTTON3DBLCLK) {
      std::snprintf(buf, sizeof buf, "%s %d,%d", msgName(msg).c_str(), SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
    } else if (msg == WM_BUTTON1CLICK || msg == WM_BUTTON2CLICK || msg == WM_BUTTON3CLICK) {
      std::snprintf(buf, sizeof buf, "%s %d,%d", msgName(msg).c_str(), SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
    } else {
      return false;
    }
    std::lock_guard<std::mutex> g(gm);
    got.push_back(buf);
    return false;
  };
  auto fmt = [](USHORT fs, USHORT ch, USHORT vk) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "char fs=%04X ch=%u vk=%u", fs, ch, vk);
    return std::string(buf);
  };
  const USHORT up = KC_KEYUP | KC_PREVDOWN;
  struct Case {
    const char *what;
    std::function<void()> input;
    std::vector<std::string> want;
  };
  const LONG px = 250, py = 350;  // the window's (50, 50)
  std::vector<Case> cases = {
      {"a", [&] { tap(XK_a); }, {fmt(KC_CHAR, 'a', 0), fmt(KC_CHAR | up, 'a', 0)}},
      {"Shift+a",
       [&] {
         key(XK_Shift_L, true);
         tap(XK_a);
         key(XK_Shift_L, false);
       },
       {fmt(KC_CHAR | KC_SHIFT, 'A', 0), fmt(KC_CHAR | KC_SHIFT | up, 'A', 0)}},
      {"Left", [&] { tap(XK_Left); }, {fmt(KC_VIRTUALKEY, 0, VK_LEFT), fmt(KC_VIRTUALKEY | up, 0, VK_LEFT)}},
      {"Print",
       [&] { tap(XK_Print); },
       {fmt(KC_VIRTUALKEY, 0, VK_PRINTSCRN), fmt(KC_VIRTUALKEY | up, 0, VK_PRINTSCRN)}},
      {"Return",
       [&] { tap(XK_Return); },
       {fmt(KC_VIRTUALKEY | KC_CHAR, 13, VK_NEWLINE), fmt(KC_VIRTUALKEY | KC_CHAR | up, 13, VK_NEWLINE)}},
      {"button 1 double click",
       [&] {
         pointerTo(px, py);
         for (int i = 0; i < 2; ++i) {
           button(1, true);
           button(1, false);
         }
       },
       {"B1DOWN 50,50", "B1UP 50,50", "B1CLICK 50,50", "B1DBLCLK 50,50", "B1UP 50,50"}},
      {"button 3 (the right one)",
       [&] {
         pointerTo(px + 10, py + 20);
         button(3, true);
         button(3, false);
       },
       {"B2DOWN 60,70", "B2UP 60,70", "B2CLICK 60,70"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> g(gm);
      got.clear();
    }
    VwTestAdvanceClock(0, 2000);  // no double click across cases
    c.input();
    eventually([&] {
      std::lock_guard<std::mutex> g(gm);
      return got.size() >= c.want.size();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pump();
    std::lock_guard<std::mutex> g(gm);
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(X11, TheScreenShowsAForeignWindowAtItsPlace) {
  foreignWindow(600, 100, 50, 40, 0x00FF00);
  // (625, 120) in X is (625, 768 - 1 - 120) from the lower left.
  EXPECT_TRUE(eventually([&] { return screenPel(625, kRootH - 1 - 120) == kGreen; }));
  HPS ps = VwGetScreenPS(HWND_DESKTOP);
  ASSERT_NE(ps, 0u);
  ASSERT_TRUE(VgCreateLogColorTable(ps, LCOL_RESET, LCOLF_RGB, 0, 0, nullptr));
  POINTL pt{625, kRootH - 1 - 120};
  EXPECT_EQ(VgQueryPel(ps, &pt), static_cast<LONG>(kGreen));
  pt = POINTL{660, kRootH - 1 - 120};  // beside it: not green
  EXPECT_NE(VgQueryPel(ps, &pt), static_cast<LONG>(kGreen));
  EXPECT_TRUE(VwReleasePS(ps));
  // The screen's size and bit count are the X server's.
  EXPECT_EQ(VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), kRootW);
  EXPECT_EQ(VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), kRootH);
}

TEST_F(X11, AnotherProcessShowsItsWindowAndTakesItsInputFromTheServer) {
  int pid = tvxtest::startProgram("tests/vwsample", {"C:\\SAMPLE.LOG"});
  ASSERT_GT(pid, 0);
  struct Reaper {
    int pid;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      tvxtest::waitProgram(pid, 5);
    }
  } reaper{pid};
  // Its window (100, 80, 240 x 160 from the lower left) on the server, blue, with the focus.
  auto serverPel = [&](int gx, int gy) {
    auto p = xPels(xroot, kRootW, kRootH);
    return p[static_cast<size_t>(kRootH - 1 - gy) * kRootW + static_cast<size_t>(gx)];
  };
  const int gx = 200, gy = kRootH - 1 - 150;
  ASSERT_TRUE(eventually([&] { return serverPel(gx, gy) == kBlue; }, 10000));
  ASSERT_TRUE(eventually([&] {
    Window f = 0;
    int rev = 0;
    XGetInputFocus(x, &f, &rev);
    return f != None && f != PointerRoot;
  }));
  tap(XK_g);
  EXPECT_TRUE(eventually([&] { return serverPel(gx, gy) == kGreen; }));
  // A click marks the place with a yellow square.
  pointerTo(150, 150);
  button(1, true);
  button(1, false);
  EXPECT_TRUE(eventually([&] { return serverPel(150, kRootH - 1 - 150) == kYellow; }));
  // The screen as this process reads it shows the other's window.
  EXPECT_EQ(screenPel(200, 150), kGreen);
}

TEST_F(X11, ThePointerIsTheServers) {
  ASSERT_TRUE(VwSetPointerPos(HWND_DESKTOP, 33, 44));
  Window r = 0, c = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  ASSERT_TRUE(XQueryPointer(x, xroot, &r, &c, &rx, &ry, &wx, &wy, &mask));
  EXPECT_EQ(rx, 33);
  EXPECT_EQ(ry, kRootH - 1 - 44);
  XWarpPointer(x, None, xroot, 0, 0, 0, 0, 500, 100);
  XSync(x, False);
  POINTL pt{};
  ASSERT_TRUE(VwQueryPointerPos(HWND_DESKTOP, &pt));
  EXPECT_EQ(pt.x, 500);
  EXPECT_EQ(pt.y, kRootH - 1 - 100);
}

// What the system-wide test hook saw: WM_CHAR virtual keys and button downs.
struct HookLog {
  std::mutex mu;
  std::vector<std::string> seen;
  bool swallow = true;
};
HookLog &hookLog() {
  static HookLog h;
  return h;
}
BOOL EXPENTRY testHook(HAB, PQMSG q, ULONG) {
  HookLog &h = hookLog();
  std::lock_guard<std::mutex> g(h.mu);
  if (q->msg == WM_CHAR) {
    USHORT fs = SHORT1FROMMP(q->mp1);
    char buf[48];
    std::snprintf(buf, sizeof buf, "char vk=%u%s", SHORT2FROMMP(q->mp2), (fs & KC_KEYUP) ? " up" : "");
    h.seen.push_back(buf);
  } else if (q->msg == WM_BUTTON1DOWN) {
    h.seen.push_back("B1DOWN hwnd=" + std::to_string(q->hwnd));
  } else {
    return FALSE;
  }
  return h.swallow ? TRUE : FALSE;
}

class X11Hooks : public X11 {
 protected:
  using X11::X11;
  void SetUp() override {
    X11::SetUp();
    std::lock_guard<std::mutex> g(hookLog().mu);
    hookLog().seen.clear();
    hookLog().swallow = true;
  }
  void TearDown() override {
    VwReleaseHook(hab, NULLHANDLE, HK_INPUT, asPfn(testHook), 0);  // when a test left it
    X11::TearDown();
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> g(hookLog().mu);
    return hookLog().seen;
  }
  // Key presses and releases a foreign window received (drains its queue).
  std::vector<std::string> foreignKeys(Window w) {
    std::vector<std::string> out;
    XSync(x, False);
    XEvent ev;
    while (XCheckWindowEvent(x, w, KeyPressMask | KeyReleaseMask, &ev)) {
      KeySym ks = XLookupKeysym(&ev.xkey, 0);
      out.push_back(std::string(XKeysymToString(ks)) + (ev.type == KeyPress ? " down" : " up"));
    }
    return out;
  }
  // A foreign window with the focus, listening for keys.
  Window focusedForeign() {
    Window w = foreignWindow(700, 50, 80, 60, 0xFF00FF);
    XSelectInput(x, w, KeyPressMask | KeyReleaseMask);
    XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
    XSync(x, False);
    return w;
  }
};

int g_xerror = 0;
int recordXError(Display *, XErrorEvent *e) {
  g_xerror = e->error_code;
  return 0;
}

TEST_F(X11Hooks, PrintScreenOverAForeignWindowReachesTheSystemHookAndIsSwallowed) {
  ASSERT_TRUE(VwSetHook(hab, NULLHANDLE, HK_INPUT, asPfn(testHook), 0));
  Window fw = focusedForeign();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the grab is made by then
  tap(XK_Print);
  EXPECT_TRUE(eventually([&] { return seen().size() >= 2; }));
  EXPECT_EQ(seen(), (std::vector<std::string>{"char vk=25", "char vk=25 up"}));
  EXPECT_TRUE(foreignKeys(fw).empty());
  // With Shift it is not grabbed: the foreign window has it, the hook does not.
  hookLog().seen.clear();
  key(XK_Shift_L, true);
  tap(XK_Print);
  key(XK_Shift_L, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(foreignKeys(fw), (std::vector<std::string>{"Shift_L down", "Print down", "Print up", "Shift_L up"}));
  EXPECT_TRUE(seen().empty());
  // A key the hook leaves alone goes on to the window with the focus.
  hookLog().swallow = false;
  tap(XK_Print);
  EXPECT_TRUE(eventually([&] { return seen().size() >= 2; }));
  std::vector<std::string> got;
  EXPECT_TRUE(eventually([&] {
    auto k = foreignKeys(fw);
    got.insert(got.end(), k.begin(), k.end());
    return got.size() >= 2;
  }));
  EXPECT_EQ(got, (std::vector<std::string>{"Print down", "Print up"}));
  // Over a window of this process it reaches the hooks once, as its queue takes it.
  hookLog().swallow = true;
  hookLog().seen.clear();
  HWND mine = paintedTop("mine", 100, 100, 100, 100, CLR_GREEN);
  ASSERT_TRUE(eventually([&] {
    Window f = 0;
    int rev = 0;
    XGetInputFocus(x, &f, &rev);
    return f == xOf(mine);
  }));
  tap(XK_Print);
  EXPECT_TRUE(eventually([&] { return seen().size() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pump();
  EXPECT_EQ(seen(), (std::vector<std::string>{"char vk=25", "char vk=25 up"}));
  // Without the hook the key is free: a foreign client may grab it.
  ASSERT_TRUE(VwReleaseHook(hab, NULLHANDLE, HK_INPUT, asPfn(testHook), 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  g_xerror = 0;
  auto old = XSetErrorHandler(recordXError);
  XGrabKey(x, XKeysymToKeycode(x, XK_Print), 0, xroot, False, GrabModeAsync, GrabModeAsync);
  XSync(x, False);
  XSetErrorHandler(old);
  EXPECT_EQ(g_xerror, 0);
  XUngrabKey(x, XKeysymToKeycode(x, XK_Print), 0, xroot);
}

class X11HotKeys : public X11Hooks {
 protected:
  X11HotKeys() : X11Hooks("x11.hotkeys = F9, Pause\n") {}
};

TEST_F(X11HotKeys, TheHotKeysAreTheConfiguredOnes) {
  ASSERT_TRUE(VwSetHook(hab, NULLHANDLE, HK_INPUT, asPfn(testHook), 0));
  Window fw = focusedForeign();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  tap(XK_F9);
  tap(XK_Pause);
  tap(XK_Print);
  EXPECT_TRUE(eventually([&] { return seen().size() >= 4; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(seen(), (std::vector<std::string>{"char vk=40", "char vk=40 up", "char vk=13", "char vk=13 up"}));
  EXPECT_EQ(foreignKeys(fw), (std::vector<std::string>{"Print down", "Print up"}));
}

TEST_F(X11Hooks, WhileTheDesktopIsLockedClicksOverAForeignWindowReachTheHookAndXorLeavesNoTrace) {
  ASSERT_TRUE(VwSetHook(hab, NULLHANDLE, HK_INPUT, asPfn(testHook), 0));
  foreignWindow(300, 300, 200, 100, 0x0000FF);  // X (300..500, 300..400)
  const LONG fx = 350, fy = kRootH - 1 - 350;   // inside it, from the lower left
  ASSERT_TRUE(eventually([&] { return screenPel(fx, fy) == kBlue; }));
  std::vector<uint32_t> before = xPels(xroot, kRootW, kRootH);
  ASSERT_TRUE(VwLockWindowUpdate(HWND_DESKTOP, HWND_DESKTOP));
  pointerTo(fx, fy);
  button(1, true);
  button(1, false);
  EXPECT_TRUE(eventually([&] { return !seen().empty(); }));
  EXPECT_EQ(seen(), (std::vector<std::string>{"B1DOWN hwnd=0"}));
  // XOR on the screen shows on the server, and is gone when drawn again.
  HPS ps = VwGetScreenPS(HWND_DESKTOP);
  ASSERT_NE(ps, 0u);
  VgSetMix(ps, FM_XOR);
  VgSetColor(ps, CLR_WHITE);
  auto box = [&] {
    POINTL a{fx - 20, fy - 20}, b{fx + 19, fy + 19};
    VgMove(ps, &a);
    VgBox(ps, DRO_FILL, &b, 0, 0);
  };
  auto serverAt = [&](LONG sx, LONG sy) {
    auto p = xPels(xroot, kRootW, kRootH);
    return p[static_cast<size_t>(sy) * kRootW + static_cast<size_t>(sx)];
  };
  struct Rect {
    LONG xl, yb, xr, yt;
  } differ{0, 0, 0, 0};
  box();
  EXPECT_EQ(screenPel(fx, fy), kBlue ^ kWhite);
  EXPECT_TRUE(eventually([&] { return serverAt(fx, fy) == (kBlue ^ kWhite); }));
  box();
  EXPECT_EQ(screenPel(fx, fy), kBlue);
  auto same = [&] {
    auto now = xPels(xroot, kRootW, kRootH);
    Rect where{kRootW, kRootH, -1, -1};
    for (size_t i = 0; i < now.size() && i < before.size(); ++i)
      if (now[i] != before[i]) {
        LONG px = static_cast<LONG>(i % kRootW), py = static_cast<LONG>(i / kRootW);
        where = Rect{std::min(where.xl, px), std::min(where.yb, py), std::max(where.xr, px), std::max(where.yt, py)};
      }
    differ = where;
    return now.size() == before.size() && where.xr < 0;
  };
  EXPECT_TRUE(eventually(same)) << differ.xl << "," << differ.yb << " .. " << differ.xr << "," << differ.yt;
  EXPECT_TRUE(VwReleasePS(ps));
  ASSERT_TRUE(VwLockWindowUpdate(HWND_DESKTOP, 0));
  // Unlocked: the pointer is free again (a foreign client may grab it).
  EXPECT_TRUE(eventually([&] {
    int r = XGrabPointer(x, xroot, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (r == GrabSuccess) XUngrabPointer(x, CurrentTime);
    return r == GrabSuccess;
  }));
  EXPECT_TRUE(eventually(same)) << differ.xl << "," << differ.yb << " .. " << differ.xr << "," << differ.yt;
}

TEST_F(X11, AFrameSentToTheBottomStaysBelowAForeignWindowLoweredBeneathIt) {
  HWND w = paintedTop("desk", 0, 0, 400, 300, CLR_GREEN);
  Window xw = xOf(w);
  ASSERT_TRUE(VwSetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER));
  Window fw = foreignWindow(100, kRootH - 200, 100, 100, 0xFF0000);
  XLowerWindow(x, fw);
  XSync(x, False);
  auto bottomOfRoot = [&] {
    Window r = 0, p = 0, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(x, xroot, &r, &p, &kids, &n);
    Window first = n ? kids[0] : 0;
    if (kids) XFree(kids);
    return first;
  };
  EXPECT_TRUE(eventually([&] { return bottomOfRoot() == xw; }));
  // The foreign window shows over it.
  EXPECT_TRUE(eventually([&] { return screenPel(150, 150) == kRed; }));
}

TEST_F(X11, AMessageBoxIsDrawnAndAnsweredByAClickOnItsSecondButton) {
  std::atomic<ULONG> answer{0};  // the asking thread writes it while this one waits
  std::thread asker([&] {
    HAB h = VwInitialize(0);
    HMQ q = VwCreateMsgQueue(h, 0);
    answer = VwMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Go on?", "Question", 1, MB_YESNO | MB_ICONQUESTION);
    VwDestroyMsgQueue(q);
    VwTerminate(h);
  });
  HWND box = 0;
  ASSERT_TRUE(eventually([&] {
    return VwTestFindWindow(0, WC_FRAME, "Question", &box) == NO_ERROR && VwIsWindowVisible(box) && xOf(box);
  }));
  HWND no = VwWindowFromID(box, MBID_NO);
  ASSERT_NE(no, 0u);
  SWP swp{};
  VwQueryWindowPos(no, &swp);
  POINTL c{swp.cx / 2, swp.cy / 2};
  VwMapWindowPoints(no, HWND_DESKTOP, &c, 1);
  // Drawn on the server where the layer has it.
  Window bx = xOf(box);
  ASSERT_NE(bx, 0u);
  SWP bswp{};
  VwQueryWindowPos(box, &bswp);
  EXPECT_TRUE(eventually([&] { return sameAsPicture(box, bx); }));
  VwTestAdvanceClock(0, 1000);
  pointerTo(c.x, c.y);
  button(1, true);
  button(1, false);
  for (int i = 0; i < 500 && !answer; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!answer) VwTestAnswerMessageBox(0, MBID_CANCEL);
  asker.join();
  EXPECT_EQ(answer.load(), static_cast<ULONG>(MBID_NO));
}

// What a repaint puts: only the changed area goes to the server. The test marks the X
// window with pels of its own beside the change; the change shows and the mark stays, until
// an expose asks for the window's pels back.
TEST_F(X11, ASmallChangePutsOnlyItsAreaAndAnExposedAreaComesBack) {
  HWND w = paintedTop("top", 100, 200, 300, 200, CLR_GREEN);
  Window xw = xOf(w);
  // A window pel from the server (window coordinates from the lower left).
  auto at = [&](int lx, int ly) {
    auto p = xPels(xw, 300, 200);
    return p.empty() ? 0u : p[static_cast<size_t>(ly) * 300 + static_cast<size_t>(lx)];
  };
  auto fill = [&](RECTL r, LONG colour) {
    HPS ps = VwGetPS(w);
    VwFillRect(ps, &r, colour);
    VwReleasePS(ps);
  };
  // A first change seen on the server: what mapping the window exposed is there too.
  fill(RECTL{0, 0, 2, 2}, CLR_BLUE);
  ASSERT_TRUE(eventually([&] { return sameAsPicture(w, xw) && at(0, 0) == kBlue; }));
  GC gc = XCreateGC(x, xw, 0, nullptr);
  XSetForeground(x, gc, 0xFF00FF);
  XFillRectangle(x, xw, gc, 150, 20, 100, 60);  // X coordinates: (150, 120)-(250, 180) of the window
  XSync(x, False);
  XFreeGC(x, gc);
  ASSERT_EQ(at(200, 150), 0xFF00FFu);
  struct Case {
    const char *what;
    std::function<void()> change;
    int lx, ly;  // a pel that changes
    uint32_t now;
  };
  const Case cases[] = {
      {"a box filled through a presentation space",
       [&] {
         fill(RECTL{10, 10, 40, 20}, CLR_RED);
       },
       20, 15, kRed},
      {"a line",
       [&] {
         HPS ps = VwGetPS(w);
         VgSetColor(ps, CLR_BLUE);
         POINTL a{10, 60}, b{120, 60};
         VgMove(ps, &a);
         VgLine(ps, &b);
         VwReleasePS(ps);
       },
       50, 60, kBlue},
      {"a part of the window repainted",
       [&] {
         rec().handler = [](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &) {
           if (msg != WM_PAINT) return false;
           RECTL r;
           HPS ps = VwBeginPaint(h, 0, &r);
           VwFillRect(ps, &r, CLR_YELLOW);
           VwEndPaint(ps);
           return true;
         };
         RECTL r{60, 100, 90, 130};
         VwInvalidateRect(w, &r, FALSE);
         pump();
       },
       70, 110, kYellow},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(eventually([&] { return at(c.lx, c.ly) == c.now; }));
    EXPECT_EQ(at(200, 150), 0xFF00FFu) << "more than the change was put";
  }
  // Covered and uncovered by a foreign window: the uncovered pels are the layer's again.
  Window cover = foreignWindow(100, kRootH - 200 - 200, 300, 200, 0x00FFFF);
  XUnmapWindow(x, cover);
  XSync(x, False);
  EXPECT_TRUE(eventually([&] { return sameAsPicture(w, xw); }));
}

// Two windows of the layer overlapping: changes under the upper one, restacks and moves
// leave each window's visible pels on the server equal to its picture.
TEST_F(X11, OverlappingWindowsKeepTheirPicturesThroughChangesRestacksAndMoves) {
  HWND a = paintedTop("a", 100, 300, 300, 200, CLR_GREEN);
  HWND b = paintedTop("b", 250, 200, 300, 200, CLR_BLUE);  // over a's lower right part
  Window xa = xOf(a), xb = xOf(b);
  ASSERT_TRUE(eventually([&] { return sameAsPicture(a, xa, {b}) && sameAsPicture(b, xb); }));
  auto fill = [&](HWND h, RECTL r, LONG colour) {
    HPS ps = VwGetPS(h);
    VwFillRect(ps, &r, colour);
    VwReleasePS(ps);
  };
  // A change across a's edge: its covered part cannot show yet.
  fill(a, RECTL{120, 20, 200, 60}, CLR_RED);
  EXPECT_TRUE(eventually([&] { return sameAsPicture(a, xa, {b}) && sameAsPicture(b, xb); }));
  // a on top: what b covered of it shows, the change included.
  ASSERT_TRUE(VwSetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER));
  EXPECT_TRUE(eventually([&] { return sameAsPicture(a, xa) && sameAsPicture(b, xb, {a}); }));
  // A change of b under a, then b moved out from under it.
  fill(b, RECTL{0, 150, 100, 200}, CLR_YELLOW);
  EXPECT_TRUE(eventually([&] { return sameAsPicture(a, xa) && sameAsPicture(b, xb, {a}); }));
  ASSERT_TRUE(VwSetWindowPos(b, 0, 500, 20, 0, 0, SWP_MOVE));
  EXPECT_TRUE(eventually([&] { return sameAsPicture(a, xa) && sameAsPicture(b, xb); }));
  // b moved back under a and brought to the top.
  ASSERT_TRUE(VwSetWindowPos(b, 0, 250, 200, 0, 0, SWP_MOVE));
  ASSERT_TRUE(VwSetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER));
  EXPECT_TRUE(eventually([&] { return sameAsPicture(a, xa, {b}) && sameAsPicture(b, xb); }));
  // a on top again and closed: what it covered of b comes back.
  ASSERT_TRUE(VwSetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER));
  EXPECT_TRUE(eventually([&] { return sameAsPicture(a, xa) && sameAsPicture(b, xb, {a}); }));
  ASSERT_TRUE(VwDestroyWindow(a));
  EXPECT_TRUE(eventually([&] { return sameAsPicture(b, xb); }));
}

}  // namespace
