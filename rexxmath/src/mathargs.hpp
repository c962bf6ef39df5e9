// Argument conversion and result text of the REXX math functions.
#pragma once

#ifndef INCL_RXFUNC
#define INCL_RXFUNC
#endif
#include <rexxsaa.h>

#include <optional>
#include <string_view>

namespace numfuncs {

// The number in one argument of a math function, or nothing when the argument is invalid.
// The text is the argument's first strlength bytes up to the first NUL (nothing past
// strlength is read). One trailing blank is dropped, then all leading blanks; what remains
// must be a whole decimal number as the C library reads it in the C locale (leading white
// space, an optional sign, digits with an optional point, an optional exponent). A null or
// empty argument, a text without digits, anything left over, and the hexadecimal,
// infinity and not-a-number forms are invalid.
std::optional<double> toNumber(const RXSTRING &arg);

// Formats a value as "%.16g" does in the C locale, whatever the process locale is;
// infinities are "inf" and "-inf", every not-a-number value is "nan". Returns the length
// written to out, which must hold at least kNumberTextMax bytes.
inline constexpr std::size_t kNumberTextMax = 32;
std::size_t formatNumber(double value, char *out);

// Stores text as a function result: in the interpreter's buffer when it fits, else in a
// block from RexxAllocateMemory (the interpreter frees it). False when no memory is left.
bool setResult(RXSTRING &result, std::string_view text);

// Function names compared without regard to ASCII case (independent of the locale).
bool sameName(const char *a, const char *b);

}  // namespace numfuncs
