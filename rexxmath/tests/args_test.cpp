// Argument conversion, result text and name matching of the REXX math functions.
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "mathargs.hpp"
#include "rxtest.hpp"
#include "tvxtest.hpp"

using numfuncs::toNumber;
using numfuncs_test::arg;

namespace {

// The expected value is compared exactly, so it is written as the double nearest to the text, such
// as 0.01 for "1E-2".
struct ValidCase {
  const char *text;
  double value;
};

class ValidArgument : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidArgument, ConvertsToItsValue) {
  const ValidCase &c = GetParam();
  const std::optional<double> v = toNumber(arg(c.text));
  ASSERT_TRUE(v.has_value()) << '"' << c.text << '"';
  EXPECT_EQ(*v, c.value) << '"' << c.text << '"';
}

// "1e999" passes the syntax check and strtod_l turns it into infinity. toNumber looks only at
// where the conversion stopped, not at a range error, so overflow and underflow both yield values.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ValidArgument,
    ::testing::Values(ValidCase{"2", 2.0}, ValidCase{"-2.5", -2.5}, ValidCase{"+.5", 0.5}, ValidCase{"1.", 1.0},
                      ValidCase{"007", 7.0}, ValidCase{"1e3", 1000.0}, ValidCase{"1E-2", 0.01},
                      ValidCase{"-1.5e+1", -15.0}, ValidCase{"0.1", 0.1},
                      ValidCase{"1e999", std::numeric_limits<double>::infinity()},  // overflow is a value, not an error
                      ValidCase{"-1e999", -std::numeric_limits<double>::infinity()}, ValidCase{"1e-999", 0.0}));

// In " \n 2 " the trailing blank goes first, then the leading blank; the strip stops at the
// newline, and "\n 2" still passes because both the syntax check and strtod_l skip white space in
// front of the digits.
INSTANTIATE_TEST_SUITE_P(Blanks, ValidArgument,
                         ::testing::Values(ValidCase{" 2 ", 2.0},  // leading blanks and one trailing blank
                                           ValidCase{"2 ", 2.0}, ValidCase{"     2", 2.0},
                                           ValidCase{"\t2", 2.0},  // the C conversion skips leading white space itself
                                           ValidCase{" \n 2 ", 2.0}));

class InvalidArgument : public ::testing::TestWithParam<const char *> {};

TEST_P(InvalidArgument, IsRefused) { EXPECT_FALSE(toNumber(arg(GetParam())).has_value()) << '"' << GetParam() << '"'; }

// A text is refused when the scan ends before its last character or finds no digits. "2  " loses
// one blank and becomes "2 ", where the scan stops at 1 of 2; "0x10" stops at the x after one
// digit.
INSTANTIATE_TEST_SUITE_P(Texts, InvalidArgument,
                         ::testing::Values("",   // empty
                                           " ",  // blanks only: no digits at all
                                           "   ",
                                           "2  ",  // only one trailing blank is dropped
                                           " 2  ",
                                           "2\t",  // a trailing tab is not a blank
                                           "2 x", "2x", "x2", "abc", "1 2", "- 2", "1,5", "1.5.2", ".", "+", "-", "e5",
                                           ".e1", "1e", "1e+", "1e5.5", "++1", "0x10", "0X1p4", "0x", "inf", "-INF",
                                           "infinity", "nan", "NaN(12)"));

TEST(ArgumentConversion, NullOrZeroLengthArgumentIsInvalid) {
  // The length is nonzero on purpose, so only the null pointer test can refuse this argument.
  RXSTRING omitted{3, nullptr};
  EXPECT_FALSE(toNumber(omitted).has_value());
  EXPECT_FALSE(toNumber(arg("2", 0)).has_value());
}

TEST(ArgumentConversion, ReadsNothingPastTheLength) {
  // Exactly two bytes on the heap, no terminating NUL: any read past them is a fault the
  // sanitizer build reports.
  auto bytes = std::make_unique<char[]>(2);
  bytes[0] = '4';
  bytes[1] = '2';
  EXPECT_EQ(toNumber(arg(bytes.get(), 2)), 42.0);
  auto blank = std::make_unique<char[]>(3);
  std::memcpy(blank.get(), " 7 ", 3);
  EXPECT_EQ(toNumber(arg(blank.get(), 3)), 7.0);
  // What follows the length does not count, even where it would continue the number.
  EXPECT_EQ(toNumber(arg("12345", 2)), 12.0);
  // Cutting "3e5" to one byte leaves "3", but two bytes leave "3e", which is refused for its empty
  // exponent rather than read as 3.
  EXPECT_EQ(toNumber(arg("3e5", 1)), 3.0);
  EXPECT_FALSE(toNumber(arg("3e5", 2)).has_value());
}

TEST(ArgumentConversion, TextEndsAtTheFirstNul) {
  EXPECT_EQ(toNumber(arg("7\0junk", 6)), 7.0);
  // The text is cut at the NUL before blanks are dropped; in the opposite order the final k would
  // hide the blank and "7 " would be refused.
  EXPECT_EQ(toNumber(arg("7 \0junk", 7)), 7.0);  // the blank before the NUL is the last one
  // The literal is split because "\07" would be read as a single octal escape. The cut at the
  // first byte leaves no digits.
  EXPECT_FALSE(toNumber(arg("\0"
                            "7",
                            2))
                   .has_value());
  EXPECT_FALSE(toNumber(arg("7  \0", 4)).has_value());
}

// formatNumber writes no terminator, so the string is built from the returned length.
std::string format(double v) {
  char out[numfuncs::kNumberTextMax];
  return std::string(out, numfuncs::formatNumber(v, out));
}

