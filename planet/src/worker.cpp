// The worker thread: owns the terrain tables, the off-screen frames and a presentation space
// of the client window; generates planets, renders them once per frame, plays the frames
// back as a turning globe, and answers the request flags the window thread raises.
#include <algorithm>
#include <cmath>

#include "globe/render.hpp"

namespace {

constexpr int kMaxFrames = 36;
constexpr USHORT kFrameBits = 24;
constexpr ULONG kBeepHz = 100, kBeepMs = 100;
const double kPi = std::acos(-1.0);

class Worker {
 public:
  explicit Worker(GlobeOptions &options) : o_(options) {}

  void Run() {
    hab_ = VwInitialize(0);
    hpsWindow_ = VwGetPS(o_.hwndClient);
    VgCreateLogColorTable(hpsWindow_, 0, LCOLF_RGB, 0, 0, nullptr);
    while (Pass()) {}
  }

 private:
  // One pass; false when the thread is to end.
  bool Pass() {
    if (o_.quitRequest) {
      End();
      return false;
    }
    s_ = TakeGlobeSettings(o_);

    bool depthChanged = false;
    if (s_.recursionDepth != tables_.depth) {
      depthChanged = true;
      terrainComplete_ = false;
      if (!tables_.Allocate(s_.recursionDepth)) {
        for (int i = 0; i < 3; ++i) TxBeep(kBeepHz, kBeepMs);
        End();
        return false;
      }
    }

    MakeFrames();

    // A planet stopped half-way (a close or an options change came) is generated again
    // before anything is drawn from it.
    bool generate = depthChanged || !terrainComplete_ || s_.generateMode == kGenerateTimed ||
                    (s_.generateMode == kGenerateOnClick && o_.clickRequest);
    if (!o_.interruptRequest && generate) {
      o_.clickRequest = FALSE;
      terrainComplete_ = GenerateTerrain(o_, tables_.rows, tables_.n);
    }
    if (!terrainComplete_) return true;

    if (!o_.interruptRequest) ClearWindow();
    RenderFrames();
    if (framesNow_) VwPostMsg(o_.hwndClient, UM_FRAMENUMBER, MPFROMLONG(0), nullptr);
    o_.repaintRequest = FALSE;
    PlayBack();
    return true;
  }

  bool Render(HPS hpsFrame, HPS hpsWindow, double angle) {
    return RenderGlobe(o_, s_, hpsFrame, hpsWindow, tables_.rows, tables_.n, angle, picture_);
  }

  bool LeaveRequested() const {
    return o_.optionsChanged || o_.quitRequest || (s_.generateMode == kGenerateOnClick && o_.clickRequest);
  }

  void RenderFrames() {
    for (int i = 0; i == 0 || i < framesNow_;) {
      if (framesNow_) VwPostMsg(o_.hwndClient, UM_FRAMENUMBER, MPFROMLONG(i + 1), nullptr);
      HPS frameTarget = framesNow_ ? frames_[i].hps : 0;
      HPS windowTarget = !framesNow_ || !s_.offscreenOnly ? hpsWindow_ : 0;
      Render(frameTarget, windowTarget, s_.rotate ? 2 * kPi * i / s_.frameCount : 0.0);
      if (!o_.interruptRequest) {
        ++i;
        continue;
      }
      if (LeaveRequested()) return;
      if (o_.sizeChanged) {
        // Frames of the old size cannot take the new pictures: the next pass makes new ones
        // (the playback leaves at once for the size change).
        if (framesNow_) return;
        o_.sizeChanged = FALSE;
        o_.interruptRequest = FALSE;
        i = 0;
        continue;
      }
      o_.repaintRequest = FALSE;
      o_.clickRequest = FALSE;
      o_.interruptRequest = FALSE;
    }
  }

  void PlayBack() {
    time_t start = TxTime(nullptr);
    for (;;) {
      for (int k = 0; k < framesNow_ && !o_.interruptRequest; ++k) {
        POINTL points[3] = {{0, 0}, {frameCx_, frameCy_}, {0, 0}};
        VgBitBlt(hpsWindow_, frames_[k].hps, 3, points, ROP_SRCCOPY, BBO_IGNORE);
        PauseAfterFrame();
      }
      if (o_.interruptRequest) {
        if (LeaveRequested() || o_.sizeChanged) return;
        // A repaint alone: the next frame shows again, or the still globe is drawn again.
        o_.repaintRequest = FALSE;
        o_.clickRequest = FALSE;
        o_.interruptRequest = FALSE;
        if (!framesNow_) Render(0, hpsWindow_, 0.0);
      }
      AwaitRound(start);
      if (s_.generateMode == kGenerateTimed && TxTime(nullptr) - start >= s_.generateSeconds) return;
    }
  }

