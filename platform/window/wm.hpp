// Private state of the window manager, shared by the files of platform/window.
//
// The window-manager lock (State::mu) guards everything here but what a queue's own lock
// guards. It is never held while calling into the system's code (window procedures,
// hooks): those calls release it first and look the window up again afterwards, since it
// may be gone by then. It may be held while calling the display (tvxdisplay.hpp),
// never while waiting for another process (port calls that wait for a reply are made
// without it; notifications go out through the port's outbox).
//
// Each queue has its own lock (Queue::mu), so posting to a thread and taking its messages
// do not take the window-manager lock:
// - Queue::mu guards the queue's posted messages (posted, postedBlocks, nextSerial),
//   changes, sleepers and its waiting flag: every access holds it, but one: the queue's
//   own thread reads changes (an atomic) without it while it watches the queue before
//   sleeping. It also guards sent and alive for writing: they are written holding both
//   locks, and read holding either. Posts and takes try it for a moment before sleeping
//   on it.
// - Order: the window-manager lock, then a queue's lock; never the other way round, and
//   never two queue locks at once. Nothing else is called with a queue lock held.
// - Queue::cv is waited on with the queue's lock by the thread taking its messages, and
//   with the window-manager lock by the same thread while it waits for the reply to a send
//   (one waiter at a time). wakeQueue takes the queue's lock to notify, so a wait that
//   follows a look at the queue under its lock cannot miss the change. Before a thread in
//   VwGetMsg or VwWaitMsg sleeps, it holds neither lock and watches changes for up to 20
//   microseconds of real time (not the layer's clock; not counted as activity): when it
//   moves the thread looks again, and once a watch ends with no change it sleeps as above,
//   checking changes again under the queue's lock. Posts notify cv only while sleepers
//   is non-zero.
// - Fast paths keep, per thread, the last window posted to and the last window dispatched
//   to (queue, window procedure) and use them while State::treeGen is unchanged: it is
//   bumped, under the window-manager lock, when a window dies, a window procedure changes
//   or the state is reset. A post made that way checks treeGen again under the queue's
//   lock, so a window that dies meanwhile has its messages removed after the post.
// - A whole look of a queue's thread at its queue (under both locks, no filter) that finds
//   nothing to take is remembered with the queue's changes and nextSerial at the look and
//   the next timer's due time. Posts bump both counts; everything else that gives the
//   thread work (a send, a window of the queue to paint, a timer set, the queue's end)
//   happens under the window-manager lock and bumps changes alone (wakeQueue), as a
//   sleeping thread needs anyway. So while changes has moved by no more than nextSerial
//   since, and no timer is due, the thread's look at the posted messages under the queue's
//   lock alone stands for the whole look: with none to take it watches changes again. It
//   sleeps only after a whole look.
// - activitySerial, idleWaiters and pointerSeen are atomics, read and written without a
//   lock. Activity is counted only while a thread waits for idle (waitIdle registers in
//   idleWaiters before it looks).
//
// What is screen-wide lives in the screen table (tvxscreen.hpp): the z-order of every
// process's top-level windows, the active and focus windows, the capture, the desktop
// update lock and the pointer. The fields here are this process's view: focus and active are set only
// while this process holds the focus, capture only while one of its windows has it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvex/vw.h"
#include "tvxsurface.hpp"
#include "tvxtestlog.hpp"
#include "tvxwindow.hpp"

