// The test interface: input injection, waiting for idle queues, the window list, screen and
// window pels, PNG files, scripted message boxes, drops and shutdown, for this process or,
// through its port, for another. Process 0 means the screen for what is screen-wide: its
// pels, its PNG and injected input (routed to the process that owns the target window);
// another process's window named with process 0 is asked of its process. The port's
// requests between processes (input routed to them, focus notes, window queries) are
// answered here too.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "tarvex/txsys.h"
#include "tarvex/txthread.h"
#include "tarvex/vwtest.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {

bool answerPendingBox(ULONG answer);                                                         // msgbox.cpp
PDRAGINFO makeDragInfo(HWND source, LONG x, LONG y, const std::vector<std::string> &files);  // dragdrop.cpp

// The log the tests read (message boxes, alarms, ...).
void logLine(const std::string &line) { wmState().log.add(line); }

// The escapes keep a text with line breaks or quotes on one line of the window list: the text a"b
// comes out as "a\"b". Bytes not named in the switch pass unchanged.
std::string quoteText(const std::string &s) {
  std::string o = "\"";
  for (char c : s) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '"': o += "\\\""; break;
      case '\n': o += "\\n"; break;
      case '\t': o += "\\t"; break;
      case '\r': o += "\\r"; break;
      default: o += c;
    }
  }
  return o + "\"";
}

namespace {

// Bounds a remote call whose work should end at once. VwTestWaitIdle adds its own timeout on top,
// since there the other process may rightly take that long to answer.
constexpr ULONG kRemoteWaitMs = 5000;

// Process 0 and this process's own id both take the local path. handleRequest relies on this: it
// calls the API with 0, so a request that has arrived is not sent on by process id.
bool self(PID pid) { return pid == 0 || pid == static_cast<PID>(::getpid()); }

// Texts travel as hex so that a tab or line end inside them cannot be taken for a field separator:
// "A\t" becomes "x4109". The empty string becomes "x", which also keeps it distinct from the "-"
// that FIND uses for a null pointer.
std::string hex(const std::string &s) {
  static const char *d = "0123456789abcdef";
  std::string o;
  o.reserve(s.size() * 2 + 1);
  o += 'x';  // never empty, so fields stay apart
  // Read as unsigned, because a byte above 127 in a signed char would give a negative index into
  // the digits.
  for (unsigned char c : s) {
    o += d[c >> 4];
    o += d[c & 15];
  }
  return o;
}

// Reverses hex and expects its lower-case digits. The leading 'x' is skipped without being looked
// at, so both "x" and "-" give an empty string.
std::string unhex(const std::string &s) {
  std::string o;
  // Written as i + 1 < size() so that an empty string ends the loop at once; size() - 1 would wrap
  // around to a huge number.
  for (size_t i = 1; i + 1 < s.size(); i += 2) {
    auto v = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    o += static_cast<char>(v(s[i]) * 16 + v(s[i + 1]));
  }
  return o;
}

// The result holds at least one field, even for an empty string, so callers may use f[0]
// unchecked. Empty fields are kept: "a\t\tb" gives three.
std::vector<std::string> split(const std::string &s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t t = s.find('\t', start);
    // For the last field t is npos; npos - start still exceeds what is left, so substr takes the
    // rest of the string.
    out.push_back(s.substr(start, t - start));
    if (t == std::string::npos) break;
    start = t + 1;
  }
  return out;
}

// The fields handed back include the code itself at index 0, so the first value of a reply is
// f[1].
APIRET replyCode(const std::string &reply, std::vector<std::string> *fields) {
  auto f = split(reply);
  if (fields) *fields = f;
  return static_cast<APIRET>(std::strtoul(f[0].c_str(), nullptr, 10));
}

// Sends a request to another process; the reply is "rc<TAB>fields...".
APIRET remote(PID pid, const std::string &req, std::vector<std::string> *fields = nullptr) {
  std::string reply;
  // A failed transport returns here with fields untouched. Callers therefore test f.size() > 1
  // before they read a value.
  APIRET rc = remoteCall(pid, req, reply, kRemoteWaitMs);
  if (rc) return rc;
  return replyCode(reply, fields);
}

// Whether a call of process 0 about a window goes to the window's own process.
bool elsewhere(PID pid, HWND hwnd) {
  // The window table's mutex is not recursive and is taken here, so callers must not hold it. It
  // is released before the result is used, because a remote call must not be made under it.
  if (!self(pid) || !hwnd) return false;
  std::lock_guard<std::mutex> g(wmState().mu);
  return isForeign(hwnd);
}

