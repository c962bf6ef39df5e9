// Profile files: the readable form, round trips of awkward names and values, damaged or
// foreign files, and what a crashed writer leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tarvex/vp.h"
#include "tvxtest.hpp"

namespace {

// Checks the text form of profiles by writing through the Vp calls and comparing the raw file, and
// by planting raw bytes and asking the Vp calls to read them. Every test first sets up its own
// tvxtest::EmulatedRoot, whose read, write and exists work on paths such as C:\TVX\TVX.INI, while
// host gives the path that system calls need. data() joins a size query and a data query into one
// string, with "<missing>" or "<unreadable>" for a failure at either step. kValid is both the
// expected result of writes and the source of the cut-short files.
std::string data(HINI h, const char *app, const char *key) {
  ULONG size = 0;
  if (!VpQueryProfileSize(h, app, key, &size)) return "<missing>";
  std::string out(size, '?');
  ULONG cb = size;
  if (!VpQueryProfileData(h, app, key, out.data(), &cb)) return "<unreadable>";
  out.resize(cb);
  return out;
}

// Names in a directory as directory searches list them.
std::vector<std::string> listing(const char *pattern) {
  std::vector<std::string> names;
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 buf{};
  // The count goes in by address, so it is set to 1 again before each TxFindNext in case the call
  // before changed it.
  ULONG n = 1;
  APIRET rc = TxFindFirst(pattern, &hdir, FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_READONLY, &buf, sizeof buf,
                          &n, FIL_STANDARD);
  while (rc == NO_ERROR) {
    names.push_back(buf.achName);
    n = 1;
    rc = TxFindNext(hdir, &buf, sizeof buf, &n);
  }
  TxFindClose(hdir);
  return names;
}

// Holds applications and keys in the order they are first written. The end mark followed by
// exactly one line feed must stay last, because EveryCutShortFileIsRefused cuts this text byte by
// byte from the end.
const char kValid[] =
    "; TVX profile\n"
    "[Terrion]\n"
    "Settings = \"0 0 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE\"\n"
    "WinState = \"RESTORE\"\n"
    "[Dovur]\n"
    "Chrh = hex:10 00 00 00\n"
    "; end\n";

TEST(ProfileFormat, FileIsReadableTextWithBinaryInHex) {
  tvxtest::EmulatedRoot root;
  // The writes follow the order of kValid; swapping them would change the file and break the byte
  // comparison.
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "Settings",
                                   "0 0 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE"));
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "WinState", "RESTORE"));
  // 16 is 0x10, so with the low byte first its four bytes are 10 00 00 00, the hex line in kValid.
  LONG chrh = 16;
  ASSERT_TRUE(VpWriteProfileData(HINI_USERPROFILE, "Dovur", "Chrh", &chrh, sizeof chrh));
  EXPECT_EQ(root.read("C:\\TVX\\TVX.INI"), kValid);

  // Escapes for quotes, backslashes and bytes outside printable ASCII; awkward names quoted.
  ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "KELPUP", "SERVERSFILE", "\\\\srv\\a \"b\"\t\x82"));
  ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "a=b", "[x]", "1"));
  // The literal is escaped twice: eight backslashes here are four in the file, which stand for the
  // two that begin \\srv. The tab comes out as \t and the byte 0x82 as \x82.
  EXPECT_EQ(root.read("C:\\TVX\\TVXSYS.INI"),
            "; TVX profile\n"
            "[KELPUP]\n"
            "SERVERSFILE = \"\\\\\\\\srv\\\\a \\\"b\\\"\\t\\x82\"\n"
            "[\"a=b\"]\n"
            "\"[x]\" = \"1\"\n"
            "; end\n");
}

TEST(ProfileFormat, AwkwardNamesAndEveryByteValueRoundTrip) {
  tvxtest::EmulatedRoot root;
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Names that clash with the file's own syntax, used below as application and as key. The last
  // one is the four characters \x41; a writer that left its backslash alone would get the letter A
  // back.
  const std::vector<std::string> names = {
      "plain",      " lead",     "trail ",   "a=b",   "[x]", "\"q\"", ";semi", "back\\slash",
      "line\nfeed", "tab\there", "high\xE9", "a b c", "=",   "]",     "x]y",   "\\x41",
  };
  for (auto &n : names) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(VpWriteProfileData(HINI_USERPROFILE, n.c_str(), n.c_str(), all.data(), ULONG(all.size())));
    ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, n.c_str(), "s", (n + "\x01\xFF\"\\").c_str()));
  }
  // A fresh handle reads the file anew.
  HINI h = VpOpenProfile(0, "C:\\TVX\\TVX.INI");
  ASSERT_NE(h, 0u);
  std::string appList;
  for (auto &n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(data(h, n.c_str(), n.c_str()), all);
    // A string write stores the closing NUL too, hence the extra byte here; the data write checked
    // above stores exactly its 256 bytes.
    EXPECT_EQ(data(h, n.c_str(), "s"), n + "\x01\xFF\"\\" + std::string(1, '\0'));
    appList += n + std::string(1, '\0');
  }
  // Names come back in the order written, each ended by a NUL, with one more NUL to close the
  // list.
  EXPECT_EQ(data(h, nullptr, nullptr), appList + std::string(1, '\0'));
  VpCloseProfile(h);
}

