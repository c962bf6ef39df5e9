// Anchor blocks, message queues (one per thread, keyed by the host thread), posting,
// sending across threads, getting and peeking with filters, dispatching, broadcasting,
// timers on the layer's clock, and the thread's last error.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "tarvex/txsys.h"
#include "tarvex/txthread.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

// The kernel's small thread ids, when the kernel family provides them.
extern "C" TID TxQueryThreadId(void) __attribute__((weak));

namespace tvx::wm {

State &wmState() {
  static State *s = new State;  // never destroyed: threads may still call in at exit
  return *s;
}

long threadKey() {
  thread_local long key = static_cast<long>(::syscall(SYS_gettid));
  return key;
}

ThreadRec *thisThread() {
  auto it = wmState().threads.find(threadKey());
  return it == wmState().threads.end() ? nullptr : &it->second;
}

QueuePtr thisQueue() {
  ThreadRec *t = thisThread();
  return t ? t->queue : nullptr;
}

void setError(ULONG code) {
  if (ThreadRec *t = thisThread()) t->lastError = code;
}

void setLastError(ULONG code) {
  std::lock_guard<std::mutex> g(wmState().mu);
  setError(code);
}

void touchActivity() {
  if (!wmState().idleWaiters.load()) return;  // nobody watches
  wmState().activitySerial.fetch_add(1);
  wmState().activity.notify_all();
}

void wakeQueue(const QueuePtr &q) {
  if (!q) return;
  std::lock_guard<std::mutex> g(q->mu);
  ++q->changes;
  q->cv.notify_all();
}

void windowsChanged() { wmState().treeGen.fetch_add(1); }

namespace {
uint64_t packPointer(POINTL p) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
}
}  // namespace

void pointerMoved() { wmState().pointerSeen.store(packPointer(wmState().pointer)); }

POINTL pointerNow() {
  uint64_t v = wmState().pointerSeen.load();
  return POINTL{static_cast<LONG>(static_cast<int32_t>(v >> 32)), static_cast<LONG>(static_cast<int32_t>(v))};
}

HWND resolve(HWND hwnd) {
  if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) {
    ensureDesktop();
    return hwnd == HWND_DESKTOP ? wmState().desktop : wmState().object;
  }
  return hwnd;
}

bool isForeign(HWND hwnd) { return hwnd >= 0x01000000u && (hwnd >> 24) != wmState().slot; }

uint32_t slotOf(HWND hwnd) { return hwnd >> 24; }

WindowPtr findWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  hwnd = resolve(hwnd);
  auto it = wmState().windows.find(hwnd);
  if (it == wmState().windows.end() || !it->second->alive) return nullptr;
  return it->second;
}

WindowPtr windowOrError(HWND hwnd, unsigned refuse) {
  auto w = findWindow(hwnd);
  if (!w || ((refuse & kNotDesktop) && w->desktop) || ((refuse & kNotObject) && w->object)) {
    setError(VWERR_INVALID_HWND);
    return nullptr;
  }
  return w;
}

QueuePtr queueOrError(HMQ hmq) {
  QueuePtr q = hmq == HMQ_CURRENT ? thisQueue() : nullptr;
  if (!q) {
    auto it = wmState().queues.find(hmq);
    if (it != wmState().queues.end()) q = it->second;
  }
  if (!q) setError(VWERR_INVALID_HMQ);
  return q;
}

HWND realWindow(HWND hwnd) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = findWindow(hwnd);
  return w ? w->hwnd : 0;
}

HWND desktopWindow() {
  std::lock_guard<std::mutex> g(wmState().mu);
  return resolve(HWND_DESKTOP);
}

HWND objectWindow() {
  std::lock_guard<std::mutex> g(wmState().mu);
  return resolve(HWND_OBJECT);
}

bool callerOwns(HWND hwnd) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = findWindow(hwnd);
  return w && w->queue && w->queue->threadKey == threadKey();
}

namespace {

uint32_t colorOfIndex(LONG index) {
  uint32_t rgb = 0;
  standardColor(index, rgb);
  return rgb;
}

HWND allocHwnd() {
  State &s = wmState();
  for (;;) {
    uint32_t n = s.nextWindow++ & 0xFFFFFFu;
    if (n < 16) continue;
    HWND h = (s.slot << 24) | n;
    if (!s.windows.count(h)) return h;
  }
}

}  // namespace

uint32_t colorOf(LONG index) { return colorOfIndex(index); }

void ensureDesktop() {
  State &s = wmState();
  if (s.desktop) return;
  ensureSlot();
  ScreenInfo si = screenInfo();
  auto d = std::make_shared<Window>();
  d->hwnd = allocHwnd();
  d->desktop = true;
  d->style = WS_VISIBLE;
  d->cx = si.cx;
  d->cy = si.cy;
  d->text = "Desktop";
  s.windows[d->hwnd] = d;
  s.desktop = d->hwnd;
  auto o = std::make_shared<Window>();
  o->hwnd = allocHwnd();
  o->object = true;
  o->text = "Object desktop";
  s.windows[o->hwnd] = o;
  s.object = o->hwnd;
}

