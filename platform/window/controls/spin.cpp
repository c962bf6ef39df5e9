// Spin buttons: a field (a child entry field with the spin button's id) and an up/down
// arrow pair; numeric between limits or over an array of texts, wrapping at the ends;
// read-only or typed in (numeric-only filters the keys); held arrows repeat on a timer,
// faster and faster with SPBS_FASTSPIN; SPBM_QUERYVALUE checks typed text.
#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "ctl.hpp"

namespace tvx::ctl {

namespace {

// Runs a spin button as a stored value shown in a child entry field. spinProc fetches the
// SpinState and passes messages to handlers; arrow presses, timer ticks, keys and the SPBM_SPINUP
// and SPBM_SPINDOWN messages end in spin, which moves the value, writes the field and notifies the
// owner. Typed text stays apart from the stored value until spinKey or queryValue parses it. Focus
// changes and notifications run other code that may destroy the window, so the press and timer
// handlers fetch the state again before they go on.
constexpr LONG kArrowWidth = 14;

struct SpinState {
  // In array mode value is an index into array, and spinning ignores lower and upper.
  LONG lower = 0, upper = 100, value = 0;
  std::vector<std::string> array;  // array mode when not empty
  HWND field = 0;
  HWND master = 0;
  ULONG textLimit = 0;
  int pressed = 0;  // 1 up, -1 down while an arrow is held
  // Timer ticks since the press; fastStep derives the step size from it.
  int repeats = 0;
  RepeatTimer timer;   // while an arrow is held
  bool quiet = false;  // the spin button is writing its own field
};

bool arrayMode(const SpinState &s) { return !s.array.empty(); }

// The text for the stored value, not for what is typed in the field. The index is clamped so that
// a value left outside the array still gives one of its texts.
std::string valueText(HWND hwnd, const SpinState &s) {
  if (arrayMode(s))
    return s.array[static_cast<size_t>(std::clamp<LONG>(s.value, 0, static_cast<LONG>(s.array.size()) - 1))];
  char buf[32];
  // The width counts the sign: with a limit of 4, 7 gives "0007" and -7 gives "-007". The bound of
  // 20 keeps the padded text well inside buf.
  if ((styleOf(hwnd) & SPBS_PADWITHZEROS) && s.textLimit > 0 && s.textLimit < 20)
    std::snprintf(buf, sizeof buf, "%0*ld", static_cast<int>(s.textLimit), static_cast<long>(s.value));
  else
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(s.value));
  return buf;
}

void showValue(HWND hwnd, SpinState &s) {
  if (s.field) VwSetWindowText(s.field, valueText(hwnd, s).c_str());
}

// A spin button that has been given a master shows no arrows of its own unless it carries
// SPBS_MASTER; its field then takes the whole width. Layout, painting and mouse handling all ask
// here so that they agree.
bool showsArrows(HWND hwnd, const SpinState &s) { return (styleOf(hwnd) & SPBS_MASTER) || !s.master; }

void layoutSpin(HWND hwnd, SpinState &s) {
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  LONG aw = showsArrows(hwnd, s) ? kArrowWidth : 0;
  if (s.field) VwSetWindowPos(s.field, 0, 0, 0, std::max<LONG>(r.xRight - aw, 0), r.yTop, SWP_MOVE | SWP_SIZE);
}

// Moves the value by steps, wrapping at both ends, and notifies last. It doesn't touch s after
// notifying, because the owner may destroy the window in reply; callers must take the same care.
void spin(HWND hwnd, SpinState &s, LONG steps) {
  if (steps == 0) return;
  LONG lo = arrayMode(s) ? 0 : s.lower, hi = arrayMode(s) ? static_cast<LONG>(s.array.size()) - 1 : s.upper;
  if (hi < lo) return;
  LONG n = hi - lo + 1;
  // Works on the offset from lo. With limits 1 to 12, one step up from 12 gives 11 + 1 = 12, which
  // wraps to 0 and so to 1. One step down from 1 gives -1; C++ keeps the sign of the remainder, so
  // n is added to reach 11 and the value 12.
  LONG v = s.value - lo + steps % n;
  v = ((v % n) + n) % n;
  s.value = lo + v;
  showValue(hwnd, s);
  notify(hwnd, steps > 0 ? SPBN_UPARROW : SPBN_DOWNARROW);
}

// Parses the field; true when it is a valid value (*out gets it).
bool parseField(HWND, const SpinState &s, const std::string &t, LONG &out) {
  std::string v = t;
  size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
  v = b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
  if (arrayMode(s)) {
    // The whole text must match an entry, ignoring case; of equal entries the first one wins.
    for (size_t i = 0; i < s.array.size(); ++i)
      if (strcasecmp(s.array[i].c_str(), v.c_str()) == 0) {
        out = static_cast<LONG>(i);
        return true;
      }
    return false;
  }
  if (v.empty()) return false;
  size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
  // A sign alone is refused. Ten digits are enough for a 32-bit value and can't overflow strtoll,
  // so the limits are checked in the wider type before narrowing.
  if (i >= v.size() || v.size() - i > 10) return false;
  for (size_t k = i; k < v.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(v[k]))) return false;
  long long n = std::strtoll(v.c_str(), nullptr, 10);
  if (n < s.lower || n > s.upper) return false;
  out = static_cast<LONG>(n);
  return true;
}

