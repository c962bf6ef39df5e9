// Command line: options in any case and order, files, default names, usage text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/invscan.h"
#include "inventory/settings.h"
#include "tarvex/txfile.h"

using namespace inv;
using namespace invtest;

namespace {

// A mutable argument vector (the parser upper-cases it in place).
class Args {
 public:
  // All strings are stored before any pointer is taken, because a growing vector moves its strings
  // and would leave earlier pointers dangling. The program name takes slot 0, so a[1] is the first
  // option, and a null pointer closes the list as in main().
  Args(std::initializer_list<std::string> args) {
    store_.push_back("invscan2");
    for (const auto &a : args) store_.push_back(a);
    for (auto &s : store_) ptrs_.push_back(s.data());
    ptrs_.push_back(nullptr);
  }
  // Counted from the strings, which leaves out the closing null pointer.
  int argc() const { return static_cast<int>(store_.size()); }
  char **argv() { return ptrs_.data(); }
  // Reads through the same pointers the parser got, so changes it made in place are visible.
  std::string operator[](size_t i) const { return ptrs_[i]; }

 private:
  std::vector<std::string> store_;
  std::vector<char *> ptrs_;
};

const char *const kBanner =
    "\n\n"
    "                                Invscan\n"
    "                                  Version 1.0\n"
    "              Skylane software inventory - all rights reserved\n"
    "\n";

class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    // One valid record is enough here, since these tests open the dictionary but never scan a
    // drive with it.
    root_.write("C:\\DATA\\PROD.DIC", "Acme|Editor|1.0|EDIT.EXE| |DOS_16| |\n");
    placeDir(root_, "D:\\OUT");
  }
  void TearDown() override { ResetSettings(); }
  int parse(Args &a) { return ParseOptions(a.argc(), a.argv()); }
  // Works on a copy, so the upper-casing does not reach the caller's list. Use the Args overload
  // when a test needs to see the changed arguments.
  int parse(const std::vector<std::string> &args) {
    std::vector<std::string> store = {"invscan2"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char *> ptrs;
    for (auto &s : store) ptrs.push_back(s.data());
    return ParseOptions(static_cast<int>(ptrs.size()), ptrs.data());
  }

  tvxtest::EmulatedRoot root_;
  CapturedConsole console_;
};

TEST_F(Options, UsageCases) {
  // 257 characters: the platform would open it, the program keeps at most 255.
  placeDir(root_, "C:\\" + std::string(200, 'A'));
  // 3 + 200 + 1 + 53 gives 257 characters. The directory was created above, so a refusal can only
  // come from the length and not from a missing path.
  const std::string kLongReport = "C:\\" + std::string(200, 'A') + "\\" + std::string(53, 'R');
  ASSERT_EQ(kLongReport.size(), 257u);
  // Without /ALL a run needs both /I: and a /C: with at least one letter, so either one alone is
  // refused. Unknown letters in /C: and trailing characters as in /ALLX or /MX are refused too.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"?"},
      {"/all", "?"},
      {"/X"},
      {"/MX", "/ALL"},
      {"/ALLX"},
      {"/C:X", "/I:C:\\DATA\\PROD.DIC"},
      {"/I:C:\\DATA\\PROD.DIC", "/C:FQ"},
      {"/I:C:\\DATA\\PROD.DIC", "/C:"},
      {"/I:C:\\DATA\\PROD.DIC"},
      {"/C:F"},
      {"/C:F", "/V", "/E", "/M"},
      {"/R:" + kLongReport, "/ALL"},  // a report name beyond its 255 characters
  };
  for (const auto &c : cases) {
    ResetSettings();
    // The captured output keeps growing over the cases, so each check starts at the length noted
    // here.
    size_t before = console_.out().size();
    int waits = console_.keyWaits();
    EXPECT_EQ(parse(c), RC_USAGE) << (c.empty() ? "(none)" : c[0]);
    EXPECT_EQ(console_.out().compare(before, 8, "Usage:\n\n"), 0) << (c.empty() ? "(none)" : c[0]);
    // Showing the usage text pauses for a key exactly once.
    EXPECT_EQ(console_.keyWaits(), waits + 1);
  }
  EXPECT_FALSE(root_.exists(kLongReport));
}

