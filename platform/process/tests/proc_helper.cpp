// A child program for the process tests: does one thing named by its first argument.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvex/tx.h"

static int noreturnExit(int code) {
  std::exit(code);
}

TX_MAIN(argc, argv) {
  if (argc < 2) return 1;
  std::string what = argv[1];
  if (what == "exit" && argc == 3) return std::atoi(argv[2]);
  if (what == "exitcall" && argc == 3) return noreturnExit(std::atoi(argv[2]));
  if (what == "crash") {
    raise(SIGILL);  // not caught by the sanitizers either
    return 0;
  }
  if (what == "cp850") {
    // The system's text in code page 850 (box drawing and an accented letter) on both
    // standard streams.
    std::fputs("\xC4\xB4 caf\x82\n", stdout);
    std::fputs("err \x82\n", stderr);
    return 0;
  }
  if (what == "args" && argc >= 3) {
    // Writes every further argument on its own line, in brackets, to a platform path.
    FILE *f = TxFopen(argv[2], "wb");
    if (!f) return 3;
    for (int i = 3; i < argc; ++i) std::fprintf(f, "[%s]\n", argv[i]);
    std::fclose(f);
    return 0;
  }
  if (what == "shm-swap" && argc == 4) {
    // Reads a named block's text, prints it with the block's 32-bit value, writes argv[3].
    PVOID p = nullptr;
    if (TxGetNamedSharedMem(&p, argv[2], PAG_READ | PAG_WRITE) != NO_ERROR) return 2;
    std::printf("%u %s\n", TxSharedMemValue(p), static_cast<char *>(p));
    std::strcpy(static_cast<char *>(p), argv[3]);
    TxFreeMem(p);
    return 0;
  }
  if (what == "shm-exists" && argc == 3) {
    PVOID p = nullptr;
    APIRET rc = TxGetNamedSharedMem(&p, argv[2], PAG_READ);
    if (rc == NO_ERROR) TxFreeMem(p);
    return static_cast<int>(rc);
  }
  if (what == "moddata" && argc == 4) {
    // Adds one to the first ULONG of a module's shared data and returns the old value.
    PVOID p = nullptr;
    if (TxGetModuleSharedData(argv[2], static_cast<ULONG>(std::atoi(argv[3])), &p) != NO_ERROR) return 200;
    ULONG old = (*static_cast<ULONG *>(p))++;
    return static_cast<int>(old);
  }
  if (what == "gettable" && argc == 3) {
    // Writes a ULONG at +0 and a text at +4 of a gettable block named by a decimal value.
    PVOID p = nullptr;
    APIRET rc = TxGetSharedMemAt(static_cast<ULONG>(std::strtoul(argv[2], nullptr, 10)), 260, PAG_READ | PAG_WRITE, &p);
    if (rc != NO_ERROR) return static_cast<int>(rc);
    *static_cast<ULONG *>(p) = 4711;
    std::strcpy(static_cast<char *>(p) + 4, "written by the child");
    TxFreeMem(p);
    return 0;
  }
  if (what == "queue-write" && argc >= 4) {
    // Sends each further argument as one element with a giveable block given to the owner.
    PID owner = 0;
    HQUEUE hq = 0;
    APIRET rc = TxOpenQueue(&owner, &hq, argv[2]);
    if (rc != NO_ERROR) return static_cast<int>(rc);
    for (int i = 3; i < argc; ++i) {
      ULONG n = static_cast<ULONG>(std::strlen(argv[i]) + 1);
      PVOID p = nullptr;
      if (TxAllocSharedMem(&p, nullptr, n, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE)) return 90;
      std::memcpy(p, argv[i], n);
      if (TxGiveSharedMem(p, owner, PAG_READ)) return 91;
      if (TxWriteQueue(hq, 1000u + static_cast<ULONG>(i), n, p, 0)) return 92;
      if (TxFreeMem(p)) return 93;
    }
    TxCloseQueue(hq);
    return 0;
  }
  if (what == "queue-read" && argc == 3) {
    // Opens a queue and tries to read it (only its owner may).
    PID owner = 0;
    HQUEUE hq = 0;
    APIRET rc = TxOpenQueue(&owner, &hq, argv[2]);
    if (rc != NO_ERROR) return static_cast<int>(rc);
    REQUESTDATA req{};
    ULONG cb = 0;
    PVOID data = nullptr;
    rc = TxReadQueue(hq, &req, &cb, &data, 0, DCWW_NOWAIT, nullptr, 0);
    TxCloseQueue(hq);
    return static_cast<int>(rc);
  }
  if (what == "module" && argc == 3) {
    // Loads a module and calls its counter export (ordinal 3): returns the old count.
    HMODULE h = 0;
    if (TxLoadModule(nullptr, 0, argv[2], &h) != NO_ERROR) return 201;
    PFN fn = nullptr;
    if (TxQueryProcAddr(h, 3, nullptr, &fn) != NO_ERROR) return 202;
    int old = TX_PFN_CAST(ULONG (*)(void), fn)();
    TxFreeModule(h);
    return old;
  }
  if (what == "beep") {
    TxBeep(800, 500);
    return 0;
  }
  return 1;
}
