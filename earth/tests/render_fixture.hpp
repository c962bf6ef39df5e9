// The renderer's test bench: an emulated machine with a pinned clock, a plain client window
// on the null display whose procedure paints through the renderer, the drawing thread
// started afresh for each test, and the diagnostic lines read back through the queue
// monitor tvxqmon running in its own process.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "monitor.hpp"
#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"
#include "terrion/colours.hpp"
#include "terrion/diag.hpp"
#include "terrion/geo.hpp"
#include "terrion/marks.hpp"
#include "terrion/render.hpp"
#include "terrion/settings.hpp"
#include "tvxtest.hpp"

extern char **environ;

namespace rendertest {

using namespace terrion;

using Monitor = terrion::testing::Monitor;

inline bool Has(const std::vector<std::string> &lines, const std::string &line) {
  for (const auto &l : lines)
    if (l == line) return true;
  return false;
}
// "Interrupt!" has no line end of its own: it starts the pass's next line. Count and Find
// therefore look for a text anywhere in a line and return the line from that text on.
inline int Count(const std::vector<std::string> &lines, const std::string &text) {
  int n = 0;
  for (const auto &l : lines) n += l.find(text) != std::string::npos;
  return n;
}
inline std::string Find(const std::vector<std::string> &lines, const std::string &text) {
  for (const auto &l : lines)
    if (auto at = l.find(text); at != std::string::npos) return l.substr(at);
  return "";
}

// What the client window received.
struct ClientLog {
  int drawDone = 0;
  int drawErrors = 0;
  int noMap = 0;
};

inline ClientLog &Log() {
  static ClientLog log;
  return log;
}

inline MRESULT EXPENTRY ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT: PaintClient(hwnd); return nullptr;
    case UM_DRAWDONE:
      ++Log().drawDone;
      ClearDrawing();
      return nullptr;
    case UM_DRAWERROR:
      ++Log().drawErrors;
      ShowDrawError(hwnd, mp1);
      return nullptr;
    case UM_NOMAP: ++Log().noMap; return nullptr;
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// 0x00RRGGBB pels of a window, bottom row first.
struct Picture {
  LONG cx = 0, cy = 0;
  std::vector<uint32_t> pels;
  uint32_t at(LONG x, LONG y) const { return pels[static_cast<std::size_t>(y) * static_cast<std::size_t>(cx) + x]; }
};

class RenderTest : public ::testing::Test {
 protected:
  explicit RenderTest(const std::string &clock = "2001-02-03T04:05:06")
      : root_("screen.width = 1280\nscreen.height = 1200\nscreen.bitcount = 24\n", clock) {}

  void SetUp() override {
    Log() = ClientLog{};
    CurrentSettings() = Settings{};
    Geometry() = GlobeGeometry{};
    ClearMarksAndFonts();
    SetRandomState(kRandomSeed);
    SetSqrtSeed(kSqrtSeed);
    ResetOneTimeMessages();
    hab_ = VwInitialize(0);
    hmq_ = VwCreateMsgQueue(hab_, 0);
    ASSERT_TRUE(VwRegisterClass(hab_, "Client Window", ClientProc, 0, 0));
  }

  void TearDown() override {
    StopDrawingThread();
    SetRowHook(nullptr, nullptr);
    if (hps_) VgDestroyPS(hps_);
    if (hdc_) VdCloseDC(hdc_);
    if (client_) VwDestroyWindow(client_);
    VwDestroyMsgQueue(hmq_);
    VwTerminate(hab_);
    ClearMarksAndFonts();
    CurrentSettings() = Settings{};
  }

