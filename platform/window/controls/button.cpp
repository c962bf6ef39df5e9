// Buttons: push buttons (default, help and system-command kinds), check boxes (plain,
// automatic, three-state) and radio buttons (plain, automatic); mouse and Space key
// presses, BM_* messages, WM_COMMAND / WM_CONTROL notifications.
#include <algorithm>

#include "ctl.hpp"

namespace tvx::ctl {

namespace {

// Turns presses by mouse, Space or BM_CLICK into a command or a notification, and draws the
// control from a small per-window state. buttonProc updates the flags and invalidates; paintButton
// only reads them when WM_PAINT arrives. Every completed press ends in click(), which posts a
// message for push kinds, and otherwise adjusts the check where the kind is automatic and then
// notifies. The state exists only between WM_CREATE and WM_DESTROY, so handlers test it for null
// and fetch it again after some calls that can run other window code.
struct ButtonState {
  // 0 is unchecked, 1 checked, 2 the third state; BM_SETCHECK caps larger values at 2.
  USHORT check = 0;
  bool hilite = false;
  bool isDefault = false;
  // Set from button 1 going down here until it comes up; moves and releases are ignored without
  // it.
  bool tracking = false;
  bool dbl = false;  // the press being tracked began as a double click
  // A Space release clicks only if its key-down was seen here.
  bool spaceDown = false;
  LONG background = SYSCLR_DIALOGBACKGROUND;  // around a check box or radio button
};

ULONG kind(HWND h) { return styleOf(h) & BS_PRIMARYSTYLES; }
bool isPush(ULONG k) { return k == BS_PUSHBUTTON || k == BS_USERBUTTON; }
bool isRadioKind(ULONG k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }

void paintButton(HWND hwnd, ButtonState &st) {
  HPS ps = VwBeginPaint(hwnd, 0, nullptr);
  if (!ps) return;
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  ULONG style = styleOf(hwnd), k = style & BS_PRIMARYSTYLES;
  bool enabled = !(style & WS_DISABLED);
  bool focus = hasFocus(hwnd);
  LONG textColor = enabled ? SYSCLR_WINDOWTEXT : SYSCLR_MENUDISABLEDTEXT;
  std::string t = windowText(hwnd);
  if (isPush(k)) {
    fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_BUTTONMIDDLE);
    // The default outline takes the outermost pel, so the frame and bevel move in by one. For a
    // width of 80 the outline spans 0 to 80, the frame 1 to 79 and the bevel 2 to 78.
    LONG in = 0;
    if (st.isDefault) {
      frameRect(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_BUTTONDEFAULT);
      in = 1;
    }
    if (!(style & BS_NOBORDER)) {
      frameRect(ps, r.xLeft + in, r.yBottom + in, r.xRight - in, r.yTop - in, SYSCLR_WINDOWFRAME);
      bevel(ps, r.xLeft + in + 1, r.yBottom + in + 1, r.xRight - in - 1, r.yTop - in - 1, !st.hilite);
    }
    // Pressed text moves one pel right and one down (y grows upwards). Both edges of each pair
    // shift together, so the text area keeps its size.
    LONG d = st.hilite ? 1 : 0;
    textInRect(ps, r.xLeft + 3 + d, r.yBottom + 2 - d, r.xRight - 3 + d, r.yTop - 2 - d, t, textColor,
               DT_CENTER | DT_VCENTER, true);
    if (focus) {
      VgSetLineType(ps, LINETYPE_ALTERNATE);
      VgSetColor(ps, SYSCLR_WINDOWTEXT);
      // The right and top edges are exclusive, hence 5 against 4: for a width of 80 the corners
      // are at 4 and 75, four pels in from either side.
      POINTL a{r.xLeft + 4, r.yBottom + 4}, b{r.xRight - 5, r.yTop - 5};
      VgMove(ps, &a);
      VgBox(ps, DRO_OUTLINE, &b, 0, 0);
      VgSetLineType(ps, LINETYPE_DEFAULT);
    }
    VwEndPaint(ps);
    return;
  }
  fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, st.background);
  LONG box = 12;
  // Centres the box vertically: a window 20 high puts its bottom at (20 - 12) / 2 = 4.
  LONG by = (r.yTop + r.yBottom - box) / 2;
  LONG bx = r.xLeft + 1;
  if (isRadioKind(k)) {
    ARCPARAMS ap{box / 2, box / 2, 0, 0};
    VgSetArcParams(ps, &ap);
    POINTL c{bx + box / 2, by + box / 2};
    VgMove(ps, &c);
    VgSetColor(ps, st.hilite ? SYSCLR_BUTTONMIDDLE : SYSCLR_ENTRYFIELD);
    VgFullArc(ps, DRO_FILL, MAKEFIXED(1, 0));
    VgSetColor(ps, SYSCLR_WINDOWFRAME);
    VgFullArc(ps, DRO_OUTLINE, MAKEFIXED(1, 0));
    // Any nonzero check shows the dot, so 2 looks the same as 1 on a radio button.
    if (st.check) {
      ARCPARAMS dot{3, 3, 0, 0};
      VgSetArcParams(ps, &dot);
      VgSetColor(ps, textColor);
      VgFullArc(ps, DRO_OUTLINEFILL, MAKEFIXED(1, 0));
    }
  } else {
    fill(ps, bx, by, bx + box, by + box, st.hilite ? SYSCLR_BUTTONMIDDLE : SYSCLR_ENTRYFIELD);
    frameRect(ps, bx, by, bx + box, by + box, SYSCLR_WINDOWFRAME);
    if (st.check == 1) checkMark(ps, bx + 2, by + 2, box - 4, textColor);
    if (st.check == 2) fill(ps, bx + 3, by + 3, bx + box - 3, by + box - 3, SYSCLR_BUTTONDARK);
  }
  LONG tx = bx + box + 5;
  textInRect(ps, tx, r.yBottom, r.xRight, r.yTop, t, textColor, DT_LEFT | DT_VCENTER, true);
  if (focus && !t.empty()) {
    // Measured without the mnemonic marks, which are not drawn, and capped so that the focus box
    // does not follow a long text past the window.
    LONG w = std::min<LONG>(textWidth(ps, stripMnemonic(t)), r.xRight - tx);
    FontBox fb = fontBox(ps);
    LONG cy = (r.yTop + r.yBottom) / 2;
    VgSetLineType(ps, LINETYPE_ALTERNATE);
    VgSetColor(ps, SYSCLR_WINDOWTEXT);
    POINTL a{tx - 2, cy - fb.height / 2 - 2}, b{tx + w + 1, cy + fb.height / 2 + 1};
    VgMove(ps, &a);
    VgBox(ps, DRO_OUTLINE, &b, 0, 0);
    VgSetLineType(ps, LINETYPE_DEFAULT);
  }
  VwEndPaint(ps);
}

