// Dialogs and the standard controls, driven through injected keys and clicks: the sample
// dialog with every control type (WM_INITDLG, focus, tab order and groups, entry fields,
// buttons, list box, combo box, spin buttons, scroll bars, statics), the default dialog
// keys, modal running with its owner disabled, item helpers, bad templates, and a picture.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "ctltest.hpp"

using namespace ctltest;

namespace {

class Dialog : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    dlg = VwLoadDlg(HWND_DESKTOP, HWND_DESKTOP, dialogProc, 0, ID_DLG, &params);
    ASSERT_NE(dlg, 0u);
    VwSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    pump();
    journal().take();
  }
  HWND item(ULONG id) { return VwWindowFromID(dlg, id); }
  USHORT focusId() {
    HWND f = VwQueryFocus(HWND_DESKTOP);
    // A spin button's or combo box's field stands for it.
    HWND p = VwQueryWindow(f, QW_PARENT);
    return p == dlg ? VwQueryWindowUShort(f, QWS_ID) : VwQueryWindowUShort(p, QWS_ID);
  }
  std::vector<std::string> dialogEvents(const char *what) {
    return with(journal().take(), std::string("dialog ") + what);
  }
  static std::string ctl(ULONG id, ULONG code) {
    return "dialog CONTROL " + std::to_string(id) + " " + std::to_string(code);
  }

  int params = 42;
  HWND dlg = 0;
};

TEST_F(Dialog, TemplateMakesEveryControlInDialogUnitsAndInitDlgGetsItsData) {
  struct Case {
    ULONG id;
    const char *cls;
    LONG x, y;
  } cases[] = {{ID_NAME, WC_ENTRYFIELD, 100, 292},  {ID_GROUP, WC_STATIC, 12, 188}, {ID_ONCE, WC_BUTTON, 24, 248},
               {ID_DEPTH, WC_SPINBUTTON, 224, 204}, {ID_LIST, WC_LISTBOX, 12, 80},  {ID_COMBO, WC_COMBOBOX, 208, 0},
               {ID_VSCROLL, WC_SCROLLBAR, 364, 80}, {DID_OK, WC_BUTTON, 12, 12}};
  for (const auto &c : cases) {
    HWND h = item(c.id);
    ASSERT_NE(h, 0u) << c.id;
    char cls[16] = {};
    VwQueryClassName(h, sizeof cls, cls);
    EXPECT_STREQ(cls, c.cls) << c.id;
    SWP s{};
    VwQueryWindowPos(h, &s);
    EXPECT_EQ(s.x, c.x) << c.id;
    if (c.id != ID_COMBO) {
      EXPECT_EQ(s.y, c.y) << c.id;  // a drop-down combo box keeps only its top
    }
  }
  SWP d{};
  VwQueryWindowPos(dlg, &d);
  EXPECT_EQ((std::vector<LONG>{d.x, d.y, d.cx, d.cy}), (std::vector<LONG>{20, 20, 440, 340}));
  EXPECT_EQ(text(dlg), "Sample Options");
  // WM_INITDLG came with the creation data and the focus control named in the template.
  HWND seenFocus = 0;
  void *seenData = nullptr;
  dialogHandler() = [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT &) {
    if (msg == WM_INITDLG) {
      seenFocus = static_cast<HWND>(LONGFROMMP(mp1));
      seenData = PVOIDFROMMP(mp2);
    }
    return false;
  };
  HWND second = VwLoadDlg(HWND_DESKTOP, HWND_DESKTOP, dialogProc, 0, ID_DLG, &params);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(seenFocus, VwWindowFromID(second, ID_NAME));
  EXPECT_EQ(seenData, &params);
  EXPECT_FALSE(VwIsWindowVisible(second));            // not shown by loading
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), dlg);  // nor activated
  VwDestroyWindow(second);
  EXPECT_EQ(focusId(), ID_NAME);
}

TEST_F(Dialog, TabGoesThroughTheTabStopsInTemplateOrderAndArrowsStayInTheGroup) {
  std::vector<USHORT> order;
  for (int i = 0; i < 12; ++i) {  // the thirteenth press wraps around
    order.push_back(focusId());
    press(VK_TAB);
  }
  EXPECT_EQ(order, (std::vector<USHORT>{ID_NAME, ID_RO, ID_ONCE, ID_ROTATE, ID_PLAIN, ID_DEPTH, ID_TRIANGLES, ID_LIST,
                                        ID_COMBO, DID_OK, DID_CANCEL, ID_HELPBTN}));
  EXPECT_EQ(focusId(), ID_NAME);
  press(VK_BACKTAB);
  EXPECT_EQ(focusId(), ID_HELPBTN);
  // In the radio group, Down moves and checks (automatic radio buttons), wrapping at the end.
  VwSetFocus(HWND_DESKTOP, item(ID_ONCE));
  journal().take();
  press(VK_DOWN);
  press(VK_DOWN);
  press(VK_DOWN);
  EXPECT_EQ(focusId(), ID_ONCE);
  EXPECT_EQ(dialogEvents("CONTROL"),
            (std::vector<std::string>{ctl(ID_CLICK, BN_CLICKED), ctl(ID_EVERY, BN_CLICKED), ctl(ID_ONCE, BN_CLICKED)}));
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_ONCE), 1);
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_EVERY), 0);
  // Tabbing into the group lands on its checked button.
  VwCheckButton(dlg, ID_ONCE, 0);
  VwCheckButton(dlg, ID_EVERY, 1);
  VwSetFocus(HWND_DESKTOP, item(ID_RO));
  press(VK_TAB);
  EXPECT_EQ(focusId(), ID_EVERY);
  // Disabled and hidden controls are skipped.
  VwEnableControl(dlg, ID_ROTATE, FALSE);
  VwShowControl(dlg, ID_PLAIN, FALSE);
  VwShowControl(dlg, ID_DEPTH, FALSE);
  press(VK_TAB);
  EXPECT_EQ(focusId(), ID_TRIANGLES);
}

