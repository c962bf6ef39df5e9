// Modules by name: search, load counts, entries by ordinal and by name, refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "proctest.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Points TARVEX_LIBPATH at the tests' module directory for one test.
class LibPath {
 public:
  LibPath() {
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned. had_ keeps an unset variable apart from an empty one.
    const char *old = std::getenv("TARVEX_LIBPATH");
    had_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("TARVEX_LIBPATH", tvxtest::buildPath("tests/modules").c_str(), 1);
  }
  // Restoring matters because the environment belongs to the whole process, and later tests would
  // otherwise search the tests' module directory too.
  ~LibPath() {
    if (had_)
      ::setenv("TARVEX_LIBPATH", old_.c_str(), 1);
    else
      ::unsetenv("TARVEX_LIBPATH");
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(Modules, FoundByNameWithoutCaseAndCounted) {
  tvxtest::EmulatedRoot root;
  LibPath lp;
  HMODULE a = 0, b = 0, c = 0;
  // Case, the .DLL ending and a directory that does not hold the module make no difference: all
  // three spellings give one handle, and each load adds to its count.
  ASSERT_EQ(TxLoadModule(nullptr, 0, "ModTest", &a), NO_ERROR);
  ASSERT_EQ(TxLoadModule(nullptr, 0, "MODTEST.DLL", &b), NO_ERROR);
  ASSERT_EQ(TxLoadModule(nullptr, 0, "C:\\SOMEWHERE\\modtest.dll", &c), NO_ERROR);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  HMODULE q = 0;
  // Asking for the handle adds no load, which is why exactly three frees succeed below.
  ASSERT_EQ(TxQueryModuleHandle("modtest", &q), NO_ERROR);
  EXPECT_EQ(q, a);
  char path[512];
  ASSERT_EQ(TxQueryModuleName(a, sizeof path, path), NO_ERROR);
  EXPECT_NE(std::string(path).find("libmodtest.so"), std::string::npos);
  // Three loads, three frees; the fourth is refused.
  EXPECT_EQ(TxFreeModule(a), NO_ERROR);
  EXPECT_EQ(TxFreeModule(a), NO_ERROR);
  PFN fn = nullptr;
  EXPECT_EQ(TxQueryProcAddr(a, 1, nullptr, &fn), NO_ERROR) << "still loaded once";
  EXPECT_EQ(TxFreeModule(a), NO_ERROR);
  EXPECT_EQ(TxFreeModule(a), ERROR_INVALID_HANDLE);
  EXPECT_EQ(TxQueryProcAddr(a, 1, nullptr, &fn), ERROR_INVALID_HANDLE);
}

TEST(Modules, EntriesByOrdinalAndByNameAndTheirRefusals) {
  tvxtest::EmulatedRoot root;
  LibPath lp;
  HMODULE h = 0;
  ASSERT_EQ(TxLoadModule(nullptr, 0, "MODTEST", &h), NO_ERROR);
  PFN fn = nullptr;
  ASSERT_EQ(TxQueryProcAddr(h, 1, nullptr, &fn), NO_ERROR);
  EXPECT_EQ(TX_PFN_CAST(ULONG(*)(void), fn)(), 42u);
  // A nonzero ordinal decides alone, and the name beside it is not looked up. Ordinal 0 further
  // down selects the search by name.
  ASSERT_EQ(TxQueryProcAddr(h, 2, "ignored", &fn), NO_ERROR);
  EXPECT_EQ(TX_PFN_CAST(ULONG(*)(ULONG, ULONG), fn)(40, 2), 42u);
  ASSERT_EQ(TxQueryProcAddr(h, 0, "MODADD", &fn), NO_ERROR);
  EXPECT_EQ(TX_PFN_CAST(ULONG(*)(ULONG, ULONG), fn)(1, 2), 3u);
  struct Refusal {
    ULONG ordinal;
    const char *name;
    APIRET rc;
  } refusals[] = {
      {4, nullptr, ERROR_INVALID_ORDINAL},    {0, "MODMISSING", ERROR_PROC_NOT_FOUND},
      {0, "modadd", ERROR_PROC_NOT_FOUND},     // names match exactly
      {0, "MODHIDDEN", ERROR_PROC_NOT_FOUND},  // not in the export list
      {0, "TxOpen", ERROR_PROC_NOT_FOUND},     // a symbol of a library it uses
  };
  for (auto &r : refusals) {
    // Starts as a non-null value so that the null check afterwards proves the refusal cleared it.
    fn = reinterpret_cast<PFN>(1);
    EXPECT_EQ(TxQueryProcAddr(h, r.ordinal, r.name, &fn), r.rc) << (r.name ? r.name : "ordinal");
    EXPECT_EQ(fn, nullptr);
  }
  TxFreeModule(h);
}

TEST(Modules, MissingModuleGivesTheLoaderCodeAndItsName) {
  tvxtest::EmulatedRoot root;
  LibPath lp;
  char fail[64] = "untouched";
  // Any nonzero start value would do; the failed load has to set the handle to 0.
  HMODULE h = 77;
  EXPECT_EQ(TxLoadModule(fail, sizeof fail, "NOSUCHMD", &h), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(h, 0u);
  EXPECT_STREQ(fail, "NOSUCHMD");
  EXPECT_EQ(TxLoadModule(nullptr, 0, "NOSUCHMD", &h), ERROR_MOD_NOT_FOUND) << "no failure buffer";
  // Four bytes hold three characters and the terminating zero, so the failing name is cut to "NOS"
  // and the return code stays the same.
  char tiny[4];
  EXPECT_EQ(TxLoadModule(tiny, sizeof tiny, "NOSUCHMD", &h), ERROR_MOD_NOT_FOUND);
  EXPECT_STREQ(tiny, "NOS");
  EXPECT_EQ(TxLoadModule(nullptr, 0, "", &h), ERROR_INVALID_NAME);
}

TEST(Modules, TheBuildsLibDirectoryComesAfterTheLibraryPath) {
  tvxtest::EmulatedRoot root;
  // The layer's own library stands in the build's lib directory; it has no export table,
  // so its entries are found by name only.
  HMODULE h = 0;
  // No LibPath object is used here, so the tests' module directory is not put on the search path.
  ASSERT_EQ(TxLoadModule(nullptr, 0, "TARVEX", &h), NO_ERROR);
  PFN fn = nullptr;
  EXPECT_EQ(TxQueryProcAddr(h, 0, "TxQueryThreadId", &fn), NO_ERROR);
  EXPECT_EQ(TX_PFN_CAST(TID(*)(void), fn)(), 1u);
  EXPECT_EQ(TxQueryProcAddr(h, 1, nullptr, &fn), ERROR_INVALID_ORDINAL);
  TxFreeModule(h);
  // A platform path in TARVEX_LIBPATH works too.
  std::string dir = root.drive('C') + "/LIBS";
  ASSERT_EQ(
      std::system(
          ("mkdir -p " + dir + " && cp " + tvxtest::buildPath("tests/modules/libmodtest.so") + " " + dir).c_str()),
      0);
  ::setenv("TARVEX_LIBPATH", "C:\\NOWHERE;c:\\libs", 1);
  // The first directory was never made and must be passed over; the second matches LIBS despite
  // its lower case. The path check below tells this copy from the one in the tests' module
  // directory.
  ASSERT_EQ(TxLoadModule(nullptr, 0, "MODTEST", &h), NO_ERROR);
  char path[512];
  ASSERT_EQ(TxQueryModuleName(h, sizeof path, path), NO_ERROR);
  EXPECT_NE(std::string(path).find("/LIBS/libmodtest.so"), std::string::npos) << path;
  TxFreeModule(h);
  ::unsetenv("TARVEX_LIBPATH");
}

TEST(Modules, LibraryDataIsSharedByEveryProcessThatLoadsIt) {
  tvxtest::EmulatedRoot root;
  LibPath lp;
  HMODULE h = 0;
  ASSERT_EQ(TxLoadModule(nullptr, 0, "MODTEST", &h), NO_ERROR);
  PFN fn = nullptr;
  ASSERT_EQ(TxQueryProcAddr(h, 0, "MODCOUNT", &fn), NO_ERROR);
  // Nothing checks this cast, so the type has to match the exported function exactly.
  auto count = TX_PFN_CAST(ULONG(*)(void), fn);
  // MODCOUNT returns the value before adding one. A fresh root starts at 0, this process takes 0
  // and 1, the two helper processes report 2 and 3, and the next call here gives 4. A private copy
  // per process would start each helper at 0 again.
  EXPECT_EQ(count(), 0u);
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(proctest::runHelper({"module", "MODTEST"}).codeResult, 2u);
  EXPECT_EQ(proctest::runHelper({"module", "modtest"}).codeResult, 3u);
  EXPECT_EQ(count(), 4u);
  TxFreeModule(h);
}

}  // namespace
