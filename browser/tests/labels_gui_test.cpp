// Label expansion in the running browser: a double click opens the defining line in a
// window of its own, across include files found along INCLUDE when the Include option is on;
// expansions close with their parent.
#include <string>

#include "gui.hpp"

namespace dovurtest {

namespace {

class Labels : public Dovur {
 protected:
  // A double click on the character at column col of row.
  void doubleClick(HWND client, LONG col, LONG row) {
    VwTestAdvanceClock(pid(), 1000);
    click(client, col * kCw + 2, rowY(client, row));
    click(client, col * kCw + 2, rowY(client, row));
  }
  // A double click on the document frame's system menu closes it.
  void closeDocument(HWND client) {
    HWND frame = window(client).parent, sys = 0;
    for (const Win &w : windows())
      if (w.parent == frame && w.id == FID_SYSMENU) sys = w.hwnd;
    Win s = window(sys);
    VwTestAdvanceClock(pid(), 1000);
    click(sys, s.cx / 2, s.cy / 2);
    click(sys, s.cx / 2, s.cy / 2);
  }
};

TEST_F(Labels, ADoubleClickOpensTheDefiningLine) {
  HWND doc = openFile("MAIN.C",
                      "x = 0;\r\n"
                      " int count;\r\n"
                      "  count = 1;\r\n"
                      "   z = count;\r\n");
  doubleClick(doc, 3, 2);
  HWND exp = documentNamed("MAIN.C, Expand label : count");
  ASSERT_NE(exp, 0u);
  EXPECT_EQ(topLineOfStaircase(exp), 2);  // " int count;" is its first row
  // An expansion of the expansion: the title's expand-label part is replaced.
  doubleClick(exp, 8, 2);
  HWND again = documentNamed("MAIN.C, Expand label : count");
  EXPECT_EQ(documentFrames().size(), 3u);
  EXPECT_NE(again, 0u);
  EXPECT_TRUE(boxes().empty());
  // Closing an expansion leaves its parent; closing the parent closes its expansions.
  closeDocument(exp);
  EXPECT_EQ(documentFrames().size(), 2u);
  EXPECT_NE(documentNamed("MAIN.C"), 0u);
  closeDocument(doc);
  EXPECT_TRUE(documentFrames().empty());
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Labels, LabelNotFoundAndTooManyChildren) {
  HWND doc = openFile("MAIN.C", "  z = y + 1;\r\n int count;\r\n");
  doubleClick(doc, 6, 0);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"|Label not found"}));
  EXPECT_EQ(documentFrames().size(), 1u);
  std::vector<std::string> files;
  for (int i = 0; i < 15; ++i) {
    files.push_back("C:\\D" + std::to_string(i) + ".C");
    root.write(files.back(), "x\r\n");
  }
  drop(files);
  ASSERT_EQ(documentFrames().size(), 16u);
  menu(IDM_TILE);  // every document in sight
  doc = documentNamed("C:\\D14.C");
  doubleClick(doc, 0, 0);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"|Label not found", "|Too many children"}));
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Labels, IncludeFilesAlongINCLUDE) {
  root.conf("env.INCLUDE = C:\\NOWHERE;C:\\INC\\\n");
  root.write("C:\\INC\\DEFS.H", "/* defs */\r\n int limit;\r\n");
  root.write("C:\\INC\\SELF.H", "#include \"self.h\"\r\n");
  HWND doc = openFile("SRC\\MAIN.C",
                      "#include \"missing.h\"\r\n"
                      "#include \"self.h\"\r\n"
                      "#include \"defs.h\"\r\n"
                      "  limit = 3;\r\n");
  ASSERT_NE(doc, 0u);
  doubleClick(doc, 4, 3);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"|Label not found"}));  // the Include option is off
  menu(IDM_INCLUDE);
  doubleClick(doc, 4, 3);
  HWND defs = documentNamed("defs.h, Expand label : limit");
  ASSERT_NE(defs, 0u);
  EXPECT_EQ(topLineOfStaircase(defs), 2);
  EXPECT_EQ(documentFrames().size(), 2u);  // the files searched on the way are released
  EXPECT_EQ(boxes().size(), 1u);
  // The included file is a document of its own: closing it leaves the other.
  closeDocument(defs);
  EXPECT_EQ(documentFrames().size(), 1u);
  EXPECT_EQ(shutdown(), 0);
}

// Files whose lines end with LF alone, as every source file of this system: one line per LF
// for going to a line, the End key (the line count), locating, label expansion and include
// files. Line n shows n - 1 blanks first, as a staircase.
TEST_F(Labels, LineFeedsEndLinesEverywhere) {
  root.conf("env.INCLUDE = C:\\INC\\\n");
  root.write("C:\\INC\\DEFS.H", "/* defs */\n int limit;\n");
  std::string text =
      "#include \"defs.h\"\n"
      " x = 0;\n"
      "  int count;\n"
      "   count = limit;\n";
  for (int i = 4; i < 40; ++i) text += std::string(static_cast<size_t>(i), ' ') + "X\n";
  HWND doc = openFile("LF.C", text);
  ASSERT_NE(doc, 0u);
  auto command = [&](const std::string &c) {
    key(VK_F6);
    type(c);
    key(VK_NEWLINE);
  };
  command(":30");
  EXPECT_EQ(topLineOfStaircase(doc), 30);
  key(VK_END);
  EXPECT_EQ(topLineOfStaircase(doc), 40);
  key(VK_HOME);
  command("/COUNT");
  EXPECT_EQ(topLineOfStaircase(doc), 3);
  EXPECT_TRUE(boxes().empty());
  // "count" of line 4 is defined on line 3 of the document; "limit", with Include on, on
  // line 2 of the included file.
  key(VK_HOME);
  doubleClick(doc, 4, 3);
  HWND exp = documentNamed("LF.C, Expand label : count");
  ASSERT_NE(exp, 0u);
  EXPECT_EQ(topLineOfStaircase(exp), 3);
  closeDocument(exp);
  menu(IDM_INCLUDE);
  doubleClick(doc, 12, 3);
  HWND defs = documentNamed("defs.h, Expand label : limit");
  ASSERT_NE(defs, 0u);
  EXPECT_EQ(topLineOfStaircase(defs), 2);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(shutdown(), 0);
}

}  // namespace

}  // namespace dovurtest
