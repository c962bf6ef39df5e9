// The capture program in a process of its own on the null display, with a test program
// showing a known pattern in another: hot-key captures, the active-window and rectangle
// modes, the single-instance latch, the warning without outputs, the user command and the
// print-screen setting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures.hpp"
#include "fotolux/ids.h"
#include "fotolux/settings.hpp"
#include "fotolux/writers.hpp"
#include "poll.hpp"
#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vp.h"
#include "tarvex/vwtest.h"
#include "tvxbytes.hpp"
#include "tvxtest.hpp"
#include "tvxtest_layout.hpp"
#include "tvxtest_windows.hpp"

namespace {

constexpr ULONG kRed = 0xFF0000, kBlue = 0x0000FF;

struct Bmp {
  std::string bytes;
  ULONG cx() const { return tvx::le16(bytes.data() + 18); }
  ULONG cy() const { return tvx::le16(bytes.data() + 20); }
  ULONG bits() const { return tvx::le16(bytes.data() + 24); }
  // A 24-bit pel as 0xRRGGBB, (x, y) from the lower left.
  ULONG pel(ULONG x, ULONG y) const {
    size_t row = (cx() * 24 + 31) / 32 * 4;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data()) + 26 + y * row + x * 3;
    return static_cast<ULONG>(p[2]) << 16 | p[1] << 8 | p[0];
  }
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    hab_ = VwInitialize(0);
    hmq_ = VwCreateMsgQueue(hab_, 0);
  }
  void TearDown() override {
    if (fotolux_ > 0) close();
    for (int pid : peers_) {
      ::kill(pid, SIGTERM);
      tvxtest::waitProgram(pid, 10);
    }
    VwDestroyMsgQueue(hmq_);
    VwTerminate(hab_);
  }

  // The pattern window of another process, active; returns its process.
  int showPattern(LONG x, LONG y, LONG cx, LONG cy) {
    std::string file = "C:\\PEER" + std::to_string(peers_.size()) + ".TXT";
    int pid = tvxtest::startProgram("tests/fotolux2_peer", {"pattern", std::to_string(x), std::to_string(y),
                                                            std::to_string(cx), std::to_string(cy), file});
    EXPECT_GT(pid, 0);
    peers_.push_back(pid);
    EXPECT_TRUE(eventually([&] { return root_.exists(file) && !root_.read(file).empty(); }));
    peerWindow_ = static_cast<HWND>(std::strtoul(root_.read(file).c_str(), nullptr, 10));
    VwTestWaitIdle(pid, 10000);
    return pid;
  }

  void start(std::vector<std::string> args) {
    args.insert(args.begin(), {"/NOLOGO", "/NOSOUND", "/NOMOUSE", "/PATH=C:\\"});
    fotolux_ = tvxtest::startProgram("bin/fotolux2", args);
    ASSERT_GT(fotolux_, 0);
    ASSERT_TRUE(eventually(
        [&] { return VwTestFindWindow(fotolux_, nullptr, "Fotolux  (24 bit RGB)", &main_) == NO_ERROR && main_; }));
    VwTestWaitIdle(fotolux_, 10000);
  }

  void close() {
    VwPostMsg(main_, WM_CLOSE, nullptr, nullptr);
    EXPECT_EQ(tvxtest::waitProgram(fotolux_, 20), 0);
    fotolux_ = -1;
  }

  // Activates the pattern window and presses the hot key there.
  void hotKeyOnPeer() {
    RECTL r{};
    VwQueryWindowRect(peerWindow_, &r);
    POINTL at{r.xRight / 2, r.yTop / 2};
    VwMapWindowPoints(peerWindow_, HWND_DESKTOP, &at, 1);
    VwTestClick(0, 1, at.x, at.y);
    VwTestWaitIdle(peers_.back(), 5000);
    VwTestPressKey(0, VK_PRINTSCRN, 0, 0);
  }

  // Waits until the capture program is idle with no capture running.
  void settle() {
    for (int i = 0; i < 3; ++i) VwTestWaitIdle(fotolux_, 10000);
  }

  std::string log() {
    char buf[8192] = "";
    ULONG need = 0;
    VwTestQueryLog(fotolux_, buf, sizeof buf, &need);
    return buf;
  }

  std::string windowList() {
    char buf[65536] = "";
    ULONG need = 0;
    VwTestListWindows(fotolux_, buf, sizeof buf, &need);
    return buf;
  }

  // Save Options through the menu; the file it wrote (the program's current directory), or
  // "" when there is none.
  std::string saveOptions() {
    VwPostMsg(main_, WM_COMMAND, MPFROMSHORT(IDM_SAVEOPTS), nullptr);
    settle();
    for (const char *where : {"C:\\FOTOLUX.INI", "C:\\TVX\\FOTOLUX.INI"})
      if (root_.exists(where)) return where;
    return "";
  }

  // True while the file for path is being written (aside, under its temporary name).
  bool writing(const char *path) { return root_.exists(fotolux::detail::TemporaryPath(path)); }

  Bmp bmp(const std::string &path) {
    Bmp b;
    if (root_.exists(path)) b.bytes = root_.read(path);
    return b;
  }

  tvxtest::EmulatedRoot root_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  int fotolux_ = -1;
  std::vector<int> peers_;
  HWND main_ = 0, peerWindow_ = 0;
};

