// Every dialog of the tree looks right to its user: each dialog template of every resource
// source (every .rc file below the source directory, so a new program's dialogs are
// checked as soon as it has them) is loaded as its program loads it, with the menu of the
// same id loaded into it as a dialog-based program does, and checked with
// tvxtest::layoutFaults: controls inside the client area, no overlaps, texts that fit. So
// are the platform's own message boxes. Planted templates show that each fault is found.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"
#include "tvxbytes.hpp"
#include "tvxtest.hpp"
#include "tvxtest_layout.hpp"

namespace fs = std::filesystem;

namespace {

// The resources of one source, registered as the test program's own (module 0) while its
// dialogs are checked, so that dialogs, menus and bitmaps load as in the program.
TXRESENTRY g_table[4096];

struct Resource {
  USHORT type = 0, id = 0;
  std::string bytes;
};

// The records of a binary resource file: {0xFF, type, 0xFF, id, flags, size, data}.
std::vector<Resource> readRes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string b = ss.str();
  const auto *p = reinterpret_cast<const uint8_t *>(b.data());
  std::vector<Resource> out;
  for (size_t at = 0; at + 12 <= b.size();) {
    size_t n = tvx::le32(p + at + 8);
    if (at + 12 + n > b.size()) break;
    out.push_back({tvx::le16(p + at + 1), tvx::le16(p + at + 4), b.substr(at + 12, n)});
    at += 12 + n;
  }
  return out;
}

// Compiles a resource source with tvxrc; the binary resources, or what tvxrc said in *error.
bool compile(const std::string &rc, const std::vector<std::string> &includes, const std::string &work,
             std::vector<Resource> &out, std::string *error) {
  std::string cmd = "'" + tvxtest::buildPath("bin/tvxrc") + "'";
  for (const std::string &dir : includes) cmd += " -I '" + dir + "'";
  cmd += " -o '" + work + "/res.cpp' -r '" + work + "/res.res' '" + rc + "' 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  std::string said;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) said.append(buf, n);
  if (pclose(p) != 0) {
    *error = said;
    return false;
  }
  out = readRes(work + "/res.res");
  return true;
}

// Window classes a template names that nobody registered (a client's own classes) get a
// plain window procedure, so that the dialog can be made.
void registerNamedClasses(HAB hab, const std::string &tpl) {
  const auto *pb = reinterpret_cast<const uint8_t *>(tpl.data());
  size_t first = tvx::le16(pb + 6);
  for (size_t off = first; off + 30 <= tpl.size(); off += 30) {
    size_t cch = tvx::le16(pb + off + 4), at = tvx::le16(pb + off + 6);
    if (cch == 0 || at + cch > tpl.size()) continue;
    std::string name(tpl.data() + at, cch);
    CLASSINFO ci{};
    if (!VwQueryClassInfo(hab, name.c_str(), &ci)) VwRegisterClass(hab, name.c_str(), VwDefWindowProc, 0, 0);
  }
}

std::string titleOf(HWND dlg) {
  char t[128] = {};
  VwQueryWindowText(dlg, sizeof t, t);
  return t;
}

// A drop-down list must drop inside the client area too.
void comboFaults(HWND dlg, std::vector<std::string> &out) {
  SWP f{};
  VwQueryWindowPos(dlg, &f);
  RECTL client{0, 0, f.cx, f.cy};
  VwCalcFrameRect(dlg, &client, TRUE);
  HENUM e = VwBeginEnumWindows(dlg);
  while (HWND c = VwGetNextWindow(e)) {
    char cls[16] = {};
    VwQueryClassName(c, sizeof cls, cls);
    if (std::string(cls) != WC_COMBOBOX) continue;
    VwSendMsg(c, CBM_SHOWLIST, MPFROMLONG(TRUE), nullptr);
    SWP s{};
    VwQueryWindowPos(c, &s);
    if (s.x < client.xLeft || s.y < client.yBottom || s.x + s.cx > client.xRight || s.y + s.cy > client.yTop)
      out.push_back("id " + std::to_string(VwQueryWindowUShort(c, QWS_ID)) +
                    ": its list drops outside the client area");
    VwSendMsg(c, CBM_SHOWLIST, MPFROMLONG(FALSE), nullptr);
  }
  VwEndEnumWindows(e);
}

