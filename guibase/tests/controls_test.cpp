// Controls: the built-in module's seven classes driven by injected clicks and keys (their
// events and items), the window's default push button, placement in the parent's units, a
// client's own control module with its data and messages, and a dialog loaded from a
// template with every class row, compared with a golden picture.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "zfgui.hpp"

using namespace zftest;

namespace {

class Controls : public Gui {
 protected:
  static ZFHCTL control(ZFHWND parent, uint16_t cls, uint16_t id, ZFR_GEOMETRY g, const char *text = nullptr,
                        uint32_t flags = 0, ZFHWND notify = 0) {
    ZFR_CONTROL c = record<ZFR_CONTROL>(ZFRT_CONTROL);
    c.classId = cls;
    c.id = id;
    c.notify = notify ? notify : parent;
    c.creationData = text;
    c.flags = flags;
    return ZFUSERCREATECONTROL(parent, &c, &g);
  }
  // A dialog of 400 x 300 pixels that takes every control event; shown once its controls
  // are there, when the focus goes to focusId.
  static ZFHWND dialog(uint16_t focusId) {
    ZFR_DIALOG d = record<ZFR_DIALOG>(ZFRT_DIALOG);
    d.title = "Controls";
    d.style = ZFWS_DLGBORDER;
    d.focusId = focusId;
    ZFR_GEOMETRY g = pixels(100, 100, 500, 400);
    ZFR_EVENTMASK m = masks(0x3F);
    return ZFUSERCREATEDIALOG(&d, &g, &m);
  }
  static HWND window(ZFHWND parent, uint16_t id) { return VwWindowFromID(clientOf(parent), id); }
  static void clickControl(ZFHWND parent, uint16_t id, LONG x = -1, LONG y = -1) {
    const HWND h = window(parent, id);
    ASSERT_NE(h, 0u) << id;
    RECTL r{};
    VwQueryWindowRect(h, &r);
    click(h, x < 0 ? r.xRight / 2 : x, y < 0 ? r.yTop / 2 : y);
  }
  static ZFITEM item(uint16_t id, uint16_t attribute, ZFPTRVAL value = 0, ZFPTRVAL reserved = 0, uint16_t length = 0,
                     uint16_t flags = 0) {
    return ZFITEM{id, attribute, flags, length, value, reserved, 9};
  }
  static ZFPTRVAL ptr(const void *p) { return reinterpret_cast<ZFPTRVAL>(p); }
  static bool isDefault(HWND h) { return VwSendMsg(h, BM_QUERYDEFAULT, nullptr, nullptr) != nullptr; }
};

TEST_F(Controls, TheBuiltInModuleRegisteredFirstHasClassIdsOneToSeven) {
  const uint16_t ids[] = {ZFC_CTL_PUSHBUTTON, ZFC_CTL_CHECKBOX, ZFC_CTL_RADIOBUTTON, ZFC_CTL_ENTRYFIELD,
                          ZFC_CTL_STATIC,     ZFC_CTL_LISTBOX,  ZFC_CTL_SCROLLBAR};
  for (uint16_t i = 0; i < 7; ++i) EXPECT_EQ(ids[i], i + 1);
  EXPECT_EQ(ZFUSERCTLINITIALIZE(-1), 0);  // registered already
  EXPECT_EQ(ZFUSERCTLTERMINATE(-1), 1);
  EXPECT_EQ(ZFC_CTL_SCROLLBAR, 0);
  EXPECT_EQ(ZFUSERCTLTERMINATE(-1), 0);
  EXPECT_EQ(ZFUSERCTLINITIALIZE(-1), 1);
  EXPECT_EQ(ZFC_CTL_SCROLLBAR, 7);
}

TEST_F(Controls, EachClassReportsAndAnswersItsItems) {
  const ZFHWND d = dialog(8);
  const ZFR_GEOMETRY row[] = {pixels(10, 250, 90, 280),  pixels(100, 250, 200, 270), pixels(210, 250, 300, 270),
                              pixels(10, 200, 90, 220),  pixels(100, 200, 200, 220), pixels(210, 200, 300, 220),
                              pixels(10, 100, 150, 180), pixels(370, 20, 390, 280)};
  ASSERT_NE(control(d, ZFC_CTL_PUSHBUTTON, 1, row[0], "~Push", ZFCTLF_DEFAULT), 0u);
  ASSERT_NE(control(d, ZFC_CTL_CHECKBOX, 2, row[1], "Auto", ZFCTLF_AUTO), 0u);
  ASSERT_NE(control(d, ZFC_CTL_CHECKBOX, 3, row[2], "Plain"), 0u);
  ASSERT_NE(control(d, ZFC_CTL_ENTRYFIELD, 4, row[3], ""), 0u);
  ASSERT_NE(control(d, ZFC_CTL_STATIC, 5, row[4], "Label"), 0u);
  ASSERT_NE(control(d, ZFC_CTL_RADIOBUTTON, 6, row[5], "Radio", ZFCTLF_AUTO), 0u);
  ASSERT_NE(control(d, ZFC_CTL_LISTBOX, 7, row[6], "beta\nalpha\ngamma", ZFCTLF_SORTED), 0u);
  ASSERT_NE(control(d, ZFC_CTL_SCROLLBAR, 8, row[7], nullptr, ZFCTLF_VERTICAL), 0u);
  ASSERT_EQ(ZFUSERSHOWWINDOW(d, 1), 1);
  settle();
  take(d);
  // Clicks.
  clickControl(d, 1);
  clickControl(d, 2);
  clickControl(d, 3);
  clickControl(d, 6);
  EXPECT_EQ(take(d), (Events{"1 3 1 1,0", "3 3 1 1,0", "3 3 2 1,0", "3 3 3 1,0", "3 3 6 1,0"}));
  ZFITEM checks[] = {item(2, ZFITEM_CHECKED), item(3, ZFITEM_CHECKED), item(6, ZFITEM_CHECKED),
                     item(99, ZFITEM_CHECKED)};
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(d, 4, checks), 1);
  EXPECT_EQ(+checks[0].value, 1);  // the automatic check box checked itself
  EXPECT_EQ(+checks[1].value, 0);  // the plain one did not
  EXPECT_EQ(+checks[2].value, 1);
  EXPECT_EQ(+checks[3].result, 0);  // no control 99
  // Typing into the entry field.
  clickControl(d, 4);
  take(d);
  ASSERT_EQ(VwTestTypeText(0, "ab"), NO_ERROR);
  settle();
  EXPECT_EQ(take(d), (Events{"4 3 4 1,0", "4 3 4 1,0"}));
  char text[16] = "";
  ZFITEM q = item(4, ZFITEM_TEXT, ptr(text), 0, sizeof text);
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(d, 1, &q), 1);
  EXPECT_STREQ(text, "ab");
  // A static as numbers: "-1" is a signed number only.
  ZFITEM numbers[] = {item(5, ZFITEM_UNSIGNED, 65535), item(5, ZFITEM_UNSIGNED)};
  ASSERT_EQ(ZFUSERSETCTLITEMS(d, 1, numbers), 1);
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(d, 1, numbers + 1), 1);
  EXPECT_EQ(+numbers[1].value, 65535);
  ZFITEM signedItems[] = {item(5, ZFITEM_SIGNED, -1), item(5, ZFITEM_SIGNED), item(5, ZFITEM_UNSIGNED, 7)};
  ASSERT_EQ(ZFUSERSETCTLITEMS(d, 1, signedItems), 1);
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(d, 2, signedItems + 1), 1);
  EXPECT_EQ(+signedItems[1].value, -1);
  EXPECT_EQ(+signedItems[2].result, 0);
  EXPECT_EQ(+signedItems[2].value, 7);
  // A list box made with two lines and more: sorted, and as many whole items as fit.
  char lines[32] = "";
  ZFITEM all = item(7, ZFITEM_TEXT, ptr(lines), 0, sizeof lines);
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(d, 1, &all), 1);
  EXPECT_STREQ(lines, "alpha\nbeta\ngamma");
  EXPECT_EQ(+all.reserved, 3);
  all = item(7, ZFITEM_TEXT, ptr(lines), 0, 16);  // the third item would need 17 bytes
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(d, 1, &all), 1);
  EXPECT_STREQ(lines, "alpha\nbeta");
  EXPECT_EQ(+all.reserved, 2);
  // Selecting lines by a click on the first and the Down key: index + 1 in the high word,
  // a copy of the line's text in value 2 (freed once the event is done with).
  const HWND list = window(d, 7);
  RECTL lr{};
  VwQueryWindowRect(list, &lr);
  click(list, 20, lr.yTop - 6);
  key(VK_DOWN);
  Events selected;
  ZFEVENT e{};
  while (ZFUSERNEXTEVENT(d, &e, 0)) {
    if (e.type == ZFEV_CTLSELECT)
      selected.push_back(std::to_string(e.sourceKind) + " " + std::to_string(e.sourceId) + " " +
                         std::to_string(e.value1) + " " + reinterpret_cast<const char *>(e.value2));
  }
  EXPECT_EQ(selected, (Events{"3 7 65537 alpha", "3 7 131073 beta"}));
  char chosen[8] = "";
  ZFITEM sel = item(7, ZFITEM_LBSELECT, 0, ptr(chosen), sizeof chosen);
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(d, 1, &sel), 1);
  EXPECT_EQ(+sel.value, 2);
  EXPECT_STREQ(chosen, "beta");
  // Scroll bar: range 0..100 at 10, page 10; Page Up goes back to 0.
  ZFITEM range = item(8, ZFITEM_SBRANGE, 100 << 16, (10 << 16) | 10);
  ASSERT_EQ(ZFUSERSETCTLITEMS(d, 1, &range), 1);
  ASSERT_EQ(ZFUSERSHOWWINDOW(d, 1), 1);  // the focus goes to the scroll bar again
  settle();
  take(d);
  key(VK_PAGEUP);
  key(VK_DOWN);
  EXPECT_EQ(take(d), (Events{"6 3 8 4,0", "6 3 8 1,1"}));
  ZFITEM pos = item(8, ZFITEM_SBRANGE);
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(d, 1, &pos), 1);
  EXPECT_EQ(+pos.value, 100 << 16);
  EXPECT_EQ(+pos.reserved, (10 << 16) | 1);
  EXPECT_EQ(ZFUSERDESTROYDIALOG(d), 1);
}

