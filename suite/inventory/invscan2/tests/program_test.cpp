// The whole program: a fixture machine inventoried end to end, byte for byte, and every
// exit code, in process and as a child started through the platform.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/invscan.h"
#include "inventory/settings.h"
#include "tarvex/tx.h"

using namespace inv;
using namespace invtest;

namespace {

// The program runs here from its arguments to its exit code, and its outputs are compared as
// complete texts. makeMachine() fills the emulated drives, then run() calls RunInvscan in this
// process with the console captured, while runChild() starts the built executable. Expected texts
// are put together from the rule, the banner and the two keys. Files on the emulated drives hold
// CR LF line ends, whereas the captured console has plain LF, so the two need different expected
// strings.
const std::string kRule = std::string(79, '=') + "\r\n";
const char *const kBanner =
    "\n\n"
    "                                Invscan\n"
    "                                  Version 1.0\n"
    "              Skylane software inventory - all rights reserved\n"
    "\n";

// Text as a text-mode platform file holds it.
std::string crlf(const std::string &s) {
  std::string out;
  for (char c : s) {
    // Expects bare line feeds: "a\n" becomes "a\r\n", but text that already has CR LF would get a
    // second CR. That is why kRule is joined on outside the calls.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Key of mz(100, 0): samples at 4, 20, 36, 52, 68 and 84 of the counting fill.
const std::string kEditKey =
    "0006"
    "00000004"
    "00000014"
    "00000024"
    "00000034"
    "00000044"
    "00000054";
// Key of headerless(40): samples at 4, 12, 20 and 28.
const std::string kCalcKey =
    "0004"
    "00000004"
    "0000000C"
    "00000014"
    "0000001C";

// The fixture machine: products on C: and D:, noise, hidden places and a broken candidate.
void makeMachine(const tvxtest::EmulatedRoot &root) {
  // Reports show the packed count of two-second steps, so the 44 seconds of this stamp appear as
  // 22 and the 58 of the next one as 29.
  Stamp a{2000, 5, 17, 10, 30, 44};
  Stamp b{1999, 12, 31, 23, 59, 58};
  // Stored in mixed case on purpose: the report shows C:\APPS\EDIT.EXE, because comparing names
  // upper-cases the whole path.
  place(root, "C:\\Apps\\edit.exe", mz(100, 0), a);
  place(root, "C:\\Apps\\notes.txt", "not a program", a);
  place(root, "C:\\TOOLS\\CALC.COM", headerless(40), a);
  place(root, "C:\\TOOLS\\CALC.EXE", headerless(40), a);  // not named in the dictionary
  placeDir(root, "C:\\HIDDEN", FILE_HIDDEN);
  // This copy would match the Editor record, so its absence from the expected report shows that
  // hidden directories are not entered.
  place(root, "C:\\HIDDEN\\EDIT.EXE", mz(100, 0), a);
  // The read-only attribute does not keep a file out of the inventory, and this one is expected in
  // the report.
  place(root, "D:\\OLD\\EDIT.EXE", mz(100, 0), b, FILE_READONLY);
  place(root, "D:\\ZZ\\Z.EXE", headerless(64), b);  // named in the dictionary, no header
  // The four records cover a product without a key, one with its key given, one whose only
  // candidate cannot be fingerprinted, and one with no file at all.
  root.write("C:\\INV\\PROD.DIC",
             "Acme|Editor|1.0|EDIT.EXE|100|DOS_16| |\r\n"
             "Acme|Calc|2.0|CALC.COM|40|COM|" +
                 kCalcKey +
                 "|\r\n"
                 "Zed|Zapper|0.9|Z.EXE| |DOS_16| |\r\n"
                 "Old|Gone|1.0|GONE.EXE|5|TVX_32| |\r\n");
  placeDir(root, "D:\\OUT");
}

class Program : public ::testing::Test {
 protected:
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "invscan2");
    // Pointers are taken only after the program name is inserted, because the insertion moves the
    // strings. The list was passed by value, so in-place upper-casing leaves the caller's
    // arguments alone.
    std::vector<char *> ptrs;
    for (auto &s : args) ptrs.push_back(s.data());
    return RunInvscan(static_cast<int>(ptrs.size()), ptrs.data());
  }

  tvxtest::EmulatedRoot root_{"drive.N = remote\n"};
  CapturedConsole console_;
};

TEST_F(Program, InventoryAgainstADictionaryByteForByte) {
  makeMachine(root_);
  root_.drive('n');
  place(root_, "N:\\NET\\EDIT.EXE", mz(100, 0));  // a network drive is not scanned
  root_.write("C:\\INV\\INV.LOG", "INVLAN: started\r\n");

  // Only name and type are compared. There is no /N:, so the new dictionary goes next to the
  // report as D:\OUT\PROD.new, and no /E, so products that were not found are kept in it.
  EXPECT_EQ(run({"/i:C:\\INV\\PROD.DIC", "/c:ft", "/r:D:\\OUT\\REPORT.IVS", "/l:C:\\INV\\INV.LOG", "/v"}), RC_OK);

  // With a report file and a log given, nothing but the banner is left for standard output.
  EXPECT_EQ(console_.out(), kBanner);
  // Files are grouped by product, so both copies of EDIT.EXE stand under one heading. Editor has
  // no key in the dictionary and shows a generated key for each file; Calc has one and shows it
  // once, after the type. Zapper and Gone have no match and do not appear.
  EXPECT_EQ(root_.read("D:\\OUT\\REPORT.IVS"), kRule +
                                                   crlf("Vendor: Acme\n"
                                                        "Product Name: Editor\n"
                                                        "Version: 1.0\n"
                                                        "EXE File Name: EDIT.EXE\n"
                                                        "EXE Path: C:\\APPS\\EDIT.EXE\n"
                                                        "EXE Date and Time: 17/05/2000  10:30:22\n"
                                                        "EXE Size: 100\n"
                                                        "EXE Key: " +
                                                        kEditKey +
                                                        "\n"
                                                        "EXE Path: D:\\OLD\\EDIT.EXE\n"
                                                        "EXE Date and Time: 31/12/1999  23:59:29\n"
                                                        "EXE Size: 100\n"
                                                        "EXE Key: " +
                                                        kEditKey +
                                                        "\n"
                                                        "EXE Type: DOS_16\n") +
                                                   kRule +
                                                   crlf("Vendor: Acme\n"
                                                        "Product Name: Calc\n"
                                                        "Version: 2.0\n"
                                                        "EXE File Name: CALC.COM\n"
                                                        "EXE Path: C:\\TOOLS\\CALC.COM\n"
                                                        "EXE Date and Time: 17/05/2000  10:30:22\n"
                                                        "EXE Size: 40\n"
                                                        "EXE Type: COM\n"
                                                        "EXE Key: " +
                                                        kCalcKey + "\n") +
                                                   kRule);
  // A product gets one line for each file found, so Editor appears twice, now with its key filled
  // in. The two products without a match are copied with their fields unchanged.
  EXPECT_EQ(root_.read("D:\\OUT\\PROD.new"), crlf("Acme|Editor|1.0|EDIT.EXE|100|DOS_16|" + kEditKey +
                                                  "|\n"
                                                  "Acme|Editor|1.0|EDIT.EXE|100|DOS_16|" +
                                                  kEditKey +
                                                  "|\n"
                                                  "Acme|Calc|2.0|CALC.COM|40|COM|" +
                                                  kCalcKey +
                                                  "|\n"
                                                  "Zed|Zapper|0.9|Z.EXE| |DOS_16| |\n"
                                                  "Old|Gone|1.0|GONE.EXE|5|TVX_32| |\n"));
  // The error belongs to D:\ZZ\Z.EXE, which has no header. It is logged and the scan goes on, so
  // the run still ends successfully. CALC.EXE on C: has no header either but raises no error,
  // because its name is ruled out first.
  EXPECT_EQ(root_.read("C:\\INV\\INV.LOG"), crlf("INVLAN: started\n"
                                                 "INVSCAN2: Invscan on drive C:...\n"
                                                 "INVSCAN2: Invscan on drive D:...\n"
                                                 "INVSCAN2: an error occurred, RC= 5250\n"
                                                 "INVSCAN2: Invscan performed successfully\n"
                                                 "INVSCAN2: output report is in the file: D:\\OUT\\REPORT.IVS\n"));
}

TEST_F(Program, InventoryOfEverythingToStandardOutput) {
  place(root_, "C:\\A\\ONE.COM", headerless(40));
  place(root_, "D:\\TWO.EXE", mz(100, 0), Stamp{1999, 12, 31, 23, 59, 58});
  EXPECT_EQ(run({"/ALL"}), RC_OK);
  std::string rule = std::string(79, '=') + "\n";
  // Messages and report share standard output here, so their order counts: both drives are scanned
  // before the first report line is written. Without a dictionary each file gets a block of its
  // own, with the size before the date.
  EXPECT_EQ(console_.out(), std::string(kBanner) +
                                "INVSCAN2: Invscan on drive C:...\n"
                                "INVSCAN2: Invscan on drive D:...\n" +
                                rule +
                                "EXE Path: C:\\A\\ONE.COM\n"
                                "EXE Size: 40\n"
                                "EXE Date and Time: 17/05/2000  10:30:22\n"
                                "EXE Type: COM\n"
                                "EXE Key: " +
                                kCalcKey + "\n" + rule +
                                "EXE Path: D:\\TWO.EXE\n"
                                "EXE Size: 100\n"
                                "EXE Date and Time: 31/12/1999  23:59:29\n"
                                "EXE Type: DOS_16\n"
                                "EXE Key: " +
                                kEditKey + "\n" + rule + "INVSCAN2: Invscan performed successfully\n");
  EXPECT_FALSE(root_.exists("C:\\PROD.new"));
}

TEST_F(Program, DictionaryErrorStopsBeforeAnyDrive) {
  // The first line is valid and the second has "12x" as its size, so the line number in the
  // message shows that reading got past a good record.
  root_.write("C:\\BAD.DIC", "A|B|1|A.EXE| |COM| |\nA|B|1|A.EXE|12x|COM| |\n");
  EXPECT_EQ(run({"/I:C:\\BAD.DIC", "/C:F", "/R:C:\\R.TXT"}), RC_READ_FAILED);
  EXPECT_EQ(console_.out(),
            std::string(kBanner) + "\nINVSCAN2: Error reading EXE Size from dictionary file (line 2)\n");
  // The report is opened while the options are parsed, before the dictionary is read, and nothing
  // has been written to it when the run stops.
  EXPECT_EQ(root_.read("C:\\R.TXT"), "");
}

TEST_F(Program, FailedOutputWritesEndWithTheirOwnCode) {
  // The first two cases need products to search for, so that there is report and dictionary text
  // whose writing can fail.
  makeMachine(root_);
  struct Case {
    std::vector<std::string> args;
    std::string outTail;  // what standard output ends with
    std::string err;
  } cases[] = {
      {{"/I:C:\\INV\\PROD.DIC", "/C:F", "/R:Z:\\dev\\full"},
       "INVSCAN2: Error Writing Report File, Z:\\DEV\\FULL\n",
       ""},
      {{"/I:C:\\INV\\PROD.DIC", "/C:F", "/N:Z:\\dev\\full", "/R:C:\\R.TXT"},
       "INVSCAN2: Error Writing New Dictionary File, Z:\\DEV\\FULL\n",
       ""},
      {{"/ALL", "/R:C:\\R.TXT", "/L:Z:\\dev\\full"}, kBanner, "INVSCAN2: Error Writing Log File, Z:\\DEV\\FULL\n"},
  };
  for (const Case &c : cases) {
    // Both captured streams grow from case to case, so only the text after these positions belongs
    // to the current one.
    size_t outBefore = console_.out().size(), errBefore = console_.err().size();
    // The third argument labels a failure, so every case in the table needs at least three.
    EXPECT_EQ(run(c.args), RC_OUTPUT_FAILED) << c.args[2];
    std::string out = console_.out().substr(outBefore);
    EXPECT_GE(out.size(), c.outTail.size());
    // The smaller of the two lengths keeps the subtraction from wrapping below zero when the
    // output is shorter than the expected tail; the start is then 0 and the comparison simply
    // fails.
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), c.outTail.size())), c.outTail) << out;
    EXPECT_EQ(out.find("performed successfully"), std::string::npos);
    // A failing log cannot carry its own error message, so that one goes to standard error. In the
    // other two cases standard error must stay empty.
    EXPECT_EQ(console_.err().substr(errBefore), c.err);
  }
}

