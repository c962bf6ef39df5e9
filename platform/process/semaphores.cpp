// Event semaphores and unnamed mutex semaphores of the process; named mutexes are shared
// by every process of the root (namedmutex.cpp).
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "namedmutex.hpp"
#include "tarvex/txtest.h"
#include "tarvex/txthread.h"
#include "tvxprocess.hpp"

namespace tvx {
namespace {

// Keeps both kinds of semaphore in handle-keyed tables behind one process-wide lock. A create call
// builds the object and files it under a fresh handle; later calls look the handle up under
// g_lock. Waiters sleep on the object's own condition variable with that same lock, so no post or
// release can slip in between the test and the sleep. Mutex calls first pass handles of named
// mutexes on to their own module, before g_lock is taken. When a thread ends, a callback frees the
// unnamed mutexes it still owned, and the next successful request reports that.
struct EventSem {
  std::string name;  // upper case, "" when unnamed
  bool posted = false;
  // Posts since the last successful reset, stopping at 0xFFFF. An event created in the posted
  // state still starts at 0.
  ULONG postCount = 0;
  uint64_t posts = 0;  // every post, never reset: wakes waiters even when a reset follows
  ULONG opens = 1;
  ULONG waiters = 0;
  std::condition_variable cv;
};

struct MutexSem {  // unnamed
  // Ownership is decided by this serial; ownerTid is kept only to answer queries.
  uint64_t ownerSerial = 0;
  TID ownerTid = 0;
  // Nesting depth of the owner's requests; 0 means the mutex is free.
  ULONG count = 0;
  // Set when an owner ends while holding the mutex, and cleared by the next thread that acquires
  // it.
  bool ownerDied = false;
  ULONG opens = 1;
  ULONG waiters = 0;
  std::condition_variable cv;
};

std::mutex g_lock;  // guards every semaphore's state and the tables
std::map<ULONG, std::shared_ptr<EventSem>> g_events;
std::map<ULONG, std::shared_ptr<MutexSem>> g_mutexes;
ULONG g_nextHandle = 0x20000;

constexpr ULONG kMaxRequests = 0xFFFF;

// Handles of the process's semaphores stay below those of the named mutexes.
ULONG newHandle() {
  // The caller holds g_lock, since both tables are probed for a free number.
  ULONG h;
  do {
    h = g_nextHandle++;
    // The counter restarts at 0x20000 when it wraps or reaches the named-mutex handles. Numbers
    // met after that may still be open, which is why the loop tests both tables.
    if (g_nextHandle < 0x20000 || isNamedMutexHandle(g_nextHandle)) g_nextHandle = 0x20000;
  } while (g_events.count(h) || g_mutexes.count(h));
  return h;
}

// "\SEM32\NAME" in upper case, "" for no name; false for a name without the prefix.
bool semName(const char *name, std::string &out) {
  out.clear();
  if (!name) return true;
  static const char prefix[] = "\\SEM32\\";
  // sizeof counts the terminating zero, so the prefix length is 7 and name[7] is the first
  // character after it. The prefix alone is therefore refused.
  if (strncasecmp(name, prefix, sizeof prefix - 1) != 0 || !name[sizeof prefix - 1]) return false;
  for (const char *p = name; *p; ++p) out.push_back(static_cast<char>(toupper(static_cast<unsigned char>(*p))));
  return out.size() < 256;
}

template <class M>
typename M::mapped_type findByName(M &table, const std::string &name) {
  // Unnamed events carry an empty name, so an empty search string would match one of them; callers
  // search only for non-empty names.
  for (auto &kv : table)
    if (kv.second->name == name) return kv.second;
  return nullptr;
}

template <class M>
ULONG handleOf(M &table, const typename M::mapped_type &p) {
  for (auto &kv : table)
    if (kv.second == p) return kv.first;
  // 0 can stand for "not found" because handles start at 0x20000.
  return 0;
}

// Waits on cv until ready() with a time-out in ms (SEM_INDEFINITE_WAIT: forever).
template <class Pred>
bool waitFor(std::unique_lock<std::mutex> &g, std::condition_variable &cv, ULONG ms, Pred ready) {
  // Testing before the time-out is looked at makes SEM_IMMEDIATE_RETURN a plain poll that can
  // still succeed.
  if (ready()) return true;
  if (ms == SEM_IMMEDIATE_RETURN) return false;
  if (ms == SEM_INDEFINITE_WAIT) {
    cv.wait(g, ready);
    return true;
  }
  return cv.wait_for(g, std::chrono::milliseconds(ms), ready);
}

void mutexOwnerEnded(uint64_t serial) {
  std::lock_guard<std::mutex> g(g_lock);
  for (auto &kv : g_mutexes) {
    auto &m = *kv.second;
    // A thread that ends with count 3 leaves count 0 and ownerDied set. One waiter then takes the
    // mutex and gets ERROR_SEM_OWNER_DIED; the others find count 1 and sleep on.
    if (m.ownerSerial == serial) {
      m.ownerSerial = 0;
      m.ownerTid = 0;
      m.count = 0;
      m.ownerDied = true;
      m.cv.notify_all();
    }
  }
}

struct Registrar {
  Registrar() { onThreadEnd(&mutexOwnerEnded); }
} g_registrar;

}  // namespace
}  // namespace tvx