TEST(ProfileFormat, HandWrittenFileWithCrLfCommentsAndBlankLinesReads) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\HAND.INI",
             "; TVX profile\r\n"
             "\r\n"
             "; written by hand\r\n"
             "[ KLU ]\r\n"
             "  Environment   =   \"0\"  \r\n"
             "IniFile = hex:433A5C 53 55\r\n"
             "\"quoted key\" = hex:\r\n"
             "[Empty]\r\n"
             "; end\r\n"
             "\r\n");
  HINI h = VpOpenProfile(0, "C:\\HAND.INI");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(VpQueryProfileInt(h, "KLU", "Environment", 1), 0);
  // The hex pairs 43 3A 5C 53 55 spell C:\SU. Spaces between pairs are optional, and no NUL is
  // added to data given as hex.
  EXPECT_EQ(data(h, "KLU", "IniFile"), "C:\\SU");
  // "hex:" without digits is a present key with a value of length zero, so the result is "" and
  // not "<missing>".
  EXPECT_EQ(data(h, "KLU", "quoted key"), "");
  // An application without keys does not exist.
  EXPECT_EQ(data(h, nullptr, nullptr), std::string("KLU\0\0", 5));
  VpCloseProfile(h);
}

// ---- Damaged and foreign files ----

struct Damaged {
  const char *what;
  std::string bytes;
};

const std::vector<Damaged> &damagedFiles() {
  // Where a header and an end mark surround a bad line, that line alone has to cause the refusal.
  // Entries with raw NUL bytes pass their length, since the constructor would otherwise stop at
  // the first NUL: 14 bytes of header line, 3 NULs, a line feed and 6 bytes of end mark make 24.
  // In "NUL in name" the file holds the escape \x00 as text, so the name has to be checked after
  // decoding.
  static const std::vector<Damaged> files = {
      {"no header", "[Terrion]\nWinState = \"MIN\"\n; end\n"},
      {"other header", "; some profile\n[Terrion]\n; end\n"},
      {"end mark missing", "; TVX profile\n[Terrion]\nWinState = \"MIN\"\n"},
      {"text after end mark", "; TVX profile\n; end\n[Terrion]\nWinState = \"MIN\"\n"},
      {"key outside application", "; TVX profile\nWinState = \"MIN\"\n; end\n"},
      {"unclosed quote", "; TVX profile\n[T]\nk = \"abc\n; end\n"},
      {"bad escape", "; TVX profile\n[T]\nk = \"a\\qb\"\n; end\n"},
      {"short hex escape", "; TVX profile\n[T]\nk = \"a\\x4\"\n; end\n"},
      {"odd hex digits", "; TVX profile\n[T]\nk = hex:123\n; end\n"},
      {"bad hex digit", "; TVX profile\n[T]\nk = hex:1G\n; end\n"},
      {"bare value", "; TVX profile\n[T]\nk = abc\n; end\n"},
      {"no equals sign", "; TVX profile\n[T]\nk \"abc\"\n; end\n"},
      {"text after string", "; TVX profile\n[T]\nk = \"a\" b\n; end\n"},
      {"empty application name", "; TVX profile\n[]\nk = \"a\"\n; end\n"},
      {"empty key name", "; TVX profile\n[T]\n = \"a\"\n; end\n"},
      {"unclosed application", "; TVX profile\n[T\nk = \"a\"\n; end\n"},
      {"duplicate key", "; TVX profile\n[T]\nk = \"a\"\nk = \"b\"\n; end\n"},
      {"duplicate application", "; TVX profile\n[T]\nk = \"a\"\n[T]\nj = \"b\"\n; end\n"},
      {"NUL in name", std::string("; TVX profile\n[T]\n\"a\\x00b\" = \"1\"\n; end\n")},
      {"NUL bytes", std::string("; TVX profile\n\0\0\0\n; end\n", 24)},
      {"binary garbage", std::string("\x7F"
                                     "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                                     20)},
      {"only a newline", "\n"},
  };
  return files;
}

TEST(ProfileDamage, DamagedFilesAreRefusedAndNeverChanged) {
  tvxtest::EmulatedRoot root;
  for (auto &d : damagedFiles()) {
    SCOPED_TRACE(d.what);
    // The same bytes go to two places: BAD.INI is opened by name, while TVX.INI is reached through
    // the special handles, which need no opening.
    root.write("C:\\BAD.INI", d.bytes);
    root.write("C:\\TVX\\TVX.INI", d.bytes);
    EXPECT_EQ(VpOpenProfile(0, "C:\\BAD.INI"), 0u);

    char buf[16] = "xx";
    // A damaged profile acts like a missing entry for queries: the default is copied, and 5 counts
    // its four letters and the NUL.
    EXPECT_EQ(VpQueryProfileString(HINI_USERPROFILE, "Terrion", "WinState", "dflt", buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(VpQueryProfileInt(HINI_USERPROFILE, "T", "k", -1), -1);
    EXPECT_EQ(data(HINI_USERPROFILE, "T", "k"), "<missing>");
    EXPECT_EQ(data(HINI_USERPROFILE, nullptr, nullptr), "<missing>");
    EXPECT_EQ(data(HINI_PROFILE, "T", "k"), "<missing>");  // the combined lookup fails too

    EXPECT_FALSE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "WinState", "MAX"));
    // Deleting an absent application succeeds on a sound profile, so this failure comes from the
    // damage.
    EXPECT_FALSE(VpWriteProfileString(HINI_USERPROFILE, "T", nullptr, nullptr));
    // A write that took the damaged file for an empty profile would replace it and lose its
    // contents; comparing all bytes catches that.
    EXPECT_EQ(root.read("C:\\TVX\\TVX.INI"), d.bytes);
  }
}

TEST(ProfileDamage, CombinedLookupReadsTheSystemProfileOnlyWhenNeeded) {
  tvxtest::EmulatedRoot root;
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "GX_ControlPanel", "LogoDisplayTime", "500"));
  root.write("C:\\TVX\\TVXSYS.INI", "; TVX profile\n[GX_SPOOLER]\n");  // cut short
  // The key is found in the user profile, so the damaged system profile does not matter.
  EXPECT_EQ(VpQueryProfileInt(HINI_PROFILE, "GX_ControlPanel", "LogoDisplayTime", -1), 500);
  EXPECT_EQ(VpQueryProfileInt(HINI_PROFILE, "GX_ControlPanel", "Missing", -1), -1);
  EXPECT_EQ(data(HINI_PROFILE, nullptr, nullptr), "<missing>");                      // names need both
  EXPECT_TRUE(VpWriteProfileString(HINI_PROFILE, "GX_ControlPanel", "Other", "1"));  // user only
}