TEST_F(Program, HotKeyOverAnotherProcessWritesItsPels) {
  start({});
  showPattern(600, 400, 200, 100);
  hotKeyOnPeer();
  ASSERT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB00.BMP"); }));
  settle();
  Bmp b = bmp("C:\\GXGRAB00.BMP");
  ASSERT_GE(b.bytes.size(), 26u);
  EXPECT_EQ(b.cx(), 1024u);
  EXPECT_EQ(b.cy(), 768u);
  EXPECT_EQ(b.bits(), 24u);
  EXPECT_EQ(b.bytes.size(), 26u + 768u * 3072u);
  EXPECT_EQ(b.pel(650, 450), kRed);
  EXPECT_EQ(b.pel(750, 450), kBlue);
  // The number moved on: the next capture writes GXGRAB01.
  VwTestPressKey(0, VK_PRINTSCRN, 0, 0);
  EXPECT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB01.BMP"); }));
  settle();
  // The system's print screen is off while the program runs, and back at close.
  tvxtest::waitProgram(tvxtest::startProgram("tests/fotolux2_peer", {"printscreen", "C:\\PS.TXT"}));
  EXPECT_EQ(root_.read("C:\\PS.TXT"), "0");
  close();
  tvxtest::waitProgram(tvxtest::startProgram("tests/fotolux2_peer", {"printscreen", "C:\\PS.TXT"}));
  EXPECT_EQ(root_.read("C:\\PS.TXT"), "1");
}

TEST_F(Program, SecondInstanceLeavesTheFirstOnesHook) {
  start({});
  showPattern(600, 400, 200, 100);
  int second = tvxtest::startProgram("bin/fotolux2", {"/NOLOGO"});
  EXPECT_EQ(tvxtest::waitProgram(second, 20), 0);
  hotKeyOnPeer();
  EXPECT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB00.BMP"); }));
  settle();
}

TEST_F(Program, NoOutputShowsTheWarningAndStaysIdle) {
  start({"/NOBMP"});
  showPattern(600, 400, 200, 100);
  hotKeyOnPeer();
  ASSERT_TRUE(eventually([&] { return log().find("Fotolux Warning") != std::string::npos; }));
  EXPECT_NE(log().find("At least one output format should be selected before grabbing an image!"), std::string::npos);
  settle();
  EXPECT_FALSE(root_.exists("C:\\GXGRAB00.BMP"));
}

TEST_F(Program, ActiveWindowModeTakesTheVisiblePart) {
  start({"/ACTIVE"});
  showPattern(-50, 700, 200, 100);
  hotKeyOnPeer();
  ASSERT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB00.BMP"); }));
  settle();
  Bmp b = bmp("C:\\GXGRAB00.BMP");
  ASSERT_GE(b.bytes.size(), 26u);
  EXPECT_EQ(b.cx(), 150u);
  EXPECT_EQ(b.cy(), 67u);
  EXPECT_EQ(b.pel(0, 0), kRed);
  EXPECT_EQ(b.pel(149, 0), kBlue);
}

