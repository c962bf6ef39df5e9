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

State &S() {
  static State *s = new State;  // never destroyed: threads may still call in at exit
  return *s;
}

long threadKey() {
  thread_local long key = static_cast<long>(::syscall(SYS_gettid));
  return key;
}

ThreadRec *thisThread() {
  auto it = S().threads.find(threadKey());
  return it == S().threads.end() ? nullptr : &it->second;
}

QueuePtr thisQueue() {
  ThreadRec *t = thisThread();
  return t ? t->queue : nullptr;
}

void setError(ULONG code) {
  if (ThreadRec *t = thisThread()) t->lastError = code;
}

void setLastError(ULONG code) {
  std::lock_guard<std::mutex> g(S().mu);
  setError(code);
}

void touchActivity() {
  ++S().activitySerial;
  S().activity.notify_all();
}

void wakeQueue(const QueuePtr &q) {
  if (q) q->cv.notify_all();
}

HWND resolve(HWND hwnd) {
  if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) {
    ensureDesktop();
    return hwnd == HWND_DESKTOP ? S().desktop : S().object;
  }
  return hwnd;
}

bool isForeign(HWND hwnd) {
  return hwnd >= 0x01000000u && (hwnd >> 24) != S().slot;
}

uint32_t slotOf(HWND hwnd) { return hwnd >> 24; }

WindowPtr findWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  hwnd = resolve(hwnd);
  auto it = S().windows.find(hwnd);
  if (it == S().windows.end() || !it->second->alive) return nullptr;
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

HWND realWindow(HWND hwnd) {
  std::lock_guard<std::mutex> g(S().mu);
  auto w = findWindow(hwnd);
  return w ? w->hwnd : 0;
}

HWND desktopWindow() {
  std::lock_guard<std::mutex> g(S().mu);
  return resolve(HWND_DESKTOP);
}

HWND objectWindow() {
  std::lock_guard<std::mutex> g(S().mu);
  return resolve(HWND_OBJECT);
}

bool callerOwns(HWND hwnd) {
  std::lock_guard<std::mutex> g(S().mu);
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
  State &s = S();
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
  State &s = S();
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

void postLocked(const QueuePtr &q, const QMSG &qm, bool input) {
  Posted p;
  p.q = qm;
  p.input = input;
  p.serial = S().nextSerial++;
  q->posted.push_back(p);
  wakeQueue(q);
  touchActivity();
}

// ---- Window procedures ----

MRESULT callProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP proc = nullptr;
  HWND real = 0;
  {
    std::lock_guard<std::mutex> g(S().mu);
    auto w = findWindow(hwnd);
    if (!w) return nullptr;
    proc = w->proc;
    real = w->hwnd;
  }
  if (!proc) return VwDefWindowProc(real, msg, mp1, mp2);
  return proc(real, msg, mp1, mp2);
}

