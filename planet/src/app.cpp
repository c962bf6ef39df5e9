// The planet viewer's window thread: the entry and its message loop, the client window
// procedure, the About box and the help connection.
#include <cstdio>

#include "globe/globe.hpp"
#include "globe/ids.h"

GlobeOptions g_globeOptions;

namespace {

constexpr const char *kClientClass = "GlobeWndClass";
constexpr LONG kDefaultFrameSize = 250;
constexpr ULONG kWorkerStack = 0xC000;

// The window thread's own state (the client exists once per program).
BOOL *s_pfDone = nullptr;
HWND s_hwndHelp = 0;
TID s_workerTid = 0;

// Help table held in the program: the options dialog's controls and their panels.
// clang-format off
USHORT s_optionsSubtable[] = {
    2,  // words per item
    IDC_DEPTH,      IDH_DETAIL,   IDC_TRIANGLES, IDH_DETAIL,
    IDC_ONCE,       IDH_GENERATE, IDC_EVERYCLICK, IDH_GENERATE, IDC_EVERY, IDH_GENERATE, IDC_SECONDS, IDH_GENERATE,
    IDC_NORTH,      IDH_INSETS,   IDC_NORTHSIZE, IDH_INSETS,   IDC_SOUTH, IDH_INSETS, IDC_SOUTHSIZE, IDH_INSETS,
    IDC_ROTATE,     IDH_ROTATION, IDC_FRAMES,    IDH_ROTATION, IDC_DEGREES, IDH_ROTATION,
    IDC_ROTSECONDS, IDH_ROTATION, IDC_OFFSCREEN, IDH_ROTATION,
    IDC_MEMCURRENT, IDH_MEMORY,   IDC_MEMMAX,    IDH_MEMORY,
    0};
// clang-format on
HELPTABLE s_helpTable[] = {{IDD_OPTIONS, s_optionsSubtable, IDH_OPTIONS}, {0, nullptr, 0}};
char s_helpTitle[] = "Fractera Help";
char s_helpLibrary[] = "FRACTERA.HLP";

void ConnectHelp(HWND hwndClient) {
  HELPINIT init{};
  init.cb = sizeof init;
  init.phtHelpTable = s_helpTable;
  init.pszHelpWindowTitle = s_helpTitle;
  init.pszHelpLibraryName = s_helpLibrary;
  s_hwndHelp = VwCreateHelpInstance(VwQueryAnchorBlock(hwndClient), &init);
  if (s_hwndHelp && init.ulReturnCode != 0) {
    VwDestroyHelpInstance(s_hwndHelp);
    s_hwndHelp = 0;
  }
  if (s_hwndHelp && !VwAssociateHelpInstance(s_hwndHelp, hwndClient)) {
    VwDestroyHelpInstance(s_hwndHelp);
    s_hwndHelp = 0;
  }
  if (!s_hwndHelp)
    VwMessageBox(HWND_DESKTOP, hwndClient,
                 "An error occured trying to create the help window\n\nHelp will be unavailable.\n\n"
                 "Make sure the 'FRACTERA.HLP' file is in the current directory or help path.",
                 "Fractera", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
}

// The frame of a first start: 250 x 250 pels in the middle of the screen.
GlobeFrameRect CentredDefault() {
  double cxScreen = VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), cyScreen = VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  return GlobeFrameRect{static_cast<LONG>(cxScreen / 2 - kDefaultFrameSize / 2.0),
                        static_cast<LONG>(cyScreen / 2 - kDefaultFrameSize / 2.0), kDefaultFrameSize,
                        kDefaultFrameSize};
}

// Moves and sizes the frame; false when the window system could not make it (no size).
bool PlaceFrame(HWND frameWindow, const GlobeFrameRect &frame) {
  if (!VwSetWindowPos(frameWindow, 0, frame.x, frame.y, frame.cx, frame.cy, SWP_MOVE | SWP_SIZE)) return false;
  SWP swp{};
  return VwQueryWindowPos(frameWindow, &swp) && swp.cx > 0 && swp.cy > 0;
}

void Create(HWND hwnd) {
  GlobeOptions &o = g_globeOptions;
  o.cb = sizeof o;
  o.hwndClient = hwnd;
  for (GlobeFlag *flag : {&o.quitRequest, &o.pauseRequest, &o.interruptRequest, &o.optionsChanged, &o.clickRequest,
                          &o.sizeChanged, &o.repaintRequest})
    *flag = FALSE;
  o.settings = GlobeSettings{};
  if (!o.hmtxCommit) TxCreateMutexSem(nullptr, &o.hmtxCommit, 0, FALSE);
  if (!o.hevRequest) TxCreateEventSem(nullptr, &o.hevRequest, 0, FALSE);
  s_workerTid = 0;

  GlobeFrameRect frame;
  ReadGlobeOptions(o, frame);
  // A stored rectangle the window system cannot make (far larger than any screen) counts
  // as none: the frame would come up without a size.
  const HWND frameWindow = VwQueryWindow(hwnd, QW_PARENT);
  if ((frame.x == 0 && frame.y == 0 && frame.cx == 0 && frame.cy == 0) || !PlaceFrame(frameWindow, frame))
    PlaceFrame(frameWindow, CentredDefault());
  ConnectHelp(hwnd);
}

void ShowFrameNumber(HWND hwnd, LONG frame) {
  char text[32] = "";
  if (frame > 0) std::snprintf(text, sizeof text, "Frame #%2d", static_cast<int>(frame));
  HWND menu = VwWindowFromID(VwQueryWindow(hwnd, QW_PARENT), FID_MENU);
  if (menu) VwSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(IDM_STATUS), MPFROMP(text));
}

