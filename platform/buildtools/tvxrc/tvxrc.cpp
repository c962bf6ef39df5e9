// tvxrc: compiles a program's or library's resource source (menus, accelerator tables,
// dialog templates, strings, pointers and icons, bitmaps, help tables) into a C++ file
// that binds the resources to the module, and optionally into a binary resource file.
//
//   tvxrc [-I dir]... [-o out.cpp] [-r out.res] [-d out.d] source.rc
//
// The source language is described in platform/README.md. Texts are written in UTF-8 and
// stored in code page 850 ("\370" and "\xF8" escapes give bytes as they are).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvex/vistrel.h"
#include "tvxbitmapfile.hpp"
#include "tvxcp850.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Symbols the source may use ----

std::map<std::string, int64_t> builtinSymbols() {
  std::map<std::string, int64_t> m;
#define S(x) m[#x] = static_cast<int64_t>(x);
  // Window styles.
  S(WS_VISIBLE) S(WS_DISABLED) S(WS_CLIPCHILDREN) S(WS_CLIPSIBLINGS) S(WS_PARENTCLIP) S(WS_SAVEBITS)
  S(WS_SYNCPAINT) S(WS_MINIMIZED) S(WS_MAXIMIZED) S(WS_ANIMATE) S(WS_GROUP) S(WS_TABSTOP) S(WS_MULTISELECT)
  // Frames.
  S(FS_ICON) S(FS_ACCELTABLE) S(FS_SHELLPOSITION) S(FS_TASKLIST) S(FS_NOBYTEALIGN) S(FS_NOMOVEWITHOWNER)
  S(FS_SYSMODAL) S(FS_DLGBORDER) S(FS_BORDER) S(FS_SCREENALIGN) S(FS_MOUSEALIGN) S(FS_SIZEBORDER) S(FS_AUTOICON)
  S(FS_STANDARD)
  S(FCF_TITLEBAR) S(FCF_SYSMENU) S(FCF_MENU) S(FCF_SIZEBORDER) S(FCF_MINBUTTON) S(FCF_MAXBUTTON) S(FCF_MINMAX)
  S(FCF_VERTSCROLL) S(FCF_HORZSCROLL) S(FCF_DLGBORDER) S(FCF_BORDER) S(FCF_SHELLPOSITION) S(FCF_TASKLIST)
  S(FCF_NOBYTEALIGN) S(FCF_NOMOVEWITHOWNER) S(FCF_ICON) S(FCF_ACCELTABLE) S(FCF_SYSMODAL) S(FCF_AUTOICON)
  S(FCF_STANDARD)
  S(FID_SYSMENU) S(FID_TITLEBAR) S(FID_MINMAX) S(FID_MENU) S(FID_VERTSCROLL) S(FID_HORZSCROLL) S(FID_CLIENT)
  // Menus.
  S(MIS_TEXT) S(MIS_BITMAP) S(MIS_SEPARATOR) S(MIS_OWNERDRAW) S(MIS_SUBMENU) S(MIS_MULTMENU) S(MIS_SYSCOMMAND)
  S(MIS_HELP) S(MIS_STATIC) S(MIS_BUTTONSEPARATOR) S(MIS_BREAK) S(MIS_BREAKSEPARATOR)
  S(MIA_NODISMISS) S(MIA_FRAMED) S(MIA_CHECKED) S(MIA_DISABLED) S(MIA_HILITED)
  S(SC_SIZE) S(SC_MOVE) S(SC_MINIMIZE) S(SC_MAXIMIZE) S(SC_CLOSE) S(SC_NEXT) S(SC_APPMENU) S(SC_SYSMENU)
  S(SC_RESTORE) S(SC_TASKMANAGER)
  // Accelerators.
  S(AF_CHAR) S(AF_VIRTUALKEY) S(AF_SCANCODE) S(AF_SHIFT) S(AF_CONTROL) S(AF_ALT) S(AF_LONEKEY) S(AF_SYSCOMMAND)
  S(AF_HELP)
  // Dialogs and controls.
  S(DID_OK) S(DID_CANCEL) S(DID_ERROR)
  S(SS_TEXT) S(SS_GROUPBOX) S(SS_ICON) S(SS_BITMAP) S(SS_FGNDRECT) S(SS_HALFTONERECT) S(SS_BKGNDRECT)
  S(SS_FGNDFRAME) S(SS_HALFTONEFRAME) S(SS_BKGNDFRAME) S(SS_SYSICON) S(SS_AUTOSIZE)
  S(DT_LEFT) S(DT_CENTER) S(DT_RIGHT) S(DT_TOP) S(DT_VCENTER) S(DT_BOTTOM) S(DT_MNEMONIC) S(DT_WORDBREAK)
  S(BS_PUSHBUTTON) S(BS_CHECKBOX) S(BS_AUTOCHECKBOX) S(BS_RADIOBUTTON) S(BS_AUTORADIOBUTTON) S(BS_3STATE)
  S(BS_AUTO3STATE) S(BS_USERBUTTON) S(BS_HELP) S(BS_SYSCOMMAND) S(BS_DEFAULT) S(BS_NOPOINTERFOCUS) S(BS_NOBORDER)
  S(BS_AUTOSIZE)
  S(ES_LEFT) S(ES_AUTOSCROLL) S(ES_MARGIN) S(ES_CENTER) S(ES_RIGHT) S(ES_READONLY) S(ES_UNREADABLE) S(ES_AUTOTAB)
  S(ES_COMMAND)
  S(LS_MULTIPLESEL) S(LS_OWNERDRAW) S(LS_NOADJUSTPOS) S(LS_HORZSCROLL) S(LS_EXTENDEDSEL)
  S(CBS_SIMPLE) S(CBS_DROPDOWN) S(CBS_DROPDOWNLIST)
  S(SPBS_ALLCHARACTERS) S(SPBS_NUMERICONLY) S(SPBS_READONLY) S(SPBS_JUSTLEFT) S(SPBS_JUSTRIGHT)
  S(SPBS_JUSTCENTER) S(SPBS_MASTER) S(SPBS_SERVANT) S(SPBS_NOBORDER) S(SPBS_PADWITHZEROS) S(SPBS_FASTSPIN)
  S(SBS_HORZ) S(SBS_VERT) S(SBS_THUMBSIZE) S(SBS_AUTOTRACK)
  S(MS_ACTIONBAR) S(MS_TITLEBUTTON) S(MS_VERTICALFLIP)
  // Keys.
  S(VK_BUTTON1) S(VK_BUTTON2) S(VK_BUTTON3) S(VK_BREAK) S(VK_BACKSPACE) S(VK_TAB) S(VK_BACKTAB) S(VK_NEWLINE)
  S(VK_SHIFT) S(VK_CTRL) S(VK_ALT) S(VK_ALTGRAF) S(VK_PAUSE) S(VK_CAPSLOCK) S(VK_ESC) S(VK_SPACE) S(VK_PAGEUP)
  S(VK_PAGEDOWN) S(VK_END) S(VK_HOME) S(VK_LEFT) S(VK_UP) S(VK_RIGHT) S(VK_DOWN) S(VK_PRINTSCRN) S(VK_INSERT)
  S(VK_DELETE) S(VK_SCRLLOCK) S(VK_NUMLOCK) S(VK_ENTER) S(VK_SYSRQ) S(VK_F1) S(VK_F2) S(VK_F3) S(VK_F4) S(VK_F5)
  S(VK_F6) S(VK_F7) S(VK_F8) S(VK_F9) S(VK_F10) S(VK_F11) S(VK_F12) S(VK_MENU)
  // Resource types.
  S(RT_POINTER) S(RT_BITMAP) S(RT_MENU) S(RT_DIALOG) S(RT_STRING) S(RT_ACCELTABLE) S(RT_HELPTABLE)
  S(RT_HELPSUBTABLE) S(RT_RCDATA)
#undef S
  return m;
}

