// Executable typing, sampling, the module-name hit and the fingerprint's file access.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/fingerprint.h"

using namespace inv;
using namespace invtest;

namespace {

struct Result {
  int rc;
  ExeFingerprint fp;
};

Result fingerprintOf(const tvxtest::EmulatedRoot &root, const std::string &path, const std::string &bytes,
                     const Stamp &stamp = Stamp{}) {
  place(root, path, bytes, stamp);
  Result r{};
  FileStamp fs{packedDate(stamp), packedTime(stamp)};
  r.rc = MakeFingerprint(path.c_str(), &fs, static_cast<ULONG>(bytes.size()), &r.fp);
  return r;
}

// The sample values of a key ("nnnn" then eight hex digits per sample).
std::vector<uint32_t> samplesOf(const char *key) {
  std::string k(key, strnlen(key, KEY_ROOM));
  std::vector<uint32_t> out;
  int n = std::stoi(k.substr(0, 4));
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint32_t>(std::stoul(k.substr(4 + 8 * i, 8), nullptr, 16)));
  return out;
}

std::vector<uint32_t> dwordsAt(const std::string &bytes, const std::vector<size_t> &offsets) {
  std::vector<uint32_t> out;
  for (size_t o : offsets) out.push_back(dwordAt(bytes, o));
  return out;
}

TEST(ExecutableType, HeadersDecideTheType) {
  tvxtest::EmulatedRoot root;
  std::string mz30 = mz(64, 0).substr(0, 30);
  std::string shortNe = mz(250, 200);
  shortNe[200] = 'N';
  shortNe[201] = 'E';
  std::string shortLx = mz(0x80 + 150, 0x80);
  shortLx[0x80] = 'L';
  shortLx[0x81] = 'X';
  struct Case {
    const char *name;
    std::string path;
    std::string bytes;
    int rc;
    int type;
  } cases[] = {
      {"plain MZ", "C:\\T\\DOS.EXE", mz(300, 0), RC_OK, EXE_DOS_16},
      {"header offset 65536", "C:\\T\\BIG.EXE", mz(300, 0x10000), RC_OK, EXE_DOS_16},
      {"header offset past the end", "C:\\T\\PAST.EXE", mz(300, 5000), RC_OK, EXE_DOS_16},
      {"header offset beyond the seek range", "C:\\T\\NEG.EXE", mz(300, 0x80000080u), RC_OK, EXE_DOS_16},
      {"30-byte MZ named .COM", "C:\\T\\MZ30.COM", mz30, RC_OK, EXE_COM},
      {"30-byte MZ named .EXE", "C:\\T\\MZ30.EXE", mz30, RC_NOT_EXECUTABLE, -1},
      {"NE header cut short", "C:\\T\\SHORTNE.EXE", shortNe, RC_OK, EXE_DOS_16},
      {"LX header cut short", "C:\\T\\SHORTLX.EXE", shortLx, RC_OK, EXE_DOS_16},
      {"LX", "C:\\T\\LX.EXE", lx({}), RC_OK, EXE_TVX_32},
      {"PE stub", "C:\\T\\PE.EXE", peStub(), RC_OK, EXE_DOS_16},
      {"LE stub", "C:\\T\\LE.EXE", leStub(), RC_OK, EXE_DOS_16},
      {"headerless .COM", "C:\\T\\TOOL.COM", headerless(200), RC_OK, EXE_COM},
      {"headerless .EXE", "C:\\T\\TOOL.EXE", headerless(200), RC_NOT_EXECUTABLE, -1},
      {"headerless .DLL", "C:\\T\\TOOL.DLL", headerless(200), RC_NOT_EXECUTABLE, -1},
      {"headerless in a .COM directory", "C:\\TOOLS.COM\\PROG.EXE", headerless(200), RC_OK, EXE_COM},
      {"lower-case .com", "C:\\T\\lower.com", headerless(200), RC_OK, EXE_COM},
  };
  for (const Case &c : cases) {
    Result r = fingerprintOf(root, c.path, c.bytes);
    EXPECT_EQ(r.rc, c.rc) << c.name;
    if (c.rc == RC_OK) {
      EXPECT_EQ(+r.fp.type, c.type) << c.name;
    }
  }
}

