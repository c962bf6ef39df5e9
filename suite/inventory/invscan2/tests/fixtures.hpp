// Fixture generator for the inventory tests: executables of every kind the fingerprint
// tells apart, placed on the emulated drives with chosen stamps and attributes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tarvex/txfile.h"
#include "tvxtest.hpp"

namespace invtest {

void put16(std::string &b, size_t at, uint16_t v);
void put32(std::string &b, size_t at, uint32_t v);
uint32_t dwordAt(const std::string &b, size_t at);

// n bytes in which every double word at a multiple of 4 holds its own offset, so a sampled
// value tells where it was read.
std::string counting(size_t n);

// Headerless bytes (counting fill; never starts with "MZ").
std::string headerless(size_t n);
// "MZ" stub of n bytes whose header offset (byte 60) is hdr; counting fill elsewhere.
std::string mz(size_t n, uint32_t hdr);

// Where the generated new-style and linear headers sit.
inline constexpr uint32_t kHeaderAt = 0x80;

struct NeShape {
  uint8_t target = 1;                // target-system byte at header offset 54
  std::vector<std::string> modules;  // imported module names, in reference order
  size_t size = 1024;
};
// New-style executable: module reference table at header + 0x40, imported names at
// header + 0x60 (a leading empty name, then the length-prefixed names).
std::string ne(const NeShape &def);
// File offset of the first character of module `index` in an ne() file.
uint32_t neNameOffset(const NeShape &def, size_t index);

struct LxShape {
  std::vector<std::string> modules;  // import module names
  uint32_t tableAt = 0x200;          // file offset of the import module name table
  uint16_t count = 0xFFFF;           // count written in the header (0xFFFF: modules.size())
  size_t size = 1024;
};
std::string lx(const LxShape &def);
uint32_t lxNameOffset(const LxShape &def, size_t index);

// Stubs of other executable formats behind an MZ header: "PE\0\0" and "LE".
std::string peStub(size_t n = 512);
std::string leStub(size_t n = 512);

// A last-write stamp in calendar terms (seconds must be even).
struct Stamp {
  int year = 2000, month = 5, day = 17, hours = 10, minutes = 30, seconds = 44;
};
FDATE packedDate(const Stamp &s);
FTIME packedTime(const Stamp &s);

// Writes a file by platform path through the emulation root, then sets its last-write
// stamp and attributes (FILE_HIDDEN, FILE_SYSTEM, FILE_READONLY) through the layer.
void place(const tvxtest::EmulatedRoot &root, const std::string &path, const std::string &bytes,
           const Stamp &stamp = Stamp{}, ULONG attributes = 0);
// Makes a directory (and its parents) and sets its attributes.
void placeDir(const tvxtest::EmulatedRoot &root, const std::string &path, ULONG attributes = 0);

// The console of the program captured in memory, with a counted key wait.
class CapturedConsole {
 public:
  CapturedConsole();
  ~CapturedConsole();
  std::string out();
  std::string err();
  int keyWaits() const;

 private:
  FILE *out_ = nullptr, *err_ = nullptr;
  char *outBuf_ = nullptr, *errBuf_ = nullptr;
  size_t outLen_ = 0, errLen_ = 0;
  FILE *oldOut_, *oldErr_;
  void (*oldWait_)();
};

// Stream over a text kept in memory (for dictionaries) and a stream written to memory.
FILE *readText(const std::string &text);
class MemoryStream {
 public:
  MemoryStream();
  ~MemoryStream();
  FILE *file() const { return f_; }
  std::string text();

 private:
  FILE *f_ = nullptr;
  char *buf_ = nullptr;
  size_t len_ = 0;
};

// Platform path that reaches the host's /dev/full (every write fails).
inline const char *kFullDevice = "Z:\\dev\\full";

}  // namespace invtest
