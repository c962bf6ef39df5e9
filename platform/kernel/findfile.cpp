// Directory search: snapshot of the matching entries, stable case-insensitive order.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "tarvex/txfile.h"
#include "tvxcore.hpp"
#include "tvxfiles.hpp"

namespace tvx {
namespace {

// The first call reads the whole directory through collect, and fill then packs as many matches as
// fit into the caller's buffer. The Search, with its position, is stored in g_searches under a
// handle, so a later TxFindNext runs fill alone and does not see changes made on disk since. Both
// record layouts go through the same path; the level saved in the Search picks one for the life of
// the handle. g_findLock guards the map and the handle counter. A handle lives until TxFindClose.
struct Entry {
  std::string name;
  FILESTATUS3 fs;
  std::string ea;  // value of the asked extended attribute
};

struct Search {
  std::vector<Entry> entries;
  // Index of the first entry not yet handed out; fill advances it only after an entry is
  // completely written.
  size_t next = 0;
  ULONG level = FIL_STANDARD;
};

std::mutex g_findLock;
std::map<HDIR, Search> g_searches;
HDIR g_nextDir = 0x10;

// Recursive match of the whole name. For "a*c" against "abcc", the star leaves "c", which is tried
// against "bcc", "cc" and "c"; only the last one uses up both strings, so only it matches.
bool wildMatch(const char *p, const char *s) {
  // '*' any run, '?' any one character, without regard to case.
  while (*p) {
    if (*p == '*') {
      while (*p == '*') ++p;
      // A trailing star takes whatever remains, even nothing, so no suffix needs to be tried.
      if (!*p) return true;
      for (; *s; ++s)
        if (wildMatch(p, s)) return true;
      return wildMatch(p, s);
    }
    if (!*s) return false;
    if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*s)))
      return false;
    ++p;
    ++s;
  }
  return *s == '\0';
}

// The pattern as written is tried first, the extension rule second: "read*.*" fails on "README"
// for want of a dot, then "read*" is tried and matches.
bool nameMatches(const std::string &pattern, const std::string &name) {
  if (pattern == "*" || pattern == "*.*") return true;  // every name, as the rules below give
  if (wildMatch(pattern.c_str(), name.c_str())) return true;
  // "X.*" also matches names without an extension ("*.*" matches every name).
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
    return wildMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
  return false;
}

// The high byte of the mask holds attributes an entry must have, the low byte those it may have.
// Mask 0x1000 gives must 0x10 and may 0x10. Of an entry's attributes, just the four named in
// excluding can bar it when they are not in may.
bool admitted(ULONG attrs, ULONG mask) {
  ULONG must = (mask >> 8) & 0x37;
  ULONG may = (mask | must) & 0x37;  // what an entry must have it may have
  if ((attrs & must) != must) return false;
  ULONG excluding = attrs & (FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_READONLY);
  return (excluding & ~may) == 0;
}

