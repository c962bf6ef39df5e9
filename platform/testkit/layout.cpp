// The look of a dialog: controls inside the client area, no overlaps, texts that fit.
#include "tvxtest_layout.hpp"

#include <algorithm>
#include <cstdio>

#include "ctl.hpp"

namespace tvxtest {
namespace {

struct Box {
  LONG l = 0, b = 0, r = 0, t = 0;
};

Box boxOf(const ListedWindow &w) { return Box{w.x, w.y, w.x + w.cx, w.y + w.cy}; }

bool within(const Box &in, const Box &out) { return in.l >= out.l && in.b >= out.b && in.r <= out.r && in.t <= out.t; }

bool overlap(const Box &a, const Box &b) {
  return std::min(a.r, b.r) > std::max(a.l, b.l) && std::min(a.t, b.t) > std::max(a.b, b.b);
}

std::string boxText(const Box &b) {
  char s[64];
  std::snprintf(s, sizeof s, "(%d,%d)-(%d,%d)", static_cast<int>(b.l), static_cast<int>(b.b), static_cast<int>(b.r),
                static_cast<int>(b.t));
  return s;
}

bool isFrameControl(ULONG id) { return id >= FID_SYSMENU && id <= FID_CLIENT; }

// Measures in the font every control draws with (the platform's default), and breaks lines
// as a static text does: with the controls' own helpers.
struct Measure {
  HPS ps = tvx::ctl::measurePs();
  LONG lineHeight = tvx::ctl::fontBox(ps).height;

  LONG width(const std::string &s) const { return tvx::ctl::textWidth(ps, s); }
  // The lines of a text as shown in a box cx wide ("~" marks a mnemonic when mnemonic).
  std::vector<std::string> lines(const std::string &s, LONG cx, bool wrap, bool mnemonic) const {
    std::vector<std::string> out = tvx::ctl::wrapLines(ps, s, cx, wrap);
    if (mnemonic)
      for (std::string &l : out) l = tvx::ctl::stripMnemonic(l);
    return out;
  }
};

std::string nameOf(const ListedWindow &w) {
  return "id " + std::to_string(w.id) + " \"" + (w.text.empty() ? w.cls : w.text) + "\"";
}

std::string size(LONG cx, LONG cy) { return std::to_string(cx) + " x " + std::to_string(cy); }

// The room a control's text has, and the text as the control draws it; false when the
// control shows no text of its own.
struct TextRoom {
  std::string text;
  LONG cx = 0, cy = 0;
  bool wrap = false, mnemonic = true;
};

bool textRoom(const ListedWindow &w, LONG lineHeight, TextRoom &room) {
  room = TextRoom{};
  if (w.cls == WC_STATIC) {
    ULONG kind = w.style & 0x7F;
    if (kind == SS_TEXT) {
      room = {w.text, w.cx, w.cy, (w.style & DT_WORDBREAK) != 0, (w.style & DT_MNEMONIC) != 0};
      return !w.text.empty();
    }
    // A group box's caption stands on its top line from 8 pels in to 6 pels before its end.
    if (kind == SS_GROUPBOX && !w.text.empty()) {
      room = {w.text, w.cx - 14, w.cy, false};
      return true;
    }
    return false;
  }
  if (w.cls == WC_BUTTON) {
    if (w.text.empty()) return false;
    ULONG kind = w.style & BS_PRIMARYSTYLES;
    // A push button writes inside its border, a check box or radio button right of its box.
    if (kind == BS_PUSHBUTTON || kind == BS_USERBUTTON)
      room = {w.text, w.cx - 6, w.cy - 4, false};
    else
      room = {w.text, w.cx - 18, w.cy, false};
    return true;
  }
  // An entry field (a spin button's field too) shows one line between its top and bottom
  // edges; the program fills it, so only the height is known here.
  if (w.cls == WC_ENTRYFIELD || w.cls == WC_SPINBUTTON) {
    room = {"", w.cx, w.cy - 2, false, false};
    return lineHeight > room.cy;
  }
  return false;
}

void textFaults(const ListedWindow &w, const Measure &m, std::vector<std::string> &out) {
  TextRoom room;
  if (!textRoom(w, m.lineHeight, room)) return;
  std::vector<std::string> lines = m.lines(room.text, room.cx, room.wrap, room.mnemonic);
  LONG cx = 0;
  for (const std::string &l : lines) cx = std::max(cx, m.width(l));
  LONG cy = m.lineHeight * static_cast<LONG>(lines.size());
  if (cx > room.cx || cy > room.cy)
    out.push_back(nameOf(w) + ": text needs " + size(cx, cy) + " pels, its room is " + size(room.cx, room.cy) +
                  (lines.size() > 1 ? " (" + std::to_string(lines.size()) + " lines)" : ""));
}

bool isGroupBox(const ListedWindow &w) { return w.cls == WC_STATIC && (w.style & 0x7F) == SS_GROUPBOX; }

// Inside a group box's lines and below its caption.
Box heldArea(const ListedWindow &g, LONG lineHeight) {
  Box b = boxOf(g);
  b.l += 2;
  b.r -= 2;
  b.b += 2;
  b.t -= g.text.empty() ? lineHeight / 2 + 3 : lineHeight;
  return b;
}

void overlapFaults(const std::vector<const ListedWindow *> &controls, LONG lineHeight, std::vector<std::string> &out) {
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const ListedWindow &a = *controls[i], &b = *controls[j];
      if (!(a.style & WS_VISIBLE) || !(b.style & WS_VISIBLE) || !overlap(boxOf(a), boxOf(b))) continue;
      if (isGroupBox(a) && within(boxOf(b), boxOf(a))) {
        if (!within(boxOf(b), heldArea(a, lineHeight)))
          out.push_back(nameOf(b) + " " + boxText(boxOf(b)) + " lies on the caption or lines of group box " +
                        nameOf(a) + " " + boxText(boxOf(a)));
        continue;
      }
      if (isGroupBox(b) && within(boxOf(a), boxOf(b))) {
        if (!within(boxOf(a), heldArea(b, lineHeight)))
          out.push_back(nameOf(a) + " " + boxText(boxOf(a)) + " lies on the caption or lines of group box " +
                        nameOf(b) + " " + boxText(boxOf(b)));
        continue;
      }
      out.push_back(nameOf(a) + " " + boxText(boxOf(a)) + " overlaps " + nameOf(b) + " " + boxText(boxOf(b)));
    }
  }
}

