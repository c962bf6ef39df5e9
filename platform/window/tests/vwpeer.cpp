// A second process for the tests of what crosses processes:
//   vwpeer post <hwnd> <msg> <mp1> <mp2>  posts, exit 0 when the post was taken, else 1
//   vwpeer key <c>                        a focused window of its own gets the key c through
//                                         the input hooks; exit 0 when it arrived, 3 when
//                                         something swallowed it
//   vwpeer window <hwndfile> <logfile>    makes a window, writes its handle to hwndfile and
//                                         logs "got <msg> <mp1> <mp2>" for the first user
//                                         message, then ends (platform paths)
//   vwpeer pointer <file>                 writes the pointer as this process sees it:
//                                         "hidden=<0|1> x=<x> y=<y> level=<n> hot=<x>,<y>"
//   vwpeer linger                         paints a top-level window and ends without
//                                         destroying it; exit 0
//   vwpeer stress <rounds> <colour>       a top-level window painted in the colour index,
//                                         moved, repainted and posting to every other
//                                         process's top-level window each round; exit 0
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"

namespace {

int g_gotKey = 0;
LONG g_colour = CLR_RED;
ULONG g_msg = 0;
MPARAM g_mp1, g_mp2;

MRESULT EXPENTRY proc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    RECTL r;
    HPS hps = VwBeginPaint(h, 0, &r);
    VwFillRect(hps, &r, g_colour);
    VwEndPaint(hps);
    return nullptr;
  }
  if (msg == WM_CHAR && !(CHARMSG_FS(mp1) & KC_KEYUP)) g_gotKey = CHARMSG_CHR(mp2);
  if (msg >= WM_USER && !g_msg) {
    g_msg = msg;
    g_mp1 = mp1;
    g_mp2 = mp2;
  }
  return VwDefWindowProc(h, msg, mp1, mp2);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 6 && !std::strcmp(argv[1], "post")) {
    HWND h = static_cast<HWND>(std::strtoul(argv[2], nullptr, 0));
    return VwPostMsg(h, static_cast<ULONG>(std::strtoul(argv[3], nullptr, 0)), MPFROMLONG(std::atol(argv[4])),
                     MPFROMLONG(std::atol(argv[5])))
               ? 0
               : 1;
  }
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  VwRegisterClass(hab, "Peer", proc, 0, 0);
  if (argc >= 3 && !std::strcmp(argv[1], "key")) {
    HWND w = VwCreateWindow(HWND_DESKTOP, "Peer", "Peer", WS_VISIBLE, 0, 0, 50, 50, 0, HWND_TOP, 1, nullptr, nullptr);
    VwSetFocus(HWND_DESKTOP, w);
    VwTestKey(0, KC_CHAR, static_cast<USHORT>(argv[2][0]), 0);
    QMSG q;
    while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
    VwDestroyMsgQueue(hmq);
    VwTerminate(hab);
    return g_gotKey == argv[2][0] ? 0 : 3;
  }
  if (argc >= 4 && !std::strcmp(argv[1], "window")) {
    HWND w = VwCreateWindow(HWND_OBJECT, "Peer", "PeerTarget", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    FILE *f = TxFopen(argv[2], "w");
    if (!f) return 2;
    std::fprintf(f, "%u\n", w);
    std::fclose(f);
    QMSG q;
    while (!g_msg && VwGetMsg(hab, &q, 0, 0, 0)) VwDispatchMsg(hab, &q);
    f = TxFopen(argv[3], "w");
    if (!f) return 2;
    std::fprintf(f, "got %u %d %d\n", g_msg, LONGFROMMP(g_mp1), LONGFROMMP(g_mp2));
    std::fclose(f);
    return 0;
  }
  if (argc >= 3 && !std::strcmp(argv[1], "pointer")) {
    POINTL p{0, 0};
    VwQueryPointerPos(HWND_DESKTOP, &p);
    HPOINTER h = VwQueryPointer(HWND_DESKTOP);
    POINTERINFO pi{};
    if (h) VwQueryPointerInfo(h, &pi);
    FILE *f = TxFopen(argv[2], "w");
    if (!f) return 2;
    std::fprintf(f, "hidden=%d x=%ld y=%ld level=%ld hot=%ld,%ld\n", h ? 0 : 1, static_cast<long>(p.x),
                 static_cast<long>(p.y), static_cast<long>(VwQuerySysValue(HWND_DESKTOP, SV_POINTERLEVEL)),
                 static_cast<long>(pi.xHotspot), static_cast<long>(pi.yHotspot));
    std::fclose(f);
    return 0;
  }
  if (argc >= 2 && !std::strcmp(argv[1], "linger")) {
    if (!VwCreateWindow(HWND_DESKTOP, "Peer", "Linger", WS_VISIBLE, 0, 0, 60, 60, 0, HWND_TOP, 1, nullptr, nullptr))
      return 2;
    QMSG q;
    while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
    return 0;
  }
  if (argc >= 4 && !std::strcmp(argv[1], "stress")) {
    int rounds = std::atoi(argv[2]);
    g_colour = std::atol(argv[3]);
    LONG x = 10 + 20 * g_colour;
    HWND w =
        VwCreateWindow(HWND_DESKTOP, "Peer", "Stress", WS_VISIBLE, x, 10, 120, 90, 0, HWND_TOP, 1, nullptr, nullptr);
    if (!w) return 2;
    HWND me = VwQueryDesktopWindow(hab, 0);
    for (int i = 0; i < rounds; ++i) {
      VwSetWindowPos(w, HWND_TOP, x + i % 7, 10 + i % 5, 0, 0, SWP_MOVE | (i % 3 ? 0 : SWP_ZORDER));
      VwInvalidateRect(w, nullptr, FALSE);
      HENUM e = VwBeginEnumWindows(HWND_DESKTOP);
      while (HWND o = VwGetNextWindow(e))
        if ((o >> 24) != (me >> 24)) VwPostMsg(o, WM_USER + 1, MPFROMLONG(i), nullptr);
      VwEndEnumWindows(e);
      QMSG q;
      while (VwPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(hab, &q);
    }
    VwDestroyWindow(w);
    VwDestroyMsgQueue(hmq);
    VwTerminate(hab);
    return 0;
  }
  return 64;
}
