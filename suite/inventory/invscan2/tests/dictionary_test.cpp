// Reading the product dictionary: fields, separators, line buffer and every refusal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/fingerprint.h"
#include "inventory/service.h"
#include "inventory/settings.h"

using namespace inv;
using namespace invtest;

namespace {

// Feeds dictionary text to ReadDictionary and checks the entries, the messages and what is left
// after a refusal. To see how fields were stored, writeBack reads the text and then sends a report
// request with no found files, so every entry takes the path for missing ones and lands in a
// memory stream. Settings and dictionary are shared by the whole process, so each test starts from
// reset settings and clears both at its end.
class Dictionary : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override {
    // ResetSettings closes the streams it finds set. These two come from MemoryStream objects, so
    // they are taken out first.
    Settings().newDict = nullptr;
    Settings().report = nullptr;
    ResetSettings();
    ReleaseDictionary();
  }
  // Reads a dictionary text, then has every entry written back as "not found".
  int roundTrip(const std::string &dict, std::string *written) {
    Settings().dict = readText(dict);
    return writeBack(written);
  }
  int writeBack(std::string *written) {
    int rc = ReadDictionary();
    // On a failed read the output string is left as it was.
    if (rc) return rc;
    MemoryStream report, out;
    Settings().report = report.file();
    Settings().newDict = out.file();
    // The request holds just the function name; without found files no entry is marked as
    // reported.
    SdbBlock *b = nullptr;
    SdbNewBlock(&b);
    SdbAddTextParam(b, SDB_PARAM_FUNCTION, "SDB_ADDINSTALLPROD");
    rc = SdbCall(nullptr, b, nullptr);
    SdbFreeBlock(&b);
    *written = out.text();
    // The settings must let go of the streams before the two local objects end with this method.
    Settings().newDict = nullptr;
    Settings().report = nullptr;
    return rc;
  }

  tvxtest::EmulatedRoot root_;
  CapturedConsole console_;
};

TEST_F(Dictionary, FieldsReadAndWrittenBack) {
  // Four characters over the 71 that are kept.
  std::string k75(75, 'K');
  struct Case {
    const char *name;
    std::string line;
    std::string back;
  } cases[] = {
      {"no size, blank key", "V|P|1.0|EDIT.EXE| |DOS_16| |\n", "V|P|1.0|EDIT.EXE| |DOS_16| |\n"},
      {"blank type reads as UNKNOWN", "V|P|1.0|EDIT.EXE| | | |\n", "V|P|1.0|EDIT.EXE| |UNKNOWN| |\n"},
      {"no key field", "V|P|1.0|EDIT.EXE|12|COM|\n", "V|P|1.0|EDIT.EXE|12|COM||\n"},
      {"no key, no newline at the end", "V|P|1.0|EDIT.EXE|12|COM|", "V|P|1.0|EDIT.EXE|12|COM||\n"},
      {"key ends at a tab", "V|P|1|E.EXE|12|COM|0001ABCDEF01\tnote|\n", "V|P|1|E.EXE|12|COM|0001ABCDEF01|\n"},
      {"key ends at the line end", "V|P|1|E.EXE|12|TVX_32|0001ABCDEF01\n", "V|P|1|E.EXE|12|TVX_32|0001ABCDEF01|\n"},
      {"separators in a row count as one", "V||P|1|E.EXE|4294967295|WIN_16|\n", "V|P|1|E.EXE|4294967295|WIN_16||\n"},
      {"key kept to 71 characters", "V|P|1|E.EXE|7|TVX_16|" + k75 + "|\n",
       "V|P|1|E.EXE|7|TVX_16|" + k75.substr(0, 71) + "|\n"},
      {"a key blank in its first 71 characters is none", "V|P|1|E.EXE|7|TVX_16|" + std::string(80, ' ') + "0002|\n",
       "V|P|1|E.EXE|7|TVX_16| |\n"},
      {"fields filling their room",
       std::string(50, 'v') + "|" + std::string(50, 'p') + "|" + std::string(20, '1') + "|" + std::string(35, 'e') +
           "|9|COM| |\n",
       std::string(50, 'v') + "|" + std::string(50, 'p') + "|" + std::string(20, '1') + "|" + std::string(35, 'e') +
           "|9|COM| |\n"},
  };
  for (const Case &c : cases) {
    std::string back;
    // The assertion ends the test at the first line that is refused, as there would be no text to
    // compare.
    ASSERT_EQ(roundTrip(c.line, &back), RC_OK) << c.name << "\n" << console_.out();
    EXPECT_EQ(back, c.back) << c.name;
  }
}