TEST_F(Controls, ListBoxItemsInsertDeleteRenameAndSelect) {
  const ZFHWND d = dialog(0);
  ASSERT_NE(control(d, ZFC_CTL_LISTBOX, 7, pixels(10, 10, 200, 200), "one\ntwo"), 0u);
  auto contents = [d] {
    char buf[128] = "";
    ZFITEM q = item(7, ZFITEM_TEXT, ptr(buf), 0, sizeof buf);
    EXPECT_EQ(ZFUSERQUERYCTLITEMS(d, 1, &q), 1);
    return std::string(buf);
  };
  EXPECT_EQ(contents(), "one\ntwo");  // made with two lines: two items
  // Items whose flags skip them keep their result.
  ZFITEM skipped[] = {item(7, ZFITEM_LBDELETEALL, 0, 0, 0, ZFITEMF_NOSET),
                      item(7, ZFITEM_TEXT, 0, 0, 0, ZFITEMF_NOQUERY)};
  ASSERT_EQ(ZFUSERSETCTLITEMS(d, 1, skipped), 1);
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(d, 1, skipped + 1), 1);
  EXPECT_EQ(+skipped[0].result, 9);
  EXPECT_EQ(+skipped[1].result, 9);
  EXPECT_EQ(contents(), "one\ntwo");
  char name[8] = "";
  struct Case {
    const char *what;
    ZFITEM item;
    uint16_t result;
    const char *after;
  } cases[] = {
      {"insert before the second", item(7, ZFITEM_LBINSERT, ptr("a\nb"), 2), 1, "one\na\nb\ntwo"},
      {"insert at the end, three characters of it", item(7, ZFITEM_LBINSERT, ptr("xyz\nw"), 0, 3), 1,
       "one\na\nb\ntwo\nxyz"},
      {"insert sorted", item(7, ZFITEM_LBINSERT, ptr("m"), 0, 0, ZFITEMF_SORTED), 1, "m\none\na\nb\ntwo\nxyz"},
      {"insert past the end", item(7, ZFITEM_LBINSERT, ptr("q"), 9), 0, "m\none\na\nb\ntwo\nxyz"},
      {"delete 3 to 4", item(7, ZFITEM_LBDELETE, (4 << 16) | 3), 1, "m\none\ntwo\nxyz"},
      {"delete 3 to the last", item(7, ZFITEM_LBDELETE, 3), 1, "m\none"},
      {"delete beyond the items", item(7, ZFITEM_LBDELETE, 5), 0, "m\none"},
      {"rename item 2", item(7, ZFITEM_LBITEMTEXT, 2, ptr("One")), 1, "m\nOne"},
      {"rename item 3", item(7, ZFITEM_LBITEMTEXT, 3, ptr("x")), 0, "m\nOne"},
      {"select by text without regard to case", item(7, ZFITEM_LBSELECT, 0, ptr("one")), 1, "m\nOne"},
      {"select by text with regard to case", item(7, ZFITEM_LBSELECT, 1, ptr("one")), 0, "m\nOne"},
      {"select the last", item(7, ZFITEM_LBSELECT, 0), 1, "m\nOne"},
      {"replace all", item(7, ZFITEM_TEXT, ptr("c\nb\na"), 0, 0, ZFITEMF_SORTED), 1, "a\nb\nc"},
      {"delete all", item(7, ZFITEM_LBDELETEALL), 1, ""},
  };
  for (Case &c : cases) {
    ASSERT_EQ(ZFUSERSETCTLITEMS(d, 1, &c.item), 1) << c.what;
    EXPECT_EQ(+c.item.result, c.result) << c.what;
    EXPECT_EQ(contents(), c.after) << c.what;
  }
  ZFITEM set[] = {item(7, ZFITEM_TEXT, ptr("k\nl")), item(7, ZFITEM_LBSELECT, 2)};
  ASSERT_EQ(ZFUSERSETCTLITEMS(d, 2, set), 1);
  ZFITEM queries[] = {item(7, ZFITEM_LBITEMTEXT, 1, ptr(name), sizeof name), item(7, ZFITEM_LBSELECT),
                      item(7, ZFITEM_ENABLED), item(7, ZFITEM_CHECKED)};
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(d, 4, queries), 1);
  EXPECT_STREQ(name, "k");
  EXPECT_EQ(+queries[1].value, 2);
  EXPECT_EQ(+queries[2].value, 1);
  EXPECT_EQ(+queries[3].result, 0);  // no check state on a list box
  EXPECT_EQ(ZFUSERDESTROYDIALOG(d), 1);
}

