// Languages of the browser: the file-type list, the colour names, the keyword table with
// its built-in contents, the lookup of a word in a comma-ended list, the upper-case
// translation, and the text profile that may replace file types, keywords and the main
// window's place.
#pragma once

#include <cstddef>

#include "tvxdefs.h"

namespace dovur {

// Language numbers the comment, branch and definition rules test.
enum Language : LONG { kNone = 0, kMfa = 1, kAsm = 2, kPas = 3, kSyl = 4, kC = 5, kFor = 6 };

constexpr int kKeywordSlots = 128;  // the last slot holds at least the end entry
constexpr int kKeywordChars = 12;   // characters stored per keyword
constexpr int kProfileEntriesMax = 127;
constexpr size_t kFileTypesMax = 64;

struct Keyword {
  LONG language;  // -1 ends the table
  LONG length;    // characters compared and drawn (at most kKeywordChars)
  LONG colour;    // colour index
  char text[kKeywordChars];
};

struct KeywordTable {
  Keyword entries[kKeywordSlots];
  LONG count;
};

// What the text profile may set.
struct TextSettings {
  char fileTypes[kFileTypesMax + 1];  // comma-ended list, NUL after it
  KeywordTable keywords;
  LONG frameX, frameY, frameCx, frameCy;  // main window frame
};

// The built-in settings: "MFA,ASM,PAS,SYL,C,FOR,", the 79 built-in keywords, the frame at
// (0, 60) sized 635 x 420.
void defaultTextSettings(TextSettings &s);

// 1-based number of the item of the comma-ended list that equals the text exactly (same
// length, same characters); 0 when none. Only items followed by a comma count.
LONG listPosition(const char *text, size_t len, const char *list, size_t listLen);
LONG listPosition(const char *text, size_t len, const char *list);

// Colour names in table order and their colour indexes; a name's colour, -1 when the name
// is not in the table.
extern const char kColourNames[];
constexpr int kColourCount = 17;
extern const LONG kColourIndexes[kColourCount];
LONG colourOfName(const char *name, size_t len);
// The n-th (0-based) colour name, without its comma.
void colourName(int n, char *out, size_t cb);

// Language of a file name: the text after the first "." of the whole name (directories
// included) looked up in the file-type list; 0 for a name without ".".
LONG languageOfName(const char *name, const TextSettings &s);

// Upper-case translation: NUL stays; 1..32 become a blank; 33..96 stay; a..z become A..Z;
// "{", "|", "}" stay; 126 and above become a blank.
char upperOf(char c);
// Translates n characters (dst may be src).
void upperCopy(const char *src, size_t n, char *dst);

// Reads the text profile (platform path) into s, record by record; later records replace
// earlier ones. False when it cannot be opened (s unchanged).
bool readTextProfile(const char *path, TextSettings &s);

// Walks the keyword table: entries up to the end entry or the count, whichever is first.
template <class F>
void forEachKeyword(const KeywordTable &t, F f) {
  for (LONG i = 0; i < t.count && i < kKeywordSlots; ++i) {
    if (t.entries[i].language == -1) break;
    f(t.entries[i]);
  }
}

}  // namespace dovur
