// Menus and accelerators: a frame with the sample menu; WM_INITMENU before a pull-down
// opens, checks and disabled items set and queried by id through the pull-downs, commands
// with their sources from the mouse, the keyboard and accelerators, the system menu and its
// editing, items built one by one, and a picture of an open pull-down.
#include "ctltest.hpp"

using namespace ctltest;

namespace {

class Menus : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    frame = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_MENU | FCF_SIZEBORDER | FCF_ACCELTABLE, &client);
    ASSERT_NE(frame, 0u);
    menu = VwWindowFromID(frame, FID_MENU);
    ASSERT_NE(menu, 0u);
    journal().take();
  }
  // Screen centre of an item of a menu window.
  POINTL itemPoint(HWND m, USHORT id) {
    RECTL r{};
    EXPECT_TRUE(VwSendMsg(m, MM_QUERYITEMRECT, MPFROM2SHORT(id, FALSE), MPFROMP(&r)));
    return screenOf(m, (r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2);
  }
  HWND subOf(HWND m, USHORT id) {
    MENUITEM mi{};
    EXPECT_TRUE(VwSendMsg(m, MM_QUERYITEM, MPFROM2SHORT(id, TRUE), MPFROMP(&mi)));
    return mi.hwndSubMenu;
  }
  // The journal without highlight notes.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto &l : journal().take())
      if (l.rfind("client ACTIVATE", 0) != 0) out.push_back(l);
    return out;
  }

  HWND frame = 0, client = 0, menu = 0;
};

TEST_F(Menus, TemplateItemsAttributesAndTextsAreThere) {
  EXPECT_EQ(LONGFROMMR(VwSendMsg(menu, MM_QUERYITEMCOUNT, nullptr, nullptr)), 4);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(1), nullptr)), IDM_VIEW);
  char buf[64] = {};
  VwSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(IDM_NEW, sizeof buf), MPFROMP(buf));
  EXPECT_STREQ(buf, "~New\tCtrl+N");  // the text as written, mnemonic mark and tab included
  // Attributes by id, searched through the pull-downs (two levels deep for 105).
  struct Case {
    USHORT id;
    bool checked, enabled;
  } cases[] = {{IDM_NEW, false, true}, {IDM_OPEN, false, false}, {IDM_RECENT2, true, true}, {IDM_GRID, true, true}};
  for (const auto &c : cases) {
    EXPECT_EQ(VwIsMenuItemChecked(menu, c.id) != 0, c.checked) << c.id;
    EXPECT_EQ(VwIsMenuItemEnabled(menu, c.id) != 0, c.enabled) << c.id;
  }
  // Set through the action bar, seen in the pull-down that holds the item.
  EXPECT_TRUE(VwCheckMenuItem(menu, IDM_RECENT1, TRUE));
  EXPECT_TRUE(VwEnableMenuItem(menu, IDM_OPEN, TRUE));
  HWND recent = subOf(menu, IDM_RECENT);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(recent, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_RECENT1, FALSE), MPFROMSHORT(MIA_CHECKED))),
            MIA_CHECKED);
  EXPECT_TRUE(VwIsMenuItemEnabled(menu, IDM_OPEN));
  // Without the search flag only the menu's own items count; unknown ids are refused.
  EXPECT_FALSE(VwSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(IDM_NEW, FALSE), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED)));
  EXPECT_FALSE(VwCheckMenuItem(menu, 999, TRUE));
  EXPECT_FALSE(VwIsMenuItemEnabled(menu, 999));
  // The status item takes a text set by id.
  EXPECT_TRUE(VwSetMenuItemText(menu, IDM_STATUS, "Frame # 3"));
  VwSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(IDM_STATUS, sizeof buf), MPFROMP(buf));
  EXPECT_STREQ(buf, "Frame # 3");
}

