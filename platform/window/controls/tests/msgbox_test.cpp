// Message boxes drawn while they wait for an answer: the buttons and icon of each style,
// their pictures, the keys and clicks that answer them, their owner kept from input
// meanwhile; scripted answers are never drawn.
#include <algorithm>
#include <thread>

#include "ctltest.hpp"

using namespace ctltest;

namespace {

constexpr USHORT kEnter = 1, kEsc = 2, kTab = 3;  // keys of the cases below

class MessageBox : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    VwTestSetMessageBoxWait(0, TRUE);
  }
  void TearDown() override {
    VwTestSetMessageBoxWait(0, FALSE);
    CtlTest::TearDown();
  }

  // Shows a box titled "Box" and, from another thread once it shows and the queue is
  // idle, does act with it; the box's answer.
  ULONG ask(ULONG style, const std::function<void(HWND box)> &act, const char *text = "Text", HWND owner = HWND_DESKTOP,
            const char *title = "Box") {
    std::thread driver([&] {
      HWND box = 0;
      for (int i = 0; i < 500 && !box; ++i) {
        HWND h = 0;
        if (VwTestFindWindow(0, WC_FRAME, title, &h) == NO_ERROR && VwIsWindowVisible(h))
          box = h;
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_NE(box, 0u) << "no box";
      ASSERT_EQ(VwTestWaitIdle(0, 5000), NO_ERROR);
      act(box);
    });
    ULONG r = VwMessageBox(HWND_DESKTOP, owner, text, title, 7, style);
    driver.join();
    return r;
  }
  static void key(USHORT k) {
    switch (k) {
      case kEnter: VwTestPressKey(0, VK_NEWLINE, 13, 0); break;
      case kEsc: VwTestPressKey(0, VK_ESC, 27, 0); break;
      case kTab: VwTestPressKey(0, VK_TAB, 0, 0); break;
      default: VwTestPressKey(0, 0, k, 0); break;
    }
  }
  static void clickButton(HWND box, ULONG id) {
    HWND b = VwWindowFromID(box, id);
    ASSERT_NE(b, 0u) << id;
    POINTL c = centerOf(b);
    VwTestAdvanceClock(0, 1000);
    VwTestClick(0, 1, c.x, c.y);
  }
  // The box's push buttons from left to right, and the system pointer its icon shows.
  static std::vector<ULONG> buttons(HWND box) {
    std::vector<std::pair<LONG, ULONG>> found;
    HENUM e = VwBeginEnumWindows(box);
    while (HWND h = VwGetNextWindow(e)) {
      char cls[16] = {};
      VwQueryClassName(h, sizeof cls, cls);
      if (std::string(cls) != WC_BUTTON) continue;
      SWP swp{};
      VwQueryWindowPos(h, &swp);
      found.emplace_back(swp.x, VwQueryWindowUShort(h, QWS_ID));
    }
    VwEndEnumWindows(e);
    std::sort(found.begin(), found.end());
    std::vector<ULONG> ids;
    for (auto &f : found) ids.push_back(f.second);
    return ids;
  }
  static HPOINTER icon(HWND box) {
    HPOINTER p = 0;
    HENUM e = VwBeginEnumWindows(box);
    while (HWND h = VwGetNextWindow(e)) {
      char cls[16] = {};
      VwQueryClassName(h, sizeof cls, cls);
      if (std::string(cls) == WC_STATIC && (VwQueryWindowULong(h, QWL_STYLE) & 0x7F) == SS_ICON)
        p = static_cast<HPOINTER>(LONGFROMMR(VwSendMsg(h, SM_QUERYHANDLE, nullptr, nullptr)));
    }
    VwEndEnumWindows(e);
    return p;
  }
};

TEST_F(MessageBox, EachStyleShowsItsButtonsAndIcon) {
  struct Case {
    ULONG style;
    std::vector<ULONG> buttons;
    LONG icon;  // 0: none
  } cases[] = {
      {MB_OK | MB_INFORMATION, {MBID_OK}, SPTR_ICONINFORMATION},
      {MB_OKCANCEL | MB_ICONQUESTION, {MBID_OK, MBID_CANCEL}, SPTR_ICONQUESTION},
      {MB_YESNO | MB_WARNING, {MBID_YES, MBID_NO}, SPTR_ICONWARNING},
      {MB_RETRYCANCEL | MB_ERROR, {MBID_RETRY, MBID_CANCEL}, SPTR_ICONERROR},
      {MB_ABORTRETRYIGNORE, {MBID_ABORT, MBID_RETRY, MBID_IGNORE}, 0},
      {MB_OK | MB_HELP, {MBID_OK, MBID_HELP}, 0},
  };
  for (const auto &c : cases) {
    std::vector<ULONG> seen;
    HPOINTER shown = 0;
    ULONG r = ask(c.style, [&](HWND box) {
      seen = buttons(box);
      shown = icon(box);
      VwTestAnswerMessageBox(0, c.buttons[0]);
    });
    EXPECT_EQ(r, c.buttons[0]) << std::hex << c.style;
    EXPECT_EQ(seen, c.buttons) << std::hex << c.style;
    EXPECT_EQ(shown, c.icon ? VwQuerySysPointer(HWND_DESKTOP, c.icon, FALSE) : 0u) << std::hex << c.style;
  }
  // Each box is logged like any other.
  char buf[4096] = {};
  ULONG need = 0;
  ASSERT_EQ(VwTestQueryLog(0, buf, sizeof buf, &need), NO_ERROR);
  EXPECT_NE(std::string(buf).find("box title=\"Box\" text=\"Text\" style=0x0030 id=7"), std::string::npos) << buf;
}