void paintSpin(HWND hwnd, SpinState &s) {
  HPS ps = VwBeginPaint(hwnd, 0, nullptr);
  if (!ps) return;
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  if (showsArrows(hwnd, s)) {
    // The origin is at the bottom left, so the up arrow fills the half from mid to the top.
    // pressSpin splits the bar at the same height.
    LONG x0 = r.xRight - kArrowWidth, mid = r.yTop / 2;
    bool enabled = !(styleOf(hwnd) & WS_DISABLED);
    LONG c = enabled ? SYSCLR_WINDOWTEXT : SYSCLR_MENUDISABLEDTEXT;
    fill(ps, x0, 0, r.xRight, r.yTop, SYSCLR_BUTTONMIDDLE);
    bevel(ps, x0, mid, r.xRight, r.yTop, s.pressed != 1);
    bevel(ps, x0, 0, r.xRight, mid, s.pressed != -1);
    arrow(ps, x0 + kArrowWidth / 2, (mid + r.yTop) / 2, 7, 0, c);
    arrow(ps, x0 + kArrowWidth / 2, mid / 2, 7, 1, c);
  }
  VwEndPaint(ps);
}

// With SPBS_FASTSPIN the step doubles every eight ticks: 1 for ticks 1 to 7, 2 from tick 8, 4 from
// tick 16, up to 64 from tick 48 on.
LONG fastStep(HWND hwnd, const SpinState &s) {
  if (!(styleOf(hwnd) & SPBS_FASTSPIN)) return 1;
  return 1L << std::min(s.repeats / 8, 6);
}

// Writes the field without reporting SPBN_CHANGE: the spin button itself set the value.
void showValueQuietly(HWND hwnd, SpinState &s) {
  s.quiet = true;
  showValue(hwnd, s);
  s.quiet = false;
}

// The field's style follows the spin button's: read-only and justification.
ULONG fieldStyle(ULONG style) {
  ULONG es = ES_AUTOSCROLL | ES_MARGIN | WS_VISIBLE;
  if (style & SPBS_READONLY) es |= ES_READONLY;
  // The full mask is compared, and before the right-justified case, so that a style with only some
  // of these bits isn't taken for centred.
  if ((style & SPBS_JUSTCENTER) == SPBS_JUSTCENTER)
    es |= ES_CENTER;
  else if (style & SPBS_JUSTRIGHT)
    es |= ES_RIGHT;
  return es;
}

MRESULT createSpin(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  auto *s = newState<SpinState>(hwnd);
  auto *cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2));
  ULONG style = cs ? cs->flStyle : 0;
  // Limits may come in either order and the value starts at the lower one. Without creation data
  // the defaults of 0 to 100 stay.
  if (auto *d = static_cast<PSPBCDATA>(PVOIDFROMMP(mp1)); d && d->cbSize >= sizeof(SPBCDATA)) {
    s->lower = std::min(d->lLowerLimit, d->lUpperLimit);
    s->upper = std::max(d->lLowerLimit, d->lUpperLimit);
    s->textLimit = d->ulTextLimit;
    s->value = s->lower;
  }
  // The field starts with no size; layoutSpin places it when WM_SIZE arrives. Until its handle is
  // stored, fieldNotice drops its notifications.
  s->field = VwCreateWindow(hwnd, WC_ENTRYFIELD, "", fieldStyle(style), 0, 0, 0, 0, hwnd, HWND_TOP, cs ? cs->id : 0,
                            nullptr, nullptr);
  if ((s = stateOf<SpinState>(hwnd)) && s->field) {
    if (style & SPBS_NUMERICONLY) VwSendMsg(s->field, kEmCharFilter, MPFROMLONG(1), nullptr);
    if (s->textLimit) VwSendMsg(s->field, EM_SETTEXTLIMIT, MPFROMSHORT(s->textLimit), nullptr);
    showValueQuietly(hwnd, *s);
  }
  return nullptr;
}