// Repaints only on a real change and sends no notification; click() does that itself, so
// BM_SETCHECK stays silent.
void setCheck(HWND hwnd, ButtonState &st, USHORT v) {
  if (st.check == v) return;
  st.check = v;
  invalidate(hwnd);
}

// What a press does, then the notification.
void click(HWND hwnd, bool mouse, bool dbl) {
  auto *st = stateOf<ButtonState>(hwnd);
  // Also covers a button disabled between press and release: nothing is posted or changed.
  if (!st || !VwIsWindowEnabled(hwnd)) return;
  ULONG style = styleOf(hwnd), k = style & BS_PRIMARYSTYLES;
  USHORT id = idOf(hwnd);
  HWND to = notifyTarget(hwnd);
  if (isPush(k)) {
    // BS_HELP wins when BS_SYSCOMMAND is set too.
    ULONG msg = (style & BS_HELP) ? WM_HELP : (style & BS_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND;
    if (to) VwPostMsg(to, msg, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, mouse ? TRUE : FALSE));
    return;
  }
  switch (k) {
    // Any nonzero check goes to 0, so a 2 set by BM_SETCHECK is cleared rather than stepped.
    case BS_AUTOCHECKBOX: setCheck(hwnd, *st, st->check ? 0 : 1); break;
    // Cycles 0, 1, 2 and back to 0.
    case BS_AUTO3STATE: setCheck(hwnd, *st, static_cast<USHORT>((st->check + 1) % 3)); break;
    case BS_AUTORADIOBUTTON:
      // The other radio buttons of the group, plain ones included, are cleared by message, because
      // each state is touched only by its own window procedure.
      for (HWND h : groupOf(hwnd))
        if (h != hwnd && isClass(h, WC_BUTTON) && isRadioKind(kind(h)))
          VwSendMsg(h, BM_SETCHECK, MPFROMSHORT(0), nullptr);
      // The messages sent above can run other code, so the state is fetched again before use.
      if ((st = stateOf<ButtonState>(hwnd))) setCheck(hwnd, *st, 1);
      break;
    // Plain kinds keep their check; the receiver of the notification decides whether to change it.
    default: break;
  }
  // Comes after the check change, so a receiver that asks with BM_QUERYCHECK gets the new value.
  notify(hwnd, dbl ? BN_DBLCLICKED : BN_CLICKED);
}

