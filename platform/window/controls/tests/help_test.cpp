// The help manager stand-in: instances from help tables in resources or in the program,
// libraries that must exist, association with frames and the dialogs they own, help
// requests resolved through the tables to panels, errors scripted from tarvex.conf, and
// the request log.
#include <cstring>
#include <sstream>

#include "ctltest.hpp"

using namespace ctltest;

namespace {

std::vector<std::string> helpLog() {
  ULONG need = 0;
  VwTestQueryHelpLog(nullptr, 0, &need);
  std::string buf(need, '\0');
  EXPECT_EQ(VwTestQueryHelpLog(buf.data(), need, &need), NO_ERROR);
  std::vector<std::string> out;
  std::istringstream in(buf.c_str());
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// The log's lines with the instance handles blanked out.
std::vector<std::string> requests() {
  std::vector<std::string> out;
  for (auto l : helpLog()) {
    for (const char *key : {"help=", "to=", "window="}) {
      size_t p = l.find(key);
      if (p == std::string::npos) continue;
      size_t e = l.find(' ', p);
      l.replace(p + std::strlen(key), (e == std::string::npos ? l.size() : e) - p - std::strlen(key), "*");
    }
    out.push_back(l);
  }
  return out;
}

class Help : public CtlTest {
 protected:
  explicit Help(const std::string &conf = "") : CtlTest(conf) {}
  void SetUp() override {
    CtlTest::SetUp();
    root.write("C:\\SAMPLE.HLP", "help library");
  }
  HELPINIT init(const char *library = "SAMPLE.HLP") {
    HELPINIT hi{};
    hi.cb = sizeof hi;
    hi.phtHelpTable = HELPTABLE_RESOURCE(5000);
    hi.pszHelpWindowTitle = const_cast<PSZ>("Sample Help");
    hi.pszHelpLibraryName = const_cast<PSZ>(library);
    return hi;
  }
};

TEST_F(Help, InstanceFromATableResourceNeedsItsLibrary) {
  HELPINIT hi = init();
  HWND h = VwCreateHelpInstance(hab, &hi);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(hi.ulReturnCode, 0u);
  HELPINIT missing = init("NOTHERE.HLP");
  EXPECT_EQ(VwCreateHelpInstance(hab, &missing), 0u);
  EXPECT_EQ(missing.ulReturnCode, static_cast<ULONG>(HMERR_OPEN_LIB_FILE));
  HELPINIT noTable = init();
  noTable.phtHelpTable = HELPTABLE_RESOURCE(4711);
  EXPECT_EQ(VwCreateHelpInstance(hab, &noTable), 0u);
  EXPECT_EQ(noTable.ulReturnCode, static_cast<ULONG>(HMERR_HELPTABLE_UNDEFINE));
  EXPECT_EQ(requests(),
            (std::vector<std::string>{"create title=\"Sample Help\" library=\"SAMPLE.HLP\" rc=0x0 help=*",
                                      "create title=\"Sample Help\" library=\"NOTHERE.HLP\" rc=0x2003 help=*",
                                      "create title=\"Sample Help\" library=\"SAMPLE.HLP\" rc=0x1009 help=*"}));
  EXPECT_TRUE(VwDestroyHelpInstance(h));
  EXPECT_FALSE(VwDestroyHelpInstance(h));
}

class HelpOnPath : public Help {
 protected:
  HelpOnPath() : Help("env.HELP = C:\\NOPE;C:\\BOOKS\\\n") {}
};

TEST_F(HelpOnPath, LibrariesAreFoundAlongTheHelpPath) {
  root.write("C:\\BOOKS\\GUIDE.HLP", "x");
  HELPINIT hi = init("GUIDE.HLP");
  EXPECT_NE(VwCreateHelpInstance(hab, &hi), 0u);
  HELPINIT two = init("GUIDE.HLP SAMPLE.HLP");
  EXPECT_NE(VwCreateHelpInstance(hab, &two), 0u);
  HELPINIT bad = init("GUIDE.HLP OTHER.HLP");
  EXPECT_EQ(VwCreateHelpInstance(hab, &bad), 0u);
}

TEST_F(Help, HelpRequestsGoThroughTheTableToThePanelOfTheFocusControl) {
  HWND client = 0;
  HWND frame = sampleFrame(FCF_TITLEBAR | FCF_SYSMENU, &client);
  HELPINIT hi = init();
  HWND h = VwCreateHelpInstance(hab, &hi);
  ASSERT_TRUE(VwAssociateHelpInstance(h, client));
  EXPECT_EQ(VwQueryHelpInstance(client), h);
  EXPECT_EQ(VwQueryHelpInstance(frame), h);
  // The options dialog is owned by the client: its help comes from the same instance.
  HWND dlg = VwLoadDlg(HWND_DESKTOP, client, dialogProc, 0, ID_DLG, nullptr);
  ASSERT_NE(dlg, 0u);
  EXPECT_EQ(VwQueryHelpInstance(dlg), h);
  VwSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
  pump();
  struct Case {
    ULONG focus;
    const char *panel;
  } cases[] = {{ID_ROTATE, "211"}, {ID_NAME, "210"}, {ID_DEPTH, "212"}, {ID_LIST, "200"}};
  for (const auto &c : cases) {
    VwSetFocus(HWND_DESKTOP, VwWindowFromID(dlg, c.focus));
    pump();
    VwTestAdvanceClock(0, 1000);
    // The help button does not take the focus from the control asked about.
    VwSendMsg(VwWindowFromID(dlg, ID_HELPBTN), BM_CLICK, nullptr, nullptr);
    pump();
    auto r = requests();
    ASSERT_FALSE(r.empty()) << c.focus;
    EXPECT_EQ(r.back(), std::string("display help=* panel=") + c.panel + " library=\"SAMPLE.HLP\"") << c.focus;
  }
  // The help key does the same.
  VwSetFocus(HWND_DESKTOP, VwWindowFromID(dlg, ID_ROTATE));
  press(VK_F1);
  EXPECT_EQ(requests().back(), "display help=* panel=211 library=\"SAMPLE.HLP\"");
  // The help window shows which panel was asked for, without taking the activation.
  HWND shown = 0;
  EXPECT_EQ(VwTestFindWindow(0, WC_FRAME, "Sample Help", &shown), NO_ERROR);
  EXPECT_TRUE(VwIsWindowVisible(shown));
  EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), dlg);
  // A frame the table does not know passes the help key on to its client.
  VwSetActiveWindow(HWND_DESKTOP, frame);
  journal().take();
  press(VK_F1);
  EXPECT_EQ(with(journal().take(), "client HELP"), (std::vector<std::string>{"client HELP 0 accel"}));
}

