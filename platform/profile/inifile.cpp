// Profile files on the host. Reads take no lock: writers replace the file by rename, so a
// reader always sees one whole version. Writers of a directory's profiles serialise on a
// lock of that directory (flock), read the current file under it, and replace the profile
// as a whole (replaceHostFile: a fully written and synced temporary file renamed over it),
// so concurrent writers keep each other's entries and a crash leaves the old or the new
// file.
#include "inifile.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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
  return replaceHostFile(host, serialize(p));
}

}  // namespace tvx::profile
