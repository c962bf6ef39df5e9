// The library calls of the REXX functions (see rxbridge.hpp).
#include "rxbridge.hpp"

#include <cstring>
#include <vector>

#include "milieu2_impl.hpp"

namespace milieu2::rx {

unsigned modeFlag() { return static_cast<ULONG>(IUOORPROD()) & 0xFFFFu; }

unsigned getInfo(const std::string &keyword, std::string &value) {
  char buffer[256];
  // Passes the full buffer size in. On any code but KLU_OK the caller gets an empty value,
  // whatever the call left in the buffer.
  ULONG length = sizeof buffer;
  const USHORT rc = GETINFO(keyword.c_str(), buffer, &length);
  value = rc == KLU_OK ? std::string(buffer, strnlen(buffer, sizeof buffer)) : std::string();
  return rc;
}

unsigned setInfo(const std::string &keyword, const std::string &value) {
  // SETINFO is given a writable, NUL-terminated copy, but the length leaves the NUL out: "AB"
  // makes three bytes and length 2. An empty value still has a valid pointer, with length 0.
  std::vector<char> copy(value.begin(), value.end());
  copy.push_back('\0');
  return SETINFO(keyword.c_str(), copy.data(), static_cast<ULONG>(value.size()));
}

bool environment(const std::string &name, std::string &value) {
  PCSZ v = nullptr;
  if (TxScanEnv(name.c_str(), &v) != NO_ERROR || !v) return false;
  value = v;
  return true;
}

unsigned searchPath(uint16_t flags, const std::string &path, const std::string &file, const std::string *previous,
                    std::string &found) {
  // KLUSEARCHPATH skips candidates over 254 characters, so a hit and its NUL always fit these 255
  // bytes and the cut code cannot arise here.
  char result[255] = "";
  const USHORT rc =
      KLUSEARCHPATH(flags, path.c_str(), file.c_str(), previous ? previous->c_str() : nullptr, result, sizeof result);
  found = std::string(result, strnlen(result, sizeof result));
  return rc;
}

}  // namespace milieu2::rx