TEST_F(Help, ProgramTablesAndDirectRequests) {
  // A table held in the program: one entry for window 200 with a subtable.
  static USHORT sub[] = {2, ID_NAME, 201, ID_DEPTH, 201, ID_ROTATE, 203, 0};
  static HELPTABLE table[] = {{ID_DLG, sub, 2}, {0, nullptr, 0}};
  HELPINIT hi = init();
  hi.phtHelpTable = table;
  HWND h = VwCreateHelpInstance(hab, &hi);
  ASSERT_NE(h, 0u);
  HWND dlg = VwLoadDlg(HWND_DESKTOP, HWND_DESKTOP, dialogProc, 0, ID_DLG, nullptr);
  VwAssociateHelpInstance(h, dlg);
  VwSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
  VwSetFocus(HWND_DESKTOP, VwWindowFromID(dlg, ID_DEPTH));
  pump();
  size_t before = requests().size();
  press(VK_F1);
  VwSetFocus(HWND_DESKTOP, VwWindowFromID(dlg, DID_OK));
  press(VK_F1);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(h, HM_DISPLAY_HELP, MPFROMLONG(256), MPFROMLONG(HM_RESOURCEID))), 0);
  EXPECT_EQ(LONGFROMMR(VwSendMsg(h, HM_HELP_CONTENTS, nullptr, nullptr)), 0);
  auto r = requests();
  r.erase(r.begin(), r.begin() + static_cast<long>(before));
  EXPECT_EQ(r, (std::vector<std::string>{"display help=* panel=201 library=\"SAMPLE.HLP\"",
                                         "display help=* panel=2 library=\"SAMPLE.HLP\"",
                                         "display help=* panel=256 library=\"SAMPLE.HLP\"", "contents help=*"}));
  // Without the association nothing asks this instance.
  VwAssociateHelpInstance(0, dlg);
  EXPECT_EQ(VwQueryHelpInstance(dlg), 0u);
  VwDestroyHelpInstance(h);
}