void Close(HWND hwnd) {
  GlobeOptions &o = g_globeOptions;
  SWP swp{};
  VwQueryWindowPos(VwQueryWindow(hwnd, QW_PARENT), &swp);
  // A save that fails (a full disk) is said before the program winds down; the worker goes
  // on meanwhile, so the window is still there for the box.
  if (!WriteGlobeOptions(o, GlobeFrameRect{swp.x, swp.y, swp.cx, swp.cy}))
    VwMessageBox(HWND_DESKTOP, hwnd, "The settings could not be saved.\n\nMake sure the disk is not full.", "Fractera",
                 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
  o.quitRequest = TRUE;
  o.interruptRequest = TRUE;
  WakeGlobeWorker(o);
}

void WorkerDone(HWND hwnd) {
  // The worker posts this as its last act before it ends; what follows may only happen once
  // it has ended.
  if (s_workerTid) {
    TID tid = s_workerTid;
    TxWaitThread(&tid, DCWW_WAIT);
    s_workerTid = 0;
  }
  if (s_hwndHelp) {
    VwDestroyHelpInstance(s_hwndHelp);
    s_hwndHelp = 0;
  }
  VwDestroyWindow(hwnd);
  if (g_globeOptions.hmtxCommit) {
    TxCloseMutexSem(g_globeOptions.hmtxCommit);
    g_globeOptions.hmtxCommit = 0;
  }
  if (g_globeOptions.hevRequest) {
    TxCloseEventSem(g_globeOptions.hevRequest);
    g_globeOptions.hevRequest = 0;
  }
  if (s_pfDone) *s_pfDone = TRUE;
}

}  // namespace

