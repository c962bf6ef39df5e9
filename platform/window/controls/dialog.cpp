// Dialogs: templates turned into a frame with its controls, WM_INITDLG, modal and modeless
// running, dismissing with a result, the default dialog procedure (keyboard navigation,
// default and cancel buttons, mnemonics), and the item helpers.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "ctl.hpp"
#include "tvxbytes.hpp"

namespace tvx::ctl {

// How a modal dialog's owner gets the keyboard back when the dialog ends (handBack).
struct ModalOwner {
  HWND top = 0;     // the owner's top-level window
  HWND before = 0;  // the focus when the dialog began
  // Set just when VwProcessDlg itself disabled the owner's top window, so handBack leaves alone a
  // window that was already disabled, such as one held by an outer modal dialog.
  bool disabled = false;
};

// The dialog state of a frame, reached through FrameState::dlg. A frame without it is a plain
// frame, and this is the test VwDefDlgProc uses to choose between dialog and frame processing.
struct DialogData {
  bool modal = false;
  // VwDismissDlg sets this and the loop in VwProcessDlg reads it before waiting for each message.
  // The loop ends this way and not inside the dismiss call.
  bool dismissed = false;
  ULONG result = DID_ERROR;
  ModalOwner owner;  // while modal and not yet handed back
  // True means the owner is owed nothing, which is the state of a modeless dialog. VwProcessDlg
  // clears it, and the code that gives the keyboard back sets it first.
  bool handedBack = true;
  HMODULE hmod = 0;
  // Holds direct children of the dialog only. Handles stay here after a control is destroyed or
  // moved to another parent, so read the list through orderOf, which filters them out.
  std::vector<HWND> order;         // controls in template order
  // The first push button created with BS_DEFAULT. It stays the same while other buttons borrow
  // the default look on focus, so dialogButtonFocus knows which button to give it back to.
  HWND defButton = 0;              // the template's default push button
  std::vector<HBITMAP> bitmaps;    // loaded for bitmap statics
  std::vector<HPOINTER> pointers;  // loaded for icon statics
};

// Releases the pictures that createItems loaded for the statics, then the record itself. The
// controls were only sent the handles, so this record is the one that deletes them. Null is
// accepted.
void destroyDialogData(DialogData *d) {
  if (!d) return;
  for (HBITMAP b : d->bitmaps) VgDeleteBitmap(b);
  for (HPOINTER p : d->pointers) VwDestroyPointer(p);
  delete d;
}

namespace {

// Gives null for a window without frame state and for a plain frame. A message handler can destroy
// the dialog, so callers fetch the pointer again after sending or dispatching rather than keep the
// old one.
DialogData *dlgData(HWND hwnd) {
  FrameState *st = frameState(hwnd);
  return st ? st->dlg : nullptr;
}

// One template record with its nested records. The strings are copies, but ctlData points into the
// template, so the template bytes must stay valid until createItems has run.
struct ParsedItem {
  std::string cls;
  std::string text;
  bool hasText = false;
  ULONG style = 0;
  // In dialog units; DLGUNIT_CX and DLGUNIT_CY scale them when the window is created.
  LONG x = 0, y = 0, cx = 0, cy = 0;
  USHORT id = 0;
  const uint8_t *ctlData = nullptr;
  std::vector<ParsedItem> children;
};

// Reads a string that ends at len bytes or at an earlier zero byte. The length is compared with
// the space left instead of adding off and len, so the sum cannot wrap: with cb 100 and off 90, a
// len of 20 exceeds the remaining 10 and fails.
bool stringAt(const uint8_t *pb, size_t cb, size_t off, size_t len, std::string &out) {
  if (off > cb || len > cb - off) return false;
  out.assign(reinterpret_cast<const char *>(pb + off), strnlen(reinterpret_cast<const char *>(pb + off), len));
  return true;
}

// Parses the item at index i (and its children); false for bad data.
bool parseItem(const uint8_t *pb, size_t cb, size_t first, size_t count, size_t &i, ParsedItem &out, int depth) {
  // The depth limit keeps a badly nested template from exhausting the stack, and the index check
  // stops child counts that promise more records than there are.
  if (depth > 16 || i >= count) return false;
  // Records are 30 bytes each and stand one after another: with first 14, record 2 begins at byte
  // 74.
  size_t off = first + i * 30;
  if (off + 30 > cb) return false;
  const uint8_t *p = pb + off;
  USHORT cChildren = le16(p + 2), cchClass = le16(p + 4), offClass = le16(p + 6);
  USHORT cchText = le16(p + 8), offText = le16(p + 10);
  out.style = le32(p + 12);
  // Going through SHORT keeps the sign, so 0xFFF6 becomes -10 and not 65526.
  out.x = static_cast<SHORT>(le16(p + 16));
  out.y = static_cast<SHORT>(le16(p + 18));
  out.cx = static_cast<SHORT>(le16(p + 20));
  out.cy = static_cast<SHORT>(le16(p + 22));
  out.id = le16(p + 24);
  USHORT offCtl = le16(p + 28);
  // With a zero class length the offset field is itself the class number: 3 gives the class name
  // "#3".
  if (cchClass == 0) {
    out.cls = "#" + std::to_string(offClass);
  } else if (!stringAt(pb, cb, offClass, cchClass, out.cls)) {
    return false;
  }
  if (cchText > 0 || offText != 0) {
    if (!stringAt(pb, cb, offText, cchText, out.text)) return false;
    out.hasText = true;
  }
  // Control data begins with a 16-bit length that counts from its own first byte. The first test
  // makes sure that word can be read before the second test uses it.
  if (offCtl) {
    if (static_cast<size_t>(offCtl) + 2 > cb || offCtl + static_cast<size_t>(le16(pb + offCtl)) > cb) return false;
    out.ctlData = pb + offCtl;
  }
  // Advancing before the children makes them the records that directly follow. On return i stands
  // at the next sibling: an item at index 0 with two childless children consumes 0, 1 and 2 and
  // leaves i at 3.
  ++i;
  for (USHORT c = 0; c < cChildren; ++c) {
    ParsedItem ch;
    if (!parseItem(pb, cb, first, count, i, ch, depth + 1)) return false;
    out.children.push_back(std::move(ch));
  }
  return true;
}

bool isPushButton(HWND h) { return isClass(h, WC_BUTTON) && (styleOf(h) & BS_PRIMARYSTYLES) == BS_PUSHBUTTON; }
bool isRadio(HWND h) {
  ULONG s = styleOf(h) & BS_PRIMARYSTYLES;
  return isClass(h, WC_BUTTON) && (s == BS_RADIOBUTTON || s == BS_AUTORADIOBUTTON);
}
// The common condition for taking the focus or being clicked: the window still exists, is enabled
// and is visible.
bool usable(HWND h) { return VwIsWindow(0, h) && VwIsWindowEnabled(h) && VwIsWindowVisible(h); }

// Identifiers in this range belong to the frame's own parts, which must stay out of the tab order.
bool isFrameControlId(USHORT id) { return id >= FID_SYSMENU && id <= FID_CLIENT; }

// The dialog's controls in tab order (template order, then any others bottom to top).
std::vector<HWND> orderOf(HWND dlg) {
  std::vector<HWND> out;
  if (DialogData *d = dlgData(dlg))
    for (HWND h : d->order)
      if (VwIsWindow(0, h) && VwQueryWindow(h, QW_PARENT) == wm::realWindow(dlg)) out.push_back(h);
  // Controls made after the template was loaded are not in the stored order, so they are picked up
  // from the window enumeration, leaving out frame parts and those already listed.
  std::vector<HWND> rest;
  HENUM e = VwBeginEnumWindows(dlg);
  while (HWND c = VwGetNextWindow(e))
    if (!isFrameControlId(idOf(c)) && std::find(out.begin(), out.end(), c) == out.end()) rest.push_back(c);
  VwEndEnumWindows(e);
  out.insert(out.end(), rest.rbegin(), rest.rend());
  return out;
}

// The control of the dialog that holds hwnd (hwnd may be a child of a control).
HWND controlOf(HWND dlg, HWND hwnd) {
  HWND real = wm::realWindow(dlg);
  // Climbs until the parent is the dialog, so a field nested inside a compound control yields that
  // control. The dialog itself, a window outside it or one nested too deeply gives 0.
  for (int guard = 0; hwnd && guard < 50; ++guard) {
    HWND p = VwQueryWindow(hwnd, QW_PARENT);
    if (p == real) return hwnd;
    hwnd = p;
  }
  return 0;
}

// Answers the EDI_ codes over the list from orderOf. The tab codes range over the whole dialog,
// need WS_TABSTOP and accept hwnd 0; the group codes stay within the group of hwnd, ignore
// WS_TABSTOP and give 0 when hwnd is not in the dialog.
HWND enumItem(HWND dlg, HWND hwnd, ULONG code) {
  std::vector<HWND> all = orderOf(dlg);
  if (all.empty()) return 0;
  auto tabbable = [](HWND h) { return usable(h) && (styleOf(h) & WS_TABSTOP); };
  int n = static_cast<int>(all.size());
  int at = -1;
  if (hwnd) {
    HWND c = controlOf(dlg, hwnd);
    auto it = std::find(all.begin(), all.end(), c);
    if (it != all.end()) at = static_cast<int>(it - all.begin());
  }
  switch (code) {
    case EDI_FIRSTTABITEM:
      for (HWND h : all)
        if (tabbable(h)) return h;
      return 0;
    case EDI_LASTTABITEM:
      for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (tabbable(*it)) return *it;
      return 0;
    case EDI_NEXTTABITEM:
    case EDI_PREVTABITEM: {
      int dir = code == EDI_NEXTTABITEM ? 1 : -1;
      // With no current control the walk starts just outside the list. For n = 5, next goes from
      // -1 to index 0, and previous goes from 5 to index 4.
      int i = at < 0 ? (dir > 0 ? -1 : n) : at;
      // Taking n steps brings the walk back to its start, so a lone tabbable control is its own
      // successor. From index 2 of 5, next tries 3, 4, 0, 1 and then 2.
      for (int k = 0; k < n; ++k) {
        i = (i + dir + n) % n;
        if (tabbable(all[static_cast<size_t>(i)])) return all[static_cast<size_t>(i)];
      }
      return 0;
    }
    default: {
      if (at < 0) return 0;
      // A group runs from the nearest WS_GROUP control at or before this one up to the next
      // WS_GROUP control. With WS_GROUP on indexes 0 and 3 of six controls, index 4 belongs to
      // 3..5.
      int start = at;
      while (start > 0 && !(styleOf(all[static_cast<size_t>(start)]) & WS_GROUP)) --start;
      int end = at + 1;
      while (end < n && !(styleOf(all[static_cast<size_t>(end)]) & WS_GROUP)) ++end;
      std::vector<HWND> group(all.begin() + start, all.begin() + end);
      int g = at - start, gn = static_cast<int>(group.size());
      if (code == EDI_FIRSTGROUPITEM) {
        for (HWND h : group)
          if (usable(h)) return h;
        return 0;
      }
      if (code == EDI_LASTGROUPITEM) {
        for (auto it = group.rbegin(); it != group.rend(); ++it)
          if (usable(*it)) return *it;
        return 0;
      }
      // Any code left over at this point counts as the previous-item request. The walk wraps
      // within the group, so moving on from its last usable control reaches its first.
      int dir = code == EDI_NEXTGROUPITEM ? 1 : -1;
      int i = g;
      for (int k = 0; k < gn; ++k) {
        i = (i + dir + gn) % gn;
        if (usable(group[static_cast<size_t>(i)])) return group[static_cast<size_t>(i)];
      }
      return 0;
    }
  }
}

// Tabbing into a group of radio buttons lands on the checked one.
HWND checkedInGroup(HWND dlg, HWND h) {
  if (!isRadio(h)) return h;
  HWND first = enumItem(dlg, h, EDI_FIRSTGROUPITEM);
  HWND cur = first;
  // Goes once around the group, ending when it meets the first item again. If no usable radio
  // button is checked, h itself is kept as the target.
  for (int k = 0; cur && k < 64; ++k) {
    if (isRadio(cur) && usable(cur) && VwSendMsg(cur, BM_QUERYCHECK, nullptr, nullptr)) return cur;
    cur = enumItem(dlg, cur, EDI_NEXTGROUPITEM);
    if (cur == first) break;
  }
  return h;
}

// The template's button comes first for as long as it exists, and a search by style is the
// fallback. The result may be disabled or hidden, so dialogKey tests usable before it clicks.
HWND defaultButton(HWND dlg) {
  DialogData *d = dlgData(dlg);
  if (d && d->defButton && VwIsWindow(0, d->defButton)) return d->defButton;
  for (HWND h : orderOf(dlg))
    if (isPushButton(h) && (styleOf(h) & BS_DEFAULT)) return h;
  return 0;
}

// Climbs from the owner to the window whose parent is the desktop. A null owner, or one that lives
// below the object window, gives 0, and the dialog then has no window to disable or to return to.
ULONG ownerTop(HWND owner) {
  HWND desk = VwQueryDesktopWindow(0, 0), obj = VwQueryObjectWindow(HWND_DESKTOP);
  for (int guard = 0; owner && guard < 100; ++guard) {
    HWND p = VwQueryWindow(owner, QW_PARENT);
    if (p == desk) return owner;
    if (!p || p == obj) return 0;
    owner = p;
  }
  return 0;
}

// A modal dialog ends: its owner is enabled again and the keyboard goes back where it was
// when the dialog began (a shown window of this process outside the dialog), else to the
// owner's top-level window. This comes before the dialog hides: hidden first, it would
// pass the activation on to the next window on the screen (the owner is still disabled,
// or not shown yet), which may be another process's, and that process would take it at
// some later moment, after the owner had.
void handBack(HWND dlg, const ModalOwner &o) {
  // The owner is enabled before the focus is restored, since the window that had the focus may lie
  // inside it.
  if (o.disabled && VwIsWindow(0, o.top)) VwEnableWindow(o.top, TRUE);
  // The remembered window may have been destroyed or hidden while the dialog ran, so each
  // condition is tested again now. If one fails, or restoreFocus refuses, the top-level window is
  // activated instead.
  const bool back = o.before && VwIsChild(o.before, HWND_DESKTOP) && !VwIsChild(o.before, dlg) &&
                    VwIsWindowVisible(o.before) && wm::restoreFocus(o.before);
  if (!back && o.top && VwIsWindow(0, o.top)) VwSetActiveWindow(HWND_DESKTOP, o.top);
}

// Creates the windows depth first. A nested item gets its containing control as parent but the
// dialog as owner, and notifyTarget prefers the owner, so its notifications reach the dialog.
// After a failure, what was already made is left for the caller to remove by destroying the
// dialog.
bool createItems(HWND dlg, HWND parent, DialogData *d, const std::vector<ParsedItem> &items) {
  for (const ParsedItem &it : items) {
    ULONG style = it.style;
    std::string text = it.text;
    bool resStatic = false;
    ULONG resType = 0;
    // A bitmap or icon static whose text reads "#12" names resource 12. The control is created
    // with empty text so that the number is not shown.
    if (it.cls == WC_STATIC && ((style & 0x7F) == SS_BITMAP || (style & 0x7F) == SS_ICON) && text.size() > 1 &&
        text[0] == '#') {
      resStatic = true;
      resType = (style & 0x7F) == SS_BITMAP ? RT_BITMAP : RT_POINTER;
    }
    // Control data stands at any offset of the template; the control reads it as its record,
    // so it gets an aligned copy (length in the data's first word).
    std::vector<std::max_align_t> ctlData;
    if (it.ctlData) {
      // parseItem has checked that these bytes lie in the template. The size is rounded up to
      // whole elements: 20 bytes of data with 16-byte elements take two of them, 32 bytes.
      size_t n = std::max<size_t>(le16(it.ctlData), 2);
      ctlData.resize((n + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
      std::memcpy(ctlData.data(), it.ctlData, n);
    }
    HWND h = VwCreateWindow(parent, it.cls.c_str(), resStatic ? "" : text.c_str(), style, it.x * DLGUNIT_CX,
                            it.y * DLGUNIT_CY, it.cx * DLGUNIT_CX, it.cy * DLGUNIT_CY, dlg, HWND_TOP, it.id,
                            it.ctlData ? ctlData.data() : nullptr, nullptr);
    if (!h) return false;
    // Nested controls are left out because keyboard navigation works on direct children, and
    // controlOf maps anything deeper to its direct child.
    if (parent == wm::realWindow(dlg)) d->order.push_back(h);
    if (resStatic) {
      ULONG rid = static_cast<ULONG>(std::strtoul(text.c_str() + 1, nullptr, 10));
      ULONG handle = 0;
      if (resType == RT_BITMAP) {
        HBITMAP bm = VgLoadBitmap(0, d->hmod, rid, 0, 0);
        // A picture that fails to load does not fail the dialog: the static just receives no
        // handle. Loaded ones are recorded for destroyDialogData.
        if (bm) d->bitmaps.push_back(bm);
        handle = bm;
      } else {
        HPOINTER p = VwLoadPointer(HWND_DESKTOP, d->hmod, rid);
        if (p) d->pointers.push_back(p);
        handle = p;
      }
      if (handle) VwSendMsg(h, SM_SETHANDLE, MPFROMLONG(handle), nullptr);
    }
    // The first match wins, and a control is tested before its children, so template order decides
    // when several buttons carry BS_DEFAULT.
    if (!d->defButton && isPushButton(h) && (style & BS_DEFAULT)) d->defButton = h;
    if (!it.children.empty() && !createItems(dlg, h, d, it.children)) return false;
  }
  return true;
}

// Parses the whole template before making any window, so bad data leaves nothing to undo. Then it
// creates the frame hidden, attaches the dialog data, makes the controls, installs proc, sends
// WM_INITDLG and finally shows the dialog if the template asked for it.
HWND createDialog(HWND parent, HWND owner, PFNWP proc, const uint8_t *pb, size_t cbAvail, HMODULE hmod, PVOID params) {
  // The smallest template is a 14-byte header and one 30-byte record, 44 bytes in all.
  if (!pb || cbAvail < 14 + 30) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  // The template states its own length in its first word; the shorter of that and the available
  // bytes bounds every later read.
  size_t cb = std::min<size_t>(le16(pb), cbAvail);
  size_t first = le16(pb + 6);
  USHORT idFocus = le16(pb + 8), iFocus = le16(pb + 10);
  if (cb < 14 || first < 14 || first + 30 > cb) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  // An upper limit rather than the true number, since strings and control data may follow the
  // records: 200 bytes with first 14 allow 6. The child counts decide how many are actually read.
  size_t count = (cb - first) / 30;
  size_t i = 0;
  ParsedItem root;
  if (!parseItem(pb, cb, first, count, i, root, 0)) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  // WS_VISIBLE is held back until WM_INITDLG has returned, so the dialog is not seen while it is
  // being filled.
  bool visible = (root.style & WS_VISIBLE) != 0;
  FRAMECDATA fcd{};
  PFRAMECDATA pfcd = nullptr;
  // Frame data shorter than the structure is ignored. It is copied out because it may stand at an
  // unaligned offset, and a missing resource module is replaced by the one the template came from.
  if (root.ctlData && le16(root.ctlData) >= sizeof(FRAMECDATA)) {
    std::memcpy(&fcd, root.ctlData, sizeof fcd);
    if (!fcd.hmodResources) fcd.hmodResources = hmod;
    pfcd = &fcd;
  }
  HWND dlg = VwCreateWindow(parent ? parent : HWND_DESKTOP, root.cls.c_str(), root.text.c_str(),
                            root.style & ~WS_VISIBLE, root.x * DLGUNIT_CX, root.y * DLGUNIT_CY, root.cx * DLGUNIT_CX,
                            root.cy * DLGUNIT_CY, owner, HWND_TOP, root.id, pfcd, nullptr);
  if (!dlg) return 0;
  // The root item may name any class, but the dialog data needs a frame state to hang on, so a
  // window of another kind is refused.
  FrameState *st = frameState(dlg);
  if (!st) {
    VwDestroyWindow(dlg);
    setError(VWERR_INVALID_CLASS);
    return 0;
  }
  auto *d = new DialogData;
  d->hmod = hmod;
  // Attached before the controls are made, so that messages arriving during their creation already
  // find a dialog. From here on the frame state holds d, and the failure path below only destroys
  // the window.
  st->dlg = d;
  if (!createItems(dlg, dlg, d, root.children)) {
    VwDestroyWindow(dlg);
    return 0;
  }
  formatFrame(dlg);
  // Installed once the controls exist, so the dialog procedure does not see the building phase and
  // can find its items when WM_INITDLG comes.
  if (proc) VwSubclassWindow(dlg, proc);
  HWND focus = 0;
  if (idFocus) focus = VwWindowFromID(dlg, idFocus);
  // The second choice is a 1-based position among the direct controls, so 3 picks order[2]. Both 0
  // and 0xFFFF mean that no position was given.
  if (!focus && iFocus != 0xFFFF && iFocus >= 1 && iFocus <= d->order.size()) focus = d->order[iFocus - 1u];
  if (!focus) focus = enumItem(dlg, 0, EDI_FIRSTTABITEM);
  // A nonzero answer says that the dialog procedure placed the focus itself, so the choice made
  // above is dropped. The procedure may also have destroyed the dialog, hence the test that
  // follows.
  bool setItself = VwSendMsg(dlg, WM_INITDLG, MPFROMLONG(focus), MPFROMP(params)) != nullptr;
  if (!VwIsWindow(0, dlg)) return 0;
  // Recorded even when the dialog stays hidden, as no focus call is made in that case.
  if ((st = frameState(dlg)) && !setItself && focus) st->lastFocus = focus;
  if (visible) {
    VwSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    if (!setItself && focus && VwIsWindow(0, focus)) VwSetFocus(HWND_DESKTOP, focus);
  }
  return dlg;
}

}  // namespace

HWND dialogFirstFocus(HWND hwndDlg) { return enumItem(hwndDlg, 0, EDI_FIRSTTABITEM); }

// Uses the same group bounds as enumItem but returns the whole group, including unusable controls.
// The parent need not be a dialog, since orderOf then relies on the enumeration alone. A window
// not in the order forms a group of one.
std::vector<HWND> groupOf(HWND hwnd) {
  HWND parent = VwQueryWindow(hwnd, QW_PARENT);
  std::vector<HWND> all = orderOf(parent);
  auto it = std::find(all.begin(), all.end(), hwnd);
  if (it == all.end()) return {hwnd};
  size_t at = static_cast<size_t>(it - all.begin());
  size_t start = at;
  while (start > 0 && !(styleOf(all[start]) & WS_GROUP)) --start;
  size_t end = at + 1;
  while (end < all.size() && !(styleOf(all[end]) & WS_GROUP)) ++end;
  return std::vector<HWND>(all.begin() + static_cast<long>(start), all.begin() + static_cast<long>(end));
}

HWND dialogControlOf(HWND dlg, HWND hwnd) { return controlOf(dlg, hwnd); }

// Moves the default look along with the focus. With OK as default, focusing Cancel takes the look
// from OK and gives it to Cancel; when Cancel loses the focus, OK gets it back. The default button
// losing the focus changes nothing.
void dialogButtonFocus(HWND button, bool gained) {
  HWND dlg = VwQueryWindow(button, QW_PARENT);
  if (!dlgData(dlg)) return;
  HWND def = defaultButton(dlg);
  if (gained) {
    if (def && def != button) VwSendMsg(def, BM_SETDEFAULT, MPFROMLONG(0), nullptr);
    VwSendMsg(button, BM_SETDEFAULT, MPFROMLONG(1), nullptr);
  } else if (button != def) {
    VwSendMsg(button, BM_SETDEFAULT, MPFROMLONG(0), nullptr);
    if (def) VwSendMsg(def, BM_SETDEFAULT, MPFROMLONG(1), nullptr);
  }
}

// Returns true when the key is used up. On false VwDefDlgProc passes the message on to frameProc.
bool dialogKey(HWND dlg, MPARAM mp1, MPARAM mp2) {
  USHORT fs = CHARMSG_FS(mp1), ch = CHARMSG_CHR(mp2), vk = CHARMSG_VKEY(mp2);
  if (fs & KC_KEYUP) return false;
  // The focus may be on a child inside a control, so navigation starts from the direct child that
  // holds it.
  HWND focus = VwQueryFocus(HWND_DESKTOP);
  HWND ctl = focus ? controlOf(dlg, focus) : 0;
  if (fs & KC_VIRTUALKEY) {
    bool shift = (fs & KC_SHIFT) != 0;
    // A backward tab can arrive as VK_BACKTAB or as VK_TAB with Shift, and both go the same way.
    // The key is consumed even when no control can take the focus.
    if (((vk == VK_TAB && !shift) || vk == VK_BACKTAB || (vk == VK_TAB && shift)) && !(fs & (KC_CTRL | KC_ALT))) {
      HWND to = enumItem(dlg, ctl, (vk == VK_TAB && !shift) ? EDI_NEXTTABITEM : EDI_PREVTABITEM);
      if (to) VwSetFocus(HWND_DESKTOP, checkedInGroup(dlg, to));
      return true;
    }
    if ((vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT) && !(fs & (KC_CTRL | KC_ALT)) && ctl) {
      HWND to = enumItem(dlg, ctl, (vk == VK_DOWN || vk == VK_RIGHT) ? EDI_NEXTGROUPITEM : EDI_PREVGROUPITEM);
      if (to && to != ctl) {
        VwSetFocus(HWND_DESKTOP, to);
        // With automatic radio buttons the selection follows the arrow keys. One that is already
        // checked is not clicked, which spares the dialog a repeated notification.
        if (isClass(to, WC_BUTTON) && (styleOf(to) & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON &&
            !VwSendMsg(to, BM_QUERYCHECK, nullptr, nullptr))
          VwSendMsg(to, BM_CLICK, MPFROMLONG(0), nullptr);
      }
      return true;
    }
    if ((vk == VK_ENTER || vk == VK_NEWLINE) && !(fs & (KC_CTRL | KC_ALT))) {
      // A focused push button takes Enter ahead of the default button. If the chosen button is
      // disabled or hidden nothing is clicked, yet the key still counts as handled.
      HWND b = (ctl && isPushButton(ctl) && usable(ctl)) ? ctl : defaultButton(dlg);
      if (b && usable(b)) VwSendMsg(b, BM_CLICK, MPFROMLONG(0), nullptr);
      return true;
    }
    if (vk == VK_ESC && !(fs & (KC_CTRL | KC_ALT | KC_SHIFT))) {
      // Posted as a command and not dismissed here, so the dialog procedure sees the cancel first
      // and can refuse it.
      VwPostMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return true;
    }
  }
  // Mnemonics: with Alt anywhere, alone while a button has the focus.
  bool buttonFocus = ctl && isClass(ctl, WC_BUTTON);
  // The range check keeps ch within what toupper accepts and leaves out the space.
  if ((fs & KC_CHAR) && ch > ' ' && ch < 0x100 && !(fs & KC_CTRL) && ((fs & KC_ALT) || buttonFocus)) {
    char up = static_cast<char>(std::toupper(ch));
    std::vector<HWND> all = orderOf(dlg);
    for (size_t i = 0; i < all.size(); ++i) {
      HWND h = all[i];
      if (!VwIsWindowVisible(h) || mnemonicOf(windowText(h)) != up) continue;
      if (isClass(h, WC_BUTTON)) {
        // A button that cannot be used is passed over and the search goes on, so a later control
        // with the same letter can still answer.
        if (!usable(h)) continue;
        VwSetFocus(HWND_DESKTOP, h);
        VwSendMsg(h, BM_CLICK, MPFROMLONG(0), nullptr);
        return true;
      }
      if (isClass(h, WC_STATIC)) {
        // A label: the next control that takes the focus.
        for (size_t j = i + 1; j < all.size(); ++j)
          if (usable(all[j]) && !isClass(all[j], WC_STATIC)) {
            // Activating the label "~Name" in front of an entry field focuses that field without
            // clicking it; in front of radio buttons it goes to the checked one.
            VwSetFocus(HWND_DESKTOP, checkedInGroup(dlg, all[j]));
            return true;
          }
      }
    }
  }
  return false;
}

}  // namespace tvx::ctl

using namespace tvx;
using namespace tvx::ctl;

extern "C" {

// No C++ exception leaves an exported call: running out of memory is a failure.
HWND APIENTRY VwCreateDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, PVOID pTemplate, PVOID pCreateParams) try {
  auto *pb = static_cast<const uint8_t *>(pTemplate);
  if (!pb) {
    setError(VWERR_NULL_POINTER);
    return 0;
  }
  // A template in memory comes without a separate size, so its own first word serves as the
  // available length. Module 0 is then used for the pictures it names.
  return createDialog(hwndParent, hwndOwner, pfnDlgProc, pb, le16(pb), 0, pCreateParams);
} catch (const std::bad_alloc &) {
  setError(VGERR_INSUFFICIENT_MEMORY);
  return 0;
}

HWND APIENTRY VwLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                        PVOID pCreateParams) try {
  const uint8_t *pb = nullptr;
  ULONG cb = 0;
  if (!resourceBytes(hmod, RT_DIALOG, idDlg, pb, cb)) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  // The module that holds the template also supplies the bitmaps and pointers its statics refer
  // to.
  return createDialog(hwndParent, hwndOwner, pfnDlgProc, pb, cb, hmod, pCreateParams);
} catch (const std::bad_alloc &) {
  setError(VGERR_INSUFFICIENT_MEMORY);
  return 0;
}

// Runs a message loop until the dialog is dismissed, destroyed or the queue quits. Only a
// dismissal gives its own result; the other endings return DID_ERROR. The dialog is not destroyed
// here, so a caller can still read its controls.
ULONG APIENTRY VwProcessDlg(HWND hwndDlg) {
  DialogData *d = dlgData(hwndDlg);
  if (!d) {
    setError(VWERR_INVALID_HWND);
    return DID_ERROR;
  }
  d->modal = true;
  d->dismissed = false;
  d->result = DID_ERROR;
  ModalOwner owner;
  owner.top = ownerTop(VwQueryWindow(hwndDlg, QW_OWNER));
  // Must be read before the owner is disabled and the dialog activated, because both can move the
  // focus.
  owner.before = VwQueryFocus(HWND_DESKTOP);  // the keyboard goes back there at the end
  if (owner.top && VwIsWindowEnabled(owner.top)) {
    VwEnableWindow(owner.top, FALSE);
    owner.disabled = true;
  }
  // VwDismissDlg works from this copy. The local one stays for the case where the dialog data is
  // gone by the time the loop ends.
  d->owner = owner;
  d->handedBack = false;
  VwSetWindowPos(hwndDlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
  ULONG result = DID_ERROR;
  QMSG q{};
  for (;;) {
    // Fetched afresh on each turn, as the message just dispatched may have destroyed the dialog.
    d = dlgData(hwndDlg);
    if (!d) break;
    if (d->dismissed) {
      result = d->result;
      d->modal = false;
      break;
    }
    if (!VwGetMsg(0, &q, 0, 0, 0)) {
      // The quit message was taken by this inner loop, so it is posted again for the loop outside
      // to end as well.
      if (HMQ hmq = static_cast<HMQ>(VwQueryWindowULong(hwndDlg, QWL_HMQ))) VwPostQueueMsg(hmq, WM_QUIT, q.mp1, q.mp2);
      if ((d = dlgData(hwndDlg))) d->modal = false;
      break;
    }
    VwDispatchMsg(0, &q);
  }
  // Ended without VwDismissDlg (a quit, the dialog destroyed): the owner takes it back now.
  if (!(d = dlgData(hwndDlg)) || !d->handedBack) {
    if (d) d->handedBack = true;
    handBack(hwndDlg, owner);
  }
  return result;
}

BOOL APIENTRY VwCenterDlg(HWND hwndDlg) {
  SWP dlg{};
  if (!VwIsWindow(0, hwndDlg) || !VwQueryWindowPos(hwndDlg, &dlg)) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  LONG scx = VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), scy = VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  RECTL over{0, 0, scx, scy};
  HWND top = ownerTop(VwQueryWindow(hwndDlg, QW_OWNER));
  SWP o{};
  if (top && top != hwndDlg && VwIsWindowVisible(top) && VwQueryWindowPos(top, &o))
    over = RECTL{o.x, o.y, o.x + o.cx, o.y + o.cy};
  // Centers over the owner, then keeps the dialog on the screen: an owner from 100 to 500 and a
  // width of 300 give x = 150. A dialog wider than the screen has an upper limit of 0 and starts
  // at the left edge.
  LONG x = std::clamp<LONG>((over.xLeft + over.xRight - dlg.cx) / 2, 0, std::max<LONG>(scx - dlg.cx, 0));
  LONG y = std::clamp<LONG>((over.yBottom + over.yTop - dlg.cy) / 2, 0, std::max<LONG>(scy - dlg.cy, 0));
  return VwSetWindowPos(hwndDlg, 0, x, y, 0, 0, SWP_MOVE);
}

// Loads, runs and destroys in one call. The result is taken before the window goes, and a handler
// may already have destroyed it. A failed load returns DID_ERROR, the same value as a run that
// ended without dismissal.
ULONG APIENTRY VwDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                        PVOID pCreateParams) {
  HWND dlg = VwLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
  if (!dlg) return DID_ERROR;
  ULONG r = VwProcessDlg(dlg);
  if (VwIsWindow(0, dlg)) VwDestroyWindow(dlg);
  return r;
}

// Stores the result, gives the keyboard back, then hides the window; destroying it is left to the
// caller. A dialog that is not running modally is only hidden and gets its result recorded.
BOOL APIENTRY VwDismissDlg(HWND hwndDlg, ULONG ulResult) {
  DialogData *d = dlgData(hwndDlg);
  if (!d) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  d->result = ulResult;
  d->dismissed = true;
  if (d->modal && !d->handedBack) {
    // Set before the call, because changing the activation sends messages and a handler may
    // dismiss the dialog again.
    d->handedBack = true;
    handBack(hwndDlg, d->owner);
    if (!(d = dlgData(hwndDlg))) return TRUE;  // gone meanwhile
  }
  VwShowWindow(hwndDlg, FALSE);
  VwPostMsg(hwndDlg, WM_NULL, nullptr, nullptr);  // wakes the modal loop
  return TRUE;
}

MRESULT APIENTRY VwDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // A frame that is not a dialog (a subclass may hand its messages here) gets frame
  // processing: its close goes to its client, not to a Cancel command.
  if (!dlgData(hwndDlg))
    return isFrameWindow(hwndDlg) ? frameProc(hwndDlg, msg, mp1, mp2) : VwDefWindowProc(hwndDlg, msg, mp1, mp2);
  switch (msg) {
    case WM_INITDLG: return nullptr;
    case WM_COMMAND:
      // Any command that gets this far ends the dialog with the command's identifier as result. A
      // dialog procedure that wants to stay open must handle WM_COMMAND itself.
      if (dlgData(hwndDlg)) VwDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
      return nullptr;
    case WM_CLOSE:
      // Closing takes the same path as Escape, so one handler for DID_CANCEL covers both.
      VwPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return nullptr;
    case WM_CHAR:
      if (dialogKey(hwndDlg, mp1, mp2)) return MRFROMLONG(1);
      return frameProc(hwndDlg, msg, mp1, mp2);
    case WM_HELP: helpRequest(hwndDlg); return nullptr;
    // Notifications that the dialog procedure left alone end here and do not reach frameProc.
    case WM_CONTROL:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_INITMENU:
    case WM_MENUSELECT:
    case WM_MENUEND: return nullptr;
    default: return frameProc(hwndDlg, msg, mp1, mp2);
  }
}

