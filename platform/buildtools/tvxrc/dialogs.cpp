// The resource compiler's dialog templates and their controls.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "compiler.hpp"
#include "tarvex/vistrel.h"

namespace tvxrc {

// Reads position and size and keeps them in the signed 16-bit range of the template. Without the
// check put16 would turn 40000 into the bits of -25536. The line reported is that of the token
// after the four values.
void Compiler::coords(DlgItem &it) {
  it.x = value();
  it.y = value();
  it.cx = value();
  it.cy = value();
  for (int64_t v : {it.x, it.y, it.cx, it.cy})
    if (v < -32768 || v > 32767) fail("coordinate out of range", peek().line);
}

// Builds the template in two stages: first the frame and its controls are read into DlgItem
// records, then they are laid out as a header, fixed-size item records, and the texts, class names
// and control data to which the records point.
void Compiler::dialog(int line) {
  int64_t id = value();
  DlgItem frame;
  frame.classNumber = 1;
  frame.id = checkedId(id, line);
  frame.text = string();
  frame.hasText = true;
  coords(frame);
  frame.style = FS_DLGBORDER | WS_CLIPSIBLINGS | WS_SAVEBITS;
  // A dialog with an empty title gets no title bar or system menu by default. FRAME starts from 0
  // and so replaces these flags, while STYLE below changes the defaults it finds.
  int64_t fcf = frame.text.empty() ? 0 : (FCF_TITLEBAR | FCF_SYSMENU);
  int64_t focus = 0, resources = 0;
  bool haveRes = false;
  for (;;) {
    if (acceptWord("STYLE"))
      frame.style = styleExpr(frame.style);
    else if (acceptWord("FRAME"))
      fcf = styleExpr(0);
    else if (acceptWord("FOCUS"))
      focus = value();
    else if (acceptWord("RESOURCES")) {
      resources = value();
      haveRes = true;
    } else
      break;
  }
  if (fcf || haveRes) {
    // The frame's control data is 2 + 2 + 4 + 4 = 12 bytes, the size it states first. Without
    // RESOURCES the dialog's own id is stored as the resource id.
    put16(frame.ctlData, 12);
    put16(frame.ctlData, haveRes ? resources : id);
    put32(frame.ctlData, fcf);
    put32(frame.ctlData, 0);
  }
  std::vector<DlgItem> items;
  expectPunct("{");
  while (!acceptPunct("}")) items.push_back(control());
  // 0xFFFF means that no control was named. Positions count from 1 because the frame is item 0; if
  // several controls share the id, the last one is taken.
  int64_t iFocus = 0xFFFF;
  for (size_t i = 0; i < items.size(); ++i)
    if (focus && items[i].id == focus) iFocus = static_cast<int64_t>(i) + 1;
  if (focus && iFocus == 0xFFFF) fail("FOCUS names no control of the dialog", line);
  // Header, items, then texts, class names and control data.
  std::vector<DlgItem *> all{&frame};
  for (auto &it : items) all.push_back(&it);
  Bytes b;
  put16(b, 0);
  put16(b, 0);
  put16(b, 850);
  put16(b, 14);
  put16(b, focus);
  put16(b, iFocus);
  put16(b, 0);
  size_t itemsAt = b.size();
  // Reserves 30 bytes for each item so that the variable data can be appended behind them. With
  // two controls there are three records, from 14 to 104, and the first text or class name begins
  // at 104.
  b.resize(b.size() + 30 * all.size(), 0);
  for (size_t i = 0; i < all.size(); ++i) {
    DlgItem &it = *all[i];
    size_t at = itemsAt + 30 * i;
    Bytes item;
    put16(item, 0);
    put16(item, i == 0 ? static_cast<int64_t>(items.size()) : 0);
    // One field serves two purposes: with a class name length of 0 it holds the class number,
    // otherwise the offset of the name.
    int64_t offClass = it.classNumber, cchClass = 0;
    if (it.classNumber == 0) {
      cchClass = static_cast<int64_t>(it.className.size());
      offClass = static_cast<int64_t>(b.size());
      putText(b, it.className);
    }
    int64_t offText = 0, cchText = 0;
    if (it.hasText) {
      cchText = static_cast<int64_t>(it.text.size());
      offText = static_cast<int64_t>(b.size());
      putText(b, it.text);
    }
    int64_t offCtl = 0;
    if (!it.ctlData.empty()) {
      while (b.size() % 4) b.push_back(0);
      // Offsets count from the start of the template; the padding before this puts control data on
      // a multiple of 4.
      offCtl = static_cast<int64_t>(b.size());
      b.insert(b.end(), it.ctlData.begin(), it.ctlData.end());
    }
    put16(item, cchClass);
    put16(item, offClass);
    put16(item, cchText);
    put16(item, offText);
    put32(item, it.style);
    put16(item, it.x);
    put16(item, it.y);
    put16(item, it.cx);
    put16(item, it.cy);
    put16(item, it.id);
    put16(item, 0);
    put16(item, offCtl);
    // The record is copied in only now, since its offsets are known after the data is appended.
    // Its place is kept as an index because b may have moved in memory while growing.
    std::copy(item.begin(), item.end(), b.begin() + static_cast<long>(at));
  }
  // All offsets are 16 bits wide, so this limit also makes sure that none of them was cut. It must
  // come before the size is written into the first field.
  if (b.size() > 0xFFFF) fail("dialog larger than 64 KiB", line);
  set16(b, 0, static_cast<int64_t>(b.size()));
  add(RT_DIALOG, id, b, line);
}

// Reads one control in three steps: the keyword picks the class number and default style, optional
// clauses follow in any order, and then class-specific control data is built from them. dialog()
// places the result in the template.
DlgItem Compiler::control() {
  Token t = take();
  if (t.kind != Tok::Ident) fail("expected a control statement", t.line);
  const std::string &w = t.text;
  DlgItem it;
  const int64_t vis = WS_VISIBLE;
  // The common order is text, id, coordinates. Without text, hasText stays false and the template
  // gets length and offset 0.
  auto textIdCoords = [&](bool hasText) {
    if (hasText) {
      it.text = string();
      it.hasText = true;
    }
    it.id = checkedId(value(), t.line);
    coords(it);
  };
  int64_t defaults = 0;
  if (w == "LTEXT" || w == "CTEXT" || w == "RTEXT") {
    it.classNumber = 5;
    textIdCoords(true);
    defaults = vis | WS_GROUP | SS_TEXT | DT_TOP | DT_WORDBREAK | DT_MNEMONIC |
               (w == "CTEXT"   ? DT_CENTER
                : w == "RTEXT" ? DT_RIGHT
                               : DT_LEFT);
  } else if (w == "GROUPBOX") {
    it.classNumber = 5;
    textIdCoords(true);
    defaults = vis | SS_GROUPBOX;
  } else if (w == "BITMAP" || w == "ICON") {
    it.classNumber = 5;
    int64_t res = value();
    // The picture is named by its resource id in text form: resource 12 becomes "#12".
    it.text = "#" + std::to_string(res);
    it.hasText = true;
    it.id = checkedId(value(), t.line);
    coords(it);
    defaults = vis | (w == "BITMAP" ? SS_BITMAP : SS_ICON);
  } else if (w == "PUSHBUTTON" || w == "DEFPUSHBUTTON") {
    it.classNumber = 3;
    textIdCoords(true);
    defaults = vis | WS_TABSTOP | BS_PUSHBUTTON | (w == "DEFPUSHBUTTON" ? BS_DEFAULT : 0);
  } else if (w == "CHECKBOX" || w == "AUTOCHECKBOX") {
    it.classNumber = 3;
    textIdCoords(true);
    defaults = vis | WS_TABSTOP | (w == "CHECKBOX" ? BS_CHECKBOX : BS_AUTOCHECKBOX);
  } else if (w == "RADIOBUTTON" || w == "AUTORADIOBUTTON") {
    it.classNumber = 3;
    textIdCoords(true);
    defaults = vis | (w == "RADIOBUTTON" ? BS_RADIOBUTTON : BS_AUTORADIOBUTTON);
  } else if (w == "ENTRYFIELD") {
    it.classNumber = 6;
    textIdCoords(true);
    defaults = vis | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL;
  } else if (w == "LISTBOX") {
    it.classNumber = 7;
    textIdCoords(false);
    defaults = vis | WS_TABSTOP;
  } else if (w == "COMBOBOX") {
    it.classNumber = 2;
    textIdCoords(true);
    defaults = vis | WS_TABSTOP | CBS_DROPDOWN;
  } else if (w == "SPINBUTTON") {
    it.classNumber = 32;
    textIdCoords(false);
    defaults = vis | WS_TABSTOP | SPBS_MASTER | SPBS_NUMERICONLY;
  } else if (w == "VSCROLLBAR" || w == "HSCROLLBAR") {
    it.classNumber = 8;
    textIdCoords(false);
    defaults = vis | (w == "VSCROLLBAR" ? SBS_VERT : SBS_HORZ);
  } else if (w == "CONTROL") {
    textIdCoords(true);
    if (!acceptWord("CLASS")) fail("CONTROL needs CLASS", t.line);
    if (peek().kind == Tok::String) {
      std::string cls = string();
      // "#12" selects class number 12, while "#" alone or "#a" is taken as a class name.
      if (cls.size() > 1 && cls[0] == '#' &&
          std::all_of(cls.begin() + 1, cls.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        it.classNumber = std::atoi(cls.c_str() + 1);
      else
        it.className = cls;
    } else {
      Token c = take();
      static const std::map<std::string, int> wc = {
          {"WC_FRAME", 1},      {"WC_COMBOBOX", 2}, {"WC_BUTTON", 3},    {"WC_MENU", 4},     {"WC_STATIC", 5},
          {"WC_ENTRYFIELD", 6}, {"WC_LISTBOX", 7},  {"WC_SCROLLBAR", 8}, {"WC_TITLEBAR", 9}, {"WC_SPINBUTTON", 32}};
      auto f = wc.find(c.text);
      if (c.kind != Tok::Ident || f == wc.end()) fail("unknown class", c.line);
      it.classNumber = f->second;
    }
    defaults = vis;
  } else {
    fail("unknown control statement '" + w + "'", t.line);
  }
  // Set before the clauses are read, so that STYLE can add to the defaults or remove some with
  // NOT.
  it.style = defaults;
  // A limit of -1 means that none was given, so LIMIT 0 is still written; a text limit of 0 counts
  // as not given.
  int64_t limit = -1, lo = 0, hi = 0, textLimit = 0, pos = 0;
  bool limits = false, range = false;
  for (;;) {
    if (acceptWord("STYLE"))
      it.style = styleExpr(it.style);
    else if (acceptWord("LIMIT"))
      limit = value();
    else if (acceptWord("LIMITS")) {
      lo = value();
      hi = value();
      limits = true;
    } else if (acceptWord("TEXTLIMIT"))
      textLimit = value();
    else if (acceptWord("RANGE")) {
      lo = value();
      hi = value();
      range = true;
    } else if (acceptWord("POS"))
      pos = value();
    else
      break;
  }
  if (limit >= 0) {
    if (it.classNumber != 6) fail("LIMIT is for entry fields", t.line);
    put16(it.ctlData, 8);
    put16(it.ctlData, limit);
    put16(it.ctlData, 0);
    put16(it.ctlData, 0);
  }
  // Five 32-bit values, 20 bytes in all. With TEXTLIMIT alone the range becomes 0 to 100.
  if (limits || textLimit) {
    if (it.classNumber != 32) fail("LIMITS and TEXTLIMIT are for spin buttons", t.line);
    put32(it.ctlData, 20);
    put32(it.ctlData, textLimit);
    put32(it.ctlData, limits ? lo : 0);
    put32(it.ctlData, limits ? hi : 100);
    put32(it.ctlData, 0);
  }
  // Seven 16-bit values, 14 bytes. lo and hi are shared with LIMITS, but the class checks keep one
  // control from using both clauses.
  if (range) {
    if (it.classNumber != 8) fail("RANGE is for scroll bars", t.line);
    put16(it.ctlData, 14);
    put16(it.ctlData, 0);
    put16(it.ctlData, lo);
    put16(it.ctlData, hi);
    put16(it.ctlData, pos);
    put16(it.ctlData, 0);
    put16(it.ctlData, 0);
  }
  return it;
}

}  // namespace tvxrc