// The field's notifications become the spin button's.
MRESULT fieldNotice(HWND hwnd, SpinState *s, MPARAM mp1, MPARAM mp2) {
  // Only the spin button's own field is listened to; mp2 carries the sender's handle and the high
  // word of mp1 the notification code.
  if (!s || !s->field || static_cast<HWND>(LONGFROMMP(mp2)) != s->field) return nullptr;
  switch (SHORT2FROMMP(mp1)) {
    case EN_CHANGE:
      if (!s->quiet) notify(hwnd, SPBN_CHANGE);
      break;
    case EN_SETFOCUS: notify(hwnd, SPBN_SETFOCUS); break;
    case EN_KILLFOCUS: notify(hwnd, SPBN_KILLFOCUS); break;
    default: break;
  }
  return nullptr;
}

// Up and Down spin from the value typed into the field, when it is a valid one.
MRESULT spinKey(HWND hwnd, SpinState *s, MPARAM mp1, MPARAM mp2) {
  USHORT fs = CHARMSG_FS(mp1), vk = CHARMSG_VKEY(mp2);
  if (!s || !(fs & KC_VIRTUALKEY) || (vk != VK_UP && vk != VK_DOWN) || (fs & (KC_CTRL | KC_ALT)))
    return VwDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
  if (fs & KC_KEYUP) {
    notify(hwnd, SPBN_ENDSPIN);
  } else {
    LONG v = 0;
    // A typed number becomes the starting point: with 10 stored and 50 typed, Up gives 51. Text
    // that isn't valid is ignored and the step starts from the stored value.
    if (!arrayMode(*s) && !(styleOf(hwnd) & SPBS_READONLY) && parseField(hwnd, *s, windowText(s->field), v))
      s->value = v;
    spin(hwnd, *s, vk == VK_UP ? 1 : -1);
  }
  return MRFROMLONG(1);
}

// Button 1 on an arrow spins once, then again while it is held.
MRESULT pressSpin(HWND hwnd, SpinState *s, MPARAM mp1, MPARAM mp2) {
  VwDefWindowProc(hwnd, WM_BUTTON1DOWN, mp1, mp2);
  if (!s || !VwIsWindowEnabled(hwnd) || !showsArrows(hwnd, *s)) return MRFROMLONG(1);
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  if (MOUSEMSG_X(mp1) < r.xRight - kArrowWidth) return MRFROMLONG(1);
  if (s->field && !hasFocus(s->field)) VwSetFocus(HWND_DESKTOP, s->field);
  // The focus change may have run code that destroyed the window.
  if (!(s = stateOf<SpinState>(hwnd))) return MRFROMLONG(1);
  s->pressed = MOUSEMSG_Y(mp1) >= r.yTop / 2 ? 1 : -1;
  s->repeats = 0;
  // With the capture set, the button's release arrives here even when the pointer has left the
  // window.
  VwSetCapture(HWND_DESKTOP, hwnd);
  invalidate(hwnd);
  spin(hwnd, *s, s->pressed);
  if ((s = stateOf<SpinState>(hwnd))) s->timer.start(hwnd, SV_FIRSTSCROLLRATE);
  return MRFROMLONG(1);
}

// One tick of a held arrow. The pointer's position isn't checked, so the value keeps moving until
// the button is released.
MRESULT repeatSpin(HWND hwnd, SpinState *s, MPARAM mp1, MPARAM mp2) {
  if (!s || !RepeatTimer::ours(mp1)) return VwDefWindowProc(hwnd, WM_TIMER, mp1, mp2);
  if (!s->pressed) {
    s->timer.stop(hwnd);
    return nullptr;
  }
  ++s->repeats;
  spin(hwnd, *s, s->pressed * fastStep(hwnd, *s));
  // The owner may have ended the press while it was notified; a stopped timer must not be started
  // again. Otherwise the longer first delay gives way to the repeat rate.
  if ((s = stateOf<SpinState>(hwnd)) && s->timer.running) s->timer.start(hwnd, SV_SCROLLRATE);
  return nullptr;
}