BOOL APIENTRY VwSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
  HWND h = VwWindowFromID(hwndDlg, idItem);
  return h ? VwSetWindowText(h, pszText) : FALSE;
}

ULONG APIENTRY VwQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
  // Emptied first, so the caller has a valid string even when the item does not exist.
  if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = 0;
  HWND h = VwWindowFromID(hwndDlg, idItem);
  return h ? static_cast<ULONG>(VwQueryWindowText(h, cchBufferMax, pchBuffer)) : 0;
}

LONG APIENTRY VwQueryDlgItemTextLength(HWND hwndDlg, ULONG idItem) {
  HWND h = VwWindowFromID(hwndDlg, idItem);
  return h ? VwQueryWindowTextLength(h) : 0;
}

BOOL APIENTRY VwSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned) {
  // The longest text is "-32768", which fits easily. The value 0xFFFF is written as -1 when signed
  // and as 65535 when not.
  char buf[16];
  if (fSigned)
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<SHORT>(usValue)));
  else
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(usValue));
  return VwSetDlgItemText(hwndDlg, idItem, buf);
}

// Succeeds only if the whole text, apart from blanks at the ends, is a number in range. A sign is
// accepted only for signed reading, and a sign alone fails. On failure the result is left at 0.
BOOL APIENTRY VwQueryDlgItemShort(HWND hwndDlg, ULONG idItem, PSHORT psResult, BOOL fSigned) {
  if (psResult) *psResult = 0;
  HWND h = VwWindowFromID(hwndDlg, idItem);
  if (!h || !psResult) return FALSE;
  std::string t = windowText(h);
  size_t b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
  if (b == std::string::npos) return FALSE;
  t = t.substr(b, e - b + 1);
  bool neg = false;
  size_t i = 0;
  if (fSigned && (t[0] == '-' || t[0] == '+')) {
    neg = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return FALSE;
  long v = 0;
  for (; i < t.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return FALSE;
    v = v * 10 + (t[i] - '0');
    // Stopping above 70000 keeps v from overflowing on a long row of digits, while every value up
    // to 65535 still gets through to the exact range check.
    if (v > 70000) return FALSE;
  }
  if (neg) v = -v;
  // An unsigned value above 32767 is stored as the same 16 bits: 40000 comes back as -25536 and
  // must be read through USHORT.
  if (fSigned ? (v < -32768 || v > 32767) : (v > 65535)) return FALSE;
  *psResult = static_cast<SHORT>(v);
  return TRUE;
}

MRESULT APIENTRY VwSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND h = VwWindowFromID(hwndDlg, idItem);
  return h ? VwSendMsg(h, msg, mp1, mp2) : nullptr;
}

