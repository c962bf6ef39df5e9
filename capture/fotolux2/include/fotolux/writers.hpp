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
// A repaint costs more than a row of most writers, so with a clock (now, in milliseconds)
// the bar is repainted no more often than a screen shows a new picture (kFrameMs): a move
// within that time waits for the next step, and the last step of a stage (k + 1 >= n)
// is always painted, so the bar reaches the end of each stage. Without a clock every
// move is painted.
struct Progress {
  static constexpr ULONG kFrameMs = 17;  // a screen refreshed 60 times a second
  LONG barRight = 0;
  LONG done = 0;
  LONG units = 0;
  std::function<void(LONG boundary)> paint;
  std::function<ULONG()> now;  // may be empty
  void step(ULONG k, ULONG n) {
    if (!paint || !n) return;
    LONG boundary = barRight - done - static_cast<LONG>(static_cast<int64_t>(k) * units / n);
    if (painted_ && boundary == lastBoundary_) return;
    if (now && painted_ && k + 1 < n) {
      ULONG t = now();
      if (t - lastPaint_ < kFrameMs) return;
    }
    painted_ = true;
    lastBoundary_ = boundary;
    if (now) lastPaint_ = now();
    paint(boundary);
  }

 private:
  bool painted_ = false;
  LONG lastBoundary_ = 0;
  ULONG lastPaint_ = 0;
};

struct WriterContext {
  const ScreenCopy *copy = nullptr;
  Region region;
  Progress *progress = nullptr;              // may be null
  const std::atomic<bool> *abort = nullptr;  // stop between rows when set; may be null
  // A message box the writer shows and goes on (title, text); may be empty.
  std::function<void(const char *title, const char *text)> message;
  bool aborted() const { return abort && abort->load(); }
};

// Each writer returns 1 when it finished or stopped on the abort request (a stopped file
// stays as far as it got), 0 on failure (a file it could not complete is deleted). A file
// is written aside, under detail::TemporaryPath(path), and put in place of path only once
// it is complete or stopped and on the disk: a kill or a full disk at any moment leaves
// the file of an earlier capture under path whole, and no temporary file is left behind
// but by a kill (the next capture of the name overwrites it).
int SaveBMP(const char *path, const WriterContext &ctx);
int SavePSEG(const char *path, const WriterContext &ctx, double dPsegScale, SHORT sDitherSize, SHORT sDitherMatrix,
             ULONG psegInvert);
int SavePS(const char *path, const WriterContext &ctx, double dPSScale, ULONG bPSFit, ULONG bPSPaperA4, SHORT iPSFormat,
           SHORT iPSRotate, SHORT iPSColor);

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
// Where a writer writes the file for path until it is complete: the same folder and
// name, the last character "~" (or "!" where it was "~"), so "GXGRAB00.BMP" is written
// as "GXGRAB00.BM~", which no "*.BMP" lists.
std::string TemporaryPath(const char *path);
// Code page 1047 of a character 0x20..0x7E.
BYTE ToEbcdic(char c);
// Run-length code of the PostScript writer; out must hold RleBound(n) bytes; returns the
// code's length.
size_t RleBound(size_t n);
size_t RleEncode(const BYTE *in, size_t n, BYTE *out);
}  // namespace detail

}  // namespace fotolux
