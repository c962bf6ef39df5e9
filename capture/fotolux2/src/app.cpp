// The capture program: start-up and binding of the hook library, and the main dialog's
// procedure (capture, start of saving, menus, painting, help, close).
#include <cstdio>
#include <cstring>
#include <string>

#include "app.hpp"

namespace fotolux {

// The one record shared by the dialog procedure, the capture steps and the save thread. Its idle
// field is the gate between them: hotGrab clears it to claim a capture, and while it is 0 a new
// grab is refused, the settings are not read again from the controls and a close is put off.
CaptureState g_state;

namespace {

constexpr ULONG kBoxStyle = MB_CANCEL | MB_WARNING | MB_MOVEABLE;

void warn(HWND owner, const char *text, const char *title) {
  VwMessageBox(HWND_DESKTOP, owner, text, title, 0, kBoxStyle);
}

void okBox(const char *text, const char *title) {
  VwMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, title, 1, MB_OK | MB_MOVEABLE);
}

}  // namespace

// ---- The main dialog ----

namespace {

// The region's right and top are the last pel, but regionCx and regionCy are full counts: a screen
// 1920 wide gives xRight 1919 and regionCx 1920. Don't derive one from the other here.
void wholeScreen() {
  CaptureState &s = g_state;
  s.region = RECTL{0, 0, s.screenCx - 1, s.screenCy - 1};
  s.regionCx = s.screenCx;
  s.regionCy = s.screenCy;
}

// Deletes the system menu's Size and Maximize and adds Grab and Stop Grabbing.
void changeSystemMenu(HWND hwnd) {
  HWND sys = VwWindowFromID(hwnd, FID_SYSMENU);
  if (!sys) return;
  MENUITEM top{};
  // The system menu's top level holds an item whose submenu is the real pull-down, so that item's
  // id is fetched first and its submenu handle is then queried.
  USHORT firstId = SHORT1FROMMR(VwSendMsg(sys, MM_ITEMIDFROMPOSITION, nullptr, nullptr));
  if (!VwSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(firstId, FALSE), &top) || !top.hwndSubMenu) return;
  HWND pull = top.hwndSubMenu;
  // Positions move up after a deletion: once the item at 2 is gone, position 3 names the item that
  // first stood at 4. Swapping the two numbers would delete a different pair.
  for (SHORT pos : {2, 3}) {
    USHORT id = SHORT1FROMMR(VwSendMsg(pull, MM_ITEMIDFROMPOSITION, MPFROMSHORT(pos), nullptr));
    VwSendMsg(pull, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), nullptr);
  }
  MENUITEM mi{};
  // MIT_END appends each insertion, so the one reused record yields separator, Grab, Stop Grabbing
  // in that order.
  mi.iPosition = MIT_END;
  mi.afStyle = MIS_SEPARATOR;
  VwSendMsg(pull, MM_INSERTITEM, &mi, nullptr);
  mi.afStyle = MIS_TEXT;
  mi.id = IDM_GRAB;
  VwSendMsg(pull, MM_INSERTITEM, &mi, const_cast<char *>("~Grab\t<PrintScreen>"));
  mi.id = IDM_STOP;
  VwSendMsg(pull, MM_INSERTITEM, &mi, const_cast<char *>("~Stop Grabbing"));
}

