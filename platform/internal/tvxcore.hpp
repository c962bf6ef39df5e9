// Internal services of the platform layer shared by its families (kernel, profiles,
// window system, shell, stand-ins). Not part of the public interface.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tvxdefs.h"

namespace tvx {

// ---- Configuration: $TARVEX_ROOT and tarvex.conf ----

// The emulation root (TARVEX_ROOT, default ~/.tarvex), without a trailing slash.
std::string rootDir();
// A key of tarvex.conf ("key = value" lines, '#' comments). Keys match without case.
std::optional<std::string> confValue(const std::string &key);
std::string confString(const std::string &key, const std::string &dflt);
long confInt(const std::string &key, long dflt);
// Every key with the given prefix (lower-cased keys), in file order.
std::vector<std::pair<std::string, std::string>> confPrefixed(const std::string &prefix);
// Changes whenever the configuration is read anew (tarvex.conf or the mounts changed, a
// new root): what was derived from the configuration under another value may be stale.
uint64_t confGeneration();
// Directory for the layer's run-time files ($TARVEX_ROOT/run), created on demand.
std::string runDir();
// The build tree the layer was loaded from (directory holding bin/ and lib/).
std::string buildDir();

// ---- Drives ----

enum class DriveKind { Missing, Local, Remote, NotReady, AttachFails };
// Drive letter 'A'..'Z' (upper case).
DriveKind driveKind(char letter, std::string *hostDir = nullptr);  // *hostDir: driveHostDir when it was asked
// Host directory of an existing drive ("/" for Z:), or empty when the drive is missing.
std::string driveHostDir(char letter);
char bootDrive();

// ---- Paths ----

struct Resolved {
  char drive = 0;       // 'A'..'Z'
  std::string tvxPath;  // "X:\A\B" with the stored case of existing components
  std::string host;     // host path
  bool exists = false;  // the final component exists
  mode_t mode = 0;      // its lstat mode where resolving saw it, else 0
};

// Resolves a platform path. Intermediate components must exist (else 3); the final
// component may be missing (exists = false). Errors: 15 missing drive, 21 not ready,
// 206 too long, 3 path not found, 123 invalid name.
APIRET resolvePath(const char *path, Resolved &out);
// Like resolvePath, and the final component must exist (else 2).
APIRET resolveExisting(const char *path, Resolved &out);
// The directories of a path list as TxSearchPath reads it: each as listed (platform or
// host text) with its host path; entries that do not exist are left out.
struct ListedDir {
  std::string listed;
  std::string host;
};
std::vector<ListedDir> pathListDirs(const std::string &list);
// Maps errno to a kernel error number.
APIRET errnoToApi(int err);

// ---- Attributes and extended attributes of host files ----

ULONG hostAttributes(const std::string &host);                 // FILE_* including FILE_DIRECTORY
bool setHostAttributes(const std::string &host, ULONG attrs);  // read-only, hidden, system, archived
// Raw value of an extended attribute (type, length, data) or nullopt.
std::optional<std::string> hostGetEA(const std::string &host, const std::string &name);
bool hostSetEA(const std::string &host, const std::string &name, const std::string &value);
bool hostRemoveEA(const std::string &host, const std::string &name);
// Keeps sidecar metadata (where the host refuses xattrs) with its file on delete and rename.
void dropSidecar(const std::string &host);
void moveSidecar(const std::string &from, const std::string &to);
// Host names of the layer's own bookkeeping (never listed by directory searches).
bool isLayerFile(const std::string &name);

// ---- Replacing a file as a whole ----

// Writes bytes to a temporary file in the layer folder beside host (hidden from directory
// searches), syncs it, renames it over host and syncs the directory, so that after a
// crash or a power cut host holds the old or the new bytes. The old file's mode and
// attributes go over to the new one. Temporary files of writers that died are removed
// first: the caller keeps other writers of the directory out meanwhile (a lock, or the
// only writer). False when it cannot be written (a full disk); host is then unchanged.
bool replaceHostFile(const std::string &host, const std::string &bytes);

// ---- Change notices for host files ----

// Stands for "nothing changed" on one host file since the mark was taken: its contents or
// attributes (through any name), its name in its directory (created, removed, renamed
// over), or any directory above it. A mark is taken before the file is looked at, so a
// change racing with the look shows later. Void (epoch 0) when the file cannot be watched
// (a symbolic link on the way, the watch limit reached, notices turned off); the caller
// then checks the file itself every time. For a symbolic link the caller voids the mark.
struct WatchMark {
  uint64_t epoch = 0;
  int dirWd = -1, fileWd = -1;
  uint64_t dirSerial = 0, dirCount = 0, fileSerial = 0, fileCount = 0;
  uint64_t stamp = 0;
};
WatchMark watchFile(const std::string &hostPath);
// Takes in the notices queued so far: one system call while nothing changed. Every change
// finished before this call shows in watchUnchanged afterwards. conf() calls it, so every
// confGeneration() and conf* lookup collects the notices.
void watchPoll();
// False when the mark is void or something it covers changed (as of the last poll).
bool watchUnchanged(const WatchMark &m);
// Forgets every watch (as a new process starts): every mark becomes void, and the next
// marks add their watches again.
void watchReset();

// ---- Clock ----

// Current time in microseconds since 1970 UTC (pinned or real).
int64_t nowMicros();

// ---- Reinitialisation (tests) ----
// Registers a function that forgets cached state when TxTestReinitialize runs.
void onReinitialize(void (*fn)());

}  // namespace tvx
