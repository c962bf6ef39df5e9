// Threads with small per-process ids, priorities kept per thread, information blocks and
// the process-wide critical section.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tarvex/txthread.h"
#include "tarvex/txxcpt.h"
#include "tvxprocess.hpp"
#include "tvxtsan.hpp"

extern char **environ;

namespace tvx {
namespace {

struct ThreadRec {
  TID tid = 0;
  uint64_t serial = 0;
  bool layerStarted = false;
  bool released = true;  // CREATE_SUSPENDED clears it until TxResumeThread
  PFNTHREAD fn = nullptr;
  void *arg = nullptr;
  ULONG prioClass = PRTYC_REGULAR;
  ULONG prioLevel = 0;
  TIB tib{};
  TIB2 tib2{};
};

struct Registry {
  std::mutex lock;
  std::condition_variable changed;
  std::map<TID, ThreadRec *> live;  // by thread id
  std::set<uint64_t> aliveSerials;
  uint64_t nextSerial = 1;
  std::set<TID> endedIds;      // ids of layer-started threads that ended, until reused
  std::deque<TID> unreported;  // of those, the ones no wait has answered yet, oldest first
  std::vector<void (*)(uint64_t)> endHooks;
};

Registry &reg() {
  static Registry *r = new Registry;  // never destroyed: threads may end during exit
  return *r;
}

void forget(std::deque<TID> &ids, TID tid) { ids.erase(std::remove(ids.begin(), ids.end(), tid), ids.end()); }

TID lowestFreeId(Registry &r) {
  TID id = 1;
  for (auto &kv : r.live) {
    if (kv.first != id) break;
    ++id;
  }
  return id;
}

// Ends the calling thread's registration when the thread ends (return, TxExit or
// pthread_exit), so its id is free again.
struct ThreadSlot {
  ThreadRec *rec = nullptr;
  ~ThreadSlot();
};
thread_local ThreadSlot t_slot;

ThreadRec *registerCurrent(ThreadRec *rec) {
  auto &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.live.size() >= TX_MAX_THREADS) return nullptr;
  rec->tid = lowestFreeId(r);
  r.endedIds.erase(rec->tid);
  forget(r.unreported, rec->tid);
  rec->serial = r.nextSerial++;
  r.live[rec->tid] = rec;
  r.aliveSerials.insert(rec->serial);
  return rec;
}

void fillStack(ThreadRec *rec) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
      rec->tib.tib_pstack = addr;
      rec->tib.tib_pstacklimit = static_cast<char *>(addr) + size;
    }
    pthread_attr_destroy(&attr);
  }
  rec->tib.tib_ptib2 = &rec->tib2;
  rec->tib.tib_ordinal = rec->tid;
  rec->tib.tib_version = 20;
  rec->tib2.tib2_ultid = rec->tid;
  rec->tib2.tib2_version = 20;
  // The record is already registered: another thread may be changing its priority.
  std::lock_guard<std::mutex> g(reg().lock);
  rec->tib2.tib2_ulpri = (rec->prioClass << 8) | rec->prioLevel;
}

ThreadRec *current() {
  if (t_slot.rec) return t_slot.rec;
  auto *rec = new ThreadRec;
  if (!registerCurrent(rec)) {
    delete rec;
    return nullptr;
  }
  fillStack(rec);
  t_slot.rec = rec;
  return rec;
}

ThreadSlot::~ThreadSlot() {
  if (!rec) return;
  auto &r = reg();
  std::vector<void (*)(uint64_t)> hooks;
  {
    std::lock_guard<std::mutex> g(r.lock);
    hooks = r.endHooks;
  }
  for (auto fn : hooks) fn(rec->serial);
  {
    std::lock_guard<std::mutex> g(r.lock);
    r.live.erase(rec->tid);
    r.aliveSerials.erase(rec->serial);
    if (rec->layerStarted) {
      r.endedIds.insert(rec->tid);
      r.unreported.push_back(rec->tid);
    }
  }
  r.changed.notify_all();
  delete rec;
  rec = nullptr;
}