// A push button, clicked or pressed by its key, gives its command and then the press of the
// control, each when the notify window's mask A asks for it.
TEST_F(Controls, APushButtonGivesItsCommandAndThenItsPress) {
  struct Case {
    uint32_t maskA;
    Events want;
  } cases[] = {
      {ZFMASKA_COMMAND | ZFMASKA_CTLPRESSED, {"1 3 21 21,0", "3 3 21 1,0"}},
      {ZFMASKA_COMMAND, {"1 3 21 21,0"}},
      {ZFMASKA_CTLPRESSED, {"3 3 21 1,0"}},
      {0, {}},
  };
  for (const Case &c : cases) {
    WindowRequest s = visible("Buttons", c.maskA);
    const ZFHWND w = s.make();
    ASSERT_NE(w, 0u);
    ASSERT_NE(control(w, ZFC_CTL_PUSHBUTTON, 21, pixels(10, 10, 90, 40), "Push"), 0u);
    settle();
    take(w);
    clickControl(w, 21);
    EXPECT_EQ(take(w), c.want) << c.maskA;
    key(VK_SPACE, ' ');  // the button has the focus now
    EXPECT_EQ(take(w), c.want) << c.maskA;
    EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  }
}

// A menu item or an accelerator with a push button's id gives its command alone: the press
// of the control comes only from the button.
TEST_F(Controls, OnlyThePushButtonGivesItsPress) {
  const ZFHMENU menu = programMenu();
  const ZFHACCEL accel = programAccel();
  WindowRequest s = visible("Shared ids", ZFMASKA_COMMAND | ZFMASKA_CTLPRESSED);
  s.a.menu = menu;
  s.a.accel = accel;
  const ZFHWND w = s.make();
  ASSERT_NE(w, 0u);
  // The ids of the menu item File > Open and of the accelerator F5.
  ASSERT_NE(control(w, ZFC_CTL_PUSHBUTTON, 11, pixels(10, 10, 90, 40), "Open"), 0u);
  ASSERT_NE(control(w, ZFC_CTL_PUSHBUTTON, 501, pixels(100, 10, 180, 40), "F5"), 0u);
  settle();
  take(w);
  const struct {
    const char *how;
    std::function<void()> give;
    Events want;
  } cases[] = {
      {"menu item",
       [] {
         key(0, 'f', KC_ALT);
         key(0, 'o');
       },
       {"1 2 11 11,0"}},
      {"accelerator", [] { key(VK_F5); }, {"1 32768 0 501,0"}},
      {"button 11", [w] { clickControl(w, 11); }, {"1 3 11 11,0", "3 3 11 1,0"}},
      {"button 501", [w] { clickControl(w, 501); }, {"1 3 501 501,0", "3 3 501 1,0"}},
  };
  for (const auto &c : cases) {
    c.give();
    EXPECT_EQ(take(w), c.want) << c.how;
  }
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
  EXPECT_EQ(ZFUSERDESTROYMENU(menu), 1);
  EXPECT_EQ(ZFUSERDESTROYACCEL(accel), 1);
}

