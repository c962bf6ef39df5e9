// Directory search: attribute rules, wildcards, order, buffers, extended attributes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Checks the find calls against a small tree that the Find fixture builds before each test: which
// attributes a mask lets through, how patterns match, in what order names come and how entries lie
// in the caller's buffer. The attribute, wildcard and link tests go through names, which starts a
// search, steps it to its end and closes it, and they compare whole lists, so order counts as much
// as content. The other tests make the calls themselves to reach the buffers, next-entry offsets
// and extended attributes. A handle starts as HDIR_CREATE, and the first call sets it for the next
// and close calls.
void setAttrs(const char *path, ULONG attrs) {
  FILESTATUS3 fs{};
  fs.attrFile = attrs;
  ASSERT_EQ(TxSetPathInfo(path, FIL_STANDARD, &fs, sizeof fs), NO_ERROR) << path;
}

// All names a search returns, one entry per call.
std::vector<std::string> names(const char *pattern, ULONG attrs, APIRET *first = nullptr) {
  std::vector<std::string> out;
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  APIRET rc = TxFindFirst(pattern, &h, attrs, &buf, sizeof buf, &count, FIL_STANDARD);
  if (first) *first = rc;
  while (rc == NO_ERROR) {
    out.emplace_back(buf.achName, buf.cchName);
    // The count goes in as the number of entries wanted and comes back as the number returned, so
    // it is set again before the next call.
    count = 1;
    rc = TxFindNext(h, &buf, sizeof buf, &count);
  }
  // With no first, the search must start and run to its end. With it, a start that failed
  // otherwise, such as ERROR_PATH_NOT_FOUND for C:\nodir, is left for the caller to check.
  if (!first || *first == NO_ERROR || *first == ERROR_NO_MORE_FILES) {
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
  }
  // The close must succeed even when the first call found nothing or failed, so the handle has to
  // be set in those cases too.
  EXPECT_EQ(TxFindClose(h), NO_ERROR);
  return out;
}

using V = std::vector<std::string>;

// The mixed case of the names matters for order: normal.txt is expected before README, while a
// plain byte comparison would put the capital R first.
class Find : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  void SetUp() override {
    root.write("C:\\T\\normal.txt", "1");
    root.write("C:\\T\\Hidden.txt", "22");
    root.write("C:\\T\\system.sys", "333");
    root.write("C:\\T\\readonly.txt", "4444");
    root.write("C:\\T\\Archive.dat", "5");
    root.write("C:\\T\\Sub\\inner.txt", "6");
    root.write("C:\\T\\HidDir\\x", "7");
    root.write("C:\\T\\README", "8");
    // Files without a call here must not carry the archived attribute, since the
    // MUST_HAVE_ARCHIVED case expects Archive.dat alone.
    setAttrs("C:\\T\\Hidden.txt", FILE_HIDDEN);
    setAttrs("C:\\T\\system.sys", FILE_SYSTEM);
    setAttrs("C:\\T\\readonly.txt", FILE_READONLY);
    setAttrs("C:\\T\\Archive.dat", FILE_ARCHIVED);
    setAttrs("C:\\T\\HidDir", FILE_HIDDEN);
  }
};

// Hidden, system, read-only and directory entries stay out unless the mask names them, while a
// MUST_HAVE bit drops entries that lack its attribute. FILE_HIDDEN alone adds Hidden.txt but not
// HidDir, which is also a directory and needs both bits.
TEST_F(Find, AttributeRules) {
  struct Case {
    ULONG mask;
    V expected;
  } cases[] = {
      {FILE_NORMAL, {"Archive.dat", "normal.txt", "README"}},
      {FILE_ARCHIVED, {"Archive.dat", "normal.txt", "README"}},  // archived never excludes
      {FILE_HIDDEN, {"Archive.dat", "Hidden.txt", "normal.txt", "README"}},
      {FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED,
       {"Archive.dat", "Hidden.txt", "normal.txt", "README", "readonly.txt", "system.sys"}},
      {FILE_DIRECTORY, {".", "..", "Archive.dat", "normal.txt", "README", "Sub"}},
      {FILE_DIRECTORY | FILE_HIDDEN, {".", "..", "Archive.dat", "Hidden.txt", "HidDir", "normal.txt", "README", "Sub"}},
      {MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_ARCHIVED, {".", "..", "Sub"}},
      {MUST_HAVE_DIRECTORY | FILE_ARCHIVED, {".", "..", "Sub"}},  // must-have implies may-have
      {MUST_HAVE_HIDDEN | FILE_HIDDEN | FILE_DIRECTORY, {"Hidden.txt", "HidDir"}},
      {MUST_HAVE_ARCHIVED | FILE_ARCHIVED, {"Archive.dat"}},
  };
  for (const auto &c : cases) EXPECT_EQ(names("C:\\T\\*", c.mask), c.expected) << std::hex << c.mask;
}

