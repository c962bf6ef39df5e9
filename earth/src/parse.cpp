/*
 * Converts text to integers and back: plain numbers, decimals and angles in thousandths, times in
 * seconds. The number parsers move a position through the text with Digits and return kNotSet
 * unless it stops exactly at the end, so trailing characters are refused. Signs are set aside and
 * applied last. Nothing is kept between calls, which can come in any order.
 */
#include "terrion/parse.hpp"

#include <cstdio>
#include <cstdlib>

#include "terrion/diag.hpp"

namespace terrion {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads 1 to max digits at text[pos]; returns the count read (0 when none) and the value.
std::size_t Digits(std::string_view text, std::size_t pos, std::size_t max, LONG &value) {
  std::size_t n = 0;
  value = 0;
  // The cap also bounds the value: the largest one used, 9, gives at most 999999999.
  while (pos + n < text.size() && n < max && IsDigit(text[pos + n])) {
    value = value * 10 + (text[pos + n] - '0');
    ++n;
  }
  return n;
}

}  // namespace

// Cuts the word out of text itself, so repeated calls walk along it; an empty result means only
// blanks were left. A word over kMaxWord is split, its rest coming back next.
std::string NextWord(std::string &text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  std::size_t end = pos;
  while (end < text.size() && text[end] != ' ' && end - pos < kMaxWord) ++end;
  std::string word = text.substr(pos, end - pos);
  if (end < text.size() && text[end] == ' ') ++end;
  text.erase(0, end);
  return word;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

LONG ParseInteger(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  LONG value;
  std::size_t n = Digits(text, pos, 9, value);
  if (n == 0 || pos + n != text.size()) return kNotSet;
  return negative ? -value : value;
}

// "-2.5" gives whole 2 and fraction 500, so -2500. With the sign kept aside, "-0.5" still comes
// out as -500 although its whole part is 0.
LONG ParseDecimal(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  LONG whole;
  std::size_t n = Digits(text, pos, 6, whole);
  pos += n;
  LONG fraction = 0;
  std::size_t decimals = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    decimals = Digits(text, pos, 3, fraction);
    pos += decimals;
    for (std::size_t k = decimals; k < 3; ++k) fraction *= 10;
  }
  // At least one digit; nothing may follow (a seventh digit, a second point, a fourth decimal).
  if (n + decimals == 0 || pos != text.size()) return kNotSet;
  LONG value = whole * 1000 + fraction;
  return negative ? -value : value;
}

// Hours, then optional minutes and seconds, of one or two digits each: "5:30" is 5 * 3600 + 30 *
// 60 = 19800. A trailing colon fails because no digit follows it.
LONG ParseTime(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  LONG fields[3] = {0, 0, 0};
  int count = 0;
  for (;;) {
    LONG v;
    std::size_t n = Digits(text, pos, 2, v);
    if (n == 0) return kNotSet;
    fields[count++] = v;
    pos += n;
    if (pos == text.size()) break;
    // Refuses a fourth field before it could be stored past the array.
    if (text[pos] != ':' || count == 3) return kNotSet;
    ++pos;
  }
  if (fields[1] > 59 || fields[2] > 59) return kNotSet;
  LONG total = fields[0] * 3600 + fields[1] * 60 + fields[2];
  if (total > 86400) return kNotSet;
  return negative ? -total : total;
}

// The two named limits select a range and its compass letters; any other positive limit is itself
// the maximum, in thousandths of a degree, and allows no letter.
LONG ParseAngle(std::string_view text, LONG limit) {
  LONG maximum;
  char positive = 0, negative = 0;  // compass letters allowed
  if (limit == kLatitudeLimit) {
    maximum = 90000;
    positive = 'N';
    negative = 'S';
  } else if (limit == kLongitudeLimit) {
    maximum = 180000;
    positive = 'E';
    negative = 'W';
  } else if (limit > 0) {
    maximum = limit;
  } else {
    return kNotSet;
  }

  bool negate = false;
  // The compass letter may only be the last character.
  if (!text.empty() && positive) {
    char last = Upper(text.back());
    if (last == positive || last == negative) {
      negate = last == negative;
      text.remove_suffix(1);
    }
  }

  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    // A minus flips what the letter chose, so "-10S" gives 10000.
    if (text[pos] == '-') negate = !negate;
    ++pos;
  }
  LONG degrees;
  std::size_t n = Digits(text, pos, 3, degrees);
  if (n == 0) return kNotSet;
  pos += n;

  LONG value = degrees * 1000;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    LONG decimals;
    std::size_t d = Digits(text, pos, 3, decimals);
    if (d == 0) return kNotSet;
    pos += d;
    for (std::size_t k = d; k < 3; ++k) decimals *= 10;
    value += decimals;
  } else {
    if (pos < text.size() && (text[pos] == kDegreeSign || text[pos] == 'o' || text[pos] == 'O')) ++pos;
    LONG minutes = 0, seconds = 0;
    std::size_t m = Digits(text, pos, 3, minutes);
    if (m > 0) {
      pos += m;
      if (pos < text.size() && text[pos] == '\'') ++pos;
      std::size_t s = Digits(text, pos, 3, seconds);
      if (s > 0) {
        pos += s;
        if (pos < text.size() && text[pos] == '"') ++pos;
      }
    }
    if (minutes > 59 || seconds > 59) return kNotSet;
    // 51 degrees 30 minutes adds 1800 * 1000 / 3600 = 500, giving 51500; remainders are dropped.
    value += (minutes * 60 + seconds) * 1000 / 3600;
  }
  if (pos != text.size() || value > maximum) return kNotSet;
  return negate ? -value : value;
}

// The longest text for a 32-bit value, -2147483.648, takes 13 bytes with its closing zero.
// Trailing zeros go first, then a bare point: 2500 gives 2.5, and 10000 gives 10 because the point
// stops the loop before the whole part.
char *FormatThousandths(char *buffer, LONG value) {
  // In 64 bits so that the most negative value has a magnitude too.
  long long v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  int len = std::snprintf(buffer, 14, negative ? "-%lld.%03lld" : "%lld.%03lld", v / 1000, v % 1000);
  while (len > 0 && buffer[len - 1] == '0') buffer[--len] = '\0';
  if (len > 0 && buffer[len - 1] == '.') buffer[--len] = '\0';
  return buffer;
}

std::string FormatThousandths(LONG value) {
  char buffer[16];
  return FormatThousandths(buffer, value);
}

// False means that name is unchanged, either because it already has a point anywhere or because
// the result would be too long.
bool AddExtension(std::string &name, std::string_view extension) {
  if (name.find('.') != std::string::npos) return false;
  if (name.size() + 1 + extension.size() > kMaxExtendedName) {
    DiagPrint("No room to add default extension .%.*s\n", static_cast<int>(extension.size()), extension.data());
    return false;
  }
  name += '.';
  name += extension;
  return true;
}

}  // namespace terrion
