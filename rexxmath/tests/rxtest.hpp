// Helpers for the tests of the REXX math functions.
#pragma once

#ifndef INCL_RXFUNC
#define INCL_RXFUNC
#endif
#include <rexxsaa.h>

#include <cstring>
#include <string>

namespace numfuncs_test {

// An argument as the interpreter passes it: the text and its length (no copy).
inline RXSTRING arg(const char *text) {
  RXSTRING r;
  r.strptr = const_cast<char *>(text);
  r.strlength = std::strlen(text);
  return r;
}

inline RXSTRING arg(const char *bytes, std::size_t length) {
  RXSTRING r;
  r.strptr = const_cast<char *>(bytes);
  r.strlength = length;
  return r;
}

// Result buffer of the interpreter's size (256 bytes), prefilled to show what is written.
struct ResultBuffer {
  char bytes[256];
  RXSTRING rx;
  ResultBuffer() {
    std::memset(bytes, '#', sizeof bytes);
    rx.strptr = bytes;
    rx.strlength = sizeof bytes;
  }
  std::string text() const { return std::string(rx.strptr, rx.strlength); }
};

// Compiles a locale whose decimal separator is a comma into dir (with localedef) and
// switches the process to it. Returns false when that is not possible on this host.
bool switchToCommaLocale(const std::string &dir);

}  // namespace numfuncs_test