class DialogLayout : public ::testing::Test {
 protected:
  DialogLayout() : root("screen.width = 1024\nscreen.height = 768\n") {}
  void SetUp() override {
    hab = VwInitialize(0);
    hmq = VwCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
  }
  void TearDown() override {
    if (hmq) VwDestroyMsgQueue(hmq);
    VwTerminate(hab);
  }

  // The faults of every dialog of a resource source, each line led by the dialog's id and
  // title; *dialogs counts the dialogs checked.
  std::vector<std::string> sourceFaults(const std::string &rc, const std::vector<std::string> &includes,
                                        int *dialogs = nullptr) {
    std::vector<Resource> res;
    std::string error;
    if (!compile(rc, includes, root.host("C:"), res, &error)) return {"tvxrc failed: " + error};
    if (res.size() > std::size(g_table)) return {"too many resources"};
    std::map<USHORT, bool> menus;
    for (size_t i = 0; i < res.size(); ++i) {
      g_table[i] = TXRESENTRY{res[i].type, res[i].id, static_cast<ULONG>(res[i].bytes.size()), res[i].bytes.data()};
      if (res[i].type == RT_MENU) menus[res[i].id] = true;
    }
    TxRegisterResources(g_table, static_cast<ULONG>(res.size()));
    std::vector<std::string> out;
    int count = 0;
    for (const Resource &r : res) {
      if (r.type != RT_DIALOG) continue;
      ++count;
      registerNamedClasses(hab, r.bytes);
      std::string lead = "dialog " + std::to_string(r.id);
      HWND dlg = VwLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, 0, r.id, nullptr);
      if (!dlg) {
        out.push_back(lead + ": cannot be loaded");
        continue;
      }
      if (menus.count(r.id)) VwLoadMenu(dlg, 0, r.id);
      lead += " \"" + titleOf(dlg) + "\": ";
      std::vector<std::string> faults = tvxtest::layoutFaults(0, dlg);
      comboFaults(dlg, faults);
      for (const std::string &f : faults) out.push_back(lead + f);
      VwDestroyWindow(dlg);
    }
    TxDeregisterResources(g_table);
    if (dialogs) *dialogs = count;
    return out;
  }

  // The faults of the dialogs of a resource source given as text.
  std::vector<std::string> plantedFaults(const std::string &text) {
    root.write("C:\\PLANTED.RC", text);
    return sourceFaults(root.host("C:\\PLANTED.RC"), {});
  }

  tvxtest::EmulatedRoot root;
  HAB hab = 0;
  HMQ hmq = 0;
};

// The resource sources of the tree (build trees and hidden directories aside) with the
// include directories the build compiles them with.
std::map<std::string, std::vector<std::string>> treeSources() {
  std::map<std::string, std::vector<std::string>> out;
  const fs::path top = TVX_SOURCE_DIR;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name[0] == '.' || (it.depth() == 0 && name.rfind("build", 0) == 0))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && it->path().extension() == ".rc") out[fs::canonical(it->path()).string()];
  }
  std::ifstream manifest(TVX_RESOURCE_SOURCES);
  std::string line;
  while (std::getline(manifest, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    auto found = out.find(fs::canonical(line.substr(0, tab)).string());
    if (found == out.end()) continue;
    std::stringstream dirs(line.substr(tab + 1));
    std::string dir;
    while (std::getline(dirs, dir, ';'))
      if (!dir.empty()) found->second.push_back(dir);
  }
  return out;
}

