// List boxes: items with texts and handles, inserted at an index, at the end or sorted;
// single or multiple selection; a vertical scroll bar when the items do not fit; keys
// and mouse; LM_* messages and LN_* notifications (select, enter on Enter or a double
// click, focus, scroll).
#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "ctl.hpp"

namespace tvx::ctl {

namespace {

// The id of the scroll bar that createList() makes as a child of the list; syncScroll() and
// paintList() find it again by this id instead of keeping its handle.
constexpr ULONG kScrollId = 0x7FFE;

struct LbItem {
  std::string text;
  ULONG handle = 0;
  bool selected = false;
};

// The state behind one list window, held from WM_CREATE to WM_DESTROY. cursor is an index into
// items, or -1 before there is one; insert() and deleteItem() shift it so that it stays on its
// item. top is the index of the first row shown and may be set out of range for a moment, because
// syncScroll() clamps it.
struct ListState {
  std::vector<LbItem> items;
  LONG top = 0;
  LONG cursor = -1;
  LONG itemHeight = 0;  // 0: from the font
  bool multi = false;
  // Set while syncScroll() sets up the scroll bar, so that scrollList() ignores any scroll message
  // that comes back from it.
  bool inScroll = false;
};

// Always above zero, which visibleRows() and indexAt() rely on when they divide by it.
LONG itemH(const ListState &l) {
  if (l.itemHeight > 0) return l.itemHeight;
  return fontBox(measurePs()).height + 2;
}

// The area inside the two one-pel borders that paintList() draws. Painting, hit testing and the
// row count all use it and must agree.
RECTL inner(HWND hwnd) {
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  return RECTL{r.xLeft + 2, r.yBottom + 2, r.xRight - 2, r.yTop - 2};
}

// Counts whole rows only: 100 pels of height with 18-pel items gives 5. At least 1 is returned, so
// paging and ensureVisible() still work in a list too low for one row.
LONG visibleRows(HWND hwnd, const ListState &l) {
  RECTL in = inner(hwnd);
  return std::max<LONG>((in.yTop - in.yBottom) / itemH(l), 1);
}

LONG count(const ListState &l) { return static_cast<LONG>(l.items.size()); }

// Clamps top and then shows, updates or hides the scroll bar. Anything that changes the number of
// items, their height, the window size or top has to end up here. With 12 items and 5 rows, maxTop
// is 7, so the last page is always full.
void syncScroll(HWND hwnd, ListState &l) {
  LONG rows = visibleRows(hwnd, l), n = count(l);
  HWND sb = VwWindowFromID(hwnd, kScrollId);
  bool need = n > rows;
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  LONG maxTop = std::max<LONG>(n - rows, 0);
  l.top = std::clamp<LONG>(l.top, 0, maxTop);
  // The clamp above comes first on purpose: top must be in range even if there is no scroll bar.
  if (!sb) return;
  LONG w = VwQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
  if (need) {
    VwSetWindowPos(sb, 0, r.xRight - w - 1, r.yBottom + 1, w, r.yTop - r.yBottom - 2, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    l.inScroll = true;
    VwSendMsg(sb, SBM_SETSCROLLBAR, MPFROMSHORT(l.top), MPFROM2SHORT(0, maxTop));
    VwSendMsg(sb, SBM_SETTHUMBSIZE, MPFROM2SHORT(rows, n), nullptr);
    l.inScroll = false;
  } else if (styleOf(sb) & WS_VISIBLE) {
    VwShowWindow(sb, FALSE);
  }
}

// Scrolls by the least amount that shows item i: with top 2 and 5 rows, item 9 makes top 5, so
// rows 5 to 9 show and the item is the last of them.
void ensureVisible(HWND hwnd, ListState &l, LONG i) {
  LONG rows = visibleRows(hwnd, l);
  if (i < 0) return;
  if (i < l.top) l.top = i;
  if (i >= l.top + rows) l.top = i - rows + 1;
  syncScroll(hwnd, l);
}

void refresh(HWND hwnd, ListState &l) {
  syncScroll(hwnd, l);
  invalidate(hwnd);
}

// Orders without regard to case and breaks ties by byte value, so "abc" and "ABC" are neighbours
// but still have a fixed order, "ABC" first.
int compare(const std::string &a, const std::string &b) {
  int c = strcasecmp(a.c_str(), b.c_str());
  return c ? c : a.compare(b);
}

// Clears every selection before setting one, which keeps a single-selection list at one selected
// item at most. An index out of range leaves nothing selected and the cursor where it was. The
// notification comes last, so an owner that queries the list from it finds the new selection.
void selectOnly(HWND hwnd, ListState &l, LONG i, bool tell) {
  for (auto &it : l.items) it.selected = false;
  if (i >= 0 && i < count(l)) {
    l.items[static_cast<size_t>(i)].selected = true;
    l.cursor = i;
    ensureVisible(hwnd, l, i);
  }
  invalidate(hwnd);
  if (tell) notify(hwnd, LN_SELECT);
}

// Window y grows upwards, so rows are counted down from the top edge. With the inner top at 102
// and 20-pel items, y 101 to 82 is the first row and y 81 the second. Space below the last item
// gives -1.
LONG indexAt(HWND hwnd, const ListState &l, LONG y) {
  RECTL in = inner(hwnd);
  if (y >= in.yTop || y < in.yBottom) return -1;
  LONG i = l.top + (in.yTop - 1 - y) / itemH(l);
  return i < count(l) ? i : -1;
}

void paintList(HWND hwnd, ListState &l) {
  HPS ps = VwBeginPaint(hwnd, 0, nullptr);
  if (!ps) return;
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  bool enabled = !(styleOf(hwnd) & WS_DISABLED);
  bool focus = hasFocus(hwnd);
  fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_ENTRYFIELD);
  bevel(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, false);
  frameRect(ps, r.xLeft + 1, r.yBottom + 1, r.xRight - 1, r.yTop - 1, SYSCLR_WINDOWFRAME);
  RECTL in = inner(hwnd);
  HWND sb = VwWindowFromID(hwnd, kScrollId);
  // The bar overlaps the right border by one pel, so taking off its width less 1 makes the rows
  // end exactly at its left edge.
  if (sb && (styleOf(sb) & WS_VISIBLE)) in.xRight -= VwQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL) - 1;
  LONG h = itemH(l);
  FontBox fb = fontBox(ps);
  // The focus mark: on the cursor, or on the first item before there is a cursor (where the
  // first arrow key puts it), in the colour of the item's text so that it shows on a selection.
  LONG mark = l.cursor >= 0 ? l.cursor : 0;
  // The last row may be cut off at the bottom: the loop goes on until a row starts below the inner
  // area, and the fills and the text clip are limited to yBottom.
  for (LONG i = l.top, row = 0; i < count(l); ++i, ++row) {
    LONG yt = in.yTop - row * h, yb = yt - h;
    if (yt <= in.yBottom) break;
    const LbItem &it = l.items[static_cast<size_t>(i)];
    LONG color = enabled ? SYSCLR_WINDOWTEXT : SYSCLR_MENUDISABLEDTEXT;
    if (it.selected) {
      fill(ps, in.xLeft, std::max(yb, in.yBottom), in.xRight, yt, SYSCLR_HILITEBACKGROUND);
      color = SYSCLR_HILITEFOREGROUND;
    }
    RECTL clip{in.xLeft, std::max(yb, in.yBottom), in.xRight, yt};
    if (!it.text.empty()) {
      // The baseline that centres the font box in the row: with h 15, a font height of 13 and a
      // descent of 3, it lies 1 + 3 = 4 pels above the row's bottom.
      POINTL p{in.xLeft + 2, yb + (h - fb.height) / 2 + fb.descent};
      VgSetColor(ps, color);
      VgSetBackMix(ps, BM_LEAVEALONE);
      VgCharStringPosAt(ps, &p, &clip, CHS_CLIP, static_cast<LONG>(it.text.size()), it.text.data(), nullptr);
    }
    if (focus && i == mark) {
      VgSetLineType(ps, LINETYPE_ALTERNATE);
      VgSetColor(ps, it.selected ? SYSCLR_HILITEFOREGROUND : SYSCLR_WINDOWTEXT);
      // The right and top edges of the row are exclusive, so the box stops one pel inside them.
      POINTL a{in.xLeft, std::max(yb, in.yBottom)}, b{in.xRight - 1, yt - 1};
      VgMove(ps, &a);
      VgBox(ps, DRO_OUTLINE, &b, 0, 0);
      VgSetLineType(ps, LINETYPE_DEFAULT);
    }
  }
  VwEndPaint(ps);
}

// Returns the index the item got, or LIT_ERROR for a position beyond the end. The sorted inserts
// take the first place where the order would break, so they expect a list already sorted the same
// way. An equal text goes after the ones present: "b" into a, b, c lands at 2.
LONG insert(HWND hwnd, ListState &l, LONG index, const std::string &text) {
  LONG n = count(l);
  LONG at;
  if (index == LIT_END) {
    at = n;
  } else if (index == LIT_SORTASCENDING || index == LIT_SORTDESCENDING) {
    at = 0;
    while (at < n) {
      int c = compare(text, l.items[static_cast<size_t>(at)].text);
      if (index == LIT_SORTASCENDING ? c < 0 : c > 0) break;
      ++at;
    }
  } else if (index >= 0 && index <= n) {
    at = index;
  } else {
    return LIT_ERROR;
  }
  l.items.insert(l.items.begin() + at, LbItem{text, 0, false});
  // Keeps the cursor on the item it was on; a cursor of -1 is never shifted, as at is at least 0.
  if (l.cursor >= at) ++l.cursor;
  refresh(hwnd, l);
  return at;
}

// LSS_SUBSTRING is tested before LSS_PREFIX and wins when both are set; with neither, the whole
// text has to match.
bool matches(const std::string &item, const std::string &s, USHORT flags) {
  bool cs = (flags & LSS_CASESENSITIVE) != 0;
  auto eq = [&](char a, char b) {
    // toupper() is undefined for negative values, so characters above 127 must pass through
    // unsigned char.
    return cs ? a == b : std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  if (flags & LSS_SUBSTRING) return std::search(item.begin(), item.end(), s.begin(), s.end(), eq) != item.end();
  // The size test has to come first, as std::equal reads as many characters from the item as s
  // has.
  if (flags & LSS_PREFIX) return item.size() >= s.size() && std::equal(s.begin(), s.end(), item.begin(), eq);
  return item.size() == s.size() && std::equal(s.begin(), s.end(), item.begin(), eq);
}

// Clamps the target, so callers may pass cursor - 1 or a whole page too far. In a
// multiple-selection list only the cursor moves and no LN_SELECT is sent; in a single one the
// selection follows it.
void moveCursor(HWND hwnd, ListState &l, LONG to) {
  if (count(l) == 0) return;
  to = std::clamp<LONG>(to, 0, count(l) - 1);
  if (l.multi) {
    l.cursor = to;
    ensureVisible(hwnd, l, to);
    invalidate(hwnd);
    return;
  }
  selectOnly(hwnd, l, to, true);
}

// The index in an LM_* message's first word.
LONG itemIndex(MPARAM mp1) { return static_cast<SHORT>(SHORT1FROMMP(mp1)); }

// Also false for a null state, so handlers that start with this test need no separate check of l.
bool validIndex(const ListState *l, LONG i) { return l && i >= 0 && i < count(*l); }

// An item's text from a message: at most 65535 characters, none for a null pointer.
std::string itemText(MPARAM mp) {
  const char *t = static_cast<const char *>(PVOIDFROMMP(mp));
  return t ? std::string(t, strnlen(t, 65535)) : "";
}

MRESULT createList(HWND hwnd, MPARAM mp2) {
  auto *l = newState<ListState>(hwnd);
  auto *cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2));
  // Both styles lead to the same behaviour here: each item is toggled on its own.
  l->multi = cs && (cs->flStyle & (LS_MULTIPLESEL | LS_EXTENDEDSEL));
  // Created without a size and not visible; syncScroll() places and shows it once the items no
  // longer fit. The list is its owner as well as its parent.
  VwCreateWindow(hwnd, WC_SCROLLBAR, nullptr, SBS_VERT, 0, 0, 0, 0, hwnd, HWND_TOP, kScrollId, nullptr, nullptr);
  return nullptr;
}

