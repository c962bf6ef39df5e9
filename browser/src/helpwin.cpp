// The help window (class "AlphaH"): the command syntax and the keys, 29 coloured lines.
#include <algorithm>
#include <cstring>

#include "app.hpp"

namespace dovur {

namespace {

// Shows a fixed table of coloured text lines in one window and scrolls it by whole lines. helpProc
// turns scroll-bar and key input into calls of moveTo, which stores the new first line in the
// state shared through app(), scrolls or invalidates the window and sets the bar; paint then draws
// from that line down. openHelpWindow sets helpFrame, which marks the window as open and lets
// setBar find the scroll bar; WM_DESTROY clears it so that the window can be opened again.
struct HelpLine {
  LONG colour;
  const char *text;
};

constexpr LONG BLACK = CLR_BLACK, WHITE = CLR_WHITE, BROWN = CLR_BROWN, BLUE = CLR_BLUE, DARKCYAN = CLR_DARKCYAN;

// The row count must equal kHelpLines: surplus rows do not compile, and missing rows would leave
// null text pointers that paint hands to strlen.
const HelpLine kLines[kHelpLines] = {
    {BLACK, "The syntax of Pervia is :- "},
    {WHITE, " "},
    {BROWN, "START PERVIA [file] [/p [profile]] "},
    {WHITE, " "},
    {BLUE, "The following commands may be used in the Command dialog :-"},
    {WHITE, " "},
    {DARKCYAN, "/s - search for string"},
    {DARKCYAN, "\"s - search for string asis"},
    {DARKCYAN, ":n - goto line n."},
    {WHITE, " "},
    {BLUE, "The following Function keys may be used :-"},
    {DARKCYAN, "F1 - Help."},
    {DARKCYAN, "F2 - Font."},
    {DARKCYAN, "F3 - Terminate."},
    {DARKCYAN, "F4 - allocate."},
    {DARKCYAN, "F5 - repeat command."},
    {DARKCYAN, "F6 - command."},
    {DARKCYAN, "F7 - scroll up 1/2 a screen."},
    {DARKCYAN, "F8 - scroll down 1/2 a screen."},
    {DARKCYAN, "F14 - (F2+Shift) Colour."},
    {DARKCYAN, "Page_Up - scroll up 1 screen."},
    {DARKCYAN, "Page_Down - scroll down 1 screen."},
    {DARKCYAN, "Home - scroll to top of file."},
    {DARKCYAN, "End - scroll to bottom of file."},
    {DARKCYAN, "Delete+Ctrl - suppress highlighted lines."},
    {DARKCYAN, "Delete+Shift - restore suppressed lines."},
    {DARKCYAN, "Button 1 - isolate label."},
    {DARKCYAN, "Button 2 - locate isolated label."},
    {DARKCYAN, "Button 1 - double click - expand label."},
};

constexpr LONG kLastFirst = kHelpLines - 1;  // the first shown line stays within 0..28

LONG height(HWND hwnd) {
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  return r.yTop;
}

void setBar() {
  Browser &b = app();
  if (HWND bar = VwWindowFromID(b.helpFrame, FID_VERTSCROLL))
    VwSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(b.helpFirst), MPFROM2SHORT(1, kHelpLines));
}

// Moves the first shown line to `first` (kept within 0..28); a move by one line scrolls the
// pels, any other repaints.
void moveTo(HWND hwnd, LONG first) {
  Browser &b = app();
  first = std::clamp<LONG>(first, 0, kLastFirst);
  LONG by = first - b.helpFirst;
  // Stored before the scroll or repaint is requested, because paint reads helpFirst to choose the
  // lines it draws.
  b.helpFirst = first;
  if (by == 1 || by == -1)
    VwScrollWindow(hwnd, 0, by * b.lineHeight, nullptr, nullptr, 0, nullptr, SW_INVALIDATERGN);
  else if (by != 0)
    VwInvalidateRect(hwnd, nullptr, FALSE);
  setBar();
}

// Whole lines that fit in the window; the divisor is at least 1, so a line height still at 0
// cannot divide by zero.
LONG page(HWND hwnd) { return height(hwnd) / std::max<LONG>(app().lineHeight, 1); }

void paint(HWND hwnd) {
  Browser &b = app();
  WindowPaint paint(hwnd);
  if (!paint.hps()) return;
  LONG y = paint.rect().yTop;
  for (LONG i = std::clamp<LONG>(b.helpFirst, 0, kLastFirst); i < kHelpLines && y > -b.lineHeight; ++i) {
    // Lowered before drawing, so the first line stands one line height under the top.
    y -= b.lineHeight;
    POINTL p{b.charWidth, y};
    VgSetColor(paint.hps(), kLines[i].colour);
    VgCharStringAt(paint.hps(), &p, static_cast<LONG>(std::strlen(kLines[i].text)), kLines[i].text);
  }
}

}  // namespace