TEST_F(Options, SwitchesInAnyCaseAndOrder) {
  struct Case {
    std::vector<std::string> args;
    // The cases show that /V and /E accept trailing letters, as in /vx and /EXTRA. Several /C:
    // options add up, a repeated letter as in /C:ff does no harm, and an empty /C: is accepted
    // next to /all.
    bool name, size, type, all, verbose, drop, one;
  } cases[] = {
      {{"/c:fst", "/all"}, true, true, true, true, false, false, false},
      {{"/ALL"}, false, false, false, true, false, false, false},
      {{"/all", "/C:"}, false, false, false, true, false, false, false},
      {{"/vx", "/EXTRA", "/m", "/all"}, false, false, false, true, true, true, true},
      {{"/C:T", "/C:S", "/all"}, false, true, true, true, false, false, false},
      {{"/e", "/v", "/I:C:\\DATA\\PROD.DIC", "/C:ff", "/N:C:\\NEW.DIC"}, true, false, false, false, true, true, false},
  };
  for (const Case &c : cases) {
    ResetSettings();
    ASSERT_EQ(parse(c.args), RC_OK) << c.args[0] << console_.out();
    const RunSettings &s = Settings();
    EXPECT_EQ(s.compareName, c.name) << c.args[0];
    EXPECT_EQ(s.compareSize, c.size) << c.args[0];
    EXPECT_EQ(s.compareType, c.type) << c.args[0];
    EXPECT_EQ(s.allFiles, c.all) << c.args[0];
    EXPECT_EQ(s.verbose, c.verbose) << c.args[0];
    EXPECT_EQ(s.dropMissing, c.drop) << c.args[0];
    EXPECT_EQ(s.oneQueueEntry, c.one) << c.args[0];
  }
}

TEST_F(Options, ArgumentsAreUpperCasedInPlace) {
  Args a{"/i:c:\\data\\prod.dic", "/c:f", "/r:d:\\out\\r.txt"};
  ASSERT_EQ(parse(a), RC_OK);
  EXPECT_EQ(a[1], "/I:C:\\DATA\\PROD.DIC");
  EXPECT_EQ(a[3], "/R:D:\\OUT\\R.TXT");
  // The stored name is the upper-cased one, since the argument is changed before its value is
  // taken.
  EXPECT_EQ(Settings().reportName, "D:\\OUT\\R.TXT");
  EXPECT_NE(Settings().report, nullptr);
  EXPECT_NE(Settings().dict, nullptr);
}

TEST_F(Options, DefaultNewDictionaryName) {
  TxCreateDir("C:\\WORK");
  // A default name without a directory is relative, so the current directory decides where the
  // file lands.
  ASSERT_EQ(TxSetCurrentDir("C:\\WORK"), NO_ERROR);
  root_.write("C:\\DATA\\PRODDIC", "");
  // The only dot is in the directory name. It must not be taken for the start of an extension, so
  // the expected result is PROD.new.
  root_.write("C:\\V1.2\\PROD", "");
  // The default name is the dictionary's base name with its extension replaced by ".new", or with
  // ".new" added if it has none. Its directory comes from the report name: D:\OUT\R.TXT gives
  // D:\OUT\PROD.new, while a bare R.TXT or no report gives plain PROD.new.
  struct Case {
    std::vector<std::string> args;
    std::string name;   // as opened
    std::string where;  // where it lies
  } cases[] = {
      {{"/I:C:\\DATA\\PROD.DIC", "/R:D:\\OUT\\R.TXT", "/C:F"}, "D:\\OUT\\PROD.new", "D:\\OUT\\PROD.new"},
      {{"/I:C:\\DATA\\PROD.DIC", "/C:F"}, "PROD.new", "C:\\WORK\\PROD.new"},
      {{"/I:C:\\DATA\\PROD.DIC", "/R:R.TXT", "/C:F"}, "PROD.new", "C:\\WORK\\PROD.new"},
      {{"/I:C:\\DATA\\PRODDIC", "/C:S"}, "PRODDIC.new", "C:\\WORK\\PRODDIC.new"},
      {{"/I:C:\\V1.2\\PROD", "/C:T"}, "PROD.new", "C:\\WORK\\PROD.new"},
  };
  for (const Case &c : cases) {
    ResetSettings();
    ASSERT_EQ(parse(c.args), RC_OK) << c.args[0];
    EXPECT_EQ(Settings().newDictName, c.name);
    EXPECT_NE(Settings().newDict, nullptr);
    ResetSettings();
    // The name's case as written: the appended ".new" stays lower case.
    std::string host = root_.host(c.where);
    EXPECT_TRUE(std::filesystem::exists(host)) << host;
    // Several cases produce C:\WORK\PROD.new, so a file left over from one would let the next pass
    // without creating anything.
    std::filesystem::remove(host);
  }
}