// The list's own scroll bar moves the top item.
MRESULT scrollList(HWND hwnd, ListState *l, MPARAM mp2) {
  // The second test drops messages caused by syncScroll() itself, which would otherwise run back
  // into refresh().
  if (!l || l->inScroll) return nullptr;
  LONG rows = visibleRows(hwnd, *l), old = l->top;
  switch (SHORT2FROMMP(mp2)) {
    case SB_LINEUP: l->top -= 1; break;
    case SB_LINEDOWN: l->top += 1; break;
    // A page is one row less than what is visible, so one row of the old page stays in sight.
    case SB_PAGEUP: l->top -= std::max<LONG>(rows - 1, 1); break;
    case SB_PAGEDOWN: l->top += std::max<LONG>(rows - 1, 1); break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION: l->top = static_cast<SHORT>(SHORT1FROMMP(mp2)); break;
    default: return nullptr;
  }
  refresh(hwnd, *l);
  // Compared after refresh() has clamped top: a line down at the end goes from 7 to 8 and back to
  // 7, and no LN_SCROLL is sent.
  if (l->top != old) notify(hwnd, LN_SCROLL);
  return nullptr;
}

// Answers with the number of items left, which for an invalid index is the unchanged count.
MRESULT deleteItem(HWND hwnd, ListState *l, MPARAM mp1) {
  if (!l) return nullptr;
  LONG i = itemIndex(mp1);
  if (validIndex(l, i)) {
    l->items.erase(l->items.begin() + i);
    if (l->cursor > i)
      --l->cursor;
    else if (l->cursor == i)
      l->cursor = std::min<LONG>(i, count(*l) - 1);
    refresh(hwnd, *l);
  }
  return MRFROMLONG(count(*l));
}