TEST(ExecutableType, EveryNewStyleTargetByte) {
  tvxtest::EmulatedRoot root;
  const struct {
    uint8_t target;
    int type;
  } cases[] = {{0, EXE_UNKNOWN}, {1, EXE_TVX_16}, {2, EXE_WIN_16},    {3, EXE_DOS_16},
               {4, EXE_WIN_16},  {5, EXE_TVX_16}, {0x42, EXE_TVX_16}, {0xFF, EXE_TVX_16}};
  for (const auto &c : cases) {
    NeShape def;
    def.target = c.target;
    def.modules = {"DOSCALLS"};
    Result r = fingerprintOf(root, "C:\\NE\\T" + std::to_string(c.target) + ".EXE", ne(def));
    ASSERT_EQ(r.rc, RC_OK) << int(c.target);
    EXPECT_EQ(+r.fp.type, c.type) << "target " << int(c.target);
    EXPECT_STREQ(TypeTokenFromCode(r.fp.type), TypeTokenFromCode(c.type));
  }
}

TEST(ExecutableType, TokensAndCodes) {
  const char *tokens[] = {"UNKNOWN", "COM", "DOS_16", "WIN_16", "TVX_16", "TVX_32"};
  for (int c = 0; c < 6; ++c) {
    EXPECT_STREQ(TypeTokenFromCode(c), tokens[c]);
    EXPECT_EQ(TypeCodeFromToken(tokens[c]), c);
  }
  EXPECT_STREQ(TypeTokenFromCode(6), "UNKNOWN");
  EXPECT_STREQ(TypeTokenFromCode(-1), "UNKNOWN");
  EXPECT_EQ(TypeCodeFromToken("dos_16"), -1);
  EXPECT_EQ(TypeCodeFromToken("DOS_16 "), -1);
}

TEST(ExecutableType, ShortMzHeaderReadsItsMissingOffsetBytesAsZero) {
  // 48 to 63 bytes: the header offset at byte 60 lies (partly) beyond what was read.
  tvxtest::EmulatedRoot root;
  for (size_t n : {48u, 55u, 60u, 62u, 63u}) {
    std::string b = mz(64, 0x80).substr(0, n);
    Result r = fingerprintOf(root, "C:\\S\\MZ" + std::to_string(n) + ".EXE", b);
    ASSERT_EQ(r.rc, RC_OK) << n;
    EXPECT_EQ(+r.fp.type, EXE_DOS_16) << n;
  }
}

TEST(Sampling, WorkedOffsets) {
  // Counting fill: the double word at a multiple of 4 holds its own offset.
  tvxtest::EmulatedRoot root;
  struct Case {
    size_t size;
    std::vector<size_t> offsets;
    const char *count;
  } cases[] = {
      {1000, {4, 132, 260, 388, 516, 644, 772, 996}, "0008"},
      {1003, {4, 132, 260, 388, 516, 644, 772, 999}, "0008"},  // the eighth is read at n - 4
      {100, {4, 20, 36, 52, 68, 84}, "0006"},
      {40, {4, 12, 20, 28}, "0004"},
      {12, {4}, "0001"},
      {9, {4}, "0001"},
      {8, {}, "0000"},
  };
  for (const Case &c : cases) {
    std::string bytes = headerless(c.size);
    Result r = fingerprintOf(root, "C:\\W\\F" + std::to_string(c.size) + ".COM", bytes);
    ASSERT_EQ(r.rc, RC_OK) << c.size;
    EXPECT_EQ(std::string(r.fp.key, 4), c.count) << c.size;
    EXPECT_EQ(samplesOf(r.fp.key), dwordsAt(bytes, c.offsets)) << c.size;
    EXPECT_EQ(strnlen(r.fp.key, KEY_ROOM), 4 + 8 * c.offsets.size());
  }
}

TEST(Sampling, KeyTextIsUpperCaseHex) {
  tvxtest::EmulatedRoot root;
  std::string bytes = headerless(40);
  put32(bytes, 12, 0xABCDEF01u);
  Result r = fingerprintOf(root, "C:\\W\\HEX.COM", bytes);
  ASSERT_EQ(r.rc, RC_OK);
  EXPECT_STREQ(r.fp.key, "000400000004ABCDEF01000000140000001C");
}

