// Combo boxes: an entry field over a list box. The simple kind shows the list always; the
// drop-down kinds show it on demand (the button, F4 or Alt+Down), growing the combo box
// downwards over its siblings and shrinking it back afterwards. Choosing an item puts its
// text into the entry field.
#include <algorithm>

#include "ctl.hpp"

namespace tvx::ctl {

namespace {

// Joins an entry field and a list box, both child windows, into one control and keeps the entry
// text in step with the list selection. The children report through WM_CONTROL: a selection goes
// through takeSelection into the entry and on to the owner as a CBN_ code. Arrow keys use the same
// path, since step only selects in the list. showList alone changes the shown flag and resizes the
// window for it, while layoutCombo places the children. The filling and stepping flags tell the
// WM_CONTROL handler which reports the combo box caused itself.
struct ComboState {
  HWND entry = 0, list = 0;
  // Taken from the height in the creation record.
  LONG fullHeight = 0;  // with the list shown
  // Font height plus 8, for example 13 + 8 = 21; also the height of a closed drop-down.
  LONG entryHeight = 0;
  bool shown = false;
  bool filling = false;   // the combo box writes the entry itself
  bool stepping = false;  // the keyboard moves the selection
};

ULONG kindOf(HWND h) { return styleOf(h) & (CBS_SIMPLE | CBS_DROPDOWN | CBS_DROPDOWNLIST); }
// Without any kind bit the combo box counts as simple, and CBS_SIMPLE wins over the other bits.
bool simple(HWND h) { return (kindOf(h) & CBS_SIMPLE) || kindOf(h) == 0; }
// Zero for the simple kind, which gives the entry the full width and leaves no button to paint.
LONG buttonWidth(HWND h) { return simple(h) ? 0 : VwQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL); }

// The origin is at the bottom left, so the entry hangs from the top edge. With a height of 120 and
// an entry of 21, the entry starts at y = 99 and the list fills 0 to 99.
void layoutCombo(HWND hwnd, ComboState &c) {
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  LONG eh = std::min<LONG>(c.entryHeight, r.yTop);
  if (c.entry) VwSetWindowPos(c.entry, 0, 0, r.yTop - eh, r.xRight - buttonWidth(hwnd), eh, SWP_MOVE | SWP_SIZE);
  if (c.list) {
    bool show = simple(hwnd) || c.shown;
    LONG lh = std::max<LONG>(r.yTop - eh, 0);
    // A list left without height is hidden even in the simple kind.
    VwSetWindowPos(c.list, 0, 0, 0, r.xRight, lh, SWP_MOVE | SWP_SIZE | (show && lh > 0 ? SWP_SHOW : SWP_HIDE));
  }
}

void showList(HWND hwnd, ComboState &c, bool show) {
  if (simple(hwnd) || c.shown == show) return;
  // Set before the resize, because a WM_SIZE handled during it runs layoutCombo, which reads this
  // flag.
  c.shown = show;
  SWP swp{};
  VwQueryWindowPos(hwnd, &swp);
  // The top edge stays put while the height changes: y = 200 and height 21 give top 221, and
  // opening to 120 moves y to 101.
  LONG top = swp.y + swp.cy;
  LONG h = show ? c.fullHeight : c.entryHeight;
  // Only opening raises the window, so that the list covers the siblings; closing leaves the order
  // alone.
  VwSetWindowPos(hwnd, show ? HWND_TOP : 0, swp.x, top - h, swp.cx, h, SWP_MOVE | SWP_SIZE | (show ? SWP_ZORDER : 0));
  layoutCombo(hwnd, c);
  invalidate(hwnd);
  if (show) notify(hwnd, CBN_SHOWLIST);
}

void takeSelection(HWND hwnd, ComboState &c) {
  LONG i = LONGFROMMR(VwSendMsg(c.list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr));
  // With nothing selected the entry keeps its text and no notification goes out.
  if (i < 0) return;
  LONG n = LONGFROMMR(VwSendMsg(c.list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(i), nullptr));
  // One byte more than the text for the closing zero, cut off again below: 5 characters use a
  // buffer of 6.
  std::string t(static_cast<size_t>(std::max<LONG>(n, 0)) + 1, '\0');
  VwSendMsg(c.list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, n + 1), MPFROMP(t.data()));
  t.resize(static_cast<size_t>(std::max<LONG>(n, 0)));
  // An EN_CHANGE that arrives during this call is not passed on as CBN_EFCHANGE, which is meant
  // for changes from elsewhere.
  c.filling = true;
  VwSetWindowText(c.entry, t.c_str());
  c.filling = false;
  VwSendMsg(c.entry, EM_SETSEL, MPFROM2SHORT(0, t.size()), nullptr);
  notify(hwnd, CBN_LBSELECT);
}