// Addresses the process by the slot in the window handle, where remote uses a process id. The
// caller named a window and no process, so a slot without a process is reported as a bad handle.
APIRET remoteWindow(HWND hwnd, const std::string &req, std::vector<std::string> *fields = nullptr) {
  std::string reply;
  if (APIRET rc = slotCall(slotOf(hwnd), req, reply)) return rc == ERROR_INVALID_PROCID ? ERROR_INVALID_HANDLE : rc;
  return replyCode(reply, fields);
}

// The needed size counts the terminating zero and is set even without a buffer, so a caller can
// ask for the size first. A text of 10 characters with cb 8 sets needed to 11, copies 7 characters
// and a zero, and returns ERROR_BUFFER_OVERFLOW.
APIRET copyOut(const std::string &text, PSZ buf, ULONG cb, PULONG needed) {
  if (needed) *needed = static_cast<ULONG>(text.size() + 1);
  if (!buf || cb == 0) return ERROR_BUFFER_OVERFLOW;
  size_t n = std::min<size_t>(text.size(), cb - 1);
  std::memcpy(buf, text.data(), n);
  buf[n] = 0;
  return n < text.size() ? ERROR_BUFFER_OVERFLOW : NO_ERROR;
}

// Every queue but the caller's own: a thread that waits for the others to be idle takes no
// messages meanwhile, so its queue cannot become idle and cannot hold the others up.
bool allIdle(long caller) {
  // The caller holds wmState().mu, which keeps the queue map and the windows still during the
  // walk.
  for (auto &[h, q] : wmState().queues) {
    if (!q->alive || q->threadKey == caller) continue;
    {
      // The queue's own mutex nests inside wmState().mu, the same order as in the POST request;
      // taking them the other way round elsewhere could deadlock. It is let go before the paint
      // and timer checks.
      std::lock_guard<std::mutex> g(q->mu);
      if (!q->waiting || !q->posted.empty() || !q->sent.empty() || q->busyFilter) return false;
    }
    // Paint work and due timers do not show in the posted and sent lists, so a queue with both
    // lists empty can still have something to do.
    if (windowToPaint(q, 0)) return false;
    Timer *t = nullptr;
    if (dueTimer(q, 0, 0, 0, t)) return false;
  }
  return true;
}

// Prints a window before its children, two spaces deeper per level. The caller holds wmState().mu.
// A handle that no longer names a window is passed over, together with what lies below it.
void listTree(std::ostringstream &out, HWND hwnd, int depth) {
  auto w = findWindow(hwnd);
  if (!w) return;
  char buf[256];
  int32_t sx = 0, sy = 0;
  screenOrigin(*w, sx, sy);
  std::string cls = w->cls ? w->cls->name : (w->desktop ? "#desktop" : "#object");
  // Only numbers and fixed words go through buf. Class name and text have no length limit here, so
  // they are streamed past it.
  std::snprintf(buf, sizeof buf, "hwnd=0x%08X class=", w->hwnd);
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << buf << quoteText(cls);
  std::snprintf(buf, sizeof buf, " id=%u text=", w->id);
  out << buf << quoteText(w->text);
  std::snprintf(buf, sizeof buf,
                " rect=%d,%d,%d,%d screen=%d,%d style=0x%08X visible=%d enabled=%d active=%d focus=%d thread=%u\n",
                w->x, w->y, w->cx, w->cy, sx, sy, w->style, isShowing(*w) ? 1 : 0, (w->style & WS_DISABLED) ? 0 : 1,
                wmState().active == w->hwnd ? 1 : 0, wmState().focus == w->hwnd ? 1 : 0, w->queue ? w->queue->tid : 0);
  out << buf;
  for (HWND c : w->children) listTree(out, c, depth + 1);
}

}  // namespace

// Takes wmState().mu itself, so it must not be called with the mutex held. The desktop's tree
// comes first, then that of the object windows.
std::string listWindows() {
  std::lock_guard<std::mutex> g(wmState().mu);
  ensureDesktop();
  std::ostringstream out;
  listTree(out, wmState().desktop, 0);
  listTree(out, wmState().object, 0);
  return out.str();
}