// The loop starts at one byte because an empty file is a valid empty profile. It stops at size -
// 2, and the cut of size - 1, which loses only the line feed, is tested afterwards and must open.
TEST(ProfileDamage, EveryCutShortFileIsRefused) {
  tvxtest::EmulatedRoot root;
  const std::string full = kValid;
  // Cutting anything but the final line feed loses at least part of the end mark.
  for (size_t n = 1; n + 1 < full.size(); ++n) {
    SCOPED_TRACE(n);
    root.write("C:\\CUT.INI", full.substr(0, n));
    EXPECT_EQ(VpOpenProfile(0, "C:\\CUT.INI"), 0u);
  }
  root.write("C:\\CUT.INI", full.substr(0, full.size() - 1));
  HINI h = VpOpenProfile(0, "C:\\CUT.INI");
  EXPECT_NE(h, 0u);
  VpCloseProfile(h);
}

TEST(ProfileDamage, DamageAfterOpeningMakesCallsFailAndRepairHeals) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\P.INI", kValid);
  HINI h = VpOpenProfile(0, "C:\\P.INI");
  ASSERT_NE(h, 0u);
  // 40 bytes end inside the quoted Settings value, before WinState. The open handle stays valid,
  // but calls through it fail until the file is whole again.
  root.write("C:\\P.INI", std::string(kValid).substr(0, 40));
  EXPECT_EQ(data(h, "Terrion", "WinState"), "<missing>");
  EXPECT_FALSE(VpWriteProfileString(h, "Terrion", "WinState", "MAX"));
  root.write("C:\\P.INI", kValid);
  EXPECT_EQ(data(h, "Terrion", "WinState"), std::string("RESTORE\0", 8));
  VpCloseProfile(h);
}

TEST(ProfileDamage, EmptyFileIsAnEmptyProfileAndOversizedFileIsRefused) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\EMPTY.INI", "");
  HINI h = VpOpenProfile(0, "C:\\EMPTY.INI");
  ASSERT_NE(h, 0u);
  // An empty file needs no header to be accepted, unlike the single newline in damagedFiles(), and
  // it can be written to at once.
  ASSERT_TRUE(VpWriteProfileString(h, "a", "b", "c"));
  EXPECT_EQ(data(h, "a", "b"), std::string("c\0", 2));
  VpCloseProfile(h);

  root.write("C:\\HUGE.INI", "");
  // 65 << 20 is 68157440 bytes, that is 65 MiB; truncate extends the file without writing them.
  ASSERT_EQ(::truncate(root.host("C:\\HUGE.INI").c_str(), 65 << 20), 0);  // sparse
  EXPECT_EQ(VpOpenProfile(0, "C:\\HUGE.INI"), 0u);
}