TEST_F(Dialog, EntryFieldsTakeTypingUpToTheirLimit) {
  type("abcdefghij");
  EXPECT_EQ(text(item(ID_NAME)), "abcdefgh");
  auto ev = dialogEvents("CONTROL");
  EXPECT_EQ(std::count(ev.begin(), ev.end(), ctl(ID_NAME, EN_CHANGE)), 8);
  EXPECT_EQ(std::count(ev.begin(), ev.end(), ctl(ID_NAME, EN_OVERFLOW)), 2);
  press(VK_BACKSPACE);
  press(VK_HOME);
  press(VK_DELETE);
  press(0, 'X');
  EXPECT_EQ(text(item(ID_NAME)), "Xbcdefg");
  // Shift+End selects to the end; typing replaces the selection.
  press(VK_LEFT);
  press(VK_END, 0, KC_SHIFT);
  EXPECT_EQ(VwSendDlgItemMsg(dlg, ID_NAME, EM_QUERYSEL, nullptr, nullptr), MRFROM2SHORT(0, 7));
  press(VK_HOME);
  press(VK_END, 0, KC_SHIFT);
  type("z");
  EXPECT_EQ(text(item(ID_NAME)), "z");
  // A program's text is kept whole and reported as a change too.
  journal().take();
  VwSetDlgItemText(dlg, ID_NAME, "C:\\A LONGER PATH");
  EXPECT_EQ(text(item(ID_NAME)), "C:\\A LONGER PATH");
  EXPECT_EQ(dialogEvents("CONTROL"), (std::vector<std::string>{ctl(ID_NAME, EN_CHANGE)}));
  EXPECT_TRUE(VwSendDlgItemMsg(dlg, ID_NAME, EM_QUERYCHANGED, nullptr, nullptr));
  EXPECT_FALSE(VwSendDlgItemMsg(dlg, ID_NAME, EM_QUERYCHANGED, nullptr, nullptr));
  // A read-only field takes the focus but no typing.
  clickWindow(item(ID_RO));
  EXPECT_EQ(focusId(), ID_RO);
  type("zz");
  EXPECT_EQ(text(item(ID_RO)), "fixed");
  // Hidden text shows stars but keeps the characters.
  HWND secret = VwCreateWindow(dlg, WC_ENTRYFIELD, "pw", WS_VISIBLE | ES_UNREADABLE | ES_MARGIN, 300, 60, 80, 20, dlg,
                               HWND_TOP, 99, nullptr, nullptr);
  EXPECT_EQ(text(secret), "pw");
}

TEST_F(Dialog, ShortNumbersInItemTexts) {
  struct Case {
    const char *text;
    BOOL fSigned;
    BOOL ok;
    SHORT value;
  } cases[] = {{"42", FALSE, TRUE, 42},        {" -7 ", TRUE, TRUE, -7},   {"-7", FALSE, FALSE, 0},
               {"65535", FALSE, TRUE, -1},     {"65536", FALSE, FALSE, 0}, {"32768", TRUE, FALSE, 0},
               {"-32768", TRUE, TRUE, -32768}, {"12a", TRUE, FALSE, 0},    {"", TRUE, FALSE, 0}};
  for (const auto &c : cases) {
    VwSetDlgItemText(dlg, ID_NAME, c.text);
    SHORT v = 99;
    EXPECT_EQ(VwQueryDlgItemShort(dlg, ID_NAME, &v, c.fSigned), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  VwSetDlgItemShort(dlg, ID_NAME, static_cast<USHORT>(-5), TRUE);
  EXPECT_EQ(text(item(ID_NAME)), "-5");
  VwSetDlgItemShort(dlg, ID_NAME, 65535, FALSE);
  EXPECT_EQ(text(item(ID_NAME)), "65535");
  char buf[4];
  EXPECT_EQ(VwQueryDlgItemText(dlg, ID_NAME, sizeof buf, buf), 3u);
  EXPECT_STREQ(buf, "655");
  EXPECT_EQ(VwQueryDlgItemTextLength(dlg, ID_NAME), 5);
}

TEST_F(Dialog, ButtonsClickAndNotify) {
  // Automatic check box: a click toggles and notifies; a double click notifies as such.
  clickWindow(item(ID_ROTATE));
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_ROTATE), 1);
  doubleClick(centerOf(item(ID_ROTATE)));
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_ROTATE), 1);  // toggled twice
  EXPECT_EQ(dialogEvents("CONTROL 30"),
            (std::vector<std::string>{ctl(ID_ROTATE, BN_CLICKED), ctl(ID_ROTATE, BN_CLICKED),
                                      ctl(ID_ROTATE, BN_DBLCLICKED)}));
  // A plain check box notifies and leaves its state to the program.
  clickWindow(item(ID_PLAIN));
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_PLAIN), 0);
  EXPECT_EQ(dialogEvents("CONTROL 31"), (std::vector<std::string>{ctl(ID_PLAIN, BN_CLICKED)}));
  // Space presses the button with the focus.
  VwSetFocus(HWND_DESKTOP, item(ID_ROTATE));
  press(VK_SPACE, ' ');
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_ROTATE), 0);
  // An automatic radio button unchecks the others of its group; BM_CLICK does the same with
  // the button's own notification.
  clickWindow(item(ID_EVERY));
  VwSendDlgItemMsg(dlg, ID_CLICK, BM_CLICK, nullptr, nullptr);
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_EVERY), 0);
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_CLICK), 1);
  EXPECT_EQ(LONGFROMMR(VwSendDlgItemMsg(dlg, ID_ONCE, BM_QUERYCHECKINDEX, nullptr, nullptr)), 1);
  auto clicks = dialogEvents("CONTROL");
  EXPECT_EQ(clicks, (std::vector<std::string>{ctl(ID_ROTATE, BN_CLICKED), ctl(ID_EVERY, BN_CLICKED),
                                              ctl(ID_CLICK, BN_CLICKED)}));
  // Push buttons post commands with their source; the help button asks for help.
  clickWindow(item(ID_HELPBTN));
  EXPECT_EQ(dialogEvents("HELP"), (std::vector<std::string>{"dialog HELP 80 button"}));
  // A press that leaves the button before the release does nothing.
  POINTL c = centerOf(item(DID_CANCEL));
  VwTestMouseButton(0, 1, TRUE, c.x, c.y);
  pump();
  VwTestMouseMove(0, c.x + 200, c.y);
  VwTestMouseButton(0, 1, FALSE, c.x + 200, c.y);
  pump();
  EXPECT_TRUE(dialogEvents("COMMAND").empty());
  // A disabled button takes no clicks.
  VwEnableControl(dlg, DID_CANCEL, FALSE);
  clickWindow(item(DID_CANCEL));
  EXPECT_TRUE(dialogEvents("COMMAND").empty());
  clickWindow(item(DID_OK));
  EXPECT_EQ(dialogEvents("COMMAND"), (std::vector<std::string>{"dialog COMMAND 1 button"}));
  EXPECT_FALSE(VwIsWindowVisible(dlg));  // the default procedure dismissed it
}

