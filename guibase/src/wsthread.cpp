// The window-system thread: its start and end, its loop and the object window that runs
// the calls handed over by client threads.
//
// Each call is a record of its own in the call table, named in the posted message by its id:
// the object window runs only calls it finds there (a message from anywhere else names
// none), a synchronous call waits on its own event semaphore, and its routine owns what it
// needs. So a call whose wait runs out neither reads another call's result nor is woken by
// one, and its routine still runs safely later.
#include <new>
#include <unordered_map>
#include <utility>

#include "zfint.hpp"

namespace zf {

WsState &ws() {
  static WsState s;
  return s;
}

namespace {

enum class CallKind { Sync, Async, Function };

struct Call {
  CallKind kind = CallKind::Sync;
  Routine routine;
  ZFGXFUNCTION fn = nullptr;
  ZFPTRVAL arg = 0;
  HEV done = 0;  // posted once the call is done with (synchronous calls and functions)
  uint16_t result = 0;
  bool ran = false;          // false when the thread ended before it could run the call
  std::atomic<int> refs{1};  // the waiting caller and the thread
};

// The call table, under its own mutex (never held while a call runs or is waited for).
HMTX g_tableLock = 0;
std::unordered_map<uint32_t, Call *> g_calls;
uint32_t g_nextId = 1;

// Start-up state.
std::atomic<bool> g_startOk{false};
std::atomic<bool> g_routineClaimed{false};
HEV g_readyEv = 0;  // posted when a client's thread may enter the loop
TID g_libraryTid = 0;

uint32_t addCall(Call *c) {
  TxRequestMutexSem(g_tableLock, SEM_INDEFINITE_WAIT);
  uint32_t id = 0;
  try {
    do {
      id = g_nextId++;
    } while (!id || g_calls.count(id));
    g_calls.emplace(id, c);
  } catch (const std::bad_alloc &) {
    id = 0;
  }
  TxReleaseMutexSem(g_tableLock);
  return id;
}

// Removes the call from the table: any call, or only one of the kind given.
Call *takeCall(uint32_t id, const CallKind *kind = nullptr) {
  TxRequestMutexSem(g_tableLock, SEM_INDEFINITE_WAIT);
  Call *c = nullptr;
  if (auto it = g_calls.find(id); it != g_calls.end() && (!kind || it->second->kind == *kind)) {
    c = it->second;
    g_calls.erase(it);
  }
  TxReleaseMutexSem(g_tableLock);
  return c;
}

void release(Call *c) {
  if (c->refs.fetch_sub(1) != 1) return;
  if (c->done) TxCloseEventSem(c->done);
  delete c;
}

// A call whose message could not be posted: unless the ending thread has already taken it
// from the table (and lets it go itself), the thread's share goes too.
void unposted(uint32_t id, Call *c) {
  if (!id || takeCall(id)) release(c);
}

// Runs a call (or, with run false, only lets its waiter go) on the window-system thread.
void complete(Call *c, bool run) {
  c->ran = run;
  switch (c->kind) {
    case CallKind::Async:
      if (run) c->routine();
      break;
    case CallKind::Sync:
      if (run) c->result = c->routine();
      TxPostEventSem(c->done);
      break;
    case CallKind::Function:
      if (run) c->result = static_cast<uint16_t>(c->fn(c->arg) & 0xFFFF);
      TxPostEventSem(c->done);
      break;
  }
  release(c);
}

// Calls still in the table when the thread ends: their waiters go without a result.
void sweepCalls() {
  for (;;) {
    TxRequestMutexSem(g_tableLock, SEM_INDEFINITE_WAIT);
    Call *c = nullptr;
    if (!g_calls.empty()) {
      c = g_calls.begin()->second;
      g_calls.erase(g_calls.begin());
    }
    TxReleaseMutexSem(g_tableLock);
    if (!c) return;
    complete(c, false);
  }
}

MRESULT EXPENTRY objectProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  static constexpr struct {
    ULONG msg;
    CallKind kind;
  } kinds[] = {
      {ZFM_CALLSYNC, CallKind::Sync}, {ZFM_CALLASYNC, CallKind::Async}, {ZFM_CALLFUNCTION, CallKind::Function}};
  for (const auto &k : kinds) {
    if (msg != k.msg) continue;
    // Only a call of this message's kind that the table holds runs.
    if (Call *c = takeCall(ULONGFROMMP(mp1), &k.kind)) complete(c, true);
    if (msg == ZFM_CALLFUNCTION) break;
    return nullptr;
  }
  return VwDefWindowProc(hwnd, msg, mp1, mp2);
}

HEV openByHandle(HEV h) {
  HEV copy = h;
  return TxOpenEventSem(nullptr, &copy) == NO_ERROR ? copy : 0;
}

// The body of the window-system thread, on the library's thread or a client's.
void threadBody() {
  WsState &s = ws();
  s.tid = TxQueryThreadId();
  const HAB hab = VwInitialize(0);
  // A client's thread that has a queue of its own keeps it and lends it to the loop.
  const HMQ hmq = VwCreateMsgQueue(hab, 0);
  s.threadHab = hab;
  s.threadHmq = hmq;
  s.desktop = VwQueryDesktopWindow(hab, 0);
  VwRegisterClass(hab, "ZFWindow", windowProc, CS_CLIPCHILDREN | CS_CLIPSIBLINGS | CS_SIZEREDRAW | CS_MOVENOTIFY, 4);
  VwRegisterClass(hab, "ZFObject", objectProc, 0, 0);
  const HWND obj =
      hab ? VwCreateWindow(HWND_OBJECT, "ZFObject", nullptr, 0, 0, 0, 0, 0, 0, HWND_BOTTOM, 0, nullptr, nullptr) : 0;
  const HEV posted = openByHandle(s.eventsPosted);
  const HEV completion = openByHandle(s.completion);
  g_startOk = obj != 0 && posted && completion;
  if (g_startOk) {
    s.object = obj;
    TxPostEventSem(s.completion);
    QMSG q;
    while (VwGetMsg(hab, &q, 0, 0, 0)) VwDispatchMsg(hab, &q);
    // Calls posted before the quit still run.
    while (VwPeekMsg(hab, &q, obj, ZFM_CALLSYNC, ZFM_CALLFUNCTION, PM_REMOVE)) VwDispatchMsg(hab, &q);
  }
  s.object = 0;
  if (obj) VwDestroyWindow(obj);
  sweepCalls();
  if (hmq) VwDestroyMsgQueue(hmq);
  if (hab) VwTerminate(hab);
  s.threadHab = 0;
  s.threadHmq = 0;
  s.tid = 0;
  TxPostEventSem(s.completion);
  if (posted) TxCloseEventSem(posted);
  if (completion) TxCloseEventSem(completion);
}

void libraryThread(PVOID) { threadBody(); }

// What OSUSERGXTHREADADDR hands out: the client's thread waits, in 5-ms steps, until
// ZFUSERINITIALIZE lets it in.
void clientRoutine(void *) {
  if (g_routineClaimed.exchange(true)) return;  // one thread runs the loop
  ws().tid = TxQueryThreadId();
  while (!ws().ready.load()) TxWaitEventSem(g_readyEv, 5);
  threadBody();
}

void closeEvents() {
  WsState &s = ws();
  for (HEV *h : {&s.eventsPosted, &s.completion}) {
    if (*h) TxCloseEventSem(*h);
    *h = 0;
  }
}

}  // namespace

