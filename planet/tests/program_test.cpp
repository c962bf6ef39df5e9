// The program globe run headless as a process of its own on the null display and driven only
// through injected input: start-up with and without a profile entry, the close that stores
// the settings, the system's quit, help that is missing, the options dialog's estimate and
// range check, the picture of a fixed planet, and the end after memory runs out.
#include <unistd.h>
#include <cstdlib>
#include <fstream>

#include "globetest.hpp"

using namespace globetest;

namespace {

class Program : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root{kScreen};
  int pid = -1;
  PID p = 0;

  void TearDown() override {
    if (pid > 0) tvxtest::waitProgram(pid, 1);
  }
  void Start(uint64_t dataLimit = 0) {
    pid = tvxtest::startProgram("bin/globe", {}, dataLimit);
    ASSERT_GT(pid, 0);
    p = static_cast<PID>(pid);
    Settle();
  }
  void Settle() { ASSERT_EQ(VwTestWaitIdle(p, 20000), NO_ERROR); }
  // The exit code once it has ended by itself.
  int Ended() {
    int rc = tvxtest::waitProgram(pid, 60);
    pid = -1;
    return rc;
  }
  void Key(USHORT vk, USHORT ch = 0, USHORT shift = 0) {
    ASSERT_EQ(VwTestPressKey(p, vk, ch, shift), NO_ERROR);
    Settle();
  }
  // Ctrl-C: the program ends by itself (no waiting for it to be idle). It may be gone before
  // the layer's answer to the key comes back.
  void Close() {
    APIRET rc = VwTestPressKey(p, 0, 'c', KC_CTRL);
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_GEN_FAILURE) << rc;
  }
  Win Frame() { return FindText(p, "#1", "Fractera"); }
  Win Dialog() { return FindText(p, "#1", "Fractera Options"); }
  void Click(const Win &w) {
    ASSERT_EQ(VwTestAdvanceClock(p, 1000), NO_ERROR);  // never a double click
    ASSERT_EQ(VwTestClick(p, 1, w.sx + w.cx / 2, w.sy + w.cy / 2), NO_ERROR);
    Settle();
  }
  // The next message box answers this (else its default button).
  void Answer(ULONG id) { ASSERT_EQ(VwTestPushMessageBoxAnswer(p, id), NO_ERROR); }
  Win Client() { return Find(p, "GlobeWndClass", FID_CLIENT); }
  // A drag with the left button from one screen point to another.
  void Drag(LONG x0, LONG y0, LONG x1, LONG y1) {
    // Each step is handled before the next: the frame takes the pointer where it is then.
    ASSERT_EQ(VwTestMouseButton(p, 1, TRUE, x0, y0), NO_ERROR);
    Settle();
    ASSERT_EQ(VwTestMouseMove(p, x1, y1), NO_ERROR);
    Settle();
    ASSERT_EQ(VwTestMouseButton(p, 1, FALSE, x1, y1), NO_ERROR);
    Settle();
  }
};

TEST_F(Program, FirstStartCentresTheDefaultFrameAndACloseStoresWhereItWas) {
  Start();
  Win frame = Frame();
  ASSERT_NE(frame.hwnd, 0u);
  EXPECT_TRUE(frame.visible);
  EXPECT_EQ(frame.x, 387);  // 1024 / 2 - 125
  EXPECT_EQ(frame.y, 259);  // 768 / 2 - 125
  EXPECT_EQ(frame.cx, 250);
  EXPECT_EQ(frame.cy, 250);
  // Without its help library the program says so once and goes on.
  std::string log = Log(p);
  EXPECT_EQ(Count(log, "box title=\"Fractera\" text=\"An error occured trying to create the help window"), 1) << log;

  // Moved by its title bar to (10, 20) and made 50 pels wider by its right border.
  Win title = Find(p, "#9", FID_TITLEBAR);
  ASSERT_NE(title.hwnd, 0u);
  Drag(title.sx + 40, title.sy + title.cy / 2, title.sx + 40 - 377, title.sy + title.cy / 2 - 239);
  frame = Frame();
  ASSERT_EQ(frame.x, 10);
  ASSERT_EQ(frame.y, 20);
  Drag(frame.x + frame.cx - 1, frame.y + frame.cy / 2, frame.x + frame.cx - 1 + 50, frame.y + frame.cy / 2);
  frame = Frame();
  ASSERT_EQ(frame.cx, 300);

  Close();
  EXPECT_EQ(Ended(), 0);
  EXPECT_EQ(StoredOptions(), "4|2|180|0|36|3|0|1|30|0|30|10|20|300|250");
}