MRESULT releaseSpin(HWND hwnd, SpinState *s) {
  if (!s || !s->pressed) return MRFROMLONG(1);
  // Cleared before the capture is given up and the owner notified, so that anything these calls
  // trigger finds no arrow held.
  s->pressed = 0;
  s->timer.stop(hwnd);
  if (VwQueryCapture(HWND_DESKTOP) == hwnd) VwSetCapture(HWND_DESKTOP, 0);
  invalidate(hwnd);
  notify(hwnd, SPBN_ENDSPIN);
  return MRFROMLONG(1);
}

// Takes the two limits in either order, leaves array mode and pulls the value into the new range:
// 50 with limits 1 and 31 becomes 31. The owner isn't told of a change, since it asked for this
// itself.
MRESULT setLimits(HWND hwnd, SpinState *s, MPARAM mp1, MPARAM mp2) {
  if (!s) return nullptr;
  s->array.clear();
  s->upper = std::max(LONGFROMMP(mp1), LONGFROMMP(mp2));
  s->lower = std::min(LONGFROMMP(mp1), LONGFROMMP(mp2));
  s->value = std::clamp(s->value, s->lower, s->upper);
  showValueQuietly(hwnd, *s);
  return MRFROMLONG(1);
}

MRESULT queryLimits(SpinState *s, MPARAM mp1, MPARAM mp2) {
  if (!s) return nullptr;
  if (auto *u = static_cast<PLONG>(PVOIDFROMMP(mp1))) *u = s->upper;
  if (auto *l = static_cast<PLONG>(PVOIDFROMMP(mp2))) *l = s->lower;
  return MRFROMLONG(1);
}

// The limit is also the width for SPBS_PADWITHZEROS, which shows the next time the value is
// written to the field.
MRESULT setTextLimit(SpinState *s, MPARAM mp1) {
  if (!s) return nullptr;
  s->textLimit = SHORT1FROMMP(mp1);
  if (s->field) VwSendMsg(s->field, EM_SETTEXTLIMIT, mp1, nullptr);
  return MRFROMLONG(1);
}

// Copies the texts, so the caller's array need not outlive the call; a null entry becomes an empty
// text. A null array or a count of zero leaves the list empty, which means numeric mode.
MRESULT setArray(HWND hwnd, SpinState *s, MPARAM mp1, MPARAM mp2) {
  if (!s) return nullptr;
  auto *arr = static_cast<const char *const *>(PVOIDFROMMP(mp1));
  LONG n = LONGFROMMP(mp2);
  s->array.clear();
  for (LONG i = 0; arr && i < n; ++i) s->array.emplace_back(arr[i] ? arr[i] : "");
  s->value = 0;
  showValue(hwnd, *s);
  return MRFROMLONG(1);
}

// A value outside the limits, or an index outside the array, is refused with 0 and changes
// nothing.
MRESULT setCurrentValue(HWND hwnd, SpinState *s, MPARAM mp1) {
  if (!s) return nullptr;
  LONG v = LONGFROMMP(mp1);
  LONG lo = arrayMode(*s) ? 0 : s->lower, hi = arrayMode(*s) ? static_cast<LONG>(s->array.size()) - 1 : s->upper;
  if (v < lo || v > hi) return nullptr;
  s->value = v;
  showValue(hwnd, *s);
  return MRFROMLONG(1);
}

MRESULT setMaster(HWND hwnd, SpinState *s, MPARAM mp1) {
  if (!s) return nullptr;
  s->master = static_cast<HWND>(LONGFROMMP(mp1));
  layoutSpin(hwnd, *s);
  invalidate(hwnd);
  return MRFROMLONG(1);
}

