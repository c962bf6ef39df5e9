// REXX math functions: the loader, the unloader and the three function entries.
// The library keeps no state besides its constant tables, so calls may come from any
// number of interpreters and threads at once.
#include "numfuncs.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "mathargs.hpp"

namespace {

constexpr APIRET kValidCall = 0;
constexpr APIRET kIncorrectCall = 40;

// Library module name handed to the interpreter; it finds libnumfuncs.so by it.
constexpr const char *kModule = "NUMFUNCS";

struct Registration {
  const char *rexxName;
  const char *entry;
};

// Functions the loader registers, in the order of registration and deregistration.
constexpr Registration kRegistrations[] = {
    // clang-format off
    {"pi", "MathFunction0"},    {"e", "MathFunction0"},     {"acos", "MathFunction1"},
    {"asin", "MathFunction1"},  {"atan", "MathFunction1"},  {"ceil", "MathFunction1"},
    {"cos", "MathFunction1"},   {"cosh", "MathFunction1"},  {"exp", "MathFunction1"},
    {"floor", "MathFunction1"}, {"log", "MathFunction1"},   {"log10", "MathFunction1"},
    {"sin", "MathFunction1"},   {"sinh", "MathFunction1"},  {"sqrt", "MathFunction1"},
    {"tan", "MathFunction1"},   {"tanh", "MathFunction1"},  {"pow", "MathFunction2"},
    // clang-format on
    {"MathDropFuncs", "MathDropFuncs"},
};
static_assert(std::size(kRegistrations) == 19);

struct Function1 {
  const char *name;
  double (*compute)(double);
};

// Functions of one argument, in the order names are matched.
constexpr Function1 kFunctions1[] = {
    {"acos", [](double x) { return std::acos(x); }}, {"asin", [](double x) { return std::asin(x); }},
    {"atan", [](double x) { return std::atan(x); }}, {"ceil", [](double x) { return std::ceil(x); }},
    {"cos", [](double x) { return std::cos(x); }},   {"cosh", [](double x) { return std::cosh(x); }},
    {"exp", [](double x) { return std::exp(x); }},   {"floor", [](double x) { return std::floor(x); }},
    {"log", [](double x) { return std::log(x); }},   {"log10", [](double x) { return std::log10(x); }},
    {"sin", [](double x) { return std::sin(x); }},   {"sinh", [](double x) { return std::sinh(x); }},
    {"sqrt", [](double x) { return std::sqrt(x); }}, {"tan", [](double x) { return std::tan(x); }},
    {"tanh", [](double x) { return std::tanh(x); }},
};
static_assert(std::size(kFunctions1) == 15);

constexpr const char kBanner[] =
    "\n"
    "Tarvex REXX math functions - Copyright (C) the Tarvex suite developers\n"
    "NUMFUNCS V.1.0\n"
    "Written by the Tarvex suite developers\n";

void clearResult(PRXSTRING result) {
  if (result != nullptr) result->strlength = 0;
}

// Writes a value as the call's result; 40 only when no result memory is left.
APIRET returnNumber(PRXSTRING result, double value) {
  if (result == nullptr) return kIncorrectCall;
  char text[numfuncs::kNumberTextMax];
  const std::size_t n = numfuncs::formatNumber(value, text);
  return numfuncs::setResult(*result, std::string_view(text, n)) ? kValidCall : kIncorrectCall;
}

// The banner is left out for one non-empty argument starting with Q in either case.
bool wantsQuiet(ULONG argc, const RXSTRING *argv) {
  if (argc != 1 || argv == nullptr) return false;
  const RXSTRING &a = argv[0];
  return a.strptr != nullptr && a.strlength != 0 && (a.strptr[0] == 'Q' || a.strptr[0] == 'q');
}

}  // namespace

extern "C" {

APIRET APIENTRY MATHLOADFUNCS(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  clearResult(result);
  if (argc > 1) return kIncorrectCall;
  // Registering what is already registered fails harmlessly, so loading twice is fine.
  for (const Registration &r : kRegistrations) RexxRegisterFunctionDll(r.rexxName, kModule, r.entry);
  if (!wantsQuiet(argc, argv)) {
    std::fputs(kBanner, stdout);
    std::fflush(stdout);
  }
  return kValidCall;
}

APIRET APIENTRY MATHDROPFUNCS(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  clearResult(result);
  RexxDeregisterFunction("MathLoadFuncs");
  for (const Registration &r : kRegistrations) RexxDeregisterFunction(r.rexxName);
  return kValidCall;
}

APIRET APIENTRY MATHFUNCTION0(PCSZ name, ULONG argc, PRXSTRING, PCSZ, PRXSTRING result) {
  if (argc != 0) return kIncorrectCall;
  if (numfuncs::sameName(name, "pi")) return returnNumber(result, 2.0 * std::asin(1.0));
  if (numfuncs::sameName(name, "e")) return returnNumber(result, std::exp(1.0));
  return kIncorrectCall;
}

APIRET APIENTRY MATHFUNCTION1(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1 || argv == nullptr) return kIncorrectCall;
  const std::optional<double> x = numfuncs::toNumber(argv[0]);
  if (!x) return kIncorrectCall;
  for (const Function1 &f : kFunctions1)
    if (numfuncs::sameName(name, f.name)) return returnNumber(result, f.compute(*x));
  return kIncorrectCall;
}

APIRET APIENTRY MATHFUNCTION2(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 2 || argv == nullptr) return kIncorrectCall;
  const std::optional<double> x = numfuncs::toNumber(argv[0]);
  if (!x) return kIncorrectCall;
  const std::optional<double> y = numfuncs::toNumber(argv[1]);
  if (!y) return kIncorrectCall;
  if (!numfuncs::sameName(name, "pow")) return kIncorrectCall;
  return returnNumber(result, std::pow(*x, *y));
}

APIRET APIENTRY MATHDIE(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  clearResult(result);
  return kValidCall;
}

}  // extern "C"
