// The report and the new dictionary written from the found files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/fingerprint.h"
#include "inventory/service.h"
#include "inventory/settings.h"

using namespace inv;
using namespace invtest;

namespace {

// The report opens with one rule and closes each product or file block with another, so a report
// with no blocks is a single rule.
const std::string kRule = std::string(79, '=') + "\n";

// One file as the scan would have queued it. entry is the dictionary line it matched, counted from
// 0 and written as text; it is empty in an all-files run, which has no dictionary.
struct Found {
  const char *entry;
  const char *path;
  ULONG size;
  SHORT type;
  const char *key;
  const char *date;
};

// Drives the service through its request blocks, with hand-made found files in place of a disk
// scan, and compares both outputs as whole texts.
class Report : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  // ResetSettings closes any stream the settings still hold. The report and new dictionary streams
  // come from the fixture's own members, so the pointers are cleared first to keep it away from
  // them.
  void TearDown() override {
    Settings().report = nullptr;
    Settings().newDict = nullptr;
    ResetSettings();
    ReleaseDictionary();
  }
  // Loads the dictionary, queues the found files and runs the report request.
  int run(const std::string &dict, std::initializer_list<Found> found) {
    // An all-files run matches against no dictionary, so the load request is left out and dict is
    // ignored.
    if (!Settings().allFiles) {
      Settings().dict = readText(dict);
      SdbBlock *req = nullptr, *resp = nullptr;
      SdbNewBlock(&req);
      SdbAddTextParam(req, SDB_PARAM_FUNCTION, "SDB_GETEXECS");
      int rc = SdbCall(nullptr, req, &resp);
      SdbFreeBlock(&req);
      // A failed load ends the run here with its code, before any file is queued or output stream
      // set.
      if (rc) return rc;
      SdbFreeBlock(&resp);
    }
    SdbBlock *b = nullptr;
    SdbNewBlock(&b);
    for (const Found &f : found) {
      SdbItem *item = nullptr;
      SdbAddData(b, sizeof(FoundFile), &item);
      item->code = SDB_DATA_FOUNDFILE;
      auto *ff = static_cast<FoundFile *>(item->data);
      std::strncpy(ff->entry, f.entry, sizeof ff->entry - 1);
      std::memset(ff->key, 0, sizeof ff->key);
      // strnlen stops at the field's size, so a key that fills the field is copied whole with no
      // terminating null. The memset before it pads shorter keys with zeros.
      std::memcpy(ff->key, f.key, strnlen(f.key, sizeof ff->key));
      std::strncpy(ff->date, f.date, sizeof ff->date - 1);
      // The path must be a heap copy, because the service takes it over and releases it during the
      // call.
      ff->path = strdup(f.path);
      ff->size = f.size;
      ff->type = f.type;
    }
    SdbAddTextParam(b, SDB_PARAM_DBNAME, "QRDDDB");
    SdbAddTextParam(b, SDB_PARAM_DBKIND, "DATABASE");
    SdbAddTextParam(b, SDB_PARAM_FUNCTION, "SDB_ADDINSTALLPROD");
    Settings().report = report_.file();
    Settings().newDict = newDict_.file();
    int rc = SdbCall(nullptr, b, nullptr);
    // Has to come before SdbFreeBlock, since the items live in the block. A null path shows that
    // the service released the copy and left no dangling pointer behind.
    for (SdbItem *i = b->firstData; i; i = i->next)
      EXPECT_TRUE(static_cast<FoundFile *>(i->data)->path == nullptr) << "path copies are released by the service";
    SdbFreeBlock(&b);
    return rc;
  }
  // F, S and T switch on the name, size and type comparisons; other letters are ignored. Flags are
  // only switched on here, so a clean start depends on the reset in SetUp.
  void flags(const char *letters, bool verbose) {
    for (const char *p = letters; *p; ++p) {
      if (*p == 'F') Settings().compareName = true;
      if (*p == 'S') Settings().compareSize = true;
      if (*p == 'T') Settings().compareType = true;
    }
    Settings().verbose = verbose;
  }