TEST(Sampling, TinyFilesAreRefused) {
  tvxtest::EmulatedRoot root;
  for (size_t n = 0; n <= 9; ++n) {
    Result r = fingerprintOf(root, "C:\\TINY\\T" + std::to_string(n) + ".COM", headerless(n));
    if (n < 8) {
      EXPECT_EQ(r.rc, RC_BAD_PARAMETER) << n;
    } else {
      EXPECT_EQ(r.rc, RC_OK) << n;
      EXPECT_STREQ(r.fp.key, n == 8 ? "0000" : "000100000004") << n;
    }
  }
}

TEST(Sampling, RefusesMissingArgumentsAndUnopenableFiles) {
  tvxtest::EmulatedRoot root;
  place(root, "C:\\A.COM", headerless(64));
  FileStamp st{};
  ExeFingerprint fp;
  std::memset(&fp, 0x55, sizeof fp);
  EXPECT_EQ(MakeFingerprint("C:\\A.COM", nullptr, 64, &fp), RC_BAD_PARAMETER);
  EXPECT_EQ(+fp.size, 0u);  // the record was cleared first
  EXPECT_EQ(MakeFingerprint(nullptr, &st, 64, &fp), RC_BAD_PARAMETER);
  EXPECT_EQ(MakeFingerprint("C:\\A.COM", &st, 64, nullptr), RC_BAD_PARAMETER);
  EXPECT_EQ(MakeFingerprint("C:\\MISSING.COM", &st, 64, &fp), RC_OPEN_FAILED);
}

TEST(Sampling, RecordCarriesSizeUpperCaseNameAndDateText) {
  tvxtest::EmulatedRoot root;
  Stamp stamp{1999, 12, 31, 23, 59, 58};
  Result r = fingerprintOf(root, "C:\\apps\\setup.exe", mz(300, 0), stamp);
  ASSERT_EQ(r.rc, RC_OK);
  EXPECT_EQ(+r.fp.size, 300u);
  EXPECT_STREQ(r.fp.name, "SETUP.EXE");
  EXPECT_STREQ(r.fp.date, "19991231235929");  // the seconds field is the two-second count
  EXPECT_STREQ(FormatExeDate(r.fp.date), "31/12/1999  23:59:29");
  EXPECT_EQ(r.fp.hasKey, 0);
  EXPECT_EQ(r.fp.entry[0], '\0');

  std::string longName(140, 'n');
  Result l = fingerprintOf(root, "C:\\L\\" + longName + ".com", headerless(20));
  ASSERT_EQ(l.rc, RC_OK);
  EXPECT_EQ(std::string(l.fp.name), std::string(129, 'N'));
}

TEST(Sampling, BaseNameAndDateHelpers) {
  EXPECT_STREQ(BaseName("C:\\A\\B.EXE"), "B.EXE");
  EXPECT_STREQ(BaseName("C:B.EXE"), "B.EXE");
  EXPECT_STREQ(BaseName("B.EXE"), "B.EXE");
  EXPECT_STREQ(BaseName("C:\\DIR\\"), "");
  EXPECT_STREQ(FormatExeDate("200005171030220"), "17/05/2000  10:30:22");
  EXPECT_STREQ(FormatExeDate("000000000000000"), "00/00/0000  00:00:00");
}

