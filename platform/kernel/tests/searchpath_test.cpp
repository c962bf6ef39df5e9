// The one path-list search (TxSearchPath): the current directory, platform and host
// directories of a list or a variable, names with a directory, and its errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Checks TxSearchPath with directory lists given directly or through a variable. The helper search
// makes one call and returns its code with the path found, empty on failure, so a case can compare
// both. One test runs a table of cases over a single tree and DPATH value, the other covers bad
// arguments and the smallest buffer that holds a result.
struct Search {
  APIRET rc;
  std::string found;
};

// The size passed on is cb, but the real buffer stays at 512 bytes, so cb must not exceed that.
Search search(ULONG flags, const char *path, const char *name, ULONG cb = 512) {
  char buf[512] = "";
  APIRET rc = TxSearchPath(flags, path, name, buf, cb);
  return {rc, rc == NO_ERROR ? buf : ""};
}

TEST(SearchPath, FindsAlongTheListInOrder) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\A\\ONE.MSG", "a");
  root.write("C:\\B\\ONE.MSG", "b");
  root.write("C:\\B\\TWO.MSG", "b");
  root.write("C:\\CUR.MSG", "c");
  root.write("C:\\B\\SUB\\X", "d");  // SUB is a directory
  const std::string hostB = root.host("C:\\B");
  ::setenv("DPATH", ("C:\\NOWHERE;C:\\A;;c:\\b\\;" + hostB + ":/nonexistent").c_str(), 1);
  struct {
    ULONG flags;
    const char *path, *name;
    APIRET rc;
    std::string found;
  } cases[] = {
      {SEARCH_ENVIRONMENT, "DPATH", "ONE.MSG", NO_ERROR, "C:\\A\\ONE.MSG"},
      {SEARCH_ENVIRONMENT, "DPATH", "two.msg", NO_ERROR, "c:\\b\\two.msg"},  // any case
      {SEARCH_ENVIRONMENT, "DPATH", "CUR.MSG", ERROR_FILE_NOT_FOUND, ""},
      {SEARCH_CUR_DIRECTORY | SEARCH_ENVIRONMENT, "DPATH", "CUR.MSG", NO_ERROR, "CUR.MSG"},
      {SEARCH_ENVIRONMENT, "DPATH", "SUB", ERROR_FILE_NOT_FOUND, ""},  // directories never match
      {SEARCH_ENVIRONMENT, "NOSUCHVAR", "ONE.MSG", ERROR_FILE_NOT_FOUND, ""},
      {SEARCH_PATH, "C:\\B", "ONE.MSG", NO_ERROR, "C:\\B\\ONE.MSG"},
      {SEARCH_PATH, hostB.c_str(), "TWO.MSG", NO_ERROR, hostB + "/TWO.MSG"},  // a host directory
      {SEARCH_PATH, "C:\\A", "C:\\B\\TWO.MSG", NO_ERROR, "C:\\B\\TWO.MSG"},   // a path is taken as it is
      {SEARCH_PATH, "C:\\A", "C:\\A\\TWO.MSG", ERROR_FILE_NOT_FOUND, ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.name);
    Search s = search(c.flags, c.path, c.name);
    EXPECT_EQ(s.rc, c.rc);
    EXPECT_EQ(s.found, c.found);
  }
  ::unsetenv("DPATH");
}

TEST(SearchPath, RefusesBadArgumentsAndShortBuffers) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\A\\ONE.MSG", "a");
  // C:\A\ONE.MSG has 12 characters, so 13 bytes, with the NUL, is the least that works.
  EXPECT_EQ(search(SEARCH_PATH, "C:\\A", "ONE.MSG", 12).rc, static_cast<APIRET>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(search(SEARCH_PATH, "C:\\A", "ONE.MSG", 13).rc, static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(search(SEARCH_PATH, "C:\\A", "").rc, static_cast<APIRET>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(search(0x80, "C:\\A", "ONE.MSG").rc, static_cast<APIRET>(ERROR_INVALID_PARAMETER));
  char buf[16];
  EXPECT_EQ(TxSearchPath(SEARCH_PATH, "C:\\A", nullptr, buf, sizeof buf), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
}

}  // namespace
