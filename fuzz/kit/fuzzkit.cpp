/*
 * Every file helper goes through one function-local static root, so whichever call comes first
 * builds it and fixes its configuration for the process. A target that wants its own configuration
 * must therefore call ensureRoot before it puts, gets or looks up a file. A failed check ends in
 * abort, which runs no static destructors, so the root's directory then stays behind.
 */
#include "fuzzkit.hpp"

#include <cstdio>
#include <cstdlib>

#include "tvxtest.hpp"

namespace tvxfuzz {
namespace {

tvxtest::EmulatedRoot &root(const std::string &conf = "") {
  static tvxtest::EmulatedRoot r(conf);  // removed when the process exits normally
  return r;
}

}  // namespace

void ensureRoot(const std::string &conf) { root(conf); }

void put(const std::string &tvxPath, const uint8_t *data, size_t size) {
  root().write(tvxPath, std::string(reinterpret_cast<const char *>(data), size));
}
void put(const std::string &tvxPath, const std::string &bytes) { root().write(tvxPath, bytes); }
// A missing file and an empty one both give ""; exists tells them apart.
std::string get(const std::string &tvxPath) { return root().exists(tvxPath) ? root().read(tvxPath) : std::string(); }
bool exists(const std::string &tvxPath) { return root().exists(tvxPath); }
std::string host(const std::string &tvxPath) { return root().host(tvxPath); }

void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
void check(bool ok, const std::string &what) { check(ok, what.c_str()); }

}  // namespace tvxfuzz
