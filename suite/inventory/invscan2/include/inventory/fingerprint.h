// Executable typing, fingerprint keys and matching against dictionary records.
#pragma once

#include <string>

#include "inventory/sdb.h"
#include "tarvex/txfile.h"
#include "tvxdefs.h"

namespace inv {

// Type codes and their tokens.
inline constexpr SHORT EXE_UNKNOWN = 0;
inline constexpr SHORT EXE_COM = 1;
inline constexpr SHORT EXE_DOS_16 = 2;
inline constexpr SHORT EXE_WIN_16 = 3;
inline constexpr SHORT EXE_TVX_16 = 4;
inline constexpr SHORT EXE_TVX_32 = 5;

inline constexpr size_t KEY_ROOM = 71;
inline constexpr size_t DATE_ROOM = 15;
inline constexpr size_t EXE_NAME_ROOM = 130;
inline constexpr size_t ENTRY_ROOM = 16;

#pragma pack(push, 1)
// The fingerprint of a file and, in the same layout, the executable record of a
// dictionary entry.
struct ExeFingerprint {
  ULONG size;
  ULONG reserved;
  char key[KEY_ROOM];  // zero-filled; may use all 71 characters (read with strnlen)
  SHORT type;
  UCHAR hasKey;
  UCHAR reserved2[14];
  char date[DATE_ROOM];  // "YYYYMMDDhhmmss", seconds field as the two-second count
  char name[EXE_NAME_ROOM];
  char entry[ENTRY_ROOM];
};

// One queued match (data of a SDB_DATA_FOUNDFILE item).
struct FoundFile {
  char key[KEY_ROOM];
  char entry[ENTRY_ROOM];  // empty with /ALL
  char date[DATE_ROOM];
  char *path;  // malloc'ed copy, released by the database service
  ULONG size;
  SHORT type;
};
#pragma pack(pop)

// The directory entry of a file as the drive scan found it.
struct FileStamp {
  FDATE date;
  FTIME time;
};

int MakeFingerprint(const char *path, const FileStamp *stamp, ULONG size, ExeFingerprint *out);
// 0 when the file's fingerprint matches the record under the run settings.
int CompareFingerprints(const ExeFingerprint &file, const ExeFingerprint &record);
// Matches one candidate file against the executable records of `execs` (none with /ALL)
// and queues the matches into `found`. The path may be upper-cased in place.
int MatchFile(std::string &path, ULONG size, const FileStamp &stamp, const SdbBlock *execs, SdbBlock *found);

const char *TypeTokenFromCode(int code);
// Type code of a token (exact case), or -1.
int TypeCodeFromToken(const char *token);
// "DD/MM/YYYY  hh:mm:ss" of a date text; the buffer stays valid until the next call.
const char *FormatExeDate(const char *date);
// The part of a path after its last ':' or '\'.
const char *BaseName(const char *path);
// Upper-cases ASCII letters in place.
void UpperCase(char *text);
void UpperCase(std::string &text);

// File access counters of the fingerprint reader (for benchmarks and tests): the calls
// made on files and the bytes they read. A small file is read whole by one call, and its
// header and samples are then taken from memory without counting.
struct FingerprintIo {
  unsigned long long opens = 0;
  unsigned long long reads = 0;
  unsigned long long bytesRead = 0;
  unsigned long long seeks = 0;
};
FingerprintIo &FingerprintCounters();

}  // namespace inv