// The mnemonics of a menu template that two items of one menu (the bar or a pull-down) share:
// "menu 500: S in \"Paper ~Size\", \"~Save Options\"". Pull-downs are named by their item's id.
void sharedMnemonics(const std::string &tpl, size_t at, ULONG menuId, std::vector<std::string> &out) {
  const auto *p = reinterpret_cast<const uint8_t *>(tpl.data());
  if (at + 10 > tpl.size()) return;
  size_t end = std::min(tpl.size(), at + tvx::le16(p + at));
  size_t off = at + tvx::le16(p + at + 6);
  std::map<char, std::vector<std::string>> byKey;
  for (USHORT n = tvx::le16(p + at + 8); n > 0 && off + 6 <= end; --n) {
    USHORT style = tvx::le16(p + off), id = tvx::le16(p + off + 4);
    off += 6;
    std::string text;
    if (!(style & MIS_SEPARATOR)) {
      text = std::string(tpl.data() + off, strnlen(tpl.data() + off, end - off));
      off += text.size() + 1;
    }
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '~') continue;
      if (text[i + 1] != '~') {
        byKey[static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])))].push_back(text);
        break;
      }
      ++i;
    }
    if (style & MIS_SUBMENU) {
      sharedMnemonics(tpl, off, id, out);
      off += tvx::le16(p + off);
    }
  }
  for (const auto &[key, texts] : byKey) {
    if (texts.size() < 2) continue;
    std::string line = "menu " + std::to_string(menuId) + ": " + key + " in";
    for (const std::string &t : texts) line += " \"" + t + "\"";
    out.push_back(line);
  }
}

std::string joined(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += l + "\n";
  return s;
}

TEST_F(DialogLayout, EveryDialogOfEveryResourceSourceLooksRight) {
  const auto sources = treeSources();
  std::map<std::string, int> dialogs;
  std::vector<std::string> faults;
  for (const auto &[rc, includes] : sources) {
    const std::string rel = fs::relative(rc, fs::canonical(TVX_SOURCE_DIR)).string();
    for (const std::string &f : sourceFaults(rc, includes, &dialogs[rel])) faults.push_back(rel + ": " + f);
  }
  EXPECT_TRUE(faults.empty()) << joined(faults);
  // The walk reaches the programs' and the libraries' dialogs (not an empty tree).
  for (const char *rel :
       {"earth/src/app/terrion.rc", "planet/src/globe.rc", "browser/src/dovur.rc", "capture/fotolux2/src/fotolux2.rc",
        "guibase/tests/zfprog.rc", "guibase/tests/zffile.rc", "platform/window/controls/tests/sample.rc"})
    EXPECT_GT(dialogs[rel], 0) << rel;
}

// Within each menu of every program (the menu bar, each pull-down) no two items share a
// mnemonic, save the menus whose items the program's design gives with their mnemonics.
TEST_F(DialogLayout, MenuMnemonicsAreUniqueInEachMenu) {
  const std::set<std::string> given = {
      "earth/src/app/terrion.rc: menu 100: T in \"Make desk~top\" \"Set refresh ~time\""};
  std::vector<std::string> faults;
  int menus = 0;
  for (const auto &[rc, includes] : treeSources()) {
    const std::string rel = fs::relative(rc, fs::canonical(TVX_SOURCE_DIR)).string();
    std::vector<Resource> res;
    std::string error;
    ASSERT_TRUE(compile(rc, includes, root.host("C:"), res, &error)) << rel << ": " << error;
    for (const Resource &r : res) {
      if (r.type != RT_MENU) continue;
      ++menus;
      std::vector<std::string> shared;
      sharedMnemonics(r.bytes, 0, r.id, shared);
      for (const std::string &f : shared)
        if (!given.count(rel + ": " + f)) faults.push_back(rel + ": " + f);
    }
  }
  EXPECT_TRUE(faults.empty()) << joined(faults);
  EXPECT_GE(menus, 6);
  std::vector<std::string> planted;
  sharedMnemonics(
      std::string("\x2D\0\0\0\0\0\x0A\0\x02\0\x01\0\0\0\x01\0~Defaults\0\x01\0\0\0\x02\0PSEG ~dither\0", 45), 0, 500,
      planted);
  ASSERT_EQ(planted.size(), 1u);
  EXPECT_EQ(planted[0], "menu 500: D in \"~Defaults\" \"PSEG ~dither\"");
}