struct StartBox {
  ThreadRec *rec;
};

void *threadMain(void *p) {
  auto *rec = static_cast<ThreadRec *>(p);
  t_slot.rec = rec;
  fillStack(rec);
  auto &r = reg();
  {
    std::unique_lock<std::mutex> g(r.lock);
    r.changed.wait(g, [&] { return rec->released; });
  }
  rec->fn(rec->arg);
  return nullptr;
}

// The main thread is thread 1: registered when the layer is loaded.
struct MainRegistrar {
  MainRegistrar() { current(); }
} g_mainRegistrar;

ULONG clampLevel(long v) { return static_cast<ULONG>(std::clamp<long>(v, 0, 31)); }

APIRET applyPriority(ThreadRec *rec, ULONG cls, LONG delta) {
  if (cls != PRTYC_NOCHANGE) {
    rec->prioClass = cls;
    rec->prioLevel = 0;
  }
  rec->prioLevel = clampLevel(static_cast<long>(rec->prioLevel) + delta);
  rec->tib2.tib2_ulpri = (rec->prioClass << 8) | rec->prioLevel;
  return NO_ERROR;
}

// ---- Critical section ----
struct CritSec {
  std::mutex lock;
  std::condition_variable free;
  uint64_t owner = 0;
  ULONG depth = 0;
} g_crit;

void critThreadEnded(uint64_t serial) {
  std::lock_guard<std::mutex> g(g_crit.lock);
  if (g_crit.owner == serial) {
    g_crit.owner = 0;
    g_crit.depth = 0;
    g_crit.free.notify_all();
  }
}

struct CritRegistrar {
  CritRegistrar() { onThreadEnd(&critThreadEnded); }
} g_critRegistrar;

// ---- Process information block ----
struct ProcBlock {
  std::once_flag once;
  PIB pib{};
  std::string cmd, env;
} g_proc;

void fillProcBlock() {
  g_proc.pib.pib_ulpid = static_cast<ULONG>(::getpid());
  g_proc.pib.pib_ulppid = static_cast<ULONG>(::getppid());
  g_proc.pib.pib_hmte = 0;
  g_proc.pib.pib_ultype = 2;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string raw = ss.str();
  std::vector<std::string> args;
  size_t b = 0;
  for (size_t i = 0; i < raw.size(); ++i)
    if (raw[i] == '\0') {
      args.push_back(raw.substr(b, i - b));
      b = i + 1;
    }
  std::string cmd = args.empty() ? std::string() : args[0];
  cmd.push_back('\0');
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) cmd.push_back(' ');
    cmd += args[i];
  }
  cmd.push_back('\0');
  cmd.push_back('\0');
  g_proc.cmd = cmd;
  std::string env;
  for (char **e = environ; e && *e; ++e) {
    env += *e;
    env.push_back('\0');
  }
  env.push_back('\0');
  g_proc.env = env;
  g_proc.pib.pib_pchcmd = g_proc.cmd.data();
  g_proc.pib.pib_pchenv = g_proc.env.data();
}

}  // namespace

uint64_t threadSerial() {
  ThreadRec *rec = current();
  return rec ? rec->serial : 0;
}

bool threadAlive(uint64_t serial) {
  auto &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  return r.aliveSerials.count(serial) != 0;
}

void onThreadEnd(void (*fn)(uint64_t)) {
  auto &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  r.endHooks.push_back(fn);
}

// Head of the calling thread's exception chain, kept in its information block.
PVOID *exceptionChainSlot() {
  ThreadRec *rec = current();
  return rec ? &rec->tib.tib_pexchain : nullptr;
}

}  // namespace tvx

using namespace tvx;