TEST_F(Options, NoDefaultNewDictionaryWhenNamedOrWithAll) {
  Args named{"/I:C:\\DATA\\PROD.DIC", "/N:C:\\MY.NEW", "/C:F"};
  ASSERT_EQ(parse(named), RC_OK);
  EXPECT_EQ(Settings().newDictName, "C:\\MY.NEW");
  ResetSettings();
  // With /ALL no new dictionary is opened by default, even though a dictionary is named.
  Args all{"/I:C:\\DATA\\PROD.DIC", "/ALL"};
  ASSERT_EQ(parse(all), RC_OK);
  EXPECT_EQ(Settings().newDict, nullptr);
  EXPECT_FALSE(root_.exists("C:\\PROD.new"));
}

TEST_F(Options, OverlongDefaultNewDictionaryNameIsRefused) {
  // A report directory and a dictionary base name that together pass 259 characters.
  std::string dir = "D:";
  while (dir.size() < 200) dir += "\\" + std::string(40, 'D');
  placeDir(root_, dir);
  // The directory grows from 2 characters by 41 a round and stops at 207. With a backslash, 50
  // letters and ".new" the default name reaches 262, while the report name stays at 213 and is
  // accepted on its own.
  std::string base(50, 'B');
  root_.write("C:\\" + base + ".DIC", "");
  Args a{"/I:C:\\" + base + ".DIC", "/R:" + dir + "\\R.TXT", "/C:F"};
  EXPECT_EQ(parse(a), RC_USAGE);
  EXPECT_EQ(Settings().newDict, nullptr);
}

TEST_F(Options, FilesThatCannotBeOpened) {
  root_.write("D:\\OUT\\PROD.new", "");
  FILESTATUS3 ro{};
  // A read-only file already sits at the default name, so the directory is fine and only opening
  // it for writing can fail.
  ro.attrFile = FILE_READONLY;
  ASSERT_EQ(TxSetPathInfo("D:\\OUT\\PROD.new", FIL_STANDARD, &ro, sizeof ro), NO_ERROR);
  // The /N: case has neither /ALL nor a dictionary and still ends with the open error, not the
  // usage text, so files are opened before the options are checked for completeness. A default
  // name that cannot be opened has its own message, different from the one for /N:.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"/R:C:\\NODIR\\R.TXT", "/ALL"}, "INVSCAN2: Error Opening Report File, C:\\NODIR\\R.TXT\n"},
      {{"/ALL", "/I:C:\\MISSING.DIC"}, "INVSCAN2: Error Opening Dictionary File, C:\\MISSING.DIC\n"},
      {{"/N:C:\\NODIR\\N.DIC"}, "INVSCAN2: Error Opening New Dictionary File, C:\\NODIR\\N.DIC\n"},
      {{"/L:C:\\NODIR\\L.LOG", "/ALL"}, "INVSCAN2: Error Opening Log File, C:\\NODIR\\L.LOG\n"},
      {{"/I:C:\\DATA\\PROD.DIC", "/R:D:\\OUT\\R.TXT", "/C:F"}, "INVSCAN2: Error Openening File, D:\\OUT\\PROD.new\n"},
  };
  for (const Case &c : cases) {
    ResetSettings();
    size_t before = console_.out().size();
    EXPECT_EQ(parse(c.args), RC_OPEN_FAILED) << c.args[0];
    // Compares everything printed since the start of the case, so a second message or a usage text
    // would fail it.
    EXPECT_EQ(console_.out().substr(before), c.message);
  }
}

