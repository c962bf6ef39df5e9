// Drives, current directories and resolution of platform paths to host paths.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "tarvex/txfile.h"
#include "tarvex/txsys.h"
#include "tvxcore.hpp"

namespace tvx {
namespace {

// Maps platform paths to host paths, using one current drive and a current directory for each
// letter. resolvePath does the central work: it completes a path from this state, normalises it
// and looks up its components on the host without regard to case. The directory calls, the path
// queries and the path list search build on it. The state is filled on first use, so code must
// take g_dirLock and call ensureInit before reading g_dirs.
struct DirState {
  bool init = false;
  char curDrive = 'C';
  std::array<std::string, 26> curDir;  // "\A\B" with stored case, "" at the root
};
// Recursive because TxSetDefaultDisk calls resolvePath, which locks again, while already holding
// it.
std::recursive_mutex g_dirLock;
DirState g_dirs;

bool ieq(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// Expects g_dirLock to be held. Does nothing after the first run until resetDirs clears the flag.
void ensureInit() {
  if (g_dirs.init) return;
  g_dirs = DirState{};
  g_dirs.init = true;
  g_dirs.curDrive = bootDrive();
  // Start where the host process stands: inside a drive of the root, or on Z:.
  char cwd[PATH_MAX];
  // Without a host working directory the boot drive stays current, with all drives at their roots.
  if (!::getcwd(cwd, sizeof cwd)) return;
  std::string here = cwd;
  // Z: is left out because it stands for the host's root and would contain every directory; it is
  // the fallback below. The first matching letter wins.
  for (char d = 'A'; d <= 'Y'; ++d) {
    std::string dir = driveHostDir(d);
    if (dir.empty()) continue;
    char real[PATH_MAX];
    // getcwd reports a path free of links, so the drive's directory must be brought to the same
    // form before comparing.
    if (!::realpath(dir.c_str(), real)) continue;
    std::string r = real;
    // The separator test keeps a drive at "/srv/c" from claiming "/srv/cd".
    if (here == r || (here.compare(0, r.size(), r) == 0 && here[r.size()] == '/')) {
      g_dirs.curDrive = d;
      // With the drive at "/srv/c", "/srv/c/Work/Src" leaves "\Work\Src"; standing at the drive's
      // top leaves "", the form used for a root.
      std::string rest = here.substr(r.size());
      for (auto &c : rest)
        if (c == '/') c = '\\';
      g_dirs.curDir[d - 'A'] = rest;
      return;
    }
  }
  if (here != "/") {
    std::string rest = here;
    for (auto &c : rest)
      if (c == '/') c = '\\';
    g_dirs.curDir['Z' - 'A'] = rest;
  }
  // Outside every drive: the host's working directory is Z:.
  g_dirs.curDrive = 'Z';
}

// Only drops the state; the next call to ensureInit derives it again from the host.
void resetDirs() {
  std::lock_guard<std::recursive_mutex> g(g_dirLock);
  g_dirs = DirState{};
}

// The constructor of the global object registers resetDirs during static initialisation, so no
// other code has to do it.
struct Registrar {
  Registrar() { onReinitialize(&resetDirs); }
} g_registrar;

// Takes an unsigned char so that bytes from 0x80 up are not seen as negative and refused as
// control characters.
bool badNameChar(unsigned char c) { return c < 0x20 || c == '<' || c == '>' || c == '|' || c == '"'; }

// Finds the host entry of one component in a host directory: exact name first, then
// without regard to case.
bool findEntry(const std::string &dir, const std::string &name, std::string &found) {
  std::string exact = dir == "/" ? "/" + name : dir + "/" + name;
  struct stat st {};
  // lstat does not follow links, so a dangling link still counts as an existing entry.
  if (::lstat(exact.c_str(), &st) == 0) {
    found = name;
    return true;
  }
  // The scan is the slow path, reached when the spelling differs. If several names differ only in
  // case, the first one readdir delivers is taken.
  DIR *d = ::opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (struct dirent *e = ::readdir(d)) {
    if (ieq(name, e->d_name) && !isLayerFile(e->d_name)) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

}  // namespace

// Several host errors share one code: EEXIST, ENOTEMPTY and EACCES all become ERROR_ACCESS_DENIED.
// A caller that must tell them apart has to look at errno itself. Unlisted values become
// ERROR_GEN_FAILURE.
APIRET errnoToApi(int err) {
  switch (err) {
    case 0: return NO_ERROR;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    default: return ERROR_GEN_FAILURE;
  }
}

// On success out holds the host path and the full platform path. Only the last component may be
// missing; then exists is false and the result names where a new entry would go. A missing or
// non-directory component before it gives ERROR_PATH_NOT_FOUND. out.mode is set only when the path
// was found exactly as written.
APIRET resolvePath(const char *path, Resolved &out) {
  out = Resolved{};
  if (!path || !*path) return ERROR_PATH_NOT_FOUND;
  std::string s = path;
  // A loose bound on the raw text, which may shrink through "." and ".."; the real limit is tested
  // on the normalised path below.
  if (s.size() > 4 * TVX_MAX_PATH_CHARS) return ERROR_FILENAME_EXCED_RANGE;
  if (s[0] == '/') s = "Z:" + s;
  for (auto &c : s)
    if (c == '/') c = '\\';
  if (s.compare(0, 2, "\\\\") == 0) return ERROR_PATH_NOT_FOUND;  // no network redirector

  // Held to the end of the method, so the current drive and directory cannot change halfway.
  std::lock_guard<std::recursive_mutex> g(g_dirLock);
  ensureInit();
  char drive = g_dirs.curDrive;
  std::string rest = s;
  if (s.size() >= 2 && s[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return ERROR_INVALID_DRIVE;
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    rest = s.substr(2);
  }
  std::vector<std::string> comps;
  // Appends components to comps, working on the text alone. ".." removes the component before it
  // and has no effect at the root, so "C:\..\A" is "C:\A".
  auto split = [&](const std::string &p) -> APIRET {
    size_t i = 0;
    while (i <= p.size()) {
      size_t j = p.find('\\', i);
      if (j == std::string::npos) j = p.size();
      std::string c = p.substr(i, j - i);
      i = j + 1;
      if (c.empty() || c == ".") continue;
      if (c == "..") {
        if (!comps.empty()) comps.pop_back();
        continue;
      }
      for (unsigned char ch : c)
        if (badNameChar(ch)) return ERROR_INVALID_NAME;
      if (c.size() > 255) return ERROR_FILENAME_EXCED_RANGE;
      comps.push_back(c);
    }
    return NO_ERROR;
  };
  // Without a leading backslash the drive's own current directory goes first, even if another
  // drive is current. With "\A\B" on D:, "D:..\X" yields "D:\A\X".
  if (rest.empty() || rest[0] != '\\') {
    if (APIRET rc = split(g_dirs.curDir[drive - 'A'])) return rc;
  }
  if (APIRET rc = split(rest)) return rc;

  std::string full = std::string(1, drive) + ":\\";
  for (size_t i = 0; i < comps.size(); ++i) full += (i ? "\\" : "") + comps[i];
  if (full.size() > TVX_MAX_PATH_CHARS) return ERROR_FILENAME_EXCED_RANGE;

  std::string host;
  switch (driveKind(drive, &host)) {
    case DriveKind::Missing: return ERROR_INVALID_DRIVE;
    case DriveKind::NotReady: return ERROR_NOT_READY;
    default: break;
  }
  // No backslash yet, because each component brings its own; a bare root gets one at the end.
  std::string stored = std::string(1, drive) + ":";
  out.drive = drive;
  out.exists = true;
  // Most paths name their entries as they are stored: when the whole path is there as
  // written (the kernel then found each component before the last as a directory, or a
  // link to one), that one call settles it, as the search below would.
  if (!comps.empty()) {
    std::string exact = host;
    for (const std::string &c : comps) exact += (exact == "/" ? "" : "/") + c;
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) {
      for (const std::string &c : comps) stored += "\\" + c;
      out.host = exact;
      out.tvxPath = stored;
      out.mode = st.st_mode;
      return NO_ERROR;
    }
  }
  for (size_t i = 0; i < comps.size(); ++i) {
    bool last = i + 1 == comps.size();
    std::string name;
    std::string next;
    if (findEntry(host, comps[i], name)) {
      next = host == "/" ? "/" + name : host + "/" + name;
      if (!last) {
        struct stat st {};
        // stat follows links here, so a link to a directory may stand in the middle of a path.
        if (::stat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
      }
    } else {
      if (!last) return ERROR_PATH_NOT_FOUND;
      // A missing last name keeps the caller's spelling, since there is no stored one to take.
      name = comps[i];
      next = host == "/" ? "/" + name : host + "/" + name;
      out.exists = false;
    }
    host = next;
    stored += "\\" + name;
  }
  if (comps.empty()) stored += "\\";
  out.host = host;
  out.tvxPath = stored;
  return NO_ERROR;
}

// Separates the two failures: a missing last component is ERROR_FILE_NOT_FOUND, while errors from
// resolvePath pass through unchanged.
APIRET resolveExisting(const char *path, Resolved &out) {
  APIRET rc = resolvePath(path, out);
  if (rc) return rc;
  return out.exists ? NO_ERROR : ERROR_FILE_NOT_FOUND;
}

}  // namespace tvx

using namespace tvx;

namespace tvx {

// Splits a ';' list in order and drops empty items. "C:\BIN;/usr/bin:/bin" gives three entries
// when C:\BIN exists. The listed member keeps the spelling from the list, beside the host
// directory.
std::vector<ListedDir> pathListDirs(const std::string &list) {
  std::vector<ListedDir> dirs;
  size_t b = 0;
  while (b <= list.size()) {
    size_t e = list.find(';', b);
    if (e == std::string::npos) e = list.size();
    std::string item = list.substr(b, e - b);
    b = e + 1;
    if (item.empty()) continue;
    if (item[0] == '/') {  // host directories, ':'-separated like the host's own PATH
      size_t hb = 0;
      while (hb <= item.size()) {
        size_t he = item.find(':', hb);
        if (he == std::string::npos) he = item.size();
        // Host directories are taken over without a check that they exist; platform items that do
        // not resolve are left out.
        if (he > hb) dirs.push_back({item.substr(hb, he - hb), item.substr(hb, he - hb)});
        hb = he + 1;
      }
    } else {
      Resolved r;
      if (resolveExisting(item.c_str(), r) == NO_ERROR) dirs.push_back({item, r.host});
    }
  }
  return dirs;
}

}  // namespace tvx

extern "C" {

// Drives count from 1 for A. Moves the host process too, to the drive's current directory.
APIRET TxSetDefaultDisk(ULONG drive) {
  if (drive < 1 || drive > 26) return ERROR_INVALID_DRIVE;
  char letter = static_cast<char>('A' + drive - 1);
  switch (driveKind(letter)) {
    case DriveKind::Missing: return ERROR_INVALID_DRIVE;
    case DriveKind::NotReady: return ERROR_NOT_READY;
    default: break;
  }
  std::lock_guard<std::recursive_mutex> g(g_dirLock);
  ensureInit();
  g_dirs.curDrive = letter;
  Resolved r;
  // The added backslash matters when the saved directory is "": "D:\" names the root, while "D:"
  // would be relative. After a saved directory has the backslash, it is just an empty component. A
  // directory that no longer resolves is reset to the root.
  if (resolveExisting((std::string(1, letter) + ":" + g_dirs.curDir[drive - 1] + "\\").c_str(), r) != NO_ERROR) {
    g_dirs.curDir[drive - 1].clear();
    resolveExisting((std::string(1, letter) + ":\\").c_str(), r);
  }
  if (!r.host.empty() && ::chdir(r.host.c_str()) != 0) {
    // The host directory is only a convenience for child processes.
  }
  return NO_ERROR;
}

APIRET TxQueryCurrentDisk(PULONG pulDrive, PULONG pulMap) {
  std::lock_guard<std::recursive_mutex> g(g_dirLock);
  ensureInit();
  if (pulDrive) *pulDrive = static_cast<ULONG>(g_dirs.curDrive - 'A' + 1);
  if (pulMap) {
    ULONG map = 0;
    // Bit 0 is A:, and drives that are not ready count as present. With only C: and Z: the map is
    // 0x02000004.
    for (char d = 'A'; d <= 'Z'; ++d)
      if (driveKind(d) != DriveKind::Missing) map |= 1u << (d - 'A');
    *pulMap = map;
  }
  return NO_ERROR;
}

// Sets the directory of the drive named in the path without making that drive current.
APIRET TxSetCurrentDir(PCSZ path) {
  Resolved r;
  APIRET rc = resolvePath(path, r);
  if (rc) return rc;
  struct stat st {};
  if (!r.exists || ::stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  std::lock_guard<std::recursive_mutex> g(g_dirLock);
  ensureInit();
  // Cuts off the drive: "C:\A" is kept as "\A", and the root's "\" becomes "", which other code
  // here expects for a root.
  std::string dir = r.tvxPath.substr(2);
  if (dir == "\\") dir.clear();
  g_dirs.curDir[r.drive - 'A'] = dir;
  // The host process follows only when the current drive is concerned.
  if (r.drive == g_dirs.curDrive && ::chdir(r.host.c_str()) != 0) {
    // See TxSetDefaultDisk.
  }
  return NO_ERROR;
}

APIRET TxQueryCurrentDir(ULONG drive, PCHAR buffer, PULONG pcb) {
  if (!pcb) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::recursive_mutex> g(g_dirLock);
  ensureInit();
  if (drive > 26) return ERROR_INVALID_DRIVE;
  // Drive 0 means the current one.
  char letter = drive == 0 ? g_dirs.curDrive : static_cast<char>('A' + drive - 1);
  if (driveKind(letter) == DriveKind::Missing) return ERROR_INVALID_DRIVE;
  std::string dir = g_dirs.curDir[letter - 'A'];
  // Callers get the directory without its leading backslash: "\A\B" is returned as "A\B" and needs
  // 4 bytes, while a root is an empty string needing 1.
  if (!dir.empty() && dir[0] == '\\') dir.erase(0, 1);
  ULONG need = static_cast<ULONG>(dir.size() + 1);
  if (!buffer || *pcb < need) {
    *pcb = need;
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(buffer, dir.c_str(), need);
  *pcb = need;
  return NO_ERROR;
}

APIRET TxQueryFSAttach(PCSZ device, ULONG /*ordinal*/, ULONG level, FSQBUFFER2 *buffer, PULONG pcb) {
  if (!device || !pcb || level != FSAIL_QUERYNAME) return ERROR_INVALID_PARAMETER;
  if (!std::isalpha(static_cast<unsigned char>(device[0])) || device[1] != ':') return ERROR_INVALID_DRIVE;
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(device[0])));
  DriveKind kind = driveKind(letter);
  switch (kind) {
    case DriveKind::Missing: return ERROR_INVALID_DRIVE;
    case DriveKind::NotReady: return ERROR_NOT_READY;
    case DriveKind::AttachFails: return ERROR_GEN_FAILURE;
    default: break;
  }
  std::string name = std::string(1, letter) + ":";
  std::string fsd = confString(std::string("drive.") + letter + ".fsd", kind == DriveKind::Remote ? "LAN" : "HPFS");
  // Each string is counted with its terminator, plus a final zero byte: "C:" with "HPFS" needs 8 +
  // 3 + 5 + 1 = 17. The same sum is reported on overflow and on success.
  ULONG need = static_cast<ULONG>(8 + name.size() + 1 + fsd.size() + 1 + 1);
  if (!buffer || *pcb < need) {
    *pcb = need;
    return ERROR_BUFFER_OVERFLOW;
  }
  buffer->iType = kind == DriveKind::Remote ? FSAT_REMOTEDRV : FSAT_LOCALDRV;
  // The length fields leave out the terminators, so the second string begins at szName + cbName +
  // 1.
  buffer->cbName = static_cast<USHORT>(name.size());
  buffer->cbFSDName = static_cast<USHORT>(fsd.size());
  buffer->cbFSAData = 0;
  char *p = reinterpret_cast<char *>(buffer->szName);
  std::memcpy(p, name.c_str(), name.size() + 1);
  p += name.size() + 1;
  std::memcpy(p, fsd.c_str(), fsd.size() + 1);
  p += fsd.size() + 1;
  *p = '\0';
  *pcb = need;
  return NO_ERROR;
}

APIRET TxError(ULONG /*flags*/) {
  // The layer never shows hard-error pop-ups: a not-ready drive simply fails.
  return NO_ERROR;
}

// Tries the current directory first if asked, then the listed directories in order, and returns
// the first match that is not a directory.
APIRET TxSearchPath(ULONG flags, PCSZ pszPath, PCSZ pszName, PCHAR buffer, ULONG cb) {
  if (!pszName || !*pszName || !buffer || (flags & ~(SEARCH_CUR_DIRECTORY | SEARCH_ENVIRONMENT)))
    return ERROR_INVALID_PARAMETER;
  auto isFile = [](const std::string &path) {
    FILESTATUS3 st{};
    return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st) == NO_ERROR && !(st.attrFile & FILE_DIRECTORY);
  };
  auto give = [&](const std::string &found) -> APIRET {
    // Counts the terminator; when the result does not fit, the buffer is left untouched and the
    // search does not go on.
    if (found.size() + 1 > cb) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(buffer, found.c_str(), found.size() + 1);
    return NO_ERROR;
  };
  const std::string name = pszName;
  // A name with a drive or directory is tested as it stands, and the list is not consulted.
  if (name.find_first_of("\\/:") != std::string::npos) return isFile(name) ? give(name) : ERROR_FILE_NOT_FOUND;
  if ((flags & SEARCH_CUR_DIRECTORY) && isFile(name)) return give(name);
  std::string list;
  // The flag decides what pszPath is: the name of an environment variable, or the list itself.
  if (flags & SEARCH_ENVIRONMENT) {
    PCSZ value = nullptr;
    if (!pszPath || TxScanEnv(pszPath, &value) != NO_ERROR || !value) return ERROR_FILE_NOT_FOUND;
    list = value;
  } else if (pszPath) {
    list = pszPath;
  }
  for (const auto &dir : pathListDirs(list)) {
    std::string path = dir.listed;
    const char sep = path[0] == '/' ? '/' : '\\';
    // No separator goes after a colon: "D:" plus the name means D:'s current directory, while
    // "D:\" would mean its root. pathListDirs yields no empty items, so back() is valid.
    if (path.back() != '\\' && path.back() != '/' && path.back() != ':') path += sep;
    path += name;
    if (isFile(path)) return give(path);
  }
  return ERROR_FILE_NOT_FOUND;
}

// Also succeeds when only the last component is missing, so it can name a file about to be
// created.
APIRET TxQueryPathName(PCSZ path, PCHAR buffer, ULONG cb) {
  Resolved r;
  APIRET rc = resolvePath(path, r);
  if (rc) return rc;
  if (!buffer || cb < r.tvxPath.size() + 1) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(buffer, r.tvxPath.c_str(), r.tvxPath.size() + 1);
  return NO_ERROR;
}

// Follows the same rules as TxQueryPathName but returns the host's form of the path.
APIRET TxQueryHostPath(PCSZ path, PCHAR buffer, ULONG cb) {
  Resolved r;
  APIRET rc = resolvePath(path, r);
  if (rc) return rc;
  if (!buffer || cb < r.host.size() + 1) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(buffer, r.host.c_str(), r.host.size() + 1);
  return NO_ERROR;
}

}  // extern "C"