// General format turns to an exponent when the decimal exponent is below -4 or at least the
// precision, 16. Hence 1e15 and 0.0001 stay plain while 1e16 and 1e-7 do not.
TEST(ResultText, SixteenSignificantDigits) {
  struct Case {
    double value;
    const char *text;
  } cases[] = {
      {M_PI, "3.141592653589793"},
      {M_E, "2.718281828459045"},
      {std::sqrt(2.0), "1.414213562373095"},
      {1024.0, "1024"},
      {-3.0, "-3"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e15, "1000000000000000"},
      {1e16, "1e+16"},
      {123456789012345678.0, "1.234567890123457e+17"},
      {1e21, "1e+21"},
      {1e-7, "1e-07"},
      {0.0001, "0.0001"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::max(), "1.797693134862316e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.940656458412465e-324"},
  };
  for (const Case &c : cases) EXPECT_EQ(format(c.value), c.text) << c.text;
}

// snprintf follows the process locale, so this comparison holds only while the C locale is in
// force.
TEST(ResultText, AgreesWithPrintfInTheCLocale) {
  // clang-format off
  const double values[] = {0.0, 1.0, -1.0, 9.999999999999999e22, 5e-324, 2.5e-308, 1.7976931348623157e308,
                           0.30000000000000004, 123.456, -987654321.123456789, 1e16, 9007199254740993.0};
  // clang-format on
  for (double v : values) {
    char want[64];
    std::snprintf(want, sizeof want, "%.16g", v);
    EXPECT_EQ(format(v), want);
  }
}

TEST(ResultText, InfinitiesAndNotANumber) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(format(inf), "inf");
  EXPECT_EQ(format(-inf), "-inf");
  EXPECT_EQ(format(std::numeric_limits<double>::quiet_NaN()), "nan");
  // The sign of a not-a-number is dropped because formatNumber tests for it before looking at any
  // sign; printf may write "-nan" here.
  EXPECT_EQ(format(-std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(format(std::sqrt(-1.0)), "nan");
}

TEST(SetResult, WritesIntoTheInterpretersBuffer) {
  numfuncs_test::ResultBuffer r;
  ASSERT_TRUE(numfuncs::setResult(r.rx, "1024"));
  EXPECT_EQ(r.rx.strptr, r.bytes);
  EXPECT_EQ(r.text(), "1024");
  // The four characters leave room, so a NUL follows them, but the length stays 4 and the byte
  // after the NUL is untouched.
  EXPECT_EQ(r.bytes[4], '\0');
  EXPECT_EQ(r.bytes[5], '#');
}

TEST(SetResult, TooSmallOrMissingBufferGetsANewBlock) {
  char small[4] = {'#', '#', '#', '#'};
  RXSTRING r{sizeof small, small};
  ASSERT_TRUE(numfuncs::setResult(r, "3.141592653589793"));
  // This must stop the test on failure, since RexxFreeMemory below may not be given the stack
  // array.
  ASSERT_NE(r.strptr, small);
  EXPECT_EQ(std::string(r.strptr, r.strlength), "3.141592653589793");
  EXPECT_EQ(std::string(small, 4), "####");  // nothing written past what the caller gave
  RexxFreeMemory(r.strptr);

  RXSTRING none{0, nullptr};
  ASSERT_TRUE(numfuncs::setResult(none, "2"));
  ASSERT_NE(none.strptr, nullptr);
  EXPECT_EQ(std::string(none.strptr, none.strlength), "2");
  RexxFreeMemory(none.strptr);
}

// With 4 bytes for 4 characters neither a new block nor a NUL is needed; writing the NUL would
// land one byte past the array.
TEST(SetResult, ExactFitNeedsNoTerminator) {
  char exact[4];
  RXSTRING r{sizeof exact, exact};
  ASSERT_TRUE(numfuncs::setResult(r, "1024"));
  EXPECT_EQ(r.strptr, exact);
  EXPECT_EQ(std::string(r.strptr, r.strlength), "1024");
}

// Comparison stops at the first NUL in either name and then requires both to have ended, so "log"
// against "log10" compares NUL with '1' and fails. Without that, a table lookup could take a
// prefix for a match.
TEST(FunctionNames, MatchWithoutRegardToCase) {
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"pi", "pi", true},      {"PI", "pi", true},      {"Log10", "LOG10", true}, {"sQrT", "SQRT", true},
      {"log", "log10", false}, {"log10", "log", false}, {"sin", "sinh", false},   {"cos", "cot", false},
      {"", "", true},          {"", "e", false},
  };
  for (const Case &c : cases) EXPECT_EQ(numfuncs::sameName(c.a, c.b), c.same) << c.a << " / " << c.b;
  EXPECT_FALSE(numfuncs::sameName(nullptr, "pi"));
}

// A host that embeds the interpreter may set a locale whose decimal separator is a comma;
// numbers are still read and written the C way.
TEST(Locale, CommaLocaleChangesNothing) {
  tvxtest::EmulatedRoot root;
  if (!numfuncs_test::switchToCommaLocale(root.dir() + "/locale")) GTEST_SKIP() << "no comma locale on this host";
  // Results are collected first and checked only after the C locale is back, because setlocale
  // acts on the whole process and would affect later tests.
  const std::optional<double> v = toNumber(arg("1.5"));
  const bool commaRead = toNumber(arg("1,5")).has_value();
  const std::string text = format(2.25);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(commaRead);
  EXPECT_EQ(text, "2.25");
}

}  // namespace
