/*
 * Forwards path resolution and the thread id query to the platform's calls, leaving host unchanged
 * when a path cannot be resolved.
 */
#include "bridge.hpp"

#include <vector>

#include "tarvex/txfile.h"
#include "tarvex/txthread.h"

namespace tvx::rexx {

bool hostPath(const char *path, std::string &host) {
  std::vector<char> buffer(4096);
  if (TxQueryHostPath(path, buffer.data(), static_cast<ULONG>(buffer.size())) != NO_ERROR) return false;
  host = buffer.data();
  return true;
}

unsigned long threadId() { return TxQueryThreadId(); }

}  // namespace tvx::rexx
