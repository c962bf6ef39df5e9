// The window-system side of graphics contexts: the device context and presentation space
// of a window, printer or metafile GC, made and closed on the window-system thread; the
// view that maps a GC's coordinate rectangle onto its surface; and the drawing of a
// window's display list: the operations not drawn yet when ZFM_DRAWPENDING comes, all of
// them when the window is repainted.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarvex/vp.h"
#include "zfint.hpp"

namespace zf {

namespace {

Node *liveGc(uint32_t handle) { return store::find(handle, Kind::Gc); }

Node *windowOfGc(const ZfGcRecord *rec) {
  return rec && rec->kind == ZFGC_WINDOW && rec->window ? store::find(rec->window, Kind::Window) : nullptr;
}

LONG toLong(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<LONG>(v);
}

// The default printer of the system profile: the text before the first ";" of
// GX_SPOOLER/PRINTER; its description's second field is driver.device, the third its queue.
struct Printer {
  std::string name, driver, device, queue;
};

std::string field(const std::string &s, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const size_t p = s.find(';', start);
    if (p == std::string::npos) return std::string();
    start = p + 1;
  }
  const size_t end = s.find(';', start);
  return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool defaultPrinter(Printer &p) {
  char name[100] = "";
  VpQueryProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER", "PRINTER", "", name, sizeof name);
  p.name = field(name, 0);
  if (p.name.empty()) return false;
  char description[256] = "";
  VpQueryProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER_PRINTER", p.name.c_str(), "", description, sizeof description);
  const std::string driver = field(description, 1);
  const size_t dot = driver.find('.');
  p.driver = driver.substr(0, dot);
  p.device = dot == std::string::npos ? std::string() : driver.substr(dot + 1);
  p.queue = field(description, 2);
  return true;
}

// A queued device context on the default printer's queue, 0 when there is none.
HDC openPrinter(HAB hab) {
  Printer p;
  if (!defaultPrinter(p)) return 0;
  const LONG need =
      VdPostDeviceModes(hab, nullptr, p.driver.c_str(), p.device.c_str(), p.name.c_str(), DPDM_QUERYJOBPROP);
  std::vector<char> properties;
  if (need > 0) {
    properties.assign(static_cast<size_t>(need), 0);
    if (VdPostDeviceModes(hab, reinterpret_cast<PDRIVDATA>(properties.data()), p.driver.c_str(), p.device.c_str(),
                          p.name.c_str(), DPDM_QUERYJOBPROP) != DEV_OK)
      properties.clear();
  }
  PCSZ open[6] = {p.queue.c_str(), p.driver.c_str(), properties.empty() ? nullptr : properties.data(),
                  "GX_Q_STD",      "[ZF]",           "GXPRINT"};
  return VdOpenDC(hab, OD_QUEUED, "*", 6, open, 0);
}

// The view: the GC's rectangle spans its surface (a window GC's surface is the window's
// client as it is now).
void computeView(Node *gc) {
  const ZfGcRecord *rec = gcRecord(gc);
  GcSys *sys = gcSys(gc);
  if (!rec || !sys) return;
  if (const WindowSys *w = windowSys(windowOfGc(rec)); w && w->client) {
    RECTL r{};
    VwQueryWindowRect(w->client, &r);
    sys->width = r.xRight - r.xLeft;
    sys->height = r.yTop - r.yBottom;
  }
  const double dx = static_cast<double>(rec->x2) - rec->x1, dy = static_cast<double>(rec->y2) - rec->y1;
  sys->xscale = dx != 0.0 ? sys->width / dx : 1.0;
  sys->yscale = dy != 0.0 ? sys->height / dy : 1.0;
  MATRIXLF m{};
  m.fxM11 = toLong(sys->xscale * 65536.0 + 0.5);
  m.fxM22 = toLong(sys->yscale * 65536.0 + 0.5);
  m.lM31 = toLong(-rec->x1 * sys->xscale);
  m.lM32 = toLong(-rec->y1 * sys->yscale);
  m.lM33 = 1;
  sys->view = m;
  if (sys->hps) VgSetDefaultViewMatrix(sys->hps, 9, &sys->view, TRANSFORM_REPLACE);
}

// The platform objects of a GC (window-system thread, lock held); 0 when its target has
// none to give.
uint16_t makeGc(uint32_t handle) {
  Node *n = liveGc(handle);
  const ZfGcRecord *rec = gcRecord(n);
  GcSys *sys = gcSys(n);
  if (!rec || !sys) return 0;
  const HAB hab = ws().threadHab;
  constexpr ULONG kOptions = PU_PELS | GPIT_MICRO | GPIA_ASSOC;
  switch (rec->kind) {
    case ZFGC_WINDOW: {
      const WindowSys *w = windowSys(windowOfGc(rec));
      if (!w || !w->client) return 0;
      SIZEL size{ws().screenCx, ws().screenCy};
      sys->hdc = w->hdc;
      sys->hps = sys->hdc ? VgCreatePS(hab, sys->hdc, &size, kOptions) : 0;
      if (!sys->hps) {
        // The window's device context serves one GC; another gets one of its own.
        sys->hdc = VdOpenWindowDC(w->client);
        sys->ownDc = sys->hdc != 0;
        sys->hps = sys->hdc ? VgCreatePS(hab, sys->hdc, &size, kOptions) : 0;
      }
      break;
    }
    case ZFGC_PRINTER: {
      sys->hdc = openPrinter(hab);
      if (!sys->hdc) return 0;
      LONG caps[2] = {0, 0};
      VdQueryCaps(sys->hdc, CAPS_WIDTH, 2, caps);
      sys->width = caps[0];
      sys->height = caps[1];
      SIZEL size{sys->width, sys->height};
      sys->hps = VgCreatePS(hab, sys->hdc, &size, kOptions);
      char noName[1] = "";
      VdEscape(sys->hdc, DEVESC_STARTDOC, 0, reinterpret_cast<PBYTE>(noName), nullptr, nullptr);
      break;
    }
    case ZFGC_METAFILE: {
      sys->width = rec->x2 ? rec->x2 : 1000;
      sys->height = rec->y2 ? rec->y2 : 1000;
      PCSZ open[5] = {nullptr, "DISPLAY", nullptr, nullptr, "[ZF]"};
      sys->hdc = VdOpenDC(hab, OD_METAFILE, "*", 5, open, 0);
      SIZEL size{sys->width, sys->height};
      sys->hps = sys->hdc ? VgCreatePS(hab, sys->hdc, &size, kOptions) : 0;
      break;
    }
    default: return 1;
  }
  std::memset(&sys->view, 0, sizeof sys->view);
  computeView(n);
  if (sys->hps) VgQueryCurrentPosition(sys->hps, &sys->saved);
  return sys->hps ? 1 : 0;
}

// Closes them again; a metafile is saved under the GC's file name (false when it is not).
uint16_t unmakeGc(uint32_t handle, bool &saved) {
  Node *n = liveGc(handle);
  const ZfGcRecord *rec = gcRecord(n);
  GcSys *sys = gcSys(n);
  if (!rec || !sys) return 0;
  const GcSys s = *sys;
  sys->hdc = 0;
  sys->hps = 0;
  saved = true;
  switch (rec->kind) {
    case ZFGC_WINDOW:
      if (s.hps) VgAssociate(s.hps, 0);
      if (s.ownDc) VdCloseDC(s.hdc);
      break;
    case ZFGC_PRINTER:
      if (s.hdc) {
        VdEscape(s.hdc, DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr);
        VdEscape(s.hdc, DEVESC_ENDDOC, 0, nullptr, nullptr, nullptr);
        if (s.hps) VgAssociate(s.hps, 0);
        VdCloseDC(s.hdc);
      }
      break;
    case ZFGC_METAFILE: {
      if (s.hps) VgAssociate(s.hps, 0);
      const HMF hmf = s.hdc ? VdCloseDC(s.hdc) : 0;
      saved = hmf && rec->fileName && VgSaveMetaFile(hmf, rec->fileName);
      if (!saved && hmf) VgDeleteMetaFile(hmf);
      break;
    }
    default: break;
  }
  if (s.hps) VgDestroyPS(s.hps);
  return 1;
}

Element *firstUndrawn(DisplayList *l) {
  Element *first = nullptr;
  for (Element *e = l->last; e && (e->typeBits & kElemUndrawn); e = e->prev) first = e;
  return first;
}

// Hands the GC's operations to their extensions, in list order: all of them for a repaint,
// else those not drawn yet (always the tail of the list: operations are appended, and a
// drawing takes every one not drawn). Stops when the GC goes or operations are taken out
// meanwhile.
void drawElements(uint32_t handle, bool repaint, const RECTL &area) {
  Node *gc = liveGc(handle);
  DisplayList *l = gc ? gc->display : nullptr;
  Element *e = !l ? nullptr : repaint ? l->first : firstUndrawn(l);
  while (e) {
    const uint32_t removals = l->removals;
    e->typeBits &= ~kElemUndrawn;
    callExtension(gc, e->id, e->opcode, reinterpret_cast<ZFPTRVAL>(e->args), repaint ? ZFEXT_REDRAW : ZFEXT_DRAW,
                  &area);
    gc = liveGc(handle);
    if (!gc || gc->display != l || l->removals != removals) return;
    e = e->next;
  }
}

RECTL clientRect(Node *window) {
  RECTL r{};
  if (const WindowSys *w = windowSys(window); w && w->client) VwQueryWindowRect(w->client, &r);
  return r;
}

}  // namespace

Node *drawingGcOf(Node *window) {
  const ZfWindowRecord *rec = windowRecord(window);
  Node *gc = rec && rec->gc ? liveGc(rec->gc) : nullptr;
  const ZfGcRecord *grec = gcRecord(gc);
  return grec && grec->displayList ? gc : nullptr;
}

uint16_t createGcSide(uint32_t gc) {
  callSync([gc]() -> uint16_t {
    RoutineLock lock;
    return lock ? makeGc(gc) : 0;
  });
  Node *n = liveGc(gc);
  if (!n) return 0;
  notifyExtensions(n, ZFEXT_GCCREATED);
  return 1;
}

uint16_t destroyGcSide(uint32_t gc, bool &saveFailed) {
  if (Node *n = liveGc(gc)) notifyExtensions(n, ZFEXT_GCDESTROYED);
  // The routine may run after the wait has run out: it keeps its answer in a block of its own.
  auto saved = std::make_shared<bool>(true);
  const uint16_t r = callSync([gc, saved]() -> uint16_t {
    RoutineLock lock;
    return lock ? unmakeGc(gc, *saved) : 0;
  });
  saveFailed = r == 1 && !*saved;
  return r;
}

uint16_t changeGc(uint32_t gc, uint32_t mask) {
  Node *n = liveGc(gc);
  GcSys *sys = gcSys(n);
  if (!sys) return 0;
  if ((mask & kGcChangeDraw) && !sys->drawPosted) {
    if (const WindowSys *w = windowSys(windowOfGc(gcRecord(n))); w && w->client)
      sys->drawPosted = VwPostMsg(w->client, ZFM_DRAWPENDING, MPFROMLONG(gc), nullptr) != FALSE;
  }
  if (!(mask & kGcChangeRect)) return 1;
  return callSync([gc]() -> uint16_t {
    RoutineLock lock;
    Node *g = lock ? liveGc(gc) : nullptr;
    if (!g) return 0;
    computeView(g);
    if (const WindowSys *w = windowSys(windowOfGc(gcRecord(g))); w && w->client)
      VwInvalidateRect(w->client, nullptr, FALSE);
    return 1;
  });
}

void drawPending(Node *window, uint32_t gc) {
  Node *g = liveGc(gc);
  if (GcSys *sys = gcSys(g)) sys->drawPosted = false;
  if (!g || drawingGcOf(window) != g || !g->display || !firstUndrawn(g->display)) return;
  const RECTL area = clientRect(window);
  notifyExtensions(g, ZFEXT_BEGIN, &area);
  drawElements(gc, false, area);
  if ((g = liveGc(gc))) notifyExtensions(g, ZFEXT_END, &area);
}

void repaintDrawing(Node *window, const RECTL &area) {
  Node *g = drawingGcOf(window);
  if (!g || !g->display || !g->display->first) return;
  const uint32_t gc = g->handle;
  if (const GcSys *sys = gcSys(g); sys && sys->hps) {
    POINTL saved = sys->saved;
    VgSetCurrentPosition(sys->hps, &saved);
  }
  notifyExtensions(g, ZFEXT_RESET, &area);
  if ((g = liveGc(gc))) notifyExtensions(g, ZFEXT_BEGIN, &area);
  if (liveGc(gc)) drawElements(gc, true, area);
  if ((g = liveGc(gc))) notifyExtensions(g, ZFEXT_END, &area);
}

void resizeDrawing(Node *window) {
  const uint32_t handle = window->handle;
  for (Node *g = store::root(kGcList)->firstChild; g; g = g->next) {
    const ZfGcRecord *rec = gcRecord(g);
    if (rec && rec->kind == ZFGC_WINDOW && rec->window == handle) computeView(g);
  }
}

}  // namespace zf