TEST_F(Menus, AClickOpensThePullDownAfterInitMenuAndAChoicePostsTheCommand) {
  // The client checks "Rulers" while the View pull-down is being opened.
  clientHandler() = [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT &) {
    if (msg == WM_INITMENU && SHORT1FROMMP(mp1) == IDM_VIEW) VwCheckMenuItem(menu, IDM_RULERS, TRUE);
    return false;
  };
  click(itemPoint(menu, IDM_VIEW));
  HWND view = subOf(menu, IDM_VIEW);
  EXPECT_TRUE(VwIsWindowVisible(view));
  EXPECT_EQ(events(), (std::vector<std::string>{"client INITMENU " + std::to_string(IDM_VIEW)}));
  EXPECT_TRUE(VwIsMenuItemChecked(menu, IDM_RULERS));
  click(itemPoint(view, IDM_RULERS));
  EXPECT_FALSE(VwIsWindowVisible(view));
  EXPECT_EQ(events(), (std::vector<std::string>{"client MENUEND " + std::to_string(IDM_VIEW),
                                                "client MENUSELECT " + std::to_string(IDM_RULERS),
                                                "client COMMAND " + std::to_string(IDM_RULERS) + " menu"}));
  // The focus went back to the client.
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), client);
}

TEST_F(Menus, DisabledItemsAndSeparatorsCannotBeChosen) {
  click(itemPoint(menu, IDM_FILE));
  HWND file = subOf(menu, IDM_FILE);
  journal().take();
  click(itemPoint(file, IDM_OPEN));  // disabled: the pull-down stays, nothing comes
  EXPECT_TRUE(VwIsWindowVisible(file));
  EXPECT_TRUE(with(events(), "client COMMAND").empty());
  // A whole pull-down disabled on the action bar does not open.
  click(itemPoint(menu, IDM_FILE));  // closes it
  VwEnableMenuItem(menu, IDM_VIEW, FALSE);
  journal().take();
  click(itemPoint(menu, IDM_VIEW));
  EXPECT_FALSE(VwIsWindowVisible(subOf(menu, IDM_VIEW)));
  EXPECT_TRUE(with(events(), "client INITMENU").empty());
}

TEST_F(Menus, NestedPullDownsOpenFromTheirItems) {
  click(itemPoint(menu, IDM_FILE));
  HWND file = subOf(menu, IDM_FILE), recent = subOf(menu, IDM_RECENT);
  click(itemPoint(file, IDM_RECENT));
  EXPECT_TRUE(VwIsWindowVisible(recent));
  journal().take();
  click(itemPoint(recent, IDM_RECENT1));
  EXPECT_FALSE(VwIsWindowVisible(recent));
  EXPECT_FALSE(VwIsWindowVisible(file));
  EXPECT_EQ(with(events(), "client COMMAND"),
            (std::vector<std::string>{"client COMMAND " + std::to_string(IDM_RECENT1) + " menu"}));
}

TEST_F(Menus, AClickOutsideClosesTheMenuWithoutACommand) {
  click(itemPoint(menu, IDM_FILE));
  journal().take();
  click(centerOf(client));
  EXPECT_FALSE(VwIsWindowVisible(subOf(menu, IDM_FILE)));
  EXPECT_EQ(events(), (std::vector<std::string>{"client MENUEND " + std::to_string(IDM_FILE)}));
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), client);
}

TEST_F(Menus, TheKeyboardWalksAndChoosesItems) {
  VwSetFocus(HWND_DESKTOP, client);
  // Alt with a mnemonic opens that pull-down; Down, Down (the disabled item is skipped),
  // Enter chooses.
  press(0, 'v', KC_ALT);
  EXPECT_TRUE(VwIsWindowVisible(subOf(menu, IDM_VIEW)));
  press(VK_DOWN);
  press(VK_ENTER);
  EXPECT_EQ(with(events(), "client COMMAND"),
            (std::vector<std::string>{"client COMMAND " + std::to_string(IDM_RULERS) + " menu"}));
  // F10 highlights the action bar; Right and Down open View; Esc twice leaves the menu.
  press(VK_F10);
  press(VK_RIGHT);
  press(VK_DOWN);
  EXPECT_TRUE(VwIsWindowVisible(subOf(menu, IDM_VIEW)));
  EXPECT_EQ(with(events(), "client INITMENU"),
            (std::vector<std::string>{"client INITMENU " + std::to_string(IDM_VIEW)}));
  press(VK_ESC);
  EXPECT_FALSE(VwIsWindowVisible(subOf(menu, IDM_VIEW)));
  press(VK_ESC);
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), client);
  // In File, a letter chooses the item with that mnemonic; a disabled one stays put.
  press(0, 'f', KC_ALT);
  press(0, 'o');
  EXPECT_TRUE(VwIsWindowVisible(subOf(menu, IDM_FILE)));
  press(0, 'x');
  EXPECT_EQ(with(events(), "client COMMAND"),
            (std::vector<std::string>{"client COMMAND " + std::to_string(IDM_EXIT) + " menu"}));
  EXPECT_FALSE(VwIsWindowVisible(subOf(menu, IDM_FILE)));
  // A help item sends WM_HELP instead of a command.
  press(0, 'h', KC_ALT);
  press(0, 'i');
  EXPECT_EQ(with(events(), "client HELP"),
            (std::vector<std::string>{"client HELP " + std::to_string(IDM_HELPINDEX) + " menu"}));
}