TEST_F(Controls, TheDefaultPushButtonFollowsTheFocus) {
  const ZFHWND d = dialog(0);
  ASSERT_NE(control(d, ZFC_CTL_PUSHBUTTON, 10, pixels(10, 10, 90, 40), "A", ZFCTLF_DEFAULT), 0u);
  ASSERT_NE(control(d, ZFC_CTL_PUSHBUTTON, 11, pixels(100, 10, 180, 40), "B"), 0u);
  ASSERT_NE(control(d, ZFC_CTL_ENTRYFIELD, 12, pixels(10, 60, 180, 80), ""), 0u);
  ASSERT_EQ(ZFUSERSHOWWINDOW(d, 1), 1);
  settle();
  const HWND a = window(d, 10), b = window(d, 11);
  auto isTheDefault = [d](uint16_t id) {
    ZFITEM q = item(id, ZFITEM_DEFAULT);
    EXPECT_EQ(ZFUSERQUERYCTLITEMS(d, 1, &q), 1);
    return q.value;
  };
  EXPECT_TRUE(isDefault(a));
  EXPECT_EQ(isTheDefault(10), 1);
  clickControl(d, 11);  // B takes the focus and the default state
  EXPECT_FALSE(isDefault(a));
  EXPECT_TRUE(isDefault(b));
  EXPECT_EQ(isTheDefault(11), 1);
  clickControl(d, 12);  // the entry field gives it back to the window's default button
  EXPECT_TRUE(isDefault(b));
  EXPECT_FALSE(isDefault(a));
  ZFITEM makeA = item(10, ZFITEM_DEFAULT, 1);
  ASSERT_EQ(ZFUSERSETCTLITEMS(d, 1, &makeA), 1);
  EXPECT_TRUE(isDefault(a));
  EXPECT_FALSE(isDefault(b));
  EXPECT_EQ(isTheDefault(11), 0);
  // Of two push buttons made as default buttons the later one is the module's default.
  ASSERT_NE(control(d, ZFC_CTL_PUSHBUTTON, 13, pixels(200, 10, 280, 40), "C", ZFCTLF_DEFAULT), 0u);
  EXPECT_EQ(isTheDefault(13), 1);
  EXPECT_EQ(isTheDefault(10), 0);
  EXPECT_EQ(ZFUSERDESTROYDIALOG(d), 1);
}