// Fills out with the matching entries in final order. It returns ERROR_NO_MORE_FILES when the
// directory exists but nothing matches, and ERROR_PATH_NOT_FOUND when the directory itself is
// missing.
APIRET collect(PCSZ pattern, ULONG attribute, const char *eaName, Search &out) {
  if (!pattern || !*pattern) return ERROR_PATH_NOT_FOUND;
  std::string p = pattern;
  for (auto &c : p)
    if (c == '/' && &c != &p[0]) c = '\\';
  std::string dir, pat;
  size_t cut = p.find_last_of('\\');
  if (cut == std::string::npos) {
    // "C:*.txt" has no separator, so the directory is "C:", which resolves to that drive's current
    // directory.
    if (p.size() >= 2 && p[1] == ':') {
      dir = p.substr(0, 2);
      pat = p.substr(2);
    } else {
      dir = "";
      pat = p;
    }
  } else {
    // The separator stays with the directory: "C:\*" must give "C:\", the root, and not "C:", the
    // current directory.
    dir = p.substr(0, cut + 1);
    pat = p.substr(cut + 1);
  }
  if (pat.empty()) return ERROR_NO_MORE_FILES;
  Resolved r;
  APIRET rc = resolvePath(dir.empty() ? "." : dir.c_str(), r);
  if (rc) return rc;
  if (!r.exists) return ERROR_PATH_NOT_FOUND;
  struct stat st {};
  // r.mode is filled only when resolvePath found the path exactly as written, and it describes a
  // link itself. A zero mode or a link therefore needs a stat that follows to the target.
  const bool isDir =
      r.mode && !S_ISLNK(r.mode) ? S_ISDIR(r.mode) : ::stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!isDir) return ERROR_PATH_NOT_FOUND;
  if (r.tvxPath.size() + 1 + pat.size() > TVX_MAX_PATH_CHARS) return ERROR_FILENAME_EXCED_RANGE;
  // A root is just "X:\", three characters; it gets no "." and ".." entries.
  bool atRoot = r.tvxPath.size() == 3;

  // One pass over the directory: names with their entry types, and whether the layer's
  // sidecar folder is there (its names are read once then).
  struct Listed {
    std::string name;
    unsigned char type;  // DT_*
  };
  std::vector<Listed> names;
  bool sidecar = false;
  int dirFd = -1;
  // If the directory cannot be opened, names stays empty and dirFd stays -1, which sends the
  // status query below to lstat with a full path.
  DIR *d = ::opendir(r.host.c_str());
  if (d) {
    dirFd = ::dirfd(d);
    while (struct dirent *e = ::readdir(d)) {
      const char *n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      if (isLayerFile(n)) {
        sidecar = true;
        continue;
      }
      names.push_back(Listed{n, e->d_type});
    }
  }
  // Names that differ only in case compare equal at first, so the byte order decides: "README"
  // comes before "readme". The dot entries are put in front afterwards, outside the sort.
  std::sort(names.begin(), names.end(), [](const Listed &a, const Listed &b) {
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c ? c < 0 : a.name < b.name;
  });
  if (!atRoot) names.insert(names.begin(), {Listed{".", DT_UNKNOWN}, Listed{"..", DT_UNKNOWN}});
  DirListing listed;
  listed.fd = dirFd;
  if (sidecar) listed.side = sidecarNames(r.host);

  // Entries the attribute mask refuses whatever their attributes: plain files where a
  // directory must be, directories where none may be.
  const ULONG must = (attribute >> 8) & 0x37, may = (attribute | must) & 0x37;
  const bool filesOut = (must & FILE_DIRECTORY) != 0, dirsOut = (may & FILE_DIRECTORY) == 0;

  std::string base = r.host == "/" ? "" : r.host;
  for (const auto &[n, type] : names) {
    if (!nameMatches(pat, n)) continue;
    const bool dots = n == "." || n == "..";
    // "." and ".." are directories.
    if ((type == DT_REG && filesOut) || ((type == DT_DIR || dots) && dirsOut)) continue;
    std::string host = (n == ".") ? r.host : (n == "..") ? r.host + "/.." : base + "/" + n;
    struct stat lst {};
    // The open descriptor spares a path lookup per entry. An entry whose status cannot be read,
    // for example because it was just deleted, is skipped.
    if (dots || dirFd < 0 ? ::lstat(host.c_str(), &lst) != 0
                          : ::fstatat(dirFd, n.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    // The stat overwrites lst, so a link to a file is listed with its target's size and times. A
    // dangling link is dropped.
    if (S_ISLNK(lst.st_mode)) {
      // Links to directories are not listed, so tree walks never loop.
      if (::stat(host.c_str(), &lst) != 0 || S_ISDIR(lst.st_mode)) continue;
    }
    if (!S_ISDIR(lst.st_mode) && !S_ISREG(lst.st_mode)) continue;
    ULONG attrs = dots ? hostAttributes(host) : listedAttributes(listed, host, n, lst);
    if (!admitted(attrs, attribute)) continue;
    Entry e;
    // The record stores the name length in a UCHAR, so 255 is the largest length copyStatus can
    // express.
    e.name = n.size() > 255 ? n.substr(0, 255) : n;
    fillStatus(lst, attrs, e.fs);
    if (eaName) {
      // A missing attribute leaves ea empty; the record then has cbEA 0 and TxFindEntryEA returns
      // null.
      if (auto v = dots ? hostGetEA(host, eaName) : listedEA(listed, host, n, lst, eaName)) e.ea = *v;
    }
    out.entries.push_back(std::move(e));
  }
  // listed.fd refers to this stream's descriptor, so closing has to wait until the loop is done.
  if (d) ::closedir(d);
  if (out.entries.empty()) return ERROR_NO_MORE_FILES;
  return NO_ERROR;
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t align4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// The fields both entry forms share.
template <typename Buf>
void copyStatus(const Entry &e, Buf &f) {
  f.fdateCreation = e.fs.fdateCreation;
  f.ftimeCreation = e.fs.ftimeCreation;
  f.fdateLastAccess = e.fs.fdateLastAccess;
  f.ftimeLastAccess = e.fs.ftimeLastAccess;
  f.fdateLastWrite = e.fs.fdateLastWrite;
  f.ftimeLastWrite = e.fs.ftimeLastWrite;
  f.cbFile = e.fs.cbFile;
  f.cbFileAlloc = e.fs.cbFileAlloc;
  f.attrFile = e.fs.attrFile;
  f.cchName = static_cast<UCHAR>(e.name.size());
}

// Writes up to *pcFound records, or one when the count is null or zero, and returns the number
// written there. The caller must keep other threads away from s.
APIRET fill(Search &s, PVOID buffer, ULONG cb, PULONG pcFound) {
  ULONG want = pcFound && *pcFound ? *pcFound : 1;
  ULONG got = 0;
  size_t used = 0;
  char *buf = static_cast<char *>(buffer);
  ULONG *prevNext = nullptr;
  while (got < want && s.next < s.entries.size()) {
    const Entry &e = s.entries[s.next];
    size_t size;
    if (s.level == FIL_QUERYEASFROMLIST)
      size = align4(offsetof(FILEFINDBUF4EA, achName) + e.name.size() + 1 + e.ea.size());
    else
      size = align4(offsetof(FILEFINDBUF3, achName) + e.name.size() + 1);
    // An entry that does not fit is not consumed. With nothing written yet the caller gets an
    // overflow and can retry with a larger buffer; otherwise the records so far are a success.
    if (!buffer || used + size > cb) {
      if (got == 0) {
        if (pcFound) *pcFound = 0;
        return ERROR_BUFFER_OVERFLOW;
      }
      break;
    }
    char *p = buf + used;
    // Zeroing leaves the link of the last record at 0, which ends the chain, and clears the
    // padding.
    std::memset(p, 0, size);
    if (s.level == FIL_QUERYEASFROMLIST) {
      auto *f = reinterpret_cast<FILEFINDBUF4EA *>(p);
      copyStatus(e, *f);
      f->cbEA = static_cast<ULONG>(e.ea.size());
      char *name = p + offsetof(FILEFINDBUF4EA, achName);
      std::memcpy(name, e.name.c_str(), e.name.size() + 1);
      std::memcpy(name + e.name.size() + 1, e.ea.data(), e.ea.size());
    } else {
      copyStatus(e, *reinterpret_cast<FILEFINDBUF3 *>(p));
      std::memcpy(p + offsetof(FILEFINDBUF3, achName), e.name.c_str(), e.name.size() + 1);
    }
    // The first ULONG of a record is the distance to the next one. Two records of 40 bytes hold 40
    // and 0.
    if (prevNext) *prevNext = static_cast<ULONG>(p - reinterpret_cast<char *>(prevNext));
    prevNext = reinterpret_cast<ULONG *>(p);
    used += size;
    ++got;
    ++s.next;
  }
  if (pcFound) *pcFound = got;
  return got ? NO_ERROR : ERROR_NO_MORE_FILES;
}

APIRET findFirst(PCSZ pattern, HDIR *phdir, ULONG attribute, PVOID buffer, ULONG cb, PULONG pcFound, ULONG level,
                 const char *eaName) {
  if (!phdir) return ERROR_INVALID_PARAMETER;
  Search s;
  s.level = level;
  // Reading the directory and filling the buffer work on a local Search, so the lock is not held
  // during that disk work.
  APIRET rc = collect(pattern, attribute, eaName, s);
  if (rc == NO_ERROR)
    rc = fill(s, buffer, cb, pcFound);
  else if (pcFound)
    *pcFound = 0;
  // The search stays open whatever the answer, so a caller may always close it.
  std::lock_guard<std::mutex> g(g_findLock);
  HDIR h = *phdir;
  // HDIR_CREATE or 0 asks for a fresh handle, and the loop passes over those in use and the
  // reserved values. Otherwise an open handle, or HDIR_SYSTEM, has its search replaced.
  if (h == HDIR_CREATE || h == 0) {
    do {
      h = g_nextDir++;
    } while (g_searches.count(h) || h == HDIR_SYSTEM || h == HDIR_CREATE);
  } else if (h != HDIR_SYSTEM && !g_searches.count(h)) {
    return ERROR_INVALID_HANDLE;
  }
  g_searches[h] = std::move(s);
  *phdir = h;
  return rc;
}

}  // namespace
}  // namespace tvx