TEST_F(Dialog, DefaultKeysEnterEscapeAndMnemonics) {
  // Enter in an entry field presses the default push button.
  press(VK_NEWLINE, '\r');
  EXPECT_EQ(dialogEvents("COMMAND"), (std::vector<std::string>{"dialog COMMAND 1 button"}));
  VwSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  pump();
  // Esc gives Cancel; the dialog procedure keeps it open here.
  dialogHandler() = [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT &) { return msg == WM_COMMAND; };
  press(VK_ESC);
  EXPECT_EQ(dialogEvents("COMMAND"), (std::vector<std::string>{"dialog COMMAND 2 other"}));
  // Enter on a focused push button presses that one.
  VwSetFocus(HWND_DESKTOP, item(DID_CANCEL));
  press(VK_NEWLINE, '\r');
  EXPECT_EQ(dialogEvents("COMMAND"), (std::vector<std::string>{"dialog COMMAND 2 button"}));
  // Alt with a button's mnemonic presses it; with a label's, the control after it gets
  // the focus; a mnemonic alone works while a button has the focus.
  press(0, 'r', KC_ALT);
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_ROTATE), 1);
  press(0, 'n', KC_ALT);
  EXPECT_EQ(focusId(), ID_NAME);
  VwSetFocus(HWND_DESKTOP, item(DID_OK));
  press(0, 'm');
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_EVERY), 1);
  // ... but in an entry field it is just a character.
  VwSetFocus(HWND_DESKTOP, item(ID_NAME));
  press(0, 'r');
  EXPECT_EQ(VwQueryButtonCheckstate(dlg, ID_ROTATE), 1);
  // Closing the dialog gives Cancel.
  VwPostMsg(dlg, WM_CLOSE, nullptr, nullptr);
  pump();
  EXPECT_EQ(dialogEvents("COMMAND"), (std::vector<std::string>{"dialog COMMAND 2 other"}));
}

TEST_F(Dialog, ListBoxInsertsSelectsAndEnters) {
  HWND lb = item(ID_LIST);
  for (const char *t : {"MST", "cet", "EST", "ADT", "GMT"})
    VwSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(t));
  VwSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("zzz"));
  EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(0), MPFROMP("first"))), 0);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(99), MPFROMP("bad"))), LIT_ERROR);
  std::vector<std::string> items;
  LONG n = LONGFROMMR(VwSendMsg(lb, LM_QUERYITEMCOUNT, nullptr, nullptr));
  for (LONG i = 0; i < n; ++i) {
    char buf[16] = {};
    VwSendMsg(lb, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof buf), MPFROMP(buf));
    items.push_back(buf);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"first", "ADT", "cet", "EST", "GMT", "MST", "zzz"}));
  // Searching.
  struct Case {
    USHORT flags;
    SHORT start;
    const char *what;
    LONG want;
  } cases[] = {{0, LIT_FIRST, "est", 3},
               {LSS_CASESENSITIVE, LIT_FIRST, "est", LIT_NONE},
               {LSS_PREFIX, LIT_FIRST, "g", 4},
               {LSS_SUBSTRING, LIT_FIRST, "S", 0},  // "first" has an s
               {LSS_SUBSTRING | LSS_CASESENSITIVE, LIT_FIRST, "S", 3},
               {LSS_SUBSTRING | LSS_CASESENSITIVE, 3, "S", 5},
               {LSS_SUBSTRING | LSS_CASESENSITIVE, 5, "S", 3},  // wraps
               {LSS_PREFIX, LIT_FIRST, "x", LIT_NONE}};
  for (const auto &c : cases)
    EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_SEARCHSTRING, MPFROM2SHORT(c.flags, c.start), MPFROMP(c.what))), c.want)
        << c.what << " from " << c.start;
  // A click selects and notifies; keys move the selection; Enter and double clicks enter.
  journal().take();
  RECTL r{};
  VwQueryWindowRect(lb, &r);
  click(screenOf(lb, 10, r.yTop - 4));  // the first row
  EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr)), 0);
  press(VK_DOWN);
  press(VK_DOWN);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr)), 2);
  press(0, 'g');
  EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr)), 4);
  press(VK_NEWLINE, '\r');
  EXPECT_EQ(dialogEvents("CONTROL 50"),
            (std::vector<std::string>{ctl(ID_LIST, LN_SETFOCUS), ctl(ID_LIST, LN_SELECT), ctl(ID_LIST, LN_SELECT),
                                      ctl(ID_LIST, LN_SELECT), ctl(ID_LIST, LN_SELECT), ctl(ID_LIST, LN_ENTER)}));
  EXPECT_TRUE(VwIsWindowVisible(dlg));  // Enter on the list does not press OK
  doubleClick(screenOf(lb, 10, r.yTop - 4));
  auto ev = dialogEvents("CONTROL");
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back(), ctl(ID_LIST, LN_ENTER));
  // Deleting adjusts the count; the selection goes with its item.
  EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_DELETEITEM, MPFROMSHORT(0), nullptr)), 6);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr)), LIT_NONE);
  VwSendMsg(lb, LM_DELETEALL, nullptr, nullptr);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_QUERYITEMCOUNT, nullptr, nullptr)), 0);
}

TEST_F(Dialog, ListBoxScrollsWhenItsItemsDoNotFit) {
  HWND lb = item(ID_LIST);
  for (int i = 0; i < 40; ++i)
    VwSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(("item " + std::to_string(i)).c_str()));
  pump();
  EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_QUERYTOPINDEX, nullptr, nullptr)), 0);
  VwSendMsg(lb, LM_SELECTITEM, MPFROMSHORT(30), MPFROMLONG(TRUE));
  LONG top = LONGFROMMR(VwSendMsg(lb, LM_QUERYTOPINDEX, nullptr, nullptr));
  EXPECT_GT(top, 0);  // the selected item was brought into view
  EXPECT_LE(top, 30);
  // The list's own scroll bar scrolls it.
  HENUM e = VwBeginEnumWindows(lb);
  HWND sb = VwGetNextWindow(e);
  VwEndEnumWindows(e);
  ASSERT_NE(sb, 0u);
  EXPECT_TRUE(VwIsWindowVisible(sb));
  RECTL r{};
  VwQueryWindowRect(sb, &r);
  click(screenOf(sb, r.xRight / 2, r.yTop - 3));  // the up arrow
  EXPECT_EQ(LONGFROMMR(VwSendMsg(lb, LM_QUERYTOPINDEX, nullptr, nullptr)), top - 1);
}

