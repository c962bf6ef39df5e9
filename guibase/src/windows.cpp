// Windows and dialogs: their records in the object store (list 0), the exports that create,
// query, change, show and destroy them, and the conversions between unit kinds.
//
// A window-system call that does not run in time makes an export that would answer 1
// answer 0 instead (last status ZFERR_TIMEOUT).
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "zfint.hpp"

namespace zf {

// Calls the handler at once, on the calling thread, instead of queueing the event. The create and
// destroy paths use it after letting go of the library lock, so the handler can call exports
// itself. The event lives on this stack frame and is gone when the handler returns.
void sendDirect(ZFEVENTPROC handler, ZFHWND window, uint16_t type, void *userData) {
  ZFEVENT ev{};
  ev.window = window;
  ev.sourceKind = ZFSRC_WINDOW;
  ev.type = type;
  handler(&ev, userData);
}

// Null in gives null out, so callers can chain it onto a failed lookup and test once. The result
// points into the node's slot, not to a copy: writes through it change the window, and it must not
// be used after the node may have been destroyed.
ZfWindowRecord *windowRecord(Node *window) {
  return window ? static_cast<ZfWindowRecord *>(window->slot[kSlotRecord]) : nullptr;
}

WindowSys *windowSys(Node *window) { return window ? static_cast<WindowSys *>(window->slot[kSlotSystem]) : nullptr; }

// The parent is kept as a handle and looked up anew on each call, so no node pointer is stored. A
// null answer covers a window without a parent; callers pass it on to areaOf as it is.
Node *parentWindow(const ZfWindowRecord &rec) { return rec.parent ? store::find(rec.parent, Kind::Window) : nullptr; }

namespace {

// A handle named in a record: none, or a live object of its kind.
bool refOk(uint32_t handle, Kind kind) { return !handle || store::lookup(handle, kind); }

// The handles a new window names: its parent (out) and owner, menu, icon, accelerators.
bool refsOk(ZFHWND parent, ZFHWND owner, ZFHMENU menu, ZFHICON icon, ZFHACCEL accel, Node *&parentNode) {
  // A parent of 0 is valid and leaves parentNode null; only a nonzero handle that fails the lookup
  // refuses the call.
  parentNode = nullptr;
  if (parent && !(parentNode = store::lookup(parent, Kind::Window))) return false;
  return refOk(owner, Kind::Window) && refOk(menu, Kind::Menu) && refOk(icon, Kind::Icon) && refOk(accel, Kind::Accel);
}

// Frees the window's own copies and its node with its controls and the control modules'
// data for it. The events still queued are handed back for their release callbacks.
std::vector<EventNode> discardWindow(Node *n) {
  std::vector<EventNode> left;
  if (ZfWindowRecord *rec = windowRecord(n)) {
    // The record is a raw block that holds only a pointer to the title, so the text has to be
    // freed here, while the slot can still be read.
    std::free(rec->title);
    rec->title = nullptr;
  }
  dropWindowData(n->handle);
  discardControls(n);
  EventNode ev{};
  // The queue must be emptied before destroyNode takes the node away. Events without a release
  // callback need nothing further and are dropped.
  while (store::takeEvent(n, &ev)) {
    if (!ev.release) continue;
    try {
      left.push_back(ev);
    } catch (const std::bad_alloc &) {}
  }
  store::destroyNode(n);
  return left;
}

// The window object (lock held): the node under its parent, the record (the title copied
// when given, which sets ZFWS_TITLEBAR) and the user-data block. Null when memory runs out.
Node *makeWindow(Node *parent, ZfWindowRecord rec, const char *title, const void *userInit) {
  // The record comes by value and its title is cleared first, so from here on it holds either null
  // or a copy this function owns.
  rec.title = nullptr;
  if (title) {
    rec.title = copyText(title);
    if (!rec.title) {
      setStatus(ZFERR_NOMEMORY);
      return nullptr;
    }
    rec.style |= ZFWS_TITLEBAR;
  }
  Node *n = store::createNode(kWindowList, parent, 0, Kind::Window);
  // Node, queue and record slot are made in that order, and the first failure leaves block null,
  // so one branch handles all three cases.
  void *block = n && store::makeQueue(n) ? store::allocSlot(n, kSlotRecord, sizeof rec) : nullptr;
  if (!block) {
    // The title still belongs to the local record here, since nothing has been copied into the
    // slot; discardWindow would not find it.
    std::free(rec.title);
    if (n) store::destroyNode(n);
    setStatus(ZFERR_NOMEMORY);
    return nullptr;
  }
  // From this copy on the stored record owns the title. Later failures therefore go through
  // discardWindow and must not free rec.title as well.
  std::memcpy(block, &rec, sizeof rec);
  if (rec.userDataSize) {
    void *user = store::allocSlot(n, kSlotUser, rec.userDataSize);
    if (!user) {
      discardWindow(n);
      // The status is set after the teardown, so that nothing the teardown reports can replace it.
      setStatus(ZFERR_NOMEMORY);
      return nullptr;
    }
    if (userInit) std::memcpy(user, userInit, rec.userDataSize);
  }
  if (!addWindowData(n)) {
    discardWindow(n);
    setStatus(ZFERR_NOMEMORY);
    return nullptr;
  }
  return n;
}

// Makes the window's frame and tells the control modules; a window whose frame cannot be
// made goes again (last status ZFERR_NOFRAME unless the call itself failed).
Node *finishWindow(Node *n) {
  // The handle outlives the node pointer: the window may be gone after createWindowSide or
  // notifyModules, so the node is looked up again after each of them.
  const uint32_t h = n->handle;
  if (createWindowSide(h) != 1) {
    // The reason is read before discardWindow runs, because the teardown can change the last
    // status.
    uint16_t why = ZFGETLASTERROR(-1);
    if (why == ZFERR_OK) why = ZFERR_NOFRAME;
    if (Node *again = store::find(h, Kind::Window)) discardWindow(again);
    setStatus(why);
    return nullptr;
  }
  if (Node *again = store::find(h, Kind::Window)) notifyModules(again, ZFCTL_WINDOWCREATED);
  lib().windowsChanged = 1;
  // Null when the window disappeared while the modules were told, which callers treat as a failed
  // creation.
  return store::find(h, Kind::Window);
}

// The records a query or modify call was given, each checked in argument order.
template <typename A>
uint16_t checkGiven(A *attributes, uint16_t type, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks) {
  uint16_t r = ZFERR_OK;
  // A null record means the caller is not interested in it and is skipped. The first record that
  // fails ends the checks, and its code becomes the export's answer.
  if (attributes && (r = check(attributes, type)) != ZFERR_OK) return r;
  if (geometry && (r = check(geometry, ZFRT_GEOMETRY)) != ZFERR_OK) return r;
  if (masks && (r = check(masks, ZFRT_EVENTMASK)) != ZFERR_OK) return r;
  return r;
}

// The query exports: the given records checked, then filled from the window's record.
template <typename A, typename Fill>
uint16_t queryWindow(ZFHWND window, A *out, uint16_t type, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks, Fill fill) {
  // Nothing is written until all given records have passed and the window is found. A bad record
  // is answered with its check code, a failed lock or lookup with 0.
  const uint16_t r = checkGiven(out, type, geometry, masks);
  if (r != ZFERR_OK) return r;
  ApiLock lock;
  if (!lock) return 0;
  Node *n = store::lookup(window, Kind::Window);
  if (!n) return 0;
  const ZfWindowRecord *rec = windowRecord(n);
  if (out) {
    fill(*out, *rec, n->slot[kSlotUser]);
    stamp(out, type);
  }
  if (geometry) {
    sidesToGeometry(*rec, *geometry);
    stamp(geometry, ZFRT_GEOMETRY);
  }
  if (masks) {
    masks->maskA = rec->maskA;
    masks->maskB = rec->maskB;
    masks->maskC = rec->maskC;
    stamp(masks, ZFRT_EVENTMASK);
  }
  return 1;
}

// Folds whatever changeWindow answers into 1 for success and 0 for everything else.
uint16_t change(ZFHWND window, uint32_t mask) { return changeWindow(window, mask) == 1 ? 1 : 0; }

// Keeps a new dialog 10 pixels inside its parent's client area: right and bottom first,
// then left and top on the moved place. True when it moved.
bool keepInside(Sides &s, int32_t width, int32_t height) {
  // The margin applies only to an edge that touches or crosses the border. With a width of 640, a
  // right edge at 700 shifts by -(700 - 640 + 10) = -70 and ends at 630, while one at 635 stays.
  constexpr int32_t kMargin = 10;
  bool moved = false;
  auto shift = [&](int32_t dx, int32_t dy) {
    s.left += dx;
    s.right += dx;
    s.bottom += dy;
    s.top += dy;
    moved = true;
  };
  if (s.right >= width) shift(-(s.right - width + kMargin), 0);
  if (s.bottom <= 0) shift(0, -s.bottom + kMargin);
  // Runs after the right-hand shift, so the left edge wins when the dialog is too wide: sides 0 to
  // 700 in a width of 640 go to -70 to 630, then by 80 to 10 to 710. The top edge wins over the
  // bottom in the same way.
  if (s.left <= 0) shift(-s.left + kMargin, 0);
  if (s.top >= height) shift(0, -(s.top - height + kMargin));
  return moved;
}

// Works in two locked stretches. The first only fetches the handler, which then runs unlocked; the
// second looks the window up again, because the handler may have destroyed it, and takes it down.
uint16_t destroyWindow(ZFHWND window) {
  ZFEVENTPROC handler = nullptr;
  void *userData = nullptr;
  {
    ApiLock lock;
    if (!lock) return 0;
    Node *n = store::lookup(window, Kind::Window);
    if (!n) return 0;
    const ZfWindowRecord *rec = windowRecord(n);
    if (rec->handler && (rec->maskB & ZFMASKB_DESTROY)) {
      // Handler and user data are copied out under the lock, as the record must not be read once
      // it is released.
      handler = rec->handler;
      userData = n->slot[kSlotUser];
    }
  }
  if (handler) sendDirect(handler, window, ZFEV_DESTROY, userData);
  ApiLock lock;
  Node *n = lock ? store::lookup(window, Kind::Window) : nullptr;
  if (!n) return 0;
  // The control modules are told while the frame and the node both still exist.
  notifyModules(n, ZFCTL_WINDOWDESTROYED);
  const uint16_t r = destroyWindowSide(window);
  // When the window-system side does not succeed, the node and record stay and the window can
  // still be used through its handle.
  if (r != 1) return r;
  if (!(n = store::lookup(window, Kind::Window))) return 0;
  const std::vector<EventNode> left = discardWindow(n);
  setStatus(ZFERR_OK);  // the store's status
  lib().windowsChanged = 1;
  // The release callbacks are foreign code, so they run after the lock is given up, from the list
  // that discardWindow returned.
  lock.release();
  for (const EventNode &ev : left) releaseEvent(window, ev);
  return ZFERR_OK;
}

}  // namespace

}  // namespace zf