bool onWsThread() {
  const TID t = ws().tid.load();
  return t && t == TxQueryThreadId();
}

bool startThread() {
  WsState &s = ws();
  bool ok = TxCreateEventSem(nullptr, &s.eventsPosted, DC_SEM_SHARED, FALSE) == NO_ERROR &&
            TxCreateEventSem(nullptr, &s.completion, DC_SEM_SHARED, FALSE) == NO_ERROR &&
            TxCreateMutexSem(nullptr, &g_tableLock, 0, FALSE) == NO_ERROR;
  ULONG count = 0;
  g_startOk = false;
  if (ok) {
    TxResetEventSem(s.completion, &count);
    if (s.clientRuns.load()) {
      s.ready = true;
      TxPostEventSem(g_readyEv);
    } else {
      ok = TxCreateThread(&g_libraryTid, libraryThread, nullptr, CREATE_READY, 16384) == NO_ERROR;
    }
  }
  if (ok) {
    TxWaitEventSem(s.completion, SEM_INDEFINITE_WAIT);
    ok = g_startOk.load();
    if (!ok) {
      // The thread has cleaned up after itself and ended its loop.
      if (g_libraryTid) TxWaitThread(&g_libraryTid, DCWW_WAIT);
    }
  }
  if (!ok) {
    closeEvents();
    if (g_tableLock) TxCloseMutexSem(g_tableLock);
    g_tableLock = 0;
    g_libraryTid = 0;
    s.ready = false;
    s.clientRuns = false;
    g_routineClaimed = false;
    if (g_readyEv) TxResetEventSem(g_readyEv, &count);
    setStatus(ZFERR_STARTFAILED);
    return false;
  }
  // The calling thread's own connection; one the client made stays the client's.
  s.clientHab = VwInitialize(0);
  s.clientHmq = VwCreateMsgQueue(s.clientHab, 0);
  s.ownClientQueue = s.clientHmq != 0;
  s.screenCx = VwQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN);
  s.screenCy = VwQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN);
  return true;
}

