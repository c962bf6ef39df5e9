// Profile files on the host. Reads take no lock: writers replace the file by rename, so a
// reader always sees one whole version. Writers of a directory's profiles serialise on a
// lock of that directory (flock), read the current file under it, and rename a fully
// written and synced temporary file over the profile, so concurrent writers keep each
// other's entries and a crash leaves either the old or the new file.
#include "inifile.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvex/txfile.h"
#include "tvxcore.hpp"

namespace tvx::profile {
namespace {

// Temporary files live in the directory's layer folder (hidden from directory searches);
// '|' cannot occur in a platform name, so they never clash with its other contents.
const char kMetaDir[] = ".tvxmeta";
const char kTmpTag[] = "|tmp.";
std::atomic<unsigned> g_tmpCounter{0};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Load readHost(const std::string &host, std::string &bytes) {
  Fd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT || errno == ENOTDIR ? Load::Missing : Load::Bad;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Load::Bad;
  if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize) return Load::Bad;
  bytes.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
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

// The file a profile's host path stands for: a symbolic link is followed, so the link
// itself is not replaced by the first write.
std::string targetOf(const std::string &host) {
  struct stat st{};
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

std::string baseOf(const std::string &host) {
  auto slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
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

void copyLayerXattrs(const std::string &from, int toFd) {
  ssize_t n = ::listxattr(from.c_str(), nullptr, 0);
  if (n <= 0) return;
  std::vector<char> names(static_cast<size_t>(n));
  n = ::listxattr(from.c_str(), names.data(), names.size());
  if (n <= 0) return;
  for (size_t i = 0; i < static_cast<size_t>(n);) {
    std::string name(&names[i]);
    i += name.size() + 1;
    if (name.compare(0, 9, "user.tvx.") != 0) continue;
    ssize_t len = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (len < 0) continue;
    std::vector<char> v(static_cast<size_t>(len) + 1);
    len = ::getxattr(from.c_str(), name.c_str(), v.data(), v.size());
    if (len >= 0) ::fsetxattr(toFd, name.c_str(), v.data(), static_cast<size_t>(len), 0);
  }
}

bool writeAll(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Removes temporary files of the directory's profiles left by writers that died. Called
// with the directory lock held, so no live writer owns one.
void removeStale(const std::string &meta) {
  DIR *d = ::opendir(meta.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (struct dirent *e = ::readdir(d))
    if (std::strstr(e->d_name, kTmpTag)) stale.push_back(e->d_name);
  ::closedir(d);
  for (auto &n : stale) ::unlink((meta + "/" + n).c_str());
}

bool replaceFile(const std::string &host, const std::string &bytes) {
  std::string dir = dirOf(host), base = baseOf(host);
  std::string meta = (dir == "/" ? "" : dir) + "/" + kMetaDir;
  if (::mkdir(meta.c_str(), 0777) != 0 && errno != EEXIST) return false;
  removeStale(meta);
  std::string tmp = meta + "/" + base + kTmpTag + std::to_string(::getpid()) + "." +
                    std::to_string(g_tmpCounter.fetch_add(1));
  bool ok = false;
  {
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() >= 0) {
      ok = writeAll(fd.get(), bytes);
      struct stat old{};
      if (ok && ::stat(host.c_str(), &old) == 0) {
        ::fchmod(fd.get(), old.st_mode & 07777);
        copyLayerXattrs(host, fd.get());
      }
      ok = ok && ::fsync(fd.get()) == 0;
    }
  }
  if (ok) ok = ::rename(tmp.c_str(), host.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  if (ok) {
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0) ::fsync(d.get());
  }
  // Only when empty: the folder also keeps attributes where the host has none; one left
  // empty by a writer that died goes here too.
  ::rmdir(meta.c_str());
  return ok;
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
  return replaceFile(host, serialize(p));
}

}  // namespace tvx::profile