extern "C" {

APIRET TxCreateThread(PTID ptid, PFNTHREAD pfn, PVOID arg, ULONG flags, ULONG cbStack) {
  if (!ptid || !pfn) return ERROR_INVALID_PARAMETER;
  *ptid = 0;
  if (flags & ~(CREATE_SUSPENDED | STACK_COMMITTED)) return ERROR_INVALID_PARAMETER;
  auto *rec = new ThreadRec;
  rec->layerStarted = true;
  rec->released = !(flags & CREATE_SUSPENDED);
  rec->fn = pfn;
  rec->arg = arg;
  // A new thread starts with the creator's priority.
  if (ThreadRec *self = current()) {
    rec->prioClass = self->prioClass;
    rec->prioLevel = self->prioLevel;
  }
  if (!registerCurrent(rec)) {
    delete rec;
    return ERROR_MAX_THRDS_REACHED;
  }
  TID tid = rec->tid;
  // A sanitizer's own room comes on top, so that the thread keeps the stack it counts on.
  size_t stack = std::max<size_t>(cbStack, TX_MIN_THREAD_STACK) + kSanitizerStackReserve;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, (stack + 0xFFFF) & ~static_cast<size_t>(0xFFFF));
  pthread_t th;
  int rc = pthread_create(&th, &attr, &threadMain, rec);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    auto &r = reg();
    {
      std::lock_guard<std::mutex> g(r.lock);
      r.live.erase(tid);
      r.aliveSerials.erase(rec->serial);
    }
    delete rec;
    return rc == EAGAIN ? ERROR_MAX_THRDS_REACHED : ERROR_NOT_ENOUGH_MEMORY;
  }
  *ptid = tid;
  return NO_ERROR;
}

int TxBeginThread(void (*start)(void *), void *stackBottom, unsigned cbStack, void *arg) {
  (void)stackBottom;
  TID tid = 0;
  if (TxCreateThread(&tid, start, arg, CREATE_READY, cbStack) != NO_ERROR) return -1;
  return static_cast<int>(tid);
}

APIRET TxResumeThread(TID tid) {
  auto &r = reg();
  {
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.live.find(tid);
    if (it == r.live.end()) return ERROR_INVALID_THREADID;
    it->second->released = true;
  }
  r.changed.notify_all();
  return NO_ERROR;
}

APIRET TxWaitThread(PTID ptid, ULONG option) {
  if (!ptid || option > DCWW_NOWAIT) return ERROR_INVALID_PARAMETER;
  ThreadRec *self = current();
  TID want = *ptid;
  if (want == 1 || (self && want == self->tid)) return ERROR_INVALID_THREADID;
  auto &r = reg();
  std::unique_lock<std::mutex> g(r.lock);
  if (want != 0) {
    auto it = r.live.find(want);
    // A thread that has already ended (and whose id no new thread has taken) is done.
    if (it == r.live.end()) {
      if (!r.endedIds.count(want)) return ERROR_INVALID_THREADID;
      forget(r.unreported, want);
      return NO_ERROR;
    }
    if (!it->second->layerStarted) return ERROR_INVALID_THREADID;
    uint64_t serial = it->second->serial;
    if (option == DCWW_NOWAIT) return ERROR_THREAD_NOT_TERMINATED;
    r.changed.wait(g, [&] { return r.aliveSerials.count(serial) == 0; });
    forget(r.unreported, want);
    return NO_ERROR;
  }
  // Any thread: one that ended before the call and no wait has answered yet counts too, so
  // an end is never lost to the moment the caller comes to wait.
  auto othersRun = [&] {
    for (auto &kv : r.live)
      if (kv.second->layerStarted && kv.second != self) return true;
    return false;
  };
  if (r.unreported.empty()) {
    if (!othersRun()) return ERROR_INVALID_THREADID;
    if (option == DCWW_NOWAIT) return ERROR_THREAD_NOT_TERMINATED;
    r.changed.wait(g, [&] { return !r.unreported.empty() || !othersRun(); });
    if (r.unreported.empty()) return ERROR_INVALID_THREADID;  // another wait answered for the last one
  }
  *ptid = r.unreported.front();
  r.unreported.pop_front();
  return NO_ERROR;
}

