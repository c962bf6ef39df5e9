// The save thread: writes the chosen outputs from the screen copy with a progress bar
// along the top of the main dialog, then advances the number and runs the user command.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app.hpp"

namespace fotolux {

namespace {

// What the save thread's stack gets: the writers keep their buffers on the heap, but the
// layer's calls and message boxes need more than a few kilobytes.
constexpr ULONG kSaveStack = 256 * 1024;

// Both rectangles are copied under the lock and painted after it, so no drawing call runs while
// p.mu is held.
void fillBar(HPS hps) {
  ProgressBar &p = g_state.progress;
  RECTL red, white;
  {
    std::lock_guard<std::mutex> hold(p.mu);
    red = p.red;
    white = p.white;
  }
  VwFillRect(hps, &white, CLR_WHITE);
  VwFillRect(hps, &red, CLR_RED);
}

void errorBox(const char *title, const char *text) {
  VwMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, title, 1, MB_CANCEL | MB_WARNING | MB_MOVEABLE);
}

constexpr const char *kDiskText = "Saving Terminated; probably not enough disk space!";

// Runs one save until the program is idle again. abortRequest carries both a stop request and a
// failed output: once it is set, the remaining outputs, the file number, the beeps and the user
// command are skipped, while the clean-up still runs. o refers to the live settings, not to a
// copy.
void saveThread(void *arg) {
  CaptureState &s = g_state;
  const CaptureSettings &o = s.settings;
  std::string base = static_cast<const char *>(arg);
  s.abortRequest = false;
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);
  EnableControls(s.hwndMain, false);

  ProgressBar &p = s.progress;
  RECTL win{};
  VwQueryWindowRect(s.hwndMain, &win);
  RECTL red;
  {
    std::lock_guard<std::mutex> hold(p.mu);
    p.bar = win;
    p.bar.yBottom = win.yTop - 4;
    p.red = p.bar;
    p.white = p.bar;
    p.white.xLeft = p.white.xRight;
    // Shares of the bar's width by output. With all four chosen and a bar 1700 pels wide, the
    // weights sum to 17 and a unit is 100, so the PSEG output gets 800. With none chosen the
    // divisor is 1, not 0.
    LONG weights = (o.bSaveClip ? 1 : 0) + (o.bSaveBMP ? 4 : 0) + (o.bSavePSEG ? 8 : 0) + (o.bSavePS ? 4 : 0);
    p.unit = (p.bar.xRight - p.bar.xLeft) / (weights ? weights : 1);
    p.done = 0;
    red = p.red;
  }
  HPS hps = VwGetPS(s.hwndMain);
  VwFillRect(hps, &red, CLR_RED);
  if (o.iPriority == IDM_PRIOLOW) TxSetPriority(PRTYS_THREAD, PRTYC_REGULAR, -31, 0);

  Progress prog;
  // The inner scope must end before fillBar, which takes p.mu itself; one thread must not lock a
  // std::mutex twice.
  prog.paint = [&](LONG boundary) {
    {
      std::lock_guard<std::mutex> hold(p.mu);
      p.red.xRight = boundary;
      p.white.xLeft = boundary;
    }
    fillBar(hps);
  };
  prog.now = [] { return TxMsCount(); };
  WriterContext ctx;
  ctx.copy = &s.copy;
  ctx.region = Region{s.region.xLeft, s.region.yBottom, s.regionCx, s.regionCy};
  ctx.progress = &prog;
  ctx.abort = &s.abortRequest;
  // Must run before each writer: it hands prog the width already done and the width of the coming
  // output.
  auto begin = [&](LONG weight) {
    std::lock_guard<std::mutex> hold(p.mu);
    p.units = weight * p.unit;
    prog.barRight = p.bar.xRight;
    prog.done = p.done;
    prog.units = p.units;
  };
  // An output written: its share of the bar is done.
  auto finished = [&](LONG weight) {
    std::lock_guard<std::mutex> hold(p.mu);
    p.done += weight * p.unit;
  };

