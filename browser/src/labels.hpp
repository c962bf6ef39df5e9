// Label definitions: the search for the line that defines a label by the rules of the
// document's language, and the include statements the search follows.
#pragma once

#include "document.hpp"
#include "tvxdefs.h"

namespace dovur {

constexpr LONG kLabelMax = 32;
constexpr LONG kIncludeNameMax = 63;

// Results of the definition search.
constexpr int kDefined = 0;  // lineIndex is the defining line
constexpr int kNotDefined = 1;
constexpr int kDefinedInInclude = 2;  // a window on an included file is open

// Follows an include statement for the search: text from the character before the file
// name on. 0 when the label was found in the included file (a window is open), 1 not found
// there, 2 no name or the file cannot be opened, 3 no record free or no window.
class IncludeFollower {
 public:
  virtual ~IncludeFollower() = default;
  virtual int follow(const char *statement, LONG len, const Document &parent) = 0;
};

// Searches the document line by line from the top. With a follower (the Include option),
// include statements met on the way are followed.
int definitionSearch(const Document &doc, const char *label, LONG labelLen, IncludeFollower *follower, LONG &lineIndex);

// The include statement of a code part (for Pascal the whole line): the text from the
// character before the file name on, as include following takes it. False when the code
// part holds none.
bool includeStatement(LONG language, const char *code, LONG len, const char *&statement, LONG &statementLen);

// The file name of an include statement: between "<" and ">", else between the statement's
// first character and its next occurrence; to the end of the text when the closing
// character is missing. At most kIncludeNameMax characters; the length.
LONG includeName(const char *statement, LONG len, char *name /* kIncludeNameMax + 1 */);

}  // namespace dovur
