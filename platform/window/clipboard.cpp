// The clipboard: opening, data by format with its owners' free functions, the owner
// window and the text format.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tarvex/txsys.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {

namespace {

std::mutex g_freeMu;
std::map<ULONG, ClipboardFree> g_free;

void freeClipData(ULONG fmt, ULONG data) {
  if (!data) return;
  if (fmt == CF_TEXT || fmt == CF_DSPTEXT) {
    S().clipTexts.erase(data);
    return;
  }
  ClipboardFree fn = nullptr;
  {
    std::lock_guard<std::mutex> g(g_freeMu);
    auto it = g_free.find(fmt);
    if (it != g_free.end()) fn = it->second;
  }
  if (fn) fn(fmt, data);
}

bool clipOpenByMe() { return S().clip.open && S().clip.openBy == threadKey(); }

}  // namespace

void setClipboardFree(ULONG fmt, ClipboardFree fn) {
  std::lock_guard<std::mutex> g(g_freeMu);
  g_free[fmt] = fn;
}

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

BOOL APIENTRY VwOpenClipbrd(HAB) {
  std::unique_lock<std::mutex> lk(S().mu);
  if (clipOpenByMe()) return TRUE;
  if (!S().clip.open || S().clipCv.wait_for(lk, std::chrono::milliseconds(200), [] { return !S().clip.open; })) {
    S().clip.open = true;
    S().clip.openBy = threadKey();
    return TRUE;
  }
  setError(VWERR_CLIPBOARD_BUSY);
  return FALSE;
}

BOOL APIENTRY VwCloseClipbrd(HAB) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!clipOpenByMe()) {
    setError(VWERR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  S().clip.open = false;
  S().clip.openBy = 0;
  S().clipCv.notify_all();
  return TRUE;
}

BOOL APIENTRY VwEmptyClipbrd(HAB) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!clipOpenByMe()) {
    setError(VWERR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  auto data = std::move(S().clip.data);
  S().clip.data.clear();
  S().clip.owner = 0;
  for (auto &[fmt, d] : data) freeClipData(fmt, d.first);
  return TRUE;
}

BOOL APIENTRY VwSetClipbrdData(HAB, ULONG ulData, ULONG fmt, ULONG rgfFmtInfo) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!clipOpenByMe()) {
    setError(VWERR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  if (!fmt) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  if ((fmt == CF_TEXT || fmt == CF_DSPTEXT) && ulData && !S().clipTexts.count(ulData)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  auto &slot = S().clip.data[fmt];
  if (slot.first && slot.first != ulData) freeClipData(fmt, slot.first);
  slot = {ulData, rgfFmtInfo};
  return TRUE;
}

ULONG APIENTRY VwQueryClipbrdData(HAB, ULONG fmt) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().clip.data.find(fmt);
  return it == S().clip.data.end() ? 0 : it->second.first;
}

BOOL APIENTRY VwQueryClipbrdFmtInfo(HAB, ULONG fmt, PULONG prgfFmtInfo) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().clip.data.find(fmt);
  if (it == S().clip.data.end()) return FALSE;
  if (prgfFmtInfo) *prgfFmtInfo = it->second.second;
  return TRUE;
}

ULONG APIENTRY VwEnumClipbrdFmts(HAB, ULONG fmt) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().clip.data.upper_bound(fmt);
  return it == S().clip.data.end() ? 0 : it->first;
}

BOOL APIENTRY VwSetClipbrdOwner(HAB, HWND hwnd) {
  std::lock_guard<std::mutex> g(S().mu);
  if (hwnd && !findWindow(hwnd)) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  S().clip.owner = hwnd;
  return TRUE;
}

HWND APIENTRY VwQueryClipbrdOwner(HAB) {
  std::lock_guard<std::mutex> g(S().mu);
  return S().clip.owner;
}

ULONG APIENTRY VwAllocClipbrdText(PCSZ pszText) {
  std::lock_guard<std::mutex> g(S().mu);
  ULONG h = S().nextClipText++;
  S().clipTexts[h] = pszText ? pszText : "";
  return h;
}

PCSZ APIENTRY VwQueryClipbrdText(ULONG ulData) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().clipTexts.find(ulData);
  return it == S().clipTexts.end() ? nullptr : it->second.c_str();
}

}  // extern "C"