TEST_F(Controls, ControlsArePlacedInTheirParentsUnitsAndFollowItsSize) {
  WindowRequest s = visible("Parent");
  s.g = pixels(50, 50, 450, 350);  // a 400 x 300 client
  s.a.x2 = 40;                     // ten pixels per portable unit across
  s.a.y2 = 30;
  const ZFHWND w = s.make();
  const auto pct = static_cast<uint16_t>(ZFUNIT_PERCENT);
  const auto width = static_cast<uint16_t>(ZFUNIT_FROMOPPOSITE + ZFUNIT_PERCENT);
  struct Case {
    uint16_t id;
    ZFR_GEOMETRY g;
    const char *place, *wider;  // in the 400-pixel client, and in a 500-pixel one
  } cases[] = {
      {1, geometry(pct, 25, ZFUNIT_PIXEL, 10, width, 50, ZFUNIT_PIXEL, 40), "100,10 200x30", "125,10 250x30"},
      {2, geometry(ZFUNIT_PORTABLE, 1, ZFUNIT_PORTABLE, 1, ZFUNIT_PORTABLE, 3, ZFUNIT_PORTABLE, 2), "10,10 20x10",
       "13,10 25x10"},
      {3, geometry(ZFUNIT_DIALOG, 5, ZFUNIT_DIALOG, 30, ZFUNIT_ATTACH, 0, ZFUNIT_DIALOG, 40), "10,60 390x20",
       "10,60 490x20"},
  };
  for (const Case &c : cases) ASSERT_NE(control(w, ZFC_CTL_STATIC, c.id, c.g, "x"), 0u);
  settle();
  for (const Case &c : cases) EXPECT_EQ(placeOf(window(w, c.id)), c.place) << c.id;
  ZFR_GEOMETRY wider = pixels(50, 50, 550, 350);
  ASSERT_EQ(ZFUSERMODIFYWINDOW(w, nullptr, &wider, nullptr), 1);
  settle();
  for (const Case &c : cases) EXPECT_EQ(placeOf(window(w, c.id)), c.wider) << c.id;
  // A new geometry waits for the next resize; a side of kind ZFUNIT_UNCHANGED stays.
  ZFR_GEOMETRY g = geometry(ZFUNIT_UNCHANGED, 0, ZFUNIT_PIXEL, 100, ZFUNIT_UNCHANGED, 0, ZFUNIT_PIXEL, 120);
  ASSERT_EQ(ZFUSERMODIFYCONTROL(w, 0, 1, nullptr, &g), 1);
  settle();
  EXPECT_EQ(placeOf(window(w, 1)), "125,10 250x30");
  ZFR_GEOMETRY higher = pixels(50, 50, 550, 360);  // a resize places the controls anew
  ASSERT_EQ(ZFUSERMODIFYWINDOW(w, nullptr, &higher, nullptr), 1);
  settle();
  EXPECT_EQ(placeOf(window(w, 1)), "125,100 250x20");
  ZFR_GEOMETRY q = record<ZFR_GEOMETRY>(ZFRT_GEOMETRY);
  ZFR_CONTROL a = record<ZFR_CONTROL>(ZFRT_CONTROL);
  ASSERT_EQ(ZFUSERQUERYCONTROL(w, 0, 1, &a, &q), 1);
  EXPECT_EQ(+q.unitLeft, pct);
  EXPECT_EQ(+q.right, 50);
  EXPECT_EQ(+q.bottom, 100);
  EXPECT_EQ(+a.classId, ZFC_CTL_STATIC);
  EXPECT_EQ(+a.creationData, nullptr);
  // Attributes alone change nothing; bad headers change nothing either.
  a.id = 77;
  a.flags = 0x2;
  EXPECT_EQ(ZFUSERMODIFYCONTROL(w, 0, 1, &a, nullptr), 1);
  ASSERT_EQ(ZFUSERQUERYCONTROL(w, 0, 1, &a, nullptr), 1);
  EXPECT_EQ(+a.id, 1);
  q.hdr.length = 30;
  EXPECT_EQ(ZFUSERMODIFYCONTROL(w, 0, 1, nullptr, &q), ZFERR_BADLENGTH);
  EXPECT_EQ(ZFUSERQUERYCONTROL(w, 0, 9, &a, nullptr), 0);  // no control 9
  EXPECT_EQ(lastStatus(), ZFERR_NOTFOUND);
  EXPECT_EQ(ZFUSERDESTROYCONTROL(w, 0, 9), 0);
  EXPECT_EQ(ZFUSERDESTROYCONTROL(w, 0, 2), 1);
  EXPECT_EQ(window(w, 2), 0u);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

// ---- A client's own control module ----

struct ModuleCalls {
  std::vector<std::string> log;
  static ModuleCalls *current;
};
ModuleCalls *ModuleCalls::current = nullptr;

uint32_t clientModule(uint16_t message, uint16_t flags, ZFR_CTLINFO *info, ZFCTLSYSDATA *sys) {
  std::string line = std::to_string(message) + " f" + std::to_string(flags) + " class " +
                     std::to_string(info->classId ? info->classId - info->firstClassId : -1) + " id " +
                     std::to_string(info->controlId);
  if (info->windowData) line += " win " + std::to_string(*static_cast<int *>(info->windowData));
  if (message == ZFCTL_CREATE) {
    line += std::string(" text ") + (info->creationData ? info->creationData : "-") + " at " + std::to_string(sys->x) +
            "," + std::to_string(sys->y) + " " + std::to_string(sys->cx) + "x" + std::to_string(sys->cy) +
            (sys->window ? " in client" : " nowhere") + (sys->parentFrame && sys->notifyFrame ? " frames" : "");
  }
  if (message == ZFCTL_MODIFY) {
    line += " mask " + std::to_string(static_cast<ZFCTLCHANGE *>(info->systemData)->mask);
  }
  if (message == ZFCTL_SETITEMS || message == ZFCTL_QUERYITEMS) {
    auto *it = static_cast<ZFITEM *>(info->systemData);
    it->result = 1;
    if (message == ZFCTL_QUERYITEMS) it->value = 77;
  }
  ModuleCalls::current->log.push_back(line);
  return 1;
}

TEST_F(Controls, AClientsModuleOwnsTheClassIdsAfterTheBuiltInOnes) {
  ModuleCalls calls;
  ModuleCalls::current = &calls;
  const ZFHWND before = visible("Before").make();
  const char moduleData[] = "MOD";
  const int controlData = 0x11, windowData = 0x22;
  ZFR_CTLREGISTER r = record<ZFR_CTLREGISTER>(ZFRT_CTLREGISTER);
  r.classCount = 3;
  r.moduleDataSize = sizeof moduleData;
  r.moduleData = moduleData;
  r.controlDataSize = sizeof controlData;
  r.controlData = &controlData;
  r.windowDataSize = sizeof windowData;
  r.windowData = &windowData;
  ASSERT_EQ(ZFUSERCTLREGISTER(clientModule, &r), 8);
  WindowRequest s = visible("After");
  s.g = pixels(300, 100, 500, 250);
  const ZFHWND after = s.make();
  const ZFHCTL old = control(before, 9, 1, pixels(1, 2, 11, 12), "old");
  const ZFHCTL young = control(after, 8, 2, pixels(5, 6, 25, 36), "new");
  ASSERT_NE(young, 0u);
  EXPECT_STREQ(static_cast<const char *>(ZFUSERCTLGETDATA(young)), "MOD");
  EXPECT_EQ(*static_cast<int *>(ZFUSERCTLGETCTLDATA(young)), 0x11);
  EXPECT_EQ(*static_cast<int *>(ZFUSERCTLGETWINDATA(young, after)), 0x22);
  EXPECT_EQ(ZFUSERCTLGETWINDATA(old, before), nullptr);  // a window older than the module
  EXPECT_EQ(ZFUSERCTLGETWINDATA(young, before), nullptr);
  ZFITEM items[] = {item(2, 50), item(1, 51)};
  ASSERT_EQ(ZFUSERSETCTLITEMS(after, 1, items), 1);
  ASSERT_EQ(ZFUSERQUERYCTLITEMS(before, 1, items + 1), 1);
  EXPECT_EQ(+items[0].result, 1);
  EXPECT_EQ(+items[1].value, 77);
  ZFR_GEOMETRY g = pixels(5, 6, 45, 36);
  ASSERT_EQ(ZFUSERMODIFYCONTROL(after, young, 0, nullptr, &g), 1);
  ZFR_GEOMETRY bigger = pixels(300, 100, 520, 250);
  ASSERT_EQ(ZFUSERMODIFYWINDOW(after, nullptr, &bigger, nullptr), 1);
  // A class no module owns: the control exists and nobody hears of it.
  const ZFHCTL orphan = control(after, 50, 3, pixels(0, 0, 5, 5));
  ASSERT_NE(orphan, 0u);
  EXPECT_EQ(ZFUSERCTLGETDATA(orphan), nullptr);
  EXPECT_EQ(ZFUSERDESTROYCONTROL(after, orphan, 0), 1);
  EXPECT_EQ(ZFUSERDESTROYCONTROL(after, young, 0), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(after), 1);
  const std::vector<std::string> expect = {
      // The window made after the registration: sized as its frame is made, then made.
      "3 f1 class -1 id 0 win 34",
      "4 f1 class -1 id 0 win 34",
      "1 f1 class -1 id 0 win 34",
      "5 f0 class 1 id 1 text old at 1,2 10x10 in client frames",
      "5 f0 class 0 id 2 win 34 text new at 5,6 20x30 in client frames",
      "8 f0 class 0 id 2 win 34",
      "9 f0 class 1 id 1",
      "7 f0 class 0 id 2 win 34 mask 2147483648",
      "3 f1 class -1 id 0 win 34",
      "10 f0 class 0 id 2 win 34",
      "4 f1 class -1 id 0 win 34",
      "6 f0 class 0 id 2 win 34",
      "2 f1 class -1 id 0 win 34",
  };
  EXPECT_EQ(calls.log, expect);
  // Gone, the module hears nothing more; a new one starts after the newest.
  EXPECT_EQ(ZFUSERCTLDEREGISTER(clientModule), 1);
  calls.log.clear();
  EXPECT_EQ(ZFUSERDESTROYCONTROL(before, old, 0), 1);
  EXPECT_EQ(calls.log, std::vector<std::string>{});
  r.classCount = 2;
  EXPECT_EQ(ZFUSERCTLREGISTER(clientModule, &r), 8);
  EXPECT_EQ(ZFUSERCTLDEREGISTER(clientModule), 1);
  r.hdr.type = ZFRT_EXTREGISTER;
  EXPECT_EQ(ZFUSERCTLREGISTER(clientModule, &r), ZFERR_BADTYPE);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(before), 1);
}

