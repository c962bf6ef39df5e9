// The built-in control module: push buttons, check boxes, radio buttons, entry fields,
// statics, list boxes and scroll bars on the window manager's standard controls. A control
// window is a child of its parent's client window, which it notifies; the module's
// notification handler on that client turns the notifications into events for the notify
// window, and a focus handler on each control keeps the window's default push button.
// Everything here runs on the window-system thread with the library lock held (the window
// procedures take it themselves).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zfint.hpp"

namespace zf {

namespace {

// The order of these values is relied on in three ways: a control's index is its class id minus
// the module's first class id, the index picks a window class from kClassNames, and tests such as
// cls > kStatic split the classes that hold a text line from list boxes and scroll bars. A new
// class has to keep all three in step.
enum ClassIndex : uint16_t { kPush, kCheck, kRadio, kEntry, kStatic, kList, kScroll, kClasses };

// Indexed by ClassIndex. Push, check and radio share WC_BUTTON and differ just in the style bits
// that styleOf gives them.
constexpr const char *kClassNames[kClasses] = {WC_BUTTON, WC_BUTTON,  WC_BUTTON,   WC_ENTRYFIELD,
                                               WC_STATIC, WC_LISTBOX, WC_SCROLLBAR};
// The text limit an entry field gets when its window is made, and again when it is made anew;
// setText can change it through the item's reserved field.
constexpr LONG kEntryLimit = 80;
constexpr size_t kMoveBatch = 50;

// Moves collected during a resize of a window (nested resizes share the batch).
int g_moveDepth = 0;
// Filled by move while g_moveDepth is above 0 and emptied by flushMoves. destroy takes a dead
// window's entries out, so a window handle in here belongs to a control that still has its window.
std::vector<SWP> g_moves;

// Hands the collected positions to the window manager in one call. The batch is cleared whatever
// the call returns, so a failed batch is dropped and not tried again.
void flushMoves() {
  if (!g_moves.empty()) VwSetMultWindowPos(ws().threadHab, g_moves.data(), static_cast<ULONG>(g_moves.size()));
  g_moves.clear();
}

// The module is found by the address of its callback, so no handle has to be kept here. The result
// is null when no module is registered with that callback, and controlData then rejects every
// window.
Node *builtinNode() { return modules::byCallback(kModuleList, reinterpret_cast<const void *>(&builtinModule)); }

// The built-in data of a control window (lock held), null for any other window.
ZfBuiltinControl *controlData(HWND hwnd, Node **node = nullptr) {
  // makeControlWindow stores the control's handle in QWL_USER. Looking it up by kind means that a
  // stale or foreign value gives null here and is not followed as a pointer.
  Node *c = store::find(VwQueryWindowULong(hwnd, QWL_USER), Kind::Control);
  const ZfControlRecord *rec = controlRecord(c);
  Node *builtin = builtinNode();
  const ZfCtlModuleRecord *mr = moduleRecord(builtin);
  // The class id must lie in this module's own range, since the user slot of another module's
  // control would hold data of a different type.
  if (!rec || !mr || rec->classId < mr->first || rec->classId > mr->last) return nullptr;
  auto *d = static_cast<ZfBuiltinControl *>(c->slot[kSlotUser]);
  // The data must name this very window. destroy clears the field before it destroys the window,
  // so messages that arrive during the destruction no longer find the control.
  if (!d || d->window != hwnd) return nullptr;
  if (node) *node = c;
  return d;
}

ZfBuiltinWindow *windowData(ZFHWND window) {
  return static_cast<ZfBuiltinWindow *>(modules::keyed(builtinNode(), window));
}

PFNWP procOf(void *p) { return reinterpret_cast<PFNWP>(p); }

PFNWP classProc(const char *cls) {
  CLASSINFO ci{};
  return VwQueryClassInfo(ws().threadHab, cls, &ci) ? ci.pfnWindowProc : nullptr;
}

// Turns the control's flags into window style bits. List boxes have no case of their own and take
// just the common bits: visible, group and tab stop.
ULONG styleOf(uint16_t index, uint32_t flags) {
  ULONG style = WS_VISIBLE;
  if (flags & ZFCTLF_GROUP) style |= WS_GROUP;
  if (flags & ZFCTLF_TABSTOP) style |= WS_TABSTOP;
  switch (index) {
    case kPush: return style | BS_PUSHBUTTON | ((flags & ZFCTLF_DEFAULT) ? BS_DEFAULT : 0);
    case kCheck: return style | ((flags & ZFCTLF_AUTO) ? BS_AUTOCHECKBOX : BS_CHECKBOX);
    case kRadio: return style | ((flags & ZFCTLF_AUTO) ? BS_AUTORADIOBUTTON : BS_RADIOBUTTON);
    case kEntry:
      return style | ES_MARGIN | ES_AUTOSCROLL | ((flags & ZFCTLF_CENTER) ? ES_CENTER : 0) |
             ((flags & ZFCTLF_RIGHT) ? ES_RIGHT : 0) | ((flags & ZFCTLF_HIDDEN) ? ES_UNREADABLE : 0);
    case kStatic:
      return style | SS_TEXT | ((flags & ZFCTLF_CENTER) ? DT_CENTER : 0) | ((flags & ZFCTLF_RIGHT) ? DT_RIGHT : 0);
    case kScroll: return style | ((flags & ZFCTLF_VERTICAL) ? SBS_VERT : SBS_HORZ);
    default: return style;
  }
}

std::string textOf(HWND hwnd) {
  const LONG n = VwQueryWindowTextLength(hwnd);
  // One byte more than the length leaves room for the NUL; the string is then cut to the count
  // really copied, and a negative count gives an empty text.
  std::string s(static_cast<size_t>(std::max<LONG>(n, 0)) + 1, '\0');
  const LONG got = VwQueryWindowText(hwnd, static_cast<LONG>(s.size()), s.data());
  s.resize(static_cast<size_t>(std::max<LONG>(got, 0)));
  return s;
}

// Copies text into a caller's buffer of size bytes, NUL included (nothing for size 0).
void copyOut(const std::string &text, char *buffer, size_t size) {
  if (!buffer || size == 0) return;
  // Text that is too long is cut and still ends in NUL: "hello" into 4 bytes becomes "hel".
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// The lines of a text, at most length characters of it (all when length is 0).
std::vector<std::string> linesOf(const char *text, size_t length) {
  std::vector<std::string> lines;
  if (!text) return lines;
  const size_t n = length ? strnlen(text, length) : std::strlen(text);
  size_t start = 0;
  // The loop runs one step past the last character, so that the end of the text closes a line just
  // as a line feed does.
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && text[i] != '\n') continue;
    // Empty lines inside the text are kept, but a final line feed adds none: "a\n\nb" gives "a",
    // "" and "b", while "a\n" gives "a" alone.
    if (i > start || i < n) lines.emplace_back(text + start, i - start);
    start = i + 1;
  }
  return lines;
}

LONG itemCount(HWND list) { return LONGFROMMR(VwSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr)); }