  tvxtest::EmulatedRoot root_;
  CapturedConsole console_;
  MemoryStream report_, newDict_;
};

// Dates are fourteen digits, year first and seconds last. The report turns this one into
// 17/05/2000, two blanks, then 10:30:22.
const char *const kDateA = "20000517103022";
const char *const kDateB = "19991231235929";

// Files appear in the order they were queued, each with its own details and no vendor or product
// lines.
TEST_F(Report, AllFilesListsEveryFoundFile) {
  Settings().allFiles = true;
  ASSERT_EQ(run("", {{"", "C:\\APPS\\ONE.EXE", 300, EXE_DOS_16, "000100000004", kDateA},
                     {"", "D:\\X\\TWO.DLL", 70000, EXE_TVX_32, "0000", kDateB}}),
            RC_OK);
  EXPECT_EQ(report_.text(), kRule +
                                "EXE Path: C:\\APPS\\ONE.EXE\n"
                                "EXE Size: 300\n"
                                "EXE Date and Time: 17/05/2000  10:30:22\n"
                                "EXE Type: DOS_16\n"
                                "EXE Key: 000100000004\n" +
                                kRule +
                                "EXE Path: D:\\X\\TWO.DLL\n"
                                "EXE Size: 70000\n"
                                "EXE Date and Time: 31/12/1999  23:59:29\n"
                                "EXE Type: TVX_32\n"
                                "EXE Key: 0000\n" +
                                kRule);
  // With no dictionary loaded there are no product lines to carry over, so nothing is written.
  EXPECT_EQ(newDict_.text(), "");
}

// Editor's line leaves size, type and key blank and only names are compared, so two quite
// different files both count as copies of it. The header comes once, and each path is followed by
// its own date, size, type and key.
TEST_F(Report, KeylessProductFoundTwiceVerbose) {
  flags("F", true);
  ASSERT_EQ(run("Acme|Editor|1.0|EDIT.EXE| | |\n"
                "Acme|Calc|2.0|CALC.EXE|4000|DOS_16|0001ABCDEF01|\n",
                {{"0", "C:\\A\\EDIT.EXE", 300, EXE_DOS_16, "0001AAAAAAAA", kDateA},
                 {"0", "D:\\B\\EDIT.EXE", 500, EXE_TVX_32, "0001BBBBBBBB", kDateB}}),
            RC_OK);
  EXPECT_EQ(report_.text(), kRule +
                                "Vendor: Acme\n"
                                "Product Name: Editor\n"
                                "Version: 1.0\n"
                                "EXE File Name: EDIT.EXE\n"
                                "EXE Path: C:\\A\\EDIT.EXE\n"
                                "EXE Date and Time: 17/05/2000  10:30:22\n"
                                "EXE Size: 300\n"
                                "EXE Type: DOS_16\n"
                                "EXE Key: 0001AAAAAAAA\n"
                                "EXE Path: D:\\B\\EDIT.EXE\n"
                                "EXE Date and Time: 31/12/1999  23:59:29\n"
                                "EXE Size: 500\n"
                                "EXE Type: TVX_32\n"
                                "EXE Key: 0001BBBBBBBB\n" +
                                kRule);
  // One dictionary line becomes two, each filled in from its copy. Calc was not found, so it is
  // missing from the report but keeps its line here unchanged.
  EXPECT_EQ(newDict_.text(),
            "Acme|Editor|1.0|EDIT.EXE|300|DOS_16|0001AAAAAAAA|\n"
            "Acme|Editor|1.0|EDIT.EXE|500|TVX_32|0001BBBBBBBB|\n"
            "Acme|Calc|2.0|CALC.EXE|4000|DOS_16|0001ABCDEF01|\n");
}

