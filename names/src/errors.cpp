// Texts of the library's result codes.
#include <cstdio>

#include "tgbint.hpp"

namespace {

// The low 16 bits of a result code index this table directly, so its order must follow the
// TGB_ERR_ numbers; a code past its end or at a null entry gets kInternal instead.
const char *const kTexts[] = {
    "No error",
    "Memory could not be allocated",
    "Nickname number is invalid or there are no nicknames",
    "Tag number is invalid or there are no tags",
    "Could not open file",
    "Nickname enumeration failed",
    "Tag enumeration failed",
    "The maximum number of nicknames has been reached",
    "The maximum number of tags for the nickname has been reached",
    "A \"NICK\" tag was specified to add, change, or delete",
    "The first tag in the nickname definition was not \"NICK\"",
    "The nickname already exists",
    "The query specified is not valid",
    "An invalid handle was specified",
    "No nicknames were found that match the search criteria",
    nullptr,  // 15 has no text of its own
    "An invalid number of search tags was specified",
    "Nicknames file has invalid format",
    "Tag too big",
};
const char kInternal[] = "An internal error occurred";

}  // namespace

extern "C" USHORT APIENTRY TgbQueryErrorString(ULONG rc, PSZ pszBuffer, USHORT cb) {
  ULONG code = rc & 0xFFFFu;
  const char *text = code < sizeof kTexts / sizeof kTexts[0] && kTexts[code] ? kTexts[code] : kInternal;
  char full[256];
  if (rc > 0xFFFFu) {
    std::snprintf(full, sizeof full, "%s at line %d", text, static_cast<int>(rc / 65536));
    text = full;
  }
  size_t len = std::strlen(text);
  if (!pszBuffer) return static_cast<USHORT>(len);
  // With cb 0, cb - 1u would wrap to a huge count and strncpy would write far past the buffer.
  if (cb == 0) return 0;
  // As strncpy: the rest of the buffer is filled with NULs, the last byte is always one.
  std::strncpy(pszBuffer, text, cb - 1u);
  pszBuffer[cb - 1] = 0;
  // For "No error" (8 characters), cb 9 stores it whole and returns 8, while cb 5 stores "No e"
  // with its NUL and returns 5.
  return static_cast<USHORT>(len < cb ? len : cb);
}