// The order matters: the bit count must be settled before the caption, the colour count and the
// screen copy that depend on it.
bool initDialog(HWND hwnd) {
  CaptureState &s = g_state;
  if (s.hptrIcon) VwSendMsg(hwnd, WM_SETICON, MPFROMLONG(s.hptrIcon), nullptr);
  VwLoadMenu(hwnd, 0, ID_FOTOLUX);
  VwCenterDlg(hwnd);
  changeSystemMenu(hwnd);
  s.screenCx = static_cast<SHORT>(VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
  s.screenCy = static_cast<SHORT>(VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
  if (s.settings.force24Bit) {
    s.bitCount = 24;
  } else {
    HDC hdc = VdOpenWindowDC(HWND_DESKTOP);
    // The query fills both entries, and the second is the bit count. If no device context opens,
    // the preset 24 stands.
    LONG caps[2] = {1, 24};
    if (hdc) VdQueryCaps(hdc, CAPS_COLOR_PLANES, 2, caps);
    if (hdc) VdCloseDC(hdc);
    s.bitCount = static_cast<ULONG>(caps[1]);
  }
  // Any other count, such as 16, is put to the user. A result of 0 ends the process here, before
  // the screen copy is made and before the PrintScreen setting is changed.
  if (s.bitCount != 1 && s.bitCount != 4 && s.bitCount != 8 && s.bitCount != 24) {
    if (VwDlgBox(HWND_DESKTOP, hwnd, bitCountProc, 0, IDD_BITCOUNT, nullptr) == 0) TxExit(EXIT_PROCESS, 99);
  }
  // The depth is appended to the caption itself, so later message boxes and the switch list entry
  // show it too.
  size_t len = std::strlen(s.caption);
  if (s.bitCount == 24)
    std::snprintf(s.caption + len, sizeof s.caption - len, "  (24 bit RGB)");
  else
    std::snprintf(s.caption + len, sizeof s.caption - len, "  (%d bit per pixel)", static_cast<int>(s.bitCount));
  VwSetWindowText(hwnd, s.caption);
  // Shifting a 32-bit one by 32 is undefined, so such depths get 0. A depth of 8 gives 256.
  s.colorCount = s.bitCount >= 32 ? 0 : 1u << s.bitCount;
  wholeScreen();
  VwSendDlgItemMsg(hwnd, IDC_PATH, EM_SETTEXTLIMIT, MPFROMSHORT(256), nullptr);
  VwSendDlgItemMsg(hwnd, IDC_NAME, EM_SETTEXTLIMIT, MPFROMSHORT(8), nullptr);
  FillControls(hwnd);
  s.copy.create(s.hab, s.screenCx, s.screenCy, s.bitCount);
  // Minimizing brings a WM_MINMAXFRAME, whose case may call ReadControls. FillControls must have
  // run by then, or empty controls would overwrite the loaded settings.
  VwSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  if (!s.settings.startMinimized) VwSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE);
  // The old value is saved before it is cleared, and WM_CLOSE puts it back. With 0 the system no
  // longer prints the screen on this key, which leaves it to the hook.
  s.savedPrintScreen = VwQuerySysValue(HWND_DESKTOP, SV_PRINTSCREEN);
  VwSetSysValue(HWND_DESKTOP, SV_PRINTSCREEN, 0);
  return false;
}

void drawIcon(HWND hwnd, HPS hps) {
  RECTL r;
  VwQueryWindowRect(hwnd, &r);
  VwFillRect(hps, &r, SYSCLR_BACKGROUND);
  if (g_state.hptrIcon) VwDrawPointer(hps, 0, 0, g_state.hptrIcon, DP_NORMAL);
}

// Once idle is 0, each way out must either pass the capture on (SelectRegion or UM_STARTSAVE) or
// set idle back to 1.
void hotGrab(HWND hwnd) {
  CaptureState &s = g_state;
  const CaptureSettings &o = s.settings;
  if (!o.bSaveClip && !o.bSaveBMP && !o.bSavePSEG && !o.bSavePS) {
    warn(hwnd, "At least one output format should be selected before grabbing an image!", "Fotolux Warning");
    return;
  }
  // A grab asked for while another is running is dropped, not queued.
  if (!s.idle) return;
  s.idle = 0;
  // A minimized dialog had its controls read when it was minimized. The reference o sees whatever
  // this call refreshes.
  if (!s.minimized) ReadControls(hwnd);
  HPS screen = VwGetScreenPS(HWND_DESKTOP);
  // Target lower left, target upper right, source lower left. With three points the source has the
  // target's size, so nothing is scaled.
  POINTL blt[3] = {{0, 0}, {s.screenCx, s.screenCy}, {0, 0}};
  VgBitBlt(s.copy.ps(), screen, 3, blt, ROP_SRCCOPY, BBO_IGNORE);
  VwReleasePS(screen);
  VwPostMsg(HWND_DESKTOP, WM_BUTTON1DOWN, MPFROM2SHORT(-10, -10), nullptr);
  VwPostMsg(HWND_DESKTOP, WM_BUTTON1UP, MPFROM2SHORT(-10, -10), nullptr);
  if (o.MousePtr) {
    // The copied pels do not include the mouse pointer, so it is drawn into the copy afterwards.
    // The reported position is that of the hot spot: at x 100 with a hot spot of 7, the image
    // starts at 93.
    HPOINTER ptr = VwQueryPointer(HWND_DESKTOP);
    POINTERINFO info{};
    POINTL pos{};
    if (ptr && VwQueryPointerInfo(ptr, &info) && VwQueryPointerPos(HWND_DESKTOP, &pos))
      VwDrawPointer(s.copy.ps(), pos.x - info.xHotspot, pos.y - info.yHotspot, ptr, DP_NORMAL);
  }
  // This path returns with idle still 0 and without posting UM_STARTSAVE.
  if (o.Partial == IDC_PARTIAL) {
    SelectRegion(hwnd);
    return;
  }
  if (o.Partial == IDC_ACTIVE) {
    HWND active = VwQueryActiveWindow(HWND_DESKTOP);
    RECTL r{};
    VwQueryWindowRect(active, &r);
    // The rectangle starts in the window's own coordinates. A RECTL is laid out as two points, so
    // both corners are mapped to the screen in one call.
    VwMapWindowPoints(active, HWND_DESKTOP, reinterpret_cast<PPOINTL>(&r), 2);
    // A window may reach past the screen edges. On a screen 1920 wide, left -20 and right 1950
    // become 0 and 1919, which makes regionCx 1919.
    if (r.xLeft < 1) r.xLeft = 0;
    if (r.yBottom < 1) r.yBottom = 0;
    if (r.xRight >= s.screenCx - 1) r.xRight = s.screenCx - 1;
    if (r.yTop >= s.screenCy - 1) r.yTop = s.screenCy - 1;
    // A window wholly off the screen leaves no pels: nothing is captured.
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) {
      // No save follows on this path, so idle must be restored here or every later grab would be
      // refused.
      s.idle = 1;
      return;
    }
    s.region = r;
    s.regionCx = static_cast<SHORT>(r.xRight - r.xLeft);
    s.regionCy = static_cast<SHORT>(r.yTop - r.yBottom);
  } else {
    wholeScreen();
  }
  // Posted rather than called, so startSave runs as a message of its own after this one has
  // returned.
  VwPostMsg(hwnd, UM_STARTSAVE, nullptr, nullptr);
}