// Matching ignores case, but names come back as stored. The pattern *.* also takes README, which
// has no dot. Six question marks take Hidden and normal, with six letters each, but not readonly
// with eight.
TEST_F(Find, Wildcards) {
  // Names every attribute that would otherwise exclude an entry, so that the pattern alone decides
  // what is listed.
  const ULONG all = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
  struct Case {
    const char *pattern;
    V expected;
  } cases[] = {
      {"C:\\T\\*.TXT", {"Hidden.txt", "normal.txt", "readonly.txt"}},
      {"C:\\t\\*.*",
       {".", "..", "Archive.dat", "Hidden.txt", "HidDir", "normal.txt", "README", "readonly.txt", "Sub", "system.sys"}},
      {"C:\\T\\??????.txt", {"Hidden.txt", "normal.txt"}},
      {"C:\\T\\readme", {"README"}},
      {"C:\\T\\sub", {"Sub"}},
      {"C:\\T\\*.none", {}},
  };
  for (const auto &c : cases) {
    APIRET first = 0;
    EXPECT_EQ(names(c.pattern, all, &first), c.expected) << c.pattern;
    // An empty result is reported by the first call itself, not by a good start followed by a
    // failing TxFindNext.
    if (c.expected.empty()) {
      EXPECT_EQ(first, ERROR_NO_MORE_FILES);
    }
  }
  APIRET first = 0;
  // A missing directory must be told apart from a directory without a match, hence a different
  // error from the *.none case.
  names("C:\\nodir\\*", all, &first);
  EXPECT_EQ(first, ERROR_PATH_NOT_FOUND);
  // The root has no "." and "..".
  EXPECT_EQ(names("C:\\*", FILE_DIRECTORY), (V{"T", "TVX"}));
}