void paintCombo(HWND hwnd, ComboState &c) {
  HPS ps = VwBeginPaint(hwnd, 0, nullptr);
  if (!ps) return;
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  LONG bw = buttonWidth(hwnd);
  // Only the button is drawn here; the entry and the list are windows of their own.
  if (bw > 0) {
    LONG eh = std::min<LONG>(c.entryHeight, r.yTop);
    LONG x0 = r.xRight - bw, y0 = r.yTop - eh;
    fill(ps, x0, y0, r.xRight, r.yTop, SYSCLR_BUTTONMIDDLE);
    bevel(ps, x0, y0, r.xRight, r.yTop, !c.shown);
    bool enabled = !(styleOf(hwnd) & WS_DISABLED);
    arrow(ps, x0 + bw / 2, y0 + eh / 2, 8, 1, enabled ? SYSCLR_WINDOWTEXT : SYSCLR_MENUDISABLEDTEXT);
  }
  VwEndPaint(ps);
}

// True for hwnd itself or a descendant; the climb looks at ten windows at most, f included.
bool within(HWND hwnd, HWND f) {
  for (int g = 0; f && g < 10; ++g) {
    if (f == hwnd) return true;
    f = VwQueryWindow(f, QW_PARENT);
  }
  return false;
}

void step(HWND hwnd, ComboState &c, int dir) {
  LONG n = LONGFROMMR(VwSendMsg(c.list, LM_QUERYITEMCOUNT, nullptr, nullptr));
  if (n <= 0) return;
  LONG i = LONGFROMMR(VwSendMsg(c.list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr));
  // Stops at the ends instead of wrapping. With 3 items and no selection, down picks 0 and up
  // picks 2; down from 2 stays at 2.
  i = i < 0 ? (dir > 0 ? 0 : n - 1) : std::clamp<LONG>(i + dir, 0, n - 1);
  // Keeps the list open when the selection is reported, so the arrow keys can go on moving through
  // it.
  c.stepping = true;
  VwSendMsg(c.list, LM_SELECTITEM, MPFROMSHORT(i), MPFROMLONG(TRUE));
  // c may refer to a deleted state after the message, so it is written only if the window still
  // has one.
  if (stateOf<ComboState>(hwnd)) c.stepping = false;
}

}  // namespace