void startSave(HWND hwnd) {
  CaptureState &s = g_state;
  if (s.minimized) {
    HPS hps = VwGetPS(hwnd);
    RECTL r;
    VwQueryWindowRect(hwnd, &r);
    VgSetColor(hps, CLR_YELLOW);
    POINTL c{(r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2};
    VgSetCurrentPosition(hps, &c);
    // Ten filled circles grow from the centre in steps of a tenth of the width: an icon 32 wide
    // gives radii 3, 6 and so on to 30. Below a width of 10 the step would be 0, hence the minimum
    // of 1.
    LONG n = (r.xRight - r.xLeft) / 10;
    if (n < 1) n = 1;
    for (LONG i = 1; i <= 10; ++i) VgFullArc(hps, DRO_OUTLINEFILL, MAKEFIXED(i * n, 0));
    drawIcon(hwnd, hps);
    VwReleasePS(hps);
  }
  if (s.settings.Sound) TxBeep(800, 500);
  std::string base = s.settings.szOutPath;
  // "C:\SHOTS" gains a backslash and "C:\" keeps its own. An empty path stays empty, so the bare
  // name falls in the current directory and not in the root.
  if (!base.empty() && base.back() != '\\') base += '\\';
  base += s.settings.szOutName;
  std::snprintf(s.outBase, sizeof s.outBase, "%.*s", static_cast<int>(sizeof s.outBase - 1), base.c_str());
  StartSave(hwnd);
}

void initMenu(HWND hwnd, USHORT pulldown, HWND menu) {
  CaptureState &s = g_state;
  if (pulldown == IDM_GRABMENU || pulldown == SC_SYSMENU) {
    // Grab and Stop are enabled as opposites. The system menu's added items carry the same ids, so
    // one branch serves both menus.
    VwEnableMenuItem(menu, IDM_GRAB, s.idle != 0);
    VwEnableMenuItem(menu, IDM_STOP, s.idle == 0);
  } else if (pulldown == IDM_HELPMENU) {
    HWND main = VwWindowFromID(hwnd, FID_MENU);
    // Relies on the help ids being consecutive, 901 to 905. IDM_ABOUT is 910, outside the loop,
    // and so is not disabled when there is no help instance.
    for (USHORT id = IDM_USINGHELP; id <= IDM_LICENSE; ++id) VwEnableMenuItem(main, id, s.helpInstance != 0);
  } else {
    OptionMenuInit(menu, pulldown);
  }
}

// A help panel; each is numbered as the window or menu item it explains.
void showHelp(USHORT panel) {
  if (g_state.helpInstance)
    VwSendMsg(g_state.helpInstance, HM_DISPLAY_HELP, MPFROMSHORT(panel), MPFROMSHORT(HM_RESOURCEID));
}

}  // namespace

