// Windows on the screen: frames with their switch-list entries, the window manager's
// suggested place, modal dialogs and their owners, menus shared by two windows, commands
// from menus and accelerators, child windows that follow their parent, user resizes kept in
// the sides' own unit kinds, and a window whose frame cannot be made.
#include <cstring>
#include <map>

#include "zfgui.hpp"

using namespace zftest;

namespace {

// Helpers that turn a window's stored sides and the system's switch list into values that are easy
// to compare. The tests read results both through the library's query calls and straight from the
// window system, so that one can check the other.
class Frames : public Gui {
 protected:
  // The sides as the library keeps them, each as unit:value, in the order left, bottom, right,
  // top. A left side of 10 pixels reads "1:10". A failed query is reported but still returns a
  // string.
  static std::string sides(ZFHWND w) {
    ZFR_GEOMETRY g = record<ZFR_GEOMETRY>(ZFRT_GEOMETRY);
    EXPECT_EQ(ZFUSERQUERYWINDOW(w, nullptr, &g, nullptr), 1);
    return std::to_string(g.unitLeft) + ":" + std::to_string(g.left) + " " + std::to_string(g.unitBottom) + ":" +
           std::to_string(g.bottom) + " " + std::to_string(g.unitRight) + ":" + std::to_string(g.right) + " " +
           std::to_string(g.unitTop) + ":" + std::to_string(g.top);
  }
  // Switch-list titles by frame.
  static std::map<HWND, std::string> switchList() {
    // Asked without a buffer, the call returns the number of entries, which sizes the block for
    // the second call. The loop below runs to the second call's own count.
    const ULONG count = VwQuerySwitchList(0, nullptr, 0);
    std::vector<char> block(sizeof(SWBLOCK) + count * sizeof(SWENTRY));
    auto *b = reinterpret_cast<PSWBLOCK>(block.data());
    const ULONG got = VwQuerySwitchList(0, b, static_cast<ULONG>(block.size()));
    std::map<HWND, std::string> out;
    for (ULONG i = 0; i < got; ++i) out[b->aswentry[i].swctl.hwnd] = b->aswentry[i].swctl.szSwtitle;
    return out;
  }
};

TEST_F(Frames, ATitledTopLevelWindowHasASwitchEntryCutTo60AndAChildNone) {
  std::string title;
  // The alphabet repeats over 70 characters, so the cut shows in the text: character 60 is an H,
  // and the ten after it must be missing from the switch entry.
  for (int i = 0; i < 70; ++i) title += static_cast<char>('A' + i % 26);
  WindowRequest top = visible(title.c_str());
  const ZFHWND w = top.make();
  WindowRequest inner = visible("Child");
  inner.a.parent = w;
  inner.g = pixels(5, 5, 60, 60);
  const ZFHWND c = inner.make();
  ASSERT_NE(c, 0u);
  settle();
  auto list = switchList();
  // Checked before the lookup below, since operator[] on a map would add an empty title for a
  // missing frame.
  ASSERT_EQ(list.count(frameOf(w)), 1u);
  EXPECT_EQ(list[frameOf(w)], title.substr(0, 60));
  EXPECT_EQ(list.count(frameOf(c)), 0u);
  char text[100] = "";
  VwQueryWindowText(frameOf(w), sizeof text, text);
  EXPECT_EQ(std::string(text), title);  // the frame keeps the whole title
  // A new title changes the entry; the entry goes with the window.
  ZFR_WINDOW a = record<ZFR_WINDOW>(ZFRT_WINDOW);
  // The whole record is read first and just its title replaced, so the modify call gets the
  // window's present values for the other fields.
  ASSERT_EQ(ZFUSERQUERYWINDOW(w, &a, nullptr, nullptr), 1);
  a.title = "Renamed";
  ASSERT_EQ(ZFUSERMODIFYWINDOW(w, &a, nullptr, nullptr), 1);
  EXPECT_EQ(switchList()[frameOf(w)], "Renamed");
  // Kept now, because the window handle can no longer be used to find the frame once the window is
  // destroyed.
  const HWND frame = frameOf(w);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(c), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  EXPECT_EQ(switchList().count(frame), 0u);
}

TEST_F(Frames, UnchangedSidesTakeTheSuggestedPlaceWhollyOnTheScreen) {
  const auto u = static_cast<uint16_t>(ZFUNIT_UNCHANGED);
  // Right and top given this way are a width and a height, counted from the left and bottom sides.
  const auto wide = static_cast<uint16_t>(ZFUNIT_FROMOPPOSITE + ZFUNIT_PIXEL);
  struct Case {
    const char *what;
    ZFR_GEOMETRY g;
    const char *frame;  // expected place, or "" for anywhere on the screen
  } cases[] = {
      // The first suggestion of a fresh machine: 3/5 of the screen at its top left.
      {"all four sides", geometry(u, 0, u, 0, u, 0, u, 0), "0,192 384x288"},
      {"a width and height too large for the place", geometry(u, 0, u, 0, wide, 600, wide, 400), ""},
  };
  for (const Case &c : cases) {
    WindowRequest s = visible(c.what);
    s.a.style |= ZFWS_SIZEBORDER;
    s.g = c.g;
    const ZFHWND w = s.make();
    ASSERT_NE(w, 0u) << c.what;
    settle();
    const HWND frame = frameOf(w), client = clientOf(w);
    // With the 640 x 480 screen, 3/5 is 384 x 288. The origin is at the bottom left, so a frame at
    // the top of the screen starts at 480 - 288 = 192.
    if (*c.frame) {
      EXPECT_EQ(placeOf(frame), c.frame) << c.what;
    }
    SWP f{};
    VwQueryWindowPos(frame, &f);
    // The second case is the hard one here: a 600 x 400 client is larger than the suggested 384 x
    // 288, so the frame has to be placed where its far edges still stay within 640 and 480.
    EXPECT_GE(f.x, 0) << c.what;
    EXPECT_GE(f.y, 0) << c.what;
    EXPECT_LE(f.x + f.cx, 640) << c.what;
    EXPECT_LE(f.y + f.cy, 480) << c.what;
    // The defaulted sides are pixels now: the client's place as it was made.
    const POINTL lo = onScreen(client, 0, 0);
    SWP cl{};
    VwQueryWindowPos(client, &cl);
    ZFR_GEOMETRY q = record<ZFR_GEOMETRY>(ZFRT_GEOMETRY);
    ASSERT_EQ(ZFUSERQUERYWINDOW(w, nullptr, &q, nullptr), 1);
    // Left and bottom were left unchanged in both cases, so both must now read back as pixels.
    EXPECT_EQ(+q.unitLeft, ZFUNIT_PIXEL) << c.what;
    EXPECT_EQ(+q.unitBottom, ZFUNIT_PIXEL) << c.what;
    // With all four sides defaulted, right and top also come back as plain pixel positions, not as
    // sizes: right is the client's left plus its width, top its bottom plus its height.
    if (c.g.unitRight == u) {
      EXPECT_EQ(sides(w), "1:" + std::to_string(lo.x) + " 1:" + std::to_string(lo.y) +
                              " 1:" + std::to_string(lo.x + cl.cx) + " 1:" + std::to_string(lo.y + cl.cy))
          << c.what;
    } else {
      // A size that was asked for belongs to the client area; the frame's borders and title come
      // on top of it.
      EXPECT_EQ(cl.cx, 600) << c.what;
      EXPECT_EQ(cl.cy, 400) << c.what;
    }
    EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  }
}

// Follows one owner through the dialog's life: shown, hidden, shown again, destroyed while shown.
// Each time the dialog goes away the owner must be enabled and active again, or the user would be
// left with a window that takes no input.
TEST_F(Frames, AModalDialogDisablesItsOwnerWhileShown) {
  const ZFHWND owner = visible("Owner").make();
  settle();
  ZFR_DIALOG d = record<ZFR_DIALOG>(ZFRT_DIALOG);
  d.owner = owner;
  d.modal = 1;
  // Visible from the start, so creating the dialog is enough to disable the owner.
  d.style = ZFWS_VISIBLE | ZFWS_DLGBORDER;
  d.title = "Modal";
  ZFR_GEOMETRY g = pixels(20, 10, 180, 90);
  ZFR_EVENTMASK m = masks();
  const ZFHWND dlg = ZFUSERCREATEDIALOG(&d, &g, &m);
  ASSERT_NE(dlg, 0u);
  settle();
  const HWND ownerFrame = frameOf(owner);
  EXPECT_FALSE(VwIsWindowEnabled(ownerFrame));
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), frameOf(dlg));
  // Its place counts from the owner's client area.
  const POINTL o = onScreen(clientOf(owner), 0, 0), p = onScreen(clientOf(dlg), 0, 0);
  EXPECT_EQ(p.x - o.x, 20);
  EXPECT_EQ(p.y - o.y, 10);
  // Hiding is enough to free the owner; the dialog's handle stays valid and is shown again below.
  ASSERT_EQ(ZFUSERSHOWWINDOW(dlg, 0), 1);
  settle();
  EXPECT_TRUE(VwIsWindowEnabled(ownerFrame));
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), ownerFrame);
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), clientOf(owner));
  // Destroyed while shown, it gives the owner back too.
  ASSERT_EQ(ZFUSERSHOWWINDOW(dlg, 1), 1);
  settle();
  EXPECT_FALSE(VwIsWindowEnabled(ownerFrame));
  EXPECT_EQ(ZFUSERDESTROYDIALOG(dlg), 1);
  settle();
  EXPECT_TRUE(VwIsWindowEnabled(ownerFrame));
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), ownerFrame);
  // A dialog that is not modal leaves its owner alone.
  d.modal = 0;
  // Made from the same record with just the modal flag cleared. It still becomes the active
  // window, but the owner stays enabled behind it.
  const ZFHWND plain = ZFUSERCREATEDIALOG(&d, &g, &m);
  settle();
  EXPECT_TRUE(VwIsWindowEnabled(ownerFrame));
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), frameOf(plain));
  EXPECT_EQ(ZFUSERDESTROYDIALOG(plain), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(owner), 1);
}