namespace tvx::wm {

struct Queue;

struct ClassRec {
  std::string name;
  PFNWP proc = nullptr;
  ULONG style = 0;
  ULONG cbData = 0;
};

struct Window {
  HWND hwnd = 0;
  std::shared_ptr<ClassRec> cls;
  PFNWP proc = nullptr;
  HWND parent = 0, owner = 0;
  std::vector<HWND> children;  // z-order, front = top
  ULONG style = 0;
  ULONG id = 0;
  std::string text;
  int32_t x = 0, y = 0, cx = 0, cy = 0;  // relative to the parent
  std::vector<uint64_t> words;           // one slot per 4-byte window word
  ULONG cbData = 0;
  std::shared_ptr<Queue> queue;  // of the creating thread; null for desktop/object
  bool desktop = false, object = false;
  bool alive = true;
  bool destroying = false;
  Region update;                     // window coordinates
  uint64_t updateSerial = 0;         // bumped by every change of the update region
  std::shared_ptr<Surface> surface;  // top-level windows (children of the desktop)
  Rect restore;                      // position before minimise/maximise
  bool hasRestore = false;
  bool updateOff = false;  // VwEnableWindowUpdate(FALSE): still on screen, not painted
};
using WindowPtr = std::shared_ptr<Window>;

struct SentMsg {
  HWND hwnd = 0;
  ULONG msg = 0;
  MPARAM mp1 = nullptr, mp2 = nullptr;
  MRESULT result = nullptr;
  bool done = false;
  std::condition_variable *replyCv = nullptr;  // the sender's queue or own cv
  std::condition_variable ownCv;
};

struct Posted {
  QMSG q{};
  bool input = false;     // keyboard or mouse: input hooks see it first
  bool filtered = false;  // hooks and accelerator translation already ran
  uint64_t serial = 0;
};

// Spare storage for a queue's posted messages: blocks the list gives back are kept for its
// next ones (under the queue's lock, like the list), so a stream between two threads does
// not have one thread free what the other allocates, each block afresh.
struct BlockCache {
  static constexpr size_t kMax = 64;
  std::vector<void *> spare;
  BlockCache() { spare.reserve(kMax); }
  BlockCache(const BlockCache &) = delete;
  BlockCache &operator=(const BlockCache &) = delete;
  ~BlockCache() {
    for (void *p : spare) ::operator delete(p);
  }
};

template <class T>
struct CachedAlloc {
  using value_type = T;
  // The size of the list's blocks (the standard library's deque keeps 512 bytes' worth of
  // elements per block); other allocations are not kept.
  static constexpr size_t kBlock = sizeof(Posted) < 512 ? 512 / sizeof(Posted) * sizeof(Posted) : sizeof(Posted);
  BlockCache *cache;
  explicit CachedAlloc(BlockCache *c) noexcept : cache(c) {}
  template <class U>
  CachedAlloc(const CachedAlloc<U> &o) noexcept : cache(o.cache) {}
  T *allocate(size_t n) {
    if (n * sizeof(T) == kBlock && !cache->spare.empty()) {
      void *p = cache->spare.back();
      cache->spare.pop_back();
      return static_cast<T *>(p);
    }
    return static_cast<T *>(::operator new(n * sizeof(T)));
  }
  void deallocate(T *p, size_t n) noexcept {
    if (n * sizeof(T) == kBlock && cache->spare.size() < BlockCache::kMax)
      cache->spare.push_back(p);  // within the reserved size: no allocation
    else
      ::operator delete(p);
  }
  template <class U>
  bool operator==(const CachedAlloc<U> &o) const noexcept {
    return cache == o.cache;
  }
};

struct Timer {
  HWND hwnd = 0;
  ULONG id = 0;
  ULONG period = 0;
  int64_t due = 0;  // layer clock, micros
};

struct InputHook {
  PFNINPUTHOOK fn = nullptr;
  PFN pfn = nullptr;
  HMODULE hmod = 0;
  std::string lib, sym;  // system-wide: where other processes find it
};

struct Queue {
  HMQ hmq = 0;
  HAB hab = 0;
  long threadKey = 0;  // host thread id
  TID tid = 0;
  size_t cap = 4096;
  std::mutex mu;            // the queue's lock (rules above)
  BlockCache postedBlocks;  // before posted: it outlives the list
  std::deque<Posted, CachedAlloc<Posted>> posted{CachedAlloc<Posted>(&postedBlocks)};
  uint64_t nextSerial = 1;  // of posted messages
  // Bumped by every post, send and wakeQueue (waits look at it); written under mu, read
  // without it by a thread spinning before it sleeps.
  std::atomic<uint64_t> changes{0};
  int sleepers = 0;  // the thread waits on cv for messages (posts notify only then)
  std::deque<std::shared_ptr<SentMsg>> sent;
  std::vector<Timer> timers;
  std::vector<InputHook> hooks;  // queue hooks, newest last
  std::condition_variable cv;
  bool alive = true;
  bool waiting = false;  // blocked in a message wait (idle detection)
  bool cancelShutdown = false;
  int inSend = 0;      // handling a message sent from another thread
  int busyFilter = 0;  // hooks running on one of its messages
};
using QueuePtr = std::shared_ptr<Queue>;

struct ThreadRec {
  HAB hab = 0;
  int nest = 0;  // VwInitialize calls not yet matched by a VwTerminate
  QueuePtr queue;
  ULONG lastError = 0;
};

struct Clip {
  bool open = false;
  long openBy = 0;  // thread key
  HWND owner = 0;
  std::map<ULONG, std::pair<ULONG, ULONG>> data;  // fmt -> (data, fmtinfo)
};

struct SwitchEntry {
  SWCNTRL ctl{};
};

struct PointerRec {
  PointerImage image;
  bool system = false;
};

struct BoxAnswer {
  ULONG answer = 0;
};

struct State {
  std::mutex mu;
  std::condition_variable activity;         // any queue changed (idle waiters)
  std::atomic<uint64_t> activitySerial{0};  // moves only while someone waits for idle
  std::atomic<int> idleWaiters{0};
  std::atomic<uint64_t> treeGen{0};  // windows died, procedures changed (fast paths)
  uint32_t slot = 0;                 // process slot (high byte of window handles)
  uint32_t nextWindow = 16;
  std::unordered_map<HWND, WindowPtr> windows;
  std::map<std::string, std::shared_ptr<ClassRec>> classes;  // by name
  std::unordered_map<long, ThreadRec> threads;               // by thread key
  std::unordered_map<HMQ, QueuePtr> queues;
  HAB nextHab = 1;
  HMQ nextHmq = 1;
  uint64_t nextSerial = 1;
  HWND desktop = 0, object = 0;
  // Focus and activation (this process's part; the screen's is in the screen table).
  HWND focus = 0, active = 0, capture = 0;
  // Input state. The pointer position as this process last saw it (the screen table has the
  // screen's).
  POINTL pointer{0, 0};
  std::atomic<uint64_t> pointerSeen{0};  // pointer, for posts made without the lock
  uint16_t keyState[256] = {};
  struct ButtonState {
    HWND downHwnd = 0;
    POINTL downPos{0, 0};
    int64_t downTime = 0;
    bool down = false;
    bool wasDbl = false;
    HWND lastDownHwnd = 0;
    POINTL lastDownPos{0, 0};
    int64_t lastDownTime = -1;
  } buttons[3];
  // System-wide input hooks installed by this process, newest last.
  std::vector<InputHook> systemHooks;
  // Enumerations.
  std::unordered_map<HENUM, std::pair<std::vector<HWND>, size_t>> enums;
  HENUM nextEnum = 1;
  // System values.
  // Switch list.
  std::map<HSWITCH, SwitchEntry> switches;
  HSWITCH nextSwitch = 1;
  // Pointers.
  std::unordered_map<HPOINTER, PointerRec> pointers;
  HPOINTER nextPointer = 0x100;
  HPOINTER sysPointers[32] = {};
  // Local handles made for shapes other processes set (by the driver's shape serial).
  std::map<uint64_t, HPOINTER> pointerCopies;
  // Clipboard.
  Clip clip;
  std::unordered_map<ULONG, std::string> clipTexts;
  ULONG nextClipText = 1;
  std::condition_variable clipCv;
  // Message boxes and alarms.
  std::deque<ULONG> boxAnswers;
  bool boxWait = false;
  bool boxPending = false;
  ULONG boxPendingAnswer = 0;
  bool boxAnswered = false;
  QueuePtr boxQueue;  // of the thread whose box waits
  HWND boxHwnd = 0;   // the box drawn on the screen while it waits
  TestLog log;
  // Drag and drop strings.
  std::unordered_map<HSTR, std::string> strs;
  HSTR nextStr = 1;
};

// The window manager's state (never destroyed: threads may still call in at exit).
State &wmState();

// ---- Helpers (callers hold wmState().mu unless noted) ----

long threadKey();         // no lock needed
ThreadRec *thisThread();  // nullptr when the thread never initialised
QueuePtr thisQueue();
WindowPtr findWindow(HWND hwnd);  // pseudo handles resolved; nullptr if not ours/alive
// The opening of most calls on a window: findWindow, refusing the desktop or object window
// where the call does not apply to them (kNotDesktop, kNotObject); when there is no such
// window the calling thread's error is VWERR_INVALID_HWND and the result nullptr.
enum WindowRefusal : unsigned { kAnyWindow = 0, kNotDesktop = 1, kNotObject = 2 };
WindowPtr windowOrError(HWND hwnd, unsigned refuse = kAnyWindow);
// A queue by handle (HMQ_CURRENT: the calling thread's); when there is none the calling
// thread's error is VWERR_INVALID_HMQ and the result nullptr.
QueuePtr queueOrError(HMQ hmq);
HWND resolve(HWND hwnd);     // pseudo handles resolved (desktop, object)
bool isForeign(HWND hwnd);   // names a window of another process
uint32_t slotOf(HWND hwnd);  // the process slot a handle belongs to
void setError(ULONG code);
LONG sysValueLocked(LONG sv);                 // a system value (sysvalues.cpp)
void touchActivity();                         // wake idle waiters (no lock needed)
void wakeQueue(const QueuePtr &q);            // takes the queue's lock: never call holding it
void windowsChanged();                        // bumps treeGen (lock held)
void pointerMoved();                          // publishes wmState().pointer to pointerSeen (lock held)
POINTL pointerNow();                          // no lock needed
bool isTopLevel(const Window &w);             // child of the desktop
HWND topLevelOf(HWND hwnd);                   // the ancestor that is a child of the desktop
bool withinOrSame(HWND hwnd, HWND ancestor);  // hwnd is ancestor or lies inside it
bool isShowing(const Window &w);              // it and all ancestors visible
Rect windowRectInParent(const Window &w);
// The topmost visible child of a window under a point of it (nullptr: none); the point
// becomes the child's (lock held).
WindowPtr visibleChildAt(const Window &parent, int32_t &x, int32_t &y);
bool screenOrigin(const Window &w, int32_t &x, int32_t &y);  // lower-left in screen coordinates
bool originInTop(const Window &w, int32_t &x, int32_t &y, WindowPtr &top);
int depthOf(const Window &w);
void postLocked(const QueuePtr &q, const QMSG &qm, bool input);
void ensureDesktop();          // makes the desktop and object windows
uint32_t colorOf(LONG index);  // colour index to RGB (unknown: black)

// Window procedure calls (callers do NOT hold the lock).
MRESULT callProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Send with the lock held on entry and exit (released meanwhile).
MRESULT sendLocked(std::unique_lock<std::mutex> &lk, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Painting (paint.cpp; lock held).
void invalidateLocked(const WindowPtr &w, const Region &rgn, bool includeChildren);
void invalidateParentArea(const Window &w, const Rect &rectInParent);
WindowPtr windowToPaint(const QueuePtr &q, HWND filter);
bool drawTargetLocked(const Window &w, DrawTarget &out, const Region *limit);

// VwSetWindowPos (windows.cpp; lock held on entry and exit, released while the window's
// procedures run).
BOOL setWindowPos(std::unique_lock<std::mutex> &lk, HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);

// Top-level windows on the screen (windows.cpp; lock held). publishTop tells the display
// where the window is and whether it shows; restackTop moves it in the screen's z-order
// (behind: HWND_TOP, HWND_BOTTOM or any process's window) and the desktop's list of this
// process's windows with it.
void publishTop(const Window &w);
void restackTop(Window &w, HWND behind);
void bringToTop(Window &w);
// Another process's window as the screen or its process knows it (lock NOT held).
struct ForeignWindow {
  PID pid = 0;
  Rect rect;  // screen coordinates
  bool visible = false;
  bool topLevel = false;
};
bool foreignWindow(HWND hwnd, ForeignWindow &out);

// Focus (input.cpp; lock held on entry and exit). A disabled window is refused unless
// evenDisabled (restoreFocus).
bool setFocusLocked(std::unique_lock<std::mutex> &lk, HWND hwnd, bool evenDisabled = false);
void windowGoing(std::unique_lock<std::mutex> &lk, HWND hwnd);  // focus/capture leave a dying window
// Another process took the focus: this process's windows give it up.
void focusTakenLocked(std::unique_lock<std::mutex> &lk);
void focusTaken();  // lock NOT held
// VwSetActiveWindow: the window (the desktop: none) takes the focus unless it is already
// active with the focus inside; false for a bad handle.
bool activateLocked(std::unique_lock<std::mutex> &lk, HWND hwnd);
// Input hooks of a thread taking an input message (input.cpp; lock NOT held).
bool runInputHooks(HAB hab, const QueuePtr &q, QMSG &qm, ULONG fs);
AccelTranslator accelTranslator();

// Timers (queue.cpp).
bool dueTimer(const QueuePtr &q, HWND filter, ULONG first, ULONG last, Timer *&out);
int64_t nextTimerDue(const QueuePtr &q);
// Drops the window's timers, posted messages and pending sends (lock held).
void removeWindowFromQueue(const QueuePtr &q, HWND hwnd);

// Input routing (input.cpp; lock NOT held): injected input goes to the process that holds
// the focus or owns the window under the pointer (or the capture), there through
// deliverKey / deliverMouse to its own windows (screen coordinates): a key for the focus
// window (else the active one), a mouse message for the capture window, else the window
// under the pointer. Input from a driver's host takes the same way (hostinput.cpp).
APIRET injectKey(USHORT fs, USHORT ch, USHORT vk);
APIRET injectMouse(ULONG msg, LONG x, LONG y);
APIRET deliverKey(USHORT fs, USHORT ch, USHORT vk);
APIRET deliverMouse(ULONG msg, LONG x, LONG y);

// Process slot and port (port.cpp).
uint32_t ensureSlot();                                          // lock held
bool remotePost(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);  // lock NOT held
// A request to another process and its reply, by process id or slot (lock NOT held).
APIRET remoteCall(PID pid, const std::string &request, std::string &reply, ULONG timeoutMs);
APIRET slotCall(uint32_t slot, const std::string &request, std::string &reply);
// A request whose reply nobody waits for, sent in order by the port's outbox thread (any
// lock may be held).
void notifySlot(uint32_t slot, const std::string &request);
std::vector<InputHook> foreignHooks();  // lock NOT held
void registerSystemHook(const InputHook &h, bool add);
void resetPort();

// Test support (testapi.cpp).
std::string listWindows();
bool waitIdle(ULONG timeoutMs);
void logLine(const std::string &line);  // lock held
std::string quoteText(const std::string &s);

}  // namespace tvx::wm