TEST_F(Dialog, ComboBoxDropsItsListAndTakesTheChoice) {
  HWND cb = item(ID_COMBO);
  VwSendMsg(cb, EM_SETTEXTLIMIT, MPFROMSHORT(31), nullptr);
  for (const char *t : {"beta.c", "alpha.c", "gamma.h"})
    VwSendMsg(cb, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(t));
  SWP closed{};
  VwQueryWindowPos(cb, &closed);
  click(screenOf(cb, closed.cx - 4, closed.cy / 2));  // its button
  SWP open{};
  VwQueryWindowPos(cb, &open);
  EXPECT_TRUE(VwSendMsg(cb, CBM_ISLISTSHOWING, nullptr, nullptr));
  EXPECT_EQ(open.y + open.cy, closed.y + closed.cy);  // grows downwards
  EXPECT_EQ(open.cy, 100);
  journal().take();
  // The second item of the list.
  HWND list = VwWindowFromID(cb, CBID_LIST);
  RECTL lr{};
  VwQueryWindowRect(list, &lr);
  LONG rowH = 0;
  {
    HPS ps = VwGetPS(list);
    FONTMETRICS fm{};
    VgQueryFontMetrics(ps, sizeof fm, &fm);
    rowH = fm.lMaxAscender + fm.lMaxDescender + 2;
    VwReleasePS(ps);
  }
  click(screenOf(list, 10, lr.yTop - 2 - rowH - rowH / 2));
  EXPECT_EQ(text(cb), "beta.c");
  EXPECT_FALSE(VwSendMsg(cb, CBM_ISLISTSHOWING, nullptr, nullptr));
  SWP again{};
  VwQueryWindowPos(cb, &again);
  EXPECT_EQ(again.cy, closed.cy);
  EXPECT_EQ(with(journal().take(), "dialog CONTROL 51"), (std::vector<std::string>{ctl(ID_COMBO, CBN_LBSELECT)}));
  // Down in the field steps through the list; typing changes the field.
  press(VK_DOWN);
  EXPECT_EQ(text(cb), "gamma.h");
  press(VK_END);
  type("x");
  EXPECT_EQ(text(cb), "gamma.hx");
  auto ev = with(journal().take(), "dialog CONTROL 51");
  EXPECT_EQ(ev.back(), ctl(ID_COMBO, CBN_EFCHANGE));
  // Enter reaches the dialog's default button, which reads the field.
  std::string seen;
  dialogHandler() = [&](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &) {
    if (msg == WM_COMMAND) {
      char buf[40] = {};
      VwQueryDlgItemText(h, ID_COMBO, sizeof buf, buf);
      seen = buf;
    }
    return false;
  };
  press(VK_NEWLINE, '\r');
  EXPECT_EQ(seen, "gamma.hx");
}

TEST_F(Dialog, SpinButtonsSpinWrapAndCheckTypedValues) {
  HWND spin = item(ID_DEPTH);
  VwSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(9), nullptr);
  VwSetFocus(HWND_DESKTOP, spin);
  journal().take();
  press(VK_UP);
  press(VK_UP);  // wraps from 10 to 1
  LONG v = 0;
  EXPECT_TRUE(VwSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE)));
  EXPECT_EQ(v, 1);
  EXPECT_EQ(text(spin), "1");
  auto ev = dialogEvents("CONTROL");
  EXPECT_EQ(std::count(ev.begin(), ev.end(), ctl(ID_DEPTH, SPBN_CHANGE)), 2);
  press(VK_DOWN);
  VwSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
  EXPECT_EQ(v, 10);
  // Typed values: a number inside the limits is taken; others are refused and, asked so,
  // replaced by the value before. Letters cannot be typed into a numeric field.
  struct Case {
    const char *typed;
    USHORT mode;
    BOOL valid;
    LONG value;
    const char *after;
  } cases[] = {{"7", SPBQ_UPDATEIFVALID, TRUE, 7, "7"},  {"12", SPBQ_UPDATEIFVALID, FALSE, 7, "12"},
               {"12", SPBQ_ALWAYSUPDATE, FALSE, 7, "7"}, {"0", SPBQ_ALWAYSUPDATE, FALSE, 7, "7"},
               {"3x", SPBQ_UPDATEIFVALID, TRUE, 3, "3"}, {"", SPBQ_ALWAYSUPDATE, FALSE, 3, "3"}};
  for (const auto &c : cases) {
    press(VK_END);
    press(VK_HOME, 0, KC_SHIFT);
    press(VK_DELETE);
    type(c.typed);
    v = -1;
    EXPECT_EQ(LONGFROMMR(VwSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, c.mode))) != 0, c.valid != 0)
        << c.typed;
    EXPECT_EQ(v, c.value) << c.typed;
    EXPECT_EQ(text(spin), c.after) << c.typed;
  }
  // Limits changed later hold the value inside them.
  VwSendMsg(spin, SPBM_SETLIMITS, MPFROMLONG(36), MPFROMLONG(4));
  VwSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
  EXPECT_EQ(v, 4);
  EXPECT_FALSE(VwSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(37), nullptr));
}

TEST_F(Dialog, ReadOnlySpinButtonsShowAnArray) {
  HWND spin = item(ID_TRIANGLES);
  const char *texts[] = {"80", "320", "1280", "5120"};
  VwSendMsg(spin, SPBM_SETARRAY, MPFROMP(texts), MPFROMLONG(4));
  VwSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(3), nullptr);
  EXPECT_EQ(text(spin), "5120");
  VwSetFocus(HWND_DESKTOP, spin);
  type("9");
  EXPECT_EQ(text(spin), "5120");
  press(VK_UP);  // wraps to the first entry
  EXPECT_EQ(text(spin), "80");
  // Its arrows: the lower half spins down.
  RECTL r{};
  VwQueryWindowRect(spin, &r);
  click(screenOf(spin, r.xRight - 4, 3));
  EXPECT_EQ(text(spin), "5120");
  LONG v = 0;
  EXPECT_TRUE(VwSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE)));
  EXPECT_EQ(v, 3);
}

