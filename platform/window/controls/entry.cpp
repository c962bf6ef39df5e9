// Entry fields: one line of text with a limit, a cursor and a selection; read-only and
// hidden (unreadable) text, margin, left/centred/right text; typing and editing keys,
// mouse selection, the clipboard, EM_* messages and EN_* notifications.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ctl.hpp"

namespace tvx::ctl {

namespace {

// The per-window record that entryProc fetches for its handlers. cursor, anchor and first are
// character offsets into text. Handlers that shorten text or take offsets from outside clamp them
// to text.size(), because substr and erase throw when their start lies beyond the end.
struct EntryState {
  std::string text;
  // Counted in characters. Typing and pasting stop here, while text set by a program raises the
  // limit instead of being cut.
  size_t limit = 32;
  size_t cursor = 0, anchor = 0;  // selection between anchor and cursor
  size_t first = 0;               // first character shown
  bool readOnly = false;
  // Set by changedText and cleared when EM_QUERYCHANGED reads it.
  bool changed = false;
  bool insert = true;
  // True from a button press until its release, so that mouse moves extend the selection only in
  // between.
  bool tracking = false;
  // The value 1 admits digits and a leading minus sign; other values admit everything from the
  // space up.
  int filter = 0;
};

// The cursor may lie on either side of the anchor: extending leftwards from 5 to 2 leaves anchor 5
// and cursor 2, and the selection is 2 to 5.
size_t selMin(const EntryState &e) { return std::min(e.cursor, e.anchor); }
size_t selMax(const EntryState &e) { return std::max(e.cursor, e.anchor); }

// Hidden text becomes one asterisk for each character, so an offset into text is also an offset
// into this string. Measuring, hit testing and painting rely on that.
std::string shown(HWND hwnd, const EntryState &e) {
  if (styleOf(hwnd) & ES_UNREADABLE) return std::string(e.text.size(), '*');
  return e.text;
}

// The wider inset leaves room for the bevel and inner frame that paintEntry draws with ES_MARGIN.
LONG margin(HWND hwnd) { return (styleOf(hwnd) & ES_MARGIN) ? 4 : 2; }

// Keeps the cursor inside the visible part.
void scrollToCursor(HWND hwnd, EntryState &e) {
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  // The last pel is kept for the cursor bar. A window 100 wide without ES_MARGIN leaves 100 - 4 -
  // 1 = 95.
  LONG width = r.xRight - 2 * margin(hwnd) - 1;
  // A field that has no size yet is left alone; otherwise the loop below would scroll everything
  // before the cursor out of view.
  if (width <= 0) return;
  std::string s = shown(hwnd, e);
  HPS ps = measurePs();
  // Going left, the view jumps so that it starts at the cursor. Going right, the loop drops one
  // leading character at a time until the text before the cursor fits, and ends at the cursor at
  // the latest.
  if (e.first > e.cursor) e.first = e.cursor;
  while (e.first < e.cursor && textWidth(ps, s.substr(e.first, e.cursor - e.first)) > width) ++e.first;
  if (e.first > s.size()) e.first = s.size();
}

// The common last step of an edit. Scrolling comes before the repaint so that it uses the new
// first character, and EN_CHANGE goes last so that an owner reading the field from the
// notification finds the finished text.
void changedText(HWND hwnd, EntryState &e) {
  e.changed = true;
  scrollToCursor(hwnd, e);
  invalidate(hwnd);
  notify(hwnd, EN_CHANGE);
}

// The character position nearest to x (window coordinates).
size_t posAt(HWND hwnd, const EntryState &e, LONG x) {
  std::string s = shown(hwnd, e);
  HPS ps = measurePs();
  LONG base = margin(hwnd);
  size_t best = e.first;
  LONG bestD = 1 << 30;
  // The end is included so that the place after the last character can be hit. An x left of the
  // text gives e.first.
  for (size_t i = e.first; i <= s.size(); ++i) {
    LONG px = base + textWidth(ps, s.substr(e.first, i - e.first));
    LONG d = std::abs(px - x);
    // On a tie the left position stays: with edges at 10 and 18, x = 14 is 4 from both and gives
    // the first.
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// Leaves cursor and anchor together where the selection began. It neither repaints nor notifies,
// so callers finish with changedText.
void deleteSelection(EntryState &e) {
  size_t a = selMin(e), b = selMax(e);
  e.text.erase(a, b - a);
  e.cursor = e.anchor = a;
}

// Typing and pasting both come through here: the input is filtered, cut to the room left, then put
// in place of the selection or of overtyped characters. Returns true only when text was inserted.
bool insertText(HWND hwnd, EntryState &e, const std::string &in) {
  if (e.readOnly) return false;
  std::string add;
  for (char c : in) {
    // The cast keeps characters from 0x80 up from counting as negative, and so as control
    // characters, where char is signed.
    if (static_cast<unsigned char>(c) < ' ') continue;
    // A minus passes only where it would become the first character: "-12" pasted at position 0
    // stays whole, at position 3 it becomes "12".
    if (e.filter == 1 && !std::isdigit(static_cast<unsigned char>(c)) && !(c == '-' && selMin(e) == 0 && add.empty()))
      continue;
    add += c;
  }
  if (add.empty()) return false;
  // Counts the characters that survive the insertion: 10 with 4 selected leave 6, so a limit of 8
  // has room for 2.
  size_t keep = e.text.size() - (selMax(e) - selMin(e));
  // Overtyped characters make room too: with 5 characters and the cursor at 3, adding 4 replaces 2
  // and keeps 3.
  if (!e.insert && selMin(e) == selMax(e) && e.cursor < e.text.size())
    keep -= std::min(add.size(), e.text.size() - e.cursor);
  if (keep + add.size() > e.limit) {
    notify(hwnd, EN_OVERFLOW);
    // Sizes are unsigned, so subtracting a larger keep would wrap to a huge number. If some room
    // is left, the front part of the input still goes in after EN_OVERFLOW.
    size_t room = e.limit > keep ? e.limit - keep : 0;
    if (room == 0) return false;
    add.resize(room);
  }
  // A selection is replaced in either mode; nothing beyond it is overtyped.
  if (selMin(e) != selMax(e)) {
    deleteSelection(e);
  } else if (!e.insert && e.cursor < e.text.size()) {
    e.text.erase(e.cursor, std::min(add.size(), e.text.size() - e.cursor));
  }
  e.text.insert(e.cursor, add);
  e.cursor += add.size();
  e.anchor = e.cursor;
  changedText(hwnd, e);
  // A field that has become full passes a Tab key to its parent. This comes last, and e is not
  // used after the send, since handling the key can run other code.
  if ((styleOf(hwnd) & ES_AUTOTAB) && e.text.size() >= e.limit)
    if (HWND p = VwQueryWindow(hwnd, QW_PARENT))
      VwSendMsg(p, WM_CHAR, MPFROMSHORT(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_TAB));
  return true;
}

std::string selectedText(const EntryState &e) { return e.text.substr(selMin(e), selMax(e) - selMin(e)); }

// Hidden text is kept off the clipboard, and an empty selection returns before the clipboard is
// emptied, so its old content stays.
void copy(HWND hwnd, const EntryState &e) {
  if ((styleOf(hwnd) & ES_UNREADABLE) || selMin(e) == selMax(e)) return;
  HAB hab = VwQueryAnchorBlock(hwnd);
  if (!VwOpenClipbrd(hab)) return;
  VwEmptyClipbrd(hab);
  VwSetClipbrdData(hab, VwAllocClipbrdText(selectedText(e).c_str()), CF_TEXT, CFI_POINTER);
  VwCloseClipbrd(hab);
}

void paste(HWND hwnd, EntryState &e) {
  HAB hab = VwQueryAnchorBlock(hwnd);
  if (!VwOpenClipbrd(hab)) return;
  ULONG h = VwQueryClipbrdData(hab, CF_TEXT);
  std::string t = h ? std::string(VwQueryClipbrdText(h) ? VwQueryClipbrdText(h) : "") : std::string();
  // t is a copy, so the clipboard can be closed before insertText sends notifications whose
  // handlers may want to open it.
  VwCloseClipbrd(hab);
  // Only the first line is taken: "abc", a line break and "def" give "abc". Without this,
  // insertText would drop the break and join the lines.
  size_t nl = t.find_first_of("\r\n");
  if (nl != std::string::npos) t.resize(nl);
  insertText(hwnd, e, t);
}

// Draws from back to front: background, frame, highlight, the whole visible text, the selected
// part again, then the cursor. The highlight has to come before the text or it would cover it.
void paintEntry(HWND hwnd, EntryState &e) {
  HPS ps = VwBeginPaint(hwnd, 0, nullptr);
  if (!ps) return;
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  ULONG style = styleOf(hwnd);
  bool enabled = !(style & WS_DISABLED);
  bool focus = hasFocus(hwnd);
  fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, e.readOnly ? SYSCLR_DIALOGBACKGROUND : SYSCLR_ENTRYFIELD);
  if (style & ES_MARGIN) {
    bevel(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, false);
    frameRect(ps, r.xLeft + 1, r.yBottom + 1, r.xRight - 1, r.yTop - 1, SYSCLR_WINDOWFRAME);
  }
  LONG m = margin(hwnd);
  std::string s = shown(hwnd, e);
  std::string vis = e.first < s.size() ? s.substr(e.first) : std::string();
  FontBox fb = fontBox(ps);
  // Centres the font box and goes up by the descent to the baseline, y growing upwards: height 20,
  // font 14 and descent 3 give 3 + 3 = 6.
  LONG base = (r.yTop + r.yBottom - fb.height) / 2 + fb.descent;
  LONG width = r.xRight - 2 * m;
  LONG x = r.xLeft + m;
  LONG tw = textWidth(ps, vis);
  // Alignment applies only to text that is not scrolled and fits. With width 100 and text 40,
  // centring shifts by 30 and right alignment by 60.
  if (e.first == 0 && tw < width) {
    if (style & ES_CENTER)
      x += (width - tw) / 2;
    else if (style & ES_RIGHT)
      x += width - tw;
  }
  RECTL clip{r.xLeft + m, r.yBottom + 1, r.xRight - m + 1, r.yTop - 1};
  size_t a = selMin(e), b = selMax(e);
  if (focus && a != b && b > e.first) {
    // Turns text offsets into offsets in the visible part: a selection from 2 to 8 with first = 5
    // becomes 0 to 3.
    size_t va = std::max(a, e.first) - e.first, vb = b - e.first;
    LONG xa = x + textWidth(ps, vis.substr(0, va)), xb = x + textWidth(ps, vis.substr(0, std::min(vb, vis.size())));
    // fill gets no clip rectangle, so the ends are limited to the text area here.
    fill(ps, std::max(xa, clip.xLeft), base - fb.descent, std::min(xb, clip.xRight), base + fb.ascent,
         SYSCLR_HILITEBACKGROUND);
  }
  if (!vis.empty()) {
    VgSetColor(ps, enabled ? SYSCLR_WINDOWTEXT : SYSCLR_MENUDISABLEDTEXT);
    VgSetBackMix(ps, BM_LEAVEALONE);
    POINTL p{x, base};
    VgCharStringPosAt(ps, &p, &clip, CHS_CLIP, static_cast<LONG>(vis.size()), vis.data(), nullptr);
    if (focus && a != b && b > e.first) {
      // The selected part again in the highlight colour.
      size_t va = std::max(a, e.first) - e.first, vb = std::min(b - e.first, vis.size());
      std::string part = vis.substr(va, vb - va);
      POINTL q{x + textWidth(ps, vis.substr(0, va)), base};
      VgSetColor(ps, SYSCLR_HILITEFOREGROUND);
      VgCharStringPosAt(ps, &q, &clip, CHS_CLIP, static_cast<LONG>(part.size()), part.data(), nullptr);
    }
  }
  if (focus && e.cursor >= e.first) {
    LONG cx = x + textWidth(ps, vis.substr(0, std::min(e.cursor - e.first, vis.size())));
    if (cx < clip.xRight) fill(ps, cx, base - fb.descent, cx + 1, base + fb.ascent, SYSCLR_WINDOWTEXT);
  }
  VwEndPaint(ps);
}

// Returns true for a key the field uses up, even when it changes nothing, such as Backspace at the
// start. False lets entryKey hand the key to the default procedure.
bool editKey(HWND hwnd, EntryState &e, USHORT fs, USHORT ch, USHORT vk) {
  bool shift = (fs & KC_SHIFT) != 0, ctrl = (fs & KC_CTRL) != 0;
  // Clamps the target, so callers may pass cursor + 1 at the end of the text. With Shift the
  // anchor stays and the selection grows; without it the anchor follows and the selection goes.
  auto move = [&](size_t to) {
    e.cursor = std::min(to, e.text.size());
    if (!shift) e.anchor = e.cursor;
    scrollToCursor(hwnd, e);
    invalidate(hwnd);
  };
  if (fs & KC_VIRTUALKEY) {
    switch (vk) {
      case VK_LEFT: move(e.cursor > 0 ? e.cursor - 1 : 0); return true;
      case VK_RIGHT: move(e.cursor + 1); return true;
      case VK_HOME: move(0); return true;
      case VK_END: move(e.text.size()); return true;
      case VK_BACKSPACE:
        if (e.readOnly) return true;
        if (selMin(e) != selMax(e)) {
          deleteSelection(e);
        } else if (e.cursor > 0) {
          e.text.erase(e.cursor - 1, 1);
          e.anchor = --e.cursor;
        } else {
          return true;
        }
        changedText(hwnd, e);
        return true;
      case VK_DELETE:
        // On a read-only field this only copies.
        if (shift) {  // cut
          copy(hwnd, e);
          if (!e.readOnly && selMin(e) != selMax(e)) {
            deleteSelection(e);
            changedText(hwnd, e);
          }
          return true;
        }
        if (e.readOnly) return true;
        if (selMin(e) != selMax(e)) {
          deleteSelection(e);
        } else if (e.cursor < e.text.size()) {
          e.text.erase(e.cursor, 1);
        } else {
          return true;
        }
        changedText(hwnd, e);
        return true;
      case VK_INSERT:
        // Ctrl is tested first, so Insert with both Ctrl and Shift copies.
        if (ctrl) {
          copy(hwnd, e);
        } else if (shift) {
          paste(hwnd, e);
        } else {
          e.insert = !e.insert;
          notify(hwnd, EN_INSERTMODETOGGLE);
        }
        return true;
      default: break;
    }
  }
  // Enter, Tab and Esc may carry a character code as well; they are left out so that they travel
  // on instead of becoming text. A typed character counts as handled even if insertText refuses
  // it.
  if ((fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT)) && ch >= ' ' && ch < 0x100 &&
      !((fs & KC_VIRTUALKEY) && (vk == VK_NEWLINE || vk == VK_ENTER || vk == VK_TAB || vk == VK_ESC))) {
    insertText(hwnd, e, std::string(1, static_cast<char>(ch)));
    return true;
  }
  return false;
}

MRESULT createEntry(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  auto *e = newState<EntryState>(hwnd);
  if (auto *cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2))) {
    e->readOnly = (cs->flStyle & ES_READONLY) != 0;
    if (cs->pszText) e->text = cs->pszText;
  }
  // The creation data is optional and is read only when cb covers the whole structure. The text is
  // set before this because the selection is clamped to its length.
  if (auto *d = static_cast<PENTRYFDATA>(PVOIDFROMMP(mp1)); d && d->cb >= sizeof(ENTRYFDATA)) {
    e->limit = d->cchEditLimit;
    e->anchor = std::min<size_t>(d->ichMinSel, e->text.size());
    e->cursor = std::min<size_t>(d->ichMaxSel, e->text.size());
  }
  // An initial text longer than the limit raises it: 40 characters with a limit of 32 give 40.
  e->limit = std::max(e->limit, e->text.size());
  return nullptr;
}