namespace {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Takes a queue's lock for a post or a take, trying for a moment before sleeping on it: it
// is held only for a few list operations, by a thread that is most likely running, and
// sleeping on it costs a system call on each side. The tries grow further apart (up to 64
// pauses, about 1,200 in all): each takes the lock's cache line from its holder, whose
// release then waits for it.
std::unique_lock<std::mutex> lockQueue(std::mutex &mu) {
  for (unsigned i = 0; i < 24; ++i) {
    if (mu.try_lock()) return std::unique_lock<std::mutex>(mu, std::adopt_lock);
    for (unsigned k = 1u << std::min(i, 6u); k; --k) cpuRelax();
  }
  return std::unique_lock<std::mutex>(mu);
}

// How long a thread that found nothing to take watches its queue before it sleeps: a thread
// that posts a stream of messages posts the next one well within it, and a sleeping thread
// costs the poster a wake-up call and the taker a wait call for every hand-over.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(20);

// Watches the queue's change count (no lock) until it moves from seen or the spin time is
// up; true when it moved. Real time bounds it, not the layer's clock, which may be pinned.
bool spinForChange(const Queue &q, uint64_t seen) {
  auto start = std::chrono::steady_clock::now();
  for (unsigned i = 1;; ++i) {
    if (q.changes.load(std::memory_order_acquire) != seen) return true;
    cpuRelax();
    if (i % 32 == 0 && std::chrono::steady_clock::now() - start >= kSpinBeforeSleep) return false;
  }
}

// Appends a posted message (the queue's lock held) and wakes the queue's thread.
void pushPosted(Queue &q, const QMSG &qm, bool input) {
  Posted p;
  p.q = qm;
  p.input = input;
  p.serial = q.nextSerial++;
  q.posted.push_back(p);
  // Written only under the queue's lock: a plain store, not a locked increment, whose
  // barrier would cost every post while the queue's thread watches the count.
  q.changes.store(q.changes.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  if (q.sleepers) q.cv.notify_all();
}

// A post that honours the queue's state: 0, or the error of a dead or full queue.
ULONG tryPost(Queue &q, const QMSG &qm) {
  auto g = lockQueue(q.mu);
  if (!q.alive) return VWERR_INVALID_HMQ;
  if (q.posted.size() >= q.cap) return VWERR_QUEUE_FULL;
  pushPosted(q, qm, false);
  return 0;
}

// The last window this thread posted to, and the last it called the procedure of; valid
// while State::treeGen is as it was when they were taken.
struct PostTarget {
  uint64_t gen = 0;
  HWND hwnd = 0, real = 0;
  QueuePtr q;
};
thread_local PostTarget t_postTarget;

struct ProcTarget {
  uint64_t gen = 0;
  HWND hwnd = 0, real = 0;
  PFNWP proc = nullptr;
};
thread_local ProcTarget t_procTarget;

// The calling thread's queue as last seen (checked by its alive flag before use).
thread_local QueuePtr t_queue;

// What the thread's last whole look at its queue (fetchUnderLock, no filter) found: nothing
// to take, at the queue's change count and post serial of the look, for a range of
// messages, with the next timer's due time. Every change but a post bumps the change
// count alone, and paint and timers change only by such changes or by time: so while the
// change count has moved only with the posts since, and no timer is due, a look at the
// posted messages is a whole look (see wm.hpp).
struct QuietLook {
  HMQ hmq = 0;
  uint64_t changes = 0, serial = 0;
  ULONG first = 0, last = 0;
  int64_t due = INT64_MAX;
};
thread_local QuietLook t_quiet;

}  // namespace

void postLocked(const QueuePtr &q, const QMSG &qm, bool input) {
  {
    std::lock_guard<std::mutex> g(q->mu);
    pushPosted(*q, qm, input);
  }
  touchActivity();
}

// ---- Window procedures ----

MRESULT callProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP proc = nullptr;
  HWND real = 0;
  ProcTarget &t = t_procTarget;
  if (hwnd && hwnd == t.hwnd && wmState().treeGen.load() == t.gen) {
    proc = t.proc;
    real = t.real;
  } else {
    std::lock_guard<std::mutex> g(wmState().mu);
    auto w = findWindow(hwnd);
    if (!w) return nullptr;
    proc = w->proc;
    real = w->hwnd;
    t = ProcTarget{wmState().treeGen.load(), hwnd, real, proc};
  }
  if (!proc) return VwDefWindowProc(real, msg, mp1, mp2);
  return proc(real, msg, mp1, mp2);
}