TEST_F(Program, ActiveWindowWhollyOffScreenCapturesNothing) {
  start({"/ACTIVE"});
  showPattern(1100, 100, 200, 100);
  VwTestPressKey(peers_.back(), VK_PRINTSCRN, 0, 0);
  settle();
  EXPECT_FALSE(root_.exists("C:\\GXGRAB00.BMP"));
  // The program is idle again and the number unchanged: a window on the screen is taken.
  showPattern(600, 400, 200, 100);
  VwTestPressKey(0, VK_PRINTSCRN, 0, 0);
  EXPECT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB00.BMP"); }));
  settle();
  EXPECT_EQ(bmp("C:\\GXGRAB00.BMP").cx(), 200u);
}

TEST_F(Program, UserCommandGetsThePathAsOneArgument) {
  root_.write("C:\\A B;&X\\KEEP", "");
  std::ifstream in(tvxtest::buildPath("tests/fotolux2_peer"), std::ios::binary);
  root_.write("C:\\RECARGS", std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_EQ(::chmod(root_.host("C:\\RECARGS").c_str(), 0755), 0);
  start({"/PATH=C:\\A B;&X", "/PS", "/PSEPS", "/CMDFILE=C:\\RECARGS ARGS C:\\ARGS.TXT"});
  showPattern(600, 400, 200, 100);
  hotKeyOnPeer();
  ASSERT_TRUE(eventually([&] { return root_.exists("C:\\ARGS.TXT"); })) << log() << windowList();
  settle();
  EXPECT_EQ(root_.read("C:\\ARGS.TXT"), "C:\\A B;&X\\GXGRAB00\nBMP\nEPS\n");
  EXPECT_TRUE(root_.exists("C:\\A B;&X\\GXGRAB00.EPS"));
}

TEST_F(Program, ClipboardCopyReadByAnotherProcessSurvivesABmpFailure) {
  start({"/ACTIVE", "/CLIPBOARD", "/PATH=C:\\NOSUCH"});
  showPattern(600, 400, 200, 100);
  hotKeyOnPeer();
  ASSERT_TRUE(eventually([&] { return log().find("Fotolux SaveBMP ERROR") != std::string::npos; }));
  settle();
  EXPECT_NE(log().find("Saving Terminated; probably not enough disk space!"), std::string::npos);
  tvxtest::waitProgram(tvxtest::startProgram("tests/fotolux2_peer", {"clip", "C:\\CLIP.TXT"}));
  EXPECT_EQ(root_.read("C:\\CLIP.TXT"), "200 100 24 FF0000 0000FF");
}

// The rectangle selection driven by injected input over the other process's window; the
// screen shows no trace of it afterwards.
TEST_F(Program, SelectionByInjectedInput) {
  start({"/PART"});
  showPattern(600, 400, 200, 100);
  auto screen = [&](const char *name) {
    std::string path = std::string("C:\\") + name;
    EXPECT_EQ(VwTestSavePng(0, 0, path.c_str()), NO_ERROR);
    std::vector<uint32_t> pels;
    int32_t cx = 0, cy = 0;
    EXPECT_TRUE(tvxtest::readPng(root_.host(path), pels, cx, cy, true));
    return pels;
  };
  // Where two screens differ outside the capture program's dialog (whose number field
  // moves on): "" when they do not, else the bounding box of the change.
  RECTL dlg{};
  VwQueryWindowRect(main_, &dlg);
  VwMapWindowPoints(main_, HWND_DESKTOP, reinterpret_cast<PPOINTL>(&dlg), 2);
  auto diff = [&](const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) -> std::string {
    if (a.size() != b.size()) return "sizes";
    long x0 = 99999, y0 = 99999, x1 = -1, y1 = -1, n = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) {
        long x = static_cast<long>(i % 1024), y = static_cast<long>(i / 1024);
        if (x >= dlg.xLeft && x < dlg.xRight && y >= dlg.yBottom && y < dlg.yTop) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        ++n;
      }
    if (!n) return "";
    return std::to_string(n) + " pels in " + std::to_string(x0) + "," + std::to_string(y0) + " .. " +
           std::to_string(x1) + "," + std::to_string(y1);
  };
  // Input reaches the pattern's process first and goes on to the capture program (its hook
  // posts there, or the capture holds the pointer), so each is waited for after the other.
  auto idle = [&] {
    for (int round = 0; round < 2; ++round) {
      VwTestWaitIdle(peers_.back(), 10000);
      VwTestWaitIdle(fotolux_, 10000);
    }
  };
  auto click = [&](ULONG button, LONG x, LONG y) {
    VwTestMouseMove(0, x, y);
    VwTestMouseButton(0, button, TRUE, x, y);
    VwTestMouseButton(0, button, FALSE, x, y);
    idle();
  };
  auto drag = [&](ULONG button, POINTL from, POINTL to) {
    VwTestMouseMove(0, from.x, from.y);
    VwTestMouseButton(0, button, TRUE, from.x, from.y);
    idle();
    VwTestMouseMove(0, (from.x + to.x) / 2, (from.y + to.y) / 2);
    VwTestMouseMove(0, to.x, to.y);
    VwTestMouseButton(0, button, FALSE, to.x, to.y);
    idle();
  };
  auto key = [&](USHORT vk, USHORT chr) {
    VwTestPressKey(0, vk, chr, 0);
    idle();
  };
  // Presses closer than 4 pels to the one before count as double clicks on the pinned
  // clock, so every press below lands elsewhere.
  click(1, 640, 460);
  const std::vector<uint32_t> before = screen("BEFORE.PNG");
  key(VK_PRINTSCRN, 0);

  // A drag after the ignored first press, then Enter.
  click(1, 650, 450);
  drag(1, {690, 410}, {710, 440});
  key(VK_ENTER, 13);
  ASSERT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB00.BMP"); }));
  settle();
  Bmp b = bmp("C:\\GXGRAB00.BMP");
  EXPECT_EQ(b.cx(), 21u);
  EXPECT_EQ(b.cy(), 31u);
  EXPECT_EQ(b.pel(0, 0), kRed);
  EXPECT_EQ(b.pel(20, 30), kBlue);
  EXPECT_EQ(diff(screen("AFTER1.PNG"), before), "");

  // Enter alone takes the previous region again.
  key(VK_PRINTSCRN, 0);
  key(VK_ENTER, 13);
  ASSERT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB01.BMP"); }));
  settle();
  EXPECT_EQ(bmp("C:\\GXGRAB01.BMP").cx(), 21u);
  EXPECT_EQ(diff(screen("AFTER2.PNG"), before), "");

  // A one-pel click then Enter cancels; so does Esc.
  key(VK_PRINTSCRN, 0);
  click(1, 650, 450);
  click(1, 660, 430);
  key(VK_ENTER, 13);
  settle();
  EXPECT_EQ(diff(screen("AFTER3.PNG"), before), "");
  key(VK_PRINTSCRN, 0);
  key(VK_ESC, 27);
  settle();
  EXPECT_EQ(diff(screen("AFTER4.PNG"), before), "");
  EXPECT_FALSE(root_.exists("C:\\GXGRAB02.BMP"));

  // Button 2 inside the box moves it, its size unchanged: now over the blue half.
  key(VK_PRINTSCRN, 0);
  click(1, 620, 470);
  drag(1, {690, 410}, {710, 440});
  drag(2, {700, 420}, {750, 420});
  key(VK_ENTER, 13);
  ASSERT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB02.BMP"); }));
  settle();
  b = bmp("C:\\GXGRAB02.BMP");
  EXPECT_EQ(b.cx(), 21u);
  EXPECT_EQ(b.cy(), 31u);
  EXPECT_EQ(b.pel(0, 0), kBlue);
  EXPECT_EQ(b.pel(20, 30), kBlue);
  EXPECT_EQ(diff(screen("AFTER5.PNG"), before), "");
}