// ---- Text: UTF-8 to code page 850 ----

using tvx::kCp850High;

bool toCp850(uint32_t cp, uint8_t &out) {
  if (cp < 0x80) {
    out = static_cast<uint8_t>(cp);
    return true;
  }
  for (int i = 0; i < 128; ++i)
    if (kCp850High[i] == cp) {
      out = static_cast<uint8_t>(0x80 + i);
      return true;
    }
  return false;
}

// ---- Tokens ----

enum class Tok { End, Ident, Number, String, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;   // identifier, punctuation, or string bytes (code page 850)
  int64_t number = 0;
  int line = 0;
};

class Lexer {
 public:
  Lexer(std::string src, std::string file) : s_(std::move(src)), file_(std::move(file)) {}

  [[noreturn]] void fail(const std::string &msg, int line) const {
    throw Error(file_ + ":" + std::to_string(line) + ": " + msg);
  }

  std::vector<Token> all(std::vector<std::pair<int, std::string>> &directives) {
    std::vector<Token> out;
    for (;;) {
      skipSpace(directives);
      if (i_ >= s_.size()) break;
      out.push_back(next());
    }
    Token end;
    end.line = line_;
    out.push_back(end);
    return out;
  }

 private:
  void skipSpace(std::vector<std::pair<int, std::string>> &directives) {
    for (;;) {
      while (i_ < s_.size() && (std::isspace(static_cast<unsigned char>(s_[i_])) || s_[i_] == ',')) {
        if (s_[i_] == '\n') {
          ++line_;
          atLineStart_ = true;
        }
        ++i_;
      }
      if (i_ >= s_.size()) return;
      if (s_[i_] == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
        continue;
      }
      if (s_[i_] == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        size_t e = s_.find("*/", i_ + 2);
        if (e == std::string::npos) fail("unterminated comment", line_);
        for (size_t k = i_; k < e; ++k)
          if (s_[k] == '\n') ++line_;
        i_ = e + 2;
        continue;
      }
      if (s_[i_] == '#') {
        size_t e = s_.find('\n', i_);
        if (e == std::string::npos) e = s_.size();
        std::string d = s_.substr(i_, e - i_);
        if (d.rfind("#define", 0) == 0 || d.rfind("#include", 0) == 0) directives.emplace_back(line_, d);
        // Any other '#' line is a comment.
        i_ = e;
        continue;
      }
      return;
    }
  }