  std::vector<std::string> words;
  if (o.bSaveClip && !s.abortRequest) {
    begin(1);
    if (SaveClip(hab, ctx)) {
      finished(1);
      words.push_back("CLIP");
    } else {
      errorBox("Fotolux SaveClip ERROR", "Saving Terminated; probably not enough memory!");
      s.abortRequest = true;
    }
  }
  if (o.bSaveBMP && !s.abortRequest) {
    begin(4);
    if (SaveBMP((base + ".BMP").c_str(), ctx)) {
      finished(4);
      words.push_back("BMP");
    } else {
      errorBox("Fotolux SaveBMP ERROR", kDiskText);
      s.abortRequest = true;
    }
  }
  if (o.bSavePSEG && !s.abortRequest) {
    begin(8);
    if (SavePSEG((base + ".PSE").c_str(), ctx, o.dPsegScale, o.sDitherSize, o.sDitherMatrix, o.psegInvert)) {
      finished(8);
      words.push_back("PSEG");
    } else {
      errorBox("Fotolux SavePSEG ERROR", kDiskText);
      s.abortRequest = true;
    }
  }
  // SavePS also returns nonzero for a file stopped on request, so a stop shows no error box. As
  // the last output it needs no finished call: no later begin reads p.done.
  if (o.bSavePS && !s.abortRequest) {
    begin(4);
    bool eps = o.iPSFormat != IDC_PSPS;
    if (SavePS((base + (eps ? ".EPS" : ".PS")).c_str(), ctx, o.dPSScale, o.bPSFit, o.bPSPaperA4, o.iPSFormat,
               o.iPSRotate, o.iPSColor)) {
      words.push_back(eps ? "EPS" : "PS");
    } else {
      errorBox("Fotolux SavePS ERROR", kDiskText);
      s.abortRequest = true;
    }
  }
  VwReleasePS(hps);
  VwInvalidateRect(s.hwndMain, nullptr, TRUE);
  EnableControls(s.hwndMain, true);
  if (!s.abortRequest) {
    if (s.settings.bNbrFiles) {
      AdvanceFileNumber(s.settings);
      SetNumberField(s.hwndMain, s.settings.fileNumber);
    }
    if (o.Sound) {
      TxBeep(1000, 200);
      TxBeep(1000, 200);
      TxBeep(1000, 400);
    }
  }
  if (!s.abortRequest && o.userCommand[0]) {
    std::vector<std::string> args = CommandArguments(o.userCommand, base.c_str(), words);
    // argv points into the strings of args, so it is filled only once args is complete, and args
    // must live until TxRunCommand returns.
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    TxRunCommand(argv.data());
  }
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
  s.idle = 1;
  VwInvalidateRect(s.hwndMain, nullptr, TRUE);
  VwUpdateWindow(s.hwndMain);
  if (s.closePending) VwPostMsg(s.hwndMain, WM_CLOSE, nullptr, nullptr);
}

}  // namespace

// A started thread sets idle at its own end; if none could be started, that has to happen here.
void StartSave(HWND) {
  TID tid = 0;
  if (TxCreateThread(&tid, saveThread, g_state.outBase, 0, kSaveStack) != NO_ERROR) g_state.idle = 1;
}

void PaintProgress(HPS hps) { fillBar(hps); }

// Fits the bar to a new window size. Positions scale by newCx / old: from 800 to 1200 pels, a
// boundary at 600 moves to 900. The product is taken in 64 bits against overflow, and a bar
// without width returns before the division.
void RescaleProgress(LONG newCx, LONG newCy) {
  ProgressBar &p = g_state.progress;
  std::lock_guard<std::mutex> hold(p.mu);
  LONG old = p.bar.xRight;
  if (old <= 0) return;
  auto scale = [&](LONG v) { return static_cast<LONG>(static_cast<int64_t>(v) * newCx / old); };
  p.done = scale(p.done);
  p.units = scale(p.units);
  p.unit = scale(p.unit);
  // Read before p.red is overwritten with the whole bar.
  LONG boundary = scale(p.red.xRight);
  p.bar.xRight = newCx;
  p.bar.yTop = newCy;
  p.bar.yBottom = newCy - 4;
  p.red = p.bar;
  p.red.xRight = boundary;
  p.white = p.bar;
  p.white.xLeft = boundary;
}

}  // namespace fotolux