TEST_F(Menus, TheMainMenuServesADocumentFrameInsideTheClient) {
  ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER;
  HWND doc = 0;
  HWND df = VwCreateStdWindow(client, WS_VISIBLE, &fcf, "TestClient", "doc", 0, 0, 0, &doc);
  ASSERT_NE(df, 0u);
  VwSetWindowPos(df, 0, 10, 10, 200, 150, SWP_MOVE | SWP_SIZE);
  VwSetFocus(HWND_DESKTOP, doc);
  pump();
  journal().take();
  // Alt with a mnemonic, left alone by the document and its frame, goes on to the window
  // around them and opens the main menu, which stays open while the document frame gives
  // up the activation to it.
  press(0, 'v', KC_ALT);
  EXPECT_TRUE(VwIsWindowVisible(subOf(menu, IDM_VIEW)));
  press(0, 'r');
  EXPECT_EQ(with(events(), "client COMMAND"),
            (std::vector<std::string>{"client COMMAND " + std::to_string(IDM_RULERS) + " menu"}));
  EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), doc);
  // The document frame's own system menu still closes when it loses the activation.
  press(VK_SPACE, 0, KC_ALT);
  HWND sys = VwWindowFromID(df, FID_SYSMENU);
  MENUITEM mi{};
  ASSERT_TRUE(VwSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&mi)));
  EXPECT_TRUE(VwIsWindowVisible(mi.hwndSubMenu));
  VwSetFocus(HWND_DESKTOP, client);
  pump();
  EXPECT_FALSE(VwIsWindowVisible(mi.hwndSubMenu));
}

TEST_F(Menus, AcceleratorsBecomeCommandsWithTheirSource) {
  VwSetFocus(HWND_DESKTOP, client);
  struct Case {
    USHORT vk, ch, shift;
    const char *want;  // the command seen, or "" for a key that stays a key
  } cases[] = {
      {0, 'n', KC_CTRL, "client COMMAND 101 accel"},
      {0, 'N', KC_CTRL | KC_SHIFT, "client COMMAND 101 accel"},
      {0, 'n', 0, ""},  // no Ctrl: a plain character
      {VK_F3, 0, 0, "client COMMAND 110 accel"},
      {VK_F3, 0, KC_SHIFT, ""},  // virtual keys match the shift state exactly
      {VK_F2, 0, KC_SHIFT, "client COMMAND 201 accel"},
      {VK_F2, 0, 0, ""},
      {VK_F5, 0, 0, ""},  // its menu item (Open) is disabled
      {0, 'x', KC_ALT, "client COMMAND 110 accel"},
      {VK_F1, 0, 0, "client HELP 0 accel"},  // the system's help key
      {VK_F4, 0, KC_ALT, "client CLOSE"},    // the system's close key
  };
  for (const auto &c : cases) {
    press(c.vk, c.ch, c.shift);
    auto got = events();
    std::vector<std::string> cmds;
    for (auto &l : got)
      if (l.rfind("client COMMAND", 0) == 0 || l.rfind("client HELP", 0) == 0 || l.rfind("client CLOSE", 0) == 0)
        cmds.push_back(l);
    if (*c.want)
      EXPECT_EQ(cmds, std::vector<std::string>{c.want}) << c.vk << "/" << c.ch;
    else
      EXPECT_TRUE(cmds.empty()) << c.vk << "/" << c.ch << ": " << (cmds.empty() ? "" : cmds[0]);
  }
  // Enabled again, Open's accelerator works.
  VwEnableMenuItem(menu, IDM_OPEN, TRUE);
  press(VK_F5);
  EXPECT_EQ(with(events(), "client COMMAND"), (std::vector<std::string>{"client COMMAND 102 accel"}));
}

