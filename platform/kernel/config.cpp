// Emulation root, tarvex.conf and drive kinds.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "tarvex/txtest.h"
#include "tvxcore.hpp"

namespace tvx {
namespace {

// Locates the emulation root, caches the key and value lines of two files below it, and derives
// drive kinds and host directories from them. Lookups go through conf(), which reads the files
// again when their watch marks and then their stamps show a change. g_conf and the hook list are
// guarded by g_confLock, which is recursive because lookups hold it while calling conf().
// TxTestReinitialize empties the cache and then runs the registered hooks, so that state built
// from old settings is dropped too.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {
  }, ctime{};  // the change time moves even when the other is set back
  bool operator==(const FileStamp &o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// The file's status as it is now; a symbolic link voids the mark taken before (the
// notices cover the link, not what it points to).
FileStamp stampOf(const std::string &path, WatchMark &mark) {
  FileStamp f;
  struct stat st {};
  int rc = ::lstat(path.c_str(), &st);
  if (rc == 0 && S_ISLNK(st.st_mode)) {
    mark = WatchMark{};
    // The stamp describes the link's target, so an edit there shows when stamps are compared. A
    // dangling link counts as a file that does not exist.
    rc = ::stat(path.c_str(), &st);
  }
  if (rc == 0) {
    f.exists = true;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    f.mtime = st.st_mtim;
    f.ctime = st.st_ctim;
  }
  return f;
}

struct ConfState {
  bool loaded = false;
  // Empty means not worked out yet; ensureRoot fills it once, and it then stays until a
  // reinitialization, even if the environment changes.
  std::string root;
  std::vector<std::pair<std::string, std::string>> entries;  // lower-case key, value
  FileStamp confStamp, mountStamp;
  WatchMark confMark, mountMark;  // while both hold, neither file changed
};

std::recursive_mutex g_confLock;
ConfState g_conf;
// Kept outside ConfState, so a reinitialization does not set it back and an earlier generation
// number is not handed out again.
uint64_t g_confReads = 0;  // reads of the configuration, over every root of the process
// The list is a function-local static, built on first use, so a hook registered from another
// file's static constructor finds it ready.
std::vector<void (*)()> &reinitHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string lower(std::string s) {
  for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void readConfFile(const std::string &path, std::vector<std::pair<std::string, std::string>> &entries) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto hash = line.find('#');
    // A '#' starts a comment anywhere in the line, so a value cannot contain one.
    if (hash != std::string::npos) line.erase(hash);
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The first '=' splits the line, so a value may hold more of them: " Boot_Drive = D # x" gives
    // "boot_drive" and "D".
    std::string key = lower(trim(line.substr(0, eq)));
    if (key.empty()) continue;
    entries.emplace_back(key, trim(line.substr(eq + 1)));
  }
}

// tarvex.conf, then run/mounts.conf (drives that the command processor's mount stand-in
// attached while the machine runs). Both are read again when another process changed them.
void ensureRoot() {
  if (!g_conf.root.empty()) return;
  {
    const char *r = std::getenv("TARVEX_ROOT");
    if (r && *r) {
      g_conf.root = r;
    } else {
      const char *home = std::getenv("HOME");
      g_conf.root = std::string(home && *home ? home : "/tmp") + "/.tarvex";
    }
    while (g_conf.root.size() > 1 && g_conf.root.back() == '/') g_conf.root.pop_back();
  }
}

ConfState &conf() {
  std::lock_guard<std::recursive_mutex> g(g_confLock);
  ensureRoot();
  watchPoll();
  if (g_conf.loaded && watchUnchanged(g_conf.confMark) && watchUnchanged(g_conf.mountMark)) return g_conf;
  const std::string confPath = g_conf.root + "/tarvex.conf";
  const std::string mountPath = g_conf.root + "/run/mounts.conf";
  // Marks come first, then stamps, then the contents. A file changed in between no longer matches
  // its stamp, so a later check reads it again; stamping after reading would hide such a change.
  WatchMark cm = watchFile(confPath), mm = watchFile(mountPath);
  FileStamp cs = stampOf(confPath, cm), ms = stampOf(mountPath, mm);
  g_conf.confMark = cm;
  g_conf.mountMark = mm;
  // The marks were renewed, but equal stamps show the same contents, so the entries stay and the
  // generation does not move.
  if (g_conf.loaded && cs == g_conf.confStamp && ms == g_conf.mountStamp) return g_conf;
  g_conf.entries.clear();
  readConfFile(confPath, g_conf.entries);
  // Read second, so a key in mounts.conf overrides the same key in tarvex.conf, as confValue
  // searches from the end.
  readConfFile(mountPath, g_conf.entries);
  g_conf.confStamp = cs;
  g_conf.mountStamp = ms;
  g_conf.loaded = true;
  ++g_confReads;
  return g_conf;
}

}  // namespace

uint64_t confGeneration() {
  std::lock_guard<std::recursive_mutex> g(g_confLock);
  // Picks up a pending file change first, so the number returned already counts it.
  conf();
  return g_confReads;
}