// Stop Saving while the page segment is written: its partial file stays, the PostScript
// output and the command are skipped and the number stays.
TEST_F(Program, StopDuringThePageSegment) {
  std::ifstream in(tvxtest::buildPath("tests/fotolux2_peer"), std::ios::binary);
  root_.write("C:\\RECARGS", std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_EQ(::chmod(root_.host("C:\\RECARGS").c_str(), 0755), 0);
  start({"/PSEGLP40", "/PSEGSCALE=10", "/PS", "/CMDFILE=C:\\RECARGS ARGS C:\\ARGS.TXT"});
  showPattern(600, 400, 200, 100);
  hotKeyOnPeer();
  ASSERT_TRUE(eventually([&] { return writing("C:\\GXGRAB00.PSE"); }));
  VwPostMsg(main_, WM_COMMAND, MPFROMSHORT(IDM_STOP), nullptr);
  settle();
  EXPECT_TRUE(root_.exists("C:\\GXGRAB00.BMP"));
  EXPECT_FALSE(root_.exists("C:\\GXGRAB00.PS"));
  EXPECT_FALSE(root_.exists("C:\\ARGS.TXT"));
  // A whole page segment of 10240 x 7680 pels would be far larger.
  EXPECT_LT(root_.read("C:\\GXGRAB00.PSE").size(), 10240u / 8 * 7680);
  EXPECT_FALSE(writing("C:\\GXGRAB00.PSE"));
  // The number stays: the next capture writes GXGRAB00 again.
  ASSERT_EQ(::unlink(root_.host("C:\\GXGRAB00.BMP").c_str()), 0);
  VwTestPressKey(0, VK_PRINTSCRN, 0, 0);
  ASSERT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB00.BMP"); }));
  VwPostMsg(main_, WM_COMMAND, MPFROMSHORT(IDM_STOP), nullptr);
  settle();
  EXPECT_FALSE(root_.exists("C:\\GXGRAB01.BMP"));
}

// Closing while the page segment is written stops the save thread first, then ends.
TEST_F(Program, CloseWhileSaving) {
  start({"/PSEGLP40", "/PSEGSCALE=10", "/PS"});
  showPattern(600, 400, 200, 100);
  hotKeyOnPeer();
  ASSERT_TRUE(eventually([&] { return writing("C:\\GXGRAB00.PSE"); }));
  close();
  EXPECT_FALSE(root_.exists("C:\\GXGRAB00.PS"));
  EXPECT_FALSE(writing("C:\\GXGRAB00.PSE"));
}

// Minimising and restoring the main dialog while it saves rescales the progress bar on the
// window thread as the save thread moves it.
TEST_F(Program, MinimiseAndRestoreWhileSaving) {
  start({"/PSEGLP40", "/PSEGSCALE=10"});
  showPattern(600, 400, 200, 100);
  hotKeyOnPeer();
  ASSERT_TRUE(eventually([&] { return writing("C:\\GXGRAB00.PSE"); }));
  auto mainStyle = [&] {
    for (const auto &w : tvxtest::listWindows(fotolux_))
      if (w.hwnd == main_) return w.style;
    return ULONG{0};
  };
  for (int round = 0; round < 3; ++round) {
    for (USHORT command : {SC_MINIMIZE, SC_RESTORE}) {
      VwPostMsg(main_, WM_SYSCOMMAND, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      const bool minimised = command == SC_MINIMIZE;
      EXPECT_TRUE(eventually([&] { return ((mainStyle() & WS_MINIMIZED) != 0) == minimised; }));
    }
  }
  const std::string temporary = fotolux::detail::TemporaryPath("C:\\GXGRAB00.PSE");
  const size_t written = root_.read(temporary).size();
  EXPECT_TRUE(eventually([&] { return root_.read(temporary).size() > written; }));  // still saving
  VwPostMsg(main_, WM_COMMAND, MPFROMSHORT(IDM_STOP), nullptr);
  settle();
  EXPECT_FALSE(mainStyle() & WS_MINIMIZED);
  EXPECT_TRUE(root_.exists("C:\\GXGRAB00.BMP"));
}

TEST_F(Program, NumberStopsAt99) {
  start({"/FILE=GXGRAB98"});
  showPattern(600, 400, 200, 100);
  hotKeyOnPeer();
  ASSERT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB98.BMP"); }));
  settle();
  for (int round = 0; round < 2; ++round) {
    VwTestPressKey(0, VK_PRINTSCRN, 0, 0);
    ASSERT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB99.BMP"); }));
    settle();
    ASSERT_EQ(::unlink(root_.host("C:\\GXGRAB99.BMP").c_str()), 0);
  }
}

TEST_F(Program, MousePointerDrawnIntoTheCopy) {
  start({"/MOUSE", "/ACTIVE"});
  showPattern(600, 400, 200, 100);
  hotKeyOnPeer();  // the pointer rests at the window's centre, (700, 450)
  ASSERT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB00.BMP"); }));
  settle();
  Bmp b = bmp("C:\\GXGRAB00.BMP");
  ASSERT_EQ(b.cx(), 200u);
  int changed = 0;
  for (ULONG y = 20; y < 80; ++y)
    for (ULONG x = 80; x < 140; ++x)
      if (b.pel(x, y) != (x < 100 ? kRed : kBlue)) ++changed;
  EXPECT_GT(changed, 20);
  EXPECT_EQ(b.pel(10, 90), kRed);
}

// Centre of a window of another process, on the screen.
// A window of the process as listed.
tvxtest::ListedWindow windowOf(int pid, HWND hwnd) {
  for (const auto &w : tvxtest::listWindows(static_cast<PID>(pid)))
    if (w.hwnd == hwnd) return w;
  return {};
}

POINTL centreOf(HWND hwnd) {
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  POINTL at{r.xRight / 2, r.yTop / 2};
  VwMapWindowPoints(hwnd, HWND_DESKTOP, &at, 1);
  return at;
}

// A screen of 16 bits per pel: the bit-count dialog preselects 8 bits (OK keeps them), and
// Cancel ends the program with 99.
TEST(BitCount, SixteenBitScreen) {
  tvxtest::EmulatedRoot root("screen.bitcount = 16\n");
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "Cancel" : "OK");
    int pid = tvxtest::startProgram("bin/fotolux2", {"/NOLOGO"});
    HWND button = 0;
    ASSERT_TRUE(
        eventually([&] { return VwTestFindWindow(pid, nullptr, cancel ? "Cancel" : "OK", &button) == NO_ERROR; }));
    VwTestWaitIdle(pid, 10000);
    HWND dlg = 0;
    ASSERT_EQ(VwTestFindWindow(pid, nullptr, "Warning: Unsuported Bitcount", &dlg), NO_ERROR);
    EXPECT_EQ(tvxtest::layoutFaults(pid, dlg), std::vector<std::string>{});  // the warning whole
    POINTL at = centreOf(button);
    VwTestClick(0, 1, at.x, at.y);
    if (cancel) {
      EXPECT_EQ(tvxtest::waitProgram(pid, 20), 99);
    } else {
      HWND main = 0;
      EXPECT_TRUE(
          eventually([&] { return VwTestFindWindow(pid, nullptr, "Fotolux  (8 bit per pixel)", &main) == NO_ERROR; }));
      VwPostMsg(main, WM_CLOSE, nullptr, nullptr);
      EXPECT_EQ(tvxtest::waitProgram(pid, 20), 0);
    }
  }
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
}

