// Controls and control modules: the control exports (each control a node in its window's
// child root, made and changed by its module on the window-system thread), the control-module
// registry, control items, and the built-in module's registration with its seven class ids.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "zfint.hpp"

extern "C" {
// Class ids of the built-in controls, 0 until the built-in module is registered.
uint16_t ZFC_CTL_PUSHBUTTON = 0;
uint16_t ZFC_CTL_CHECKBOX = 0;
uint16_t ZFC_CTL_RADIOBUTTON = 0;
uint16_t ZFC_CTL_ENTRYFIELD = 0;
uint16_t ZFC_CTL_STATIC = 0;
uint16_t ZFC_CTL_LISTBOX = 0;
uint16_t ZFC_CTL_SCROLLBAR = 0;
}

namespace zf {

namespace {

// The order here fixes the ids: registered into an empty module list the range starts at 1, so the
// push button becomes 1, the check box 2 and the scroll bar 7. The number of entries is also the
// class count asked for, so an added word widens the range by itself.
uint16_t *const kBuiltinWords[] = {&ZFC_CTL_PUSHBUTTON, &ZFC_CTL_CHECKBOX, &ZFC_CTL_RADIOBUTTON, &ZFC_CTL_ENTRYFIELD,
                                   &ZFC_CTL_STATIC,     &ZFC_CTL_LISTBOX,  &ZFC_CTL_SCROLLBAR};

// Registers a module (lock held): its first class id, 0 when none can be given.
uint16_t registerModule(ZFCTLPROC callback, const ZFR_CTLREGISTER &reg) {
  uint16_t first = 0, last = 0;
  if (!callback || !modules::nextRange(kModuleList, reg.classCount, first, last)) return 0;
  ZfCtlModuleRecord rec{};
  rec.callback = callback;
  rec.first = first;
  rec.last = last;
  rec.moduleDataSize = reg.moduleDataSize;
  rec.controlDataSize = reg.controlDataSize;
  rec.windowDataSize = reg.windowDataSize;
  bool ok = true;
  // Each template is a heap copy owned by this function until modules::create has copied the
  // record, pointers included, into the node; from then on deregisterModule frees it. A module
  // that gives no template leaves ok true; a failed allocation turns it false.
  rec.controlTemplate = modules::copyTemplate(reg.controlData, reg.controlDataSize, ok);
  rec.windowTemplate = modules::copyTemplate(reg.windowData, reg.windowDataSize, ok);
  // With ok false no node is made. Either failure leaves both copies to be freed here; one or both
  // may be null, which free accepts.
  if (!ok || !modules::create(kModuleList, Kind::CtlModule, &rec, sizeof rec, reg.moduleDataSize, reg.moduleData)) {
    std::free(rec.controlTemplate);
    std::free(rec.windowTemplate);
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  return first;
}

// The templates hang on plain pointers in the record, so they are freed by hand, before the node
// that holds the record goes. The display list holds the module's data per window, which ends here
// as well.
void deregisterModule(Node *module) {
  if (ZfCtlModuleRecord *rec = moduleRecord(module)) {
    std::free(rec->controlTemplate);
    std::free(rec->windowTemplate);
    rec->controlTemplate = rec->windowTemplate = nullptr;
  }
  store::freeDisplayList(module);
  store::destroyNode(module);
}

// Null for a null control and for a class id outside the registered ranges, so callers must expect
// a control that has no module.
Node *moduleOf(Node *control) {
  const ZfControlRecord *rec = controlRecord(control);
  return rec ? modules::owner(kModuleList, rec->classId) : nullptr;
}

// Control work on the window-system thread; the parent's client then goes to the bottom of
// its siblings, so that the control windows stay above it.
uint16_t controlWork(uint32_t control, uint16_t message, uint32_t changeMask) {
  // Only the handle crosses to the other thread. The node is found again there under that
  // routine's lock, so a control gone by then gives 0 instead of a stale pointer.
  return callSync([control, message, changeMask]() -> uint16_t {
    RoutineLock lock;
    Node *c = lock ? store::find(control, Kind::Control) : nullptr;
    if (!c) return 0;
    // Read before the callback, since the control and its record may be gone after it.
    const ZFHWND parent = controlRecord(c)->parent;
    // Only ZFCTL_MODIFY carries a change block; for other messages callControl gets null and puts
    // the control's placement in systemData.
    ZFCTLCHANGE change{0, changeMask};
    callControl(c, message, message == ZFCTL_MODIFY ? &change : nullptr);
    if (const WindowSys *ps = windowSys(store::find(parent, Kind::Window)); ps && ps->client)
      VwSetWindowPos(ps->client, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER);
    return 1;
  });
}

// The checked records of a control query or modify call.
uint16_t checkControlRecords(ZFR_CONTROL *attributes, ZFR_GEOMETRY *geometry) {
  // Either record may be null and is then skipped; with both given, the first failure decides the
  // result.
  uint16_t r = ZFERR_OK;
  if (attributes && (r = check(attributes, ZFRT_CONTROL)) != ZFERR_OK) return r;
  if (geometry && (r = check(geometry, ZFRT_GEOMETRY)) != ZFERR_OK) return r;
  return r;
}

// The item calls of controls: on the window-system thread, each item to the module of the
// control with its id. The items go over as a copy; the results come back when it ran.
uint16_t controlItems(ZFHWND window, uint16_t count, ZFITEM *items, bool set) {
  ApiLock lock;
  if (!lock || !store::lookup(window, Kind::Window)) return 0;
  if (count && !items) return 0;
  std::vector<ZFITEM> copy;
  try {
    copy.assign(items, items + count);
  } catch (const std::bad_alloc &) {
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  // Shared ownership lets the routine write its results into the very vector that is copied back
  // below.
  auto shared = std::make_shared<std::vector<ZFITEM>>(std::move(copy));
  const uint16_t ran = callSync([window, shared, set]() -> uint16_t {
    RoutineLock routine;
    if (!routine) return 0;
    const uint16_t skip = set ? ZFITEMF_NOSET : ZFITEMF_NOQUERY;
    for (ZFITEM &item : *shared) {
      // A skipped item keeps the result it came with.
      if (item.flags & skip) continue;
      // Window and control are looked up for each item, because the callback of an earlier item
      // may have destroyed them.
      Node *w = store::find(window, Kind::Window);
      Node *c = w ? controlById(w, item.id) : nullptr;
      // callControl returns nothing and does nothing without a module, so this case is caught here
      // to give the item a result of 0.
      if (!c || !moduleOf(c)) {
        item.result = 0;
        continue;
      }
      callControl(c, set ? ZFCTL_SETITEMS : ZFCTL_QUERYITEMS, &item);
    }
    return 1;
  });
  // The caller's array is written only after the routine ran; otherwise it stays as it was.
  if (ran != 1) return 0;
  std::memcpy(items, shared->data(), count * sizeof(ZFITEM));
  return 1;
}

}  // namespace

}  // namespace zf

using namespace zf;

extern "C" {

ZFHCTL ZFUSERCREATECONTROL(ZFHWND parent, ZFR_CONTROL *control, ZFR_GEOMETRY *geometry) {
  if (check(control, ZFRT_CONTROL) != ZFERR_OK || check(geometry, ZFRT_GEOMETRY) != ZFERR_OK) return 0;
  ApiLock lock;
  if (!lock) return 0;
  Node *p = store::lookup(parent, Kind::Window);
  // A notify window of 0 means none; one that is given must exist.
  if (!p || (control->notify && !store::lookup(control->notify, Kind::Window))) return 0;
  ZfControlRecord rec{};
  rec.classId = control->classId;
  rec.id = control->id;
  rec.parent = parent;
  rec.notify = control->notify;
  rec.flags = control->flags;
  geometryToSides(*geometry, rec, false);
  // The creation text goes over as the library's own copy, for the time of the call.
  char *text = control->creationData ? copyText(control->creationData) : nullptr;
  // A failed text copy leaves c null, and with it block, so the one test below covers the text,
  // the node and the record slot.
  Node *c = (text || !control->creationData) ? store::createInChildRoot(kWindowList, p, nullptr, 0) : nullptr;
  void *block = c ? store::allocSlot(c, kSlotRecord, sizeof rec) : nullptr;
  // A class without a registered module is no error here: the control is made without data of its
  // own, and callControl passes over it.
  const ZfCtlModuleRecord *mr = moduleRecord(modules::owner(kModuleList, rec.classId));
  void *data = nullptr;
  if (block && mr && mr->controlDataSize) {
    data = store::allocSlot(c, kSlotUser, mr->controlDataSize);
    if (data && mr->controlTemplate) std::memcpy(data, mr->controlTemplate, mr->controlDataSize);
  }
  if (!block || (mr && mr->controlDataSize && !data)) {
    if (c) store::destroyNode(c);
    std::free(text);
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  rec.creationData = text;
  // Written once all allocations have succeeded, and before ZFCTL_CREATE goes out, since
  // callControl takes the class id, the sides and the text from it.
  std::memcpy(block, &rec, sizeof rec);
  ZfWindowRecord *prec = windowRecord(p);
  // The first default control of a window keeps the place; later ones with the flag do not
  // displace it.
  if ((rec.flags & ZFCTLF_DEFAULT) && !prec->defaultButton) prec->defaultButton = rec.id;
  const ZFHCTL handle = c->handle;
  controlWork(handle, ZFCTL_CREATE, 0);
  // The callback may have destroyed the control, so it is found again by handle. The pointer is
  // cleared before the text is freed, or later messages would carry a dangling one.
  if (Node *again = store::find(handle, Kind::Control)) controlRecord(again)->creationData = nullptr;
  std::free(text);
  setStatus(ZFERR_OK);
  return handle;
}

uint16_t ZFUSERDESTROYCONTROL(ZFHWND window, ZFHCTL control, uint16_t id) {
  ApiLock lock;
  Node *c = lock ? findControl(window, control, id) : nullptr;
  if (!c) return 0;
  const ZFHCTL handle = c->handle;
  // The module hears ZFCTL_DESTROY while the node and its data still exist; only then is the node
  // removed.
  if (controlWork(handle, ZFCTL_DESTROY, 0) != 1) return 0;
  if (!(c = store::find(handle, Kind::Control))) return 0;
  store::destroyNode(c);
  return ZFERR_OK;
}

uint16_t ZFUSERQUERYCONTROL(ZFHWND window, ZFHCTL control, uint16_t id, ZFR_CONTROL *attributes,
                            ZFR_GEOMETRY *geometry) {
  const uint16_t r = checkControlRecords(attributes, geometry);
  if (r != ZFERR_OK) return r;
  ApiLock lock;
  Node *c = lock ? findControl(window, control, id) : nullptr;
  const ZfControlRecord *rec = controlRecord(c);
  // Covers a missing lock and an unknown control too, since controlRecord passes null through.
  if (!rec) return 0;
  if (attributes) {
    attributes->classId = rec->classId;
    attributes->id = rec->id;
    attributes->notify = rec->notify;
    attributes->creationData = nullptr;
    attributes->flags = rec->flags;
    stamp(attributes, ZFRT_CONTROL);
  }
  if (geometry) {
    sidesToGeometry(*rec, *geometry);
    stamp(geometry, ZFRT_GEOMETRY);
  }
  return 1;
}

uint16_t ZFUSERMODIFYCONTROL(ZFHWND window, ZFHCTL control, uint16_t id, ZFR_CONTROL *attributes,
                             ZFR_GEOMETRY *geometry) {
  const uint16_t r = checkControlRecords(attributes, geometry);
  if (r != ZFERR_OK) return r;
  ApiLock lock;
  Node *c = lock ? findControl(window, control, id) : nullptr;
  ZfControlRecord *rec = controlRecord(c);
  if (!rec) return 0;
  if (!geometry) return 1;
  // A side of kind ZFUNIT_UNCHANGED keeps its own kind and value.
  geometryToSides(*geometry, *rec, true);
  // The record already holds the new sides, so the placement worked out for this message is the
  // new one.
  return controlWork(c->handle, ZFCTL_MODIFY, ZFCTLCHG_GEOMETRY) == 1 ? 1 : 0;
}

uint16_t ZFUSERCTLREGISTER(ZFCTLPROC callback, ZFR_CTLREGISTER *registration) {
  const uint16_t r = check(registration, ZFRT_CTLREGISTER);
  if (r != ZFERR_OK) return r;
  ApiLock lock;
  return lock ? registerModule(callback, *registration) : 0;
}

uint16_t ZFUSERCTLDEREGISTER(ZFCTLPROC callback) {
  ApiLock lock;
  if (!lock) return 0;
  // Removes the earliest module with this callback, so a callback registered twice needs two
  // calls. None found also counts as done.
  if (Node *m = modules::byCallback(kModuleList, reinterpret_cast<const void *>(callback))) deregisterModule(m);
  return 1;
}

void *ZFUSERCTLGETDATA(ZFHCTL control) {
  ApiLock lock;
  Node *m = lock ? moduleOf(store::lookup(control, Kind::Control)) : nullptr;
  // One block for the whole module, shared by the controls of all its classes; the pointer is to
  // the library's block, not to a copy.
  return m ? m->slot[kSlotUser] : nullptr;
}

void *ZFUSERCTLGETCTLDATA(ZFHCTL control) {
  ApiLock lock;
  Node *c = lock ? store::lookup(control, Kind::Control) : nullptr;
  return c ? c->slot[kSlotUser] : nullptr;
}

void *ZFUSERCTLGETWINDATA(ZFHCTL control, ZFHWND window) {
  ApiLock lock;
  Node *m = lock ? moduleOf(store::lookup(control, Kind::Control)) : nullptr;
  // Data kept per pair of module and window, so controls of one module in the same window share
  // it; null if the module has none for that window.
  return m ? modules::keyed(m, window) : nullptr;
}

uint16_t ZFUSERSETCTLITEMS(ZFHWND window, uint16_t count, ZFITEM *items) {
  return controlItems(window, count, items, true);
}

uint16_t ZFUSERQUERYCTLITEMS(ZFHWND window, uint16_t count, ZFITEM *items) {
  return controlItems(window, count, items, false);
}

// Also run by ZFUSERINITIALIZE before the library counts as started: it needs the lock
// only, not a completed start.
uint16_t ZFUSERCTLINITIALIZE(ZFAPPID) {
  RoutineLock lock;
  if (!lock || lib().controlsRegistered) return 0;
  const ZfBuiltinWindow zero{};
  ZFR_CTLREGISTER reg{};
  reg.hdr.type = ZFRT_CTLREGISTER;
  reg.hdr.length = sizeof reg;
  reg.classCount = static_cast<uint16_t>(std::size(kBuiltinWords));
  reg.controlDataSize = sizeof(ZfBuiltinControl);
  reg.windowDataSize = sizeof(ZfBuiltinWindow);
  // The template may live on the stack because registerModule copies it.
  reg.windowData = &zero;
  const uint16_t first = registerModule(builtinModule, reg);
  if (!first) return 0;
  // With first = 8, for example, the words become 8 to 14 in the order of kBuiltinWords.
  for (size_t i = 0; i < std::size(kBuiltinWords); ++i) *kBuiltinWords[i] = static_cast<uint16_t>(first + i);
  lib().controlsRegistered = true;
  return 1;
}

uint16_t ZFUSERCTLTERMINATE(ZFAPPID) {
  RoutineLock lock;
  if (!lock || !lib().controlsRegistered) return 0;
  if (Node *m = modules::byCallback(kModuleList, reinterpret_cast<const void *>(&builtinModule))) deregisterModule(m);
  // Back to 0, as a later registration may be given a different range.
  for (uint16_t *word : kBuiltinWords) *word = 0;
  lib().controlsRegistered = false;
  return 1;
}

}  // extern "C"