namespace {

// Handles one message sent to q from another thread (lock held on entry and exit).
void handleOneSent(std::unique_lock<std::mutex> &lk, const QueuePtr &q) {
  std::shared_ptr<SentMsg> sm;
  {
    std::lock_guard<std::mutex> g(q->mu);
    sm = q->sent.front();
    q->sent.pop_front();
  }
  ++q->inSend;
  lk.unlock();
  MRESULT r = callProc(sm->hwnd, sm->msg, sm->mp1, sm->mp2);
  lk.lock();
  --q->inSend;
  sm->result = r;
  sm->done = true;
  sm->replyCv->notify_all();
  touchActivity();
}

bool inRange(ULONG msg, ULONG first, ULONG last) {
  if (first == 0 && last == 0) return true;
  if (first <= last) return msg >= first && msg <= last;
  return msg >= first || msg <= last;
}

bool isDescendantOrSelf(HWND hwnd, HWND ancestor) {
  for (int guard = 0; hwnd && guard < 1000; ++guard) {
    if (hwnd == ancestor) return true;
    auto w = findWindow(hwnd);
    if (!w) return false;
    hwnd = w->parent;
  }
  return false;
}

bool matches(const QMSG &q, HWND filter, ULONG first, ULONG last) {
  if (!inRange(q.msg, first, last)) return false;
  if (!filter) return true;
  return q.hwnd && isDescendantOrSelf(q.hwnd, filter);
}

enum class Mode { Get, Peek, Wait };

enum class Taken { Yes, Quiet, Look };

// The common case without the window-manager lock: no filter, nothing sent to the thread,
// and a posted message in range that needs no input hooks. Yes when it answered (out
// filled, the message taken when remove); Quiet when there is nothing to take and only
// posts, all of them taken, changed the queue since a whole look that found nothing (seen
// then holds the change count); Look to go the whole way.
Taken fetchPosted(QMSG *out, ULONG first, ULONG last, bool remove, Mode mode, uint64_t &seen) {
  Queue *q = t_queue.get();
  if (!q) return Taken::Look;
  bool removed = false, quiet = false;
  {
    auto g = lockQueue(q->mu);
    if (!q->alive || !q->sent.empty()) return Taken::Look;
    auto it = q->posted.begin();
    while (it != q->posted.end() && !inRange(it->q.msg, first, last)) ++it;
    if (it == q->posted.end()) {
      const QuietLook &k = t_quiet;
      if (mode == Mode::Peek || k.hmq != q->hmq || k.first != first || k.last != last ||
          q->changes - k.changes != q->nextSerial - k.serial)
        return Taken::Look;
      seen = q->changes;
      quiet = true;
    } else {
      if (it->input && !it->filtered) return Taken::Look;
      q->waiting = false;
      if (mode != Mode::Wait) {
        *out = it->q;
        if (remove) {
          if (it == q->posted.begin())
            q->posted.pop_front();
          else
            q->posted.erase(it);
          removed = true;
        }
      }
    }
  }
  if (quiet) return nowMicros() < t_quiet.due ? Taken::Quiet : Taken::Look;
  if (removed) touchActivity();
  return Taken::Yes;
}

enum class Got { No, Yes, Spin };

// What a call to fetch asks for.
struct FetchArgs {
  HAB hab;
  QMSG *out;
  HWND filter;
  ULONG first, last;
  bool remove;
  Mode mode;
};

// The calling thread's waiting flag (idle detection) while it looks for a message: set from
// its first wait until it has something to do (a wait that only looks at the pinned clock
// again is no activity, else an idle thread with a timer never looks idle), and cleared
// when the look ends.
class WaitingFlag {
 public:
  explicit WaitingFlag(Queue &q) : q_(q) {}
  ~WaitingFlag() { set(false); }
  WaitingFlag(const WaitingFlag &) = delete;
  WaitingFlag &operator=(const WaitingFlag &) = delete;
  // Returns what the flag was.
  bool set(bool on) {
    std::lock_guard<std::mutex> g(q_.mu);
    bool was = q_.waiting;
    q_.waiting = on;
    return was;
  }

 private:
  Queue &q_;
};

// The input hooks (and accelerator translation) see a posted input message once, before
// anyone takes it, with both locks released; the message is then changed or swallowed in
// place, found again by its serial (both locks held on entry and exit).
void filterInput(std::unique_lock<std::mutex> &lk, std::unique_lock<std::mutex> &ql, const QueuePtr &q, HAB hab,
                 Posted &p, bool remove) {
  q->waiting = false;
  p.filtered = true;
  QMSG m = p.q;
  const uint64_t serial = p.serial;
  ++q->busyFilter;
  ql.unlock();
  lk.unlock();
  bool swallow = runInputHooks(hab, q, m, remove ? PM_REMOVE : PM_NOREMOVE);
  if (!swallow && m.msg == WM_CHAR)
    if (AccelTranslator tr = accelTranslator()) tr(hab, &m);
  lk.lock();
  ql.lock();
  --q->busyFilter;
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it)
    if (it->serial == serial) {
      if (swallow)
        q->posted.erase(it);
      else
        it->q = m;
      break;
    }
}

