// Events and the main loop: window-system messages turned into events as the masks allow,
// the click that activates a window, portable coordinates, repaint and motion runs merged,
// release callbacks run exactly once, the walk over the windows with handlers, the pointer
// exports, and posting threads waking a waiting loop.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "zfgui.hpp"

using namespace zftest;

namespace {

class EventsTest : public Gui {
 protected:
  static void setMasks(ZFHWND w, uint32_t a, uint32_t b, uint32_t c) {
    ZFR_EVENTMASK m = masks(a, b, c);
    ASSERT_EQ(ZFUSERMODIFYWINDOW(w, nullptr, nullptr, &m), 1);
  }
};

// What handlers and release callbacks saw, in order.
struct Log {
  std::mutex mu;
  std::vector<std::string> lines;
  void add(const std::string &s) {
    std::lock_guard<std::mutex> g(mu);
    lines.push_back(s);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> g(mu);
    auto out = lines;
    lines.clear();
    return out;
  }
};
Log g_log;
std::map<int32_t, int> g_released;
std::map<ZFHWND, std::function<void(ZFEVENT *)>> g_actions;

uint32_t logHandler(ZFEVENT *e, void *) {
  g_log.add("handler " + text(*e));
  if (auto it = g_actions.find(e->window); it != g_actions.end()) it->second(e);
  return 0;
}

ZFHWND g_exitWindow = 0;
void postExit(uint32_t, ZFEVENT *) { ZFUSERPOSTEVENT(g_exitWindow, ZFEV_COMMAND, 9, 0, 1, 0); }

void countRelease(uint32_t, ZFEVENT *e) {
  const int32_t value = e->value1;
  ++g_released[value];
  g_log.add("release " + std::to_string(e->value1));
}

TEST_F(EventsTest, MessagesBecomeEventsAsTheMasksAllow) {
  WindowRequest s = visible("Input");  // a 200 x 150 client, portable units = pixels
  const ZFHWND w = s.make();
  settle();
  const HWND client = clientOf(w);
  ASSERT_EQ(VwQueryFocus(HWND_DESKTOP), client);
  struct Case {
    const char *what;
    uint32_t a, b, c;
    std::function<void()> input;
    Events expect;
  } cases[] = {
      {"a character", ZFMASKA_CHAR, 0, 0, [] { key(0, 'a'); }, {"2 1 0 97,0"}},
      {"a character without the mask", 0, 0, 0, [] { key(0, 'a'); }, {}},
      {"Home, and no event on its release", ZFMASKA_CHAR, 0, 0, [] { key(VK_HOME); }, {"2 1 0 257,0"}},
      {"Down", ZFMASKA_CHAR, 0, 0, [] { key(VK_DOWN); }, {"2 1 0 266,0"}},
      {"a key with no table entry and no character", ZFMASKA_CHAR, 0, 0, [] { key(VK_F7); }, {}},
      {"button 1 down and up",
       0,
       0,
       ZFMASKC_BUTTON1DOWN | ZFMASKC_BUTTON1UP,
       [client] { click(client, 10, 20); },
       {"20 1 0 10,20", "21 1 0 10,20"}},
      {"button 1 down only", 0, 0, ZFMASKC_BUTTON1DOWN, [client] { click(client, 10, 20); }, {"20 1 0 10,20"}},
      {"button 2",
       0,
       0,
       ZFMASKC_BUTTON2DOWN | ZFMASKC_BUTTON2UP,
       [client] { click(client, 30, 40, 2); },
       {"22 1 0 30,40", "23 1 0 30,40"}},
      {"a double click",
       0,
       0,
       ZFMASKC_BUTTON1DOUBLECLICK,
       [client] {
         const POINTL p = onScreen(client, 5, 6);
         VwTestClick(0, 1, p.x, p.y);
         VwTestClick(0, 1, p.x, p.y);
         settle();
       },
       {"24 1 0 5,6"}},
      {"motion",
       0,
       0,
       ZFMASKC_MOTION,
       [client] {
         const POINTL p = onScreen(client, 70, 80);
         VwTestMouseMove(0, p.x, p.y);
         settle();
       },
       {"26 1 0 70,80"}},
      {"close from the keyboard", 0, ZFMASKB_CLOSE, 0, [] { key(VK_F4, 0, KC_ALT); }, {"13 1 0 0,0"}},
      {"close without the mask", 0, 0, 0, [] { key(VK_F4, 0, KC_ALT); }, {}},
  };
  for (const Case &c : cases) {
    setMasks(w, c.a, c.b, c.c);
    take(w);
    c.input();
    EXPECT_EQ(take(w), c.expect) << c.what;
  }
  // Closing leaves the window open.
  EXPECT_TRUE(VwIsWindowVisible(frameOf(w)));
  // Focus: lost to another window, gained back.
  setMasks(w, 0, ZFMASKB_FOCUS, 0);
  WindowRequest o = visible("Other");
  o.g = pixels(400, 100, 500, 200);
  const ZFHWND other = o.make();
  settle();
  click(clientOf(w), 10, 10);
  EXPECT_EQ(take(w), (Events{"14 1 0 0,0", "14 1 0 1,0"}));
  EXPECT_EQ(ZFUSERDESTROYWINDOW(other), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

TEST_F(EventsTest, AClickThatActivatesAWindowMakesNoEvents) {
  // Coordinates (0, 0, 100, 100) on a 200 x 400 client: pixel (50, 100) is (25, 25).
  WindowRequest s = visible("Scaled", 0, 0, ZFMASKC_BUTTON1DOWN | ZFMASKC_BUTTON1UP);
  s.g = pixels(10, 10, 210, 410);
  s.a.x2 = 100;
  s.a.y2 = 100;
  const ZFHWND w = s.make();
  WindowRequest o = visible("Active");
  o.g = pixels(400, 100, 500, 200);
  const ZFHWND other = o.make();
  settle();
  ASSERT_EQ(VwQueryActiveWindow(HWND_DESKTOP), frameOf(other));
  click(clientOf(w), 50, 100);
  EXPECT_EQ(take(w), Events{});
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), frameOf(w));
  click(clientOf(w), 50, 100);
  EXPECT_EQ(take(w), (Events{"20 1 0 25,25", "21 1 0 25,25"}));
  EXPECT_EQ(ZFUSERDESTROYWINDOW(other), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

TEST_F(EventsTest, RepaintsAndMotionCollapseIntoTheirLastEvent) {
  WindowRequest s = visible("Paint", 0, ZFMASKB_PAINT);
  const ZFHWND w = s.make();
  settle();
  take(w);
  // Two repaints before the loop looks give one event.
  ASSERT_EQ(ZFUSERPAINTWINDOW(w), 1);
  settle();
  ASSERT_EQ(ZFUSERPAINTWINDOW(w), 1);
  settle();
  EXPECT_EQ(take(w), Events{"12 1 0 0,0"});
  // Posted runs: motion merges unless the window wants all motion.
  struct Case {
    uint32_t style;
    Events expect;
  } cases[] = {
      {0, {"26 1 0 3,30", "20 1 0 4,40"}},
      {ZFWS_ALLMOTION, {"26 1 0 1,10", "26 1 0 2,20", "26 1 0 3,30", "20 1 0 4,40"}},
  };
  for (const Case &c : cases) {
    WindowRequest m = visible("Motion");
    m.a.style = c.style;
    const ZFHWND mw = m.make();
    for (int i = 1; i <= 3; ++i) ZFUSERPOSTEVENT(mw, ZFEV_MOTION, i, i * 10, 1, 0);
    ZFUSERPOSTEVENT(mw, ZFEV_BUTTON1DOWN, 4, 40, 1, 0);
    ZFUSERPOSTEVENT(mw, ZFEV_PAINT, 5, 0, 1, 0);
    ZFUSERPOSTEVENT(mw, ZFEV_PAINT, 6, 0, 1, 0);
    Events want = c.expect;
    want.push_back("12 1 0 6,0");
    EXPECT_EQ(take(mw), want) << c.style;
    EXPECT_EQ(ZFUSERDESTROYWINDOW(mw), 1);
  }
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

TEST_F(EventsTest, ReleaseCallbacksRunExactlyOnce) {
  g_released.clear();
  g_log.take();
  WindowRequest h = visible("Handled");
  h.a.handler = logHandler;
  const ZFHWND handled = h.make();
  const ZFHWND plain = visible("Plain").make();
  // After its handler returns.
  ZFUSERCTLPOSTEVENT(handled, ZFEV_COMMAND, 1, 0, 1, 0, countRelease);
  ASSERT_EQ(ZFUSERPROCESSEVENTS(1), 1);
  EXPECT_EQ(g_log.take(), (Events{"handler 1 1 0 1,0", "release 1"}));
  // Taken by the caller: when the next call starts.
  ZFUSERCTLPOSTEVENT(plain, ZFEV_COMMAND, 2, 0, 1, 0, countRelease);
  ZFEVENT e{};
  ASSERT_EQ(ZFUSERNEXTEVENT(plain, &e, 0), 1);
  EXPECT_EQ(g_released[2], 0);
  EXPECT_EQ(ZFUSERNEXTEVENT(plain, &e, 0), 0);
  EXPECT_EQ(+e.window, 0u);
  EXPECT_EQ(g_released[2], 1);
  // Replaced by a later event of its mergeable kind.
  ZFUSERCTLPOSTEVENT(plain, ZFEV_MOTION, 3, 0, 1, 0, countRelease);
  ZFUSERCTLPOSTEVENT(plain, ZFEV_MOTION, 4, 0, 1, 0, countRelease);
  ASSERT_EQ(ZFUSERNEXTEVENT(plain, &e, 0), 1);
  EXPECT_EQ(+e.value1, 4);
  EXPECT_EQ(g_released[3], 1);
  // Still queued when its window goes.
  ZFUSERCTLPOSTEVENT(plain, ZFEV_COMMAND, 5, 0, 1, 0, countRelease);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(plain), 1);
  EXPECT_EQ(g_released[5], 1);
  EXPECT_EQ(g_released[4], 0);  // the current event is released by the next call
  EXPECT_EQ(ZFUSERNEXTEVENT(0, &e, 0), 0);
  EXPECT_EQ(g_released[4], 1);
  // A handler that ends the loop: its event is released by the next call.
  g_actions[handled] = [](ZFEVENT *) { ZFUSEREXIT(3); };
  ZFUSERCTLPOSTEVENT(handled, ZFEV_COMMAND, 6, 0, 1, 0, countRelease);
  EXPECT_EQ(ZFUSERNEXTEVENT(0, &e, 0), 0);
  EXPECT_EQ(g_released[6], 0);
  g_actions.clear();
  EXPECT_EQ(ZFUSERNEXTEVENT(0, &e, 0), 0);
  EXPECT_EQ(g_released[6], 1);
  for (const auto &[value, count] : g_released) EXPECT_EQ(count, 1) << value;
  EXPECT_EQ(ZFUSERDESTROYWINDOW(handled), 1);
}

TEST_F(EventsTest, TheWalkServesHandlersAndTheCallersWindow) {
  g_log.take();
  WindowRequest s1 = visible("First"), s2 = visible("Second");
  s1.a.handler = s2.a.handler = logHandler;
  const ZFHWND first = s1.make(), second = s2.make();
  const ZFHWND plain = visible("Plain").make();
  // A window given to the call gives its event to the caller, handler or not; the other
  // handlers run first.
  ZFUSERPOSTEVENT(second, ZFEV_COMMAND, 2, 0, 1, 0);
  ZFUSERPOSTEVENT(first, ZFEV_COMMAND, 1, 0, 1, 0);
  ZFEVENT e{};
  ASSERT_EQ(ZFUSERNEXTEVENT(second, &e, 0), 1);
  EXPECT_EQ(+e.window, second);
  EXPECT_EQ(+e.value1, 2);
  EXPECT_EQ(g_log.take(), Events{"handler 1 1 0 1,0"});
  // Handlers only: a window without a handler keeps its events; otherwise they are taken.
  ZFUSERPOSTEVENT(plain, ZFEV_COMMAND, 3, 0, 1, 0);
  ASSERT_EQ(ZFUSERPROCESSEVENTS(1), 1);
  ASSERT_EQ(ZFUSERPROCESSEVENTS(0), 1);
  EXPECT_EQ(take(plain), Events{});
  ZFUSERPOSTEVENT(plain, ZFEV_COMMAND, 4, 0, 1, 0);
  ASSERT_EQ(ZFUSERPROCESSEVENTS(1), 1);
  EXPECT_EQ(take(plain), Events{"1 1 0 4,0"});
  // A handler that destroys a window further on: that window is not visited.
  g_released.clear();
  g_actions[first] = [second](ZFEVENT *) { EXPECT_EQ(ZFUSERDESTROYWINDOW(second), 1); };
  ZFUSERCTLPOSTEVENT(second, ZFEV_COMMAND, 8, 0, 1, 0, countRelease);
  ZFUSERPOSTEVENT(first, ZFEV_COMMAND, 7, 0, 1, 0);
  ASSERT_EQ(ZFUSERPROCESSEVENTS(1), 1);
  g_actions.clear();
  EXPECT_EQ(g_log.take(), (Events{"handler 1 1 0 7,0", "release 8"}));
  EXPECT_EQ(g_released[8], 1);
  // The main loop drops the events of windows without handlers and ends when a handler
  // calls ZFUSEREXIT (here on the event that the dropped one's release posts).
  g_actions[first] = [](ZFEVENT *e) {
    if (e->value1 == 9) ZFUSEREXIT(42);
  };
  g_exitWindow = first;
  ZFUSERCTLPOSTEVENT(plain, ZFEV_COMMAND, 10, 0, 1, 0, postExit);
  EXPECT_EQ(ZFUSERMAIN(), 42);
  g_actions.clear();
  EXPECT_EQ(take(plain), Events{});
  // Posting to a window that is not there.
  EXPECT_EQ(ZFUSERPOSTEVENT(second, ZFEV_COMMAND, 1, 0, 1, 0), 0);
  EXPECT_EQ(lastStatus(), ZFERR_BADHANDLE);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(first), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(plain), 1);
}

TEST_F(EventsTest, PointerRequestsCaptureReleaseAndMove) {
  WindowRequest s = visible("Pointer");
  s.a.x1 = s.a.y1 = 100;
  s.a.x2 = s.a.y2 = 200;
  const ZFHWND w = s.make();
  settle();
  const HWND client = clientOf(w);
  ZFR_POINT p = record<ZFR_POINT>(ZFRT_POINT);
  p.x = p.y = 100;
  ASSERT_EQ(ZFUSERMOVEPOINTER(w, &p), 1);
  settle();
  POINTL at{0, 0};
  VwQueryPointerPos(HWND_DESKTOP, &at);
  const POINTL corner = onScreen(client, 0, 0);
  EXPECT_EQ(at.x, corner.x);
  EXPECT_EQ(at.y, corner.y);
  p.x = p.y = 150;  // the middle of the 200 x 150 client
  ASSERT_EQ(ZFUSERMOVEPOINTER(w, &p), 1);
  settle();
  VwQueryPointerPos(HWND_DESKTOP, &at);
  EXPECT_EQ(at.x, corner.x + 100);
  EXPECT_EQ(at.y, corner.y + 75);
  ASSERT_EQ(ZFUSERGRABPOINTER(w), 1);
  settle();
  EXPECT_EQ(VwQueryCapture(HWND_DESKTOP), client);
  ASSERT_EQ(ZFUSERRELEASEPOINTER(w), 1);
  settle();
  EXPECT_EQ(VwQueryCapture(HWND_DESKTOP), 0u);
  p.hdr.length = 13;
  EXPECT_EQ(ZFUSERMOVEPOINTER(w, &p), ZFERR_BADLENGTH);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

TEST_F(EventsTest, PostingThreadsWakeAWaitingLoopEveryTime) {
  const ZFHWND w = visible("Posts").make();
  constexpr int kThreads = 4, kPosts = 500;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([w, t] {
      for (int i = 0; i < kPosts; ++i) ZFUSERPOSTEVENT(w, ZFEV_COMMAND, i, t, 1, 0);
    });
  std::vector<int> next(kThreads, 0);
  int received = 0;
  ZFEVENT e{};
  for (; received < kThreads * kPosts; ++received) {
    ASSERT_EQ(ZFUSERNEXTEVENT(w, &e, 1), 1);
    const auto t = static_cast<size_t>(e.value2);
    ASSERT_LT(t, next.size());
    EXPECT_EQ(+e.value1, next[t]++);  // each thread's events in its order
  }
  for (auto &p : posters) p.join();
  EXPECT_EQ(received, kThreads * kPosts);
  EXPECT_EQ(ZFUSERNEXTEVENT(w, &e, 0), 0);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

}  // namespace