using namespace zf;

extern "C" {

// Checks the records and handles, fills a local record, lets makeWindow store it and finishWindow
// build the frame, then sends ZFEV_CREATE unlocked. The three records are all checked here,
// whereas the query and modify calls skip null ones.
ZFHWND ZFUSERCREATEWINDOW(ZFR_WINDOW *attributes, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks) {
  if (check(attributes, ZFRT_WINDOW) != ZFERR_OK || check(geometry, ZFRT_GEOMETRY) != ZFERR_OK ||
      check(masks, ZFRT_EVENTMASK) != ZFERR_OK)
    return 0;
  ApiLock lock;
  if (!lock) return 0;
  const ZFR_WINDOW &a = *attributes;
  Node *parent = nullptr;
  if (!refsOk(a.parent, a.owner, a.menu, a.icon, a.accel, parent)) return 0;
  // Zeroing matters for the fields not set below: dialog, modal, focusId and dialogId stay 0,
  // which marks a plain window.
  ZfWindowRecord rec{};
  rec.app = static_cast<ZFAPPID>(selfPid());
  rec.parent = a.parent;
  rec.owner = a.owner;
  rec.menu = a.menu;
  rec.icon = a.icon;
  rec.accel = a.accel;
  rec.style = a.style;
  rec.background = a.background;
  rec.pointer = a.pointer;
  rec.x1 = a.x1;
  rec.y1 = a.y1;
  rec.x2 = a.x2;
  rec.y2 = a.y2;
  rec.handler = a.handler;
  rec.userDataSize = a.userDataSize;
  rec.maskA = masks->maskA;
  rec.maskB = masks->maskB;
  rec.maskC = masks->maskC;
  geometryToSides(*geometry, rec, false);
  // Title and user data are passed beside the record because makeWindow copies both; the caller
  // may free its own after the call.
  Node *n = makeWindow(parent, rec, a.title, a.userData);
  if (n) n = finishWindow(n);
  if (!n) return 0;
  const ZFHWND h = n->handle;
  const ZfWindowRecord *stored = windowRecord(n);
  // Handler and mask come from the stored record, not the local one, and are picked up before the
  // lock is released.
  const ZFEVENTPROC handler = (stored->maskB & ZFMASKB_CREATE) ? stored->handler : nullptr;
  void *userData = n->slot[kSlotUser];
  lock.release();
  if (handler) sendDirect(handler, h, ZFEV_CREATE, userData);
  return h;
}

uint16_t ZFUSERDESTROYWINDOW(ZFHWND window) { return destroyWindow(window); }

uint16_t ZFUSERDESTROYDIALOG(ZFHWND dialog) { return destroyWindow(dialog); }

uint16_t ZFUSERQUERYWINDOW(ZFHWND window, ZFR_WINDOW *attributes, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks) {
  return queryWindow(window, attributes, ZFRT_WINDOW, geometry, masks,
                     [](ZFR_WINDOW &a, const ZfWindowRecord &rec, void *userData) {
                       a.parent = rec.parent;
                       a.owner = rec.owner;
                       a.menu = rec.menu;
                       a.icon = rec.icon;
                       a.accel = rec.accel;
                       // Hands out the library's own text, not a copy. The pointer goes stale once
                       // the title is changed or the window destroyed. The same holds for the user
                       // data below.
                       a.title = rec.title;
                       a.background = rec.background;
                       a.pointer = rec.pointer;
                       a.style = rec.style;
                       a.x1 = rec.x1;
                       a.y1 = rec.y1;
                       a.x2 = rec.x2;
                       a.y2 = rec.y2;
                       a.handler = rec.handler;
                       a.userDataSize = rec.userDataSize;
                       a.userData = userData;
                     });
}

// Compares the given values with the record, stores those that differ and collects one change bit
// for each group, so the window system is called once at the end. Parent, owner, menu, icon,
// accelerators, style, handler and user data in the attributes are not looked at.
uint16_t ZFUSERMODIFYWINDOW(ZFHWND window, ZFR_WINDOW *attributes, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks) {
  const uint16_t r = checkGiven(attributes, ZFRT_WINDOW, geometry, masks);
  if (r != ZFERR_OK) return r;
  ApiLock lock;
  if (!lock) return 0;
  Node *n = store::lookup(window, Kind::Window);
  if (!n) return 0;
  ZfWindowRecord *rec = windowRecord(n);
  uint32_t mask = 0;
  if (attributes) {
    const ZFR_WINDOW &a = *attributes;
    if (a.background != rec->background) {
      rec->background = a.background;
      mask |= kChangeBackground;
    }
    if (a.pointer != rec->pointer) {
      rec->pointer = a.pointer;
      mask |= kChangePointer;
    }
    if (a.x1 != rec->x1 || a.y1 != rec->y1 || a.x2 != rec->x2 || a.y2 != rec->y2) {
      rec->x1 = a.x1;
      rec->y1 = a.y1;
      rec->x2 = a.x2;
      rec->y2 = a.y2;
      mask |= kChangeRect;
    }
    const bool had = rec->title != nullptr;
    // A title counts as changed when one is added, removed or has different text. A pointer
    // obtained from ZFUSERQUERYWINDOW compares equal to itself, so the record's own text is not
    // freed for it.
    if (had ? (!a.title || std::strcmp(a.title, rec->title) != 0) : a.title != nullptr) {
      // The copy is made before the old text is freed, so a lack of memory leaves the old title in
      // place.
      char *copy = a.title ? copyText(a.title) : nullptr;
      if (a.title && !copy) {
        setStatus(ZFERR_NOMEMORY);
        return 0;
      }
      std::free(rec->title);
      rec->title = copy;
      // The style bit is added only when the window had no title before; taking a title away
      // leaves the bit set.
      if (!had) rec->style |= ZFWS_TITLEBAR;
      mask |= kChangeTitle;
    }
  }
  if (geometry) {
    geometryToSides(*geometry, *rec, true);
    // Geometry is not compared: giving the record is enough to have the window placed again.
    mask |= kChangeGeometry;
  }
  if (masks) {
    if (masks->maskA != rec->maskA) {
      rec->maskA = masks->maskA;
      mask |= kChangeMaskA;
    }
    if (masks->maskB != rec->maskB) {
      rec->maskB = masks->maskB;
      mask |= kChangeMaskB;
    }
    if (masks->maskC != rec->maskC) {
      rec->maskC = masks->maskC;
      mask |= kChangeMaskC;
    }
  }
  // When nothing differs the answer is 1 without a call to the window system.
  return mask ? change(window, mask) : 1;
}

ZFHWND ZFUSERCREATEDIALOG(ZFR_DIALOG *dialog, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks) {
  if (check(dialog, ZFRT_DIALOG) != ZFERR_OK || check(geometry, ZFRT_GEOMETRY) != ZFERR_OK ||
      check(masks, ZFRT_EVENTMASK) != ZFERR_OK)
    return 0;
  // The caller's record goes without ZFWS_VISIBLE for the time of the call: the dialog is
  // made hidden and shown once it is in place.
  const uint32_t callerStyle = dialog->style;
  dialog->style &= ~ZFWS_VISIBLE;
  ApiLock lock;
  Node *parent = nullptr;
  const ZFR_DIALOG &d = *dialog;
  // A dialog has no menu, icon or accelerators of its own here; 0 passes refsOk as "none".
  if (!lock || !refsOk(d.parent, d.owner, 0, 0, 0, parent)) {
    dialog->style = callerStyle;
    return 0;
  }
  ZfWindowRecord rec{};
  rec.app = static_cast<ZFAPPID>(selfPid());
  rec.dialogId = d.dialogId;
  rec.parent = d.parent;
  rec.owner = d.owner;
  rec.pointer = 1;
  rec.handler = d.handler;
  rec.userDataSize = d.userDataSize;
  rec.style = d.style;
  rec.dialog = 1;
  rec.modal = d.modal;
  rec.focusId = d.focusId;
  rec.maskA = masks->maskA;
  rec.maskB = masks->maskB;
  rec.maskC = masks->maskC;
  geometryToSides(*geometry, rec, false);
  const Area parentArea = areaOf(parent);
  if (d.dialogCoords) {
    // The dialog's portable units are dialog units: its rectangle spans its size in them.
    const Sides s = placeSides(parentArea, rec);
    int32_t w = 0, h = 0;
    // Only the extent is converted, from pixels to dialog units. x1 and y1 stay 0 from the
    // initialiser, so x2 and y2 are the width and height themselves. Vertical positions grow
    // upwards, hence top minus bottom.
    convertValue(parentArea, Axis::X, false, ZFUNIT_PIXEL, ZFUNIT_DIALOG, s.right - s.left, w);
    convertValue(parentArea, Axis::Y, false, ZFUNIT_PIXEL, ZFUNIT_DIALOG, s.top - s.bottom, h);
    rec.x2 = w;
    rec.y2 = h;
  }
  Node *n = makeWindow(parent, rec, d.title, d.userData);
  if (n) n = finishWindow(n);
  if (!n) {
    dialog->style = callerStyle;
    return 0;
  }
  const ZFHWND h = n->handle;
  ZfWindowRecord *stored = windowRecord(n);
  const Area area = areaOf(parentWindow(*stored));
  Sides s = placeSides(area, *stored);
  // The place is corrected on the stored record after the frame exists but while it is hidden, so
  // the user does not see the dialog jump.
  if (keepInside(s, area.cx, area.cy)) {
    storeSides(area, *stored, s);
    change(h, kChangeGeometry);
    // The node is looked up again because the change call may have let the window go; a null here
    // skips the handler but the handle is still returned.
    n = store::find(h, Kind::Window);
  }
  ZFEVENTPROC handler = nullptr;
  void *userData = nullptr;
  if (n) {
    stored = windowRecord(n);
    if (stored->maskB & ZFMASKB_CREATE) handler = stored->handler;
    userData = n->slot[kSlotUser];
  }
  lock.release();
  // Decided by the saved style, since the bit was cleared in the record. ZFUSERSHOWWINDOW sets it
  // in the stored style and gives focusId its focus, all before the handler sees ZFEV_CREATE.
  if (callerStyle & ZFWS_VISIBLE) ZFUSERSHOWWINDOW(h, 1);
  dialog->style = callerStyle;
  if (handler) sendDirect(handler, h, ZFEV_CREATE, userData);
  return h;
}

uint16_t ZFUSERQUERYDIALOG(ZFHWND dialog, ZFR_DIALOG *out, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks) {
  return queryWindow(dialog, out, ZFRT_DIALOG, geometry, masks,
                     [](ZFR_DIALOG &d, const ZfWindowRecord &rec, void *userData) {
                       // The record keeps neither the resource file nor dialogCoords, so a query
                       // answers null and 0 whatever the dialog was created with.
                       d.resourceFile = nullptr;
                       d.dialogId = rec.dialogId;
                       d.focusId = rec.focusId;
                       d.style = rec.style;
                       d.title = rec.title;
                       d.modal = rec.modal;
                       d.dialogCoords = 0;
                       d.parent = rec.parent;
                       d.owner = rec.owner;
                       d.handler = rec.handler;
                       d.userDataSize = rec.userDataSize;
                       d.userData = userData;
                     });
}

uint16_t ZFUSERCLEARWINDOW(ZFHWND window, uint16_t colour) {
  ApiLock lock;
  if (!lock) return 0;
  Node *n = store::lookup(window, Kind::Window);
  if (!n) return 0;
  ZfWindowRecord *rec = windowRecord(n);
  // Drawing kept for the window is purged before the clear; otherwise the next repaint would bring
  // it back.
  if (Node *gc = store::find(rec->gc, Kind::Gc); gc && gc->display) store::purge(gc, nullptr, 0, 0);
  uint32_t mask = kChangeClear;
  if (colour != ZFCLR_KEEP) {
    // The colour is stored, not used once: later erasing and repainting take it as the background
    // too. ZFCLR_KEEP clears with the present one.
    rec->background = colour;
    mask |= kChangeBackground;
  }
  return change(window, mask);
}

uint16_t ZFUSERSHOWWINDOW(ZFHWND window, uint32_t show) {
  ApiLock lock;
  if (!lock) return 0;
  Node *n = store::lookup(window, Kind::Window);
  if (!n) return 0;
  ZfWindowRecord *rec = windowRecord(n);
  if (show) {
    rec->style |= ZFWS_VISIBLE;
  } else {
    rec->style &= ~ZFWS_VISIBLE;
  }
  // This result is the export's answer; whether the focus step below succeeds does not alter it.
  const uint16_t r = changeWindow(window, show ? kChangeShow : kChangeHide);
  // The initial focus control takes the focus through its module.
  Node *again = show ? store::find(window, Kind::Window) : nullptr;
  // Only ZFUSERCREATEDIALOG sets focusId, so plain windows skip the focus step. For a dialog it is
  // repeated on each show, not just the first.
  const uint16_t focusId = again ? windowRecord(again)->focusId : 0;
  if (Node *ctl = focusId ? controlById(again, focusId) : nullptr) {
    const uint32_t h = ctl->handle;
    // The lambda captures the handle, not the node, and looks the control up under its own lock,
    // because the control may be gone by the time it runs.
    callSync([h]() -> uint16_t {
      RoutineLock routine;
      ZFCTLCHANGE change{0, ZFCTLCHG_FOCUS};
      if (Node *c = routine ? store::find(h, Kind::Control) : nullptr) callControl(c, ZFCTL_MODIFY, &change);
      return 1;
    });
  }
  return r;
}

uint16_t ZFUSERENABLEWINDOW(ZFHWND window, uint32_t enable) {
  ApiLock lock;
  if (!lock || !store::lookup(window, Kind::Window)) return 0;
  return changeWindow(window, enable ? kChangeEnable : kChangeDisable);
}

uint16_t ZFUSERPAINTWINDOW(ZFHWND window) {
  ApiLock lock;
  if (!lock || !store::lookup(window, Kind::Window)) return 0;
  return change(window, kChangeRepaint);
}

// Answers the window's own block, not a copy, so the caller can write to it. It must not be used
// after the window is destroyed.
void *ZFUSERQUERYWINDOWPTR(ZFHWND window) {
  ApiLock lock;
  if (!lock) return nullptr;
  Node *n = store::lookup(window, Kind::Window);
  return n ? store::querySlot(n, kSlotUser) : nullptr;
}

uint16_t ZFUSERMAPATTACHMENT(ZFHWND window, ZFR_GEOMETRY *from, ZFR_GEOMETRY *to) {
  uint16_t r = check(from, ZFRT_GEOMETRY);
  if (r == ZFERR_OK) r = check(to, ZFRT_GEOMETRY);
  if (r != ZFERR_OK) return r;
  ApiLock lock;
  if (!lock) return 0;
  Node *n = window ? store::lookup(window, Kind::Window) : nullptr;
  // Window 0 is accepted and converts against the area that areaOf gives for no window; a nonzero
  // handle must name a live window.
  if (window && !n) return 0;
  if (!convertGeometry(areaOf(n), *from, *to)) {
    setStatus(ZFERR_BADUNIT);
    return 0;
  }
  setStatus(ZFERR_OK);
  return 1;
}

uint16_t ZFUSERMAPPOINTS(ZFHWND window, uint16_t fromKind, uint16_t toKind, uint16_t count, ZFXY *points) {
  ApiLock lock;
  if (!lock) return 0;
  Node *n = window ? store::lookup(window, Kind::Window) : nullptr;
  if (window && !n) return 0;
  const Area area = areaOf(n);
  int32_t probe = 0;
  // A trial conversion of 0 tests the pair of units once, before a point is touched. An unknown
  // unit thus leaves the array unchanged, is reported even for a count of 0, and lets the loop
  // ignore the results.
  if (!convertValue(area, Axis::X, false, fromKind, toKind, 0, probe)) {
    setStatus(ZFERR_BADUNIT);
    return 0;
  }
  // A null array is accepted when there is nothing to convert.
  if (count && !points) return 0;
  for (uint16_t i = 0; i < count; ++i) {
    // Each point is converted in place through locals, X and Y along their own axes, as the two
    // can have different scales.
    int32_t x = points[i].x, y = points[i].y;
    convertValue(area, Axis::X, false, fromKind, toKind, x, x);
    convertValue(area, Axis::Y, false, fromKind, toKind, y, y);
    points[i].x = x;
    points[i].y = y;
  }
  setStatus(ZFERR_OK);
  return 1;
}

}  // extern "C"