// One menu handle is given to two windows, and each frame has its own menu bar window. A set call
// on the handle therefore has to reach both bars.
TEST_F(Frames, MenuItemsChangeInEveryWindowThatShowsTheMenu) {
  const ZFHMENU menu = programMenu();
  ASSERT_NE(menu, 0u);
  WindowRequest s1 = visible("One"), s2 = visible("Two");
  s1.a.menu = s2.a.menu = menu;
  s2.g = pixels(320, 100, 520, 250);
  const ZFHWND w1 = s1.make(), w2 = s2.make();
  ASSERT_NE(w2, 0u);
  settle();
  const HWND bar1 = VwWindowFromID(frameOf(w1), FID_MENU), bar2 = VwWindowFromID(frameOf(w2), FID_MENU);
  ASSERT_NE(bar1, 0u);
  ASSERT_NE(bar2, 0u);
  EXPECT_NE(bar1, bar2);
  // "Copy" (21) lies in the Edit pull-down.
  ZFITEM check{21, ZFITEM_CHECKED, 0, 0, 1, 0, 9};
  ASSERT_EQ(ZFUSERSETMENUITEMS(menu, 1, &check), 1);
  // The last field is the item's result. It starts at 9, which the calls are not expected to
  // write, so a 1 or a 0 shows that the item was handled and a 9 that it was passed over.
  EXPECT_EQ(+check.result, 1);
  EXPECT_TRUE(VwIsMenuItemChecked(bar1, 21));
  EXPECT_TRUE(VwIsMenuItemChecked(bar2, 21));
  char text[4] = "zzz";
  ZFITEM query[] = {
      {21, ZFITEM_CHECKED, 0, 0, 0, 0, 9},
      {21, ZFITEM_TEXT, 0, sizeof text, reinterpret_cast<ZFPTRVAL>(text), 0, 9},
      {22, ZFITEM_ENABLED, 0, 0, 0, 0, 9},
      {22, ZFITEM_CHECKED, ZFITEMF_NOQUERY, 0, 7, 0, 9},  // skipped by the query
      {22, 77, 0, 0, 0, 0, 9},                            // no such attribute
  };
  // The call returns 1 even though the last item names an unknown attribute. Failure of a single
  // item shows in its own result, which becomes 0, and does not stop the call.
  ASSERT_EQ(ZFUSERQUERYMENUITEMS(menu, 5, query), 1);
  EXPECT_EQ(+query[0].value, 1);
  EXPECT_STREQ(text, "~Co");  // at most 4 bytes, the NUL included
  EXPECT_EQ(+query[2].value, 1);
  // The item flagged ZFITEMF_NOQUERY keeps both its value and its result.
  EXPECT_EQ(+query[3].value, 7);
  EXPECT_EQ(+query[3].result, 9);
  EXPECT_EQ(+query[4].result, 0);
  // The first item would disable entry 22 if it were applied; the ZFITEMF_NOSET flag makes the
  // call skip it, so the entry must still be enabled afterwards.
  ZFITEM set[] = {{22, ZFITEM_ENABLED, ZFITEMF_NOSET, 0, 0, 0, 9}, {12, ZFITEM_TEXT, 0, 0, 0, 0, 9}};
  const char *save = "~Keep";
  // For text, the value field carries the address of the string.
  set[1].value = reinterpret_cast<ZFPTRVAL>(save);
  ASSERT_EQ(ZFUSERSETMENUITEMS(menu, 2, set), 1);
  EXPECT_EQ(+set[0].result, 9);
  EXPECT_TRUE(VwIsMenuItemEnabled(bar2, 22));
  char got[16] = "";
  // Reads the text from the menu bar itself, which shows that the change reached the window and
  // not just the library's own record.
  VwSendMsg(bar1, MM_QUERYITEMTEXT, MPFROM2SHORT(12, sizeof got), MPFROMP(got));
  EXPECT_STREQ(got, "~Keep");
  // A menu no window shows leaves the results as they are.
  ZFR_MENU empty = record<ZFR_MENU>(ZFRT_MENU);
  empty.id = 7;
  const ZFHMENU unused = ZFUSERCREATEMENU(&empty);
  ZFITEM none{21, ZFITEM_CHECKED, 0, 0, 1, 0, 9};
  // With no window to apply the item to, the call still succeeds, and the result stays 9.
  EXPECT_EQ(ZFUSERSETMENUITEMS(unused, 1, &none), 1);
  EXPECT_EQ(+none.result, 9);
  ZFR_MENU q = record<ZFR_MENU>(ZFRT_MENU);
  EXPECT_EQ(ZFUSERQUERYMENU(unused, &q), 1);
  EXPECT_EQ(+q.id, 7);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w1), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w2), 1);
  EXPECT_EQ(ZFUSERDESTROYMENU(unused), 1);
  EXPECT_EQ(ZFUSERDESTROYMENU(menu), 1);
  // A destroyed menu's handle is refused with 0.
  EXPECT_EQ(ZFUSERQUERYMENU(menu, &q), 0);
}

