// Message boxes (answered by the user or by a test) and alarms.
//
// A box takes the next scripted answer (VwTestPushMessageBoxAnswer) at once, without being
// drawn. Otherwise, when someone answers (the test asked boxes to wait, or tarvex.conf
// does, or the display driver has a person at the screen), the box is drawn as a modal dialog owned by its
// owner (the dialogs family's runner) and answered by keys, clicks or
// VwTestAnswerMessageBox; else it takes its default button. Every box is logged.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvex/txsys.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {

namespace {

std::vector<ULONG> boxButtons(ULONG style) {
  switch (style & 0x000F) {
    case MB_OK: return {MBID_OK};
    case MB_OKCANCEL: return {MBID_OK, MBID_CANCEL};
    case MB_RETRYCANCEL: return {MBID_RETRY, MBID_CANCEL};
    case MB_ABORTRETRYIGNORE: return {MBID_ABORT, MBID_RETRY, MBID_IGNORE};
    case MB_YESNO: return {MBID_YES, MBID_NO};
    case MB_YESNOCANCEL: return {MBID_YES, MBID_NO, MBID_CANCEL};
    case MB_CANCEL: return {MBID_CANCEL};
    case MB_ENTER: return {MBID_ENTER};
    case MB_ENTERCANCEL: return {MBID_ENTER, MBID_CANCEL};
    default: return {};
  }
}

std::condition_variable g_boxCv;
std::atomic<MessageBoxRunner> g_runner{nullptr};

// Ends the drawn box with the answer (lock held).
void postAnswerLocked(HWND box, ULONG answer) {
  auto w = findWindow(box);
  if (w && w->queue && w->queue->alive)
    postLocked(w->queue,
               QMSG{box, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(answer)), MPFROM2SHORT(CMDSRC_OTHER, FALSE),
                    TxMsCount(), wmState().pointer, 0},
               false);
}

}  // namespace

void setMessageBoxRunner(MessageBoxRunner fn) { g_runner = fn; }

void messageBoxShown(HWND hwnd) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!wmState().boxPending) return;
  wmState().boxHwnd = hwnd;
  if (hwnd && wmState().boxAnswered) postAnswerLocked(hwnd, wmState().boxPendingAnswer);  // answered before it showed
  touchActivity();
}

// Answers the message box that is waiting for the test (false when none is waiting).
bool answerPendingBox(ULONG answer) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  if (!wmState().boxPending) return false;
  wmState().boxPendingAnswer = answer;
  wmState().boxAnswered = true;
  if (wmState().boxHwnd) {
    postAnswerLocked(wmState().boxHwnd, answer);
  } else if (wmState().boxQueue && wmState().boxQueue->alive) {
    // A null message wakes the box's loop.
    postLocked(wmState().boxQueue, QMSG{0, WM_NULL, nullptr, nullptr, 0, wmState().pointer, 0}, false);
  }
  g_boxCv.notify_all();
  touchActivity();
  return true;
}

namespace {

// A box nobody can see (its thread has no queue, or no runner is installed) waits until
// the test answers, handling its thread's messages with its owner disabled.
ULONG waitUndrawn(HWND ownerTop) {
  bool reenable = ownerTop && VwIsWindowEnabled(ownerTop);
  if (reenable) VwEnableWindow(ownerTop, FALSE);
  bool hasQueue;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    hasQueue = thisQueue() != nullptr;
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(wmState().mu);
      if (wmState().boxAnswered) break;
      if (!hasQueue) {
        g_boxCv.wait_for(lk, std::chrono::milliseconds(50));
        continue;
      }
    }
    QMSG qm{};
    if (VwPeekMsg(0, &qm, 0, 0, 0, PM_REMOVE)) {
      if (qm.msg == WM_QUIT) {  // keep it for the program's own loop
        VwPostQueueMsg(HMQ_CURRENT, WM_QUIT, qm.mp1, qm.mp2);
        std::unique_lock<std::mutex> lk(wmState().mu);
        if (!wmState().boxAnswered) g_boxCv.wait_for(lk, std::chrono::milliseconds(50));
        continue;
      }
      VwDispatchMsg(0, &qm);
    } else {
      VwWaitMsg(0, 0, 0);
    }
  }
  if (reenable) VwEnableWindow(ownerTop, TRUE);
  std::lock_guard<std::mutex> g(wmState().mu);
  return wmState().boxPendingAnswer;
}

}  // namespace

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

ULONG APIENTRY VwMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                            ULONG flStyle) {
  (void)hwndParent;
  std::vector<ULONG> buttons = boxButtons(flStyle);
  std::string title = pszCaption ? pszCaption : "", text = pszText ? pszText : "";
  if (buttons.empty()) {
    std::lock_guard<std::mutex> g(wmState().mu);
    setError(VWERR_INVALID_FLAG);
    char buf[64];
    std::snprintf(buf, sizeof buf, " style=0x%04X id=%u answer=%u", flStyle, idWindow, MBID_ERROR);
    logLine("box title=" + quoteText(title) + " text=" + quoteText(text) + buf);
    return MBID_ERROR;
  }
  size_t def = (flStyle >> 8) & 3;
  if (def >= buttons.size()) def = 0;
  ULONG answer = buttons[def];
  bool wait = false;
  HWND ownerTop = 0;
  // tarvex.conf's msgbox.wait = yes: boxes wait as with a person at the screen, from a
  // program's first box on (a test answers a start-up box so).
  bool interactive = display().interactive() || confString("msgbox.wait", "no") == "yes";
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    if (!wmState().boxAnswers.empty()) {
      answer = wmState().boxAnswers.front();
      wmState().boxAnswers.pop_front();
    } else if ((wmState().boxWait || interactive) && !wmState().boxPending) {
      wait = true;
      wmState().boxPending = true;
      wmState().boxAnswered = false;
      wmState().boxQueue = thisQueue();
      wmState().boxHwnd = 0;
      if (auto o = findWindow(hwndOwner); o && !o->desktop && !o->object) ownerTop = topLevelOf(o->hwnd);
    }
    touchActivity();
  }
  if (wait) {
    MessageBoxRequest request;
    request.owner = hwndOwner;
    request.text = text;
    request.title = title;
    request.id = idWindow;
    request.style = flStyle;
    request.buttons = buttons;
    request.defButton = def;
    MessageBoxRunner run = g_runner.load();
    ULONG chosen = 0;
    if (run && run(request, chosen))
      answer = chosen;
    else
      answer = waitUndrawn(ownerTop);
    std::lock_guard<std::mutex> g(wmState().mu);
    wmState().boxPending = false;
    wmState().boxAnswered = false;
    wmState().boxQueue.reset();
    wmState().boxHwnd = 0;
  }
  std::lock_guard<std::mutex> g(wmState().mu);
  bool offered = std::find(buttons.begin(), buttons.end(), answer) != buttons.end() ||
                 (answer == MBID_HELP && (flStyle & MB_HELP));
  if (!offered) answer = MBID_ERROR;
  char buf[96];
  std::snprintf(buf, sizeof buf, " style=0x%04X id=%u owner=0x%08X answer=%u", flStyle, idWindow, hwndOwner, answer);
  logLine("box title=" + quoteText(title) + " text=" + quoteText(text) + buf);
  touchActivity();
  return answer;
}

BOOL APIENTRY VwAlarm(HWND, ULONG rgfType) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (rgfType > WA_ERROR) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  if (sysValueLocked(SV_ALARM)) logLine("alarm type=" + std::to_string(rgfType));
  return TRUE;
}

}  // extern "C"