  // The frame stays msPerFrame, unless a request comes first. On a pinned clock only sleeps
  // move time on (a wait's time-out is real time), so there the pace is kept by a sleep.
  void PauseAfterFrame() {
    const ULONG ms = static_cast<ULONG>(s_.msPerFrame);
    if (TxClockPinned())
      TxSleep(ms);
    else
      AwaitGlobeRequest(o_, ms);
  }

  // Between rounds of frames a short look; with nothing to play the worker sleeps until a
  // request comes or, when planets are timed, the period is over.
  void AwaitRound(time_t start) {
    if (framesNow_) {
      TxSleep(1);
      return;
    }
    if (s_.generateMode != kGenerateTimed) {
      AwaitGlobeRequest(o_, SEM_INDEFINITE_WAIT);
      return;
    }
    const time_t end = start + s_.generateSeconds;
    if (TxTime(nullptr) < end) AwaitGlobeRequest(o_, MsUntil(end, s_.generateSeconds));
  }

  // The milliseconds until the clock's seconds reach `end`, at least 1, at most a period (a
  // clock set back waits a period at a time).
  static ULONG MsUntil(time_t end, SHORT periodSeconds) {
    time_t now = 0;
    DATETIME parts{};
    do {
      now = TxTime(nullptr);
      TxGetDateTime(&parts);
    } while (TxTime(nullptr) != now);  // the second turned in between
    const time_t ms = (end - now) * 1000 - parts.hundredths * 10;
    return static_cast<ULONG>(std::clamp<time_t>(ms, 1, static_cast<time_t>(periodSeconds) * 1000));
  }

  void ClearWindow() {
    RECTL client{};
    VwQueryWindowRect(o_.hwndClient, &client);
    POINTL origin{0, 0}, corner{client.xRight, client.yTop};
    VgSetColor(hpsWindow_, 0x000000);
    VgMove(hpsWindow_, &origin);
    VgBox(hpsWindow_, DRO_FILL, &corner, 0, 0);
  }

  void MakeFrames() {
    // A size change noted so far is taken in by the frames made here (and by every picture
    // of this pass); one that comes later raises the flag again.
    o_.sizeChanged = FALSE;
    RECTL client{};
    VwQueryWindowRect(o_.hwndClient, &client);
    bool remake = s_.frameCount != framesNow_ || (s_.rotate && framesNow_ == 0) || (!s_.rotate && framesNow_ != 0) ||
                  client.xRight != frameCx_ || client.yTop != frameCy_;
    if (!remake) return;
    DestroyFrames();
    frameCx_ = client.xRight;
    frameCy_ = client.yTop;
    int wanted = s_.rotate ? s_.frameCount : 0;
    // Frames of 24 bits per pel hold every colour of the ramp.
    while (framesNow_ < wanted && framesNow_ < kMaxFrames &&
           frames_[framesNow_].Make(hab_, frameCx_, frameCy_, kFrameBits))
      ++framesNow_;
  }

  void DestroyFrames() {
    for (int k = 0; k < framesNow_; ++k) frames_[k].Destroy();
    framesNow_ = 0;
  }

  // Frees everything, tells the window thread and ends the window system for the thread.
  void End() {
    tables_.Free();
    DestroyFrames();
    picture_.ReleaseStage();
    VwReleasePS(hpsWindow_);
    hpsWindow_ = 0;
    VwPostMsg(o_.hwndClient, UM_WORKERDONE, nullptr, nullptr);
    VwTerminate(hab_);
  }

  GlobeOptions &o_;
  GlobeSettings s_;
  HAB hab_ = 0;
  HPS hpsWindow_ = 0;
  TerrainTables tables_;
  bool terrainComplete_ = false;
  OffscreenPs frames_[kMaxFrames];
  int framesNow_ = 0;
  LONG frameCx_ = 0, frameCy_ = 0;
  Picture picture_;
};

}  // namespace

void GlobeWorker(PVOID arg) {
  Worker worker(*static_cast<GlobeOptions *>(arg));
  worker.Run();
}
