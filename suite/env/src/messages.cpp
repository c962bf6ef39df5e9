// Message files: a numbered message with its inserts, and a file's component prefix.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "milieu2_impl.hpp"
#include "tarvex/txmsg.h"

namespace milieu2 {
namespace {

constexpr size_t kMessageNameBuffer = 512;  // KLUGETMESSAGE's work buffer, NUL included
constexpr size_t kPrefixNameChars = 255;    // KLUGETMESSAGEPREFIX's name limit

// The name with ".MSG" appended when its file name (the last component) has no extension.
std::string withExtension(std::string_view name) {
  const size_t start = name.find_last_of("\\/:");
  const std::string_view file = start == std::string_view::npos ? name : name.substr(start + 1);
  std::string out(name);
  if (file.find('.') == std::string_view::npos) out += ".MSG";
  return out;
}

// A bare file name in the current directory, else along PATH; empty when nowhere.
std::string searchPath(const std::string &name) {
  char found[CCHMAXPATH * 4];
  if (TxSearchPath(SEARCH_CUR_DIRECTORY | SEARCH_ENVIRONMENT, "PATH", name.c_str(), found, sizeof found) != NO_ERROR)
    return {};
  return found;
}

}  // namespace

USHORT messagePrefix(const char *file, char *prefix) {
  if (prefix) std::memcpy(prefix, "???", 4);
  if (!file || !*file) return ERROR_FILE_NOT_FOUND;
  // A longer name is refused rather than cut to a name that may be another file's.
  if (strnlen(file, kPrefixNameChars + 1) > kPrefixNameChars) return ERROR_FILE_NOT_FOUND;
  std::string name = withExtension(file);
  if (name.size() > kPrefixNameChars) return ERROR_FILE_NOT_FOUND;
  if (name.find_first_of("\\/:") == std::string::npos) {
    name = searchPath(name);
    if (name.empty()) return ERROR_FILE_NOT_FOUND;
  }
  FILESTATUS3 st{};
  if (TxQueryPathInfo(name.c_str(), FIL_STANDARD, &st, sizeof st) != NO_ERROR) return ERROR_FILE_NOT_FOUND;
  if (st.attrFile & FILE_READONLY) return ERROR_MSG_FILE_ACCESS;
  if (st.attrFile & FILE_DIRECTORY) return ERROR_FILE_NOT_FOUND;
  FILE *f = TxFopen(name.c_str(), "rb");
  if (!f) return ERROR_MSG_FILE_ACCESS;
  unsigned char head[11];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n < 8 || std::memcmp(head + 1, "TXBANK", 7) != 0) return ERROR_MSG_FILE_FORMAT;
  if (n < 11) return ERROR_MSG_FILE_FORMAT;
  if (prefix) {
    std::memcpy(prefix, head + 8, 3);
    prefix[3] = '\0';
  }
  return NO_ERROR;
}

USHORT getMessage(char **inserts, ULONG count, char *buffer, ULONG size, ULONG number, const char *file,
                  ULONG *length) {
  if (!file) return ERROR_FILE_NOT_FOUND;
  // The name and its ".MSG" must fit the work buffer; a longer name is refused, not cut.
  if (strnlen(file, kMessageNameBuffer) >= kMessageNameBuffer) return ERROR_FILENAME_EXCED_RANGE;
  const std::string name = withExtension(file);
  if (name.size() >= kMessageNameBuffer) return ERROR_FILENAME_EXCED_RANGE;
  // Count, size and number are 16-bit values. The NUL after the message stays inside the
  // caller's buffer: the retrieval is given one byte less.
  const USHORT size16 = static_cast<USHORT>(size);
  const ULONG room = size16 ? size16 - 1u : 0u;
  const APIRET rc = TxGetMessage(inserts, static_cast<USHORT>(count), buffer, room, static_cast<USHORT>(number),
                                 name.c_str(), length);
  if ((rc == NO_ERROR || rc == ERROR_MSG_TOO_LONG) && buffer && size16 && length && *length <= room)
    buffer[*length] = '\0';
  return static_cast<USHORT>(rc);
}

}  // namespace milieu2

extern "C" {

USHORT KLUGETMESSAGE(char **inserts, ULONG count, char *buffer, ULONG size, ULONG number, const char *file,
                     ULONG *length) {
  return milieu2::getMessage(inserts, count, buffer, size, number, file, length);
}

USHORT KLUGETMESSAGEPREFIX(const char *file, char *prefix) { return milieu2::messagePrefix(file, prefix); }

}  // extern "C"