// When size, type and key must all agree, the copies can differ only in path and date. The shared
// values are therefore printed once: size before the paths, type and key after them.
TEST_F(Report, KeyedProductWithAllComparisonsGivesOneLine) {
  flags("FST", true);
  const char *key = "0001ABCDEF01";
  ASSERT_EQ(run("Acme|Calc|2.0|CALC.EXE|4000|DOS_16|0001ABCDEF01|\n",
                {{"0", "C:\\CALC.EXE", 4000, EXE_DOS_16, key, kDateA},
                 {"0", "C:\\OLD\\CALC.EXE", 4000, EXE_DOS_16, key, kDateB},
                 {"0", "E:\\CALC.EXE", 4000, EXE_DOS_16, key, kDateA}}),
            RC_OK);
  EXPECT_EQ(report_.text(), kRule +
                                "Vendor: Acme\n"
                                "Product Name: Calc\n"
                                "Version: 2.0\n"
                                "EXE File Name: CALC.EXE\n"
                                "EXE Size: 4000\n"
                                "EXE Path: C:\\CALC.EXE\n"
                                "EXE Date and Time: 17/05/2000  10:30:22\n"
                                "EXE Path: C:\\OLD\\CALC.EXE\n"
                                "EXE Date and Time: 31/12/1999  23:59:29\n"
                                "EXE Path: E:\\CALC.EXE\n"
                                "EXE Date and Time: 17/05/2000  10:30:22\n"
                                "EXE Type: DOS_16\n"
                                "EXE Key: 0001ABCDEF01\n" +
                                kRule);
  // Three copies would give three identical lines, so they are merged into one.
  EXPECT_EQ(newDict_.text(), "Acme|Calc|2.0|CALC.EXE|4000|DOS_16|0001ABCDEF01|\n");
}

// Size is not compared here, so it moves from the shared part to each file's own lines, after the
// date. Type and key are still shared and close the block.
TEST_F(Report, KeyedProductWithoutSizeComparisonKeepsEachFilesSizeAndTheKey) {
  flags("FT", true);
  const char *key = "0001ABCDEF01";
  ASSERT_EQ(run("Acme|Calc|2.0|CALC.EXE| |COM|0001ABCDEF01|\n",
                {{"0", "C:\\CALC.EXE", 4000, EXE_COM, key, kDateA}, {"0", "D:\\CALC.EXE", 4100, EXE_COM, key, kDateB}}),
            RC_OK);
  EXPECT_EQ(report_.text(), kRule +
                                "Vendor: Acme\n"
                                "Product Name: Calc\n"
                                "Version: 2.0\n"
                                "EXE File Name: CALC.EXE\n"
                                "EXE Path: C:\\CALC.EXE\n"
                                "EXE Date and Time: 17/05/2000  10:30:22\n"
                                "EXE Size: 4000\n"
                                "EXE Path: D:\\CALC.EXE\n"
                                "EXE Date and Time: 31/12/1999  23:59:29\n"
                                "EXE Size: 4100\n"
                                "EXE Type: COM\n"
                                "EXE Key: 0001ABCDEF01\n" +
                                kRule);
  // The sizes 4000 and 4100 make the lines differ, so both are kept, and each replaces the blank
  // size of the original line.
  EXPECT_EQ(newDict_.text(),
            "Acme|Calc|2.0|CALC.EXE|4000|COM|0001ABCDEF01|\n"
            "Acme|Calc|2.0|CALC.EXE|4100|COM|0001ABCDEF01|\n");
}

const char *const kThree =
    "A|Alpha|1|A.EXE| |DOS_16| |\n"
    "B|Beta|2|B.EXE|77| | |\n"
    "C|Gamma|3|C.EXE| |TVX_32|\n";

