// Shared helpers of the kernel's file families.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "tarvex/txfile.h"

namespace tvx {

void toPacked(time_t t, FDATE &d, FTIME &tm);
time_t fromPacked(const FDATE &d, const FTIME &t);
void fillStatus(const struct stat &st, ULONG attrs, FILESTATUS3 &fs);
// Host path of an open handle ("" for a bad handle).
std::string handleHostPath(HFILE hf);
// Sharing check for a new open of an already opened file description (OFD locks).
bool takeShareLocks(int fd, bool wantRead, bool wantWrite, ULONG shareMode);

// Directory listings ask for the attributes of many files of one directory. The names in
// the directory's sidecar folder ("<file>#<key>") are read once, so a file without an
// entry there costs one extended-attribute call only, made relative to the open directory
// where the host can, and none where the file system refuses extended attributes.
using SidecarNames = std::unordered_set<std::string>;
SidecarNames sidecarNames(const std::string &dirHost);  // empty when the folder is missing
struct DirListing {
  int fd = -1;  // the open directory, or -1
  SidecarNames side;
  bool refusing = false;  // the file system of device refusedOn keeps no extended attributes
  dev_t refusedOn = 0;
};
// hostAttributes and hostGetEA for a file of that directory (name its name there, st its
// lstat or stat).
ULONG listedAttributes(DirListing &dir, const std::string &host, const std::string &name, const struct stat &st);
std::optional<std::string> listedEA(DirListing &dir, const std::string &host, const std::string &name,
                                    const struct stat &st, const std::string &ea);

}  // namespace tvx
