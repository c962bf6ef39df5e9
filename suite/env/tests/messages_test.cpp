// Message files: KLUGETMESSAGE with inserts and its codes, KLUGETMESSAGEPREFIX and its
// search.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures.hpp"
#include "msgcompile.hpp"
#include "tarvex/txmsg.h"

namespace envtest {
namespace {

// Checks message retrieval and the prefix lookup against small message files compiled from source
// text. The fixture writes the default one to C:\KLU.MSG before a test runs; get and prefixOf then
// make one call into a buffer filled with '#', and the tests compare code, length and text. PATH
// belongs to the whole process and one test changes it, so the fixture saves it first and puts it
// back afterwards.
const char kSource[] =
    "KLU\n"
    "KLU0012E: The file %1 is missing on %2.\n"
    "KLU0013I: Information.\n";

std::string messageFile(const std::string &source = kSource) {
  std::string binary;
  tvx::msgfile::CompileError error;
  EXPECT_TRUE(tvx::msgfile::compile(source, binary, error)) << error.text;
  return binary;
}

struct Got {
  USHORT rc;
  ULONG length;
  std::string text;  // up to the NUL, or "<no NUL>"
};

class Messages : public EnvTest {
 protected:
  void SetUp() override {
    if (const char *p = std::getenv("PATH")) oldPath_ = p;
    root.write("C:\\KLU.MSG", messageFile());
  }
  void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