// Chooses one command from a menu and two by accelerator keys, then checks that the events tell
// the two sources apart.
TEST_F(Frames, CommandsFromMenusAndAcceleratorsKeepTheirSource) {
  ZFR_ACCEL ar = record<ZFR_ACCEL>(ZFRT_ACCEL);
  ar.id = 100;
  const ZFHACCEL accel = ZFUSERLOADACCEL(&ar);
  ZFR_ICON ir = record<ZFR_ICON>(ZFRT_ICON);
  ir.id = 100;
  const ZFHICON icon = ZFUSERLOADICON(&ir);
  ASSERT_NE(accel, 0u);
  ASSERT_NE(icon, 0u);
  const ZFHMENU menu = programMenu();
  WindowRequest s = visible("Commands", ZFMASKA_COMMAND);
  s.a.menu = menu;
  s.a.accel = accel;
  s.a.icon = icon;
  const ZFHWND w = s.make();
  settle();
  EXPECT_NE(VwSendMsg(frameOf(w), WM_QUERYICON, nullptr, nullptr), nullptr);
  key(0, 'f', KC_ALT);  // the File pull-down opens
  key(0, 'o');          // and Open is chosen
  key(VK_F5);
  key(0, 'x', KC_CTRL);
  // After the event type come the source kind and the source id, then the two values. The menu
  // choice gives kind 2 with item 11 as both source id and value. The accelerators give kind 32768
  // with source id 0, and the command, 501 for F5 and 502 for Ctrl+X, is found in the value alone.
  EXPECT_EQ(take(w), (Events{"1 2 11 11,0", "1 32768 0 501,0", "1 32768 0 502,0"}));
  // An icon or table that is not there still gives a handle.
  ir.id = 999;
  ar.id = 999;
  const ZFHICON noIcon = ZFUSERLOADICON(&ir);
  const ZFHACCEL noAccel = ZFUSERLOADACCEL(&ar);
  EXPECT_NE(noIcon, 0u);
  EXPECT_NE(noAccel, 0u);
  ZFR_ICON qi = record<ZFR_ICON>(ZFRT_ICON);
  // The handle remembers the id it was asked for, even though no such icon was found.
  EXPECT_EQ(ZFUSERQUERYICON(noIcon, &qi), 1);
  EXPECT_EQ(+qi.id, 999);
  EXPECT_EQ(ZFUSERDESTROYICON(noIcon), 1);
  EXPECT_EQ(ZFUSERDESTROYACCEL(noAccel), 1);
  // Unlike the load calls, these two give no handle.
  EXPECT_EQ(ZFUSERCREATEICON(), 0u);
  EXPECT_EQ(ZFUSERCREATEACCEL(), 0u);
  // The window goes before the menu, icon and accelerator table it uses.
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  EXPECT_EQ(ZFUSERDESTROYMENU(menu), 1);
  EXPECT_EQ(ZFUSERDESTROYICON(icon), 1);
  EXPECT_EQ(ZFUSERDESTROYACCEL(accel), 1);
}

