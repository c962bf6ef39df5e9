// A small window-system program: a window class whose client paints, a timer, a posted
// private message and a message sent from a second thread. It writes every message it
// handles, in order, to the log file named on its command line (a platform path), so a
// test can drive it with input only and check what it saw.
//
// Keys: r, g, b paint the client red, green or blue; s starts a thread that sends
// UM_FROMTHREAD (41) to the client and posts the answer back as UM_THREADDONE; c takes the
// mouse capture for the client; q closes.
// Button 1 marks the clicked place with a yellow square. Every timer tick adds a green
// square to a row along the bottom.
#include <cstdio>
#include <thread>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"

namespace {

constexpr ULONG UM_HELLO = WM_USER + 1;
constexpr ULONG UM_FROMTHREAD = WM_USER + 2;
constexpr ULONG UM_THREADDONE = WM_USER + 3;
constexpr ULONG kTimer = 1;

FILE *g_log = nullptr;
LONG g_color = CLR_BLUE;
std::vector<POINTL> g_marks;
int g_ticks = 0;
std::thread g_worker;

void logf(const char *fmt, long a = 0, long b = 0) {
  if (!g_log) return;
  std::fprintf(g_log, fmt, a, b);
  std::fputc('\n', g_log);
  std::fflush(g_log);
}

void invalidate(HWND hwnd) { VwInvalidateRect(hwnd, nullptr, FALSE); }

MRESULT EXPENTRY ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      logf("WM_CREATE");
      VwStartTimer(VwQueryAnchorBlock(hwnd), hwnd, kTimer, 1000);
      VwPostMsg(hwnd, UM_HELLO, nullptr, nullptr);
      return nullptr;
    case UM_HELLO: logf("UM_HELLO"); return nullptr;
    case WM_PAINT: {
      RECTL upd;
      HPS hps = VwBeginPaint(hwnd, 0, &upd);
      VwFillRect(hps, &upd, g_color);
      for (const auto &m : g_marks) {
        RECTL r{m.x - 4, m.y - 4, m.x + 4, m.y + 4};
        VwFillRect(hps, &r, CLR_YELLOW);
      }
      for (int i = 0; i < g_ticks; ++i) {
        RECTL r{4 + 10 * i, 4, 10 + 10 * i, 10};
        VwFillRect(hps, &r, CLR_GREEN);
      }
      VwEndPaint(hps);
      logf("WM_PAINT");
      return nullptr;
    }
    case WM_CHAR: {
      USHORT fs = CHARMSG_FS(mp1);
      if (fs & KC_KEYUP) return nullptr;
      USHORT ch = CHARMSG_CHR(mp2);
      if (!(fs & KC_CHAR)) return VwDefWindowProc(hwnd, msg, mp1, mp2);
      logf("WM_CHAR %c", ch);
      switch (ch) {
        // clang-format off
        case 'r': g_color = CLR_RED; invalidate(hwnd); break;
        case 'g': g_color = CLR_GREEN; invalidate(hwnd); break;
        case 'b': g_color = CLR_BLUE; invalidate(hwnd); break;
        // clang-format on
        case 'q': VwPostMsg(hwnd, WM_CLOSE, nullptr, nullptr); break;
        case 'c': VwSetCapture(HWND_DESKTOP, hwnd); break;
        case 's':
          if (!g_worker.joinable())
            g_worker = std::thread([hwnd] {
              MRESULT r = VwSendMsg(hwnd, UM_FROMTHREAD, MPFROMLONG(41), nullptr);
              VwPostMsg(hwnd, UM_THREADDONE, MPFROMP(r), nullptr);
            });
          break;
        default: break;
      }
      return MRFROMLONG(1);
    }
    case UM_FROMTHREAD: logf("UM_FROMTHREAD %ld", LONGFROMMP(mp1)); return MRFROMLONG(LONGFROMMP(mp1) + 1);
    case UM_THREADDONE:
      if (g_worker.joinable()) g_worker.join();
      logf("UM_THREADDONE %ld", LONGFROMMP(mp1));
      return nullptr;
    case WM_BUTTON1DOWN:
      logf("WM_BUTTON1DOWN %ld %ld", MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
      g_marks.push_back(POINTL{MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1)});
      invalidate(hwnd);
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_TIMER:
      logf("WM_TIMER %ld", LONGFROMMP(mp1));
      ++g_ticks;
      invalidate(hwnd);
      return nullptr;
    case WM_CLOSE: logf("WM_CLOSE"); return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_DESTROY:
      VwStopTimer(VwQueryAnchorBlock(hwnd), hwnd, kTimer);
      logf("WM_DESTROY");
      return nullptr;
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1) g_log = TxFopen(argv[1], "w");
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  if (!hmq || !VwRegisterClass(hab, "SampleClient", ClientProc, CS_SIZEREDRAW, 0)) return 1;
  HWND hwnd =
      VwCreateWindow(HWND_DESKTOP, "SampleClient", "Sample", 0, 100, 80, 240, 160, 0, HWND_TOP, 1, nullptr, nullptr);
  if (!hwnd) return 2;
  VwSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  QMSG qmsg;
  while (VwGetMsg(hab, &qmsg, 0, 0, 0)) VwDispatchMsg(hab, &qmsg);
  logf("WM_QUIT");
  if (g_worker.joinable()) g_worker.join();
  VwDestroyWindow(hwnd);
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
  if (g_log) std::fclose(g_log);
  return 0;
}