// The main dialog stands in the middle of the screen, below its menu bar, every text whole.
TEST_F(Program, TheMainDialogStandsInTheMiddleOfTheScreenAndLooksRight) {
  start({});
  const tvxtest::ListedWindow w = windowOf(fotolux_, main_);
  EXPECT_NEAR(w.x + w.cx / 2, VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) / 2, 1);
  EXPECT_NEAR(w.y + w.cy / 2, VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) / 2, 1);
  EXPECT_EQ(tvxtest::layoutFaults(fotolux_, main_), std::vector<std::string>{});
}

// The up arrow beside the number and each scale raises it by one step, the down arrow
// lowers it again; Save Options shows what the fields hold.
TEST_F(Program, TheArrowsBesideTheNumberAndTheScalesStepThem) {
  start({"/PSEGLP40", "/PS"});
  struct Case {
    ULONG arrows;
    const char *shown, *raised;  // the saved entry
  } cases[] = {{IDC_NBRSCROLL, "szOutName = \"GXGRAB00\"", "szOutName = \"GXGRAB01\""},
               {IDC_PSEGSCROLL, "dPsegScale = \"2.000000\"", "dPsegScale = \"2.100000\""},
               {IDC_PSSCROLL, "dPSScale = \"0.700000\"", "dPSScale = \"0.800000\""}};
  auto saved = [&](const char *entry) {
    const std::string ini = saveOptions();
    return !ini.empty() && root_.read(ini).find(entry) != std::string::npos;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arrows);
    tvxtest::ListedWindow bar;
    for (const auto &w : tvxtest::listWindows(static_cast<PID>(fotolux_)))
      if (w.id == c.arrows && w.parent == main_) bar = w;
    ASSERT_NE(bar.hwnd, 0u);
    EXPECT_TRUE(saved(c.shown)) << c.shown;
    ASSERT_EQ(VwTestClick(0, 1, bar.sx + bar.cx / 2, bar.sy + bar.cy * 3 / 4), NO_ERROR);  // the up arrow
    settle();
    EXPECT_TRUE(saved(c.raised)) << c.raised;
    ASSERT_EQ(VwTestClick(0, 1, bar.sx + bar.cx / 2, bar.sy + bar.cy / 4), NO_ERROR);  // the down arrow
    settle();
    EXPECT_TRUE(saved(c.shown)) << c.shown;
  }
}

