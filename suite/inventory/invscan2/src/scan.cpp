// Local drives, the directory walk of a drive and the choice of candidate files.
#include <cstring>
#include <new>

#include "inventory/codes.h"
#include "inventory/invscan.h"
#include "inventory/settings.h"
#include "tarvex/txfile.h"

namespace inv {
namespace {

// Finds the local drives, collects a drive's directories in memory and then goes through them
// again, handing candidate files to MatchFile. Both passes read directories through FindEntries,
// with a different attribute mask. Since a directory can vanish after it was listed, both passes
// treat a missing path as a skip, except for the starting directory. Other errors end the work on
// that drive.
constexpr ULONG kEntriesPerCall = 200;

bool isCandidate(const std::string &upperName) {
  return upperName.find(".EXE") != std::string::npos || upperName.find(".COM") != std::string::npos ||
         upperName.find(".DLL") != std::string::npos;
}

// A directory that was listed but is no longer there (removed while the drive was being
// walked or scanned) holds nothing to inventory: it is named in the log and passed over.
bool goneSinceListed(int rc, const std::string &dir) {
  if (rc != ERROR_PATH_NOT_FOUND) return false;
  Log("INVSCAN2: directory gone, skipped: %s\n", dir.c_str());
  return true;
}

int listTree(const std::string &path, std::vector<std::string> *list, bool top) {
  std::string dir = path;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  try {
    list->push_back(dir);
  } catch (const std::bad_alloc &) {
    return RC_LIST_NODE;
  }
  std::vector<FileEntry> subdirs;
  ULONG n = 0;
  int rc = FindEntries(kDirectoryMask, dir + "\\*.*", &n, &subdirs);
  if (rc && !top && goneSinceListed(rc, dir)) {
    list->pop_back();  // its own node, the last one: it has no children yet
    return RC_OK;
  }
  if (rc) return rc;
  for (const FileEntry &d : subdirs) {
    // Skips the entries . and .., which would make the recursion endless, and with them any
    // directory whose name begins with a dot.
    if (d.name.empty() || d.name[0] == '.') continue;
    std::string child = dir + "\\" + d.name;
    // The directory's own search pattern ("\*.*") must fit the platform's path limit.
    if (child.size() + 4 > PATH_MAX_CHARS) {
      Log("INVSCAN2: path too long, skipped: %s\n", child.c_str());
      continue;
    }
    rc = listTree(child, list, false);
    if (rc) return rc;
  }
  return RC_OK;
}

}  // namespace

int QueryLocalDrives(ULONG *mask) {
  ULONG current = 0, map = 0;
  ULONG local = 0;
  TxQueryCurrentDisk(&current, &map);
  for (int d = 0; d < 26; ++d) {
    if (!(map & (1u << d))) continue;
    char root[4] = {static_cast<char>('A' + d), ':', '\\', '\0'};
    TxError(FERR_DISABLEHARDERR);
    // Making the root current tests whether the drive can be used; a drive that refuses is left
    // out of the mask. Hard errors are switched off just around this call.
    APIRET rc = TxSetCurrentDir(root);
    TxError(FERR_ENABLEHARDERR);
    if (rc != NO_ERROR) continue;
    char device[3] = {static_cast<char>('A' + d), ':', '\0'};
    alignas(FSQBUFFER2) unsigned char answer[200] = {};
    ULONG cb = sizeof answer;
    rc = TxQueryFSAttach(device, 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(answer), &cb);
    // Only a clear answer excludes a drive: if the query itself fails, the drive still counts as
    // local.
    if (rc == NO_ERROR && reinterpret_cast<FSQBUFFER2 *>(answer)->iType != FSAT_LOCALDRV) continue;
    local |= 1u << d;
  }
  if (mask) *mask = local;
  return RC_OK;
}

// Appends to the list without clearing it, and the count is the list's whole length, so a caller
// that reuses a list must empty it first.
int FindEntries(ULONG attributes, const std::string &pattern, ULONG *count, std::vector<FileEntry> *list) {
  if (count) *count = 0;
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(kEntriesPerCall * sizeof(FILEFINDBUF3));
  } catch (const std::bad_alloc &) {
    return RC_NO_MEMORY;
  }
  HDIR hdir = HDIR_CREATE;
  ULONG found = kEntriesPerCall;
  APIRET rc = TxFindFirst(pattern.c_str(), &hdir, attributes, buffer.data(), static_cast<ULONG>(buffer.size()), &found,
                          FIL_STANDARD);
  int result = RC_OK;
  while (rc == NO_ERROR) {
    const unsigned char *p = buffer.data();
    for (ULONG i = 0; i < found; ++i) {
      const auto *e = reinterpret_cast<const FILEFINDBUF3 *>(p);
      try {
        FileEntry f;
        f.name.assign(e->achName, e->cchName);
        f.attributes = e->attrFile;
        f.size = e->cbFile;
        f.stamp.date = e->fdateLastWrite;
        f.stamp.time = e->ftimeLastWrite;
        list->push_back(std::move(f));
      } catch (const std::bad_alloc &) {
        result = RC_NO_MEMORY;
        break;
      }
      // Entries vary in length and are chained by offsets from one to the next; zero marks the
      // last one in the buffer.
      if (e->oNextEntryOffset == 0) break;
      p += e->oNextEntryOffset;
    }
    if (result) break;
    // The call overwrites this with the number of entries returned, so the room must be stated
    // anew each time.
    found = kEntriesPerCall;
    rc = TxFindNext(hdir, buffer.data(), static_cast<ULONG>(buffer.size()), &found);
  }
  if (hdir != HDIR_CREATE) TxFindClose(hdir);
  // Running out of entries is the normal end, also when nothing matched at all. A memory failure
  // met in the loop keeps its own code.
  if (result == RC_OK && rc != NO_ERROR && rc != ERROR_NO_MORE_FILES) result = static_cast<int>(rc);
  if (count) *count = static_cast<ULONG>(list->size());
  return result;
}

