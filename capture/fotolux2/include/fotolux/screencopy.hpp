// The screen copy in a memory device context, and the clipboard copy of a region of it.
#pragma once

#include "fotolux/writers.hpp"
#include "tarvex/vistrel.h"

namespace fotolux {

// The off-screen copy of the screen: a memory device context, a presentation space of the
// screen's size and a bitmap at the copy's bit count, read by the writers row by row.
class MemoryScreenCopy : public ScreenCopy {
 public:
  ~MemoryScreenCopy() override { destroy(); }
  bool create(HAB hab, LONG cx, LONG cy, ULONG reportedBits);
  void destroy();
  ULONG bitCount() const override { return bits_; }
  LONG width() const override { return cx_; }
  LONG height() const override { return cy_; }
  const RGB4 *colorTable() const override { return table_; }
  bool scanLine(LONG y, BYTE *out) const override;
  HPS ps() const { return hps_; }

 private:
  HDC hdc_ = 0;
  HPS hps_ = 0;
  HBITMAP hbm_ = 0;
  LONG cx_ = 0, cy_ = 0;
  ULONG bits_ = 24;
  RGB4 table_[256] = {};
};

// Bits per pel the copy keeps for a bit count the screen reports: 1, 4, 8 or 24 (a count
// kept by "Continue" is read at the next of these, so no writer goes past 256 entries).
ULONG CopyBits(ULONG reported);

// The clipboard copy: the region of the copy as a bitmap at the copy's bit count, put on
// the clipboard in the bitmap format; progress in five stages. 1 when the clipboard took
// it, else 0.
int SaveClip(HAB hab, const WriterContext &ctx);

}  // namespace fotolux