MRESULT deleteAll(HWND hwnd, ListState *l) {
  if (!l) return nullptr;
  l->items.clear();
  l->top = 0;
  l->cursor = -1;
  refresh(hwnd, *l);
  return MRFROMLONG(1);
}

// LM_SELECTITEM: LIT_NONE with "deselect" clears every selection; a multiple-selection
// list selects or deselects one item beside the others, a single one selects it alone.
MRESULT selectItem(HWND hwnd, ListState *l, MPARAM mp1, MPARAM mp2) {
  if (!l) return nullptr;
  LONG i = itemIndex(mp1);
  bool sel = mp2 != nullptr;
  if (i == LIT_NONE) {
    // LIT_NONE only makes sense for clearing; asking to select it fails.
    if (sel) return nullptr;
    for (auto &it : l->items) it.selected = false;
    invalidate(hwnd);
    return MRFROMLONG(1);
  }
  if (!validIndex(l, i)) return nullptr;
  if (l->multi) {
    l->items[static_cast<size_t>(i)].selected = sel;
    l->cursor = i;
    ensureVisible(hwnd, *l, i);
    invalidate(hwnd);
    notify(hwnd, LN_SELECT);
  } else if (sel) {
    selectOnly(hwnd, *l, i, true);
  } else {
    // Deselecting in a single-selection list leaves the cursor in place and sends no LN_SELECT.
    l->items[static_cast<size_t>(i)].selected = false;
    invalidate(hwnd);
  }
  return MRFROMLONG(1);
}

