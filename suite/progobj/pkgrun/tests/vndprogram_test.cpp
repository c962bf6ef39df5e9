// The VNDProgram class: built in this process (construction, versions, class methods) and
// in the desktop shell, where it tells a window of this process when its program ends and
// ends a running program when it is destroyed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pkgrun.h"
#include "tarvex/dkclass.h"
#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwobj.h"
#include "tarvex/vwobjtest.h"
#include "tvxtest.hpp"
#include "tvxtest_zim.hpp"

namespace {

using tvxtest::zimErrorOf;

// ---- In this process ----

TEST(VndProgramClass, IsAProgramClassWithItsOwnMetaclass) {
  // A higher major, a higher minor, and major 0 with a minor that is not 0: all three are refused
  // with an error, by both functions.
  struct Bad {
    ULONG major, minor;
  } bad[] = {{2, 0}, {1, 2}, {0, 7}};
  for (const auto &b : bad) {
    EXPECT_EQ(zimErrorOf([&] { VNDProgramNewClass(b.major, b.minor); }), ZIMERR_BADVERSION);
    EXPECT_EQ(zimErrorOf([&] { M_VNDProgramNewClass(b.major, b.minor); }), ZIMERR_BADVERSION);
  }
  ZIMClass *cls = VNDProgramNewClass(1, 1);
  ASSERT_NE(cls, nullptr);
  // Version 0.0 is accepted and gives the same class object, not a second one.
  EXPECT_EQ(VNDProgramNewClass(0, 0), cls);
  EXPECT_EQ(VNDProgramClassData.classObject, cls);
  EXPECT_EQ(zimFindClass("VNDProgram", 1, 1), cls);
  // Here a version that is too high gives a null pointer, where the NewClass functions raise an
  // error.
  EXPECT_EQ(zimFindClass("VNDProgram", 1, 2), nullptr) << "version 1.1";
  EXPECT_STREQ(zimClassName(zimClassParent(cls)), "DKProgram");
  ZIMClass *meta = zimClassMetaclass(cls);
  EXPECT_EQ(meta, M_VNDProgramClassData.classObject);
  EXPECT_STREQ(zimClassName(meta), "M_VNDProgram");
  EXPECT_STREQ(zimClassName(zimClassParent(meta)), "M_DKProgram");
  // Class methods: the title, the style with bit 0x10 added to the parent's, no template.
  EXPECT_STREQ(_dkclsQueryTitle(cls), "Vendor Program");
  // Compared with the parent's own style, so the test holds whatever other bits DKProgram has.
  ULONG parentStyle = _dkclsQueryStyle(zimFindClass("DKProgram", 1, 2));
  EXPECT_EQ(_dkclsQueryStyle(cls), parentStyle | 0x10u);
  EXPECT_FALSE(_dkclsCreateDefaultTemplates(cls, nullptr));
  // The parent answers TRUE to the same call, which shows that the FALSE above comes from the
  // override.
  EXPECT_TRUE(_dkclsCreateDefaultTemplates(zimFindClass("DKProgram", 1, 2), nullptr));
}

TEST(VndProgramClass, NewObjectsStartWithZeroDataAndReadBothKeysOrNone) {
  ZIMClass *cls = VNDProgramNewClass(1, 1);
  ZIMObject *o = zimNew(cls);
  // Points into the object itself, so later calls on o can be checked through d without fetching
  // it again.
  auto *d = static_cast<VNDProgramData *>(zimDataOf(o, cls));
  // Values other than zero are put in first, so the zeros found afterwards must come from
  // dkInitData.
  d->hwndVendor = 99;
  d->fEnded = 1;
  _dkInitData(o);
  // Packed fields are read by value.
  EXPECT_EQ(ULONG{d->hwndVendor}, 0u);
  // EXPECT_EQ takes its arguments by reference, and fEnded lies at the odd-sized offset 10, so a
  // copy is compared.
  EXPECT_EQ(ULONG{d->fEnded}, 0u);
  // Outside the shell the parent's setup has no object to work on, but the keys are read.
  struct Case {
    const char *setup;
    ULONG hwnd;
    USHORT id;
  } cases[] = {
      {"VENDORHWND=16777233;VENDORPROGID=7;", 16777233u, 7},
      {"VENDORHWND=5;", 16777233u, 7},  // without the id: both stay
      {"VENDORPROGID=9;", 16777233u, 7},
      {"VENDORHWND= -2x;VENDORPROGID=65537;", 0xFFFFFFFEu, 1},  // decimal with sign; 16 bits kept
  };
  for (const auto &c : cases) {
    _dkSetup(o, c.setup);
    EXPECT_EQ(ULONG{d->hwndVendor}, c.hwnd) << c.setup;
    EXPECT_EQ(USHORT{d->usProgId}, c.id) << c.setup;
  }
  zimRelease(o);
}

// ---- In the shell ----

// The test process's window that WM_OBJECTDIED goes to.
class VndProgramInShell : public ::testing::Test {
 protected:
  void SetUp() override { makeWindow(); }
  // The window system starts afresh when the layer is reinitialised (tarvex.conf changed).
  void makeWindow() {
    // Run once by SetUp, and again by a test that changes the configuration, where new handles
    // replace the old ones and the window class is registered anew.
    hab_ = VwInitialize(0);
    hmq_ = VwCreateMsgQueue(hab_, 0);
    ASSERT_TRUE(VwRegisterClass(hab_, "Catcher", VwDefWindowProc, 0, 0));
    // The default window procedure is enough, because the tests take the messages straight from
    // the queue and never dispatch them.
    hwnd_ = VwCreateWindow(HWND_OBJECT, "Catcher", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_BOTTOM, 1, nullptr, nullptr);
    ASSERT_NE(hwnd_, 0u);
  }
  void TearDown() override {
    // The shell goes first, while the window it posts to still exists; then window, queue and
    // anchor go in the reverse order of their making.
    EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
    VwDestroyWindow(hwnd_);
    VwDestroyMsgQueue(hmq_);
    VwTerminate(hab_);
  }