// Module-name hit, observed through the sample it replaces.
//
// New-style fixtures of 1,844 bytes sample at 4 + 234 k; the names table starts at 0xE0, so
// with the modules {A(8), B(8), ...} the second name's first character is at 235 and the
// third's at 244: the sample at 238 lies in the window of 235 (231..243) but not of 244.
TEST(ModuleNameHit, NewStyleReferencesInOrder) {
  tvxtest::EmulatedRoot root;
  struct Case {
    const char *name;
    uint8_t target;
    std::vector<std::string> modules;
    bool hit;
  } cases[] = {
      {"DOSCALLS second", 1, {"KBDCALLS", "DOSCALLS", "QRDVCERT"}, true},
      {"QRDVCERT second", 1, {"KBDCALLS", "QRDVCERT"}, true},
      {"longer name with the prefix", 1, {"KBDCALLS", "DOSCALLSX"}, true},
      {"neither", 1, {"KBDCALLS", "VIOCALLS"}, false},
      {"windowing target is not searched", 2, {"KBDCALLS", "DOSCALLS"}, false},
      {"no references", 1, {}, false},
  };
  int i = 0;
  for (const Case &c : cases) {
    NeShape def;
    def.target = c.target;
    def.modules = c.modules;
    def.size = 1844;
    std::string bytes = ne(def);
    Result r = fingerprintOf(root, "C:\\HIT\\NE" + std::to_string(i++) + ".EXE", bytes);
    ASSERT_EQ(r.rc, RC_OK) << c.name;
    std::vector<uint32_t> s = samplesOf(r.fp.key);
    ASSERT_EQ(s.size(), 8u) << c.name;
    EXPECT_EQ(s[1], c.hit ? 235u : dwordAt(bytes, 238)) << c.name;
    EXPECT_EQ(s[0], dwordAt(bytes, 4)) << c.name;
  }
  NeShape def;
  def.modules = {"KBDCALLS", "DOSCALLS"};
  def.size = 1844;
  EXPECT_EQ(neNameOffset(def, 1), 235u);  // the fixture's own layout, as assumed above
}

TEST(ModuleNameHit, NewStyleShortReadsFail) {
  tvxtest::EmulatedRoot root;
  // The name read needs 256 bytes from the length byte on, also near the end of the file.
  NeShape nearEnd;
  nearEnd.modules = {"KBDCALLS", "DOSCALLS"};
  nearEnd.size = 400;
  EXPECT_EQ(fingerprintOf(root, "C:\\NE\\NEAREND.EXE", ne(nearEnd)).rc, RC_READ_FAILED);
  // A reference count far larger than the file: the table read comes short.
  NeShape big;
  big.modules = {"DOSCALLS"};
  std::string bytes = ne(big);
  put16(bytes, kHeaderAt + 30, 0xFFFF);
  EXPECT_EQ(fingerprintOf(root, "C:\\NE\\MANYREFS.EXE", bytes).rc, RC_READ_FAILED);
  // A reference that points past the file fails the name read.
  NeShape far;
  far.modules = {"DOSCALLS"};
  std::string farBytes = ne(far);
  put16(farBytes, kHeaderAt + 0x40, 0xF000);
  EXPECT_EQ(fingerprintOf(root, "C:\\NE\\FARREF.EXE", farBytes).rc, RC_READ_FAILED);
}

TEST(ModuleNameHit, LinearTableWindow) {
  // 1,000 bytes sample at 4, 132, 260, 388, 516, 644, 772 and 996. The window around a hit h
  // is the open interval h - 4 .. h + 8.
  tvxtest::EmulatedRoot root;
  struct Case {
    uint32_t hit;
    std::vector<int> replaced;  // indexes of samples that carry the hit
  } cases[] = {
      {600, {}},   // 516 and 644 lie outside 596..608
      {384, {3}},  // 388 inside 380..392
      {381, {3}},  // 388 inside 377..389
      {392, {}},   // 388 is the window's lower bound, not inside
      {380, {}},   // 388 is the window's upper bound, not inside
      {262, {2}},  // 260 inside 258..270
  };
  for (const Case &c : cases) {
    LxShape def;
    def.modules = {"DOSCALLS"};
    def.tableAt = c.hit - 1;
    def.size = 1000;
    ASSERT_EQ(lxNameOffset(def, 0), c.hit);
    std::string bytes = lx(def);
    Result r = fingerprintOf(root, "C:\\LX\\H" + std::to_string(c.hit) + ".DLL", bytes);
    ASSERT_EQ(r.rc, RC_OK) << c.hit;
    EXPECT_EQ(+r.fp.type, EXE_TVX_32);
    std::vector<uint32_t> expected = dwordsAt(bytes, {4, 132, 260, 388, 516, 644, 772, 996});
    for (int idx : c.replaced) expected[static_cast<size_t>(idx)] = c.hit;
    EXPECT_EQ(samplesOf(r.fp.key), expected) << "hit " << c.hit;
  }
}