TEST_F(Program, LogoClosesItselfAfterItsTime) {
  ASSERT_EQ(std::system(("TARVEX_ROOT=" + root_.dir() + " " + tvxtest::buildPath("bin/tvxini") +
                         " set GX_ControlPanel LogoDisplayTime 2000 >/dev/null")
                            .c_str()),
            0);
  fotolux_ = tvxtest::startProgram("bin/fotolux2", {"/NOSOUND"});
  HWND logo = 0;
  ASSERT_TRUE(
      eventually([&] { return VwTestFindWindow(fotolux_, nullptr, "Product information", &logo) == NO_ERROR; }));
  ASSERT_TRUE(
      eventually([&] { return VwTestFindWindow(fotolux_, nullptr, "Fotolux  (24 bit RGB)", &main_) == NO_ERROR; }));
  VwTestWaitIdle(fotolux_, 10000);
  // Every text whole, the logo in the middle of the box.
  EXPECT_EQ(tvxtest::layoutFaults(fotolux_, logo), std::vector<std::string>{});
  for (const auto &w : tvxtest::listWindows(fotolux_)) {
    if (w.parent == logo && w.id == IDB_ABOUT2) {
      EXPECT_NEAR(w.x + w.cx / 2, windowOf(fotolux_, logo).cx / 2, 1);
    }
  }
  VwTestAdvanceClock(fotolux_, 1999);
  VwTestWaitIdle(fotolux_, 10000);
  EXPECT_TRUE(VwIsWindowVisible(logo));
  VwTestAdvanceClock(fotolux_, 1);
  VwTestWaitIdle(fotolux_, 10000);
  EXPECT_FALSE(VwIsWindow(hab_, logo) && VwIsWindowVisible(logo));
}

