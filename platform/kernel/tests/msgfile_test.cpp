// Message retrieval: texts, leads, inserts, the file search and the failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "msgcompile.hpp"
#include "tarvex/tx.h"
#include "tarvex/txmsg.h"
#include "tvxtest.hpp"

namespace {

// Checks TxGetMessage from source text to result. The function compiled turns message source into
// a binary, the Messages fixture stores it as C:\KLU.MSG, and message fetches one text by number
// and returns the code, length and bytes. The tests compare these for leads, inserts, full buffers
// and malformed files. DPATH is state of the whole process, so the fixture clears it before each
// test and the search test sets its own.
const char kSource[] =
    "; test messages\n"
    "KLU\n"
    "KLU0012E: The file %1 is missing on %2.\n"
    "KLU0013I: Two lines,\n"
    "the second line.\n"
    "\n"
    "KLU0014P: Continue (Y/N)? %0\n"
    "KLU0015W: %1 %2 %3 %9 100%\n"
    "KLU0002H: Help.\n";

// A compile error is reported with its line but does not stop the test, which goes on with
// whatever the binary holds.
std::string compiled(const char *source = kSource) {
  std::string binary;
  tvx::msgfile::CompileError error;
  EXPECT_TRUE(tvx::msgfile::compile(source, binary, error)) << error.line << ": " << error.text;
  return binary;
}

struct Got {
  APIRET rc;
  ULONG length;
  std::string text;
};

// The buffer has eight more bytes than the call is told of, all filled with '#', so a write past
// the end shows. The length starts at 12345 to reveal a call that leaves it unset. No inserts are
// passed as a null table with count 0.
Got message(ULONG number, const char *file, std::vector<const char *> inserts = {}, ULONG size = 512) {
  std::vector<char> buffer(size + 8, '#');
  std::vector<PCHAR> table;
  for (const char *s : inserts) table.push_back(const_cast<PCHAR>(s));
  ULONG length = 12345;
  const APIRET rc = TxGetMessage(table.empty() ? nullptr : table.data(), static_cast<ULONG>(table.size()),
                                 buffer.data(), size, number, file, &length);
  for (ULONG i = size; i < size + 8; ++i) EXPECT_EQ(buffer[i], '#') << "written beyond the buffer";
  // The smaller of the two sizes is taken, so a length beyond the buffer size cannot make the copy
  // run past it.
  return {rc, length, std::string(buffer.data(), std::min(length, size))};
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DPATH");
    root.write("C:\\KLU.MSG", compiled());
  }
  tvxtest::EmulatedRoot root;
};

