// A second process for the program-object tests, calling the libraries by ordinal as a
// 16-bit caller does:
//   progobjclient list MODULE ORDINAL       fills a folder list; prints "status=S count=N
//                                           index=I" and each entry as "text|path"
//   progobjclient run OUTFILE GATE N PROG   waits for the named mutex GATE ("-": none),
//                                           then starts PROG N times through RUNOBJECT and
//                                           writes each id returned to OUTFILE, a line each
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "folderlist.h"
#include "tarvex/tx.h"

namespace {

PFN entry(const char *module, ULONG ordinal) {
  HMODULE h = 0;
  PFN fn = nullptr;
  if (TxLoadModule(nullptr, 0, module, &h) != NO_ERROR || TxQueryProcAddr(h, ordinal, nullptr, &fn) != NO_ERROR)
    return nullptr;
  return fn;
}

int list(const char *module, ULONG ordinal) {
  PFN fn = entry(module, ordinal);
  if (!fn) return 100;
  auto list = std::make_unique<FOLDERLIST>();
  list->sSuiteIndex = -1;
  USHORT status = TX_PFN_CAST(USHORT(*)(PTR16), fn)(TxFlatToFar16(list.get()));
  std::printf("status=%u count=%d index=%d\n", status, list->sCount, list->sSuiteIndex);
  for (int i = 0; i < list->sCount && i < FOLDERLIST_MAX; ++i)
    std::printf("%s|%s\n", list->aEntries[i].szText, list->aEntries[i].szPath);
  return 0;
}

int run(const char *outFile, const char *gate, int n, const char *program) {
  PFN fn = entry("VENDOR", 4);
  if (!fn) return 100;
  auto runObject = TX_PFN_CAST(USHORT(*)(ULONG, PTR16, PTR16, PTR16, PTR16, PTR16, SHORT), fn);
  if (std::strcmp(gate, "-") != 0) {
    HMTX h = 0;
    if (TxOpenMutexSem(gate, &h) != NO_ERROR) return 101;
    if (TxRequestMutexSem(h, SEM_INDEFINITE_WAIT) != NO_ERROR) return 102;
    TxReleaseMutexSem(h);
    TxCloseMutexSem(h);
  }
  static const char title[] = "Client", empty[] = "";
  std::string ids;
  for (int i = 0; i < n; ++i) {
    USHORT id = runObject(0, TxFlatToFar16(title), TxFlatToFar16(program), TxFlatToFar16(empty), TxFlatToFar16(empty),
                          TxFlatToFar16(empty), 0);
    ids += std::to_string(id) + "\n";
  }
  FILE *f = TxFopen(outFile, "wb");
  if (!f) return 103;
  std::fputs(ids.c_str(), f);
  std::fclose(f);
  return 0;
}

}  // namespace

TX_MAIN(argc, argv) {
  if (argc == 4 && std::strcmp(argv[1], "list") == 0) return list(argv[2], static_cast<ULONG>(std::atoi(argv[3])));
  if (argc == 6 && std::strcmp(argv[1], "run") == 0) return run(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
  return 2;
}
