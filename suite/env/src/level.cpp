// Level files (the suite's SYSLEVEL.KLU, the platform's SYSLEVEL.TVX) and the version and
// service-level texts made of them.
#include <cstdio>
#include <cstring>
#include <memory>

#include "milieu2_impl.hpp"

namespace milieu2 {
namespace {

// The header ends with the four-byte record offset (33 + 4 = 37). The signature and record offset
// positions count from the start of the file, the version, CSD and modification level positions
// from the start of the record.
constexpr size_t kHeaderSize = 37;
constexpr size_t kSignatureAt = 2;
constexpr size_t kRecordOffsetAt = 33;
constexpr size_t kVersionAt = 3;
constexpr size_t kMinorUnitsAt = 4;
constexpr size_t kCsdAt = 7;
constexpr size_t kCsdSize = 7;
constexpr size_t kModLevelAt = 112;

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

// Needs a non-null length, but accepts a null buffer. The capacity in *length must be tested
// before it is zeroed, or the buffer would never be emptied.
USHORT fail(char *buffer, ULONG *length, USHORT code) {
  if (buffer && *length) buffer[0] = '\0';
  *length = 0;
  return code;
}

// Path of the suite's level file in the SYSTEM directory; false when SYSTEM is unknown.
bool suiteLevelPath(std::string &path) {
  char dir[kWorkBuffer - 1];
  ULONG len = sizeof dir;
  if (GETINFO("SYSTEM", dir, &len) != KLU_OK) return false;
  path = dir;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += "SYSLEVEL.KLU";
  return true;
}

// Folds an unknown SYSTEM directory and every readLevelFile error into false, so callers cannot
// tell them apart.
bool readSuiteLevel(unsigned char record[kLevelRecordSize]) {
  std::string path;
  return suiteLevelPath(path) && readLevelFile(path, record) == 0;
}

// Copies the seven CSD characters and a NUL; the length is 7.
void putCsd(const unsigned char record[kLevelRecordSize], char *buffer, ULONG *length) {
  // Writes eight bytes unchecked; callers first make sure that *length is above 7.
  std::memcpy(buffer, record + kCsdAt, kCsdSize);
  buffer[kCsdSize] = '\0';
  *length = kCsdSize;
}

}  // namespace

// Returns 0 on success, 3 for a wrong signature and 1 for a failed open, seek or short read. The
// record may be used only after 0.
USHORT readLevelFile(const std::string &path, unsigned char record[kLevelRecordSize]) {
  std::unique_ptr<FILE, FileCloser> f(TxFopen(path.c_str(), "rb"));
  if (!f) return 1;
  unsigned char header[kHeaderSize];
  if (std::fread(header, 1, sizeof header, f.get()) != sizeof header) return 1;
  if (std::memcmp(header + kSignatureAt, "SYSLEVEL", 8) != 0) return 3;
  // Little-endian, whatever the host's byte order: 2A 01 00 00 gives 0x12A, or 298.
  const ULONG offset =
      static_cast<ULONG>(header[kRecordOffsetAt]) | static_cast<ULONG>(header[kRecordOffsetAt + 1]) << 8 |
      static_cast<ULONG>(header[kRecordOffsetAt + 2]) << 16 | static_cast<ULONG>(header[kRecordOffsetAt + 3]) << 24;
  // Larger offsets could turn negative in a 32-bit long. A seek past the end can succeed; the
  // short read below then catches it.
  if (offset > 0x7FFFFFFFu || std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0) return 1;
  if (std::fread(record, 1, kLevelRecordSize, f.get()) != kLevelRecordSize) return 1;
  return 0;
}

// The version byte holds major and minor tens in its two halves: 0x45 with units 2 gives "4.52",
// and modification level 3 makes it "4.52.3". Level zero is left out.
std::string versionText(const unsigned char record[kLevelRecordSize]) {
  const int major = record[kVersionAt] / 16;
  const int minor = (record[kVersionAt] % 16) * 10 + record[kMinorUnitsAt];
  const int mod = record[kModLevelAt];
  char text[32];
  if (mod)
    std::snprintf(text, sizeof text, "%d.%02d.%d", major, minor, mod);
  else
    std::snprintf(text, sizeof text, "%d.%02d", major, minor);
  return text;
}

USHORT answerVer(char *buffer, ULONG *length) {
  unsigned char record[kLevelRecordSize];
  if (!readSuiteLevel(record)) return fail(buffer, length, KLU_NO_LEVEL);
  const std::string text = "Halvard Skylane version " + versionText(record);
  // Equality fails too, as the NUL needs a byte: 28 characters take a capacity of 29, and *length
  // then returns 28.
  if (text.size() >= *length) return fail(buffer, length, KLU_NO_LEVEL);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *length = static_cast<ULONG>(text.size());
  return KLU_OK;
}

USHORT answerCsd(char *buffer, ULONG *length) {
  unsigned char record[kLevelRecordSize];
  if (!readSuiteLevel(record)) return fail(buffer, length, KLU_NO_LEVEL);
  // A short buffer gives the same code as an unreadable level file here, unlike in answerOsCsd.
  if (*length <= kCsdSize) return fail(buffer, length, KLU_NO_LEVEL);
  putCsd(record, buffer, length);
  return KLU_OK;
}

USHORT answerOsCsd(char *buffer, ULONG *length) {
  if (*length <= kCsdSize) return fail(buffer, length, KLU_BUFFER_SMALL);
  ULONG boot = 0;
  // Drives count from 1, so 3 becomes 'C'; the range check keeps the letter within A to Z.
  if (TxQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &boot, sizeof boot) != NO_ERROR || boot < 1 || boot > 26)
    return fail(buffer, length, KLU_NO_LEVEL);
  char path[64];
  std::snprintf(path, sizeof path, "%c:\\TVX\\INSTALL\\SYSLEVEL.TVX", static_cast<char>('A' + boot - 1));
  unsigned char record[kLevelRecordSize];
  if (readLevelFile(path, record) != 0) return fail(buffer, length, KLU_NO_LEVEL);
  putCsd(record, buffer, length);
  return KLU_OK;
}

}  // namespace milieu2
