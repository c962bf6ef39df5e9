// A module for the loader tests, with an export list and data shared by every process that
// loads it.
#include "tarvex/tx.h"

namespace {
struct Shared {
  ULONG count;
};
Shared *shared() {
  static Shared *s = [] {
    PVOID p = nullptr;
    return TxGetModuleSharedData("MODTEST", sizeof(Shared), &p) == NO_ERROR ? static_cast<Shared *>(p) : nullptr;
  }();
  return s;
}
}  // namespace

extern "C" {
ULONG MODPING(void) { return 42; }
ULONG MODADD(ULONG a, ULONG b) { return a + b; }
ULONG MODCOUNT(void) {
  Shared *s = shared();
  return s ? s->count++ : 0xFFFFFFFFu;
}
// Visible to the linker of this file but not in the export list: never found by name.
ULONG MODHIDDEN(void) { return 7; }
}
