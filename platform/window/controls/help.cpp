// Help manager stand-in: help instances (object windows taking HM_* requests) made from a
// help table in the program or in its resources, associated with frames; a help request
// (WM_HELP) is looked up in the table by the active frame's id and the focus control's
// id; every request is logged, and a plain help window shows which panel was asked for.
// tarvex.conf: help.create = fail, help.returncode = N, help.error = N.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "ctl.hpp"
#include "tarvex/txfile.h"
#include "tarvex/txsys.h"
#include "tarvex/vwhelp.h"
#include "tarvex/vwhelptest.h"
#include "tvxbytes.hpp"
#include "tvxcore.hpp"
#include "tvxtestlog.hpp"

namespace tvx::ctl {

// VwCreateHelpInstance creates windows of this class, and the destroy and associate calls test
// handles against it with isClass.
const char *const kHelpClass = "#HelpInstance";

namespace {

// One row of the help table. helpRequest matches window against the frame's id; extPanel is the
// panel used when the focus control has no pair in sub.
struct Entry {
  USHORT window = 0, extPanel = 0;
  std::vector<std::pair<USHORT, USHORT>> sub;  // control -> panel
};

// Per-instance data, allocated by VwCreateHelpInstance and reached from the instance window
// through its state word. helpProc gives it up at WM_DESTROY.
struct HelpState {
  std::string title, library;
  std::vector<Entry> table;
  HWND window = 0;  // the help window, once shown
  HWND active = 0;  // HM_SET_ACTIVE_WINDOW
};

// The help instances of the process: which window each one serves, and the test log of
// what they showed.
struct Registry {
  // Guards both log and assoc. It is not recursive, so logLine and associatedWindow must not be
  // called while it is held.
  std::mutex mu;
  TestLog log;
  // A window has at most one instance, but one instance may serve several windows.
  std::map<HWND, HWND> assoc;  // frame (or window) -> instance
};

// Built on first use and never deleted, so it stays valid during static initialization and while
// the process shuts down.
Registry &registry() {
  static Registry *r = new Registry;
  return *r;
}

// The constructor of g_reset registers the callback at static initialization, so each
// reinitialization starts with an empty log and no associations.
struct Reset {
  Reset() {
    onReinitialize([] {
      std::lock_guard<std::mutex> g(registry().mu);
      registry().log.clear();
      registry().assoc.clear();
    });
  }
} g_reset;

std::string hex(ULONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(v));
  return b;
}

void logLine(const std::string &s) {
  std::lock_guard<std::mutex> g(registry().mu);
  registry().log.add(s);
}

// A directory of that name does not count as a file.
bool fileExists(const std::string &path) {
  FILESTATUS3 fs{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) == NO_ERROR && !(fs.attrFile & FILE_DIRECTORY);
}

// Each blank-separated library name must be found in the current directory or along HELP.
bool libraryFound(const std::string &names) {
  size_t b = 0;
  bool any = false;
  while (b < names.size()) {
    size_t e = names.find(' ', b);
    if (e == std::string::npos) e = names.size();
    std::string n = names.substr(b, e - b);
    b = e + 1;
    // Leading or doubled blanks give empty names, which are skipped.
    if (n.empty()) continue;
    any = true;
    bool found = fileExists(n);
    // Only a bare name is searched along HELP; one with a slash, backslash or colon already says
    // where it is and gets just the direct test.
    if (!found && n.find_first_of("\\/:") == std::string::npos) {
      PCSZ path = nullptr;
      if (TxScanEnv("HELP", &path) == NO_ERROR && path) {
        std::string all = path;
        size_t pb = 0;
        // After the last directory pe is the string's length, so pb becomes one more than that and
        // the loop ends. Empty elements, as in "A;;B", are skipped.
        while (!found && pb <= all.size()) {
          size_t pe = all.find(';', pb);
          if (pe == std::string::npos) pe = all.size();
          std::string dir = all.substr(pb, pe - pb);
          pb = pe + 1;
          if (dir.empty()) continue;
          if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
          found = fileExists(dir + n);
        }
      }
    }
    // One missing library fails the whole list.
    if (!found) return false;
  }
  // An empty or all-blank list returns false, so creating an instance without a library name fails
  // with HMERR_OPEN_LIB_FILE.
  return any;
}

// The first word is the entry size in words, then come entries up to a zero control id. With {2,
// 10, 100, 11, 101, 0} the pairs are 10 to 100 and 11 to 101. A size above 2 skips the extra words
// of each entry. An entry that would run past maxWords stops the scan, and pairs already added
// stay in out.
bool subFromWords(const USHORT *w, size_t maxWords, std::vector<std::pair<USHORT, USHORT>> &out) {
  if (!w || maxWords == 0) return false;
  USHORT per = w[0];
  if (per < 2 || per > 16) return false;
  size_t i = 1;
  while (i < maxWords && w[i] != 0) {
    if (i + per > maxWords) return false;
    out.emplace_back(w[i], w[i + 1]);
    i += per;
  }
  return true;
}

bool loadTable(const HELPINIT &hi, std::vector<Entry> &out) {
  uintptr_t p = reinterpret_cast<uintptr_t>(hi.phtHelpTable);
  if (!p) return false;
  // A pointer value whose upper 16 bits are all ones is not an address but a resource id in the
  // low 16 bits: 0xFFFF0064 means table resource 100. It must be tested before the pointer is
  // followed.
  if ((p & 0xFFFF0000u) == 0xFFFF0000u && p <= 0xFFFFFFFFu) {
    const uint8_t *pb = nullptr;
    ULONG cb = 0;
    if (!resourceBytes(hi.hmodHelpTableModule, RT_HELPTABLE, p & 0xFFFF, pb, cb)) return false;
    // Each row is three 16-bit words: window id, subtable id, extended panel. A partial row at the
    // end is ignored: 20 bytes give at most three rows. A zero window id ends the table early.
    for (size_t off = 0; off + 6 <= cb; off += 6) {
      Entry e;
      e.window = le16(pb + off);
      if (!e.window) break;
      USHORT subId = le16(pb + off + 2);
      e.extPanel = le16(pb + off + 4);
      const uint8_t *sb = nullptr;
      ULONG scb = 0;
      // A zero subtable id or a subtable that cannot be loaded leaves sub empty, so the row still
      // works through its extended panel.
      if (subId && resourceBytes(hi.hmodHelpTableModule, RT_HELPSUBTABLE, subId, sb, scb)) {
        std::vector<USHORT> words(scb / 2);
        for (size_t i = 0; i < words.size(); ++i) words[i] = le16(sb + 2 * i);
        subFromWords(words.data(), words.size(), e.sub);
      }
      out.push_back(std::move(e));
    }
    return true;
  }
  // A table in memory carries no length: a row with window id 0 ends it, and 4096 rows is the
  // upper bound.
  for (const HELPTABLE *t = hi.phtHelpTable; t->idAppWindow && out.size() < 4096; ++t) {
    Entry e;
    e.window = t->idAppWindow;
    e.extPanel = t->idExtPanel;
    // The subtable's length is unknown too, so the zero word has to end it. The bound of 8193
    // words is the size word plus 4096 two-word entries.
    if (t->phstHelpSubTable) subFromWords(t->phstHelpSubTable, 2 * 4096 + 1, e.sub);
    out.push_back(std::move(e));
  }
  return true;
}

// If the instance serves several windows, the one with the lowest handle is returned, since the
// map is ordered by handle.
HWND associatedWindow(HWND inst) {
  std::lock_guard<std::mutex> g(registry().mu);
  for (auto &[w, h] : registry().assoc)
    if (h == inst) return w;
  return 0;
}

// The help window's text: closing the window only hides it.
MRESULT EXPENTRY helpTextProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CLOSE) {
    // Hides the parent frame and returns without passing WM_CLOSE on, so h.window stays valid and
    // the next display reuses it.
    VwShowWindow(VwQueryWindow(hwnd, QW_PARENT), FALSE);
    return nullptr;
  }
  return staticProc(hwnd, msg, mp1, mp2);
}

