// A child program for the process tests: does one thing named by its first argument.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvex/tx.h"

static int noreturnExit(int code) { std::exit(code); }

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
    int old = TX_PFN_CAST(ULONG(*)(void), fn)();
    TxFreeModule(h);
    return old;
  }
  if (what == "mutex-create" && argc == 3) {
    // Creates a named mutex and ends without closing it.
    HMTX h = 0;
    return static_cast<int>(TxCreateMutexSem(argv[2], &h, 0, FALSE));
  }
  if (what == "mutex-try" && argc == 4) {
    // Opens a named mutex, requests it with a time-out in ms, lets it go; returns the request's result.
    HMTX h = 0;
    APIRET rc = TxOpenMutexSem(argv[2], &h);
    if (rc != NO_ERROR) return static_cast<int>(rc);
    rc = TxRequestMutexSem(h, static_cast<ULONG>(std::atol(argv[3])));
    if (rc == NO_ERROR || rc == ERROR_SEM_OWNER_DIED) TxReleaseMutexSem(h);
    TxCloseMutexSem(h);
    return static_cast<int>(rc);
  }
  if (what == "mutex-hold" && argc >= 3) {
    // Opens a named mutex, takes it and ends holding it (argv[3] "crash": by a fault).
    HMTX h = 0;
    APIRET rc = TxOpenMutexSem(argv[2], &h);
    if (rc != NO_ERROR) return static_cast<int>(rc);
    rc = TxRequestMutexSem(h, SEM_INDEFINITE_WAIT);
    if (argc == 4 && std::strcmp(argv[3], "crash") == 0) raise(SIGILL);
    return static_cast<int>(rc);
  }
  if (what == "mutex-count" && argc == 5) {
    // Adds one to a decimal counter in a file, argv[4] times, each under the named mutex.
    HMTX h = 0;
    APIRET rc = TxOpenMutexSem(argv[2], &h);
    if (rc != NO_ERROR) return static_cast<int>(rc);
    for (int i = std::atoi(argv[4]); i > 0; --i) {
      if (TxRequestMutexSem(h, SEM_INDEFINITE_WAIT) != NO_ERROR) return 70;
      long n = 0;
      if (FILE *f = TxFopen(argv[3], "rb")) {
        if (std::fscanf(f, "%ld", &n) != 1) n = -1000000;
        std::fclose(f);
      }
      FILE *f = TxFopen(argv[3], "wb");
      if (!f) return 71;
      std::fprintf(f, "%ld", n + 1);
      std::fclose(f);
      if (TxReleaseMutexSem(h) != NO_ERROR) return 72;
    }
    TxCloseMutexSem(h);
    return 0;
  }
  if (what == "fsize-die" && argc == 4) {
    // Ends by the file-size limit (SIGXFSZ) in the middle of making a named shared memory
    // block ("shm") or a queue ("queue"): where a process killed at that moment stops.
    struct rlimit noCore {
      0, 0
    };
    struct rlimit small {
      1024, 1024
    };
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGXFSZ, SIG_DFL);
    setrlimit(RLIMIT_FSIZE, &small);
    PVOID p = nullptr;
    HQUEUE hq = 0;
    APIRET rc = std::strcmp(argv[2], "shm") == 0
                    ? TxAllocSharedMem(&p, argv[3], 65536, PAG_READ | PAG_WRITE | PAG_COMMIT)
                    : TxCreateQueue(&hq, QUE_FIFO, argv[3]);
    return static_cast<int>(rc);
  }
  if (what == "own-die" && argc == 3) {
    // Makes a named block and a queue of that name, and is killed holding them.
    std::string name = argv[2];
    PVOID p = nullptr;
    HQUEUE hq = 0;
    if (TxAllocSharedMem(&p, ("\\SHAREMEM\\" + name).c_str(), 100, PAG_READ | PAG_WRITE | PAG_COMMIT)) return 2;
    if (TxCreateQueue(&hq, QUE_FIFO, ("\\QUEUES\\" + name).c_str())) return 3;
    raise(SIGKILL);
    return 0;
  }
  if (what == "alloc-loop") {
    // Makes and lets go of blocks and queues until it is killed.
    for (unsigned i = 0;; ++i) {
      std::string name = std::to_string(i % 7);
      PVOID named = nullptr, given = nullptr;
      HQUEUE hq = 0;
      TxAllocSharedMem(&named, ("\\SHAREMEM\\LOOP" + name).c_str(), 8192, PAG_READ | PAG_WRITE | PAG_COMMIT);
      TxAllocSharedMem(&given, nullptr, 4096, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE);
      TxCreateQueue(&hq, QUE_FIFO, ("\\QUEUES\\LOOP" + name).c_str());
      if (hq) TxCloseQueue(hq);
      if (given) TxFreeMem(given);
      if (named) TxFreeMem(named);
    }
  }
  if (what == "table-churn" && argc == 4) {
    // Makes, opens and closes named mutexes and named blocks of its own (argv[2] tells it
    // from the other processes doing the same), argv[3] times: each must still be its own
    // when it opens it again. The first result that says otherwise ends it.
    const std::string tag = argv[2];
    for (int i = std::atoi(argv[3]); i > 0; --i) {
      const std::string name = tag + "_" + std::to_string(i);
      HMTX m = 0, again = 0;
      if (TxCreateMutexSem(("\\SEM32\\CHURN" + name).c_str(), &m, 0, FALSE) != NO_ERROR) return 10;
      if (TxOpenMutexSem(("\\SEM32\\CHURN" + name).c_str(), &again) != NO_ERROR || again != m) return 11;
      if (TxCloseMutexSem(m) != NO_ERROR || TxCloseMutexSem(m) != NO_ERROR) return 12;
      PVOID p = nullptr, q = nullptr;
      const std::string block = "\\SHAREMEM\\CHURN" + name;
      if (TxAllocSharedMem(&p, block.c_str(), 4096, PAG_READ | PAG_WRITE | PAG_COMMIT) != NO_ERROR) return 20;
      std::strcpy(static_cast<char *>(p), name.c_str());
      if (TxGetNamedSharedMem(&q, block.c_str(), PAG_READ) != NO_ERROR || q != p ||
          name != static_cast<const char *>(q))
        return 21;
      if (TxFreeMem(q) != NO_ERROR || TxFreeMem(p) != NO_ERROR) return 22;
    }
    return 0;
  }
  if (what == "beep") {
    TxBeep(800, 500);
    return 0;
  }
  return 1;
}