  // KLUGETMESSAGE with a buffer of size bytes, guarded against writes beyond it.
  Got get(ULONG number, const char *file, std::vector<const char *> inserts = {}, ULONG size = 256,
          ULONG announced = 0) {
    // Sixteen bytes of '#' follow the size bytes the call may use, and the loop below fails if one
    // of them has changed.
    std::vector<char> buffer(size + 16, '#');
    std::vector<char *> table;
    for (const char *s : inserts) table.push_back(const_cast<char *>(s));
    ULONG length = 0;
    // A nonzero announced goes to the call in place of the real size, so a test can claim 65,541
    // bytes for an area of 5.
    const USHORT rc = KLUGETMESSAGE(table.data(), static_cast<ULONG>(table.size()), buffer.data(),
                                    announced ? announced : size, number, file, &length);
    for (ULONG i = size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << "written beyond " << size;
    // The search for the NUL stops at the real size, so an unterminated result becomes "<no NUL>"
    // and is not read on into the guard.
    const char *nul = static_cast<const char *>(std::memchr(buffer.data(), '\0', size));
    return {rc, length, nul ? std::string(buffer.data()) : std::string("<no NUL>")};
  }
  std::string prefixOf(const char *file, USHORT *rc) {
    // Four bytes hold a three-letter prefix and its NUL; the rest is a guard, of which the first
    // byte is checked.
    char prefix[4 + 8];
    std::memset(prefix, '#', sizeof prefix);
    *rc = KLUGETMESSAGEPREFIX(file, prefix);
    EXPECT_EQ(prefix[4], '#');
    return std::string(prefix, strnlen(prefix, 4));
  }

 private:
  std::string oldPath_;
};

TEST_F(Messages, AMessageWithItsInsertsAndANul) {
  const Got g = get(12, "KLU", {"A.TXT", "C:"});
  EXPECT_EQ(g.rc, NO_ERROR);
  EXPECT_EQ(g.text, "KLU0012: The file A.TXT is missing on C:.\r\n");
  EXPECT_EQ(g.length, g.text.size());
  EXPECT_EQ(get(13, "klu.msg").text, "Information.\r\n");
}

TEST_F(Messages, TheNulStaysInsideTheAnnouncedSize) {
  const std::string full = "Information.\r\n";  // 14 bytes
  struct Case {
    ULONG size;
    USHORT rc;
    std::string text;
  };
  // The text needs its 14 bytes plus one for the NUL, so 15 is the smallest size that fits. A cut
  // result reports the length placed, not the length needed: size 5 gives "Info" and 4.
  const Case cases[] = {
      {15, NO_ERROR, full},
      {14, ERROR_MSG_TOO_LONG, full.substr(0, 13)},
      {5, ERROR_MSG_TOO_LONG, full.substr(0, 4)},
      {1, ERROR_MSG_TOO_LONG, ""},
  };
  for (const auto &c : cases) {
    const Got g = get(13, "KLU", {}, c.size);
    EXPECT_EQ(g.rc, c.rc) << c.size;
    EXPECT_EQ(g.text, c.text) << c.size;
    EXPECT_EQ(g.length, c.text.size()) << c.size;
  }
}

TEST_F(Messages, CountSizeAndNumberAre16Bit) {
  EXPECT_EQ(get(0x10000u + 13, "KLU").text, "Information.\r\n");
  // Just 5 bytes are really there, so a call that believed the full 65,541 would write the 14-byte
  // text into the guard.
  const Got cut = get(13, "KLU", {}, 5, 0x10000u + 5);
  EXPECT_EQ(cut.rc, ERROR_MSG_TOO_LONG) << "size 65541 is 5";
  EXPECT_EQ(cut.text, "Info");
  std::vector<char *> none;
  char buffer[64];
  ULONG length = 0;
  EXPECT_EQ(KLUGETMESSAGE(none.data(), 0x10000u, buffer, sizeof buffer, 13, "KLU", &length), NO_ERROR)
      << "count 65536 is 0";
}

TEST_F(Messages, FileNamesAndTheirExtension) {
  root.write("C:\\V1.0\\KLU.MSG", messageFile("KLU\nKLU0013I: in v1.0\n"));
  root.write("C:\\V1.0\\KLU.TXT", messageFile("KLU\nKLU0013I: the txt\n"));
  EXPECT_EQ(get(13, "C:\\V1.0\\KLU").text, "in v1.0\r\n") << "the directory's dot is no extension";
  EXPECT_EQ(get(13, "C:\\V1.0\\KLU.TXT").text, "the txt\r\n");
  const std::string longName = "C:\\" + std::string(520, 'N');
  EXPECT_EQ(get(13, longName.c_str()).rc, ERROR_FILENAME_EXCED_RANGE);
  const std::string almost(509, 'N');  // 509 + ".MSG" does not fit 512 bytes
  EXPECT_EQ(get(13, almost.c_str()).rc, ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(Messages, RetrievalCodes) {
  // The explicit length keeps the embedded NUL, at which a plain literal would end.
  root.write("C:\\BAD.MSG", std::string("TXBANK\0KLU", 10) + std::string(30, '\0'));
  struct Case {
    ULONG number;
    const char *file;
    USHORT rc;
  };
  const Case cases[] = {
      {99, "KLU", ERROR_MSG_NOT_FOUND},
      {12, "NONE", ERROR_FILE_NOT_FOUND},
      {12, nullptr, ERROR_FILE_NOT_FOUND},
      {12, "BAD", ERROR_MSG_FILE_FORMAT},
  };
  for (const auto &c : cases) {
    const Got g = get(c.number, c.file);
    EXPECT_EQ(g.rc, c.rc) << (c.file ? c.file : "null");
    EXPECT_EQ(g.length, 0u);
  }
  // Message 12 uses two inserts, yet ten are refused for their number alone.
  const std::vector<const char *> ten(10, "x");
  EXPECT_EQ(get(12, "KLU", ten).rc, ERROR_MSG_INSERT_COUNT);
}

TEST_F(Messages, PrefixOfAFileInTheCurrentDirectoryOrAlongPath) {
  USHORT rc = 0;
  EXPECT_EQ(prefixOf("KLU", &rc), "KLU");
  EXPECT_EQ(rc, NO_ERROR);

  root.write("C:\\BIN\\INV.MSG", messageFile("INV\nINV0001E: x\n"));
  ::setenv("PATH", "C:\\NOSUCH;;C:\\BIN", 1);
  // The missing directory and the empty entry in PATH are passed over; the hit comes from the
  // third entry.
  EXPECT_EQ(prefixOf("INV", &rc), "INV");
  EXPECT_EQ(rc, NO_ERROR);
  EXPECT_EQ(prefixOf("C:\\BIN\\INV.MSG", &rc), "INV");
  EXPECT_EQ(prefixOf("C:INV.MSG", &rc), "???") << "a name with a drive is not searched for";
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
  ::unsetenv("PATH");
  EXPECT_EQ(prefixOf("INV", &rc), "???");
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(Messages, PrefixFailures) {
  root.write("C:\\RO\\KLU.MSG", messageFile());
  setReadOnly("C:\\RO\\KLU.MSG", true);
  root.write("C:\\NOLEAD.MSG", std::string("TXBANK\0KLU", 10));
  // The eight signature bytes are complete here, but two letters of the prefix follow where three
  // are needed.
  root.write("C:\\SHORT.MSG", std::string("\xFFTXBANK\0KL", 10));
  root.write("C:\\TINY.MSG", "x");
  // A name of 263 characters counts as not found here, unlike the range error KLUGETMESSAGE gives
  // for its overlong names.
  const std::string longName = "C:\\" + std::string(260, 'N');
  struct Case {
    const char *file;
    USHORT rc;
  };
  const Case cases[] = {
      {"C:\\RO\\KLU", ERROR_MSG_FILE_ACCESS},
      {"NOLEAD", ERROR_MSG_FILE_FORMAT},
      {"SHORT", ERROR_MSG_FILE_FORMAT},
      {"TINY", ERROR_MSG_FILE_FORMAT},
      {"", ERROR_FILE_NOT_FOUND},
      {nullptr, ERROR_FILE_NOT_FOUND},
      {"C:\\NONE.MSG", ERROR_FILE_NOT_FOUND},
      {longName.c_str(), ERROR_FILE_NOT_FOUND},
  };
  for (const auto &c : cases) {
    USHORT rc = 0;
    EXPECT_EQ(prefixOf(c.file, &rc), "???") << (c.file ? c.file : "null");
    EXPECT_EQ(rc, c.rc) << (c.file ? c.file : "null");
  }
}

}  // namespace
}  // namespace envtest