TEST_F(Dictionary, EntriesAreNumberedInFileOrder) {
  // The third key is three blanks, which is stored as a single one and counts as no key.
  Settings().dict = readText("A|a|1|A.EXE| |COM| |\nB|b|1|B.EXE| |COM|0001ABCDEF01|\nC|c|1|C.EXE| |COM|   |\n");
  SdbBlock *req = nullptr, *resp = nullptr;
  SdbNewBlock(&req);
  SdbAddTextParam(req, SDB_PARAM_FUNCTION, "SDB_GETEXECS");
  ASSERT_EQ(SdbCall(nullptr, req, &resp), RC_OK);
  SdbFreeBlock(&req);
  const char *names[] = {"A.EXE", "B.EXE", "C.EXE"};
  const int keyed[] = {0, 1, 0};
  const char *keys[] = {" ", "0001ABCDEF01", " "};  // all blanks: no key, one blank kept
  int i = 0;
  for (SdbItem *it = resp->firstData; it; it = it->next, ++i) {
    const auto *r = static_cast<const ExeFingerprint *>(it->data);
    EXPECT_STREQ(r->name, names[i]);
    // The entry text is the position counted from 0, while line numbers in messages count from 1.
    EXPECT_EQ(r->entry, std::to_string(i));
    EXPECT_EQ(r->hasKey, keyed[i]);
    EXPECT_STREQ(r->key, keys[i]);
  }
  // Catches missing records, which the loop alone would pass over.
  EXPECT_EQ(i, 3);
  EXPECT_EQ(Settings().dict, nullptr);  // closed at its end
  SdbFreeBlock(&resp);
}

TEST_F(Dictionary, EmptyFileIsAnEmptyDictionary) {
  Settings().dict = readText("");
  // End of file before any line is a success, not a read error.
  EXPECT_EQ(ReadDictionary(), RC_OK);
  EXPECT_EQ(DictionarySize(), 0u);
}

TEST_F(Dictionary, BadLinesAreRefusedWithTheirLineNumber) {
  // Put in front of a bad line, it shows that the number counts lines read and that good entries
  // do not survive a later error.
  const std::string good = "V|P|1|E.EXE|12|COM| |\n";
  // The message names the first field that fails. Before the key a newline counts as text: an
  // empty line has "\n" as its vendor and lacks the product, "12\n" is a bad size because of the
  // newline, and "12|\n" has the newline as its type, which is invalid rather than missing.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {good + "\n", "Error reading Product Name from dictionary file (line 2)"},
      {"V\n", "Error reading Product Name from dictionary file (line 1)"},
      {"V|P\n", "Error reading Version from dictionary file (line 1)"},
      {"V|P|1\n", "Error reading EXE name from dictionary file (line 1)"},
      {good + good + "V|P|1|E.EXE\n", "Error reading EXE Size from dictionary file (line 3)"},
      {"V|P|1.0|EDIT.EXE|0|DOS_16| |\n", "Error reading EXE Size from dictionary file (line 1)"},
      {"V|P|1.0|EDIT.EXE|12x|DOS_16| |\n", "Error reading EXE Size from dictionary file (line 1)"},
      {"V|P|1.0|EDIT.EXE|-5|DOS_16| |\n", "Error reading EXE Size from dictionary file (line 1)"},
      {"V|P|1.0|EDIT.EXE|4294967296|DOS_16| |\n", "Error reading EXE Size from dictionary file (line 1)"},
      {"V|P|1.0|EDIT.EXE|12\n", "Error reading EXE Size from dictionary file (line 1)"},
      {"V|P|1.0|EDIT.EXE|12|", "Error reading EXE Type from dictionary file (line 1)"},
      {"V|P|1.0|EDIT.EXE|12|\n", "Error, Invalid EXE Type (line 1)"},
      {"V|P|1.0|EDIT.EXE|12|dos_16| |\n", "Error, Invalid EXE Type (line 1)"},
      {"V|P|1.0|EDIT.EXE|12|  | |\n", "Error, Invalid EXE Type (line 1)"},
      // Fields longer than their room are refused with the field's message.
      {std::string(51, 'v') + "|P|1|E.EXE|12|COM| |\n", "Error reading Vendor from dictionary file (line 1)"},
      {"V|" + std::string(51, 'p') + "|1|E.EXE|12|COM| |\n",
       "Error reading Product Name from dictionary file (line 1)"},
      {"V|P|" + std::string(21, '1') + "|E.EXE|12|COM| |\n", "Error reading Version from dictionary file (line 1)"},
      {"V|P|1|" + std::string(36, 'e') + "|12|COM| |\n", "Error reading EXE name from dictionary file (line 1)"},
  };
  for (const Case &c : cases) {
    console_.out();
    // The captured output is compared from this point on, so messages of earlier cases do not
    // count.
    size_t before = console_.out().size();
    Settings().dict = readText(c.text);
    EXPECT_EQ(ReadDictionary(), RC_READ_FAILED) << c.text;
    EXPECT_EQ(console_.out().substr(before), "\nINVSCAN2: " + c.message + "\n") << c.text;
    EXPECT_EQ(DictionarySize(), 0u) << "entries before the bad line are dropped";
    // The stream is closed on refusal too, so the next case can set its own.
    EXPECT_EQ(Settings().dict, nullptr);
  }
}

