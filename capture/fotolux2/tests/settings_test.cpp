// Capture settings: command line, FOTOLUX.INI, logo time and file numbers.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fotolux/settings.hpp"
#include "tarvex/tx.h"
#include "tarvex/vp.h"
#include "tvxtest.hpp"

namespace fotolux {
namespace {

// Runs the parser on a copy of the settings and returns the result, so the caller's settings stay
// as they were. Passing settings in lets a test start from something other than the defaults.
CaptureSettings parse(std::vector<std::string> args, CaptureSettings s = {}) {
  std::vector<std::vector<char>> store;
  // Options begin at index 1, after the program name. That name is a string literal, so the parser
  // must not write to it; the other arguments are writable copies.
  std::vector<char *> argv{const_cast<char *>("fotolux")};
  for (auto &a : args) {
    store.emplace_back(a.begin(), a.end());
    store.back().push_back('\0');
  }
  // The pointers are collected in a second pass, when each argument has its closing zero and no
  // buffer grows any more.
  for (auto &v : store) argv.push_back(v.data());
  ParseCommandLine(s, static_cast<int>(argv.size()), argv.data());
  return s;
}

// A numbered name is a stem of six characters and two digits, in capitals. For shot7 the stem
// SHOT7 is filled up to SHOT70 and the number 07 follows, giving SHOT7007. A123456789 keeps A12345
// as its stem, and its number is held at 99.
TEST(CaptureCommandLine, FileNamesAndNumbers) {
  struct Case {
    const char *arg;
    const char *name;
    ULONG numbering;
    SHORT number;
  } cases[] = {
      {"/FILE=shotgr07", "SHOTGR07", 1, 7},
      {"/FILE=shot7", "SHOT7007", 1, 7},        // the digit stays in the stem, filled up with 0
      {"/FILE=ab", "AB000000", 1, 0},           // no digit: the current number
      {"/file=A123456789", "A1234599", 1, 99},  // a long number is kept within 0..99
      {"/FILE", "GXGRAB00", 1, 0},              // takes "/FILE" only with "="
  };
  for (const auto &c : cases) {
    CaptureSettings s = parse({c.arg});
    EXPECT_STREQ(s.szOutName, c.name) << c.arg;
    EXPECT_EQ(s.bNbrFiles, c.numbering) << c.arg;
    EXPECT_EQ(s.fileNumber, c.number) << c.arg;
    EXPECT_EQ(std::strlen(s.numberText), 2u) << c.arg;
  }
  CaptureSettings s;
  // A name without a digit keeps the number already set, here 42, instead of starting again at 0.
  s.fileNumber = 42;
  s = parse({"/FILE=ab"}, s);
  EXPECT_STREQ(s.szOutName, "AB000042");
  // With numbering switched off first, the name is neither filled up nor given a number.
  s = parse({"/NONBR", "/FILE=xy"});
  EXPECT_STREQ(s.szOutName, "XY");
  EXPECT_EQ(s.bNbrFiles, 0u);
}

// An option may start like a shorter one and must not set that one's field as well: /PSEGINVERT
// leaves bSavePSEG at 0, /PSSCALE leaves bSavePS at 0, and /PSFITA4 leaves bPSFit at 0. An unknown
// ending still counts for the shorter option, so /PSX acts as /PS. A segment scale of 0 gives 2.0,
// as a missing value does, while 0.01 is raised to the minimum.
TEST(CaptureCommandLine, OptionsByPrefix) {
  CaptureSettings d;
  struct Case {
    const char *arg;
    std::function<bool(const CaptureSettings &)> check;
  } cases[] = {
      {"/NOSOUND", [](const CaptureSettings &s) { return s.Sound == 0; }},
      {"/NOTHING", [](const CaptureSettings &s) { return s.logoDisplayTime == 0 && s.Sound == 1; }},
      {"/PSX", [](const CaptureSettings &s) { return s.bSavePS == 1; }},
      {"/mo", [](const CaptureSettings &s) { return s.MousePtr == 1; }},
      {"/NOMOUSE", [](const CaptureSettings &s) { return s.MousePtr == 0; }},
      {"/part", [](const CaptureSettings &s) { return s.Partial == IDC_PARTIAL; }},
      {"/ACTIVE", [](const CaptureSettings &s) { return s.Partial == IDC_ACTIVE; }},
      {"/MIN", [](const CaptureSettings &s) { return s.startMinimized == 1; }},
      {"/CLIPBOARD", [](const CaptureSettings &s) { return s.bSaveClip == 1; }},
      {"/NOBMP", [](const CaptureSettings &s) { return s.bSaveBMP == 0; }},
      {"/PSEGLP40", [](const CaptureSettings &s) { return s.bSavePSEG == 1; }},
      {"/PSEGINVERT", [](const CaptureSettings &s) { return s.psegInvert == 1 && s.bSavePSEG == 0; }},
      {"/PSEGSCALE=3.5", [](const CaptureSettings &s) { return s.dPsegScale == 3.5; }},
      {"/PSEGSCALE=0", [](const CaptureSettings &s) { return s.dPsegScale == 2.0; }},
      {"/PSEGSCALE=0.01", [](const CaptureSettings &s) { return s.dPsegScale == kPsegScaleMin; }},
      {"/PSEGSCALE=500", [](const CaptureSettings &s) { return s.dPsegScale == kPsegScaleMax; }},
      {"/PSEGSCALE", [](const CaptureSettings &s) { return s.dPsegScale == 2.0; }},
      {"/PSSCALE=1.25", [](const CaptureSettings &s) { return s.dPSScale == 1.25 && s.bSavePS == 0; }},
      {"/PSSCALE=nan", [](const CaptureSettings &s) { return s.dPSScale == 0.7; }},
      {"/PSSCALE=1e300", [](const CaptureSettings &s) { return s.dPSScale == 10.0; }},
      {"/PSSCALE=-5", [](const CaptureSettings &s) { return s.dPSScale == 0.01; }},
      {"/PSFITA4", [](const CaptureSettings &s) { return s.bPSPaperA4 == 1 && s.bPSFit == 0; }},
      {"/PSFIT", [](const CaptureSettings &s) { return s.bPSFit == 1; }},
      {"/PSEPS", [](const CaptureSettings &s) { return s.iPSFormat == IDC_PSEPS; }},
      {"/PSLANDSCAPE", [](const CaptureSettings &s) { return s.iPSRotate == IDC_LANDSCAPE; }},
      {"/PSBOTH", [](const CaptureSettings &s) { return s.iPSColor == IDC_PSBOTH; }},
      {"/PSBW", [](const CaptureSettings &s) { return s.iPSColor == IDC_PSBW; }},
      {"/DSIZE=6", [](const CaptureSettings &s) { return s.sDitherSize == IDM_DSIZE6; }},
      {"/DSIZE=5", [](const CaptureSettings &s) { return s.sDitherSize == IDM_DSIZE4; }},
      {"/DMATRIX=circ", [](const CaptureSettings &s) { return s.sDitherMatrix == IDM_CIRCLE; }},
      {"/DM=DIAMONDS", [](const CaptureSettings &s) { return s.sDitherMatrix == IDM_DIAMOND; }},
      {"/DMATRIX=SQ", [](const CaptureSettings &s) { return s.sDitherMatrix == IDM_SQUARE; }},
      {"/DMATRIX=DIA", [](const CaptureSettings &s) { return s.sDitherMatrix == IDM_DIAGONAL; }},
      {"/PRIORITY=NORMAL", [](const CaptureSettings &s) { return s.iPriority == IDM_PRIONORMAL; }},
      {"/PR=LOWEST", [](const CaptureSettings &s) { return s.iPriority == IDM_PRIOLOW; }},
      {"/CMDFILE=mycmd", [](const CaptureSettings &s) { return std::string(s.userCommand) == "MYCMD"; }},
      {"/LOGO", [](const CaptureSettings &s) { return s.logoDisplayTime == -1; }},
      {"/24BIT", [](const CaptureSettings &s) { return s.force24Bit == 1; }},
      {"/PATH=c:\\shots", [](const CaptureSettings &s) { return std::string(s.szOutPath) == "C:\\SHOTS"; }},
      {"unknown", [](const CaptureSettings &s) { return s.Sound == 1 && s.bSavePS == 0; }},
  };
  for (const auto &c : cases) {
    // Each case starts again from the untouched defaults in d, so no option can hide or cause the
    // effect of another.
    CaptureSettings s = parse({c.arg}, d);
    EXPECT_TRUE(c.check(s)) << c.arg;
  }
}

// Values too long for their fields are cut and still end with a zero: 400 characters of path
// become 255, and 700 of command become 567.
TEST(CaptureCommandLine, LongValuesStayInTheirFields) {
  CaptureSettings s = parse({"/PATH=" + std::string(400, 'p'), "/CMDFILE=" + std::string(700, 'c')});
  EXPECT_EQ(std::strlen(s.szOutPath), 255u);
  EXPECT_EQ(std::strlen(s.userCommand), 567u);
}

TEST(CaptureFileNumber, StaysAtNinetyNine) {
  CaptureSettings s;
  s.fileNumber = 98;
  // The number was set by hand, so the text forms have to be made to agree with it before the
  // first advance.
  FormatNumber(s);
  AdvanceFileNumber(s);
  EXPECT_STREQ(s.szOutName, "GXGRAB99");
  // A further advance at 99 changes neither the number nor the name: it does not wrap to 00, and
  // the name stays at two digits.
  AdvanceFileNumber(s);
  EXPECT_EQ(s.fileNumber, 99);
  EXPECT_STREQ(s.numberText, "99");
  EXPECT_STREQ(s.szOutName, "GXGRAB99");
  // With numbering off an advance does nothing, so the number stays at 5 although it could still
  // grow.
  s.bNbrFiles = 0;
  s.fileNumber = 5;
  AdvanceFileNumber(s);
  EXPECT_EQ(s.fileNumber, 5);
}

TEST(CaptureProfile, RoundTripAndStoredForms) {
  tvxtest::EmulatedRoot root;
  ASSERT_EQ(TxCreateDir("C:\\Shots"), NO_ERROR);
  // SetDefaults takes the output path from the current directory, and a save without a path writes
  // there too, so the directory must be set before either is called.
  ASSERT_EQ(TxSetCurrentDir("C:\\Shots"), NO_ERROR);
  CaptureSettings s;
  SetDefaults(s);
  EXPECT_STREQ(s.szOutPath, "C:\\Shots");
  s.Sound = 0;
  s.Partial = IDC_ACTIVE;
  s.dPsegScale = 3.25;
  s.sDitherMatrix = IDM_CIRCLE;
  s.dPSScale = 0.5;
  s.bPSPaperA4 = 1;
  std::strcpy(s.szOutName, "MYSHOT03");
  ASSERT_TRUE(SaveSettings(s));
  EXPECT_TRUE(root.exists("C:\\Shots\\FOTOLUX.INI"));  // by bare name: the current directory

  // The file is read back through the profile calls and not through LoadSettings, so an error made
  // alike in saving and loading cannot hide.
  HINI h = VpOpenProfile(0, "FOTOLUX.INI");
  ASSERT_NE(h, 0u);
  char buf[64];
  struct Stored {
    const char *key, *text;
  } stored[] = {{"Sound", "0"},           {"Partial", "267"},  {"dPsegScale", "3.250000"}, {"sDitherMatrix", "522"},
                {"dPSScale", "0.500000"}, {"bPSPaperA4", "1"}, {"szOutPath", "C:\\Shots"}, {"szOutName", "MYSHOT03"},
                {"bNbrFiles", "1"}};
  // All values are stored as text, scales with six decimals. Choices are stored as the numbers of
  // their controls, such as 267 and 522, so renumbering those identifiers would change what
  // existing files mean.
  for (const auto &st : stored) {
    ASSERT_GT(VpQueryProfileString(h, "FOTOLUX", st.key, nullptr, buf, sizeof buf), 0u) << st.key;
    EXPECT_STREQ(buf, st.text) << st.key;
  }
  ULONG size = 0;
  // A null key asks for the list of key names instead of a value. The size is queried first to
  // allocate the buffer.
  ASSERT_TRUE(VpQueryProfileSize(h, "FOTOLUX", nullptr, &size));
  std::vector<char> keys(size);
  ASSERT_TRUE(VpQueryProfileData(h, "FOTOLUX", nullptr, keys.data(), &size));
  int count = 0;
  // Each name ends with a zero and an empty name ends the list, so the loop steps by the length
  // plus one. A new stored setting changes the count expected below.
  for (const char *k = keys.data(); *k; k += std::strlen(k) + 1) ++count;
  EXPECT_EQ(count, 20);
  VpCloseProfile(h);

  CaptureSettings back;
  // The defaults differ from the values saved above, so a field that loading missed would show its
  // default here.
  SetDefaults(back);
  LoadSettings(back);
  EXPECT_EQ(back.Sound, 0u);
  EXPECT_EQ(back.Partial, IDC_ACTIVE);
  EXPECT_DOUBLE_EQ(back.dPsegScale, 3.25);
  EXPECT_EQ(back.sDitherMatrix, IDM_CIRCLE);
  EXPECT_DOUBLE_EQ(back.dPSScale, 0.5);
  EXPECT_EQ(back.bPSPaperA4, 1u);
  EXPECT_STREQ(back.szOutName, "MYSHOT03");
}

TEST(CaptureProfile, LoadTakesStoredValuesAsTheyAre) {
  tvxtest::EmulatedRoot root;
  HINI h = VpOpenProfile(0, "C:\\FOTOLUX.INI");
  ASSERT_NE(h, 0u);
  VpWriteProfileString(h, "FOTOLUX", "Partial", "5");  // names no control: kept
  // Eleven characters are cut to the eight of a file name, XLONGNAM.
  VpWriteProfileString(h, "FOTOLUX", "szOutName", "XLONGNAME12");
  VpWriteProfileString(h, "FOTOLUX", "szOutPath", "X:\\OUT");
  VpWriteProfileString(h, "FOTOLUX", "dPsegScale", "0.01");  // would stop the writer: clamped
  VpWriteProfileString(h, "FOTOLUX", "dPSScale", "25");
  VpCloseProfile(h);
  CaptureSettings s;
  s.Sound = 0;  // a missing key leaves the field alone
  LoadSettings(s, "C:\\FOTOLUX.INI");
  EXPECT_EQ(s.Partial, 5);
  EXPECT_STREQ(s.szOutName, "XLONGNAM");
  EXPECT_STREQ(s.szOutPath, "X:\\OUT");
  EXPECT_DOUBLE_EQ(s.dPsegScale, kPsegScaleMin);
  EXPECT_DOUBLE_EQ(s.dPSScale, 10.0);  // clamped to the dialog's range
  EXPECT_EQ(s.Sound, 0u);

  CaptureSettings untouched;
  // A profile in a directory that does not exist leaves the settings as they were.
  LoadSettings(untouched, "C:\\NODIR\\FOTOLUX.INI");
  EXPECT_EQ(untouched.Partial, IDC_FULL);
}

// A PostScript scale that is not a finite number of the dialog's range: the default for what
// is no number, the nearest end of the range for the rest.
TEST(CaptureProfile, APostScriptScaleOutsideItsRangeIsLoadedWithinIt) {
  // Text that is no number at all, such as abc, reads as 0 and is raised to 0.01, while nan gives
  // the default of 0.7.
  tvxtest::EmulatedRoot root;
  const struct {
    const char *stored;
    double loaded;
  } cases[] = {
      {"nan", 0.7}, {"-nan", 0.7},   {"inf", 10.0}, {"-inf", 0.01}, {"1e300", 10.0},
      {"-5", 0.01}, {"0.005", 0.01}, {"abc", 0.01}, {"2.5", 2.5},   {"10", 10.0},
  };
  for (const auto &c : cases) {
    HINI h = VpOpenProfile(0, "C:\\FOTOLUX.INI");
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(VpWriteProfileString(h, "FOTOLUX", "dPSScale", c.stored));
    VpCloseProfile(h);
    CaptureSettings s;
    // 3.0 is within the range but is not expected in any case, so a field that loading left alone
    // would fail.
    s.dPSScale = 3.0;
    LoadSettings(s, "C:\\FOTOLUX.INI");
    EXPECT_DOUBLE_EQ(s.dPSScale, c.loaded) << c.stored;
  }
}

// Settings that differ from the defaults in every one of the twenty keys.
CaptureSettings otherSettings() {
  // A key with the same value in both sets could not show which save wrote it. A setting added to
  // the file therefore needs a value here that differs from its default.
  CaptureSettings s;
  SetDefaults(s);
  s.Sound = 0;
  s.MousePtr = 0;
  s.Partial = IDC_PARTIAL;
  s.bSaveClip = 1;
  s.bSaveBMP = 0;
  s.bSavePSEG = 1;
  s.dPsegScale = 4.5;
  s.sDitherSize = IDM_DSIZE8;
  s.sDitherMatrix = IDM_SQUARE;
  s.iPriority = IDM_PRIONORMAL;
  s.bSavePS = 1;
  s.dPSScale = 1.5;
  s.bPSFit = 1;
  s.iPSFormat = IDC_PSEPS;
  s.iPSRotate = IDC_LANDSCAPE;
  s.iPSColor = IDC_PSBOTH;
  s.bPSPaperA4 = 1;
  std::strcpy(s.szOutPath, "C:\\OTHER");
  std::strcpy(s.szOutName, "OTHER_07");
  s.bNbrFiles = 0;
  return s;
}

// The twenty stored values of a file, in the order written.
std::vector<std::string> storedValues(const char *file) {
  // Gives an empty list if the file cannot be opened or has no such section, which cannot equal a
  // full set of twenty.
  std::vector<std::string> out;
  HINI h = VpOpenProfile(0, file);
  if (!h) return out;
  ULONG size = 0;
  std::vector<char> keys(4096);
  // The size goes in as the room in the buffer, so it must be set before the call.
  size = static_cast<ULONG>(keys.size());
  if (VpQueryProfileData(h, "FOTOLUX", nullptr, keys.data(), &size))
    for (const char *k = keys.data(); *k; k += std::strlen(k) + 1) {
      char buf[300] = "";
      VpQueryProfileString(h, "FOTOLUX", k, "", buf, sizeof buf);
      out.push_back(std::string(k) + "=" + buf);
    }
  VpCloseProfile(h);
  return out;
}

// A save that cannot be written (a full disk) reports it and leaves the old file whole.
TEST(CaptureProfile, ASaveOnAFullDiskFailsAndKeepsTheOldFile) {
  tvxtest::EmulatedRoot root;
  CaptureSettings old;
  SetDefaults(old);
  ASSERT_TRUE(SaveSettings(old, "C:\\FOTOLUX.INI"));
  const std::string before = root.read("C:\\FOTOLUX.INI");
  // The limit is ten bytes less than the old file holds. The lambda turns a failed save into exit
  // code 1, which tells it apart from a save that wrongly claims success.
  const int status = tvxtest::runWithFileLimit([] { return SaveSettings(otherSettings(), "C:\\FOTOLUX.INI") ? 0 : 1; },
                                               before.size() - 10, false);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the save reports its failure";
  // The whole text is compared, so a file cut short or partly rewritten fails as well.
  EXPECT_EQ(root.read("C:\\FOTOLUX.INI"), before);
}

// Saves killed at a seeded handful of moments: the file holds the twenty keys all as one
// save wrote them, never some of one save and some of another.
TEST(CaptureProfile, ASaveKilledAtAnyMomentLeavesAllOldOrAllNew) {
  tvxtest::EmulatedRoot root;
  CaptureSettings a;
  SetDefaults(a);
  const CaptureSettings b = otherSettings();
  ASSERT_TRUE(SaveSettings(b, "C:\\FOTOLUX.INI"));
  // Both reference lists come from real saves read back, so they hold the stored forms in the
  // stored order. The defaults are saved last, so the trials start from a file that holds set a.
  const std::vector<std::string> allB = storedValues("C:\\FOTOLUX.INI");
  ASSERT_TRUE(SaveSettings(a, "C:\\FOTOLUX.INI"));
  const std::vector<std::string> allA = storedValues("C:\\FOTOLUX.INI");
  ASSERT_EQ(allA.size(), 20u);
  // If the two lists were equal, the check after each kill would prove nothing.
  ASSERT_NE(allA, allB);
  // The fixed seed gives the same delays on each run, from 200 to 20199 microseconds, so a failing
  // trial can be tried again. The moment at which the kill meets the save still varies.
  std::mt19937 rng(46);
  for (int trial = 0; trial < 8; ++trial) {
    const unsigned delayUs = 200 + rng() % 20000;
    // The child saves the two sets in turn, over and over, until it is killed.
    ASSERT_TRUE(tvxtest::killWhileRunning(
        1,
        [&](int) {
          // The counter alternates the sets, starting with b. Each save then changes all twenty
          // values, so a kill in the middle could leave a visible mixture.
          static int n = 0;
          SaveSettings(++n % 2 ? b : a, "C:\\FOTOLUX.INI");
        },
        delayUs));
    const std::vector<std::string> now = storedValues("C:\\FOTOLUX.INI");
    // Either set is right, since the kill may come before or after a save takes effect. A mixture,
    // a missing key or an unreadable file matches neither.
    EXPECT_TRUE(now == allA || now == allB)
        << "trial " << trial << " after " << delayUs << " us: " << ::testing::PrintToString(now);
  }
}

// The time is -1 while neither profile has an entry. The system profile's 3000 then counts only
// until the user profile has its own, and a stored 0 there is a value and not a missing entry.
TEST(CaptureProfile, LogoTimeFromUserThenSystemProfile) {
  tvxtest::EmulatedRoot root;
  EXPECT_EQ(QueryLogoDisplayTime(), -1);
  ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "GX_ControlPanel", "LogoDisplayTime", "3000"));
  EXPECT_EQ(QueryLogoDisplayTime(), 3000);
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "GX_ControlPanel", "LogoDisplayTime", "0"));
  EXPECT_EQ(QueryLogoDisplayTime(), 0);
}

}  // namespace
}  // namespace fotolux
