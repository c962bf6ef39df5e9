// The screen copy: a memory device context, a presentation space and a bitmap at the copy's
// bit count, read row by row by the writers; and the clipboard copy of a region of it.
#include "fotolux/screencopy.hpp"

namespace fotolux {

// Rounds up to a depth that RowReader can unpack: 2 becomes 4, and 15, 16 or 32 become 24.
ULONG CopyBits(ULONG reported) {
  if (reported <= 1) return 1;
  if (reported <= 4) return 4;
  if (reported <= 8) return 8;
  return 24;
}

// A failed step returns false with the handles made so far still set; destroy, which also runs
// first here, releases them.
bool MemoryScreenCopy::create(HAB hab, LONG cx, LONG cy, ULONG reportedBits) {
  destroy();
  cx_ = cx;
  cy_ = cy;
  bits_ = CopyBits(reportedBits);
  PCSZ data[] = {nullptr, "DISPLAY"};
  hdc_ = VdOpenDC(hab, OD_MEMORY, "*", 2, const_cast<PDEVOPENDATA>(data), 0);
  if (!hdc_) return false;
  SIZEL size{cx, cy};
  hps_ = VgCreatePS(hab, hdc_, &size, PU_PELS | GPIA_ASSOC);
  if (!hps_) return false;
  BITMAPINFOHEADER2 h{};
  h.cbFix = sizeof h;
  h.cx = static_cast<ULONG>(cx);
  h.cy = static_cast<ULONG>(cy);
  h.cPlanes = 1;
  h.cBitCount = static_cast<USHORT>(bits_);
  hbm_ = VgCreateBitmap(hps_, &h, 0, nullptr, nullptr);
  if (!hbm_ || hbm_ == HBM_ERROR) return false;
  VgSetBitmap(hps_, hbm_);
  if (bits_ <= 8) {
    LONG colors[256] = {};
    // The device's colour i becomes index i of both the logical table and table_. Each colour is
    // split from its low byte up: 0x00FF8000 gives 0x00, 0x80, 0xFF. Fewer colours than asked for
    // may come back, so the loop also ends at n.
    LONG n = VgQueryRealColors(hps_, 0, 0, 256, colors);
    if (n > 0) VgCreateLogColorTable(hps_, 0, LCOLF_CONSECRGB, 0, n, colors);
    ULONG want = 1u << bits_;
    for (ULONG i = 0; i < want && static_cast<LONG>(i) < n; ++i) {
      table_[i] =
          RGB4{static_cast<BYTE>(colors[i]), static_cast<BYTE>(colors[i] >> 8), static_cast<BYTE>(colors[i] >> 16), 0};
    }
  }
  return true;
}

// The bitmap leaves the presentation space before it is deleted, and the space goes before its
// device context. The handles are zeroed, so a second call does nothing.
void MemoryScreenCopy::destroy() {
  if (hps_) VgSetBitmap(hps_, 0);
  if (hbm_ && hbm_ != HBM_ERROR) VgDeleteBitmap(hbm_);
  if (hps_) VgDestroyPS(hps_);
  if (hdc_) VdCloseDC(hdc_);
  hdc_ = 0;
  hps_ = 0;
  hbm_ = 0;
}

// out must hold one padded row at bits_ per pel, as RowReader's buffer does. For a line outside
// the copy the result is false, and RowReader then returns zeros.
bool MemoryScreenCopy::scanLine(LONG y, BYTE *out) const {
  if (!hps_ || y < 0 || y >= cy_) return false;
  struct {
    BITMAPINFOHEADER2 h;
    RGB2 colors[256];
  } info{};
  info.h.cbFix = sizeof info.h;
  info.h.cx = static_cast<ULONG>(cx_);
  info.h.cy = static_cast<ULONG>(cy_);
  info.h.cPlanes = 1;
  info.h.cBitCount = static_cast<USHORT>(bits_);
  return VgQueryBitmapBits(hps_, y, 1, out, reinterpret_cast<PBITMAPINFO2>(&info)) == 1;
}

int SaveClip(HAB hab, const WriterContext &ctx) {
  const ScreenCopy &copy = *ctx.copy;
  // The cast is unchecked: ctx.copy must be a MemoryScreenCopy, whose presentation space is the
  // source of the blit.
  const MemoryScreenCopy &mem = static_cast<const MemoryScreenCopy &>(copy);
  auto step = [&](ULONG k) {
    if (ctx.progress) ctx.progress->step(k, 5);
  };
  PCSZ data[] = {nullptr, "DISPLAY"};
  HDC hdc = VdOpenDC(hab, OD_MEMORY, "*", 2, const_cast<PDEVOPENDATA>(data), 0);
  if (!hdc) return 0;
  step(0);
  SIZEL size{ctx.region.cx, ctx.region.cy};
  HPS hps = VgCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
  step(1);
  BITMAPINFOHEADER2 h{};
  h.cbFix = sizeof h;
  h.cx = static_cast<ULONG>(ctx.region.cx);
  h.cy = static_cast<ULONG>(ctx.region.cy);
  h.cPlanes = 1;
  h.cBitCount = static_cast<USHORT>(copy.bitCount());
  HBITMAP hbm = hps ? VgCreateBitmap(hps, &h, 0, nullptr, nullptr) : 0;
  // A failed space or bitmap ends up as hbm 0, which the later steps test, so the clean-up still
  // runs and the result is 0.
  if (hbm == HBM_ERROR) hbm = 0;
  if (hbm) VgSetBitmap(hps, hbm);
  step(2);
  if (hbm) {
    POINTL blt[3] = {{0, 0}, {ctx.region.cx, ctx.region.cy}, {ctx.region.left, ctx.region.bottom}};
    VgBitBlt(hps, mem.ps(), 3, blt, ROP_SRCCOPY, BBO_IGNORE);
  }
  step(3);
  if (hps) {
    VgSetBitmap(hps, 0);
    VgAssociate(hps, 0);
    VgDestroyPS(hps);
  }
  VdCloseDC(hdc);
  step(4);
  int result = 0;
  if (hbm && VwOpenClipbrd(hab)) {
    VwEmptyClipbrd(hab);
    result = VwSetClipbrdData(hab, hbm, CF_BITMAP, CFI_HANDLE) ? 1 : 0;
    VwCloseClipbrd(hab);
  }
  // A bitmap the clipboard accepted belongs to the clipboard; any other is deleted here.
  if (!result && hbm) VgDeleteBitmap(hbm);
  step(5);
  return result;
}

}  // namespace fotolux
