// Internals of the environment library shared by its sources.
#pragma once

#include <string>

#include "milieu2.h"
#include "tarvex/tx.h"
#include "tarvex/vp.h"

namespace milieu2 {

// Work-buffer sizes the callers and the stored texts are measured against.
constexpr ULONG kIniNameBuffer = 256;        // suite INI path asked by GETINFO
constexpr ULONG kIniNameBufferSetter = 255;  // ... and by SETINFO
constexpr ULONG kWorkBuffer = 255;           // LOCAL, SYSTEM and other inner lookups

// Whether the product/internal mode flag says product mode (its low 16 bits non-zero).
bool productMode();

// Suite profile pointer lookup: path into buffer (size *length). 0 with the path and its
// length; 7 with the size needed in *length; 3 when there is no pointer for the mode.
// Clears the read-only attribute of the file it names.
USHORT iniNameLookup(char *buffer, ULONG *length);
// Stores the pointer (length bytes of value) and creates its directory: 0, 4 or 5.
USHORT iniNameWrite(const char *value, ULONG length);

// The suite INI opened for the length of one call and closed by the destructor.
class SuiteIni {
 public:
  SuiteIni() = default;
  SuiteIni(const SuiteIni &) = delete;
  SuiteIni &operator=(const SuiteIni &) = delete;
  ~SuiteIni();
  // Looks the path up with a buffer of nameBuffer bytes and opens it: 0, 2, 3 or 7.
  USHORT open(ULONG nameBuffer);
  HINI handle() const { return hini_; }

 private:
  HINI hini_ = 0;
};

// Creates a directory and its missing parents: 0, or 4 when one cannot be made. An empty
// path makes nothing. The process's current directories are left alone.
USHORT makeDirectories(const std::string &path);

// Level files: the 123-byte level record of a file. 0; 1 cannot open or read; 3 wrong
// signature.
constexpr ULONG kLevelRecordSize = 123;
USHORT readLevelFile(const std::string &path, unsigned char record[kLevelRecordSize]);
// "major.minor" or "major.minor.modification" of a record.
std::string versionText(const unsigned char record[kLevelRecordSize]);

// Answers of the level keywords for GETINFO (buffer already empty, *length its size).
USHORT answerVer(char *buffer, ULONG *length);
USHORT answerCsd(char *buffer, ULONG *length);
USHORT answerOsCsd(char *buffer, ULONG *length);

// LAN groups into buffer (cut to size - 1 characters): 0, or non-zero when they cannot
// be determined.
int lanGroups(bool mine, char *buffer, ULONG size);

// Message files (KLUGETMESSAGE, KLUGETMESSAGEPREFIX).
USHORT getMessage(char **inserts, ULONG count, char *buffer, ULONG size, ULONG number, const char *file, ULONG *length);
USHORT messagePrefix(const char *file, char *prefix);

// ASCII case helpers (the system's texts are ASCII).
void upper(std::string &s);
void lower(std::string &s);
char upperChar(char c);

}  // namespace milieu2
