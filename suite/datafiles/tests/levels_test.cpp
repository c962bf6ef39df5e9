// Level directory paths by level, branch and suite mode; the level errors of each caller;
// the creation of missing directories; FINDFILES and FINDFIXSETNAMES.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dkfixtures.hpp"
#include "tarvex/tx.h"

namespace {

using dktest::Catalog;
using dktest::DataTest;
using dktest::FixList;

// Slots of 64 bytes on the heap, exactly as many as asked for.
using Slots = std::vector<std::array<char, DK_NAME_LEN>>;
// Views the vector's contiguous 64-byte arrays as the char[64] rows that FINDFILES and
// FINDFIXSETNAMES take. The pointer holds only while the vector lives and is not resized.
char (*slots(Slots &s))[DK_NAME_LEN] { return reinterpret_cast<char(*)[DK_NAME_LEN]>(s.data()); }

// Turns a load into the path it built, so tests compare plain strings. A refused level comes back
// as "<5>", which no path can equal.
class LevelPaths : public DataTest {
 protected:
  // The full path LOADFIXLIST builds (the file itself need not exist).
  std::string fixPath(const std::string &level, USHORT flag, const char *base = "C:\\IMG") {
    FixList l;
    loadFixes(l, level, "FIXLIST.001", base, flag);
    // No fix list exists at these paths, so a load can end in just two ways: the path was built
    // but nothing opened, or the level was refused.
    EXPECT_TRUE(l.rc == DK_NOT_OPENED || l.rc == DK_NO_LEVEL) << l.rc;
    return l.rc == DK_NO_LEVEL ? "<5>" : l.fileName;
  }
  std::string catalogPath(const std::string &level, USHORT flag) {
    Catalog c;
    loadCatalog(c, level, "CATALOG.001", "C:\\IMG", flag);
    return c.rc == DK_NO_LEVEL ? "<5>" : c.fullPath;
  }
};

// Level names match in either case but only as whole texts, so "SITES" and " SITE" are refused.
// LOCAL is a directory in the path, not a level. Flag 0 puts MDOS straight after the base, and
// GLOBAL skips the LOCAL part.
TEST_F(LevelPaths, EveryLevelInBothBranches) {
  struct Case {
    const char *level;
    USHORT flag;
    const char *path;
  } cases[] = {
      {"site", 1, "C:\\IMG\\LOCAL\\SITE\\MAINT\\FIXLIST.001"},
      {"site", 0, "C:\\IMG\\MDOS\\LOCAL\\SITE\\MAINT\\FIXLIST.001"},
      {"global", 1, "C:\\IMG\\MAINT\\FIXLIST.001"},
      {"Global", 0, "C:\\IMG\\MDOS\\MAINT\\FIXLIST.001"},
      {"COMPLEX", 7, "C:\\IMG\\LOCAL\\COMPLEX\\MAINT\\FIXLIST.001"},  // any non-zero flag
      {"couplet", 1, "C:\\IMG\\LOCAL\\COUPLET\\MAINT\\FIXLIST.001"},
      {"domain", 0, "C:\\IMG\\MDOS\\LOCAL\\DOMAIN\\MAINT\\FIXLIST.001"},
      {"server", 1, "C:\\IMG\\LOCAL\\SERVER\\MAINT\\FIXLIST.001"},
      {"region", 1, "C:\\IMG\\LOCAL\\REGION\\MAINT\\FIXLIST.001"},
      {"LOCAL", 1, "<5>"},
      {"", 1, "<5>"},
      {"SITES", 1, "<5>"},
      {" SITE", 1, "<5>"},
  };
  for (const auto &c : cases) EXPECT_EQ(fixPath(c.level, c.flag), c.path) << c.level << " flag " << c.flag;
  EXPECT_FALSE(root.exists("C:\\IMG"));  // reading creates nothing
}

TEST_F(LevelPaths, TheCallersLevelTextIsUpperCased) {
  FixList l;
  std::string after;
  // The level argument is a buffer LOADFIXLIST writes to; the last argument brings back what it
  // held after the call.
  loadFixes(l, "site", "FIXLIST.001", "C:\\IMG", 1, &after);
  EXPECT_EQ(after, "SITE");
}

// Mode 2 is the row to watch: FINDFILES searches PROGINST while loading a catalog still goes to
// CATALOG. A change that derives both from one directory choice would break it.
TEST_F(LevelPaths, SubDirectoriesFollowTheSuiteMode) {
  struct Case {
    LONG mode;  // -1: no mode entry (product mode)
    const char *fixDir, *findCatalogDir, *catalogDir;
  } cases[] = {
      {-1, "MAINT", "CATALOG", "CATALOG"},          {1, "MAINT", "CATALOG", "CATALOG"},
      {2, "KELPFIX", "PROGINST", "CATALOG"},        {0, "KELPFIX", "PROGINST", "PROGINST"},
      {0x10001, "MAINT", "CATALOG", "CATALOG"},  // only the low 16 bits count
      {0x10000, "KELPFIX", "PROGINST", "PROGINST"},
  };
  // Each file is named after its directory, so the single name FINDFILES returns tells which
  // directory it searched.
  root.write("C:\\IMG\\LOCAL\\SITE\\CATALOG\\CATALOG.IN-CATALOG", "x");
  root.write("C:\\IMG\\LOCAL\\SITE\\PROGINST\\CATALOG.IN-PROGINST", "x");
  for (const auto &c : cases) {
    // The row without a mode entry has to stay first: nothing in the loop removes a mode once a
    // row has set it.
    if (c.mode >= 0) setMode(c.mode);
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    EXPECT_EQ(fixPath("SITE", 1), std::string("C:\\IMG\\LOCAL\\SITE\\") + c.fixDir + "\\FIXLIST.001");
    EXPECT_EQ(catalogPath("SITE", 1), std::string("C:\\IMG\\LOCAL\\SITE\\") + c.catalogDir + "\\CATALOG.001");
    char names[1][DK_NAME_LEN] = {};
    char level[] = "SITE";
    FINDFILES(level, "CATALOG.*", "C:\\IMG", 1, names, 1);
    EXPECT_EQ(std::string(names[0]), std::string("CATALOG.IN-") + c.findCatalogDir);
  }
}

TEST_F(LevelPaths, EachCallerGivesItsOwnCodeForABadLevelOrALongPath) {
  // base + "\LOCAL\SITE\MAINT\FIXLIST.001" is 63 characters with 31 B's, 64 with 32.
  const std::string fits = "C:\\" + std::string(31, 'B');
  // One B more gives 35 + 29 = 64 characters, which leaves no room for the terminator in a 64-byte
  // path. The catalog path is two characters longer still, so this base fails for all four
  // callers.
  const std::string tooLong = "C:\\" + std::string(32, 'B');
  ASSERT_EQ((fits + "\\LOCAL\\SITE\\MAINT\\FIXLIST.001").size(), 63u);
  struct Case {
    std::string level, base;
    SHORT loadFix, saveFix, loadCat, saveCat;
  } cases[] = {
      {"LOCAL", "C:\\IMG", 5, 9, 5, 6},
      {"", "C:\\IMG", 5, 9, 5, 6},
      {"SITE", tooLong, 5, 9, 5, 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.level + " " + c.base);
    FixList l;
    loadFixes(l, c.level, "FIXLIST.001", c.base.c_str());
    EXPECT_EQ(l.rc, c.loadFix);
    EXPECT_EQ(l.count, 0u);
    // The buffer carries the file name in and the full path out; a refused load leaves the name as
    // it was given.
    EXPECT_STREQ(l.fileName, "FIXLIST.001");  // no path was handed back
    // Saving does not take the entry over, whether it succeeds or fails, so it is freed here after
    // each call.
    auto e = FIX_ENTRY_INIT();
    EXPECT_EQ(saveFixes({e}, 1, c.level, "SET", "FIXLIST.001", c.base.c_str()), c.saveFix);
    FIX_ENTRY_FREE(e);
    Catalog cat;
    loadCatalog(cat, c.level, "CATALOG.001", c.base.c_str());
    EXPECT_EQ(cat.rc, c.loadCat);
    EXPECT_EQ(cat.count, 0u);
    EXPECT_EQ(saveCatalog({}, c.level, "CATALOG.001", c.base.c_str()), c.saveCat);
    // The level and the path length are checked before any directory is made, so a refused save
    // leaves no trace on disk.
    EXPECT_FALSE(root.exists(c.base));  // nothing was created
  }
  // At 63 characters the path is built and the directories made.
  auto e = FIX_ENTRY_INIT();
  EXPECT_EQ(saveFixes({e}, 1, "SITE", "SET", "FIXLIST.001", fits.c_str()), 0);
  FIX_ENTRY_FREE(e);
  EXPECT_TRUE(root.exists(fits + "\\LOCAL\\SITE\\MAINT\\FIXLIST.001"));
}

// A save can add only directories whose parent exists or was made just before. GLOBAL with flag 0
// needs base\MDOS\MAINT but does not make MDOS, so it fails with 9 even though the base is there.
TEST_F(LevelPaths, SavingMakesTheMissingDirectoriesItCan) {
  struct Case {
    const char *level;
    USHORT flag;
    bool baseExists;
    SHORT rc;
    const char *dir;  // under the base, made when rc is 0
  } cases[] = {
      // The base itself is made when its parent exists; the branch, LOCAL and the level follow.
      {"SITE", 1, false, 0, "\\LOCAL\\SITE\\MAINT"},
      {"SITE", 0, true, 0, "\\MDOS\\LOCAL\\SITE\\MAINT"},
      // For DOS clients the first directory made is base\MDOS: a missing base stops the chain.
      {"SITE", 0, false, 9, nullptr},
      // GLOBAL makes only its own directory.
      {"GLOBAL", 1, true, 0, "\\MAINT"},
      {"GLOBAL", 1, false, 9, nullptr},
      {"GLOBAL", 0, true, 9, nullptr},
  };
  // A fresh base for each row, C:\IMG1 to C:\IMG6, keeps directories made by one row from helping
  // the next.
  int n = 0;
  for (const auto &c : cases) {
    const std::string base = "C:\\IMG" + std::to_string(++n);
    SCOPED_TRACE(std::string(c.level) + " flag " + std::to_string(c.flag) + (c.baseExists ? " base" : ""));
    if (c.baseExists) {
      ASSERT_EQ(TxCreateDir(base.c_str()), NO_ERROR);
    }
    auto e = FIX_ENTRY_INIT();
    EXPECT_EQ(saveFixes({e}, 1, c.level, "SET", "FIXLIST.001", base.c_str(), c.flag), c.rc);
    FIX_ENTRY_FREE(e);
    if (c.dir) {
      EXPECT_TRUE(root.exists(base + c.dir + "\\FIXLIST.001"));
    }
    if (!c.baseExists) {
      // Where the base was missing, it must appear exactly when the save succeeded; a failed chain
      // leaves it unmade.
      EXPECT_EQ(isDir(base), c.rc == 0);
    }
  }
}

// Fills one directory with names that should be listed and near misses: program extensions,
// special attributes, a directory and a name outside the pattern.
class FindFiles : public DataTest {
 protected:
  const std::string dir = "C:\\IMG\\LOCAL\\SITE\\MAINT\\";
  const std::string longName = "FIXLIST." + std::string(62, 'L');  // 70 characters
  void SetUp() override {
    for (const char *n : {"FIXLIST.001", "FIXLIST", "FIXLIST.EXE", "fixlist.dll.bak", "FIXLIST.Hlp", "FIXLIST.DSC",
                          "FIXLIST.CMD", "FIXLIST.1.EXE", "OTHER.001"})
      root.write(dir + n, "SET x\r\n");
    root.write(dir + longName, "SET x\r\n");
    const std::pair<const char *, ULONG> hidden[] = {
        {"FIXLIST.002", FILE_HIDDEN}, {"FIXLIST.003", FILE_READONLY}, {"FIXLIST.004", FILE_SYSTEM}};
    for (auto [n, a] : hidden) {
      // The file is written before its attribute is set, so the read-only one already has its
      // content.
      root.write(dir + n, "SET x\r\n");
      setAttributes(dir + n, a);
    }
    // This name matches FIXLIST.* too, but directories must not be listed.
    ASSERT_EQ(TxCreateDir((dir + "FIXLIST.DIR").c_str()), NO_ERROR);
  }
  // Names stored, with slots prefilled by "-" to show those left alone.
  std::vector<std::string> find(const char *pattern, ULONG maximum, ULONG *rc = nullptr, const char *lvl = "site",
                                size_t count = 8) {
    // The heap block holds exactly count slots, so maximum must not exceed count.
    Slots names(count);
    for (auto &n : names) std::strcpy(n.data(), "-");
    // FINDFILES takes a writable level, so the literal is copied, terminator included.
    std::vector<char> level(lvl, lvl + std::strlen(lvl) + 1);
    ULONG r = FINDFILES(level.data(), pattern, "C:\\IMG", 1, slots(names), maximum);
    if (rc) *rc = r;
    std::vector<std::string> out;
    for (auto &n : names) out.push_back(n.data());
    return out;
  }
};

TEST_F(FindFiles, ListsPlainFilesWithoutProgramExtensions) {
  ULONG rc = 99;
  // The text after the first dot decides, without regard to case: "fixlist.dll.bak" is dropped
  // while "FIXLIST.1.EXE" stays. Names come in name order, and the 70-character one is cut to 60.
  auto names = find("FIXLIST.*", 8, &rc);
  EXPECT_EQ(rc, 0u);
  std::vector<std::string> expected = {"FIXLIST", "FIXLIST.001", "FIXLIST.1.EXE", longName.substr(0, 60), "-", "-", "-",
                                       "-"};
  EXPECT_EQ(names, expected);
}

TEST_F(FindFiles, StopsAtTheMaximumAndLeavesLaterSlotsAlone) {
  std::vector<std::string> two = {"FIXLIST", "FIXLIST.001", "-", "-"};
  // Blanks around the pattern and its lower case make no difference to the search.
  EXPECT_EQ(find(" fixlist.* ", 2, nullptr, "site", 4), two);
  EXPECT_EQ(find("FIXLIST.*", 0, nullptr, "site", 4), (std::vector<std::string>{"-", "-", "-", "-"}));
}

TEST_F(FindFiles, NothingFoundOrNothingSearched) {
  struct Case {
    const char *pattern, *level;
    ULONG rc;
  } cases[] = {
      {"FIXLIST.*", "DOMAIN", 0},     // no such directory: the close code
      {"CATALOG.*", "SITE", 0},       // empty catalog directory does not exist either
      {"*.*", "SITE", DK_NO_SEARCH},  // no sub-directory for other patterns
      {"FIXLIST.*", "NOWHERE", DK_NO_SEARCH},
  };
  // A search that finds nothing returns 0; DK_NO_SEARCH means the pattern or the level gave no
  // directory to search. Neither touches the slots, and the preset 99 shows that a code was really
  // returned.
  for (const auto &c : cases) {
    ULONG rc = 99;
    auto names = find(c.pattern, 4, &rc, c.level, 4);
    EXPECT_EQ(rc, c.rc) << c.pattern << " " << c.level;
    EXPECT_EQ(names, (std::vector<std::string>{"-", "-", "-", "-"})) << c.pattern << " " << c.level;
  }
}

// Writes fix lists under C:\IMG and gathers the first word of each one's first line, as
// FINDFIXSETNAMES stores them.
class FixSetNames : public DataTest {
 protected:
  void fixList(const std::string &dir, const std::string &name, const std::string &firstLine) {
    root.write("C:\\IMG\\" + dir + "\\" + name, firstLine);
  }
  // names needs all 100 slots even for a small maximum, because FINDFIXSETNAMES clears the whole
  // hundred. Slots left empty are skipped in the result.
  std::vector<std::string> collect(ULONG maximum, Slots &names) {
    for (auto &n : names) n.fill('j');  // junk that must be cleared
    EXPECT_EQ(FINDFIXSETNAMES("C:\\IMG", slots(names), maximum), 0);
    std::vector<std::string> out;
    for (auto &n : names)
      if (n[0]) out.push_back(std::string(n.data(), strnlen(n.data(), DK_NAME_LEN)));
    return out;
  }
};

TEST_F(FixSetNames, DosBranchFirstThenLevelsInTableOrder) {
  fixList("LOCAL\\REGION\\MAINT", "FIXLIST.001", "PR1 03 Feb 2001 04:05:06 1\r\n");
  fixList("LOCAL\\SITE\\MAINT", "FIXLIST.002", "PS2 x\r\n");
  fixList("LOCAL\\SITE\\MAINT", "FIXLIST.001", "  PS1   x\r\n");
  fixList("MAINT", "FIXLIST.001", "PG1\r\n");
  fixList("MDOS\\LOCAL\\SERVER\\MAINT", "FIXLIST.001", "DUP\r\n");
  fixList("MDOS\\MAINT", "FIXLIST.001", "DG1 x\r\n");
  fixList("LOCAL\\COMPLEX\\MAINT", "FIXLIST.009", "DUP");  // a first line without its newline counts
  fixList("LOCAL\\COMPLEX\\MAINT", "FIXLIST.EXE", "NOT-A-LIST\r\n");
  fixList("LOCAL\\COMPLEX\\KELPFIX", "FIXLIST.001", "OTHER-MODE\r\n");
  Slots names(DK_SET_NAMES);
  // DG1 and the first DUP come from MDOS; then GLOBAL, SITE, COMPLEX and REGION follow. Within
  // SITE the file name orders the sets, so PS1 precedes PS2 although it was written later. Equal
  // names are kept, not merged.
  std::vector<std::string> expected = {"DG1", "DUP", "PG1", "PS1", "PS2", "DUP", "PR1"};
  EXPECT_EQ(collect(DK_SET_NAMES, names), expected);

  // Mode 2 reads KELPFIX instead of MAINT. The same slots are used again, so names left from the
  // first call would show up here.
  setMode(2);
  EXPECT_EQ(collect(DK_SET_NAMES, names), std::vector<std::string>{"OTHER-MODE"});
}

TEST_F(FixSetNames, TheMaximumCountsButEveryHundredSlotsAreCleared) {
  for (int i = 0; i < 8; ++i)
    fixList("LOCAL\\SITE\\MAINT", "FIXLIST.00" + std::to_string(i), "S" + std::to_string(i) + "\r\n");
  Slots names(DK_SET_NAMES);
  EXPECT_EQ(collect(5, names), (std::vector<std::string>{"S0", "S1", "S2", "S3", "S4"}));
  // Compares all 64 bytes of a slot, not just the first, so junk behind an early terminator would
  // be noticed.
  for (size_t i = 5; i < names.size(); ++i)
    EXPECT_EQ(std::string(names[i].data(), DK_NAME_LEN), std::string(DK_NAME_LEN, '\0')) << i;
}

TEST_F(FixSetNames, AtMostAHundredNamesOfAtMost63Characters) {
  // 120 fix lists over two levels, with a maximum far above the 100 slots.
  for (int i = 0; i < 60; ++i) {
    // Numbers from 100 to 159 all have three digits, so name order equals number order. The
    // 80-character name is cut to 63 plus its terminator.
    fixList("LOCAL\\SITE\\MAINT", "FIXLIST." + std::to_string(100 + i), std::string(80, 'S') + " x\r\n");
    fixList("LOCAL\\DOMAIN\\MAINT", "FIXLIST." + std::to_string(100 + i), "D" + std::to_string(i) + "\r\n");
  }
  Slots names(DK_SET_NAMES);  // exactly 100 slots on the heap
  // The maximum of 100000 is capped at the 100 slots; a write beyond them would leave the heap
  // block.
  auto got = collect(100000, names);
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got[0], std::string(63, 'S'));
  EXPECT_EQ(got[59], std::string(63, 'S'));
  EXPECT_EQ(got[60], "D0");
  // SITE fills slots 0 to 59, so DOMAIN gets the remaining 40, D0 to D39, and its last 20 lists
  // are dropped.
  EXPECT_EQ(got[99], "D39");
}

}  // namespace
