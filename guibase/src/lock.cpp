// The library lock: one platform mutex per process (see the lock rules in zfint.hpp).
#include "zfint.hpp"

namespace zf {

namespace {

std::atomic<HMTX> g_lock{0};

}  // namespace

bool lockCreate() {
  HMTX h = 0;
  if (TxCreateMutexSem(nullptr, &h, DC_SEM_SHARED, FALSE) != NO_ERROR) return false;
  g_lock = h;
  return true;
}

void lockClose() {
  const HMTX h = g_lock.exchange(0);
  if (h) TxCloseMutexSem(h);
}

bool lockTake() {
  const HMTX h = g_lock.load();
  if (!h) return false;
  const APIRET rc = TxRequestMutexSem(h, SEM_INDEFINITE_WAIT);
  // A holder that ended without releasing hands the lock on.
  return rc == NO_ERROR || rc == ERROR_SEM_OWNER_DIED;
}

void lockGive() {
  if (const HMTX h = g_lock.load()) TxReleaseMutexSem(h);
}

ULONG lockHeld() {
  const HMTX h = g_lock.load();
  PID pid = 0;
  TID tid = 0;
  ULONG count = 0;
  if (!h || TxQueryMutexSem(h, &pid, &tid, &count) != NO_ERROR) return 0;
  return tid == TxQueryThreadId() ? count : 0;
}

ApiLock::ApiLock() {
  if (lib().initCount.load() > 0 && lockTake()) {
    // ZFUSERTERMINATE may have ended the library while this thread waited.
    if (lib().initCount.load() > 0) {
      held_ = true;
      return;
    }
    lockGive();
  }
  setStatus(ZFERR_NOTINITIALIZED);
}

ApiLock::~ApiLock() { release(); }

void ApiLock::release() {
  if (held_) lockGive();
  held_ = false;
}

LockSuspension::LockSuspension() : count_(lockHeld()) {
  for (ULONG i = 0; i < count_; ++i) lockGive();
}

LockSuspension::~LockSuspension() {
  for (ULONG i = 0; i < count_; ++i) lockTake();
}

}  // namespace zf
