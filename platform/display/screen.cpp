// The screen: its configured size and bit count, the standard and system colours, and the
// null display driver, which composes a virtual screen in memory from the desktop surface
// and the visible top-level windows in z-order.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tarvex/vw.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"

namespace tvx {

ScreenInfo screenInfo() {
  ScreenInfo si;
  long cx = confInt("screen.width", 1024), cy = confInt("screen.height", 768);
  long bits = confInt("screen.bitcount", 24);
  if (cx >= 16 && cx <= 8192) si.cx = static_cast<int32_t>(cx);
  if (cy >= 16 && cy <= 8192) si.cy = static_cast<int32_t>(cy);
  switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: si.bitCount = static_cast<int>(bits); break;
    default: break;
  }
  return si;
}

bool standardColor(LONG index, uint32_t &rgb) {
  // CLR_DEFAULT .. CLR_PALEGRAY: the default colour table.
  static const uint32_t kStandard[] = {
      0x000000,  // -3 default (foreground)
      0xFFFFFF,  // -2 white
      0x000000,  // -1 black
      0xFFFFFF,  // 0 background (window background)
      0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00,  // blue red pink green cyan yellow
      0x000000,  // 7 neutral
      0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000,  // 8..14
      0xCCCCCC,  // 15 pale gray
  };
  if (index >= CLR_DEFAULT && index <= CLR_PALEGRAY) {
    rgb = kStandard[index - CLR_DEFAULT];
    return true;
  }
  // System colours SYSCLR_SHADOWHILITEBGND (-50) .. SYSCLR_HELPHILITE (-10).
  static const uint32_t kSystem[] = {
      0xCCCCCC,  // -50 shadow hilite background
      0x000000,  // -49 shadow hilite foreground
      0x808080,  // -48 shadow text
      0xFFFFFF,  // -47 entry field
      0x808080,  // -46 menu disabled text
      0xFFFFFF,  // -45 menu hilite
      0x000080,  // -44 menu hilite background
      0xFFFFFF,  // -43 page background
      0xCCCCCC,  // -42 field background
      0xFFFFFF,  // -41 button light
      0xCCCCCC,  // -40 button middle
      0x808080,  // -39 button dark
      0x000000,  // -38 button default
      0x000080,  // -37 title bottom
      0x808080,  // -36 shadow
      0xFFFFFF,  // -35 icon text
      0xCCCCCC,  // -34 dialog background
      0xFFFFFF,  // -33 hilite foreground
      0x000080,  // -32 hilite background
      0xCCCCCC,  // -31 inactive title text background
      0x000080,  // -30 active title text background
      0x808080,  // -29 inactive title text
      0xFFFFFF,  // -28 active title text
      0x000000,  // -27 output text
      0x000000,  // -26 window static text
      0xCCCCCC,  // -25 scroll bar
      0x204060,  // -24 background (the desktop)
      0x000080,  // -23 active title
      0xCCCCCC,  // -22 inactive title
      0xCCCCCC,  // -21 menu
      0xFFFFFF,  // -20 window
      0x000000,  // -19 window frame
      0x000000,  // -18 menu text
      0x000000,  // -17 window text
      0xFFFFFF,  // -16 title text
      0xCCCCCC,  // -15 active border
      0xCCCCCC,  // -14 inactive border
      0xCCCCCC,  // -13 application workspace
      0xFFFFCC,  // -12 help background
      0x000000,  // -11 help text
      0x0000FF,  // -10 help hilite
  };
  if (index >= SYSCLR_SHADOWHILITEBGND && index <= SYSCLR_HELPHILITE) {
    rgb = kSystem[index - SYSCLR_SHADOWHILITEBGND];
    return true;
  }
  return false;
}

namespace {

class NullDriver : public DisplayDriver {
 public:
  const char *name() const override { return "null"; }

  void sceneChanged() override { dirty_.store(true, std::memory_order_release); }

  std::shared_ptr<Surface> screen() override {
    std::lock_guard<std::mutex> g(mu_);
    refreshLocked();
    return screen_;
  }

  bool lockUpdates(bool lock) override {
    std::lock_guard<std::mutex> g(mu_);
    if (lock == locked_) return false;
    if (lock) refreshLocked();  // the picture of this moment stays
    locked_ = lock;
    if (!lock) dirty_ = true;
    return true;
  }
  bool updatesLocked() const override {
    std::lock_guard<std::mutex> g(mu_);
    return locked_;
  }

  void reset() {
    std::lock_guard<std::mutex> g(mu_);
    screen_.reset();
    last_.clear();
    locked_ = false;
    dirty_ = true;
  }

 private:
  struct Key {
    HWND hwnd;
    Rect rect;
    const Surface *surface;
    uint64_t gen;
    bool operator==(const Key &) const = default;
  };

  // Brings the composed screen up to date unless updates are locked (mu_ held).
  void refreshLocked() {
    ScreenInfo si = screenInfo();
    if (!screen_ || screen_->width() != si.cx || screen_->height() != si.cy || screen_->bitCount() != si.bitCount) {
      screen_ = std::make_shared<Surface>(si.cx, si.cy, si.bitCount, 0);
      last_.clear();
      dirty_ = true;
    }
    if (locked_) return;
    Scene sc = currentScene();
    std::vector<Key> keys;
    keys.reserve(sc.windows.size() + 1);
    if (sc.desktop) keys.push_back({0, sc.desktop->bounds(), sc.desktop.get(), sc.desktop->generation()});
    for (const auto &w : sc.windows) keys.push_back({w.hwnd, w.rect, w.surface.get(), w.surface->generation()});
    if (dirty_.exchange(false) || keys != last_) compose(sc);
    last_ = std::move(keys);
  }

  void compose(const Scene &sc) {
    std::lock_guard<std::mutex> sg(screen_->mutex());
    uint32_t bg = 0;
    standardColor(SYSCLR_BACKGROUND, bg);
    if (sc.desktop) {
      std::lock_guard<std::mutex> dg(sc.desktop->mutex());
      screen_->copyFrom(*sc.desktop, sc.desktop->bounds(), 0, 0);
    } else {
      screen_->fill(screen_->bounds(), bg);
    }
    for (const auto &w : sc.windows) {
      std::lock_guard<std::mutex> wg(w.surface->mutex());
      screen_->copyFrom(*w.surface, Rect{0, 0, w.rect.width(), w.rect.height()}, w.rect.xl, w.rect.yb);
    }
    screen_->touch();
  }

  mutable std::mutex mu_;
  std::shared_ptr<Surface> screen_;
  std::vector<Key> last_;
  std::atomic<bool> dirty_{true};
  bool locked_ = false;
};

NullDriver &nullDriver() {
  static NullDriver *d = new NullDriver;  // lives for the process: threads may still draw at exit
  return *d;
}

struct Registrar {
  Registrar() {
    onReinitialize([] { nullDriver().reset(); });
  }
} g_registrar;

}  // namespace

DisplayDriver &displayDriver() {
  // Only the null driver is built so far; TARVEX_DISPLAY=null or an unset DISPLAY select it,
  // and a host display falls back to it.
  return nullDriver();
}

std::shared_ptr<Surface> screenSurface() { return displayDriver().screen(); }
bool lockScreenUpdates(bool lock) { return displayDriver().lockUpdates(lock); }
bool screenUpdatesLocked() { return displayDriver().updatesLocked(); }
void screenChanged() { displayDriver().sceneChanged(); }

}  // namespace tvx
