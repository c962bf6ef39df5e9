// The dialogs and the help window in the running browser: histories of the open and command
// dialogs, the language of a typed and of a listed name, colours and fonts written to the user
// profile and read back, and the help window's first line kept within its 29 lines.
#include <functional>
#include <string>

#include "gui.hpp"
#include "tvxtest_layout.hpp"

namespace dovurtest {

namespace {

class Dialogs : public Dovur {
 protected:
  // A control of the open dialog titled `title` (a dialog is a top-level frame).
  HWND control(const std::string &title, ULONG id) {
    HWND dlg = 0;
    std::vector<Win> all = windows();
    for (const Win &w : all)
      if (w.cls == "#1" && w.text == title && w.depth == 1) dlg = w.hwnd;
    for (const Win &w : all)
      if (w.parent == dlg && w.id == id) return w.hwnd;
    ADD_FAILURE() << "no control " << id << " in " << title;
    return 0;
  }
  void press(const std::string &title, ULONG id) {
    HWND b = control(title, id);
    Win w = window(b);
    VwTestAdvanceClock(pid(), 1000);
    click(b, w.cx / 2, w.cy / 2);
  }
  std::string profile(const std::string &key) {
    auto r = tvxtest::runWithBuildLibs(tvxtest::buildPath("bin/tvxini"), {"-u", "getdata", "Dovur", key});
    std::string hex;
    for (char c : r.out)
      if (std::isxdigit(static_cast<unsigned char>(c)))
        hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
  }
  void setProfile(const std::string &key, const std::string &hex) {
    auto r = tvxtest::runWithBuildLibs(tvxtest::buildPath("bin/tvxini"), {"-u", "setdata", "Dovur", key, hex});
    ASSERT_EQ(r.status, 0);
  }
  std::string currentDirTitle() { return "C:\\"; }
  // A text with each run of blanks and line ends as one blank.
  static std::string oneLine(const std::string &text) {
    std::string out;
    for (char c : text)
      if (!std::isspace(static_cast<unsigned char>(c)))
        out += c;
      else if (!out.empty() && out.back() != ' ')
        out += ' ';
    return out;
  }
  int count(const std::string &title) {
    int n = 0;
    for (const Win &f : documentFrames()) n += f.text == title;
    return n;
  }
};

// Each dialog opens over the middle of the main window and shows every control whole.
TEST_F(Dialogs, EachDialogOpensOverTheMainWindowAndLooksRight) {
  root.write("C:\\S.C", "text\r\n");
  start({"s.c"});
  const struct {
    USHORT vk, shift;
    const char *title;
  } dialogs[] = {{VK_F4, 0, "C:\\"}, {VK_F6, 0, "Command"}, {VK_F2, 0, "Font"}, {VK_F2, KC_SHIFT, "Colour"}};
  const Win main = window(mainFrame());
  for (const auto &d : dialogs) {
    SCOPED_TRACE(d.title);
    key(d.vk, d.shift);
    Win dlg;
    for (const Win &w : windows())
      if (w.cls == "#1" && w.text == d.title && w.depth == 1) dlg = w;
    ASSERT_NE(dlg.hwnd, 0u);
    EXPECT_NEAR(dlg.x + dlg.cx / 2, main.x + main.cx / 2, 1);
    EXPECT_NEAR(dlg.y + dlg.cy / 2, main.y + main.cy / 2, 1);
    EXPECT_EQ(tvxtest::layoutFaults(pid(), dlg.hwnd), std::vector<std::string>{});
    key(VK_ESC);
  }
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Dialogs, TheOpenDialogKeepsTheLastThreeNames) {
  for (const char *n : {"A.C", "B.C", "C.C", "D.C"}) root.write(std::string("C:\\") + n, "x\r\n");
  start();
  for (const char *n : {"A.C", "B.C", "C.C", "D.C"}) {
    key(VK_F4);
    EXPECT_EQ(window(control(currentDirTitle(), IDC_OPENNAME)).visible, true);
    type(n);
    key(VK_NEWLINE);
    EXPECT_EQ(count(n), 1) << n;
  }
  // The list of the name box holds B.C, C.C and D.C in sorted order.
  const char *want[] = {"B.C", "C.C", "D.C"};
  for (int downs = 1; downs <= 3; ++downs) {
    key(VK_F4);
    for (int i = 0; i < downs; ++i) key(VK_DOWN);
    key(VK_NEWLINE);
    EXPECT_EQ(count(want[downs - 1]), 2) << downs;
  }
  EXPECT_EQ(count("A.C"), 1);
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Dialogs, ATypedNameGetsItsLanguageAListedOneAsListed) {
  root.write("C:\\prog.c", "if (x) y; /* c */\r\n");
  start();
  key(VK_F4);
  type("prog.c");
  key(VK_NEWLINE);
  HWND typed = documentNamed("prog.c");
  ASSERT_NE(typed, 0u);
  Picture p = picture(typed);
  EXPECT_GT(p.count(kDarkCyan, 0, p.cy - kLh, p.cx - 1, p.cy - 1), 0);
  // Picked from the file list (Tab to the spin button, Tab to the list).
  key(VK_F4);
  key(VK_TAB);
  key(VK_TAB);
  key(VK_DOWN);
  key(VK_NEWLINE);
  ASSERT_EQ(count("prog.c"), 2);
  HWND listed = 0;
  for (const Win &f : documentFrames())
    if (f.text == "prog.c" && clientOf(f.hwnd) != typed) listed = clientOf(f.hwnd);
  p = picture(listed);
  EXPECT_EQ(p.count(kDarkCyan, 0, p.cy - kLh, p.cx - 1, p.cy - 1), 0);
  EXPECT_GT(p.count(kBlue, 0, p.cy - kLh, p.cx - 1, p.cy - 1), 0);
  // A name that cannot be opened is reported.
  key(VK_F4);
  type("none.c");
  key(VK_NEWLINE);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Error Msg|Can not allocate file !"}));
  // The dialog's title is the current directory; Cancel closes it.
  key(VK_F4);
  press("C:\\", IDC_OPENCANCEL);
  EXPECT_EQ(documentFrames().size(), 2u);
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Dialogs, TheOpenDialogChangesDirectory) {
  root.write("C:\\SUB\\X.C", "x\r\n");
  start();
  key(VK_F4);
  EXPECT_NE(control("C:\\", IDC_OPENDIRS), 0u);
  // Tab to the directory list (past the spin button and the file list), its first entry.
  key(VK_TAB);
  key(VK_TAB);
  key(VK_TAB);
  key(VK_DOWN);
  key(VK_NEWLINE);
  EXPECT_NE(control("C:\\SUB", IDC_OPENDIRS), 0u);  // the title follows the current directory
  for (int i = 0; i < 3; ++i) key(VK_BACKTAB);      // back to the name box
  type("X.C");
  key(VK_NEWLINE);
  EXPECT_NE(documentNamed("X.C"), 0u);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Dialogs, TheCommandDialogKeepsTheLastThreeCommands) {
  root.write("C:\\W.C", "start\r\n alpha here\r\n  beta here\r\n   gamma here\r\n");
  start({"w.c"});
  HWND doc = documentNamed("W.C");
  for (const char *c : {"/alpha", ":1", "/beta", "/gamma"}) {
    key(VK_F6);
    type(c);
    key(VK_NEWLINE);
  }
  EXPECT_EQ(topLineOfStaircase(doc), 4);
  key(VK_HOME);
  // "/alpha" went out: the first of the sorted list is "/beta".
  key(VK_F6);
  key(VK_DOWN);
  key(VK_NEWLINE);
  EXPECT_EQ(topLineOfStaircase(doc), 3);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Dialogs, ColoursAreSetAndWritten) {
  root.write("C:\\W.C", "text\r\n");
  start({"w.c"});
  HWND doc = documentNamed("W.C");
  // Enter pressed, or the Enter key in the colour list (which presses the default button).
  auto choose = [&](int element, int colour, bool enterKey = false) {
    key(VK_F2, KC_SHIFT);
    for (int i = 0; i < element; ++i) key(VK_DOWN);
    key(VK_TAB);
    for (int i = 0; i < colour; ++i) key(VK_DOWN);
    if (enterKey)
      key(VK_NEWLINE);
    else
      press("Colour", IDC_COLENTER);
  };
  choose(4, 2);  // Back_ground BLACK
  EXPECT_EQ(profile("Back_colour"), "FFFFFFFF");
  Picture p = picture(doc);
  EXPECT_EQ(p.at(p.cx - 2, 2), kBlack);
  choose(4, 15);  // Back_ground DEFAULT: the system background
  EXPECT_EQ(profile("Back_colour"), "00000000");
  choose(0, 15);  // Text_colour DEFAULT: -3
  EXPECT_EQ(profile("Text_colour"), "FDFFFFFF");
  choose(2, 10, true);  // Locate_colour RED
  EXPECT_EQ(profile("Locate_colour"), "02000000");
  p = picture(doc);
  EXPECT_EQ(p.at(p.cx - 2, 2), kWhite);
  EXPECT_GT(p.count(kBlack, 0, p.cy - kLh, p.cx - 1, p.cy - 1), 0);
  EXPECT_EQ(p.count(kBlue, 0, p.cy - kLh, p.cx - 1, p.cy - 1), 0);
  // Cancel changes nothing.
  key(VK_F2, KC_SHIFT);
  press("Colour", IDC_COLCANCEL);
  EXPECT_EQ(profile("Text_colour"), "FDFFFFFF");
  EXPECT_EQ(shutdown(), 0);
  // The next start reads them back.
  start({"w.c"});
  p = picture(documentNamed("W.C"));
  EXPECT_GT(p.count(kBlack, 0, p.cy - kLh, p.cx - 1, p.cy - 1), 0);
  EXPECT_EQ(shutdown(), 0);
}

// The face and cell size go to the profile as one change of its file, so that no crash
// leaves a face with another font's cell size.
TEST_F(Dialogs, TheFontDialogWritesFontAndCellSizeAsOneChange) {
  root.write("C:\\S.C", staircase(20));
  start({"s.c"});
  HWND doc = documentNamed("S.C");
  key(VK_F2);
  // Dovur is selected, its first size (6 x 10) shown.
  HWND dlg = window(control("Font", IDC_FONTFACES)).parent;
  expectGolden("font_dialog", dlg);
  Replacements profileFile(root, "C:\\TVX\\TVX.INI");
  press("Font", IDC_FONTENTER);
  EXPECT_EQ(profileFile.count(), 1);
  EXPECT_EQ(profile("Chrh"), "0A000000");
  EXPECT_EQ(profile("Chrw"), "06000000");
  EXPECT_EQ(profile("Font"), "446F76757200");  // "Dovur" and its NUL
  key(VK_F8);
  EXPECT_EQ(topLineOfStaircase(doc, 6, 10), 1 + window(doc).cy / 10 / 2);
  EXPECT_EQ(shutdown(), 0);
  start({"s.c"});
  EXPECT_EQ(topLineOfStaircase(documentNamed("S.C"), 6, 10), 1);
  key(VK_F2);
  key(VK_TAB);
  key(VK_DOWN);     // the second size: 8 x 14
  key(VK_NEWLINE);  // Enter in the list presses Enter, the default button
  EXPECT_EQ(profile("Chrh"), "0E000000");
  EXPECT_EQ(shutdown(), 0);
}

// On a full disk the font and the colour chosen are in use but the profile cannot keep them:
// a box says so, the profile keeps what it held and the browser goes on.
TEST_F(Dialogs, AChoiceTheProfileCannotKeepIsSaidInABox) {
  // A profile larger than any other file the program writes: the full disk, which stops
  // files at the profile's size, leaves those alone.
  ASSERT_EQ(tvxtest::runWithBuildLibs(tvxtest::buildPath("bin/tvxini"),
                                      {"-u", "set", "Other", "Filler", std::string(20000, 'f')})
                .status,
            0);
  root.write("C:\\S.C", staircase(20));
  start({"s.c"});
  HWND doc = documentNamed("S.C");
  const std::string before = root.read("C:\\TVX\\TVX.INI");
  ASSERT_EQ(VwTestSetMessageBoxWait(pid(), TRUE), NO_ERROR);
  const struct {
    const char *what;
    std::function<void()> choose;
    std::function<bool()> inUse;
  } cases[] = {
      {"font",
       [&] {
         key(VK_F2);  // Dovur's first size, 6 x 10
         press("Font", IDC_FONTENTER);
       },
       [&] {
         key(VK_F8);
         return topLineOfStaircase(doc, 6, 10) == 1 + window(doc).cy / 10 / 2;
       }},
      {"colour",
       [&] {
         key(VK_F2, KC_SHIFT);
         for (int i = 0; i < 4; ++i) key(VK_DOWN);  // Back_ground
         key(VK_TAB);
         key(VK_DOWN);
         key(VK_DOWN);  // BLACK
         press("Colour", IDC_COLENTER);
       },
       [&] {
         Picture p = picture(doc);
         return p.at(p.cx - 2, 2) == kBlack;
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    tvxtest::FullDisk full(static_cast<int>(pid()), before.size() - 1);
    ASSERT_TRUE(full.ok());
    c.choose();
    // The box's text as it reads, whatever lines it was wrapped to.
    const std::string want = std::string("The ") + c.what + " is in use now but could not be saved. Is the disk full?";
    HWND box = 0;
    for (const Win &w : windows())
      if (w.cls == "#5" && oneLine(w.text) == want) box = w.parent;
    ASSERT_NE(box, 0u) << "no box";
    EXPECT_EQ(window(box).text, "Error Msg");
    EXPECT_EQ(tvxtest::layoutFaults(pid(), box), std::vector<std::string>{});
    EXPECT_EQ(VwTestAnswerMessageBox(pid(), MBID_OK), NO_ERROR);
    settle();
    EXPECT_TRUE(c.inUse());
    EXPECT_EQ(root.read("C:\\TVX\\TVX.INI"), before);
  }
  // With room again the next choice is kept.
  ASSERT_EQ(VwTestSetMessageBoxWait(pid(), FALSE), NO_ERROR);
  key(VK_F2);
  press("Font", IDC_FONTENTER);
  EXPECT_EQ(profile("Chrh"), "0A000000");
  EXPECT_EQ(boxes().size(), 2u);
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Dialogs, BoldIsSwitchedOffByOpeningTheFontDialog) {
  root.write("C:\\S.C", "ABCDEFGHIJ\r\n");
  start({"s.c"});
  HWND doc = documentNamed("S.C");
  Picture normal = picture(doc);
  int plain = normal.count(kBlue, 0, 0, normal.cx - 1, normal.cy - 1);
  key(VK_F2);
  key(VK_TAB);
  key(VK_DOWN);  // Dovur 08: the size in force
  press("Font", IDC_FONTBOLD);
  press("Font", IDC_FONTENTER);
  Picture bold = picture(doc);
  EXPECT_GT(bold.count(kBlue, 0, 0, bold.cx - 1, bold.cy - 1), plain);
  key(VK_F2);
  press("Font", IDC_FONTCANCEL);
  key(VK_NEWLINE);
  Picture again = picture(doc);
  EXPECT_EQ(again.count(kBlue, 0, 0, again.cx - 1, again.cy - 1), plain);
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Dialogs, AWidthOrHeightOfZeroInTheProfileKeepsTheDefault) {
  setProfile("Chrh", "00000000");
  setProfile("Chrw", "F6FFFFFF");
  root.write("C:\\S.C", staircase(20));
  start({"s.c"});
  HWND doc = documentNamed("S.C");
  key(VK_F8);
  EXPECT_EQ(topLineOfStaircase(doc), 1 + window(doc).cy / 14 / 2);
  click(doc, 10, window(doc).cy - 5);
  EXPECT_EQ(shutdown(), 0);
}

// With a cell of 20 x 10 pels in the user profile, the help rows are 20 pels apart and start
// 10 pels in, as document rows would.
TEST_F(Dialogs, TheHelpWindowUsesTheProfilesLineHeightAndCharacterWidth) {
  setProfile("Chrh", "14000000");
  setProfile("Chrw", "0A000000");
  start();
  key(VK_F1);
  HWND help = 0;
  ASSERT_EQ(VwTestFindWindow(pid(), "AlphaH", nullptr, &help), NO_ERROR);
  Picture p = picture(help);
  const LONG top = p.cy - 1;
  // Row 0 (black) and row 2 (brown, "START PERVIA ..."), each in its own 20-pel band.
  EXPECT_GT(p.count(kBlack, 0, top - 19, p.cx - 1, top), 0);
  EXPECT_EQ(p.count(kBrown, 0, top - 39, p.cx - 1, top), 0);
  EXPECT_GT(p.count(kBrown, 0, top - 59, p.cx - 1, top - 40), 0);
  const LONG x = p.firstInk(kWhite, top - 19, top);
  EXPECT_GE(x, 10);
  EXPECT_LT(x, 20);
  EXPECT_EQ(shutdown(), 0);
}

class Help : public Dovur {
 protected:
  HWND client = 0;
  void SetUp() override {
    start();
    key(VK_F1);
    ASSERT_EQ(VwTestFindWindow(pid(), "AlphaH", nullptr, &client), NO_ERROR);
  }
  // The help line shown in the first row: told by its colour and where its ink starts.
  int firstRowInk(uint32_t colour) {
    Picture p = picture(client);
    return p.count(colour, 0, p.cy - kLh, p.cx - 1, p.cy - 1);
  }
};

TEST_F(Help, ShowsTheSyntaxAndStaysWithinItsLines) {
  EXPECT_EQ(window(window(client).parent).text, "Help");
  EXPECT_GT(firstRowInk(kBlack), 0);  // "The syntax of Pervia is :- "
  Picture p = picture(client);
  EXPECT_EQ(p.firstInk(kWhite, p.cy - kLh, p.cy - 1) / 8, 1);  // one character width in
  HWND bar = 0;
  for (const Win &w : windows())
    if (w.parent == window(client).parent && w.id == FID_VERTSCROLL) bar = w.hwnd;
  Win b = window(bar);
  auto arrow = [&](bool up) {
    VwTestAdvanceClock(pid(), 1000);
    ASSERT_EQ(VwTestClick(pid(), 1, b.sx + b.cx / 2, up ? b.sy + b.cy - 3 : b.sy + 3), NO_ERROR);
    settle();
  };
  // The last line as the first shown line, and one line up from there.
  key(VK_END);
  EXPECT_GT(firstRowInk(kDarkCyan), 0);
  Picture last = picture(client);
  // The last line alone (its descenders reach 3 pels into the second row).
  EXPECT_EQ(last.count(kWhite, 0, 0, last.cx - 1, last.cy - kLh - 4), last.cx * (last.cy - kLh - 3));
  arrow(true);
  Picture belowLast = picture(client);
  // Page Down, the slider dragged to the end of the bar and the down arrow all stop at the
  // last line: one line up from where they stop is one line up from the last line.
  auto expectStopped = [&](const char *how) {
    EXPECT_TRUE(picture(client).pels == last.pels) << how;
    arrow(true);
    EXPECT_TRUE(picture(client).pels == belowLast.pels) << how;
    key(VK_HOME);
  };
  key(VK_HOME);
  for (int i = 0; i < 3; ++i) key(VK_PAGEDOWN);
  expectStopped("page down");
  press(bar, b.cx / 2, b.cy - b.cx - 3, true);
  ASSERT_EQ(VwTestMouseMove(pid(), b.sx + b.cx / 2, b.sy - 200), NO_ERROR);
  press(bar, b.cx / 2, -200, false);
  expectStopped("slider");
  for (int i = 0; i < 35; ++i) arrow(false);
  expectStopped("line down");
  key(VK_END);
  key(VK_PAGEDOWN);
  expectStopped("page down at the end");
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Help, OneHelpWindowAtATimeAndF3ClosesIt) {
  key(VK_F1);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Help !|There is a Help window already open !"}));
  key(VK_F3);
  HWND h = 0;
  EXPECT_NE(VwTestFindWindow(pid(), "AlphaH", nullptr, &h), NO_ERROR);
  key(VK_F1);  // forgotten when it went: it opens again
  EXPECT_EQ(VwTestFindWindow(pid(), "AlphaH", nullptr, &h), NO_ERROR);
  EXPECT_EQ(boxes().size(), 1u);
  EXPECT_EQ(shutdown(), 0);
}

}  // namespace

}  // namespace dovurtest
