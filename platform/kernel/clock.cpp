// The layer's one clock: real, or pinned by TARVEX_CLOCK (time stands still except for
// sleeps and explicit advances).
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvex/txsys.h"
#include "tvxcore.hpp"

namespace tvx {
namespace {

// Serves wall time, a millisecond count and sleeps from one shared state. The first call to
// pinned() settles the mode under g_clockInit, and later calls read it from an atomic without the
// lock. In pinned mode the time is pinnedBase plus advanced, and TxMsCount reports advanced alone,
// so it starts at 0. Reinitialization sets the mode back to unknown, and the next call reads the
// setting again.
struct ClockState {
  std::atomic<int> state{0};  // 0 unknown, 1 real, 2 pinned
  int64_t pinnedBase = 0;     // micros since 1970 UTC
  std::atomic<int64_t> advanced{0};
};
ClockState g_clock;
std::mutex g_clockInit;

bool parseClock(const std::string &text, int64_t &micros) {
  int y, mo, d, h = 0, mi = 0, s = 0;
  int n = std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
  if (n < 3) n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
  if (n < 3) return false;
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // The text is local time; -1 lets mktime work out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  // -1 is both mktime's error value and the real second just before 1970 UTC, so a text dated
  // 1969-12-31 is let through.
  if (t == static_cast<time_t>(-1) && !(y == 1969 && mo == 12 && d == 31)) return false;
  micros = static_cast<int64_t>(t) * 1000000;
  return true;
}

bool pinned() {
  int st = g_clock.state.load(std::memory_order_acquire);
  if (st != 0) return st == 2;
  std::lock_guard<std::mutex> g(g_clockInit);
  st = g_clock.state.load();
  if (st != 0) return st == 2;
  std::string text;
  if (const char *env = std::getenv("TARVEX_CLOCK"); env && *env)
    text = env;
  else
    text = confString("clock", "");
  int64_t base = 0;
  if (!text.empty() && parseClock(text, base)) {
    // pinnedBase is a plain integer, so it must be written before the release store of 2; a thread
    // that then loads 2 with acquire also sees the base.
    g_clock.pinnedBase = base;
    g_clock.advanced = 0;
    g_clock.state.store(2, std::memory_order_release);
    return true;
  }
  g_clock.state.store(1, std::memory_order_release);
  return false;
}

void resetClock() {
  std::lock_guard<std::mutex> g(g_clockInit);
  g_clock.state = 0;
  g_clock.advanced = 0;
}

struct Registrar {
  Registrar() { onReinitialize(&resetClock); }
} g_registrar;

}  // namespace

int64_t nowMicros() {
  if (pinned()) return g_clock.pinnedBase + g_clock.advanced.load();
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace tvx

extern "C" {

APIRET TxGetDateTime(DATETIME *dt) {
  if (!dt) return ERROR_INVALID_PARAMETER;
  int64_t us = tvx::nowMicros();
  time_t t = static_cast<time_t>(us / 1000000);
  struct tm tm {};
  localtime_r(&t, &tm);
  dt->hours = static_cast<UCHAR>(tm.tm_hour);
  dt->minutes = static_cast<UCHAR>(tm.tm_min);
  dt->seconds = static_cast<UCHAR>(tm.tm_sec);
  dt->hundredths = static_cast<UCHAR>((us % 1000000) / 10000);
  dt->day = static_cast<UCHAR>(tm.tm_mday);
  dt->month = static_cast<UCHAR>(tm.tm_mon + 1);
  dt->year = static_cast<USHORT>(tm.tm_year + 1900);
  // tm_gmtoff counts seconds east of UTC, the field minutes west: 3600 becomes -60.
  dt->timezone = static_cast<SHORT>(-tm.tm_gmtoff / 60);
  dt->weekday = static_cast<UCHAR>(tm.tm_wday);
  return NO_ERROR;
}

time_t TxTime(time_t *out) {
  time_t t = static_cast<time_t>(tvx::nowMicros() / 1000000);
  if (out) *out = t;
  return t;
}

struct tm *TxLocalTime(const time_t *t, struct tm *out) {
  if (!t || !out) return nullptr;
  return localtime_r(t, out);
}

ULONG TxMsCount(void) {
  if (tvx::pinned()) return static_cast<ULONG>(tvx::g_clock.advanced.load() / 1000);
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  return static_cast<ULONG>(ms);
}

APIRET TxSleep(ULONG ms) {
  if (tvx::pinned()) {
    tvx::g_clock.advanced += static_cast<int64_t>(ms) * 1000;
    // Let other threads run, briefly, so polling loops still make progress.
    struct timespec ts {
      // A pinned sleep costs about 0.2 ms of host time whatever its length; the full length goes
      // into advanced.
      0, ms ? 200000 : 0
    };
    if (ms)
      nanosleep(&ts, nullptr);
    else
      sched_yield();
    return NO_ERROR;
  }
  if (ms == 0) {
    sched_yield();
    return NO_ERROR;
  }
  struct timespec ts {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  // When a signal interrupts the sleep, nanosleep writes the time left into ts, so the next round
  // sleeps just the remainder.
  while (nanosleep(&ts, &ts) != 0) {}
  return NO_ERROR;
}

void TxAdvanceClock(ULONG ms) {
  if (tvx::pinned()) tvx::g_clock.advanced += static_cast<int64_t>(ms) * 1000;
}

BOOL TxClockPinned(void) { return tvx::pinned() ? TRUE : FALSE; }

}  // extern "C"
