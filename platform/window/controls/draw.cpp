// Drawing helpers of the standard controls (plain looks with the layer's graphics), the
// bitmap-file decoder of bitmap resources, and small window helpers.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "ctl.hpp"

namespace tvx::ctl {

// ---- Drawing ----

FontBox fontBox(HPS hps) {
  // If the metrics cannot be read, the box keeps the defaults of its type. The height is ascent
  // plus descent, without extra space between lines.
  FontBox b;
  FONTMETRICS fm{};
  if (VgQueryFontMetrics(hps, sizeof fm, &fm)) {
    b.ascent = fm.lMaxAscender;
    b.descent = fm.lMaxDescender;
    b.height = fm.lMaxAscender + fm.lMaxDescender;
    b.aveWidth = fm.lAveCharWidth > 0 ? fm.lAveCharWidth : 6;
  }
  return b;
}

LONG textWidth(HPS hps, const std::string &s) {
  if (s.empty()) return 0;
  POINTL pts[TXTBOX_COUNT];
  if (!VgQueryTextBox(hps, static_cast<LONG>(s.size()), s.data(), TXTBOX_COUNT, pts)) return 0;
  // The concatenation point is where a following string would begin, so trailing blanks count in
  // the width.
  return pts[TXTBOX_CONCAT].x;
}

void fill(HPS hps, LONG xl, LONG yb, LONG xr, LONG yt, LONG color) {
  // The right and top edges are exclusive, so an area with equal edges is empty and nothing is
  // drawn.
  if (xr <= xl || yt <= yb) return;
  RECTL r{xl, yb, xr, yt};
  VwFillRect(hps, &r, color);
}

void line(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1, LONG color) {
  VgSetColor(hps, color);
  POINTL a{x0, y0}, b{x1, y1};
  VgMove(hps, &a);
  VgLine(hps, &b);
}

void frameRect(HPS hps, LONG xl, LONG yb, LONG xr, LONG yt, LONG color) {
  if (xr <= xl || yt <= yb) return;
  fill(hps, xl, yb, xr, yb + 1, color);
  fill(hps, xl, yt - 1, xr, yt, color);
  fill(hps, xl, yb, xl + 1, yt, color);
  fill(hps, xr - 1, yb, xr, yt, color);
}

// A sunken edge is the raised one with its two colors exchanged. The bottom and right strips are
// drawn last, so they own the two corners shared with the light strips.
void bevel(HPS hps, LONG xl, LONG yb, LONG xr, LONG yt, bool raised) {
  if (xr <= xl || yt <= yb) return;
  LONG light = raised ? SYSCLR_BUTTONLIGHT : SYSCLR_BUTTONDARK;
  LONG dark = raised ? SYSCLR_BUTTONDARK : SYSCLR_BUTTONLIGHT;
  fill(hps, xl, yt - 1, xr, yt, light);  // top
  fill(hps, xl, yb, xl + 1, yt, light);  // left
  fill(hps, xl, yb, xr, yb + 1, dark);   // bottom
  fill(hps, xr - 1, yb, xr, yt, dark);   // right
}

// Here y is the baseline. The back mix is set so that the characters leave the background
// untouched, and the width is returned so that a caller can continue after the text.
LONG text(HPS hps, LONG x, LONG y, const std::string &s, LONG color) {
  if (s.empty()) return 0;
  VgSetColor(hps, color);
  VgSetBackMix(hps, BM_LEAVEALONE);
  POINTL p{x, y};
  VgCharStringAt(hps, &p, static_cast<LONG>(s.size()), s.data());
  return textWidth(hps, s);
}

// Turns "Save ~As" into "Save As" and "A~~B" into "A~B". A single tilde at the end is dropped.
std::string stripMnemonic(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '~') {
      if (i + 1 < s.size() && s[i + 1] == '~') {
        out += '~';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

LONG createdBackground(MPARAM mp2, LONG fallback) {
  auto *cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2));
  const auto *pp = cs ? static_cast<const PRESPARAMS *>(cs->pPresParams) : nullptr;
  if (!pp) return fallback;
  const auto *at = reinterpret_cast<const uint8_t *>(pp->aparam);
  const uint8_t *end = at + pp->cb;
  // The parameters are packed as identifier, length and value, with no promise of alignment, hence
  // the copies. A length beyond the remaining bytes ends the walk, and the fallback is returned.
  while (at + 2 * sizeof(ULONG) <= end) {
    ULONG id = 0, cb = 0;
    std::memcpy(&id, at, sizeof id);
    std::memcpy(&cb, at + sizeof id, sizeof cb);
    const uint8_t *value = at + 2 * sizeof(ULONG);
    if (cb > static_cast<size_t>(end - value)) break;
    if (id == PP_BACKGROUNDCOLORINDEX && cb >= sizeof(LONG)) {
      LONG color = 0;
      std::memcpy(&color, value, sizeof color);
      return color;
    }
    at = value + cb;
  }
  return fallback;
}

// Gives the character after the first single tilde in upper case, or 0 if there is none. Callers
// must compare with an upper-case character, as dialogKey does.
char mnemonicOf(const std::string &s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '~') continue;
    if (s[i + 1] == '~') {
      ++i;
      continue;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1])));
  }
  return 0;
}