TEST_F(Dialog, AHeldArrowRepeatsAndFastSpinSpeedsUp) {
  // A fast-spinning numeric spin button of 0..3600 made by hand.
  SPBCDATA cd{sizeof(SPBCDATA), 0, 0, 3600, 0};
  HWND fast = VwCreateWindow(dlg, WC_SPINBUTTON, nullptr, WS_VISIBLE | SPBS_MASTER | SPBS_NUMERICONLY | SPBS_FASTSPIN,
                             250, 60, 80, 24, dlg, HWND_TOP, 98, &cd, nullptr);
  HWND slow = VwCreateWindow(dlg, WC_SPINBUTTON, nullptr, WS_VISIBLE | SPBS_MASTER | SPBS_NUMERICONLY, 250, 20, 80, 24,
                             dlg, HWND_TOP, 97, &cd, nullptr);
  pump();
  auto hold = [&](HWND s) {
    RECTL r{};
    VwQueryWindowRect(s, &r);
    POINTL up = screenOf(s, r.xRight - 4, r.yTop - 3);
    VwTestMouseButton(0, 1, TRUE, up.x, up.y);
    pump();
    for (int i = 0; i < 40; ++i) {
      VwTestAdvanceClock(0, 200);
      pump();
    }
    VwTestMouseButton(0, 1, FALSE, up.x, up.y);
    pump();
    LONG v = 0;
    VwSendMsg(s, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    return v;
  };
  LONG slowValue = hold(slow), fastValue = hold(fast);
  EXPECT_EQ(slowValue, 41);  // one step at the press, one per repeat
  EXPECT_GT(fastValue, 2 * slowValue);
}

TEST_F(Dialog, ScrollBarsReportActionsAndLeaveThePositionToTheirOwner) {
  HWND sb = item(ID_VSCROLL);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(sb, SBM_QUERYPOS, nullptr, nullptr)), 50);
  EXPECT_EQ(VwSendMsg(sb, SBM_QUERYRANGE, nullptr, nullptr), MRFROM2SHORT(1, 100));
  RECTL r{};
  VwQueryWindowRect(sb, &r);
  auto at = [&](LONG y) { return screenOf(sb, r.xRight / 2, y); };
  click(at(r.yTop - 3));   // up arrow
  click(at(3));            // down arrow
  click(at(r.yTop - 20));  // above the slider
  click(at(20));           // below it
  std::string v = "dialog VSCROLL " + std::to_string(ID_VSCROLL) + " 50 ";
  EXPECT_EQ(dialogEvents("VSCROLL"),
            (std::vector<std::string>{v + "1", v + "7", v + "2", v + "7", v + "3", v + "7", v + "4", v + "7"}));
  EXPECT_EQ(LONGFROMMR(VwSendMsg(sb, SBM_QUERYPOS, nullptr, nullptr)), 50);  // unmoved
  // Dragging the slider to the top reports tracking positions, then the drop.
  LONG mid = r.yTop / 2;
  VwTestMouseButton(0, 1, TRUE, at(mid).x, at(mid).y);
  pump();
  VwTestMouseMove(0, at(r.yTop).x, at(r.yTop).y + 50);
  pump();
  VwTestMouseButton(0, 1, FALSE, at(r.yTop).x, at(r.yTop).y + 50);
  pump();
  auto ev = dialogEvents("VSCROLL");
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev[ev.size() - 3], "dialog VSCROLL " + std::to_string(ID_VSCROLL) + " 1 5");
  EXPECT_EQ(ev[ev.size() - 2], "dialog VSCROLL " + std::to_string(ID_VSCROLL) + " 1 6");
  EXPECT_EQ(ev.back(), "dialog VSCROLL " + std::to_string(ID_VSCROLL) + " 50 7");
  // A held arrow repeats on the clock.
  VwTestMouseButton(0, 1, TRUE, at(3).x, at(3).y);
  pump();
  for (int i = 0; i < 3; ++i) {
    VwTestAdvanceClock(0, 300);
    pump();
  }
  VwTestMouseButton(0, 1, FALSE, at(3).x, at(3).y);
  pump();
  ev = dialogEvents("VSCROLL");
  EXPECT_EQ(std::count(ev.begin(), ev.end(), v + "2"), 4);
  // Horizontal bars report WM_HSCROLL; the owner sets the position.
  VwSendDlgItemMsg(dlg, ID_HSCROLL, SBM_SETPOS, MPFROMSHORT(10), nullptr);
  HWND hs = item(ID_HSCROLL);
  VwQueryWindowRect(hs, &r);
  click(screenOf(hs, 3, r.yTop / 2));
  EXPECT_EQ(with(dialogEvents("HSCROLL"), "dialog HSCROLL"),
            (std::vector<std::string>{"dialog HSCROLL " + std::to_string(ID_HSCROLL) + " 10 1",
                                      "dialog HSCROLL " + std::to_string(ID_HSCROLL) + " 10 7"}));
}

TEST_F(Dialog, StaticsShowTextBitmapAndIconAndCanBeHidden) {
  EXPECT_NE(LONGFROMMR(VwSendDlgItemMsg(dlg, ID_LOGO, SM_QUERYHANDLE, nullptr, nullptr)), 0);
  EXPECT_NE(LONGFROMMR(VwSendDlgItemMsg(dlg, ID_ICON, SM_QUERYHANDLE, nullptr, nullptr)), 0);
  char buf[32] = {};
  VwQueryDlgItemText(dlg, ID_TEXT, sizeof buf, buf);
  EXPECT_STREQ(buf, "Degrees: 10\xF8");  // the degree sign in code page 850
  // The bitmap's pels on the screen (its top-left corner is red).
  SWP s{};
  VwQueryWindowPos(item(ID_LOGO), &s);
  POINTL tl = screenOf(item(ID_LOGO), 0, s.cy - 1);
  EXPECT_EQ(screenPel(tl.x, tl.y), 0xFF0000u);
  VwShowControl(dlg, ID_TEXT, FALSE);
  EXPECT_FALSE(VwIsWindowVisible(item(ID_TEXT)));
  VwShowControl(dlg, ID_TEXT, TRUE);
  EXPECT_TRUE(VwIsWindowVisible(item(ID_TEXT)));
}