TEST_F(MessageBox, KeysAndClicksAnswer) {
  struct Case {
    ULONG style;
    std::vector<USHORT> keys;  // then a click on the button, when given
    ULONG click;
    ULONG expect;
  } cases[] = {
      {MB_OK | MB_INFORMATION, {kEnter}, 0, MBID_OK},
      {MB_OK | MB_INFORMATION, {kEsc}, 0, MBID_OK},  // one button: Esc answers it
      {MB_OK, {}, MBID_OK, MBID_OK},
      {MB_OKCANCEL | MB_ICONQUESTION, {kEnter}, 0, MBID_OK},
      {MB_OKCANCEL | MB_ICONQUESTION, {kEsc}, 0, MBID_CANCEL},
      {MB_OKCANCEL | MB_ICONQUESTION, {'c'}, 0, MBID_CANCEL},
      {MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, {kEnter}, 0, MBID_CANCEL},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {kEnter}, 0, MBID_NO},
      {MB_YESNO | MB_ICONQUESTION, {'n'}, 0, MBID_NO},
      {MB_YESNO | MB_ICONQUESTION, {'Y'}, 0, MBID_YES},
      {MB_YESNO | MB_ICONQUESTION, {kEsc}, MBID_YES, MBID_YES},  // no Cancel: Esc does nothing
      {MB_RETRYCANCEL | MB_WARNING, {'r'}, 0, MBID_RETRY},
      {MB_RETRYCANCEL | MB_WARNING, {}, MBID_CANCEL, MBID_CANCEL},
      {MB_ABORTRETRYIGNORE | MB_ERROR | MB_DEFBUTTON3, {kEnter}, 0, MBID_IGNORE},
      {MB_ABORTRETRYIGNORE | MB_ERROR, {'a'}, 0, MBID_ABORT},
      {MB_ABORTRETRYIGNORE | MB_ERROR, {'i'}, 0, MBID_IGNORE},
      {MB_ABORTRETRYIGNORE | MB_ERROR, {}, MBID_RETRY, MBID_RETRY},
      {MB_ABORTRETRYIGNORE | MB_ERROR, {kTab, kEnter}, 0, MBID_RETRY},  // Enter presses the button with the focus
      {MB_ENTERCANCEL, {'e'}, 0, MBID_ENTER},
  };
  for (const auto &c : cases) {
    bool stillUp = true;
    ULONG r = ask(c.style, [&](HWND box) {
      for (size_t i = 0; i < c.keys.size(); ++i) {
        key(c.keys[i]);
        if (i + 1 < c.keys.size() || c.click) VwTestWaitIdle(0, 5000);  // the box is still up
      }
      if (c.click) {
        stillUp = VwIsWindowVisible(box) != 0;
        clickButton(box, c.click);
      }
    });
    EXPECT_EQ(r, c.expect) << std::hex << c.style << " keys " << c.keys.size() << " click " << c.click;
    EXPECT_TRUE(stillUp) << std::hex << c.style;
  }
}

TEST_F(MessageBox, PicturesOfABoxWithWrappedTextAndOneOfThree) {
  ULONG r = ask(
      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
      [&](HWND box) {
        expectGolden("msgbox_question", box);
        // The screen shows it too: its title bar is the active one.
        SWP swp{};
        VwQueryWindowPos(box, &swp);
        POINTL t = screenOf(box, 10, swp.cy - 8);
        EXPECT_EQ(screenPel(t.x, t.y), 0x000080u);
        VwTestAnswerMessageBox(0, MBID_YES);
      },
      "Terrion needs to know your timezone before it can display sunlight.\n\nWould you like to set it now?",
      HWND_DESKTOP, "Need timezone...");
  EXPECT_EQ(r, static_cast<ULONG>(MBID_YES));
  r = ask(
      MB_ABORTRETRYIGNORE | MB_ERROR | MB_DEFBUTTON2,
      [&](HWND box) {
        expectGolden("msgbox_error", box);
        key('r');
      },
      "Drive A: is not ready.", HWND_DESKTOP, "Disk error");
  EXPECT_EQ(r, static_cast<ULONG>(MBID_RETRY));
}

