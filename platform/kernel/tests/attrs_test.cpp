// Attributes and extended attributes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Checks that extended attributes and attribute bits come back as they were set, by path, through
// a handle, after a copy or a rename, and in directory listings. The helper here builds the test
// values: a two-byte type, a two-byte length and the text, so "Other" becomes 9 bytes. Tests on
// the fixture use the default configuration, while the AttrsSidecar tests build their own root to
// choose how attributes are kept. The last test runs the same listings under both settings.
std::string asciiEA(const std::string &text) {
  std::string v;
  USHORT type = EAT_ASCII, len = static_cast<USHORT>(text.size());
  v.append(reinterpret_cast<const char *>(&type), 2);
  v.append(reinterpret_cast<const char *>(&len), 2);
  return v + text;
}

// The test framework builds a new fixture object for each test, so files and attributes set in one
// do not reach the next.
class Attrs : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
};

TEST_F(Attrs, ExtendedAttributesRoundTrip) {
  root.write("C:\\log.txt", "x");
  std::string value = asciiEA("Skylane Logfile");
  ASSERT_EQ(TxSetPathEA("C:\\LOG.TXT", ".TYPE", value.data(), static_cast<ULONG>(value.size())), NO_ERROR);

  char buf[64];
  // cb carries the buffer's capacity in and the value's length out, so it is set again before each
  // query.
  ULONG cb = sizeof buf;
  ASSERT_EQ(TxQueryPathEA("C:\\log.txt", ".type", buf, &cb), NO_ERROR);  // names without case
  EXPECT_EQ(std::string(buf, cb), value);

  cb = 4;
  EXPECT_EQ(TxQueryPathEA("C:\\log.txt", ".TYPE", buf, &cb), ERROR_BUFFER_OVERFLOW);
  // The value is 4 + 15 = 19 bytes. With room for 4 the call fails, but cb still reports the 19
  // bytes needed.
  EXPECT_EQ(cb, value.size());

  cb = sizeof buf;
  ASSERT_EQ(TxQueryPathEA("C:\\log.txt", ".LONGNAME", buf, &cb), NO_ERROR);
  EXPECT_EQ(cb, 0u);  // missing attribute: empty

  // Through a handle, and deleting with an empty value.
  HFILE hf = 0;
  ULONG action = 0;
  ASSERT_EQ(TxOpen("C:\\log.txt", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                   OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE),
            NO_ERROR);
  std::string other = asciiEA("Other");
  // Replaces the value set by path earlier: 9 bytes now stand where 19 did, and the query by path
  // must see them.
  EXPECT_EQ(TxSetFileEA(hf, ".TYPE", other.data(), static_cast<ULONG>(other.size())), NO_ERROR);
  TxClose(hf);
  cb = sizeof buf;
  ASSERT_EQ(TxQueryPathEA("C:\\log.txt", ".TYPE", buf, &cb), NO_ERROR);
  EXPECT_EQ(std::string(buf, cb), other);
  ASSERT_EQ(TxSetPathEA("C:\\log.txt", ".TYPE", nullptr, 0), NO_ERROR);
  cb = sizeof buf;
  ASSERT_EQ(TxQueryPathEA("C:\\log.txt", ".TYPE", buf, &cb), NO_ERROR);
  // After the delete the query succeeds with length 0, just as for an attribute that was never
  // set.
  EXPECT_EQ(cb, 0u);

  // A missing file is an error, unlike a missing attribute on a file that exists.
  EXPECT_EQ(TxSetPathEA("C:\\none.txt", ".TYPE", value.data(), 4), ERROR_FILE_NOT_FOUND);
}