extern "C" MRESULT EXPENTRY MAINWINDOWPROC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  CaptureState &s = g_state;
  switch (msg) {
    case WM_INITDLG:
      // Set here because VwLoadDlg sends this message before it returns the handle to Run.
      s.hwndMain = hwnd;
      initDialog(hwnd);
      // Only 0 suppresses the product box; the default -1 shows it. Passing the address of a local
      // is sound because the modal box returns before the variable goes out of scope.
      if (s.settings.logoDisplayTime != 0) {
        LONG time = s.settings.logoDisplayTime;
        VwDlgBox(HWND_DESKTOP, hwnd, ABOUTDLGPROC, 0, IDD_ABOUT, &time);
      }
      return nullptr;
    case UM_HOTGRAB: hotGrab(hwnd); return nullptr;
    case UM_STARTSAVE: startSave(hwnd); return nullptr;
    case WM_CONTROL:
      if (OptionControl(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1))) return nullptr;
      break;
    case WM_VSCROLL:
      if (OptionScroll(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp2))) return nullptr;
      break;
    case WM_INITMENU: initMenu(hwnd, SHORT1FROMMP(mp1), static_cast<HWND>(LONGFROMMP(mp2))); break;
    case WM_COMMAND: {
      USHORT id = SHORT1FROMMP(mp1);
      switch (id) {
        case IDM_GRAB: VwPostMsg(hwnd, UM_HOTGRAB, nullptr, nullptr); break;
        // Only raises a flag. The writers look at it between rows, so saving ends a little later
        // and the file stays as far as it got.
        case IDM_STOP: s.abortRequest = true; break;
        case IDM_EXIT: VwPostMsg(hwnd, WM_CLOSE, nullptr, nullptr); break;
        case IDM_USINGHELP: showHelp(0); break;
        case IDM_GENERALHELP: showHelp(ID_FOTOLUX); break;
        case IDM_KEYSHELP: showHelp(IDM_KEYSHELP); break;
        case IDM_LICENSE: showHelp(IDM_LICENSE); break;
        case IDM_HELPCONTENTS:
          if (s.helpInstance) VwSendMsg(s.helpInstance, HM_HELP_CONTENTS, nullptr, nullptr);
          break;
        case IDM_ABOUT: VwDlgBox(HWND_DESKTOP, hwnd, ABOUTDLGPROC, 0, IDD_ABOUT, nullptr); break;
        default: OptionCommand(hwnd, id); break;
      }
      return nullptr;
    }
    case WM_PAINT: {
      // The default procedure paints first. The icon and the progress bar are then drawn over its
      // result, which would otherwise cover them.
      VwDefDlgProc(hwnd, msg, mp1, mp2);
      if (s.minimized || !s.idle) {
        HPS hps = VwGetPS(hwnd);
        if (s.minimized) drawIcon(hwnd, hps);
        if (!s.idle) PaintProgress(hps);
        VwReleasePS(hps);
      }
      return nullptr;
    }
    case WM_MINMAXFRAME: {
      const SWP *swp = static_cast<const SWP *>(mp1);
      bool min = swp && (swp->fl & SWP_MINIMIZE);
      // While a capture runs the controls are disabled and hold what its start read, and the
      // save thread owns the settings (it advances the number at its end): reading them again
      // then could only undo that advance.
      if (min && !s.minimized && s.idle) ReadControls(hwnd);
      // Updated only after the test above, which needs the previous state to recognise the change
      // to minimized.
      s.minimized = min;
      if (!s.idle && swp && swp->cx > 0 && swp->cy > 0) RescaleProgress(swp->cx, swp->cy);
      VwShowControl(hwnd, IDC_SOUNDTEXT, !min);
      VwShowControl(hwnd, IDC_MOUSETEXT, !min);
      break;
    }
    case WM_CHAR:
      // Key releases are skipped, so one stroke of F3 does not post two closes.
      if (!(CHARMSG_FS(mp1) & KC_KEYUP) && (CHARMSG_FS(mp1) & KC_VIRTUALKEY) && CHARMSG_VKEY(mp2) == VK_F3) {
        VwPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        return nullptr;
      }
      break;
    case HM_ERROR: {
      ULONG code = LONGFROMMP(mp1);
      char text[64];
      if (s.helpInstance && code == 0x2007) {
        VwMessageBox(HWND_DESKTOP, hwnd, "Help Terminated Due to Memory Error", s.caption, 1, MB_OK | MB_MOVEABLE);
        VwDestroyHelpInstance(s.helpInstance);
        // Zeroing the handle makes showHelp and initMenu treat help as absent and keeps Run from
        // destroying the instance a second time.
        s.helpInstance = 0;
      } else {
        std::snprintf(text, sizeof text, "Help Error %lx Occurred", static_cast<unsigned long>(code));
        VwMessageBox(HWND_DESKTOP, hwnd, text, s.caption, 1, MB_OK | MB_MOVEABLE);
      }
      return nullptr;
    }
    case WM_CLOSE:
      if (!s.idle) {
        // The save thread still reads the copy: stop it; it closes the dialog when it ends.
        s.abortRequest = true;
        s.closePending = true;
        return nullptr;
      }
      // Reached only when idle, so no save is reading the copy. The window itself outlives this
      // message: WM_QUIT ends the loop in Run, which destroys it.
      s.copy.destroy();
      VwSetSysValue(HWND_DESKTOP, SV_PRINTSCREEN, s.savedPrintScreen);
      VwPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    default: break;
  }
  return VwDefDlgProc(hwnd, msg, mp1, mp2);
}