void openHelpWindow() {
  Browser &b = app();
  if (b.helpFrame) {
    messageBox("There is a Help window already open !", "Help !", MB_OK | MB_INFORMATION);
    return;
  }
  ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_VERTSCROLL | FCF_ICON;
  HWND client = 0;
  HWND frame = VwCreateStdWindow(b.mainClient, 0, &fcf, "AlphaH", "Help", 0, 0, ID_DOCUMENT, &client);
  if (!frame) {
    errorRoutine(b.mainFrame, b.mainClient);
    return;
  }
  // Must precede setBar, which looks up the scroll bar through helpFrame.
  b.helpFrame = frame;
  b.helpFirst = 0;
  // F3 inside the help window closes it (before the main window's F3 ends the program).
  if (HACCEL keys = VwLoadAccelTable(b.hab, 0, ID_HELPKEYS)) VwSetAccelTable(b.hab, keys, frame);
  VwSetWindowText(frame, "Help");
  setBar();
  placeNewWindow(frame, false);
}

MRESULT EXPENTRY helpProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Browser &b = app();
  switch (msg) {
    case WM_PAINT: paint(hwnd); return nullptr;
    case WM_VSCROLL: {
      SHORT pos = static_cast<SHORT>(SHORT1FROMMP(mp2));
      switch (SHORT2FROMMP(mp2)) {
        case SB_LINEUP: moveTo(hwnd, b.helpFirst - 1); break;
        case SB_LINEDOWN: moveTo(hwnd, b.helpFirst + 1); break;
        // Paging moves one line less than fits, so that one line stays in view: with 15 whole
        // lines the move is 14.
        case SB_PAGEUP: moveTo(hwnd, b.helpFirst - (page(hwnd) - 1)); break;
        case SB_PAGEDOWN: moveTo(hwnd, b.helpFirst + (page(hwnd) - 1)); break;
        case SB_SLIDERPOSITION: moveTo(hwnd, pos); break;
        default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
      }
      return nullptr;
    }
    case WM_CHAR: {
      USHORT fs = CHARMSG_FS(mp1);
      // Key releases are dropped here, so that one keystroke does not move the text twice.
      if (fs & KC_KEYUP) return nullptr;
      if (fs & KC_VIRTUALKEY) switch (CHARMSG_VKEY(mp2)) {
          case VK_PAGEUP: moveTo(hwnd, b.helpFirst - (page(hwnd) - 1)); return MRFROMLONG(TRUE);
          case VK_PAGEDOWN: moveTo(hwnd, b.helpFirst + (page(hwnd) - 1)); return MRFROMLONG(TRUE);
          case VK_HOME: moveTo(hwnd, 0); return MRFROMLONG(TRUE);
          case VK_END: moveTo(hwnd, kLastFirst); return MRFROMLONG(TRUE);
          case VK_ENTER:
          case VK_NEWLINE: VwInvalidateRect(hwnd, nullptr, FALSE); return MRFROMLONG(TRUE);
          case VK_F3: VwSendMsg(hwnd, WM_CLOSE, nullptr, nullptr); return MRFROMLONG(TRUE);
          default: break;
        }
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_COMMAND:
      // The same close as VK_F3 below WM_CHAR, for a terminate request that arrives as a command
      // instead of a key.
      if (COMMANDMSG_CMD(mp1) == IDM_TERMINATE) VwSendMsg(hwnd, WM_CLOSE, nullptr, nullptr);
      return nullptr;
    case WM_BUTTON1DOWN:
      if (VwQueryFocus(HWND_DESKTOP) != hwnd) VwSetFocus(HWND_DESKTOP, hwnd);
      VwInvalidateRect(hwnd, nullptr, FALSE);
      return MRFROMLONG(TRUE);
    case WM_ERASEBACKGROUND: return MRFROMLONG(TRUE);
    case WM_CLOSE:
      // Destroys the frame, not just this client; the state is reset in WM_DESTROY, so it is also
      // cleared when the window goes without a WM_CLOSE.
      if (b.helpFrame) VwDestroyWindow(b.helpFrame);
      return nullptr;
    case WM_DESTROY:
      b.helpFrame = 0;
      b.helpFirst = 0;
      return nullptr;
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace dovur
