// Named mutex semaphores shared by every process of the emulation root (namedmutex.hpp).
#include "namedmutex.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "sharedtable.hpp"
#include "tarvex/txthread.h"
#include "tvxcore.hpp"
#include "tvxprocess.hpp"
#include "tvxtsan.hpp"

namespace tvx {
namespace {

constexpr uint32_t kMagic = 0x54565331;  // "TVS1"
constexpr int kSlots = 256;
constexpr int kHolders = 64;
constexpr ULONG kMaxRequests = 0xFFFF;
// Handles of named mutexes; the per-process semaphores stay below this range.
constexpr ULONG kFirstHandle = 0x40000000u;
constexpr ULONG kLastHandle = 0x7FFFFFFFu;

struct Slot {
  uint32_t used;
  uint32_t gen;  // new whenever the slot is made anew
  char name[264];
  int32_t holders[kHolders];  // processes that have it open
  pthread_mutex_t mutex;      // robust, process-shared, error-checking
  // Written only by the owner while it holds the mutex.
  int32_t ownerPid;
  uint32_t ownerTid;
  uint64_t ownerSerial;
  uint32_t count;
  // The mutex was taken from a dead owner by a release that did not own it: the next
  // request reports the death.
  uint32_t diedPending;
};

struct Table {
  uint32_t magic;
  uint32_t nextGen;
  Slot slots[kSlots];
};

struct Local {  // a handle of this process
  int slot;
  uint32_t gen;
  ULONG opens;
  ULONG waiters;
};

// Lock order: the process lock, then the table's file lock. Neither is held while a thread
// waits for a slot's mutex.
struct State {
  std::mutex lock;
  int fd = -1;
  Table *table = nullptr;
  std::map<ULONG, Local> handles;
  ULONG next = kFirstHandle;
};

State &st() {
  static State *s = new State;
  return *s;
}

bool pidAlive(int32_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

bool openTable(State &s) {
  if (s.table) return true;
  std::string dir = runDir() + "/sem";
  ::mkdir(dir.c_str(), 0777);
  int fd = -1;
  void *p = mapTableFile(dir + "/mutexes", sizeof(Table), &fd);
  if (!p) return false;
  s.fd = fd;
  s.table = static_cast<Table *>(p);
  FileLock fl(fd);
  if (s.table->magic != kMagic) {
    std::memset(static_cast<void *>(s.table), 0, sizeof(Table));
    s.table->magic = kMagic;
    s.table->nextGen = 1;
  }
  return true;
}

void freeSlot(Slot &slot) { std::memset(static_cast<void *>(&slot), 0, sizeof slot); }

bool anyHolder(const Slot &slot) {
  for (int32_t h : slot.holders)
    if (h) return true;
  return false;
}

bool isHolder(const Slot &slot, int32_t pid) {
  for (int32_t h : slot.holders)
    if (h == pid) return true;
  return false;
}

bool addHolder(Slot &slot, int32_t pid) {
  if (isHolder(slot, pid)) return true;
  for (int32_t &h : slot.holders)
    if (!h) {
      h = pid;
      return true;
    }
  return false;
}

void removeHolder(Slot &slot, int32_t pid) {
  for (int32_t &h : slot.holders)
    if (h == pid) h = 0;
  if (!anyHolder(slot)) freeSlot(slot);
}

// Forgets processes that ended and the mutexes nobody has open any more.
void collect(Table &t) {
  for (Slot &slot : t.slots) {
    if (!slot.used) continue;
    for (int32_t &h : slot.holders)
      if (h && !pidAlive(h)) h = 0;
    if (!anyHolder(slot)) freeSlot(slot);
  }
}

Slot *findSlot(Table &t, const std::string &name) {
  for (Slot &slot : t.slots)
    if (slot.used && name == slot.name) return &slot;
  return nullptr;
}

ULONG addHandle(State &s, int slot, uint32_t gen) {
  ULONG h;
  do {
    h = s.next;
    s.next = s.next == kLastHandle ? kFirstHandle : s.next + 1;
  } while (s.handles.count(h));
  s.handles[h] = Local{slot, gen, 1, 0};
  return h;
}

// The slot of a handle of this process (the process lock held), or null.
Slot *slotOf(State &s, ULONG h, Local **local = nullptr) {
  auto it = s.handles.find(h);
  if (it == s.handles.end() || !s.table) return nullptr;
  Slot &slot = s.table->slots[it->second.slot];
  if (!slot.used || slot.gen != it->second.gen) return nullptr;
  if (local) *local = &it->second;
  return &slot;
}

void becomeOwner(Slot &slot) {
  slot.ownerPid = ::getpid();
  slot.ownerTid = TxQueryThreadId();
  slot.ownerSerial = threadSerial();
  slot.count = 1;
}

// A thread of this process that ends while it owns a named mutex: its owner fields go (the
// kernel marks the mutex itself once the thread has gone).
void threadEnded(uint64_t serial) {
  State &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.table) return;
  int32_t me = ::getpid();
  for (auto &kv : s.handles) {
    Slot *slot = slotOf(s, kv.first);
    if (slot && slot->ownerPid == me && slot->ownerSerial == serial) {
      sanitizerMutexAbandoned(&slot->mutex);
      slot->ownerPid = 0;
      slot->ownerTid = 0;
      slot->ownerSerial = 0;
      slot->count = 0;
    }
  }
}

// A new emulation root (tests): this process lets go of the old root's named mutexes.
void reinitialize() {
  State &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.table) {
    FileLock fl(s.fd);
    int32_t me = ::getpid();
    for (Slot &slot : s.table->slots)
      if (slot.used && isHolder(slot, me)) removeHolder(slot, me);
    ::munmap(s.table, sizeof(Table));
    ::close(s.fd);
  }
  s.table = nullptr;
  s.fd = -1;
  s.handles.clear();
}

struct Registrar {
  Registrar() {
    onThreadEnd(&threadEnded);
    onReinitialize(&reinitialize);
  }
} g_registrar;

}  // namespace

