// Setup-string parsing and escaping (see tvxsetup.hpp), and the public escape helper.
#include <cstring>

#include "tarvex/vwobj.h"
#include "tvxsetup.hpp"

namespace tvx::setup {

namespace {
// Reads and writes setup strings, which are "KEY=value;" pairs where '^' makes a following ';' or
// '^' literal. parse splits a text and find searches its pairs; escape and join build text that
// parse can read back, and VwEscapeSetupValue offers escape to C callers. Keys are compared
// without regard to ASCII case.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool keyEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// " A = x^;y;B" gives one pair, key "A" and value " x;y": blanks are trimmed around keys but kept
// in values, and "B" is dropped for want of "=".
std::vector<Pair> parse(std::string_view text) {
  std::vector<Pair> out;
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && isSpace(text[i])) ++i;
    size_t keyStart = i;
    while (i < n && text[i] != '=' && text[i] != ';') ++i;
    if (i >= n || text[i] == ';') {  // no "=": not a pair
      if (i < n) ++i;
      continue;
    }
    std::string key(text.substr(keyStart, i - keyStart));
    while (!key.empty() && isSpace(key.back())) key.pop_back();
    ++i;  // '='
    std::string value;
    while (i < n && text[i] != ';') {
      // A '^' before any other character, or at the very end, is kept as it is.
      if (text[i] == '^' && i + 1 < n && (text[i + 1] == ';' || text[i + 1] == '^')) {
        value += text[i + 1];
        i += 2;
        continue;
      }
      value += text[i++];
    }
    if (i < n) ++i;  // ';'
    if (!key.empty()) out.push_back({std::move(key), std::move(value)});
  }
  return out;
}

// The last of several equal keys wins: "A=1;a=2" gives "2".
std::optional<std::string> find(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  for (auto &p : parse(text))
    if (keyEquals(p.key, key)) found = std::move(p.value);
  return found;
}

std::string escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == ';' || c == '^') out += '^';
    out += c;
  }
  return out;
}

std::string join(const std::vector<Pair> &pairs) {
  std::string out;
  for (const auto &p : pairs) out += p.key + "=" + escape(p.value) + ";";
  return out;
}

}  // namespace tvx::setup

extern "C" ULONG APIENTRY VwEscapeSetupValue(PCSZ pszValue, PSZ pszBuffer, ULONG cb) {
  std::string e = tvx::setup::escape(pszValue ? pszValue : "");
  // Counts the final NUL: "a;b" becomes "a^;b" and needs 5. A null or short buffer is left
  // untouched, so callers can ask for the size first.
  ULONG need = static_cast<ULONG>(e.size() + 1);
  if (pszBuffer && need <= cb) std::memcpy(pszBuffer, e.c_str(), need);
  return need;
}