// To walk a multiple selection, pass each result back in as the next start. With items 1 and 4
// selected, a negative start gives 1, then 1 gives 4, and 4 gives LIT_NONE.
MRESULT querySelection(ListState *l, MPARAM mp1) {
  if (!l) return MRFROMLONG(LIT_NONE);
  LONG after = itemIndex(mp1);
  if (after == LIT_CURSOR) return MRFROMLONG(l->cursor);
  for (LONG i = after < 0 ? 0 : after + 1; i < count(*l); ++i)
    if (l->items[static_cast<size_t>(i)].selected) return MRFROMLONG(i);
  return MRFROMLONG(LIT_NONE);
}

MRESULT queryItemText(ListState *l, ULONG msg, MPARAM mp1, MPARAM mp2) {
  LONG i = itemIndex(mp1);
  // The two messages fail differently: LIT_ERROR for the length, where 0 is a valid answer for an
  // empty text, and 0 for the copy.
  if (!validIndex(l, i)) return MRFROMLONG(msg == LM_QUERYITEMTEXTLENGTH ? LIT_ERROR : 0);
  const std::string &t = l->items[static_cast<size_t>(i)].text;
  if (msg == LM_QUERYITEMTEXTLENGTH) return MRFROMLONG(static_cast<LONG>(t.size()));
  return copyTextOut(t, mp1, mp2);
}