// Idle once is not enough: the queues must be found idle again, with the same activity serial, at
// least 5 ms later. If serial 40 is noted at 0 ms and is still 40 at 6 ms, the wait succeeds; if
// it is 41 at 4 ms, the 5 ms start again from there.
bool waitIdle(ULONG timeoutMs) {
  const long caller = threadKey();
  // Registered before the first look, so all activity from then on is counted.
  wmState().idleWaiters.fetch_add(1);
  // The destructor undoes the count on both ways out, success and timeout.
  struct Unregister {
    ~Unregister() { wmState().idleWaiters.fetch_sub(1); }
  } unregister;
  std::unique_lock<std::mutex> lk(wmState().mu);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // All ones stands for no serial noted yet, so the first idle look starts the quiet period
  // instead of ending it.
  uint64_t seen = ~0ull;
  auto since = std::chrono::steady_clock::now();
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (allIdle(caller)) {
      // Idle, and nothing moved for a moment (threads that just woke have run).
      if (wmState().activitySerial != seen) {
        seen = wmState().activitySerial;
        since = now;
      } else if (now - since >= std::chrono::milliseconds(5)) {
        return true;
      }
    } else {
      // A busy queue voids the quiet time gathered so far, even if the serial did not move.
      seen = ~0ull;
    }
    // Tested after the look at the queues, so a timeout of 0 still gets one look. That look can
    // only start the quiet period, so the result is then false.
    if (now >= deadline) return false;
    // The wait gives up the mutex, without which the other threads could not get on. It is kept to
    // 2 ms because the end of the quiet period is a matter of time alone and no notification
    // announces it.
    wmState().activity.wait_for(lk, std::chrono::milliseconds(2));
  }
}

