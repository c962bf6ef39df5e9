// Reading rows of the screen copy for the writers, and checked output.
#pragma once

#include <cstdio>
#include <string>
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

// A binary output file through the platform's file handles, written through a buffer of
// kBuffer bytes: a capture's rows are small, and a call to the file per row costs more than
// the row. A failed or short write is remembered; it shows at the write or close that
// passes the buffer on. The bytes go to detail::TemporaryPath(path); close() puts that
// file in place of path in one step, so path holds its old file until it holds the
// whole new one.
class BinaryOut {
 public:
  static constexpr size_t kBuffer = 64 * 1024;
  bool create(const char *path);
  // Appends n bytes; false once the file has refused a write.
  bool write(const void *p, size_t n);
  bool ok() const { return ok_; }
  // Writes out the buffer, puts the file on the disk and in place of path; false (the
  // temporary file removed, path as it was) when any of that failed.
  bool close();
  // Closes and removes the temporary file (after a failed write); path stays as it was.
  void discard();
  ~BinaryOut() { discard(); }

 private:
  bool flush();
  bool put(const void *p, size_t n);
  HFILE hf_ = 0;
  bool open_ = false;
  bool ok_ = true;
  std::string path_, temp_;
  std::vector<BYTE> buf_;
  size_t used_ = 0;
};

}  // namespace fotolux
