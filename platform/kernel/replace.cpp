// Replacing a host file as a whole, so that a crash or a power cut leaves the old or the
// new bytes: a temporary file in the directory's layer folder, synced, renamed over the
// file, and the directory synced.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tvxcore.hpp"

namespace tvx {
namespace {

// Temporary files live in the directory's layer folder (hidden from directory searches);
// '|' cannot occur in a platform name, so they never clash with its other contents.
const char kMetaDir[] = ".tvxmeta";
const char kTmpTag[] = "|tmp.";
std::atomic<unsigned> g_tmpCounter{0};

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

// Removes the temporary files that writers who died left in the layer folder. The caller
// keeps every other writer of the directory out, so no live writer owns one.
void removeStale(const std::string &meta) {
  DIR *d = ::opendir(meta.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (struct dirent *e = ::readdir(d))
    if (std::strstr(e->d_name, kTmpTag)) stale.push_back(e->d_name);
  ::closedir(d);
  for (auto &n : stale) ::unlink((meta + "/" + n).c_str());
}

}  // namespace

bool replaceHostFile(const std::string &host, const std::string &bytes) {
  auto slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
  std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  std::string meta = (dir == "/" ? "" : dir) + "/" + kMetaDir;
  if (::mkdir(meta.c_str(), 0777) != 0 && errno != EEXIST) return false;
  removeStale(meta);
  std::string tmp =
      meta + "/" + base + kTmpTag + std::to_string(::getpid()) + "." + std::to_string(g_tmpCounter.fetch_add(1));
  bool ok = false;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ok = writeAll(fd, bytes);
    struct stat old {};
    if (ok && ::stat(host.c_str(), &old) == 0) {
      ::fchmod(fd, old.st_mode & 07777);
      copyLayerXattrs(host, fd);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
  }
  if (ok) ok = ::rename(tmp.c_str(), host.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  if (ok) {
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
  }
  // Only when empty: the folder also keeps attributes where the host has none; one left
  // empty by a writer that died goes here too.
  ::rmdir(meta.c_str());
  return ok;
}

}  // namespace tvx
