// Accelerator tables: loading and creating them, setting them for frames and queues, and
// translating key messages into commands (the window manager calls the translator for
// every WM_CHAR a thread takes from its queue).
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "ctl.hpp"
#include "tvxcore.hpp"

namespace tvx::ctl {

namespace {

// Turns key messages into command messages by matching them against tables of ACCEL entries. One
// shared Tables object, guarded by its mutex, holds the tables by handle and records which handle
// a frame or queue uses. The translator tries the frames around the target window from the
// innermost out, then the queue's table, then the built-in F1 and Alt+F4, and rewrites the message
// in place at the first match. Table contents are copied out under the lock, so matching and
// window calls run without it.
struct Tables {
  std::mutex mu;
  std::map<HACCEL, std::vector<ACCEL>> tables;
  std::map<HWND, HACCEL> frames;
  std::map<HAB, HACCEL> queues;
  HACCEL next = 0x200;
};

Tables &T() {
  // Built on first use and not deleted, so it is usable during static start-up and shut-down
  // alike.
  static Tables *t = new Tables;
  return *t;
}

struct Reset {
  Reset() {
    // next is left as it is, so a handle from before the reset does not come to name a new table.
    onReinitialize([] {
      std::lock_guard<std::mutex> g(T().mu);
      T().tables.clear();
      T().frames.clear();
      T().queues.clear();
    });
  }
} g_reset;

HACCEL add(std::vector<ACCEL> v) {
  std::lock_guard<std::mutex> g(T().mu);
  HACCEL h = T().next++;
  T().tables[h] = std::move(v);
  return h;
}

bool tableOf(HACCEL h, std::vector<ACCEL> &out) {
  std::lock_guard<std::mutex> g(T().mu);
  auto it = T().tables.find(h);
  if (it == T().tables.end()) return false;
  out = it->second;
  return true;
}

HACCEL frameTable(HWND frame) {
  std::lock_guard<std::mutex> g(T().mu);
  auto it = T().frames.find(frame);
  return it == T().frames.end() ? 0 : it->second;
}

bool matches(const ACCEL &a, USHORT fs, USHORT ch, USHORT vk) {
  // True when the entry and the key agree on a modifier, so an entry for Ctrl+F2 does not match
  // Ctrl+Shift+F2.
  auto same = [&](USHORT af, USHORT kc) { return ((a.fs & af) != 0) == ((fs & kc) != 0); };
  if (a.fs & AF_VIRTUALKEY) {
    if (!(fs & KC_VIRTUALKEY) || vk != a.key) return false;
    return same(AF_SHIFT, KC_SHIFT) && same(AF_CONTROL, KC_CTRL) && same(AF_ALT, KC_ALT);
  }
  if (a.fs & AF_CHAR) {
    // Shift is not compared for characters, since it already shows in the character itself.
    if (!same(AF_CONTROL, KC_CTRL) || !same(AF_ALT, KC_ALT)) return false;
    if ((fs & KC_CHAR) && ch == a.key) return true;
    // Ctrl with a letter may come as its control code.
    if ((a.fs & AF_CONTROL) && ch >= 1 && ch <= 26) {
      // Control code 3 gives 3 + 97 - 1 = 99, the letter c, and the entry may hold c or C (99 - 97
      // + 65 = 67).
      USHORT letter = static_cast<USHORT>(ch + 'a' - 1);
      return a.key == letter || a.key == letter - 'a' + 'A';
    }
    return false;
  }
  return false;
}

// The command message an entry gives, or WM_NULL when its menu item is disabled.
void makeCommand(HWND frame, const ACCEL &a, QMSG &q) {
  q.hwnd = frame;
  q.msg = (a.fs & AF_SYSCOMMAND) ? WM_SYSCOMMAND : (a.fs & AF_HELP) ? WM_HELP : WM_COMMAND;
  q.mp1 = MPFROMSHORT(a.cmd);
  q.mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
  if (q.msg == WM_COMMAND)
    if (HWND menu = VwWindowFromID(frame, FID_MENU)) {
      USHORT attr = 0;
      // translateWith still returns true, so a disabled item's key is used up and later tables are
      // not tried.
      if (menuItemAttr(menu, a.cmd, attr) && (attr & MIA_DISABLED)) q.msg = WM_NULL;
    }
}

bool translateWith(HAB, HWND frame, HACCEL h, QMSG &q) {
  std::vector<ACCEL> v;
  if (!tableOf(h, v)) return false;
  USHORT fs = CHARMSG_FS(q.mp1), ch = CHARMSG_CHR(q.mp2), vk = CHARMSG_VKEY(q.mp2);
  if (fs & KC_KEYUP) return false;
  for (const auto &a : v)
    if (matches(a, fs, ch, vk)) {
      makeCommand(frame, a, q);
      return true;
    }
  return false;
}

bool translator(HAB hab, QMSG *q) {
  if (!q || q->msg != WM_CHAR || !q->hwnd) return false;
  USHORT fs = CHARMSG_FS(q->mp1);
  if (fs & KC_KEYUP) return false;
  if (menuModeActive()) return false;
  // Frames around the window, innermost first.
  std::vector<HWND> frames;
  for (HWND h = frameOf(q->hwnd); h && frames.size() < 32; h = frameOf(VwQueryWindow(h, QW_PARENT)))
    frames.push_back(h);
  if (frames.empty()) return false;
  for (HWND f : frames)
    if (HACCEL h = frameTable(f))
      if (translateWith(hab, f, h, *q)) return true;
  HACCEL qt = 0;
  {
    std::lock_guard<std::mutex> g(T().mu);
    auto it = T().queues.find(hab);
    if (it != T().queues.end()) qt = it->second;
  }
  // A queue table has no frame of its own, so its command goes to the outermost frame.
  if (qt && translateWith(hab, frames.back(), qt, *q)) return true;
  // The system's own keys: F1 asks for help, Alt+F4 closes the top-level frame.
  USHORT vk = CHARMSG_VKEY(q->mp2);
  // Reached only when no table matched, so an application's own F1 or Alt+F4 entry takes
  // precedence. F1 goes to the innermost frame, Alt+F4 to the outermost.
  if ((fs & KC_VIRTUALKEY) && vk == VK_F1 && !(fs & (KC_SHIFT | KC_CTRL | KC_ALT))) {
    makeCommand(frames.front(), ACCEL{AF_VIRTUALKEY | AF_HELP, VK_F1, 0}, *q);
    return true;
  }
  if ((fs & KC_VIRTUALKEY) && vk == VK_F4 && (fs & KC_ALT) && !(fs & (KC_SHIFT | KC_CTRL))) {
    makeCommand(frames.back(), ACCEL{AF_VIRTUALKEY | AF_ALT | AF_SYSCOMMAND, VK_F4, SC_CLOSE}, *q);
    return true;
  }
  return false;
}

}  // namespace

void installAccelTranslator() { wm::setAccelTranslator(&translator); }

}  // namespace tvx::ctl

