// The library's entries called directly with the interpreter's calling convention.
#include <algorithm>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "numfuncs.h"
#include "rxtest.hpp"
#include "tvxtest.hpp"

using numfuncs_test::arg;
using numfuncs_test::ResultBuffer;

namespace {

using Entry = APIRET APIENTRY (*)(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING);

// Outcome of one entry call. The text is a copy taken from the result buffer, so it stays valid
// after that buffer is gone, and it is empty whenever rc is not 0.
struct Call {
  APIRET rc;
  std::string result;
};

// Calls an entry as the interpreter would, with a fresh 256-byte result buffer. The vector comes
// by value because the entry takes a pointer to non-const descriptors. A call without arguments
// passes a null array with count 0.
Call call(Entry entry, const char *name, std::vector<RXSTRING> args) {
  ResultBuffer r;
  const APIRET rc =
      entry(name, static_cast<ULONG>(args.size()), args.empty() ? nullptr : args.data(), "SESSION", &r.rx);
  // The buffer starts out filled with '#' and a length of 256, so its text is read only after the
  // entry reports success.
  return {rc, rc == 0 ? r.text() : std::string()};
}

// One successful call and its exact result text. The arguments are plain C strings, which cannot
// express an omitted argument; those cases use RXSTRING directly in the next test.
struct ValueCase {
  Entry entry;
  const char *name;
  std::vector<const char *> args;
  const char *result;
};

// Builds descriptors that point at the given texts without copying them, so the texts must outlive
// the call. The string literals in the tables do.
std::vector<RXSTRING> args(const std::vector<const char *> &texts) {
  std::vector<RXSTRING> v;
  for (const char *t : texts) v.push_back(arg(t));
  return v;
}

// Every function, reached under the name the interpreter passes (upper case) and others.
TEST(Entries, ComputeEveryFunction) {
  // Results are compared as text, so the table fixes the number format as well as the value: at
  // most 16 significant digits and no trailing zeros. The square root of 2 gives
  // 1.414213562373095, while 2 to the power 10 gives plain 1024. The " 2 " row shows that one
  // blank on either side is accepted.
  const ValueCase cases[] = {
      {MATHFUNCTION0, "PI", {}, "3.141592653589793"},
      {MATHFUNCTION0, "pi", {}, "3.141592653589793"},
      {MATHFUNCTION0, "E", {}, "2.718281828459045"},
      {MATHFUNCTION1, "ACOS", {"-1"}, "3.141592653589793"},
      {MATHFUNCTION1, "ASIN", {"1"}, "1.570796326794897"},
      {MATHFUNCTION1, "ATAN", {"1"}, "0.7853981633974483"},
      {MATHFUNCTION1, "CEIL", {"-2.5"}, "-2"},
      {MATHFUNCTION1, "COS", {"0"}, "1"},
      {MATHFUNCTION1, "COSH", {"1"}, "1.543080634815244"},
      {MATHFUNCTION1, "EXP", {"1"}, "2.718281828459045"},
      {MATHFUNCTION1, "FLOOR", {"-2.5"}, "-3"},
      {MATHFUNCTION1, "LOG", {"1"}, "0"},
      {MATHFUNCTION1, "LOG10", {"1000"}, "3"},
      {MATHFUNCTION1, "SIN", {"1.570796326794897"}, "1"},
      {MATHFUNCTION1, "SINH", {"1"}, "1.175201193643801"},
      {MATHFUNCTION1, "SQRT", {"2"}, "1.414213562373095"},
      {MATHFUNCTION1, "TAN", {"1"}, "1.557407724654902"},
      {MATHFUNCTION1, "TANH", {"1"}, "0.7615941559557649"},
      {MATHFUNCTION1, "sqrt", {" 2 "}, "1.414213562373095"},
      {MATHFUNCTION1, "Sqrt", {"2"}, "1.414213562373095"},
      {MATHFUNCTION1, "log10", {"0.01"}, "-2"},
      {MATHFUNCTION2, "POW", {"2", "10"}, "1024"},
      {MATHFUNCTION2, "pow", {"9", "0.5"}, "3"},
      // Domain and range errors are values, not incorrect calls.
      {MATHFUNCTION1, "LOG", {"0"}, "-inf"},
      {MATHFUNCTION1, "SQRT", {"-1"}, "nan"},
      {MATHFUNCTION2, "POW", {"10", "400"}, "inf"},
  };
  for (const ValueCase &c : cases) {
    const Call got = call(c.entry, c.name, args(c.args));
    EXPECT_EQ(got.rc, 0u) << c.name;
    EXPECT_EQ(got.result, c.result) << c.name;
  }
}

// 40 is REXX's error number for an incorrect call to a routine. Each entry must refuse wrong
// argument counts, unusable arguments and names that belong to another entry, so SQRT is valid for
// MATHFUNCTION1 but refused by the other two.
TEST(Entries, IncorrectCallsReturn40) {
  // An omitted argument has a null pointer, whereas arg("") has length 0 and a real pointer. The
  // table covers both, since a check for only one would let the other through.
  RXSTRING omitted{0, nullptr};
  const struct {
    Entry entry;
    const char *name;
    std::vector<RXSTRING> args;
    // Labels a failed row, because name repeats across rows and is null in one of them.
    const char *why;
  } cases[] = {
      {MATHFUNCTION0, "PI", {arg("1")}, "pi with an argument"},
      {MATHFUNCTION0, "SQRT", {}, "name not served"},
      {MATHFUNCTION0, "PIE", {}, "name not served"},
      {MATHFUNCTION0, nullptr, {}, "no name"},
      {MATHFUNCTION1, "SQRT", {}, "no argument"},
      {MATHFUNCTION1, "SQRT", {arg("1"), arg("2")}, "two arguments"},
      {MATHFUNCTION1, "SQRT", {omitted}, "omitted argument"},
      {MATHFUNCTION1, "SQRT", {arg("")}, "empty argument"},
      {MATHFUNCTION1, "SQRT", {arg("2  ")}, "two trailing blanks"},
      {MATHFUNCTION1, "SQRT", {arg("0x10")}, "hexadecimal"},
      {MATHFUNCTION1, "SQRT", {arg("inf")}, "infinity"},
      {MATHFUNCTION1, "PI", {arg("1")}, "name not served"},
      {MATHFUNCTION1, "POW", {arg("1")}, "name not served"},
      {MATHFUNCTION1, "LOG2", {arg("1")}, "name not served"},
      {MATHFUNCTION2, "POW", {arg("2")}, "one argument"},
      {MATHFUNCTION2, "POW", {arg("2"), arg("3"), arg("4")}, "three arguments"},
      {MATHFUNCTION2, "POW", {omitted, arg("2")}, "first omitted"},
      {MATHFUNCTION2, "POW", {arg("2"), omitted}, "second omitted"},
      {MATHFUNCTION2, "POW", {arg("a"), arg("2")}, "first invalid"},
      {MATHFUNCTION2, "POW", {arg("2"), arg("b")}, "second invalid"},
      {MATHFUNCTION2, "SQRT", {arg("2"), arg("2")}, "name not served"},
  };
  for (const auto &c : cases) EXPECT_EQ(call(c.entry, c.name, c.args).rc, 40u) << c.why;
}

TEST(Entries, SmallResultBufferIsReplacedNotOverrun) {
  // Three bytes cannot hold the 17 characters of the expected root, which forces the entry to
  // supply another buffer. The '#' fill makes any write into this one visible.
  char small[3] = {'#', '#', '#'};
  // On entry strlength gives the buffer's capacity; on return it gives the length of the result.
  RXSTRING result{sizeof small, small};
  RXSTRING x = arg("2");
  ASSERT_EQ(MATHFUNCTION1("SQRT", 1, &x, "SESSION", &result), 0u);
  // This must stop the test on failure: the RexxFreeMemory call below would otherwise be handed
  // the stack array.
  ASSERT_NE(result.strptr, small);
  EXPECT_EQ(std::string(result.strptr, result.strlength), "1.414213562373095");
  EXPECT_EQ(std::string(small, 3), "###");
  // A buffer that the entry substituted belongs to the caller, who releases it with the
  // interpreter's own function.
  RexxFreeMemory(result.strptr);
}

TEST(Entries, DieAndDropGiveEmptyResults) {
  // strlength starts at 256 here, so a 0 afterwards proves that the entry set it. The second call
  // gets its own buffer for the same reason.
  ResultBuffer r;
  RXSTRING a[2] = {arg("any"), {0, nullptr}};
  EXPECT_EQ(MATHDIE("MATHDIE", 2, a, "SESSION", &r.rx), 0u);
  EXPECT_EQ(r.rx.strlength, 0u);
  ResultBuffer d;
  EXPECT_EQ(MATHDROPFUNCS("MATHDROPFUNCS", 2, a, "SESSION", &d.rx), 0u);
  EXPECT_EQ(d.rx.strlength, 0u);
}

// No shared buffers: concurrent callers each get their own results.
TEST(Entries, ConcurrentCallersGetTheirOwnResults) {
  // The four roots differ, so a result that leaked from another thread cannot pass as the right
  // one.
  const char *inputs[] = {"4", "9", "16", "25"};
  const char *roots[] = {"2", "3", "4", "5"};
  std::vector<std::thread> threads;
  // Each thread writes only its own slot and the slots are read after the joins, so the counters
  // need no lock.
  int failures[4] = {0, 0, 0, 0};
  // The lambda copies t because the loop goes on changing it while the threads run; the other
  // captures are references to locals that outlive the joins.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const Call c = call(MATHFUNCTION1, "SQRT", {arg(inputs[t])});
        if (c.rc != 0 || c.result != roots[t]) ++failures[t];
      }
    });
  for (auto &th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

// The names the package registers, in table order.
const char *const kPackageNames[] = {"pi",   "e",   "acos",  "asin", "atan",         "ceil", "cos",
                                     "cosh", "exp", "floor", "log",  "log10",        "sin",  "sinh",
                                     "sqrt", "tan", "tanh",  "pow",  "MathDropFuncs"};

// Counts how many of the 19 package names are registered in this process. MathLoadFuncs is not in
// the list, so registering the loader alone leaves the count at 0.
int registeredCount() {
  int n = 0;
  for (const char *name : kPackageNames)
    if (RexxQueryFunction(name) == RXFUNC_OK) ++n;
  return n;
}

// Loading and dropping through the interpreter's function registry in this process
// (the interpreter finds NUMFUNCS along LD_LIBRARY_PATH, which the test sets).
TEST(LoadAndDrop, RegistersAndDeregistersEveryFunction) {
  tvxtest::EmulatedRoot root;
  ASSERT_EQ(RexxRegisterFunctionDll("MathLoadFuncs", "NUMFUNCS", "MathLoadFuncs"), RXFUNC_OK);
  ASSERT_EQ(registeredCount(), 0);

  ResultBuffer r;
  RXSTRING two[2] = {arg("a"), arg("b")};
  // Two arguments are one too many for the loader. It must refuse before registering anything, and
  // still set the result length to 0.
  EXPECT_EQ(MATHLOADFUNCS("MATHLOADFUNCS", 2, two, "SESSION", &r.rx), 40u);
  EXPECT_EQ(r.rx.strlength, 0u);
  EXPECT_EQ(registeredCount(), 0) << "a refused load registers nothing";

  RXSTRING quiet = arg("quiet");
  for (int round = 0; round < 2; ++round) {  // loading twice is harmless
    ResultBuffer l;
    testing::internal::CaptureStdout();
    EXPECT_EQ(MATHLOADFUNCS("MATHLOADFUNCS", 1, &quiet, "SESSION", &l.rx), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(l.rx.strlength, 0u);
    // 18 math functions plus MathDropFuncs. The second round must give the same count and return 0
    // although the names are already registered.
    EXPECT_EQ(registeredCount(), 19);
  }

  ResultBuffer d;
  EXPECT_EQ(MATHDROPFUNCS("MATHDROPFUNCS", 0, nullptr, "SESSION", &d.rx), 0u);
  EXPECT_EQ(registeredCount(), 0);
  EXPECT_NE(RexxQueryFunction("MathLoadFuncs"), RXFUNC_OK) << "the drop deregisters the loader too";
}

// The first character alone decides: q or Q silences the banner, anything else prints it. " q"
// therefore prints, since leading blanks are not skipped, and arg("Qx", 1) is silent with a length
// of just 1.
TEST(LoadAndDrop, BannerUnlessQuiet) {
  tvxtest::EmulatedRoot root;
  const struct {
    std::vector<RXSTRING> args;
    bool banner;
  } cases[] = {
      {{}, true},
      {{arg("")}, true},
      {{RXSTRING{0, nullptr}}, true},
      {{arg("x")}, true},
      {{arg(" q")}, true},
      {{arg("q")}, false},
      {{arg("Quiet")}, false},
      {{arg("quiet")}, false},
      {{arg("Qx", 1)}, false},
  };
  for (const auto &c : cases) {
    ResultBuffer r;
    std::vector<RXSTRING> a = c.args;
    testing::internal::CaptureStdout();
    const APIRET rc =
        MATHLOADFUNCS("MATHLOADFUNCS", static_cast<ULONG>(a.size()), a.empty() ? nullptr : a.data(), "SESSION", &r.rx);
    // Capturing ends before the checks, so that failure messages reach the real standard output.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0u);
    if (c.banner) {
      // An empty line, a notice line, the package name with its version, an author line.
      ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
      // Indexing is valid because the line count asserted above rules out an empty string.
      EXPECT_EQ(out[0], '\n');
      EXPECT_NE(out.find("V.1.0"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
  ResultBuffer d;
  // Every row registered the functions again; dropping them lets a later test in this process
  // start from a count of 0.
  MATHDROPFUNCS("MATHDROPFUNCS", 0, nullptr, "SESSION", &d.rx);
}

}  // namespace
