// Private interface of the zenfa library, shared by its source files.
//
// Lock rules
// ----------
// - The library lock is one platform mutex per process (TxCreateMutexSem), made by the first
//   ZFUSERINITIALIZE and closed by the last ZFUSERTERMINATE. It guards the object store
//   (every node, slot, queue and display list, the handle table and the seven roots) and the
//   library-wide flags below that say so. A holder may request it again (the platform counts
//   the requests).
// - Every ZFUSER export takes it through ApiLock after checking its records, and releases it
//   before it calls a client's event handler or release callback.
// - Window work runs on the window-system thread (wsthread.cpp). A client thread hands it over
//   with callSync, which releases every request the caller holds on the lock while it waits
//   (at most 10,000 ms) and takes them again afterwards; the routine takes the lock itself on
//   the window-system thread. Nothing that the caller found in the store before callSync may
//   be used after it: look the handle up again (the object may be gone).
// - A thread that holds the lock never sends a message that waits for the window-system
//   thread, and never waits for that thread other than through callSync.
// - The registry (application records, module data, last status) takes no lock: the ZF
//   exports and ZFUSERINITIALIZE / ZFUSERTERMINATE are called from one client thread, and a
//   last status is one atomic word that any thread may store.
// - The call table of the window-system thread (wsthread.cpp) has a mutex of its own that is
//   held only to add, find or remove a call, never while a call runs or is waited for.
// - The window procedure of the client windows, the frame subclass and the built-in
//   controls' handlers run on the window-system thread and take the lock themselves
//   (RoutineLock) around their store work. They let it go before default processing and
//   before anything that may send to another thread (activation).
// - Control-module callbacks run with the lock held: control work on the window-system
//   thread, notifications of windows on the client thread inside the export. Anything
//   found in the store before a callback is looked up again by handle after it.
// - Client event handlers and release callbacks run without the lock (LockSuspension when
//   the caller holds it), on the thread of the event loop or of the export that calls them.
// - A window's event queue is filled under the lock by any thread; the events-posted
//   semaphore is posted after each queued event (and paint mark). The event loop resets it
//   under the lock before it looks at the queues, so an event queued after the look always
//   finds the semaphore posted when the loop waits (without the lock).
// - Graphics-extension callbacks run with the lock held: the drawing of a display list on the
//   window-system thread (its window procedure), direct drawing and notifications on the
//   client thread inside the export. A callback must not wait for the window-system thread.
//   The display list being drawn is looked at again after each callback (a callback may
//   empty it or destroy the GC).
// - The library-wide drawing state (colour tables, the font table, the PostScript writer)
//   is kept under the lock.
// - Item calls hand the window-system thread a copy of the items (and of the texts to set);
//   the results go back to the caller's array only when the call ran. Buffers that an item
//   points at are the caller's, as the item interface has them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "zenfa.h"
#include "zfrecords.h"

namespace zf {

// ---- Registry and status (registry.cpp) ----

PID selfPid();
// The library's own copy of a text (malloc), null when memory runs out.
char *copyText(const char *text);
// Writes a text to the standard error stream.
void writeError(const char *text);
// The calling application's name ("zf" when it has none).
const char *applicationName();
// Stores the status as the calling process's last status when it is registered.
void setStatus(uint16_t status);
// True when app is -1 or the caller's process id.
bool isSelf(ZFAPPID app);
// Header check: 1, ZFERR_BADTYPE or ZFERR_BADLENGTH, stored as the last status. A missing
// record counts as a wrong type.
uint16_t checkRecord(const void *record, uint16_t type, size_t length);
template <typename R>
uint16_t check(const R *record, uint16_t type) {
  return checkRecord(record, type, sizeof(R));
}
// Writes a record's header (query calls).
template <typename R>
void stamp(R *record, uint16_t type) {
  record->hdr.type = type;
  record->hdr.length = static_cast<uint16_t>(sizeof(R));
}

// ---- The library lock (lock.cpp) ----

bool lockCreate();
void lockClose();
bool lockTake();  // without time-out; false when there is no lock
void lockGive();
ULONG lockHeld();  // requests the calling thread holds

// The lock of an export: refuses (ZFERR_NOTINITIALIZED) outside ZFUSERINITIALIZE ..
// ZFUSERTERMINATE.
class ApiLock {
 public:
  ApiLock();
  ~ApiLock();
  ApiLock(const ApiLock &) = delete;
  ApiLock &operator=(const ApiLock &) = delete;
  explicit operator bool() const { return held_; }
  // Lets the lock go early (before a client's handler runs); the destructor then does nothing.
  void release();

