// A screen copy held in memory, for the writers' tests and benchmark.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fotolux/writers.hpp"

namespace fotolux::test {

class MemoryCopy : public ScreenCopy {
 public:
  // pel(x, y) gives a colour index (palette depths) or 0xRRGGBB (24 bits); y = 0 is the
  // bottom row.
  MemoryCopy(ULONG bits, LONG w, LONG h, std::function<uint32_t(LONG x, LONG y)> pel);
  ULONG bitCount() const override { return bits_; }
  LONG width() const override { return w_; }
  LONG height() const override { return h_; }
  const RGB4 *colorTable() const override { return table_.data(); }
  bool scanLine(LONG y, BYTE *out) const override;
  std::vector<RGB4> &table() { return table_; }

 private:
  ULONG bits_;
  LONG w_, h_;
  std::vector<RGB4> table_;
  std::vector<std::vector<BYTE>> rows_;
};

// A standard 16-colour table for tests: index i has red/green/blue from its bits, and
// grey ramps for 256 entries.
std::vector<RGB4> TestPalette(ULONG bits);

std::string ReadHostFile(const std::string &path);
// The names in a host folder, sorted ("." and ".." left out).
std::vector<std::string> FolderNames(const std::string &hostDir);
// Runs a command, returns its standard output; rc receives the exit status.
std::string RunCommand(const std::string &cmd, int *rc = nullptr);

}  // namespace fotolux::test
