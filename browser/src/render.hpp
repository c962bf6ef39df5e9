// What one row of a document shows: the shown text (TAB characters expanded when asked,
// from the view's column on), where its comment starts, and the coloured pieces drawn
// over the text (comment, isolated label, located string, branch opcode, keywords).
// Pure computations; the document window draws the result.
#pragma once

#include <vector>

#include "lang.hpp"
#include "tvxdefs.h"

namespace dovur {

constexpr LONG kExpandedMax = 255;   // columns of a line with TAB characters expanded
constexpr LONG kPositionsMax = 256;  // characters whose positions are taken per row

// A line with TAB characters expanded to stops every 8 columns, at most 255 columns, into
// buf (kExpandedMax characters); its length.
LONG expandTabs(const char *line, LONG len, char *buf);

// 0-based index where the comment starts in a text by the rules of its language, -1 when
// it has none: MFA "*" or ".*" lines, else the blank ending the operand field; ASM ";";
// PAS "{"; SYL and C "/*" when the first "/" starts it; FORTRAN "C" lines.
LONG commentStart(LONG language, const char *text, LONG len);

// The comment start within a shown text that begins at `column` of a line whose comment
// starts at lineComment: shifted by the column; 0 (all comment) when the comment began left
// of the view; -1 when there is none.
LONG shownCommentStart(LONG lineComment, LONG column, LONG shownLen);

struct Piece {
  LONG start;   // 0-based index in the shown text
  LONG length;  // characters drawn
  LONG colour;
  bool operator==(const Piece &) const = default;
};

struct RowStyle {
  LONG language = 0;
  bool keywords = true;  // the Keyword option
  const KeywordTable *table = nullptr;
  LONG commentColour = 13, highColour = 2, locateColour = 4, branchColour = 14;
  const char *label = nullptr;  // isolated label
  LONG labelLen = 0;
  const char *locate = nullptr;  // locate string (upper case unless exact)
  LONG locateLen = 0;
  bool exactCase = false;
};

// The pieces drawn over the shown text, in drawing order. Every piece lies within the shown
// text.
void rowPieces(const char *shown, LONG shownLen, LONG comment, const RowStyle &style, std::vector<Piece> &out);

// First occurrence of pat in text (exact), -1 when none.
LONG findIn(const char *text, LONG len, const char *pat, LONG patLen);

}  // namespace dovur
