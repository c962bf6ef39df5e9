// Windows and dialogs through their query exports: what creation stores, what modify
// changes, the keep-inside rule of dialogs, shown dialogs and their create event, clear,
// user data, destruction, and handles that are stale, random or of the wrong kind.
#include <random>
#include <string>
#include <vector>

#include "zfclient.hpp"

using namespace zftest;

namespace {

// Tests in this fixture read state back through the query exports, so they check what the library
// stored and not what the test passed in. The helpers turn one part of a window into a value: its
// record, its sides, or the sides as a string that compares in a single expectation. The base
// fixture starts and ends the window system around each test.
class Windows : public Client {
 protected:
  // A failed query is reported but does not stop the test, because gtest's fatal assertions need a
  // void function. The caller then goes on with whatever the record holds, so tests assert the
  // handle first where a failure would mislead.
  static ZFR_WINDOW query(ZFHWND w) {
    ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
    EXPECT_EQ(ZFUSERQUERYWINDOW(w, &a, nullptr, nullptr), 1);
    return a;
  }
  // Null for the other two records asks for the sides alone.
  static ZFR_GEOMETRY sides(ZFHWND w) {
    ZFR_GEOMETRY g = record<ZFR_GEOMETRY>(ZFRT_GEOMETRY);
    EXPECT_EQ(ZFUSERQUERYWINDOW(w, nullptr, &g, nullptr), 1);
    return g;
  }
  // Writes unit:value pairs in the order left, bottom, right, top, the same order as the arguments
  // of geometry(). A left side of 10 pixels reads 1:10.
  static std::string text(const ZFR_GEOMETRY &g) {
    return std::to_string(g.unitLeft) + ":" + std::to_string(g.left) + " " + std::to_string(g.unitBottom) + ":" +
           std::to_string(g.bottom) + " " + std::to_string(g.unitRight) + ":" + std::to_string(g.right) + " " +
           std::to_string(g.unitTop) + ":" + std::to_string(g.top);
  }
};

// The handler is a plain function and cannot capture a test's locals, so the test points current
// at its own log before it creates a window.
struct Events {
  std::vector<std::string> log;
  static Events *current;
};
Events *Events::current = nullptr;

// Flattens an event into one string so that a whole sequence compares as a vector. User data is
// read as a C string, so a test that uses this handler must count the terminator in userDataSize.
uint32_t recordEvent(ZFEVENT *ev, void *userData) {
  std::string line = std::to_string(ev->type) + " kind " + std::to_string(ev->sourceKind) + " id " +
                     std::to_string(ev->sourceId) + " v " + std::to_string(ev->value1) + "," +
                     std::to_string(static_cast<long>(ev->value2));
  if (userData) line += " data " + std::string(static_cast<const char *>(userData));
  Events::current->log.push_back(line);
  return 0;
}

TEST_F(Windows, CreationStoresTheRecordAndATitleSetsTheTitleBar) {
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  char title[] = "Hello";
  a.title = title;
  a.background = 4;
  a.pointer = 2;
  a.style = ZFWS_SIZEBORDER;
  a.x1 = -5;
  a.y1 = -6;
  a.x2 = 500;
  a.y2 = 600;
  ZFR_GEOMETRY g =
      geometry(ZFUNIT_PIXEL, 10, ZFUNIT_PERCENT, 20, ZFUNIT_FROMOPPOSITE + ZFUNIT_PIXEL, 300, ZFUNIT_ATTACH, 0);
  ZFR_EVENTMASK m = masks(0x3, 0x18, 0x40);
  const ZFHWND w = ZFUSERCREATEWINDOW(&a, &g, &m);
  ASSERT_NE(w, 0u);
  // The caller's buffer changes after creation; a library that had kept the pointer would now
  // answer "Jello".
  title[0] = 'J';
  const ZFR_WINDOW q = query(w);
  EXPECT_STREQ(q.title, "Hello");  // the library's copy
  EXPECT_NE(+q.title, title);
  EXPECT_EQ(+q.style, ZFWS_SIZEBORDER | ZFWS_TITLEBAR);
  EXPECT_EQ(+q.background, 4);
  EXPECT_EQ(+q.pointer, 2);
  EXPECT_EQ(+q.x1, -5);
  EXPECT_EQ(+q.y2, 600);
  EXPECT_EQ(+q.parent, 0u);
  EXPECT_EQ(+q.userData, nullptr);
  EXPECT_EQ(+q.hdr.length, sizeof(ZFR_WINDOW));
  // Sides come back in the units they were given in, not as worked-out positions: 300 pixels from
  // the opposite side is unit 100 + 1 and reads 101:300.
  EXPECT_EQ(text(sides(w)), "1:10 4:20 101:300 5:0");
  ZFR_EVENTMASK qm = record<ZFR_EVENTMASK>(ZFRT_EVENTMASK);
  ASSERT_EQ(ZFUSERQUERYWINDOW(w, nullptr, nullptr, &qm), 1);
  EXPECT_EQ(+qm.maskA, 0x3u);
  EXPECT_EQ(+qm.maskB, 0x18u);
  EXPECT_EQ(+qm.maskC, 0x40u);
  // Without a title the style stays as given.
  a.title = nullptr;
  // The style must be cleared as well as the title, since the record still carries the size border
  // from the first window.
  a.style = 0;
  const ZFHWND plain = ZFUSERCREATEWINDOW(&a, &g, &m);
  EXPECT_EQ(+query(plain).style, 0u);
  EXPECT_EQ(+query(plain).title, nullptr);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(plain), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

// Create answers 0 and leaves the reason in the last status, while modify and query return the
// error code itself. Each bad record is a copy of a good one with a single header field altered,
// so only that field can be the cause.
TEST_F(Windows, RecordsWithBadHeadersChangeNothing) {
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  ZFR_GEOMETRY g = pixels(0, 0, 10, 10);
  ZFR_EVENTMASK m = masks();
  ZFR_GEOMETRY badLength = g;
  badLength.hdr.length = 28 + 1;
  EXPECT_EQ(ZFUSERCREATEWINDOW(&a, &badLength, &m), 0u);
  EXPECT_EQ(lastStatus(), ZFERR_BADLENGTH);
  ZFR_EVENTMASK badType = m;
  badType.hdr.type = ZFRT_GEOMETRY;
  EXPECT_EQ(ZFUSERCREATEWINDOW(&a, &g, &badType), 0u);
  EXPECT_EQ(lastStatus(), ZFERR_BADTYPE);
  const ZFHWND w = ZFUSERCREATEWINDOW(&a, &g, &m);
  ASSERT_NE(w, 0u);
  ZFR_WINDOW change = query(w);
  change.background = 9;
  // The window record is valid and comes before the bad geometry, so a background still at 0 shows
  // that the headers are checked before anything is applied.
  EXPECT_EQ(ZFUSERMODIFYWINDOW(w, &change, &badLength, nullptr), ZFERR_BADLENGTH);
  EXPECT_EQ(+query(w).background, 0);  // nothing applied
  EXPECT_EQ(ZFUSERQUERYWINDOW(w, nullptr, nullptr, &badType), ZFERR_BADTYPE);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

TEST_F(Windows, ModifyAppliesWhatItSaysAndKeepsUnchangedSides) {
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  a.title = "One";
  ZFR_GEOMETRY g = pixels(10, 20, 110, 120);
  ZFR_EVENTMASK m = masks(1, 2, 4);
  const ZFHWND w = ZFUSERCREATEWINDOW(&a, &g, &m);
  ASSERT_NE(w, 0u);
  ZFR_WINDOW other = record<ZFR_WINDOW>(ZFRT_WINDOW);
  const ZFHWND o = ZFUSERCREATEWINDOW(&other, &g, &m);
  ZFR_WINDOW c = query(w);
  c.title = "Two";
  c.background = 3;
  c.pointer = 0;
  // The next query still reports owner 0, the value from creation.
  c.owner = o;  // not changed by modify
  // The style is not taken from the record either: the window keeps the title bar it gained at
  // creation, and no border appears.
  c.style = ZFWS_BORDER;
  c.x2 = 77;
  // An unchanged side keeps both its unit and its value, and the 999 beside it is ignored. Left
  // stays 1:10 and right 1:110, while bottom becomes 4:5 and top 1:300.
  ZFR_GEOMETRY ng = geometry(ZFUNIT_UNCHANGED, 999, ZFUNIT_PERCENT, 5, ZFUNIT_UNCHANGED, 999, ZFUNIT_PIXEL, 300);
  ZFR_EVENTMASK nm = masks(8, 2, 16);
  ASSERT_EQ(ZFUSERMODIFYWINDOW(w, &c, &ng, &nm), 1);
  const ZFR_WINDOW q = query(w);
  EXPECT_STREQ(q.title, "Two");
  EXPECT_EQ(+q.background, 3);
  EXPECT_EQ(+q.pointer, 0);
  EXPECT_EQ(+q.owner, 0u);
  EXPECT_EQ(+q.style, ZFWS_TITLEBAR);
  EXPECT_EQ(+q.x2, 77);
  EXPECT_EQ(text(sides(w)), "1:10 4:5 1:110 1:300");
  ZFR_EVENTMASK qm = record<ZFR_EVENTMASK>(ZFRT_EVENTMASK);
  ASSERT_EQ(ZFUSERQUERYWINDOW(w, nullptr, nullptr, &qm), 1);
  EXPECT_EQ(+qm.maskA, 8u);
  EXPECT_EQ(+qm.maskC, 16u);
  // No title removes it; a window without one that gets one gains the title bar.
  c = query(w);
  c.title = nullptr;
  ASSERT_EQ(ZFUSERMODIFYWINDOW(w, &c, nullptr, nullptr), 1);
  EXPECT_EQ(+query(w).title, nullptr);
  // This window was created with no title and style 0, so the title bar seen below can only come
  // from the modify.
  c = query(o);
  c.title = "Late";
  ASSERT_EQ(ZFUSERMODIFYWINDOW(o, &c, nullptr, nullptr), 1);
  EXPECT_STREQ(query(o).title, "Late");
  EXPECT_EQ(+query(o).style, ZFWS_TITLEBAR);
  // The same record again changes nothing.
  c = query(o);
  // The title in this record is the pointer the query returned, not a string of the test, so
  // modify must cope with being handed back its own answer.
  ASSERT_EQ(ZFUSERMODIFYWINDOW(o, &c, nullptr, nullptr), 1);
  EXPECT_STREQ(query(o).title, "Late");
  EXPECT_EQ(ZFUSERDESTROYWINDOW(o), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

TEST_F(Windows, UserDataIsMadeFromTheInitialContents) {
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  char init[] = "user";
  // sizeof counts the terminator, giving 5 bytes, which is what lets the block be compared as a
  // string below.
  a.userDataSize = sizeof init;
  a.userData = init;
  ZFR_GEOMETRY g = pixels(0, 0, 50, 50);
  ZFR_EVENTMASK m = masks();
  const ZFHWND w = ZFUSERCREATEWINDOW(&a, &g, &m);
  ASSERT_NE(w, 0u);
  void *block = ZFUSERQUERYWINDOWPTR(w);
  ASSERT_NE(block, nullptr);
  EXPECT_NE(block, static_cast<void *>(init));
  EXPECT_STREQ(static_cast<char *>(block), "user");
  EXPECT_EQ(+query(w).userData, block);
  EXPECT_EQ(+query(w).userDataSize, sizeof init);
  // The size decides, not the pointer: userData still points at init, yet no block is made and the
  // pointer query answers null with its own status.
  a.userDataSize = 0;
  const ZFHWND none = ZFUSERCREATEWINDOW(&a, &g, &m);
  EXPECT_EQ(ZFUSERQUERYWINDOWPTR(none), nullptr);
  EXPECT_EQ(lastStatus(), ZFERR_SLOTEMPTY);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(none), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

// The destroy event still carries readable user data, so the block has to outlive the handler's
// last call.
TEST_F(Windows, HandlersHearCreateAndDestroyWithTheirUserData) {
  Events events;
  Events::current = &events;
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  a.handler = recordEvent;
  a.userDataSize = 3;
  a.userData = const_cast<char *>("ud");
  ZFR_GEOMETRY g = pixels(0, 0, 50, 50);
  ZFR_EVENTMASK both = masks(0, ZFMASKB_CREATE | ZFMASKB_DESTROY);
  const ZFHWND w = ZFUSERCREATEWINDOW(&a, &g, &both);
  ASSERT_NE(w, 0u);
  // Same handler and user data, but the mask names neither create nor destroy. The log must
  // therefore hold just the two lines of the first window, although this one is made and ended in
  // between.
  ZFR_EVENTMASK neither = masks(0, ZFMASKB_PAINT);
  const ZFHWND quiet = ZFUSERCREATEWINDOW(&a, &g, &neither);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(quiet), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  EXPECT_EQ(events.log, (std::vector<std::string>{"10 kind 1 id 0 v 0,0 data ud", "11 kind 1 id 0 v 0,0 data ud"}));
}

// Destroying a parent does not destroy its children. The child goes on reporting the dead parent's
// handle, so a parent read from a query may no longer be live, and the child needs its own destroy
// call.
TEST_F(Windows, DestroyedWindowsAreGoneAndTheirChildrenStay) {
  const ZFHWND parent = window(0, 0, 0, 300, 300);
  const ZFHWND child = window(parent, 10, 10, 50, 50);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(+query(child).parent, parent);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(parent), 1);
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  EXPECT_EQ(ZFUSERQUERYWINDOW(parent, &a, nullptr, nullptr), 0);
  EXPECT_EQ(lastStatus(), ZFERR_BADHANDLE);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(parent), 0);
  EXPECT_EQ(+query(child).parent, parent);  // as created
  // A child of a window that is gone cannot be made.
  EXPECT_EQ(window(parent, 0, 0, 5, 5), 0u);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(child), 1);
}

TEST_F(Windows, HandlesThatAreNotLiveWindowsAreRefused) {
  const ZFHWND w = window(0, 0, 0, 100, 100);
  ASSERT_NE(w, 0u);
  // A window named where a menu, icon, accelerator table or owner must be.
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  ZFR_GEOMETRY g = pixels(0, 0, 10, 10);
  ZFR_EVENTMASK m = masks();
  // The first three fields get a live handle of the wrong kind; the last gets a handle that
  // differs from a live one in a single bit. Each must make the whole creation fail.
  for (int field = 0; field < 4; ++field) {
    ZFR_WINDOW bad = a;
    if (field == 0) bad.menu = w;
    if (field == 1) bad.icon = w;
    if (field == 2) bad.accel = w;
    if (field == 3) bad.owner = w ^ 0x00400000u;  // another generation of its slot
    EXPECT_EQ(ZFUSERCREATEWINDOW(&bad, &g, &m), 0u) << field;
    EXPECT_EQ(lastStatus(), ZFERR_BADHANDLE) << field;
  }
  // The fixed seed gives the same handles on each run, so a failure can be repeated.
  std::mt19937 rng(11);
  ZFR_WINDOW out = record<ZFR_WINDOW>(ZFRT_WINDOW);
  ZFXY pt{0, 0};
  for (int i = 0; i < 2000; ++i) {
    const ZFHWND h = rng();
    // The live window must be skipped, or the destroy call below would succeed and end it. Zero is
    // skipped because it stands for no window, as in a parent of 0 for the desktop.
    if (h == w || h == 0) continue;
    EXPECT_EQ(ZFUSERQUERYWINDOW(h, &out, nullptr, nullptr), 0);
    EXPECT_EQ(ZFUSERQUERYWINDOWPTR(h), nullptr);
    EXPECT_EQ(ZFUSERSHOWWINDOW(h, 1), 0);
    EXPECT_EQ(ZFUSERMAPPOINTS(h, 1, 2, 1, &pt), 0);
    EXPECT_EQ(ZFUSERDESTROYWINDOW(h), 0);
  }
  EXPECT_EQ(lastStatus(), ZFERR_BADHANDLE);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  // The handle that worked a moment ago is now refused, even by a modify that passes no record to
  // apply.
  EXPECT_EQ(ZFUSERSHOWWINDOW(w, 1), 0);
  EXPECT_EQ(ZFUSERCLEARWINDOW(w, 1), 0);
  EXPECT_EQ(ZFUSERMODIFYWINDOW(w, nullptr, nullptr, nullptr), 0);
}

TEST_F(Windows, ShowEnablePaintAndClear) {
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  a.background = 6;
  ZFR_GEOMETRY g = pixels(0, 0, 100, 100);
  ZFR_EVENTMASK m = masks();
  const ZFHWND w = ZFUSERCREATEWINDOW(&a, &g, &m);
  // A nonzero argument other than 1 also shows the window, and the stored style follows: the
  // visible bit is set here and cleared again by 0.
  EXPECT_EQ(ZFUSERSHOWWINDOW(w, 5), 1);
  EXPECT_EQ(+query(w).style, ZFWS_VISIBLE);
  EXPECT_EQ(ZFUSERSHOWWINDOW(w, 0), 1);
  EXPECT_EQ(+query(w).style, 0u);
  EXPECT_EQ(ZFUSERENABLEWINDOW(w, 0), 1);
  EXPECT_EQ(ZFUSERPAINTWINDOW(w), 1);
  // The keep value clears without touching the stored background, while a colour passed to clear
  // becomes the new background, so 6 stays and then turns into 2.
  EXPECT_EQ(ZFUSERCLEARWINDOW(w, ZFCLR_KEEP), 1);
  EXPECT_EQ(+query(w).background, 6);
  EXPECT_EQ(ZFUSERCLEARWINDOW(w, 2), 1);
  EXPECT_EQ(+query(w).background, 2);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

// ---- Dialogs ----

class Dialogs : public Windows {
 protected:
  static ZFR_DIALOG dialog(ZFHWND parent, uint32_t style = 0) {
    ZFR_DIALOG d = record<ZFR_DIALOG>(ZFRT_DIALOG);
    d.parent = parent;
    d.style = style;
    return d;
  }
  // Geometry and masks are taken by value so that temporaries can be passed; the dialog record is
  // a reference, so a test sees the very record the library was given.
  static ZFHWND make(ZFR_DIALOG &d, ZFR_GEOMETRY g, ZFR_EVENTMASK m = masks()) {
    return ZFUSERCREATEDIALOG(&d, &g, &m);
  }
};

// A dialog too near an edge is moved, not shrunk. In a parent 400 wide the right side may reach
// 390, so 350 to 450 moves left by 60 to 290 to 390. If both edges cannot be met, the left margin
// wins: 0 to 400 becomes 10 to 410.
TEST_F(Dialogs, AreKeptTenPixelsInsideTheirParent) {
  const ZFHWND parent = window(0, 100, 100, 500, 400);  // a 400 x 300 client area
  ASSERT_NE(parent, 0u);
  // Sides are moved in their own units. Ten pixels of 400 are 2.5 per cent, stored as 3, so 0 and
  // 50 per cent become 3 and 53. Sides measured from the opposite side are stored as given, even
  // when the left side moves from 0 to 10.
  struct Case {
    const char *what;
    ZFHWND parent;
    ZFR_GEOMETRY g;
    const char *stored;
  } cases[] = {
      {"inside", parent, pixels(50, 50, 150, 150), "1:50 1:50 1:150 1:150"},
      {"touching the right edge", parent, pixels(300, 100, 400, 200), "1:290 1:100 1:390 1:200"},
      {"over the right edge", parent, pixels(350, 100, 450, 200), "1:290 1:100 1:390 1:200"},
      {"at the left edge", parent, pixels(0, 100, 100, 200), "1:10 1:100 1:110 1:200"},
      {"at the bottom edge", parent, pixels(100, 0, 200, 100), "1:100 1:10 1:200 1:110"},
      {"touching the top edge", parent, pixels(100, 200, 200, 300), "1:100 1:190 1:200 1:290"},
      {"in a corner", parent, pixels(0, 0, 100, 100), "1:10 1:10 1:110 1:110"},
      {"as wide as the parent", parent, pixels(0, 100, 400, 200), "1:10 1:100 1:410 1:200"},
      {"sides from the opposite side", parent,
       geometry(ZFUNIT_PIXEL, 0, ZFUNIT_FROMOPPOSITE + ZFUNIT_PIXEL, 30, ZFUNIT_FROMOPPOSITE + ZFUNIT_PIXEL, 100,
                ZFUNIT_PIXEL, 120),
       "1:10 101:30 101:100 1:120"},
      {"per cent of the parent", parent,
       geometry(ZFUNIT_PERCENT, 0, ZFUNIT_PIXEL, 100, ZFUNIT_PERCENT, 50, ZFUNIT_PIXEL, 200), "4:3 1:100 4:53 1:200"},
      {"on the desktop", 0, pixels(540, 100, 640, 200), "1:530 1:100 1:630 1:200"},
  };
  for (const Case &c : cases) {
    ZFR_DIALOG d = dialog(c.parent);
    const ZFHWND h = make(d, c.g);
    ASSERT_NE(h, 0u) << c.what;
    EXPECT_EQ(text(sides(h)), c.stored) << c.what;
    EXPECT_EQ(ZFUSERDESTROYDIALOG(h), 1);
  }
  EXPECT_EQ(ZFUSERDESTROYWINDOW(parent), 1);
}

// Carries what the handler saw back to the test. caller points at the record passed to the create
// call, so its style can be sampled while that call is still running.
struct ShownAtCreate {
  ZFR_DIALOG *caller = nullptr;
  uint32_t queriedStyle = 0;
  uint32_t callerStyle = 0;
  int creates = 0;
};
ShownAtCreate *g_shown;

// Queries the dialog from inside its own create event, so the handle must already be live before
// the create call has returned it. g_shown and its caller must be set before the dialog is made,
// as both are followed without a check.
uint32_t onDialogEvent(ZFEVENT *ev, void *) {
  if (ev->type != ZFEV_CREATE) return 0;
  ZFR_DIALOG q = record<ZFR_DIALOG>(ZFRT_DIALOG);
  EXPECT_EQ(ZFUSERQUERYDIALOG(ev->window, &q, nullptr, nullptr), 1);
  g_shown->queriedStyle = q.style;
  g_shown->callerStyle = g_shown->caller->style;
  ++g_shown->creates;
  return 0;
}

TEST_F(Dialogs, AVisibleDialogIsShownBeforeItsCreateEvent) {
  ShownAtCreate seen;
  g_shown = &seen;
  ZFR_DIALOG d = dialog(0, ZFWS_VISIBLE | ZFWS_DLGBORDER);
  d.title = "Dlg";
  d.handler = onDialogEvent;
  d.dialogId = 12;
  d.focusId = 5;
  d.modal = 1;
  seen.caller = &d;
  ZFR_GEOMETRY g = pixels(100, 100, 300, 200);
  ZFR_EVENTMASK m = masks(0, ZFMASKB_CREATE);
  // Taken after the last field is set, so the byte comparison below covers the whole record.
  const ZFR_DIALOG before = d;
  const ZFHWND h = ZFUSERCREATEDIALOG(&d, &g, &m);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(seen.creates, 1);
  // The title adds the title bar to the stored style only; the caller's record, sampled during the
  // event, does not have it.
  EXPECT_EQ(seen.queriedStyle, ZFWS_VISIBLE | ZFWS_DLGBORDER | ZFWS_TITLEBAR);
  EXPECT_EQ(seen.callerStyle, ZFWS_VISIBLE | ZFWS_DLGBORDER);
  EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0);  // the caller's record as it was
  ZFR_DIALOG q = record<ZFR_DIALOG>(ZFRT_DIALOG);
  // Preset with other values so that the null and 0 expected below prove the query writes these
  // fields.
  q.resourceFile = "x";
  q.dialogCoords = 9;
  ASSERT_EQ(ZFUSERQUERYDIALOG(h, &q, nullptr, nullptr), 1);
  EXPECT_EQ(+q.dialogId, 12);
  EXPECT_EQ(+q.focusId, 5);
  EXPECT_EQ(+q.modal, 1u);
  EXPECT_STREQ(q.title, "Dlg");
  EXPECT_EQ(+q.resourceFile, nullptr);
  EXPECT_EQ(+q.dialogCoords, 0u);
  EXPECT_EQ(+q.handler, onDialogEvent);
  // As a window: the arrow pointer and background 0.
  EXPECT_EQ(+query(h).pointer, 1);
  EXPECT_EQ(+query(h).background, 0);
  EXPECT_EQ(ZFUSERDESTROYDIALOG(h), 1);
  // A dialog made hidden stays hidden.
  ZFR_DIALOG hidden = dialog(0);
  // The first dialog left a nonzero style in seen, so reading 0 afterwards also shows that this
  // create event arrived.
  hidden.handler = onDialogEvent;
  seen.caller = &hidden;
  const ZFHWND h2 = ZFUSERCREATEDIALOG(&hidden, &g, &m);
  EXPECT_EQ(seen.queriedStyle, 0u);
  EXPECT_EQ(ZFUSERDESTROYDIALOG(h2), 1);
}

// With dialogCoords set, the coordinate rectangle is worked out from the size: 200 x 100 pixels at
// two per unit gives 0,0 to 100,50. Without it the rectangle stays as zero.
TEST_F(Dialogs, DialogCoordinatesSpanTheDialogInDialogUnits) {
  ZFR_DIALOG d = dialog(0);
  d.dialogCoords = 1;
  const ZFHWND h = make(d, pixels(100, 100, 300, 200));  // 200 x 100 pixels
  ZFR_WINDOW q = query(h);
  EXPECT_EQ(+q.x1, 0);
  EXPECT_EQ(+q.y1, 0);
  EXPECT_EQ(+q.x2, 100);  // two pixels per dialog unit
  EXPECT_EQ(+q.y2, 50);
  ZFR_DIALOG plain = dialog(0);
  const ZFHWND p = make(plain, pixels(100, 100, 300, 200));
  EXPECT_EQ(+query(p).x2, 0);
  EXPECT_EQ(ZFUSERDESTROYDIALOG(p), 1);
  EXPECT_EQ(ZFUSERDESTROYDIALOG(h), 1);
}

// The parent is not a live handle, so creation fails; the visible bit must survive in the caller's
// record on this path too.
TEST_F(Dialogs, ARefusedDialogLeavesTheCallersRecordAlone) {
  ZFR_DIALOG d = dialog(12345, ZFWS_VISIBLE);
  EXPECT_EQ(make(d, pixels(0, 0, 10, 10)), 0u);
  EXPECT_EQ(lastStatus(), ZFERR_BADHANDLE);
  EXPECT_EQ(+d.style, ZFWS_VISIBLE);
}

}  // namespace
