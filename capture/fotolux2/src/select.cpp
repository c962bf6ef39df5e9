// The rectangle selection: a crosshair, a rubber box and a size label drawn with
// exclusive-or on the frozen desktop while the hook hands over the mouse and ending keys.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app.hpp"

namespace fotolux {

namespace {

// Drawn with exclusive-or, so the same drawing made twice restores the screen. Between messages
// the box and the crosshair each stand on the screen once; code that changes pointer, label, c1 or
// c2 must first erase with the old values and then draw again. c1 and c2 are opposite corners in
// any order, both part of the box.
struct Selection {
  HPS hps = 0;
  POINTL c1{}, c2{};
  POINTL pointer{}, lastPointer{};
  char label[24] = "";
  bool dragging = false, moving = false, skipFirstPress = true;

  void crosshair() {
    CaptureState &s = g_state;
    VgSetLineType(hps, LINETYPE_SHORTDASH);
    VgSetColor(hps, CLR_WHITE);
    POINTL a{pointer.x, 0}, b{pointer.x, s.screenCy};
    VgMove(hps, &a);
    VgLine(hps, &b);
    a = POINTL{0, pointer.y};
    b = POINTL{s.screenCx, pointer.y};
    VgMove(hps, &a);
    VgLine(hps, &b);
    if (label[0]) {
      POINTL at{pointer.x + 4, pointer.y + 4};
      VgCharStringAt(hps, &at, static_cast<LONG>(std::strlen(label)), label);
    }
  }
  void box() {
    VgSetLineType(hps, LINETYPE_SOLID);
    VgSetColor(hps, CLR_GREEN);
    VgMove(hps, &c1);
    VgBox(hps, DRO_OUTLINE, &c2, 0, 0);
  }
  void readPointer() { VwQueryPointerPos(HWND_DESKTOP, &pointer); }
  void setLabel() {
    // Both corners count, so x from 10 to 19 is a width of 10. A single point is shown as 0,0.
    LONG w = std::labs(c2.x - c1.x) + 1, h = std::labs(c2.y - c1.y) + 1;
    if (w * h == 1) w = h = 0;
    std::snprintf(label, sizeof label, "%d,%d", static_cast<int>(w), static_cast<int>(h));
  }
  bool inside(POINTL p) const {
    return p.x >= std::min(c1.x, c2.x) && p.x <= std::max(c1.x, c2.x) && p.y >= std::min(c1.y, c2.y) &&
           p.y <= std::max(c1.y, c2.y);
  }
};

}  // namespace

// Runs its own message loop until the selection ends. The desktop stays locked meanwhile, because
// exclusive-or restores only what nothing else has painted over. idle goes back to 1 on every way
// out except an accepted region, where the posted UM_STARTSAVE carries the work on.
void SelectRegion(HWND hwnd) {
  CaptureState &s = g_state;
  if (!VwLockWindowUpdate(HWND_DESKTOP, HWND_DESKTOP)) {
    s.idle = 1;
    return;
  }
  s.partialScreen(1);
  HPOINTER saved = VwQueryPointer(HWND_DESKTOP);
  Selection sel;
  sel.hps = VwGetScreenPS(HWND_DESKTOP);
  VgSetMix(sel.hps, BM_XOR);
  VgSetColor(sel.hps, CLR_WHITE);
  sel.readPointer();
  sel.lastPointer = sel.pointer;
  VwSetPointer(HWND_DESKTOP, 0);
  sel.c1 = POINTL{s.region.xLeft, s.region.yBottom};
  sel.c2 = POINTL{s.region.xRight, s.region.yTop};
  std::snprintf(sel.label, sizeof sel.label, "%d,%d", static_cast<int>(std::labs(s.region.xRight - s.region.xLeft) + 1),
                static_cast<int>(std::labs(s.region.yTop - s.region.yBottom) + 1));
  sel.box();
  sel.crosshair();

  QMSG q;
  bool done = false;
  while (!done) {
    if (!VwGetMsg(s.hab, &q, 0, 0, 0)) {
      // The queue is closing: end the selection and leave WM_QUIT to the main loop.
      s.idle = 1;
      VwPostQueueMsg(s.hmq, WM_QUIT, nullptr, nullptr);
      break;
    }
    switch (q.msg) {
      // Posted again for the main loop; done ends this loop before it could fetch the message
      // itself.
      case WM_CLOSE:
        VwPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        s.idle = 1;
        done = true;
        break;
      case UM_HOTGRAB:
      case UM_HOTMOUSE + WM_BUTTON1DBLCLK:
      case UM_HOTMOUSE + WM_BUTTON2DBLCLK: break;
      case UM_SELCANCEL:
        s.idle = 1;
        done = true;
        break;
      case UM_SELDONE:
        // A box one pel wide or high is dropped, and s.region stays as it was.
        if (sel.c1.x == sel.c2.x || sel.c1.y == sel.c2.y) {
          s.idle = 1;
        } else {
          s.region = RECTL{std::min(sel.c1.x, sel.c2.x), std::min(sel.c1.y, sel.c2.y), std::max(sel.c1.x, sel.c2.x),
                           std::max(sel.c1.y, sel.c2.y)};
          // Both edges belong to the region: 100 to 199 is 100 pels.
          s.regionCx = static_cast<SHORT>(s.region.xRight - s.region.xLeft + 1);
          s.regionCy = static_cast<SHORT>(s.region.yTop - s.region.yBottom + 1);
          VwPostMsg(hwnd, UM_STARTSAVE, nullptr, nullptr);
        }
        done = true;
        break;
      case UM_HOTMOUSE + WM_MOUSEMOVE:
        VwSetPointer(HWND_DESKTOP, 0);
        // Erases at the old pointer with the old label, so it must come before readPointer and
        // setLabel.
        sel.crosshair();
        sel.readPointer();
        if (sel.dragging) {
          sel.box();
          sel.c2 = sel.pointer;
          sel.setLabel();
          sel.box();
        } else if (sel.moving) {
          sel.box();
          // Both corners shift by the pointer's step, so the size and the label stay valid: from
          // (300,200) to (310,195) adds 10 and -5.
          LONG dx = sel.pointer.x - sel.lastPointer.x, dy = sel.pointer.y - sel.lastPointer.y;
          sel.c1.x += dx;
          sel.c1.y += dy;
          sel.c2.x += dx;
          sel.c2.y += dy;
          sel.box();
          sel.lastPointer = sel.pointer;
        }
        sel.crosshair();
        break;
      case UM_HOTMOUSE + WM_BUTTON1DOWN:
        // The first press is swallowed, so the box shown at the start outlasts it.
        if (sel.skipFirstPress) {
          sel.skipFirstPress = false;
        } else if (!sel.moving) {
          sel.crosshair();
          sel.box();
          sel.dragging = true;
          sel.readPointer();
          sel.c1 = sel.c2 = sel.pointer;
          std::strcpy(sel.label, "0,0");
          sel.box();
          sel.crosshair();
        }
        break;
      case UM_HOTMOUSE + WM_BUTTON1UP: sel.dragging = false; break;
      case UM_HOTMOUSE + WM_BUTTON2DOWN:
        if (!sel.dragging) {
          // Read into lastPointer, not pointer: the crosshair still stands at pointer and can only
          // be erased there. Button 1 tests moving and button 2 tests dragging, so the two modes
          // never overlap.
          VwQueryPointerPos(HWND_DESKTOP, &sel.lastPointer);
          if (sel.inside(sel.lastPointer)) sel.moving = true;
        }
        break;
      case UM_HOTMOUSE + WM_BUTTON2UP: sel.moving = false; break;
      default: VwDispatchMsg(s.hab, &q); break;
    }
  }
  s.partialScreen(0);
  // Both are still drawn when the loop ends, and are erased while the desktop is locked and the
  // presentation space still held.
  sel.crosshair();
  sel.box();
  VwReleasePS(sel.hps);
  VwSetPointer(HWND_DESKTOP, saved);
  VwLockWindowUpdate(HWND_DESKTOP, 0);
}

}  // namespace fotolux