// The frame around a client of cx x cy pels: the program's frame controls take the same
// room whatever the size, measured once on a first start.
GlobeFrameRect FrameAround(LONG x, LONG y, LONG cx, LONG cy) {
  static LONG dx = -1, dy = -1;
  if (dx < 0) {
    tvxtest::EmulatedRoot root{kScreen};
    int pid = tvxtest::startProgram("bin/globe", {});
    PID p = static_cast<PID>(pid);
    EXPECT_EQ(VwTestWaitIdle(p, 20000), NO_ERROR);
    Win frame = FindText(p, "#1", "Fractera"), client = Find(p, "GlobeWndClass", FID_CLIENT);
    dx = frame.cx - client.cx;
    dy = frame.cy - client.cy;
    VwTestPressKey(p, 0, 'c', KC_CTRL);
    EXPECT_EQ(tvxtest::waitProgram(pid, 30), 0);
  }
  return GlobeFrameRect{x, y, cx + dx, cy + dy};
}

std::string Entry(const GlobeSettings &s, const GlobeFrameRect &frame) {
  char text[kProfileBufferSize];
  FormatGlobeOptions(s, frame, text, sizeof text);
  return text;
}

// Entries as a user may have left them, the frame the program then takes and what a close
// stores again.
TEST_F(Program, StartsFromTheStoredEntryAndKeepsDefaultsForValuesItCannotUse) {
  InstallHelpLibrary(root);
  struct Case {
    const char *name, *entry;
    LONG x, y, cx, cy;
    const char *stored;
  };
  const Case cases[] = {
      {"an empty frame is centred", "5|1|60|1|12|6|1|0|20|1|40|0|0|0|0", 387, 259, 250, 250,
       "5|1|60|1|12|6|1|0|20|1|40|387|259|250|250"},
      {"a stored frame is used as it is", "4|2|180|0|36|3|0|1|30|0|30|-20|700|900|300", -20, 700, 900, 300,
       "4|2|180|0|36|3|0|1|30|0|30|-20|700|900|300"},
      {"a frame count of 0", "4|3|180|1|0|3|0|1|30|0|30|10|20|300|250", 10, 20, 300, 250,
       "4|3|180|1|36|3|0|1|30|0|30|10|20|300|250"},
      {"a depth of 11", "11|2|180|0|36|3|0|1|30|0|30|10|20|300|250", 10, 20, 300, 250,
       "4|2|180|0|36|3|0|1|30|0|30|10|20|300|250"},
      {"three values", "2|1|60", 387, 259, 250, 250, "2|1|60|0|36|3|0|1|30|0|30|387|259|250|250"},
      {"garbage", "Fractera!", 387, 259, 250, 250, "4|2|180|0|36|3|0|1|30|0|30|387|259|250|250"},
      {"a frame that cannot be made is centred", "4|2|180|0|36|3|0|1|30|0|30|10|20|40000|30000", 387, 259, 250, 250,
       "4|2|180|0|36|3|0|1|30|0|30|387|259|250|250"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    StoreOptions(c.entry);
    Start();
    Win frame = Frame();
    EXPECT_EQ(frame.x, c.x);
    EXPECT_EQ(frame.y, c.y);
    EXPECT_EQ(frame.cx, c.cx);
    EXPECT_EQ(frame.cy, c.cy);
    EXPECT_EQ(Count(Log(p), "box"), 0);  // the help library is there
    Close();
    EXPECT_EQ(Ended(), 0);
    EXPECT_EQ(StoredOptions(), c.stored);
  }
}

// Closed on a full disk: a box says that the settings were not saved before the program
// ends; the stored entry stays as it was and the exit code is 0.
TEST_F(Program, AFailedSaveAtCloseSaysSoBeforeTheProgramEnds) {
  InstallHelpLibrary(root);
  StoreOptions("6|2|180|1|36|3|0|1|30|1|30|0|0|0|0");  // the close stores the centred frame
  const std::string before = root.read("C:\\TVX\\TVX.INI");
  Start();
  ASSERT_EQ(VwTestSetMessageBoxWait(p, TRUE), NO_ERROR);
  {
    tvxtest::FullDisk full(pid, 20);
    ASSERT_TRUE(full.ok());
    Close();
    Settle();
    bool shown = false;
    for (const Win &w : Windows(p))
      shown = shown || w.text == "The settings could not be saved.\n\nMake sure the disk is not full.";
    EXPECT_TRUE(shown) << "the box comes before the end";
    EXPECT_EQ(VwTestAnswerMessageBox(p, MBID_OK), NO_ERROR);
    EXPECT_EQ(Ended(), 0);
  }
  EXPECT_EQ(root.read("C:\\TVX\\TVX.INI"), before);
}

TEST_F(Program, TheSystemsQuitIsACloseThatWaitsForTheWorker) {
  InstallHelpLibrary(root);
  StoreOptions("6|2|180|1|36|3|0|1|30|1|30|100|100|400|400");
  Start();
  ASSERT_EQ(VwTestShutdown(p), NO_ERROR);
  EXPECT_EQ(Ended(), 0);
  EXPECT_EQ(StoredOptions(), "6|2|180|1|36|3|0|1|30|1|30|100|100|400|400");
}

// The picture of the first planet of the pinned clock in the default window.
TEST_F(Program, DrawsTheSamePlanetForTheSameSecond) {
  InstallHelpLibrary(root);
  Start();
  HWND client = Client().hwnd;
  ASSERT_NE(client, 0u);
  Shot want;
  const bool have = tvxtest::readPng(tvxtest::goldenPath("planet_default"), want.pels, want.cx, want.cy, true);
  // The worker draws on after the program is idle: wait for the picture to settle on the
  // golden one, or, without one or while it is rewritten, until it stops changing.
  Shot shot, before;
  for (int i = 0; i < 200; ++i) {
    Settle();
    shot = Snap(root, p, client);
    if (have && shot == want) break;
    if (!have || tvxtest::rewritingGoldens()) {
      if (i > 0 && shot == before) break;
      before = shot;
    }
    usleep(50000);
  }
  tvxtest::expectGolden("planet_default", root.host("C:\\SHOT.PNG"));
  Close();
  EXPECT_EQ(Ended(), 0);
}

// The three shapes of window: the insets found by their white outlines, the globe by its
// centre.
TEST_F(Program, LaysTheGlobeAndInsetsOutForTheShapeOfTheWindow) {
  InstallHelpLibrary(root);
  struct Box {
    LONG x0, y0, x1, y1;
  };
  struct Case {
    const char *name;
    LONG cx, cy;
    bool south;
    LONG gx, gy;
    std::vector<Box> boxes;
  };
  const Case cases[] = {
      {"250 x 250, north inset in the corner", 250, 250, false, 125, 125, {{12, 162, 87, 237}}},
      {"600 x 300, insets beside the globe", 600, 300, true, 345, 150, {{105, 195, 195, 285}, {105, 15, 195, 105}}},
      {"300 x 600, insets above and below", 300, 600, true, 150, 300, {{15, 450, 105, 540}, {15, 60, 105, 150}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    GlobeSettings s;
    s.southInset = c.south ? TRUE : FALSE;
    StoreOptions(Entry(s, FrameAround(20, 20, c.cx, c.cy)));
    Start();
    Win client = Client();
    ASSERT_EQ(client.cx, c.cx);
    ASSERT_EQ(client.cy, c.cy);
    Shot shot;
    for (int i = 0; i < 200; ++i) {  // until the last box is drawn
      Settle();
      shot = Snap(root, p, client.hwnd);
      const Box &last = c.boxes.back();
      if (shot.At(last.x0, last.y0) == 0xFFFFFF && shot.At(last.x1, last.y1) == 0xFFFFFF) break;
      usleep(50000);
    }
    for (const Box &b : c.boxes) {
      for (LONG x = b.x0; x <= b.x1; ++x) {
        EXPECT_EQ(shot.At(x, b.y0), 0xFFFFFFu) << x;
        EXPECT_EQ(shot.At(x, b.y1), 0xFFFFFFu) << x;
      }
      for (LONG y = b.y0; y <= b.y1; ++y) {
        EXPECT_EQ(shot.At(b.x0, y), 0xFFFFFFu) << y;
        EXPECT_EQ(shot.At(b.x1, y), 0xFFFFFFu) << y;
      }
      EXPECT_EQ(shot.At(b.x0 + 1, b.y0 + 1), 0u);                    // the box's corner is black space
      EXPECT_NE(shot.At((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2), 0u);  // the pole
    }
    EXPECT_NE(shot.At(c.gx, c.gy), 0u);
    EXPECT_EQ(shot.At(c.cx - 1, 0), 0u);
    Close();
    EXPECT_EQ(Ended(), 0);
  }
}

// The options dialog through the keyboard and the mouse of the machine: OK warns about the
// memory of depth 7, and refuses a frame count of 3 by name with the focus on its field;
// Cancel leaves the stored settings as they were. (The fields themselves are read in the
// window tests.)
TEST_F(Program, OptionsDialogWarnsAndRefusesThroughInjectedInput) {
  InstallHelpLibrary(root);
  GlobeSettings s;
  s.rotate = TRUE;
  const std::string entry = Entry(s, GlobeFrameRect{20, 20, 300, 300});
  StoreOptions(entry);
  Start();
  Key(0, 'o', KC_CTRL);
  ASSERT_TRUE(Dialog().visible);
  EXPECT_EQ(Focus(p).id, static_cast<ULONG>(IDC_DEPTH));
  for (int i = 0; i < 3; ++i) Key(VK_UP);  // depth 7
  Answer(MBID_NO);
  Key(VK_NEWLINE);
  std::string log = Log(p);
  EXPECT_EQ(Count(log,
                  "box title=\"Memory Use Warning\" text=\"The memory required for the options you have "
                  "picked is more than 5 MegaBytes.\\n\\nIf you use too much memory"),
            1)
      << log;
  EXPECT_TRUE(Dialog().visible);

  Click(Find(p, "#6", IDC_FRAMES));
  Key(VK_END);
  for (int i = 0; i < 3; ++i) Key(VK_BACKSPACE);
  ASSERT_EQ(VwTestTypeText(p, "3"), NO_ERROR);
  Key(VK_NEWLINE);
  EXPECT_TRUE(Dialog().visible);
  EXPECT_EQ(Focus(p).id, static_cast<ULONG>(IDC_FRAMES));
  log = Log(p);
  EXPECT_EQ(Count(log,
                  "box title=\"Option out of range.\" text=\"The value in the 'Number Of Frames' field was out "
                  "of range.\\n\\nYou may want to check the value.\""),
            1)
      << log;

  Key(VK_ESC);
  EXPECT_FALSE(Dialog().visible);
  Close();
  EXPECT_EQ(Ended(), 0);
  EXPECT_EQ(StoredOptions(), entry);
}

// Out of memory for the tables of depth 10: three low beeps and the program closes.
TEST_F(Program, EndsWithThreeBeepsWhenTheTerrainCannotBeAllocated) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run under a data limit";
#endif
  InstallHelpLibrary(root);
  StoreOptions("10|1|180|0|36|3|0|1|30|0|30|0|0|0|0");
  Start(128ull << 20);  // the depth needs 322 MB
  EXPECT_EQ(Ended(), 0);
  std::ifstream in(root.dir() + "/run/console.log");
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"BEEP 100 100", "BEEP 100 100", "BEEP 100 100"}));
  EXPECT_EQ(StoredOptions(), "10|1|180|0|36|3|0|1|30|0|30|0|0|0|0");  // no close, nothing written
}

}  // namespace
