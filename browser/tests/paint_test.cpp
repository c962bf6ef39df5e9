// The document window: colouring by language, the Tab option, the highlight band and the
// hidden range, scrolling by lines and columns, the top line of short documents, locate
// commands and the isolated label, checked by pels and golden pictures.
#include <string>

#include "gui.hpp"

namespace dovurtest {

namespace {

class Paint : public Dovur {
 protected:
  // Pels of a colour in a row (0 = top row), from column x0 on.
  static int ink(const Picture &p, uint32_t colour, LONG row, LONG x0 = 0, LONG x1 = 100000) {
    return p.count(colour, x0, p.cy - kLh * (row + 1), x1, p.cy - kLh * row - 1);
  }
  static LONG firstOf(const Picture &p, uint32_t colour, LONG row) {
    for (LONG x = 0; x < p.cx; ++x)
      if (p.count(colour, x, p.cy - kLh * (row + 1), x, p.cy - kLh * row - 1)) return x;
    return -1;
  }
  LONG topLine(HWND client) { return topLineOfStaircase(client); }
};

TEST_F(Paint, CColouring) {
  HWND doc = openFile("SAMPLE.C",
                      "/* A C sample */\r\n"
                      "int count;\r\n"
                      "x = a / b; /* note */\r\n"
                      "x = a; /* note */\r\n"
                      "if (x) return count;\r\n"
                      "while (n) n--;\r\n");
  Picture p = picture(doc);
  EXPECT_GT(ink(p, kDarkCyan, 0), 0);
  EXPECT_EQ(ink(p, kBlue, 0), 0);                                         // all comment
  EXPECT_EQ(ink(p, kDarkCyan, 2), 0);                                     // the first slash is no comment start
  EXPECT_EQ(firstOf(p, kDarkCyan, 3) / kCw, 7);                           // from the slash on
  EXPECT_EQ(ink(p, kDarkPink, 4, 0, 3 * kCw - 1), ink(p, kDarkPink, 4));  // "if" at the front
  EXPECT_GT(ink(p, kDarkPink, 4), 0);
  EXPECT_GT(ink(p, kBrown, 4, 7 * kCw, 13 * kCw - 1), 0);  // "return"
  EXPECT_GT(ink(p, kCyan, 5, 0, 6 * kCw - 1), 0);          // "while "
  expectGolden("c_sample", doc);
  // Without the Keyword option only comments keep their colour.
  menu(IDM_KEYWORD);
  key(VK_NEWLINE);
  p = picture(doc);
  EXPECT_EQ(ink(p, kDarkPink, 4), 0);
  EXPECT_EQ(ink(p, kBrown, 4), 0);
  EXPECT_GT(ink(p, kDarkCyan, 3), 0);
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Paint, MainframeAssemblerColouring) {
  HWND doc = openFile("SAMPLE.MFA",
                      "* An MFA sample\r\n"
                      " BNE LOOP1 check\r\n"
                      "LBL BC 8,X comment\r\n"
                      " USING X,12\r\n"
                      "LOOP1 B\r\n");
  Picture p = picture(doc);
  EXPECT_GT(ink(p, kDarkCyan, 0), 0);
  // BNE and the blank after it in the branch colour, the comment from the blank before check.
  EXPECT_EQ(firstOf(p, kBrown, 1) / kCw, 1);
  EXPECT_EQ(ink(p, kBrown, 1, 5 * kCw), 0);
  EXPECT_EQ(firstOf(p, kDarkCyan, 1) / kCw, 11);
  EXPECT_EQ(ink(p, kBlue, 1, 0, 4 * kCw - 1), 0);
  // LBL BC 8,X: four characters from BC.
  EXPECT_EQ(firstOf(p, kBrown, 2) / kCw, 4);
  EXPECT_EQ(ink(p, kBrown, 2, 8 * kCw), 0);
  EXPECT_GT(ink(p, kBrown, 2, 7 * kCw, 8 * kCw - 1), 0);  // "8" of the operands
  EXPECT_GT(ink(p, 0x800000, 3), 0);                      // " USING " dark red
  EXPECT_GT(ink(p, kBrown, 4, 6 * kCw, 7 * kCw - 1), 0);  // a lone "B" at the line's end
  expectGolden("mfa_sample", doc);
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Paint, TheTabOptionExpandsTabs) {
  HWND doc = openFile("TABS.C", "a\tb\r\n");
  Picture p = picture(doc);
  EXPECT_GT(ink(p, kBlue, 0, 2 * kCw, 3 * kCw - 1), 0);  // b after the TAB character's symbol
  EXPECT_EQ(ink(p, kBlue, 0, 8 * kCw, 9 * kCw - 1), 0);
  menu(IDM_TAB);
  key(VK_NEWLINE);
  p = picture(doc);
  EXPECT_EQ(ink(p, kBlue, 0, 1 * kCw, 8 * kCw - 1), 0);
  EXPECT_GT(ink(p, kBlue, 0, 8 * kCw, 9 * kCw - 1), 0);  // b in column 9
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Paint, HighlightBandAndHiddenRange) {
  HWND doc = openFile("STAIRS.C", staircase(30));
  LONG right = window(doc).cx - 4;
  // Button 1 pressed on row 2 and released on row 5: rows 2 to 4 pale gray, once.
  press(doc, right, rowY(doc, 2), true);
  press(doc, right, rowY(doc, 5), false);
  Picture p = picture(doc);
  for (LONG row = 0; row < 7; ++row)
    EXPECT_EQ(p.at(right, p.cy - kLh * row - kLh / 2) == kPaleGray, row >= 2 && row <= 4) << row;
  key(VK_NEWLINE);
  EXPECT_EQ(picture(doc).count(kPaleGray, 0, 0, 10000, 10000), 0);
  // Ctrl+Delete hides the three lines behind one marker row in the highlight colour.
  key(VK_DELETE, KC_CTRL);
  p = picture(doc);
  EXPECT_GT(ink(p, kRed, 2), 0);
  EXPECT_EQ(ink(p, kBlue, 2), 0);
  EXPECT_EQ(firstOf(p, kBlue, 1) / kCw, 1);  // line 2
  EXPECT_EQ(firstOf(p, kBlue, 3) / kCw, 5);  // line 6 follows the marker
  expectGolden("hidden_range", doc);
  // Scrolled to the top line inside the range, the marker is the first row.
  key(VK_DOWN);
  key(VK_DOWN);
  key(VK_NEWLINE);
  p = picture(doc);
  EXPECT_GT(ink(p, kRed, 0), 0);
  EXPECT_EQ(firstOf(p, kBlue, 1) / kCw, 5);
  // Shift+Delete shows them again.
  key(VK_HOME);
  key(VK_DELETE, KC_SHIFT);
  p = picture(doc);
  EXPECT_EQ(ink(p, kRed, 2), 0);
  EXPECT_EQ(firstOf(p, kBlue, 2) / kCw, 2);
  // A drag upwards highlights nothing, and hides nothing.
  press(doc, right, rowY(doc, 5), true);
  press(doc, right, rowY(doc, 2), false);
  EXPECT_EQ(picture(doc).count(kPaleGray, 0, 0, 10000, 10000), 0);
  key(VK_DELETE, KC_CTRL);
  EXPECT_EQ(ink(picture(doc), kRed, 2), 0);
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Paint, LineScrollingMovesPelsLikeAFullRepaint) {
  HWND doc = openFile("STAIRS.C", staircase(50));
  for (USHORT vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) {
    key(vk);
    Picture scrolled = picture(doc);
    key(VK_NEWLINE);
    Picture full = picture(doc);
    // The same pels, but for the bottom line height: a repaint draws no row whose baseline
    // lies at -3 or below, while moved pels keep such a row's upper part.
    bool same = true;
    for (LONG y = kLh; y < full.cy; ++y)
      for (LONG x = 0; x < full.cx; ++x) same = same && scrolled.at(x, y) == full.at(x, y);
    EXPECT_TRUE(same) << vk;
  }
  EXPECT_EQ(topLine(doc), 3);
  key(VK_UP);
  key(VK_UP);
  key(VK_UP);  // stays at the first line
  EXPECT_EQ(topLine(doc), 1);
  key(VK_F8);
  LONG page = window(doc).cy / kLh;
  EXPECT_EQ(topLine(doc), 1 + page / 2);
  key(VK_F7);
  EXPECT_EQ(topLine(doc), 1);
  key(VK_PAGEDOWN);
  EXPECT_EQ(topLine(doc), page);
  key(VK_PAGEUP);
  EXPECT_EQ(topLine(doc), 1);
  key(VK_END);
  EXPECT_EQ(topLine(doc), 50);
  Picture p = picture(doc);
  EXPECT_EQ(ink(p, kBlue, 1), 0);  // the last line alone
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Paint, ScrollingRightStopsAtColumn256) {
  HWND doc = openFile("WIDE.C", std::string(256, ' ') + "XYZ\r\nabc def ghi\r\n");
  key(VK_RIGHT);
  Picture scrolled = picture(doc);
  key(VK_NEWLINE);
  EXPECT_TRUE(scrolled.pels == picture(doc).pels);
  for (int i = 1; i < 260; ++i) ASSERT_EQ(VwTestPressKey(pid(), VK_RIGHT, 0, 0), NO_ERROR);
  settle();
  Picture p = picture(doc);
  EXPECT_EQ(firstOf(p, kBlue, 0) / kCw, 0);  // X at the left edge: column 256
  key(VK_NEWLINE);
  EXPECT_TRUE(p.pels == picture(doc).pels);
  key(VK_LEFT);
  EXPECT_EQ(firstOf(picture(doc), kBlue, 0) / kCw, 1);
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Paint, ShortDocumentsKeepTheirTopLine) {
  struct Case {
    const char *name;
    std::string text;
    LONG lines;
  } cases[] = {{"EMPTY.C", "", 0}, {"ONE.C", "X", 1}, {"TWO.C", "X\r\n X\r\n", 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HWND doc = openFile(c.name, c.text);
    for (USHORT vk : {VK_END, VK_DOWN, VK_F8, VK_PAGEDOWN, VK_END, VK_UP, VK_F7, VK_PAGEUP, VK_DOWN}) {
      key(vk);
      key(VK_NEWLINE);  // Down at the end sets the top line without drawing
      LONG top = topLine(doc);
      if (c.lines == 0)
        EXPECT_EQ(top, 0) << vk;  // nothing drawn but the background
      else if (c.lines == 2 && vk == VK_END)
        EXPECT_EQ(top, 2) << vk;  // the last line shows alone
      else
        EXPECT_EQ(top, 1) << vk;
    }
    // Clicks on such a document, also below its lines.
    click(doc, 4, rowY(doc, 0));
    VwTestAdvanceClock(pid(), 1000);
    click(doc, 4, rowY(doc, 3));
    click(doc, 4, rowY(doc, 3), 2);
    EXPECT_EQ(shutdown(), 0);
  }
}

class Locate : public Paint {
 protected:
  HWND doc = 0;
  void SetUp() override {
    doc = openFile("WORDS.C",
                   "start\r\n"
                   " ABC here\r\n"
                   "  Abc here\r\n"
                   "   abc here\r\n"
                   "    nothing\r\n");
  }
  void command(const std::string &text) {
    key(VK_F6);
    type(text);
    key(VK_NEWLINE);
  }
};

TEST_F(Locate, SlashFindsEveryCaseAndQuoteOnlyItsOwn) {
  command("/abc");
  EXPECT_EQ(topLine(doc), 2);
  Picture p = picture(doc);
  EXPECT_GT(ink(p, kGreen, 0, kCw, 4 * kCw - 1), 0);  // the located string in its colour
  key(VK_F5);
  EXPECT_EQ(topLine(doc), 3);
  key(VK_F5);
  EXPECT_EQ(topLine(doc), 4);
  EXPECT_TRUE(boxes().empty());
  key(VK_F5);  // past the last line
  EXPECT_EQ(topLine(doc), 4);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Error !|Not found"}));
  key(VK_HOME);
  command("\"abc");
  EXPECT_EQ(topLine(doc), 4);
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Locate, CommandsOtherThanLocateAndGoTo) {
  command("x");
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Error !|Inavlid Command !"}));
  EXPECT_EQ(topLine(doc), 1);
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Locate, ButtonTwoLocatesTheIsolatedLabel) {
  // Button 1 on "here" of row 1 isolates it: drawn in the highlight colour in every row.
  click(doc, 6 * kCw + 2, rowY(doc, 1));
  Picture p = picture(doc);
  EXPECT_GT(ink(p, kRed, 1, 5 * kCw, 9 * kCw - 1), 0);
  EXPECT_GT(ink(p, kRed, 2, 6 * kCw, 10 * kCw - 1), 0);
  EXPECT_EQ(ink(p, kRed, 0), 0);
  VwTestAdvanceClock(pid(), 1000);
  click(doc, 2, rowY(doc, 0), 2);
  EXPECT_EQ(topLine(doc), 2);
  EXPECT_EQ(shutdown(), 0);
}

class GoTo : public Paint {};

TEST_F(GoTo, ColonCommandsWithinTheLineCount) {
  HWND doc = openFile("HUNDRED.C", staircase(100));
  auto go = [&](const std::string &c) {
    key(VK_F6);
    type(c);
    key(VK_NEWLINE);
  };
  go(":50");
  EXPECT_EQ(topLine(doc), 50);
  go(":250");
  EXPECT_EQ(topLine(doc), 50);
  go(": -3");
  EXPECT_EQ(topLine(doc), 50);
  go(":  +7");
  EXPECT_EQ(topLine(doc), 7);
  EXPECT_TRUE(boxes().empty());
  // The statement number of the top line in the frame.
  menu(IDM_STATEMENTNO);
  key(VK_NEWLINE);
  expectGolden("statement_no", window(doc).parent);
  EXPECT_EQ(shutdown(), 0);
}

}  // namespace

}  // namespace dovurtest
