// The resource compiler's reader: tokens of the source language (directives apart).
#pragma once

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tvxrc.hpp"

namespace tvxrc {

// ---- Tokens ----

enum class Tok { End, Ident, Number, String, Punct };

// The kind says which value field counts: text for identifiers, punctuation and strings, number
// for numbers and character constants. The End token fills neither.
struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier, punctuation, or string bytes (code page 850)
  int64_t number = 0;
  int line = 0;
};

// Splits one source text into tokens in a single forward pass. skipSpace() moves i_ over whatever
// is not a token, next() then reads one, and all() alternates the two. i_ and line_ are not reset,
// so a second all() on the same object yields just the End token.
class Lexer {
 public:
  Lexer(std::string src, std::string file) : s_(std::move(src)), file_(std::move(file)) {}

  [[noreturn]] void fail(const std::string &msg, int line) const {
    throw Error(file_ + ":" + std::to_string(line) + ": " + msg);
  }

  // The list closes with an End token carrying the last line, so a parser can recognise the end by
  // its kind and report a premature end with a line number.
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
      // Commas count as white space, so "10, 20" and "10 20" give the same tokens. The cast
      // matters because isspace() is undefined for negative values, which bytes above 0x7F can be
      // as plain char.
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
        // The jump below bypasses the white space loop, so line ends inside the comment are
        // counted here.
        for (size_t k = i_; k < e; ++k)
          if (s_[k] == '\n') ++line_;
        i_ = e + 2;
        continue;
      }
      if (s_[i_] == '#') {
        size_t e = s_.find('\n', i_);
        if (e == std::string::npos) e = s_.size();
        std::string d = s_.substr(i_, e - i_);
        // Saved with its line number for the caller, from the '#' up to the line end, which the
        // white space loop counts on the next round.
        if (d.rfind("#define", 0) == 0 || d.rfind("#include", 0) == 0) directives.emplace_back(line_, d);
        // Any other '#' line is a comment.
        i_ = e;
        continue;
      }
      return;
    }
  }

  // Needs i_ on the first character of a token, where skipSpace() leaves it. Each branch consumes
  // at least one character or throws, so the loop in all() comes to an end.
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
      // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8, "10" is 10. Letters after the
      // digits were taken along, so "12ab" stops strtoll at the 'a' and is rejected. A minus sign
      // is a separate Punct token.
      t.number = static_cast<int64_t>(std::strtoll(n.c_str(), &end, 0));
      if (!end || *end) fail("bad number '" + n + "'", line_);
      t.kind = Tok::Number;
      return t;
    }
    if (c == '\'') {
      // Takes exactly one byte between the quotes: 'A' gives 65. A character that needs several
      // bytes in UTF-8 fails here.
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
          // A backslash as the very last byte leaves the loop, and the check after it reports the
          // unterminated string.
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
              // At most two digits are taken, so "\x41B" is the byte 0x41 followed by a plain B.
              // Escaped bytes go into the text directly, without the UTF-8 conversion below.
              while (k < 2 && i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
                v = v * 16 + (std::isdigit(static_cast<unsigned char>(s_[i_])) ? s_[i_] - '0'
                                                                               : (std::tolower(s_[i_]) - 'a' + 10));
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
                // Three octal digits can exceed a byte: \370 is 3 * 64 + 7 * 8 + 0 = 248 and fits,
                // \400 is 256 and does not.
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
        // Continuation bytes to expect after this lead byte; -1 for 0x80 to 0xBF, which cannot
        // start a character.
        int more = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : ch >= 0xC0 ? 1 : -1;
        if (more < 0 || i_ + static_cast<size_t>(more) >= s_.size()) fail("bad UTF-8 in a string", line_);
        // The mask strips the length bits of the lead byte. For the bytes C3 A9, more is 1, the
        // mask 0x1F leaves 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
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

}  // namespace tvxrc