using namespace tvx;

extern "C" {

APIRET TxCreateEventSem(PCSZ name, PHEV phev, ULONG flags, BOOL fPosted) {
  if (!phev || (flags & ~DC_SEM_SHARED)) return ERROR_INVALID_PARAMETER;
  std::string n;
  if (!semName(name, n)) return ERROR_INVALID_NAME;
  // Events and mutexes refuse each other's names; TxCreateMutexSem makes the matching check
  // against g_events.
  if (!n.empty() && namedMutexExists(n)) return ERROR_DUPLICATE_NAME;
  std::lock_guard<std::mutex> g(g_lock);
  if (!n.empty() && findByName(g_events, n)) return ERROR_DUPLICATE_NAME;
  auto e = std::make_shared<EventSem>();
  e->name = n;
  e->posted = fPosted != FALSE;
  ULONG h = newHandle();
  g_events[h] = e;
  *phev = h;
  return NO_ERROR;
}

APIRET TxOpenEventSem(PCSZ name, PHEV phev) {
  if (!phev) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(g_lock);
  if (name) {
    std::string n;
    if (!semName(name, n)) return ERROR_INVALID_NAME;
    auto e = findByName(g_events, n);
    if (!e) return ERROR_SEM_NOT_FOUND;
    // Opening by name yields the handle the creator got, not a new one, so each open needs its own
    // close on that same handle.
    ++e->opens;
    *phev = handleOf(g_events, e);
    return NO_ERROR;
  }
  auto it = g_events.find(*phev);
  if (it == g_events.end()) return ERROR_INVALID_HANDLE;
  ++it->second->opens;
  return NO_ERROR;
}

APIRET TxCloseEventSem(HEV hev) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_events.find(hev);
  if (it == g_events.end()) return ERROR_INVALID_HANDLE;
  auto &e = *it->second;
  // The last close is refused while threads wait, so a waiter's event stays in the table.
  if (e.opens == 1 && e.waiters) return ERROR_SEM_BUSY;
  if (--e.opens == 0) g_events.erase(it);
  return NO_ERROR;
}

APIRET TxPostEventSem(HEV hev) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_events.find(hev);
  if (it == g_events.end()) return ERROR_INVALID_HANDLE;
  auto &e = *it->second;
  // Repeated posts are counted too: after three posts the last two have returned
  // ERROR_ALREADY_POSTED, and a reset reports 3.
  if (e.postCount < 0xFFFF) ++e.postCount;
  ++e.posts;
  if (e.posted) return ERROR_ALREADY_POSTED;
  e.posted = true;
  e.cv.notify_all();
  return NO_ERROR;
}

APIRET TxResetEventSem(HEV hev, PULONG pulPostCt) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_events.find(hev);
  if (it == g_events.end()) return ERROR_INVALID_HANDLE;
  auto &e = *it->second;
  // Written before the state is tested, so the caller gets a count (0) even with
  // ERROR_ALREADY_RESET.
  if (pulPostCt) *pulPostCt = e.postCount;
  if (!e.posted) return ERROR_ALREADY_RESET;
  e.posted = false;
  e.postCount = 0;
  return NO_ERROR;
}

APIRET TxWaitEventSem(HEV hev, ULONG msTimeout) {
  std::unique_lock<std::mutex> g(g_lock);
  auto it = g_events.find(hev);
  if (it == g_events.end()) return ERROR_INVALID_HANDLE;
  auto e = it->second;
  ++e->waiters;
  // A post wakes every waiter, even when a reset follows before they run.
  uint64_t seen = e->posts;
  // If posts was 4 on entry, a post makes it 5 and a quick reset clears posted; the waiter still
  // sees 5 != 4 and succeeds.
  bool ok = waitFor(g, e->cv, msTimeout, [&] { return e->posted || e->posts != seen; });
  --e->waiters;
  return ok ? NO_ERROR : ERROR_TIMEOUT;
}

APIRET TxQueryEventSem(HEV hev, PULONG pulPostCt) {
  if (!pulPostCt) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_events.find(hev);
  if (it == g_events.end()) return ERROR_INVALID_HANDLE;
  *pulPostCt = it->second->postCount;
  return NO_ERROR;
}

APIRET TxTestQueryEventSemWaiters(HEV hev, PULONG pulWaiters) {
  if (!pulWaiters) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_events.find(hev);
  // The count includes threads already notified that have not yet got g_lock back.
  if (it == g_events.end()) return ERROR_INVALID_HANDLE;
  *pulWaiters = it->second->waiters;
  return NO_ERROR;
}

