// Error information of the calling thread.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tarvex/txsys.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

// Turns the calling thread's last window error into a self-contained record that the caller frees
// with VwFreeErrorInfo. The record is one block: the fixed header, a single offset, then the
// message text, with positions counted from the block's start. VwErrorInfoText follows those
// offsets back to the text, which therefore lives only as long as the record. Reading the error
// does not clear it.
PERRINFO APIENTRY VwGetErrorInfo(HAB) {
  ULONG code;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    ThreadRec *t = thisThread();
    // A thread without a record counts as having no error, and the caller gets null.
    code = t ? t->lastError : 0;
  }
  if (!code) return nullptr;
  static const std::map<ULONG, const char *> texts = {
      {VWERR_INVALID_HWND, "The window handle is not valid."},
      {VWERR_INVALID_HAB, "The anchor block is not valid."},
      {VWERR_INVALID_HMQ, "The message queue is not valid."},
      {VWERR_PARAMETER_OUT_OF_RANGE, "A parameter is out of range."},
      {VWERR_NO_MSG_QUEUE, "The thread has no message queue."},
      {VWERR_QUEUE_ALREADY_EXISTS, "The thread already has a message queue."},
      {VWERR_INVALID_CLASS, "The window class is not registered."},
      {VWERR_WINDOW_NOT_LOCKED, "No window is locked."},
      {VWERR_QUEUE_FULL, "The message queue is full."},
      {VWERR_INVALID_FLAG, "A flag is not valid."},
      {VWERR_INVALID_HPTR, "The pointer handle is not valid."},
      {VWERR_NO_TIMER, "There is no such timer."},
      {VWERR_INVALID_HOOK, "The hook is not valid."},
      {VWERR_CLIPBOARD_NOT_OPEN, "The clipboard is not open."},
      {VWERR_CLIPBOARD_BUSY, "The clipboard is in use."},
      {VWERR_INVALID_HSWITCH, "The switch-list entry is not valid."},
      {VWERR_WINDOW_LOCKED, "Another window holds the update lock."},
      {VWERR_NULL_POINTER, "A required pointer is missing."},
      {VWERR_INVALID_HPS, "The presentation space is not valid."},
      {VWERR_WRONG_THREAD, "The call must come from the owning thread."},
      {VWERR_RESOURCE_NOT_FOUND, "The resource was not found."},
  };
  auto it = texts.find(code);
  char fallback[48];
  // Codes missing from the table still get a text: 0x1ABC reads "Window manager error 0x1ABC."
  std::snprintf(fallback, sizeof fallback, "Window manager error 0x%04X.", code);
  const char *text = it != texts.end() ? it->second : fallback;
  size_t len = std::strlen(text) + 1;
  size_t cb = sizeof(ERRINFO) + sizeof(ULONG) + len;
  auto *p = static_cast<PERRINFO>(std::calloc(1, cb));
  if (!p) return nullptr;
  p->cbFixedErrInfo = sizeof(ERRINFO);
  // The severity fills the upper 16 bits and the error code the lower.
  p->idError = (static_cast<ULONG>(SEVERITY_ERROR) << 16) | code;
  p->cDetailLevel = 1;
  p->offaoffszMsg = sizeof(ERRINFO);
  // If the header took 20 bytes and a ULONG 4, the offset would stand at 20 and the text at 24.
  ULONG textOff = sizeof(ERRINFO) + sizeof(ULONG);
  std::memcpy(reinterpret_cast<char *>(p) + sizeof(ERRINFO), &textOff, sizeof textOff);
  std::memcpy(reinterpret_cast<char *>(p) + textOff, text, len);
  p->offBinaryData = 0;
  return p;
}

BOOL APIENTRY VwFreeErrorInfo(PERRINFO perrinfo) {
  // Null is accepted, as free ignores it.
  std::free(perrinfo);
  return TRUE;
}

PCSZ APIENTRY VwErrorInfoText(PERRINFO p) {
  // Without a record or any detail level there is no offset to follow.
  if (!p || !p->cDetailLevel) return nullptr;
  ULONG off;
  std::memcpy(&off, reinterpret_cast<const char *>(p) + p->offaoffszMsg, sizeof off);
  return reinterpret_cast<const char *>(p) + off;
}

}  // extern "C"