LONG borderOf(ULONG style) {
  if (style & FS_SIZEBORDER) return VwQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
  if (style & FS_DLGBORDER) return VwQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
  if (style & FS_BORDER) return VwQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
  return 0;
}

}  // namespace

std::vector<std::string> layoutFaults(const std::vector<ListedWindow> &windows, HWND frame) {
  std::vector<std::string> out;
  auto it = std::find_if(windows.begin(), windows.end(), [&](const ListedWindow &w) { return w.hwnd == frame; });
  if (it == windows.end()) return {"no such window"};
  const ListedWindow &f = *it;
  Measure m;
  // The client area: inside the border, below the title bar and the menu bar, beside the
  // scroll bars; a client window's own area when the frame has one.
  HWND parent = frame;
  Box area{0, 0, f.cx, f.cy};
  LONG border = borderOf(f.style);
  area = Box{border, border, f.cx - border, f.cy - border};
  for (const ListedWindow &w : windows) {
    if (w.parent != frame) continue;
    switch (w.id) {
      case FID_CLIENT:
        parent = w.hwnd;
        area = Box{0, 0, w.cx, w.cy};
        break;
      case FID_SYSMENU:
      case FID_TITLEBAR:
      case FID_MINMAX:
      case FID_MENU:
        if (parent == frame && w.cy > 0) area.t = std::min(area.t, w.y);
        if (w.id == FID_TITLEBAR && m.width(w.text) > w.cx)
          out.push_back("title \"" + w.text + "\": " + std::to_string(m.width(w.text)) +
                        " pels wide in a title bar of " + std::to_string(w.cx));
        break;
      case FID_HORZSCROLL:
        if (parent == frame) area.b = std::max(area.b, w.y + w.cy);
        break;
      case FID_VERTSCROLL:
        if (parent == frame) area.r = std::min(area.r, w.x);
        break;
      default: break;
    }
  }
  std::vector<const ListedWindow *> controls;
  for (const ListedWindow &w : windows)
    if (w.parent == parent && !(parent == frame && isFrameControl(w.id))) controls.push_back(&w);
  for (const ListedWindow *c : controls) {
    if (!within(boxOf(*c), area))
      out.push_back(nameOf(*c) + " " + boxText(boxOf(*c)) +
                    (boxOf(*c).t > area.t ? " reaches above the client area " : " lies outside the client area ") +
                    boxText(area));
    textFaults(*c, m, out);
  }
  overlapFaults(controls, m.lineHeight, out);
  return out;
}

std::vector<std::string> layoutFaults(PID pid, HWND frame) { return layoutFaults(listWindows(pid), frame); }

}  // namespace tvxtest
