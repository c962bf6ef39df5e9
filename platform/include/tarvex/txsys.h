/* Tarvex kernel: clock, environment and system information. */
#ifndef TARVEX_TXSYS_H
#define TARVEX_TXSYS_H

#include <time.h>
#include "tvxdefs.h"

TVX_BEGIN_C

/* Local date and time. */
typedef struct _DATETIME {
  UCHAR hours;
  UCHAR minutes;
  UCHAR seconds;
  UCHAR hundredths;
  UCHAR day;
  UCHAR month;
  USHORT year;
  SHORT timezone; /* minutes west of UTC */
  UCHAR weekday;  /* 0 = Sunday */
} DATETIME;

/* The layer's one clock. TARVEX_CLOCK=YYYY-MM-DDTHH:MM:SS (local time, or the "clock" key of
 * tarvex.conf) pins it: time stands still except that TxSleep advances it at once and a test
 * may advance it with TxAdvanceClock. */
APIRET TxGetDateTime(DATETIME *dt);
/* Seconds since 1970-01-01 00:00 UTC, as time() would give. */
time_t TxTime(time_t *out);
/* Broken-down local time of a time value, as localtime_r. */
struct tm *TxLocalTime(const time_t *t, struct tm *out);
/* Milliseconds since an arbitrary start; wraps at 2^32. */
ULONG TxMsCount(void);
/* Sleeps (or, on the pinned clock, advances it at once by ms). */
APIRET TxSleep(ULONG ms);
/* Advances the pinned clock by ms; no effect on the real clock. */
void TxAdvanceClock(ULONG ms);
/* Whether the clock is pinned. */
BOOL TxClockPinned(void);

/* Environment of the platform: the process environment first, then the "env.NAME" keys of
 * tarvex.conf (names such as KELP.DIR that a Linux shell cannot set). Names match exactly.
 * ERROR_ENVVAR_NOT_FOUND when unset. The value stays valid for the life of the process. */
APIRET TxScanEnv(PCSZ name, PCSZ *value);

/* System values by index. */
#define QSV_MAX_PATH_LENGTH 1
#define QSV_MAX_TEXT_SESSIONS 2
#define QSV_MAX_PM_SESSIONS 3
#define QSV_MAX_VDM_SESSIONS 4
#define QSV_BOOT_DRIVE 5
#define QSV_DYN_PRI_VARIATION 6
#define QSV_MAX_WAIT 7
#define QSV_MIN_SLICE 8
#define QSV_MAX_SLICE 9
#define QSV_PAGE_SIZE 10
#define QSV_VERSION_MAJOR 11
#define QSV_VERSION_MINOR 12
#define QSV_VERSION_REVISION 13
#define QSV_MS_COUNT 14
#define QSV_TIME_LOW 15
#define QSV_TIME_HIGH 16
#define QSV_TOTPHYSMEM 17
#define QSV_TOTRESMEM 18
#define QSV_TOTAVAILMEM 19
#define QSV_MAXPRMEM 20
#define QSV_MAXSHMEM 21
#define QSV_TIMER_INTERVAL 22
#define QSV_MAX_COMP_LENGTH 23
#define QSV_MAX 23
/* Fills ULONGs for the indexes first..last into buffer (cb bytes). */
APIRET TxQuerySysInfo(ULONG first, ULONG last, PVOID buffer, ULONG cb);

TVX_END_C

#endif