APIRET TxCreateMutexSem(PCSZ name, PHMTX phmtx, ULONG flags, BOOL fOwned) {
  if (!phmtx || (flags & ~DC_SEM_SHARED)) return ERROR_INVALID_PARAMETER;
  std::string n;
  if (!semName(name, n)) return ERROR_INVALID_NAME;
  if (!n.empty()) {
    {
      std::lock_guard<std::mutex> g(g_lock);
      if (findByName(g_events, n)) return ERROR_DUPLICATE_NAME;
    }
    return createNamedMutex(n, fOwned != FALSE, phmtx);
  }
  uint64_t me = threadSerial();
  TID tid = TxQueryThreadId();
  std::lock_guard<std::mutex> g(g_lock);
  auto m = std::make_shared<MutexSem>();
  if (fOwned) {
    m->ownerSerial = me;
    m->ownerTid = tid;
    m->count = 1;
  }
  ULONG h = newHandle();
  g_mutexes[h] = m;
  *phmtx = h;
  return NO_ERROR;
}

APIRET TxOpenMutexSem(PCSZ name, PHMTX phmtx) {
  if (!phmtx) return ERROR_INVALID_PARAMETER;
  if (name) {
    std::string n;
    if (!semName(name, n)) return ERROR_INVALID_NAME;
    return openNamedMutex(n, phmtx);
  }
  if (isNamedMutexHandle(*phmtx)) return openNamedMutexHandle(*phmtx);
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_mutexes.find(*phmtx);
  if (it == g_mutexes.end()) return ERROR_INVALID_HANDLE;
  ++it->second->opens;
  return NO_ERROR;
}

APIRET TxCloseMutexSem(HMTX hmtx) {
  if (isNamedMutexHandle(hmtx)) return closeNamedMutex(hmtx);
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_mutexes.find(hmtx);
  if (it == g_mutexes.end()) return ERROR_INVALID_HANDLE;
  auto &m = *it->second;
  // A held or awaited mutex refuses only its last close; earlier closes just lower the open count.
  if (m.opens == 1 && (m.waiters || m.count)) return ERROR_SEM_BUSY;
  if (--m.opens == 0) g_mutexes.erase(it);
  return NO_ERROR;
}

APIRET TxRequestMutexSem(HMTX hmtx, ULONG msTimeout) {
  if (isNamedMutexHandle(hmtx)) return requestNamedMutex(hmtx, msTimeout);
  uint64_t me = threadSerial();
  TID tid = TxQueryThreadId();
  std::unique_lock<std::mutex> g(g_lock);
  auto it = g_mutexes.find(hmtx);
  if (it == g_mutexes.end()) return ERROR_INVALID_HANDLE;
  auto m = it->second;
  // The owner never waits for itself: it nests, and must release as often as it requested.
  if (m->ownerSerial == me && m->count) {
    if (m->count >= kMaxRequests) return ERROR_TOO_MANY_SEM_REQUESTS;
    ++m->count;
    return NO_ERROR;
  }
  ++m->waiters;
  bool ok = waitFor(g, m->cv, msTimeout, [&] { return m->count == 0; });
  --m->waiters;
  if (!ok) return ERROR_TIMEOUT;
  m->ownerSerial = me;
  m->ownerTid = tid;
  m->count = 1;
  // The caller does own the mutex in this case and has to release it, although the return code is
  // not NO_ERROR.
  if (m->ownerDied) {
    m->ownerDied = false;
    return ERROR_SEM_OWNER_DIED;
  }
  return NO_ERROR;
}

APIRET TxReleaseMutexSem(HMTX hmtx) {
  if (isNamedMutexHandle(hmtx)) return releaseNamedMutex(hmtx);
  uint64_t me = threadSerial();
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_mutexes.find(hmtx);
  if (it == g_mutexes.end()) return ERROR_INVALID_HANDLE;
  auto &m = *it->second;
  if (m.count == 0 || m.ownerSerial != me) return ERROR_NOT_OWNER;
  if (--m.count == 0) {
    m.ownerSerial = 0;
    m.ownerTid = 0;
    // One wake-up is enough, as only one thread can take the mutex. If a new request gets in
    // first, the woken thread finds count non-zero and waits again.
    m.cv.notify_one();
  }
  return NO_ERROR;
}

APIRET TxQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pulCount) {
  if (isNamedMutexHandle(hmtx)) return queryNamedMutex(hmtx, ppid, ptid, pulCount);
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_mutexes.find(hmtx);
  if (it == g_mutexes.end()) return ERROR_INVALID_HANDLE;
  auto &m = *it->second;
  if (ppid) *ppid = m.count ? static_cast<PID>(::getpid()) : 0;
  if (ptid) *ptid = m.count ? m.ownerTid : 0;
  if (pulCount) *pulCount = m.count;
  return NO_ERROR;
}

}  // extern "C"