namespace {

// The stripped text and the index of the mnemonic character in it (-1 none).
std::string splitMnemonic(const std::string &s, int &at) {
  std::string out;
  at = -1;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '~') {
      if (i + 1 < s.size() && s[i + 1] == '~') {
        out += '~';
        ++i;
      } else if (at < 0 && i + 1 < s.size()) {
        at = static_cast<int>(out.size());
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

void underline(HPS hps, LONG x, LONG y, const std::string &shown, int at, LONG color) {
  if (at < 0 || at >= static_cast<int>(shown.size())) return;
  // The mark starts after the width of the preceding characters and is one pel high, just below
  // the baseline.
  LONG x0 = x + textWidth(hps, shown.substr(0, static_cast<size_t>(at)));
  LONG w = textWidth(hps, shown.substr(static_cast<size_t>(at), 1));
  if (w > 0) fill(hps, x0, y - 2, x0 + w, y - 1, color);
}

}  // namespace

// Splits text into lines at line feeds and, with a width, between words.
std::vector<std::string> wrapLines(HPS hps, const std::string &s, LONG width, bool wrap) {
  std::vector<std::string> lines;
  size_t b = 0;
  // Running up to and including the size makes empty text give one empty line, and a line feed at
  // the end give a last empty line.
  while (b <= s.size()) {
    size_t e = s.find('\n', b);
    if (e == std::string::npos) e = s.size();
    std::string para = s.substr(b, e - b);
    b = e + 1;
    // Measured without the tildes, because they are not drawn, but the lines keep them so that the
    // caller can still find the mnemonic.
    if (!wrap || width <= 0 || textWidth(hps, stripMnemonic(para)) <= width) {
      lines.push_back(para);
      continue;
    }
    std::string cur;
    size_t i = 0;
    while (i < para.size()) {
      size_t sp = para.find(' ', i);
      if (sp == std::string::npos) sp = para.size();
      std::string word = para.substr(i, sp - i);
      std::string trial = cur.empty() ? word : cur + " " + word;
      // A single word wider than the area is not split; it takes a line to itself.
      if (!cur.empty() && textWidth(hps, stripMnemonic(trial)) > width) {
        lines.push_back(cur);
        cur = word;
      } else {
        cur = trial;
      }
      i = sp + 1;
    }
    lines.push_back(cur);
  }
  return lines;
}

LONG mnemonicText(HPS hps, LONG x, LONG y, const std::string &s, LONG color) {
  int at = -1;
  std::string shown = splitMnemonic(s, at);
  LONG w = text(hps, x, y, shown, color);
  underline(hps, x, y, shown, at, color);
  return w;
}

void textInRect(HPS hps, LONG xl, LONG yb, LONG xr, LONG yt, const std::string &s, LONG color, ULONG dt,
                bool mnemonic) {
  if (s.empty() || xr <= xl || yt <= yb) return;
  FontBox fb = fontBox(hps);
  std::vector<std::string> lines = wrapLines(hps, s, xr - xl, (dt & DT_WORDBREAK) != 0);
  LONG lineH = fb.height;
  LONG total = lineH * static_cast<LONG>(lines.size());
  // Coordinates grow upward and lines go down from here. For an area from 0 to 100 and two lines
  // of 20, the top is 40 with DT_BOTTOM, 70 with DT_VCENTER and 100 otherwise. DT_BOTTOM wins if
  // both are set.
  LONG top;  // top of the first line
  if (dt & DT_BOTTOM)
    top = yb + total;
  else if (dt & DT_VCENTER)
    top = yb + (yt - yb + total) / 2;
  else
    top = yt;
  RECTL clip{xl, yb, xr, yt};
  VgSetColor(hps, color);
  VgSetBackMix(hps, BM_LEAVEALONE);
  for (size_t i = 0; i < lines.size(); ++i) {
    int at = -1;
    std::string shown = mnemonic ? splitMnemonic(lines[i], at) : lines[i];
    LONG w = textWidth(hps, shown);
    LONG x = xl;
    if (dt & DT_CENTER)
      x = xl + (xr - xl - w) / 2;
    else if (dt & DT_RIGHT)
      x = xr - w;
    LONG base = top - static_cast<LONG>(i) * lineH - fb.ascent;
    // The sum is the top of this line, so the loop ends at the first line that lies wholly below
    // the area. A line that is partly inside is clipped.
    if (base + fb.ascent <= yb) break;
    if (!shown.empty()) {
      POINTL p{x, base};
      VgSetColor(hps, color);
      VgCharStringPosAt(hps, &p, &clip, CHS_CLIP, static_cast<LONG>(shown.size()), shown.data(), nullptr);
    }
    // The clip rectangle applies to the characters only, so an underline that would fall below the
    // area is left out.
    if (at >= 0 && base - 2 >= yb) underline(hps, x, base, shown, at, color);
  }
}

void checkMark(HPS hps, LONG x, LONG y, LONG size, LONG color) {
  // Two strokes, two pels thick: down to the bottom third, then up to the right corner.
  LONG mx = x + size / 3, my = y;
  for (LONG d = 0; d < 2; ++d) {
    line(hps, x, y + size / 2 + d, mx, my + d, color);
    line(hps, mx, my + d, x + size - 1, y + size - 1 + d, color);
  }
}

void arrow(HPS hps, LONG cx, LONG cy, LONG size, int dir, LONG color) {
  // A filled triangle of rows (or columns), size pels across at its base.
  LONG half = size / 2;
  // Each row is two pels wider than the last: size 9 gives rows of 1, 3, 5, 7 and 9 pels, starting
  // from the apex.
  for (LONG i = 0; i <= half; ++i) {
    LONG w = i;  // half-width of this row
    switch (dir) {
      case 0:  // up: apex on top
        fill(hps, cx - w, cy + half / 2 - i, cx + w + 1, cy + half / 2 - i + 1, color);
        break;
      case 1:  // down
        fill(hps, cx - w, cy - half / 2 + i, cx + w + 1, cy - half / 2 + i + 1, color);
        break;
      case 2:  // left
        fill(hps, cx - half / 2 + i, cy - w, cx - half / 2 + i + 1, cy + w + 1, color);
        break;
      default:  // right
        fill(hps, cx + half / 2 - i, cy - w, cx + half / 2 - i + 1, cy + w + 1, color);
        break;
    }
  }
}

void iconInRect(HPS hps, HPOINTER hptr, LONG xl, LONG yb, LONG xr, LONG yt) {
  wm::PointerImage img;
  if (!hptr || !wm::pointerImage(hptr, img)) return;
  // Uses the image's own size, so a picture larger than the area extends past it evenly on both
  // sides.
  VwDrawPointer(hps, xl + (xr - xl - img.cx) / 2, yb + (yt - yb - img.cy) / 2, hptr, DP_NORMAL);
}

// ---- Windows ----

std::string windowText(HWND hwnd) {
  LONG n = VwQueryWindowTextLength(hwnd);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  LONG got = VwQueryWindowText(hwnd, n + 1, s.data());
  // The text may come back shorter than the length asked for, so the string is cut to what was
  // copied, which also removes the terminator's place.
  s.resize(static_cast<size_t>(std::max<LONG>(got, 0)));
  return s;
}

std::string className(HWND hwnd) {
  char buf[64];
  if (VwQueryClassName(hwnd, sizeof buf, buf) <= 0) return {};
  return buf;
}

bool isClass(HWND hwnd, const char *cls) { return className(hwnd) == cls; }

// The owner comes before the parent. Controls nested in a dialog have the dialog as owner, so
// their messages skip the control that contains them.
HWND notifyTarget(HWND hwnd) {
  HWND o = VwQueryWindow(hwnd, QW_OWNER);
  if (o) return o;
  return VwQueryWindow(hwnd, QW_PARENT);
}

void notify(HWND hwnd, USHORT code, MPARAM mp2) {
  HWND to = notifyTarget(hwnd);
  if (!to) return;
  // Sent and not posted, so the receiver has reacted before the control goes on. Without a value
  // of its own, the second parameter carries the control's handle.
  VwSendMsg(to, WM_CONTROL, MPFROM2SHORT(idOf(hwnd), code), mp2 ? mp2 : MPFROMLONG(hwnd));
}

ULONG styleOf(HWND hwnd) { return VwQueryWindowULong(hwnd, QWL_STYLE); }
USHORT idOf(HWND hwnd) { return VwQueryWindowUShort(hwnd, QWS_ID); }
bool hasFocus(HWND hwnd) { return hwnd && VwQueryFocus(HWND_DESKTOP) == hwnd; }
void invalidate(HWND hwnd) { VwInvalidateRect(hwnd, nullptr, FALSE); }
bool keyDown(MPARAM mp1) { return !(CHARMSG_FS(mp1) & KC_KEYUP); }

bool isFrameWindow(HWND hwnd) { return hwnd && isClass(hwnd, WC_FRAME); }

HWND frameOf(HWND hwnd) {
  // The window itself counts if it is a frame. The climb ends at the desktop or object window with
  // 0.
  for (int guard = 0; hwnd && guard < 100; ++guard) {
    if (isFrameWindow(hwnd)) return hwnd;
    HWND p = VwQueryWindow(hwnd, QW_PARENT);
    if (!p || p == VwQueryDesktopWindow(0, 0) || p == VwQueryObjectWindow(HWND_DESKTOP)) return 0;
    hwnd = p;
  }
  return 0;
}

// False means the change does not concern the text. A null string with the text flag set is a real
// change, to empty text.
bool paramsText(MPARAM mp1, std::string &out) {
  auto *wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
  if (!wp || !(wp->fsStatus & WPM_TEXT)) return false;
  out = wp->pszText ? std::string(wp->pszText, strnlen(wp->pszText, wp->cchText)) : std::string();
  return true;
}

MRESULT copyTextOut(const std::string &t, MPARAM mp1, MPARAM mp2) {
  auto *buf = static_cast<char *>(PVOIDFROMMP(mp2));
  USHORT cch = SHORT2FROMMP(mp1);
  if (!buf || cch == 0) return nullptr;
  // The buffer size includes the terminator: ten characters into a size of 5 copy four, add the
  // zero and return 4.
  size_t n = std::min<size_t>(t.size(), cch - 1u);
  std::memcpy(buf, t.data(), n);
  buf[n] = 0;
  return MRFROMLONG(static_cast<LONG>(n));
}

MRESULT setParamsAndRepaint(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  // The default procedure runs first, so the repaint happens with the new parameters in place.
  MRESULT r = VwDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
  invalidate(hwnd);
  return r;
}

MRESULT queryParams(MPARAM mp1, const std::string &s) {
  auto *wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
  if (!wp) return nullptr;
  // On entry cchText is the buffer size and on return the number of characters copied. With
  // WPM_CCHTEXT alone it becomes the full length, which lets a caller size its buffer first.
  if ((wp->fsStatus & WPM_TEXT) && wp->pszText && wp->cchText > 0) {
    size_t n = std::min<size_t>(s.size(), wp->cchText - 1);
    std::memcpy(wp->pszText, s.data(), n);
    wp->pszText[n] = 0;
    wp->cchText = static_cast<ULONG>(n);
  } else if (wp->fsStatus & WPM_CCHTEXT) {
    wp->cchText = static_cast<ULONG>(s.size());
  }
  if (wp->fsStatus & WPM_CBCTLDATA) wp->cbCtlData = 0;
  if (wp->fsStatus & WPM_CBPRESPARAMS) wp->cbPresParams = 0;
  return MRFROMLONG(1);
}

}  // namespace tvx::ctl

namespace tvx::ctl {

// One shared memory presentation space for measuring text when no window's space is at hand. It is
// made on first use, and made again if the stored one no longer answers a query. Callers share it
// and must not destroy it.
HPS measurePs() {
  static std::mutex mu;
  static HDC dc = 0;
  static HPS ps = 0;
  std::lock_guard<std::mutex> g(mu);
  SIZEL sz{};
  if (ps && VgQueryPS(ps, &sz)) return ps;
  PCSZ dop[] = {nullptr, "DISPLAY"};
  dc = VdOpenDC(0, OD_MEMORY, "*", 2, const_cast<PDEVOPENDATA>(dop), 0);
  SIZEL s{16, 16};
  ps = VgCreatePS(0, dc, &s, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  return ps;
}

}  // namespace tvx::ctl
