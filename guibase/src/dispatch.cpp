// Module dispatch: registered modules own ranges of ids (control modules: class ids, list 1;
// graphics extensions: opcodes, list 6), found in registration order, with data of their own
// per window or GC kept as elements of the module node's display list. And the calls of
// both kinds: the info record and the window-system data a control module gets for a
// control or a window, and an extension for a GC and one of its operations.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zfint.hpp"

namespace zf {

namespace {

// What the records of both kinds of module start with.
#pragma pack(push, 1)
struct ModulePrefix {
  // These fields must match the start of both module records in order, size and packing, because
  // prefixOf copies the bytes without knowing the kind. With 4-byte pointers that is 8 bytes.
  void *callback;
  uint16_t first;
  uint16_t last;
};
#pragma pack(pop)

// A null module or one without a record gives zeros. Copying the bytes out avoids reading one
// record type through a pointer to another.
ModulePrefix prefixOf(const Node *module) {
  ModulePrefix p{};
  if (module && module->slot[kSlotRecord]) std::memcpy(&p, module->slot[kSlotRecord], sizeof p);
  return p;
}

// The key is a window or GC handle stored as the element's id; the first match wins. A module
// without a display list simply has no data.
Element *keyedElement(Node *module, uint32_t key) {
  for (Element *e = module && module->display ? module->display->first : nullptr; e; e = e->next)
    if (e->id == key) return e;
  return nullptr;
}

// Keeps a coordinate within signed 16 bits: 40000 becomes 32767 instead of wrapping to a negative
// value.
int32_t clamp16(int32_t v) { return std::clamp<int32_t>(v, -32768, 32767); }

// Fills what is common to control and window calls; the rest stays zero for the caller to set. The
// module must not be null, as its slots are read directly.
ZFR_CTLINFO infoFor(Node *module, uint32_t window) {
  ZFR_CTLINFO info{};
  info.hdr.type = ZFRT_CTLINFO;
  info.hdr.length = sizeof info;
  const ZfCtlModuleRecord *mr = moduleRecord(module);
  info.firstClassId = mr ? mr->first : 0;
  info.moduleData = module->slot[kSlotUser];
  info.windowData = modules::keyed(module, window);
  return info;
}

// With no notify window, or one that is gone, the masks keep the zeros from infoFor.
void setMasks(ZFR_CTLINFO &info, uint32_t notify) {
  if (const ZfWindowRecord *n = windowRecord(notify ? store::find(notify, Kind::Window) : nullptr)) {
    info.maskA = n->maskA;
    info.maskB = n->maskB;
    info.maskC = n->maskC;
  }
}

// Relies on the numeric order of the message constants: those up to ZFCTL_MOVEEND get 1, later
// ones 0. A new message must be numbered on the right side of that limit.
uint16_t notificationFlags(uint16_t message) { return message <= ZFCTL_MOVEEND ? 1 : 0; }

// The modules of a list as handles, in registration order (a callback may change the list).
std::vector<uint32_t> modulesOf(int list) {
  std::vector<uint32_t> out;
  for (Node *m = store::root(list)->firstChild; m; m = m->next) out.push_back(m->handle);
  return out;
}

// Calls an extension for the GC with the info filled so far (lock held).
void callWith(Node *extension, Node *gc, ZFR_GCINFO info, uint16_t message, const RECTL *area) {
  // info is a parameter by value, so the module fields set below do not reach the caller's copy.
  const ZfExtRecord *er = extRecord(extension);
  if (!er || !er->callback) return;
  info.firstOpcode = er->first;
  info.moduleData = extension->slot[kSlotUser];
  info.gcData = modules::keyed(extension, gc->handle);
  ZFGCSYSDATA sys = gcSysData(gc, area);
  er->callback(message, message <= ZFEXT_FLUSH ? 1 : 0, &info, &sys);
}

}  // namespace

namespace modules {

// Ids continue after the newest module only. With ranges 1 to 7 and 8 to 10 the next is 11;
// removing the newest module frees 8 to 10 for reuse, while removing the older one leaves 1 to 7
// unused as long as a later module remains. The 32-bit result lets 65535 + 1 show as 65536 instead
// of wrapping to 0.
uint32_t nextFirst(int list) {
  const Node *newest = store::root(list)->lastChild;
  return newest ? static_cast<uint32_t>(prefixOf(newest).last) + 1 : 1;
}

bool nextRange(int list, uint16_t count, uint16_t &first, uint16_t &last) {
  // A count of 0 gives last = first - 1, an empty range that owner cannot match and that leaves
  // the next first id unchanged. A count of 3 from 8 gives 8 to 10.
  const uint32_t f = nextFirst(list), l = f + count - 1;
  if (f > 0xFFFF || (count && l > 0xFFFF)) return false;
  first = static_cast<uint16_t>(f);
  last = static_cast<uint16_t>(l);
  return true;
}

// Null has two meanings, told apart by ok: no template leaves it untouched, a failed allocation
// clears it. As it is not set to true here, one flag can serve several calls. The caller owns the
// copy.
void *copyTemplate(const void *initial, size_t size, bool &ok) {
  if (!initial || !size) return nullptr;
  void *p = std::malloc(size);
  if (p) {
    std::memcpy(p, initial, size);
  } else {
    ok = false;
  }
  return p;
}

// The record is copied as plain bytes, so blocks it points to pass to the node on success and
// remain the caller's on failure.
Node *create(int list, Kind kind, const void *record, size_t recordSize, uint16_t dataSize, const void *initial) {
  Node *n = store::createNode(list, nullptr, 0, kind);
  void *block = n ? store::allocSlot(n, kSlotRecord, recordSize) : nullptr;
  void *data = block && dataSize ? store::allocSlot(n, kSlotUser, dataSize) : nullptr;
  // Any failed step removes the half-made node, so no module without a record stays in the list.
  if (!block || (dataSize && !data)) {
    if (n) store::destroyNode(n);
    setStatus(ZFERR_NOMEMORY);
    return nullptr;
  }
  std::memcpy(block, record, recordSize);
  if (data && initial) {
    std::memcpy(data, initial, dataSize);
  } else if (data) {
    std::memset(data, 0, dataSize);
  }
  setStatus(ZFERR_OK);
  return n;
}

// Both ends of a range are included. Ranges given out by nextRange do not overlap, so at most one
// module matches: id 9 finds the module with 8 to 10.
Node *owner(int list, uint16_t id) {
  for (Node *m = store::root(list)->firstChild; m; m = m->next) {
    const ModulePrefix p = prefixOf(m);
    if (p.first <= id && id <= p.last) return m;
  }
  return nullptr;
}

Node *byCallback(int list, const void *callback) {
  for (Node *m = store::root(list)->firstChild; m; m = m->next)
    if (prefixOf(m).callback == callback) return m;
  return nullptr;
}

// Points into the element itself, so what a module writes there is still present at its next call,
// until dropKeyed removes the element.
void *keyed(Node *module, uint32_t key) {
  const Element *e = keyedElement(module, key);
  return e ? e->args : nullptr;
}

bool addKeyed(Node *module, uint32_t key, size_t size, const void *initial) {
  if (!store::makeDisplayList(module)) return false;
  // The current element is moved to the end first, so that the new one is placed by the last
  // element and not by wherever an earlier deletion left it.
  module->display->current = module->display->last;
  return store::insertElement(module, nullptr, 0, key, 0, 0, nullptr, initial, size) != nullptr;
}

void dropKeyed(Node *module, uint32_t key) {
  if (Element *e = keyedElement(module, key)) {
    // deleteCurrent takes no key; it works on the current element, which therefore has to be set
    // first. A key without an element changes nothing.
    module->display->current = e;
    store::deleteCurrent(module, nullptr);
  }
}

}  // namespace modules

// The node's kind is not checked, so the caller must pass a control; null passes through.
ZfControlRecord *controlRecord(Node *control) {
  return control ? static_cast<ZfControlRecord *>(control->slot[kSlotRecord]) : nullptr;
}

ZfCtlModuleRecord *moduleRecord(Node *module) {
  return module ? static_cast<ZfCtlModuleRecord *>(module->slot[kSlotRecord]) : nullptr;
}

// Ids are not forced to be unique: with duplicates the first child in the list wins.
Node *controlById(Node *window, uint16_t id) {
  for (Node *c = window && window->childRoot ? window->childRoot->firstChild : nullptr; c; c = c->next) {
    const ZfControlRecord *rec = controlRecord(c);
    if (rec && rec->id == id) return c;
  }
  return nullptr;
}

Node *findControl(ZFHWND window, ZFHCTL control, uint16_t id) {
  Node *w = store::lookup(window, Kind::Window);
  if (!w) return nullptr;
  // A handle takes precedence and the id is then ignored; the id counts only when the handle is 0.
  if (control) {
    Node *c = store::lookup(control, Kind::Control);
    const ZfControlRecord *rec = controlRecord(c);
    // A valid control of another window is refused, so a handle cannot reach past the window named
    // in the call.
    if (c && (!rec || rec->parent != window)) {
      setStatus(ZFERR_BADHANDLE);
      return nullptr;
    }
    return c;
  }
  Node *c = controlById(w, id);
  setStatus(c ? ZFERR_OK : ZFERR_NOTFOUND);
  return c;
}

// Worked out anew for each call from the parent's present area and the stored sides, so that a
// moved or resized parent needs no update of the record.
ZFCTLSYSDATA controlPlace(Node *control) {
  ZFCTLSYSDATA d{};
  const ZfControlRecord *rec = controlRecord(control);
  if (!rec) return d;
  Node *parent = store::find(rec->parent, Kind::Window);
  const WindowSys *ps = windowSys(parent);
  const WindowSys *ns = windowSys(rec->notify ? store::find(rec->notify, Kind::Window) : nullptr);
  d.hab = ws().threadHab;
  d.parentFrame = ps ? ps->frame : 0;
  d.notifyFrame = ns ? ns->frame : 0;
  const Sides s = placeSides(areaOf(parent), *rec);
  d.fl = SWP_MOVE | SWP_SIZE;
  d.x = clamp16(s.left);
  d.y = clamp16(s.bottom);
  // Sides 10 to 110 give a width of 100. Crossed sides, such as left 50 and right 30, give -20,
  // which becomes 0.
  d.cx = std::max(0, clamp16(s.right - s.left));
  d.cy = std::max(0, clamp16(s.top - s.bottom));
  d.insertBehind = HWND_TOP;
  d.window = ps ? ps->client : 0;
  return d;
}

// Both blocks live on this stack and hold good only during the callback. The placement goes out as
// the last argument even when systemData replaces it in info. Nothing of the control is touched
// afterwards, as the callback may destroy it.
void callControl(Node *control, uint16_t message, void *systemData) {
  const ZfControlRecord *rec = controlRecord(control);
  Node *module = rec ? modules::owner(kModuleList, rec->classId) : nullptr;
  const ZfCtlModuleRecord *mr = moduleRecord(module);
  if (!mr || !mr->callback) return;
  ZFCTLSYSDATA sys = controlPlace(control);
  ZFR_CTLINFO info = infoFor(module, rec->parent);
  info.control = control->handle;
  info.classId = rec->classId;
  info.controlId = rec->id;
  info.parent = rec->parent;
  info.notify = rec->notify;
  setMasks(info, rec->notify);
  info.flags = rec->flags;
  info.creationData = rec->creationData;
  info.systemData = systemData ? systemData : &sys;
  info.controlData = control->slot[kSlotUser];
  mr->callback(message, notificationFlags(message), &info, &sys);
}

void notifyModules(Node *window, uint16_t message) {
  const uint32_t handle = window->handle;
  for (uint32_t m : modulesOf(1)) {
    // Module and window are found again on each turn, since a callback before may have removed
    // either; what is gone is passed over.
    Node *module = store::find(m, Kind::CtlModule);
    Node *w = store::find(handle, Kind::Window);
    const ZfCtlModuleRecord *mr = moduleRecord(module);
    if (!mr || !mr->callback || !w) continue;
    const WindowSys *sys = windowSys(w);
    ZFCTLSYSDATA data{};
    data.hab = ws().threadHab;
    // No control is involved, so the window stands as both parent and notify window, and the
    // control fields of info stay zero.
    data.parentFrame = data.notifyFrame = sys ? sys->frame : 0;
    data.window = sys ? sys->client : 0;
    if (sys) {
      data.x = sys->x;
      data.y = sys->y;
      data.cx = sys->cx;
      data.cy = sys->cy;
    }
    ZFR_CTLINFO info = infoFor(module, handle);
    info.parent = handle;
    info.notify = handle;
    setMasks(info, handle);
    info.systemData = &data;
    mr->callback(message, notificationFlags(message), &info, &data);
  }
}

bool addWindowData(Node *window) {
  for (Node *m = store::root(kModuleList)->firstChild; m; m = m->next) {
    const ZfCtlModuleRecord *mr = moduleRecord(m);
    if (!mr || !mr->windowDataSize) continue;
    if (!modules::addKeyed(m, window->handle, mr->windowDataSize, mr->windowTemplate)) {
      // All or nothing: a failure also removes what earlier modules were given. Modules not yet
      // reached have no element for this window, so dropping theirs does nothing.
      dropWindowData(window->handle);
      return false;
    }
  }
  return true;
}

void dropWindowData(uint32_t window) {
  for (Node *m = store::root(kModuleList)->firstChild; m; m = m->next) modules::dropKeyed(m, window);
}

// Handles are collected first because a callback may destroy controls and break a walk along the
// sibling links.
void moveControls(Node *window) {
  std::vector<uint32_t> controls;
  for (Node *c = window->childRoot ? window->childRoot->firstChild : nullptr; c; c = c->next)
    controls.push_back(c->handle);
  for (uint32_t h : controls)
    if (Node *c = store::find(h, Kind::Control)) callControl(c, ZFCTL_MOVE);
}

// Takes the first child until none is left, which relies on destroyNode unlinking it. The modules
// get no ZFCTL_DESTROY on this path.
void discardControls(Node *window) {
  while (Node *c = window->childRoot ? window->childRoot->firstChild : nullptr) store::destroyNode(c);
}

ZfExtRecord *extRecord(Node *extension) {
  return extension ? static_cast<ZfExtRecord *>(extension->slot[kSlotRecord]) : nullptr;
}

void fillGcInfo(Node *gc, ZFR_GCINFO &info) {
  info = ZFR_GCINFO{};
  info.hdr.type = ZFRT_GCINFO;
  info.hdr.length = sizeof info;
  info.gc = gc->handle;
  const ZfGcRecord *rec = gcRecord(gc);
  if (!rec) return;
  info.x1 = rec->x1;
  info.y1 = rec->y1;
  info.x2 = rec->x2;
  info.y2 = rec->y2;
  // The extent of a window that still exists replaces the GC's own; without one the GC's values
  // stand.
  if (const ZfWindowRecord *w = windowRecord(rec->window ? store::find(rec->window, Kind::Window) : nullptr)) {
    info.x1 = w->x1;
    info.y1 = w->y1;
    info.x2 = w->x2;
    info.y2 = w->y2;
  }
}

// Whatever is missing, be it window, system state or area, leaves its fields at zero.
ZFGCSYSDATA gcSysData(Node *gc, const RECTL *area) {
  ZFGCSYSDATA d{};
  d.hab = ws().threadHab;
  const ZfGcRecord *rec = gcRecord(gc);
  if (const WindowSys *w = windowSys(rec && rec->window ? store::find(rec->window, Kind::Window) : nullptr))
    d.window = w->client;
  if (const GcSys *s = gcSys(gc)) {
    d.hps = s->hps;
    d.xscale = s->xscale;
    d.yscale = s->yscale;
  }
  if (area) {
    d.xLeft = area->xLeft;
    d.yBottom = area->yBottom;
    d.xRight = area->xRight;
    d.yTop = area->yTop;
  }
  return d;
}

void notifyExtensions(Node *gc, uint16_t message, const RECTL *area) {
  const uint32_t handle = gc->handle;
  for (uint32_t m : modulesOf(6)) {
    Node *extension = store::find(m, Kind::Extension);
    Node *g = store::find(handle, Kind::Gc);
    // A GC destroyed by a callback ends the round, while a vanished extension is only skipped.
    if (!g) return;
    // Data for the GC is the condition for being told: an extension registered with gcDataSize 0
    // gets none from addGcData and so is passed over here.
    if (!extension || !modules::keyed(extension, handle)) continue;
    ZFR_GCINFO info;
    fillGcInfo(g, info);
    callWith(extension, g, info, message, area);
  }
}

// Goes to the one owner of the opcode, whether or not it has data for this GC; an opcode without
// an owner is ignored.
void callExtension(Node *gc, uint32_t id, uint16_t opcode, ZFPTRVAL args, uint16_t message, const RECTL *area) {
  Node *extension = modules::owner(kExtensionList, opcode);
  if (!extension) return;
  ZFR_GCINFO info;
  fillGcInfo(gc, info);
  info.elementId = id;
  info.opcode = opcode;
  info.args = args;
  callWith(extension, gc, info, message, area);
}

bool addGcData(Node *gc) {
  for (Node *m = store::root(kExtensionList)->firstChild; m; m = m->next) {
    const ZfExtRecord *er = extRecord(m);
    if (!er || !er->gcDataSize) continue;
    if (!modules::addKeyed(m, gc->handle, er->gcDataSize, er->gcTemplate)) {
      // Undoes the elements already added for this GC, so a failed call leaves no partial set.
      dropGcData(gc->handle);
      return false;
    }
  }
  return true;
}

void dropGcData(uint32_t gc) {
  for (Node *m = store::root(kExtensionList)->firstChild; m; m = m->next) modules::dropKeyed(m, gc);
}

}  // namespace zf
