// Where graphics meets the window manager and the display: the last error, colours of
// the standard indexes, the screen, window draw targets, and the presentation-space
// provider that makes VwGetPS, VwBeginPaint and VwGetScreenPS hand out graphics'
// presentation spaces.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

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
    c.drawsWithin(Rect{rcl.xLeft, rcl.yBottom, rcl.xRight, rcl.yTop});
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
    c.drawsWithin(Rect{x, y, x + cx, y + cy});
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
std::string exportClipboardBitmap(ULONG, ULONG data);
ULONG importClipboardBitmap(ULONG, const std::string &bytes);

struct Installer {
  Installer() {
    wm::setPsProvider(&provider());
    wm::setClipboardCodec(CF_BITMAP, exportClipboardBitmap, importClipboardBitmap);
  }
} g_installer;

}  // namespace

wm::PsProvider &psProvider() { return provider(); }

void freeClipboardBitmap(ULONG, ULONG data) { VgDeleteBitmap(data); }

namespace {

// The description of a bitmap's rows at 24 bits.
BITMAPINFO2 rows24(const BITMAPINFOHEADER2 &h) {
  BITMAPINFO2 info{};
  info.cbFix = sizeof(BITMAPINFOHEADER2);
  info.cx = h.cx;
  info.cy = h.cy;
  info.cPlanes = 1;
  info.cBitCount = 24;
  return info;
}

// A clipboard bitmap between processes: its header, then its rows at 24 bits. The copy
// gets the header's bit count back, its pels through the nearest colour (exact for the
// device's colours).
std::string exportClipboardBitmap(ULONG, ULONG data) {
  BITMAPINFOHEADER2 h{};
  h.cbFix = sizeof h;
  if (!VgQueryBitmapInfoHeader(data, &h) || h.cx == 0 || h.cy == 0 || h.cx > 32768 || h.cy > 32768) return {};
  HDC hdc = VdOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
  SIZEL size{0, 0};
  HPS hps = hdc ? VgCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC) : 0;
  std::string out;
  if (hps && VgSetBitmap(hps, data) != HBM_ERROR) {
    BITMAPINFO2 info = rows24(h);
    out.assign(sizeof h + rowBytes(static_cast<int32_t>(h.cx), 24) * h.cy, '\0');
    std::memcpy(out.data(), &h, sizeof h);
    if (VgQueryBitmapBits(hps, 0, static_cast<LONG>(h.cy), reinterpret_cast<PBYTE>(out.data() + sizeof h), &info) !=
        static_cast<LONG>(h.cy))
      out.clear();
    VgSetBitmap(hps, 0);
  }
  if (hps) VgDestroyPS(hps);
  if (hdc) VdCloseDC(hdc);
  return out;
}

ULONG importClipboardBitmap(ULONG, const std::string &bytes) {
  BITMAPINFOHEADER2 h{};
  if (bytes.size() < sizeof h) return 0;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (h.cx == 0 || h.cy == 0 || h.cx > 32768 || h.cy > 32768 ||
      bytes.size() != sizeof h + rowBytes(static_cast<int32_t>(h.cx), 24) * h.cy)
    return 0;
  h.cbFix = sizeof h;
  BITMAPINFO2 info = rows24(h);
  HBITMAP hbm =
      VgCreateBitmap(0, &h, CBM_INIT, reinterpret_cast<PBYTE>(const_cast<char *>(bytes.data() + sizeof h)), &info);
  return hbm == HBM_ERROR ? 0 : hbm;
}

}  // namespace

// The clipboard's table of deleters is not constant-initialised: register when the first
// bitmap is made (only graphics makes bitmaps).
void registerClipboardBitmap() {
  static std::once_flag once;
  std::call_once(once, [] { wm::setClipboardFree(CF_BITMAP, freeClipboardBitmap); });
}

}  // namespace tvx::gfx
