// Languages, colour names, the keyword table and the text profile.
#include "lang.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tarvex/txfile.h"

namespace dovur {

namespace {

// Supplies the settings that decide how a file is treated: its language, the words to colour and
// the main window's place. defaultTextSettings fills a TextSettings completely, and
// readTextProfile may then replace parts of it, so the defaults must be set first. A language
// number is simply the position of the file type in the fileTypes list, which listPosition finds;
// the same lookup turns colour names into indexes. Changing the order of that list therefore
// changes which language rules a file type gets.
constexpr const char kDefaultFileTypes[] = "MFA,ASM,PAS,SYL,C,FOR,";

// The text may be longer than the length: the length limits what is compared and drawn, so a
// trailing blank can be stored without counting.
struct BuiltIn {
  LONG language;
  const char *text;
  LONG length;
  LONG colour;
};

// Colour indexes by name, as the table below uses them.
constexpr LONG BLUE = 1, DARKCYAN = 13, BLACK = -1, DARKRED = 10, DARKPINK = 11, DARKGREEN = 12, BROWN = 14, CYAN = 5,
               RED = 2, PINK = 3, PALEGRAY = 15;

// The built-in keywords: the stored text, the length that is compared and drawn, the colour.
constexpr BuiltIn kBuiltIn[] = {
    {kMfa, " KTXSTACK ", 10, CYAN},
    {kMfa, " USING ", 7, DARKRED},
    {kMfa, " DROP ", 6, DARKRED},
    {kMfa, " SPACE ", 7, PALEGRAY},

    // clang-format off
    {kAsm, " PROC ", 6, CYAN},         {kAsm, " ENTER ", 6, PINK},         {kAsm, " LEAVE ", 6, PINK},
    {kAsm, " RET ", 5, BROWN},         {kAsm, " SEGMENT ", 9, CYAN},       {kAsm, " CALL ", 6, PINK},
    {kAsm, " proc ", 6, CYAN},         {kAsm, " enter ", 6, PINK},         {kAsm, " ret ", 5, BROWN},
    {kAsm, " leave ", 6, PINK},        {kAsm, " segment ", 9, CYAN},       {kAsm, " call ", 6, PINK},

    {kPas, " if ", 3, DARKPINK},       {kPas, " then ", 5, DARKPINK},      {kPas, " else ", 5, DARKPINK},
    {kPas, "begin   ", 5, DARKGREEN},  {kPas, "end ", 3, DARKGREEN},       {kPas, "while ", 6, CYAN},
    {kPas, "until ", 5, CYAN},         {kPas, "do ", 3, DARKGREEN},        {kPas, "for ", 3, CYAN},
    {kPas, "declare ", 8, BLACK},      {kPas, "type ", 5, DARKGREEN},      {kPas, "procedure ", 10, CYAN},
    {kPas, "function ", 9, CYAN},      {kPas, "constructor ", 11, DARKGREEN}, {kPas, "type ", 5, DARKGREEN},
    {kPas, "case ", 5, CYAN},          {kPas, "goto ", 5, DARKGREEN},      {kPas, "BEGIN ", 5, DARKGREEN},
    {kPas, "WHILE ", 5, CYAN},         {kPas, "UNTIL ", 5, CYAN},          {kPas, " IF ", 3, DARKPINK},
    {kPas, " THEN ", 5, DARKPINK},     {kPas, " ELSE ", 5, DARKPINK},      {kPas, "DO ", 3, DARKGREEN},
    {kPas, "FOR ", 3, CYAN},           {kPas, "DECLARE ", 8, BLACK},       {kPas, "PROCEDURE ", 10, CYAN},
    {kPas, "FUNCTION ", 9, CYAN},      {kPas, "CASE ", 5, CYAN},           {kPas, "GOTO ", 5, BROWN},
    // clang-format on
    {kPas, "END ", 3, DARKGREEN},

    // clang-format off
    {kSyl, "END ", 3, DARKGREEN},      {kSyl, "BEGIN ", 6, DARKGREEN},     {kSyl, "SELECT ", 7, DARKRED},
    {kSyl, "IF ", 3, DARKPINK},        {kSyl, "ELSE ", 5, DARKPINK},       {kSyl, "THEN ", 5, DARKPINK},
    {kSyl, "DO ", 2, DARKGREEN},       {kSyl, "WHILE ", 6, CYAN},          {kSyl, "RETURN ", 6, BROWN},
    {kSyl, "CALL ", 5, PINK},          {kSyl, "UNTIL ", 6, CYAN},          {kSyl, "PROC ", 4, CYAN},

    {kC, "else ", 5, DARKPINK},        {kC, "if ", 3, DARKPINK},           {kC, "while ", 6, CYAN},
    {kC, "for ", 4, CYAN},             {kC, "do ", 3, CYAN},               {kC, "switch ", 6, CYAN},
    {kC, "case ", 5, DARKPINK},        {kC, "goto ", 5, BROWN},            {kC, "break ", 5, BROWN},
    {kC, "continue ", 8, BROWN},       {kC, "return ", 6, BROWN},

    {kFor, "SUBROUTINE ", 10, PINK},   {kFor, "FUNCTION ", 8, PINK},       {kFor, "RETURN ", 6, BROWN},
    {kFor, "GO TO ", 5, BROWN},        {kFor, "CALL ", 4, PINK},           {kFor, "STOP ", 4, RED},
    {kFor, "END ", 3, BLACK},          {kFor, "DO ", 3, DARKGREEN},        {kFor, "CONTINUE ", 8, DARKGREEN},
    // clang-format on
};
// The count must stay below kKeywordSlots, because endTable writes one more entry after the last
// keyword.
static_assert(sizeof kBuiltIn / sizeof kBuiltIn[0] == 79);

// Text beyond kKeywordChars is cut and shorter text is filled with zeros. A text of 12 characters,
// such as "constructor ", leaves no NUL, so k.text must be read by length and not as a C string.
void setKeyword(Keyword &k, LONG language, const char *text, size_t textLen, LONG length, LONG colour) {
  k.language = language;
  k.length = std::min<LONG>(length, kKeywordChars);
  k.colour = colour;
  std::memset(k.text, 0, sizeof k.text);
  std::memcpy(k.text, text, std::min<size_t>(textLen, kKeywordChars));
}

// Needs count to be at most kKeywordSlots - 1. Entries behind the end entry keep their old
// contents, which forEachKeyword does not reach.
void endTable(KeywordTable &t, LONG count) {
  t.count = count;
  Keyword &end = t.entries[count];
  end.language = -1;
  end.length = 0;
  end.colour = 0;
  std::memset(end.text, 0, sizeof end.text);
}

bool startsWith(const char *line, size_t len, const char *word) {
  size_t n = std::strlen(word);
  return len >= n && std::memcmp(line, word, n) == 0;
}

// A number as the run-time library reads one: leading blanks, an optional sign, digits.
// Only the characters from..end are looked at; no digits give 0.
LONG numberAt(const char *line, size_t from, size_t end) {
  size_t i = from;
  while (i < end && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < end && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  long long v = 0;
  while (i < end && line[i] >= '0' && line[i] <= '9') {
    // Capped at every digit, so a long run of digits can overflow neither v nor the LONG; the
    // smallest result is -2147483647.
    v = std::min<long long>(v * 10 + (line[i] - '0'), 0x7FFFFFFFLL);
    ++i;
  }
  return static_cast<LONG>(negative ? -v : v);
}

// Index of the first comma in from..to (within the line), or -1.
long commaIn(const char *line, size_t len, size_t from, size_t to) {
  // The end of the range is exclusive and is cut to the line length, so callers may pass a span
  // that reaches past the line.
  for (size_t i = from; i < std::min(to, len); ++i)
    if (line[i] == ',') return static_cast<long>(i);
  return -1;
}

// "Window x,y,cx,cy": x from column 9; each comma looked for within a span of 12
// characters (the first in columns 10 to 21). A number whose comma is missing, and those
// after it, keep their values.
void readWindowRecord(const char *line, size_t len, TextSettings &s) {
  // In "Window  10,60,635,420", with two blanks, the number starts at index 8 and its comma is at
  // 10; the next numbers start at 11, 14 and 18. numberAt stops at each comma by itself.
  s.frameX = numberAt(line, 8, len);
  long c = commaIn(line, len, 9, 21);
  if (c < 0) return;
  size_t start = static_cast<size_t>(c) + 1;
  s.frameY = numberAt(line, start, len);
  c = commaIn(line, len, start, start + 12);
  if (c < 0) return;
  start = static_cast<size_t>(c) + 1;
  s.frameCx = numberAt(line, start, len);
  c = commaIn(line, len, start, start + 12);
  if (c < 0) return;
  start = static_cast<size_t>(c) + 1;
  s.frameCy = numberAt(line, start, len);
}

// One entry line "type,keyword,colour,". A line without its first or second comma is no
// entry (false).
bool readEntry(const char *line, size_t len, const TextSettings &s, Keyword &k) {
  long c1 = commaIn(line, len, 0, len);
  if (c1 < 0) return false;
  long c2 = commaIn(line, len, static_cast<size_t>(c1) + 1, len);
  if (c2 < 0) return false;
  long c3 = commaIn(line, len, static_cast<size_t>(c2) + 1, len);
  // An unknown type gives 0, not -1, so a profile entry cannot be mistaken for the end of the
  // table. The number comes from the list in force now; a later File_type record does not renumber
  // entries already read.
  LONG language = listPosition(line, static_cast<size_t>(c1), s.fileTypes);
  // A missing third comma gives -1, the same value as BLACK and as an unknown colour name.
  LONG colour = c3 < 0 ? -1 : colourOfName(line + c2 + 1, static_cast<size_t>(c3 - c2 - 1));
  size_t kwLen = static_cast<size_t>(c2 - c1 - 1);
  setKeyword(k, language, line + c1 + 1, kwLen, static_cast<LONG>(std::min<size_t>(kwLen, kKeywordChars)), colour);
  return true;
}

}  // namespace

const char kColourNames[] =
    "BLUE,DARKCYAN,BLACK,DARKBLUE,DARKPINK,DARKGRAY,DARKRED,DARKGREEN,BROWN,CYAN,RED,GREEN,PINK,PALEGRAY,YELLOW,"
    "DEFAULT,WHITE,";
// Parallel to kColourNames: the tenth name, CYAN, has the tenth index, 5. A name added or moved
// there needs the same change here.
const LONG kColourIndexes[kColourCount] = {1, 13, -1, 9, 11, 8, 10, 12, 14, 5, 2, 4, 3, 15, 6, -3, -2};

void defaultTextSettings(TextSettings &s) {
  std::memset(&s, 0, sizeof s);
  // The size includes the terminating NUL, which listPosition relies on when it measures the list.
  std::memcpy(s.fileTypes, kDefaultFileTypes, sizeof kDefaultFileTypes);
  LONG n = 0;
  for (const BuiltIn &b : kBuiltIn) {
    setKeyword(s.keywords.entries[n], b.language, b.text, std::strlen(b.text), b.length, b.colour);
    ++n;
  }
  endTable(s.keywords, n);
  s.frameX = 0;
  s.frameY = 60;
  s.frameCx = 635;
  s.frameCy = 420;
}

LONG listPosition(const char *text, size_t len, const char *list, size_t listLen) {
  LONG item = 1;
  size_t start = 0;
  for (size_t i = 0; i < listLen; ++i) {
    if (list[i] != ',') continue;
    // Looking up "ASM" in the built-in list, the comma at 3 closes "MFA", which differs, and the
    // comma at 7 closes the item from 4 to 6, which matches, so the result is 2. Comparing lengths
    // first keeps "C" from matching a longer item.
    if (i - start == len && std::memcmp(list + start, text, len) == 0) return item;
    ++item;
    start = i + 1;
  }
  return 0;
}

LONG listPosition(const char *text, size_t len, const char *list) {
  return listPosition(text, len, list, std::strlen(list));
}

LONG colourOfName(const char *name, size_t len) {
  LONG pos = listPosition(name, len, kColourNames);
  return pos > 0 ? kColourIndexes[pos - 1] : -1;
}

void colourName(int n, char *out, size_t cb) {
  if (!cb) return;
  out[0] = 0;
  const char *p = kColourNames;
  // Each step passes one comma. The list ends with a comma, so strchr finds one as long as *p is
  // not NUL; for n of 17 or more p ends on the NUL and out stays empty.
  for (int i = 0; i < n && *p; ++i) p = std::strchr(p, ',') + 1;
  const char *e = std::strchr(p, ',');
  if (!e) return;
  // One byte of cb is kept for the NUL; a longer name is cut.
  size_t len = std::min<size_t>(static_cast<size_t>(e - p), cb - 1);
  std::memcpy(out, p, len);
  out[len] = 0;
}

LONG languageOfName(const char *name, const TextSettings &s) {
  const char *dot = std::strchr(name, '.');
  if (!dot) return 0;
  // The comparison is case-sensitive: with the built-in list "MAIN.C" gives 5 and "main.c" gives
  // 0. "A.B.C" looks up "B.C" and also gives 0.
  return listPosition(dot + 1, std::strlen(dot + 1), s.fileTypes);
}

char upperOf(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u == 0) return 0;
  if (u <= 32) return ' ';
  if (u <= 96) return c;
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
  if (u <= '}') return c;
  return ' ';
}

// One character in gives one character out, so a position found in the copy is valid in the source
// too. A NUL does not end the copy.
void upperCopy(const char *src, size_t n, char *dst) {
  for (size_t i = 0; i < n; ++i) dst[i] = upperOf(src[i]);
}

bool readTextProfile(const char *path, TextSettings &s) {
  FILE *f = TxFopen(path, "rb");
  if (!f) return false;
  // Lines of at most 79 characters; a longer line comes in pieces, each taken as a line.
  char line[80];
  auto next = [&](size_t &len) {
    if (!std::fgets(line, sizeof line, f)) return false;
    len = std::strlen(line);
    return true;
  };
  size_t len = 0;
  while (next(len)) {
    if (startsWith(line, len, "File_type")) {
      // The list is the text from column 12 on, at most 64 characters of this line.
      size_t n = len > 11 ? std::min(len - 11, kFileTypesMax) : 0;
      std::memcpy(s.fileTypes, line + 11, n);
      s.fileTypes[n] = 0;
    } else if (startsWith(line, len, "Language_colour")) {
      LONG n = 0;
      // Stopping at kProfileEntriesMax leaves the last slot for the end entry. The bound is tested
      // before next, so no line is read and lost once the table is full.
      while (n < kProfileEntriesMax && next(len)) {
        if (startsWith(line, len, ".END")) break;
        if (line[0] == '*') continue;
        // A rejected line does not advance n, so the next entry takes the same slot.
        if (readEntry(line, len, s, s.keywords.entries[n])) ++n;
      }
      // The entries read replace the whole table, even if there are none; without .END the list
      // runs to the end of the file.
      endTable(s.keywords, n);
    } else if (startsWith(line, len, "Window")) {
      readWindowRecord(line, len, s);
    }
  }
  std::fclose(f);
  return true;
}

}  // namespace dovur