// Turns a request of tab-separated fields into a reply of a code and perhaps values. Work that
// must not run before the reply has gone out is left in after for the caller to run. The test
// operations go through the same API functions as local calls, with process 0. An unknown
// operation gets ERROR_INVALID_FUNCTION.
std::string handleRequest(const std::string &req, std::function<void()> &after) {
  auto f = split(req);
  const std::string &op = f[0];
  // A field the request lacks reads as 0, or as an empty string through str, so a short request
  // never indexes past the end.
  auto num = [&](size_t i) -> unsigned long long {
    return i < f.size() ? std::strtoull(f[i].c_str(), nullptr, 10) : 0ull;
  };
  auto snum = [&](size_t i) -> LONG {
    return i < f.size() ? static_cast<LONG>(std::strtol(f[i].c_str(), nullptr, 10)) : 0;
  };
  auto str = [&](size_t i) { return i < f.size() ? unhex(f[i]) : std::string(); };
  auto rc = [](APIRET r) { return std::to_string(r); };
  if (op == "POST") {
    // The answer goes first: the message may make this process end at once.
    HWND h = static_cast<HWND>(num(1));
    {
      // The result of the later VwPostMsg is not reported to the sender. What should make the post
      // fail is therefore checked beforehand: a window that is not here, a dead queue or a full
      // one.
      std::lock_guard<std::mutex> g(wmState().mu);
      auto w = isForeign(h) ? nullptr : findWindow(h);
      if (!w) return "1";
      if (w->queue) {
        std::lock_guard<std::mutex> ql(w->queue->mu);
        if (!w->queue->alive || w->queue->posted.size() >= w->queue->cap) return "1";
      }
    }
    ULONG msg = static_cast<ULONG>(num(2));
    MPARAM mp1 = reinterpret_cast<MPARAM>(static_cast<uintptr_t>(num(3)));
    MPARAM mp2 = reinterpret_cast<MPARAM>(static_cast<uintptr_t>(num(4)));
    // Captured by value, because the locals are gone by the time this runs.
    after = [h, msg, mp1, mp2] { VwPostMsg(h, msg, mp1, mp2); };
    return "0";
  }
  if (op == "QUIT") {
    after = [] { VwTestShutdown(0); };
    return "0";
  }
  // Input routed here by the process that injected it.
  if (op == "KEYIN")
    return rc(deliverKey(static_cast<USHORT>(num(1)), static_cast<USHORT>(num(2)), static_cast<USHORT>(num(3))));
  if (op == "MOUSEIN") return rc(deliverMouse(static_cast<ULONG>(num(1)), snum(2), snum(3)));
  // Another process took the focus; or it lets go and names a window here to take it.
  if (op == "FOCUS") {
    after = [] { focusTaken(); };
    return "0";
  }
  if (op == "ACTIVATE") {
    HWND h = static_cast<HWND>(num(1));
    // The window is looked up when this runs, not when the request comes in, as it may have been
    // destroyed or hidden meanwhile. If some process has become active by then, it keeps the
    // focus. setFocusLocked is handed the lock itself, hence unique_lock.
    after = [h] {
      std::unique_lock<std::mutex> lk(wmState().mu);
      auto w = isForeign(h) ? nullptr : findWindow(h);
      if (w && !screenTable().focus().active && isShowing(*w) && !(w->style & WS_DISABLED)) setFocusLocked(lk, h);
    };
    return "0";
  }
  // A window of this process as another process asks about it.
  if (op == "WINFO") {
    std::lock_guard<std::mutex> g(wmState().mu);
    HWND h = static_cast<HWND>(num(1));
    auto w = isForeign(h) ? nullptr : findWindow(h);
    if (!w) return "1";
    int32_t x = 0, y = 0;
    screenOrigin(*w, x, y);
    char buf[128];
    // Fields after the code are process id, screen position, size and whether it shows. A visible
    // 50 by 40 window at 100,100 in process 1234 gives "0\t1234\t100\t100\t50\t40\t1".
    std::snprintf(buf, sizeof buf, "0\t%u\t%d\t%d\t%d\t%d\t%d", static_cast<unsigned>(::getpid()), x, y, w->cx, w->cy,
                  isShowing(*w) ? 1 : 0);
    return buf;
  }
  if (op == "HIT") {
    POINTL pt{snum(2), snum(3)};
    return "0\t" + std::to_string(VwWindowFromPoint(static_cast<HWND>(num(1)), &pt, TRUE));
  }
  if (op == "KEY")
    return rc(VwTestKey(0, static_cast<USHORT>(num(1)), static_cast<USHORT>(num(2)), static_cast<USHORT>(num(3))));
  if (op == "PRESS")
    return rc(VwTestPressKey(0, static_cast<USHORT>(num(1)), static_cast<USHORT>(num(2)), static_cast<USHORT>(num(3))));
  if (op == "TYPE") return rc(VwTestTypeText(0, str(1).c_str()));
  if (op == "MOVE") return rc(VwTestMouseMove(0, snum(1), snum(2)));
  if (op == "BUTTON") return rc(VwTestMouseButton(0, static_cast<ULONG>(num(1)), num(2) != 0, snum(3), snum(4)));
  if (op == "CLICK") return rc(VwTestClick(0, static_cast<ULONG>(num(1)), snum(2), snum(3)));
  if (op == "IDLE") return rc(VwTestWaitIdle(0, static_cast<ULONG>(num(1))));
  if (op == "CLOCK") return rc(VwTestAdvanceClock(0, static_cast<ULONG>(num(1))));
  if (op == "LIST") return "0\t" + hex(listWindows());
  if (op == "FIND") {
    // Both strings must outlive the call, which gets pointers into them. A field of "-" means no
    // condition and is passed as null, while "x" asks for an empty name or text.
    std::string c = str(1), t = str(2);
    HWND h = 0;
    APIRET r = VwTestFindWindow(0, f.size() > 1 && f[1] != "-" ? c.c_str() : nullptr,
                                f.size() > 2 && f[2] != "-" ? t.c_str() : nullptr, &h);
    return rc(r) + "\t" + std::to_string(h);
  }
  if (op == "SPEL" || op == "WPEL") {
    // Starts at 0 so that the reply has a defined colour when the query fails without setting one.
    ULONG c = 0;
    APIRET r = op == "SPEL" ? VwTestQueryScreenPel(0, snum(1), snum(2), &c)
                            : VwTestQueryWindowPel(0, static_cast<HWND>(num(1)), snum(2), snum(3), &c);
    return rc(r) + "\t" + std::to_string(c);
  }
  if (op == "PNG") return rc(VwTestSavePng(0, static_cast<HWND>(num(1)), str(2).c_str()));
  if (op == "BOXPUSH") return rc(VwTestPushMessageBoxAnswer(0, static_cast<ULONG>(num(1))));
  if (op == "BOXWAIT") return rc(VwTestSetMessageBoxWait(0, num(1) != 0));
  if (op == "BOXANSWER") {
    // The answer goes first here too: the box's answer may make this process end at once.
    {
      // As the real answer is given later and its result dropped, the lack of a waiting box has to
      // be found out here, while the sender can still be told.
      std::lock_guard<std::mutex> g(wmState().mu);
      if (!wmState().boxPending) return rc(ERROR_INVALID_FUNCTION);
    }
    const ULONG answer = static_cast<ULONG>(num(1));
    after = [answer] { answerPendingBox(answer); };
    return rc(NO_ERROR);
  }
  if (op == "LOG") {
    std::string text;
    {
      // Only the copy is made under the mutex; the encoding of a long log happens after it is
      // released.
      std::lock_guard<std::mutex> g(wmState().mu);
      text = wmState().log.text();
    }
    return "0\t" + hex(text);
  }
  if (op == "DROP") {
    std::vector<std::string> files;
    // File names start at field 4, after x, y and the count. The count field is not read: the
    // number of files is the number of fields that follow.
    for (size_t i = 4; i < f.size(); ++i) files.push_back(unhex(f[i]));
    std::vector<PCSZ> ptrs;
    // The pointers lead into the strings of files, so that vector must not change from here until
    // the drop is done.
    for (auto &s : files) ptrs.push_back(s.c_str());
    ULONG ans = 0;
    APIRET r = VwTestInjectDrop(0, snum(1), snum(2), static_cast<ULONG>(ptrs.size()), ptrs.data(), &ans);
    return rc(r) + "\t" + std::to_string(ans);
  }
  return rc(ERROR_INVALID_FUNCTION);
}

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

