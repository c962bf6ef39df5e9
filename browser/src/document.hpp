// Documents: a whole file read into one block of memory and its line index, a chain of
// large blocks of (start, length) entries built once at load time.
#pragma once

#include <cstddef>

#include "tvxdefs.h"

namespace dovur {

struct LineEntry {
  const char *start;
  ULONG length;  // characters, line end excluded
};

struct IndexBlock {
  IndexBlock *next;
  ULONG count;     // entries in use
  ULONG capacity;  // entries allocated
  LineEntry *entries;
};

// Flag bits of a document record.
constexpr ULONG kSharesText = 0x1;   // a label expansion: text and index are another record's
constexpr ULONG kHighlight = 0x2;    // paint the highlight band once
constexpr ULONG kHiddenRange = 0x4;  // the hidden range is in force

// Client window of a record that an include file is being loaded into.
constexpr HWND kLoadingInclude = static_cast<HWND>(-1);

struct Document {
  HWND client = 0;  // 0: free record
  HWND frame = 0;
  char *text = nullptr;
  LONG language = 0;
  ULONG size = 0;
  LONG topLine = 1;  // 1-based
  LONG column = 0;   // first text column shown, 0..256
  LONG lineCount = 0;
  LONG pressRow = -1, releaseRow = -1;
  LONG hiddenFirst = 0, hiddenLast = 0;  // 0-based line indexes
  IndexBlock *firstBlock = nullptr;
  ULONG flags = 0;

  bool inUse() const { return client != 0; }
  bool isOpen() const { return client != 0 && client != kLoadingInclude; }
};

// Memory for texts and index blocks. Null when none can be had.
char *allocText(ULONG size);
void freeText(char *text);
// For tests: the next n allocations succeed, then every one fails (n < 0: no limit).
void failAllocationsAfter(long n);

// Builds the line index of text[0..size): blocks of capacity (bytes still to index / 40)
// + 1024, chained in line order. A line ends at a CR (the character after it is skipped,
// so CR LF is one line end) or at an LF; a last piece without a line end is the last
// line. False (nothing kept) when memory for a block cannot be had.
bool buildIndex(const char *text, ULONG size, IndexBlock *&first, LONG &lineCount);
void freeIndex(IndexBlock *&first);

// Line i (0-based) of the index; false when i lies outside it.
bool lineAt(const IndexBlock *first, LONG i, LineEntry &out);

// Walks the lines from one index on, reaching each through one walk of the chain.
class LineCursor {
 public:
  LineCursor(const IndexBlock *first, LONG i);
  bool valid() const { return block_ != nullptr; }
  const LineEntry &line() const { return block_->entries[at_]; }
  void next();

 private:
  const IndexBlock *block_;
  ULONG at_ = 0;
};

// A source file opened for reading only, sequential, not inherited, shared with everyone.
class SourceFile {
 public:
  SourceFile() = default;
  ~SourceFile() { close(); }
  SourceFile(const SourceFile &) = delete;
  SourceFile &operator=(const SourceFile &) = delete;
  bool open(const char *name);
  ULONG size() const { return size_; }
  // Reads the whole file with one read; the number of bytes read.
  ULONG readAll(char *into);
  void close();

 private:
  HFILE hf_ = 0;
  bool open_ = false;
  ULONG size_ = 0;
};

// Takes a record for a text: size and text set, top line 1, column 0, no lines yet, flag
// bits cleared, no press or release row, no index.
void startRecord(Document &d, char *text, ULONG size);
// Releases the text (unless shared) and the index of a record.
void releaseDocument(Document &d);

}  // namespace dovur
