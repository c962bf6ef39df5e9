// File attributes and extended attributes, kept in user.* extended attributes of the host
// file, with a sidecar directory where the host file system refuses them.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tarvex/txfile.h"
#include "tvxcore.hpp"
#include "tvxfiles.hpp"

namespace tvx {
namespace {

const char *kSidecar = ".tvxmeta";
const char *kAttrKey = "attr";

std::string xattrName(const std::string &key) { return "user.tvx." + key; }

std::string eaKey(const std::string &name) {
  std::string k = "ea.";
  for (char c : name) k += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

std::string sidecarPath(const std::string &host, const std::string &key) {
  auto slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
  std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  return (dir == "/" ? "" : dir) + "/" + kSidecar + "/" + base + "#" + key;
}

bool unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == EPERM; }

// The key's extended attribute: one call for a short value (attributes always are).
std::optional<std::string> getXattrKey(const std::string &host, const std::string &key) {
  std::string name = xattrName(key);
  char small[64];
  ssize_t n = ::getxattr(host.c_str(), name.c_str(), small, sizeof small);
  if (n >= 0) return std::string(small, static_cast<size_t>(n));
  if (errno != ERANGE) return std::nullopt;
  n = ::getxattr(host.c_str(), name.c_str(), nullptr, 0);
  if (n >= 0) {
    std::string v(static_cast<size_t>(n), '\0');
    n = ::getxattr(host.c_str(), name.c_str(), v.data(), v.size());
    if (n >= 0) {
      v.resize(static_cast<size_t>(n));
      return v;
    }
  }
  return std::nullopt;
}

std::optional<std::string> readSidecar(const std::string &host, const std::string &key) {
  std::ifstream in(sidecarPath(host, key), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::optional<std::string> getKey(const std::string &host, const std::string &key) {
  if (auto v = getXattrKey(host, key)) return v;
  return readSidecar(host, key);
}

#if defined(SYS_getxattrat)
constexpr long kGetXattrAt = SYS_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__)
constexpr long kGetXattrAt = 464;  // since Linux 6.13; older hosts answer ENOSYS
#else
constexpr long kGetXattrAt = -1;
#endif
std::atomic<bool> g_noXattrAt{kGetXattrAt < 0};

// A short value, or its absence, of a file of an open directory, without walking the
// whole path again. False when that is not settled so: then ask by path.
bool getXattrAt(int dirFd, const std::string &name, const std::string &key, std::optional<std::string> &out) {
  if (dirFd < 0 || g_noXattrAt.load(std::memory_order_relaxed)) return false;
  struct {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
  } args{};
  char small[64];
  args.value = reinterpret_cast<uintptr_t>(small);
  args.size = sizeof small;
  std::string xname = xattrName(key);
  long n = ::syscall(kGetXattrAt, dirFd, name.c_str(), 0, xname.c_str(), &args, sizeof args);
  if (n >= 0) {
    out = std::string(small, static_cast<size_t>(n));
    return true;
  }
  if (errno == ENODATA) {
    out = std::nullopt;
    return true;
  }
  // A host without the call (or a filter refusing it): by path from now on.
  if (errno == ENOSYS || errno == EPERM) g_noXattrAt.store(true, std::memory_order_relaxed);
  return false;
}

// getKey for a file of a listed directory: the sidecar only when it has the entry.
std::optional<std::string> getListedKey(DirListing &dir, const std::string &host, const std::string &name,
                                        const struct stat &st, const std::string &key) {
  if (!(dir.refusing && st.st_dev == dir.refusedOn)) {
    std::optional<std::string> v;
    if (!getXattrAt(dir.fd, name, key, v)) {
      v = getXattrKey(host, key);
      if (!v && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
        dir.refusing = true;
        dir.refusedOn = st.st_dev;
      }
    }
    if (v) return v;
  }
  if (dir.side.empty() || !dir.side.count(name + "#" + key)) return std::nullopt;
  return readSidecar(host, key);
}

ULONG attributesFrom(const std::optional<std::string> &v, bool isDir) {
  ULONG a = 0;
  if (v) a = static_cast<ULONG>(std::strtoul(v->c_str(), nullptr, 10));
  a &= FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
  if (isDir) a |= FILE_DIRECTORY;
  return a;
}

bool setKey(const std::string &host, const std::string &key, const std::string &value) {
  std::string name = xattrName(key);
  // "attributes = sidecar" in tarvex.conf keeps them beside the files even where the host
  // would take extended attributes (hosts whose xattrs get lost on copies or backups).
  if (confString("attributes", "xattr") != "sidecar") {
    if (::setxattr(host.c_str(), name.c_str(), value.data(), value.size(), 0) == 0) return true;
    if (!unsupported(errno)) return false;
  }
  std::string side = sidecarPath(host, key);
  std::string dir = side.substr(0, side.rfind('/'));
  // A profile writer removes the folder when it finds it empty: once more if it went
  // between the two steps.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ::mkdir(dir.c_str(), 0777);
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) continue;
    out.write(value.data(), static_cast<std::streamsize>(value.size()));
    return static_cast<bool>(out);
  }
  return false;
}

bool removeKey(const std::string &host, const std::string &key) {
  std::string name = xattrName(key);
  bool ok = ::removexattr(host.c_str(), name.c_str()) == 0 || errno == ENODATA;
  std::string side = sidecarPath(host, key);
  if (::unlink(side.c_str()) == 0) ok = true;
  return ok;
}

// Sidecar entries of one host file: "<dir>/.tvxmeta/<name>#<key>".
std::vector<std::string> sidecarKeys(const std::string &host) {
  std::vector<std::string> keys;
  std::string probe = sidecarPath(host, "");
  std::string dir = probe.substr(0, probe.rfind('/'));
  std::string prefix = probe.substr(probe.rfind('/') + 1);
  DIR *d = ::opendir(dir.c_str());
  if (!d) return keys;
  while (struct dirent *e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.compare(0, prefix.size(), prefix) == 0) keys.push_back(n.substr(prefix.size()));
  }
  ::closedir(d);
  return keys;
}

}  // namespace