// The letter after the number decides the lead: E and W give KLU0012: and KLU0015:, while I, P and
// H give the text alone. The %0 ending message 14 leaves out the closing CR LF.
TEST_F(Messages, TextsWithLeadsAndInserts) {
  struct Case {
    ULONG number;
    std::vector<const char *> inserts;
    const char *text;
  };
  const Case cases[] = {
      {12, {"A.TXT", "C:"}, "KLU0012: The file A.TXT is missing on C:.\r\n"},
      {13, {}, "Two lines,\r\nthe second line.\r\n"},
      {14, {}, "Continue (Y/N)? "},
      {2, {}, "Help.\r\n"},
      // Missing, null and unused inserts leave the marks; inserted text is not scanned again.
      {15, {"%2", nullptr}, "KLU0015: %2 %2 %3 %9 100%\r\n"},
      {15, {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "KLU0015: a b c i 100%\r\n"},
  };
  // With the inserts "%2" and null, the first %2 in the result is inserted text and the second is
  // the mark itself, kept because its insert is null.
  for (const auto &c : cases) {
    const Got g = message(c.number, "KLU.MSG", c.inserts);
    EXPECT_EQ(g.rc, NO_ERROR) << c.text;
    EXPECT_EQ(g.text, c.text);
    EXPECT_EQ(g.length, std::string(c.text).size());
  }
}

TEST_F(Messages, AMessageLongerThanTheBufferFillsIt) {
  const Got g = message(12, "KLU.MSG", {"A.TXT", "C:"}, 10);
  EXPECT_EQ(g.rc, static_cast<APIRET>(ERROR_MSG_TOO_LONG));
  EXPECT_EQ(g.length, 10u);
  EXPECT_EQ(g.text, "KLU0012: T");
  // "Help." with its CR LF is exactly seven bytes, so a full buffer without room for a NUL is
  // still a success.
  const Got exact = message(2, "KLU.MSG", {}, 7);
  EXPECT_EQ(exact.rc, NO_ERROR);
  EXPECT_EQ(exact.text, "Help.\r\n");
}

TEST_F(Messages, Failures) {
  // The length 11 is given because the literal has a NUL as its eighth byte and would be cut
  // there.
  root.write("C:\\BAD.MSG", std::string("\xFFTXBANX\0KLU", 11) + std::string(20, '\0'));
  root.write("C:\\SHORT.MSG", compiled().substr(0, 30));
  std::string noLead = compiled();
  noLead.erase(0, 1);
  root.write("C:\\NOLEAD.MSG", noLead);
  TxCreateDir("C:\\DIR.MSG");
  struct Case {
    ULONG number;
    const char *file;
    APIRET rc;
  };
  const Case cases[] = {
      {99, "KLU.MSG", ERROR_MSG_NOT_FOUND},     {12, "NONE.MSG", ERROR_FILE_NOT_FOUND},
      {12, "", ERROR_FILE_NOT_FOUND},           {12, nullptr, ERROR_FILE_NOT_FOUND},
      {12, "DIR.MSG", ERROR_FILE_NOT_FOUND},    {12, "BAD.MSG", ERROR_MSG_FILE_FORMAT},
      {12, "SHORT.MSG", ERROR_MSG_FILE_FORMAT}, {12, "NOLEAD.MSG", ERROR_MSG_FILE_FORMAT},
  };
  for (const auto &c : cases) {
    const Got g = message(c.number, c.file);
    EXPECT_EQ(g.rc, c.rc) << (c.file ? c.file : "null") << " " << c.number;
    // A failure must set the length to 0, replacing the 12345 that message put there.
    EXPECT_EQ(g.length, 0u);
  }
  // Nine inserts, for %1 to %9, are accepted in the test of texts; a tenth is refused.
  const std::vector<const char *> ten(10, "x");
  EXPECT_EQ(message(12, "KLU.MSG", ten).rc, static_cast<APIRET>(ERROR_MSG_INSERT_COUNT));
  char buffer[8];
  EXPECT_EQ(TxGetMessage(nullptr, 0, buffer, sizeof buffer, 12, "KLU.MSG", nullptr),
            static_cast<APIRET>(ERROR_INVALID_PARAMETER));
}

// Each copy of BOTH.MSG has its own prefix, so the text tells which directory it came from.
// ONLYB.MSG is reached past a missing directory, an empty entry and one with a trailing backslash.
TEST_F(Messages, FoundInTheCurrentDirectoryThenAlongDpath) {
  TxCreateDir("C:\\WORK");
  TxCreateDir("C:\\A");
  TxCreateDir("C:\\B");
  root.write("C:\\B\\ONLYB.MSG", compiled("XYZ\nXYZ0001E: from b\n"));
  root.write("C:\\A\\BOTH.MSG", compiled("AAA\nAAA0001E: from a\n"));
  root.write("C:\\B\\BOTH.MSG", compiled("BBB\nBBB0001E: from b\n"));
  root.write("C:\\WORK\\BOTH.MSG", compiled("WWW\nWWW0001E: from the current directory\n"));
  ASSERT_EQ(TxSetCurrentDir("C:\\WORK"), NO_ERROR);
  ::setenv("DPATH", "C:\\NOSUCH;;C:\\A\\;C:\\B", 1);
  EXPECT_EQ(message(1, "BOTH.MSG").text, "WWW0001: from the current directory\r\n");
  EXPECT_EQ(message(1, "ONLYB.MSG").text, "XYZ0001: from b\r\n");
  EXPECT_EQ(message(1, "C:\\A\\BOTH.MSG").text, "AAA0001: from a\r\n");
  EXPECT_EQ(message(1, "..\\B\\BOTH.MSG").text, "BBB0001: from b\r\n");
  EXPECT_EQ(message(12, "C:\\A\\KLU.MSG").rc, static_cast<APIRET>(ERROR_FILE_NOT_FOUND))
      << "a name with a directory is not searched for";
  ::unsetenv("DPATH");
  EXPECT_EQ(message(1, "ONLYB.MSG").rc, static_cast<APIRET>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Messages, AReadOnlyFileIsRead) {
  FILESTATUS3 st{};
  st.attrFile = FILE_READONLY;
  ASSERT_EQ(TxSetPathInfo("C:\\KLU.MSG", FIL_STANDARD, &st, sizeof st), NO_ERROR);
  EXPECT_EQ(message(2, "KLU.MSG").text, "Help.\r\n");
}

}  // namespace