HWND clientOrFrame(HWND frame) {
  HWND c = VwWindowFromID(frame, FID_CLIENT);
  return c ? c : frame;
}

// Shows (or fails to show) a panel; returns 0 or the error.
ULONG display(HWND inst, HelpState &h, const std::string &what, const std::string &logText) {
  long err = confInt("help.error", 0);
  if (err) {
    logLine("error help=" + hex(inst) + " code=" + hex(static_cast<ULONG>(err)) + " to=" + hex(associatedWindow(inst)));
    if (HWND w = associatedWindow(inst)) VwPostMsg(clientOrFrame(w), HM_ERROR, MPFROMLONG(err), nullptr);
    return static_cast<ULONG>(err);
  }
  logLine(logText);
  // The window is made on the first display and again if the old one no longer exists; otherwise
  // only its text changes.
  if (!h.window || !VwIsWindow(0, h.window)) {
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
    h.window = VwCreateStdWindow(HWND_DESKTOP, 0, &fcf, nullptr, h.title.c_str(), 0, 0, 0, nullptr);
    if (h.window) {
      LONG sw = VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), sh = VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
      // On a 1024 by 768 screen this gives x 512, y 0, width 512 and height 256.
      VwSetWindowPos(h.window, 0, sw / 2, 0, sw / 2, sh / 3, SWP_MOVE | SWP_SIZE);
      HWND t = VwCreateWindow(h.window, WC_STATIC, "", WS_VISIBLE | SS_TEXT | DT_WORDBREAK, 0, 0, 0, 0, h.window,
                              HWND_TOP, FID_CLIENT, nullptr, nullptr);
      if (t) VwSubclassWindow(t, helpTextProc);
      formatFrame(h.window);
    }
  }
  if (h.window) {
    if (HWND t = VwWindowFromID(h.window, FID_CLIENT)) VwSetWindowText(t, (what + " (" + h.library + ")").c_str());
    VwSetWindowPos(h.window, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER);
  }
  return 0;
}

