// Fixtures shared by the tests of proginst, vendor and the folder lister: each test on its
// own emulated machine whose shell runs as a process of its own; the libraries loaded by
// module name and called by ordinal through far pointers, as a 16-bit caller does.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "folderlist.h"
#include "tarvex/tx.h"
#include "tarvex/vwobj.h"
#include "tvxtest.hpp"

namespace progobjtest {

// The entries' types, as the 16-bit declarations give them.
using AddProgFn = USHORT (*)(PTR16);
using RemoveProgFn = USHORT (*)(PTR16, ULONG, ULONG);
using FillListFn = USHORT (*)(PTR16);
using RunObjectFn = USHORT (*)(ULONG, PTR16, PTR16, PTR16, PTR16, PTR16, SHORT);
using ProgIdFn = void (*)(SHORT);
using KillAllFn = void (*)(void);
using AddToDesktopFn = USHORT (*)(PTR16, PTR16, PTR16, PTR16);

// A library's entry by ordinal (the test fails when it is missing).
template <class F>
F entry(const tvxtest::LoadedModule &module, uint32_t ordinal) {
  void *p = module.byOrdinal(ordinal);
  EXPECT_NE(p, nullptr) << "ordinal " << ordinal;
  return reinterpret_cast<F>(p);
}

// A far pointer of a flat address.
PTR16 far16(const void *p);
// Far pointers of texts, each kept for as long as the object lives.
class FarTexts {
 public:
  PTR16 operator()(const std::string &text) { return far16(texts_.emplace_back(text).c_str()); }

 private:
  std::deque<std::string> texts_;
};

// The shell's view of an object (VwTestQueryObjectInfo) and one "key=value" line of it
// ("<none>" when absent).
std::string objectInfo(HOBJECT h);
std::string objectField(HOBJECT h, const std::string &key);
// A setup string as key -> value (the later of two values counts, carets undone), and an
// object's properties read so (the order the shell shows them in is its own).
using Properties = std::map<std::string, std::string>;
Properties parseSetup(const std::string &setup);
Properties properties(HOBJECT h);
// Handles in a folder, in the order of its content walk.
std::vector<HOBJECT> folderContents(HOBJECT folder);
std::string classInfo(const char *cls);
std::string shellLog();

// A directory (made with its parents) whose .LONGNAME holds text.
void makeFolder(const std::string &path, const std::string &longName);

// Entries of a list as "text|path".
std::vector<std::string> entries(const FOLDERLIST &list);

// The client program of the tests (build/tests/progobjclient), run through the layer.
int runClient(const std::vector<std::string> &args, std::string *out = nullptr);

// Each test on its own machine; the root's shell is stopped at the end.
class DesktopTest : public ::testing::Test {
 protected:
  ~DesktopTest() override;
  tvxtest::EmulatedRoot root;
};

}  // namespace progobjtest