void dropSidecar(const std::string &host) {
  for (const auto &k : sidecarKeys(host)) ::unlink(sidecarPath(host, k).c_str());
}

void moveSidecar(const std::string &from, const std::string &to) {
  for (const auto &k : sidecarKeys(from)) {
    std::string src = sidecarPath(from, k), dst = sidecarPath(to, k);
    std::string dir = dst.substr(0, dst.rfind('/'));
    bool moved = false;
    for (int attempt = 0; attempt < 2 && !moved; ++attempt) {  // as in setKey
      ::mkdir(dir.c_str(), 0777);
      moved = ::rename(src.c_str(), dst.c_str()) == 0;
    }
    if (!moved) ::unlink(src.c_str());
  }
}

bool isLayerFile(const std::string &name) { return name == kSidecar; }

ULONG hostAttributes(const std::string &host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return 0;
  return attributesFrom(getKey(host, kAttrKey), S_ISDIR(st.st_mode));
}

SidecarNames sidecarNames(const std::string &dirHost) {
  SidecarNames names;
  DIR *d = ::opendir(((dirHost == "/" ? "" : dirHost) + "/" + kSidecar).c_str());
  if (!d) return names;
  while (struct dirent *e = ::readdir(d)) names.insert(e->d_name);
  ::closedir(d);
  return names;
}

ULONG listedAttributes(DirListing &dir, const std::string &host, const std::string &name, const struct stat &st) {
  return attributesFrom(getListedKey(dir, host, name, st, kAttrKey), S_ISDIR(st.st_mode));
}

std::optional<std::string> listedEA(DirListing &dir, const std::string &host, const std::string &name,
                                    const struct stat &st, const std::string &ea) {
  return getListedKey(dir, host, name, st, eaKey(ea));
}

bool setHostAttributes(const std::string &host, ULONG attrs) {
  attrs &= FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
  if (attrs == 0) return removeKey(host, kAttrKey);
  return setKey(host, kAttrKey, std::to_string(attrs));
}

std::optional<std::string> hostGetEA(const std::string &host, const std::string &name) {
  return getKey(host, eaKey(name));
}

bool hostSetEA(const std::string &host, const std::string &name, const std::string &value) {
  return setKey(host, eaKey(name), value);
}

bool hostRemoveEA(const std::string &host, const std::string &name) { return removeKey(host, eaKey(name)); }

}  // namespace tvx
