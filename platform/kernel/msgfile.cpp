// Message retrieval: a numbered message of a binary message file with its inserts.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "msgformat.hpp"
#include "tarvex/txfile.h"
#include "tarvex/txmsg.h"
#include "tarvex/txsys.h"
#include "tvxbytes.hpp"

namespace tvx::msgfile {
namespace {

// Looks up one message by number and builds its final text for the caller. TxGetMessage locates
// the file, reads all of it into memory, finds the entry by binary search, then adds the lead and
// the inserts. The found text is a view into the loaded bytes, so that string must stay unchanged
// until the message is built. Nothing is cached: a call reads the file again.
constexpr long kMaxFileSize = 16L * 1024 * 1024;

// The file a name stands for: as given when it has a drive or directory, else found in the
// current directory or along DPATH. Empty when there is none.
std::string locate(const std::string &name) {
  char found[CCHMAXPATH * 4];
  if (TxSearchPath(SEARCH_CUR_DIRECTORY | SEARCH_ENVIRONMENT, "DPATH", name.c_str(), found, sizeof found) != NO_ERROR)
    return {};
  return found;
}

APIRET readFile(const std::string &path, std::string &bytes) {
  FILE *f = TxFopen(path.c_str(), "rb");
  if (!f) return ERROR_MSG_FILE_ACCESS;
  bytes.clear();
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
    bytes.append(block, n);
    // Stops a huge file after at most one block beyond the limit; a file of exactly the limit is
    // still accepted.
    if (bytes.size() > static_cast<size_t>(kMaxFileSize)) break;
  }
  // The error state must be read before fclose ends the stream's life.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return ERROR_MSG_FILE_ACCESS;
  return bytes.size() > static_cast<size_t>(kMaxFileSize) ? ERROR_MSG_FILE_FORMAT : NO_ERROR;
}

// The stored text and type of a message: NO_ERROR, ERROR_MSG_NOT_FOUND or
// ERROR_MSG_FILE_FORMAT.
APIRET findMessage(const std::string &file, ULONG number, std::string_view &text, char &type) {
  // The size test comes first because the tests after it read fixed header offsets.
  if (file.size() < kHeaderSize || file.compare(kSignatureOffset, 6, kSignature) != 0 || file[7] != '\0' ||
      static_cast<uint8_t>(file[11]) != kVersion)
    return ERROR_MSG_FILE_FORMAT;
  // 64-bit sums keep the bounds test honest: a count of 357,913,942 times 12 would wrap to 8 in 32
  // bits and pass.
  const uint64_t count = le32(file.data() + 12), index = le32(file.data() + 16);
  if (index < kHeaderSize || index + count * kEntrySize > file.size()) return ERROR_MSG_FILE_FORMAT;
  // The index is sorted by number.
  uint64_t lo = 0, hi = count;
  // Searches the half-open range from lo to hi. Stored numbers have 16 bits, so a request above
  // 65,535 ends as not found.
  while (lo < hi) {
    const uint64_t mid = (lo + hi) / 2;
    const size_t at = static_cast<size_t>(index + mid * kEntrySize);
    const uint16_t n = le16(file.data() + at);
    if (n == number) {
      const uint64_t offset = le32(file.data() + at + 4), length = le32(file.data() + at + 8);
      type = file[at + 2];
      // Text bounds are checked for the requested entry alone, so a bad entry elsewhere does not
      // block this one.
      if (!validType(type) || length > kMaxTextLength || offset + length > file.size()) return ERROR_MSG_FILE_FORMAT;
      text = std::string_view(file).substr(static_cast<size_t>(offset), static_cast<size_t>(length));
      return NO_ERROR;
    }
    if (n < number)
      lo = mid + 1;
    else
      hi = mid;
  }
  return ERROR_MSG_NOT_FOUND;
}

}  // namespace
}  // namespace tvx::msgfile

using namespace tvx::msgfile;

extern "C" APIRET TxGetMessage(PCHAR *table, ULONG cInserts, PCHAR buffer, ULONG cbBuffer, ULONG msgNumber,
                               PCSZ fileName, PULONG pcbMsg) {
  // After this check the length is zeroed, so later failures other than ERROR_MSG_TOO_LONG report
  // 0.
  if (!pcbMsg) return ERROR_INVALID_PARAMETER;
  *pcbMsg = 0;
  if (cInserts > TXMSG_MAX_INSERTS) return ERROR_MSG_INSERT_COUNT;
  if ((!buffer && cbBuffer) || (cInserts && !table)) return ERROR_INVALID_PARAMETER;
  if (!fileName || !*fileName) return ERROR_FILE_NOT_FOUND;
  if (std::strlen(fileName) > TVX_MAX_PATH_CHARS) return ERROR_FILENAME_EXCED_RANGE;

  const std::string path = locate(fileName);
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  std::string file;
  if (APIRET rc = readFile(path, file)) return rc;
  std::string_view text;
  char type = 0;
  if (APIRET rc = findMessage(file, msgNumber, text, type)) return rc;

  std::string message;
  if (hasLead(type)) {
    char lead[16];
    // The prefix has no terminator in the file, hence the limit of three characters. Prefix "ABC"
    // and number 7 give "ABC0007: ".
    std::snprintf(lead, sizeof lead, "%.3s%04u: ", file.c_str() + kPrefixOffset, static_cast<unsigned>(msgNumber));
    message = lead;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // One digit is read, so "%12" is insert 1 followed by "2". A placeholder without a supplied
    // insert stays as written, and inserted text is not scanned again.
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const ULONG n = static_cast<ULONG>(text[i + 1] - '0');
      if (n <= cInserts && table[n - 1]) {
        message += table[n - 1];
        ++i;
        continue;
      }
    }
    message += c;
  }
  // A message that is too long is cut to the buffer size. No terminating zero is added in either
  // case; the caller relies on the returned length.
  if (message.size() > cbBuffer) {
    if (cbBuffer) std::memcpy(buffer, message.data(), cbBuffer);
    *pcbMsg = cbBuffer;
    return ERROR_MSG_TOO_LONG;
  }
  // An empty message may come with a null buffer, which memcpy must not be given.
  if (!message.empty()) std::memcpy(buffer, message.data(), message.size());
  *pcbMsg = static_cast<ULONG>(message.size());
  return NO_ERROR;
}
