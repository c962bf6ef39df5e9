// System access: the window system's handles behind the library (its threads, a window, a
// menu, a GC) and conversions between a window's or GC's portable units and pels, for
// clients that call the window system themselves (typically inside an extension or a
// control module). Nothing here changes anything.
#include <cmath>
#include <cstdint>

#include "zfint.hpp"

namespace zf {

namespace {

// Scales and origin of the units to convert: a window's when the window is given, else
// a GC's; none when neither names a live object.
struct Units {
  double xscale = 1.0, yscale = 1.0;
  int32_t x1 = 0, y1 = 0;
};

// The conversions are meant for callbacks, which run with the lock held; the lock (taken
// again by its holder) keeps the handle table still for any other caller.
bool unitsOf(ZFHWND window, ZFHGC gc, Units &u) {
  if (window) {
    Node *w = store::find(window, Kind::Window);
    const ZfWindowRecord *rec = windowRecord(w);
    const WindowSys *sys = windowSys(w);
    if (!rec || !sys) return false;
    u = Units{sys->xscale, sys->yscale, rec->x1, rec->y1};
    return true;
  }
  if (gc) {
    Node *g = store::find(gc, Kind::Gc);
    const ZfGcRecord *rec = gcRecord(g);
    const GcSys *sys = gcSys(g);
    if (!rec || !sys) return false;
    u = Units{sys->xscale, sys->yscale, rec->x1, rec->y1};
    return true;
  }
  return false;
}

int32_t truncated(double v) {
  v = std::trunc(v);
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

int32_t toDevice(double value, int32_t origin, double scale) { return truncated((value - origin) * scale); }

int32_t toPortable(double value, int32_t origin, double scale) {
  return truncated(value / (scale != 0.0 ? scale : 1.0) + origin);
}

enum class Way { ToDevice, ToPortable };

int32_t convert(ZFHWND window, ZFHGC gc, int32_t value, Axis axis, Way way) {
  RoutineLock lock;
  Units u;
  if (!lock || !unitsOf(window, gc, u)) return value;
  const double scale = axis == Axis::X ? u.xscale : u.yscale;
  const int32_t origin = axis == Axis::X ? u.x1 : u.y1;
  return way == Way::ToDevice ? toDevice(value, origin, scale) : toPortable(value, origin, scale);
}

ZFR_POINT *convertPoint(ZFHWND window, ZFHGC gc, ZFR_POINT *point, Way way) {
  if (!point) return point;
  RoutineLock lock;
  Units u;
  if (!lock || !unitsOf(window, gc, u)) return point;
  if (way == Way::ToDevice) {
    point->x = toDevice(point->x, u.x1, u.xscale);
    point->y = toDevice(point->y, u.y1, u.yscale);
  } else {
    point->x = toPortable(point->x, u.x1, u.xscale);
    point->y = toPortable(point->y, u.y1, u.yscale);
  }
  return point;
}

}  // namespace

}  // namespace zf

using namespace zf;

extern "C" {

uint16_t ZFUSEROSINFO(ZFOSINFO *out) {
  ApiLock lock;
  if (!lock || !out) return 0;
  const WsState &s = ws();
  out->hab = s.clientHab;
  out->wsHab = s.threadHab;
  out->hmq = s.clientHmq;
  out->wsHmq = s.threadHmq;
  out->wsTid = s.tid.load();
  setStatus(ZFERR_OK);
  return 1;
}

uint16_t ZFUSEROSWINDOWINFO(ZFHWND window, ZFOSWINDOWINFO *out) {
  ApiLock lock;
  Node *w = lock ? store::lookup(window, Kind::Window) : nullptr;
  if (!w || !out) return 0;
  const WindowInfo info = windowInfo(w);
  out->frame = info.frame;
  out->client = info.client;
  out->menu = info.menu;
  out->xscale = info.xscale;
  out->yscale = info.yscale;
  return 1;
}

uint16_t ZFUSEROSMENUINFO(ZFHMENU menu, ZFOSMENUINFO *out) {
  ApiLock lock;
  if (!lock || !store::lookup(menu, Kind::Menu) || !out) return 0;
  HWND window = 0;
  if (!menuWindowOf(menu, window)) return 0;
  out->menu = window;
  return 1;
}

uint16_t ZFUSEROSGCINFO(ZFHGC gc, ZFOSGCINFO *out) {
  ApiLock lock;
  const GcSys *sys = lock ? gcSys(store::lookup(gc, Kind::Gc)) : nullptr;
  if (!sys || !out) return 0;
  out->hdc = sys->hdc;
  out->hps = sys->hps;
  out->xscale = sys->xscale;
  out->yscale = sys->yscale;
  return 1;
}

int32_t OSUSEREXTZFTOGXCOLOR(uint32_t colour) { return static_cast<int16_t>(colour & 0xFFFF); }

ZFR_POINT *OSUSEREXTZFTOGXPOINT(ZFHWND window, ZFHGC gc, ZFR_POINT *point) {
  return convertPoint(window, gc, point, Way::ToDevice);
}

int32_t OSUSEREXTZFTOGXVALUEX(ZFHWND window, ZFHGC gc, int32_t value) {
  return convert(window, gc, value, Axis::X, Way::ToDevice);
}

int32_t OSUSEREXTZFTOGXVALUEY(ZFHWND window, ZFHGC gc, int32_t value) {
  return convert(window, gc, value, Axis::Y, Way::ToDevice);
}

ZFR_POINT *OSUSEREXTGXTOZFPOINT(ZFHWND window, ZFHGC gc, ZFR_POINT *point) {
  return convertPoint(window, gc, point, Way::ToPortable);
}

int32_t OSUSEREXTGXTOZFVALUEX(ZFHWND window, ZFHGC gc, int32_t value) {
  return convert(window, gc, value, Axis::X, Way::ToPortable);
}

int32_t OSUSEREXTGXTOZFVALUEY(ZFHWND window, ZFHGC gc, int32_t value) {
  return convert(window, gc, value, Axis::Y, Way::ToPortable);
}

}  // extern "C"
