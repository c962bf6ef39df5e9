// Start of the earth viewer: the command line, the threads and semaphores, the dialogs,
// the frame and its client with the settings read at creation, the message loop, and the
// command thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app.hpp"
#include "tarvex/txrexx.h"
#include "terrion/diag.hpp"
#include "terrion/geo.hpp"
#include "terrion/ids.h"
#include "terrion/marks.hpp"
#include "terrion/messages.hpp"
#include "terrion/parse.hpp"
#include "terrion/render.hpp"
#include "terrion/settings.hpp"

namespace terrion::app {

namespace {

// The calculator's place before a stored one is (8, 8); the command dialog's is beside it, on
// its right when the screen has room there, else above it, so that the two never cover each
// other.
void DefaultDialogPositions(LONG pos[8]) {
  App &app = TheApp();
  constexpr LONG kCorner = 8, kGap = 8;
  SWP calc{}, command{};
  VwQueryWindowPos(app.calc, &calc);
  VwQueryWindowPos(app.command, &command);
  pos[4] = pos[5] = kCorner;
  pos[6] = kCorner + calc.cx + kGap;
  pos[7] = kCorner;
  if (pos[6] + command.cx > app.screenCx) {
    pos[6] = kCorner;
    pos[7] = std::max<LONG>(std::min(kCorner + calc.cy + kGap, app.screenCy - command.cy), 0);
  }
}

App g_app;

// The command thread shows message boxes (MESSAGE, results), so it has a queue of its own.
// Ten nested macros with their interpreter frames fit in its stack.
constexpr ULONG kCommandStack = 4u * 1024u * 1024u;

void CommandThread(PVOID) {
  App &app = g_app;
  HAB hab = VwInitialize(0);
  app.commandQueue = VwCreateMsgQueue(hab, 0);
  VwCancelShutdown(app.commandQueue, TRUE);
  TxPostEventSem(app.commandTaken);
  char command[kCommandBuffer];
  QMSG q;
  // The thread waits for its queue, so that it counts as idle between commands; the window
  // thread posts UM_RUNCOMMAND to the queue when the buffer holds a command.
  while (VwGetMsg(hab, &q, 0, 0, 0)) {
    if (q.hwnd || q.msg != UM_RUNCOMMAND) {
      VwDispatchMsg(hab, &q);
      continue;
    }
    std::memcpy(command, app.commandBuffer, sizeof command);
    command[sizeof command - 1] = '\0';
    TxPostEventSem(app.commandTaken);
    const LONG rc = DoCommand(command);
    if (rc) Diag("RC=%li from '%s'\n", static_cast<long>(rc), command);
    VwPostMsg(app.client, UM_COMMANDDONE, MPFROMLONG(rc), nullptr);
  }
}

void StopRefresh() { SetRefreshTimer(false, false); }

void CommandLine(int argc, char **argv) {
  App &app = g_app;
  Settings &s = CurrentSettings();
  for (int i = 1; i < argc; ++i) {
    const char *word = argv[i];
    DiagPrint("'%s' requested", word);
    if (SameWord(word, "MACRO")) {
      if (i + 1 < argc) {
        std::string name = std::string(argv[++i]).substr(0, 190);
        AddExtension(name, "trn");
        app.startupCommand = "macro " + name;
        DiagPrint(" -- file '%s'", name.c_str());
      } else {
        DiagPrint(" -- without name");
      }
    } else if (SameWord(word, "DESKTOP")) {
      app.startDesktop = true;
    } else if (SameWord(word, "FULLSCREEN")) {
      app.startFullScreen = true;
    } else if (SameWord(word, "DIAG")) {
      s.diag = true;
    } else if (SameWord(word, "DIAGMSG")) {
      s.diagMsg = true;
    } else if (SameWord(word, "TEST")) {
      s.test = true;
    } else {
      DiagPrint(" -- ignored");
    }
    DiagPrint("\n");
  }
}

// What the client's creation does: the window PS and the device, the profile entries and
// the settings, then UM_STARTUP.
void WindowCreated() {
  App &app = g_app;
  app.windowDc = VdOpenWindowDC(app.client);
  SIZEL page{0, 0};
  app.windowPs = VgCreatePS(app.hab, app.windowDc, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  LONG caps[26] = {};
  if (!VdQueryCaps(app.windowDc, 0, 26, caps)) {
    DiagPrint("VdQueryCaps failed\n");
  } else {
    app.screenCx = caps[CAPS_WIDTH];
    app.screenCy = caps[CAPS_HEIGHT];
    app.fontResY = caps[CAPS_VERTICAL_FONT_RES];
    Diag("Screen width, height: %li %li\n", static_cast<long>(caps[CAPS_WIDTH]), static_cast<long>(caps[CAPS_HEIGHT]));
    Diag("X, Y resolution ppm: %li %li\n", static_cast<long>(caps[CAPS_HORIZONTAL_RESOLUTION]),
         static_cast<long>(caps[CAPS_VERTICAL_RESOLUTION]));
    Diag("Font X, Y res ppi: %li %li\n", static_cast<long>(caps[CAPS_HORIZONTAL_FONT_RES]),
         static_cast<long>(caps[CAPS_VERTICAL_FONT_RES]));
  }
  if (app.screenCx <= 0) app.screenCx = VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  if (app.screenCy <= 0) app.screenCy = VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  app.menu = VwWindowFromID(app.frame, FID_MENU);
  app.desktop = VwQueryDesktopWindow(app.hab, 0);
  EnableMenuItem(IDM_HALT, false);
  VwShowControl(app.command, IDC_HALTMACRO, FALSE);

  VwQueryTaskSizePos(app.hab, 0, &app.shellDefault);
  LONG *pos = app.profile.pos;
  pos[0] = app.shellDefault.x;
  pos[1] = app.shellDefault.y;
  pos[2] = app.shellDefault.cx;
  pos[3] = app.shellDefault.cy;
  DefaultDialogPositions(pos);
  ReadStartupProfile(app.profile);
  if (app.profile.fixed) CalcLoadFixed();
  RECTL r{pos[0], pos[1], pos[0] + pos[2], pos[1] + pos[3]};
  VwCalcFrameRect(app.frame, &r, TRUE);
  app.clientCx = r.xRight - r.xLeft;
  app.clientCy = r.yTop - r.yBottom;
  Settings &s = CurrentSettings();
  if (app.startDesktop) s.desktop = true;
  if (app.startFullScreen) {
    app.clientCx = app.screenCx;
    app.clientCy = app.screenCy;
  }
  SetClientSize(app.clientCx, app.clientCy);
  SettingsReady(app.client, app.windowPs);
  RememberInitialSettings(app.profile);
  SyncMenu();
  VwPostMsg(app.client, UM_STARTUP, nullptr, nullptr);
}

}  // namespace

App &TheApp() { return g_app; }

long long ClockSeconds() { return CurrentUtc(0); }

void HaltCommandThread() { TxRexxHalt(g_app.commandThread); }

int Run(int argc, char **argv) {
  App &app = g_app;
  ClearMarksAndFonts();
  Settings &s = CurrentSettings();
  s.drawColour = kWhite;
  CommandLine(argc, argv);

  app.hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(app.hab, 0);
  TxCreateEventSem(nullptr, &app.commandTaken, 0, FALSE);
  SetRefreshStopper(StopRefresh);
  StartDrawingThread();
  TxCreateThread(&app.commandThread, CommandThread, nullptr, CREATE_READY, kCommandStack);
  if (s.diag) VwAlarm(HWND_DESKTOP, WA_NOTE);

  VwRegisterClass(app.hab, "Client Window", ClientProc, CS_SIZEREDRAW, 0);
  app.calc = VwLoadDlg(HWND_DESKTOP, HWND_OBJECT, CalcDlgProc, 0, IDD_CALC, nullptr);
  app.command = VwLoadDlg(HWND_DESKTOP, HWND_OBJECT, CommandDlgProc, 0, IDD_COMMAND, nullptr);

  const bool mapMade = WaitForWorldMap();
  TxWaitEventSem(app.commandTaken, SEM_INDEFINITE_WAIT);

  ULONG flags =
      FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION | FCF_ACCELTABLE;
  app.frame = VwCreateStdWindow(HWND_DESKTOP, 0, &flags, "Client Window", "", 0, 0, ID_TERRION, &app.client);
  WindowCreated();
  if (!mapMade) VwPostMsg(app.client, UM_NOMAP, nullptr, nullptr);

  QMSG q;
  while (VwGetMsg(app.hab, &q, 0, 0, 0)) VwDispatchMsg(app.hab, &q);

  if (s.diag) VwAlarm(HWND_DESKTOP, WA_NOTE);
  VwDestroyWindow(app.frame);
  VwDestroyWindow(app.calc);
  VwDestroyWindow(app.command);
  VwDestroyMsgQueue(hmq);
  VwTerminate(app.hab);
  return 0;
}

}  // namespace terrion::app