APIRET APIENTRY VwTestKey(PID pid, USHORT fsFlags, USHORT usChar, USHORT usVk) {
  if (!self(pid))
    return remote(pid, "KEY\t" + std::to_string(fsFlags) + "\t" + std::to_string(usChar) + "\t" + std::to_string(usVk));
  return injectKey(fsFlags, usChar, usVk);
}

// Sends a press and a release. The flags follow from which of key and character is nonzero, and
// only the shift, ctrl and alt bits of fsShift count. VK_F5 with KC_SHIFT gives KC_VIRTUALKEY |
// KC_SHIFT, then the same with KC_KEYUP | KC_PREVDOWN added.
APIRET APIENTRY VwTestPressKey(PID pid, USHORT usVk, USHORT usChar, USHORT fsShift) {
  if (!self(pid))
    return remote(pid,
                  "PRESS\t" + std::to_string(usVk) + "\t" + std::to_string(usChar) + "\t" + std::to_string(fsShift));
  USHORT fs = static_cast<USHORT>((fsShift & (KC_SHIFT | KC_CTRL | KC_ALT)) | (usVk ? KC_VIRTUALKEY : 0) |
                                  (usChar ? KC_CHAR : 0));
  // A press that fails is not followed by a release.
  if (APIRET rc = injectKey(fs, usChar, usVk)) return rc;
  return injectKey(static_cast<USHORT>(fs | KC_KEYUP | KC_PREVDOWN), usChar, usVk);
}

// Works byte by byte and stops at the first key that fails; the keys before it stay injected.
APIRET APIENTRY VwTestTypeText(PID pid, PCSZ pszText) {
  if (!pszText) return ERROR_INVALID_PARAMETER;
  if (!self(pid)) return remote(pid, "TYPE\t" + hex(pszText));
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(pszText); *p; ++p) {
    USHORT vk = 0, ch = *p;
    switch (*p) {
      // A line feed is typed as the newline key, whose character is 13 and not 10.
      case '\n':
        vk = VK_NEWLINE;
        ch = 13;
        break;
      case ' ': vk = VK_SPACE; break;
      case '\t': vk = VK_TAB; break;
      case 8: vk = VK_BACKSPACE; break;
      case 27: vk = VK_ESC; break;
      default: break;
    }
    if (APIRET rc = VwTestPressKey(0, vk, ch, 0)) return rc;
  }
  return NO_ERROR;
}

APIRET APIENTRY VwTestMouseMove(PID pid, LONG x, LONG y) {
  if (!self(pid)) return remote(pid, "MOVE\t" + std::to_string(x) + "\t" + std::to_string(y));
  return injectMouse(WM_MOUSEMOVE, x, y);
}

APIRET APIENTRY VwTestMouseButton(PID pid, ULONG button, BOOL fDown, LONG x, LONG y) {
  if (button < 1 || button > 3) return ERROR_INVALID_PARAMETER;
  if (!self(pid))
    return remote(pid, "BUTTON\t" + std::to_string(button) + "\t" + std::to_string(fDown ? 1 : 0) + "\t" +
                           std::to_string(x) + "\t" + std::to_string(y));
  POINTL at;
  VwQueryPointerPos(HWND_DESKTOP, &at);
  // The pointer is moved first, as with a real mouse, so a press at a new place is preceded by a
  // WM_MOUSEMOVE. At the old place there is none.
  if (at.x != x || at.y != y) injectMouse(WM_MOUSEMOVE, x, y);
  // The press messages of the buttons lie three apart, with the release right after the press:
  // button 2 is WM_BUTTON1DOWN + 3 pressed and + 4 released.
  ULONG down = WM_BUTTON1DOWN + 3 * (button - 1);
  return injectMouse(fDown ? down : down + 1, x, y);
}