MRESULT setItemText(HWND hwnd, ListState *l, MPARAM mp1, MPARAM mp2) {
  LONG i = itemIndex(mp1);
  if (!validIndex(l, i)) return nullptr;
  l->items[static_cast<size_t>(i)].text = itemText(mp2);
  // The number and height of the rows stay the same, so a repaint is enough. A sorted list is not
  // sorted again.
  invalidate(hwnd);
  return MRFROMLONG(1);
}

MRESULT itemHandle(ListState *l, ULONG msg, MPARAM mp1, MPARAM mp2) {
  LONG i = itemIndex(mp1);
  if (!validIndex(l, i)) return nullptr;
  if (msg == LM_SETITEMHANDLE) {
    l->items[static_cast<size_t>(i)].handle = static_cast<ULONG>(LONGFROMMP(mp2));
    return MRFROMLONG(1);
  }
  return MRFROMLONG(static_cast<LONG>(l->items[static_cast<size_t>(i)].handle));
}

MRESULT setTopIndex(HWND hwnd, ListState *l, MPARAM mp1) {
  if (!l) return nullptr;
  // Any value may be stored, since refresh() clamps it before painting: 10 becomes 7 in a list of
  // 12 items with 5 rows.
  l->top = itemIndex(mp1);
  refresh(hwnd, *l);
  return MRFROMLONG(1);
}

MRESULT setItemHeight(HWND hwnd, ListState *l, MPARAM mp1) {
  if (!l) return nullptr;
  // At least 1, because 0 would mean "from the font" in itemH().
  l->itemHeight = std::max<LONG>(LONGFROMMP(mp1), 1);
  refresh(hwnd, *l);
  return MRFROMLONG(1);
}

// LM_SEARCHSTRING: the first matching item after the one given, wrapping round.
MRESULT searchString(ListState *l, MPARAM mp1, MPARAM mp2) {
  const char *t = static_cast<const char *>(PVOIDFROMMP(mp2));
  if (!l || !t || count(*l) == 0) return MRFROMLONG(LIT_NONE);
  USHORT flags = SHORT1FROMMP(mp1);
  LONG start = static_cast<SHORT>(SHORT2FROMMP(mp1));
  LONG n = count(*l);
  // The start item itself is tried last: start 2 of 5 items checks 3, 4, 0, 1, 2. The remainder
  // also brings a start beyond the end back into range.
  LONG i = start < 0 ? 0 : (start + 1) % n;
  for (LONG k = 0; k < n; ++k, i = (i + 1) % n)
    if (matches(l->items[static_cast<size_t>(i)].text, t, flags)) return MRFROMLONG(i);
  return MRFROMLONG(LIT_NONE);
}

