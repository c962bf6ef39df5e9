// 16:16 far pointers: selectors index an alias table of 64 KB windows onto flat memory.
#include <mutex>
#include <vector>

#include "tarvex/tx16.h"

namespace {

// Selector values look like the platform's: index << 3 | 7 (local table, ring 3).
constexpr unsigned kMaxAliases = 8191;

std::mutex g_lock;
std::vector<uintptr_t> g_bases;  // index -> base of the 64 KB window
unsigned g_next = 0;             // next slot to reuse once the table is full

USHORT selectorOf(unsigned index) { return static_cast<USHORT>(((index + 1) << 3) | 7); }

}  // namespace

extern "C" {

PVOID TxFar16ToFlat(PTR16 p) {
  USHORT sel = SELECTOROF(p);
  if (sel == 0) return nullptr;
  if ((sel & 7) != 7) return nullptr;
  unsigned index = (sel >> 3) - 1u;
  std::lock_guard<std::mutex> g(g_lock);
  if (index >= g_bases.size()) return nullptr;
  return reinterpret_cast<void *>(g_bases[index] + OFFSETOF(p));
}

PTR16 TxFlatToFar16(const void *p) {
  if (!p) return 0;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  std::lock_guard<std::mutex> g(g_lock);
  for (unsigned i = 0; i < g_bases.size(); ++i)
    if (a >= g_bases[i] && a - g_bases[i] < 0x10000u) return MAKEP16(selectorOf(i), a - g_bases[i]);
  unsigned index;
  if (g_bases.size() < kMaxAliases) {
    index = static_cast<unsigned>(g_bases.size());
    g_bases.push_back(a);
  } else {  // the oldest alias is reused
    index = g_next;
    g_next = (g_next + 1) % kMaxAliases;
    g_bases[index] = a;
  }
  return MAKEP16(selectorOf(index), 0);
}

}  // extern "C"