ULONG displayPanel(HWND inst, HelpState &h, ULONG panel) {
  return display(inst, h, "Help panel " + std::to_string(panel),
                 "display help=" + hex(inst) + " panel=" + std::to_string(panel) + " library=\"" + h.library + "\"");
}

ULONG displayOther(HWND inst, HelpState &h, const std::string &what) {
  return display(inst, h, what, what + " help=" + hex(inst));
}

}  // namespace

// Returns true once a row matches the frame's id, whatever the display itself returned; false
// means no instance, state, frame or row was found. For a row with panel 100 and the pair 5 to
// 105, focus on control 5 shows 105 and any other focus shows 100.
bool helpRequest(HWND hwnd) {
  HWND inst = VwQueryHelpInstance(hwnd);
  if (!inst) return false;
  auto *h = stateOf<HelpState>(inst);
  if (!h) return false;
  HWND frame = frameOf(hwnd);
  if (!frame) return false;
  USHORT wid = idOf(frame);
  for (const Entry &e : h->table) {
    if (e.window != wid) continue;
    HWND focus = VwQueryFocus(HWND_DESKTOP);
    HWND ctl = focus ? dialogControlOf(frame, focus) : 0;
    ULONG panel = e.extPanel;
    if (ctl) {
      USHORT cid = idOf(ctl);
      for (auto &[c, p] : e.sub)
        if (c == cid) {
          panel = p;
          break;
        }
    }
    // HM_RESOURCEID makes helpProc read the first parameter as a number rather than as a pointer
    // to a name.
    VwSendMsg(inst, HM_DISPLAY_HELP, MPFROMLONG(panel), MPFROMLONG(HM_RESOURCEID));
    return true;
  }
  return false;
}

