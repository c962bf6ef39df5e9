// Words and numbers of the command language, shared by the settings reader, the marks and
// the dialogs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tvxdefs.h"

namespace terrion {

// "Not set": the value of every parser that refuses its text, and of settings without a value.
inline constexpr LONG kNotSet = static_cast<LONG>(0x80000000u);

// Longest word NextWord keeps; a longer word is split there.
inline constexpr std::size_t kMaxWord = 50;

// Skips leading blanks, takes the next word (up to the next blank, at most kMaxWord
// characters) and removes it and one following blank from the front of text. An empty
// text gives an empty word.
std::string NextWord(std::string &text);

// Equal without regard to case.
bool SameWord(std::string_view a, std::string_view b);

// Optional sign and 1 to 9 digits, nothing else; else kNotSet.
LONG ParseInteger(std::string_view text);

// Optional sign, up to 6 integer digits, optionally "." and up to 3 decimals (a lone
// trailing "." is allowed): the value in thousandths (12.5 -> 12500); else kNotSet.
LONG ParseDecimal(std::string_view text);

// Optional sign, then one to three fields of one or two digits separated by ":" (hours,
// minutes, seconds); minutes and seconds at most 59, the total at most 86400 seconds; the
// sign negates. Seconds, or kNotSet.
LONG ParseTime(std::string_view text);

// Limits for ParseAngle: a latitude (N, S allowed, at most 90 degrees) or a longitude (E, W
// allowed, at most 180 degrees). A positive limit allows no letters and is the maximum.
inline constexpr LONG kLatitudeLimit = -90000;
inline constexpr LONG kLongitudeLimit = -180000;

// Degree mark of the system's code page (850).
inline constexpr char kDegreeSign = static_cast<char>(0xF8);

// An angle in millidegrees: "45.5N", "45o30'N", "12o30'15\"W" (-12504 as a longitude).
// kNotSet when the text is not an angle or exceeds the limit.
LONG ParseAngle(std::string_view text, LONG limit);

// "%li.%03li" (or "-%li.%03li"), then trailing zeros dropped, and the point too when no
// decimals remain: 12500 -> "12.5", -250 -> "-0.25", 45000 -> "45".
std::string FormatThousandths(LONG value);
// The same into a caller's buffer (at least 14 bytes); returns buffer.
char *FormatThousandths(char *buffer, LONG value);

// Longest file name AddExtension makes.
inline constexpr std::size_t kMaxExtendedName = 250;

// Appends "." and the extension when the name holds no "."; when the result would exceed
// kMaxExtendedName characters the name stays as it is and the diagnostic queue gets
// "No room to add default extension .%s". Returns whether the extension was added.
bool AddExtension(std::string &name, std::string_view extension);

}  // namespace terrion
