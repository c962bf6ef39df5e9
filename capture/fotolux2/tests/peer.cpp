// Another process for the capture program's tests:
//   fotolux2_peer pattern <x> <y> <cx> <cy> <file>  a top-level window at (x, y) of cx x cy
//       pels, its left half red and its right half blue, active; writes its handle to file
//       (a platform path) and runs until it is ended
//   fotolux2_peer clip <file>        writes the clipboard bitmap as "cx cy bits" and the
//       colours (0xRRGGBB) of its lower-left and upper-right pels; "none" without one
//   fotolux2_peer printscreen <file> writes SV_PRINTSCREEN
//   fotolux2_peer args <file> ...    writes each further argument on a line of its own
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vistrel.h"

namespace {

void writeFile(const char *path, const std::string &text) {
  HFILE hf = 0;
  ULONG action = 0;
  if (TxOpen(path, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
             OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE))
    return;
  ULONG done = 0;
  TxWrite(hf, text.data(), static_cast<ULONG>(text.size()), &done);
  TxClose(hf);
}

MRESULT EXPENTRY patternProc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    RECTL r;
    HPS hps = VwBeginPaint(h, 0, &r);
    RECTL all;
    VwQueryWindowRect(h, &all);
    RECTL left = all, right = all;
    left.xRight = right.xLeft = all.xRight / 2;
    VwFillRect(hps, &left, CLR_RED);
    VwFillRect(hps, &right, CLR_BLUE);
    VwEndPaint(hps);
    return nullptr;
  }
  return VwDefWindowProc(h, msg, mp1, mp2);
}

}  // namespace

TX_MAIN(argc, argv) {
  if (argc < 3) return 20;
  std::string mode = argv[1];
  for (char &c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (mode == "args") {
    std::string text;
    for (int i = 3; i < argc; ++i) text += std::string(argv[i]) + "\n";
    writeFile(argv[2], text);
    return 0;
  }
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  if (mode == "printscreen") {
    writeFile(argv[2], std::to_string(VwQuerySysValue(HWND_DESKTOP, SV_PRINTSCREEN)));
  } else if (mode == "clip") {
    std::string text = "none";
    if (VwOpenClipbrd(hab)) {
      HBITMAP hbm = static_cast<HBITMAP>(VwQueryClipbrdData(hab, CF_BITMAP));
      BITMAPINFOHEADER2 h{};
      h.cbFix = sizeof h;
      if (hbm && VgQueryBitmapInfoHeader(hbm, &h)) {
        HDC hdc = VdOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
        SIZEL size{0, 0};
        HPS hps = VgCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
        HBITMAP was = VgSetBitmap(hps, hbm);
        struct {
          BITMAPINFOHEADER2 h;
          RGB2 c[256];
        } info{};
        info.h = h;
        info.h.cbFix = sizeof info.h;
        info.h.cBitCount = 24;
        std::vector<BYTE> row((h.cx * 3 + 3) / 4 * 4 * h.cy);
        LONG got =
            VgQueryBitmapBits(hps, 0, static_cast<LONG>(h.cy), row.data(), reinterpret_cast<PBITMAPINFO2>(&info));
        char buf[96];
        auto pel = [&](ULONG x, ULONG y) {
          const BYTE *p = row.data() + y * ((h.cx * 3 + 3) / 4 * 4) + x * 3;
          return static_cast<unsigned>(p[2] << 16 | p[1] << 8 | p[0]);
        };
        std::snprintf(buf, sizeof buf, "%u %u %u %06X %06X", static_cast<unsigned>(h.cx), static_cast<unsigned>(h.cy),
                      static_cast<unsigned>(h.cBitCount), got > 0 ? pel(0, 0) : 0,
                      got > 0 ? pel(h.cx - 1, h.cy - 1) : 0);
        text = buf;
        VgSetBitmap(hps, was);
        VgDestroyPS(hps);
        VdCloseDC(hdc);
      }
      VwCloseClipbrd(hab);
    }
    writeFile(argv[2], text);
  } else if (mode == "pattern" && argc >= 7) {
    VwRegisterClass(hab, "Pattern", patternProc, CS_SIZEREDRAW, 0);
    HWND w = VwCreateWindow(HWND_DESKTOP, "Pattern", "Pattern", WS_VISIBLE, std::atoi(argv[2]), std::atoi(argv[3]),
                            std::atoi(argv[4]), std::atoi(argv[5]), 0, HWND_TOP, 1, nullptr, nullptr);
    VwSetActiveWindow(HWND_DESKTOP, w);
    VwSetFocus(HWND_DESKTOP, w);
    VwUpdateWindow(w);
    writeFile(argv[6], std::to_string(w));
    QMSG q;
    while (VwGetMsg(hab, &q, 0, 0, 0)) VwDispatchMsg(hab, &q);
  }
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
  return 0;
}