  std::string log() {
    ULONG need = 0;
    VwTestQueryShellLog(nullptr, 0, &need);
    // The log can grow between the two calls, as the shell is still running, so there is room for
    // 4,096 bytes more than it asked for.
    std::string buf(need + 4096, '\0');
    VwTestQueryShellLog(buf.data(), static_cast<ULONG>(buf.size()), &need);
    return buf.c_str();
  }

  // Tries f at once and then every 10 milliseconds, for up to 15 seconds. The shell and the
  // programs are processes of their own, so their effects can only be waited for.
  template <typename F>
  bool eventually(F f) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!f()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The WM_OBJECTDIED messages that arrived so far, as their mp1 and mp2.
  std::vector<std::pair<ULONG, ULONG>> died() {
    QMSG q;
    // Reading removes the messages from the queue, so they are collected in died_ and each call
    // returns those of earlier calls too. Messages for other windows are dropped.
    while (VwPeekMsg(hab_, &q, NULLHANDLE, WM_OBJECTDIED, WM_OBJECTDIED, PM_REMOVE))
      if (q.hwnd == hwnd_) died_.push_back({ULONGFROMMP(q.mp1), ULONGFROMMP(q.mp2)});
    return died_;
  }

  std::string setup(const std::string &params, USHORT id, bool open = true) {
    // The first call only asks for the size, which includes the NUL that pop_back removes below.
    // The path is escaped because a semicolon in it would end the value.
    std::string prog(VwEscapeSetupValue(tvxtest::buildPath("tests/shprobe").c_str(), nullptr, 0), '\0');
    VwEscapeSetupValue(tvxtest::buildPath("tests/shprobe").c_str(), prog.data(), static_cast<ULONG>(prog.size()));
    prog.pop_back();
    // params goes in unescaped, so it must not contain a semicolon or a caret. With open false the
    // object is made but its program is not started.
    return "EXENAME=" + prog + ";VENDORHWND=" + std::to_string(hwnd_) + ";VENDORPROGID=" + std::to_string(id) +
           ";PARAMETERS=" + params + ";" + (open ? "OPEN=DEFAULT;" : "");
  }

