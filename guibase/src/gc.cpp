// Graphics contexts and graphics extensions: the GC exports (each GC a node of list 5 with
// its display list of kept operations), the extension registry (list 6, each extension
// owning a range of opcodes), and ZFUSERGRAPHICSOPERATION, through which every drawing
// operation passes: kept in a display list, written by the PostScript writer, or executed at
// once by the extension that owns its opcode.
#include <cstdlib>
#include <cstring>
#include <new>

#include "zfint.hpp"

namespace zf {

// A null node gives a null record, so callers pass a lookup result straight in and need only one
// test for both an unknown handle and a missing record.
ZfGcRecord *gcRecord(Node *gc) { return gc ? static_cast<ZfGcRecord *>(gc->slot[kSlotRecord]) : nullptr; }

GcSys *gcSys(Node *gc) { return gc ? static_cast<GcSys *>(gc->slot[kSlotSystem]) : nullptr; }

namespace {

// PostScript pages: 8 by 6 inches for landscape, else 6 by 4.5.
struct Page {
  uint16_t flags;
  double width, height;
};
// Landscape wins when both bits are set. With either bit the flags go on unchanged; with neither
// they are replaced by ZFPS_PORTRAIT alone, so the page handed to ps::open always names an
// orientation.
Page pageOf(uint16_t flags) {
  if (flags & ZFPS_LANDSCAPE) return {flags, 8.0, 6.0};
  if (flags & ZFPS_PORTRAIT) return {flags, 6.0, 4.5};
  return {ZFPS_PORTRAIT, 6.0, 4.5};
}

// The records of a query or modify call, each checked when given.
uint16_t checkGcRecords(const ZFR_GC *attributes, const ZFR_GCTARGET *target) {
  uint16_t r = ZFERR_OK;
  if (attributes && (r = check(attributes, ZFRT_GC)) != ZFERR_OK) return r;
  if (target && (r = check(target, ZFRT_GCTARGET)) != ZFERR_OK) return r;
  return r;
}

// Frees the GC's own copies and its node, with the extensions' data for it.
void discardGc(Node *gc) {
  if (ZfGcRecord *rec = gcRecord(gc)) {
    std::free(rec->fileName);
    rec->fileName = nullptr;
  }
  // The extensions' data is found by the GC's handle, which is read from the node, so this has to
  // come before destroyNode. A window that names this GC is not touched here; ZFUSERDESTROYGC
  // clears that link first.
  dropGcData(gc->handle);
  store::destroyNode(gc);
}

// Registers an extension (lock held): its first opcode, 0 when none can be given.
uint16_t registerExtension(ZFEXTPROC callback, const ZFR_EXTREGISTER &reg) {
  uint16_t first = 0, last = 0;
  // A missing callback is refused before a range is looked for. On success first and last hold the
  // range that modules::owner later matches opcodes against.
  if (!callback || !modules::nextRange(kExtensionList, reg.opcodeCount, first, last)) return 0;
  ZfExtRecord rec{};
  rec.callback = callback;
  rec.first = first;
  rec.last = last;
  rec.moduleDataSize = reg.moduleDataSize;
  rec.gcDataSize = reg.gcDataSize;
  bool ok = true;
  // Success is told by ok, not by the pointer. The copy belongs to this function until
  // modules::create succeeds; from then on the extension's record holds it and deregisterExtension
  // frees it.
  rec.gcTemplate = modules::copyTemplate(reg.gcData, reg.gcDataSize, ok);
  if (!ok || !modules::create(kExtensionList, Kind::Extension, &rec, sizeof rec, reg.moduleDataSize, reg.moduleData)) {
    std::free(rec.gcTemplate);
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  return first;
}

void deregisterExtension(Node *extension) {
  if (ZfExtRecord *rec = extRecord(extension)) {
    std::free(rec->gcTemplate);
    rec->gcTemplate = nullptr;
  }
  store::freeDisplayList(extension);
  store::destroyNode(extension);
}

}  // namespace

// The one path of every drawing operation (lock held).
uint16_t graphicsOperation(Node *gc, uint32_t id, uint16_t opcode, ZFPTRVAL args, uint16_t size) {
  ZfGcRecord *rec = gcRecord(gc);
  if (!rec) return 0;
  // The display list is tested before the kind, so a PostScript GC that keeps one also stores its
  // operations here instead of writing them at once.
  if (rec->displayList) {
    if (!store::makeDisplayList(gc)) return 0;
    // New operations go after the last element, wherever earlier work on the list left the current
    // one.
    gc->display->current = gc->display->last;
    // A block of size bytes is copied; with size 0 the value itself is kept.
    if (!store::insertElement(gc, nullptr, 0, id, kElemUndrawn, opcode, nullptr, reinterpret_cast<const void *>(args),
                              size))
      return 0;
    // While the GC is suspended the element is only stored; ZFUSERSETGCREFRESH asks for this same
    // change when the last suspension ends.
    if (!(rec->gcFlags & kGcSuspended)) changeGc(gc->handle, kGcChangeDraw);
  } else if (rec->kind == ZFGC_POSTSCRIPT) {
    // The writer gets the opcode relative to its owner's range: with a range starting at 100,
    // opcode 103 is passed as 3. An opcode without an owner writes nothing and still ends with
    // ZFERR_OK.
    if (const ZfExtRecord *er = extRecord(modules::owner(kExtensionList, opcode))) {
      if (!ps::write(rec->fileName, static_cast<uint16_t>(opcode - er->first), args, size)) {
        // The failure is remembered because the call still returns 1: the status tells of it now,
        // and ZFUSERDESTROYGC reports it again at the end.
        if (GcSys *sys = gcSys(gc)) sys->outputFailed = true;
        setStatus(ZFERR_OUTPUT);
        return 1;
      }
    }
  } else {
    // Unlike the PostScript writer, the extension gets the full opcode, not one relative to its
    // range.
    callExtension(gc, id, opcode, args, ZFEXT_DRAW);
  }
  setStatus(ZFERR_OK);
  return 1;
}

}  // namespace zf

using namespace zf;

extern "C" {

ZFHGC ZFUSERCREATEGC(ZFR_GC *attributes, ZFR_GCTARGET *target) {
  if (check(attributes, ZFRT_GC) != ZFERR_OK || check(target, ZFRT_GCTARGET) != ZFERR_OK) return 0;
  ApiLock lock;
  if (!lock) return 0;
  const bool onWindow = target->kind == ZFGC_WINDOW;
  // A window GC may name window 0; any other handle must belong to a live window.
  if (onWindow && target->window && !store::lookup(target->window, Kind::Window)) return 0;
  ZfGcRecord rec{};
  rec.displayList = attributes->displayList;
  rec.kind = target->kind;
  rec.flags = target->flags;
  rec.window = onWindow ? target->window : 0;
  rec.x1 = attributes->x1;
  rec.y1 = attributes->y1;
  rec.x2 = attributes->x2;
  rec.y2 = attributes->y2;
  // The GC keeps its own copy of the name, so each failure below has to free it: directly while
  // only the local record holds it, through discardGc once the record is copied into the node.
  if (target->fileName && !(rec.fileName = copyText(target->fileName))) {
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  Node *n = store::createNode(kGcList, nullptr, 0, Kind::Gc);
  // Each step runs only if the one before it succeeded, so a non-null sys proves that the node,
  // its display list and both blocks exist.
  void *block = n && store::makeDisplayList(n) ? store::allocSlot(n, kSlotRecord, sizeof rec) : nullptr;
  void *sys = block ? store::allocSlot(n, kSlotSystem, sizeof(GcSys)) : nullptr;
  if (!sys) {
    std::free(rec.fileName);
    if (n) store::destroyNode(n);
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  std::memcpy(block, &rec, sizeof rec);
  new (sys) GcSys{};
  if (!addGcData(n)) {
    discardGc(n);
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  const ZFHGC handle = n->handle;
  createGcSide(handle);
  // The node is looked up again by handle, since it may have gone during createGcSide.
  if (!(n = store::find(handle, Kind::Gc))) return 0;
  // The newest GC made for a window takes the place of an earlier one in the window's record.
  if (Node *w = onWindow && rec.window ? store::find(rec.window, Kind::Window) : nullptr) windowRecord(w)->gc = handle;
  uint16_t status = ZFERR_OK;
  if (rec.kind == ZFGC_POSTSCRIPT) {
    const Page page = pageOf(rec.flags);
    const int r = ps::open(rec.fileName, page.flags, page.width, page.height, rec.x2, rec.y2);
    // A second PostScript GC writes into the file that is open.
    if (r != 0 && r != 5) {
      // The GC is kept although its file did not open: the caller gets a valid handle with status
      // ZFERR_OUTPUT, and destroying the GC will report the failure too.
      gcSys(n)->outputFailed = true;
      status = ZFERR_OUTPUT;
    }
  }
  setStatus(status);
  return handle;
}

uint16_t ZFUSERDESTROYGC(ZFHGC gc) {
  ApiLock lock;
  if (!lock || !store::lookup(gc, Kind::Gc)) return 0;
  bool failed = false;
  const uint16_t r = destroyGcSide(gc, failed);
  // Any result but 1 is passed on and leaves the node, its record and the window's link as they
  // are.
  if (r != 1) return r;
  Node *n = store::lookup(gc, Kind::Gc);
  if (!n) return 0;
  const ZfGcRecord *rec = gcRecord(n);
  if (Node *w = rec->window ? store::find(rec->window, Kind::Window) : nullptr) {
    ZfWindowRecord *wrec = windowRecord(w);
    // The link is cleared only if it still names this GC. With GCs A and then B made on one
    // window, destroying A leaves the window pointing to B.
    if (wrec->gc == gc) wrec->gc = 0;
  }
  // The file is closed before discardGc, which frees the name used here.
  if (rec->kind == ZFGC_POSTSCRIPT && !ps::close(rec->fileName, rec->flags)) failed = true;
  if (gcSys(n)->outputFailed) failed = true;
  discardGc(n);
  // The GC is gone in either case; a failure only says that its output is incomplete.
  if (failed) {
    setStatus(ZFERR_OUTPUT);
    return 0;
  }
  setStatus(ZFERR_OK);
  return ZFERR_OK;
}

uint16_t ZFUSERQUERYGC(ZFHGC gc, ZFR_GC *attributes, ZFR_GCTARGET *target) {
  const uint16_t r = checkGcRecords(attributes, target);
  if (r != ZFERR_OK) return r;
  ApiLock lock;
  const ZfGcRecord *rec = lock ? gcRecord(store::lookup(gc, Kind::Gc)) : nullptr;
  if (!rec) return 0;
  if (attributes) {
    attributes->displayList = rec->displayList;
    attributes->x1 = rec->x1;
    attributes->y1 = rec->y1;
    attributes->x2 = rec->x2;
    attributes->y2 = rec->y2;
    stamp(attributes, ZFRT_GC);
  }
  if (target) {
    target->kind = rec->kind;
    target->window = rec->window;
    // This is the GC's own string, not a copy, so it lasts only as long as the GC.
    target->fileName = rec->fileName;
    target->flags = rec->flags;
    stamp(target, ZFRT_GCTARGET);
  }
  return 1;
}

uint16_t ZFUSERMODIFYGC(ZFHGC gc, ZFR_GC *attributes, ZFR_GCTARGET *target) {
  const uint16_t r = checkGcRecords(attributes, target);
  if (r != ZFERR_OK) return r;
  ApiLock lock;
  ZfGcRecord *rec = lock ? gcRecord(store::lookup(gc, Kind::Gc)) : nullptr;
  if (!rec) return 0;
  // Only the four coordinates can be changed, and a PostScript GC keeps those that were given to
  // ps::open.
  if (!attributes || rec->kind == ZFGC_POSTSCRIPT) return 1;
  const ZFR_GC &a = *attributes;
  // An unchanged rectangle returns early and causes no change request.
  if (a.x1 == rec->x1 && a.y1 == rec->y1 && a.x2 == rec->x2 && a.y2 == rec->y2) return 1;
  rec->x1 = a.x1;
  rec->y1 = a.y1;
  rec->x2 = a.x2;
  rec->y2 = a.y2;
  return changeGc(gc, kGcChangeRect) == 1 ? 1 : 0;
}

uint16_t ZFUSERSETGCREFRESH(ZFHGC gc, uint32_t mode) {
  ApiLock lock;
  Node *n = lock ? store::lookup(gc, Kind::Gc) : nullptr;
  ZfGcRecord *rec = gcRecord(n);
  if (!rec) return 0;
  // Suspensions nest, and any mode but 1 adds one. After two suspends the first resume leaves the
  // count at 1 and the GC still suspended; the second brings it to 0, clears the flag and asks for
  // one redraw.
  if (mode != 1) {
    rec->gcFlags |= kGcSuspended;
    // The count stops at 0xFFFF, since wrapping round to 0 would lose every open suspension.
    if (rec->suspensions < 0xFFFF) ++rec->suspensions;
    return 1;
  }
  // A resume without a suspension leaves the count at 0.
  if (rec->suspensions > 0) --rec->suspensions;
  if (rec->suspensions == 0 && (rec->gcFlags & kGcSuspended)) {
    rec->gcFlags &= static_cast<uint16_t>(~kGcSuspended);
    // An empty display list has nothing to catch up on, so no redraw is asked for.
    if (n->display && n->display->first) changeGc(gc, kGcChangeDraw);
  }
  setStatus(ZFERR_OK);
  return 1;
}

uint16_t ZFUSERSETGCPAINTING(ZFHGC gc, uint32_t on) {
  ApiLock lock;
  Node *n = lock ? store::lookup(gc, Kind::Gc) : nullptr;
  ZfGcRecord *rec = gcRecord(n);
  if (!rec) return 0;
  if (on == 1) {
    rec->gcFlags |= kGcPainting;
  } else {
    rec->gcFlags &= static_cast<uint16_t>(~kGcPainting);
  }
  // The flag is changed before the extensions are told, so the record already shows the new state
  // when they run.
  notifyExtensions(n, on == 1 ? ZFEXT_BEGIN : ZFEXT_END);
  setStatus(ZFERR_OK);
  return 1;
}

uint16_t ZFUSERFLUSHGC(ZFHGC gc) {
  ApiLock lock;
  Node *n = lock ? store::lookup(gc, Kind::Gc) : nullptr;
  if (!n) return 0;
  notifyExtensions(n, ZFEXT_FLUSH);
  setStatus(ZFERR_OK);
  return 1;
}

uint16_t ZFUSEREXTREGISTER(ZFEXTPROC callback, ZFR_EXTREGISTER *registration) {
  const uint16_t r = check(registration, ZFRT_EXTREGISTER);
  if (r != ZFERR_OK) return r;
  ApiLock lock;
  return lock ? registerExtension(callback, *registration) : 0;
}

uint16_t ZFUSEREXTDEREGISTER(ZFEXTPROC callback) {
  ApiLock lock;
  if (!lock) return 0;
  // An unknown callback is not an error; the call still returns 1.
  if (Node *e = modules::byCallback(kExtensionList, reinterpret_cast<const void *>(callback))) deregisterExtension(e);
  setStatus(ZFERR_OK);
  return 1;
}

void *ZFUSEREXTGETMODDATA(ZFEXTPROC callback) {
  ApiLock lock;
  Node *e = lock ? modules::byCallback(kExtensionList, reinterpret_cast<const void *>(callback)) : nullptr;
  return e ? e->slot[kSlotUser] : nullptr;
}

void *ZFUSEREXTGETGCDATA(ZFEXTPROC callback, ZFHGC gc) {
  ApiLock lock;
  Node *e = lock ? modules::byCallback(kExtensionList, reinterpret_cast<const void *>(callback)) : nullptr;
  // The data is found by the GC's handle among what this extension keeps; the GC itself is not
  // looked up.
  return e ? modules::keyed(e, gc) : nullptr;
}

uint16_t ZFUSERGRAPHICSOPERATION(ZFHGC gc, uint32_t elementId, uint16_t opcode, ZFPTRVAL args, uint16_t size) {
  ApiLock lock;
  Node *n = lock ? store::lookup(gc, Kind::Gc) : nullptr;
  return n ? graphicsOperation(n, elementId, opcode, args, size) : 0;
}

// Also run by ZFUSERINITIALIZE before the library counts as started.
uint16_t ZFUSERPRMINITIALIZE(ZFAPPID) {
  RoutineLock lock;
  // A second call returns 0 instead of registering the primitives under another range.
  if (!lock || lib().primitivesRegistered) return 0;
  ZFR_EXTREGISTER reg{};
  reg.hdr.type = ZFRT_EXTREGISTER;
  reg.hdr.length = sizeof reg;
  reg.opcodeCount = ZFOP_COUNT;
  reg.gcDataSize = 4;
  const uint16_t first = registerExtension(primitivesExtension, reg);
  if (!first) return 0;
  // The base is whatever range was free, so it is kept for turning primitive opcodes into absolute
  // ones. Both fields are set only after success, which lets a failed start be tried again.
  lib().primitivesBase = first;
  lib().primitivesRegistered = true;
  return 1;
}

uint16_t ZFUSERPRMTERMINATE(ZFAPPID) {
  RoutineLock lock;
  if (!lock || !lib().primitivesRegistered) return 0;
  if (Node *e = modules::byCallback(kExtensionList, reinterpret_cast<const void *>(&primitivesExtension)))
    deregisterExtension(e);
  // Clearing the flag and base lets ZFUSERPRMINITIALIZE register again, possibly with a different
  // first opcode.
  lib().primitivesRegistered = false;
  lib().primitivesBase = 0;
  colours::reset();
  resetFonts();
  return 1;
}

}  // extern "C"
