// The inventory program: options, usage text, drive search, directory walk and the run.
#pragma once

#include <string>
#include <vector>

#include "inventory/fingerprint.h"
#include "inventory/sdb.h"
#include "tvxdefs.h"

namespace inv {

// One entry of a directory search.
struct FileEntry {
  std::string name;
  ULONG attributes = 0;
  ULONG size = 0;
  FileStamp stamp{};
};

// Search attributes: the walk's directories (hidden, system and read-only ones excluded)
// and the files of a directory (read-only, hidden, system and archived admitted).
inline constexpr ULONG kDirectoryMask = MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_ARCHIVED;
inline constexpr ULONG kFileMask = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;

// Parses and upper-cases the arguments (argv[0] is the program), opens the files.
// 0, 100 (usage shown) or 5033 (a file not opened).
int ParseOptions(int argc, char **argv);
int ShowUsage();
int QueryLocalDrives(ULONG *mask);
// Appends the directory and, depth first, its subdirectories to `list`.
int ListTree(const std::string &path, ULONG *count, std::vector<std::string> *list);
// Scans drive "X:"; 0 or the result of the last file or search.
int ScanDrive(const SdbBlock *execs, SdbBlock *found, const char *driveText, char letter);
int FindEntries(ULONG attributes, const std::string &pattern, ULONG *count, std::vector<FileEntry> *list);

// The whole program; returns its exit code.
int RunInvscan(int argc, char **argv);

}  // namespace inv