TEST_F(Controls, SixtyControlsFollowAResize) {
  WindowRequest s = visible("Many");
  s.g = pixels(20, 20, 620, 420);
  const ZFHWND w = s.make();
  const auto pct = static_cast<uint16_t>(ZFUNIT_PERCENT);
  for (uint16_t i = 0; i < 60; ++i) {
    const int32_t col = i % 10, line = i / 10;
    ASSERT_NE(
        control(w, ZFC_CTL_STATIC, static_cast<uint16_t>(i + 1),
                geometry(pct, col * 10, ZFUNIT_PIXEL, line * 20, pct, col * 10 + 5, ZFUNIT_PIXEL, line * 20 + 10), "s"),
        0u);
  }
  ZFR_GEOMETRY narrower = pixels(20, 20, 420, 420);  // 600 to 400 pixels
  ASSERT_EQ(ZFUSERMODIFYWINDOW(w, nullptr, &narrower, nullptr), 1);
  settle();
  for (uint16_t i = 0; i < 60; ++i) {
    const int32_t col = i % 10, line = i / 10;
    EXPECT_EQ(placeOf(window(w, static_cast<uint16_t>(i + 1))),
              std::to_string(col * 40) + "," + std::to_string(line * 20) + " 20x10")
        << i;
  }
  EXPECT_EQ(ZFUSERDESTROYWINDOW(w), 1);
}