TID TxQueryThreadId(void) {
  ThreadRec *rec = current();
  return rec ? rec->tid : 0;
}

PID TxQueryProcessId(void) { return static_cast<PID>(::getpid()); }

APIRET TxSetPriority(ULONG scope, ULONG priorityClass, LONG delta, ULONG id) {
  if (priorityClass > PRTYC_FOREGROUNDSERVER) return ERROR_INVALID_PRIORITY;
  if (delta < PRTYD_MINIMUM || delta > PRTYD_MAXIMUM) return ERROR_INVALID_PRIORITY;
  auto &r = reg();
  if (scope == PRTYS_THREAD) {
    ThreadRec *self = current();
    std::lock_guard<std::mutex> g(r.lock);
    ThreadRec *target = self;
    if (id != 0) {
      auto it = r.live.find(id);
      if (it == r.live.end()) return ERROR_INVALID_THREADID;
      target = it->second;
    }
    if (!target) return ERROR_INVALID_THREADID;
    return applyPriority(target, priorityClass, delta);
  }
  if (scope == PRTYS_PROCESS || scope == PRTYS_PROCESSTREE) {
    if (id != 0 && id != static_cast<ULONG>(::getpid())) return ERROR_INVALID_PROCID;
    current();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto &kv : r.live) applyPriority(kv.second, priorityClass, delta);
    return NO_ERROR;
  }
  return ERROR_INVALID_PARAMETER;
}

APIRET TxQueryPriority(TID tid, PULONG pulPriority) {
  if (!pulPriority) return ERROR_INVALID_PARAMETER;
  ThreadRec *self = current();
  auto &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  ThreadRec *target = self;
  if (tid != 0) {
    auto it = r.live.find(tid);
    if (it == r.live.end()) return ERROR_INVALID_THREADID;
    target = it->second;
  }
  if (!target) return ERROR_INVALID_THREADID;
  *pulPriority = (target->prioClass << 8) | target->prioLevel;
  return NO_ERROR;
}

APIRET TxGetInfoBlocks(PTIB *pptib, PPIB *pppib) {
  if (pptib) {
    ThreadRec *rec = current();
    if (!rec) return ERROR_MAX_THRDS_REACHED;
    *pptib = &rec->tib;
  }
  if (pppib) {
    std::call_once(g_proc.once, fillProcBlock);
    *pppib = &g_proc.pib;
  }
  return NO_ERROR;
}

APIRET TxEnterCritSec(void) {
  ThreadRec *rec = current();
  uint64_t me = rec ? rec->serial : 0;
  std::unique_lock<std::mutex> g(g_crit.lock);
  if (g_crit.owner == me && me != 0) {
    if (g_crit.depth >= 0xFFFF) return ERROR_CRITSEC_OVERFLOW;
    ++g_crit.depth;
  } else {
    g_crit.free.wait(g, [] { return g_crit.owner == 0; });
    g_crit.owner = me;
    g_crit.depth = 1;
  }
  if (rec) rec->tib2.tib2_usMCCount = static_cast<USHORT>(g_crit.depth);
  return NO_ERROR;
}

APIRET TxExitCritSec(void) {
  ThreadRec *rec = current();
  uint64_t me = rec ? rec->serial : 0;
  std::lock_guard<std::mutex> g(g_crit.lock);
  if (g_crit.owner != me || g_crit.depth == 0) return ERROR_CRITSEC_UNDERFLOW;
  if (--g_crit.depth == 0) {
    g_crit.owner = 0;
    g_crit.free.notify_one();
  }
  if (rec) rec->tib2.tib2_usMCCount = static_cast<USHORT>(g_crit.depth);
  return NO_ERROR;
}

}  // extern "C"