// VwCenterDlg: over the middle of the owner's top-level window, of the screen when the owner
// is the desktop or not shown, and never past the screen's edges.
TEST_F(Dialog, ADialogIsCentredOverItsOwnerAndKeptOnTheScreen) {
  HWND client = 0;
  HWND frame = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU, &client);  // 400 x 300 at (40, 60)
  struct Case {
    HWND owner;
    LONG fx, fy;  // where the owner's frame stands
    bool shown;
    LONG x, y;  // where the 440 x 340 dialog goes on the 640 x 480 screen
  } cases[] = {
      {client, 40, 60, true, 20, 40},                                            // over the frame's middle (240, 210)
      {client, 150, 100, true, 130, 80},     {client, -200, 300, true, 0, 140},  // kept inside the left and top edges
      {client, 500, -250, true, 200, 0},                                         // and the right and bottom edges
      {client, 40, 60, false, 100, 70},                                          // a hidden owner: the screen's middle
      {HWND_DESKTOP, 40, 60, true, 100, 70},
  };
  for (const Case &c : cases) {
    VwSetWindowPos(frame, 0, c.fx, c.fy, 0, 0, SWP_MOVE | (c.shown ? SWP_SHOW : SWP_HIDE));
    HWND d = VwLoadDlg(HWND_DESKTOP, c.owner, dialogProc, 0, ID_DLG, &params);
    ASSERT_NE(d, 0u);
    ASSERT_TRUE(VwCenterDlg(d));
    SWP s{};
    VwQueryWindowPos(d, &s);
    EXPECT_EQ((std::vector<LONG>{s.x, s.y, s.cx, s.cy}), (std::vector<LONG>{c.x, c.y, 440, 340}))
        << c.fx << "," << c.fy;
    VwDestroyWindow(d);
  }
  EXPECT_FALSE(VwCenterDlg(0));
  VwDestroyWindow(frame);
}

// A static text, group box, check box or radio button made with a background colour index
// (PP_BACKGROUNDCOLORINDEX) fills behind its text with it; without one, with the dialog
// background; a push button keeps its own face.
TEST_F(Dialog, ControlsMadeWithABackgroundColourFillWithIt) {
  // The PRESPARAMS record: its size, then one PARAM: id, size of the value, the value.
  const ULONG params[4] = {12, PP_BACKGROUNDCOLORINDEX, sizeof(LONG), static_cast<ULONG>(CLR_RED)};
  struct Case {
    const char *cls;
    ULONG style;
    bool coloured;
  } cases[] = {{WC_STATIC, SS_TEXT | DT_LEFT, true},
               {WC_STATIC, SS_GROUPBOX, true},
               {WC_BUTTON, BS_AUTOCHECKBOX, true},
               {WC_BUTTON, BS_AUTORADIOBUTTON, true},
               {WC_BUTTON, BS_PUSHBUTTON, false}};
  ULONG plain = 0;
  for (const Case &c : cases) {
    for (bool given : {false, true}) {
      HWND h = VwCreateWindow(dlg, c.cls, "", WS_VISIBLE | c.style, 300, 10, 60, 20, dlg, HWND_TOP, 700, nullptr,
                              given ? const_cast<ULONG *>(params) : nullptr);
      ASSERT_NE(h, 0u) << c.cls;
      pump();
      ULONG pel = 0;
      ASSERT_EQ(VwTestQueryWindowPel(0, h, 30, 5, &pel), NO_ERROR);
      if (!given && std::string(c.cls) == WC_STATIC && c.style == (SS_TEXT | DT_LEFT)) plain = pel;
      if (given && c.coloured)
        EXPECT_EQ(pel, 0xFF0000u) << c.cls << " " << c.style;
      else if (c.coloured)
        EXPECT_EQ(pel, plain) << c.cls << " " << c.style;
      else
        EXPECT_NE(pel, 0xFF0000u) << c.cls << " " << c.style;
      VwDestroyWindow(h);
    }
  }
  EXPECT_NE(plain, 0xFF0000u);
}

// A list box with the focus marks its cursor with a dotted box: on the first item before it
// has a cursor, in a colour that shows on a selected item too.
TEST_F(Dialog, AListBoxWithTheFocusShowsItsMark) {
  HWND lb = item(ID_LIST);
  for (const char *t : {"ADT", "AST"}) VwSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(t));
  SWP s{};
  VwQueryWindowPos(lb, &s);
  // A pel of that colour on the left edge of the first row (the text starts further right).
  auto onFirstRow = [&](ULONG color) {
    for (LONG y = s.cy - 21; y < s.cy - 2; ++y) {
      ULONG pel = 0;
      VwTestQueryWindowPel(0, lb, 2, y, &pel);
      if (pel == color) return true;
    }
    return false;
  };
  pump();
  EXPECT_FALSE(onFirstRow(0x000000));
  VwSetFocus(HWND_DESKTOP, lb);
  pump();
  EXPECT_TRUE(onFirstRow(0x000000));
  VwSendMsg(lb, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));
  pump();
  EXPECT_TRUE(onFirstRow(0xFFFFFF));
}

TEST_F(Dialog, PictureOfTheSampleDialog) {
  HWND lb = item(ID_LIST);
  for (const char *t : {"ADT", "AST", "BST", "CDT"}) VwSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(t));
  VwSendMsg(lb, LM_SELECTITEM, MPFROMSHORT(2), MPFROMLONG(TRUE));
  VwCheckButton(dlg, ID_CLICK, 1);
  VwCheckButton(dlg, ID_ROTATE, 1);
  const char *texts[] = {"80", "320"};
  VwSendDlgItemMsg(dlg, ID_TRIANGLES, SPBM_SETARRAY, MPFROMP(texts), MPFROMLONG(2));
  VwSendDlgItemMsg(dlg, ID_DEPTH, SPBM_SETCURRENTVALUE, MPFROMLONG(4), nullptr);
  VwSetDlgItemText(dlg, ID_COMBO, "alpha.c");
  VwSetFocus(HWND_DESKTOP, item(ID_NAME));
  type("Terra");
  expectGolden("dialog_sample", dlg);
}