// Injects just the press and the release. The click and double-click messages that windows receive
// are derived from these further on.
APIRET APIENTRY VwTestClick(PID pid, ULONG button, LONG x, LONG y) {
  if (button < 1 || button > 3) return ERROR_INVALID_PARAMETER;
  if (!self(pid))
    return remote(pid, "CLICK\t" + std::to_string(button) + "\t" + std::to_string(x) + "\t" + std::to_string(y));
  if (APIRET rc = VwTestMouseButton(0, button, TRUE, x, y)) return rc;
  return VwTestMouseButton(0, button, FALSE, x, y);
}

APIRET APIENTRY VwTestWaitIdle(PID pid, ULONG ulTimeoutMs) {
  if (!self(pid)) {
    std::string reply;
    // Calls remoteCall directly because remote has a fixed wait: a timeout of 10000 ms needs 15000
    // here, or the call would give up before the other process could answer.
    APIRET rc = remoteCall(pid, "IDLE\t" + std::to_string(ulTimeoutMs), reply, kRemoteWaitMs + ulTimeoutMs);
    return rc ? rc : static_cast<APIRET>(std::strtoul(reply.c_str(), nullptr, 10));
  }
  return waitIdle(ulTimeoutMs) ? NO_ERROR : ERROR_TIMEOUT;
}

APIRET APIENTRY VwTestAdvanceClock(PID pid, ULONG ms) {
  if (!self(pid)) return remote(pid, "CLOCK\t" + std::to_string(ms));
  TxAdvanceClock(ms);
  std::lock_guard<std::mutex> g(wmState().mu);
  // A thread asleep in its queue does not notice that the clock jumped, so the queues are woken to
  // look for timers that are now due.
  for (auto &[h, q] : wmState().queues) wakeQueue(q);
  touchActivity();
  return NO_ERROR;
}

APIRET APIENTRY VwTestListWindows(PID pid, PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded) {
  std::string text;
  if (!self(pid)) {
    std::vector<std::string> f;
    if (APIRET rc = remote(pid, "LIST", &f)) return rc;
    text = f.size() > 1 ? unhex(f[1]) : "";
  } else {
    text = listWindows();
  }
  return copyOut(text, pszBuffer, cbBuffer, pcbNeeded);
}

// A null class or text matches any window. The handle is 0 when nothing is found, so callers need
// not set it beforehand.
APIRET APIENTRY VwTestFindWindow(PID pid, PCSZ pszClass, PCSZ pszText, HWND *phwnd) {
  if (!phwnd) return ERROR_INVALID_PARAMETER;
  *phwnd = 0;
  if (!self(pid)) {
    std::vector<std::string> f;
    APIRET rc = remote(
        pid, std::string("FIND\t") + (pszClass ? hex(pszClass) : "-") + "\t" + (pszText ? hex(pszText) : "-"), &f);
    if (f.size() > 1) *phwnd = static_cast<HWND>(std::strtoul(f[1].c_str(), nullptr, 10));
    return rc;
  }
  std::lock_guard<std::mutex> g(wmState().mu);
  ensureDesktop();
  // The last entry is taken first, so the desktop's windows are searched before the object
  // windows.
  std::vector<HWND> stack{wmState().object, wmState().desktop};
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    auto w = findWindow(h);
    if (!w) continue;
    bool clsOk = !pszClass || (w->cls && w->cls->name == pszClass);
    bool textOk = !pszText || w->text == pszText;
    // The two roots are only starting points and are never returned, even when both conditions are
    // null.
    if (clsOk && textOk && !w->desktop && !w->object) {
      *phwnd = h;
      return NO_ERROR;
    }
    // Pushed in reverse so that the first child is popped first. With children A and B, A and all
    // below it are seen before B, the order in which listWindows prints them.
    stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
  }
  return ERROR_FILE_NOT_FOUND;
}