// ---- Start-up ----

int Run(int argc, char **argv) {
  CaptureState &s = g_state;
  s.hab = VwInitialize(0);
  s.hmq = VwCreateMsgQueue(s.hab, 0);
  if (!s.hmq) return 0;
  // Later sources override earlier ones: defaults, then FOTOLUX.INI, where a missing key keeps the
  // default, then the profile's logo time, and the command line last.
  SetDefaults(s.settings);
  LoadSettings(s.settings);
  s.settings.logoDisplayTime = QueryLogoDisplayTime();
  ParseCommandLine(s.settings, argc, argv);
  if (VwLoadString(s.hab, 0, IDS_CAPTION, 64, s.caption) <= 0) std::strcpy(s.caption, "Fotolux");
  s.hptrIcon = VwLoadPointer(HWND_DESKTOP, 0, ID_FOTOLUX);

  APIRET rc = TxLoadModule(nullptr, 0, "FOTOLUX", &s.hookModule);
  if (rc) {
    char text[80];
    std::snprintf(text, sizeof text, "Error %u occured while loading FOTOLUX.DLL!", static_cast<unsigned>(rc));
    VwMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Fotolux", 0, MB_OK | MB_WARNING | MB_MOVEABLE);
    VwDestroyMsgQueue(s.hmq);
    VwTerminate(s.hab);
    return 0;
  }
  // A name that is not found leaves p null, which the check of all six entries below catches.
  auto bind = [&](const char *name) {
    PFN p = nullptr;
    TxQueryProcAddr(s.hookModule, 0, name, &p);
    return p;
  };
  s.hookProc = bind("HOTINPUTHOOKPROC");
  s.partialScreen = TX_PFN_CAST(PFNHOTPARTIALSCREEN, bind("HOTPARTIALSCREEN"));
  s.keyCode = TX_PFN_CAST(PFNHOTKEYCODE, bind("HOTKEYCODE"));
  s.wndHandle = TX_PFN_CAST(PFNHOTWNDHANDLE, bind("HOTWNDHANDLE"));
  s.keyInstalled = TX_PFN_CAST(PFNHOTKEYINSTALLED, bind("HOTKEYINSTALLED"));
  s.dllVersion = TX_PFN_CAST(PFNHOTDLLVERSION, bind("HOTDLLVERSION"));
  bool bound = s.hookProc && s.partialScreen && s.keyCode && s.wndHandle && s.keyInstalled && s.dllVersion;
  // A library lacking any entry counts as version 0, so it is reported through the same mismatch
  // message and dllVersion is never called through a null pointer.
  int version = bound ? s.dllVersion() : 0;
  if (version != FOTOLUX_HOOK_VERSION) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "The FOTOLUX.EXE version %d requires at least the FOTOLUX.DLL version %d. This does not match "
                  "the loaded DLL version %d.",
                  FOTOLUX_HOOK_VERSION, FOTOLUX_HOOK_VERSION, version);
    warn(HWND_DESKTOP, text, s.caption);
  } else if (!s.keyInstalled(1)) {
    warn(HWND_DESKTOP, "You can load the Fotolux only once!", s.caption);
  } else {
    HELPINIT hi{};
    hi.cb = sizeof hi;
    hi.phtHelpTable = HELPTABLE_RESOURCE(IDH_TABLE);
    hi.pszHelpWindowTitle = const_cast<PSZ>("Fotolux Help Window");
    hi.pszHelpLibraryName = const_cast<PSZ>("FOTOLUX.HLP");
    s.helpInstance = VwCreateHelpInstance(s.hab, &hi);
    // Help is optional: after either failure the handle is 0 and the program goes on without it.
    if (!s.helpInstance) {
      okBox("Help Not Available", "Help Creation Error");
    } else if (hi.ulReturnCode) {
      okBox("Help Terminated Due to Error", "Help Creation Error");
      VwDestroyHelpInstance(s.helpInstance);
      s.helpInstance = 0;
    }
    // WM_INITDLG runs inside this call, so the settings, caption and icon must already be in
    // place.
    s.hwndMain = VwLoadDlg(HWND_DESKTOP, HWND_DESKTOP, MAINWINDOWPROC, 0, ID_FOTOLUX, nullptr);
    if (!s.hwndMain) {
      warn(HWND_DESKTOP, "Could not create the standard window!", s.caption);
    } else {
      SWCNTRL sw{};
      sw.hwnd = s.hwndMain;
      std::snprintf(sw.szSwtitle, sizeof sw.szSwtitle, "%.*s", static_cast<int>(sizeof sw.szSwtitle - 1), s.caption);
      s.switchEntry = VwAddSwitchEntry(&sw);
      EnableControls(s.hwndMain, true);
      // The library gets its key and its target window before the hook is set, so the hook never
      // runs without them. The teardown goes the other way: hook released first, then both
      // cleared.
      s.keyCode(VK_PRINTSCRN);
      s.wndHandle(s.hwndMain);
      VwSetHook(s.hab, 0, HK_INPUT, s.hookProc, s.hookModule);
      if (s.helpInstance) VwAssociateHelpInstance(s.helpInstance, s.hwndMain);
      HACCEL accel = VwLoadAccelTable(s.hab, 0, ID_FOTOLUX);
      if (accel) VwSetAccelTable(s.hab, accel, s.hwndMain);
      // The loop below ends when VwGetMsg returns false for the WM_QUIT that the WM_CLOSE case
      // posts.
      QMSG q;
      while (VwGetMsg(s.hab, &q, 0, 0, 0)) VwDispatchMsg(s.hab, &q);
      if (s.helpInstance) VwDestroyHelpInstance(s.helpInstance);
      VwReleaseHook(s.hab, 0, HK_INPUT, s.hookProc, s.hookModule);
      s.keyCode(0);
      s.wndHandle(0);
    }
    s.keyInstalled(2);
    if (s.switchEntry) VwRemoveSwitchEntry(s.switchEntry);
    if (s.hwndMain) VwDestroyWindow(s.hwndMain);
  }
  // Freed only after the hook is released, since the hook procedure's code lives in this module.
  TxFreeModule(s.hookModule);
  VwBroadcastMsg(HWND_DESKTOP, WM_NULL, nullptr, nullptr, BMSG_FRAMEONLY | BMSG_DESCENDANTS);
  VwDestroyMsgQueue(s.hmq);
  VwTerminate(s.hab);
  return 0;
}

}  // namespace fotolux
