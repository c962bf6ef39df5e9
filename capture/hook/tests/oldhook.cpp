// A hook library of another version, for the capture program's version check.
#include "fotolux/hook.h"

extern "C" {
BOOL EXPENTRY HOTINPUTHOOKPROC(HAB, PQMSG, ULONG) { return FALSE; }
LONG EXPENTRY HOTPARTIALSCREEN(LONG flag) { return flag; }
USHORT EXPENTRY HOTKEYCODE(USHORT vk) { return vk; }
HWND EXPENTRY HOTWNDHANDLE(HWND hwnd) { return hwnd; }
USHORT EXPENTRY HOTKEYINSTALLED(SHORT) { return 1; }
SHORT EXPENTRY HOTDLLVERSION(void) { return 209; }
}
