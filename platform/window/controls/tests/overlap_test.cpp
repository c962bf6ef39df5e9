// Windows that overlap inside a client that clips its children (document frames in a main
// window): a window paints only what is visible of it, frame controls included, and what a
// window uncovers is painted again in every window it lay over.
#include <map>

#include "ctltest.hpp"

using namespace ctltest;

namespace {

class Overlap : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    // Each client paints itself in its colour (white when it has none).
    clientHandler() = [this](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT &) {
      if (msg != WM_PAINT) return false;
      RECTL r{};
      HPS ps = VwBeginPaint(h, 0, &r);
      VwQueryWindowRect(h, &r);
      auto it = colours.find(h);
      VwFillRect(ps, &r, it == colours.end() ? CLR_WHITE : it->second);
      VwEndPaint(ps);
      return true;
    };
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER;
    main = VwCreateStdWindow(HWND_DESKTOP, 0, &fcf, "TestClient", "Main", WS_CLIPCHILDREN, 0, 0, &mainClient);
    ASSERT_NE(main, 0u);
    VwSetWindowPos(main, HWND_TOP, 0, 0, 640, 480, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    pump();
  }

  // A document frame in the main client, like the source browser's, its client in a colour;
  // shown with the activation on top of the others.
  HWND document(const char *title, LONG x, LONG y, LONG cx, LONG cy, LONG colour, HWND *client = nullptr) {
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_VERTSCROLL;
    HWND c = 0;
    HWND f = VwCreateStdWindow(mainClient, 0, &fcf, "TestClient", title, 0, 0, 0, &c);
    colours[c] = colour;
    VwSetWindowPos(f, HWND_TOP, x, y, cx, cy, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    pump();
    if (client) *client = c;
    return f;
  }

  // The window's area of the screen.
  std::vector<uint32_t> shot(HWND hwnd) {
    pump();
    std::vector<uint32_t> pels;
    LONG cx = 0, cy = 0;
    EXPECT_EQ(VwTestSavePng(0, hwnd, "C:\\OVERLAP.PNG"), NO_ERROR);
    EXPECT_TRUE(tvxtest::readPng(root.host("C:\\OVERLAP.PNG"), pels, cx, cy, false));
    return pels;
  }

  // How many pels of the window's area on the screen differ from the window painted
  // afresh (all of it invalidated and repainted).
  size_t unlikeAfresh(HWND hwnd) {
    std::vector<uint32_t> now = shot(hwnd);
    VwInvalidateRect(hwnd, nullptr, TRUE);
    std::vector<uint32_t> afresh = shot(hwnd);
    EXPECT_EQ(now.size(), afresh.size());
    size_t differ = 0;
    for (size_t i = 0; i < now.size() && i < afresh.size(); ++i) differ += now[i] != afresh[i];
    return differ;
  }

  std::map<HWND, LONG> colours;
  HWND main = 0, mainClient = 0;
};

TEST_F(Overlap, TheUpperDocumentShowsItsClientWholeOverTheLowersTitleBar) {
  HWND lower = document("Lower", 20, 100, 300, 200, CLR_WHITE);
  HWND upperClient = 0;
  // Its client over the lower one's title bar, border and frame controls.
  document("Upper", 60, 150, 300, 200, CLR_GREEN, &upperClient);
  EXPECT_FALSE(VwSendMsg(VwWindowFromID(lower, FID_TITLEBAR), TBM_QUERYHILITE, nullptr, nullptr));
  std::vector<uint32_t> pels = shot(upperClient);
  ASSERT_FALSE(pels.empty());
  size_t wrong = 0;
  for (uint32_t p : pels) wrong += p != 0x00FF00;
  EXPECT_EQ(wrong, 0u) << "of " << pels.size() << " pels of the upper client";
  // And again after the lower one is told to repaint all of itself.
  VwInvalidateRect(lower, nullptr, TRUE);
  pels = shot(upperClient);
  wrong = 0;
  for (uint32_t p : pels) wrong += p != 0x00FF00;
  EXPECT_EQ(wrong, 0u) << "of " << pels.size() << " pels of the upper client";
}

// Whatever a document over another does to go (closed, hidden, moved away), the lower one
// shows the same pels as when it is painted afresh with nothing over it.
TEST_F(Overlap, AWindowThatGoesLeavesNoPelOfItselfInTheOneBelow) {
  struct Case {
    const char *what;
    std::function<void(HWND)> go;
  };
  const Case cases[] = {
      {"closed", [](HWND f) { VwDestroyWindow(f); }},
      {"hidden", [](HWND f) { VwShowWindow(f, FALSE); }},
      {"moved away", [](HWND f) { VwSetWindowPos(f, 0, 340, 20, 0, 0, SWP_MOVE); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HWND lower = document("Lower", 20, 100, 300, 200, CLR_WHITE);
    // Over the lower one's title bar, scroll bar and client, like the browser's help window.
    HWND upper = document("Help", 200, 180, 260, 200, CLR_PALEGRAY);
    VwSendMsg(VwWindowFromID(upper, FID_VERTSCROLL), SBM_SETSCROLLBAR, MPFROMSHORT(3), MPFROM2SHORT(1, 20));
    pump();
    c.go(upper);
    EXPECT_EQ(unlikeAfresh(lower), 0u) << "pels of the lower document differ from it painted afresh";
    VwDestroyWindow(lower);
    if (VwIsWindow(0, upper)) VwDestroyWindow(upper);
    pump();
  }
}

// A click on what shows of a lower document's title bar activates it and brings it to the
// top: all of it shows, what the upper one covered of its client and frame controls included.
TEST_F(Overlap, ADocumentBroughtUpByAClickShowsWhole) {
  HWND lower = document("Lower", 20, 100, 300, 200, CLR_WHITE);
  document("Upper", 60, 150, 300, 200, CLR_GREEN);
  click(screenOf(VwWindowFromID(lower, FID_TITLEBAR), 5, 5));
  EXPECT_EQ(VwQueryWindow(mainClient, QW_TOP), lower);
  EXPECT_EQ(unlikeAfresh(lower), 0u) << "pels of the document brought up differ from it painted afresh";
}

// Minimising the main window and bringing it back leaves the document that had the focus
// with it again: its title bar lit, its client taking the keys.
TEST_F(Overlap, TheActiveDocumentHasTheFocusAgainWhenTheMainWindowIsRestored) {
  const std::pair<const char *, std::function<void(HWND)>> ways[] = {
      {"set position", [](HWND f) { VwSetWindowPos(f, 0, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE); }},
      {"system command", [](HWND f) { VwSendMsg(f, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), nullptr); }},
  };
  for (const auto &[how, restore] : ways) {
    SCOPED_TRACE(how);
    HWND lowerClient = 0, docClient = 0;
    HWND lower = document("Lower", 20, 100, 300, 200, CLR_WHITE, &lowerClient);
    HWND doc = document("Doc", 60, 150, 300, 200, CLR_GREEN, &docClient);
    HWND title = VwWindowFromID(doc, FID_TITLEBAR);
    VwSetWindowPos(main, 0, 0, 0, 0, 0, SWP_MINIMIZE);
    pump();
    restore(main);
    pump();
    EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), docClient);
    EXPECT_TRUE(VwSendMsg(title, TBM_QUERYHILITE, nullptr, nullptr));
    EXPECT_FALSE(VwSendMsg(VwWindowFromID(lower, FID_TITLEBAR), TBM_QUERYHILITE, nullptr, nullptr));
    VwDestroyWindow(doc);
    VwDestroyWindow(lower);
    pump();
  }
}

