// Argument conversion and result text of the REXX math functions.
#include "mathargs.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace numfuncs {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// White space that the C library's conversion skips in the C locale.
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// True when the whole text is one decimal number: [space][sign](digits[.digits]|.digits)
// [(e|E)[sign]digits]. This is exactly what the C conversion consumes for decimal input,
// so a text that passes is converted without leftovers; it refuses the hexadecimal,
// infinity and not-a-number forms that the C conversion would also accept.
bool isDecimalNumber(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n && isCSpace(s[i])) ++i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && isDigit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < n && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == n;
}

// The C locale, for conversions that must not follow the locale the interpreter set.
locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<double> toNumber(const RXSTRING &arg) {
  if (arg.strptr == nullptr || arg.strlength == 0) return std::nullopt;
  std::size_t len = arg.strlength;
  if (const void *nul = std::memchr(arg.strptr, '\0', len)) len = static_cast<const char *>(nul) - arg.strptr;
  std::string_view text(arg.strptr, len);
  if (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!isDecimalNumber(text)) return std::nullopt;

  // The argument need not end in a NUL at strlength; convert a terminated copy.
  const std::string copy(text);
  locale_t loc = cLocale();
  if (loc == static_cast<locale_t>(0)) return std::nullopt;
  char *end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, loc);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

std::size_t formatNumber(double value, char *out) {
  const char *special = nullptr;
  if (std::isnan(value))
    special = "nan";
  else if (std::isinf(value))
    special = value < 0 ? "-inf" : "inf";
  if (special) {
    const std::size_t n = std::strlen(special);
    std::memcpy(out, special, n);
    return n;
  }
  // General format with 16 significant digits is "%.16g" in the C locale.
  const auto r = std::to_chars(out, out + kNumberTextMax, value, std::chars_format::general, 16);
  return static_cast<std::size_t>(r.ptr - out);
}

bool setResult(RXSTRING &result, std::string_view text) {
  if (result.strptr == nullptr || result.strlength < text.size()) {
    auto *block = static_cast<char *>(RexxAllocateMemory(static_cast<ULONG>(text.size() + 1)));
    if (block == nullptr) return false;
    result.strptr = block;
    result.strlength = text.size() + 1;
  }
  std::memcpy(result.strptr, text.data(), text.size());
  if (text.size() < result.strlength) result.strptr[text.size()] = '\0';
  result.strlength = text.size();
  return true;
}

bool sameName(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a && *b; ++a, ++b)
    if (asciiUpper(*a) != asciiUpper(*b)) return false;
  return *a == *b;
}

}  // namespace numfuncs
