// The export table: every ordinal resolves to its export through the module loader, the
// ordinals other libraries import work as they use them, and nothing else is exported.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "tvxtest.hpp"

// The REXX functions' own header cannot share a unit with the platform's types; only
// their addresses are needed here.
extern "C" void RXKLUINFO(void);
// These declarations give the linker a name whose address can be taken. Their void signature is
// not the real one, so nothing may be called through them.
extern "C" void RXKLUSEARCHPATH(void);
// Likewise the box classes' members and type information, under the names they are
// exported by.
extern "C" void KLUABOUTDLG(void);
// With C linkage the identifier is used as the symbol just as written, so an already mangled C++
// name is not mangled a second time. In these names C1 marks a constructor and D1 a destructor of
// the complete object.
extern "C" void _ZN11KluAboutBoxC1EP6Window6StringS2_t(void);
extern "C" void _ZN11KluAboutBox5PaintERK9Rectangle(void);
extern "C" void _ZN11KluAboutBox9ButtonHdlEP6Button(void);
// The message boxes have two constructors apiece: this form takes a message file name before the
// number, and the next one leaves it out. The nine strings after the number are the inserts %1 to
// %9.
extern "C" void _ZN10KluMessBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_(void);
extern "C" void _ZN10KluMessBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_(void);
extern "C" void _ZN11KluErrorBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_(void);
extern "C" void _ZN11KluErrorBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_(void);
extern "C" void _ZN13KluWarningBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_(void);
extern "C" void _ZN13KluWarningBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_(void);
// The info box has no unsigned short (the t after Window in the other names), which is why the box
// tests create it without a style argument.
extern "C" void _ZN10KluInfoBoxC1EP6WindowRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_(void);
extern "C" void _ZN10KluInfoBoxC1EP6WindowRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_(void);
extern "C" void _ZN11KluQueryBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_(void);
extern "C" void _ZN11KluQueryBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_(void);
extern "C" void _ZN11KluAboutBoxD1Ev(void);
extern "C" void _ZN10KluMessBoxD1Ev(void);
extern "C" void _ZN11KluErrorBoxD1Ev(void);
extern "C" void _ZN13KluWarningBoxD1Ev(void);
extern "C" void _ZN10KluInfoBoxD1Ev(void);
extern "C" void _ZN11KluQueryBoxD1Ev(void);
// The _ZTI symbols are type information objects, not functions. Declaring them as functions is
// enough here, since they serve only as addresses in the table.
extern "C" void _ZTI11KluAboutBox(void);
extern "C" void _ZTI10KluMessBox(void);
extern "C" void _ZTI11KluErrorBox(void);
extern "C" void _ZTI13KluWarningBox(void);
extern "C" void _ZTI10KluInfoBox(void);
extern "C" void _ZTI11KluQueryBox(void);

