// Where graphics meets the window manager and the display: the last error, colours of
// the standard indexes, the screen, window draw targets, and the presentation-space
// provider that makes VwGetPS, VwBeginPaint and VwGetScreenPS hand out graphics'
// presentation spaces.
#include <algorithm>
#include <mutex>

#include "gfx.hpp"
#include "tvxgraphics.hpp"
#include "tvxwindow.hpp"

namespace tvx::gfx {

void setError(ULONG code) { wm::setLastError(code); }

bool standardRgb(LONG index, uint32_t &rgb) { return tvx::standardColor(index, rgb); }

ScreenDesc screenDesc() {
  ScreenInfo si = screenInfo();
  ScreenDesc d;
  d.cx = si.cx;
  d.cy = si.cy;
  d.bitCount = si.bitCount;
  return d;
}

bool windowTarget(HWND hwnd, bool screen, const Region *limit, DrawTarget &out) {
  if (screen) {
    out = wm::screenDrawTarget();
    if (limit) out.clip.intersect(*limit);
    return out.surface != nullptr;
  }
  return wm::windowDrawTarget(hwnd, out, limit) && out.surface != nullptr;
}

std::shared_ptr<Surface> screenForRead() { return screenSurface(); }

bool windowSize(HWND hwnd, SIZEL &out) {
  RECTL r{};
  if (!VwQueryWindowRect(hwnd, &r)) return false;
  out = SIZEL{r.xRight - r.xLeft, r.yTop - r.yBottom};
  return true;
}

namespace {

bool fillRectOn(HPS hps, const RECTL &rcl, LONG color) {
  auto ps = psTable().get(hps);
  if (!ps) return false;
  std::lock_guard<std::mutex> g(ps->mu);
  uint32_t rgb = 0;
  if (!resolveColor(ps->st, color, false, rgb) && !standardRgb(color, rgb)) rgb = 0;
  withCanvas(*ps, [&](Canvas &c) {
    Paint p;
    p.fg = c.domainOf(rgb);
    paintRect(c, p, rcl);
  });
  return true;
}

bool drawPelsOn(HPS hps, int32_t x, int32_t y, int32_t cx, int32_t cy, const uint32_t *pels, const uint8_t *mask) {
  auto ps = psTable().get(hps);
  if (!ps) return false;
  if (cx <= 0 || cy <= 0 || !pels) return true;
  std::lock_guard<std::mutex> g(ps->mu);
  withCanvas(*ps, [&](Canvas &c) {
    for (int32_t j = 0; j < cy; ++j)
      for (int32_t i = 0; i < cx; ++i) {
        size_t k = static_cast<size_t>(j) * static_cast<size_t>(cx) + static_cast<size_t>(i);
        if (mask && !mask[k]) continue;
        if (c.inside(x + i, y + j)) c.write(x + i, y + j, c.domainOf(pels[k]));
      }
  });
  return true;
}

class Provider : public wm::PsProvider {
 public:
  HPS create(HWND hwnd, bool screen, const Region *paintClip) override {
    return createWindowPs(hwnd, screen, paintClip);
  }
  bool release(HPS hps) override {
    std::lock_guard<std::mutex> s(structMutex());
    auto ps = psTable().get(hps);
    if (!ps || !ps->cached) return false;
    psTable().remove(hps);
    return true;
  }
  bool setPaintClip(HPS hps, const Region *paintClip) override {
    auto ps = psTable().get(hps);
    if (!ps) return false;
    std::lock_guard<std::mutex> g(ps->clipMu);
    ps->hasPaintClip = paintClip != nullptr;
    ps->paintClip = paintClip ? *paintClip : Region();
    return true;
  }
  HWND window(HPS hps) override {
    auto ps = psTable().get(hps);
    return ps ? ps->windowOf.load() : 0;
  }
  bool fillRect(HPS hps, const RECTL &rcl, LONG color) override { return fillRectOn(hps, rcl, color); }
  bool drawPels(HPS hps, int32_t x, int32_t y, int32_t cx, int32_t cy, const uint32_t *pels,
                const uint8_t *mask) override {
    return drawPelsOn(hps, x, y, cx, cy, pels, mask);
  }
};

Provider &provider() {
  static Provider *p = new Provider;
  return *p;
}

// The window manager keeps the provider in a constant-initialised atomic, so installing it
// while the library loads is safe.
struct Installer {
  Installer() { wm::setPsProvider(&provider()); }
} g_installer;

}  // namespace

wm::PsProvider &psProvider() { return provider(); }

void freeClipboardBitmap(ULONG, ULONG data) { VgDeleteBitmap(data); }

// The clipboard's table of deleters is not constant-initialised: register when the first
// bitmap is made (only graphics makes bitmaps).
void registerClipboardBitmap() {
  static std::once_flag once;
  std::call_once(once, [] { wm::setClipboardFree(CF_BITMAP, freeClipboardBitmap); });
}

}  // namespace tvx::gfx