TEST_F(Frames, AChildAttachedToTheRightFollowsItsParent) {
  const ZFHWND parent = visible("Parent").make();  // a 200 x 150 client
  WindowRequest s;
  s.a.parent = parent;
  s.a.style = ZFWS_VISIBLE;
  // The right side is attached to the parent's right edge at distance 0; the other three are fixed
  // pixels counted from the parent's lower left corner.
  s.g = geometry(ZFUNIT_PIXEL, 10, ZFUNIT_PIXEL, 10, ZFUNIT_ATTACH, 0, ZFUNIT_PIXEL, 100);
  const ZFHWND child = s.make();
  ASSERT_NE(child, 0u);
  settle();
  // In a parent 200 wide, the child runs from 10 to 200, so it is 190 wide; its height is 100 - 10
  // = 90.
  EXPECT_EQ(placeOf(frameOf(child)), "10,10 190x90");
  ZFR_GEOMETRY wider = pixels(100, 100, 500, 250);
  ASSERT_EQ(ZFUSERMODIFYWINDOW(parent, nullptr, &wider, nullptr), 1);
  settle();
  // The parent's client is now 500 - 100 = 400 wide, so the child grows to 390 without a call of
  // its own.
  EXPECT_EQ(placeOf(frameOf(child)), "10,10 390x90");
  // The stored right side is still the attachment, not the position worked out from it. Were it
  // turned into pixels, the child would stop following at the next resize.
  EXPECT_EQ(sides(child), "1:10 1:10 5:0 1:100");
  EXPECT_EQ(ZFUSERDESTROYWINDOW(child), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(parent), 1);
}