TEST_F(Find, SeveralEntriesPerCallAndBufferLimits) {
  HDIR h = HDIR_CREATE;
  // The records are read in place through FILEFINDBUF3 pointers, so the byte buffer needs their
  // alignment.
  alignas(4) char buf[4096];
  ULONG count = 100;
  ASSERT_EQ(TxFindFirst("C:\\T\\*", &h, FILE_NORMAL, buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
  ASSERT_EQ(count, 3u);
  std::vector<std::string> got;
  const char *p = buf;
  for (ULONG i = 0; i < count; ++i) {
    auto *e = reinterpret_cast<const FILEFINDBUF3 *>(p);
    got.emplace_back(e->achName, e->cchName);
    if (got.back() == "README") {
      EXPECT_EQ(e->cbFile, 1u);
    }
    // The offset counts from the start of its own record and is 0 in the last one. The loop is
    // therefore bounded by count, as adding 0 would read the last record again.
    if (i + 1 < count) {
      ASSERT_NE(e->oNextEntryOffset, 0u);
    } else {
      EXPECT_EQ(e->oNextEntryOffset, 0u);
    }
    p += e->oNextEntryOffset;
  }
  EXPECT_EQ(got, (V{"Archive.dat", "normal.txt", "README"}));
  count = 1;
  EXPECT_EQ(TxFindNext(h, buf, sizeof buf, &count), ERROR_NO_MORE_FILES);
  TxFindClose(h);

  // Not even one entry fits: buffer overflow.
  h = HDIR_CREATE;
  count = 1;
  // Twenty bytes end before the name even begins, which layout32.cpp puts at offset 29.
  EXPECT_EQ(TxFindFirst("C:\\T\\*", &h, FILE_NORMAL, buf, 20, &count, FIL_STANDARD), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(TxFindClose(h), NO_ERROR);  // the search can always be closed
  EXPECT_EQ(TxFindClose(h), ERROR_INVALID_HANDLE);
  count = 1;
  EXPECT_EQ(TxFindNext(h, buf, sizeof buf, &count), ERROR_INVALID_HANDLE);
}

TEST_F(Find, EntriesCarryTheAskedExtendedAttribute) {
  // The explicit length of 13, four leading bytes and nine of text, keeps the NUL in the fourth
  // byte, where a plain C string would end.
  std::string value(
      "\xFD\xFF\x09\x00"
      "My\nFolder",
      13);
  ASSERT_EQ(TxSetPathEA("C:\\T\\Sub", ".LONGNAME", value.data(), static_cast<ULONG>(value.size())), NO_ERROR);
  HDIR h = HDIR_CREATE;
  alignas(4) char buf[512];
  ULONG count = 1;
  // The file system.sys fits S* too, since case is ignored, but it is no directory, so Sub is the
  // one entry.
  ASSERT_EQ(TxFindFirstEA("C:\\T\\S*", &h, MUST_HAVE_DIRECTORY | FILE_DIRECTORY, buf, sizeof buf, &count, ".LONGNAME"),
            NO_ERROR);
  auto *e = reinterpret_cast<const FILEFINDBUF4EA *>(buf);
  EXPECT_EQ(std::string(e->achName, e->cchName), "Sub");
  ASSERT_EQ(e->cbEA, value.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(TxFindEntryEA(e)), e->cbEA), value);
  TxFindClose(h);
  // An entry with its attribute that does not fit the buffer is an overflow.
  h = HDIR_CREATE;
  count = 1;
  // The name would end at byte 36, offset 33 plus three letters, so 40 bytes have room for it but
  // not for the 13-byte value as well.
  EXPECT_EQ(TxFindFirstEA("C:\\T\\S*", &h, MUST_HAVE_DIRECTORY | FILE_DIRECTORY, buf, 40, &count, ".LONGNAME"),
            ERROR_BUFFER_OVERFLOW);
  TxFindClose(h);
}

// Values of every length come whole with the entries of a listing, short and long ones
// alike, and an entry without the attribute comes without a value.
TEST_F(Find, ListedExtendedAttributesOfEveryLength) {
  // Lengths are 5, 63, 64, 65 and 3000. The index goes into the file name, so the sorted listing
  // f0 to f4 lines up with this array and none.txt comes last.
  const std::string values[] = {std::string("\xFD\xFF\x01\x00"
                                            "x",
                                            5),
                                std::string(63, 'a'), std::string(64, 'b'), std::string(65, 'c'),
                                std::string(3000, 'd')};
  for (size_t i = 0; i < std::size(values); ++i) {
    std::string path = "C:\\E\\f" + std::to_string(i) + ".txt";
    root.write(path, "x");
    ASSERT_EQ(TxSetPathEA(path.c_str(), ".LONGNAME", values[i].data(), static_cast<ULONG>(values[i].size())), NO_ERROR);
  }
  root.write("C:\\E\\none.txt", "x");
  HDIR h = HDIR_CREATE;
  std::vector<char> buf(16384);
  ULONG count = 20;
  ASSERT_EQ(TxFindFirstEA("C:\\E\\*", &h, FILE_NORMAL, buf.data(), static_cast<ULONG>(buf.size()), &count, ".LONGNAME"),
            NO_ERROR);
  ASSERT_EQ(count, std::size(values) + 1);
  const char *p = buf.data();
  for (ULONG i = 0; i < count; ++i) {
    auto *e = reinterpret_cast<const FILEFINDBUF4EA *>(p);
    std::string name(e->achName, e->cchName);
    // The pointer may be null for an entry without the attribute, so it is tested before a string
    // is built from it.
    const BYTE *ea = TxFindEntryEA(e);
    std::string got = ea ? std::string(reinterpret_cast<const char *>(ea), e->cbEA) : "";
    if (i < std::size(values)) {
      EXPECT_EQ(name, "f" + std::to_string(i) + ".txt");
      EXPECT_EQ(got, values[i]) << name;
    } else {
      EXPECT_EQ(name, "none.txt");
      EXPECT_EQ(e->cbEA, 0u);
    }
    p += e->oNextEntryOffset;
  }
  TxFindClose(h);
}

TEST_F(Find, LinksToDirectoriesAreNotListed) {
  // The link leads from Sub back to C:\T, so a program walking the subdirectories would go round
  // without end if it were listed. The link to a file is expected like a plain file.
  std::string loop = root.host("C:\\T\\Sub") + "/loop";
  ASSERT_EQ(::symlink("..", loop.c_str()), 0);
  std::string fileLink = root.host("C:\\T\\Sub") + "/link.txt";
  ASSERT_EQ(::symlink("inner.txt", fileLink.c_str()), 0);
  EXPECT_EQ(names("C:\\T\\Sub\\*", FILE_DIRECTORY), (V{".", "..", "inner.txt", "link.txt"}));
}

}  // namespace