BOOL APIENTRY VwEnableControl(HWND hwndDlg, ULONG idItem, BOOL fEnable) {
  HWND h = VwWindowFromID(hwndDlg, idItem);
  return h ? VwEnableWindow(h, fEnable) : FALSE;
}

BOOL APIENTRY VwShowControl(HWND hwndDlg, ULONG idItem, BOOL fShow) {
  HWND h = VwWindowFromID(hwndDlg, idItem);
  return h ? VwShowWindow(h, fShow) : FALSE;
}

HWND APIENTRY VwEnumDlgItem(HWND hwndDlg, HWND hwnd, ULONG code) {
  if (!VwIsWindow(0, hwndDlg)) {
    setError(VWERR_INVALID_HWND);
    return 0;
  }
  return enumItem(hwndDlg, hwnd, code);
}

BOOL APIENTRY VwMapDlgPoints(HWND, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords) {
  // A null array is acceptable when there are no points to convert.
  if (!prgwptl && cwpt) return FALSE;
  for (ULONG i = 0; i < cwpt; ++i) {
    if (fCalcWindowCoords) {
      prgwptl[i].x *= DLGUNIT_CX;
      prgwptl[i].y *= DLGUNIT_CY;
    } else {
      // Integer division drops the remainder, so a point that is not a multiple of the unit does
      // not return to its old place when converted back.
      prgwptl[i].x /= DLGUNIT_CX;
      prgwptl[i].y /= DLGUNIT_CY;
    }
  }
  return TRUE;
}

}  // extern "C"