MRESULT setEntryParams(HWND hwnd, EntryState *e, MPARAM mp1, MPARAM mp2) {
  std::string t;
  if (!e || !paramsText(mp1, t)) return VwDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
  // A program's text is kept whole; the limit only stops typing.
  e->text = t;
  e->limit = std::max(e->limit, e->text.size());
  // The cursor keeps its place where the new text is long enough, and the selection collapses.
  // changedText then scrolls from first = 0 until the cursor shows.
  e->cursor = e->anchor = std::min(e->cursor, e->text.size());
  e->first = 0;
  changedText(hwnd, *e);
  return MRFROMLONG(1);
}

MRESULT entryFocus(HWND hwnd, EntryState *e, MPARAM mp2) {
  if (e) {
    // With everything selected, the first typed character replaces the whole text.
    if (mp2) {  // gaining: everything selected
      e->anchor = 0;
      e->cursor = e->text.size();
      scrollToCursor(hwnd, *e);
    }
    // Needed both ways, as the highlight and the cursor are painted only with the focus.
    invalidate(hwnd);
  }
  notify(hwnd, mp2 ? EN_SETFOCUS : EN_KILLFOCUS);
  return nullptr;
}

MRESULT entryKey(HWND hwnd, EntryState *e, MPARAM mp1, MPARAM mp2) {
  if (e && keyDown(mp1) && editKey(hwnd, *e, CHARMSG_FS(mp1), CHARMSG_CHR(mp2), CHARMSG_VKEY(mp2)))
    return MRFROMLONG(1);
  if (e && !keyDown(mp1) && (CHARMSG_FS(mp1) & KC_CHAR) && !(CHARMSG_FS(mp1) & (KC_CTRL | KC_ALT)) &&
      CHARMSG_CHR(mp2) >= ' ')
    return MRFROMLONG(1);  // the release of a typed character
  return VwDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
}