using namespace tvx;
using namespace tvx::ctl;

extern "C" {

HACCEL APIENTRY VwCreateAccelTable(HAB, PACCELTABLE pAccelTable) {
  if (!pAccelTable) {
    setError(VWERR_NULL_POINTER);
    return 0;
  }
  // The entries are copied, so the caller may release its table afterwards.
  std::vector<ACCEL> v(pAccelTable->aaccel, pAccelTable->aaccel + pAccelTable->cAccel);
  return add(std::move(v));
}

HACCEL APIENTRY VwLoadAccelTable(HAB, HMODULE hmod, ULONG idAccelTable) {
  const uint8_t *pb = nullptr;
  ULONG cb = 0;
  if (!resourceBytes(hmod, RT_ACCELTABLE, idAccelTable, pb, cb) || cb < 4) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  // The count is stored low byte first: bytes 3 and 1 give 3 + 1 * 256 = 259. Entries begin at
  // byte 4.
  USHORT n = static_cast<USHORT>(pb[0] | pb[1] << 8);
  if (4 + static_cast<size_t>(n) * sizeof(ACCEL) > cb) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  std::vector<ACCEL> v(n);
  if (n) std::memcpy(v.data(), pb + 4, n * sizeof(ACCEL));  // an empty table has no data
  return add(std::move(v));
}

ULONG APIENTRY VwCopyAccelTable(HACCEL haccel, PACCELTABLE pAccelTable, ULONG cbCopyMax) {
  std::vector<ACCEL> v;
  if (!tableOf(haccel, v)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  ULONG need = static_cast<ULONG>(4 + v.size() * sizeof(ACCEL));
  if (!pAccelTable) return need;
  if (cbCopyMax < 4) return 0;
  // Only whole entries are copied: a table of 5 and a buffer with room for the header and 3
  // entries gives cAccel 3.
  ULONG fit = static_cast<ULONG>(std::min<size_t>(v.size(), (cbCopyMax - 4) / sizeof(ACCEL)));
  pAccelTable->cAccel = static_cast<USHORT>(fit);
  pAccelTable->codepage = 850;
  if (fit) std::memcpy(pAccelTable->aaccel, v.data(), fit * sizeof(ACCEL));  // an empty table has no data
  return 4 + fit * static_cast<ULONG>(sizeof(ACCEL));
}

BOOL APIENTRY VwDestroyAccelTable(HACCEL haccel) {
  std::lock_guard<std::mutex> g(T().mu);
  if (!T().tables.erase(haccel)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  // Assignments of the handle go too, so no frame or queue keeps naming a table that is gone.
  for (auto it = T().frames.begin(); it != T().frames.end();)
    it = it->second == haccel ? T().frames.erase(it) : std::next(it);
  for (auto it = T().queues.begin(); it != T().queues.end();)
    it = it->second == haccel ? T().queues.erase(it) : std::next(it);
  return TRUE;
}

BOOL APIENTRY VwSetAccelTable(HAB hab, HACCEL haccel, HWND hwndFrame) {
  HWND frame = 0;
  if (hwndFrame) {
    frame = wm::realWindow(hwndFrame);
    if (!frame) {
      setError(VWERR_INVALID_HWND);
      return FALSE;
    }
  }
  std::lock_guard<std::mutex> g(T().mu);
  if (haccel && !T().tables.count(haccel)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  if (frame) {
    // A handle of 0 removes the assignment.
    if (haccel)
      T().frames[frame] = haccel;
    else
      T().frames.erase(frame);
  } else {
    if (haccel)
      T().queues[hab] = haccel;
    else
      T().queues.erase(hab);
  }
  return TRUE;
}

HACCEL APIENTRY VwQueryAccelTable(HAB hab, HWND hwndFrame) {
  if (hwndFrame) return frameTable(wm::realWindow(hwndFrame));
  std::lock_guard<std::mutex> g(T().mu);
  auto it = T().queues.find(hab);
  return it == T().queues.end() ? 0 : it->second;
}

BOOL APIENTRY VwTranslateAccel(HAB hab, HWND hwnd, HACCEL haccel, PQMSG pqmsg) {
  if (!pqmsg || pqmsg->msg != WM_CHAR) return FALSE;
  // Uses just the table given, with hwnd as the frame that gets the command; the frame search, the
  // built-in keys and the menu-mode check are in translator alone.
  return translateWith(hab, hwnd, haccel, *pqmsg) ? TRUE : FALSE;
}

}  // extern "C"