// Drags two edges of the frame with the mouse and checks that the new place is written back in the
// unit each side was given in, so a percentage stays a percentage and a width stays a width.
TEST_F(Frames, AUserResizeIsKeptInEachSidesOwnKind) {
  WindowRequest s = visible("Sized");
  s.a.style = ZFWS_VISIBLE | ZFWS_SIZEBORDER;
  const auto fromOpposite = static_cast<uint16_t>(ZFUNIT_FROMOPPOSITE + ZFUNIT_PIXEL);
  // Bottom at 25 % of the 460-pixel desktop (115), 200 wide and 150 high.
  s.g = geometry(ZFUNIT_PIXEL, 100, ZFUNIT_PERCENT, 25, fromOpposite, 200, fromOpposite, 150);
  const ZFHWND w = s.make();
  settle();
  const HWND frame = frameOf(w);
  SWP f{};
  VwQueryWindowPos(frame, &f);
  // Presses at a point, moves by dx and dy and lets go. The clock moves on first, to keep each
  // press apart in time from the one before. A failed ASSERT in here leaves the lambda, not the
  // test.
  auto drag = [](LONG x, LONG y, LONG dx, LONG dy) {
    VwTestAdvanceClock(0, 1000);
    ASSERT_EQ(VwTestMouseButton(0, 1, TRUE, x, y), NO_ERROR);
    settle();  // the frame takes the pointer's place at the press
    ASSERT_EQ(VwTestMouseMove(0, x + dx, y + dy), NO_ERROR);
    ASSERT_EQ(VwTestMouseButton(0, 1, FALSE, x + dx, y + dy), NO_ERROR);
    settle();
  };
  // The press lands on the frame's last pixel column, halfway up and so away from the corners. The
  // width goes from 200 to 240 and nothing else changes; 101 is the from-opposite kind in pixels.
  drag(f.x + f.cx - 1, f.y + f.cy / 2, 40, 0);  // the right edge, 40 further right
  EXPECT_EQ(sides(w), "1:100 4:25 101:240 101:150");
  // The place read before the first drag still serves, since the bottom edge has not moved. It
  // goes from 115 to 69, which is 15 % of 460. The top edge stays at 265, so the height, counted
  // from the bottom, grows from 150 to 196.
  drag(f.x + f.cx / 2, f.y, 0, -46);  // the bottom edge down to 15 %
  EXPECT_EQ(sides(w), "1:100 4:15 101:240 101:196");
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

int g_creates = 0;
// Counts creation events, to show whether a handler was told of a window that was then not made.
uint32_t onCreate(ZFEVENT *ev, void *) {
  if (ev->type == ZFEV_CREATE) ++g_creates;
  return 0;
}

// Destroying the parent's client window directly leaves the library with a valid handle but
// nothing to put a child frame in. Creating a window and creating a dialog must both return 0 and
// set the same status.
TEST_F(Frames, AWindowWhoseFrameCannotBeMadeIsNotCreated) {
  const ZFHWND parent = visible("Parent").make();
  settle();
  // The parent's client window goes behind the library's back.
  ASSERT_TRUE(VwDestroyWindow(clientOf(parent)));
  settle();
  g_creates = 0;
  WindowRequest s;
  s.a.parent = parent;
  s.a.handler = onCreate;
  // The mask lets creation events through, so a count of 0 at the end means that none was sent,
  // not that one was filtered out.
  s.m = masks(0, ZFMASKB_CREATE);
  EXPECT_EQ(s.make(), 0u);
  EXPECT_EQ(lastStatus(), ZFERR_NOFRAME);
  ZFR_DIALOG d = record<ZFR_DIALOG>(ZFRT_DIALOG);
  d.parent = parent;
  d.handler = onCreate;
  ZFR_GEOMETRY g = pixels(10, 10, 50, 50);
  EXPECT_EQ(ZFUSERCREATEDIALOG(&d, &g, &s.m), 0u);
  EXPECT_EQ(lastStatus(), ZFERR_NOFRAME);
  EXPECT_EQ(g_creates, 0);
  // The parent's handle can still be destroyed normally, although its client window is already
  // gone.
  EXPECT_EQ(ZFUSERDESTROYWINDOW(parent), 1);
}

}  // namespace
