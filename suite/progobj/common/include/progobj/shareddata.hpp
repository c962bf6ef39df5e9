// A library's data shared by every process that loads it, used only under the library's
// named mutex: every export of proginst and vendor that reads or changes its shared data
// holds the mutex for the whole call, so two processes never interleave their updates.
#pragma once

#include "tvxdefs.h"

namespace progobj {

// Holds a named mutex ("\SEM32\...", made by whichever process comes first) for a scope.
// A mutex whose owner died is taken all the same: the data it guards stay usable.
class NamedLock {
 public:
  explicit NamedLock(const char *semName);
  ~NamedLock();
  NamedLock(const NamedLock &) = delete;
  NamedLock &operator=(const NamedLock &) = delete;
  bool held() const { return held_; }

 private:
  HMTX hmtx_ = 0;
  bool held_ = false;
};

// The module's shared block of cb bytes (TxGetModuleSharedData), or null.
void *moduleSharedData(const char *module, ULONG cb);

// Keeps the module's shared block for as long as the library is loaded in this process
// (one static object per library), so that the data live while any process has the
// library loaded, whether or not it has called it yet.
class KeepModuleData {
 public:
  KeepModuleData(const char *module, ULONG cb);
  ~KeepModuleData();
  KeepModuleData(const KeepModuleData &) = delete;
  KeepModuleData &operator=(const KeepModuleData &) = delete;

 private:
  const char *module_;
};

// The shared data T of a library for the scope of one export: the lock held and the block
// found, or get() null. T starts zero; its first user runs initialise(T&) on it, marked by
// T::ulReady.
template <class T>
class SharedData {
 public:
  static constexpr ULONG kReady = 0x59444552;  // "REDY"

  SharedData(const char *module, const char *semName) : lock_(semName) {
    if (!lock_.held()) return;
    data_ = static_cast<T *>(moduleSharedData(module, sizeof(T)));
    if (data_ && data_->ulReady != kReady) {
      initialise(*data_);
      data_->ulReady = kReady;
    }
  }
  T *get() const { return data_; }
  T *operator->() const { return data_; }

 private:
  NamedLock lock_;
  T *data_ = nullptr;
};

}  // namespace progobj