// Each fault is found, and only where it is: a control under the title bar or the menu
// bar, outside the border, two controls on each other, a control across a group box's
// caption, a cut label, a wrapped text without the height for its lines, a cut button label.
TEST_F(DialogLayout, PlantedFaultsAreFound) {
  struct Case {
    const char *controls;  // items of a dialog "Planted" 0 0 120 60
    const char *fault;     // expected in the one fault line, "" for none
  } cases[] = {
      {"PUSHBUTTON \"OK\" 1 4 4 40 14", ""},
      {"PUSHBUTTON \"OK\" 1 4 40 40 14", "id 1 \"OK\" (8,80)-(88,108) reaches above the client area (3,3)-(237,97)"},
      {"PUSHBUTTON \"OK\" 1 0 4 40 14", "lies outside the client area"},
      {"LTEXT \"Left\" 2 4 20 40 9  LTEXT \"Right\" 3 30 24 40 9",
       "id 3 \"Right\" (60,48)-(140,66) overlaps id 2 \"Left\" (8,40)-(88,58)"},
      {"GROUPBOX \"Group\" 4 4 4 100 40  AUTOCHECKBOX \"Check\" 5 10 10 60 10", ""},
      {"GROUPBOX \"Group\" 4 4 4 100 30  AUTOCHECKBOX \"Check\" 5 10 24 60 10",
       "id 5 \"Check\" (20,48)-(140,68) lies on the caption or lines of group box id 4 \"Group\""},
      {"GROUPBOX \"Group\" 4 4 4 50 30  AUTOCHECKBOX \"Check\" 5 40 10 60 10", "overlaps"},
      {"LTEXT \"Number of triangles:\" 6 4 4 40 9",
       "id 6 \"Number of triangles:\": text needs 68 x 34 pels, its room is 80 x 18 (2 lines)"},
      {"LTEXT \"Number of triangles:\" 6 4 4 60 9 STYLE NOT DT_WORDBREAK",
       "text needs 131 x 17 pels, its room is 120 x 18"},
      {"LTEXT \"Number\" 6 4 4 40 8", "text needs"},
      {"LTEXT \"Number of triangles and more of them\" 6 4 4 70 9", "(2 lines)"},
      {"LTEXT \"Number of triangles and more of them\" 6 4 4 70 17", ""},
      {"AUTOCHECKBOX \"Rotate the globe.\" 7 4 4 60 10", "its room is 102 x 20"},
      {"PUSHBUTTON \"Halt Macro\" 8 4 4 30 14", "text needs"},
      {"GROUPBOX \"Approximate Memory Requirements\" 9 4 4 80 20", "text needs"},
      {"ENTRYFIELD \"\" 10 4 4 40 8", "its room is 80 x 14"},
      {"ENTRYFIELD \"\" 10 4 4 40 10", ""},
  };
  for (const Case &c : cases) {
    auto faults = plantedFaults(std::string("DIALOG 1 \"Planted\" 0 0 120 60 {\n  ") + c.controls + "\n}\n");
    if (!*c.fault) {
      EXPECT_TRUE(faults.empty()) << c.controls << "\n" << joined(faults);
      continue;
    }
    ASSERT_EQ(faults.size(), 1u) << c.controls << "\n" << joined(faults);
    EXPECT_NE(faults[0].find(c.fault), std::string::npos) << c.controls << "\n" << faults[0];
  }
}