TEST(ModuleNameHit, LinearNamesInOrderOverTheBytesRead) {
  tvxtest::EmulatedRoot root;
  struct Case {
    const char *name;
    std::vector<std::string> modules;
    uint16_t count;
    int hitIndex;  // -1: no hit
  } cases[] = {
      {"QRDVCERT after another", {"PMWIN", "QRDVCERT"}, 0xFFFF, 1},
      {"DOSCALLS before QRDVCERT", {"DOSCALLS", "QRDVCERT"}, 0xFFFF, 0},
      {"neither", {"PMWIN", "PMGPI"}, 0xFFFF, -1},
      {"count stops the walk", {"PMWIN", "DOSCALLS"}, 1, -1},
      {"count far beyond the bytes read", {"PMWIN", "DOSCALLS"}, 0xFFFF, 1},
      {"no import modules", {}, 0, -1},
  };
  int i = 0;
  for (const Case &c : cases) {
    LxShape def;
    def.modules = c.modules;
    def.count = c.count;
    def.size = 1000;
    // Put the wanted name so that its first character is the hit that replaces sample 388.
    if (c.hitIndex >= 0) {
      def.tableAt = 0;
      uint32_t before = lxNameOffset(def, static_cast<size_t>(c.hitIndex));
      def.tableAt = 386 - before;
    } else {
      def.tableAt = 380;
    }
    std::string bytes = lx(def);
    Result r = fingerprintOf(root, "C:\\LXN\\N" + std::to_string(i++) + ".EXE", bytes);
    ASSERT_EQ(r.rc, RC_OK) << c.name;
    std::vector<uint32_t> s = samplesOf(r.fp.key);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[3], c.hitIndex >= 0 ? 386u : dwordAt(bytes, 388)) << c.name;
  }
}

TEST(ModuleNameHit, LinearTableOffsetIsAFileOffset) {
  // The table offset is used as stored, not added to the header's position.
  tvxtest::EmulatedRoot root;
  LxShape def;
  def.modules = {"DOSCALLS"};
  def.tableAt = 385;  // hit 386 replaces the sample at 388
  def.size = 1000;
  std::string bytes = lx(def);
  // A decoy at header + table offset that must not be found instead.
  std::string decoy = "\x08QRDVCERT";
  bytes.replace(kHeaderAt + 385, decoy.size(), decoy);
  Result r = fingerprintOf(root, "C:\\LX\\ABS.EXE", bytes);
  ASSERT_EQ(r.rc, RC_OK);
  EXPECT_EQ(samplesOf(r.fp.key)[3], 386u);
}

TEST(ModuleNameHit, LinearTableFailures) {
  tvxtest::EmulatedRoot root;
  LxShape past;
  past.modules = {};
  past.count = 3;
  past.tableAt = 5000;  // beyond the end: nothing comes
  EXPECT_EQ(fingerprintOf(root, "C:\\LX\\PAST.EXE", lx(past)).rc, RC_READ_FAILED);
  LxShape negative;
  negative.count = 3;
  negative.tableAt = 0x80000000u;
  EXPECT_EQ(fingerprintOf(root, "C:\\LX\\NEG.EXE", lx(negative)).rc, RC_SEEK_FAILED);
}

TEST(FingerprintCost, ReadsOnlyHeadersTablesAndSamples) {
  tvxtest::EmulatedRoot root;
  struct Case {
    const char *name;
    std::string path;
    std::string bytes;
    unsigned long long maxBytes;
  } cases[] = {
      {"linear, 1 MB", "C:\\BIG\\LX.DLL",
       [] {
         LxShape s;
         s.modules = {"PMWIN", "DOSCALLS"};
         s.size = 1 << 20;
         return lx(s);
       }(),
       256 + 256 + 2 * 260 + 8 * 4},
      {"new-style, 1 MB", "C:\\BIG\\NE.EXE",
       [] {
         NeShape s;
         s.modules = {"KBDCALLS", "VIOCALLS", "DOSCALLS"};
         s.size = 1 << 20;
         return ne(s);
       }(),
       256 + 256 + 3 * 2 + 3 * 256 + 8 * 4},
      {"headerless, 1 MB", "C:\\BIG\\RAW.COM", headerless(1 << 20), 256 + 8 * 4},
  };
  for (const Case &c : cases) {
    place(root, c.path, c.bytes);
    FingerprintCounters() = FingerprintIo{};
    FileStamp st{packedDate(Stamp{}), packedTime(Stamp{})};
    ExeFingerprint fp;
    ASSERT_EQ(MakeFingerprint(c.path.c_str(), &st, static_cast<ULONG>(c.bytes.size()), &fp), RC_OK) << c.name;
    EXPECT_EQ(FingerprintCounters().opens, 1u) << c.name;
    EXPECT_LE(FingerprintCounters().bytesRead, c.maxBytes) << c.name;
  }
}

}  // namespace

