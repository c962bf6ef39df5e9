// The earth viewer's private messages, posted to its client window (and the command
// dialog's own). The window system's first user message is WM_USER (0x1000).
#pragma once

#include "tarvex/vw.h"

namespace terrion {

inline constexpr ULONG UM_STARTUP = WM_USER + 0x00;    // end of window creation: finish start-up
inline constexpr ULONG UM_DRAWDONE = WM_USER + 0x01;   // drawing thread: a pass drew the whole globe
inline constexpr ULONG UM_NOMAP = WM_USER + 0x03;      // drawing thread: no world bitmap; quit
inline constexpr ULONG UM_TIMEZONE = WM_USER + 0x04;   // time-zone dialog; mp1 = lighting item or 0
inline constexpr ULONG UM_DRAWERROR = WM_USER + 0x05;  // drawing thread: mp1 = the error text
inline constexpr ULONG UM_CALCRESET = WM_USER + 0x06;  // distance calculator
inline constexpr ULONG UM_CALCJETLAG = WM_USER + 0x07;
inline constexpr ULONG UM_CALCHIDE = WM_USER + 0x08;
inline constexpr ULONG UM_RUNCOMMAND = WM_USER + 0x09;   // hand the command buffer to the command thread
inline constexpr ULONG UM_COMMANDDONE = WM_USER + 0x0A;  // mp1 = the command's return code
inline constexpr ULONG UM_HALT = WM_USER + 0x0B;
inline constexpr ULONG UM_FOCUSENTRY = WM_USER + 0x0C;  // command dialog only
inline constexpr ULONG UM_REDRAW = WM_USER + 0x0D;      // RequestRedraw on the window thread
inline constexpr ULONG UM_MACROSTART = WM_USER + 0x0E;  // outermost macro started
inline constexpr ULONG UM_MACROEND = WM_USER + 0x0F;    // outermost macro ended
inline constexpr ULONG UM_DESKTOPON = WM_USER + 0x10;
inline constexpr ULONG UM_DESKTOPOFF = WM_USER + 0x11;
inline constexpr ULONG UM_HELP = WM_USER + 0x200;  // + k, k = 0, 2, ... 22: help box k

}  // namespace terrion
