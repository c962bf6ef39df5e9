// The hook library: its export table, the latch across processes, and what the input hook
// does with each key and mouse message in and out of selection mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fotolux/hook.h"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Binds each export to a fixed ordinal as well as a name, so renumbering an entry breaks this test
// even when the function itself is unchanged.
TEST(HookExports, OrdinalsAndVersion) {
  tvxtest::expectExports(tvxtest::buildPath("lib/libfotolux.so"), {{1, "HOTINPUTHOOKPROC"},
                                                                   {2, "HOTPARTIALSCREEN"},
                                                                   {3, "HOTKEYCODE"},
                                                                   {4, "HOTWNDHANDLE"},
                                                                   {5, "HOTKEYINSTALLED"},
                                                                   {6, "HOTDLLVERSION"}});
  tvxtest::EmulatedRoot root;
  tvxtest::LoadedModule mod("FOTOLUX");
  auto version = reinterpret_cast<PFNHOTDLLVERSION>(mod.byOrdinal(6));
  ASSERT_NE(version, nullptr);
  // The number is written out instead of using FOTOLUX_HOOK_VERSION, so changing the macro alone
  // makes this test fail.
  EXPECT_EQ(version(), 210);
}

// HOTKEYINSTALLED(request) in another process.
int latchElsewhere(int request) {
  // The peer's exit status is the answer: 0 or 1 comes from the hook, while 10 (library or entry
  // not found) and 20 (bad arguments) match neither, so a failed start cannot pass for a latch
  // result.
  return tvxtest::waitProgram(tvxtest::startProgram("tests/fotolux_peer", {"latch", std::to_string(request)}));
}

// The latch is one word in the module's shared data and records no owner. The steps depend on each
// other: each call starts from the state the previous one left.
TEST(HookLatch, HeldAcrossProcesses) {
  tvxtest::EmulatedRoot root;
  EXPECT_EQ(HOTKEYINSTALLED(1), 1);
  EXPECT_EQ(HOTKEYINSTALLED(1), 0);
  // Another process sees the latch held, and gets it once it is released.
  EXPECT_EQ(latchElsewhere(1), 0);
  // A release answers 0, the same as a refused request, so only the next request shows that it
  // worked.
  EXPECT_EQ(HOTKEYINSTALLED(2), 0);
  EXPECT_EQ(latchElsewhere(1), 1);
  // The peer that took the latch has already exited, yet it is still held: only request 2 clears
  // it, and any process may send that.
  EXPECT_EQ(HOTKEYINSTALLED(1), 0);
  EXPECT_EQ(latchElsewhere(2), 0);
  EXPECT_EQ(HOTKEYINSTALLED(1), 1);
  // A request other than 1 or 2 answers 0 and leaves the latch as it was.
  EXPECT_EQ(HOTKEYINSTALLED(7), 0);
  EXPECT_EQ(HOTKEYINSTALLED(2), 0);
}

// The capture program refuses a hook library of another version and one that does not
// load, and leaves the latch alone.
TEST(HookBinding, OtherVersionOrBrokenLibrary) {
  tvxtest::EmulatedRoot root;
  std::string broken = root.dir() + "/broken";
  ::mkdir(broken.c_str(), 0755);
  // The file has the right name but is not a shared object, so it can be found and still fails to
  // load.
  std::ofstream(broken + "/libfotolux.so") << "not a library\n";
  for (const std::string &dir : {tvxtest::buildPath("tests/oldhook"), broken}) {
    SCOPED_TRACE(dir);
    ::setenv("TARVEX_LIBPATH", dir.c_str(), 1);
    // The library path is set only around the start, so it reaches the child and does not stay in
    // the test's own environment.
    int pid = tvxtest::startProgram("bin/fotolux2", {"/NOLOGO"});
    ::unsetenv("TARVEX_LIBPATH");
    EXPECT_EQ(tvxtest::waitProgram(pid, 20), 0);
    // An answer of 1 proves the latch was still free after the program ended.
    EXPECT_EQ(HOTKEYINSTALLED(1), 1);
    // Released again, or the next directory's check would get 0.
    HOTKEYINSTALLED(2);
  }
}