TEST_F(Menus, AcceleratorTablesCanBeBuiltCopiedAndSetPerQueue) {
  struct {
    ACCELTABLE t;
    ACCEL more[1];
  } tbl{};
  tbl.t.cAccel = 2;
  tbl.t.aaccel[0] = ACCEL{AF_VIRTUALKEY, VK_F9, 900};
  tbl.more[0] = ACCEL{AF_CHAR | AF_ALT, 'q', 901};
  HACCEL h = VwCreateAccelTable(hab, &tbl.t);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(VwCopyAccelTable(h, nullptr, 0), 4u + 2 * sizeof(ACCEL));
  struct {
    ACCELTABLE t;
    ACCEL more[3];
  } copy{};
  EXPECT_EQ(VwCopyAccelTable(h, &copy.t, sizeof copy), 4u + 2 * sizeof(ACCEL));
  EXPECT_EQ(copy.more[0].cmd, 901);
  // A queue's table serves frames that have none of their own (or no match in theirs).
  ASSERT_TRUE(VwSetAccelTable(hab, h, 0));
  EXPECT_EQ(VwQueryAccelTable(hab, 0), h);
  VwSetFocus(HWND_DESKTOP, client);
  press(VK_F9);
  press(0, 'q', KC_ALT);
  EXPECT_EQ(with(events(), "client COMMAND"),
            (std::vector<std::string>{"client COMMAND 900 accel", "client COMMAND 901 accel"}));
  // Destroyed, it serves no more.
  EXPECT_TRUE(VwDestroyAccelTable(h));
  EXPECT_EQ(VwQueryAccelTable(hab, 0), 0u);
  press(VK_F9);
  EXPECT_TRUE(with(events(), "client COMMAND").empty());
  EXPECT_FALSE(VwDestroyAccelTable(h));

  // An empty table copies as its count alone.
  ACCELTABLE none{};
  HACCEL empty = VwCreateAccelTable(hab, &none);
  ASSERT_NE(empty, 0u);
  copy.t.cAccel = 99;
  EXPECT_EQ(VwCopyAccelTable(empty, &copy.t, sizeof copy), 4u);
  EXPECT_EQ(copy.t.cAccel, 0);
  EXPECT_TRUE(VwDestroyAccelTable(empty));
}

TEST_F(Menus, TheSystemMenuCanBeEditedAndSaysSysMenuWhenItOpens) {
  HWND sys = VwWindowFromID(frame, FID_SYSMENU);
  MENUITEM mi{};
  ASSERT_TRUE(VwSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&mi)));
  HWND pull = mi.hwndSubMenu;
  ASSERT_NE(pull, 0u);
  // The standard positions 0..4.
  std::vector<LONG> ids;
  for (int i = 0; i < 5; ++i)
    ids.push_back(LONGFROMMR(VwSendMsg(pull, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), nullptr)));
  EXPECT_EQ(ids, (std::vector<LONG>{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}));
  // Delete position 2, then the item now at position 3 (Size and Maximize), and append.
  VwSendMsg(pull, MM_DELETEITEM,
            MPFROM2SHORT(LONGFROMMR(VwSendMsg(pull, MM_ITEMIDFROMPOSITION, MPFROMSHORT(2), nullptr)), FALSE), nullptr);
  VwSendMsg(pull, MM_DELETEITEM,
            MPFROM2SHORT(LONGFROMMR(VwSendMsg(pull, MM_ITEMIDFROMPOSITION, MPFROMSHORT(3), nullptr)), FALSE), nullptr);
  MENUITEM add{};
  add.iPosition = MIT_END;
  add.afStyle = MIS_SEPARATOR;
  VwSendMsg(pull, MM_INSERTITEM, MPFROMP(&add), nullptr);
  add.afStyle = MIS_TEXT;
  add.id = 401;
  VwSendMsg(pull, MM_INSERTITEM, MPFROMP(&add), MPFROMP("~Grab\t<PrintScreen>"));
  add.id = 402;
  VwSendMsg(pull, MM_INSERTITEM, MPFROMP(&add), MPFROMP("~Stop Grabbing"));
  EXPECT_FALSE(VwSendMsg(pull, MM_ISITEMVALID, MPFROM2SHORT(SC_SIZE, FALSE), nullptr));
  EXPECT_FALSE(VwSendMsg(pull, MM_ISITEMVALID, MPFROM2SHORT(SC_MAXIMIZE, FALSE), nullptr));
  clientHandler() = [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT &) {
    if (msg == WM_INITMENU && SHORT1FROMMP(mp1) == SC_SYSMENU) VwEnableMenuItem(pull, 402, FALSE);
    return false;
  };
  click(centerOf(sys));
  EXPECT_TRUE(VwIsWindowVisible(pull));
  EXPECT_EQ(with(events(), "client INITMENU"),
            (std::vector<std::string>{"client INITMENU " + std::to_string(SC_SYSMENU)}));
  EXPECT_FALSE(VwIsMenuItemEnabled(pull, 402));
  // An added item sends a command; the system's own items act on the frame.
  click(itemPoint(pull, 401));
  EXPECT_EQ(with(events(), "client COMMAND"), (std::vector<std::string>{"client COMMAND 401 menu"}));
  click(centerOf(sys));
  click(itemPoint(pull, SC_MINIMIZE));
  EXPECT_TRUE(VwQueryWindowULong(frame, QWL_STYLE) & WS_MINIMIZED);
}