TEST_F(Dictionary, LongLinesAreSplitByTheLineBuffer) {
  // The head has 19 characters, so 229 K's bring the line to 248; the parser keeps 71 of them as
  // the key.
  const std::string head = "V|P|1|E.EXE|12|COM|";
  // 248 characters and the newline fit the buffer; 249 leave the newline as a line of its own.
  std::string fits = head + std::string(248 - head.size(), 'K') + "\n";
  // The same line twice shows that nothing of the first is left over for the second.
  Settings().dict = readText(fits + fits);
  EXPECT_EQ(ReadDictionary(), RC_OK);
  EXPECT_EQ(DictionarySize(), 2u);

  std::string split = head + std::string(249 - head.size(), 'K') + "\n";
  size_t before = console_.out().size();
  Settings().dict = readText(split);
  EXPECT_EQ(ReadDictionary(), RC_READ_FAILED);
  EXPECT_EQ(console_.out().substr(before), "\nINVSCAN2: Error reading Product Name from dictionary file (line 2)\n");
}

TEST_F(Dictionary, ReadErrorIsReported) {
  Settings().dict = std::fopen("/dev/null", "w");  // reading a write-only stream fails
  ASSERT_NE(Settings().dict, nullptr);
  // No line is read here, just as with an empty file; the stream's error flag makes the
  // difference.
  EXPECT_EQ(ReadDictionary(), RC_READ_FAILED);
  // The message has no line number, because the stream failed and not a field.
  EXPECT_EQ(console_.out(), "\nINVSCAN2: Error reading dictionary file\n");
  EXPECT_EQ(Settings().dict, nullptr);
}

TEST_F(Dictionary, PlatformTextFileWithCrLfLines) {
  // The second line has no key. If its carriage return reached the parser, it would be taken for a
  // key of one character and show up between the last two bars.
  root_.write("C:\\DICT\\PROD.DIC", "V|P|1|E.EXE|12|COM|0001ABCDEF01|\r\nW|Q|2|F.EXE| |DOS_16|\r\n");
  Settings().dict = TxFopen("C:\\DICT\\PROD.DIC", "r");
  ASSERT_NE(Settings().dict, nullptr);
  std::string back;
  // Reads through writeBack, since the stream is already set and does not come from a string.
  ASSERT_EQ(writeBack(&back), RC_OK);
  EXPECT_EQ(back, "V|P|1|E.EXE|12|COM|0001ABCDEF01|\nW|Q|2|F.EXE| |DOS_16||\n");
}

}  // namespace