  // Makes the client window and starts the drawing thread for it (no pass yet).
  void Start(LONG cx, LONG cy, const BYTE *packed = nullptr, std::size_t size = 0) {
    client_ =
        VwCreateWindow(HWND_DESKTOP, "Client Window", "", WS_VISIBLE, 0, 0, cx, cy, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(client_, 0u);
    hdc_ = VdOpenWindowDC(client_);
    SIZEL page{0, 0};
    hps_ = VgCreatePS(hab_, hdc_, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    ASSERT_NE(hps_, 0u);
    ASSERT_EQ(StartDrawingThread(packed, size), NO_ERROR);
    mapMade_ = WaitForWorldMap();
    SetClientSize(cx, cy);
    SettingsReady(client_, hps_);
  }

  // Ends the drawing thread and the window and starts both afresh, as a new program would.
  void Restart(LONG cx, LONG cy) {
    StopDrawingThread();
    if (hps_) VgDestroyPS(hps_);
    if (hdc_) VdCloseDC(hdc_);
    if (client_) VwDestroyWindow(client_);
    hps_ = 0;
    hdc_ = 0;
    client_ = 0;
    Settle();
    Geometry() = GlobeGeometry{};
    SetRandomState(kRandomSeed);
    SetSqrtSeed(kSqrtSeed);
    Start(cx, cy);
  }

  void Resize(LONG cx, LONG cy) {
    VwSetWindowPos(client_, 0, 0, 0, cx, cy, SWP_SIZE);
    SetClientSize(cx, cy);
  }

  // Handles the client's messages until n more passes have ended (UM_DRAWDONE) or a drawing
  // error was reported, then until nothing is left to handle.
  bool Pump(int passes = 1, int errors = 1) {
    const int doneWanted = Log().drawDone + passes, errorsWanted = Log().drawErrors + errors;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    QMSG q;
    while (Log().drawDone < doneWanted && Log().drawErrors < errorsWanted) {
      bool any = false;
      while (VwPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE)) {
        VwDispatchMsg(hab_, &q);
        any = true;
      }
      if (any) continue;
      if (std::chrono::steady_clock::now() > deadline) return false;
      struct timespec ts = {0, 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
    Settle();
    return true;
  }
  // Handles whatever is queued (paints included).
  void Settle() {
    QMSG q;
    while (VwPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab_, &q);
  }
  // One request and its pass.
  bool Draw() {
    RequestRedraw();
    return Pump();
  }

  Picture Window() {
    Picture p;
    const std::string path = "C:\\window.png";
    EXPECT_EQ(VwTestSavePng(0, client_, path.c_str()), NO_ERROR);
    EXPECT_TRUE(tvxtest::readPng(root_.host(path), p.pels, p.cx, p.cy, true));
    return p;
  }

  // The device's real colours and the ramps built from them.
  std::vector<uint32_t> RealColours() {
    LONG rgb[256] = {};
    LONG n = VgQueryRealColors(hps_, 0, 0, 256, rgb);
    std::vector<uint32_t> out;
    for (LONG i = 0; i < n; ++i) out.push_back(static_cast<uint32_t>(rgb[i]) & 0xFFFFFF);
    return out;
  }
  RampRecord Ramps() {
    const auto real = RealColours();
    std::vector<PaletteEntry> palette;
    for (uint32_t c : real)
      palette.push_back(PaletteEntry{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0});
    RampRecord r;
    const bool diag = CurrentSettings().diag;
    CurrentSettings().diag = false;
    GLOBECOL(r, palette.data(), static_cast<int>(palette.size()));
    CurrentSettings().diag = diag;
    return r;
  }
  // RGB of a standard colour code as the window shows it.
  uint32_t Rgb(LONG code) { return static_cast<uint32_t>(VgQueryRGBColor(hps_, 0, code)) & 0xFFFFFF; }

  // Where the globe sits in the client.
  LONG D() const { return Geometry().diameter; }
  LONG R() const { return (D() - 1) / 2; }
  LONG X0() const { return (Geometry().clientWidth - D()) / 2; }
  LONG Y0() const { return (Geometry().clientHeight - D()) / 2; }
  // Client pel of a latitude/longitude on the near side (false on the far side).
  bool PelOf(LONG lat, LONG lon, LONG &wx, LONG &wy) const {
    LONG x, y, z;
    if (LL2PEL(lon, lat, false, &x, &y, &z) != 0) return false;
    wx = X0() + R() + x;
    wy = Y0() + R() + y;
    return true;
  }

  // Settings with no grid lines.
  static void NoGrid(Settings &s) {
    s.lat10 = s.lat15 = s.lat30 = s.lat90 = false;
    s.lon10 = s.lon15 = s.lon30 = false;
    s.gridPolar = s.gridTropic = false;
  }

  // Client pels of one colour.
  static std::vector<std::pair<LONG, LONG>> PelsOf(const Picture &p, uint32_t colour) {
    std::vector<std::pair<LONG, LONG>> out;
    for (LONG y = 0; y < p.cy; ++y)
      for (LONG x = 0; x < p.cx; ++x)
        if (p.at(x, y) == colour) out.push_back({x, y});
    return out;
  }

  void SetZone(LONG gmt = 0, LONG day = 0) {
    CriticalSection hold;
    CurrentSettings().gmtOffset = gmt;
    CurrentSettings().dayOffset = day;
  }

  tvxtest::EmulatedRoot root_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND client_ = 0;
  HDC hdc_ = 0;
  HPS hps_ = 0;
  bool mapMade_ = false;
};

}  // namespace rendertest
