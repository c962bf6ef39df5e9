// Test program that program objects start:
//   shprobe exit N            ends at once with exit code N
//   shprobe record FILE ARGS  writes its current directory and arguments to FILE, one per
//                             line, and ends with 0
//   shprobe wait FILE         writes its process id to FILE and waits (at most 60 s) until
//                             it is ended
//   shprobe stubborn FILE     the same, and ignores the request to end
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tarvex/tx.h"

namespace {
bool writeFile(const char *path, const std::string &text) {
  FILE *f = TxFopen(path, "wb");
  if (!f) return false;
  std::fwrite(text.data(), 1, text.size(), f);
  return std::fclose(f) == 0;
}
}  // namespace

TX_MAIN(argc, argv) {
  if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "record") == 0) {
    char dir[CCHMAXPATH] = "";
    ULONG cb = sizeof dir, disk = 0, map = 0;
    TxQueryCurrentDisk(&disk, &map);
    TxQueryCurrentDir(0, dir, &cb);
    std::string text = std::string(1, static_cast<char>('A' + disk - 1)) + ":\\" + dir + "\n";
    for (int i = 3; i < argc; ++i) text += std::string(argv[i]) + "\n";
    return writeFile(argv[2], text) ? 0 : 1;
  }
  if (argc >= 3 && (std::strcmp(argv[1], "wait") == 0 || std::strcmp(argv[1], "stubborn") == 0)) {
    if (std::strcmp(argv[1], "stubborn") == 0) ::signal(SIGTERM, SIG_IGN);
    if (!writeFile(argv[2], std::to_string(::getpid()))) return 1;
    for (int i = 0; i < 600; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
  }
  return 2;
}