enum class Look { None, Again, Answered };

// Looks at the posted messages under the queue's lock (the window-manager lock held):
// Answered when one matches (out filled, taken when remove), Again when an input message
// went through the hooks first. seen and serial get the queue's change count and post
// serial at the look.
Look lookPosted(std::unique_lock<std::mutex> &lk, const QueuePtr &q, const FetchArgs &a, uint64_t &seen,
                uint64_t &serial) {
  Look look = Look::None;
  bool removed = false;
  {
    std::unique_lock<std::mutex> ql(q->mu);
    seen = q->changes;
    serial = q->nextSerial;
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (!matches(it->q, a.filter, a.first, a.last)) continue;
      if (it->input && !it->filtered) {
        filterInput(lk, ql, q, a.hab, *it, a.remove);
        look = Look::Again;
        break;
      }
      look = Look::Answered;
      if (a.mode == Mode::Wait) break;
      *a.out = it->q;
      if (a.remove) {
        q->posted.erase(it);
        removed = true;
      }
      break;
    }
  }
  if (look == Look::Again || removed) touchActivity();
  return look;
}

// WM_PAINT for a window of the queue that needs painting (the window-manager lock held).
bool takePaint(const QueuePtr &q, const FetchArgs &a) {
  if (!inRange(WM_PAINT, a.first, a.last)) return false;
  auto w = windowToPaint(q, a.filter);
  if (!w) return false;
  if (a.mode != Mode::Wait) *a.out = QMSG{w->hwnd, WM_PAINT, nullptr, nullptr, TxMsCount(), wmState().pointer, 0};
  return true;
}

// WM_TIMER for the queue's timer due first; taking it sets it going again (the
// window-manager lock held).
bool takeTimer(const QueuePtr &q, const FetchArgs &a) {
  if (!inRange(WM_TIMER, a.first, a.last)) return false;
  Timer *t = nullptr;
  if (!dueTimer(q, a.filter, a.first, a.last, t)) return false;
  if (a.mode == Mode::Wait) return true;
  *a.out = QMSG{t->hwnd, WM_TIMER, MPFROMLONG(t->id), nullptr, TxMsCount(), wmState().pointer, 0};
  if (a.remove) {
    t->due = nowMicros() + static_cast<int64_t>(std::max<ULONG>(t->period, 1)) * 1000;
    touchActivity();
  }
  return true;
}

// Sleeps on the queue's lock alone until the queue changes or its next timer is due (the
// window-manager lock held on entry and exit, released meanwhile). Whatever changed since
// the look at seen (a post, a send, a wakeQueue) bumped the change count: then it returns
// at once, to look again.
void sleepOnQueue(std::unique_lock<std::mutex> &lk, const QueuePtr &q, uint64_t seen) {
  int64_t due = nextTimerDue(q);
  std::unique_lock<std::mutex> ql(q->mu);
  if (q->changes != seen || !q->alive) return;
  lk.unlock();
  ++q->sleepers;
  if (due == INT64_MAX) {
    q->cv.wait(ql);
  } else if (TxClockPinned()) {
    // The pinned clock moves only on sleeps and explicit advances: look again shortly.
    q->cv.wait_for(ql, std::chrono::milliseconds(5));
  } else {
    int64_t wait = std::max<int64_t>(due - nowMicros(), 500);
    q->cv.wait_for(ql, std::chrono::microseconds(wait));
  }
  --q->sleepers;
  ql.unlock();
  lk.lock();
}

// The whole look: takes the window-manager lock and finds the next message for the
// calling thread. Sent messages are handled on the way, then posted messages (input
// through the hooks first), then WM_PAINT, then WM_TIMER. When it would sleep for the
// first time and maySpin, it answers Spin instead, with the queue's change count at its
// last look in seenOut.
Got fetchUnderLock(FetchArgs a, bool maySpin, uint64_t &seenOut) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  QueuePtr q = thisQueue();
  if (!q) {
    setError(VWERR_NO_MSG_QUEUE);
    return Got::No;
  }
  t_queue = q;
  if (a.filter) {
    a.filter = resolve(a.filter);
    if (!windowOrError(a.filter)) return Got::No;
  }
  if (!a.hab) a.hab = q->hab;
  WaitingFlag waiting(*q);
  for (;;) {
    if (!q->alive) return Got::No;
    if (!q->sent.empty()) {
      waiting.set(false);
      handleOneSent(lk, q);
      continue;
    }
    uint64_t seen = 0, seenSerial = 0;
    const Look look = lookPosted(lk, q, a, seen, seenSerial);
    if (look == Look::Again) continue;
    if (look == Look::Answered || takePaint(q, a) || takeTimer(q, a)) return Got::Yes;
    if (a.mode == Mode::Peek) return Got::No;
    if (maySpin) {
      // Nothing to take at seen: until something but a post changes the queue, the posted
      // messages tell all (this look holds the window-manager lock, so only posts can have
      // come since the look at them).
      if (!a.filter) t_quiet = QuietLook{q->hmq, seen, seenSerial, a.first, a.last, nextTimerDue(q)};
      seenOut = seen;
      return Got::Spin;
    }
    if (!waiting.set(true)) touchActivity();
    sleepOnQueue(lk, q, seen);
  }
}