MRESULT EXPENTRY comboProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto *c = stateOf<ComboState>(hwnd);
  switch (msg) {
    case WM_CREATE: {
      c = newState<ComboState>(hwnd);
      auto *cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2));
      c->fullHeight = cs ? cs->cy : 0;
      c->entryHeight = fontBox(measurePs()).height + 8;
      ULONG style = cs ? cs->flStyle : 0;
      // CBS_DROPDOWNLIST makes the entry read-only, leaving the text to be chosen from the list.
      ULONG es = WS_VISIBLE | ES_MARGIN | ES_AUTOSCROLL | ((style & CBS_DROPDOWNLIST) ? ES_READONLY : 0);
      c->entry = VwCreateWindow(hwnd, WC_ENTRYFIELD, cs && cs->pszText ? cs->pszText : "", es, 0, 0, 0, 0, hwnd,
                                HWND_TOP, CBID_EDIT, nullptr, nullptr);
      // Creating a child can run other code, so the state is fetched again before the handle of
      // the next child is stored.
      if (!(c = stateOf<ComboState>(hwnd))) return nullptr;
      c->list = VwCreateWindow(hwnd, WC_LISTBOX, nullptr, 0, 0, 0, 0, 0, hwnd, HWND_TOP, CBID_LIST, nullptr, nullptr);
      if (!(c = stateOf<ComboState>(hwnd))) return nullptr;
      // A drop-down starts closed with its top edge kept: y = 100 and height 120 with an entry of
      // 21 become y = 199 and height 21.
      if (cs && !(style & CBS_SIMPLE) && (style & (CBS_DROPDOWN | CBS_DROPDOWNLIST)) && cs->cy > c->entryHeight)
        VwSetWindowPos(hwnd, 0, cs->x, cs->y + cs->cy - c->entryHeight, cs->cx, c->entryHeight, SWP_MOVE | SWP_SIZE);
      return nullptr;
    }
    case WM_DESTROY: dropState(hwnd, c); return nullptr;
    case WM_SIZE:
      if (c) layoutCombo(hwnd, *c);
      return nullptr;
    case WM_PAINT:
      if (c) paintCombo(hwnd, *c);
      return nullptr;
    case WM_ENABLE:
      if (c) {
        VwEnableWindow(c->entry, mp1 ? TRUE : FALSE);
        VwEnableWindow(c->list, mp1 ? TRUE : FALSE);
      }
      invalidate(hwnd);
      return nullptr;
    case WM_SETFOCUS:
      // The entry takes the keyboard, but only if the focus is still here and has not moved on
      // meanwhile.
      if (mp2 && c && c->entry && hasFocus(hwnd)) VwSetFocus(HWND_DESKTOP, c->entry);
      return nullptr;
    case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_COMBOBOX);
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS:
      // The text of the combo box is that of its entry, so setting and querying go there.
      if (c && c->entry) return VwSendMsg(c->entry, msg, mp1, mp2);
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case CBM_SHOWLIST:
      if (c) showList(hwnd, *c, mp1 != nullptr);
      return MRFROMLONG(1);
    case CBM_ISLISTSHOWING: return MRFROMLONG(c && (c->shown || simple(hwnd)) ? 1 : 0);
    case CBM_HILITE: return MRFROMLONG(1);
    case WM_CONTROL: {
      if (!c) return nullptr;
      HWND from = static_cast<HWND>(LONGFROMMP(mp2));
      USHORT code = SHORT2FROMMP(mp1);
      if (from == c->entry) {
        if (code == EN_CHANGE && !c->filling) notify(hwnd, CBN_EFCHANGE);
        // Focus moving to the list or another part of the combo box leaves the list open; focus
        // going elsewhere closes it.
        if (code == EN_KILLFOCUS && !within(hwnd, VwQueryFocus(HWND_DESKTOP))) showList(hwnd, *c, false);
      } else if (from == c->list) {
        if (code == LN_SELECT) {
          takeSelection(hwnd, *c);
          // A choice made in the dropped-down list with the mouse closes it.
          if ((c = stateOf<ComboState>(hwnd)) && !c->stepping && VwQueryFocus(HWND_DESKTOP) != c->list)
            showList(hwnd, *c, false);
        }
        // The text is taken over and the list closed before the owner hears CBN_ENTER.
        if (code == LN_ENTER) {
          takeSelection(hwnd, *c);
          showList(hwnd, *c, false);
          notify(hwnd, CBN_ENTER);
        }
        if (code == LN_SETFOCUS) VwSetFocus(HWND_DESKTOP, c->entry);  // the entry keeps the keyboard
      }
      return nullptr;
    }
    case WM_CHAR: {
      USHORT fs = CHARMSG_FS(mp1), vk = CHARMSG_VKEY(mp2);
      if (!c || !(fs & KC_VIRTUALKEY)) return VwDefWindowProc(hwnd, msg, mp1, mp2);
      bool down = !(fs & KC_KEYUP);
      if ((vk == VK_F4 && !(fs & (KC_ALT | KC_CTRL))) || (vk == VK_DOWN && (fs & KC_ALT))) {
        // Acts on the key-down only; the release is used up too, so it does not reach the default
        // processing.
        if (down) showList(hwnd, *c, !c->shown);
        return MRFROMLONG(1);
      }
      if ((vk == VK_UP || vk == VK_DOWN) && !(fs & (KC_ALT | KC_CTRL))) {
        if (down) step(hwnd, *c, vk == VK_DOWN ? 1 : -1);
        return MRFROMLONG(1);
      }
      // With the list closed these keys go to the default processing. Closing by Esc does not
      // restore an earlier text.
      if ((vk == VK_ENTER || vk == VK_NEWLINE || vk == VK_ESC) && c->shown) {
        if (down) showList(hwnd, *c, false);
        return MRFROMLONG(1);
      }
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_BUTTON1DOWN: {
      VwDefWindowProc(hwnd, msg, mp1, mp2);
      if (!c || !VwIsWindowEnabled(hwnd)) return MRFROMLONG(1);
      // The focus must be inside first, because the list closes by itself when the entry loses it.
      if (!within(hwnd, VwQueryFocus(HWND_DESKTOP))) VwSetFocus(HWND_DESKTOP, c->entry);
      if ((c = stateOf<ComboState>(hwnd)) && !simple(hwnd)) showList(hwnd, *c, !c->shown);
      return MRFROMLONG(1);
    }
    default:
      // List messages sent to the combo box are answered by the list, and the entry-field range
      // below by the entry. Both tests rely on the message numbers lying in one run.
      if (c && msg >= LM_INSERTITEM && msg <= LM_SETITEMHEIGHT) return VwSendMsg(c->list, msg, mp1, mp2);
      if (c && msg >= EM_QUERYCHANGED && msg <= EM_QUERYTEXTLIMIT) return VwSendMsg(c->entry, msg, mp1, mp2);
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace tvx::ctl