// Button 1 takes the focus and places the cursor (dragging selects); a double click
// selects everything.
MRESULT pressEntry(HWND hwnd, EntryState *e, ULONG msg, MPARAM mp1, MPARAM mp2) {
  VwDefWindowProc(hwnd, WM_BUTTON1DOWN, mp1, mp2);
  if (!e || !VwIsWindowEnabled(hwnd)) return MRFROMLONG(1);
  if (!hasFocus(hwnd)) VwSetFocus(HWND_DESKTOP, hwnd);
  // Taking the focus sends messages whose handlers may destroy the window, so the state is fetched
  // again before use.
  if (!(e = stateOf<EntryState>(hwnd))) return MRFROMLONG(1);
  if (msg == WM_BUTTON1DBLCLK) {
    e->anchor = 0;
    e->cursor = e->text.size();
  } else {
    // This must follow the focus change, which selects everything; the press then replaces that
    // selection with a single position.
    e->cursor = e->anchor = posAt(hwnd, *e, MOUSEMSG_X(mp1));
    e->tracking = true;
    // The capture keeps moves and the release coming when the pointer leaves the field.
    VwSetCapture(HWND_DESKTOP, hwnd);
  }
  invalidate(hwnd);
  return MRFROMLONG(1);
}

// Only the cursor follows the pointer; the anchor stays where the press put it.
MRESULT dragSelection(HWND hwnd, EntryState *e, MPARAM mp1, MPARAM mp2) {
  if (!e || !e->tracking) return VwDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
  e->cursor = posAt(hwnd, *e, MOUSEMSG_X(mp1));
  scrollToCursor(hwnd, *e);
  invalidate(hwnd);
  return MRFROMLONG(1);
}

