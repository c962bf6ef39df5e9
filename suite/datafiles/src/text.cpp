// Bounded texts, the bounded line reader and the text utilities of the readers and writers.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "datakit_impl.hpp"

namespace datakit {

std::string_view field(const CHAR *text, size_t width) {
  if (!text || width == 0) return {};
  return std::string_view(text, strnlen(text, width - 1));
}

void putField(CHAR *dest, size_t width, std::string_view text) {
  if (!dest || width == 0) return;
  size_t n = text.size() < width - 1 ? text.size() : width - 1;
  if (n) std::memmove(dest, text.data(), n);
  dest[n] = '\0';
}

CHAR *newText(size_t size) { return static_cast<CHAR *>(std::calloc(size ? size : 1, 1)); }

bool isBlank(char c) { return c == ' '; }

std::string_view stripView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

int compareUpper(std::string_view a, std::string_view b) {
  std::string x = upperAscii(stripView(a)), y = upperAscii(stripView(b));
  size_t n = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    int d = static_cast<unsigned char>(x[i]) - static_cast<unsigned char>(y[i]);
    if (d) return d;
  }
  // The shorter text ends with its NUL, which compares below any character.
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -static_cast<unsigned char>(y[n]) : static_cast<unsigned char>(x[n]);
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isBlank(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !isBlank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::string substitute(std::string text, std::string_view find, std::string_view replacement, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  if (find.empty()) return text;
  if (replacement.find(find) != std::string_view::npos) {
    // Searching again from the start would never end: one pass from left to right.
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(find, pos)) != std::string::npos; pos = hit + find.size()) {
      out.append(text, pos, hit - pos);
      out.append(replacement);
    }
    out.append(text, pos, std::string::npos);
    if (out.size() > limit) out.resize(limit);
    return out;
  }
  // Each replacement starts the search again from the start of the text. Nothing before
  // the replaced place has changed, so a new occurrence can only begin within find's
  // length before it: searching from there finds the same one. A cut text can in
  // principle bring back an earlier state, so the number of rounds is bounded too.
  size_t rounds = 0, maxRounds = 64 * (limit + 1), from = 0;
  for (size_t hit; (hit = text.find(find, from)) != std::string::npos && rounds < maxRounds; ++rounds) {
    text.replace(hit, find.size(), replacement);
    if (text.size() > limit) text.resize(limit);
    from = hit + 1 >= find.size() ? hit + 1 - find.size() : 0;
  }
  return text;
}

std::string expandPlaceholders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '*' && i + 1 < text.size()) {
      const char *with = nullptr;
      switch (text[i + 1]) {
        case 'k':
        case 'K': with = "[REMOTE]"; break;
        case 'u':
        case 'U': with = "[LOCAL]"; break;
        case 'd':
        case 'D': with = "[DATA]"; break;
        case 't':
        case 'T': with = "[TEMP]"; break;
        default: break;
      }
      if (with) {
        out += with;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t hit = s.find(sep, start);
    if (hit == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, hit - start));
    start = hit + 1;
  }
}

LONG toNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<long long>(INT32_MAX) + 1) v = static_cast<long long>(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<LONG>(v);
}

int readLine(FILE *f, std::string &line, size_t maxChars) {
  line.clear();
  if (!f) return -1;
  bool ended = false;  // a NUL byte has ended the line's text
  for (;;) {
    int c = std::fgetc(f);
    if (c == EOF) return -1;
    if (c == '\n') return '\n';
    if (c == '\0') ended = true;
    if (!ended && line.size() < maxChars) line += static_cast<char>(c);
  }
}

}  // namespace datakit
