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
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "tarvex/tx.h"
#include "tarvex/vw.h"
#include "zenfa.h"
#include "zfrecords.h"

namespace zf {

// ---- Registry and status (registry.cpp) ----

PID selfPid();
// The library's own copy of a text (malloc), null when memory runs out.
char *copyText(const char *text);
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
bool lockTake();     // without time-out; false when there is no lock
void lockGive();
ULONG lockHeld();    // requests the calling thread holds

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

enum class Kind : uint8_t {
  Root,       // one of the seven list roots
  ChildRoot,  // a node's second list of children
  Window,     // windows and dialogs (list 0)
  Control,    // in a window's child root (list 0)
  CtlModule,  // list 1
  Menu,       // list 2
  MenuItem,   // in a menu's child root or below an item (list 2)
  Icon,       // list 3
  Accel,      // list 4
  Gc,         // list 5
  Extension,  // list 6
};

constexpr int kLists = 7;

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
bool queueEvent(Node *node, uint16_t sourceKind, uint16_t sourceId, uint16_t type, uint16_t reserved,
                int32_t value1, ZFPTRVAL value2, ZFRELEASEPROC release);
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
  uint32_t flags = 0;      // of the first ZFUSERINITIALIZE
  uint32_t windowsChanged = 0;  // under the library lock
};
Library &lib();

// ---- The window-system thread (wsthread.cpp) ----

constexpr ULONG ZFM_CALLSYNC = WM_USER + 1000;
constexpr ULONG ZFM_CALLASYNC = WM_USER + 1001;
constexpr ULONG ZFM_CALLFUNCTION = WM_USER + 1002;
constexpr ULONG kSyncWaitMs = 10000;

struct WsState {
  HAB threadHab = 0;
  HMQ threadHmq = 0;
  HAB clientHab = 0;
  HMQ clientHmq = 0;       // 0 when the client's thread had a queue of its own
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

bool startThread();   // step 1 of ZFUSERINITIALIZE; false (ZFERR_STARTFAILED) undoes itself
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

// ---- Window-system side of windows (wsback.cpp) ----

// The system record of a window (object slot 1).
struct WindowSys {
  HWND frame = 0;
  HWND client = 0;
  HPOINTER pointer = 0;
  uint16_t flags = 0;
  double xscale = 1.0;
  double yscale = 1.0;
  HDC hdc = 0;
  HSWITCH switchEntry = 0;
  // The client area's place in the parent's client area (pixels).
  int32_t x = 0, y = 0, cx = 0, cy = 0;
};

// Change-mask bits handed to changeWindow.
constexpr uint32_t kChangeHide = 0x1, kChangeShow = 0x2, kChangeEnable = 0x4, kChangeDisable = 0x8,
                   kChangeClear = 0x40000, kChangeRepaint = 0x80000, kChangeGeometry = 0x1000000,
                   kChangeBackground = 0x2000000, kChangePointer = 0x4000000, kChangeMaskC = 0x8000000,
                   kChangeMaskB = 0x10000000, kChangeMaskA = 0x20000000, kChangeTitle = 0x40000000,
                   kChangeRect = 0x80000000;

// Each runs the window work on the window-system thread (lock held on entry and exit,
// released meanwhile) and returns that side's status.
uint16_t createWindowSide(uint32_t handle);
uint16_t destroyWindowSide(uint32_t handle);
uint16_t changeWindow(uint32_t handle, uint32_t mask);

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
bool convertValue(const Area &area, Axis axis, bool nearFlag, uint16_t from, uint16_t to, int32_t value,
                  int32_t &out);
bool convertGeometry(const Area &area, const ZFR_GEOMETRY &in, ZFR_GEOMETRY &out);
// The client rectangle of a window from its record's sides.
Sides placeSides(const Area &parent, const ZfWindowRecord &rec);
// Pixels per portable unit of a client area of that size and the record's rectangle.
void scalesOf(const ZfWindowRecord &rec, int32_t cx, int32_t cy, double &xscale, double &yscale);
// Stores pixel sides back into the record's sides, each in its own kind (false: a kind
// that cannot be converted; that side keeps its value).
bool storeSides(const Area &parent, ZfWindowRecord &rec, Sides s);
// The record's sides as a geometry record and back.
void sidesToGeometry(const ZfWindowRecord &rec, ZFR_GEOMETRY &g);
void geometryToSides(const ZFR_GEOMETRY &g, ZfWindowRecord &rec, bool keepUnchanged);

// ---- Windows (windows.cpp) ----

ZfWindowRecord *windowRecord(Node *window);
WindowSys *windowSys(Node *window);
// The live parent window named by the record, or null for the desktop.
Node *parentWindow(const ZfWindowRecord &rec);

}  // namespace zf
