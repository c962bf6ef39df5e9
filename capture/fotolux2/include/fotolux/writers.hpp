// Output writers of a capture: BMP file, page segment and PostScript/EPS, reading the
// screen copy row by row.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "tvxdefs.h"

namespace fotolux {

struct RGB4 {
  BYTE blue, green, red, reserved;
};

// The off-screen copy of the screen that every writer reads.
class ScreenCopy {
 public:
  virtual ~ScreenCopy() = default;
  virtual ULONG bitCount() const = 0;  // 1, 4, 8 or 24
  virtual LONG width() const = 0;
  virtual LONG height() const = 0;
  // 2 to the power bitCount entries for 1, 4 and 8 bits (up to 256).
  virtual const RGB4 *colorTable() const = 0;
  // Scan line y (0 = bottom) in the copy's own format: ((bitCount x width + 31) / 32) x 4
  // bytes, the first pel in the high bits of the first byte. False when y is outside.
  virtual bool scanLine(LONG y, BYTE *out) const = 0;
};

ULONG ScanLineBytes(ULONG bitCount, LONG width);

// The captured region in screen pels.
struct Region {
  LONG left = 0, bottom = 0;
  SHORT cx = 0, cy = 0;
};

// Progress bar along the top of the main dialog: the boundary between the red (still to
// do) and white (done) parts moves to barRight - done - k x units / n after step k of n.
struct Progress {
  LONG barRight = 0;
  LONG done = 0;
  LONG units = 0;
  std::function<void(LONG boundary)> paint;
  void step(ULONG k, ULONG n) const {
    if (paint && n) paint(barRight - done - static_cast<LONG>(static_cast<int64_t>(k) * units / n));
  }
};

struct WriterContext {
  const ScreenCopy *copy = nullptr;
  Region region;
  Progress *progress = nullptr;                // may be null
  const std::atomic<bool> *abort = nullptr;    // stop between rows when set; may be null
  // A message box the writer shows and goes on (title, text); may be empty.
  std::function<void(const char *title, const char *text)> message;
  bool aborted() const { return abort && abort->load(); }
};

// Each writer returns 1 when it finished or stopped on the abort request (a stopped file
// stays as far as it got), 0 on failure (a file it could not complete is deleted).
int SaveBMP(const char *path, const WriterContext &ctx);
int SavePSEG(const char *path, const WriterContext &ctx, double dPsegScale, SHORT sDitherSize,
             SHORT sDitherMatrix, ULONG psegInvert);
int SavePS(const char *path, const WriterContext &ctx, double dPSScale, ULONG bPSFit, ULONG bPSPaperA4,
           SHORT iPSFormat, SHORT iPSRotate, SHORT iPSColor);

// Pieces of the writers that callers and tests use on their own.
namespace detail {
// Page-segment scaling: sMult, sDiv and the output size of n source pels.
struct PsegScale {
  SHORT sMult, sDiv;
};
PsegScale PsegScaling(double scale);
LONG PsegFit(LONG n, PsegScale s);
// The dither matrix (values 1 to n x n, row by row) for the shape and size ids; n out.
const BYTE *DitherMatrix(SHORT shape, SHORT size, int &n);
// Code page 1047 of a character 0x20..0x7E.
BYTE ToEbcdic(char c);
// Run-length code of the PostScript writer; out must hold RleBound(n) bytes; returns the
// code's length.
size_t RleBound(size_t n);
size_t RleEncode(const BYTE *in, size_t n, BYTE *out);
}  // namespace detail

}  // namespace fotolux