TEST_F(Program, ExitCodesInProcess) {
  makeMachine(root_);
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, RC_USAGE},
      {{"?"}, RC_USAGE},
      {{"/C:X"}, RC_USAGE},
      {{"/I:C:\\NONE.DIC", "/C:F"}, RC_OPEN_FAILED},
      {{"/I:C:\\INV\\PROD.DIC", "/C:T", "/N:C:\\OUT.NEW"}, RC_OK},
      {{"/ALL", "/R:C:\\ALL.TXT"}, RC_OK},
  };
  // The first case has no arguments, so its label must not read args[0].
  for (const Case &c : cases) EXPECT_EQ(run(c.args), c.code) << (c.args.empty() ? "(none)" : c.args[0]);
  // A dictionary holding just an empty line counts as a read error, not as an empty dictionary.
  root_.write("C:\\BAD.DIC", "\n");
  EXPECT_EQ(run({"/I:C:\\BAD.DIC", "/C:F", "/N:C:\\OUT.NEW"}), RC_READ_FAILED);
}

// The built program as a child started through the layer, its standard output kept.
int runChild(const std::vector<std::string> &args, std::string *out) {
  return tvxtest::runThroughLayer("bin/invscan2", args, out);
}

TEST_F(Program, WholeExitCodesThroughThePlatform) {
  makeMachine(root_);
  // A size of 0 is refused when the dictionary is read, which leads to the expected 5029.
  root_.write("C:\\BAD.DIC", "V|P|1|E.EXE|0|COM| |\n");
  // The codes are written as numbers to pin the values a caller sees. They need a start through
  // the platform layer, since a plain POSIX exit status keeps only the low 8 bits and 5033 would
  // come back as 169.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"/ALL", "/R:C:\\ALL.TXT"}, 0},
      {{"?"}, 100},
      {{"/I:C:\\NONE.DIC", "/C:F"}, 5033},
      {{"/I:C:\\BAD.DIC", "/C:F", "/N:C:\\OUT.NEW"}, 5029},
      {{"/I:C:\\INV\\PROD.DIC", "/C:F", "/R:Z:\\dev\\full"}, 5040},
  };
  for (const Case &c : cases) {
    std::string out;
    EXPECT_EQ(runChild(c.args, &out), c.code) << c.args[0] << "\n" << out;
    // The banner comes first in every case, including those that fail while the options are
    // parsed.
    EXPECT_EQ(out.compare(0, std::string(kBanner).size(), kBanner), 0) << out;
  }
  std::string out;
  ASSERT_EQ(runChild({"/I:C:\\NONE.DIC", "/C:F"}, &out), 5033);
  // Compares the complete output, so the child must print nothing beyond the banner and this one
  // message.
  EXPECT_EQ(out, std::string(kBanner) + "INVSCAN2: Error Opening Dictionary File, C:\\NONE.DIC\n");
}

