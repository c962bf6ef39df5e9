// Documents: reading a file whole and indexing its lines.
#include "document.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tarvex/txfile.h"

namespace dovur {

namespace {

long g_allowance = -1;

bool mayAllocate() {
  if (g_allowance < 0) return true;
  if (g_allowance == 0) return false;
  --g_allowance;
  return true;
}

IndexBlock *newBlock(ULONG capacity) {
  if (!mayAllocate()) return nullptr;
  auto *b = new (std::nothrow) IndexBlock{nullptr, 0, capacity, nullptr};
  if (!b) return nullptr;
  b->entries = new (std::nothrow) LineEntry[capacity];
  if (!b->entries) {
    delete b;
    return nullptr;
  }
  return b;
}

// The next line end (CR or LF) from a position on. Each kind is looked for with memchr and
// only again once the position has passed it, so a text without CRs (or without LFs) is
// not searched for them at every line.
class LineEnds {
 public:
  LineEnds(const char *text, uint64_t size, uint64_t from)
      : text_(text), size_(size), cr_(find('\r', from)), lf_(find('\n', from)) {}
  // The offset of the first CR or LF at or after pos, or the size when there is none.
  uint64_t next(uint64_t pos) {
    if (cr_ < pos) cr_ = find('\r', pos);
    if (lf_ < pos) lf_ = find('\n', pos);
    return std::min(cr_, lf_);
  }

 private:
  uint64_t find(char c, uint64_t pos) const {
    const void *at = pos < size_ ? std::memchr(text_ + pos, c, size_ - pos) : nullptr;
    return at ? static_cast<uint64_t>(static_cast<const char *>(at) - text_) : size_;
  }
  const char *text_;
  uint64_t size_, cr_, lf_;
};

// Splits lines from offset into the block until it is full or the text ends; returns the
// bytes not yet split (a full block stops at the start of the next line).
ULONG splitBlock(const char *text, ULONG size, ULONG offset, IndexBlock &b) {
  uint64_t pos = offset;
  LineEnds ends(text, size, offset);
  for (;;) {
    const uint64_t end = ends.next(pos);
    if (end >= size) {
      if (pos < size) b.entries[b.count++] = LineEntry{text + pos, static_cast<ULONG>(size - pos)};
      return 0;
    }
    b.entries[b.count++] = LineEntry{text + pos, static_cast<ULONG>(end - pos)};
    // An LF ends a line by itself (the files of this system); a CR takes the character
    // after it along (the LF of a CR LF pair), but never reaches past the text.
    pos = text[end] == '\n' ? end + 1 : std::min<uint64_t>(end + 2, size);
    if (b.count == b.capacity || pos >= size) return static_cast<ULONG>(size - pos);
  }
}

}  // namespace

char *allocText(ULONG size) {
  if (!mayAllocate()) return nullptr;
  return static_cast<char *>(std::malloc(size ? size : 1));
}

void freeText(char *text) { std::free(text); }

void failAllocationsAfter(long n) { g_allowance = n; }

bool buildIndex(const char *text, ULONG size, IndexBlock *&first, LONG &lineCount) {
  first = nullptr;
  lineCount = 0;
  IndexBlock **link = &first;
  ULONG r = size;
  while (r > 0) {
    IndexBlock *b = newBlock(r / 40 + 1024);
    if (!b) {
      freeIndex(first);
      lineCount = 0;
      return false;
    }
    *link = b;
    link = &b->next;
    r = splitBlock(text, size, size - r, *b);
    lineCount += static_cast<LONG>(b->count);
  }
  return true;
}

void freeIndex(IndexBlock *&first) {
  while (first) {
    IndexBlock *next = first->next;
    delete[] first->entries;
    delete first;
    first = next;
  }
}

bool lineAt(const IndexBlock *first, LONG i, LineEntry &out) {
  LineCursor c(first, i);
  if (!c.valid()) return false;
  out = c.line();
  return true;
}

LineCursor::LineCursor(const IndexBlock *first, LONG i) : block_(i < 0 ? nullptr : first) {
  ULONG left = i < 0 ? 0 : static_cast<ULONG>(i);
  while (block_ && left >= block_->count) {
    left -= block_->count;
    block_ = block_->next;
  }
  at_ = left;
}

void LineCursor::next() {
  if (!block_) return;
  if (++at_ < block_->count) return;
  at_ = 0;
  do block_ = block_->next;
  while (block_ && block_->count == 0);
}

bool SourceFile::open(const char *name) {
  close();
  ULONG action = 0;
  if (TxOpen(name, &hf_, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
             OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT | OPEN_FLAGS_SEQUENTIAL) != NO_ERROR)
    return false;
  open_ = true;
  FILESTATUS3 st{};
  if (TxQueryFileInfo(hf_, FIL_STANDARD, &st, sizeof st) != NO_ERROR) {
    close();
    return false;
  }
  size_ = st.cbFile;
  return true;
}

ULONG SourceFile::readAll(char *into) {
  ULONG got = 0;
  if (!open_ || !size_ || TxRead(hf_, into, size_, &got) != NO_ERROR) return 0;
  return got;
}

void SourceFile::close() {
  if (open_) TxClose(hf_);
  open_ = false;
  hf_ = 0;
  size_ = 0;
}

void startRecord(Document &d, char *text, ULONG size) {
  d.text = text;
  d.size = size;
  d.topLine = 1;
  d.column = 0;
  d.lineCount = 0;
  d.flags = 0;
  d.pressRow = -1;
  d.releaseRow = -1;
  d.hiddenFirst = d.hiddenLast = 0;
  d.firstBlock = nullptr;
}

void releaseDocument(Document &d) {
  if (!(d.flags & kSharesText)) {
    freeText(d.text);
    freeIndex(d.firstBlock);
  }
  d.text = nullptr;
  d.firstBlock = nullptr;
}

}  // namespace dovur