std::string itemText(HWND list, LONG index) {
  const LONG n = LONGFROMMR(VwSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMLONG(index), nullptr));
  // A negative length is the list box's error answer, for an index that is not there; it must not
  // reach the size calculation below.
  if (n < 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  // The buffer size travels in 16 bits of the parameter, hence the cap at 0xFFFF. The NUL's byte
  // is cut off afterwards by clamping to n.
  const LONG got = LONGFROMMR(
      VwSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(index, std::min<size_t>(s.size(), 0xFFFF)), MPFROMP(s.data())));
  s.resize(static_cast<size_t>(std::clamp<LONG>(got, 0, n)));
  return s;
}

// Inserts lines before index (LIT_END at the end), or sorted.
void insertLines(HWND list, const std::vector<std::string> &lines, LONG index, bool sorted) {
  for (const std::string &line : lines) {
    const LONG at = sorted ? LIT_SORTASCENDING : index;
    const LONG r = LONGFROMMR(VwSendMsg(list, LM_INSERTITEM, MPFROMLONG(at), MPFROMP(line.c_str())));
    // Moving on past the item just inserted keeps the lines in their given order: two lines
    // inserted at 3 land at 3 and 4. With LIT_END each line is appended, and when sorting the list
    // box chooses the place, so neither needs this.
    if (!sorted && index != LIT_END && r >= 0) index = r + 1;
  }
}