TEST_F(Attrs, AttributesSurviveCopyAndAreQueried) {
  root.write("C:\\h.sys", "x");
  FILESTATUS3 fs{};
  ASSERT_EQ(TxQueryPathInfo("C:\\h.sys", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  EXPECT_EQ(fs.attrFile, static_cast<ULONG>(FILE_NORMAL));
  // Drops what the query returned, so the set call below carries nothing but the bits chosen next.
  std::memset(&fs, 0, sizeof fs);
  fs.attrFile = FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED | FILE_DIRECTORY;  // directory bit ignored
  ASSERT_EQ(TxSetPathInfo("C:\\h.sys", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  ASSERT_EQ(TxQueryPathInfo("C:\\h.sys", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  EXPECT_EQ(fs.attrFile, static_cast<ULONG>(FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED));
  ASSERT_EQ(TxCopy("C:\\h.sys", "C:\\copy.sys", 0), NO_ERROR);
  ASSERT_EQ(TxQueryPathInfo("C:\\copy.sys", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  // The copy is a new file on which no attributes were set, so the three bits can only have come
  // over with TxCopy.
  EXPECT_EQ(fs.attrFile, static_cast<ULONG>(FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED));
  ASSERT_EQ(TxQueryPathInfo("C:\\TVX", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  // The test does not create this directory; it comes with the emulated root.
  EXPECT_EQ(fs.attrFile, static_cast<ULONG>(FILE_DIRECTORY));
}

// Follows one file's metadata through its life in sidecar mode: set, read back, hidden from a
// search, moved, and gone after a delete.
TEST(AttrsSidecar, KeptBesideTheFileAndHiddenFromSearches) {
  tvxtest::EmulatedRoot root("attributes = sidecar\n");
  root.write("C:\\D\\f.txt", "x");
  std::string value = asciiEA("Skylane Logfile");
  ASSERT_EQ(TxSetPathEA("C:\\D\\f.txt", ".TYPE", value.data(), static_cast<ULONG>(value.size())), NO_ERROR);
  FILESTATUS3 fs{};
  fs.attrFile = FILE_HIDDEN;
  ASSERT_EQ(TxSetPathInfo("C:\\D\\f.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  // The folder is there on the host side, which gives the search below something to hide.
  EXPECT_TRUE(root.exists("C:\\D\\.tvxmeta"));
  char buf[64];
  ULONG cb = sizeof buf;
  ASSERT_EQ(TxQueryPathEA("C:\\D\\F.TXT", ".TYPE", buf, &cb), NO_ERROR);
  EXPECT_EQ(std::string(buf, cb), value);
  ASSERT_EQ(TxQueryPathInfo("C:\\D\\f.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  EXPECT_EQ(fs.attrFile, static_cast<ULONG>(FILE_HIDDEN));
  // The sidecar is the layer's own: never listed, never found by name.
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 entry;
  ULONG count = 1;
  ASSERT_EQ(TxFindFirst("C:\\D\\*", &h, FILE_DIRECTORY | FILE_HIDDEN, &entry, sizeof entry, &count, FIL_STANDARD),
            NO_ERROR);
  int seen = 0;
  do {
    EXPECT_STRNE(entry.achName, ".tvxmeta");
    ++seen;
    // count is in and out as well: it asks for one entry and comes back as the number found.
    count = 1;
  } while (TxFindNext(h, &entry, sizeof entry, &count) == NO_ERROR);
  TxFindClose(h);
  EXPECT_EQ(seen, 3);  // ".", "..", "f.txt"
  // Metadata moves with a rename and goes with a delete: a new file of the old name starts
  // clean, and the directory can then be removed.
  ASSERT_EQ(TxMove("C:\\D\\f.txt", "C:\\D\\g.txt"), NO_ERROR);
  ASSERT_EQ(TxQueryPathInfo("C:\\D\\g.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  EXPECT_EQ(fs.attrFile, static_cast<ULONG>(FILE_HIDDEN));
  root.write("C:\\D\\f.txt", "new");
  ASSERT_EQ(TxQueryPathInfo("C:\\D\\f.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  // The new file has the name that held the hidden bit before the move. A stale record left under
  // that name would show up here.
  EXPECT_EQ(fs.attrFile, static_cast<ULONG>(FILE_NORMAL));
  ASSERT_EQ(TxDelete("C:\\D\\f.txt"), NO_ERROR);
  ASSERT_EQ(TxDelete("C:\\D\\g.txt"), NO_ERROR);
  // A directory that still has contents is refused, so both files go first and no metadata may
  // stay behind to block this.
  EXPECT_EQ(TxDeleteDir("C:\\D"), NO_ERROR);
}

// A listing reads a directory's sidecar folder once: attributes and extended attributes
// kept there still come with each entry, in both ways of keeping them, and the entries
// without any stay plain.
TEST(AttrsSidecar, ListingsCarryAttributesKeptEitherWay) {
  // The empty string leaves the setting at its default; the expected listings are the same for
  // both.
  for (const char *conf : {"attributes = sidecar\n", ""}) {
    SCOPED_TRACE(conf);
    tvxtest::EmulatedRoot root(conf);
    for (const char *f : {"C:\\L\\a.txt", "C:\\L\\b.txt", "C:\\L\\c.txt"}) root.write(f, "x");
    ASSERT_EQ(TxCreateDir("C:\\L\\SUB"), NO_ERROR);
    FILESTATUS3 fs{};
    fs.attrFile = FILE_HIDDEN;
    ASSERT_EQ(TxSetPathInfo("C:\\L\\b.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
    ASSERT_EQ(TxSetPathInfo("C:\\L\\SUB", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
    std::string value = asciiEA("Skylane Logfile");
    ASSERT_EQ(TxSetPathEA("C:\\L\\c.txt", ".TYPE", value.data(), static_cast<ULONG>(value.size())), NO_ERROR);

    // One listed entry in a form that both record layouts can be reduced to.
    struct Seen {
      std::string name;
      ULONG attrs;
      std::string ea;
    };
    // Fetches up to 50 entries in a single call and walks the packed records, with or without the
    // .TYPE value.
    auto list = [](ULONG mask, bool withEA) {
      std::vector<Seen> out;
      HDIR h = HDIR_CREATE;
      alignas(8) char buf[4096];
      ULONG count = 50;
      APIRET rc = withEA ? TxFindFirstEA("C:\\L\\*", &h, mask, buf, sizeof buf, &count, ".TYPE")
                         : TxFindFirst("C:\\L\\*", &h, mask, buf, sizeof buf, &count, FIL_STANDARD);
      // A failed search or a count of 0 skips the loop and gives an empty list.
      for (const char *p = buf; rc == NO_ERROR && count;) {
        if (withEA) {
          auto *e = reinterpret_cast<const FILEFINDBUF4EA *>(p);
          const BYTE *ea = TxFindEntryEA(e);
          // A null pointer means the entry has no such attribute and is stored as an empty string.
          out.push_back({e->achName, e->attrFile, ea ? std::string(reinterpret_cast<const char *>(ea), e->cbEA) : ""});
          if (!e->oNextEntryOffset) break;
          // Offsets are relative to the current record, and 0 marks the last one.
          p += e->oNextEntryOffset;
        } else {
          auto *e = reinterpret_cast<const FILEFINDBUF3 *>(p);
          out.push_back({e->achName, e->attrFile, ""});
          if (!e->oNextEntryOffset) break;
          p += e->oNextEntryOffset;
        }
      }
      TxFindClose(h);
      return out;
    };
    // Flattens a listing to text such as "b.txt=2 ", so one comparison checks names, order and
    // attribute bits together.
    auto names = [](const std::vector<Seen> &v) {
      std::string s;
      for (auto &e : v) s += e.name + "=" + std::to_string(e.attrs) + (e.ea.empty() ? "" : "+ea") + " ";
      return s;
    };
    // Plain files only: the hidden one is left out; with hidden ones too it comes marked.
    EXPECT_EQ(names(list(FILE_ARCHIVED, false)), "a.txt=0 c.txt=0 ");
    EXPECT_EQ(names(list(FILE_HIDDEN, false)), "a.txt=0 b.txt=2 c.txt=0 ");
    // Directories only: the hidden directory needs the hidden bit in the mask.
    EXPECT_EQ(names(list(MUST_HAVE_DIRECTORY | FILE_DIRECTORY, false)), ".=16 ..=16 ");
    // SUB shows 18: 16 for a directory plus 2 for hidden.
    EXPECT_EQ(names(list(MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_HIDDEN, false)), ".=16 ..=16 SUB=18 ");
    // The extended attribute comes with its entry only.
    auto withEA = list(FILE_HIDDEN, true);
    // SUB is left out because the mask has no directory bit, so index 2 is c.txt, the one file
    // with the attribute.
    ASSERT_EQ(withEA.size(), 3u);
    EXPECT_EQ(withEA[0].ea, "");
    EXPECT_EQ(withEA[2].ea, value);
  }
}

}  // namespace
