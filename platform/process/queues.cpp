// Named queues across processes: each queue is a file under $TARVEX_ROOT/run/queues/,
// mapped by the owner and the writers, holding a process-shared robust mutex, a condition
// variable and the waiting elements.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tarvex/txqueue.h"
#include "tvxcore.hpp"
#include "tvxshared.hpp"

namespace tvx {
namespace {

// Passes request records between processes through mapped files. TxCreateQueue prepares a queue
// under a temporary name and renames it into place, and TxOpenQueue maps the same file; later
// calls reach it through g_handles. TxWriteQueue appends an element and wakes readElement, which
// removes the one that pick chooses. The directory lock covers making, opening and ending queues,
// the queue's own mutex covers its elements, and g_lock covers this process's handles. The
// directory lock is taken before the other two, and those two are never held together. A queue
// whose magic is not kMagic has ended.
constexpr uint32_t kMagic = 0x54565131;  // "TVQ1"

struct QElem {
  int32_t pid;
  uint32_t request;
  uint32_t cb;
  uint32_t priority;
  // The writer's pointer as a number. The data itself is not copied into the queue, so the block
  // must be reachable at this address in the reader.
  uint64_t address;
  // Gives the order of writing, which the position in elems does not, because removal moves
  // elements.
  uint64_t seq;
};

// Each process maps this layout straight from the file, so it must hold no pointers into a
// process, and programs sharing a root must agree on it. mapQueue checks the size alone.
struct QShared {
  uint32_t magic;
  int32_t ownerPid;
  uint32_t order;
  uint32_t count;
  uint64_t seq;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  char name[264];
  QElem elems[TX_QUEUE_CAPACITY];
};

struct Handle {
  QShared *q = nullptr;
  bool owner = false;    // the creating handle: closing it ends the queue
  bool mayRead = false;  // a handle of the owning process
  std::string path;
  // Lets endQueue tell its own file from a newer queue made at the same path.
  ino_t ino = 0;
};

std::mutex g_lock;
std::map<HQUEUE, Handle> g_handles;
HQUEUE g_next = 0x3000;

// Signal 0 only tests for the process, and EPERM means it exists under another user. Zero and
// negative values are kept out because kill would take them as process groups.
bool pidAlive(int32_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

bool queueName(const char *name, std::string &upperName, std::string &file) {
  if (!name || strncasecmp(name, TX_QUEUES_PREFIX, sizeof TX_QUEUES_PREFIX - 1) != 0) return false;
  // The prefix alone is no name, and a length below 260 fits the 264-byte name field with its
  // terminator.
  if (!name[sizeof TX_QUEUES_PREFIX - 1] || std::strlen(name) >= 260) return false;
  upperName.clear();
  file.clear();
  for (const char *p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(toupper(static_cast<unsigned char>(*p)));
    upperName.push_back(static_cast<char>(c));
    // Other characters become a percent sign and two hex digits, so "a.b" turns into "A%2EB". The
    // percent sign is itself escaped, which keeps different names in different files.
    if (isalnum(c) || c == '_' || c == '-') {
      file.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      file += buf;
    }
  }
  return true;
}

std::string queueDir() {
  std::string d = runDir() + "/queues";
  ::mkdir(d.c_str(), 0777);
  return d;
}

QShared *mapQueue(const std::string &path, ino_t *ino) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat sb {};
  // Touching a mapped page beyond the end of a file raises SIGBUS, so a file too short for the
  // layout is refused.
  if (::fstat(fd, &sb) != 0 || static_cast<size_t>(sb.st_size) < sizeof(QShared)) {
    ::close(fd);
    return nullptr;
  }
  void *p = ::mmap(nullptr, sizeof(QShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  if (ino) *ino = sb.st_ino;
  return static_cast<QShared *>(p);
}

// Serialises creation and opening of queues between processes.
class DirLock {
 public:
  // Each object opens the file anew, so it also shuts out other threads of this process, and a
  // second one in the same thread would wait forever. The lock goes when the descriptor is closed,
  // even by the process dying.
  DirLock() {
    fd_ = ::open((queueDir() + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
  }
  ~DirLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirLock(const DirLock &) = delete;
  DirLock &operator=(const DirLock &) = delete;

 private:
  int fd_ = -1;
};

// Removes the files that no live queue stands behind: a half-made one (".q.new<pid>"; a
// queue is made and renamed into place under the directory lock, so one seen under the
// lock was left by a creator that died) and the file of a queue whose owner ended without
// closing it. Directory lock held.
void removeDeadQueues(const std::string &dir) {
  DIR *d = ::opendir(dir.c_str());
  if (!d) return;
  // Paths are gathered first and unlinked after the scan, so the directory does not change under
  // readdir.
  std::vector<std::string> dead;
  while (struct dirent *e = ::readdir(d)) {
    std::string name = e->d_name;
    std::string path = dir + "/" + name;
    if (name.find(".q.new") != std::string::npos) {
      dead.push_back(path);
    } else if (name.size() > 2 && name.compare(name.size() - 2, 2, ".q") == 0) {
      QShared *q = mapQueue(path, nullptr);
      if (!q) continue;
      bool live = q->magic == kMagic && pidAlive(q->ownerPid);
      ::munmap(q, sizeof(QShared));
      if (!live) dead.push_back(path);
    }
  }
  ::closedir(d);
  for (const auto &p : dead) ::unlink(p.c_str());
}

// Locks the queue's mutex, repairing it when its holder died.
void lockQueue(QShared *q) {
  int rc = pthread_mutex_lock(&q->mutex);
  // Unlocking without this call would make the mutex unusable for every process from then on.
  if (rc == EOWNERDEAD) pthread_mutex_consistent(&q->mutex);
}

bool lookup(HQUEUE hq, Handle &out) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_handles.find(hq);
  if (it == g_handles.end()) return false;
  // Callers get a copy so that they can block on the queue without holding g_lock. The copy shares
  // the mapping and does not own it.
  out = it->second;
  return true;
}

HQUEUE addHandle(const Handle &h) {
  std::lock_guard<std::mutex> g(g_lock);
  HQUEUE id;
  // Zero is skipped because the create and open calls store it for failure, and ids in use are
  // skipped in case the counter wraps.
  do {
    id = g_next++;
  } while (id == 0 || g_handles.count(id));
  g_handles[id] = h;
  return id;
}

// Index of the element to read next, by the queue's order.
int pick(const QShared *q) {
  // Take seq 1 with priority 3, and seq 2 and 3 with priority 7: QUE_LIFO picks seq 3,
  // QUE_PRIORITY picks seq 2, the older of the equals, and the default picks seq 1. The result is
  // -1 only for an empty queue.
  int best = -1;
  for (uint32_t i = 0; i < q->count; ++i) {
    const QElem &e = q->elems[i];
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const QElem &b = q->elems[best];
    switch (q->order & 3) {
      case QUE_LIFO:
        if (e.seq > b.seq) best = static_cast<int>(i);
        break;
      case QUE_PRIORITY:
        if (e.priority > b.priority || (e.priority == b.priority && e.seq < b.seq)) best = static_cast<int>(i);
        break;
      default:
        if (e.seq < b.seq) best = static_cast<int>(i);
    }
  }
  return best;
}

void endQueue(const Handle &h) {
  DirLock dl;
  lockQueue(h.q);
  // Done under the mutex and followed by a broadcast, so a reader waiting in readElement wakes,
  // finds no element and a changed magic, and returns ERROR_QUE_INVALID_HANDLE.
  h.q->magic = 0;
  h.q->ownerPid = 0;
  h.q->count = 0;
  pthread_cond_broadcast(&h.q->cond);
  pthread_mutex_unlock(&h.q->mutex);
  struct stat sb {};
  if (::stat(h.path.c_str(), &sb) == 0 && sb.st_ino == h.ino) ::unlink(h.path.c_str());
}

void reinitialize() {
  std::map<HQUEUE, Handle> all;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // The handles leave the map before their mappings go, so a new lookup cannot find one that is
    // being unmapped.
    all.swap(g_handles);
  }
  for (auto &kv : all) {
    if (kv.second.owner) {
      kv.second.q->magic = 0;
      kv.second.q->ownerPid = 0;
    }
    ::munmap(kv.second.q, sizeof(QShared));
  }
}

struct Registrar {
  Registrar() { onReinitialize(&reinitialize); }
} g_registrar;

APIRET readElement(HQUEUE hq, PREQUESTDATA pRequest, PULONG pcbData, PVOID *ppbuf, PBYTE pPriority, bool wait,
                   ULONG msTimeout) {
  if (!pRequest || !pcbData || !ppbuf) return ERROR_INVALID_PARAMETER;
  Handle h;
  if (!lookup(hq, h)) return ERROR_QUE_INVALID_HANDLE;
  if (!h.mayRead) return ERROR_QUE_PROC_NOT_OWNED;
  QShared *q = h.q;
  lockQueue(q);
  if (q->count == 0 && wait) {
    struct timespec until {};
    bool timed = msTimeout != 0xFFFFFFFFu;
    if (timed) {
      // The deadline is absolute and set once, so early wakeups do not lengthen the wait. For 1500
      // ms at 10.7 s, the nanoseconds reach 1,200,000,000 and carry over, giving 12.2 s.
      clock_gettime(CLOCK_MONOTONIC, &until);
      until.tv_sec += msTimeout / 1000;
      until.tv_nsec += static_cast<long>(msTimeout % 1000) * 1000000L;
      if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
      }
    }
    // A broadcast wakes all waiting readers though one element serves just one of them, so the
    // state is tested again after each wakeup.
    while (q->count == 0 && q->magic == kMagic) {
      int rc = timed ? pthread_cond_timedwait(&q->cond, &q->mutex, &until) : pthread_cond_wait(&q->cond, &q->mutex);
      if (rc == EOWNERDEAD) pthread_mutex_consistent(&q->mutex);
      if (rc == ETIMEDOUT) break;
    }
    // The count decides rather than rc, so an element that arrived just as the time ran out is
    // still delivered.
    if (q->count == 0) {
      pthread_mutex_unlock(&q->mutex);
      return q->magic == kMagic ? ERROR_TIMEOUT : ERROR_QUE_INVALID_HANDLE;
    }
  }
  if (q->count == 0) {
    pthread_mutex_unlock(&q->mutex);
    return ERROR_QUE_EMPTY;
  }
  int i = pick(q);
  QElem e = q->elems[i];
  // The last element fills the gap: taking index 0 of three moves index 2 there. This is why pick
  // goes by seq and not by position.
  q->elems[i] = q->elems[q->count - 1];
  --q->count;
  pthread_mutex_unlock(&q->mutex);
  pRequest->pid = static_cast<PID>(e.pid);
  pRequest->ulData = e.request;
  *pcbData = e.cb;
  *ppbuf = reinterpret_cast<void *>(static_cast<uintptr_t>(e.address));
  if (pPriority) *pPriority = static_cast<BYTE>(e.priority);
  // A block given to the owner along with the element is mapped before it is read.
  if (e.address) mapGivenBlock(*ppbuf);
  return NO_ERROR;
}

}  // namespace

void reclaimQueueFiles() {
  // Built by hand because queueDir, which DirLock also calls, would create the directory.
  std::string dir = rootDir() + "/run/queues";
  struct stat sb {};
  if (::stat(dir.c_str(), &sb) != 0) return;  // no queue was ever made on this root
  DirLock dl;
  removeDeadQueues(dir);
}

}  // namespace tvx

using namespace tvx;

extern "C" {

APIRET TxCreateQueue(HQUEUE *phq, ULONG order, PCSZ name) {
  if (!phq) return ERROR_INVALID_PARAMETER;
  *phq = 0;
  // Only the two low bits of order are checked and stored; the rest are ignored.
  if ((order & 3) > QUE_PRIORITY) return ERROR_INVALID_PARAMETER;
  std::string upperName, file;
  if (!queueName(name, upperName, file)) return ERROR_INVALID_NAME;
  std::string dir = queueDir();
  std::string path = dir + "/" + file + ".q";
  DirLock dl;
  // A file whose owner is gone does not block the name; removeDeadQueues deletes it next.
  if (QShared *old = mapQueue(path, nullptr)) {
    bool live = old->magic == kMagic && pidAlive(old->ownerPid);
    ::munmap(old, sizeof(QShared));
    if (live) return ERROR_QUE_DUPLICATE;
  }
  removeDeadQueues(dir);
  // The name contains ".q.new", the mark by which removeDeadQueues knows an unfinished queue.
  std::string tmp = path + ".new" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return ERROR_QUE_NO_MEMORY;
  // The extended file reads as zeros, so count and seq need no setting up.
  if (::ftruncate(fd, sizeof(QShared)) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return ERROR_QUE_NO_MEMORY;
  }
  void *p = ::mmap(nullptr, sizeof(QShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  struct stat sb {};
  ::fstat(fd, &sb);
  ::close(fd);
  if (p == MAP_FAILED) {
    ::unlink(tmp.c_str());
    return ERROR_QUE_NO_MEMORY;
  }
  auto *q = static_cast<QShared *>(p);
  pthread_mutexattr_t ma;
  pthread_mutexattr_init(&ma);
  pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  // Robust, so that the death of a holder reaches lockQueue as EOWNERDEAD and does not block the
  // others for good.
  pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&q->mutex, &ma);
  pthread_mutexattr_destroy(&ma);
  pthread_condattr_t ca;
  pthread_condattr_init(&ca);
  pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
  // Must be the clock that readElement uses for its deadline.
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  pthread_cond_init(&q->cond, &ca);
  pthread_condattr_destroy(&ca);
  q->ownerPid = ::getpid();
  q->order = order & 3;
  std::snprintf(q->name, sizeof q->name, "%s", upperName.c_str());
  q->magic = kMagic;
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::munmap(p, sizeof(QShared));
    ::unlink(tmp.c_str());
    return ERROR_QUE_NO_MEMORY;
  }
  Handle h;
  h.q = q;
  h.owner = true;
  h.mayRead = true;
  h.path = path;
  // The inode number read before the rename still holds after it.
  h.ino = sb.st_ino;
  *phq = addHandle(h);
  return NO_ERROR;
}

APIRET TxOpenQueue(PPID ppidOwner, HQUEUE *phq, PCSZ name) {
  if (!phq || !ppidOwner) return ERROR_INVALID_PARAMETER;
  *phq = 0;
  *ppidOwner = 0;
  std::string upperName, file;
  if (!queueName(name, upperName, file)) return ERROR_INVALID_NAME;
  std::string path = queueDir() + "/" + file + ".q";
  DirLock dl;
  ino_t ino = 0;
  QShared *q = mapQueue(path, &ino);
  if (!q) return ERROR_QUE_NAME_NOT_EXIST;
  if (q->magic != kMagic || !pidAlive(q->ownerPid)) {
    ::munmap(q, sizeof(QShared));
    return ERROR_QUE_NAME_NOT_EXIST;
  }
  Handle h;
  h.q = q;
  // The owner opening its own queue gets a handle that reads but does not end it.
  h.mayRead = q->ownerPid == ::getpid();
  h.path = path;
  h.ino = ino;
  *ppidOwner = static_cast<PID>(q->ownerPid);
  *phq = addHandle(h);
  return NO_ERROR;
}

APIRET TxWriteQueue(HQUEUE hq, ULONG request, ULONG cbData, PVOID pbData, ULONG priority) {
  if (priority > 15) return ERROR_QUE_INVALID_PRIORITY;
  Handle h;
  if (!lookup(hq, h)) return ERROR_QUE_INVALID_HANDLE;
  QShared *q = h.q;
  lockQueue(q);
  // The writer's mapping outlives the queue, so whether it still has a live owner is checked on
  // each write, with the mutex held.
  if (q->magic != kMagic || !pidAlive(q->ownerPid)) {
    pthread_mutex_unlock(&q->mutex);
    return ERROR_QUE_INVALID_HANDLE;
  }
  if (q->count >= TX_QUEUE_CAPACITY) {
    pthread_mutex_unlock(&q->mutex);
    return ERROR_QUE_NO_MEMORY;
  }
  QElem &e = q->elems[q->count++];
  e.pid = ::getpid();
  e.request = request;
  e.cb = cbData;
  e.priority = priority;
  e.address = reinterpret_cast<uintptr_t>(pbData);
  e.seq = ++q->seq;
  pthread_cond_broadcast(&q->cond);
  pthread_mutex_unlock(&q->mutex);
  return NO_ERROR;
}

APIRET TxReadQueue(HQUEUE hq, PREQUESTDATA pRequest, PULONG pcbData, PVOID *ppbuf, ULONG element, ULONG wait,
                   PBYTE pPriority, HEV hev) {
  (void)hev;
  if (element != 0) return ERROR_QUE_ELEMENT_NOT_EXIST;
  if (wait > DCWW_NOWAIT) return ERROR_INVALID_PARAMETER;
  return readElement(hq, pRequest, pcbData, ppbuf, pPriority, wait == DCWW_WAIT, 0xFFFFFFFFu);
}

APIRET TxReadQueueTimeout(HQUEUE hq, PREQUESTDATA pRequest, PULONG pcbData, PVOID *ppbuf, PBYTE pPriority,
                          ULONG msTimeout) {
  // With msTimeout 0 an empty queue gives ERROR_TIMEOUT, not ERROR_QUE_EMPTY, and 0xFFFFFFFF waits
  // without limit.
  return readElement(hq, pRequest, pcbData, ppbuf, pPriority, true, msTimeout);
}

APIRET TxQueryQueue(HQUEUE hq, PULONG pcElements) {
  if (!pcElements) return ERROR_INVALID_PARAMETER;
  Handle h;
  if (!lookup(hq, h)) return ERROR_QUE_INVALID_HANDLE;
  lockQueue(h.q);
  *pcElements = h.q->count;
  pthread_mutex_unlock(&h.q->mutex);
  return NO_ERROR;
}

APIRET TxPurgeQueue(HQUEUE hq) {
  Handle h;
  if (!lookup(hq, h)) return ERROR_QUE_INVALID_HANDLE;
  if (!h.mayRead) return ERROR_QUE_PROC_NOT_OWNED;
  lockQueue(h.q);
  // seq keeps counting, so elements written later still sort correctly.
  h.q->count = 0;
  pthread_mutex_unlock(&h.q->mutex);
  return NO_ERROR;
}

APIRET TxCloseQueue(HQUEUE hq) {
  Handle h;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_handles.find(hq);
    if (it == g_handles.end()) return ERROR_QUE_INVALID_HANDLE;
    h = it->second;
    // Removed first, so no later call finds the handle. Closing a handle that did not create the
    // queue only drops its mapping, even in the owning process.
    g_handles.erase(it);
  }
  // The owner's mapping stays: a thread of the owner may still be waking from a read.
  if (h.owner)
    endQueue(h);
  else
    ::munmap(h.q, sizeof(QShared));
  return NO_ERROR;
}

}  // extern "C"
