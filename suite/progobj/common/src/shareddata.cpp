// The named mutex and the shared block of a program-object library.
#include "progobj/shareddata.hpp"

#include "tarvex/tx.h"

namespace progobj {

NamedLock::NamedLock(const char *semName) {
  // Whichever process comes first makes the mutex; one that loses that race opens it.
  bool open = false;
  for (int attempt = 0; attempt < 3 && !open; ++attempt)
    open = TxOpenMutexSem(semName, &hmtx_) == NO_ERROR || TxCreateMutexSem(semName, &hmtx_, 0, FALSE) == NO_ERROR;
  if (!open) return;
  APIRET rc = TxRequestMutexSem(hmtx_, SEM_INDEFINITE_WAIT);
  held_ = rc == NO_ERROR || rc == ERROR_SEM_OWNER_DIED;
  if (!held_) {
    TxCloseMutexSem(hmtx_);
    hmtx_ = 0;
  }
}

NamedLock::~NamedLock() {
  if (!hmtx_) return;
  if (held_) TxReleaseMutexSem(hmtx_);
  TxCloseMutexSem(hmtx_);
}

void *moduleSharedData(const char *module, ULONG cb) {
  PVOID p = nullptr;
  return TxGetModuleSharedData(module, cb, &p) == NO_ERROR ? p : nullptr;
}

KeepModuleData::KeepModuleData(const char *module, ULONG cb) : module_(module) { moduleSharedData(module, cb); }

KeepModuleData::~KeepModuleData() { TxReleaseModuleSharedData(module_); }

}  // namespace progobj
