// Level directory paths, the suite mode's sub-directories, the data-file searches and
// saving through a temporary file.
#include <cstring>

#include "datakit_impl.hpp"
#include "milieu2.h"
#include "tarvex/tx.h"

namespace datakit {

// The order matters: levelPath treats index 0 as the level without a directory under LOCAL, and
// FINDFIXSETNAMES returns its names in this order.
const char *const kLevels[kLevelCount] = {"GLOBAL", "SITE", "COMPLEX", "COUPLET", "DOMAIN", "SERVER", "REGION"};

namespace {

// Whether a directory search for path as a directory answers no-more-files, the only
// answer on which a missing directory is made.
bool answersNoMoreFiles(const std::string &path) {
  // The handle keeps this start value unless the search opens one, which is how the code below
  // knows whether there is anything to close.
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG n = 1;
  ULONG attrs = MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
  APIRET rc = TxFindFirst(path.c_str(), &h, attrs, &buf, sizeof buf, &n, FIL_STANDARD);
  if (h != HDIR_CREATE) TxFindClose(h);
  return rc == ERROR_NO_MORE_FILES;
}

void makeDir(const std::string &path) {
  if (answersNoMoreFiles(path)) TxCreateDir(path.c_str());  // a failure shows later, on open
}

}  // namespace

// Upper-cases level in place, so it must be writable. path is set only on Ok. With flag 0, base
// C:\IMG, level site, subdir CATALOG and file CATALOG.001 it becomes
// C:\IMG\MDOS\LOCAL\SITE\CATALOG\CATALOG.001.
PathCode levelPath(USHORT platformFlag, bool create, const char *base, const char *subdir, std::string &path,
                   const char *fileName, char *level) {
  if (!level) return PathCode::NoLevel;
  for (char *p = level; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  int index = -1;
  for (int i = 0; i < kLevelCount; ++i)
    if (std::strcmp(level, kLevels[i]) == 0) index = i;
  if (index < 0) return PathCode::NoLevel;

  std::string top = std::string(base ? base : "") + (platformFlag ? "" : "\\MDOS");
  std::string dir = index == 0 ? top + "\\" + subdir : top + "\\LOCAL\\" + kLevels[index] + "\\" + subdir;
  std::string full = dir + "\\" + (fileName ? fileName : "");
  // Checked before any directory is made, so a path that is too long leaves nothing behind on
  // disk.
  if (full.size() > DK_PATH_LEN - 1) return PathCode::TooLong;

  if (create) {
    // Outer directories come first, so that each inner one finds its parent.
    if (index != 0) {
      makeDir(top);
      makeDir(top + "\\LOCAL");
      makeDir(top + "\\LOCAL\\" + kLevels[index]);
    }
    makeDir(dir);
  }
  path = full;
  return PathCode::Ok;
}

USHORT suiteMode() { return LOUSHORT(IUOORPROD()); }

const char *fixSubdir(USHORT mode) { return mode == 1 ? "MAINT" : "KELPFIX"; }

// The target is touched only by the final replace, after everything was written and closed. On
// false the temporary file is deleted. write must leave f open, since it is closed here.
bool replaceWithTemp(const std::string &path, bool (*write)(FILE *, void *), void *ctx) {
  // The temporary file lies beside the target under a name no data-file search lists.
  size_t cut = path.find_last_of("\\/:");
  std::string temp = cut == std::string::npos ? "~" + path : path.substr(0, cut + 1) + "~" + path.substr(cut + 1);
  // Clears what an interrupted save may have left; usually there is no such file, so the result is
  // ignored.
  TxDelete(temp.c_str());
  FILE *f = TxFopen(temp.c_str(), "w");
  if (!f) return false;
  bool ok = write(f, ctx);
  ok = !std::ferror(f) && ok;
  // fclose stands left of && so that it runs even after a failed write. Buffered data may reach
  // the disk only here, so its result counts too.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || TxReplaceFile(temp.c_str(), path.c_str()) != NO_ERROR) {
    TxDelete(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace datakit

using namespace datakit;

namespace {

// Looks at the text between the first and second dot: A.EXE.BAK is skipped as EXE, while
// CATALOG.001 is kept.
bool skippedExtension(const char *name) {
  const char *dot = std::strchr(name, '.');
  if (!dot) return false;
  const char *end = std::strchr(dot + 1, '.');
  std::string ext =
      upperAscii(std::string_view(dot + 1, end ? static_cast<size_t>(end - dot - 1) : std::strlen(dot + 1)));
  for (const char *x : {"EXE", "DLL", "CMD", "HLP", "DSC"})
    if (ext == x) return true;
  return false;
}

}  // namespace

extern "C" {

// Returns a search code, not a count. Unused rows of names are left as they were, so a caller who
// needs the end of the list must clear the array first.
ULONG FINDFILES(CHAR *level, const CHAR *pattern, const CHAR *base, USHORT platformFlag, CHAR (*names)[DK_NAME_LEN],
                ULONG maximum) {
  USHORT mode = suiteMode();
  const char *subdir = nullptr, *canonical = nullptr;
  if (compareUpper(pattern ? pattern : "", "FIXLIST.*") == 0) {
    subdir = fixSubdir(mode);
    canonical = "FIXLIST.*";
  } else if (compareUpper(pattern ? pattern : "", "CATALOG.*") == 0) {
    subdir = mode == 1 ? "CATALOG" : "PROGINST";
    canonical = "CATALOG.*";
  }
  if (!subdir) return DK_NO_SEARCH;
  std::string path;
  if (levelPath(platformFlag, false, base, subdir, path, canonical, level) != PathCode::Ok) return DK_NO_SEARCH;

  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG n = 1, stored = 0;
  // With no room for names the search is still opened and closed, so the return code keeps its
  // meaning.
  if (!names) maximum = 0;
  APIRET rc = TxFindFirst(path.c_str(), &h, FILE_ARCHIVED, &buf, sizeof buf, &n, FIL_STANDARD);
  while (rc == NO_ERROR && n == 1 && stored < maximum) {
    // stored advances only for kept names, so skipped files use up no row.
    if (!skippedExtension(buf.achName)) putField(names[stored++], DK_FOUND_NAME_MAX + 1, buf.achName);
    // n is both the number of entries wanted and the number found, so it is set again before each
    // call.
    n = 1;
    rc = TxFindNext(h, &buf, sizeof buf, &n);
  }
  return h == HDIR_CREATE ? DK_NO_SEARCH : TxFindClose(h);
}

SHORT FINDFIXSETNAMES(const CHAR *base, CHAR (*names)[DK_NAME_LEN], ULONG maximum) {
  if (!names) return 0;
  // Clears DK_SET_NAMES rows even when maximum is smaller, so the array must have that many.
  std::memset(names, 0, sizeof(CHAR[DK_SET_NAMES][DK_NAME_LEN]));
  if (maximum > DK_SET_NAMES) maximum = DK_SET_NAMES;
  ULONG stored = 0;
  std::string line;
  for (USHORT flag : {USHORT(0), USHORT(1)}) {
    for (const char *lvl : kLevels) {
      if (stored >= maximum) return 0;
      CHAR found[DK_SET_NAMES][DK_NAME_LEN] = {};
      CHAR level[16];
      // levelPath writes to the level, so it gets a copy instead of the constant from kLevels.
      putField(level, sizeof level, lvl);
      FINDFILES(level, "FIXLIST.*", base, flag, found, DK_SET_NAMES);
      const char *subdir = fixSubdir(suiteMode());
      // The zeroed array makes the first empty name the end of the list.
      for (int i = 0; i < DK_SET_NAMES && found[i][0] && stored < maximum; ++i) {
        std::string path;
        if (levelPath(flag, false, base, subdir, path, found[i], level) != PathCode::Ok) continue;
        FILE *f = TxFopen(path.c_str(), "r");
        if (!f) continue;
        // The result is not needed: a first line without a newline returns -1 but still fills
        // line.
        readLine(f, line, DK_FIX_LINE_MAX);
        std::fclose(f);
        putField(names[stored++], DK_NAME_LEN, readFixHead(line).setName);
      }
    }
  }
  return 0;
}

}  // extern "C"