APIRET APIENTRY VwTestQueryScreenPel(PID pid, LONG x, LONG y, PULONG pulColor) {
  if (!pulColor) return ERROR_INVALID_PARAMETER;
  if (!self(pid)) {
    std::vector<std::string> f;
    APIRET rc = remote(pid, "SPEL\t" + std::to_string(x) + "\t" + std::to_string(y), &f);
    *pulColor = f.size() > 1 ? static_cast<ULONG>(std::strtoul(f[1].c_str(), nullptr, 10)) : 0;
    return rc;
  }
  auto s = display().screen();
  std::lock_guard<std::mutex> g(s->mutex());
  if (!s->bounds().contains(x, y)) return ERROR_INVALID_PARAMETER;
  *pulColor = s->pel(x, y);
  return NO_ERROR;
}

// x and y count from the window's own corner. On the remote ways a failure leaves the colour 0; on
// the local one it leaves it unset.
APIRET APIENTRY VwTestQueryWindowPel(PID pid, HWND hwnd, LONG x, LONG y, PULONG pulColor) {
  if (!pulColor) return ERROR_INVALID_PARAMETER;
  if (!self(pid) || elsewhere(pid, hwnd)) {
    std::vector<std::string> f;
    std::string req = "WPEL\t" + std::to_string(hwnd) + "\t" + std::to_string(x) + "\t" + std::to_string(y);
    // With this process named, elsewhere must have been true, so the request goes by the handle;
    // otherwise it goes to the process the caller named.
    APIRET rc = self(pid) ? remoteWindow(hwnd, req, &f) : remote(pid, req, &f);
    *pulColor = f.size() > 1 ? static_cast<ULONG>(std::strtoul(f[1].c_str(), nullptr, 10)) : 0;
    return rc;
  }
  DrawTarget t;
  Rect r;
  if (!windowDrawTarget(hwnd, t) || !windowScreenRect(hwnd, r)) return ERROR_INVALID_HANDLE;
  // The window's rectangle is moved to the origin, since only its size matters for relative
  // coordinates.
  if (!Rect{0, 0, r.width(), r.height()}.contains(x, y)) return ERROR_INVALID_PARAMETER;
  // The surface may be larger than the window; dx and dy lead from window to surface coordinates.
  std::lock_guard<std::mutex> g(t.surface->mutex());
  *pulColor = t.surface->pel(x + t.dx, y + t.dy);
  return NO_ERROR;
}

// The path is resolved in the process that writes the file, so a forwarded request carries it as
// the caller gave it.
APIRET APIENTRY VwTestSavePng(PID pid, HWND hwnd, PCSZ pszPath) {
  if (!pszPath) return ERROR_INVALID_PARAMETER;
  if (!self(pid)) return remote(pid, "PNG\t" + std::to_string(hwnd) + "\t" + hex(pszPath));
  if (elsewhere(pid, hwnd)) return remoteWindow(hwnd, "PNG\t" + std::to_string(hwnd) + "\t" + hex(pszPath));
  Resolved res;
  if (APIRET rc = resolvePath(pszPath, res)) return rc;
  std::shared_ptr<Surface> s;
  Rect area;
  if (!hwnd) {
    s = display().screen();
    area = s->bounds();
  } else {
    DrawTarget t;
    Rect r;
    if (!windowDrawTarget(hwnd, t) || !windowScreenRect(hwnd, r)) return ERROR_INVALID_HANDLE;
    s = t.surface;
    // The window's part of the surface: offset 100,100 and a size of 50 by 40 give the rectangle
    // 100,100,150,140.
    area = Rect{t.dx, t.dy, t.dx + r.width(), t.dy + r.height()};
  }
  // Held while the file is written, so that no drawing under this mutex changes the picture
  // halfway.
  std::lock_guard<std::mutex> g(s->mutex());
  return writePng(*s, area, res.host) ? NO_ERROR : ERROR_WRITE_FAULT;
}

APIRET APIENTRY VwTestPushMessageBoxAnswer(PID pid, ULONG ulAnswer) {
  if (!self(pid)) return remote(pid, "BOXPUSH\t" + std::to_string(ulAnswer));
  std::lock_guard<std::mutex> g(wmState().mu);
  wmState().boxAnswers.push_back(ulAnswer);
  return NO_ERROR;
}

APIRET APIENTRY VwTestSetMessageBoxWait(PID pid, BOOL fWait) {
  if (!self(pid)) return remote(pid, "BOXWAIT\t" + std::to_string(fWait ? 1 : 0));
  std::lock_guard<std::mutex> g(wmState().mu);
  wmState().boxWait = fWait != 0;
  return NO_ERROR;
}