TEST_F(Program, SaveAndLoadOptionsRoundTrip) {
  start({"/PS", "/PSEPS", "/PSEGSCALE=0.05", "/DSIZE=8", "/FILE=SHOT07"});
  const std::string ini = saveOptions();
  ASSERT_FALSE(ini.empty());
  auto tvxini = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-f", ini});
    return tvxtest::runWithBuildLibs(tvxtest::buildPath("bin/tvxini"), args, {"TARVEX_ROOT=" + root_.dir()}).out;
  };
  std::string dump = tvxini({"dump"});
  for (const char *entry : {"bSavePS = \"1\"", "iPSFormat = \"296\"", "dPsegScale = \"0.100000\"",
                            "sDitherSize = \"513\"", "szOutName = \"SHOT0707\"", "Sound = \"0\""})
    EXPECT_NE(dump.find(entry), std::string::npos) << entry << "\n" << dump;
  // Load Options puts a changed file into the controls, which the next save reads back.
  tvxini({"set", "FOTOLUX", "iPSColor", "301"});
  tvxini({"set", "FOTOLUX", "bSaveClip", "1"});
  VwPostMsg(main_, WM_COMMAND, MPFROMSHORT(IDM_LOADOPTS), nullptr);
  VwPostMsg(main_, WM_COMMAND, MPFROMSHORT(IDM_SAVEOPTS), nullptr);
  settle();
  dump = tvxini({"dump"});
  EXPECT_NE(dump.find("iPSColor = \"301\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("bSaveClip = \"1\""), std::string::npos) << dump;
}