TEST_F(Dialog, ModalDialogDisablesItsOwnerUntilDismissed) {
  HWND client = 0;
  HWND frame = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU, &client);
  std::atomic<bool> ownerWasEnabled{true};
  std::atomic<int> clientClicks{0};
  clientHandler() = [&](HWND, ULONG msg, MPARAM, MPARAM, MRESULT &) {
    if (msg == WM_BUTTON1DOWN || msg == WM_BUTTON1CLICK) ++clientClicks;
    return false;
  };
  std::thread driver([&] {
    HWND small = 0;
    for (int i = 0; i < 500 && !small; ++i) {
      HWND h = 0;
      if (VwTestFindWindow(0, WC_FRAME, "Small", &h) == NO_ERROR && VwIsWindowVisible(h))
        small = h;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!small) return;
    VwTestWaitIdle(0, 5000);
    ownerWasEnabled = VwIsWindowEnabled(frame) != 0;
    // A click on the owner does nothing; Alt+C presses Cancel.
    POINTL c = centerOf(client);
    VwTestClick(0, 1, c.x, c.y);
    VwTestPressKey(0, 0, 'c', KC_ALT);
  });
  ULONG r = VwDlgBox(HWND_DESKTOP, client, dialogProc, 0, ID_SMALL, nullptr);
  driver.join();
  EXPECT_EQ(r, static_cast<ULONG>(DID_CANCEL));
  EXPECT_FALSE(ownerWasEnabled);
  EXPECT_TRUE(VwIsWindowEnabled(frame));
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), frame);
  HWND gone = 0;
  EXPECT_NE(VwTestFindWindow(0, WC_FRAME, "Small", &gone), NO_ERROR);  // VwDlgBox destroyed it
  EXPECT_EQ(clientClicks, 0);                                          // the owner got no click
}

TEST_F(Dialog, AfterAModalDialogTheKeyboardGoesBackWhereItWas) {
  HWND client = 0;
  HWND frame = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU, &client);
  ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER;
  HWND doc = 0;
  ASSERT_NE(VwCreateStdWindow(client, WS_VISIBLE, &fcf, "TestClient", "doc", 0, 0, 0, &doc), 0u);
  VwSetFocus(HWND_DESKTOP, doc);
  pump();
  dialogHandler() = [](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &) {
    if (msg != WM_COMMAND) return false;
    VwDismissDlg(h, DID_OK);
    return true;
  };
  HWND small = VwLoadDlg(HWND_DESKTOP, client, dialogProc, 0, ID_SMALL, nullptr);
  ASSERT_NE(small, 0u);
  VwPostMsg(small, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  EXPECT_EQ(VwProcessDlg(small), static_cast<ULONG>(DID_OK));
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), doc);  // the document frame inside the client, not the client
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), frame);
  VwDestroyWindow(small);
}

