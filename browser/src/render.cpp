// Rows of a document: shown text, comment start and coloured pieces.
#include "render.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace dovur {

namespace {

// Stops at the first character of the other kind, or at end when the run reaches it, so callers
// compare the result with end to learn that nothing followed.
LONG skip(const char *t, LONG i, LONG end, bool blanks) {
  while (i < end && (t[i] == ' ') == blanks) ++i;
  return i;
}

}  // namespace

LONG expandTabs(const char *line, LONG len, char *buf) {
  LONG col = 0;
  for (LONG i = 0; i < len && col < kExpandedMax; ++i) {
    if (line[i] == '\t') {
      // From column 3 the stop is 8; from column 8 it is 16, so a TAB already on a stop still
      // gives 8 blanks. From column 248 the next stop would be 256, and the limit keeps the fill
      // inside buf.
      LONG stop = std::min<LONG>((col / 8 + 1) * 8, kExpandedMax);
      while (col < stop) buf[col++] = ' ';
    } else {
      buf[col++] = line[i];
    }
  }
  return col;
}

LONG commentStart(LONG language, const char *t, LONG len) {
  if (len <= 0) return -1;
  switch (language) {
    case kMfa: {
      if (t[0] == '*' || (len > 1 && t[0] == '.' && t[1] == '*')) return 0;
      LONG i = 0;
      // A line that starts with a blank has no label, so its first word is taken as the opcode.
      // For "A  LR 1,2 note" the skips stop at 1, 3, 5, 6 and 9, and 9 is the result.
      if (t[0] != ' ') i = skip(t, i, len, false);  // label field
      i = skip(t, i, len, true);
      if (i == len) return -1;
      i = skip(t, i, len, false);  // opcode
      i = skip(t, i, len, true);
      if (i == len) return -1;
      i = skip(t, i, len, false);  // operands
      return i < len ? i : -1;
    }
    case kAsm:
    case kPas: {
      const void *p = std::memchr(t, language == kAsm ? ';' : '{', static_cast<size_t>(len));
      return p ? static_cast<LONG>(static_cast<const char *>(p) - t) : -1;
    }
    case kSyl:
    case kC: {
      const void *p = std::memchr(t, '/', static_cast<size_t>(len));
      if (!p) return -1;
      LONG i = static_cast<LONG>(static_cast<const char *>(p) - t);
      return i + 1 < len && t[i + 1] == '*' ? i : -1;
    }
    case kFor: return t[0] == 'C' ? 0 : -1;
    default: return -1;
  }
}

LONG shownCommentStart(LONG lineComment, LONG column, LONG shownLen) {
  if (lineComment < 0 || shownLen <= 0) return -1;
  // A comment at 20 seen from column 5 starts at 15. One beyond the right edge gives shownLen,
  // which rowPieces takes as no comment.
  return lineComment >= column ? std::min(lineComment - column, shownLen) : 0;
}

LONG findIn(const char *text, LONG len, const char *pat, LONG patLen) {
  // Lengths must be positive before the casts to size_t, and an empty pattern would otherwise
  // match at 0.
  if (len <= 0 || patLen <= 0 || patLen > len) return -1;
  std::string_view hay(text, static_cast<size_t>(len));
  size_t at = hay.find(std::string_view(pat, static_cast<size_t>(patLen)));
  return at == std::string_view::npos ? -1 : static_cast<LONG>(at);
}

// Pieces may overlap. The comment goes in first, so a label or located string inside it is drawn
// over its colour.
void rowPieces(const char *shown, LONG shownLen, LONG comment, const RowStyle &st, std::vector<Piece> &out) {
  out.clear();
  if (shownLen <= 0) return;
  if (comment >= shownLen) comment = -1;
  if (comment >= 0) out.push_back(Piece{comment, shownLen - comment, st.commentColour});
  if (st.label && st.labelLen > 0) {
    LONG at = findIn(shown, shownLen, st.label, st.labelLen);
    if (at >= 0) out.push_back(Piece{at, st.labelLen, st.highColour});
  }
  if (st.locate && st.locateLen > 0) {
    LONG at;
    if (st.exactCase) {
      at = findIn(shown, shownLen, st.locate, st.locateLen);
    } else {
      // findIn compares exactly, so the row is raised to upper case to meet a locate string that
      // is already upper case.
      char upper[kExpandedMax];
      LONG n = std::min<LONG>(shownLen, kExpandedMax);
      upperCopy(shown, static_cast<size_t>(n), upper);
      at = findIn(upper, n, st.locate, st.locateLen);
    }
    if (at >= 0) out.push_back(Piece{at, st.locateLen, st.locateColour});
  }
  if (!st.keywords) return;
  LONG code = comment >= 0 ? comment : shownLen;
  if (st.language == kMfa || st.language == kAsm) {
    LONG op;
    if (shown[0] == ' ') {
      op = skip(shown, 0, code, true);
    } else {
      LONG blank = skip(shown, 0, code, false);
      op = blank < code ? skip(shown, blank, code, true) : code;
    }
    // op equals code when only a label or blanks precede the comment or the row's end.
    if (op < code) {
      char c = shown[op];
      if ((st.language == kMfa && c == 'B') || (st.language == kAsm && (c == 'J' || c == 'j')))
        out.push_back(Piece{op, std::min<LONG>(4, shownLen - op), st.branchColour});
    }
  }
  if (!st.table || st.language == kNone) return;
  forEachKeyword(*st.table, [&](const Keyword &k) {
    // A keyword of length 0 would match without moving pos, and the loop would never end.
    if (k.language != st.language || k.length <= 0) return;
    for (LONG pos = 0; pos < code && pos + k.length <= shownLen;) {
      if (std::memcmp(shown + pos, k.text, static_cast<size_t>(k.length)) == 0) {
        out.push_back(Piece{pos, k.length, k.colour});
        pos += k.length;
      } else {
        ++pos;
      }
    }
  });
}

}  // namespace dovur