// To the pel, which a template's dialog units (2 pels) cannot place: boxes that only touch
// do not overlap, a group box's caption may take all its room and no pel more, and a
// control may reach the edges of a group box's area below the caption and no further.
TEST_F(DialogLayout, FaultsAreFoundToThePel) {
  struct Control {
    ULONG kind;  // SS_FGNDRECT (no text), SS_GROUPBOX
    const char *text;
    LONG x, y, cx, cy;
  };
  struct Case {
    std::vector<Control> controls;
    const char *fault;  // expected in the one fault line, "" for none
  } cases[] = {
      // Side by side, then one above the other.
      {{{SS_FGNDRECT, "", 10, 10, 50, 20}, {SS_FGNDRECT, "", 60, 10, 50, 20}}, ""},
      {{{SS_FGNDRECT, "", 10, 10, 50, 20}, {SS_FGNDRECT, "", 59, 10, 50, 20}},
       "(10,10)-(60,30) overlaps id 3 \"#5\" (59,10)-(109,30)"},
      {{{SS_FGNDRECT, "", 10, 10, 50, 20}, {SS_FGNDRECT, "", 10, 30, 50, 20}}, ""},
      {{{SS_FGNDRECT, "", 10, 10, 50, 20}, {SS_FGNDRECT, "", 10, 29, 50, 20}}, "overlaps"},
      // The caption is 131 pels wide; it stands from 8 pels in to 6 before the end.
      {{{SS_GROUPBOX, "Number of triangles:", 10, 10, 145, 60}}, ""},
      {{{SS_GROUPBOX, "Number of triangles:", 10, 10, 144, 60}}, "text needs 131 x 17 pels, its room is 130 x 60"},
      {{{SS_GROUPBOX, "Number of triangles:", 10, 10, 135, 60}}, "its room is 121 x 60"},
      // A group box (10,10)-(210,110): below its caption line (17 pels), inside its lines (2).
      {{{SS_GROUPBOX, "Group", 10, 10, 200, 100}, {SS_FGNDRECT, "", 12, 12, 196, 81}}, ""},
      {{{SS_GROUPBOX, "Group", 10, 10, 200, 100}, {SS_FGNDRECT, "", 20, 20, 50, 74}},
       "id 3 \"#5\" (20,20)-(70,94) lies on the caption or lines of group box id 2 \"Group\""},
      {{{SS_GROUPBOX, "Group", 10, 10, 200, 100}, {SS_FGNDRECT, "", 11, 20, 50, 50}}, "lies on the caption or lines"},
      {{{SS_GROUPBOX, "Group", 10, 10, 200, 100}, {SS_FGNDRECT, "", 20, 11, 50, 50}}, "lies on the caption or lines"},
      {{{SS_GROUPBOX, "Group", 10, 10, 200, 100}, {SS_FGNDRECT, "", 159, 20, 50, 50}}, "lies on the caption or lines"},
      // Without a caption the top line takes half a line's height and 3 pels.
      {{{SS_GROUPBOX, "", 10, 10, 200, 100}, {SS_FGNDRECT, "", 20, 20, 50, 79}}, ""},
      {{{SS_GROUPBOX, "", 10, 10, 200, 100}, {SS_FGNDRECT, "", 20, 20, 50, 80}}, "lies on the caption or lines"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("row " + std::to_string(&c - cases));
    std::vector<tvxtest::ListedWindow> windows(1);
    windows[0].hwnd = 1;
    windows[0].cls = WC_FRAME;
    windows[0].cx = 400;
    windows[0].cy = 300;
    windows[0].style = WS_VISIBLE;
    for (const Control &k : c.controls) {
      tvxtest::ListedWindow w;
      w.hwnd = static_cast<HWND>(windows.size() + 1);
      w.id = static_cast<ULONG>(w.hwnd);
      w.parent = 1;
      w.cls = WC_STATIC;
      w.text = k.text;
      w.style = WS_VISIBLE | k.kind;
      w.x = k.x;
      w.y = k.y;
      w.cx = k.cx;
      w.cy = k.cy;
      windows.push_back(w);
    }
    const auto faults = tvxtest::layoutFaults(windows, 1);
    if (!*c.fault) {
      EXPECT_TRUE(faults.empty()) << joined(faults);
      continue;
    }
    ASSERT_EQ(faults.size(), 1u) << joined(faults);
    EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
  }
}

// A menu bar loaded into a dialog (the same id) counts as the frame's: a control may not
// reach into it, and a drop-down list may not drop out of the frame.
TEST_F(DialogLayout, PlantedFaultsUnderAMenuBarAndBelowAFrameAreFound) {
  const char *menu = "MENU 1 { SUBMENU \"~File\" 10 { ITEM \"E~xit\" 11 } }\n";
  EXPECT_TRUE(
      plantedFaults(std::string(menu) + "DIALOG 1 \"Planted\" 0 0 120 60 { LTEXT \"Top\" 2 4 38 40 9 }\n").empty());
  auto faults = plantedFaults(std::string(menu) + "DIALOG 1 \"Planted\" 0 0 120 60 { LTEXT \"Top\" 2 4 42 40 9 }\n");
  ASSERT_EQ(faults.size(), 1u) << joined(faults);
  EXPECT_NE(faults[0].find("reaches above the client area (3,3)-(237,97)"), std::string::npos) << faults[0];
  faults = plantedFaults("DIALOG 1 \"Planted\" 0 0 120 60 { COMBOBOX \"\" 2 4 0 80 40 }\n");
  ASSERT_EQ(faults.size(), 1u) << joined(faults);
  EXPECT_NE(faults[0].find("id 2: its list drops outside the client area"), std::string::npos) << faults[0];
}

// The platform's message boxes, of every icon and button set and of short, long and
// several-line texts.
TEST_F(DialogLayout, MessageBoxesLookRight) {
  VwTestSetMessageBoxWait(0, TRUE);
  struct Box {
    ULONG style;
    const char *text;
  } boxes[] = {
      {MB_OK, "Text"},
      {MB_OKCANCEL | MB_ICONEXCLAMATION, "At least one output format should be selected before grabbing an image!"},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
       "Terrion needs to know your timezone before it can display sunlight.\n\nWould you like to set it now?"},
      {MB_ABORTRETRYIGNORE | MB_ICONHAND, "Drive A: is not ready."},
      {MB_YESNOCANCEL | MB_ICONASTERISK | MB_HELP, "A"},
      {MB_RETRYCANCEL | MB_ICONEXCLAMATION,
       "'x' is not a valid time offset.\n\nPlease try another: it can be as simple as '-7' for seven hours west of "
       "Greenwich.  (Or select Cancel if you do not want to change the time zone.)"},
      {MB_OK, "Averyveryverylongwordwithoutanyblankinitthatcannotbebrokenanywhereatall"},
  };
  for (const Box &b : boxes) {
    std::vector<std::string> faults;
    std::thread driver([&] {
      HWND box = 0;
      for (int i = 0; i < 500 && !box; ++i) {
        if (VwTestFindWindow(0, WC_FRAME, "Box", &box) != NO_ERROR || !VwIsWindowVisible(box)) {
          box = 0;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      if (!box) return;
      VwTestWaitIdle(0, 5000);
      faults = tvxtest::layoutFaults(0, box);
      VwTestAnswerMessageBox(0, MBID_CANCEL);
    });
    VwMessageBox(HWND_DESKTOP, HWND_DESKTOP, b.text, "Box", 1, b.style | MB_MOVEABLE);
    driver.join();
    EXPECT_TRUE(faults.empty()) << b.text << "\n" << joined(faults);
  }
  VwTestSetMessageBoxWait(0, FALSE);
}

}  // namespace