// The files are queued as Gamma, Alpha, Gamma. Gamma comes first because its first copy does, and
// its later copy joins it instead of opening a second block.
TEST_F(Report, ProductsInOrderOfTheirFirstCopyThenTheMissingOnes) {
  flags("F", false);
  ASSERT_EQ(run(kThree, {{"2", "C:\\C.EXE", 10, EXE_TVX_32, "0001C0C0C0C0", kDateA},
                         {"0", "C:\\D\\A.EXE", 20, EXE_DOS_16, "0001A0A0A0A0", kDateA},
                         {"2", "D:\\C.EXE", 30, EXE_TVX_32, "0001C1C1C1C1", kDateB}}),
            RC_OK);
  // Without /V a found product shows its three header lines only.
  EXPECT_EQ(report_.text(), kRule + "Vendor: C\nProduct Name: Gamma\nVersion: 3\n" + kRule +
                                "Vendor: A\nProduct Name: Alpha\nVersion: 1\n" + kRule);
  // Both Gamma copies stand together, then Alpha. Beta was not found and comes last with its own
  // size of 77; its blank type is written as UNKNOWN and its blank key stays a blank.
  EXPECT_EQ(newDict_.text(),
            "C|Gamma|3|C.EXE|10|TVX_32|0001C0C0C0C0|\n"
            "C|Gamma|3|C.EXE|30|TVX_32|0001C1C1C1C1|\n"
            "A|Alpha|1|A.EXE|20|DOS_16|0001A0A0A0A0|\n"
            "B|Beta|2|B.EXE|77|UNKNOWN| |\n");
}

// Only Beta, entry 1, is found. Its blank type and key are filled from the file, and the lines of
// Alpha and Gamma disappear instead of following at the end.
TEST_F(Report, DropMissingLeavesOutWhatWasNotFound) {
  flags("F", false);
  Settings().dropMissing = true;
  ASSERT_EQ(run(kThree, {{"1", "C:\\B.EXE", 77, EXE_COM, "0001B0B0B0B0", kDateA}}), RC_OK);
  EXPECT_EQ(newDict_.text(), "B|Beta|2|B.EXE|77|COM|0001B0B0B0B0|\n");
}

// No match is a success, not an error: the report is one rule and every product keeps its line.
TEST_F(Report, NothingFoundWritesTheDictionaryBack) {
  flags("S", true);
  ASSERT_EQ(run(kThree, {}), RC_OK);
  EXPECT_EQ(report_.text(), kRule);
  // The text is not quite the input. Beta's blank type becomes UNKNOWN, and Gamma's absent key is
  // written as an empty field, while a blank key stays one blank.
  EXPECT_EQ(newDict_.text(),
            "A|Alpha|1|A.EXE| |DOS_16| |\n"
            "B|Beta|2|B.EXE|77|UNKNOWN| |\n"
            "C|Gamma|3|C.EXE| |TVX_32||\n");
}

// A dictionary without lines still loads with RC_OK, and the report still gets its rule.
TEST_F(Report, EmptyDictionaryGivesOneRuleAndAnEmptyNewDictionary) {
  flags("F", false);
  ASSERT_EQ(run("", {}), RC_OK);
  EXPECT_EQ(report_.text(), kRule);
  EXPECT_EQ(newDict_.text(), "");
}

// Feeds the written dictionary back through the load request, so a change to the output format
// that the reader cannot follow fails here.
TEST_F(Report, NewDictionaryServesAsTheNextDictionary) {
  flags("FST", false);
  ASSERT_EQ(
      run("Acme|Editor|1.0|EDIT.EXE|300|DOS_16| |\n", {{"0", "C:\\EDIT.EXE", 300, EXE_DOS_16, "0001AAAAAAAA", kDateA}}),
      RC_OK);
  std::string next = newDict_.text();
  EXPECT_EQ(next, "Acme|Editor|1.0|EDIT.EXE|300|DOS_16|0001AAAAAAAA|\n");
  // The service's dictionary from the first run is dropped before the new text is loaded.
  ReleaseDictionary();
  Settings().dict = readText(next);
  SdbBlock *req = nullptr, *resp = nullptr;
  SdbNewBlock(&req);
  SdbAddTextParam(req, SDB_PARAM_FUNCTION, "SDB_GETEXECS");
  ASSERT_EQ(SdbCall(nullptr, req, &resp), RC_OK);
  const auto *rec = static_cast<const ExeFingerprint *>(resp->firstData->data);
  // The first dictionary had a blank key for this product. The key taken from the found file must
  // now be read as a real one.
  EXPECT_EQ(rec->hasKey, 1);
  EXPECT_STREQ(rec->key, "0001AAAAAAAA");
  // rec points into resp, so the response may be freed only after the checks above.
  SdbFreeBlock(&req);
  SdbFreeBlock(&resp);
}

}  // namespace