namespace envtest {
namespace {

// Each export with the function as this program links it.
const std::vector<tvxtest::LinkedExport> kExports = {
    {1, "KLUGETVERSION", reinterpret_cast<void *>(&KLUGETVERSION)},
    {2, "KLUABOUTDLG", reinterpret_cast<void *>(&KLUABOUTDLG)},
    {3, "KLUGETMESSAGE", reinterpret_cast<void *>(&KLUGETMESSAGE)},
    {4, "KLUGETMESSAGEPREFIX", reinterpret_cast<void *>(&KLUGETMESSAGEPREFIX)},
    {5, "KLULOGFILEENUMERATE", reinterpret_cast<void *>(&KLULOGFILEENUMERATE)},
    {6, "KLULOGFILEGETINFO", reinterpret_cast<void *>(&KLULOGFILEGETINFO)},
    {7, "KLULOGFILEREGISTER", reinterpret_cast<void *>(&KLULOGFILEREGISTER)},
    {8, "KLULOGFILEWRITE", reinterpret_cast<void *>(&KLULOGFILEWRITE)},
    {9, "KLULOGFILERESET", reinterpret_cast<void *>(&KLULOGFILERESET)},
    {10, "KLULOGFILEPRUNE", reinterpret_cast<void *>(&KLULOGFILEPRUNE)},
    {11, "KLUSEARCHPATH", reinterpret_cast<void *>(&KLUSEARCHPATH)},
    {12, "KLUCLOSEPROFILE", reinterpret_cast<void *>(&KLUCLOSEPROFILE)},
    {13, "KLUOPENPROFILE", reinterpret_cast<void *>(&KLUOPENPROFILE)},
    {14, "KLUQUERYPROFILEDATA", reinterpret_cast<void *>(&KLUQUERYPROFILEDATA)},
    {15, "KLUQUERYPROFILEINT", reinterpret_cast<void *>(&KLUQUERYPROFILEINT)},
    {16, "KLUQUERYPROFILESIZE", reinterpret_cast<void *>(&KLUQUERYPROFILESIZE)},
    {17, "KLUQUERYPROFILESTRING", reinterpret_cast<void *>(&KLUQUERYPROFILESTRING)},
    {18, "KLUWRITEPROFILEDATA", reinterpret_cast<void *>(&KLUWRITEPROFILEDATA)},
    {19, "KLUWRITEPROFILEINT", reinterpret_cast<void *>(&KLUWRITEPROFILEINT)},
    {20, "KLUWRITEPROFILESTRING", reinterpret_cast<void *>(&KLUWRITEPROFILESTRING)},
    {21, "IUOORPROD", reinterpret_cast<void *>(&IUOORPROD)},
    {22, "GETINFO", reinterpret_cast<void *>(&GETINFO)},
    {23, "SETINFO", reinterpret_cast<void *>(&SETINFO)},
    {24, "RXKLUINFO", reinterpret_cast<void *>(&RXKLUINFO)},
    {25, "RXKLUSEARCHPATH", reinterpret_cast<void *>(&RXKLUSEARCHPATH)},
    {26, "_ZN11KluAboutBoxC1EP6Window6StringS2_t", reinterpret_cast<void *>(&_ZN11KluAboutBoxC1EP6Window6StringS2_t)},
    {27, "_ZN11KluAboutBox5PaintERK9Rectangle", reinterpret_cast<void *>(&_ZN11KluAboutBox5PaintERK9Rectangle)},
    {28, "_ZN11KluAboutBox9ButtonHdlEP6Button", reinterpret_cast<void *>(&_ZN11KluAboutBox9ButtonHdlEP6Button)},
    // clang-format off
    {29, "_ZN10KluMessBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_", reinterpret_cast<void *>(&_ZN10KluMessBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_)},
    {30, "_ZN10KluMessBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_", reinterpret_cast<void *>(&_ZN10KluMessBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_)},
    {31, "_ZN11KluErrorBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_", reinterpret_cast<void *>(&_ZN11KluErrorBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_)},
    {32, "_ZN11KluErrorBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_", reinterpret_cast<void *>(&_ZN11KluErrorBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_)},
    {33, "_ZN13KluWarningBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_", reinterpret_cast<void *>(&_ZN13KluWarningBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_)},
    {34, "_ZN13KluWarningBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_", reinterpret_cast<void *>(&_ZN13KluWarningBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_)},
    {35, "_ZN10KluInfoBoxC1EP6WindowRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_", reinterpret_cast<void *>(&_ZN10KluInfoBoxC1EP6WindowRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_)},
    {36, "_ZN10KluInfoBoxC1EP6WindowRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_", reinterpret_cast<void *>(&_ZN10KluInfoBoxC1EP6WindowRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_)},
    {37, "_ZN11KluQueryBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_", reinterpret_cast<void *>(&_ZN11KluQueryBoxC1EP6WindowtRK6StringS4_iS4_S4_S4_S4_S4_S4_S4_S4_S4_)},
    {38, "_ZN11KluQueryBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_", reinterpret_cast<void *>(&_ZN11KluQueryBoxC1EP6WindowtRK6StringiS4_S4_S4_S4_S4_S4_S4_S4_S4_)},
    // clang-format on
    {39, "_ZN11KluAboutBoxD1Ev", reinterpret_cast<void *>(&_ZN11KluAboutBoxD1Ev)},
    {40, "_ZN10KluMessBoxD1Ev", reinterpret_cast<void *>(&_ZN10KluMessBoxD1Ev)},
    {41, "_ZN11KluErrorBoxD1Ev", reinterpret_cast<void *>(&_ZN11KluErrorBoxD1Ev)},
    {42, "_ZN13KluWarningBoxD1Ev", reinterpret_cast<void *>(&_ZN13KluWarningBoxD1Ev)},
    {43, "_ZN10KluInfoBoxD1Ev", reinterpret_cast<void *>(&_ZN10KluInfoBoxD1Ev)},
    {44, "_ZN11KluQueryBoxD1Ev", reinterpret_cast<void *>(&_ZN11KluQueryBoxD1Ev)},
    {45, "_ZTI11KluAboutBox", reinterpret_cast<void *>(&_ZTI11KluAboutBox)},
    {46, "_ZTI10KluMessBox", reinterpret_cast<void *>(&_ZTI10KluMessBox)},
    {47, "_ZTI11KluErrorBox", reinterpret_cast<void *>(&_ZTI11KluErrorBox)},
    {48, "_ZTI13KluWarningBox", reinterpret_cast<void *>(&_ZTI13KluWarningBox)},
    {49, "_ZTI10KluInfoBox", reinterpret_cast<void *>(&_ZTI10KluInfoBox)},
    {50, "_ZTI11KluQueryBox", reinterpret_cast<void *>(&_ZTI11KluQueryBox)},
};

// Loads the library through the module loader for each test and frees it afterwards, so the tests
// look at it as another program would, not through this program's own linkage.
class Exports : public EnvTest {
 protected:
  void SetUp() override {
    char fail[64] = "";
    // A fatal failure here skips the test body, so the tests can rely on a valid module handle.
    ASSERT_EQ(TxLoadModule(fail, sizeof fail, "MILIEU2", &module), NO_ERROR) << fail;
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, and then there is no module to free.
    if (module) TxFreeModule(module);
  }
  // Looks up by number, with no name given. A failed lookup gives null and reports nothing, so
  // callers must check the pointer before they call through it.
  PFN byOrdinal(ULONG ordinal) const {
    PFN pfn = nullptr;
    return TxQueryProcAddr(module, ordinal, nullptr, &pfn) == NO_ERROR ? pfn : nullptr;
  }
  HMODULE module = 0;
};

// The table pairs each ordinal and name with the address this program was linked to, which gives
// the loader's result something to be compared with.
TEST_F(Exports, EachOrdinalResolvesToItsExport) { tvxtest::expectLoaderFinds(module, kExports); }

TEST_F(Exports, TheExportsAreAllThereIs) {
  char path[CCHMAXPATH * 4];
  // Must succeed, because the checks below read the module file under this path and the buffer has
  // no initial value.
  ASSERT_EQ(TxQueryModuleName(module, sizeof path, path), NO_ERROR);
  std::vector<std::pair<uint32_t, std::string>> expected;
  // Only ordinal and name are passed on; the addresses belong to this running program and mean
  // nothing in the module file.
  for (const auto &x : kExports) expected.emplace_back(x.ordinal, x.name);
  tvxtest::expectExports(path, expected);
  // The mangled name stands for milieu2::productMode(), a function inside the library.
  EXPECT_FALSE(tvxtest::exposesSymbol(path, "_ZN7milieu211productModeEv")) << "internals are not exported";
  // Ordinals beyond the table answer as missing, not as something else.
  PFN pfn = nullptr;
  // The table ends at 50, so 51 is the first free ordinal. A new export has to be added to
  // kExports and its ordinal taken out of this list.
  for (ULONG free : {51u, 52u, 1000u})
    EXPECT_EQ(TxQueryProcAddr(module, free, nullptr, &pfn), static_cast<APIRET>(ERROR_INVALID_ORDINAL)) << free;
}

// Walks through the calls in the order an importing program makes them: the answer of GETINFO
// names the INI file, which is then opened, queried and closed through ordinals alone.
TEST_F(Exports, TheImportingLibrariesWayByOrdinal) {
  useSuiteIni();
  HINI suite = VpOpenProfile(0, kSuiteIni);
  // Written through the platform's own calls and closed before the library opens the file, so the
  // value read later does not depend on the library's write functions.
  ASSERT_TRUE(VpWriteProfileString(suite, "KELPUP", "Access", "NFS"));
  VpCloseProfile(suite);

  // The data-file library: the mode by ordinal 21.
  auto mode = TX_PFN_CAST(LONG(*)(void), byOrdinal(21));
  ASSERT_NE(mode, nullptr);
  // No mode flag has been written, and without one the library is in product mode, which it
  // reports as 1. The short name Skylane below belongs to the same mode.
  EXPECT_EQ(mode(), 1);

  // The network launcher: GETINFO (22), open (13), query string (17), close (12).
  auto getinfo = TX_PFN_CAST(USHORT(*)(const char *, char *, ULONG *), byOrdinal(22));
  // The loader returns an untyped function pointer. The signature in each cast must match the
  // exported function exactly, since the compiler cannot check it.
  auto open = TX_PFN_CAST(HINI(*)(HAB, PCSZ), byOrdinal(13));
  auto query = TX_PFN_CAST(ULONG(*)(HINI, PCSZ, PCSZ, PCSZ, PVOID, ULONG), byOrdinal(17));
  auto close = TX_PFN_CAST(BOOL(*)(HINI), byOrdinal(12));
  // All four are checked before the first call, because a missing ordinal would otherwise be a
  // call through null.
  ASSERT_TRUE(getinfo && open && query && close);
  char text[256];
  // The length works both ways: it brings in the buffer size and takes back the length of the
  // answer.
  ULONG len = sizeof text;
  ASSERT_EQ(getinfo("SNAME", text, &len), KLU_OK);
  EXPECT_STREQ(text, "Skylane");
  // The call above left 7 here, the length of Skylane. Without the reset the 17 characters of the
  // INI path would be refused as too long for the buffer.
  len = sizeof text;
  ASSERT_EQ(getinfo("INIFILE", text, &len), KLU_OK);
  HINI h = open(0, text);
  ASSERT_NE(h, 0u);
  char access[20];
  // The count includes the terminating NUL that was stored with the string: three characters of
  // NFS and one more make 4.
  EXPECT_EQ(query(h, "KELPUP", "Access", "", access, sizeof access), 4u);
  EXPECT_STREQ(access, "NFS");
  EXPECT_TRUE(close(h));
}

}  // namespace
}  // namespace envtest
