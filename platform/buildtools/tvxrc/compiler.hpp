// The resource compiler: statements to resources. Members are defined in compiler.cpp
// (files, directives, tokens, statements, strings, help tables and data), bitmaps.cpp
// (pointers, icons, bitmaps), menus.cpp (menus, accelerator tables) and dialogs.cpp.
#pragma once

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lexer.hpp"
#include "tvxrc.hpp"

namespace tvxrc {

class Compiler {
 public:
  Compiler(std::vector<std::string> includeDirs) : includes_(std::move(includeDirs)), sym_(builtinSymbols()) {}

  void compileFile(const std::string &path);
  const std::vector<Resource> &resources() const { return res_; }
  const std::set<std::string> &deps() const { return deps_; }

 private:
  // ---- Files ----
  static std::string dirOf(const std::string &p);
  static bool readable(const std::string &p) { return std::ifstream(p, std::ios::binary).good(); }
  std::string findFile(const std::string &name, int line);
  static std::string readText(const std::string &p);
  [[noreturn]] void fail(const std::string &msg, int line) const;

  // ---- Directives ----
  void directive(int line, const std::string &d);

  // Evaluates a C-like constant expression of numbers, known names, | + - ( ) and casts.
  bool evalText(const std::string &text, int64_t &out);

  // ---- Token access ----
  const Token &peek(size_t k = 0) const { return toks_[std::min(pos_ + k, toks_.size() - 1)]; }
  Token take();
  bool isWord(const char *w, size_t k = 0) const { return peek(k).kind == Tok::Ident && peek(k).text == w; }
  bool acceptWord(const char *w);
  void expectPunct(const char *p);
  bool acceptPunct(const char *p);
  std::string string();

  // value := term (('|' | '+') term)*;  term := number | name | '-' term | '(' value ')'.
  // (No binary minus: "10 -5" are two values.)
  int64_t value();
  int64_t term();
  // A style: value with NOT terms removing bits from the defaults.
  int64_t styleExpr(int64_t defaults);
  int64_t checkedId(int64_t v, int line);
  void add(int type, int64_t id, Bytes data, int line);

  // ---- Statements ----
  void statement();

  // Pixel art: { COLORS { "c" 0xRRGGBB | TRANSPARENT ... } "row" ... }, top row first.
  void pixelArt(int line, int &cx, int &cy, std::vector<uint32_t> &pels, std::vector<uint8_t> &mask);
  void pointer(int line, bool isPointer);
  void bitmap(int line);
  std::vector<MenuItemDef> menuItems();
  Bytes menuTemplate(const std::vector<MenuItemDef> &items);
  void accelTable(int line);

  // ---- Dialogs ----
  void coords(DlgItem &it);
  void dialog(int line);
  DlgItem control();

  std::vector<std::string> includes_;
  std::map<std::string, int64_t> sym_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  std::string file_, baseDir_;
  std::vector<Resource> res_;
  std::set<std::string> deps_;
};

}  // namespace tvxrc
