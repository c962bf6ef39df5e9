// Shared helpers of the start-up tests: captured output, the clock, loaded libraries and
// machines whose socket libraries are damaged.
#pragma once

#include <cstdio>
#include <string>

#include "tvxtest.hpp"

namespace starttest {

// A stream kept in memory.
class Captured {
 public:
  Captured();
  ~Captured();
  Captured(const Captured &) = delete;
  Captured &operator=(const Captured &) = delete;
  FILE *file() const { return f_; }
  // Everything written so far; take() also empties it.
  std::string text();
  std::string take();

 private:
  FILE *f_ = nullptr;
  char *buf_ = nullptr;
  size_t len_ = 0;
  size_t taken_ = 0;
};

// The layer's clock in whole seconds.
long long clockSeconds();

// Whether a module is loaded in this process.
bool loaded(const char *module);

// tarvex.conf lines that put a directory first on the library path:
//  - brokenLibraries: the named socket libraries (e.g. {"TCP32DLL", "SO32DLL"}) are files
//    that cannot be loaded, written into the root (C:\BADLIB);
//  - noVersionSo32: SO32DLL without its version entry.
std::string brokenLibraries(const tvxtest::EmulatedRoot &root, std::initializer_list<const char *> names);
std::string noVersionSo32();

}  // namespace starttest