bool inside(HWND hwnd, MPARAM mp1) {
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  LONG x = MOUSEMSG_X(mp1), y = MOUSEMSG_Y(mp1);
  // Right and top are exclusive: with a width of 80, x = 79 is inside and 80 is not.
  return x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop;
}

}  // namespace

MRESULT EXPENTRY buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto *st = stateOf<ButtonState>(hwnd);
  switch (msg) {
    case WM_CREATE: {
      st = newState<ButtonState>(hwnd);
      auto *cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2));
      // BS_DEFAULT counts only for push kinds; on a check box or radio button it is ignored.
      st->isDefault = cs && (cs->flStyle & BS_DEFAULT) && isPush(cs->flStyle & BS_PRIMARYSTYLES);
      st->background = createdBackground(mp2, SYSCLR_DIALOGBACKGROUND);
      return nullptr;
    }
    case WM_DESTROY: dropState(hwnd, st); return nullptr;
    case WM_PAINT:
      if (st) paintButton(hwnd, *st);
      return nullptr;
    case WM_SETWINDOWPARAMS: return setParamsAndRepaint(hwnd, mp1, mp2);
    case WM_ENABLE: invalidate(hwnd); return nullptr;
    case WM_SETFOCUS:
      invalidate(hwnd);
      if (isPush(kind(hwnd))) dialogButtonFocus(hwnd, mp2 != nullptr);
      return nullptr;
    case WM_QUERYDLGCODE: {
      ULONG k = kind(hwnd);
      // The default flag comes from the state, not the style, so it follows BM_SETDEFAULT.
      if (isPush(k)) return MRFROMLONG(DLGC_BUTTON | DLGC_PUSHBUTTON | (st && st->isDefault ? DLGC_DEFAULT : 0));
      if (isRadioKind(k)) return MRFROMLONG(DLGC_BUTTON | DLGC_RADIOBUTTON);
      return MRFROMLONG(DLGC_BUTTON | DLGC_CHECKBOX);
    }
    case WM_BUTTON1DOWN:
    // A double click starts a press like any other and is passed on as a plain button-down; only
    // the notification code differs at release.
    case WM_BUTTON1DBLCLK:
      VwDefWindowProc(hwnd, WM_BUTTON1DOWN, mp1, mp2);  // activation
      if (!st || !VwIsWindowEnabled(hwnd)) return MRFROMLONG(1);
      if (!(styleOf(hwnd) & BS_NOPOINTERFOCUS)) VwSetFocus(HWND_DESKTOP, hwnd);
      // Moving the focus runs the focus handling of other windows, which may destroy this one.
      if (!(st = stateOf<ButtonState>(hwnd))) return MRFROMLONG(1);
      st->tracking = true;
      st->dbl = msg == WM_BUTTON1DBLCLK;
      st->hilite = true;
      invalidate(hwnd);
      // With the capture, moves and the release arrive here even when the pointer has left the
      // button.
      VwSetCapture(HWND_DESKTOP, hwnd);
      return MRFROMLONG(1);
    case WM_MOUSEMOVE:
      if (st && st->tracking) {
        // Dragging out lifts the button and dragging back presses it again, while tracking goes
        // on.
        bool in = inside(hwnd, mp1);
        if (in != st->hilite) {
          st->hilite = in;
          invalidate(hwnd);
        }
        return MRFROMLONG(1);
      }
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP:
      if (st && st->tracking) {
        // The press is fully ended before click(), whose notification may run program code. A
        // release outside the window cancels the press.
        st->tracking = false;
        st->hilite = false;
        invalidate(hwnd);
        if (VwQueryCapture(HWND_DESKTOP) == hwnd) VwSetCapture(HWND_DESKTOP, 0);
        if (inside(hwnd, mp1)) click(hwnd, true, st->dbl);
      }
      return MRFROMLONG(1);
    case WM_CHAR: {
      USHORT fs = CHARMSG_FS(mp1), vk = CHARMSG_VKEY(mp2), ch = CHARMSG_CHR(mp2);
      bool space = ((fs & KC_VIRTUALKEY) && vk == VK_SPACE) || ((fs & KC_CHAR) && ch == ' ' && !(fs & KC_VIRTUALKEY));
      if (space && st && !(fs & (KC_CTRL | KC_ALT))) {
        // Repeated key-downs of a held Space only set the same flags again; the click waits for
        // the release, so holding the key gives one click.
        if (!(fs & KC_KEYUP)) {
          st->spaceDown = true;
          st->hilite = true;
          invalidate(hwnd);
        } else if (st->spaceDown) {
          st->spaceDown = false;
          st->hilite = false;
          invalidate(hwnd);
          click(hwnd, false, false);
        }
        return MRFROMLONG(1);
      }
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case BM_CLICK: click(hwnd, false, false); return MRFROMLONG(1);
    case BM_QUERYCHECK: return MRFROMLONG(st ? st->check : 0);
    case BM_SETCHECK: {
      if (!st) return nullptr;
      USHORT prev = st->check;
      setCheck(hwnd, *st, static_cast<USHORT>(std::min<ULONG>(SHORT1FROMMP(mp1), 2)));
      return MRFROMLONG(prev);
    }
    // The index counts radio buttons only: in a group of a check box and two radio buttons with
    // the second one checked, the answer is 1. No checked one gives -1.
    case BM_QUERYCHECKINDEX: {
      LONG i = 0;
      for (HWND h : groupOf(hwnd)) {
        if (!isClass(h, WC_BUTTON) || !isRadioKind(kind(h))) continue;
        if (VwSendMsg(h, BM_QUERYCHECK, nullptr, nullptr)) return MRFROMLONG(i);
        ++i;
      }
      return MRFROMLONG(-1);
    }
    case BM_QUERYHILITE: return MRFROMLONG(st && st->hilite ? 1 : 0);
    // Changes only the pressed look and answers the previous one; no click follows.
    case BM_SETHILITE: {
      if (!st) return nullptr;
      bool prev = st->hilite;
      st->hilite = mp1 != nullptr;
      if (prev != st->hilite) invalidate(hwnd);
      return MRFROMLONG(prev ? 1 : 0);
    }
    case BM_SETDEFAULT:
      if (st && st->isDefault != (mp1 != nullptr)) {
        st->isDefault = mp1 != nullptr;
        invalidate(hwnd);
      }
      return MRFROMLONG(1);
    case BM_QUERYDEFAULT: return MRFROMLONG(st && st->isDefault ? 1 : 0);
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace tvx::ctl
