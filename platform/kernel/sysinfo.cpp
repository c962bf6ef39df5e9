// System values and the platform's environment.
#include <unistd.h>

#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tarvex/txsys.h"
#include "tvxcore.hpp"

namespace {

// Answers system-value queries and environment lookups for callers of the C interface.
// TxQuerySysInfo checks the index range and the buffer, then has sysValue produce one ULONG per
// index from fixed numbers, configuration, the clock or host memory figures. TxScanEnv looks in
// the process environment first and then among the configuration's "env." entries. Whatever it
// finds goes through intern, which keeps the text in one set shared under one mutex.
std::mutex g_envLock;
std::set<std::string> g_envValues;  // interned: values handed out stay valid

// Set nodes do not move on insertion and nothing is erased, so the pointer outlives the lock.
// Equal values share one entry.
const char *intern(const std::string &v) {
  std::lock_guard<std::mutex> g(g_envLock);
  return g_envValues.insert(v).first->c_str();
}

// Saturates instead of wrapping: 0x200000000 bytes (8 GiB) gives 0xFFFFFFFF, where a plain cast
// would give 0.
ULONG clamp32(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(v); }

ULONG sysValue(ULONG index) {
  switch (index) {
    case QSV_MAX_PATH_LENGTH: return CCHMAXPATH;
    case QSV_MAX_TEXT_SESSIONS: return 16;
    case QSV_MAX_PM_SESSIONS: return 16;
    case QSV_MAX_VDM_SESSIONS: return 16;
    // Drives count from 1, so 'C' gives 3.
    case QSV_BOOT_DRIVE: return static_cast<ULONG>(tvx::bootDrive() - 'A' + 1);
    case QSV_DYN_PRI_VARIATION: return 1;
    case QSV_MAX_WAIT: return 3;
    case QSV_MIN_SLICE: return 32;
    case QSV_MAX_SLICE: return 248;
    case QSV_PAGE_SIZE: return 4096;
    case QSV_VERSION_MAJOR: return static_cast<ULONG>(tvx::confInt("version_major", 20));
    case QSV_VERSION_MINOR: return static_cast<ULONG>(tvx::confInt("version_minor", 40));
    case QSV_VERSION_REVISION: return static_cast<ULONG>(tvx::confInt("version_revision", 0));
    case QSV_MS_COUNT: return TxMsCount();
    case QSV_TIME_LOW: return static_cast<ULONG>(static_cast<uint64_t>(TxTime(nullptr)) & 0xFFFFFFFFu);
    case QSV_TIME_HIGH: return static_cast<ULONG>(static_cast<uint64_t>(TxTime(nullptr)) >> 32);
    case QSV_TOTPHYSMEM:
    case QSV_TOTRESMEM:
    case QSV_TOTAVAILMEM:
    case QSV_MAXPRMEM:
    case QSV_MAXSHMEM: {
      long dflt = 0;
      uint64_t phys = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
      uint64_t avail = static_cast<uint64_t>(sysconf(_SC_AVPHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
      switch (index) {
        case QSV_TOTPHYSMEM: return static_cast<ULONG>(tvx::confInt("memory.total", static_cast<long>(clamp32(phys))));
        case QSV_TOTRESMEM:
          return static_cast<ULONG>(tvx::confInt("memory.resident", static_cast<long>(clamp32(phys / 16))));
        case QSV_TOTAVAILMEM:
          return static_cast<ULONG>(tvx::confInt("memory.available", static_cast<long>(clamp32(avail))));
        // Private and shared limits both come here; dflt is 0, so the fallback is 0x1C000000 (448
        // MiB).
        default: return static_cast<ULONG>(tvx::confInt("memory.private", dflt ? dflt : 0x1C000000L));
      }
    }
    case QSV_TIMER_INTERVAL: return 310;
    case QSV_MAX_COMP_LENGTH: return 255;
    default: return 0;
  }
}

}  // namespace

extern "C" {

APIRET TxQuerySysInfo(ULONG first, ULONG last, PVOID buffer, ULONG cb) {
  if (first < 1 || last < first || last > QSV_MAX) return ERROR_INVALID_PARAMETER;
  // Both ends count: first 1 and last 3 need room for three values.
  ULONG need = (last - first + 1) * sizeof(ULONG);
  if (!buffer || cb < need) return ERROR_BUFFER_OVERFLOW;
  ULONG *out = static_cast<ULONG *>(buffer);
  for (ULONG i = first; i <= last; ++i) *out++ = sysValue(i);
  return NO_ERROR;
}

APIRET TxScanEnv(PCSZ name, PCSZ *value) {
  if (!name || !*name || !value) return ERROR_INVALID_PARAMETER;
  *value = nullptr;
  if (const char *v = std::getenv(name)) {
    *value = intern(v);
    return NO_ERROR;
  }
  for (auto &kv : tvx::confPrefixed("env.")) {
    if (strcasecmp(kv.first.c_str() + 4, name) == 0) {
      *value = intern(kv.second);
      // keep scanning: a later line overrides an earlier one
    }
  }
  // An entry with an empty value still counts as found, since intern returns a non-null pointer
  // for it.
  return *value ? NO_ERROR : ERROR_ENVVAR_NOT_FOUND;
}

}  // extern "C"
