// Answers one GETINFO in a process of its own: milieu2_probe KEYWORD [SIZE]
// prints "<code> <length> <value>" on one line.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "milieu2.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: milieu2_probe KEYWORD [SIZE]\n");
    return 2;
  }
  ULONG size = argc > 2 ? static_cast<ULONG>(std::strtoul(argv[2], nullptr, 10)) : 256;
  std::vector<char> buffer(size + 1, '\0');
  ULONG length = size;
  USHORT rc = GETINFO(argv[1], buffer.data(), &length);
  std::printf("%u %lu %s\n", static_cast<unsigned>(rc), static_cast<unsigned long>(length), buffer.data());
  return 0;
}
