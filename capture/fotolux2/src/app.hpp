// The capture program's shared state and the pieces its window code is made of.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "fotolux/hook.h"
#include "fotolux/ids.h"
#include "fotolux/screencopy.hpp"
#include "fotolux/settings.hpp"
#include "fotolux/writers.hpp"
#include "tarvex/tx.h"
#include "tarvex/vistrel.h"

namespace fotolux {

// The progress bar along the top of the main dialog while a save runs: the save thread
// moves it, the window thread paints it and rescales it when the dialog changes its size.
// Every access holds mu.
struct ProgressBar {
  std::mutex mu;
  RECTL bar{}, red{}, white{};
  LONG unit = 0, done = 0, units = 0;
};

struct CaptureState {
  HAB hab = 0;
  HMQ hmq = 0;
  HWND hwndMain = 0;
  HSWITCH switchEntry = 0;
  HWND helpInstance = 0;
  char caption[96] = "";
  SHORT screenCx = 0, screenCy = 0;
  ULONG bitCount = 0;
  ULONG colorCount = 0;
  MemoryScreenCopy copy;
  RECTL region{};
  SHORT regionCx = 0, regionCy = 0;
  std::atomic<BOOL> idle{1};
  std::atomic<bool> abortRequest{false};
  std::atomic<bool> closePending{false};  // WM_CLOSE came while saving
  BOOL minimized = 0;
  char outBase[312] = "";
  ProgressBar progress;
  HMODULE hookModule = 0;
  PFN hookProc = nullptr;
  PFNHOTPARTIALSCREEN partialScreen = nullptr;
  PFNHOTKEYCODE keyCode = nullptr;
  PFNHOTWNDHANDLE wndHandle = nullptr;
  PFNHOTKEYINSTALLED keyInstalled = nullptr;
  PFNHOTDLLVERSION dllVersion = nullptr;
  LONG savedPrintScreen = 1;
  HPOINTER hptrIcon = 0;
  CaptureSettings settings;
};

extern CaptureState g_state;

int Run(int argc, char **argv);

// Option controls and the Options menu (options.cpp).
void FillControls(HWND hwnd);
void ReadControls(HWND hwnd);
void EnableControls(HWND hwnd, bool enable);
void SyncScales(HWND hwnd);
bool OptionControl(HWND hwnd, USHORT id, USHORT code);
bool OptionScroll(HWND hwnd, USHORT id, USHORT cmd);
bool OptionCommand(HWND hwnd, USHORT id);
void OptionMenuInit(HWND menu, USHORT pulldown);
void SetNumberField(HWND hwnd, SHORT number);

// The small dialogs (dialogs.cpp): the bit count asked for at start-up on a screen of an
// odd depth, and the product information (the time it stays in mp2 of WM_INITDLG, or none).
MRESULT EXPENTRY bitCountProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
extern "C" MRESULT EXPENTRY ABOUTDLGPROC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The rectangle selection (select.cpp): posts UM_STARTSAVE, or returns to idle.
void SelectRegion(HWND hwnd);

// Saving (save.cpp).
void StartSave(HWND hwnd);
void PaintProgress(HPS hps);
void RescaleProgress(LONG newCx, LONG newCy);

}  // namespace fotolux