TEST_F(Menus, MenusBuiltItemByItemAndFromTemplateBytes) {
  HWND bar = VwCreateWindow(frame, WC_MENU, nullptr, MS_ACTIONBAR, 0, 0, 0, 0, frame, HWND_TOP, 4000, nullptr, nullptr);
  HWND pull = VwCreateWindow(HWND_OBJECT, WC_MENU, nullptr, 0, 0, 0, 0, 0, frame, HWND_TOP, 4001, nullptr, nullptr);
  MENUITEM mi{};
  mi.iPosition = MIT_END;
  mi.afStyle = MIS_TEXT;
  mi.id = 4010;
  EXPECT_EQ(LONGFROMMR(VwSendMsg(pull, MM_INSERTITEM, MPFROMP(&mi), MPFROMP("~One"))), 0);
  mi.id = 4011;
  mi.iPosition = 0;
  EXPECT_EQ(LONGFROMMR(VwSendMsg(pull, MM_INSERTITEM, MPFROMP(&mi), MPFROMP("~Zero"))), 0);
  mi.iPosition = MIT_END;
  mi.afStyle = MIS_TEXT | MIS_SUBMENU;
  mi.id = 4001;
  mi.hwndSubMenu = pull;
  EXPECT_EQ(LONGFROMMR(VwSendMsg(bar, MM_INSERTITEM, MPFROMP(&mi), MPFROMP("~Menu"))), 0);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(pull, MM_ITEMPOSITIONFROMID, MPFROM2SHORT(4010, FALSE), nullptr)), 1);
  EXPECT_EQ(VwQueryWindow(pull, QW_OWNER), frame);
  // Deleting the bar's item destroys its pull-down.
  EXPECT_EQ(LONGFROMMR(VwSendMsg(bar, MM_DELETEITEM, MPFROM2SHORT(4001, FALSE), nullptr)), 0);
  EXPECT_FALSE(VwIsWindow(hab, pull));
  // The same items from template bytes (the program's resource).
  PVOID tmpl = nullptr;
  ASSERT_EQ(TxGetResource(0, RT_MENU, ID_APP, &tmpl), NO_ERROR);
  HWND fromBytes = VwCreateMenu(HWND_OBJECT, tmpl);
  ASSERT_NE(fromBytes, 0u);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(fromBytes, MM_QUERYITEMCOUNT, nullptr, nullptr)), 4);
  EXPECT_TRUE(VwIsMenuItemChecked(fromBytes, IDM_RECENT2));
  // Damaged bytes are refused: a version the format does not know, a length past the end.
  std::vector<uint8_t> bad(static_cast<const uint8_t *>(tmpl), static_cast<const uint8_t *>(tmpl) + 64);
  bad[2] = 7;
  EXPECT_EQ(VwCreateMenu(HWND_OBJECT, bad.data()), 0u);
}

TEST_F(Menus, PictureOfAnOpenPullDown) {
  VwCheckMenuItem(menu, IDM_RULERS, TRUE);
  click(itemPoint(menu, IDM_VIEW));
  HWND view = subOf(menu, IDM_VIEW);
  ASSERT_TRUE(VwIsWindowVisible(view));
  // Highlight Grid with the pointer.
  VwTestMouseMove(0, itemPoint(view, IDM_GRID).x, itemPoint(view, IDM_GRID).y);
  pump();
  expectGolden("menu_pulldown", 0);
}

}  // namespace