  Token next() {
    Token t;
    t.line = line_;
    char c = s_[i_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t b = i_;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
      t.kind = Tok::Ident;
      t.text = s_.substr(b, i_ - b);
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t b = i_;
      while (i_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[i_]))) ++i_;
      std::string n = s_.substr(b, i_ - b);
      char *end = nullptr;
      t.number = static_cast<int64_t>(std::strtoll(n.c_str(), &end, 0));
      if (!end || *end) fail("bad number '" + n + "'", line_);
      t.kind = Tok::Number;
      return t;
    }
    if (c == '\'') {
      if (i_ + 2 >= s_.size() || s_[i_ + 2] != '\'') fail("bad character constant", line_);
      t.kind = Tok::Number;
      t.number = static_cast<unsigned char>(s_[i_ + 1]);
      i_ += 3;
      return t;
    }
    if (c == '"') {
      ++i_;
      t.kind = Tok::String;
      while (i_ < s_.size() && s_[i_] != '"') {
        unsigned char ch = static_cast<unsigned char>(s_[i_]);
        if (ch == '\n') fail("line end inside a string", line_);
        if (ch == '\\') {
          if (++i_ >= s_.size()) break;
          char e = s_[i_++];
          switch (e) {
            case 'n': t.text += '\n'; break;
            case 't': t.text += '\t'; break;
            case 'r': t.text += '\r'; break;
            case 'a': t.text += '\a'; break;
            case '\\': t.text += '\\'; break;
            case '"': t.text += '"'; break;
            case '\'': t.text += '\''; break;
            case 'x': {
              int v = 0, k = 0;
              while (k < 2 && i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
                v = v * 16 + (std::isdigit(static_cast<unsigned char>(s_[i_])) ? s_[i_] - '0' : (std::tolower(s_[i_]) - 'a' + 10));
                ++i_;
                ++k;
              }
              if (k == 0) fail("bad \\x escape", line_);
              t.text += static_cast<char>(v);
              break;
            }
            default:
              if (e >= '0' && e <= '7') {
                int v = e - '0', k = 1;
                while (k < 3 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7') {
                  v = v * 8 + (s_[i_++] - '0');
                  ++k;
                }
                if (v > 255) fail("octal escape above 255", line_);
                t.text += static_cast<char>(v);
              } else {
                fail(std::string("unknown escape \\") + e, line_);
              }
          }
          continue;
        }
        if (ch < 0x80) {
          t.text += static_cast<char>(ch);
          ++i_;
          continue;
        }
        // UTF-8 sequence.
        uint32_t cp = 0;
        int more = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : ch >= 0xC0 ? 1 : -1;
        if (more < 0 || i_ + static_cast<size_t>(more) >= s_.size()) fail("bad UTF-8 in a string", line_);
        cp = ch & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
          unsigned char cc = static_cast<unsigned char>(s_[i_ + static_cast<size_t>(k)]);
          if ((cc & 0xC0) != 0x80) fail("bad UTF-8 in a string", line_);
          cp = cp << 6 | (cc & 0x3F);
        }
        i_ += static_cast<size_t>(more) + 1;
        uint8_t b;
        if (!toCp850(cp, b)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "U+%04X", cp);
          fail(std::string("character ") + buf + " has no place in code page 850", line_);
        }
        t.text += static_cast<char>(b);
      }
      if (i_ >= s_.size()) fail("unterminated string", t.line);
      ++i_;
      return t;
    }
    t.kind = Tok::Punct;
    t.text = std::string(1, c);
    ++i_;
    return t;
  }

  std::string s_;
  std::string file_;
  size_t i_ = 0;
  int line_ = 1;
  bool atLineStart_ = true;
};

// ---- Binary helpers ----

void put16(Bytes &b, int64_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(Bytes &b, int64_t v) {
  put16(b, v & 0xFFFF);
  put16(b, (v >> 16) & 0xFFFF);
}
void set16(Bytes &b, size_t at, int64_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void putText(Bytes &b, const std::string &s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// Bitmap file to pels (0x00RRGGBB, bottom row first), by the layer's reader.
bool decodeBmp(const Bytes &f, int &cx, int &cy, std::vector<uint32_t> &pels) {
  int32_t w = 0, h = 0;
  if (!tvx::decodeBitmapFile(f.data(), f.size(), w, h, pels)) return false;
  cx = w;
  cy = h;
  return true;
}

// A 24-bit bitmap file of the pels.
Bytes encodeBmp(int cx, int cy, const std::vector<uint32_t> &pels) {
  size_t row = ((static_cast<size_t>(cx) * 24 + 31) / 32) * 4;
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  put32(b, static_cast<int64_t>(14 + 40 + row * static_cast<size_t>(cy)));
  put16(b, 0);
  put16(b, 0);
  put32(b, 14 + 40);
  put32(b, 40);
  put32(b, cx);
  put32(b, cy);
  put16(b, 1);
  put16(b, 24);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  for (int y = 0; y < cy; ++y) {
    size_t start = b.size();
    for (int x = 0; x < cx; ++x) {
      uint32_t c = pels[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)];
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c >> 16));
    }
    while (b.size() - start < row) b.push_back(0);
  }
  return b;
}

// ---- The compiler ----

struct Resource {
  int type = 0;
  int id = 0;
  Bytes data;
  int line = 0;
};

