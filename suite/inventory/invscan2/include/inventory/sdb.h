// Request blocks exchanged between the drive scan and the software-database service.
#pragma once

#include "tvxdefs.h"

namespace inv {

inline constexpr USHORT SDB_REQUEST_TYPE = 0xC10A;
inline constexpr USHORT SDB_PARAM_DBKIND = 0xC008;    // "DATABASE"
inline constexpr USHORT SDB_PARAM_DBNAME = 0xC00A;    // "QRDDDB"
inline constexpr USHORT SDB_PARAM_FUNCTION = 0xC00B;  // "SDB_GETEXECS" or "SDB_ADDINSTALLPROD"
inline constexpr USHORT SDB_DATA_FOUNDFILE = 0xC318;  // one FoundFile
inline constexpr USHORT SDB_DATA_EXERECORD = 0;       // one ExeFingerprint of a dictionary entry

// Search modes of SdbFindParam / SdbFindData.
inline constexpr int SDB_FIND_FIRST = 1;
inline constexpr int SDB_FIND_NEXT = 2;
inline constexpr int SDB_FIND_COUNT = 3;

struct SdbItem {
  USHORT code;
  USHORT size;      // data length asked for
  USHORT ownsData;  // 1 when the item allocated its data
  void *data;       // size + 1 zeroed bytes, none when size is 0
  SdbItem *next;
};

struct SdbBlock {
  USHORT type;  // SDB_REQUEST_TYPE in requests, 0 in the service's response
  USHORT reserved;
  USHORT stamp[8];  // 0, year, month, day, hours, minutes, seconds, milliseconds
  SdbItem *firstParam;
  SdbItem *firstData;
  // Ends of the two lists, so appending stays cheap however many files are queued.
  SdbItem *lastParam;
  SdbItem *lastData;
};

int SdbNewBlock(SdbBlock **out);
int SdbAddParam(SdbBlock *block, USHORT size, SdbItem **out);
int SdbAddData(SdbBlock *block, USHORT size, SdbItem **out);
int SdbFindParam(int mode, const SdbBlock *block, USHORT code, SdbItem **item, ULONG *count);
int SdbFindData(int mode, const SdbBlock *block, USHORT code, SdbItem **item, ULONG *count);
int SdbFreeBlock(SdbBlock **block);

// Appends a parameter item holding a text (size = its length, stored with its terminator).
int SdbAddTextParam(SdbBlock *block, USHORT code, const char *text);

}  // namespace inv