TEST_F(Dialog, AQuitWhileModalEndsTheDialogAndIsKept) {
  HWND small = VwLoadDlg(HWND_DESKTOP, HWND_DESKTOP, dialogProc, 0, ID_SMALL, nullptr);
  ASSERT_NE(small, 0u);
  VwPostMsg(small, WM_QUIT, nullptr, nullptr);
  EXPECT_EQ(VwProcessDlg(small), static_cast<ULONG>(DID_ERROR));
  QMSG q{};
  EXPECT_TRUE(VwPeekMsg(hab, &q, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
  // Dismissed with a result by the dialog procedure.
  dialogHandler() = [](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &) {
    if (msg == WM_COMMAND) {
      VwDismissDlg(h, 77);
      return true;
    }
    return false;
  };
  VwPostMsg(small, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  EXPECT_EQ(VwProcessDlg(small), 77u);
  EXPECT_FALSE(VwIsWindowVisible(small));
}

TEST_F(Dialog, MissingAndDamagedTemplatesAreRefused) {
  EXPECT_EQ(VwLoadDlg(HWND_DESKTOP, 0, dialogProc, 0, 4711, nullptr), 0u);
  EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_RESOURCE_NOT_FOUND);
  EXPECT_EQ(VwDlgBox(HWND_DESKTOP, 0, dialogProc, 0, 4711, nullptr), static_cast<ULONG>(DID_ERROR));
  PVOID pb = nullptr;
  ULONG cb = 0;
  ASSERT_EQ(TxGetResource(0, RT_DIALOG, ID_SMALL, &pb), NO_ERROR);
  ASSERT_EQ(TxQueryResourceSize(0, RT_DIALOG, ID_SMALL, &cb), NO_ERROR);
  std::vector<uint8_t> t(static_cast<uint8_t *>(pb), static_cast<uint8_t *>(pb) + cb);
  // The header's focus word names the default button's id... of this template, none.
  EXPECT_EQ(t[8] | t[9] << 8, 0);
  auto tryBytes = [&](std::vector<uint8_t> b) { return VwCreateDlg(HWND_DESKTOP, 0, dialogProc, b.data(), nullptr); };
  HWND ok = tryBytes(t);
  EXPECT_NE(ok, 0u);
  VwDestroyWindow(ok);
  auto cut = t;
  cut[0] = 20;  // shorter than its items
  cut[1] = 0;
  EXPECT_EQ(tryBytes(cut), 0u);
  auto badText = t;
  badText[14 + 30 + 10] = 0xF0;  // first control's text offset far past the end
  badText[14 + 30 + 11] = 0xFF;
  EXPECT_EQ(tryBytes(badText), 0u);
  auto badClass = t;
  badClass[14 + 30 + 6] = 99;  // class number 99: no such class
  EXPECT_EQ(tryBytes(badClass), 0u);
  HWND leftover = 0;
  EXPECT_NE(VwTestFindWindow(0, nullptr, "Small", &leftover), NO_ERROR);  // refused ones leave nothing
}

// A dialog template of a frame (14-byte header, 30-byte items) with one scroll bar whose
// control data stands at dataAt; the frame is cx x cy dialog units.
std::vector<uint8_t> scrollBarTemplate(SHORT cx, SHORT cy, size_t dataAt) {
  std::vector<uint8_t> t(dataAt + sizeof(SBCDATA), 0);
  auto put16 = [&](size_t at, uint32_t v) {
    t[at] = static_cast<uint8_t>(v);
    t[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(0, static_cast<uint32_t>(t.size()));
  put16(6, 14);       // the first item
  put16(10, 0xFFFF);  // no focus item
  auto item = [&](size_t at, USHORT children, USHORT cls, ULONG style, SHORT x, SHORT y, SHORT w, SHORT h, USHORT id,
                  USHORT data) {
    put16(at + 2, children);
    put16(at + 6, cls);  // a class by number
    put16(at + 12, style & 0xFFFF);
    put16(at + 14, style >> 16);
    put16(at + 16, static_cast<USHORT>(x));
    put16(at + 18, static_cast<USHORT>(y));
    put16(at + 20, static_cast<USHORT>(w));
    put16(at + 22, static_cast<USHORT>(h));
    put16(at + 24, id);
    put16(at + 28, data);
  };
  item(14, 1, 1, FS_DLGBORDER, 10, 10, cx, cy, 0, 0);
  item(44, 0, 8, SBS_HORZ | WS_VISIBLE, 5, 5, 60, 8, 10, static_cast<USHORT>(dataAt));
  const SBCDATA sb{sizeof(SBCDATA), 0, 5, 50, 20, 0, 0};
  std::memcpy(&t[dataAt], &sb, sizeof sb);
  return t;
}

// Control data may stand at any offset of a template (here an odd one); the control reads
// it as its record all the same. A frame larger than any surface is refused with an error
// code rather than taking the memory.
TEST_F(Dialog, TemplatesOfAnyShapeAreReadSafely) {
  auto odd = scrollBarTemplate(100, 60, 75);
  HWND d = VwCreateDlg(HWND_DESKTOP, 0, dialogProc, odd.data(), nullptr);
  ASSERT_NE(d, 0u);
  HWND sb = VwWindowFromID(d, 10);
  ASSERT_NE(sb, 0u);
  MRESULT range = VwSendMsg(sb, SBM_QUERYRANGE, nullptr, nullptr);
  EXPECT_EQ(SHORT1FROMMR(range), 5);
  EXPECT_EQ(SHORT2FROMMR(range), 50);
  EXPECT_EQ(SHORT1FROMMR(VwSendMsg(sb, SBM_QUERYPOS, nullptr, nullptr)), 20);
  VwDestroyWindow(d);

  for (SHORT side : {SHORT(30000), SHORT(8193)}) {
    auto huge = scrollBarTemplate(side, side, 75);
    EXPECT_EQ(VwCreateDlg(HWND_DESKTOP, 0, dialogProc, huge.data(), nullptr), 0u) << side;
    EXPECT_EQ(ERRORIDERROR(VwGetLastError(hab)), VWERR_PARAMETER_OUT_OF_RANGE);
  }
}

}  // namespace

namespace {

TEST_F(CtlTest, ADialogServesAsAMainWindowWithAMenu) {
  HWND dlg = VwLoadDlg(HWND_DESKTOP, HWND_DESKTOP, dialogProc, 0, ID_MAINDLG, nullptr);
  ASSERT_NE(dlg, 0u);
  SWP before{};
  VwQueryWindowPos(dlg, &before);
  SWP okBefore{};
  VwQueryWindowPos(VwWindowFromID(dlg, DID_OK), &okBefore);
  HWND menu = VwLoadMenu(dlg, 0, ID_MAINDLG);
  ASSERT_NE(menu, 0u);
  EXPECT_EQ(VwWindowFromID(dlg, FID_MENU), menu);
  EXPECT_EQ(VwQueryWindow(menu, QW_OWNER), dlg);
  // The dialog grew upwards by the menu bar; its controls kept their places.
  SWP after{}, okAfter{};
  VwQueryWindowPos(dlg, &after);
  VwQueryWindowPos(VwWindowFromID(dlg, DID_OK), &okAfter);
  EXPECT_EQ(after.cy, before.cy + VwQuerySysValue(HWND_DESKTOP, SV_CYMENU));
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(okAfter.y, okBefore.y);
  ASSERT_TRUE(VwSetAccelTable(hab, VwLoadAccelTable(hab, 0, ID_MAINDLG), dlg));
  VwSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
  pump();
  journal().take();
  // The dialog procedure gets WM_INITMENU and the commands of its menu and accelerators.
  RECTL r{};
  VwSendMsg(menu, MM_QUERYITEMRECT, MPFROM2SHORT(IDM_GRABMENU, FALSE), MPFROMP(&r));
  click(screenOf(menu, (r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2));
  press(VK_DOWN);
  press(VK_ENTER);
  press(VK_F3);
  press(0, 'X', KC_ALT | KC_SHIFT);
  dialogHandler() = [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT &) { return msg == WM_COMMAND; };  // stays open
  auto ev = journal().take();
  std::vector<std::string> seen;
  for (auto &l : ev)
    if (l.rfind("dialog INITMENU", 0) == 0 || l.rfind("dialog COMMAND", 0) == 0) seen.push_back(l);
  EXPECT_EQ(seen, (std::vector<std::string>{"dialog INITMENU " + std::to_string(IDM_GRABMENU),
                                            "dialog COMMAND " + std::to_string(IDM_GRAB) + " menu"}));
  // (The default procedure dismissed the dialog on the first command.)
  EXPECT_FALSE(VwIsWindowVisible(dlg));
  VwSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
  pump();
  press(VK_F3);
  press(0, 'X', KC_ALT | KC_SHIFT);
  EXPECT_EQ(with(journal().take(), "dialog COMMAND"),
            (std::vector<std::string>{"dialog COMMAND 410 accel", "dialog COMMAND 410 accel"}));
  // Minimised, the dialog hears of it and its controls hide; restored, they come back, save
  // the ones hidden before and after the procedure's own changes.
  dialogHandler() = [](HWND h, ULONG msg, MPARAM mp1, MPARAM, MRESULT &) {
    if (msg == WM_MINMAXFRAME) {
      bool mini = (static_cast<PSWP>(PVOIDFROMMP(mp1))->fl & SWP_MINIMIZE) != 0;
      VwShowControl(h, ID_MOUSELABEL, !mini);
    }
    return msg == WM_COMMAND;
  };
  VwSetWindowPos(dlg, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  pump();
  EXPECT_EQ(with(journal().take(), "dialog MINMAXFRAME"), (std::vector<std::string>{"dialog MINMAXFRAME min"}));
  EXPECT_FALSE(VwIsWindowVisible(VwWindowFromID(dlg, ID_SOUNDLABEL)));
  EXPECT_FALSE(VwIsWindowVisible(menu));
  VwShowControl(dlg, ID_SOUNDLABEL, FALSE);  // the program hides it while minimised
  VwSetWindowPos(dlg, 0, 0, 0, 0, 0, SWP_RESTORE);
  pump();
  EXPECT_EQ(with(journal().take(), "dialog MINMAXFRAME"), (std::vector<std::string>{"dialog MINMAXFRAME restore"}));
  EXPECT_TRUE(VwIsWindowVisible(VwWindowFromID(dlg, ID_MOUSELABEL)));
  EXPECT_TRUE(VwIsWindowVisible(menu));
  EXPECT_FALSE(VwIsWindowVisible(VwWindowFromID(dlg, ID_HIDDEN)));
  SWP back{};
  VwQueryWindowPos(dlg, &back);
  EXPECT_EQ(back.cy, after.cy);
}

}  // namespace
