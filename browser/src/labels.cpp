// The definition search and include statements.
#include "labels.hpp"

#include <algorithm>
#include <cstring>

#include "lang.hpp"
#include "render.hpp"

namespace dovur {

namespace {

// Finds the line of a document that defines a label, by textual rules for each language rather
// than by parsing. definitionSearch walks the lines from the top, cuts each at its comment, hands
// include statements to the follower and then lets defines judge the place where the label was
// found. includeStatement and includeName work as a pair: the first returns the text from the
// delimiter before the file name, the second uses that delimiter to find the name's end.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

LONG skipBlanks(const char *t, LONG i, LONG end) {
  while (i < end && isBlank(t[i])) ++i;
  return i;
}

// The length is checked first, since the text is bounded by end and need not have a NUL. Only a
// prefix is compared; what follows the word does not matter.
bool wordAt(const char *t, LONG i, LONG end, const char *word) {
  LONG n = static_cast<LONG>(std::strlen(word));
  return end - i >= n && std::memcmp(t + i, word, static_cast<size_t>(n)) == 0;
}

// Whether the line (its code part codeLen long) defines the label found at p.
bool defines(LONG language, const char *line, LONG len, LONG codeLen, LONG p, const char *label, LONG labelLen) {
  if ((language == kMfa || language == kAsm || language == kFor) && p == 0) return true;
  // From here on only kPas to kFor remain, so in kMfa and kAsm a label counts in the first column
  // alone.
  if (language < kPas || language > kFor) return false;
  LONG after = p + labelLen;
  if (after < len) {
    char c = line[after];
    if (c == ':') return true;
    // A letter or digit here means the match is just the start of a longer name.
    if (isAlnum(c)) return false;
    if (c == ' ') {
      LONG k = after;
      while (k < codeLen && line[k] == ' ') ++k;
      if (k < codeLen && line[k] == ':') return true;
    }
  }
  // The word before the label: blanks skipped backwards, then the run of non-blanks.
  const char *word = line;
  LONG wordLen = 0;
  if (p == 0) {
    wordLen = 1;  // the label's own first character
  } else {
    // For "int  main(" with p = 5, j stops at 2, then at -1, which gives the word "int" of length
    // 3. If only blanks precede the label the length is 0, which no rule below accepts.
    LONG j = p - 1;
    while (j >= 0 && line[j] == ' ') --j;
    LONG end = j;
    while (j >= 0 && line[j] != ' ') --j;
    word = line + j + 1;
    wordLen = end - j;
  }
  switch (language) {
    case kPas:
      return p > 0 && listPosition(word, static_cast<size_t>(wordLen), "PROCEDURE,procedure,FUNCTION,function,") > 0;
    case kC:
      // A jump to a label is a use of it, not its definition.
      if (p == 0 ? wordAt(label, 0, labelLen, "goto") : wordAt(word, 0, wordLen, "goto")) return false;
      return wordLen > 0 && isAlnum(word[wordLen - 1]);
    case kFor: return p > 0 && listPosition(word, static_cast<size_t>(wordLen), "FUNCTION,SUBROUTINE,") > 0;
    default: return false;
  }
}

}  // namespace

bool includeStatement(LONG language, const char *code, LONG len, const char *&statement, LONG &statementLen) {
  LONG i = skipBlanks(code, 0, len);
  LONG from = -1;
  switch (language) {
    case kAsm: {
      if (i >= len) return false;
      const char *kw = code[i] == 'i' ? "include" : code[i] == 'I' ? "INCLUDE" : nullptr;
      if (!kw || !wordAt(code, i, len, kw)) return false;
      LONG q = skipBlanks(code, i + 7, len);
      // In "include defs.inc" the name starts at 8 and from is 7, so the blank becomes the
      // delimiter and includeName ends the name at the next blank.
      from = q - 1;  // the character just before the name
      break;
    }
    case kPas: {
      if (i >= len || code[i] != '{') return false;
      i = skipBlanks(code, i + 1, len);
      if (!wordAt(code, i, len, "$INCLUDE")) return false;
      i = skipBlanks(code, i + 8, len);
      if (i >= len || code[i] != ':') return false;
      // In "{$INCLUDE:'defs.inc'}" this is 10, the opening quote, which then serves as the
      // delimiter.
      from = skipBlanks(code, i + 1, len);
      break;
    }
    case kC: {
      if (!wordAt(code, i, len, "#include")) return false;
      from = skipBlanks(code, i + 8, len);
      break;
    }
    default: return false;
  }
  statement = code + from;
  statementLen = len - from;
  return true;
}

LONG includeName(const char *statement, LONG len, char *name) {
  name[0] = 0;
  // A delimiter with nothing after it gives the empty name, which callers take as no name.
  if (len <= 1) return 0;
  char close = statement[0] == '<' ? '>' : statement[0];
  const void *end = std::memchr(statement + 1, close, static_cast<size_t>(len - 1));
  LONG n = end ? static_cast<LONG>(static_cast<const char *>(end) - (statement + 1)) : len - 1;
  n = std::min(n, kIncludeNameMax);
  std::memcpy(name, statement + 1, static_cast<size_t>(n));
  name[n] = 0;
  return n;
}

int definitionSearch(const Document &doc, const char *label, LONG labelLen, IncludeFollower *follower,
                     LONG &lineIndex) {
  if (labelLen <= 0) return kNotDefined;
  LONG index = 0;
  // Empty and skipped lines still advance index, so lineIndex stays the true 0-based line number.
  for (LineCursor c(doc.firstBlock, 0); c.valid() && index < doc.lineCount; c.next(), ++index) {
    const char *line = c.line().start;
    LONG len = static_cast<LONG>(c.line().length);
    if (len == 0) continue;
    LONG comment = commentStart(doc.language, line, len);
    LONG code = comment >= 0 ? comment : len;
    if (code <= labelLen && doc.language != kPas) continue;
    if (follower) {
      const char *st = nullptr;
      LONG stLen = 0;
      // The Pascal directive itself opens with a brace, so the whole line is passed, not just the
      // code part. Any follower result but 0 lets the search go on with this same line.
      if (includeStatement(doc.language, line, doc.language == kPas ? len : code, st, stLen) &&
          follower->follow(st, stLen, doc) == 0)
        return kDefinedInInclude;
    }
    LONG p = findIn(line, code, label, labelLen);
    if (p < 0) continue;
    if (defines(doc.language, line, len, code, p, label, labelLen)) {
      lineIndex = index;
      return kDefined;
    }
  }
  return kNotDefined;
}

}  // namespace dovur