MRESULT releaseEntry(HWND hwnd, EntryState *e) {
  if (e && e->tracking) {
    e->tracking = false;
    // Released only while this window still holds it, so another window's capture is not ended.
    if (VwQueryCapture(HWND_DESKTOP) == hwnd) VwSetCapture(HWND_DESKTOP, 0);
  }
  return MRFROMLONG(1);
}

// Reading resets the flag, so a second query gives 0 until the next change.
MRESULT queryChanged(EntryState *e) {
  if (!e) return nullptr;
  bool c = e->changed;
  e->changed = false;
  return MRFROMLONG(c ? 1 : 0);
}

// The first short is the anchor and the second the cursor, each cut to the text length: 0 and 100
// on a text of 3 characters select 0 to 3.
MRESULT setSel(HWND hwnd, EntryState *e, MPARAM mp1) {
  if (!e) return nullptr;
  e->anchor = std::min<size_t>(SHORT1FROMMP(mp1), e->text.size());
  e->cursor = std::min<size_t>(SHORT2FROMMP(mp1), e->text.size());
  scrollToCursor(hwnd, *e);
  invalidate(hwnd);
  return MRFROMLONG(1);
}

// Unlike setting a text, which raises the limit, lowering the limit cuts the text: "abcdef" with
// limit 4 becomes "abcd" and EN_CHANGE is sent.
MRESULT setEntryTextLimit(HWND hwnd, EntryState *e, MPARAM mp1) {
  if (!e) return nullptr;
  e->limit = SHORT1FROMMP(mp1);
  if (e->text.size() > e->limit) {
    e->text.resize(e->limit);
    e->cursor = std::min(e->cursor, e->text.size());
    e->anchor = std::min(e->anchor, e->text.size());
    changedText(hwnd, *e);
  }
  return MRFROMLONG(1);
}