TEST_F(Controls, ADialogFromATemplateGetsOneControlPerClassRow) {
  ZFR_DIALOG d = record<ZFR_DIALOG>(ZFRT_DIALOG);
  d.dialogId = 200;
  d.title = "Every class";
  d.style = ZFWS_VISIBLE | ZFWS_DLGBORDER | ZFWS_TITLEBAR;
  ZFR_EVENTMASK m = masks(0x3F);
  const ZFHWND h = ZFUSERLOADDIALOG(&d, nullptr, &m);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(+d.focusId, 0);  // the caller's record as it was
  EXPECT_EQ(+d.style, ZFWS_VISIBLE | ZFWS_DLGBORDER | ZFWS_TITLEBAR);
  settle();
  const uint32_t tab = ZFCTLF_TABSTOP;
  struct Row {
    uint16_t id, cls;
    uint32_t flags;
  } rows[] = {
      {101, ZFC_CTL_PUSHBUTTON, tab},
      {102, ZFC_CTL_PUSHBUTTON, ZFCTLF_DEFAULT | tab},
      {103, ZFC_CTL_CHECKBOX, tab},
      {104, ZFC_CTL_CHECKBOX, ZFCTLF_AUTO | tab},
      {105, ZFC_CTL_RADIOBUTTON, ZFCTLF_GROUP},
      {106, ZFC_CTL_RADIOBUTTON, ZFCTLF_AUTO},
      {108, ZFC_CTL_STATIC, ZFCTLF_GROUP},  // the resource compiler starts a group at each text
      {109, ZFC_CTL_STATIC, ZFCTLF_CENTER | ZFCTLF_GROUP},
      {110, ZFC_CTL_STATIC, ZFCTLF_RIGHT | ZFCTLF_GROUP},
      {112, ZFC_CTL_ENTRYFIELD, tab},
      {113, ZFC_CTL_ENTRYFIELD, ZFCTLF_HIDDEN | tab},
      {114, ZFC_CTL_LISTBOX, tab},
      {115, ZFC_CTL_SCROLLBAR, ZFCTLF_VERTICAL},
      {116, ZFC_CTL_SCROLLBAR, 0},
  };
  for (const Row &r : rows) {
    ZFR_CONTROL c = record<ZFR_CONTROL>(ZFRT_CONTROL);
    ZFR_GEOMETRY g = record<ZFR_GEOMETRY>(ZFRT_GEOMETRY);
    ASSERT_EQ(ZFUSERQUERYCONTROL(h, 0, r.id, &c, &g), 1) << r.id;
    EXPECT_EQ(+c.classId, r.cls) << r.id;
    EXPECT_EQ(+c.flags, r.flags) << r.id;
    EXPECT_EQ(+c.notify, h) << r.id;
    EXPECT_EQ(+g.unitLeft, ZFUNIT_DIALOG) << r.id;
  }
  ZFR_GEOMETRY g = record<ZFR_GEOMETRY>(ZFRT_GEOMETRY);
  ASSERT_EQ(ZFUSERQUERYCONTROL(h, 0, 114, nullptr, &g), 1);
  EXPECT_EQ(+g.left, 6);
  EXPECT_EQ(+g.bottom, 6);
  EXPECT_EQ(+g.right, 96);
  EXPECT_EQ(+g.top, 52);
  // Three-state buttons, group boxes, combo boxes, spin buttons and named classes are left out.
  ZFR_CONTROL c = record<ZFR_CONTROL>(ZFRT_CONTROL);
  for (uint16_t id : {107, 111, 117, 118, 119}) EXPECT_EQ(ZFUSERQUERYCONTROL(h, 0, id, &c, nullptr), 0) << id;
  // The template's focus control has the focus.
  ZFR_DIALOG q = record<ZFR_DIALOG>(ZFRT_DIALOG);
  ASSERT_EQ(ZFUSERQUERYDIALOG(h, &q, nullptr, nullptr), 1);
  EXPECT_EQ(+q.focusId, 112);
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), window(h, 112));
  // The texts, check boxes and radio buttons sit on the dialog's background (colour 0,
  // white), not on patches of their own.
  for (uint16_t id : {103, 104, 105, 106, 108, 109, 110}) {
    SWP s{};
    VwQueryWindowPos(window(h, id), &s);
    ULONG pel = 0;
    ASSERT_EQ(VwTestQueryWindowPel(0, window(h, id), id == 110 ? 1 : s.cx - 2, 1, &pel), NO_ERROR) << id;
    EXPECT_EQ(pel, 0xFFFFFFu) << id;
  }
  expectGolden(root_, "loaddialog", frameOf(h));
  EXPECT_EQ(ZFUSERDESTROYDIALOG(h), 1);
  // The caller's geometry replaces each side it gives; dialog units become portable units.
  ZFR_GEOMETRY place =
      geometry(ZFUNIT_UNCHANGED, 0, ZFUNIT_UNCHANGED, 0, ZFUNIT_FROMOPPOSITE + ZFUNIT_DIALOG, 100, ZFUNIT_UNCHANGED, 0);
  d.style = 0;
  d.dialogCoords = 1;
  const ZFHWND small = ZFUSERLOADDIALOG(&d, &place, &m);
  ASSERT_NE(small, 0u);
  ASSERT_EQ(ZFUSERQUERYDIALOG(small, nullptr, &g, nullptr), 1);
  EXPECT_EQ(+g.unitLeft, ZFUNIT_DIALOG);
  EXPECT_EQ(+g.left, 20);
  EXPECT_EQ(+g.unitRight, ZFUNIT_FROMOPPOSITE + ZFUNIT_DIALOG);
  EXPECT_EQ(+g.right, 100);
  ASSERT_EQ(ZFUSERQUERYCONTROL(small, 0, 114, nullptr, &g), 1);
  EXPECT_EQ(+g.unitLeft, ZFUNIT_PORTABLE);
  EXPECT_EQ(ZFUSERDESTROYDIALOG(small), 1);
}

}  // namespace
