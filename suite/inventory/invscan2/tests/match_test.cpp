// Comparing fingerprints with executable records and queueing the matches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/fingerprint.h"
#include "inventory/settings.h"

using namespace inv;
using namespace invtest;

namespace {

// The tests here build dictionary records by hand, run MatchFile on files of the emulated drives
// and look at what was queued. record() makes one fingerprint, add() copies it into the block
// execs_, match() runs the comparison and queued() turns the items of found_ into plain values.
// The comparison is steered by the global Settings(), so switches have to be set before match() is
// called. Fingerprinting also counts its file opens in a global counter, which SetUp clears so
// that a test can tell whether a file was touched.
ExeFingerprint record(const char *name, ULONG size, SHORT type, const char *key, const char *entry) {
  ExeFingerprint r;
  // Clearing the whole record first gives every field not set below a zero value and leaves the
  // shortened text copies terminated.
  std::memset(&r, 0, sizeof r);
  r.size = size;
  r.type = type;
  if (key) {
    // A key that fills all KEY_ROOM bytes gets no terminator, so readers must bound its length. A
    // null key leaves hasKey at 0, which takes the key out of the comparison.
    std::strncpy(r.key, key, KEY_ROOM);
    r.hasKey = 1;
  }
  std::strncpy(r.name, name, sizeof r.name - 1);
  std::strncpy(r.entry, entry, sizeof r.entry - 1);
  return r;
}

struct Queued {
  std::string entry, path, key, date;
  ULONG size;
  SHORT type;
};

class Matching : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and counters are global and outlive a test, so each test starts by resetting them.
    ResetSettings();
    ASSERT_EQ(SdbNewBlock(&execs_), RC_OK);
    ASSERT_EQ(SdbNewBlock(&found_), RC_OK);
    FingerprintCounters() = FingerprintIo{};
  }
  void TearDown() override {
    // Each queued path is a separate heap string. It has to be freed while the items still exist,
    // because freeing the block takes away the only pointers to it.
    for (SdbItem *i = found_->firstData; i; i = i->next) std::free(static_cast<FoundFile *>(i->data)->path);
    SdbFreeBlock(&found_);
    SdbFreeBlock(&execs_);
    ResetSettings();
  }
  void add(const ExeFingerprint &r) {
    SdbItem *item = nullptr;
    ASSERT_EQ(SdbAddData(execs_, sizeof r, &item), RC_OK);
    std::memcpy(item->data, &r, sizeof r);
  }
  // The path is passed by reference because MatchFile may upper-case it in place. With all set, a
  // null block stands for running without a dictionary. The stamp handed over is the default one,
  // whatever stamp the placed file has.
  int match(std::string &path, ULONG size, bool all = false) {
    FileStamp st{packedDate(Stamp{}), packedTime(Stamp{})};
    return MatchFile(path, size, st, all ? nullptr : execs_, found_);
  }
  std::vector<Queued> queued() const {
    std::vector<Queued> out;
    for (SdbItem *i = found_->firstData; i; i = i->next) {
      EXPECT_EQ(i->code, SDB_DATA_FOUNDFILE);
      EXPECT_EQ(i->size, sizeof(FoundFile));
      const auto *f = static_cast<const FoundFile *>(i->data);
      // Key and date are fixed-width fields that may lack a terminator, so strnlen limits the copy
      // to their room.
      out.push_back({f->entry, f->path, std::string(f->key, strnlen(f->key, KEY_ROOM)),
                     std::string(f->date, strnlen(f->date, DATE_ROOM)), f->size, f->type});
    }
    return out;
  }

  tvxtest::EmulatedRoot root_;
  SdbBlock *execs_ = nullptr;
  SdbBlock *found_ = nullptr;
};