MRESULT setReadOnly(HWND hwnd, EntryState *e, MPARAM mp1) {
  if (!e) return nullptr;
  bool prev = e->readOnly;
  e->readOnly = mp1 != nullptr;
  // Keeps the style bit in step with the field that the editing code tests.
  VwSetWindowBits(hwnd, QWL_STYLE, e->readOnly ? ES_READONLY : 0, ES_READONLY);
  invalidate(hwnd);
  return MRFROMLONG(prev ? 1 : 0);
}

MRESULT setInsertMode(EntryState *e, MPARAM mp1) {
  if (!e) return nullptr;
  bool prev = e->insert;
  e->insert = mp1 != nullptr;
  return MRFROMLONG(prev ? 1 : 0);
}

// The cursor does not move, so it may end up out of view; the next scrollToCursor brings the view
// back to it.
MRESULT setFirstChar(HWND hwnd, EntryState *e, MPARAM mp1) {
  if (!e) return nullptr;
  e->first = std::min<size_t>(SHORT1FROMMP(mp1), e->text.size());
  invalidate(hwnd);
  return MRFROMLONG(1);
}

// EM_CUT and EM_CLEAR: the selection goes (to the clipboard first for a cut).
MRESULT cutOrClear(HWND hwnd, EntryState *e, ULONG msg) {
  // A read-only field refuses before anything is copied and answers 0.
  if (!e || e->readOnly) return nullptr;
  if (msg == EM_CUT) copy(hwnd, *e);
  if (selMin(*e) != selMax(*e)) {
    deleteSelection(*e);
    changedText(hwnd, *e);
  }
  return MRFROMLONG(1);
}

}  // namespace

