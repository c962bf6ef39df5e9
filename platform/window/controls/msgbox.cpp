// Message boxes drawn on the screen: a dialog frame with a title bar, the style's icon, the
// text wrapped to at most kTextWidth pels and a row of push buttons (the style's default
// button is the dialog's default and has the focus), run modally on the caller's thread
// with its owner's top-level window disabled.
//
// Keys: Enter presses the button with the focus, Tab and the arrows move between the
// buttons, a button's mnemonic (Y, N, O, C, R, A, I, E) presses it, Esc answers Cancel when
// the box has it (a box of one button: that button; otherwise Esc does nothing). A click
// on a button answers it. The Help button of MB_HELP asks for help and leaves the box up.
#include <algorithm>
#include <cstring>

#include "ctl.hpp"
#include "tvxbytes.hpp"

namespace tvx::ctl {

namespace {

constexpr LONG kMargin = 12;      // pels around and between the parts
constexpr LONG kTextWidth = 300;  // widest line of text
constexpr LONG kIcon = 32;
constexpr LONG kButtonCy = 24, kButtonMinCx = 64, kButtonGap = 8, kButtonPad = 24;
constexpr USHORT kTextId = 0x7F01, kIconId = 0x7F02;

const char *buttonText(ULONG id) {
  switch (id) {
    case MBID_OK: return "~OK";
    case MBID_CANCEL: return "~Cancel";
    case MBID_ABORT: return "~Abort";
    case MBID_RETRY: return "~Retry";
    case MBID_IGNORE: return "~Ignore";
    case MBID_YES: return "~Yes";
    case MBID_NO: return "~No";
    case MBID_ENTER: return "~Enter";
    case MBID_HELP: return "~Help";
    default: return "";
  }
}

LONG iconOf(ULONG style) {
  switch (style & 0x00F0) {
    case MB_ICONQUESTION: return SPTR_ICONQUESTION;
    case MB_ICONEXCLAMATION: return SPTR_ICONWARNING;
    case MB_ICONASTERISK: return SPTR_ICONINFORMATION;
    case MB_ICONHAND: return SPTR_ICONERROR;
    default: return 0;
  }
}

LONG even(LONG v) { return (v + 1) & ~1L; }

// A dialog template (vwdlg.h) built item by item: the frame first, then its controls.
class TemplateWriter {
 public:
  struct Item {
    USHORT cls;  // class number
    std::string text;
    ULONG style;
    LONG x, y, cx, cy;  // pels (made dialog units)
    USHORT id;
    std::vector<uint8_t> ctlData;
  };
  std::vector<uint8_t> build(const Item &frame, const std::vector<Item> &controls, USHORT idFocus) const {
    std::vector<const Item *> all{&frame};
    for (const Item &c : controls) all.push_back(&c);
    size_t first = 14, extra = first + 30 * all.size();
    std::vector<uint8_t> out(extra, 0);
    for (size_t i = 0; i < all.size(); ++i) {
      const Item &it = *all[i];
      uint8_t *p = &out[first + 30 * i];
      putLe16(p + 2, i == 0 ? static_cast<uint16_t>(controls.size()) : 0);
      putLe16(p + 4, 0);
      putLe16(p + 6, it.cls);
      putLe32(p + 12, it.style);
      putLe16(p + 16, static_cast<uint16_t>(it.x / DLGUNIT_CX));
      putLe16(p + 18, static_cast<uint16_t>(it.y / DLGUNIT_CY));
      putLe16(p + 20, static_cast<uint16_t>(it.cx / DLGUNIT_CX));
      putLe16(p + 22, static_cast<uint16_t>(it.cy / DLGUNIT_CY));
      putLe16(p + 24, it.id);
      if (!it.text.empty()) {
        putLe16(p + 8, static_cast<uint16_t>(it.text.size()));
        putLe16(p + 10, static_cast<uint16_t>(out.size()));
        out.insert(out.end(), it.text.begin(), it.text.end());
        out.push_back(0);
        p = &out[first + 30 * i];
      }
      if (!it.ctlData.empty()) {
        putLe16(p + 28, static_cast<uint16_t>(out.size()));
        out.insert(out.end(), it.ctlData.begin(), it.ctlData.end());
      }
    }
    putLe16(&out[0], static_cast<uint16_t>(out.size()));
    putLe16(&out[6], static_cast<uint16_t>(first));
    putLe16(&out[8], idFocus);
    putLe16(&out[10], 0xFFFF);
    return out;
  }
};

// The box: Esc answers the cancel button kept in QWL_USER (0: Esc does nothing); every
// WM_COMMAND ends it with its id.
MRESULT EXPENTRY boxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CHAR && keyDown(mp1) && (CHARMSG_FS(mp1) & KC_VIRTUALKEY) && CHARMSG_VKEY(mp2) == VK_ESC &&
      !(CHARMSG_FS(mp1) & (KC_CTRL | KC_ALT | KC_SHIFT))) {
    if (ULONG cancel = VwQueryWindowULong(hwnd, QWL_USER)) VwDismissDlg(hwnd, cancel);
    return MRFROMLONG(1);
  }
  if (msg == WM_CLOSE) {
    if (ULONG cancel = VwQueryWindowULong(hwnd, QWL_USER)) VwDismissDlg(hwnd, cancel);
    return nullptr;
  }
  return VwDefDlgProc(hwnd, msg, mp1, mp2);
}