int ListTree(const std::string &path, ULONG *count, std::vector<std::string> *list) {
  if (!list) return RC_BAD_PARAMETER;
  int rc = listTree(path, list, true);
  // A failed walk hands back no partial list, and the count taken afterwards is then 0.
  if (rc) list->clear();
  if (count) *count = static_cast<ULONG>(list->size());
  return rc;
}

namespace {

int scanDrive(const SdbBlock *execs, SdbBlock *found, const char *driveText, char letter) {
  std::vector<std::string> dirs;
  ULONG dirCount = 0;
  int rc = ListTree(driveText, &dirCount, &dirs);
  if (rc) {
    Log("INVSCAN2: the drive %c: cannot be accessed, ListTree RC= %d\n", letter, rc);
    // An inaccessible drive is logged here and is not an error to the caller.
    return RC_OK;
  }
  int result = RC_OK;
  std::vector<FileEntry> files;
  for (const std::string &dir : dirs) {
    files.clear();
    ULONG n = 0;
    rc = FindEntries(kFileMask, dir + "\\*.*", &n, &files);
    // The directory may have gone since the first pass; any other error ends this drive.
    if (rc && goneSinceListed(rc, dir)) continue;
    if (rc) return rc;
    for (FileEntry &f : files) {
      UpperCase(f.name);
      if (!isCandidate(f.name)) continue;
      std::string path = dir + "\\" + f.name;
      if (path.size() > PATH_MAX_CHARS) {
        Log("INVSCAN2: path too long, skipped: %s\n", path.c_str());
        continue;
      }
      result = MatchFile(path, f.size, f.stamp, execs, found);
    }
  }
  return result;
}

}  // namespace

int ScanDrive(const SdbBlock *execs, SdbBlock *found, const char *driveText, char letter) {
  try {
    return scanDrive(execs, found, driveText, letter);
  } catch (const std::bad_alloc &) {
    return RC_NO_MEMORY;
  }
}

}  // namespace inv