// e is fetched anew for each message and is null before WM_CREATE has made it and after WM_DESTROY
// has dropped it, which is why the handlers test it.
MRESULT EXPENTRY entryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto *e = stateOf<EntryState>(hwnd);
  switch (msg) {
    case WM_CREATE: return createEntry(hwnd, mp1, mp2);
    case WM_DESTROY: dropState(hwnd, e); return nullptr;
    case WM_PAINT:
      if (e) paintEntry(hwnd, *e);
      return nullptr;
    case WM_SETWINDOWPARAMS: return setEntryParams(hwnd, e, mp1, mp2);
    case WM_QUERYWINDOWPARAMS: return e ? queryParams(mp1, e->text) : nullptr;
    case WM_ENABLE: invalidate(hwnd); return nullptr;
    case WM_SIZE:
      // The visible width has changed, so the cursor may now lie beyond it.
      if (e) scrollToCursor(hwnd, *e);
      return nullptr;
    case WM_SETFOCUS: return entryFocus(hwnd, e, mp2);
    case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_ENTRYFIELD);
    case WM_CHAR: return entryKey(hwnd, e, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: return pressEntry(hwnd, e, msg, mp1, mp2);
    case WM_MOUSEMOVE: return dragSelection(hwnd, e, mp1, mp2);
    case WM_BUTTON1UP: return releaseEntry(hwnd, e);
    case EM_QUERYCHANGED: return queryChanged(e);
    case EM_QUERYSEL: return e ? MRFROM2SHORT(selMin(*e), selMax(*e)) : nullptr;
    case EM_SETSEL: return setSel(hwnd, e, mp1);
    case EM_SETTEXTLIMIT: return setEntryTextLimit(hwnd, e, mp1);
    case EM_QUERYTEXTLIMIT: return MRFROMLONG(e ? static_cast<LONG>(e->limit) : 0);
    case EM_SETREADONLY: return setReadOnly(hwnd, e, mp1);
    case EM_QUERYREADONLY: return MRFROMLONG(e && e->readOnly ? 1 : 0);
    case EM_SETINSERTMODE: return setInsertMode(e, mp1);
    case EM_SETFIRSTCHAR: return setFirstChar(hwnd, e, mp1);
    case EM_QUERYFIRSTCHAR: return MRFROMLONG(e ? static_cast<LONG>(e->first) : 0);
    case EM_COPY:
      if (e) copy(hwnd, *e);
      return MRFROMLONG(1);
    case EM_CUT:
    case EM_CLEAR: return cutOrClear(hwnd, e, msg);
    case EM_PASTE:
      if (e) paste(hwnd, *e);
      return MRFROMLONG(1);
    case kEmCharFilter:
      if (e) e->filter = static_cast<int>(LONGFROMMP(mp1));
      return MRFROMLONG(1);
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace tvx::ctl