// Save Options on a full disk: a box titled with the caption says so and the file keeps the
// options saved before; with room again the next save goes through.
TEST_F(Program, SaveOptionsOnAFullDiskSaysSoAndKeepsTheOldFile) {
  start({});
  const std::string ini = saveOptions();
  ASSERT_FALSE(ini.empty());
  const std::string before = root_.read(ini);
  const std::string box =
      "box title=\"Fotolux  (24 bit RGB)\" text=\"Saving Options Terminated; probably not "
      "enough disk space!\"";
  {
    tvxtest::FullDisk full(fotolux_, 100);
    ASSERT_TRUE(full.ok());
    VwPostMsg(main_, WM_COMMAND, MPFROMSHORT(IDM_A4), nullptr);
    VwPostMsg(main_, WM_COMMAND, MPFROMSHORT(IDM_SAVEOPTS), nullptr);
    settle();
    EXPECT_EQ(root_.read(ini), before);
    std::string l = log();
    EXPECT_NE(l.find(box), std::string::npos) << l;
  }
  VwPostMsg(main_, WM_COMMAND, MPFROMSHORT(IDM_SAVEOPTS), nullptr);
  settle();
  EXPECT_NE(root_.read(ini).find("bPSPaperA4 = \"1\""), std::string::npos);
  std::string l = log();
  EXPECT_EQ(l.find(box), l.rfind(box)) << "one box, for the failed save only";
}

// A hand-edited FOTOLUX.INI with a scale that is no number: the EPS file of a grab is drawn
// at the default scale, its box holding the picture.
TEST_F(Program, AScaleThatIsNoNumberInTheFileGivesAValidEpsFile) {
  HINI h = VpOpenProfile(0, "FOTOLUX.INI");
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(VpWriteProfileString(h, "FOTOLUX", "bSavePS", "1"));
  ASSERT_TRUE(VpWriteProfileString(h, "FOTOLUX", "dPSScale", "nan"));
  ASSERT_TRUE(VpWriteProfileString(h, "FOTOLUX", "iPSFormat", "296"));
  VpCloseProfile(h);
  start({"/ACTIVE", "/NOBMP"});
  showPattern(600, 400, 200, 100);
  hotKeyOnPeer();
  ASSERT_TRUE(eventually([&] { return root_.exists("C:\\GXGRAB00.EPS"); })) << log();
  settle();
  const std::string eps = root_.read("C:\\GXGRAB00.EPS");
  EXPECT_NE(eps.find("%%BoundingBox: 45 45 185 115\r\n"), std::string::npos);
  EXPECT_NE(eps.find("\r\n0.70 dup scale\r\n"), std::string::npos);
  int rc = 0;
  std::string out = fotolux::test::RunCommand(
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + root_.host("C:\\GXGRAB00.EPS") + "' 2>&1", &rc);
  ASSERT_EQ(rc, 0) << out;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1), 4) << out;
  EXPECT_NEAR(x0, 45, 1);
  EXPECT_NEAR(y0, 45, 1);
  EXPECT_NEAR(x1, 185, 1);
  EXPECT_NEAR(y1, 115, 1);
}

// A PostScript scale typed into its field that is no number falls back to the default, as
// for any other bad value: the next save stores the default.
TEST_F(Program, AScaleTypedAsNoNumberFallsBackToTheDefault) {
  start({"/PS", "/PSSCALE=2"});
  tvxtest::ListedWindow scale;
  for (const auto &w : tvxtest::listWindows(static_cast<PID>(fotolux_)))
    if (w.id == IDC_PSSCALE && w.parent == main_) scale = w;
  ASSERT_NE(scale.hwnd, 0u);
  ASSERT_EQ(VwTestClick(0, 1, scale.sx + scale.cx - 3, scale.sy + scale.cy / 2), NO_ERROR);
  settle();
  VwTestPressKey(0, VK_END, 0, 0);
  for (int i = 0; i < 6; ++i) VwTestPressKey(0, VK_BACKSPACE, 0, 0);
  VwTestTypeText(0, "nan");
  settle();
  const std::string ini = saveOptions();
  ASSERT_FALSE(ini.empty());
  EXPECT_NE(root_.read(ini).find("dPSScale = \"0.700000\""), std::string::npos) << root_.read(ini);
}

TEST(CommandArguments, WordsThenPathThenOutputs) {
  EXPECT_EQ(fotolux::CommandArguments("  MYCMD  -X ", "C:\\A B\\GX00", {"BMP", "EPS"}),
            (std::vector<std::string>{"MYCMD", "-X", "C:\\A B\\GX00", "BMP", "EPS"}));
  EXPECT_EQ(fotolux::CommandArguments("RUN", "C:\\X;RM -RF &|", {}),
            (std::vector<std::string>{"RUN", "C:\\X;RM -RF &|"}));
}

}  // namespace