// A document that closes or hides while it has the focus hands it to the uppermost document
// left, skipping one that is minimised; with none left the main window keeps it.
TEST_F(Overlap, ADocumentThatGoesHandsTheFocusToTheDocumentBelow) {
  const std::pair<const char *, std::function<void(HWND)>> ways[] = {
      {"closed", [](HWND f) { VwDestroyWindow(f); }},
      {"hidden", [](HWND f) { VwShowWindow(f, FALSE); }},
  };
  for (const auto &[how, go] : ways) {
    SCOPED_TRACE(how);
    HWND lowerClient = 0;
    HWND lower = document("Lower", 20, 100, 300, 200, CLR_WHITE, &lowerClient);
    HWND iconic = document("Iconic", 40, 120, 300, 200, CLR_PALEGRAY);
    VwSetWindowPos(iconic, 0, 0, 0, 0, 0, SWP_MINIMIZE);
    HWND upper = document("Upper", 60, 150, 300, 200, CLR_GREEN);
    go(upper);
    pump();
    EXPECT_EQ(VwQueryFocus(HWND_DESKTOP), lowerClient);
    EXPECT_TRUE(VwSendMsg(VwWindowFromID(lower, FID_TITLEBAR), TBM_QUERYHILITE, nullptr, nullptr));
    go(lower);
    pump();
    EXPECT_EQ(VwQueryActiveWindow(HWND_DESKTOP), main);
    EXPECT_TRUE(VwSendMsg(VwWindowFromID(main, FID_TITLEBAR), TBM_QUERYHILITE, nullptr, nullptr));
    for (HWND f : {lower, iconic, upper})
      if (VwIsWindow(0, f)) VwDestroyWindow(f);
    pump();
  }
}

}  // namespace
