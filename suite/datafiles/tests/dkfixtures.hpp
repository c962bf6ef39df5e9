// Shared test helpers of the data-file library: a fresh emulated machine per test, the
// suite mode, records that free themselves and fields filled within their widths.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datakit.h"
#include "tvxtest.hpp"

namespace dktest {

// Text with "\n" turned into CR LF, as the platform's text mode writes it.
std::string crlf(const std::string &text);

struct FixDeleter {
  void operator()(FIX_ENTRY *e) const { FIX_ENTRY_FREE(e); }
};
struct PrgDeleter {
  void operator()(PRG_ENTRY *p) const { PRG_FREE(p); }
};
struct GroupDeleter {
  void operator()(GROUP_ENTRY *g) const { GROUP_FREE(g); }
};
using FixPtr = std::unique_ptr<FIX_ENTRY, FixDeleter>;
using GroupPtr = std::unique_ptr<GROUP_ENTRY, GroupDeleter>;

// Fills a text field of a record made by the library (the text must fit).
void put(char *field, size_t width, const std::string &text);

// The fixes of a LOADFIXLIST call, freed at the end of the test.
struct FixList {
  std::vector<FIX_ENTRY *> entries = std::vector<FIX_ENTRY *>(DK_MAX_FIXES, nullptr);
  ULONG count = 0;
  LONG number = -99;
  char fileName[DK_PATH_LEN] = {};
  char setName[DK_PATH_LEN] = {};
  SHORT rc = -1;
  ~FixList() { FREEFIXLIST(entries.data(), count); }
  FIX_ENTRY &operator[](size_t i) { return *entries.at(i); }
};

// The groups of a LOADPROGINST call, freed at the end of the test.
struct Catalog {
  std::vector<GROUP_ENTRY *> groups = std::vector<GROUP_ENTRY *>(DK_MAX_GROUPS, nullptr);
  ULONG count = 0;
  char fullPath[DK_PATH_LEN] = {};
  SHORT rc = -1;
  ~Catalog() { FREEPROGINST(groups.data(), count); }
  GROUP_ENTRY &operator[](size_t i) { return *groups.at(i); }
};

class DataTest : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;

  // The suite mode flag (user profile "KLU"/"Environment").
  void setMode(LONG flag);
  // Whether a platform path is a directory.
  bool isDir(const std::string &path) const;
  // Sets a file's attributes (FILE_READONLY, FILE_HIDDEN, FILE_SYSTEM, ...).
  void setAttributes(const std::string &path, ULONG attrs);
  // Writes a file with CR LF line ends.
  void writeText(const std::string &path, const std::string &text) { root.write(path, crlf(text)); }
  // LOADFIXLIST of name (a copy of level is passed; its state after the call goes to
  // *levelAfter when given).
  void loadFixes(FixList &out, const std::string &level, const std::string &name, const char *base = "C:\\IMG",
                 USHORT flag = 1, std::string *levelAfter = nullptr);
  SHORT saveFixes(std::vector<FIX_ENTRY *> entries, LONG number, const std::string &level, const std::string &set,
                  const std::string &name, const char *base = "C:\\IMG", USHORT flag = 1);
  void loadCatalog(Catalog &out, const std::string &level, const std::string &name, const char *base = "C:\\IMG",
                   USHORT flag = 1);
  SHORT saveCatalog(std::vector<GROUP_ENTRY *> groups, const std::string &level, const std::string &name,
                    const char *base = "C:\\IMG", USHORT flag = 1);

  // Crash and full-disk trials of a save. save(v) writes version v (0 or 1) of the file at
  // path, whose temporary is temp. Saves killed (seeded) at random moments while the two
  // versions are saved in turn, or at a random byte of the write, leave one version whole,
  // and the next save leaves no temporary; a save under a file-size limit fails with
  // failCode and keeps the old file.
  void expectSafeSaves(const std::function<SHORT(int)> &save, const std::string &path, const std::string &temp,
                       SHORT failCode);
};

}  // namespace dktest