// The syntax diagram is kept in code page 850; a UTF-8 terminal shows its box drawing, a
// pipe gets the bytes as they are.
TEST(ProgramOnATerminal, UsageDiagramInTheTerminalsCharacterSet) {
  tvxtest::EmulatedRoot root;
  auto shown = tvxtest::runOnTerminal(tvxtest::buildPath("bin/invscan2"), {"/?"}, {"LC_ALL=C.UTF-8"}, "x");
  // In code page 850 the bytes C4 and C2 are the horizontal line and the downward tee, which a
  // UTF-8 terminal must receive as U+2500 and U+252C.
  EXPECT_NE(shown.out.find(">>\u2500\u2500INVSCAN2\u2500\u2500\u252C\u2500/all"), std::string::npos) << shown.out;
  // Box characters are encoded in UTF-8 as E2 followed by two bytes from 80 to BF, so a C4 in the
  // output can only be an unconverted byte.
  EXPECT_EQ(shown.out.find('\xC4'), std::string::npos) << "no code page 850 byte reaches the terminal";
  std::string piped;
  runChild({"/?"}, &piped);
  // A pipe is not a terminal, so the same diagram must arrive with its original single bytes.
  EXPECT_NE(piped.find(">>\xC4\xC4INVSCAN2\xC4\xC4\xC2\xC4/all"), std::string::npos);
}

}  // namespace