TEST_F(MessageBox, TheBoxKeepsInputFromItsOwnerUntilAnswered) {
  HWND client = 0;
  HWND frame = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU, &client);
  VwSetFocus(HWND_DESKTOP, client);
  pump();
  journal().take();
  bool ownerEnabled = true;
  ULONG r = ask(
      MB_OKCANCEL | MB_WARNING,
      [&](HWND box) {
        ownerEnabled = VwIsWindowEnabled(frame) != 0;
        // The box is over the middle of its owner's frame.
        POINTL mid = centerOf(box), fmid = centerOf(frame);
        EXPECT_LE(std::abs(mid.x - fmid.x), 2);
        EXPECT_LE(std::abs(mid.y - fmid.y), 2);
        // A click on the owner and keys typed do not reach it.
        POINTL c = screenOf(client, 5, 5);
        VwTestAdvanceClock(0, 1000);
        VwTestClick(0, 1, c.x, c.y);
        VwTestTypeText(0, "zq");
        VwTestWaitIdle(0, 5000);
        clickButton(box, MBID_CANCEL);
      },
      "Careful", client);
  EXPECT_EQ(r, static_cast<ULONG>(MBID_CANCEL));
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(VwIsWindowEnabled(frame));
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), frame);
  pump();
  auto seen = journal().take();
  EXPECT_TRUE(with(seen, "client COMMAND").empty());
  HWND gone = 0;
  EXPECT_NE(VwTestFindWindow(0, WC_FRAME, "Box", &gone), NO_ERROR);  // the box went
}

// A box asked while the keyboard is in a modeless dialog gives it back there once answered:
// the dialog active, the focus on the control that had it (also one disabled meanwhile, as
// while a command runs), whichever window owns the box; the activation does not pass
// through the main window on the way.
TEST_F(MessageBox, TheKeyboardGoesBackIntoTheDialogItCameFrom) {
  struct Case {
    const char *name;
    bool ownedByDialog, controlDisabled;
  };
  for (const Case &c : {Case{"owned by the dialog", true, false}, Case{"its control disabled", true, true},
                        Case{"owned by the main window", false, false}}) {
    SCOPED_TRACE(c.name);
    HWND client = 0;
    HWND frame = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU, &client);
    HWND dlg = VwLoadDlg(HWND_DESKTOP, frame, dialogProc, 0, ID_DLG, nullptr);
    ASSERT_NE(dlg, 0u);
    VwSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    HWND rotate = VwWindowFromID(dlg, ID_ROTATE);
    VwSetFocus(HWND_DESKTOP, rotate);
    if (c.controlDisabled) VwEnableWindow(rotate, FALSE);
    pump();
    journal().take();
    ULONG r = ask(
        MB_OK, [](HWND box) { clickButton(box, MBID_OK); }, "Done", c.ownedByDialog ? dlg : client);
    pump();
    EXPECT_EQ(r, static_cast<ULONG>(MBID_OK));
    EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), dlg);
    EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), rotate);
    EXPECT_EQ(with(journal().take(), "client ACTIVATE"), std::vector<std::string>{});
    VwDestroyWindow(dlg);
    VwDestroyWindow(frame);
  }
}

TEST_F(MessageBox, ScriptedAnswersAreNeverDrawn) {
  // A scripted answer returns at once, though boxes wait: nothing answers this one.
  ASSERT_EQ(VwTestPushMessageBoxAnswer(0, MBID_NO), NO_ERROR);
  EXPECT_EQ(VwMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Sure?", "Scripted", 3, MB_YESNO | MB_ICONQUESTION),
            static_cast<ULONG>(MBID_NO));
  char buf[1024] = {};
  ULONG need = 0;
  ASSERT_EQ(VwTestQueryLog(0, buf, sizeof buf, &need), NO_ERROR);
  EXPECT_NE(std::string(buf).find("box title=\"Scripted\" text=\"Sure?\" style=0x0014 id=3 owner=0x00000001 answer=7"),
            std::string::npos)
      << buf;
  // Without waiting, a box takes its default button at once.
  VwTestSetMessageBoxWait(0, FALSE);
  EXPECT_EQ(VwMessageBox(HWND_DESKTOP, HWND_DESKTOP, "t", "c", 0, MB_RETRYCANCEL | MB_DEFBUTTON2),
            static_cast<ULONG>(MBID_CANCEL));
}

}  // namespace