class HelpFailing : public Help {
 protected:
  HelpFailing() : Help("help.error = 0x2007\nhelp.returncode = 0\n") {}
};

TEST_F(HelpFailing, ScriptedErrorsReachTheAssociatedWindow) {
  HWND client = 0;
  sampleFrame(FCF_TITLEBAR, &client);
  HELPINIT hi = init();
  HWND h = VwCreateHelpInstance(hab, &hi);
  ASSERT_NE(h, 0u);
  VwAssociateHelpInstance(h, client);
  journal().take();
  EXPECT_EQ(LONGFROMMR(VwSendMsg(h, HM_DISPLAY_HELP, MPFROMLONG(903), MPFROMLONG(HM_RESOURCEID))), HMERR_NO_MEMORY);
  pump();
  EXPECT_EQ(with(journal().take(), "client HM_ERROR"), (std::vector<std::string>{"client HM_ERROR 0x2007"}));
  EXPECT_EQ(requests().back(), "error help=* code=0x2007 to=*");
  // The program goes on without help: destroying the instance ends the association.
  VwDestroyHelpInstance(h);
  EXPECT_EQ(VwQueryHelpInstance(client), 0u);
}

class HelpRefused : public Help {
 protected:
  HelpRefused() : Help("help.create = fail\n") {}
};

TEST_F(HelpRefused, CreationCanBeMadeToFail) {
  HELPINIT hi = init();
  EXPECT_EQ(VwCreateHelpInstance(hab, &hi), 0u);
  EXPECT_NE(hi.ulReturnCode, 0u);
}

class HelpWithReturnCode : public Help {
 protected:
  HelpWithReturnCode() : Help("help.returncode = 7\n") {}
};

TEST_F(HelpWithReturnCode, AnInstanceCanReportAReturnCode) {
  HELPINIT hi = init();
  HWND h = VwCreateHelpInstance(hab, &hi);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(hi.ulReturnCode, 7u);
}

}  // namespace

namespace {

TEST_F(Help, ClosingTheHelpWindowHidesItAndEndsNothingElse) {
  HELPINIT hi = init();
  HWND h = VwCreateHelpInstance(hab, &hi);
  ASSERT_NE(h, 0u);
  VwSendMsg(h, HM_HELP_CONTENTS, nullptr, nullptr);
  HWND shown = 0;
  ASSERT_EQ(VwTestFindWindow(0, WC_FRAME, "Sample Help", &shown), NO_ERROR);
  VwSendMsg(shown, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  pump();
  EXPECT_FALSE(VwIsWindowVisible(shown));
  QMSG q{};
  EXPECT_FALSE(VwPeekMsg(hab, &q, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));  // the program goes on
  VwSendMsg(h, HM_DISPLAY_HELP, MPFROMLONG(1), MPFROMLONG(HM_RESOURCEID));
  EXPECT_TRUE(VwIsWindowVisible(shown));  // shown again by the next request
}

}  // namespace
