// Static controls: text (alignment, word break, mnemonics), group boxes, bitmaps and icons
// (SM_SETHANDLE), filled and framed rectangles.
#include <algorithm>

#include "ctl.hpp"

namespace tvx::ctl {

namespace {

// Window procedure of a static control, with its painting. WM_CREATE makes the per-window state,
// later messages look it up again, and WM_DESTROY drops it. SM_SETHANDLE stores a picture handle
// there, may resize the window to the picture, and invalidates it so that WM_PAINT draws from the
// stored state and the current style bits. Coordinates grow upwards, so anything anchored to the
// top edge is computed from yTop.
struct StaticState {
  ULONG handle = 0;
  LONG background = SYSCLR_DIALOGBACKGROUND;  // behind the text, the frame, the picture
};

void bitmapSize(HBITMAP hbm, LONG &cx, LONG &cy) {
  BITMAPINFOHEADER2 h{};
  h.cbFix = sizeof h;
  // Zeroed before the query, so a failed one leaves 0 x 0, which SM_SETHANDLE takes as no size to
  // apply.
  cx = cy = 0;
  if (VgQueryBitmapInfoHeader(hbm, &h)) {
    cx = static_cast<LONG>(h.cx);
    cy = static_cast<LONG>(h.cy);
  }
}

void paintStatic(HWND hwnd, StaticState &st) {
  HPS ps = VwBeginPaint(hwnd, 0, nullptr);
  if (!ps) return;
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  ULONG style = styleOf(hwnd);
  bool enabled = !(style & WS_DISABLED);
  LONG textColor = enabled ? SYSCLR_WINDOWSTATICTEXT : SYSCLR_MENUDISABLEDTEXT;
  std::string t = windowText(hwnd);
  const LONG back = st.background;
  // The low seven bits pick the kind of control; bits 8 to 15 carry the text drawing flags used by
  // SS_TEXT.
  switch (style & 0x7F) {
    case SS_TEXT:
      fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, back);
      textInRect(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, t, textColor, style & 0xFF00 & ~DT_MNEMONIC,
                 (style & DT_MNEMONIC) != 0);
      break;
    case SS_GROUPBOX: {
      fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, back);
      FontBox fb = fontBox(ps);
      // The frame's top edge runs through the middle of the title line: with yTop 100 and a font
      // height of 16 it lies at 91, while the title takes 84 to 100.
      LONG top = r.yTop - fb.height / 2 - 1;
      // Two frames one pel apart, light first and dark over it, give an etched line.
      frameRect(ps, r.xLeft + 1, r.yBottom, r.xRight, top - 1, SYSCLR_BUTTONLIGHT);
      frameRect(ps, r.xLeft, r.yBottom + 1, r.xRight - 1, top, SYSCLR_BUTTONDARK);
      if (!t.empty()) {
        std::string shown = stripMnemonic(t);
        // Measured without the mnemonic mark, and capped so the title ends 6 pels before the right
        // edge: in a box 100 wide, a 200 pel text gets 88.
        LONG w = std::min<LONG>(textWidth(ps, shown) + 4, r.xRight - r.xLeft - 12);
        fill(ps, r.xLeft + 6, r.yTop - fb.height, r.xLeft + 6 + w, r.yTop, back);
        textInRect(ps, r.xLeft + 8, r.yTop - fb.height, r.xLeft + 6 + w, r.yTop, t, textColor, DT_LEFT | DT_TOP, true);
      }
      break;
    }
    case SS_BITMAP:
      fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, back);
      if (st.handle) {
        LONG cx = 0, cy = 0;
        bitmapSize(st.handle, cx, cy);
        // Target corners, then the source origin: the picture keeps its size and sits at the top
        // left, so a height of 20 in a window of 50 covers 30 to 50.
        POINTL pts[3] = {{0, r.yTop - cy}, {cx, r.yTop}, {0, 0}};
        VgWCBitBlt(ps, st.handle, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
      }
      break;
    case SS_ICON:
    case SS_SYSICON:
      fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, back);
      iconInRect(ps, st.handle, r.xLeft, r.yBottom, r.xRight, r.yTop);
      break;
    // These rectangles and frames use fixed colours and ignore st.background.
    case SS_FGNDRECT: fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_WINDOWFRAME); break;
    case SS_HALFTONERECT: fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_BUTTONDARK); break;
    case SS_BKGNDRECT: fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_DIALOGBACKGROUND); break;
    case SS_FGNDFRAME: frameRect(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_WINDOWFRAME); break;
    case SS_HALFTONEFRAME: frameRect(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_BUTTONDARK); break;
    case SS_BKGNDFRAME: frameRect(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_DIALOGBACKGROUND); break;
    default: break;
  }
  VwEndPaint(ps);
}

}  // namespace

MRESULT EXPENTRY staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto *st = stateOf<StaticState>(hwnd);
  switch (msg) {
    case WM_CREATE:
      st = newState<StaticState>(hwnd);
      st->background = createdBackground(mp2, SYSCLR_DIALOGBACKGROUND);
      // A group box fills its inside, so it must not paint over the controls above it.
      if ((styleOf(hwnd) & 0x7F) == SS_GROUPBOX) VwSetWindowBits(hwnd, QWL_STYLE, WS_CLIPSIBLINGS, WS_CLIPSIBLINGS);
      return nullptr;
    case WM_DESTROY: dropState(hwnd, st); return nullptr;
    case WM_PAINT:
      if (st) paintStatic(hwnd, *st);
      return nullptr;
    case WM_SETWINDOWPARAMS: return setParamsAndRepaint(hwnd, mp1, mp2);
    // The text colour depends on WS_DISABLED, so a change needs a repaint.
    case WM_ENABLE: invalidate(hwnd); return nullptr;
    case SM_SETHANDLE: {
      if (!st) return nullptr;
      st->handle = static_cast<ULONG>(LONGFROMMP(mp1));
      ULONG s = styleOf(hwnd);
      if ((s & SS_AUTOSIZE) && st->handle) {
        LONG cx = 0, cy = 0;
        if ((s & 0x7F) == SS_BITMAP) {
          bitmapSize(st->handle, cx, cy);
        } else {
          wm::PointerImage img;
          if (wm::pointerImage(st->handle, img)) {
            cx = img.cx;
            cy = img.cy;
          }
        }
        if (cx > 0 && cy > 0) {
          SWP swp{};
          VwQueryWindowPos(hwnd, &swp);
          // Keeps the top edge in place: at y 10 and height 50, a picture 20 high moves y to 40,
          // and the top stays at 60.
          VwSetWindowPos(hwnd, 0, swp.x, swp.y + swp.cy - cy, cx, cy, SWP_MOVE | SWP_SIZE);
        }
      }
      invalidate(hwnd);
      return MRFROMLONG(1);
    }
    case SM_QUERYHANDLE: return MRFROMLONG(st ? static_cast<LONG>(st->handle) : 0);
    case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_STATIC);
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace tvx::ctl