// For another process, NO_ERROR means that a box was waiting when the request arrived; the answer
// itself is given after the reply.
APIRET APIENTRY VwTestAnswerMessageBox(PID pid, ULONG ulAnswer) {
  if (!self(pid)) return remote(pid, "BOXANSWER\t" + std::to_string(ulAnswer));
  return answerPendingBox(ulAnswer) ? NO_ERROR : ERROR_INVALID_FUNCTION;
}

APIRET APIENTRY VwTestQueryLog(PID pid, PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded) {
  std::string text;
  if (!self(pid)) {
    std::vector<std::string> f;
    if (APIRET rc = remote(pid, "LOG", &f)) return rc;
    text = f.size() > 1 ? unhex(f[1]) : "";
  } else {
    std::lock_guard<std::mutex> g(wmState().mu);
    text = wmState().log.text();
  }
  return copyOut(text, pszBuffer, cbBuffer, pcbNeeded);
}

// A null list is accepted when there are no files. A null entry counts as an empty name, whether
// the drop is local or sent on.
APIRET APIENTRY VwTestInjectDrop(PID pid, LONG x, LONG y, ULONG cFiles, const PCSZ *apszFiles, PULONG pulAnswer) {
  if ((cFiles && !apszFiles) || cFiles > 0xFFFF) return ERROR_INVALID_PARAMETER;
  if (!self(pid)) {
    std::string req = "DROP\t" + std::to_string(x) + "\t" + std::to_string(y) + "\t" + std::to_string(cFiles);
    for (ULONG i = 0; i < cFiles; ++i) req += "\t" + hex(apszFiles[i] ? apszFiles[i] : "");
    std::vector<std::string> f;
    APIRET rc = remote(pid, req, &f);
    if (pulAnswer) *pulAnswer = f.size() > 1 ? static_cast<ULONG>(std::strtoul(f[1].c_str(), nullptr, 10)) : 0;
    return rc;
  }
  POINTL pt{x, y};
  HWND target = VwWindowFromPoint(HWND_DESKTOP, &pt, TRUE);
  if (!target || target == desktopWindow()) return ERROR_INVALID_HANDLE;
  std::vector<std::string> files;
  for (ULONG i = 0; i < cFiles; ++i) files.push_back(apszFiles[i] ? apszFiles[i] : "");
  PDRAGINFO di = makeDragInfo(0, x, y, files);
  if (!di) return ERROR_NOT_ENOUGH_MEMORY;
  MRESULT mr = VwSendMsg(target, DM_DRAGOVER, MPFROMP(di), MPFROM2SHORT(x, y));
  // The low half of the result decides between drop and leave, while the caller receives the whole
  // value.
  ULONG answer = SHORT1FROMMR(mr);
  if (pulAnswer) *pulAnswer = ULONGFROMMP(mr);
  if (answer == DOR_DROP)
    VwSendMsg(target, DM_DROP, MPFROMP(di), nullptr);
  else
    VwSendMsg(target, DM_DRAGLEAVE, MPFROMP(di), nullptr);
  // Whatever the target left behind is released here.
  if (VwAccessDraginfo(di)) {
    VwDeleteDraginfoStrHandles(di);
    VwFreeDraginfo(di);
  }
  return NO_ERROR;
}

APIRET APIENTRY VwTestShutdown(PID pid) {
  if (!self(pid)) return remote(pid, "QUIT");
  // Top-level windows are asked to save their state first, then every loop ends.
  std::lock_guard<std::mutex> g(wmState().mu);
  ensureDesktop();
  // The messages are posted, not sent, so no window procedure runs under the mutex. A queue is
  // first in, first out, so the save request is handled before the WM_QUIT posted below.
  if (auto d = findWindow(HWND_DESKTOP))
    for (HWND c : d->children)
      if (auto w = findWindow(c); w && w->queue && w->queue->alive && !w->queue->cancelShutdown)
        postLocked(w->queue, QMSG{c, WM_SAVEAPPLICATION, nullptr, nullptr, TxMsCount(), wmState().pointer, 0}, false);
  // Goes by queue and not by window, so a thread with no top-level window ends too, and one with
  // several gets a single WM_QUIT. A queue that cancels shutdown gets neither message.
  for (auto &[h, q] : wmState().queues)
    if (q->alive && !q->cancelShutdown)
      postLocked(q, QMSG{0, WM_QUIT, nullptr, nullptr, TxMsCount(), wmState().pointer, 0}, false);
  return NO_ERROR;
}

}  // extern "C"