MRESULT EXPENTRY helpProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto *h = stateOf<HelpState>(hwnd);
  switch (msg) {
    case WM_CREATE: {
      auto *st = static_cast<HelpState *>(PVOIDFROMMP(mp1));
      VwSetWindowPtr(hwnd, kStateWord, st);
      return nullptr;
    }
    case WM_DESTROY:
      // The help window's handle lives in the state, so it is destroyed before dropState.
      if (h && h->window && VwIsWindow(0, h->window)) VwDestroyWindow(h->window);
      dropState(hwnd, h);
      {
        std::lock_guard<std::mutex> g(registry().mu);
        // Drops every association with this instance, so later lookups cannot return it. erase
        // yields the next iterator, which keeps the loop valid while entries go.
        for (auto it = registry().assoc.begin(); it != registry().assoc.end();)
          it = it->second == hwnd ? registry().assoc.erase(it) : std::next(it);
      }
      return nullptr;
    case HM_DISPLAY_HELP:
      if (!h) return MRFROMLONG(HMERR_INVALID_HELP_INSTANCE_HDL);
      // Only with HM_PANELNAME is mp1 a string pointer; otherwise its low 16 bits are the panel
      // number, so 0x10064 shows panel 100.
      if (LONGFROMMP(mp2) == HM_PANELNAME) {
        const char *name = static_cast<const char *>(PVOIDFROMMP(mp1));
        return MRFROMLONG(static_cast<LONG>(displayOther(hwnd, *h, std::string("display name=") + (name ? name : ""))));
      }
      return MRFROMLONG(static_cast<LONG>(displayPanel(hwnd, *h, static_cast<ULONG>(LONGFROMMP(mp1)) & 0xFFFF)));
    case HM_HELP_CONTENTS:
      return MRFROMLONG(h ? static_cast<LONG>(displayOther(hwnd, *h, "contents")) : HMERR_INVALID_HELP_INSTANCE_HDL);
    case HM_HELP_INDEX:
      return MRFROMLONG(h ? static_cast<LONG>(displayOther(hwnd, *h, "index")) : HMERR_INVALID_HELP_INSTANCE_HDL);
    case HM_KEYS_HELP:
      return MRFROMLONG(h ? static_cast<LONG>(displayOther(hwnd, *h, "keys")) : HMERR_INVALID_HELP_INSTANCE_HDL);
    case HM_GENERAL_HELP:
    case HM_EXT_HELP:
      return MRFROMLONG(h ? static_cast<LONG>(displayOther(hwnd, *h, "general")) : HMERR_INVALID_HELP_INSTANCE_HDL);
    case HM_DISMISS_WINDOW:
      if (h && h->window && VwIsWindow(0, h->window)) VwShowWindow(h->window, FALSE);
      return nullptr;
    case HM_SET_ACTIVE_WINDOW:
      if (h) h->active = static_cast<HWND>(LONGFROMMP(mp1));
      return nullptr;
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace tvx::ctl

using namespace tvx;
using namespace tvx::ctl;

extern "C" {

HWND APIENTRY VwCreateHelpInstance(HAB, PHELPINIT phinit) {
  if (!phinit) {
    setError(VWERR_NULL_POINTER);
    return 0;
  }
  phinit->ulReturnCode = 0;
  std::string title = phinit->pszHelpWindowTitle ? phinit->pszHelpWindowTitle : "";
  std::string lib = phinit->pszHelpLibraryName ? phinit->pszHelpLibraryName : "";
  // Common exit for failures: stores the code for the caller, logs the attempt with help=0x0 and
  // returns a null handle.
  auto fail = [&](ULONG rc) -> HWND {
    phinit->ulReturnCode = rc;
    logLine("create title=\"" + title + "\" library=\"" + lib + "\" rc=" + hex(rc) + " help=0x0");
    return 0;
  };
  if (confString("help.create", "") == "fail") return fail(HMERR_NO_MEMORY);
  auto *st = new HelpState;
  st->title = title;
  st->library = lib;
  // The table is checked before the library, so when both are bad the caller sees
  // HMERR_HELPTABLE_UNDEFINE.
  if (!loadTable(*phinit, st->table)) {
    delete st;
    return fail(HMERR_HELPTABLE_UNDEFINE);
  }
  if (!libraryFound(lib)) {
    delete st;
    return fail(HMERR_OPEN_LIB_FILE);
  }
  // st travels as the creation parameter and WM_CREATE stores it in the window, which from then on
  // holds it; if no window results, it is deleted here.
  HWND inst = VwCreateWindow(HWND_OBJECT, kHelpClass, title.c_str(), 0, 0, 0, 0, 0, 0, HWND_BOTTOM, 0, st, nullptr);
  if (!inst) {
    delete st;
    return fail(HMERR_NO_MEMORY);
  }
  // help.returncode sets the reported code while a usable handle is still returned, so callers can
  // be tested with both at once.
  phinit->ulReturnCode = static_cast<ULONG>(confInt("help.returncode", 0));
  logLine("create title=\"" + title + "\" library=\"" + lib + "\" rc=" + hex(phinit->ulReturnCode) +
          " help=" + hex(inst));
  return inst;
}

// Only the log line is written here; the help window, the state and the associations are cleaned
// up by helpProc at WM_DESTROY.
BOOL APIENTRY VwDestroyHelpInstance(HWND hwndHelpInstance) {
  if (!stateOf<HelpState>(hwndHelpInstance) || !isClass(hwndHelpInstance, kHelpClass)) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  logLine("destroy help=" + hex(hwndHelpInstance));
  return VwDestroyWindow(hwndHelpInstance);
}

BOOL APIENTRY VwAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp) {
  HWND app = wm::realWindow(hwndApp);
  if (!app) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  HWND frame = frameOf(app);
  // Associations are kept by frame, so passing a client or control inside a frame has the same
  // effect as passing the frame. A window without a frame is its own key.
  HWND key = frame ? frame : app;
  if (hwndHelpInstance && !isClass(hwndHelpInstance, kHelpClass)) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(registry().mu);
    // A null instance removes the association, and a new one replaces the old.
    if (hwndHelpInstance)
      registry().assoc[key] = wm::realWindow(hwndHelpInstance);
    else
      registry().assoc.erase(key);
  }
  // Logged after the block above has released the mutex, because logLine takes it again.
  logLine("associate help=" + hex(hwndHelpInstance) + " window=" + hex(key));
  return TRUE;
}