// A box needs a queue for its windows and its loop: without one VwCreateDlg fails and the
// box is not shown.
bool runBox(const wm::MessageBoxRequest &request, ULONG &answer) {
  HPS mps = measurePs();
  FontBox fb = fontBox(mps);
  std::vector<std::string> lines = wrapLines(mps, request.text, kTextWidth, true);
  LONG textCx = 0;
  for (const std::string &l : lines) textCx = std::max(textCx, textWidth(mps, l));
  LONG textCy = fb.height * static_cast<LONG>(std::max<size_t>(lines.size(), 1));
  LONG icon = iconOf(request.style);
  std::vector<ULONG> ids = request.buttons;
  if (request.style & MB_HELP) ids.push_back(MBID_HELP);
  std::vector<LONG> widths;
  LONG rowCx = 0;
  for (ULONG id : ids) {
    LONG w = even(std::max(kButtonMinCx, textWidth(mps, stripMnemonic(buttonText(id))) + kButtonPad));
    widths.push_back(w);
    rowCx += w + (rowCx ? kButtonGap : 0);
  }
  LONG border = VwQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME), title = VwQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
  LONG contentCx = (icon ? kIcon + kMargin : 0) + textCx;
  LONG clientCx = even(std::max({contentCx, rowCx, LONG{120}}) + 2 * kMargin);
  LONG contentCy = std::max(textCy, icon ? kIcon : LONG{0});
  LONG clientCy = even(kMargin + kButtonCy + kMargin + contentCy + kMargin);
  LONG frameCx = even(clientCx + 2 * border), frameCy = even(clientCy + 2 * border + title);

  // Controls in the frame's coordinates: the client area starts inside the border.
  LONG ox = even(border), oy = even(border);
  using Item = TemplateWriter::Item;
  std::vector<Item> controls;
  LONG contentY = oy + kMargin + kButtonCy + kMargin;
  LONG textX = ox + kMargin + (icon ? kIcon + kMargin : 0);
  if (icon)
    controls.push_back(
        Item{5, "", SS_ICON | WS_VISIBLE, ox + kMargin, even(contentY + contentCy - kIcon), kIcon, kIcon, kIconId, {}});
  // The text as wrapped here, line by line: the static only breaks it at the line ends.
  // Beside the icon, a text lower than it stands in the middle of its height.
  // clang-format off
  controls.push_back(Item{5, "", SS_TEXT | DT_LEFT | DT_TOP | WS_VISIBLE, even(textX),
                          even(contentY + (contentCy - textCy) / 2), even(textCx + 1), even(textCy), kTextId, {}});
  // clang-format on
  LONG bx = ox + (clientCx - rowCx) / 2;
  for (size_t i = 0; i < ids.size(); ++i) {
    ULONG style = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE | (i == 0 ? WS_GROUP : 0);
    if (ids[i] == MBID_HELP) style |= BS_HELP;
    if (i == request.defButton && ids[i] != MBID_HELP) style |= BS_DEFAULT;
    controls.push_back(Item{
        3, buttonText(ids[i]), style, even(bx), oy + kMargin, widths[i], kButtonCy, static_cast<USHORT>(ids[i]), {}});
    bx += widths[i] + kButtonGap;
  }
  std::vector<uint8_t> fcd(sizeof(FRAMECDATA), 0);
  putLe16(&fcd[0], sizeof(FRAMECDATA));
  putLe32(&fcd[4], FCF_TITLEBAR | FCF_DLGBORDER);
  Item frame{
      1,  "", FS_DLGBORDER | WS_CLIPSIBLINGS | WS_SAVEBITS, 0, 0, frameCx, frameCy, static_cast<USHORT>(request.id),
      fcd};
  std::vector<uint8_t> tpl =
      TemplateWriter().build(frame, controls, static_cast<USHORT>(request.buttons[request.defButton]));
  HWND dlg = VwCreateDlg(HWND_DESKTOP, request.owner, boxProc, tpl.data(), nullptr);
  if (!dlg) return false;
  VwSetWindowText(dlg, request.title.c_str());
  std::string shown;
  for (size_t i = 0; i < lines.size(); ++i) shown += (i ? "\n" : "") + lines[i];
  VwSetDlgItemText(dlg, kTextId, shown.c_str());
  if (icon)
    VwSendDlgItemMsg(dlg, kIconId, SM_SETHANDLE, MPFROMLONG(VwQuerySysPointer(HWND_DESKTOP, icon, FALSE)), nullptr);
  ULONG cancel = 0;
  if (std::find(request.buttons.begin(), request.buttons.end(), static_cast<ULONG>(MBID_CANCEL)) !=
      request.buttons.end())
    cancel = MBID_CANCEL;
  else if (request.buttons.size() == 1)
    cancel = request.buttons[0];
  VwSetWindowULong(dlg, QWL_USER, cancel);
  // Over the middle of the owner's window (else of the screen), wholly on the screen.
  VwSetWindowPos(dlg, HWND_TOP, 0, 0, frameCx, frameCy, SWP_SIZE);
  VwCenterDlg(dlg);
  wm::messageBoxShown(dlg);
  answer = VwProcessDlg(dlg);
  wm::messageBoxShown(0);
  if (VwIsWindow(0, dlg)) VwDestroyWindow(dlg);
  return true;
}

}  // namespace

void installMessageBoxRunner() { wm::setMessageBoxRunner(&runBox); }

}  // namespace tvx::ctl
