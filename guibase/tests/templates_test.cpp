// The template readers on their own interface (what the builders of menus and dialogs get
// from the bytes), and what the library keeps in a window's record for its controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvxtest.hpp"
#include "zfint.hpp"

using namespace zf;

namespace {

// Builds menu and dialog templates byte by byte, hands them to the parsers and compares the
// resulting trees, then checks what the running library records for its windows. Templates are put
// together from 16-bit words, low byte first, with optional text behind them; as strings the
// pieces can be joined and measured before the header that needs their length is written. The
// Records tests create real windows, controls and menus through the exports, then take the library
// lock to read the internal records and system handles.
std::vector<uint8_t> bytes(std::initializer_list<int> words, const std::string &tail = "") {
  std::vector<uint8_t> out;
  for (int w : words) {
    // Negative words come out in two's complement: -3 is stored as FD FF.
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Copies by range, so zero bytes inside the template are kept.
std::string str(const std::vector<uint8_t> &b) { return std::string(b.begin(), b.end()); }

TEST(Templates, MenuItemsKeepTheirTextsTheirMnemonicsAndTheirSubmenus) {
  // A submenu "~File" with "E~xit" and "Trailing~", then a separator, then "Plain".
  const std::string sub =
      str(bytes({0x1, 0, 11}, std::string("E~xit") + '\0')) + str(bytes({0x1, 0, 12}, std::string("Trailing~") + '\0'));
  // The first word is the length of the whole submenu, its five header words included: 10 + 28 =
  // 38 bytes here.
  const std::string subTemplate = str(bytes({static_cast<int>(10 + sub.size()), 0, 850, 10, 2})) + sub;
  // The submenu's template follows its item's text directly. The texts get their terminator by
  // hand, and the separator has no text at all.
  const std::string items = str(bytes({0x11, 0, 10}, std::string("~File") + '\0')) + subTemplate +
                            str(bytes({0x4, 0, 0})) + str(bytes({0x1, 0, 13}, std::string("Plain") + '\0'));
  for (int version : {0, 1}) {
    // Version 1 has two more header bytes before the items. They count in the length word and are
    // added as zeros below.
    const int header = version ? 12 : 10;
    std::vector<uint8_t> t = bytes({static_cast<int>(header + items.size()), version, 77, 10, 3});
    if (version) t.insert(t.end(), {0, 0});
    t.insert(t.end(), items.begin(), items.end());
    res::Menu m;
    ASSERT_TRUE(res::parseMenu(t, m)) << version;
    EXPECT_EQ(m.version, version);
    EXPECT_EQ(m.word4, 77);
    EXPECT_EQ(m.count, 3);
    ASSERT_EQ(m.items.size(), 3u);
    EXPECT_EQ(m.items[0].text, "~File");  // the tilde is kept
    // The character after the tilde, in its own case.
    EXPECT_EQ(m.items[0].mnemonic, 'F');
    EXPECT_TRUE(m.items[0].hasSubmenu);
    EXPECT_EQ(m.items[0].subCount, 2);
    ASSERT_EQ(m.items[0].items.size(), 2u);
    EXPECT_EQ(m.items[0].items[0].mnemonic, 'x');
    EXPECT_EQ(m.items[0].items[1].mnemonic, 0);  // nothing follows the tilde
    EXPECT_TRUE(m.items[1].separator);
    EXPECT_EQ(m.items[2].text, "Plain");
    EXPECT_EQ(m.items[2].mnemonic, 0);
  }
}

TEST(Templates, DialogItemsComeDepthFirstWithTheirChildren) {
  // The dialog item with two children; the first has a child of its own.
  auto item = [](int children, int classLength, int classOffset, int textLength, int textOffset, int x, int id) {
    // Fifteen words, so 30 bytes per item. With a class length of 0 the offset word holds a class
    // number instead.
    return str(bytes(
        {0, children, classLength, classOffset, textLength, textOffset, 0x0001, 0x0002, x, -3, 40, 12, id, 0, 0}));
  };
  // Where the texts start: the 14-byte header and four items of 30 bytes, so at 134. "Title" is
  // there, "MyClass" at 139 and "OK" at 146.
  const int texts = 14 + 4 * 30;
  // The child counts alone give the nesting: the root takes two, its first child takes the item
  // that follows, and the last item falls to the root again.
  const std::string tpl = str(bytes({0, 5, 850, 14, 42, 0xFFFF, 0})) + item(2, 0, 1, 5, texts, 10, 1) +
                          item(1, 7, texts + 5, 0, 0, -5, 2) + item(0, 0, 3, 2, texts + 12, 20, 3) +
                          item(0, 0, 6, 0, 0, 30, 4) + "TitleMyClassOK";
  res::Dialog d;
  ASSERT_TRUE(res::parseDialog(std::vector<uint8_t>(tpl.begin(), tpl.end()), d));
  EXPECT_EQ(d.word2, 5);
  EXPECT_EQ(d.word4, 850);
  EXPECT_EQ(d.focus, 42);
  EXPECT_EQ(d.root.classNumber, 1);
  EXPECT_EQ(d.root.text, "Title");
  ASSERT_EQ(d.root.children.size(), 2u);
  const res::DialogItem &named = d.root.children[0];
  // An item with a class name has the number 0.
  EXPECT_EQ(named.classNumber, 0);
  EXPECT_EQ(named.className, "MyClass");
  EXPECT_FALSE(named.hasText);
  EXPECT_EQ(named.x, -5);  // coordinates keep their sign
  EXPECT_EQ(named.y, -3);
  EXPECT_EQ(named.styleLow, 1);
  EXPECT_EQ(named.styleHigh, 2);
  ASSERT_EQ(named.children.size(), 1u);
  EXPECT_EQ(named.children[0].text, "OK");
  EXPECT_EQ(named.children[0].id, 3);
  EXPECT_EQ(d.root.children[1].classNumber, 6);
  EXPECT_EQ(d.root.children[1].id, 4);
}

// The library started on its own interface, for what the exports keep in records.
class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    ZFR_VERSION v{{ZFRT_VERSION, sizeof(ZFR_VERSION)}, 1, 1, 2};
    ZFR_APPLICATION a{{ZFRT_APPLICATION, sizeof(ZFR_APPLICATION)}, "records", nullptr};
    ZFR_APPARGS g{{ZFRT_APPARGS, sizeof(ZFR_APPARGS)}, 0, nullptr, {}};
    ASSERT_NE(ZFINITIALIZE(&v, &a, &g), 0);
    // The user part is started with the controls, which the push buttons below need.
    ASSERT_EQ(ZFUSERINITIALIZE(-1, ZFINIT_CONTROLS), 1);
  }
  void TearDown() override {
    EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
    EXPECT_EQ(ZFTERMINATE(-1), 1);
  }
  tvxtest::EmulatedRoot root_;
};

TEST_F(Records, OnlyTheFirstOfTwoDefaultPushButtonsIsTheWindowsDefaultButton) {
  ZFR_WINDOW w{};
  w.hdr = {ZFRT_WINDOW, sizeof w};
  ZFR_GEOMETRY g{{ZFRT_GEOMETRY, sizeof g}, 1, 1, 1, 1, 0, 0, 200, 100};
  ZFR_EVENTMASK m{{ZFRT_EVENTMASK, sizeof m}, 0, 0, 0};
  const ZFHWND window = ZFUSERCREATEWINDOW(&w, &g, &m);
  ASSERT_NE(window, 0u);
  for (uint16_t id : {5, 6}) {
    // Both buttons ask to be the default, and creating the second must still succeed.
    ZFR_CONTROL c{{ZFRT_CONTROL, sizeof c}, ZFC_CTL_PUSHBUTTON, id, window, "OK", ZFCTLF_DEFAULT};
    ASSERT_NE(ZFUSERCREATECONTROL(window, &c, &g), 0u);
  }
  {
    // The record is read under the lock, and the block ends before the window is destroyed.
    RoutineLock lock;
    ASSERT_TRUE(lock);
    // The first button keeps the place; the second does not take it over.
    EXPECT_EQ(windowRecord(store::find(window, Kind::Window))->defaultButton, 5);
  }
  EXPECT_EQ(ZFUSERDESTROYWINDOW(window), 1);
}

TEST_F(Records, TheSystemHandlesOfAWindowAndOfAMenu) {
  ZFR_MENU mr{{ZFRT_MENU, sizeof mr}, nullptr, 4};
  const ZFHMENU menu = ZFUSERCREATEMENU(&mr), unused = ZFUSERCREATEMENU(&mr);
  ZFR_WINDOW w{};
  w.hdr = {ZFRT_WINDOW, sizeof w};
  w.menu = menu;
  // Only the width in units is set. The height stays zero, and the vertical scale is then 1
  // instead of a division by zero.
  w.x2 = 100;
  ZFR_GEOMETRY g{{ZFRT_GEOMETRY, sizeof g}, 1, 1, 1, 1, 0, 0, 200, 100};
  ZFR_EVENTMASK m{{ZFRT_EVENTMASK, sizeof m}, 0, 0, 0};
  // Two windows show the same menu, so the search for its system window has a choice to make.
  const ZFHWND first = ZFUSERCREATEWINDOW(&w, &g, &m), second = ZFUSERCREATEWINDOW(&w, &g, &m);
  ASSERT_NE(second, 0u);
  RoutineLock lock;
  const WindowInfo info = windowInfo(store::find(first, Kind::Window));
  EXPECT_NE(info.frame, 0u);
  EXPECT_EQ(VwQueryWindow(info.client, QW_PARENT), info.frame);
  // The client window carries the library's handle in its user word, which leads back from the
  // system window to the node.
  EXPECT_EQ(VwQueryWindowULong(info.client, QWL_USER), first);
  EXPECT_EQ(info.menu, VwWindowFromID(info.frame, FID_MENU));
  EXPECT_EQ(info.xscale, 2.0);  // 200 pixels across 100 units
  EXPECT_EQ(info.yscale, 1.0);
  // Not zero, so that a failed search that wrote to it would show.
  HWND shown = 0, none = 1;
  EXPECT_TRUE(menuWindowOf(menu, shown));  // the first window that shows it
  EXPECT_EQ(shown, info.menu);
  EXPECT_FALSE(menuWindowOf(unused, none));
  EXPECT_EQ(none, 1u);
  // Given back before the exports below are called.
  lock.release();
  EXPECT_EQ(ZFUSERDESTROYWINDOW(first), 1);
  EXPECT_EQ(ZFUSERDESTROYWINDOW(second), 1);
  EXPECT_EQ(ZFUSERDESTROYMENU(menu), 1);
  EXPECT_EQ(ZFUSERDESTROYMENU(unused), 1);
}

}  // namespace