 private:
  bool held_ = false;
};

// Releases every request the calling thread holds on the lock, and takes them again.
class LockSuspension {
 public:
  LockSuspension();
  ~LockSuspension();
  LockSuspension(const LockSuspension &) = delete;
  LockSuspension &operator=(const LockSuspension &) = delete;

 private:
  ULONG count_ = 0;
};

// ---- The object store (store.cpp) ----

// The store's seven lists, each under a root of its own. The operations take the list as a
// number and refuse one outside 0 .. kLists - 1.
enum StoreList : int {
  kWindowList = 0,  // windows and dialogs; their controls in child roots
  kModuleList = 1,  // control modules
  kMenuList = 2,    // menus; their items in child roots
  kIconList = 3,
  kAccelList = 4,      // accelerator tables
  kGcList = 5,         // graphics contexts
  kExtensionList = 6,  // graphics extensions
};
constexpr int kLists = 7;

enum class Kind : uint8_t {
  Root,       // one of the seven list roots
  ChildRoot,  // a node's second list of children
  Window,     // windows and dialogs (kWindowList)
  Control,    // in a window's child root (kWindowList)
  CtlModule,  // kModuleList
  Menu,       // kMenuList
  MenuItem,   // in a menu's child root or below an item (kMenuList)
  Icon,       // kIconList
  Accel,      // kAccelList
  Gc,         // kGcList
  Extension,  // kExtensionList
};

struct Element {
  uint16_t flags = 0;  // kElemTransient, kElemArgsBorrowed, kElemCallerBorrowed
  uint32_t id = 0;
  uint32_t typeBits = 0;
  uint16_t opcode = 0;
  void *callerPtr = nullptr;  // the caller's own argument pointer, kept, never read
  void *args = nullptr;
  Element *next = nullptr;
  Element *prev = nullptr;
};
constexpr uint16_t kElemTransient = 0x1;
constexpr uint16_t kElemArgsBorrowed = 0x2;
constexpr uint16_t kElemCallerBorrowed = 0x4;

struct DisplayList {
  int32_t count = 0;
  uint32_t removals = 0;  // counts elements taken out (a walk that calls out checks it)
  Element *current = nullptr;
  Element *cursor = nullptr;
  Element *first = nullptr;
  Element *last = nullptr;
};

// What a taker of an event receives.
struct EventNode {
  uint16_t sourceKind = 0;
  uint16_t sourceId = 0;
  uint16_t type = 0;
  uint16_t reserved = 0;
  int32_t value1 = 0;
  ZFPTRVAL value2 = 0;
  ZFRELEASEPROC release = nullptr;
};

struct QueueNode {
  EventNode ev;
  QueueNode *next = nullptr;
  QueueNode *prev = nullptr;
};

struct EventQueue {
  QueueNode *first = nullptr;
  QueueNode *last = nullptr;
};

struct Node {
  uint32_t typeBits = 0;
  void *slot[3] = {nullptr, nullptr, nullptr};  // portable record, system record, user data
  DisplayList *display = nullptr;
  EventQueue *queue = nullptr;
  Node *childRoot = nullptr;
  Node *parent = nullptr;
  Node *lastChild = nullptr;
  Node *firstChild = nullptr;
  Node *prev = nullptr;
  Node *next = nullptr;
  // The store's own bookkeeping.
  uint32_t handle = 0;  // 0 for roots and child roots
  Kind kind = Kind::Root;
  uint8_t list = 0;
  Node *owner = nullptr;  // of a child root: the node it belongs to
};

constexpr unsigned kSlotRecord = 0, kSlotSystem = 1, kSlotUser = 2;

namespace store {

// Every operation expects the library lock held and stores its status (ZFERR_OK or the
// code named) as the last status, as the operations of the object store do.

void init();       // clears the seven roots
void terminate();  // handles of the nodes still alive are refused from now on (nodes stay)

Node *root(int list);
Node *createNode(int list, Node *parent, uint32_t typeBits);
Node *createNode(int list, Node *parent, uint32_t typeBits, Kind kind);
Node *createInChildRoot(int list, Node *node, Node *childRoot, uint32_t typeBits);
bool makeChildRoot(Node *node);
void destroyNode(Node *node);
Node *firstNode(int list, Node *parent, uint32_t mask);
Node *firstInChildRoot(int list, Node *node, Node *childRoot, uint32_t mask);
Node *nextNode(Node *node, int descend, int wrap, uint32_t mask);

void *allocSlot(Node *node, unsigned index, size_t size);
void *querySlot(Node *node, unsigned index);

bool makeQueue(Node *node);
bool queueEvent(Node *node, uint16_t sourceKind, uint16_t sourceId, uint16_t type, uint16_t reserved, int32_t value1,
                ZFPTRVAL value2, ZFRELEASEPROC release);
bool takeEvent(Node *node, EventNode *out);
bool peekEvent(Node *node, EventNode *out);

DisplayList *makeDisplayList(Node *node);
Element *insertElement(Node *node, DisplayList *list, int mode, uint32_t id, uint32_t typeBits, uint16_t opcode,
                       void *callerPtr, const void *source, size_t size);
bool position(Node *node, DisplayList *list, int mode, uint32_t value);
bool deleteCurrent(Node *node, DisplayList *list);
bool purge(Node *node, DisplayList *list, int mode, uint32_t mask);
Element *currentElement(Node *node, DisplayList *list);
Element *iterateFirst(Node *node, DisplayList *list, uint32_t mask);
Element *iterateNext(Node *node, DisplayList *list, uint32_t mask);

// Owners free what destroyNode leaves: the queue (events dropped without their release
// callbacks), the display list with its owned blocks, the child root (its children keep
// living with a clear parent link).
void freeQueue(Node *node);
void freeDisplayList(Node *node);
void freeChildRoot(Node *node);

// Handles: the live node of that kind, else null with ZFERR_BADHANDLE.
Node *lookup(uint32_t handle, Kind kind);
// The same without a status (handles the library kept in its own records).
Node *find(uint32_t handle, Kind kind);
size_t liveHandles();

}  // namespace store

// ---- The library (library.cpp) ----

struct Library {
  std::atomic<int> initCount{0};
  uint32_t flags = 0;                 // of the first ZFUSERINITIALIZE
  uint32_t windowsChanged = 0;        // under the library lock
  bool controlsRegistered = false;    // the built-in control module (under the lock)
  bool primitivesRegistered = false;  // the drawing primitives (under the lock)
  uint16_t primitivesBase = 0;        // their first opcode
};
Library &lib();

// The lock of a routine on the window-system thread (or of any code that is not an export).
class RoutineLock {
 public:
  RoutineLock() : held_(lockTake()) {}
  ~RoutineLock() { release(); }
  RoutineLock(const RoutineLock &) = delete;
  RoutineLock &operator=(const RoutineLock &) = delete;
  explicit operator bool() const { return held_; }
  void release() {
    if (held_) lockGive();
    held_ = false;
  }