// SPBM_QUERYVALUE: checks the field's text; unless told not to, a valid text becomes the
// value (and is written back in its own form), and SPBQ_ALWAYSUPDATE also writes the value
// over an invalid one. The answer is the text (mp2's low word its buffer size) or the value.
MRESULT queryValue(HWND hwnd, SpinState *s, MPARAM mp1, MPARAM mp2) {
  if (!s) return nullptr;
  USHORT cb = SHORT1FROMMP(mp2), mode = SHORT2FROMMP(mp2);
  std::string t = s->field ? windowText(s->field) : std::string();
  LONG v = 0;
  bool valid = parseField(hwnd, *s, t, v);
  // With limits 1 to 31 and " 07 " typed, the value becomes 7 and the field is rewritten as "7"
  // when there is no padding. SPBQ_DONOTUPDATE leaves both value and field alone.
  if (mode != SPBQ_DONOTUPDATE) {
    if (valid && v != s->value) {
      s->value = v;
    }
    if (valid || mode == SPBQ_ALWAYSUPDATE) {
      std::string want = valueText(hwnd, *s);
      if (want != t) showValue(hwnd, *s);
    }
  }
  if (cb > 0) {
    if (auto *buf = static_cast<char *>(PVOIDFROMMP(mp1))) {
      // Read again, because the field may just have been rewritten. One byte is kept for the
      // terminator: with a buffer of 4, "12345" comes back as "123". The text is returned even
      // when it isn't valid; only the result tells.
      std::string out = s->field ? windowText(s->field) : std::string();
      size_t n = std::min<size_t>(out.size(), cb - 1u);
      std::memcpy(buf, out.data(), n);
      buf[n] = 0;
    }
  } else if (auto *pv = static_cast<PLONG>(PVOIDFROMMP(mp1))) {
    *pv = s->value;
  }
  return MRFROMLONG(valid ? 1 : 0);
}

}  // namespace

MRESULT EXPENTRY spinProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto *s = stateOf<SpinState>(hwnd);
  switch (msg) {
    case WM_CREATE: return createSpin(hwnd, mp1, mp2);
    case WM_DESTROY:
      // The timer must stop while the state that holds it still exists.
      if (s) s->timer.stop(hwnd);
      dropState(hwnd, s);
      return nullptr;
    case WM_SIZE:
      if (s) layoutSpin(hwnd, *s);
      return nullptr;
    case WM_PAINT:
      if (s) paintSpin(hwnd, *s);
      return nullptr;
    case WM_ENABLE:
      if (s && s->field) VwEnableWindow(s->field, mp1 ? TRUE : FALSE);
      invalidate(hwnd);
      return nullptr;
    case WM_SETFOCUS:
      // The field does the typing, so focus is passed on to it, but only if the spin button still
      // has it by now.
      if (mp2 && s && s->field && hasFocus(hwnd)) VwSetFocus(HWND_DESKTOP, s->field);
      return nullptr;
    case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_SPINBUTTON);
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS:
      // Window text is set and read on the field; setting it this way leaves the stored value as
      // it was.
      if (s && s->field) return VwSendMsg(s->field, msg, mp1, mp2);
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_CONTROL: return fieldNotice(hwnd, s, mp1, mp2);
    case WM_CHAR: return spinKey(hwnd, s, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: return pressSpin(hwnd, s, mp1, mp2);
    case WM_TIMER: return repeatSpin(hwnd, s, mp1, mp2);
    case WM_BUTTON1UP: return releaseSpin(hwnd, s);
    case SPBM_SETLIMITS:
    case SPBM_OVERRIDESETLIMITS: return setLimits(hwnd, s, mp1, mp2);
    case SPBM_QUERYLIMITS: return queryLimits(s, mp1, mp2);
    case SPBM_SETTEXTLIMIT: return setTextLimit(s, mp1);
    case SPBM_SETARRAY: return setArray(hwnd, s, mp1, mp2);
    case SPBM_SETCURRENTVALUE: return setCurrentValue(hwnd, s, mp1);
    case SPBM_SPINUP:
    case SPBM_SPINDOWN:
      if (!s) return nullptr;
      // A count of zero or less still makes one step.
      spin(hwnd, *s, (msg == SPBM_SPINUP ? 1 : -1) * std::max<LONG>(LONGFROMMP(mp1), 1));
      return MRFROMLONG(1);
    case SPBM_SETMASTER: return setMaster(hwnd, s, mp1);
    case SPBM_QUERYVALUE: return queryValue(hwnd, s, mp1, mp2);
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace tvx::ctl
