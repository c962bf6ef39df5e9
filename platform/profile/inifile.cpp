// Profile files on the host. Reads take no lock: writers replace the file by rename, so a
// reader always sees one whole version. Writers of a directory's profiles serialise on a
// lock of that directory (flock), read the current file under it, and replace the profile
// as a whole (replaceHostFile: a fully written and synced temporary file renamed over it),
// so concurrent writers keep each other's entries and a crash leaves the old or the new
// file.
//
// Queries go through a per-process cache of parsed profiles (loadCached). While the
// process's change notices (watchFile) report nothing about a cached file, its directory
// entry or a directory above it, and no write of this process came between, the cached
// profile is the file's. Otherwise (or where the file cannot be watched) it is checked
// against the file: device and inode (the cache keeps the file open, so its inode number
// cannot pass to a newer file meanwhile; every writer replaces the file, so any write
// gives another inode), size, modification and change times, and the counter of this
// process's own writes. Times are kept by file systems in steps (a kernel tick, up to two
// seconds on some), so a file changed shortly before it was read could be changed again in
// place with nothing of that showing in its status: such an entry keeps the bytes it was
// parsed from and is used only while the file still holds them.
#include "inifile.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "tarvex/txfile.h"
#include "tvxcore.hpp"

namespace tvx::profile {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Reads an open profile file whole; st is its status before the bytes were read.
Load readFd(int fd, struct stat &st, std::string &bytes) {
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Load::Bad;
  if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize) return Load::Bad;
  bytes.clear();
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Load::Bad;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > kMaxFileSize) return Load::Bad;
  }
  return Load::Ok;
}

Load readHost(const std::string &host, std::string &bytes) {
  Fd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT || errno == ENOTDIR ? Load::Missing : Load::Bad;
  struct stat st {};
  return readFd(fd.get(), st, bytes);
}

// The file a profile's host path stands for: a symbolic link is followed, so the link
// itself is not replaced by the first write.
std::string targetOf(const std::string &host) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(host.c_str(), real)) return real;
  }
  return host;
}

