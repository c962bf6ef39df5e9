// The resource compiler's menus and accelerator tables.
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

// Reads a braced item list through its closing brace and calls itself for each SUBMENU, so nesting
// in the source becomes nesting in MenuItemDef::sub. An empty list is accepted.
std::vector<MenuItemDef> Compiler::menuItems() {
  expectPunct("{");
  std::vector<MenuItemDef> items;
  while (!acceptPunct("}")) {
    Token t = take();
    MenuItemDef it;
    if (t.kind == Tok::Ident && t.text == "SEPARATOR") {
      // Replaces the default MIS_TEXT instead of adding to it. A separator takes no text, id or
      // options.
      it.style = MIS_SEPARATOR;
      items.push_back(it);
      continue;
    }
    bool sub = t.kind == Tok::Ident && t.text == "SUBMENU";
    if (!sub && !(t.kind == Tok::Ident && t.text == "ITEM")) fail("expected ITEM, SUBMENU or SEPARATOR", t.line);
    it.text = string();
    if (it.text.size() > 255) fail("menu text longer than 255 characters", t.line);
    it.id = checkedId(value(), t.line);
    for (;;) {
      // clang-format off
      if (acceptWord("CHECKED")) it.attr |= MIA_CHECKED;
      else if (acceptWord("DISABLED")) it.attr |= MIA_DISABLED;
      else if (acceptWord("NODISMISS")) it.attr |= MIA_NODISMISS;
      else if (acceptWord("FRAMED")) it.attr |= MIA_FRAMED;
      else if (acceptWord("STATIC")) it.style |= MIS_STATIC;
      else if (acceptWord("HELP")) it.style |= MIS_HELP;
      else if (acceptWord("SYSCOMMAND")) it.style |= MIS_SYSCOMMAND;
      else if (acceptWord("BREAK")) it.style |= MIS_BREAK;
      else if (acceptWord("STYLE")) it.style = styleExpr(it.style);
      else if (acceptWord("ATTR")) it.attr = styleExpr(it.attr);
      else break;
      // clang-format on
    }
    if (sub) {
      // Set after the options, so a STYLE that assigns the style cannot lose the flag
      // menuTemplate() relies on.
      it.style |= MIS_SUBMENU;
      it.sub = menuItems();
    }
    items.push_back(std::move(it));
  }
  return items;
}

// Writes five 16-bit header fields, then the items: style, attributes, id and, except for
// separators, the text. A menu with the single item "Open" takes 10 + 6 + 5 = 21 bytes.
Bytes Compiler::menuTemplate(const std::vector<MenuItemDef> &items) {
  Bytes b;
  put16(b, 0);    // length, set below
  put16(b, 0);    // version
  put16(b, 850);  // code page
  put16(b, 10);   // offset of the items
  put16(b, static_cast<int64_t>(items.size()));
  for (const auto &it : items) {
    put16(b, it.style);
    put16(b, it.attr);
    put16(b, it.id);
    if (!(it.style & MIS_SEPARATOR)) putText(b, it.text);
    if (it.style & MIS_SUBMENU) {
      // A submenu is a complete template with its own header and length, placed right after its
      // parent item's text.
      Bytes s = menuTemplate(it.sub);
      b.insert(b.end(), s.begin(), s.end());
    }
  }
  // The length field has 16 bits, and the size counted here includes all nested submenus.
  if (b.size() > 0xFFFF) fail("menu larger than 64 KiB", 0);
  set16(b, 0, static_cast<int64_t>(b.size()));
  return b;
}

// Entries are collected apart because their count is written ahead of them. The result is a 4-byte
// header and 6 bytes per entry, so two entries make 16 bytes.
void Compiler::accelTable(int line) {
  int64_t id = value();
  expectPunct("{");
  Bytes entries;
  int64_t n = 0;
  while (!acceptPunct("}")) {
    int eline = peek().line;
    int64_t fs = 0, key;
    if (peek().kind == Tok::String) {
      std::string k = string();
      if (k.size() != 1) fail("a character key is one character", eline);
      key = static_cast<unsigned char>(k[0]);
      fs |= AF_CHAR;
    } else {
      // A constant such as 'a' is a Number token, not a String, so it lands here and needs the
      // word CHAR to become a character key.
      key = value();
      fs |= AF_VIRTUALKEY;
    }
    int64_t cmd = value();
    // Options may come in any order. CHAR and VIRTUALKEY each clear the other's flag, so the last
    // one given wins.
    for (;;) {
      // clang-format off
      if (acceptWord("CONTROL")) fs |= AF_CONTROL;
      else if (acceptWord("ALT")) fs |= AF_ALT;
      else if (acceptWord("SHIFT")) fs |= AF_SHIFT;
      else if (acceptWord("SYSCOMMAND")) fs |= AF_SYSCOMMAND;
      else if (acceptWord("HELP")) fs |= AF_HELP;
      else if (acceptWord("LONEKEY")) fs |= AF_LONEKEY;
      else if (acceptWord("CHAR")) fs = (fs & ~AF_VIRTUALKEY) | AF_CHAR;
      else if (acceptWord("VIRTUALKEY")) fs = (fs & ~AF_CHAR) | AF_VIRTUALKEY;
      else break;
      // clang-format on
    }
    put16(entries, fs);
    put16(entries, key);
    put16(entries, checkedId(cmd, eline));
    ++n;
  }
  Bytes b;
  put16(b, n);
  put16(b, 850);
  b.insert(b.end(), entries.begin(), entries.end());
  add(RT_ACCELTABLE, id, b, line);
}

}  // namespace tvxrc