bool fetch(const FetchArgs &a) {
  // Before its thread sleeps, a queue is watched for a moment (without a lock, and not
  // counted as activity); once a watch ends with nothing new, the thread sleeps.
  bool maySpin = true;
  for (;;) {
    uint64_t seen = 0;
    if (!a.filter) {
      Taken t = fetchPosted(a.out, a.first, a.last, a.remove, a.mode, seen);
      if (t == Taken::Yes) return true;
      if (t == Taken::Quiet) {
        // A stream of posts between two running threads: watched without a whole look;
        // once a watch ends with nothing new, the whole look below (and then sleep).
        if (spinForChange(*t_queue, seen)) continue;
        maySpin = false;
      }
    }
    Got got = fetchUnderLock(a, maySpin, seen);
    if (got != Got::Spin) return got == Got::Yes;
    QueuePtr q = t_queue;
    maySpin = q && spinForChange(*q, seen);
  }
}

void failSends(const QueuePtr &q, HWND onlyFor) {
  std::lock_guard<std::mutex> g(q->mu);
  for (auto it = q->sent.begin(); it != q->sent.end();) {
    if (onlyFor && (*it)->hwnd != onlyFor) {
      ++it;
      continue;
    }
    (*it)->result = nullptr;
    (*it)->done = true;
    (*it)->replyCv->notify_all();
    it = q->sent.erase(it);
  }
}

TID smallThreadId() {
  if (TxQueryThreadId) return TxQueryThreadId();
  return static_cast<TID>(threadKey());
}

// Forgets every window, queue and setting (the layer is reinitialised for a new root).
void resetState() {
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    State &s = wmState();
    for (auto &[k, q] : s.queues) {
      {
        std::lock_guard<std::mutex> ql(q->mu);
        q->alive = false;
      }
      failSends(q, 0);
      wakeQueue(q);
    }
    for (auto &[h, w] : s.windows) w->alive = false;
    windowsChanged();
    s.windows.clear();
    s.classes.clear();
    s.threads.clear();
    s.queues.clear();
    s.desktop = s.object = 0;
    s.focus = s.active = s.capture = 0;
    s.pointer = POINTL{0, 0};
    pointerMoved();
    std::memset(s.keyState, 0, sizeof s.keyState);
    for (auto &b : s.buttons) b = State::ButtonState{};
    s.systemHooks.clear();
    s.enums.clear();
    s.switches.clear();
    s.pointers.clear();
    std::memset(s.sysPointers, 0, sizeof s.sysPointers);
    s.pointerCopies.clear();
    s.clip = Clip{};
    s.clipTexts.clear();
    s.boxAnswers.clear();
    s.boxWait = s.boxPending = s.boxAnswered = false;
    s.boxQueue.reset();
    s.boxHwnd = 0;
    s.log.clear();
    s.strs.clear();
    touchActivity();
  }
  resetPort();
}

struct Registrar {
  Registrar() { onReinitialize(&resetState); }
} g_registrar;

}  // namespace

MRESULT sendLocked(std::unique_lock<std::mutex> &lk, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto w = windowOrError(hwnd);
  if (!w) return nullptr;
  if (!w->queue || w->queue->threadKey == threadKey()) {
    HWND h = w->hwnd;
    lk.unlock();
    MRESULT r = callProc(h, msg, mp1, mp2);
    lk.lock();
    return r;
  }
  QueuePtr tq = w->queue;
  if (!tq->alive) return nullptr;
  auto sm = std::make_shared<SentMsg>();
  sm->hwnd = w->hwnd;
  sm->msg = msg;
  sm->mp1 = mp1;
  sm->mp2 = mp2;
  QueuePtr myq = thisQueue();
  sm->replyCv = myq ? &myq->cv : &sm->ownCv;
  {
    std::lock_guard<std::mutex> g(tq->mu);
    tq->sent.push_back(sm);
    ++tq->changes;
    tq->cv.notify_all();
  }
  touchActivity();
  while (!sm->done) {
    // Keep the sender's own queue responsive: messages sent to it are handled meanwhile.
    if (myq && myq->alive && !myq->sent.empty()) {
      handleOneSent(lk, myq);
      continue;
    }
    sm->replyCv->wait(lk);
  }
  return sm->result;
}

// ---- Timers ----

bool dueTimer(const QueuePtr &q, HWND filter, ULONG, ULONG, Timer *&out) {
  int64_t now = nowMicros();
  Timer *best = nullptr;
  for (auto &t : q->timers) {
    if (t.due > now) continue;
    if (filter && !(t.hwnd && isDescendantOrSelf(t.hwnd, filter))) continue;
    if (!best || t.due < best->due) best = &t;
  }
  out = best;
  return best != nullptr;
}