// Button 1 takes the focus and selects the item (toggles it in a multiple-selection
// list); a double click enters it.
MRESULT pressList(HWND hwnd, ListState *l, ULONG msg, MPARAM mp1, MPARAM mp2) {
  VwDefWindowProc(hwnd, WM_BUTTON1DOWN, mp1, mp2);
  if (!l || !VwIsWindowEnabled(hwnd)) return MRFROMLONG(1);
  if (!hasFocus(hwnd)) VwSetFocus(HWND_DESKTOP, hwnd);
  // Setting the focus runs other window procedures, which may destroy this list, so the state is
  // fetched again before use.
  if (!(l = stateOf<ListState>(hwnd))) return MRFROMLONG(1);
  LONG i = indexAt(hwnd, *l, MOUSEMSG_Y(mp1));
  if (i < 0) return MRFROMLONG(1);
  if (l->multi) {
    // The double click does not toggle, or it would undo what its first press did.
    if (msg == WM_BUTTON1DOWN) l->items[static_cast<size_t>(i)].selected = !l->items[static_cast<size_t>(i)].selected;
    l->cursor = i;
    invalidate(hwnd);
    if (msg == WM_BUTTON1DOWN) notify(hwnd, LN_SELECT);
  } else if (!l->items[static_cast<size_t>(i)].selected || l->cursor != i) {
    selectOnly(hwnd, *l, i, true);
  }
  // Sent after any LN_SELECT, so the owner already knows the item that is being entered.
  if (msg == WM_BUTTON1DBLCLK) notify(hwnd, LN_ENTER);
  return MRFROMLONG(1);
}

// Cursor keys, Space (toggles in a multiple-selection list) and Enter; true when used.
bool listVirtualKey(HWND hwnd, ListState &l, USHORT vk) {
  LONG rows = visibleRows(hwnd, l), cur = l.cursor;
  switch (vk) {
    case VK_UP: moveCursor(hwnd, l, cur < 0 ? 0 : cur - 1); return true;
    case VK_DOWN: moveCursor(hwnd, l, cur + 1); return true;
    case VK_PAGEUP: moveCursor(hwnd, l, cur - (rows - 1)); return true;
    case VK_PAGEDOWN: moveCursor(hwnd, l, cur + (rows - 1)); return true;
    case VK_HOME: moveCursor(hwnd, l, 0); return true;
    case VK_END: moveCursor(hwnd, l, count(l) - 1); return true;
    case VK_SPACE:
      // Returning false hands Space on to the default procedure, as listKey() does not take it for
      // a letter either.
      if (!l.multi || cur < 0) return false;
      l.items[static_cast<size_t>(cur)].selected = !l.items[static_cast<size_t>(cur)].selected;
      invalidate(hwnd);
      notify(hwnd, LN_SELECT);
      return true;
    case VK_ENTER:
    case VK_NEWLINE: notify(hwnd, LN_ENTER); return true;
    default: return false;
  }
}

// A letter moves the cursor to the next item that starts with it.
void jumpToLetter(HWND hwnd, ListState &l, USHORT ch) {
  LONG n = count(l), cur = l.cursor;
  char want = static_cast<char>(std::toupper(ch));
  for (LONG k = 1; k <= n; ++k) {
    // Starts just after the cursor and comes back to it last, so repeated presses walk through all
    // items with that letter. With the cursor at 2 of 5 the order is 3, 4, 0, 1, 2; without a
    // cursor it starts at 0.
    LONG i = ((cur < 0 ? -1 : cur) + k) % n;
    const std::string &t = l.items[static_cast<size_t>(i)].text;
    if (!t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == static_cast<unsigned char>(want)) {
      moveCursor(hwnd, l, i);
      return;
    }
  }
}