// Climbs from the window until one with a live instance is found. The limit of 64 steps ends the
// walk even if the owner links form a loop.
HWND APIENTRY VwQueryHelpInstance(HWND hwndApp) {
  HWND w = wm::realWindow(hwndApp);
  for (int guard = 0; w && guard < 64; ++guard) {
    {
      std::lock_guard<std::mutex> g(registry().mu);
      auto it = registry().assoc.find(w);
      if (it != registry().assoc.end()) {
        // An entry whose instance window is gone is passed over, and the search goes on further
        // up.
        if (VwIsWindow(0, it->second)) return it->second;
      }
    }
    // The owner comes before the parent, so a dialog whose parent is the desktop still finds the
    // instance of the window that owns it. Reaching the desktop or object window as parent ends
    // the walk.
    HWND next = VwQueryWindow(w, QW_OWNER);
    if (!next) {
      next = VwQueryWindow(w, QW_PARENT);
      if (next == VwQueryDesktopWindow(0, 0) || next == VwQueryObjectWindow(HWND_DESKTOP)) next = 0;
    }
    w = next;
  }
  return 0;
}

// The needed size, including the final zero, is reported even when the call fails, so a first call
// with a null buffer can ask for it.
APIRET APIENTRY VwTestQueryHelpLog(PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded) {
  std::string all;
  {
    std::lock_guard<std::mutex> g(registry().mu);
    all = registry().log.text();
  }
  if (pcbNeeded) *pcbNeeded = static_cast<ULONG>(all.size() + 1);
  if (!pszBuffer || cbBuffer == 0) return ERROR_BUFFER_OVERFLOW;
  // A short buffer gets as much as fits, still zero-terminated: for the log "abc" and 3 bytes it
  // receives "ab", with 4 reported as needed.
  if (cbBuffer < all.size() + 1) {
    std::memcpy(pszBuffer, all.data(), cbBuffer - 1);
    pszBuffer[cbBuffer - 1] = 0;
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(pszBuffer, all.c_str(), all.size() + 1);
  return NO_ERROR;
}

}  // extern "C"