// ---- Atomic replacement ----

TEST(ProfileAtomicity, LeftoversOfACrashedWriterNeitherShowNorHarm) {
  tvxtest::EmulatedRoot root;
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "WinState", "MIN"));
  // A writer that died after writing half of its temporary file.
  root.write("C:\\TVX\\.tvxmeta\\TVX.INI|tmp.99999.0", std::string(kValid).substr(0, 30));

  // The leftover holds the first 30 bytes of kValid, up to the middle of the word Settings. Reads
  // must keep using the last complete TVX.INI.
  EXPECT_EQ(data(HINI_USERPROFILE, "Terrion", "WinState"), std::string("MIN\0", 4));
  EXPECT_EQ(listing("C:\\TVX\\*"), (std::vector<std::string>{".", "..", "TVX.INI"}));
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "Terrion", "WinState", "MAX"));
  EXPECT_FALSE(root.exists("C:\\TVX\\.tvxmeta\\TVX.INI|tmp.99999.0"));  // swept up
  EXPECT_EQ(data(HINI_USERPROFILE, "Terrion", "WinState"), std::string("MAX\0", 4));
}

// Writers killed in the middle of writing their temporary file (by the file-size limit),
// followed by a write of the same or of another profile of the directory: neither their
// temporary files nor the folder that held them stay.
TEST(ProfileAtomicity, WritersKilledMidWriteLeaveNothingOnceTheDirectoryIsWrittenAgain) {
  tvxtest::EmulatedRoot root;
  ASSERT_EQ(TxCreateDir("C:\\P"), NO_ERROR);
  const std::string big(100000, 'x');
  struct Case {
    // The first case writes the same profile again; the second writes its neighbour, so the
    // clean-up has to cover leftovers of other profiles in the directory.
    const char *killed, *next;
  } cases[] = {{"C:\\P\\ONE.INI", "C:\\P\\ONE.INI"}, {"C:\\P\\ONE.INI", "C:\\P\\TWO.INI"}};
  for (const Case &c : cases) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      struct rlimit noCore {
        0, 0
      };
      // The limit is set in the child only, so the test process keeps its own. With SIGXFSZ at its
      // default action, a write past 4096 bytes kills the child; if the signal were ignored, the
      // write would fail with EFBIG instead.
      struct rlimit small {
        4096, 4096
      };
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::signal(SIGXFSZ, SIG_DFL);
      ::setrlimit(RLIMIT_FSIZE, &small);
      HINI h = VpOpenProfile(0, c.killed);
      VpWriteProfileString(h, "A", "big", big.c_str());
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.next;
    // Proves that the child really left something behind; without this, the check after the next
    // write could pass for no reason.
    EXPECT_TRUE(root.exists("C:\\P\\.tvxmeta")) << "the killed writer's temporary file";
    HINI h = VpOpenProfile(0, c.next);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(VpWriteProfileString(h, "A", "small", "v"));
    VpCloseProfile(h);
    EXPECT_FALSE(root.exists("C:\\P\\.tvxmeta")) << c.next;
  }
  EXPECT_EQ(listing("C:\\P\\*"), (std::vector<std::string>{".", "..", "ONE.INI", "TWO.INI"}));
}

TEST(ProfileAtomicity, WritesLeaveNoTemporaryFilesAndKeepSymbolicLinks) {
  tvxtest::EmulatedRoot root;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "A", std::to_string(i).c_str(), "v"));
  EXPECT_EQ(listing("C:\\TVX\\*"), (std::vector<std::string>{".", "..", "TVX.INI"}));
  // Searches do not list .tvxmeta, so its absence has to be asked for separately.
  EXPECT_FALSE(root.exists("C:\\TVX\\.tvxmeta"));

  // A profile reached through a symbolic link stays one: the target file changes.
  root.write("C:\\REAL\\R.INI", kValid);
  ASSERT_EQ(::symlink(root.host("C:\\REAL\\R.INI").c_str(), root.host("C:\\LINK.INI").c_str()), 0);
  HINI h = VpOpenProfile(0, "C:\\LINK.INI");
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(VpWriteProfileString(h, "Terrion", "WinState", "MAX"));
  EXPECT_NE(root.read("C:\\REAL\\R.INI").find("MAX"), std::string::npos);
  char target[512] = {};
  // readlink returns -1 for a name that is not a symbolic link, so a link replaced by a plain file
  // would fail here.
  EXPECT_GT(::readlink(root.host("C:\\LINK.INI").c_str(), target, sizeof target - 1), 0);
  VpCloseProfile(h);
}

}  // namespace
