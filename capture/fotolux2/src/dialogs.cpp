// The capture program's small dialogs: the bit count it asks for on a screen of an odd
// depth, and the product information shown at start-up and from the Help menu.
#include <cstdio>

#include "app.hpp"

namespace fotolux {

namespace {

// The character Esc in the small dialogs posts the OK command.
bool escPostsOk(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  // Key releases are passed over, so that one press of Esc posts one command and not two.
  if ((CHARMSG_FS(mp1) & KC_KEYUP) || (CHARMSG_CHR(mp2) & 0xFF) != 27) return false;
  VwPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), nullptr);
  return true;
}

}  // namespace

// The answer goes back in two ways: the chosen depth in g_state.bitCount, and the dialog result, 1
// to go on or 0 for cancel. IDC_CONTINUE also gives 1 but leaves the reported bit count as it was.
MRESULT EXPENTRY bitCountProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  CaptureState &s = g_state;
  switch (msg) {
    case WM_INITDLG: {
      char text[128];
      std::snprintf(text, sizeof text, "The hardware reports a %d bit per plane configuration, which is not standard!",
                    static_cast<int>(s.bitCount));
      VwSetDlgItemText(hwnd, IDC_BITCOUNTTEXT, text);
      VwCenterDlg(hwnd);
      for (ULONG id = IDC_BIT1; id <= IDC_BIT24; ++id) VwCheckButton(hwnd, id, 0);
      // Preselects a supported depth near the reported one: 2 gives 1 bit, 5 gives 4, 16 gives 8,
      // and anything above that 24.
      ULONG pick = s.bitCount <= 2 ? IDC_BIT1 : s.bitCount <= 6 ? IDC_BIT4 : s.bitCount <= 16 ? IDC_BIT8 : IDC_BIT24;
      VwCheckButton(hwnd, pick, 1);
      HWND ok = VwWindowFromID(hwnd, DID_OK);
      // With SWP_ZORDER alone, the zeros for position and size are not applied; just the stacking
      // order changes.
      VwSetWindowPos(ok, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
      VwSetFocus(HWND_DESKTOP, ok);
      VwAlarm(HWND_DESKTOP, WA_WARNING);
      return MRFROMLONG(TRUE);
    }
    case WM_CHAR:
      if (escPostsOk(hwnd, mp1, mp2)) return nullptr;
      break;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK: {
          static const ULONG bits[] = {1, 4, 8, 24};
          // The ids from IDC_BIT1 to IDC_BIT24 must stay consecutive and in the order of bits[],
          // as the offset from IDC_BIT1 is the index. With no button checked, bitCount keeps its
          // value.
          for (ULONG id = IDC_BIT1; id <= IDC_BIT24; ++id)
            if (VwQueryButtonCheckstate(hwnd, id)) s.bitCount = bits[id - IDC_BIT1];
          VwDismissDlg(hwnd, 1);
          return nullptr;
        }
        case DID_CANCEL: VwDismissDlg(hwnd, 0); return nullptr;
        case IDC_CONTINUE: VwDismissDlg(hwnd, 1); return nullptr;
        default: return nullptr;
      }
    default: break;
  }
  return VwDefDlgProc(hwnd, msg, mp1, mp2);
}

extern "C" MRESULT EXPENTRY ABOUTDLGPROC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      RECTL dlg{}, ctl{};
      HWND logo = VwWindowFromID(hwnd, IDB_ABOUT2);
      VwQueryWindowRect(hwnd, &dlg);
      SWP pos{};
      if (logo && VwQueryWindowRect(logo, &ctl) && VwQueryWindowPos(logo, &pos)) {
        // Centres the logo sideways and keeps its height: a logo 120 wide in a dialog 400 wide
        // goes to x = 140.
        LONG x = ((dlg.xRight - dlg.xLeft) - (ctl.xRight - ctl.xLeft)) / 2;
        VwSetWindowPos(logo, 0, x, pos.y, 0, 0, SWP_MOVE);
      }
      VwCenterDlg(hwnd);
      const LONG *time = static_cast<const LONG *>(mp2);
      // Without a time, or with one of 0 or less, no timer runs and the dialog stays until it gets
      // DID_OK.
      if (time && *time > 0) VwStartTimer(VwQueryAnchorBlock(hwnd), hwnd, 1, static_cast<ULONG>(*time));
      break;
    }
    case WM_TIMER:
      if (SHORT1FROMMP(mp1) == 1) {
        // The timer is stopped before the command is posted, so that it cannot fire again while
        // the post waits in the queue.
        VwStopTimer(VwQueryAnchorBlock(hwnd), hwnd, 1);
        VwPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), nullptr);
        return nullptr;
      }
      break;
    case WM_CHAR:
      if (escPostsOk(hwnd, mp1, mp2)) return nullptr;
      break;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK) {
        // The user may close the dialog before the time is up, so the timer is stopped on this
        // path too.
        VwStopTimer(VwQueryAnchorBlock(hwnd), hwnd, 1);
        VwDismissDlg(hwnd, 1);
      }
      return nullptr;
    default: break;
  }
  return VwDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace fotolux