std::string dirOf(const std::string &host) {
  auto slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

// Creates the missing directories of a platform path's parent chain.
bool makeParents(const std::string &tvxPath) {
  auto last = tvxPath.rfind('\\');
  if (last == std::string::npos || last < 3) return true;
  for (size_t p = tvxPath.find('\\', 3); p != std::string::npos && p <= last; p = tvxPath.find('\\', p + 1)) {
    std::string prefix = tvxPath.substr(0, p);
    Resolved r;
    if (resolvePath(prefix.c_str(), r) != NO_ERROR) return false;
    if (r.exists) continue;
    if (::mkdir(r.host.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// ---- The cache of parsed profiles ----

// Writes by this process; a profile cached before one of them is read again.
std::atomic<uint64_t> g_ownWrites{0};

// A file whose change time lies at least this far before the moment it was read has its
// times moved by any later change, on every file system the layer runs on
// ("profile.settle_ms" in tarvex.conf sets another span, for tests of the settled case).
constexpr long kSettleMs = 3000;
constexpr size_t kCacheEntries = 16;

struct Cached {
  struct stat st {};  // the file as it was read
  uint64_t ownWrites = 0;
  bool settled = false;
  std::string bytes;  // what was parsed, while not settled
  WatchMark mark;     // while it holds, the file is as it was read
  std::shared_ptr<const Profile> profile;
  int pin = -1;  // the file, held open so its inode number stays its own
  uint64_t used = 0;
};

std::mutex g_cacheLock;
std::unordered_map<std::string, Cached> g_cache;  // by host path
uint64_t g_uses = 0;

// The settle span under one configuration (guarded by g_cacheLock).
uint64_t g_settleConfGen = 0;
long g_settleMs = kSettleMs;

long settleMs(uint64_t confGen) {
  {
    std::lock_guard<std::mutex> g(g_cacheLock);
    if (g_settleConfGen == confGen && confGen) return g_settleMs;
  }
  long ms = confInt("profile.settle_ms", kSettleMs);
  std::lock_guard<std::mutex> g(g_cacheLock);
  g_settleConfGen = confGen;
  g_settleMs = ms;
  return ms;
}

// Host paths of platform paths whose every name was found as written, by the
// configuration they were resolved under. While the configuration is the same and the
// host path names an existing file, resolving the platform path again gives that path.
struct Resolution {
  uint64_t confGen = 0;
  std::string host;
};
std::unordered_map<std::string, Resolution> g_resolved;
constexpr size_t kResolvedEntries = 64;

int64_t nanos(const struct timespec &t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t realNanos() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanos(t);
}

bool sameVersion(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         nanos(a.st_mtim) == nanos(b.st_mtim) && nanos(a.st_ctim) == nanos(b.st_ctim);
}

void dropEntry(std::unordered_map<std::string, Cached>::iterator it) {
  if (it->second.pin >= 0) ::close(it->second.pin);
  g_cache.erase(it);
}

void forgetAll() {
  std::lock_guard<std::mutex> g(g_cacheLock);
  while (!g_cache.empty()) dropEntry(g_cache.begin());
  g_resolved.clear();
  g_settleConfGen = 0;
}

// The status of a profile's host file as stat gives it. The mark, taken before, covers a
// symbolic link itself, not the file it names: it is voided then.
bool statProfile(const std::string &host, struct stat &st, WatchMark &mark) {
  if (::lstat(host.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return true;
  mark = WatchMark{};
  return ::stat(host.c_str(), &st) == 0;
}

struct Registrar {
  Registrar() { onReinitialize(&forgetAll); }
} g_registrar;

const std::shared_ptr<const Profile> &emptyProfile() {
  static const std::shared_ptr<const Profile> empty = std::make_shared<const Profile>();
  return empty;
}

// Keeps a freshly read profile; the cache owns fd from here on.
void remember(const std::string &host, const struct stat &st, const WatchMark &mark, uint64_t ownWrites, bool settled,
              std::string &&bytes, const std::shared_ptr<const Profile> &profile, int fd) {
  std::lock_guard<std::mutex> g(g_cacheLock);
  auto it = g_cache.find(host);
  if (it == g_cache.end()) {
    if (g_cache.size() >= kCacheEntries) {
      auto oldest = g_cache.begin();
      for (auto i = g_cache.begin(); i != g_cache.end(); ++i)
        if (i->second.used < oldest->second.used) oldest = i;
      dropEntry(oldest);
    }
    it = g_cache.emplace(host, Cached{}).first;
  }
  Cached &c = it->second;
  if (c.pin >= 0) ::close(c.pin);
  c.st = st;
  c.mark = mark;
  c.ownWrites = ownWrites;
  c.settled = settled;
  c.bytes = settled ? std::string() : std::move(bytes);
  c.profile = profile;
  c.pin = fd;
  c.used = ++g_uses;
}

}  // namespace

Load load(const std::string &tvxPath, Profile &out) {
  out.apps.clear();
  Resolved r;
  APIRET rc = resolvePath(tvxPath.c_str(), r);
  if (rc == ERROR_PATH_NOT_FOUND || rc == ERROR_FILE_NOT_FOUND) return Load::Missing;
  if (rc != NO_ERROR) return Load::Bad;
  if (!r.exists) return Load::Missing;
  std::string bytes;
  Load l = readHost(r.host, bytes);
  if (l != Load::Ok) return l;
  return parse(bytes, out) ? Load::Ok : Load::Bad;
}

bool update(const std::string &tvxPath, bool makeDirs, const std::function<bool(Profile &)> &change) {
  Resolved r;
  APIRET rc = resolvePath(tvxPath.c_str(), r);
  if (rc == ERROR_PATH_NOT_FOUND && makeDirs) {
    if (!makeParents(tvxPath)) return false;
    rc = resolvePath(tvxPath.c_str(), r);
  }
  if (rc != NO_ERROR) return false;

  std::string dir = dirOf(targetOf(r.host));
  Fd lock(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (lock.get() < 0) return false;
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR) return false;

  // Resolve again under the lock: another writer may have created the file meanwhile,
  // perhaps with its name in another case.
  if (resolvePath(tvxPath.c_str(), r) != NO_ERROR) return false;
  std::string host = targetOf(r.host);
  if (dirOf(host) != dir) return false;  // moved under us; the lock does not cover it

  Profile p;
  if (r.exists) {
    if (hostAttributes(host) & FILE_READONLY) return false;
    std::string bytes;
    Load l = readHost(host, bytes);
    if (l == Load::Bad || (l == Load::Ok && !parse(bytes, p))) return false;
  }
  if (!change(p)) return true;
  bool ok = replaceHostFile(host, serialize(p));
  g_ownWrites.fetch_add(1);
  return ok;
}

void forgetCache() {
  forgetAll();
  watchReset();
}

Load loadCached(const std::string &tvxPath, uint64_t confGen, std::shared_ptr<const Profile> &out) {
  out.reset();
  const uint64_t writes = g_ownWrites.load();
  std::string host;
  {
    // While the file's mark holds, its name still leads to it and it is as it was read.
    std::lock_guard<std::mutex> g(g_cacheLock);
    if (auto it = g_resolved.find(tvxPath); it != g_resolved.end() && it->second.confGen == confGen) {
      auto c = g_cache.find(it->second.host);
      if (c != g_cache.end() && c->second.ownWrites == writes && watchUnchanged(c->second.mark)) {
        c->second.used = ++g_uses;
        out = c->second.profile;
        return Load::Ok;
      }
      host = it->second.host;
    }
  }
  struct stat st {};
  WatchMark mark;
  bool found = false;
  if (!host.empty()) {
    mark = watchFile(host);
    found = statProfile(host, st, mark);
  }
  if (!found) {
    Resolved r;
    APIRET rc = resolvePath(tvxPath.c_str(), r);
    if (rc == ERROR_PATH_NOT_FOUND || rc == ERROR_FILE_NOT_FOUND || (rc == NO_ERROR && !r.exists)) {
      out = emptyProfile();
      return Load::Missing;
    }
    if (rc != NO_ERROR) return Load::Bad;
    host = r.host;
    mark = watchFile(host);
    if (!statProfile(host, st, mark)) {
      if (errno != ENOENT && errno != ENOTDIR) return Load::Bad;
      out = emptyProfile();
      return Load::Missing;
    }
    if (r.tvxPath == tvxPath) {
      std::lock_guard<std::mutex> g(g_cacheLock);
      if (g_resolved.size() >= kResolvedEntries) g_resolved.clear();
      g_resolved[tvxPath] = Resolution{confGen, host};
    }
  }
  if (!S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > kMaxFileSize) return Load::Bad;
  {
    std::lock_guard<std::mutex> g(g_cacheLock);
    auto it = g_cache.find(host);
    if (it != g_cache.end() && it->second.settled && it->second.ownWrites == writes && sameVersion(it->second.st, st)) {
      it->second.mark = mark;
      it->second.used = ++g_uses;
      out = it->second.profile;
      return Load::Ok;
    }
  }

  // Read it (again); a file still holding the bytes a recent entry was parsed from keeps
  // that entry's profile.
  const int64_t started = realNanos();
  Fd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno != ENOENT && errno != ENOTDIR) return Load::Bad;
    out = emptyProfile();
    return Load::Missing;
  }
  std::string bytes;
  if (readFd(fd.get(), st, bytes) != Load::Ok) return Load::Bad;
  const bool settled = started - nanos(st.st_ctim) >= settleMs(confGen) * 1000000;
  std::shared_ptr<const Profile> parsed;
  {
    std::lock_guard<std::mutex> g(g_cacheLock);
    auto it = g_cache.find(host);
    if (it != g_cache.end() && !it->second.settled && it->second.bytes == bytes) parsed = it->second.profile;
  }
  if (!parsed) {
    auto p = std::make_shared<Profile>();
    if (!parse(bytes, *p)) {
      std::lock_guard<std::mutex> g(g_cacheLock);
      if (auto it = g_cache.find(host); it != g_cache.end()) dropEntry(it);
      return Load::Bad;
    }
    parsed = std::move(p);
  }
  remember(host, st, mark, writes, settled, std::move(bytes), parsed, fd.release());
  out = std::move(parsed);
  return Load::Ok;
}

}  // namespace tvx::profile
