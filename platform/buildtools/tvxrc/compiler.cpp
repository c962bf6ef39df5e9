// The resource compiler's statements: files, directives, token access, the statement
// dispatch, strings, help tables and data.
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

// Turns one source into resources: the lexer separates directives from tokens, the directives fill
// the symbol table, and then the statements run. baseDir_ and file_ must be set before the
// directives, since findFile and fail use them. Symbols, resources and dependencies stay from call
// to call, so a second file sees the names of the first and cannot repeat its resource ids.
void Compiler::compileFile(const std::string &path) {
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

// "a/b.rc" gives "a" and "b.rc" gives ".". A file in the root gives an empty string, which still
// works because findFile puts a slash after it.
std::string Compiler::dirOf(const std::string &p) {
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? "." : p.substr(0, s);
}

// An absolute name is tried only as it stands. Any other is looked for beside the source first and
// then in the include directories in their given order; the first readable file wins.
std::string Compiler::findFile(const std::string &name, int line) {
  if (!name.empty() && name[0] == '/') {
    if (readable(name)) return name;
  } else {
    if (readable(baseDir_ + "/" + name)) return baseDir_ + "/" + name;
    for (const auto &d : includes_)
      if (readable(d + "/" + name)) return d + "/" + name;
  }
  fail("cannot find '" + name + "'", line);
}

std::string Compiler::readText(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw Error("cannot read " + p);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void Compiler::fail(const std::string &msg, int line) const {
  throw Error(file_ + ":" + std::to_string(line) + ": " + msg);
}

void Compiler::directive(int line, const std::string &d) {
  std::istringstream in(d);
  std::string word;
  in >> word;
  if (word == "#define") {
    std::string name, rest;
    in >> name;
    std::getline(in, rest);
    if (name.empty() || name.find('(') != std::string::npos) return;  // function-like macros are not ours
    int64_t v = 0;
    // In the source itself a value that cannot be computed is an error, and so is a #define
    // without a value. Headers are treated more leniently below.
    if (evalText(rest, v))
      sym_[name] = v;
    else
      fail("cannot use the value of " + name, line);
    return;
  }
  if (word == "#include") {
    std::string rest;
    std::getline(in, rest);
    // A lone quote is found by both searches, so b equals a and the directive is refused.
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
      // Comments are cut off first, because evalText accepts a value only if it can use all of the
      // text.
      size_t cmt = val.find("//");
      if (cmt != std::string::npos) val.resize(cmt);
      cmt = val.find("/*");
      if (cmt != std::string::npos) val.resize(cmt);
      int64_t v = 0;
      // Header lines that are function-like or cannot be evaluated are passed over, so ordinary C
      // headers can be included. An #include inside a header is not followed.
      if (!name.empty() && name.find('(') == std::string::npos && evalText(val, v)) sym_[name] = v;
    }
  }
}

// Evaluates a C-like constant expression of numbers, known names, | + - ( ) and casts.
bool Compiler::evalText(const std::string &text, int64_t &out) {
  std::string t;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) t += c;
  // Strip integer suffixes and simple casts like (LONG) or (USHORT).
  size_t i = 0;
  // The two functions call each other and share the position i; on success each leaves it just
  // after what it has read.
  std::function<bool(int64_t &)> expr, term;
  term = [&](int64_t &v) -> bool {
    if (i >= t.size()) return false;
    if (t[i] == '(') {
      size_t close = t.find(')', i);
      std::string inner = close == std::string::npos ? "" : t.substr(i + 1, close - i - 1);
      // A name in parentheses is a cast only if it is not a known symbol: (LONG)5 skips the cast,
      // while (ID) with ID defined is an ordinary bracketed value. The cast does not narrow the
      // value, so (USHORT)-1 stays -1.
      bool isCast = !inner.empty() &&
                    std::all_of(inner.begin(), inner.end(),
                                [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }) &&
                    !std::isdigit(static_cast<unsigned char>(inner[0])) && !sym_.count(inner);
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
      // Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8. The check of end refuses text such
      // as 12ab.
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
    // The operators apply strictly from left to right: 10-4+1 gives 7.
    while (i < t.size() && (t[i] == '|' || t[i] == '+' || t[i] == '-' || t[i] == '&')) {
      char op = t[i++];
      int64_t r = 0;
      if (!term(r)) return false;
      v = op == '|' ? (v | r) : op == '+' ? v + r : op == '-' ? v - r : (v & r);
    }
    return true;
  };
  if (t.empty() || !expr(out)) return false;
  // Anything left over makes the whole text invalid, so "5)" fails although its start has a value.
  return i == t.size();
}

// Never moves past the last token, the End token on which compileFile stops, so reading on at the
// end of the source yields End again and the callers report an error instead of running off the
// list. The token is returned as a copy.
Token Compiler::take() {
  Token t = peek();
  if (pos_ < toks_.size() - 1) ++pos_;
  return t;
}

bool Compiler::acceptWord(const char *w) {
  if (!isWord(w)) return false;
  take();
  return true;
}

void Compiler::expectPunct(const char *p) {
  Token t = take();
  if (t.kind != Tok::Punct || t.text != p) fail(std::string("expected '") + p + "'", t.line);
}

// Consumes the token only if it matches, so callers can try one alternative after another.
bool Compiler::acceptPunct(const char *p) {
  if (peek().kind == Tok::Punct && peek().text == p) {
    take();
    return true;
  }
  return false;
}

std::string Compiler::string() {
  Token t = take();
  if (t.kind != Tok::String) fail("expected a string", t.line);
  return t.text;
}

// value := term (('|' | '+') term)*;  term := number | name | '-' term | '(' value ')'.
// (No binary minus: "10 -5" are two values.)
int64_t Compiler::value() {
  int64_t v = term();
  for (;;) {
    if (acceptPunct("|"))
      v |= term();
    else if (acceptPunct("+"))
      v += term();
    else
      break;
  }
  return v;
}

int64_t Compiler::term() {
  Token t = take();
  if (t.kind == Tok::Number) return t.number;
  // The minus applies to one term only: -2 + 5 is 3, not -7.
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
int64_t Compiler::styleExpr(int64_t defaults) {
  // Bits to set and bits to clear are gathered apart, and clearing comes last, so the order of the
  // terms does not matter. With defaults 5, "NOT 1 | 8" gives (5 | 8) without 1, which is 12. At
  // least one term is required.
  int64_t add = 0, remove = 0;
  bool first = true;
  for (;;) {
    if (!first && !acceptPunct("|")) break;
    first = false;
    if (acceptWord("NOT"))
      remove |= term();
    else
      add |= term();
  }
  return (defaults | add) & ~remove;
}

// Ids are written as 16-bit values, and put16 would silently cut a larger one.
int64_t Compiler::checkedId(int64_t v, int line) {
  if (v < 0 || v > 0xFFFF) fail("id out of range: " + std::to_string(v), line);
  return v;
}

// The one place where resources are stored. It keeps each pair of type and id unique; the same id
// may be used under different types. The line is that of the statement or table entry, for the
// error text.
void Compiler::add(int type, int64_t id, Bytes data, int line) {
  id = checkedId(id, line);
  for (const auto &r : res_)
    if (r.type == type && r.id == id)
      fail("resource " + std::to_string(type) + "/" + std::to_string(id) + " defined twice", line);
  if (data.size() > 0xFFFF && (type == RT_MENU || type == RT_DIALOG)) fail("template larger than 64 KiB", line);
  res_.push_back(Resource{type, static_cast<int>(id), std::move(data), line});
}

void Compiler::statement() {
  Token t = take();
  if (t.kind != Tok::Ident) fail("expected a resource statement", t.line);
  // Refers to the local copy of the token, so it stays valid while the branches take further
  // tokens.
  const std::string &w = t.text;
  if (w == "STRING") {
    int64_t id = value();
    Bytes b;
    putText(b, string());
    add(RT_STRING, id, b, t.line);
  } else if (w == "STRINGTABLE") {
    expectPunct("{");
    while (!acceptPunct("}")) {
      // Taken for each entry, so a duplicate is reported at its own line rather than at the start
      // of the table.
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
    // An entry of three zeros closes the table.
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
      // A zero id marks the end of the table, so an item with id 0 would cut off those after it.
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
      // Strings get a closing zero and numbers take 16 bits, with no padding between them: "AB" 1
      // becomes 41 42 00 01 00.
      if (peek().kind == Tok::String)
        putText(b, string());
      else
        put16(b, value());
    }
    add(RT_RCDATA, id, b, t.line);
  } else {
    fail("unknown statement '" + w + "'", t.line);
  }
}

}  // namespace tvxrc
