// The browser as a program: its command line, the main window with its document table,
// cascade and tile, Close All and F3, the 17th document, drops of files.
#include <algorithm>
#include <map>

#include "gui.hpp"

namespace dovurtest {

namespace {

// Base fixture for the program-level tests. Its files stand in the emulated drive C: before any
// start, and the two profiles carry different Window rectangles, so the main frame's place alone
// tells which profile was read, if any.
class Start : public Dovur {
 protected:
  void SetUp() override {
    root.write("C:\\MAIN.C", "int main;\r\n");
    root.write("C:\\ALPHA.PRF", "Window  10,40,700,500\r\n");
    root.write("C:\\OTHER.PRF", "Window  20,50,600,400\r\n");
  }
  // The main frame's place and size.
  std::string place() {
    Win f = window(mainFrame());
    return std::to_string(f.x) + "," + std::to_string(f.y) + "," + std::to_string(f.cx) + "," + std::to_string(f.cy);
  }
  // Sorted, so a comparison doesn't depend on the order in which the frames are listed. Expected
  // lists must be in sorted order too.
  std::vector<std::string> titles() {
    std::vector<std::string> t;
    for (const Win &f : documentFrames()) t.push_back(f.text);
    std::sort(t.begin(), t.end());
    return t;
  }
};

// One command line and all that is checked after it: frame titles, the main frame's rectangle as
// place() writes it, and the message boxes in order, each as "title|text".
struct LineCase {
  std::vector<std::string> args;
  std::vector<std::string> documents;
  std::string place;
  std::vector<std::string> boxes;
};

// kAlpha and kOther repeat the Window lines that SetUp writes to ALPHA.PRF and OTHER.PRF and must
// change with them; kDefault is the place when no profile has been applied.
const char kDefault[] = "0,60,635,420", kAlpha[] = "10,40,700,500", kOther[] = "20,50,600,400";
const char kInvalid[] = "Error Msg|Invalid parameter.", kCannot[] = "Error Msg|Can not allocate file !";

TEST_F(Start, CommandLine) {
  // With two arguments the second may be anything and ALPHA.PRF is used; with three the second
  // must be "/p", or not even the document is loaded. A profile that can't be had does not stop
  // the load: "none.c" with NONE.PRF gives both boxes, the profile's first.
  const LineCase cases[] = {
      {{}, {}, kDefault, {}},
      {{"main.c"}, {"MAIN.C"}, kDefault, {}},  // one file: no text profile
      {{"/p"}, {}, kAlpha, {}},
      {{"/p", "OTHER.PRF"}, {}, kOther, {}},
      {{"main.c", "x"}, {"MAIN.C"}, kAlpha, {}},  // the second argument is not looked at
      {{"main.c", "/p", "OTHER.PRF"}, {"MAIN.C"}, kOther, {}},
      {{"main.c", "y", "OTHER.PRF"}, {}, kDefault, {kInvalid}},
      {{"main.c", "/p", "OTHER.PRF", "z"}, {}, kDefault, {kInvalid}},
      {{"/P"}, {}, kDefault, {kCannot}},  // "/p" is compared exactly: a file name
      {{"/p", "NONE.PRF"}, {}, kDefault, {kInvalid}},
      {{"none.c", "/p", "NONE.PRF"}, {}, kDefault, {kInvalid, kCannot}},
  };
  for (const auto &c : cases) {
    std::string what;
    for (const auto &a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    // Every case runs a program of its own, so no window, box or profile setting carries over to
    // the next.
    start(c.args);
    EXPECT_EQ(titles(), c.documents);
    EXPECT_EQ(place(), c.place);
    EXPECT_EQ(boxes(), c.boxes);
    EXPECT_EQ(shutdown(), 0);
  }
}

TEST_F(Start, TheMainWindow) {
  start();
  Win f = window(mainFrame());
  EXPECT_EQ(f.text, "Dovur");
  EXPECT_TRUE(f.visible);
  HWND bar = 0;
  for (const Win &w : windows())
    if (w.parent == f.hwnd && w.id == FID_MENU) bar = w.hwnd;
  EXPECT_NE(bar, 0u);
  // The about box.
  menu(IDM_ABOUT);
  EXPECT_EQ(boxes().size(), 1u);
  // The 42 characters are the box title, the bar and the first text line with its newline; the
  // lines after that are left unchecked.
  EXPECT_EQ(boxes()[0].substr(0, 42), "About|Pervia V1.0 - Multi-document browse\n");
  EXPECT_EQ(shutdown(), 0);
}

class Windows : public Start {
 protected:
  // Drops files A.C, B.C, ... (n of them) in one drop.
  void dropDocuments(int n) {
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) {
      std::string name = std::string(1, static_cast<char>('A' + i)) + ".C";
      root.write("C:\\SRC\\" + name, "int " + name.substr(0, 1) + ";\r\n");
      files.push_back("C:\\SRC\\" + name);
    }
    // One drop for all the files, so they are loaded in the order A, B, C, which the tiling and
    // cascade checks take as the document order.
    drop(files);
  }
  // A snapshot: it has to be taken again after anything that moves the frames. Looking up a title
  // without a frame adds an empty entry instead of failing.
  std::map<std::string, Win> byTitle() {
    std::map<std::string, Win> m;
    for (const Win &f : documentFrames()) m[f.text] = f;
    return m;
  }
  // A double click on the main frame's title bar maximises or restores it.
  void toggleMaximised() {
    HWND title = 0;
    for (const Win &w : windows())
      if (w.parent == mainFrame() && w.id == FID_TITLEBAR) title = w.hwnd;
    Win t = window(title);
    // The emulated clock is not advanced between the two clicks, so they count as one double
    // click.
    click(title, t.cx / 2, t.cy / 2);
    click(title, t.cx / 2, t.cy / 2);
  }
  void expectTiled(int columns, int rows, const std::vector<std::string> &order) {
    Win c = window(mainClient());
    // Whole-number division: pels left over stay free at the right and at the bottom, since rows
    // are measured down from the top edge.
    LONG cw = c.cx / columns, ch = c.cy / rows;
    auto docs = byTitle();
    for (size_t i = 0; i < order.size(); ++i) {
      const Win &f = docs[order[i]];
      LONG col = static_cast<LONG>(i) % columns, row = static_cast<LONG>(i) / columns;
      EXPECT_EQ(f.x, col * cw) << order[i];
      // y counts upwards from the lower edge, so the first row has the highest y. In a 3 by 2 grid
      // document 4 has column 1 and row 1: x = cw, y = c.cy - 2 * ch.
      EXPECT_EQ(f.y, c.cy - ch * (row + 1)) << order[i];
      EXPECT_EQ(f.cx, cw) << order[i];
      EXPECT_EQ(f.cy, ch) << order[i];
    }
  }
};

TEST_F(Windows, FiveDocumentsTileThreeByTwoAndTileAgainOnResizeUntilCascade) {
  start();
  dropDocuments(5);
  ASSERT_EQ(documentFrames().size(), 5u);
  const std::vector<std::string> order{"C:\\SRC\\A.C", "C:\\SRC\\B.C", "C:\\SRC\\C.C", "C:\\SRC\\D.C", "C:\\SRC\\E.C"};
  HWND active = documentNamed(order[4]);
  menu(IDM_TILE);
  expectTiled(3, 2, order);
  EXPECT_TRUE(window(active).focus);  // the focus goes back to the document that had it
  Win before = window(mainClient());
  toggleMaximised();
  Win after = window(mainClient());
  // Without a real growth of the client the next check would pass on the old tiles and prove
  // nothing about tiling again.
  ASSERT_GT(after.cx, before.cx);
  expectTiled(3, 2, order);
  // Cascade ends tiling: the next size change puts the documents at cascade positions.
  menu(IDM_CASCADE);
  toggleMaximised();
  Win c = window(mainClient());
  // Five sixths of the client's width and three quarters of its height, but at most 500 by 300: a
  // client 480 wide gives 400, one 660 wide gives 500 and not 550.
  LONG docCx = std::min<LONG>(c.cx * 5 / 6, 500), docCy = std::min<LONG>(c.cy * 3 / 4, 300);
  auto docs = byTitle();
  // The step is measured from the first two frames rather than assumed; the loop then holds every
  // frame to it, both to the right and downwards.
  LONG step = docs[order[0]].y - docs[order[1]].y;
  EXPECT_GT(step, 0);
  for (size_t i = 0; i < order.size(); ++i) {
    const Win &f = docs[order[i]];
    EXPECT_EQ(f.x, static_cast<LONG>(i) * step);
    EXPECT_EQ(f.y, c.cy - docCy - static_cast<LONG>(i) * step);
    EXPECT_EQ(f.cx, docCx);
    EXPECT_EQ(f.cy, docCy);
  }
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Windows, TileTable) {
  // Number of documents, then columns and rows. The grids follow columns = square root of n
  // rounded up, rows = n / columns rounded up: 10 gives 4 columns and 3 rows, 3 gives 2 by 2 with
  // one cell empty.
  const std::pair<int, std::pair<int, int>> cases[] = {{1, {1, 1}},  {2, {2, 1}},  {3, {2, 2}}, {4, {2, 2}},
                                                       {6, {3, 2}},  {7, {3, 3}},  {9, {3, 3}}, {10, {4, 3}},
                                                       {12, {4, 3}}, {13, {4, 4}}, {16, {4, 4}}};
  for (const auto &[n, grid] : cases) {
    SCOPED_TRACE(n);
    start();
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) {
      files.push_back("C:\\F" + std::to_string(i + 10) + ".C");
      root.write(files.back(), "x\r\n");
    }
    drop(files);
    menu(IDM_TILE);
    expectTiled(grid.first, grid.second, files);
    EXPECT_EQ(shutdown(), 0);
  }
}

TEST_F(Windows, AMaximisedDocumentStaysMaximisedWhenTheMainWindowIsResized) {
  start();
  dropDocuments(2);
  HWND b = documentNamed("C:\\SRC\\B.C");
  // documentNamed gives the window inside the frame; the title bar and the maximised state belong
  // to its parent.
  HWND frame = window(b).parent;
  // Maximised by a double click on its title bar.
  HWND title = 0;
  for (const Win &w : windows())
    if (w.parent == frame && w.id == FID_TITLEBAR) title = w.hwnd;
  Win t = window(title);
  click(title, t.cx / 2, t.cy / 2);
  click(title, t.cx / 2, t.cy / 2);
  ASSERT_TRUE(window(frame).maximized);
  Win a = byTitle()["C:\\SRC\\A.C"];
  // The first pass enlarges the main window, the second restores it, so both directions of a size
  // change are covered.
  for (int i = 0; i < 2; ++i) {
    toggleMaximised();
    Win c = window(mainClient());
    Win f = window(frame);
    EXPECT_TRUE(f.maximized) << i;
    EXPECT_GE(f.cx, c.cx) << i;  // fills the main client, border outside
    EXPECT_GE(f.cy, c.cy) << i;
    Win other = byTitle()["C:\\SRC\\A.C"];
    EXPECT_EQ(other.x, a.x) << i;  // nothing else happens
    EXPECT_EQ(other.cx, a.cx) << i;
  }
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Windows, CloseAllKeepsTheProgramAndF3EndsIt) {
  start();
  dropDocuments(3);
  key(VK_F1);  // the help window
  HWND help = 0;
  ASSERT_EQ(VwTestFindWindow(pid(), "AlphaH", nullptr, &help), NO_ERROR);
  menu(IDM_CLOSEALL);
  EXPECT_TRUE(documentFrames().empty());
  // Close All takes the help window along with the documents, while the main frame stays.
  EXPECT_NE(VwTestFindWindow(pid(), "AlphaH", nullptr, &help), NO_ERROR);
  EXPECT_TRUE(window(mainFrame()).visible);
  // Another load after Close All.
  dropDocuments(2);
  // Two and not five: the first three are gone, though A.C and B.C are loaded again under the same
  // names.
  EXPECT_EQ(documentFrames().size(), 2u);
  key(VK_F3, 0, false);
  // F3 has already told the program to end, so ended() takes the exit code here in place of
  // shutdown().
  EXPECT_EQ(ended(), 0);
}

TEST_F(Windows, TheSeventeenthDocumentIsRefused) {
  start();
  std::vector<std::string> files;
  for (int i = 0; i < 17; ++i) {
    std::string name = "C:\\D" + std::to_string(i) + ".C";
    root.write(name, "x\r\n");
    files.push_back(name);
  }
  drop(files);
  EXPECT_EQ(documentFrames().size(), 16u);
  // The refusal has an empty box title. Files 0 to 15 of the same drop stay open; only the last is
  // turned away.
  EXPECT_EQ(boxes(), (std::vector<std::string>{"|Too many children"}));
  EXPECT_TRUE(documentNamed("C:\\D15.C"));
  EXPECT_FALSE(documentNamed("C:\\D16.C"));
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Windows, DroppedFilesAreLoadedWithTheLanguageOfTheirNameAsItIs) {
  start();
  // A keyword, plain code and a comment in one row, so a single picture shows whether the C
  // colours are applied.
  const std::string text = "if (x) y = 1; /* comment */\r\n";
  root.write("C:\\SRC\\PROG.C", text);
  root.write("C:\\MY.DIR\\PROG.C", text);
  root.write("C:\\SRC\\lower.c", text);
  // Only the first name counts as C: a dot in the directory name or a lower-case extension leaves
  // the text uncoloured.
  const std::pair<const char *, bool> cases[] = {
      {"C:\\SRC\\PROG.C", true}, {"C:\\MY.DIR\\PROG.C", false}, {"C:\\SRC\\lower.c", false}};
  for (const auto &[title, coloured] : cases) {
    // The reply to a drop holds two values, DOR_DROP in the low 16 bits and DO_COPY in the high
    // ones.
    EXPECT_EQ(drop({title}), static_cast<ULONG>(DOR_DROP | (DO_COPY << 16)));
    HWND doc = documentNamed(title);  // on top of the others
    ASSERT_NE(doc, 0u) << title;
    Picture p = picture(doc);
    // Picture rows count from the bottom, so the first text line lies in the topmost 14 pel rows.
    LONG top = p.cy - 14;
    EXPECT_EQ(p.count(kDarkCyan, 0, top, p.cx - 1, p.cy - 1) > 0, coloured) << title;
    EXPECT_EQ(p.count(kDarkPink, 0, top, p.cx - 1, p.cy - 1) > 0, coloured) << title;
    // Plain text is blue in either case, which shows that an uncoloured document was drawn at all.
    EXPECT_GT(p.count(kBlue, 0, top, p.cx - 1, p.cy - 1), 0) << title;
  }
  EXPECT_EQ(shutdown(), 0);
}

TEST_F(Windows, AFileThatCannotBeOpenedIsReportedOnce) {
  start();
  drop({"C:\\NONE.C"});
  EXPECT_TRUE(documentFrames().empty());
  EXPECT_EQ(boxes(), (std::vector<std::string>{kCannot}));
  toggleMaximised();  // another paint of the main client says nothing more
  // boxes() keeps what it has already returned, so a size of 1 means that the repaint added no
  // second report.
  EXPECT_EQ(boxes().size(), 1u);
  EXPECT_EQ(shutdown(), 0);
}

}  // namespace

}  // namespace dovurtest