bool isNamedMutexHandle(ULONG h) { return h >= kFirstHandle && h <= kLastHandle; }

APIRET createNamedMutex(const std::string &name, bool owned, ULONG *ph) {
  State &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  if (!openTable(s)) return ERROR_NOT_ENOUGH_MEMORY;
  FileLock fl(s.fd);
  collect(*s.table);
  if (findSlot(*s.table, name)) return ERROR_DUPLICATE_NAME;
  int index = -1;
  for (int i = 0; i < kSlots && index < 0; ++i)
    if (!s.table->slots[i].used) index = i;
  if (index < 0) return ERROR_TOO_MANY_SEMAPHORES;
  Slot &slot = s.table->slots[index];
  freeSlot(slot);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  int rc = pthread_mutex_init(&slot.mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) return ERROR_NOT_ENOUGH_MEMORY;
  slot.used = 1;
  slot.gen = s.table->nextGen++;
  if (s.table->nextGen == 0) s.table->nextGen = 1;
  std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
  slot.holders[0] = ::getpid();
  if (owned && pthread_mutex_lock(&slot.mutex) == 0) becomeOwner(slot);
  *ph = addHandle(s, index, slot.gen);
  return NO_ERROR;
}

APIRET openNamedMutex(const std::string &name, ULONG *ph) {
  State &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  if (!openTable(s)) return ERROR_NOT_ENOUGH_MEMORY;
  FileLock fl(s.fd);
  collect(*s.table);
  Slot *slot = findSlot(*s.table, name);
  if (!slot) return ERROR_SEM_NOT_FOUND;
  int index = static_cast<int>(slot - s.table->slots);
  for (auto &kv : s.handles)
    if (kv.second.slot == index && kv.second.gen == slot->gen) {
      ++kv.second.opens;
      *ph = kv.first;
      return NO_ERROR;
    }
  if (!addHolder(*slot, ::getpid())) return ERROR_TOO_MANY_OPEN_FILES;
  *ph = addHandle(s, index, slot->gen);
  return NO_ERROR;
}

APIRET openNamedMutexHandle(ULONG h) {
  State &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  Local *local = nullptr;
  if (!slotOf(s, h, &local)) return ERROR_INVALID_HANDLE;
  ++local->opens;
  return NO_ERROR;
}