namespace {

// The queue of a timer's window, whose real handle goes to real (hwnd 0: the calling
// thread's queue, real 0); nullptr with the thread's error set when there is none.
QueuePtr timerQueue(HWND hwnd, HWND &real) {
  if (!hwnd) {
    QueuePtr q = thisQueue();
    if (!q) setError(VWERR_NO_MSG_QUEUE);
    return q;
  }
  auto w = findWindow(hwnd);
  if (!w || !w->queue) {
    setError(VWERR_INVALID_HWND);
    return nullptr;
  }
  real = w->hwnd;
  return w->queue;
}

}  // namespace

int64_t nextTimerDue(const QueuePtr &q) {
  int64_t due = INT64_MAX;
  for (const auto &t : q->timers) due = std::min(due, t.due);
  return due;
}

void removeWindowFromQueue(const QueuePtr &q, HWND hwnd) {
  if (!q) return;
  std::erase_if(q->timers, [&](const Timer &t) { return t.hwnd == hwnd; });
  {
    std::lock_guard<std::mutex> g(q->mu);
    std::erase_if(q->posted, [&](const Posted &p) { return p.q.hwnd == hwnd; });
  }
  failSends(q, hwnd);
}

}  // namespace tvx::wm

using namespace tvx::wm;

extern "C" {

// ---- Anchor blocks and queues ----

HAB APIENTRY VwInitialize(ULONG) {
  std::lock_guard<std::mutex> g(wmState().mu);
  ensureDesktop();
  ThreadRec &t = wmState().threads[threadKey()];
  if (!t.hab) t.hab = wmState().nextHab++;
  ++t.nest;
  return t.hab;
}

BOOL APIENTRY VwTerminate(HAB hab) {
  HMQ hmq = 0;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    ThreadRec *t = thisThread();
    if (!t || (hab && t->hab != hab)) {
      setError(VWERR_INVALID_HAB);
      return FALSE;
    }
    if (--t->nest > 0) return TRUE;  // an outer VwInitialize still holds the anchor block
    if (t->queue) hmq = t->queue->hmq;
  }
  if (hmq) VwDestroyMsgQueue(hmq);
  std::lock_guard<std::mutex> g(wmState().mu);
  wmState().threads.erase(threadKey());
  return TRUE;
}

HAB APIENTRY VwQueryAnchorBlock(HWND hwnd) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return 0;
  if (w->queue) return w->queue->hab;
  ThreadRec *t = thisThread();
  return t ? t->hab : 0;
}

HMQ APIENTRY VwCreateMsgQueue(HAB hab, LONG cmsg) {
  std::lock_guard<std::mutex> g(wmState().mu);
  ThreadRec *t = thisThread();
  if (!t || (hab && hab != t->hab)) {
    setError(VWERR_INVALID_HAB);
    return 0;
  }
  if (t->queue) {
    setError(VWERR_QUEUE_ALREADY_EXISTS);
    return 0;
  }
  auto q = std::make_shared<Queue>();
  q->hmq = wmState().nextHmq++;
  q->hab = t->hab;
  q->threadKey = threadKey();
  q->tid = smallThreadId();
  q->cap = cmsg > 0 ? std::max<size_t>(static_cast<size_t>(cmsg), 16) : 4096;
  t->queue = q;
  wmState().queues[q->hmq] = q;
  touchActivity();
  return q->hmq;
}

BOOL APIENTRY VwDestroyMsgQueue(HMQ hmq) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  auto it = wmState().queues.find(hmq);
  if (it == wmState().queues.end()) {
    setError(VWERR_INVALID_HMQ);
    return FALSE;
  }
  QueuePtr q = it->second;
  if (q->threadKey != threadKey()) {
    setError(VWERR_WRONG_THREAD);
    return FALSE;
  }
  // Windows of the thread go first (outermost first; their children follow them).
  for (;;) {
    HWND victim = 0;
    for (auto &[h, w] : wmState().windows) {
      if (!w->alive || w->queue != q || w->destroying) continue;
      auto p = findWindow(w->parent);
      if (!p || p->queue != q) {
        victim = h;
        break;
      }
    }
    if (!victim) break;
    lk.unlock();
    VwDestroyWindow(victim);
    lk.lock();
  }
  {
    std::lock_guard<std::mutex> g(q->mu);
    q->alive = false;
    q->posted.clear();
  }
  failSends(q, 0);
  q->timers.clear();
  q->hooks.clear();
  wmState().queues.erase(hmq);
  if (ThreadRec *t = thisThread(); t && t->queue == q) t->queue.reset();
  wakeQueue(q);
  touchActivity();
  return TRUE;
}

BOOL APIENTRY VwCancelShutdown(HMQ hmq, BOOL fCancelAlways) {
  std::lock_guard<std::mutex> g(wmState().mu);
  QueuePtr q = queueOrError(hmq);
  if (!q) return FALSE;
  q->cancelShutdown = fCancelAlways != 0;
  return TRUE;
}

