/*
 * Gives the tests an in-memory output stream, a clock reading, a module check and configuration
 * lines that spoil the socket libraries. Writers use the stream while text() and take() flush it
 * and read the buffer behind it.
 */
#include "fixtures.hpp"

#include <cctype>
#include <cstdlib>

#include "tarvex/tx.h"

namespace starttest {

Captured::Captured() { f_ = open_memstream(&buf_, &len_); }

Captured::~Captured() {
  // Closing comes first, because the stream may still update buf_ until then.
  std::fclose(f_);
  std::free(buf_);
}

std::string Captured::text() {
  std::fflush(f_);
  return std::string(buf_ ? buf_ : "", len_);
}

std::string Captured::take() {
  std::string all = text();
  // Only the mark moves; the buffer keeps everything, so text() still returns what was taken.
  std::string out = all.substr(taken_);
  taken_ = all.size();
  return out;
}

long long clockSeconds() { return static_cast<long long>(TxTime(nullptr)); }

bool loaded(const char *module) {
  HMODULE h = 0;
  return TxQueryModuleHandle(module, &h) == NO_ERROR;
}

std::string brokenLibraries(const tvxtest::EmulatedRoot &root, std::initializer_list<const char *> names) {
  for (const char *n : names) {
    std::string file = "lib";
    for (const char *p = n; *p; ++p) file.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    root.write("C:\\BADLIB\\" + file + ".so", "not a library\n");
  }
  return "env.TARVEX_LIBPATH = C:\\BADLIB\n";
}

std::string noVersionSo32() {
  return "env.TARVEX_LIBPATH = " + tvxtest::buildPath("tests/modules/so32dll-noversion") + "\n";
}

}  // namespace starttest