MRESULT listKey(HWND hwnd, ListState *l, MPARAM mp1, MPARAM mp2) {
  USHORT fs = CHARMSG_FS(mp1), vk = CHARMSG_VKEY(mp2), ch = CHARMSG_CHR(mp2);
  if (!l || !keyDown(mp1)) {
    if (l && (fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT))) return MRFROMLONG(1);  // a typed character's release
    return VwDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
  }
  // Virtual keys come first; one that the list does not use falls through to the character test
  // and then to the default procedure.
  if ((fs & KC_VIRTUALKEY) && !(fs & (KC_CTRL | KC_ALT)) && listVirtualKey(hwnd, *l, vk)) return MRFROMLONG(1);
  // The limit of 0x100 keeps ch within what toupper() accepts in jumpToLetter().
  if ((fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT)) && ch > ' ' && ch < 0x100 && count(*l) > 0) {
    jumpToLetter(hwnd, *l, ch);
    return MRFROMLONG(1);
  }
  return VwDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
}

}  // namespace

// Fetches the state for each message and hands it to one handler. l is null before WM_CREATE has
// stored it and after WM_DESTROY has dropped it, so every handler that uses it has to allow for
// null.
MRESULT EXPENTRY listProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto *l = stateOf<ListState>(hwnd);
  switch (msg) {
    case WM_CREATE: return createList(hwnd, mp2);
    case WM_DESTROY: dropState(hwnd, l); return nullptr;
    case WM_SIZE:
      // A new height changes how many rows fit, and with that the range of top and the need for
      // the scroll bar.
      if (l) refresh(hwnd, *l);
      return nullptr;
    case WM_PAINT:
      if (l) paintList(hwnd, *l);
      return nullptr;
    case WM_ENABLE: invalidate(hwnd); return nullptr;
    case WM_SETFOCUS:
      invalidate(hwnd);
      notify(hwnd, mp2 ? LN_SETFOCUS : LN_KILLFOCUS);
      return nullptr;
    case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_LISTBOX);
    case WM_VSCROLL: return scrollList(hwnd, l, mp2);
    case LM_INSERTITEM:
      if (!l) return MRFROMLONG(LIT_ERROR);
      // itemIndex() keeps the sign of the 16-bit word, so that special LIT_* positions compare
      // equal in insert().
      return MRFROMLONG(insert(hwnd, *l, itemIndex(mp1), itemText(mp2)));
    case LM_DELETEITEM: return deleteItem(hwnd, l, mp1);
    case LM_DELETEALL: return deleteAll(hwnd, l);
    case LM_QUERYITEMCOUNT: return MRFROMLONG(l ? count(*l) : 0);
    case LM_SELECTITEM: return selectItem(hwnd, l, mp1, mp2);
    case LM_QUERYSELECTION: return querySelection(l, mp1);
    case LM_QUERYITEMTEXT:
    case LM_QUERYITEMTEXTLENGTH: return queryItemText(l, msg, mp1, mp2);
    case LM_SETITEMTEXT: return setItemText(hwnd, l, mp1, mp2);
    case LM_SETITEMHANDLE:
    case LM_QUERYITEMHANDLE: return itemHandle(l, msg, mp1, mp2);
    case LM_SETTOPINDEX: return setTopIndex(hwnd, l, mp1);
    case LM_QUERYTOPINDEX: return MRFROMLONG(l && count(*l) ? l->top : LIT_NONE);
    case LM_SETITEMHEIGHT: return setItemHeight(hwnd, l, mp1);
    case LM_SEARCHSTRING: return searchString(l, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: return pressList(hwnd, l, msg, mp1, mp2);
    case WM_CHAR: return listKey(hwnd, l, mp1, mp2);
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace tvx::ctl