BOOL APIENTRY VwGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast) {
  if (!pqmsg) return FALSE;
  if (!fetch({hab, pqmsg, hwndFilter, msgFirst, msgLast, true, Mode::Get})) {
    *pqmsg = QMSG{};
    pqmsg->msg = WM_QUIT;
    return FALSE;
  }
  return pqmsg->msg != WM_QUIT;
}

BOOL APIENTRY VwPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast, ULONG fl) {
  if (!pqmsg) return FALSE;
  return fetch({hab, pqmsg, hwndFilter, msgFirst, msgLast, (fl & PM_REMOVE) != 0, Mode::Peek}) ? TRUE : FALSE;
}

BOOL APIENTRY VwWaitMsg(HAB hab, ULONG msgFirst, ULONG msgLast) {
  QMSG dummy{};
  return fetch({hab, &dummy, 0, msgFirst, msgLast, false, Mode::Wait}) ? TRUE : FALSE;
}

MRESULT APIENTRY VwDispatchMsg(HAB, PQMSG pqmsg) {
  if (!pqmsg || !pqmsg->hwnd) return nullptr;
  if (pqmsg->msg != WM_PAINT) return callProc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
  uint64_t before = 0;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    auto w = findWindow(pqmsg->hwnd);
    if (!w) return nullptr;
    before = w->updateSerial;
  }
  MRESULT r = callProc(pqmsg->hwnd, WM_PAINT, pqmsg->mp1, pqmsg->mp2);
  // A window procedure that neither painted nor invalidated would get WM_PAINT for ever.
  std::lock_guard<std::mutex> g(wmState().mu);
  if (auto w = findWindow(pqmsg->hwnd); w && w->updateSerial == before && !w->update.empty()) {
    w->update.clear();
    ++w->updateSerial;
    touchActivity();
  }
  return r;
}

BOOL APIENTRY VwPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Again to the window of the last post: the queue's lock alone (see wm.hpp).
  PostTarget &t = t_postTarget;
  if (hwnd && hwnd == t.hwnd && t.q) {
    bool posted = false, full = false;
    const QMSG qm{t.real, msg, mp1, mp2, TxMsCount(), pointerNow(), 0};
    {
      auto g = lockQueue(t.q->mu);
      if (wmState().treeGen.load() == t.gen && t.q->alive) {
        full = t.q->posted.size() >= t.q->cap;
        if (!full) pushPosted(*t.q, qm, false);
        posted = !full;
      }
    }
    if (posted) {
      touchActivity();
      return TRUE;
    }
    if (full) {
      setLastError(VWERR_QUEUE_FULL);
      return FALSE;
    }
  }
  std::unique_lock<std::mutex> lk(wmState().mu);
  if (!hwnd) {
    QueuePtr q = thisQueue();
    if (!q) {
      setError(VWERR_NO_MSG_QUEUE);
      return FALSE;
    }
    postLocked(q, QMSG{0, msg, mp1, mp2, TxMsCount(), wmState().pointer, 0}, false);
    return TRUE;
  }
  if (isForeign(hwnd)) {
    lk.unlock();
    if (remotePost(hwnd, msg, mp1, mp2)) return TRUE;
    setLastError(VWERR_INVALID_HWND);
    return FALSE;
  }
  auto w = windowOrError(hwnd);
  if (!w) return FALSE;
  if (!w->queue) return TRUE;  // the desktop windows take posted messages and drop them
  QueuePtr q = w->queue;
  if (ULONG err = tryPost(*q, QMSG{w->hwnd, msg, mp1, mp2, TxMsCount(), wmState().pointer, 0})) {
    setError(err);
    return FALSE;
  }
  if (hwnd == w->hwnd) t = PostTarget{wmState().treeGen.load(), hwnd, w->hwnd, q};
  touchActivity();
  return TRUE;
}

BOOL APIENTRY VwPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::lock_guard<std::mutex> g(wmState().mu);
  QueuePtr q = queueOrError(hmq);
  if (!q) return FALSE;
  if (ULONG err = tryPost(*q, QMSG{0, msg, mp1, mp2, TxMsCount(), wmState().pointer, 0})) {
    setError(err);
    return FALSE;
  }
  touchActivity();
  return TRUE;
}

MRESULT APIENTRY VwSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  if (isForeign(hwnd)) {
    // Messages cross processes only by posting.
    setError(VWERR_INVALID_HWND);
    return nullptr;
  }
  return sendLocked(lk, hwnd, msg, mp1, mp2);
}