TEST_F(Matching, CompareUsesOnlyTheFieldsSwitchedOn) {
  ExeFingerprint file = record("X.EXE", 100, EXE_DOS_16, nullptr, "");
  std::strcpy(file.key, "0001ABCDEF01");
  // The key text is filled in but the file's own flag is off. The equal-key case must still match
  // and the other-key case must not, so the record's flag decides whether keys are compared.
  file.hasKey = 0;
  struct Case {
    const char *name;
    bool size, type;
    ExeFingerprint rec;
    bool match;
  } cases[] = {
      {"no key, nothing compared", false, false, record("Y.EXE", 5, EXE_COM, nullptr, "0"), true},
      {"equal key", false, false, record("Y.EXE", 5, EXE_COM, "0001ABCDEF01", "0"), true},
      {"other key", false, false, record("Y.EXE", 5, EXE_COM, "0001ABCDEF02", "0"), false},
      {"lower-case key never matches", false, false, record("Y.EXE", 5, EXE_COM, "0001abcdef01", "0"), false},
      {"size compared, differs", true, false, record("Y.EXE", 5, EXE_DOS_16, nullptr, "0"), false},
      {"size compared, equal", true, false, record("Y.EXE", 100, EXE_COM, nullptr, "0"), true},
      {"type compared, differs", false, true, record("Y.EXE", 5, EXE_COM, nullptr, "0"), false},
      {"type compared, equal", false, true, record("Y.EXE", 5, EXE_DOS_16, nullptr, "0"), true},
      {"all compared and equal", true, true, record("Y.EXE", 100, EXE_DOS_16, "0001ABCDEF01", "0"), true},
  };
  for (const Case &c : cases) {
    Settings().compareSize = c.size;
    Settings().compareType = c.type;
    // A result of 0 means a match. The names X.EXE and Y.EXE differ in each case, so name
    // differences must not count here.
    EXPECT_EQ(CompareFingerprints(file, c.rec) == 0, c.match) << c.name;
  }
}

// Key of a 40-byte headerless file: samples at 4, 12, 20 and 28 of the counting fill.
const char *const kKey40 =
    "0004"
    "00000004"
    "0000000C"
    "00000014"
    "0000001C";

TEST_F(Matching, WithoutADictionaryEveryCandidateIsQueued) {
  place(root_, "C:\\Apps\\Tool.com", headerless(40));
  std::string path = "C:\\Apps\\Tool.com";
  Settings().oneQueueEntry = true;  // no effect without a dictionary
  ASSERT_EQ(match(path, 40, true), RC_OK);
  std::vector<Queued> q = queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].entry, "");
  EXPECT_EQ(q[0].path, "C:\\Apps\\Tool.com");
  EXPECT_EQ(q[0].key, kKey40);
  // The packed time counts seconds in steps of two and the text shows that raw count, so 44
  // seconds end up as 22.
  EXPECT_EQ(q[0].date, "20000517103022");
  EXPECT_EQ(q[0].size, 40u);
  EXPECT_EQ(q[0].type, EXE_COM);
}

TEST_F(Matching, SizeAndNameTestsComeBeforeAnyFileAccess) {
  // The file does not exist: only an attempt to fingerprint it would notice.
  add(record("OTHER.EXE", 40, EXE_COM, nullptr, "0"));
  // The first record fails on its name and this one on its size, 41 against 40, so neither gives a
  // reason to open the file.
  add(record("TOOL.COM", 41, EXE_COM, nullptr, "1"));
  Settings().compareName = true;
  Settings().compareSize = true;
  std::string path = "C:\\NOWHERE\\TOOL.COM";
  EXPECT_EQ(match(path, 40), RC_OK);
  EXPECT_EQ(FingerprintCounters().opens, 0u);
  EXPECT_TRUE(queued().empty());
}

TEST_F(Matching, NameComparisonUpperCasesBothAndThePathInPlace) {
  place(root_, "C:\\Apps\\Tool.com", headerless(40));
  // Size and type are 0 here and fit no real file, which does not matter because only the name is
  // compared.
  add(record("tool.COM", 0, 0, nullptr, "3"));
  Settings().compareName = true;
  std::string path = "C:\\Apps\\Tool.com";
  ASSERT_EQ(match(path, 40), RC_OK);
  EXPECT_EQ(path, "C:\\APPS\\TOOL.COM");
  std::vector<Queued> q = queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].entry, "3");
  EXPECT_EQ(q[0].path, "C:\\APPS\\TOOL.COM");
}

