// System values: the screen's and the layer's, and those a program sets.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tarvex/txsys.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {

namespace {

// The values programs set are shared by every process of the root: run/vw/sysvalues holds
// one record {set flag, value} per value, read and written under an flock of the file.
struct SetValue {
  // Tells a value set to 0 from one never set: parts of the file not yet written read as zeros,
  // and so as not set.
  int32_t set;
  int32_t value;
};

std::string sysValuesFile() { return runDir() + "/vw/sysvalues"; }

// Gets the record at sv times the record size: with 8 bytes each, value 5 starts at byte 40. A
// missing file, a short read past its end or a clear flag all return false and leave out
// unchanged, so the caller uses its default.
bool readSetValue(LONG sv, LONG &out) {
  if (sv < 0 || sv >= SV_CSYSVALUES) return false;
  int fd = ::open(sysValuesFile().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  SetValue v{};
  ::flock(fd, LOCK_SH);
  bool got = ::pread(fd, &v, sizeof v, static_cast<off_t>(sv) * sizeof v) == static_cast<ssize_t>(sizeof v);
  ::flock(fd, LOCK_UN);
  ::close(fd);
  if (!got || !v.set) return false;
  out = v.value;
  return true;
}

// Writes one record in place. Its caller has checked the index with settable. The result of mkdir
// isn't looked at, since the directory normally exists already; if it can't be made, the open
// below fails.
bool writeSetValue(LONG sv, LONG value) {
  std::string dir = runDir() + "/vw";
  ::mkdir(dir.c_str(), 0777);
  // Opened without truncating, because the file also holds the values set earlier, by this or
  // other processes.
  int fd = ::open(sysValuesFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  SetValue v{1, static_cast<int32_t>(value)};
  ::flock(fd, LOCK_EX);
  // Writing beyond the end fills the gap with zeros, which readSetValue takes as values not set.
  bool ok = ::pwrite(fd, &v, sizeof v, static_cast<off_t>(sv) * sizeof v) == static_cast<ssize_t>(sizeof v);
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return ok;
}

}  // namespace

// Reads the shared file on each call, so a value set by another process takes effect at once;
// after that come the screen's sizes and the fixed defaults. An unknown index gives 0.
LONG sysValueLocked(LONG sv) {
  if (LONG v = 0; readSetValue(sv, v)) return v;
  ScreenInfo si = screenInfo();
  switch (sv) {
    case SV_SWAPBUTTON: return 0;
    case SV_DBLCLKTIME: return 500;
    case SV_CXDBLCLK:
    case SV_CYDBLCLK: return 4;
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER: return 4;
    case SV_ALARM: return 1;
    case SV_CURSORRATE: return 500;
    case SV_FIRSTSCROLLRATE: return 200;
    case SV_SCROLLRATE: return 50;
    case SV_NUMBEREDLISTS: return 0;
    case SV_WARNINGFREQ: return 1000;
    case SV_NOTEFREQ: return 2000;
    case SV_ERRORFREQ: return 500;
    case SV_WARNINGDURATION:
    case SV_NOTEDURATION:
    case SV_ERRORDURATION: return 50;
    case SV_CXSCREEN: return si.cx;
    case SV_CYSCREEN: return si.cy;
    case SV_CXVSCROLL:
    case SV_CYHSCROLL:
    case SV_CYVSCROLLARROW:
    case SV_CXHSCROLLARROW: return 16;
    case SV_CXBORDER:
    case SV_CYBORDER: return 1;
    case SV_CXDLGFRAME:
    case SV_CYDLGFRAME: return 3;
    case SV_CYTITLEBAR: return 20;
    case SV_CYVSLIDER:
    case SV_CXHSLIDER: return 16;
    case SV_CXMINMAXBUTTON: return 20;
    case SV_CYMINMAXBUTTON: return 18;
    case SV_CYMENU: return 20;
    case SV_CXFULLSCREEN: return si.cx;
    case SV_CYFULLSCREEN: return si.cy - 20;  // below a title bar
    case SV_CXICON:
    case SV_CYICON:
    case SV_CXPOINTER:
    case SV_CYPOINTER: return 32;
    case SV_DEBUG: return 0;
    case SV_CMOUSEBUTTONS: return 3;
    // Comes from the shared screen table and not from this process's own window state.
    case SV_POINTERLEVEL: return screenTable().pointer().level;
    case SV_CURSORLEVEL:
    case SV_TRACKRECTLEVEL: return 0;
    case SV_CTIMERS: return 64;
    case SV_MOUSEPRESENT: return 1;
    case SV_CXALIGN:
    case SV_CYALIGN: return 8;
    case SV_PRINTSCREEN: return 1;
    case SV_BITCOUNT: return si.bitCount;
    default: return 0;
  }
}

namespace {

// Only these values may be written to the shared file; for others VwSetSysValue fails before
// touching it.
bool settable(LONG sv) {
  switch (sv) {
    // clang-format off
    case SV_SWAPBUTTON: case SV_DBLCLKTIME: case SV_CXDBLCLK: case SV_CYDBLCLK: case SV_ALARM:
    case SV_CURSORRATE: case SV_FIRSTSCROLLRATE: case SV_SCROLLRATE: case SV_NUMBEREDLISTS:
    case SV_WARNINGFREQ: case SV_NOTEFREQ: case SV_ERRORFREQ: case SV_WARNINGDURATION: case SV_NOTEDURATION:
    case SV_ERRORDURATION: case SV_PRINTSCREEN:
      return true;
    default:
      return false;
      // clang-format on
  }
}

}  // namespace

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

LONG APIENTRY VwQuerySysValue(HWND, LONG iSysValue) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return sysValueLocked(iSysValue);
}

BOOL APIENTRY VwSetSysValue(HWND, LONG iSysValue, LONG lValue) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!settable(iSysValue)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  // A failure to open or write the file is reported with the same error as an index that can't be
  // set.
  if (!writeSetValue(iSysValue, lValue)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