// A window of this process as the target; the tests read what the hook posted to it.
class HookTest : public ::testing::Test {
 protected:
  // The latch is taken last: the hook ignores every message until then, so it never runs with a
  // half-set target, key or mode.
  void SetUp() override {
    hab_ = VwInitialize(0);
    hmq_ = VwCreateMsgQueue(hab_, 0);
    VwRegisterClass(hab_, "HookTarget", VwDefWindowProc, 0, 0);
    target_ = VwCreateWindow(HWND_OBJECT, "HookTarget", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(target_, 0u);
    HOTWNDHANDLE(target_);
    HOTKEYCODE(VK_PRINTSCRN);
    HOTPARTIALSCREEN(0);
    ASSERT_EQ(HOTKEYINSTALLED(1), 1);
  }
  // Undoes SetUp with the latch first, so the hook is idle before its target is cleared and the
  // window destroyed.
  void TearDown() override {
    HOTKEYINSTALLED(2);
    HOTWNDHANDLE(0);
    HOTKEYCODE(0);
    VwDestroyWindow(target_);
    VwDestroyMsgQueue(hmq_);
    VwTerminate(hab_);
  }
  // Offers msg to the hook; returns the message posted to the target (0: none) and
  // whether the offered message was nulled.
  ULONG offer(ULONG msg, MPARAM mp1, MPARAM mp2, bool *nulled) {
    QMSG q{};
    q.msg = msg;
    q.mp1 = mp1;
    q.mp2 = mp2;
    // The hook answers FALSE even for a message it takes; the taking shows only in the nulled
    // fields.
    EXPECT_FALSE(HOTINPUTHOOKPROC(hab_, &q, PM_REMOVE));
    *nulled = q.msg == 0 && q.mp1 == nullptr && q.mp2 == nullptr;
    QMSG got{};
    // Removing the message keeps the queue empty for the next offer, so a leftover cannot be read
    // as a later case's result.
    if (!VwPeekMsg(hab_, &got, target_, 0, 0, PM_REMOVE)) return 0;
    EXPECT_EQ(got.mp1, mp1);
    EXPECT_EQ(got.mp2, mp2);
    return got.msg;
  }
  static MPARAM key(USHORT fs) { return MPFROM2SHORT(fs, 0); }
  // Character in the low half, virtual key in the high half, the layout charMessage unpacks from
  // mp2.
  static MPARAM chr(USHORT c, USHORT vk) { return MPFROM2SHORT(c, vk); }

  // As a member it is built before SetUp and destroyed after TearDown, so every setter call of a
  // test falls within one emulated root.
  tvxtest::EmulatedRoot root_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND target_ = 0;
};

// Each row gives a mode, an offered message and the expected post. The mouse rows with literal
// results pin the sum: UM_HOTMOUSE + WM_BUTTON1DOWN must be 0x1071.
TEST_F(HookTest, KeysAndMouseByMode) {
  const USHORT V = KC_VIRTUALKEY, U = KC_KEYUP, S = KC_SHIFT;
  struct Case {
    const char *what;
    bool select;
    ULONG msg;
    MPARAM mp1, mp2;
    ULONG posted;
  } cases[] = {
      {"PrintScreen", false, WM_CHAR, key(V), chr(0, VK_PRINTSCRN), UM_HOTGRAB},
      {"Shift+PrintScreen", false, WM_CHAR, key(V | S), chr(0, VK_PRINTSCRN), 0},
      {"PrintScreen up", false, WM_CHAR, key(V | U), chr(0, VK_PRINTSCRN), 0},
      {"character 0x3700", false, WM_CHAR, key(0), chr(0x3700, 0), UM_HOTGRAB},
      {"Shift character 0x3700", false, WM_CHAR, key(S), chr(0x3700, 0), 0},
      {"Enter outside selection", false, WM_CHAR, key(V), chr(13, VK_ENTER), 0},
      {"Esc outside selection", false, WM_CHAR, key(V | U), chr(27, VK_ESC), 0},
      {"mouse outside selection", false, WM_BUTTON1DOWN, MPFROM2SHORT(5, 6), nullptr, 0},
      {"Esc down", true, WM_CHAR, key(V), chr(27, VK_ESC), UM_SELCANCEL},
      {"Esc up", true, WM_CHAR, key(V | U), chr(27, VK_ESC), UM_SELCANCEL},
      {"Esc character up", true, WM_CHAR, key(U), chr(27, 0), UM_SELCANCEL},
      {"Esc character down", true, WM_CHAR, key(0), chr(27, 0), UM_SELCANCEL},
      {"Enter", true, WM_CHAR, key(V), chr(13, VK_ENTER), UM_SELDONE},
      {"Newline", true, WM_CHAR, key(V), chr(13, VK_NEWLINE), UM_SELDONE},
      {"PrintScreen while selecting", true, WM_CHAR, key(V), chr(0, VK_PRINTSCRN), UM_SELDONE},
      {"character 13", true, WM_CHAR, key(0), chr(13, 0), UM_SELDONE},
      {"character 0x3700 while selecting", true, WM_CHAR, key(0), chr(0x3700, 0), UM_SELDONE},
      {"Enter up", true, WM_CHAR, key(V | U), chr(13, VK_ENTER), 0},
      {"letter", true, WM_CHAR, key(0), chr('a', 0), 0},
      {"virtual key F1", true, WM_CHAR, key(V), chr(0, VK_F1), 0},
      {"mouse move", true, WM_MOUSEMOVE, MPFROM2SHORT(5, 6), nullptr, UM_HOTMOUSE + WM_MOUSEMOVE},
      {"button 1 down", true, WM_BUTTON1DOWN, MPFROM2SHORT(5, 6), nullptr, 0x1071},
      {"button 2 up", true, WM_BUTTON2UP, MPFROM2SHORT(5, 6), nullptr, 0x1075},
      {"button 3 double click", true, WM_BUTTON3DBLCLK, MPFROM2SHORT(5, 6), nullptr, 0x1079},
      {"other message", true, WM_USER + 9, nullptr, nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HOTPARTIALSCREEN(c.select ? 1 : 0);
    bool nulled = false;
    EXPECT_EQ(offer(c.msg, c.mp1, c.mp2, &nulled), c.posted);
    // Taken and posted must go together: a message that is passed on is blanked, and one that is
    // left alone keeps its contents.
    EXPECT_EQ(nulled, c.posted != 0);
  }
}

TEST_F(HookTest, LatchFreeLetsEverythingPass) {
  // Target and hot key stay set, so the free latch alone accounts for the silence.
  HOTKEYINSTALLED(2);
  for (int select = 0; select < 2; ++select) {
    HOTPARTIALSCREEN(select);
    // Starts as true so that the checks below can pass only if offer really wrote false.
    bool nulled = true;
    EXPECT_EQ(offer(WM_CHAR, key(KC_VIRTUALKEY), chr(0, VK_PRINTSCRN), &nulled), 0u);
    EXPECT_FALSE(nulled);
    EXPECT_EQ(offer(WM_BUTTON1DOWN, MPFROM2SHORT(1, 1), nullptr, &nulled), 0u);
    EXPECT_FALSE(nulled);
  }
  HOTKEYINSTALLED(1);
}

// A stored key of 0 switches off only the virtual-key comparison; character 0x3700 is compared
// with a constant and still grabs.
TEST_F(HookTest, NoHotKeyStoredStillTakesCharacter3700) {
  HOTKEYCODE(0);
  bool nulled = false;
  EXPECT_EQ(offer(WM_CHAR, key(KC_VIRTUALKEY), chr(0, VK_PRINTSCRN), &nulled), 0u);
  EXPECT_EQ(offer(WM_CHAR, key(0), chr(0x3700, 0), &nulled), static_cast<ULONG>(UM_HOTGRAB));
}

// The setters return the new value, not the previous one. They do so even when the shared block is
// unavailable, so this does not prove that anything was stored.
TEST(HookSetters, ReturnTheirArgument) {
  tvxtest::EmulatedRoot root;
  EXPECT_EQ(HOTPARTIALSCREEN(5), 5);
  EXPECT_EQ(HOTKEYCODE(0x19), 0x19);
  EXPECT_EQ(HOTWNDHANDLE(0x1234), 0x1234u);
  HOTPARTIALSCREEN(0);
  HOTKEYCODE(0);
  HOTWNDHANDLE(0);
}

}  // namespace