MRESULT EXPENTRY GlobeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  GlobeOptions &o = g_globeOptions;
  switch (msg) {
    case WM_CREATE: Create(hwnd); return nullptr;
    case UM_SETDONEFLAG: s_pfDone = static_cast<BOOL *>(PVOIDFROMMP(mp1)); return nullptr;
    case UM_STARTWORKER:
      if (TxCreateThread(&s_workerTid, GlobeWorker, &o, CREATE_READY, kWorkerStack) != NO_ERROR) {
        s_workerTid = 0;
        VwPostMsg(hwnd, UM_WORKERDONE, nullptr, nullptr);
      }
      return nullptr;
    case WM_PAINT: {
      // Black first, then the request: a picture the worker draws for this repaint can
      // never be painted over.
      RECTL update{};
      HPS hps = VwBeginPaint(hwnd, 0, &update);
      VwFillRect(hps, &update, CLR_BLACK);
      VwEndPaint(hps);
      o.repaintRequest = TRUE;
      o.interruptRequest = TRUE;
      WakeGlobeWorker(o);
      return nullptr;
    }
    case WM_SIZE:
      o.sizeChanged = TRUE;
      o.interruptRequest = TRUE;
      WakeGlobeWorker(o);
      return nullptr;
    case WM_BUTTON1CLICK:
      if (o.settings.generateMode == kGenerateOnClick) {
        o.clickRequest = TRUE;
        o.interruptRequest = TRUE;
        WakeGlobeWorker(o);
      }
      return nullptr;
    case WM_COMMAND:
      switch (COMMANDMSG_CMD(mp1)) {
        case IDM_EXIT: VwPostMsg(hwnd, WM_CLOSE, nullptr, nullptr); return nullptr;
        case IDM_ABOUT:
          // Over the middle of the window, like the options dialog.
          if (const HWND about = VwLoadDlg(HWND_DESKTOP, hwnd, AboutDlgProc, 0, IDD_ABOUT, &o)) {
            VwCenterDlg(about);
            VwProcessDlg(about);
            VwDestroyWindow(about);
          }
          return nullptr;
        case IDM_OPTIONS: VwDlgBox(HWND_DESKTOP, hwnd, OptionsDlgProc, 0, IDD_OPTIONS, &o); return nullptr;
        case IDM_HELP:
          if (s_hwndHelp) VwSendMsg(s_hwndHelp, HM_DISPLAY_HELP, MPFROMSHORT(IDH_GENERAL), MPFROMSHORT(HM_RESOURCEID));
          return nullptr;
        default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
      }
    case WM_CLOSE: Close(hwnd); return nullptr;
    case UM_WORKERDONE: WorkerDone(hwnd); return nullptr;
    case UM_FRAMENUMBER: ShowFrameNumber(hwnd, LONGFROMMP(mp1)); return nullptr;
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

HWND CreateGlobeFrame(HAB hab, HWND *phwndClient) {
  *phwndClient = 0;
  if (!VwRegisterClass(hab, kClientClass, GlobeWndProc, 0, 0)) return 0;
  ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST |
              FCF_ICON | FCF_ACCELTABLE;
  return VwCreateStdWindow(HWND_DESKTOP, 0, &fcf, kClientClass, "Fractera", 0, 0, ID_GLOBE, phwndClient);
}

void StartGlobe(HWND hwndFrame, HWND hwndClient, BOOL *pfDone) {
  VwPostMsg(hwndClient, UM_SETDONEFLAG, MPFROMP(pfDone), nullptr);
  VwPostMsg(hwndClient, UM_STARTWORKER, nullptr, nullptr);
  VwSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
}

int GlobeMain() {
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  if (!hmq) {
    VwTerminate(hab);
    return 0;
  }
  HWND client = 0;
  HWND frame = CreateGlobeFrame(hab, &client);
  if (!frame) {
    VwDestroyMsgQueue(hmq);
    VwTerminate(hab);
    return 0;
  }
  BOOL done = FALSE;
  StartGlobe(frame, client, &done);
  QMSG qmsg{};
  while (!done) {
    // A quit message (a shutdown of the system) is a close: the settings are saved and the
    // program ends once the worker has.
    if (!VwGetMsg(hab, &qmsg, 0, 0, 0)) {
      VwPostMsg(client, WM_CLOSE, nullptr, nullptr);
      continue;
    }
    VwDispatchMsg(hab, &qmsg);
  }
  VwDestroyWindow(frame);
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
  return 0;
}
