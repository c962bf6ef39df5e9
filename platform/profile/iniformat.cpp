// Profile text form: parser and writer (format described in iniformat.hpp).
#include "iniformat.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace tvx::profile {
namespace {

// serialize writes this as the first line, and parse demands it there, blanks around it aside.
// kEndMark closes the text, so a file cut off at some earlier line is refused instead of being
// read as a shorter profile.
const char kHeader[] = "; TVX profile";
const char kEndMark[] = "; end";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the same bytes, so it lives no longer than the text behind s. Text of
// blanks alone gives an empty view.
std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name may be written bare when reading it back gives the same bytes: printable ASCII,
// no characters that the line syntax uses, no blanks at either end.
bool bareName(const std::string &n) {
  if (n.empty() || isBlank(n.front()) || isBlank(n.back())) return false;
  // Only the first character matters here: parseName takes a leading quote for a quoted name, and
  // parse skips a line starting with a semicolon as a comment. Further in, both read back as plain
  // characters.
  if (n.front() == '"' || n.front() == ';') return false;
  for (unsigned char c : n) {
    if (c < 0x20 || c >= 0x7F) return false;
    // One rule serves both kinds of name: a bare key ends at the first '=', a bare application
    // name at the first ']'.
    if (c == '=' || c == '[' || c == ']') return false;
  }
  return true;
}

std::string nameText(const std::string &n) { return bareName(n) ? n : quote(n); }

// Reads a quoted string starting at s[pos] == '"'; pos ends behind the closing quote. The
// runs between escapes are copied whole.
bool unquote(std::string_view s, size_t &pos, std::string &out) {
  // On failure pos and out are left wherever reading stopped, so a caller must not use them.
  if (pos >= s.size() || s[pos] != '"') return false;
  out.clear();
  ++pos;
  for (;;) {
    size_t stop = pos;
    while (stop < s.size() && s[stop] != '"' && s[stop] != '\\') ++stop;
    if (stop == s.size()) return false;  // no closing quote
    out.append(s.data() + pos, stop - pos);
    pos = stop;
    if (s[pos] == '"') {
      ++pos;
      return true;
    }
    if (++pos >= s.size()) return false;
    switch (s[pos]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // pos stands on the 'x' and both digits must follow. For \x1F, hi is 1 and lo is 15,
        // giving byte 31; pos then moves to the last digit and the common step below passes it.
        if (pos + 2 >= s.size()) return false;
        int hi = hexDigit(s[pos + 1]), lo = hexDigit(s[pos + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        pos += 2;
        break;
      }
      default: return false;
    }
    ++pos;
  }
}

// Blanks may stand between pairs but not inside one: "41 42" gives the bytes AB, while "4 1"
// fails. Empty input succeeds with no bytes, which is how an empty value is read back.
bool parseHex(std::string_view s, std::string &out) {
  out.clear();
  out.reserve(s.size() / 2);
  size_t i = 0;
  while (i < s.size()) {
    if (isBlank(s[i])) {
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return false;
    int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// A name at the start of a section's inside or a key line: quoted, or bare up to `stop`.
bool parseName(std::string_view s, size_t &pos, char stop, std::string &out) {
  if (pos < s.size() && s[pos] == '"') {
    if (!unquote(s, pos, out)) return false;
  } else {
    size_t end = s.find(stop, pos);
    if (end == std::string_view::npos) return false;
    out.assign(trim(s.substr(pos, end - pos)));
    pos = end;
  }
  // parse refuses raw NUL bytes in the text, but a quoted name can still bring one in through the
  // escape \x00.
  if (out.empty() || out.find('\0') != std::string::npos) return false;
  while (pos < s.size() && isBlank(s[pos])) ++pos;
  // On success pos is left on the stop character itself; parse counts on this to find the value
  // behind '=' and to check that ']' ends the line.
  return pos < s.size() && s[pos] == stop;
}

}  // namespace

// Names match byte for byte, case included. The pointer leads into apps, so don't keep it across a
// change to that list.
App *Profile::findApp(const std::string &name) {
  for (auto &a : apps)
    if (a.name == name) return &a;
  return nullptr;
}

const App *Profile::findApp(const std::string &name) const {
  for (auto &a : apps)
    if (a.name == name) return &a;
  return nullptr;
}

const Entry *Profile::find(const std::string &app, const std::string &key) const {
  const App *a = findApp(app);
  if (!a) return nullptr;
  for (auto &e : a->keys)
    if (e.key == key) return &e;
  return nullptr;
}

// A new application or key goes to the end, and a changed value keeps its place, so the file's
// order survives an update. The value is stored as raw bytes: a string must include its closing
// NUL to be written as quoted text.
void Profile::set(const std::string &app, const std::string &key, const std::string &value) {
  App *a = findApp(app);
  if (!a) {
    apps.push_back(App{app, {}});
    a = &apps.back();
  }
  for (auto &e : a->keys) {
    if (e.key == key) {
      e.value = value;
      return;
    }
  }
  a->keys.push_back(Entry{key, value});
}

bool Profile::removeKey(const std::string &app, const std::string &key) {
  App *a = findApp(app);
  if (!a) return false;
  auto it = std::find_if(a->keys.begin(), a->keys.end(), [&](const Entry &e) { return e.key == key; });
  if (it == a->keys.end()) return false;
  a->keys.erase(it);
  // An application goes with its last key, as parse drops those without keys. The pointer a must
  // not be used after this.
  if (a->keys.empty()) removeApp(app);
  return true;
}

bool Profile::removeApp(const std::string &app) {
  auto it = std::find_if(apps.begin(), apps.end(), [&](const App &a) { return a.name == app; });
  if (it == apps.end()) return false;
  apps.erase(it);
  return true;
}

std::string quote(const std::string &bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  // The bytes are taken as unsigned because the high half indexes the digit table: 0xE4 gives 14
  // and 4, written \xE4, where a negative char would index before the table.
  for (unsigned char c : bytes) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string hexBytes(const std::string &bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// The first NUL must also be the last byte. "ab" with its NUL passes (position 2 of size 3); a
// value with another NUL inside fails and is written as hex. A lone NUL is the empty string.
bool isStringValue(const std::string &value) {
  return !value.empty() && value.back() == '\0' && value.find('\0') == value.size() - 1;
}

bool parse(const std::string &text, Profile &out, std::string *why) {
  out.apps.clear();
  auto fail = [&](size_t line, const char *reason) {
    if (why) *why = "line " + std::to_string(line) + ": " + reason;
    out.apps.clear();
    return false;
  };
  // Only a text of zero bytes passes as an empty profile without header and end mark; a single
  // newline already fails the header check.
  if (text.empty()) return true;
  if (text.size() > kMaxFileSize) return fail(0, "file too large");
  if (text.find('\0') != std::string::npos) return fail(0, "not a text file");

  // Lines are views of the text; only names and values are copied out.
  const std::string_view all(text);
  App *current = nullptr;
  bool ended = false;
  size_t lineNo = 0, pos = 0;
  std::string key, value;
  constexpr size_t kScanKeys = 32;
  std::unordered_set<std::string> seen;  // keys of the current application once it is large
  while (pos < all.size()) {
    size_t nl = all.find('\n', pos);
    std::string_view line = all.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? all.size() : nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = trim(line);
    if (lineNo == 1) {
      if (t != kHeader) return fail(lineNo, "not a profile (header missing)");
      continue;
    }
    if (t.empty()) continue;
    // Blank lines were skipped above, so they may follow the end mark; even a comment may not.
    if (ended) return fail(lineNo, "text after the end mark");
    if (t[0] == ';') {
      if (t == kEndMark) ended = true;
      continue;
    }
    if (t[0] == '[') {
      if (t.back() != ']') return fail(lineNo, "bad application line");
      std::string_view inner = t.substr(1);  // keeps the closing bracket as the stop
      size_t p = 0;
      std::string name;
      // The name's stop must be the last character. For [Foo], inner is "Foo]" and p ends at 3, so
      // p + 1 is its size 4; [a]b] stops at 1 and is refused.
      if (!parseName(inner, p, ']', name) || p + 1 != inner.size()) return fail(lineNo, "bad application name");
      if (out.findApp(name)) return fail(lineNo, "application appears twice");
      out.apps.push_back(App{std::move(name), {}});
      current = &out.apps.back();
      continue;
    }
    if (!current) return fail(lineNo, "key outside an application");
    size_t p = 0;
    if (!parseName(t, p, '=', key)) return fail(lineNo, "bad key line");
    std::string_view v = trim(t.substr(p + 1));
    if (!v.empty() && v[0] == '"') {
      size_t q = 0;
      if (!unquote(v, q, value) || q != v.size()) return fail(lineNo, "bad string value");
      // The quoted form leaves out the string's closing NUL, which serialize strips; it is put
      // back here.
      value += '\0';
    } else if (v.substr(0, 4) == "hex:") {
      if (!parseHex(v.substr(4), value)) return fail(lineNo, "bad hex value");
    } else {
      return fail(lineNo, "bad value");
    }
    // Duplicates: a scan while the application is small, then a set of its keys.
    if (current->keys.size() < kScanKeys) {
      for (auto &e : current->keys)
        if (e.key == key) return fail(lineNo, "key appears twice");
      // With 31 keys stored, the 32nd fills the set with all 32, and later keys are checked
      // against the set alone. Clearing it first removes the keys of an earlier large application.
      if (current->keys.size() + 1 == kScanKeys) {
        seen.clear();
        for (auto &e : current->keys) seen.insert(e.key);
        seen.insert(key);
      }
    } else if (!seen.insert(key).second) {
      return fail(lineNo, "key appears twice");
    }
    current->keys.push_back(Entry{key, value});
  }
  if (!ended) return fail(lineNo, "end mark missing (file cut short)");
  // Applications without keys do not exist as far as callers can tell.
  out.apps.erase(std::remove_if(out.apps.begin(), out.apps.end(), [](const App &a) { return a.keys.empty(); }),
                 out.apps.end());
  return true;
}

std::string serialize(const Profile &p) {
  std::string out(kHeader);
  out += '\n';
  for (auto &a : p.apps) {
    // Keeps a bare application line out of the file; parse would drop it anyway.
    if (a.keys.empty()) continue;
    out += '[';
    out += nameText(a.name);
    out += "]\n";
    for (auto &e : a.keys) {
      out += nameText(e.key);
      out += " = ";
      if (isStringValue(e.value)) {
        out += quote(e.value.substr(0, e.value.size() - 1));
      } else {
        // Also taken for an empty value, which becomes "hex:" with nothing behind it.
        out += "hex:";
        out += hexBytes(e.value);
      }
      out += '\n';
    }
  }
  out += kEndMark;
  out += '\n';
  return out;
}

}  // namespace tvx::profile