TEST_F(Matching, WithoutNameComparisonThePathKeepsItsCase) {
  place(root_, "C:\\Apps\\Tool.com", headerless(40));
  // The name differs from the file's, but name comparison is off and the equal type is enough for
  // a match.
  add(record("ELSE.EXE", 0, EXE_COM, nullptr, "0"));
  Settings().compareType = true;
  std::string path = "C:\\Apps\\Tool.com";
  ASSERT_EQ(match(path, 40), RC_OK);
  EXPECT_EQ(path, "C:\\Apps\\Tool.com");
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].path, "C:\\Apps\\Tool.com");
}

TEST_F(Matching, FingerprintIsMadeOncePerFile) {
  place(root_, "C:\\A\\TOOL.COM", headerless(40));
  // Entry 0 matches without a key and entry 2 with the right one. Entry 1 fails on the type and
  // entry 3 on the key. All four pass the name and size tests and share a single open.
  add(record("TOOL.COM", 40, EXE_COM, nullptr, "0"));
  add(record("TOOL.COM", 40, EXE_DOS_16, nullptr, "1"));
  add(record("TOOL.COM", 40, EXE_COM, kKey40, "2"));
  add(record("TOOL.COM", 40, EXE_COM, "0001FFFFFFFF", "3"));
  Settings().compareName = Settings().compareSize = Settings().compareType = true;
  std::string path = "C:\\A\\TOOL.COM";
  ASSERT_EQ(match(path, 40), RC_OK);
  EXPECT_EQ(FingerprintCounters().opens, 1u);
  std::vector<Queued> q = queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].entry, "0");
  EXPECT_EQ(q[1].entry, "2");
}

TEST_F(Matching, SeveralProductsQueueOncePerProductOrOnceWithTheLast) {
  place(root_, "C:\\A\\SETUP.EXE", mz(300, 0));
  for (bool one : {false, true}) {
    // Running the pair by hand gives each round empty blocks and default settings. The framework's
    // own TearDown then releases the blocks of the last round.
    TearDown();
    SetUp();
    add(record("SETUP.EXE", 0, EXE_UNKNOWN, nullptr, "0"));
    add(record("OTHER.EXE", 0, EXE_UNKNOWN, nullptr, "1"));
    add(record("SETUP.EXE", 0, EXE_UNKNOWN, nullptr, "2"));
    Settings().compareName = true;
    Settings().oneQueueEntry = one;
    std::string path = "C:\\A\\SETUP.EXE";
    ASSERT_EQ(match(path, 300), RC_OK);
    std::vector<Queued> q = queued();
    if (one) {
      ASSERT_EQ(q.size(), 1u);
      // Entries 0 and 2 both match by name, and with a single queue entry the later one is kept.
      EXPECT_EQ(q[0].entry, "2");
    } else {
      ASSERT_EQ(q.size(), 2u);
      EXPECT_EQ(q[0].entry, "0");
      EXPECT_EQ(q[1].entry, "2");
    }
  }
}

TEST_F(Matching, FingerprintErrorEndsTheFileWithItsCode) {
  place(root_, "C:\\A\\SMALL.EXE", "MZ123");
  place(root_, "C:\\A\\DATA.EXE", headerless(64));
  add(record("X", 0, EXE_UNKNOWN, nullptr, "0"));
  // With the name test off, the record cannot be ruled out early, so both files do reach
  // fingerprinting.
  Settings().compareType = true;
  std::string small = "C:\\A\\SMALL.EXE", data = "C:\\A\\DATA.EXE";
  // Five bytes starting with "MZ" are too short for a header and give a different code from a .EXE
  // file that has no "MZ" at all.
  EXPECT_EQ(match(small, 5), RC_BAD_PARAMETER);
  EXPECT_EQ(match(data, 64), RC_NOT_EXECUTABLE);
  EXPECT_EQ(match(data, 64, true), RC_NOT_EXECUTABLE);
  EXPECT_TRUE(queued().empty());
}

}  // namespace