struct DlgItem {
  int classNumber = 0;      // 0: named
  std::string className;
  std::string text;
  bool hasText = false;
  int64_t style = 0;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  int64_t id = 0;
  Bytes ctlData;
};

struct MenuItemDef {
  int64_t style = MIS_TEXT, attr = 0, id = 0;
  std::string text;
  std::vector<MenuItemDef> sub;
};

class Compiler {
 public:
  Compiler(std::vector<std::string> includeDirs) : includes_(std::move(includeDirs)), sym_(builtinSymbols()) {}

  void compileFile(const std::string &path) {
    std::string src = readText(path);
    deps_.insert(path);
    baseDir_ = dirOf(path);
    Lexer lx(src, path);
    std::vector<std::pair<int, std::string>> directives;
    toks_ = lx.all(directives);
    file_ = path;
    // Directives apply in order before the statements that follow them; ids used by
    // statements are simple to resolve when every #define is known first.
    for (auto &[line, d] : directives) directive(line, d);
    pos_ = 0;
    while (peek().kind != Tok::End) statement();
  }

  const std::vector<Resource> &resources() const { return res_; }
  const std::set<std::string> &deps() const { return deps_; }

 private:
  // ---- Files ----
  static std::string dirOf(const std::string &p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? "." : p.substr(0, s);
  }
  static bool readable(const std::string &p) { return std::ifstream(p, std::ios::binary).good(); }
  std::string findFile(const std::string &name, int line) {
    if (!name.empty() && name[0] == '/') {
      if (readable(name)) return name;
    } else {
      if (readable(baseDir_ + "/" + name)) return baseDir_ + "/" + name;
      for (const auto &d : includes_)
        if (readable(d + "/" + name)) return d + "/" + name;
    }
    fail("cannot find '" + name + "'", line);
  }
  static std::string readText(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw Error("cannot read " + p);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  [[noreturn]] void fail(const std::string &msg, int line) const {
    throw Error(file_ + ":" + std::to_string(line) + ": " + msg);
  }

  // ---- Directives ----
  void directive(int line, const std::string &d) {
    std::istringstream in(d);
    std::string word;
    in >> word;
    if (word == "#define") {
      std::string name, rest;
      in >> name;
      std::getline(in, rest);
      if (name.empty() || name.find('(') != std::string::npos) return;  // function-like macros are not ours
      int64_t v = 0;
      if (evalText(rest, v)) sym_[name] = v;
      else fail("cannot use the value of " + name, line);
      return;
    }
    if (word == "#include") {
      std::string rest;
      std::getline(in, rest);
      size_t a = rest.find_first_of("\"<"), b = rest.find_last_of("\">");
      if (a == std::string::npos || b == std::string::npos || b <= a) fail("bad #include", line);
      std::string path = findFile(rest.substr(a + 1, b - a - 1), line);
      deps_.insert(path);
      // Only the header's #define lines with values we can compute count.
      std::istringstream h(readText(path));
      std::string l;
      while (std::getline(h, l)) {
        size_t s = l.find_first_not_of(" \t");
        if (s == std::string::npos || l.compare(s, 7, "#define") != 0) continue;
        std::istringstream dl(l.substr(s + 7));
        std::string name, val;
        dl >> name;
        std::getline(dl, val);
        size_t cmt = val.find("//");
        if (cmt != std::string::npos) val.resize(cmt);
        cmt = val.find("/*");
        if (cmt != std::string::npos) val.resize(cmt);
        int64_t v = 0;
        if (!name.empty() && name.find('(') == std::string::npos && evalText(val, v)) sym_[name] = v;
      }
    }
  }

  // Evaluates a C-like constant expression of numbers, known names, | + - ( ) and casts.
  bool evalText(const std::string &text, int64_t &out) {
    std::string t;
    for (char c : text)
      if (!std::isspace(static_cast<unsigned char>(c))) t += c;
    // Strip integer suffixes and simple casts like (LONG) or (USHORT).
    size_t i = 0;
    std::function<bool(int64_t &)> expr, term;
    term = [&](int64_t &v) -> bool {
      if (i >= t.size()) return false;
      if (t[i] == '(') {
        size_t close = t.find(')', i);
        std::string inner = close == std::string::npos ? "" : t.substr(i + 1, close - i - 1);
        bool isCast = !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        }) && !std::isdigit(static_cast<unsigned char>(inner[0])) && !sym_.count(inner);
        if (isCast) {
          i = close + 1;
          return term(v);
        }
        ++i;
        if (!expr(v) || i >= t.size() || t[i] != ')') return false;
        ++i;
        return true;
      }
      if (t[i] == '-') {
        ++i;
        if (!term(v)) return false;
        v = -v;
        return true;
      }
      if (t[i] == '~') {
        ++i;
        if (!term(v)) return false;
        v = ~v;
        return true;
      }
      if (std::isdigit(static_cast<unsigned char>(t[i]))) {
        size_t b = i;
        while (i < t.size() && std::isalnum(static_cast<unsigned char>(t[i]))) ++i;
        std::string n = t.substr(b, i - b);
        while (!n.empty() && std::strchr("uUlL", n.back())) n.pop_back();
        char *end = nullptr;
        v = static_cast<int64_t>(std::strtoull(n.c_str(), &end, 0));
        return end && !*end;
      }
      if (std::isalpha(static_cast<unsigned char>(t[i])) || t[i] == '_') {
        size_t b = i;
        while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_')) ++i;
        auto it = sym_.find(t.substr(b, i - b));
        if (it == sym_.end()) return false;
        v = it->second;
        return true;
      }
      return false;
    };
    expr = [&](int64_t &v) -> bool {
      if (!term(v)) return false;
      while (i < t.size() && (t[i] == '|' || t[i] == '+' || t[i] == '-' || t[i] == '&')) {
        char op = t[i++];
        int64_t r = 0;
        if (!term(r)) return false;
        v = op == '|' ? (v | r) : op == '+' ? v + r : op == '-' ? v - r : (v & r);
      }
      return true;
    };
    if (t.empty() || !expr(out)) return false;
    return i == t.size();
  }

  // ---- Token access ----
  const Token &peek(size_t k = 0) const { return toks_[std::min(pos_ + k, toks_.size() - 1)]; }
  Token take() {
    Token t = peek();
    if (pos_ < toks_.size() - 1) ++pos_;
    return t;
  }
  bool isWord(const char *w, size_t k = 0) const { return peek(k).kind == Tok::Ident && peek(k).text == w; }
  bool acceptWord(const char *w) {
    if (!isWord(w)) return false;
    take();
    return true;
  }
  void expectPunct(const char *p) {
    Token t = take();
    if (t.kind != Tok::Punct || t.text != p) fail(std::string("expected '") + p + "'", t.line);
  }
  bool acceptPunct(const char *p) {
    if (peek().kind == Tok::Punct && peek().text == p) {
      take();
      return true;
    }
    return false;
  }
  std::string string() {
    Token t = take();
    if (t.kind != Tok::String) fail("expected a string", t.line);
    return t.text;
  }

  // value := term (('|' | '+') term)*;  term := number | name | '-' term | '(' value ')'.
  // (No binary minus: "10 -5" are two values.)
  int64_t value() {
    int64_t v = term();
    for (;;) {
      if (acceptPunct("|")) v |= term();
      else if (acceptPunct("+")) v += term();
      else break;
    }
    return v;
  }
  int64_t term() {
    Token t = take();
    if (t.kind == Tok::Number) return t.number;
    if (t.kind == Tok::Punct && t.text == "-") return -term();
    if (t.kind == Tok::Punct && t.text == "(") {
      int64_t v = value();
      expectPunct(")");
      return v;
    }
    if (t.kind == Tok::Ident) {
      auto it = sym_.find(t.text);
      if (it == sym_.end()) fail("unknown name '" + t.text + "'", t.line);
      return it->second;
    }
    fail("expected a number or a name", t.line);
  }
  // A style: value with NOT terms removing bits from the defaults.
  int64_t styleExpr(int64_t defaults) {
    int64_t add = 0, remove = 0;
    bool first = true;
    for (;;) {
      if (!first && !acceptPunct("|")) break;
      first = false;
      if (acceptWord("NOT")) remove |= term();
      else add |= term();
    }
    return (defaults | add) & ~remove;
  }
  int64_t checkedId(int64_t v, int line) {
    if (v < 0 || v > 0xFFFF) fail("id out of range: " + std::to_string(v), line);
    return v;
  }

  void add(int type, int64_t id, Bytes data, int line) {
    id = checkedId(id, line);
    for (const auto &r : res_)
      if (r.type == type && r.id == id) fail("resource " + std::to_string(type) + "/" + std::to_string(id) + " defined twice", line);
    if (data.size() > 0xFFFF && (type == RT_MENU || type == RT_DIALOG)) fail("template larger than 64 KiB", line);
    res_.push_back(Resource{type, static_cast<int>(id), std::move(data), line});
  }

  // ---- Statements ----
  void statement() {
    Token t = take();
    if (t.kind != Tok::Ident) fail("expected a resource statement", t.line);
    const std::string &w = t.text;
    if (w == "STRING") {
      int64_t id = value();
      Bytes b;
      putText(b, string());
      add(RT_STRING, id, b, t.line);
    } else if (w == "STRINGTABLE") {
      expectPunct("{");
      while (!acceptPunct("}")) {
        int line = peek().line;
        int64_t id = value();
        Bytes b;
        putText(b, string());
        add(RT_STRING, id, b, line);
      }
    } else if (w == "POINTER" || w == "ICON") {
      pointer(t.line, w == "POINTER");
    } else if (w == "BITMAP") {
      bitmap(t.line);
    } else if (w == "MENU") {
      int64_t id = value();
      auto items = menuItems();
      add(RT_MENU, id, menuTemplate(items), t.line);
    } else if (w == "ACCELTABLE") {
      accelTable(t.line);
    } else if (w == "DIALOG") {
      dialog(t.line);
    } else if (w == "HELPTABLE") {
      int64_t id = value();
      expectPunct("{");
      Bytes b;
      while (!acceptPunct("}")) {
        if (!acceptWord("HELPITEM")) fail("expected HELPITEM", peek().line);
        put16(b, value());
        put16(b, value());
        put16(b, value());
      }
      put16(b, 0);
      put16(b, 0);
      put16(b, 0);
      add(RT_HELPTABLE, id, b, t.line);
    } else if (w == "HELPSUBTABLE") {
      int64_t id = value();
      expectPunct("{");
      Bytes b;
      put16(b, 2);
      while (!acceptPunct("}")) {
        acceptWord("HELPSUBITEM");
        int64_t ctl = value();
        if (ctl == 0) fail("a help subtable item cannot have id 0", peek().line);
        put16(b, ctl);
        put16(b, value());
      }
      put16(b, 0);
      add(RT_HELPSUBTABLE, id, b, t.line);
    } else if (w == "RCDATA") {
      int64_t id = value();
      expectPunct("{");
      Bytes b;
      while (!acceptPunct("}")) {
        if (peek().kind == Tok::String) putText(b, string());
        else put16(b, value());
      }
      add(RT_RCDATA, id, b, t.line);
    } else {
      fail("unknown statement '" + w + "'", t.line);
    }
  }

  // Pixel art: { COLORS { "c" 0xRRGGBB | TRANSPARENT ... } "row" ... }, top row first.
  void pixelArt(int line, int &cx, int &cy, std::vector<uint32_t> &pels, std::vector<uint8_t> &mask) {
    expectPunct("{");
    std::map<char, std::pair<uint32_t, bool>> colors;  // colour, opaque
    std::vector<std::string> rows;
    while (!acceptPunct("}")) {
      if (acceptWord("COLORS")) {
        expectPunct("{");
        while (!acceptPunct("}")) {
          std::string k = string();
          if (k.size() != 1) fail("a colour key is one character", peek().line);
          if (acceptWord("TRANSPARENT")) colors[k[0]] = {0, false};
          else colors[k[0]] = {static_cast<uint32_t>(value()) & 0xFFFFFF, true};
        }
        continue;
      }
      rows.push_back(string());
    }
    if (rows.empty()) fail("no rows", line);
    cx = static_cast<int>(rows[0].size());
    cy = static_cast<int>(rows.size());
    if (cx == 0 || cx > 1024 || cy > 1024) fail("bad picture size", line);
    pels.assign(static_cast<size_t>(cx * cy), 0);
    mask.assign(static_cast<size_t>(cx * cy), 0);
    for (int r = 0; r < cy; ++r) {
      if (static_cast<int>(rows[static_cast<size_t>(r)].size()) != cx) fail("rows of different lengths", line);
      int y = cy - 1 - r;
      for (int x = 0; x < cx; ++x) {
        char k = rows[static_cast<size_t>(r)][static_cast<size_t>(x)];
        auto it = colors.find(k);
        if (it == colors.end()) fail(std::string("no colour for '") + k + "'", line);
        pels[static_cast<size_t>(y * cx + x)] = it->second.first;
        mask[static_cast<size_t>(y * cx + x)] = it->second.second ? 1 : 0;
      }
    }
  }

  void pointer(int line, bool isPointer) {
    int64_t id = value();
    int64_t hx = 0, hy = 0;
    if (acceptWord("HOTSPOT")) {
      hx = value();
      hy = value();
    }
    int cx = 0, cy = 0;
    std::vector<uint32_t> pels;
    std::vector<uint8_t> mask;
    if (peek().kind == Tok::String) {
      std::string path = findFile(string(), line);
      deps_.insert(path);
      std::string raw = readText(path);
      Bytes f(raw.begin(), raw.end());
      if (!decodeBmp(f, cx, cy, pels)) fail("'" + path + "' is not a bitmap file this tool reads", line);
      mask.assign(pels.size(), 1);
      if (acceptWord("TRANSPARENT")) {
        uint32_t t = static_cast<uint32_t>(value()) & 0xFFFFFF;
        for (size_t i = 0; i < pels.size(); ++i)
          if (pels[i] == t) mask[i] = 0;
      }
    } else {
      pixelArt(line, cx, cy, pels, mask);
    }
    Bytes b;
    put16(b, cx);
    put16(b, cy);
    put16(b, hx);
    put16(b, hy);
    put16(b, isPointer ? 1 : 0);
    put16(b, 0);
    for (uint32_t p : pels) put32(b, p);
    b.insert(b.end(), mask.begin(), mask.end());
    add(RT_POINTER, id, b, line);
  }

  void bitmap(int line) {
    int64_t id = value();
    if (peek().kind == Tok::String) {
      std::string path = findFile(string(), line);
      deps_.insert(path);
      std::string raw = readText(path);
      Bytes f(raw.begin(), raw.end());
      int cx, cy;
      std::vector<uint32_t> pels;
      if (!decodeBmp(f, cx, cy, pels)) fail("'" + path + "' is not a bitmap file this tool reads", line);
      add(RT_BITMAP, id, f, line);
      return;
    }
    int cx = 0, cy = 0;
    std::vector<uint32_t> pels;
    std::vector<uint8_t> mask;
    pixelArt(line, cx, cy, pels, mask);
    add(RT_BITMAP, id, encodeBmp(cx, cy, pels), line);
  }

  std::vector<MenuItemDef> menuItems() {
    expectPunct("{");
    std::vector<MenuItemDef> items;
    while (!acceptPunct("}")) {
      Token t = take();
      MenuItemDef it;
      if (t.kind == Tok::Ident && t.text == "SEPARATOR") {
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
      }
      if (sub) {
        it.style |= MIS_SUBMENU;
        it.sub = menuItems();
      }
      items.push_back(std::move(it));
    }
    return items;
  }

  Bytes menuTemplate(const std::vector<MenuItemDef> &items) {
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
        Bytes s = menuTemplate(it.sub);
        b.insert(b.end(), s.begin(), s.end());
      }
    }
    if (b.size() > 0xFFFF) fail("menu larger than 64 KiB", 0);
    set16(b, 0, static_cast<int64_t>(b.size()));
    return b;
  }

  void accelTable(int line) {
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
        key = value();
        fs |= AF_VIRTUALKEY;
      }
      int64_t cmd = value();
      for (;;) {
        if (acceptWord("CONTROL")) fs |= AF_CONTROL;
        else if (acceptWord("ALT")) fs |= AF_ALT;
        else if (acceptWord("SHIFT")) fs |= AF_SHIFT;
        else if (acceptWord("SYSCOMMAND")) fs |= AF_SYSCOMMAND;
        else if (acceptWord("HELP")) fs |= AF_HELP;
        else if (acceptWord("LONEKEY")) fs |= AF_LONEKEY;
        else if (acceptWord("CHAR")) fs = (fs & ~AF_VIRTUALKEY) | AF_CHAR;
        else if (acceptWord("VIRTUALKEY")) fs = (fs & ~AF_CHAR) | AF_VIRTUALKEY;
        else break;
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

  // ---- Dialogs ----
  void coords(DlgItem &it) {
    it.x = value();
    it.y = value();
    it.cx = value();
    it.cy = value();
    for (int64_t v : {it.x, it.y, it.cx, it.cy})
      if (v < -32768 || v > 32767) fail("coordinate out of range", peek().line);
  }

  void dialog(int line) {
    int64_t id = value();
    DlgItem frame;
    frame.classNumber = 1;
    frame.id = checkedId(id, line);
    frame.text = string();
    frame.hasText = true;
    coords(frame);
    frame.style = FS_DLGBORDER | WS_CLIPSIBLINGS | WS_SAVEBITS;
    int64_t fcf = frame.text.empty() ? 0 : (FCF_TITLEBAR | FCF_SYSMENU);
    int64_t focus = 0, resources = 0;
    bool haveRes = false;
    for (;;) {
      if (acceptWord("STYLE")) frame.style = styleExpr(frame.style);
      else if (acceptWord("FRAME")) fcf = styleExpr(0);
      else if (acceptWord("FOCUS")) focus = value();
      else if (acceptWord("RESOURCES")) {
        resources = value();
        haveRes = true;
      } else break;
    }
    if (fcf || haveRes) {
      put16(frame.ctlData, 12);
      put16(frame.ctlData, haveRes ? resources : id);
      put32(frame.ctlData, fcf);
      put32(frame.ctlData, 0);
    }
    std::vector<DlgItem> items;
    expectPunct("{");
    while (!acceptPunct("}")) items.push_back(control());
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
    b.resize(b.size() + 30 * all.size(), 0);
    for (size_t i = 0; i < all.size(); ++i) {
      DlgItem &it = *all[i];
      size_t at = itemsAt + 30 * i;
      Bytes item;
      put16(item, 0);
      put16(item, i == 0 ? static_cast<int64_t>(items.size()) : 0);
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
      std::copy(item.begin(), item.end(), b.begin() + static_cast<long>(at));
    }
    if (b.size() > 0xFFFF) fail("dialog larger than 64 KiB", line);
    set16(b, 0, static_cast<int64_t>(b.size()));
    add(RT_DIALOG, id, b, line);
  }

  DlgItem control() {
    Token t = take();
    if (t.kind != Tok::Ident) fail("expected a control statement", t.line);
    const std::string &w = t.text;
    DlgItem it;
    const int64_t vis = WS_VISIBLE;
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
                 (w == "CTEXT" ? DT_CENTER : w == "RTEXT" ? DT_RIGHT : DT_LEFT);
    } else if (w == "GROUPBOX") {
      it.classNumber = 5;
      textIdCoords(true);
      defaults = vis | SS_GROUPBOX;
    } else if (w == "BITMAP" || w == "ICON") {
      it.classNumber = 5;
      int64_t res = value();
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
        if (cls.size() > 1 && cls[0] == '#' && std::all_of(cls.begin() + 1, cls.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
          it.classNumber = std::atoi(cls.c_str() + 1);
        else
          it.className = cls;
      } else {
        Token c = take();
        static const std::map<std::string, int> wc = {{"WC_FRAME", 1}, {"WC_COMBOBOX", 2}, {"WC_BUTTON", 3}, {"WC_MENU", 4},
                                                      {"WC_STATIC", 5}, {"WC_ENTRYFIELD", 6}, {"WC_LISTBOX", 7},
                                                      {"WC_SCROLLBAR", 8}, {"WC_TITLEBAR", 9}, {"WC_SPINBUTTON", 32}};
        auto f = wc.find(c.text);
        if (c.kind != Tok::Ident || f == wc.end()) fail("unknown class", c.line);
        it.classNumber = f->second;
      }
      defaults = vis;
    } else {
      fail("unknown control statement '" + w + "'", t.line);
    }
    it.style = defaults;
    int64_t limit = -1, lo = 0, hi = 0, textLimit = 0, pos = 0;
    bool limits = false, range = false;
    for (;;) {
      if (acceptWord("STYLE")) it.style = styleExpr(it.style);
      else if (acceptWord("LIMIT")) limit = value();
      else if (acceptWord("LIMITS")) {
        lo = value();
        hi = value();
        limits = true;
      } else if (acceptWord("TEXTLIMIT")) textLimit = value();
      else if (acceptWord("RANGE")) {
        lo = value();
        hi = value();
        range = true;
      } else if (acceptWord("POS")) pos = value();
      else break;
    }
    if (limit >= 0) {
      if (it.classNumber != 6) fail("LIMIT is for entry fields", t.line);
      put16(it.ctlData, 8);
      put16(it.ctlData, limit);
      put16(it.ctlData, 0);
      put16(it.ctlData, 0);
    }
    if (limits || textLimit) {
      if (it.classNumber != 32) fail("LIMITS and TEXTLIMIT are for spin buttons", t.line);
      put32(it.ctlData, 20);
      put32(it.ctlData, textLimit);
      put32(it.ctlData, limits ? lo : 0);
      put32(it.ctlData, limits ? hi : 100);
      put32(it.ctlData, 0);
    }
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

  std::vector<std::string> includes_;
  std::map<std::string, int64_t> sym_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  std::string file_, baseDir_;
  std::vector<Resource> res_;
  std::set<std::string> deps_;
};

void writeFile(const std::string &path, const std::string &content) {
  // Unchanged output keeps its time stamp, so nothing rebuilds for nothing.
  std::ifstream old(path, std::ios::binary);
  if (old) {
    std::ostringstream ss;
    ss << old.rdbuf();
    if (ss.str() == content) return;
  }
  std::ofstream f(path, std::ios::binary);
  f << content;
  if (!f) throw Error("cannot write " + path);
}

std::string cppOutput(const std::vector<Resource> &res, const std::string &source) {
  std::ostringstream o;
  o << "// Resources compiled by tvxrc from " << source << "; regenerated on every build.\n";
  o << "#include \"tarvex/txres.h\"\n\nnamespace {\n\n";
  for (size_t i = 0; i < res.size(); ++i) {
    o << "alignas(4) const unsigned char r" << i << "[] = {";
    const Bytes &d = res[i].data;
    for (size_t k = 0; k < d.size(); ++k) {
      if (k % 16 == 0) o << "\n   ";
      o << ' ' << static_cast<unsigned>(d[k]) << ',';
    }
    if (d.empty()) o << "0";
    o << "\n};\n";
  }
  o << "\nconst TXRESENTRY entries[] = {\n";
  for (size_t i = 0; i < res.size(); ++i)
    o << "    {" << res[i].type << ", " << res[i].id << ", " << res[i].data.size() << ", r" << i << "},\n";
  if (res.empty()) o << "    {0, 0, 0, nullptr},\n";
  o << "};\n\n";
  o << "struct Registration {\n"
    << "  Registration() { TxRegisterResources(entries, " << res.size() << "); }\n"
    << "  ~Registration() { TxDeregisterResources(entries); }\n"
    << "} registration;\n\n}  // namespace\n";
  return o.str();
}

std::string resOutput(const std::vector<Resource> &res) {
  std::string o;
  auto p16 = [&](uint32_t v) {
    o += static_cast<char>(v & 0xFF);
    o += static_cast<char>((v >> 8) & 0xFF);
  };
  for (const auto &r : res) {
    o += static_cast<char>(0xFF);
    p16(static_cast<uint32_t>(r.type));
    o += static_cast<char>(0xFF);
    p16(static_cast<uint32_t>(r.id));
    p16(0);
    p16(static_cast<uint32_t>(r.data.size() & 0xFFFF));
    p16(static_cast<uint32_t>(r.data.size() >> 16));
    o.append(reinterpret_cast<const char *>(r.data.data()), r.data.size());
  }
  return o;
}

int usage() {
  std::cerr << "usage: tvxrc [-I dir]... [-o out.cpp] [-r out.res] [-d out.d] source.rc\n";
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> inc;
  std::string out, resFile, depFile, src;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto need = [&](std::string &v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    if (a == "-I") {
      std::string d;
      if (!need(d)) return usage();
      inc.push_back(d);
    } else if (a.rfind("-I", 0) == 0 && a.size() > 2) {
      inc.push_back(a.substr(2));
    } else if (a == "-o") {
      if (!need(out)) return usage();
    } else if (a == "-r") {
      if (!need(resFile)) return usage();
    } else if (a == "-d") {
      if (!need(depFile)) return usage();
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (src.empty()) {
      src = a;
    } else {
      return usage();
    }
  }
  if (src.empty() || (out.empty() && resFile.empty())) return usage();
  try {
    Compiler c(inc);
    c.compileFile(src);
    if (!out.empty()) writeFile(out, cppOutput(c.resources(), src));
    if (!resFile.empty()) writeFile(resFile, resOutput(c.resources()));
    if (!depFile.empty()) {
      std::string d = (out.empty() ? resFile : out) + ":";
      for (const auto &p : c.deps()) d += " " + p;
      writeFile(depFile, d + "\n");
    }
  } catch (const Error &e) {
    std::cerr << "tvxrc: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