BOOL APIENTRY VwBroadcastMsg(HWND hwndParent, ULONG msg, MPARAM mp1, MPARAM mp2, ULONG rgf) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  if (rgf & BMSG_POSTQUEUE) {
    for (auto &[h, q] : wmState().queues) tryPost(*q, QMSG{0, msg, mp1, mp2, TxMsCount(), wmState().pointer, 0});
    touchActivity();
    return TRUE;
  }
  auto p = windowOrError(hwndParent ? hwndParent : HWND_DESKTOP);
  if (!p) return FALSE;
  std::vector<HWND> targets;
  std::vector<HWND> stack(p->children.rbegin(), p->children.rend());
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    auto w = findWindow(h);
    if (!w) continue;
    if (!(rgf & BMSG_FRAMEONLY) || (w->cls && (w->cls->style & CS_FRAME))) targets.push_back(h);
    if (rgf & BMSG_DESCENDANTS) stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
  }
  for (HWND h : targets) {
    if (rgf & BMSG_SEND) {
      sendLocked(lk, h, msg, mp1, mp2);
    } else if (auto w = findWindow(h); w && w->queue) {
      if (!tryPost(*w->queue, QMSG{h, msg, mp1, mp2, TxMsCount(), wmState().pointer, 0})) touchActivity();
    }
  }
  return TRUE;
}

BOOL APIENTRY VwInSendMsg(HAB) {
  std::lock_guard<std::mutex> g(wmState().mu);
  QueuePtr q = thisQueue();
  return q && q->inSend > 0;
}

ULONG APIENTRY VwQueryQueueStatus(HWND) {
  std::lock_guard<std::mutex> g(wmState().mu);
  QueuePtr q = thisQueue();
  if (!q) return 0;
  ULONG st = 0;
  if (!q->sent.empty()) st |= QS_SENDMSG;
  std::unique_lock<std::mutex> ql(q->mu);
  for (const auto &p : q->posted) {
    if (!p.input)
      st |= QS_POSTMSG;
    else if (p.q.msg == WM_CHAR)
      st |= QS_KEY;
    else if (p.q.msg == WM_MOUSEMOVE)
      st |= QS_MOUSEMOVE;
    else
      st |= QS_MOUSEBUTTON;
  }
  ql.unlock();
  if (windowToPaint(q, 0)) st |= QS_PAINT;
  Timer *t = nullptr;
  if (dueTimer(q, 0, 0, 0, t)) st |= QS_TIMER;
  return st;
}

BOOL APIENTRY VwQueryWindowProcess(HWND hwnd, PID *ppid, TID *ptid) {
  bool foreign;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    foreign = isForeign(hwnd);
  }
  if (foreign) {
    ForeignWindow fw;
    if (!foreignWindow(hwnd, fw)) {
      setLastError(VWERR_INVALID_HWND);
      return FALSE;
    }
    if (ppid) *ppid = fw.pid;
    if (ptid) *ptid = 0;
    return TRUE;
  }
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return FALSE;
  if (ppid) *ppid = static_cast<PID>(::getpid());
  if (ptid) *ptid = w->queue ? w->queue->tid : 0;
  return TRUE;
}

// ---- Timers ----

ULONG APIENTRY VwStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
  std::lock_guard<std::mutex> g(wmState().mu);
  HWND real = 0;
  QueuePtr q = timerQueue(hwnd, real);
  if (!q) return 0;
  if (hwnd && idTimer > TID_USERMAX) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  if (!hwnd) {
    for (ULONG id = TID_USERMAX + 1;; ++id)
      if (std::none_of(q->timers.begin(), q->timers.end(), [&](const Timer &t) { return !t.hwnd && t.id == id; })) {
        idTimer = id;
        break;
      }
  }
  int64_t due = tvx::nowMicros() + static_cast<int64_t>(std::max<ULONG>(dtTimeout, 1)) * 1000;
  for (auto &t : q->timers)
    if (t.hwnd == real && t.id == idTimer) {
      t.period = dtTimeout;
      t.due = due;
      wakeQueue(q);
      touchActivity();
      return idTimer;
    }
  q->timers.push_back(Timer{real, idTimer, dtTimeout, due});
  wakeQueue(q);
  touchActivity();
  return idTimer;
}

BOOL APIENTRY VwStopTimer(HAB, HWND hwnd, ULONG idTimer) {
  std::lock_guard<std::mutex> g(wmState().mu);
  HWND real = 0;
  QueuePtr q = timerQueue(hwnd, real);
  if (!q) return FALSE;
  auto n = std::erase_if(q->timers, [&](const Timer &t) { return t.hwnd == real && t.id == idTimer; });
  if (!n) {
    setError(VWERR_NO_TIMER);
    return FALSE;
  }
  touchActivity();
  return TRUE;
}

// ---- Errors ----

ERRORID APIENTRY VwGetLastError(HAB) {
  std::lock_guard<std::mutex> g(wmState().mu);
  ThreadRec *t = thisThread();
  if (!t) return 0;
  ULONG code = t->lastError;
  t->lastError = 0;
  if (!code) return 0;
  return (static_cast<ULONG>(SEVERITY_ERROR) << 16) | code;
}

}  // extern "C"