namespace {

// The size the directory listing gave and the file's own length can differ (the file
// changed since): the samples are planned over the listed size and read from the file as
// it is, whether the file is read whole at once or piece by piece.
TEST(FingerprintCost, ListedSizeAndFileDisagree) {
  tvxtest::EmulatedRoot root;
  LxShape far;  // import names beyond the listed size
  far.modules = {"DOSCALLS"};
  far.tableAt = 3000;
  far.size = 4000;
  std::string farBytes = lx(far);
  struct Case {
    const char *name;
    std::string bytes;
    ULONG listed;
    std::vector<size_t> offsets;  // sampled double words
  } cases[] = {
      {"grown", headerless(2000), 1000, {4, 132, 260, 388, 516, 644, 772, 996}},
      {"shrunk", headerless(500), 1000, {4, 132, 260, 388}},
      {"shrunk below the header", headerless(100), 300, {4, 45, 86}},
      {"grown, large listed size",
       headerless(300000),
       200000,
       {4, 25007, 50010, 75013, 100016, 125019, 150022, 199996}},
      {"names beyond the listed size", farBytes, 1000, {4, 132, 260, 388, 516, 644, 772, 996}},
  };
  int i = 0;
  for (const Case &c : cases) {
    std::string path = "C:\\SZ\\F" + std::to_string(i++) + ".COM";
    place(root, path, c.bytes);
    FileStamp st{packedDate(Stamp{}), packedTime(Stamp{})};
    ExeFingerprint fp;
    ASSERT_EQ(MakeFingerprint(path.c_str(), &st, c.listed, &fp), RC_OK) << c.name;
    EXPECT_EQ(samplesOf(fp.key), dwordsAt(c.bytes, c.offsets)) << c.name;
    EXPECT_EQ(fp.size, c.listed) << c.name;
  }
  // Read whole, the import names past the listed size are still found in the file.
  place(root, "C:\\SZ\\FAR.DLL", farBytes);
  FileStamp st{packedDate(Stamp{}), packedTime(Stamp{})};
  ExeFingerprint fp;
  ASSERT_EQ(MakeFingerprint("C:\\SZ\\FAR.DLL", &st, 3004, &fp), RC_OK);
  EXPECT_EQ(+fp.type, EXE_TVX_32);
  std::vector<uint32_t> s = samplesOf(fp.key);
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[7], lxNameOffset(far, 0)) << "the eighth sample, at 3000, lies next to the name at 3001";
}

// A small executable costs one open and one read of its bytes, whatever its kind.
TEST(FingerprintCost, SmallFilesAreReadWithOneCall) {
  tvxtest::EmulatedRoot root;
  NeShape ne16;
  ne16.modules = {"KBDCALLS", "DOSCALLS"};
  ne16.size = 3000;
  LxShape lx32;
  lx32.modules = {"PMWIN", "DOSCALLS"};
  lx32.size = 5000;
  struct Case {
    const char *path;
    std::string bytes;
  } cases[] = {{"C:\\ONE\\NE.EXE", ne(ne16)}, {"C:\\ONE\\LX.DLL", lx(lx32)}, {"C:\\ONE\\RAW.COM", headerless(700)}};
  for (const Case &c : cases) {
    place(root, c.path, c.bytes);
    FingerprintCounters() = FingerprintIo{};
    FileStamp st{packedDate(Stamp{}), packedTime(Stamp{})};
    ExeFingerprint fp;
    ASSERT_EQ(MakeFingerprint(c.path, &st, static_cast<ULONG>(c.bytes.size()), &fp), RC_OK) << c.path;
    EXPECT_EQ(FingerprintCounters().opens, 1u) << c.path;
    EXPECT_EQ(FingerprintCounters().reads, 1u) << c.path;
    EXPECT_EQ(FingerprintCounters().seeks, 0u) << c.path;
    EXPECT_EQ(FingerprintCounters().bytesRead, c.bytes.size()) << c.path;
  }
}

}  // namespace
