// Change notices for host files: one inotify instance per process. The kernel queues an
// event inside the writer's own call (write, rename, unlink, utimens, ...), so a poll
// made after such a call returned sees it, whichever process made it and however. A mark
// covers one file: its directory (events naming the file), the file itself (writes through
// any name) and every directory above (moved or deleted, the path names something else).
// Whatever cannot be watched gives a void mark, and the caller checks the file itself.
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "tarvex/txtest.h"
#include "tvxcore.hpp"

namespace tvx {
namespace {

constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kDirEvents =
    kSelfEvents | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE;
constexpr uint32_t kFileEvents = kSelfEvents | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

struct Node {
  uint64_t serial = 0;  // tells a node from an older one that had the same descriptor
  uint64_t count = 0;   // changes seen
  uint32_t mask = 0;    // events asked for so far
  bool dir = false;
  std::vector<std::string> names;  // children whose events count (lower case)
};

struct Watcher {
  std::mutex lock;
  int fd = -1;          // -1: not opened yet
  bool failed = false;  // no instance could be had: every mark is void
  bool off = false;     // turned off by a test
  uint64_t epoch = 1;   // moves when every mark becomes void
  // Moves (under the lock) with every change of a node or of the epoch: a mark taken
  // while it had the value it still has is good without a look at the nodes.
  std::atomic<uint64_t> stamp{1};
  uint64_t serials = 0;
  std::unordered_map<int, Node> nodes;         // by watch descriptor
  std::unordered_map<std::string, int> paths;  // directory path -> descriptor, while it names it
};

Watcher &watcher() {
  static Watcher *w = new Watcher;  // never destroyed: used from other objects' destructors
  return *w;
}

std::string lowerName(const char *s, size_t n) {
  std::string out(s, n);
  for (auto &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Every mark becomes void and no directory path is trusted any more.
void voidAll(Watcher &w) {
  ++w.epoch;
  w.stamp.fetch_add(1, std::memory_order_release);
  w.paths.clear();
}

void bump(Watcher &w, Node &n) {
  ++n.count;
  w.stamp.fetch_add(1, std::memory_order_release);
}

void closeInstance(Watcher &w) {
  if (w.fd >= 0) ::close(w.fd);
  w.fd = -1;
  w.failed = false;
  w.nodes.clear();
  voidAll(w);
}

void handle(Watcher &w, const struct inotify_event &ev) {
  if (ev.mask & IN_Q_OVERFLOW) {
    voidAll(w);
    return;
  }
  auto it = w.nodes.find(ev.wd);
  if (it == w.nodes.end()) return;
  Node &n = it->second;
  const bool gone = ev.mask & IN_IGNORED;
  if (n.dir && (gone || (ev.mask & (kSelfEvents | IN_UNMOUNT)))) {
    voidAll(w);
  } else if (n.dir && ev.len) {
    std::string name = lowerName(ev.name, ::strnlen(ev.name, ev.len));
    for (auto &m : n.names)
      if (m == name) {
        bump(w, n);
        break;
      }
  } else {
    bump(w, n);
  }
  if (gone) w.nodes.erase(it);
}

bool ensureInstance(Watcher &w) {
  if (w.off || w.failed) return false;
  if (w.fd >= 0) return true;
  w.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  w.failed = w.fd < 0;
  return !w.failed;
}

// Adds (or widens) the watch of a path; the descriptor, or -1.
int addWatch(Watcher &w, const std::string &path, bool dir, uint32_t mask) {
  // A directory is watched as itself, never through a symbolic link: a link could be
  // pointed elsewhere without any event on the directories watched.
  uint32_t flags = IN_MASK_ADD | (dir ? IN_ONLYDIR | IN_DONT_FOLLOW : IN_DONT_FOLLOW);
  int wd = ::inotify_add_watch(w.fd, path.c_str(), mask | flags);
  if (wd < 0) return -1;
  Node &n = w.nodes[wd];
  if (n.serial == 0) {
    n.serial = ++w.serials;
    n.dir = dir;
  }
  n.mask |= mask;
  if (n.dir != dir) {
    errno = dir ? ENOTDIR : EISDIR;
    return -1;
  }
  return wd;
}

// The watch of a directory with at least the given events; -1 when it cannot be had.
int watchDir(Watcher &w, const std::string &path, uint32_t mask) {
  if (auto p = w.paths.find(path); p != w.paths.end()) {
    if (p->second < 0) {
      errno = ENOTDIR;  // could not be watched, and nothing moved since
      return -1;
    }
    auto n = w.nodes.find(p->second);
    if (n != w.nodes.end() && (n->second.mask & mask) == mask) return p->second;
  }
  int wd = addWatch(w, path, true, mask);
  const int err = errno;
  if (wd >= 0 || err != ENOENT) w.paths[path] = wd;
  errno = err;
  return wd;
}

std::string parentOf(const std::string &path) {
  auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

WatchMark markFile(Watcher &w, const std::string &path) {
  WatchMark m;
  // Only a plain absolute path names the directories its prefixes name.
  const std::string tail = path + "/";
  if (path.size() < 2 || path[0] != '/' || path.back() == '/' || path.find("//") != std::string::npos ||
      tail.find("/./") != std::string::npos || tail.find("/../") != std::string::npos)
    return m;
  if (!ensureInstance(w)) return m;
  const uint64_t epoch = w.epoch;
  const std::string dir = parentOf(path);
  // Each directory above, from the top, as itself (no link on the way). A missing one:
  // its parent's events about its name stand for the file's.
  if (dir != "/" && watchDir(w, "/", kSelfEvents) < 0) return m;
  for (size_t p = path.find('/', 1); p != std::string::npos && p < dir.size(); p = path.find('/', p + 1))
    if (watchDir(w, path.substr(0, p), kSelfEvents) < 0) return errno == ENOENT ? markFile(w, path.substr(0, p)) : m;
  int dwd = watchDir(w, dir, kDirEvents);
  if (dwd < 0) return errno == ENOENT && dir != "/" ? markFile(w, dir) : m;
  Node &d = w.nodes[dwd];
  std::string name =
      lowerName(path.c_str() + dir.size() + (dir.size() > 1), path.size() - dir.size() - (dir.size() > 1));
  bool known = false;
  for (auto &n : d.names) known = known || n == name;
  if (!known) d.names.push_back(name);
  m.dirWd = dwd;
  m.dirSerial = d.serial;
  m.dirCount = d.count;
  int fwd = addWatch(w, path, false, kFileEvents);
  if (fwd < 0 && errno != ENOENT) return WatchMark{};
  if (fwd >= 0) {
    const Node &f = w.nodes[fwd];
    m.fileWd = fwd;
    m.fileSerial = f.serial;
    m.fileCount = f.count;
  }
  m.epoch = epoch;
  m.stamp = w.stamp.load(std::memory_order_relaxed);
  return m;
}

bool nodeUnchanged(const Watcher &w, int wd, uint64_t serial, uint64_t count) {
  if (wd < 0) return true;
  auto it = w.nodes.find(wd);
  return it != w.nodes.end() && it->second.serial == serial && it->second.count == count;
}

// A forked child shares the instance with its parent: reading it would take the parent's
// events. The child opens its own at its next mark.
void lockForFork() { watcher().lock.lock(); }
void unlockInParent() { watcher().lock.unlock(); }
void resetInChild() {
  Watcher &w = watcher();
  w.lock.unlock();
  closeInstance(w);
}

struct Registrar {
  Registrar() {
    watcher();
    ::pthread_atfork(&lockForFork, &unlockInParent, &resetInChild);
    onReinitialize(&watchReset);
  }
} g_registrar;

}  // namespace

void watchPoll() {
  Watcher &w = watcher();
  std::lock_guard<std::mutex> g(w.lock);
  if (w.fd < 0) return;
  alignas(struct inotify_event) char buf[8192];
  for (;;) {
    ssize_t n = ::read(w.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN) closeInstance(w);  // cannot be read: start afresh
      return;
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      auto *ev = reinterpret_cast<const struct inotify_event *>(buf + at);
      handle(w, *ev);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
    }
  }
}

WatchMark watchFile(const std::string &hostPath) {
  Watcher &w = watcher();
  std::lock_guard<std::mutex> g(w.lock);
  return markFile(w, hostPath);
}

void watchReset() {
  // The instance stays (closing one costs the kernel a grace period); its old watches are
  // no longer known, so events about them pass unseen until a mark adds them again.
  Watcher &w = watcher();
  std::lock_guard<std::mutex> g(w.lock);
  w.nodes.clear();
  voidAll(w);
}

bool watchUnchanged(const WatchMark &m) {
  Watcher &w = watcher();
  if (m.epoch == 0) return false;
  if (m.stamp == w.stamp.load(std::memory_order_acquire)) return true;  // nothing at all changed
  std::lock_guard<std::mutex> g(w.lock);
  return m.epoch == w.epoch && nodeUnchanged(w, m.dirWd, m.dirSerial, m.dirCount) &&
         nodeUnchanged(w, m.fileWd, m.fileSerial, m.fileCount);
}

}  // namespace tvx

extern "C" void TxTestUseChangeNotices(BOOL on) {
  tvx::Watcher &w = tvx::watcher();
  std::lock_guard<std::mutex> g(w.lock);
  tvx::closeInstance(w);
  w.off = !on;
}
