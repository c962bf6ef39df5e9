// Internal helpers of the data-file library: texts bounded to their fields, the bounded
// line reader, level paths and saving through a temporary file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "datakit.h"

namespace datakit {

// ---- Texts ----

// A text of a record field: at most width - 1 characters up to its NUL (null counts as
// empty), so a field filled to the brim without a NUL is never read past its end.
std::string_view field(const CHAR *text, size_t width);
// Writes text into a field of width bytes, cut to width - 1 characters and NUL-ended.
void putField(CHAR *dest, size_t width, std::string_view text);
// A new zero-filled buffer of size bytes from the library's heap.
CHAR *newText(size_t size);

bool isBlank(char c);
std::string_view stripView(std::string_view s);
std::string upperAscii(std::string_view s);
// Compares as STRCMPU does.
int compareUpper(std::string_view a, std::string_view b);
// Blank-separated words.
std::vector<std::string_view> words(std::string_view s);
// Text with every occurrence of find replaced, searching again from the start after each
// replacement; the text is cut to limit characters along the way.
std::string substitute(std::string text, std::string_view find, std::string_view replacement, size_t limit);
// Placeholders of commands: *k *u *d *t (either case) as [REMOTE] [LOCAL] [DATA] [TEMP].
std::string expandPlaceholders(std::string_view text);
// Splits at every separator: "a||b" gives "a", "", "b".
std::vector<std::string_view> split(std::string_view s, char sep);
// Leading decimal number as atoi reads it (blanks, sign, digits), clamped to 32 bits.
LONG toNumber(std::string_view s);

// ---- Lines ----

// Reads one line (up to a newline, not kept, or the end of the file), keeping at most
// maxChars characters and dropping the rest of a longer line. Its text ends at a NUL byte,
// as the text of a line MGETLINE reads does; the rest of the line is read and dropped.
// Result: 10 when the line ended with a newline, -1 at the end of the file.
int readLine(FILE *f, std::string &line, size_t maxChars);

// ---- Level paths ----

constexpr int kLevelCount = 7;
extern const char *const kLevels[kLevelCount];

enum class PathCode { Ok, NoLevel, TooLong };

// The path of fileName in the level directory of base: branch by the platform flag,
// sub-directory as given. level is upper-cased in place. With create, missing directories
// along the way are made (silently). Nothing is built or created for an unknown level or
// a path longer than DK_PATH_LEN - 1 characters.
PathCode levelPath(USHORT platformFlag, bool create, const char *base, const char *subdir, std::string &path,
                   const char *fileName, char *level);

// ---- Fix lists ----

// Set name and number of a fix list's first line.
struct FixHead {
  std::string_view setName;  // empty when there is none
  bool numbered = false;     // false: the number is the count of fixes
  LONG number = 0;
};
FixHead readFixHead(std::string_view line);

// The suite mode value (low 16 bits of the environment library's flag).
USHORT suiteMode();
// Sub-directory of fix lists by mode.
const char *fixSubdir(USHORT mode);

// ---- Saving ----

// Writes a file through a temporary file in the same directory and puts it in place in
// one step once it is complete (a read-only or directory target is not replaced). write
// returns false on failure. false when anything failed; the old file then stays as it was
// and the temporary file is removed.
template <typename Write>
bool saveReplacing(const std::string &path, Write write);
bool replaceWithTemp(const std::string &path, bool (*write)(FILE *, void *), void *ctx);

template <typename Write>
bool saveReplacing(const std::string &path, Write write) {
  return replaceWithTemp(
      path, [](FILE *f, void *c) { return (*static_cast<Write *>(c))(f); }, &write);
}

}  // namespace datakit