APIRET closeNamedMutex(ULONG h) {
  State &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  Local *local = nullptr;
  Slot *slot = slotOf(s, h, &local);
  if (!slot) return ERROR_INVALID_HANDLE;
  bool ownedHere = slot->count && slot->ownerPid == ::getpid();
  if (local->opens == 1 && (local->waiters || ownedHere)) return ERROR_SEM_BUSY;
  if (--local->opens) return NO_ERROR;
  s.handles.erase(h);
  FileLock fl(s.fd);
  removeHolder(*slot, ::getpid());
  return NO_ERROR;
}

APIRET requestNamedMutex(ULONG h, ULONG msTimeout) {
  State &s = st();
  Slot *slot;
  {
    std::lock_guard<std::mutex> g(s.lock);
    Local *local = nullptr;
    slot = slotOf(s, h, &local);
    if (!slot) return ERROR_INVALID_HANDLE;
    ++local->waiters;  // keeps the handle, and so the slot, while this thread waits
  }
  int rc;
  if (msTimeout == SEM_INDEFINITE_WAIT) {
    rc = pthread_mutex_lock(&slot->mutex);
  } else {
    struct timespec until {};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += msTimeout / 1000;
    until.tv_nsec += static_cast<long>(msTimeout % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    sanitizerBeforeTimedLock(&slot->mutex);
    rc = pthread_mutex_clocklock(&slot->mutex, CLOCK_MONOTONIC, &until);
    sanitizerAfterTimedLock(&slot->mutex, rc == 0 || rc == EOWNERDEAD);
  }
  {
    std::lock_guard<std::mutex> g(s.lock);
    Local *local = nullptr;
    if (slotOf(s, h, &local)) --local->waiters;
  }
  switch (rc) {
    case 0:
      becomeOwner(*slot);
      if (slot->diedPending) {
        slot->diedPending = 0;
        return ERROR_SEM_OWNER_DIED;
      }
      return NO_ERROR;
    case EDEADLK:  // the caller owns it already
      if (slot->count >= kMaxRequests) return ERROR_TOO_MANY_SEM_REQUESTS;
      ++slot->count;
      return NO_ERROR;
    case EOWNERDEAD:
      pthread_mutex_consistent(&slot->mutex);
      slot->diedPending = 0;
      becomeOwner(*slot);
      return ERROR_SEM_OWNER_DIED;
    case ETIMEDOUT:
    case EBUSY: return ERROR_TIMEOUT;
    default: return ERROR_INVALID_HANDLE;
  }
}

APIRET releaseNamedMutex(ULONG h) {
  State &s = st();
  Slot *slot;
  {
    std::lock_guard<std::mutex> g(s.lock);
    slot = slotOf(s, h);
    if (!slot) return ERROR_INVALID_HANDLE;
  }
  // Only the futex knows its owner for sure: a try by the owner answers EDEADLK.
  switch (pthread_mutex_trylock(&slot->mutex)) {
    case EDEADLK:
      if (--slot->count == 0) {
        slot->ownerPid = 0;
        slot->ownerTid = 0;
        slot->ownerSerial = 0;
        pthread_mutex_unlock(&slot->mutex);
      }
      return NO_ERROR;
    case 0:  // it was free: give it back
      pthread_mutex_unlock(&slot->mutex);
      return ERROR_NOT_OWNER;
    case EOWNERDEAD:  // taken from a dead owner: give it back and keep the death for the next request
      slot->diedPending = 1;
      pthread_mutex_consistent(&slot->mutex);
      pthread_mutex_unlock(&slot->mutex);
      return ERROR_NOT_OWNER;
    default: return ERROR_NOT_OWNER;
  }
}

APIRET queryNamedMutex(ULONG h, PPID ppid, PTID ptid, PULONG pulCount) {
  State &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  Slot *slot = slotOf(s, h);
  if (!slot) return ERROR_INVALID_HANDLE;
  bool owned = slot->count && pidAlive(slot->ownerPid);
  if (ppid) *ppid = owned ? static_cast<PID>(slot->ownerPid) : 0;
  if (ptid) *ptid = owned ? slot->ownerTid : 0;
  if (pulCount) *pulCount = owned ? slot->count : 0;
  return NO_ERROR;
}

bool namedMutexExists(const std::string &name) {
  State &s = st();
  std::lock_guard<std::mutex> g(s.lock);
  if (!openTable(s)) return false;
  FileLock fl(s.fd);
  collect(*s.table);
  return findSlot(*s.table, name) != nullptr;
}

}  // namespace tvx