namespace {

// Handles one message sent to q from another thread (lock held on entry and exit).
void handleOneSent(std::unique_lock<std::mutex> &lk, const QueuePtr &q) {
  auto sm = q->sent.front();
  q->sent.pop_front();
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

// Finds the next message for the calling thread: sent messages are handled on the way,
// then posted messages (input through the hooks first), then WM_PAINT, then WM_TIMER.
bool fetch(HAB hab, QMSG *out, HWND filter, ULONG first, ULONG last, bool remove, Mode mode) {
  std::unique_lock<std::mutex> lk(S().mu);
  QueuePtr q = thisQueue();
  if (!q) {
    setError(VWERR_NO_MSG_QUEUE);
    return false;
  }
  if (filter) {
    filter = resolve(filter);
    if (!windowOrError(filter)) return false;
  }
  if (!hab) hab = q->hab;
  // Waiting from the first wait until it has something to do: a wait that only looks at the
  // pinned clock again is no activity (else an idle thread with a timer never looks idle).
  struct Busy {
    Queue &q;
    ~Busy() { q.waiting = false; }
  } busy{*q};
  for (;;) {
    if (!q->alive) return false;
    if (!q->sent.empty()) {
      q->waiting = false;
      handleOneSent(lk, q);
      continue;
    }
    bool again = false;
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (!matches(it->q, filter, first, last)) continue;
      if (it->input && !it->filtered) {
        // The input hooks (and accelerator translation) see the message once, before
        // anyone takes it, with the lock released.
        q->waiting = false;
        it->filtered = true;
        QMSG m = it->q;
        uint64_t serial = it->serial;
        ++q->busyFilter;
        lk.unlock();
        bool swallow = runInputHooks(hab, q, m, remove ? PM_REMOVE : PM_NOREMOVE);
        if (!swallow && m.msg == WM_CHAR)
          if (AccelTranslator tr = accelTranslator()) tr(hab, &m);
        lk.lock();
        --q->busyFilter;
        for (auto jt = q->posted.begin(); jt != q->posted.end(); ++jt)
          if (jt->serial == serial) {
            if (swallow)
              q->posted.erase(jt);
            else
              jt->q = m;
            break;
          }
        touchActivity();
        again = true;
        break;
      }
      if (mode == Mode::Wait) return true;
      *out = it->q;
      if (remove) {
        q->posted.erase(it);
        touchActivity();
      }
      return true;
    }
    if (again) continue;
    if (inRange(WM_PAINT, first, last)) {
      if (auto w = windowToPaint(q, filter)) {
        if (mode == Mode::Wait) return true;
        *out = QMSG{w->hwnd, WM_PAINT, nullptr, nullptr, TxMsCount(), S().pointer, 0};
        return true;
      }
    }
    if (inRange(WM_TIMER, first, last)) {
      Timer *t = nullptr;
      if (dueTimer(q, filter, first, last, t)) {
        if (mode == Mode::Wait) return true;
        *out = QMSG{t->hwnd, WM_TIMER, MPFROMLONG(t->id), nullptr, TxMsCount(), S().pointer, 0};
        if (remove) {
          t->due = nowMicros() + static_cast<int64_t>(std::max<ULONG>(t->period, 1)) * 1000;
          touchActivity();
        }
        return true;
      }
    }
    if (mode == Mode::Peek) return false;
    if (!q->waiting) {
      q->waiting = true;
      touchActivity();
    }
    int64_t due = nextTimerDue(q);
    if (due == INT64_MAX) {
      q->cv.wait(lk);
    } else if (TxClockPinned()) {
      // The pinned clock moves only on sleeps and explicit advances: look again shortly.
      q->cv.wait_for(lk, std::chrono::milliseconds(5));
    } else {
      int64_t wait = std::max<int64_t>(due - nowMicros(), 500);
      q->cv.wait_for(lk, std::chrono::microseconds(wait));
    }
  }
}

void failSends(const QueuePtr &q, HWND onlyFor) {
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
    std::lock_guard<std::mutex> g(S().mu);
    State &s = S();
    for (auto &[k, q] : s.queues) {
      q->alive = false;
      failSends(q, 0);
      q->cv.notify_all();
    }
    for (auto &[h, w] : s.windows) w->alive = false;
    s.windows.clear();
    s.classes.clear();
    s.threads.clear();
    s.queues.clear();
    s.desktop = s.object = 0;
    s.focus = s.active = s.capture = 0;
    s.pointer = POINTL{0, 0};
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
  tq->sent.push_back(sm);
  wakeQueue(tq);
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

int64_t nextTimerDue(const QueuePtr &q) {
  int64_t due = INT64_MAX;
  for (const auto &t : q->timers) due = std::min(due, t.due);
  return due;
}

void removeWindowFromQueue(const QueuePtr &q, HWND hwnd) {
  if (!q) return;
  std::erase_if(q->timers, [&](const Timer &t) { return t.hwnd == hwnd; });
  std::erase_if(q->posted, [&](const Posted &p) { return p.q.hwnd == hwnd; });
  failSends(q, hwnd);
}

}  // namespace tvx::wm

using namespace tvx::wm;

extern "C" {

// ---- Anchor blocks and queues ----

HAB APIENTRY VwInitialize(ULONG) {
  std::lock_guard<std::mutex> g(S().mu);
  ensureDesktop();
  ThreadRec &t = S().threads[threadKey()];
  if (!t.hab) t.hab = S().nextHab++;
  ++t.nest;
  return t.hab;
}

BOOL APIENTRY VwTerminate(HAB hab) {
  HMQ hmq = 0;
  {
    std::lock_guard<std::mutex> g(S().mu);
    ThreadRec *t = thisThread();
    if (!t || (hab && t->hab != hab)) {
      setError(VWERR_INVALID_HAB);
      return FALSE;
    }
    if (--t->nest > 0) return TRUE;  // an outer VwInitialize still holds the anchor block
    if (t->queue) hmq = t->queue->hmq;
  }
  if (hmq) VwDestroyMsgQueue(hmq);
  std::lock_guard<std::mutex> g(S().mu);
  S().threads.erase(threadKey());
  return TRUE;
}

HAB APIENTRY VwQueryAnchorBlock(HWND hwnd) {
  std::lock_guard<std::mutex> g(S().mu);
  auto w = windowOrError(hwnd);
  if (!w) return 0;
  if (w->queue) return w->queue->hab;
  ThreadRec *t = thisThread();
  return t ? t->hab : 0;
}

HMQ APIENTRY VwCreateMsgQueue(HAB hab, LONG cmsg) {
  std::lock_guard<std::mutex> g(S().mu);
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
  q->hmq = S().nextHmq++;
  q->hab = t->hab;
  q->threadKey = threadKey();
  q->tid = smallThreadId();
  q->cap = cmsg > 0 ? std::max<size_t>(static_cast<size_t>(cmsg), 16) : 4096;
  t->queue = q;
  S().queues[q->hmq] = q;
  touchActivity();
  return q->hmq;
}

BOOL APIENTRY VwDestroyMsgQueue(HMQ hmq) {
  std::unique_lock<std::mutex> lk(S().mu);
  auto it = S().queues.find(hmq);
  if (it == S().queues.end()) {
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
    for (auto &[h, w] : S().windows) {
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
  q->alive = false;
  failSends(q, 0);
  q->timers.clear();
  q->posted.clear();
  q->hooks.clear();
  S().queues.erase(hmq);
  if (ThreadRec *t = thisThread(); t && t->queue == q) t->queue.reset();
  q->cv.notify_all();
  touchActivity();
  return TRUE;
}

BOOL APIENTRY VwCancelShutdown(HMQ hmq, BOOL fCancelAlways) {
  std::lock_guard<std::mutex> g(S().mu);
  QueuePtr q = hmq == HMQ_CURRENT ? thisQueue() : nullptr;
  if (!q) {
    auto it = S().queues.find(hmq);
    if (it != S().queues.end()) q = it->second;
  }
  if (!q) {
    setError(VWERR_INVALID_HMQ);
    return FALSE;
  }
  q->cancelShutdown = fCancelAlways != 0;
  return TRUE;
}

BOOL APIENTRY VwGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast) {
  if (!pqmsg) return FALSE;
  if (!fetch(hab, pqmsg, hwndFilter, msgFirst, msgLast, true, Mode::Get)) {
    *pqmsg = QMSG{};
    pqmsg->msg = WM_QUIT;
    return FALSE;
  }
  return pqmsg->msg != WM_QUIT;
}

BOOL APIENTRY VwPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast, ULONG fl) {
  if (!pqmsg) return FALSE;
  return fetch(hab, pqmsg, hwndFilter, msgFirst, msgLast, (fl & PM_REMOVE) != 0, Mode::Peek) ? TRUE : FALSE;
}

BOOL APIENTRY VwWaitMsg(HAB hab, ULONG msgFirst, ULONG msgLast) {
  QMSG dummy{};
  return fetch(hab, &dummy, 0, msgFirst, msgLast, false, Mode::Wait) ? TRUE : FALSE;
}

MRESULT APIENTRY VwDispatchMsg(HAB, PQMSG pqmsg) {
  if (!pqmsg || !pqmsg->hwnd) return nullptr;
  if (pqmsg->msg != WM_PAINT) return callProc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
  uint64_t before = 0;
  {
    std::lock_guard<std::mutex> g(S().mu);
    auto w = findWindow(pqmsg->hwnd);
    if (!w) return nullptr;
    before = w->updateSerial;
  }
  MRESULT r = callProc(pqmsg->hwnd, WM_PAINT, pqmsg->mp1, pqmsg->mp2);
  // A window procedure that neither painted nor invalidated would get WM_PAINT for ever.
  std::lock_guard<std::mutex> g(S().mu);
  if (auto w = findWindow(pqmsg->hwnd); w && w->updateSerial == before && !w->update.empty()) {
    w->update.clear();
    ++w->updateSerial;
    touchActivity();
  }
  return r;
}

BOOL APIENTRY VwPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::unique_lock<std::mutex> lk(S().mu);
  if (!hwnd) {
    QueuePtr q = thisQueue();
    if (!q) {
      setError(VWERR_NO_MSG_QUEUE);
      return FALSE;
    }
    postLocked(q, QMSG{0, msg, mp1, mp2, TxMsCount(), S().pointer, 0}, false);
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
  if (!q->alive) {
    setError(VWERR_INVALID_HMQ);
    return FALSE;
  }
  if (q->posted.size() >= q->cap) {
    setError(VWERR_QUEUE_FULL);
    return FALSE;
  }
  postLocked(q, QMSG{w->hwnd, msg, mp1, mp2, TxMsCount(), S().pointer, 0}, false);
  return TRUE;
}

BOOL APIENTRY VwPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::lock_guard<std::mutex> g(S().mu);
  QueuePtr q = hmq == HMQ_CURRENT ? thisQueue() : nullptr;
  if (!q) {
    auto it = S().queues.find(hmq);
    if (it != S().queues.end()) q = it->second;
  }
  if (!q || !q->alive) {
    setError(VWERR_INVALID_HMQ);
    return FALSE;
  }
  if (q->posted.size() >= q->cap) {
    setError(VWERR_QUEUE_FULL);
    return FALSE;
  }
  postLocked(q, QMSG{0, msg, mp1, mp2, TxMsCount(), S().pointer, 0}, false);
  return TRUE;
}

MRESULT APIENTRY VwSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::unique_lock<std::mutex> lk(S().mu);
  if (isForeign(hwnd)) {
    // Messages cross processes only by posting.
    setError(VWERR_INVALID_HWND);
    return nullptr;
  }
  return sendLocked(lk, hwnd, msg, mp1, mp2);
}

