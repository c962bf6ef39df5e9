// The switch list: the entries of the task list.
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

// Copies the caller's record into the shared table under the next handle. Nothing is stored for a
// null record, and 0 is returned.
HSWITCH APIENTRY VwAddSwitchEntry(PSWCNTRL pswctl) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!pswctl) {
    setError(VWERR_NULL_POINTER);
    return 0;
  }
  SwitchEntry e;
  e.ctl = *pswctl;
  // Forces a terminator into the last place of the title, whatever the caller put there.
  e.ctl.szSwtitle[MAXNAMEL] = 0;
  HSWITCH h = wmState().nextSwitch++;
  wmState().switches[h] = e;
  return h;
}

// Overwrites the entry as a whole, so a caller changing one field should fetch the record with
// VwQuerySwitchEntry first. Here 0 means success.
ULONG APIENTRY VwChangeSwitchEntry(HSWITCH hsw, PSWCNTRL pswctl) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().switches.find(hsw);
  if (it == wmState().switches.end() || !pswctl) {
    setError(VWERR_INVALID_HSWITCH);
    return 1;
  }
  it->second.ctl = *pswctl;
  it->second.ctl.szSwtitle[MAXNAMEL] = 0;
  return 0;
}

ULONG APIENTRY VwRemoveSwitchEntry(HSWITCH hsw) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!wmState().switches.erase(hsw)) {
    setError(VWERR_INVALID_HSWITCH);
    return 1;
  }
  return 0;
}

ULONG APIENTRY VwQuerySwitchEntry(HSWITCH hsw, PSWCNTRL pswctl) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().switches.find(hsw);
  if (it == wmState().switches.end() || !pswctl) {
    setError(VWERR_INVALID_HSWITCH);
    return 1;
  }
  *pswctl = it->second.ctl;
  return 0;
}

// Searches by window if hwnd is given and by process only if it is 0; the first match wins.
HSWITCH APIENTRY VwQuerySwitchHandle(HWND hwnd, PID pid) {
  std::lock_guard<std::mutex> g(wmState().mu);
  for (auto &[h, e] : wmState().switches)
    if ((hwnd && e.ctl.hwnd == hwnd) || (!hwnd && pid && e.ctl.idProcess == pid)) return h;
  setError(VWERR_INVALID_HSWITCH);
  return 0;
}

ULONG APIENTRY VwQuerySwitchList(HAB, PSWBLOCK pswblk, ULONG cb) {
  std::lock_guard<std::mutex> g(wmState().mu);
  ULONG n = static_cast<ULONG>(wmState().switches.size());
  if (!pswblk) return n;
  if (cb < sizeof(ULONG)) return 0;
  // Rounds down to whole entries, so a last one that fits only in part is left out.
  ULONG fit = static_cast<ULONG>((cb - offsetof(SWBLOCK, aswentry)) / sizeof(SWENTRY));
  ULONG i = 0;
  for (auto &[h, e] : wmState().switches) {
    if (i >= fit) break;
    pswblk->aswentry[i].hswitch = h;
    pswblk->aswentry[i].swctl = e.ctl;
    ++i;
  }
  // Holds the number written, not the length of the list; a call with a null block gives that
  // length.
  pswblk->cswentry = i;
  return i;
}

}  // extern "C"