void stopThread() {
  WsState &s = ws();
  ULONG count = 0;
  TxResetEventSem(s.completion, &count);
  const HWND obj = s.object.load();
  if (obj && VwPostMsg(obj, WM_QUIT, nullptr, nullptr)) TxWaitEventSem(s.completion, SEM_INDEFINITE_WAIT);
  if (g_libraryTid) TxWaitThread(&g_libraryTid, DCWW_WAIT);
  g_libraryTid = 0;
  if (s.ownClientQueue) VwDestroyMsgQueue(s.clientHmq);
  if (s.clientHab) VwTerminate(s.clientHab);
  s.clientHab = 0;
  s.clientHmq = 0;
  s.ownClientQueue = false;
  closeEvents();
  if (g_tableLock) TxCloseMutexSem(g_tableLock);
  g_tableLock = 0;
  s.ready = false;
  s.clientRuns = false;
  g_routineClaimed = false;
  if (g_readyEv) TxResetEventSem(g_readyEv, &count);
}

uint16_t callSync(Routine routine) {
  if (onWsThread()) return routine();
  Call *c = new (std::nothrow) Call{};
  if (!c || TxCreateEventSem(nullptr, &c->done, DC_SEM_SHARED, FALSE) != NO_ERROR) {
    delete c;
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  c->kind = CallKind::Sync;
  c->routine = std::move(routine);
  c->refs = 2;
  const uint32_t id = addCall(c);
  bool posted = false, ran = false;
  {
    LockSuspension unlocked;
    const HWND obj = ws().object.load();
    posted = id && obj && VwPostMsg(obj, ZFM_CALLSYNC, MPFROMLONG(id), nullptr);
    ran = posted && TxWaitEventSem(c->done, kSyncWaitMs) == NO_ERROR;
  }
  if (!posted) unposted(id, c);
  ran = ran && c->ran;
  const uint16_t result = ran ? c->result : 0;
  release(c);
  if (!ran) setStatus(ZFERR_TIMEOUT);
  return result;
}

void callAsync(Routine routine) {
  if (onWsThread()) {
    routine();
    return;
  }
  Call *c = new (std::nothrow) Call{};
  if (!c) {
    setStatus(ZFERR_NOMEMORY);
    return;
  }
  c->kind = CallKind::Async;
  c->routine = std::move(routine);
  c->refs = 2;  // the thread's share, and this one until the message is posted
  const uint32_t id = addCall(c);
  const HWND obj = ws().object.load();
  if (!id || !obj || !VwPostMsg(obj, ZFM_CALLASYNC, MPFROMLONG(id), nullptr)) unposted(id, c);
  release(c);
}

}  // namespace zf

using namespace zf;

extern "C" {

ZFTHREADROUTINE OSUSERGXTHREADADDR(void) {
  if (!g_readyEv && TxCreateEventSem(nullptr, &g_readyEv, DC_SEM_SHARED, FALSE) != NO_ERROR) g_readyEv = 0;
  ws().clientRuns = true;
  return clientRoutine;
}

uint16_t OSUSERGXCALLFUNCTION(ZFGXFUNCTION fn, ZFPTRVAL arg) {
  if (lib().initCount.load() == 0 || !ws().object.load()) {
    setStatus(ZFERR_NOTINITIALIZED);
    return 0;
  }
  if (!fn) return 0;
  if (onWsThread()) return static_cast<uint16_t>(fn(arg) & 0xFFFF);
  Call *c = new (std::nothrow) Call{};
  if (!c || TxCreateEventSem(nullptr, &c->done, DC_SEM_SHARED, FALSE) != NO_ERROR) {
    delete c;
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  c->kind = CallKind::Function;
  c->fn = fn;
  c->arg = arg;
  c->refs = 2;
  const uint32_t id = addCall(c);
  const HWND obj = ws().object.load();
  const bool posted = id && obj && VwPostMsg(obj, ZFM_CALLFUNCTION, MPFROMLONG(id), nullptr);
  if (posted) {
    TxWaitEventSem(c->done, SEM_INDEFINITE_WAIT);
  } else {
    unposted(id, c);
  }
  const uint16_t result = posted && c->ran ? c->result : 0;
  release(c);
  return result;
}

}  // extern "C"