BOOL APIENTRY VwBroadcastMsg(HWND hwndParent, ULONG msg, MPARAM mp1, MPARAM mp2, ULONG rgf) {
  std::unique_lock<std::mutex> lk(S().mu);
  if (rgf & BMSG_POSTQUEUE) {
    for (auto &[h, q] : S().queues)
      if (q->alive && q->posted.size() < q->cap) postLocked(q, QMSG{0, msg, mp1, mp2, TxMsCount(), S().pointer, 0}, false);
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
    } else if (auto w = findWindow(h); w && w->queue && w->queue->alive && w->queue->posted.size() < w->queue->cap) {
      postLocked(w->queue, QMSG{h, msg, mp1, mp2, TxMsCount(), S().pointer, 0}, false);
    }
  }
  return TRUE;
}

BOOL APIENTRY VwInSendMsg(HAB) {
  std::lock_guard<std::mutex> g(S().mu);
  QueuePtr q = thisQueue();
  return q && q->inSend > 0;
}

ULONG APIENTRY VwQueryQueueStatus(HWND) {
  std::lock_guard<std::mutex> g(S().mu);
  QueuePtr q = thisQueue();
  if (!q) return 0;
  ULONG st = 0;
  if (!q->sent.empty()) st |= QS_SENDMSG;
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
  if (windowToPaint(q, 0)) st |= QS_PAINT;
  Timer *t = nullptr;
  if (dueTimer(q, 0, 0, 0, t)) st |= QS_TIMER;
  return st;
}