using namespace tvx;

extern "C" {

APIRET TxFindFirst(PCSZ pattern, HDIR *phdir, ULONG attribute, PVOID buffer, ULONG cb, PULONG pcFound, ULONG level) {
  if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  return findFirst(pattern, phdir, attribute, buffer, cb, pcFound, FIL_STANDARD, nullptr);
}

APIRET TxFindFirstEA(PCSZ pattern, HDIR *phdir, ULONG attribute, PVOID buffer, ULONG cb, PULONG pcFound, PCSZ eaName) {
  if (!eaName || !*eaName) return ERROR_INVALID_PARAMETER;
  return findFirst(pattern, phdir, attribute, buffer, cb, pcFound, FIL_QUERYEASFROMLIST, eaName);
}

APIRET TxFindNext(HDIR hdir, PVOID buffer, ULONG cb, PULONG pcFound) {
  // The lock covers fill too, since a concurrent TxFindClose could otherwise destroy the Search in
  // use.
  std::lock_guard<std::mutex> g(g_findLock);
  auto it = g_searches.find(hdir);
  if (it == g_searches.end()) return ERROR_INVALID_HANDLE;
  return fill(it->second, buffer, cb, pcFound);
}

APIRET TxFindClose(HDIR hdir) {
  std::lock_guard<std::mutex> g(g_findLock);
  return g_searches.erase(hdir) ? NO_ERROR : ERROR_INVALID_HANDLE;
}

// The value follows the name's terminating zero inside the caller's buffer, so the pointer lives
// as long as that buffer. Its length is cbEA; no terminator is promised.
const BYTE *TxFindEntryEA(const FILEFINDBUF4EA *entry) {
  if (!entry || entry->cbEA == 0) return nullptr;
  return reinterpret_cast<const BYTE *>(entry->achName) + entry->cchName + 1;
}

}  // extern "C"
