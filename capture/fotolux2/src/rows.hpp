// Reading rows of the screen copy for the writers, and checked output.
#pragma once

#include <cstdio>
#include <vector>

#include "fotolux/writers.hpp"
#include "tarvex/tx.h"

namespace fotolux {

// Reads scan lines of the copy at the writers' read depth: 24 bits (blue, green, red) for
// a 24-bit copy, else one colour index byte per pel.
class RowReader {
 public:
  explicit RowReader(const ScreenCopy &copy);
  ULONG depth() const { return depth_; }
  // Pels [left, left + count) of scan line y at the read depth; pels outside the copy read
  // as index 0 (black). Returns a pointer into the reader's buffer.
  const BYTE *row(LONG y, LONG left, LONG count);

 private:
  const ScreenCopy &copy_;
  ULONG depth_;
  std::vector<BYTE> native_, out_;
};

// A binary output file through the platform's file handles: remembers a short write.
class BinaryOut {
 public:
  bool create(const char *path);
  bool write(const void *p, size_t n);
  bool ok() const { return ok_; }
  void close();
  // Closes and deletes the file (after a failed write).
  void discard();
  ~BinaryOut() { close(); }

 private:
  HFILE hf_ = 0;
  bool open_ = false;
  bool ok_ = true;
  std::string path_;
};

}  // namespace fotolux
