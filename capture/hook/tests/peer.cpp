// A second process for the hook tests: "latch <request>" loads FOTOLUX through the layer,
// calls HOTKEYINSTALLED(request) and exits with its answer (10 when the library is missing).
#include <cstdlib>
#include <cstring>

#include "fotolux/hook.h"
#include "tarvex/tx.h"

int main(int argc, char **argv) {
  if (argc < 3 || std::strcmp(argv[1], "latch")) return 20;
  HMODULE hmod = 0;
  PFN pfn = nullptr;
  if (TxLoadModule(nullptr, 0, "FOTOLUX", &hmod) || TxQueryProcAddr(hmod, 0, "HOTKEYINSTALLED", &pfn)) return 10;
  int rc = TX_PFN_CAST(PFNHOTKEYINSTALLED, pfn)(static_cast<SHORT>(std::atoi(argv[2])));
  TxFreeModule(hmod);
  return rc;
}