// Compares whole texts byte by byte, so a prefix is no match. The bytes go through unsigned char
// because tolower is undefined for negative values other than EOF.
bool sameText(const std::string &a, const char *b, bool withCase) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (withCase ? x != y : std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// Changes how the button looks and nothing else; which button is the window's default is recorded
// in ZfBuiltinWindow::defaultButton, and callers must keep the two in step.
void setDefault(HWND button, bool on) { VwSendMsg(button, BM_SETDEFAULT, MPFROMLONG(on ? 1 : 0), nullptr); }

// ---- Window procedures ----

MRESULT EXPENTRY focusHandler(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY notificationHandler(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Presentation parameters of one colour index.
struct BackgroundParam {
  // The count covers what follows it: the id, the size and the colour value. The members must stay
  // in this order, because the window manager reads the struct as raw memory.
  ULONG cb = 2 * sizeof(ULONG) + sizeof(LONG);
  ULONG id = PP_BACKGROUNDCOLORINDEX;
  ULONG size = sizeof(LONG);
  LONG color = 0;
};

// The control window: a child of the parent's client window, which it notifies. A static
// text, check box or radio button fills behind its text with the window's background
// colour, so that it sits on the window rather than on a patch of its own (lock held).
HWND makeControlWindow(ZfBuiltinControl &d, const ZFR_CTLINFO &info, const ZFCTLSYSDATA &place, const char *text) {
  const HWND parent = place.window;
  BackgroundParam back;
  const ZfWindowRecord *rec = windowRecord(store::find(info.parent, Kind::Window));
  const bool onWindow = rec && (d.classIndex == kStatic || d.classIndex == kCheck || d.classIndex == kRadio);
  if (onWindow) back.color = backgroundOf(*rec);
  // A list box is created with an empty title, since its text becomes items further down. The
  // client window is passed as both parent and owner, and the owner is what receives the
  // notifications.
  const HWND h = VwCreateWindow(parent, kClassNames[d.classIndex], d.classIndex == kList ? "" : text,
                                styleOf(d.classIndex, d.flags), place.x, place.y, place.cx, place.cy, parent, HWND_TOP,
                                info.controlId, nullptr, onWindow ? &back : nullptr);
  if (!h) return 0;
  d.window = h;
  // From here on controlData recognises the window. Notifications sent while it was being created
  // find no control data and go on to the client's earlier procedure.
  VwSetWindowULong(h, QWL_USER, info.control);
  if (d.classIndex == kEntry) VwSendMsg(h, EM_SETTEXTLIMIT, MPFROMLONG(kEntryLimit), nullptr);
  if (d.classIndex == kList) insertLines(h, linesOf(text, 0), LIT_END, (d.flags & ZFCTLF_SORTED) != 0);
  if (d.classIndex == kScroll) d.pageSize = 10;
  // Subclassed last, so the set-up messages above go straight to the class's procedure.
  // focusHandler needs the returned procedure to pass messages on.
  d.previous = reinterpret_cast<void *>(VwSubclassWindow(h, focusHandler));
  return h;
}

void create(const ZFR_CTLINFO &info, const ZFCTLSYSDATA &place) {
  auto *d = static_cast<ZfBuiltinControl *>(info.controlData);
  if (!d) return;
  *d = ZfBuiltinControl{};
  d->notify = info.notify;
  d->parent = info.parent;
  d->flags = info.flags;
  // The cast wraps an id below the first one to a large number, so the single test against
  // kClasses catches ids on both sides of the range.
  d->classIndex = static_cast<uint16_t>(info.classId - info.firstClassId);
  d->maskA = info.maskA;
  d->pageSize = 10;
  // The data is already filled in at this point but has no window. The other operations test
  // d->window and treat such a control as absent.
  if (d->classIndex >= kClasses || !place.window) return;
  const HWND h = makeControlWindow(*d, info, place, info.creationData);
  if (!h) return;
  if (auto *wd = static_cast<ZfBuiltinWindow *>(info.windowData)) {
    // Done once for each window. A second subclassing would return notificationHandler itself as
    // the previous procedure, and it would then call itself without end.
    if (!wd->installed) {
      wd->previous = reinterpret_cast<void *>(VwSubclassWindow(place.window, notificationHandler));
      wd->installed = 1;
    }
    if (d->classIndex == kPush && (d->flags & ZFCTLF_DEFAULT)) wd->defaultButton = h;
  }
}

void destroy(const ZFR_CTLINFO &info) {
  auto *d = static_cast<ZfBuiltinControl *>(info.controlData);
  if (!d || !d->window) return;
  const HWND h = d->window;
  // Cleared before the window is destroyed, so that focusHandler finds no control data for the
  // last messages and falls back on the class's procedure.
  d->window = 0;
  if (auto *wd = static_cast<ZfBuiltinWindow *>(info.windowData); wd && wd->defaultButton == h) wd->defaultButton = 0;
  // A batch may still be open; its entry for this window has to go before the handle becomes
  // invalid.
  g_moves.erase(std::remove_if(g_moves.begin(), g_moves.end(), [h](const SWP &s) { return s.hwnd == h; }),
                g_moves.end());
  VwDestroyWindow(h);
}

void modify(const ZFR_CTLINFO &info, const ZFCTLSYSDATA &place) {
  auto *d = static_cast<ZfBuiltinControl *>(info.controlData);
  // What systemData points to depends on the message: a ZFCTLCHANGE here, a ZFITEM in items.
  const auto *change = static_cast<const ZFCTLCHANGE *>(info.systemData);
  if (!d || !d->window || !change) return;
  const HWND h = d->window;
  const uint32_t mask = change->mask;
  if (mask == 0) {
    // Made again, with the text it has now.
    const std::string text = textOf(h);
    destroy(info);
    ZFR_CTLINFO again = info;
    makeControlWindow(*d, again, place, text.c_str());
    return;
  }
  // The bits are applied in this order, so when both are set hide wins over show and disable over
  // enable. Focus comes last, when the control has already been shown and enabled.
  if (mask & ZFCTLCHG_SHOW) VwSetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  if (mask & ZFCTLCHG_HIDE) VwSetWindowPos(h, 0, 0, 0, 0, 0, SWP_HIDE | SWP_DEACTIVATE);
  if (mask & ZFCTLCHG_ENABLE) VwEnableWindow(h, TRUE);
  if (mask & ZFCTLCHG_DISABLE) VwEnableWindow(h, FALSE);
  if (mask & ZFCTLCHG_FOCUS) VwSetFocus(HWND_DESKTOP, h);
}

void move(const ZFR_CTLINFO &info, const ZFCTLSYSDATA &place) {
  const auto *d = static_cast<const ZfBuiltinControl *>(info.controlData);
  if (!d || !d->window) return;
  SWP swp{};
  swp.fl = SWP_MOVE | SWP_SIZE;
  swp.x = place.x;
  swp.y = place.y;
  swp.cx = place.cx;
  swp.cy = place.cy;
  swp.hwnd = d->window;
  // Outside a MOVEBEGIN and MOVEEND pair the move happens at once; inside one it waits for the
  // outermost MOVEEND or for a full batch.
  if (g_moveDepth == 0) {
    VwSetWindowPos(swp.hwnd, 0, swp.x, swp.y, swp.cx, swp.cy, swp.fl);
    return;
  }
  g_moves.push_back(swp);
  if (g_moves.size() >= kMoveBatch) flushMoves();
}

// ---- Items ----

bool setText(const ZfBuiltinControl &d, const ZFITEM &item) {
  const char *text = reinterpret_cast<const char *>(item.value);
  const HWND h = d.window;
  if (d.classIndex == kList) {
    VwSendMsg(h, LM_DELETEALL, nullptr, nullptr);
    // A length of 0 takes the text up to its NUL. A null text gives no lines and so just empties
    // the list.
    insertLines(h, linesOf(text, item.length), LIT_END, (item.flags & ZFITEMF_SORTED) != 0);
    return true;
  }
  // The low 16 bits of the reserved field carry a new text limit, 0 meaning no change. It is set
  // before the text, so that the new text is held to the new limit and not the old one.
  if (d.classIndex == kEntry && (item.reserved & 0xFFFF))
    VwSendMsg(h, EM_SETTEXTLIMIT, MPFROMLONG(item.reserved & 0xFFFF), nullptr);
  return VwSetWindowText(h, text ? text : "") != FALSE;
}

bool queryText(const ZfBuiltinControl &d, ZFITEM &item) {
  char *buffer = reinterpret_cast<char *>(item.value);
  if (d.classIndex != kList) {
    copyOut(textOf(d.window), buffer, item.length);
    return true;
  }
  // As many whole items as fit, joined by line feeds; their number in the reserved field.
  std::string joined;
  LONG copied = 0;
  const LONG count = itemCount(d.window);
  for (LONG i = 0; i < count; ++i) {
    const std::string t = itemText(d.window, i);
    // The size needed counts the separator and the NUL. With a length of 8 and the items "abc",
    // "de" and "f", the needs are 4, 7 and 9: the loop stops at the third, the buffer gets
    // "abc\nde" and the reserved field 2.
    const size_t need = joined.size() + (copied ? 1 : 0) + t.size() + 1;
    if (need > item.length) break;
    if (copied) joined += '\n';
    joined += t;
    ++copied;
  }
  copyOut(joined, buffer, item.length);
  item.reserved = copied;
  return true;
}

bool setItem(ZfBuiltinControl &d, ZFITEM &item, ZFHWND parent, const ZFCTLSYSDATA &place, uint16_t id) {
  const HWND h = d.window;
  const uint16_t cls = d.classIndex;
  const ZFPTRVAL v = item.value;
  switch (item.attribute) {
    case ZFITEM_TEXT: return setText(d, item);
    case ZFITEM_UNSIGNED:
    case ZFITEM_SIGNED:
      // Numbers work for the classes up to kStatic, which have a window text; list boxes and
      // scroll bars come after it in ClassIndex.
      if (cls > kStatic) return false;
      return VwSetDlgItemShort(place.window, id, static_cast<USHORT>(v), item.attribute == ZFITEM_SIGNED) != FALSE;
    case ZFITEM_CHECKED:
      if (cls != kPush && cls != kCheck && cls != kRadio) return false;
      // The highlight of a push button, the check state of the others.
      VwSendMsg(h, cls == kPush ? BM_SETHILITE : BM_SETCHECK, MPFROMSHORT(v ? 1 : 0), nullptr);
      return true;
    case ZFITEM_ENABLED: VwEnableWindow(h, v ? TRUE : FALSE); return true;
    default: break;
  }
  if (cls == kList) {
    const LONG count = itemCount(h);
    switch (item.attribute) {
      case ZFITEM_LBINSERT: {
        // Positions are 1-based for the caller and 0 means the end, so 3 becomes index 2. One past
        // the count is allowed and also lands after the last item. The sorted flag overrides the
        // position.
        const LONG pos = static_cast<LONG>(item.reserved & 0xFFFF);
        if (pos > count + 1) return false;
        insertLines(h, linesOf(reinterpret_cast<const char *>(v), item.length), pos ? pos - 1 : LIT_END,
                    (item.flags & ZFITEMF_SORTED) != 0);
        return true;
      }
      case ZFITEM_LBDELETE: {
        // The low half is the first item, the high half the last, both 1-based, and a high half of
        // 0 means up to the end. With 5 items, 0x00040002 deletes items 2 to 4, and 2 alone
        // deletes items 2 to 5.
        const LONG from = static_cast<LONG>(v & 0xFFFF), high = static_cast<LONG>((v >> 16) & 0xFFFF);
        const LONG to = high ? high : count;
        if (from < 1 || from > to || to > count) return false;
        // Deleting from the back keeps the indexes of the items still to be deleted from shifting.
        for (LONG i = to; i >= from; --i) VwSendMsg(h, LM_DELETEITEM, MPFROMLONG(i - 1), nullptr);
        return true;
      }
      case ZFITEM_LBDELETEALL: VwSendMsg(h, LM_DELETEALL, nullptr, nullptr); return true;
      case ZFITEM_LBITEMTEXT: {
        const char *text = reinterpret_cast<const char *>(item.reserved);
        if (v < 1 || v > count || !text) return false;
        return VwSendMsg(h, LM_SETITEMTEXT, MPFROMLONG(v - 1), MPFROMP(text)) != nullptr;
      }
      case ZFITEM_LBSELECT: {
        LONG index = -1;
        // With a text given, the first item equal to it is selected and the value says whether
        // case counts. Without one the value is a 1-based position, 0 standing for the last item;
        // on an empty list that leaves -1 and the call fails.
        if (const char *text = reinterpret_cast<const char *>(item.reserved)) {
          for (LONG i = 0; i < count && index < 0; ++i)
            if (sameText(itemText(h, i), text, v != 0)) index = i;
        } else if (v == 0) {
          index = count - 1;
        } else if (v >= 1 && v <= count) {
          index = static_cast<LONG>(v - 1);
        }
        if (index < 0) return false;
        return VwSendMsg(h, LM_SELECTITEM, MPFROMLONG(index), MPFROMLONG(1)) != nullptr;
      }
      default: return false;
    }
  }
  if (cls == kScroll) {
    switch (item.attribute) {
      case ZFITEM_SBRANGE:
        // The window does not keep a page size for the module, so it is held in d for scrolled to
        // use. The reserved field packs it above the position: 0x000A0005 means page size 10,
        // position 5.
        d.pageSize = static_cast<int32_t>((item.reserved >> 16) & 0xFFFF);
        VwSendMsg(h, SBM_SETSCROLLBAR, MPFROMSHORT(item.reserved & 0xFFFF),
                  MPFROM2SHORT(v & 0xFFFF, (v >> 16) & 0xFFFF));
        return true;
      case ZFITEM_SBPOSITION: VwSendMsg(h, SBM_SETPOS, MPFROMSHORT(v & 0xFFFF), nullptr); return true;
      default: return false;
    }
  }
  if (cls == kPush && item.attribute == ZFITEM_DEFAULT) {
    ZfBuiltinWindow *wd = windowData(parent);
    if (!wd) return false;
    if (v) {
      // The old default button must lose its look first, or two buttons in the window would show
      // as default.
      if (wd->defaultButton && wd->defaultButton != h) setDefault(wd->defaultButton, false);
      wd->defaultButton = h;
      setDefault(h, true);
    } else if (wd->defaultButton == h) {
      setDefault(h, false);
      wd->defaultButton = 0;
    }
    return true;
  }
  return false;
}

bool queryItem(ZfBuiltinControl &d, ZFITEM &item, ZFHWND parent, const ZFCTLSYSDATA &place, uint16_t id) {
  const HWND h = d.window;
  const uint16_t cls = d.classIndex;
  switch (item.attribute) {
    case ZFITEM_TEXT: return queryText(d, item);
    case ZFITEM_UNSIGNED:
    case ZFITEM_SIGNED: {
      SHORT value = 0;
      if (cls > kStatic || !VwQueryDlgItemShort(place.window, id, &value, item.attribute == ZFITEM_SIGNED))
        return false;
      // The bits come back in a SHORT either way. For an unsigned query the cast to USHORT stops
      // sign extension, so 0xFFFF reads as 65535 and not as -1.
      item.value = item.attribute == ZFITEM_SIGNED ? static_cast<ZFPTRVAL>(value) : static_cast<USHORT>(value);
      return true;
    }
    case ZFITEM_CHECKED:
      if (cls != kPush && cls != kCheck && cls != kRadio) return false;
      item.value = LONGFROMMR(VwSendMsg(h, cls == kPush ? BM_QUERYHILITE : BM_QUERYCHECK, nullptr, nullptr));
      if (cls == kPush) item.value = item.value ? 1 : 0;
      return true;
    case ZFITEM_ENABLED: item.value = VwIsWindowEnabled(h) ? 1 : 0; return true;
    default: break;
  }
  if (cls == kList) {
    const LONG count = itemCount(h);
    switch (item.attribute) {
      case ZFITEM_LBITEMTEXT:
        if (item.value < 1 || item.value > count) return false;
        copyOut(itemText(h, static_cast<LONG>(item.value - 1)), reinterpret_cast<char *>(item.reserved), item.length);
        return true;
      case ZFITEM_LBSELECT: {
        // No selection is a success with position 0, and the caller's buffer is then left
        // untouched.
        const LONG sel = LONGFROMMR(VwSendMsg(h, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), nullptr));
        item.value = sel >= 0 ? sel + 1 : 0;
        if (sel >= 0) copyOut(itemText(h, sel), reinterpret_cast<char *>(item.reserved), item.length);
        return true;
      }
      default: return false;
    }
  }
  if (cls == kScroll) {
    // Masked to 16 bits because the range query below puts the page size directly above it; the
    // sign bits of a negative position would overwrite that.
    const LONG pos = LONGFROMMR(VwSendMsg(h, SBM_QUERYPOS, nullptr, nullptr)) & 0xFFFF;
    switch (item.attribute) {
      case ZFITEM_SBRANGE:
        item.value = static_cast<ZFPTRVAL>(reinterpret_cast<uintptr_t>(VwSendMsg(h, SBM_QUERYRANGE, nullptr, nullptr)) &
                                           0xFFFFFFFFu);
        item.reserved = (static_cast<ZFPTRVAL>(d.pageSize & 0xFFFF) << 16) | pos;
        return true;
      case ZFITEM_SBPOSITION: item.value = pos; return true;
      default: return false;
    }
  }
  if (cls == kPush && item.attribute == ZFITEM_DEFAULT) {
    const ZfBuiltinWindow *wd = windowData(parent);
    item.value = wd && wd->defaultButton == h ? 1 : 0;
    return true;
  }
  return false;
}

void items(const ZFR_CTLINFO &info, const ZFCTLSYSDATA &place, bool set) {
  auto *d = static_cast<ZfBuiltinControl *>(info.controlData);
  auto *item = static_cast<ZFITEM *>(info.systemData);
  if (!item) return;
  // A control without a window, an attribute that does not suit the class and a refused value all
  // end as result 0, which is how the caller learns of failure, as builtinModule itself returns 1.
  const bool done = d && d->window &&
                    (set ? setItem(*d, *item, info.parent, place, info.controlId)
                         : queryItem(*d, *item, info.parent, place, info.controlId));
  item->result = done ? 1 : 0;
}

// ---- Notifications ----

void freeText(uint32_t, ZFEVENT *ev) { std::free(reinterpret_cast<void *>(ev->value2)); }

// The new position of a scroll bar after an action it reported (the slider is moved here).
int32_t scrolled(const ZfBuiltinControl &d, USHORT cmd, SHORT reported, int32_t &action) {
  const HWND h = d.window;
  // The position is a signed 16-bit value, so it is widened through SHORT before the arithmetic.
  const LONG pos = static_cast<SHORT>(LONGFROMMR(VwSendMsg(h, SBM_QUERYPOS, nullptr, nullptr)));
  LONG to = pos;
  switch (cmd) {
    // clang-format off
    case SB_LINEUP: to = pos - 1; action = ZFSCROLL_LINEBACK; break;
    case SB_LINEDOWN: to = pos + 1; action = ZFSCROLL_LINEFORWARD; break;
    case SB_PAGEUP: to = pos - d.pageSize; action = ZFSCROLL_PAGEBACK; break;
    case SB_PAGEDOWN: to = pos + d.pageSize; action = ZFSCROLL_PAGEFORWARD; break;
    case SB_SLIDERTRACK: to = reported; action = ZFSCROLL_SLIDERMOVING; break;
    case SB_SLIDERPOSITION: to = reported; action = ZFSCROLL_SLIDERSET; break;
    // clang-format on
    default: action = 0; return pos;
  }
  // Clamped to what a SHORT can hold: a line down at 32767 stays there and does not wrap to
  // -32768.
  VwSendMsg(h, SBM_SETPOS, MPFROMSHORT(static_cast<SHORT>(std::clamp<LONG>(to, -32768, 32767))), nullptr);
  // Read back, so that the event carries the position the scroll bar really took, should it differ
  // from the one asked for.
  return static_cast<SHORT>(LONGFROMMR(VwSendMsg(h, SBM_QUERYPOS, nullptr, nullptr)));
}

// An event of a control for its notify window, when the notify window's mask A (as it was
// when the control was made) has the bit. True when the message was the module's.
bool notification(HWND client, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const USHORT id = SHORT1FROMMP(mp1);
  const HWND ctl = VwWindowFromID(client, id);
  Node *node = nullptr;
  // The id comes from the message, so a child that is not one of this module's controls can turn
  // up here; false then leaves the message to the client's earlier procedure.
  ZfBuiltinControl *d = ctl ? controlData(ctl, &node) : nullptr;
  if (!d) return false;
  Node *notify = d->notify ? store::find(d->notify, Kind::Window) : nullptr;
  // Settles who owns the text in v2. Once produceEvent succeeds, the event has it together with
  // its release routine; if the notify window is gone, the mask bit is off or the event cannot be
  // made, it is freed here.
  auto post = [&](uint32_t bit, uint16_t type, int32_t v1, ZFPTRVAL v2, ZFRELEASEPROC release) {
    if (notify && (d->maskA & bit)) {
      if (produceEvent(notify, ZFSRC_CONTROL, id, type, v1, v2, release)) return;
    }
    if (release) std::free(reinterpret_cast<void *>(v2));
  };
  if (msg == WM_COMMAND) {
    if (d->classIndex == kPush) post(ZFMASKA_CTLPRESSED, ZFEV_CTLPRESSED, 1, 0, nullptr);
    return true;
  }
  if (msg == WM_CONTROL) {
    const USHORT code = SHORT2FROMMP(mp1);
    switch (d->classIndex) {
      case kPush:
      case kCheck:
      case kRadio:
        if (code == BN_CLICKED || code == BN_DBLCLICKED) post(ZFMASKA_CTLPRESSED, ZFEV_CTLPRESSED, 1, 0, nullptr);
        return true;
      case kEntry:
        if (code == EN_CHANGE) post(ZFMASKA_CTLCHANGED, ZFEV_CTLCHANGED, 1, 0, nullptr);
        return true;
      case kList: {
        if (code != LN_SELECT && code != LN_ENTER) return true;
        const LONG sel = LONGFROMMR(VwSendMsg(ctl, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), nullptr));
        // The high half is the 1-based item, 0 for none, and the low half is 1 for a selection or
        // 2 for enter. Enter on the third item gives 0x00030002.
        const int32_t v1 =
            static_cast<int32_t>(((sel >= 0 ? sel + 1 : 0) & 0xFFFF) << 16) | (code == LN_SELECT ? 1 : 2);
        char *copy = copyText(sel >= 0 ? itemText(ctl, sel).c_str() : "");
        // If the copy could not be made the event still goes out, with a null text and no release
        // routine.
        post(ZFMASKA_CTLSELECT, ZFEV_CTLSELECT, v1, reinterpret_cast<ZFPTRVAL>(copy), copy ? freeText : nullptr);
        return true;
      }
      default: return true;
    }
  }
  if (d->classIndex != kScroll) return false;
  int32_t action = 0;
  // The second parameter of a scroll message holds the slider position in its low half and the
  // scroll command in its high half.
  const int32_t to = scrolled(*d, SHORT2FROMMP(mp2), static_cast<SHORT>(SHORT1FROMMP(mp2)), action);
  // The action stays 0 for commands that scrolled does not handle, such as the end of a scroll;
  // those send no event but still count as handled.
  if (action) post(ZFMASKA_CTLSCROLL, ZFEV_CTLSCROLL, action, to, nullptr);
  return true;
}

MRESULT EXPENTRY notificationHandler(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Used when the window's module data cannot be found any more.
  PFNWP previous = windowProc;
  {
    RoutineLock lock;
    if (!lock) return VwDefWindowProc(hwnd, msg, mp1, mp2);
    if ((msg == WM_CONTROL || msg == WM_VSCROLL || msg == WM_HSCROLL) && notification(hwnd, msg, mp1, mp2))
      return nullptr;
    if (const ZfBuiltinWindow *wd = windowData(VwQueryWindowULong(hwnd, QWL_USER)); wd && wd->previous)
      previous = procOf(wd->previous);
  }
  // Called after the block above has released its lock. The data is not used after this point, as
  // the call may destroy controls or the window itself.
  const MRESULT result = previous(hwnd, msg, mp1, mp2);
  // A push button reports its click as a command, which the window's own procedure turns
  // into the command event; the press of the control follows it.
  if (msg == WM_COMMAND && SHORT1FROMMP(mp2) == CMDSRC_PUSHBUTTON) {
    RoutineLock lock;
    // Looks the control up afresh, so if the command has meanwhile destroyed it, no press is
    // reported.
    if (lock) notification(hwnd, msg, mp1, mp2);
  }
  return result;
}

// A push button that takes the focus becomes the window's default button; any other control
// that takes it gives the default look back to the window's default button.
MRESULT EXPENTRY focusHandler(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP previous = nullptr;
  {
    RoutineLock lock;
    ZfBuiltinControl *d = lock ? controlData(hwnd) : nullptr;
    if (d) {
      previous = procOf(d->previous);
      ZfBuiltinWindow *wd = msg == WM_SETFOCUS ? windowData(d->parent) : nullptr;
      // WM_SETFOCUS reaches a window both when it gains and when it loses the focus; the second
      // parameter tells which.
      const bool gaining = mp2 != nullptr;
      if (wd && d->classIndex == kPush) {
        if (gaining) {
          if (wd->defaultButton && wd->defaultButton != hwnd) setDefault(wd->defaultButton, false);
          wd->defaultButton = hwnd;
          setDefault(hwnd, true);
        } else {
          // Just the look goes; defaultButton still names this button. When the focus moves from
          // button A to an entry field, A loses the look here and gets it back in the branch
          // below. When it moves to button B, B is recorded instead.
          setDefault(hwnd, false);
        }
      } else if (wd && gaining && wd->defaultButton) {
        setDefault(wd->defaultButton, true);
      }
    }
  }
  if (!previous) {
    // A control window whose node has gone: its class's own procedure.
    char cls[32] = "";
    VwQueryClassName(hwnd, sizeof cls, cls);
    previous = classProc(cls);
  }
  return previous ? previous(hwnd, msg, mp1, mp2) : VwDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

uint32_t builtinModule(uint16_t message, uint16_t, ZFR_CTLINFO *info, ZFCTLSYSDATA *sys) {
  // Needed for every message, the MOVEBEGIN and MOVEEND pair included: without both pointers the
  // call returns 0 and the depth does not change.
  if (!info || !sys) return 0;
  switch (message) {
    case ZFCTL_CREATE: create(*info, *sys); break;
    case ZFCTL_DESTROY: destroy(*info); break;
    case ZFCTL_MODIFY: modify(*info, *sys); break;
    case ZFCTL_SETITEMS: items(*info, *sys, true); break;
    case ZFCTL_QUERYITEMS: items(*info, *sys, false); break;
    case ZFCTL_MOVEBEGIN: ++g_moveDepth; break;
    case ZFCTL_MOVE: move(*info, *sys); break;
    case ZFCTL_MOVEEND:
      // Just the outermost end flushes, so nested resizes go out together. An end without a begin
      // is ignored and cannot take the depth below 0.
      if (g_moveDepth > 0 && --g_moveDepth == 0) flushMoves();
      break;
    default: break;
  }
  return 1;
}

}  // namespace zf
