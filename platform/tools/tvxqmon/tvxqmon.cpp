// tvxqmon: owns a diagnostic queue (by default "\QUEUES\PRINTF32") and prints every element
// that arrives, for people watching a program's trace and for tests.
//
//   tvxqmon [-x] [-n count] [-q name]
//
// Each element carries a request word (the writer's clock seconds), a signed length (the
// line's bytes with their NUL, negated when the line rang the bell) and the address of a
// shared block given to this process. The block is read, printed and freed.
//   default  the line's text and a line end; a bell line starts with the BEL character
//   -x       one line per element: "<request> <length> <hex of every byte of the block>"
//   -n count stop after that many elements (otherwise run until interrupted)
//   -q name  own another queue
// The queue exists once "tvxqmon: listening on <name>" has gone to standard error.
// Exit code 0; 1 for bad arguments; 2 when the queue cannot be created (another process
// owns it).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvex/txmem.h"
#include "tarvex/txqueue.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: tvxqmon [-x] [-n count] [-q name]\n");
  return 1;
}

void PrintElement(const REQUESTDATA &request, ULONG rawLength, const BYTE *data, bool hex) {
  const LONG length = static_cast<LONG>(rawLength);
  const ULONG size = static_cast<ULONG>(length < 0 ? -length : length);
  if (hex) {
    std::printf("%lu %ld ", static_cast<unsigned long>(request.ulData), static_cast<long>(length));
    for (ULONG i = 0; i < size && data; ++i) std::printf("%02x", data[i]);
    std::printf("\n");
  } else {
    if (length < 0) std::putchar('\a');
    // The text up to its NUL (a block without one is printed to its end).
    ULONG n = 0;
    while (data && n < size && data[n] != 0) ++n;
    if (n > 0) std::fwrite(data, 1, n, stdout);
    std::putchar('\n');
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  bool hex = false;
  long count = -1;
  const char *name = "\\QUEUES\\PRINTF32";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-x") == 0) {
      hex = true;
    } else if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
      char *end = nullptr;
      count = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || count < 0) return Usage();
    } else if (std::strcmp(argv[i], "-q") == 0 && i + 1 < argc) {
      name = argv[++i];
    } else {
      return Usage();
    }
  }

  HQUEUE queue = 0;
  APIRET rc = TxCreateQueue(&queue, QUE_FIFO, name);
  if (rc != NO_ERROR) {
    std::fprintf(stderr, "tvxqmon: cannot create %s (error %lu)\n", name, static_cast<unsigned long>(rc));
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::fprintf(stderr, "tvxqmon: listening on %s\n", name);

  for (long received = 0; !gStop && (count < 0 || received < count);) {
    REQUESTDATA request{};
    ULONG length = 0;
    PVOID data = nullptr;
    BYTE priority = 0;
    // A time-out now and then lets a signal end the loop.
    rc = TxReadQueueTimeout(queue, &request, &length, &data, &priority, 200);
    if (rc == ERROR_TIMEOUT) continue;
    if (rc != NO_ERROR) {
      std::fprintf(stderr, "tvxqmon: read failed (error %lu)\n", static_cast<unsigned long>(rc));
      break;
    }
    // Only a readable shared block of at least the length given is read; an element that
    // names anything else is shown without data.
    const LONG signedLength = static_cast<LONG>(length);
    ULONG size = static_cast<ULONG>(signedLength < 0 ? -signedLength : signedLength);
    ULONG span = size, flags = 0;
    const bool readable = data && TxQueryMem(data, &span, &flags) == NO_ERROR && (flags & PAG_SHARED) &&
                          (flags & PAG_COMMIT) && !(flags & PAG_FREE) && span >= size;
    PrintElement(request, length, readable ? static_cast<const BYTE *>(data) : nullptr, hex);
    if (readable) TxFreeMem(data);
    ++received;
  }
  TxCloseQueue(queue);
  return 0;
}