TEST_F(Options, MessagesFollowTheLogOnceItIsOpen) {
  // The order matters: /L: comes first, so the log is already open when the dictionary fails and
  // the message goes there instead of to the console.
  Args a{"/L:C:\\INV.LOG", "/I:C:\\MISSING.DIC", "/C:F"};
  // The earlier line must survive, which shows that the log is appended to and not overwritten.
  root_.write("C:\\INV.LOG", "earlier line\r\n");
  EXPECT_EQ(parse(a), RC_OPEN_FAILED);
  ResetSettings();
  EXPECT_EQ(console_.out(), "");
  EXPECT_EQ(root_.read("C:\\INV.LOG"), "earlier line\r\nINVSCAN2: Error Opening Dictionary File, C:\\MISSING.DIC\r\n");
}

TEST_F(Options, UsageText) {
  Args a{"?"};
  // Goes through the whole program and not just the parser, because the banner is printed outside
  // ParseOptions.
  EXPECT_EQ(RunInvscan(a.argc(), a.argv()), RC_USAGE);
  std::string out = console_.out();
  ASSERT_EQ(out.compare(0, std::string(kBanner).size(), kBanner), 0) << out;
  out.erase(0, std::string(kBanner).size());
  ASSERT_EQ(out.compare(0, 8, "Usage:\n\n"), 0);
  size_t where = out.find("\nWhere:\n");
  ASSERT_NE(where, std::string::npos);

  // The diagram: six lines of code page 850 box characters around the options.
  std::string diagram = out.substr(8, where - 8);
  EXPECT_EQ(std::count(diagram.begin(), diagram.end(), '\n'), 6);
  const std::string box = "\xC4\xB3\xDA\xBF\xC0\xD9\xC3\xB4\xC2\xC1\xC5";
  // The loop variable is unsigned because plain char may be signed, and then no byte would ever
  // compare as 0x80 or above.
  for (unsigned char ch : diagram) {
    if (ch >= 0x80) {
      EXPECT_NE(box.find(static_cast<char>(ch)), std::string::npos) << int(ch);
    }
  }
  for (const char *word : {"INVSCAN2", "/all", "/i:<dict-file>", "/n:<new-dic-file>", "/c:", "f", "s", "t", "/v",
                           "/r:<report>", "/l:<log-file>", "><"})
    EXPECT_NE(diagram.find(word), std::string::npos) << word;

  // After the key wait, a carriage return and eight blanks overwrite the eight characters of
  // "--MORE--", and the text goes on in the next line.
  EXPECT_EQ(out.substr(where),
            "\nWhere:\n"
            "      dict-file: the input file containing the info of the products\n"
            "                 that must be searched. It is mandatory if /all option\n"
            "                 is not used\n"
            "      report: the output file containing the report of the found products.\n"
            "              The default is standard output\n"
            "      new-dict-file: containing also the generated keys. The default is\n"
            "                     a file with the same name of input dict-file and .new\n"
            "                     as extension\n"
            "--MORE--\n"
            "\r        \n"
            "      all: means that all the executables files must be searched\n"
            "      opts: 'f' for a comparison including the EXE file name\n"
            "            's' for a comparison including the EXE file size\n"
            "            't' for a comparison including the EXE file type\n"
            "            - any combination of these options is possible in the same time,\n"
            "            - at least one option must be specified, if /all option is not used.\n"
            "      v: verbose mode. The output file containing the report will contain\n"
            "         all the fields for each product.\n"
            "      l: write messages in <log-file> file (stdout is the default).\n"
            "\nThe parameters can be specified in any order.\n");
  EXPECT_EQ(console_.keyWaits(), 1);
}

}  // namespace