  PID waitForPid(const std::string &tvxPath) {
    PID pid = 0;
    // A file that is missing or still empty reads as 0, so the loop goes on; after the time limit
    // the caller gets 0.
    eventually([&] {
      pid = static_cast<PID>(std::strtoul(root.read(tvxPath).c_str(), nullptr, 10));
      return pid != 0;
    });
    return pid;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  tvxtest::EmulatedRoot root;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND hwnd_ = 0;
  std::vector<std::pair<ULONG, ULONG>> died_;
};

TEST_F(VndProgramInShell, IsRegisteredByModuleAndShowsItsClassTitle) {
  EXPECT_EQ(VwCreateObject("VNDProgram", "x", "", "<DK_NOWHERE>", 1), 0u) << "not registered yet";
  ASSERT_TRUE(VwRegisterObjectClass("VNDProgram", "PKGRUN"));
  // The same call as above, which now succeeds, so the registration alone makes the difference.
  HOBJECT h = VwCreateObject("VNDProgram", "x", "", "<DK_NOWHERE>", 1);
  ASSERT_NE(h, 0u);
  char buf[1024];
  ULONG need = 0;
  ASSERT_EQ(VwTestQueryClassInfo("VNDProgram", buf, sizeof buf, &need), static_cast<APIRET>(NO_ERROR));
  std::string ci = buf;
  EXPECT_NE(ci.find("title=Vendor Program\n"), std::string::npos) << ci;
  EXPECT_NE(ci.find("templates=0\n"), std::string::npos) << ci;
  EXPECT_NE(ci.find("parent=DKProgram\n"), std::string::npos) << ci;
  EXPECT_NE(ci.find("style=0x00000010\n"), std::string::npos) << ci;
}

TEST_F(VndProgramInShell, AnEndedProgramPostsExactlyOneObjectDiedAndIsNotEndedAgain) {
  ASSERT_TRUE(VwRegisterObjectClass("VNDProgram", "PKGRUN"));
  HOBJECT h = VwCreateObject("VNDProgram", "Quick", setup("exit 3", 4711).c_str(), "<DK_NOWHERE>", 1);
  ASSERT_NE(h, 0u);
  // The wait must succeed before anything is counted; on failure the shell's log is printed to
  // show how far it got.
  ASSERT_TRUE(eventually([&] { return !died().empty(); })) << log();
  // Let the shell finish whatever it still does for that end, then look again.
  ASSERT_TRUE(eventually([&] { return log().find("end app") != std::string::npos; }));
  VwQueryObject("<DK_NOWHERE>");
  // Gives a second message, should one be posted by mistake, time to arrive before the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto msgs = died();
  ASSERT_EQ(msgs.size(), 1u);
  // The program id comes as mp1; the exit code 3 appears nowhere in the message.
  EXPECT_EQ(msgs[0].first, 4711u);
  EXPECT_EQ(msgs[0].second, 0u);
  EXPECT_TRUE(VwDestroyObject(h));
  std::string l = log();
  // The end of the program has set fEnded, so vndFree skips VwTerminateApp.
  EXPECT_EQ(l.find("terminate"), std::string::npos) << "a finished program is not ended again:\n" << l;
  EXPECT_EQ(died().size(), 1u);
}

TEST_F(VndProgramInShell, DestroyingEndsARunningProgramBeforeTheObjectGoes) {
  ASSERT_TRUE(VwRegisterObjectClass("VNDProgram", "PKGRUN"));
  HOBJECT h = VwCreateObject("VNDProgram", "Long", setup("wait C:\\pid.txt", 12).c_str(), "<DK_NOWHERE>", 1);
  ASSERT_NE(h, 0u);
  // The program writes its process id to the file, so a value here proves that it is running
  // before the object is destroyed.
  PID pid = waitForPid("C:\\pid.txt");
  ASSERT_NE(pid, 0u);
  EXPECT_TRUE(VwDestroyObject(h));
  // Signal 0 sends nothing and only asks whether the process exists; a result other than 0 means
  // that it has gone.
  ASSERT_TRUE(eventually([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; })) << "the program was ended";
  std::string l = log();
  size_t term = l.find("terminate app");
  size_t gone = l.find("destroy 0x");
  ASSERT_NE(term, std::string::npos) << l;
  ASSERT_NE(gone, std::string::npos) << l;
  // Log lines stand in the order they were written, so the smaller position is the earlier event.
  EXPECT_LT(term, gone) << "the program is ended before the parent's dkFree";
  ASSERT_TRUE(eventually([&] { return log().find("end app") != std::string::npos; }));
  VwQueryObject("<DK_NOWHERE>");
  EXPECT_TRUE(died().empty()) << "the object had gone when its program ended";
}

TEST_F(VndProgramInShell, ASetupWithoutTheIdKeepsTheWindowAndIdItHad) {
  ASSERT_TRUE(VwRegisterObjectClass("VNDProgram", "PKGRUN"));
  // Created without opening, so that the setup below reaches the object before its program starts.
  HOBJECT h = VwCreateObject("VNDProgram", "Later", setup("exit 0", 21, false).c_str(), "<DK_NOWHERE>", 1);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(VwSetObjectData(h, "VENDORHWND=12345;"));
  EXPECT_TRUE(VwOpenObject(h, 0, 0));
  // Had the setup taken 12345 as the window, nothing would reach hwnd_ and this wait would run
  // out.
  ASSERT_TRUE(eventually([&] { return !died().empty(); })) << log();
  EXPECT_EQ(died()[0].first, 21u);
}

// A program file that does not exist still leaves a valid object. Destroying it must log no
// terminated program, and no message may arrive, since no program ever ended.
TEST_F(VndProgramInShell, AFailedOpenIsDestroyedWithoutEndingAnything) {
  ASSERT_TRUE(VwRegisterObjectClass("VNDProgram", "PKGRUN"));
  std::string s = "EXENAME=C:\\NONE\\MISSING.EXE;VENDORHWND=" + std::to_string(hwnd_) + ";VENDORPROGID=3;OPEN=DEFAULT;";
  HOBJECT h = VwCreateObject("VNDProgram", "Missing", s.c_str(), "<DK_NOWHERE>", 1);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(VwDestroyObject(h));
  EXPECT_EQ(log().find("terminate app"), std::string::npos);
  EXPECT_TRUE(died().empty());
}

TEST_F(VndProgramInShell, TracesOpenAndDeleteWhenTheTraceLevelIsSet) {
  root.conf("shell.trace = 1");
  // The changed configuration starts the window system afresh, so the window made by SetUp can no
  // longer be used.
  makeWindow();
  ASSERT_TRUE(VwRegisterObjectClass("VNDProgram", "PKGRUN"));
  HOBJECT h = VwCreateObject("VNDProgram", "T", setup("exit 0", 1).c_str(), "<DK_NOWHERE>", 1);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(eventually([&] { return !died().empty(); }));
  EXPECT_TRUE(VwDestroyObject(h));
  std::string l = log();
  // The line number between this part and the next is left out of the comparison, so edits to the
  // source do not break the test.
  EXPECT_NE(l.find("\"vndprogram.cpp\": "), std::string::npos) << l;
  EXPECT_NE(l.find(":\tIn VNDProgram:VndProgram_dkOpen \n"), std::string::npos) << l;
  // This line is written by vndFree, so the object has to be destroyed before the log is read.
  EXPECT_NE(l.find(":\tIn VNDProgram:VndProgram_dkDelete \n"), std::string::npos) << l;
}

}  // namespace