std::string rootDir() {
  std::lock_guard<std::recursive_mutex> g(g_confLock);
  ensureRoot();
  return g_conf.root;
}

// The value is copied out while the lock is held, because a later conf() may clear the entries.
std::optional<std::string> confValue(const std::string &key) {
  std::lock_guard<std::recursive_mutex> g(g_confLock);
  auto &c = conf();
  std::string k = lower(key);
  // The last occurrence wins, so a test can append overrides.
  for (auto it = c.entries.rbegin(); it != c.entries.rend(); ++it)
    if (it->first == k) return it->second;
  return std::nullopt;
}

std::string confString(const std::string &key, const std::string &dflt) {
  auto v = confValue(key);
  return v ? *v : dflt;
}

// Base 0 accepts "0x10" as 16 and "010" as 8. The whole value must be a number: "12ms" gives the
// default.
long confInt(const std::string &key, long dflt) {
  auto v = confValue(key);
  if (!v || v->empty()) return dflt;
  char *end = nullptr;
  long n = std::strtol(v->c_str(), &end, 0);
  return (end && *end == '\0') ? n : dflt;
}

// Duplicates are all returned, in reading order, so a caller that wants the effective value must
// take the last one for each key.
std::vector<std::pair<std::string, std::string>> confPrefixed(const std::string &prefix) {
  std::lock_guard<std::recursive_mutex> g(g_confLock);
  std::vector<std::pair<std::string, std::string>> out;
  std::string p = lower(prefix);
  for (auto &e : conf().entries)
    if (e.first.compare(0, p.size(), p) == 0) out.push_back(e);
  return out;
}

std::string runDir() {
  // mkdir makes one level at a time, so the root has to come before run. Failures are ignored, as
  // both usually exist already, and the path is returned either way.
  std::string d = rootDir() + "/run";
  ::mkdir(rootDir().c_str(), 0777);
  ::mkdir(d.c_str(), 0777);
  return d;
}

std::string buildDir() {
  if (const char *b = std::getenv("TVX_BUILD_DIR"); b && *b) return b;
  // dladdr names the binary that holds this very function. With links resolved, two path parts are
  // cut off: /a/lib/x.so gives /a/lib and then /a.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&buildDir), &info) && info.dli_fname) {
    std::string lib = info.dli_fname;
    char real[4096];
    if (::realpath(lib.c_str(), real)) lib = real;
    auto slash = lib.rfind('/');
    std::string dir = slash == std::string::npos ? "." : lib.substr(0, slash);  // .../lib
    slash = dir.rfind('/');
    return slash == std::string::npos ? "." : dir.substr(0, slash);
  }
  return ".";
}

char bootDrive() {
  std::string b = confString("boot_drive", "C");
  // Just the first character counts: "d:" gives D, while an empty value or "1" falls back to C.
  char c = b.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(b[0])));
  return (c >= 'A' && c <= 'Z') ? c : 'C';
}

std::string driveHostDir(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter < 'A' || letter > 'Z') return {};
  if (letter == 'Z') return "/";
  std::string dir = rootDir() + "/drive_" + static_cast<char>(std::tolower(letter));
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  return {};
}

DriveKind driveKind(char letter, std::string *hostDir) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter < 'A' || letter > 'Z') return DriveKind::Missing;
  // Also fills hostDir as a side effect. The configured missing and not-ready kinds return before
  // it runs and leave hostDir untouched.
  auto hostMissing = [&] {
    std::string dir = driveHostDir(letter);
    if (hostDir) *hostDir = dir;
    return dir.empty();
  };
  auto kind = confValue(std::string("drive.") + letter);
  if (kind) {
    std::string k = lower(*kind);
    if (k == "missing" || k == "none") return DriveKind::Missing;
    if (k == "notready" || k == "not ready" || k == "not_ready") return DriveKind::NotReady;
    if (k == "attachfails" || k == "attach fails" || k == "attach_fails") {
      return hostMissing() ? DriveKind::Missing : DriveKind::AttachFails;
    }
    if (hostMissing()) return DriveKind::Missing;
    if (k == "remote") return DriveKind::Remote;
    // An unknown kind word ends up here too and counts as local, provided the directory exists.
    return DriveKind::Local;
  }
  if (hostMissing()) return DriveKind::Missing;
  // The host root answers as a remote drive, so drive walks stay off the host.
  return letter == 'Z' ? DriveKind::Remote : DriveKind::Local;
}

void onReinitialize(void (*fn)()) {
  std::lock_guard<std::recursive_mutex> g(g_confLock);
  reinitHooks().push_back(fn);
}

}  // namespace tvx

extern "C" void TxTestReinitialize(void) {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::recursive_mutex> g(tvx::g_confLock);
    tvx::g_conf = tvx::ConfState{};
    // The hooks are copied and run after the lock is released. resetClock takes g_clockInit, while
    // pinned() holds g_clockInit as it reads a setting under g_confLock; running hooks under
    // g_confLock would take the two locks in the opposite order and could deadlock.
    hooks = tvx::reinitHooks();
  }
  for (auto fn : hooks) fn();
}