 private:
  bool held_;
};

// ---- The window-system thread (wsthread.cpp) ----

constexpr ULONG ZFM_CALLSYNC = WM_USER + 1000;
constexpr ULONG ZFM_CALLASYNC = WM_USER + 1001;
constexpr ULONG ZFM_CALLFUNCTION = WM_USER + 1002;
constexpr ULONG kSyncWaitMs = 10000;

struct WsState {
  HAB threadHab = 0;
  HMQ threadHmq = 0;
  HAB clientHab = 0;
  HMQ clientHmq = 0;  // 0 when the client's thread had a queue of its own
  bool ownClientQueue = false;
  HWND desktop = 0;
  std::atomic<HWND> object{0};
  std::atomic<TID> tid{0};
  HEV eventsPosted = 0;
  HEV completion = 0;
  HEV functionResult = 0;
  std::atomic<bool> clientRuns{false};
  std::atomic<bool> ready{false};
  LONG screenCx = 0;
  LONG screenCy = 0;
};
WsState &ws();

bool startThread();  // step 1 of ZFUSERINITIALIZE; false (ZFERR_STARTFAILED) undoes itself
void stopThread();
bool onWsThread();

// A routine run on the window-system thread. It owns everything it needs (capture by value):
// a call whose wait runs out returns without it, and it runs later.
using Routine = std::function<uint16_t()>;
// Runs the routine there and waits at most 10,000 ms, with the library lock released; the
// caller holds the lock. The routine's result, or 0 when it did not run in time
// (ZFERR_TIMEOUT) or could not be handed over. On the window-system thread itself the
// routine runs at once.
uint16_t callSync(Routine routine);
// Hands the routine over without waiting.
void callAsync(Routine routine);

// The client procedure of the "ZFWindow" class.
MRESULT EXPENTRY windowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Window-system side of windows (frames.cpp) ----

// The system record of a window (object slot 1).
struct WindowSys {
  HWND frame = 0;
  HWND client = 0;
  HPOINTER pointer = 0;
  uint16_t flags = 0;  // kSys...
  double xscale = 1.0;
  double yscale = 1.0;
  HDC hdc = 0;
  HSWITCH switchEntry = 0;
  // The client area's place in the parent's client area (pixels).
  int32_t x = 0, y = 0, cx = 0, cy = 0;
};
constexpr uint16_t kSysPaintMark = 0x1, kSysSwallow1 = 0x2, kSysSwallow2 = 0x4, kSysLibraryMove = 0x10;

// Change-mask bits handed to changeWindow.
constexpr uint32_t kChangeHide = 0x1, kChangeShow = 0x2, kChangeEnable = 0x4, kChangeDisable = 0x8, kChangeFocus = 0x10,
                   kChangeClear = 0x40000, kChangeRepaint = 0x80000, kChangeWake = 0x800000,
                   kChangeGeometry = 0x1000000, kChangeBackground = 0x2000000, kChangePointer = 0x4000000,
                   kChangeMaskC = 0x8000000, kChangeMaskB = 0x10000000, kChangeMaskA = 0x20000000,
                   kChangeTitle = 0x40000000, kChangeRect = 0x80000000;

// Private messages of the client windows.
constexpr ULONG ZFM_CLEAR = WM_USER + 0, ZFM_DRAWPENDING = WM_USER + 1, ZFM_CAPTURE = WM_USER + 2,
                ZFM_RELEASE = WM_USER + 3, ZFM_SETPOINTERPOS = WM_USER + 4;

// Each runs the window work on the window-system thread (lock held on entry and exit,
// released meanwhile) and returns that side's status. createWindowSide makes the frame: 0
// when it cannot be made (nothing of it is left).
uint16_t createWindowSide(uint32_t handle);
uint16_t destroyWindowSide(uint32_t handle);
uint16_t changeWindow(uint32_t handle, uint32_t mask);
// Posts a pointer request to the window's client: 1 capture, 2 release, 3 move the pointer
// to (x, y) of the window's portable units.
constexpr int kPointerCapture = 1, kPointerRelease = 2, kPointerMove = 3;
bool pointerRequest(Node *window, int kind, int32_t x, int32_t y);
// The pointer of a window record's shape (0 none, 2 wait, anything else the arrow).
HPOINTER pointerOfShape(uint16_t shape);
// The frame's place for the record's sides in its parent (window-system thread, lock held):
// the client rectangle, the window's scales, and the frame rectangle around it.
struct FramePlace {
  RECTL client{};
  RECTL frame{};
};
FramePlace placeWindow(Node *window);
// Moves and sizes the frame to its place, with the library-move flag set meanwhile.
void moveFrame(Node *window, ULONG extraFlags = 0, HWND insertBehind = 0);
// What the system queries hand out (window-system records, lock held).
struct WindowInfo {
  HWND frame = 0, client = 0, menu = 0;
  double xscale = 1.0, yscale = 1.0;
};
WindowInfo windowInfo(Node *window);
// The frame menu window of the first top-level window whose record names the menu; false
// when no top-level window does.
bool menuWindowOf(uint32_t menu, HWND &out);

// ---- Window procedure and loop back end (winproc.cpp) ----

// Queues an event for the window and wakes a waiting loop (lock held). False when it could
// not be queued (no memory: the event is lost).
bool produceEvent(Node *window, uint16_t sourceKind, uint16_t sourceId, uint16_t type, int32_t value1, ZFPTRVAL value2,
                  ZFRELEASEPROC release = nullptr);
// Posts the events-posted semaphore.
void wakeLoop();
// Resets it (lock held, before the loop looks at the queues).
void resetWake();
// Turns the window's paint mark into a ZFEV_PAINT event (lock held); true when it did.
bool convertPaintMark(Node *window);
// The colour a window's background fills with.
LONG backgroundOf(const ZfWindowRecord &rec);
// Converts the paint mark of the first marked window (lock held); true when one was.
bool convertFirstPaintMark();
// Waits until the events-posted semaphore is posted (without the lock).
void waitForEvents();

// ---- Geometry (geometry.cpp) ----

enum class Axis { X, Y };

// What a conversion needs of the window whose client area the values lie in.
struct Area {
  double xscale = 1.0;
  double yscale = 1.0;
  int32_t cx = 0;
  int32_t cy = 0;
  HWND dialogWindow = 0;  // the window whose dialog units count
};
// The client area of a window (lock held), or the desktop for null.
Area areaOf(const Node *window);

// Sides in pixels of the parent's client area.
struct Sides {
  int32_t left = 0, bottom = 0, right = 0, top = 0;
};

int32_t sideToPixels(const Area &parent, uint16_t kind, int32_t value, Axis axis, bool farSide);
bool convertValue(const Area &area, Axis axis, bool nearFlag, uint16_t from, uint16_t to, int32_t value, int32_t &out);
bool convertGeometry(const Area &area, const ZFR_GEOMETRY &in, ZFR_GEOMETRY &out);
// The four sides of a window or control record (kinds and values, in the order left,
// right, top, bottom).
struct SideSet {
  uint16_t kind[4] = {0, 0, 0, 0};
  int32_t value[4] = {0, 0, 0, 0};
};
template <typename R>
SideSet sidesOf(const R &rec) {
  return {{rec.unitLeft, rec.unitRight, rec.unitTop, rec.unitBottom}, {rec.left, rec.right, rec.top, rec.bottom}};
}
template <typename R>
void putSides(R &rec, const SideSet &s) {
  rec.unitLeft = s.kind[0];
  rec.unitRight = s.kind[1];
  rec.unitTop = s.kind[2];
  rec.unitBottom = s.kind[3];
  rec.left = s.value[0];
  rec.right = s.value[1];
  rec.top = s.value[2];
  rec.bottom = s.value[3];
}

// The rectangle of a window's client area or a control from its sides.
Sides placeSides(const Area &parent, const SideSet &sides);
template <typename R>
Sides placeSides(const Area &parent, const R &rec) {
  return placeSides(parent, sidesOf(rec));
}
// Pixels per portable unit of a client area of that size and the record's rectangle.
void scalesOf(const ZfWindowRecord &rec, int32_t cx, int32_t cy, double &xscale, double &yscale);
// Stores pixel sides back into the sides, each in its own kind (false: a kind that cannot
// be converted; that side keeps its value).
bool storeSides(const Area &parent, SideSet &sides, Sides s);
template <typename R>
bool storeSides(const Area &parent, R &rec, Sides s) {
  SideSet set = sidesOf(rec);
  const bool ok = storeSides(parent, set, s);
  putSides(rec, set);
  return ok;
}
// The sides as a geometry record and back (keepUnchanged: a side of ZFUNIT_UNCHANGED
// keeps its kind and value).
void sidesToGeometry(const SideSet &sides, ZFR_GEOMETRY &g);
void geometryToSides(const ZFR_GEOMETRY &g, SideSet &sides, bool keepUnchanged);
template <typename R>
void sidesToGeometry(const R &rec, ZFR_GEOMETRY &g) {
  sidesToGeometry(sidesOf(rec), g);
}
template <typename R>
void geometryToSides(const ZFR_GEOMETRY &g, R &rec, bool keepUnchanged) {
  SideSet set = sidesOf(rec);
  geometryToSides(g, set, keepUnchanged);
  putSides(rec, set);
}
// Whether any of the sides has this kind.
bool anySide(const SideSet &sides, uint16_t kind);

// ---- Windows (windows.cpp) ----

ZfWindowRecord *windowRecord(Node *window);
WindowSys *windowSys(Node *window);
// The live parent window named by the record, or null for the desktop.
Node *parentWindow(const ZfWindowRecord &rec);
// Calls a window's handler directly (ZFEV_CREATE, ZFEV_DESTROY), without the lock.
void sendDirect(ZFEVENTPROC handler, ZFHWND window, uint16_t type, void *userData);
// Calls an event's release callback (without the lock).
void releaseEvent(ZFHWND window, const EventNode &ev);

// ---- Menus, icons and accelerators (menus.cpp) ----

// The system record of a menu (slot 1): its menu window, 0 until a window shows it.
struct MenuSys {
  HWND window = 0;
};
// The system record of a menu item (slot 1): its submenu window.
struct MenuItemSys {
  HWND submenu = 0;
};
// Builds the menu bar of a frame from the menu's items (window-system thread, lock held).
HWND buildMenuBar(Node *menu, HWND frame);

// ---- Resources (resources.cpp) ----

namespace res {

struct MenuItem {
  bool separator = false;
  uint16_t id = 0;
  std::string text;
  char mnemonic = 0;
  bool hasSubmenu = false;
  uint16_t subCount = 0;
  std::vector<MenuItem> items;
};
struct Menu {
  uint16_t version = 0;
  uint16_t word4 = 0;
  uint16_t count = 0;
  std::vector<MenuItem> items;
};
struct DialogItem {
  uint16_t classNumber = 0;  // 0 when the class is named
  std::string className;
  bool hasText = false;
  std::string text;
  uint16_t styleLow = 0, styleHigh = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  std::vector<DialogItem> children;
};
struct Dialog {
  uint16_t word2 = 0, word4 = 0;
  uint16_t focus = 0;  // the word at offset 8
  DialogItem root;
};

// The bytes of resource (type, id): the program's own first when file is null, then the
// file (or "<application name>.res") along NLSPATH. False when none (a file that no entry
// opens is reported on the standard error stream).
bool find(const char *file, uint16_t type, uint16_t id, std::vector<uint8_t> &out);
// Template parsers: false for data outside the formats (nothing read outside the bytes).
bool parseMenu(const std::vector<uint8_t> &bytes, Menu &out);
bool parseDialog(const std::vector<uint8_t> &bytes, Dialog &out);
// The character after the first "~", or 0.
char mnemonicOf(const std::string &text);

}  // namespace res

// ---- Module dispatch (dispatch.cpp) ----

// Registered modules of list 1 (control modules) and list 6 (graphics extensions): each
// node's record starts with its callback and its id range {first, last}.
namespace modules {

// The first id a new module of the list gets (1, or one past the newest module's last).
uint32_t nextFirst(int list);
// The range of a new module of count ids; false when it would pass 65535.
bool nextRange(int list, uint16_t count, uint16_t &first, uint16_t &last);
// The library's copy of a registration's initial contents (null for none); ok goes false
// when memory runs out.
void *copyTemplate(const void *initial, size_t size, bool &ok);
// The node of a new module (lock held): its record and its module data block (the initial
// contents, else zeros). Null (ZFERR_NOMEMORY) when memory runs out.
Node *create(int list, Kind kind, const void *record, size_t recordSize, uint16_t dataSize, const void *initial);
// The module whose range holds id (the oldest such), or null.
Node *owner(int list, uint16_t id);
// The module registered with this callback (the oldest such), or null.
Node *byCallback(int list, const void *callback);
// Keyed data of a module (one element per window or GC, the element's id its handle).
void *keyed(Node *module, uint32_t key);
bool addKeyed(Node *module, uint32_t key, size_t size, const void *initial);
void dropKeyed(Node *module, uint32_t key);

}  // namespace modules

ZfControlRecord *controlRecord(Node *control);
ZfCtlModuleRecord *moduleRecord(Node *module);
// The control of the window with that id (the oldest), or null.
Node *controlById(Node *window, uint16_t id);
// The window's control named by handle, or by id when the handle is 0 (status
// ZFERR_BADHANDLE or ZFERR_NOMATCH when there is none).
Node *findControl(ZFHWND window, ZFHCTL control, uint16_t id);
// A control's place in its parent's client area as a window-position record.
ZFCTLSYSDATA controlPlace(Node *control);
// Calls the module of the control's class (lock held); nothing when no module owns it.
// systemData goes into the info's systemData (the place record when null).
void callControl(Node *control, uint16_t message, void *systemData = nullptr);
// Tells every control module about a window (ZFCTL_WINDOWCREATED, ZFCTL_WINDOWDESTROYED,
// ZFCTL_MOVEBEGIN, ZFCTL_MOVEEND; lock held).
void notifyModules(Node *window, uint16_t message);
// Per-window data of every module that keeps it, for a new window; dropped again.
bool addWindowData(Node *window);
void dropWindowData(uint32_t window);
// Re-places every control of the window (its resize, window-system thread, lock held).
void moveControls(Node *window);
// Destroys the window's controls with their nodes (the window is going).
void discardControls(Node *window);

// ---- Graphics contexts (gc.cpp) and their window-system side (gcside.cpp) ----

constexpr uint16_t kGcSuspended = 0x1, kGcPainting = 0x2;
// Type bit 0 of a kept drawing operation: not drawn yet.
constexpr uint32_t kElemUndrawn = 0x1;
// Change masks of changeGc.
constexpr uint32_t kGcChangeDraw = 0x8000000, kGcChangeRect = 0x80000000;

// The system record of a GC (object slot 1).
struct GcSys {
  HDC hdc = 0;
  HPS hps = 0;
  double xscale = 1.0, yscale = 1.0;  // pels per portable unit
  MATRIXLF view{};
  POINTL saved{};                 // the current position right after creation
  int32_t width = 0, height = 0;  // the drawing surface in pels
  bool ownDc = false;             // a window device context of its own (the window's was taken)
  bool drawPosted = false;        // a ZFM_DRAWPENDING is on its way to the window
  bool outputFailed = false;      // the PostScript file failed, or the metafile was not saved
};

ZfGcRecord *gcRecord(Node *gc);
GcSys *gcSys(Node *gc);
ZfExtRecord *extRecord(Node *extension);
// The GC of the window when it keeps a display list (lock held), else null.
Node *drawingGcOf(Node *window);

// Every drawing operation (lock held): kept, written to PostScript or executed; 1, or 0 when
// it could not be kept.
uint16_t graphicsOperation(Node *gc, uint32_t id, uint16_t opcode, ZFPTRVAL args, uint16_t size);

// Each runs its part on the window-system thread (lock held on entry and exit). Create:
// the device context and presentation space, then ZFEXT_GCCREATED on the calling thread.
// Destroy: ZFEXT_GCDESTROYED, then both closed; a metafile saved (saveFailed when not).
uint16_t createGcSide(uint32_t gc);
uint16_t destroyGcSide(uint32_t gc, bool &saveFailed);
// kGcChangeDraw posts ZFM_DRAWPENDING to the window (once until it is handled);
// kGcChangeRect recomputes the view and invalidates the window.
uint16_t changeGc(uint32_t gc, uint32_t mask);
// The window procedure's part (window-system thread, lock held): the operations of the GC
// (ZFM_DRAWPENDING names it) not drawn yet, a repaint of the whole list of the window's GC,
// and new views of the window's GCs after a resize.
void drawPending(Node *window, uint32_t gc);
void repaintDrawing(Node *window, const RECTL &area);
void resizeDrawing(Node *window);

// ---- Graphics-extension dispatch (dispatch.cpp) ----

// The info record and window-system data of a call for the GC (area: the part repainted,
// null outside a repaint).
void fillGcInfo(Node *gc, ZFR_GCINFO &info);
ZFGCSYSDATA gcSysData(Node *gc, const RECTL *area);
// Messages 1 to 6 to every extension that keeps data for the GC, in registration order.
void notifyExtensions(Node *gc, uint16_t message, const RECTL *area = nullptr);
// One operation to the extension owning its opcode (nothing when none does).
void callExtension(Node *gc, uint32_t id, uint16_t opcode, ZFPTRVAL args, uint16_t message,
                   const RECTL *area = nullptr);
// Per-GC data of every extension that keeps it, for a new GC; dropped again.
bool addGcData(Node *gc);
void dropGcData(uint32_t gc);

// ---- Drawing primitives (primitives.cpp), colour tables (colours.cpp), PostScript
// (postscript.cpp); all under the lock ----

// An argument block of the primitives.
template <typename B>
B &blockOf(ZFPTRVAL args) {
  return *reinterpret_cast<B *>(args);
}
enum class PolyKind { Line, Marker, Gon };
// The points of a polyline, polymarker or polygon code, by reference or copied inline.
struct PolyArgs {
  PolyKind kind = PolyKind::Line;
  bool copied = false;
  int32_t start = 0;
  int32_t count = 0;
  const ZFXY *points = nullptr;
};
// False for the other codes and a missing block.
bool polyArgs(uint16_t k, ZFPTRVAL args, PolyArgs &out);

uint32_t EXPENTRY primitivesExtension(uint16_t message, uint16_t flags, ZFR_GCINFO *info, ZFGCSYSDATA *sys);
// Forgets the font table (ZFUSERPRMTERMINATE).
void resetFonts();

namespace colours {

// A component of ZFR_RGB to 8 bits and back.
uint32_t to8(uint32_t v);
uint32_t to16(uint32_t v);
// The colour-table operations of ZFOP_MAPRGBTOCOLOR .. ZFOP_QUERYCOLORTABLE (code k) on
// their block; install (ZFOP_INSTALLCOLORTABLE) makes the table the presentation space's
// colours when hps is not 0.
void operate(uint16_t k, void *block, HPS hps);
// The RGB (16-bit components) of a colour of a table (table 0 or one not found: the
// screen's); a colour outside the table counts as entry 0.
void colourToRgb(uint32_t table, int32_t colour, uint32_t &red, uint32_t &green, uint32_t &blue);
// Every client table goes; the screen's stays.
void reset();

}  // namespace colours

namespace ps {

// Opens the process's PostScript file: 0 opened, 5 one is open already, 3 no name or the
// file cannot be made, 1 neither page flag, 2 a page size or extent not above 0, 4 the
// header could not be written.
int open(const char *fileName, uint16_t flags, double pageWidth, double pageHeight, int32_t x2, int32_t y2);
// Writes primitive code k; false when the file's writing has failed.
bool write(const char *fileName, uint16_t k, ZFPTRVAL args, uint16_t size);
// Writes the trailer and closes the file: false when the file failed (writing or closing).
bool close(const char *fileName, uint16_t flags);
// Closes an open file at the end of the library.
void closeLeftOver();

}  // namespace ps

// ---- The built-in controls (builtin.cpp) ----

uint32_t EXPENTRY builtinModule(uint16_t message, uint16_t flags, ZFR_CTLINFO *info, ZFCTLSYSDATA *sys);

}  // namespace zf