BOOL APIENTRY VwQueryWindowProcess(HWND hwnd, PID *ppid, TID *ptid) {
  bool foreign;
  {
    std::lock_guard<std::mutex> g(S().mu);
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
  std::lock_guard<std::mutex> g(S().mu);
  auto w = windowOrError(hwnd);
  if (!w) return FALSE;
  if (ppid) *ppid = static_cast<PID>(::getpid());
  if (ptid) *ptid = w->queue ? w->queue->tid : 0;
  return TRUE;
}

// ---- Timers ----

ULONG APIENTRY VwStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
  std::lock_guard<std::mutex> g(S().mu);
  QueuePtr q;
  HWND real = 0;
  if (hwnd) {
    auto w = findWindow(hwnd);
    if (!w || !w->queue) {
      setError(VWERR_INVALID_HWND);
      return 0;
    }
    if (idTimer > TID_USERMAX) {
      setError(VWERR_PARAMETER_OUT_OF_RANGE);
      return 0;
    }
    q = w->queue;
    real = w->hwnd;
  } else {
    q = thisQueue();
    if (!q) {
      setError(VWERR_NO_MSG_QUEUE);
      return 0;
    }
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
  std::lock_guard<std::mutex> g(S().mu);
  QueuePtr q;
  HWND real = 0;
  if (hwnd) {
    auto w = findWindow(hwnd);
    if (!w || !w->queue) {
      setError(VWERR_INVALID_HWND);
      return FALSE;
    }
    q = w->queue;
    real = w->hwnd;
  } else {
    q = thisQueue();
  }
  if (!q) {
    setError(VWERR_NO_MSG_QUEUE);
    return FALSE;
  }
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
  std::lock_guard<std::mutex> g(S().mu);
  ThreadRec *t = thisThread();
  if (!t) return 0;
  ULONG code = t->lastError;
  t->lastError = 0;
  if (!code) return 0;
  return (static_cast<ULONG>(SEVERITY_ERROR) << 16) | code;
}

}  // extern "C"
