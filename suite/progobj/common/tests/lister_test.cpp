// The desktop folder lister in both libraries that build it: proginst's FILLLIST (512-byte
// search answers, carriage returns kept, the suite folder's entry) and vendor's
// FILLFOLDERLISTBOX (1,024-byte answers, carriage returns blanked, no suite entry).
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>

#include "progobjtest.hpp"
#include "tarvex/vwobjtest.h"

namespace {

using namespace progobjtest;

// One row per library, so that each test runs against both; where the two differ, the tests ask
// suiteEntry or twoLines and do not look at the module name.
struct Variant {
  const char *module;
  uint32_t ordinal;
  bool suiteEntry;       // FILLLIST: the suite folder's entry and index
  // The line feed becomes a blank in both libraries; only the carriage return before it is treated
  // differently, which gives "Two\r Lines" against "Two  Lines" with two blanks.
  const char *twoLines;  // how "Two\r\nLines" is shown
  const char *name;
};

// GoogleTest finds this by its name and prints the module in failure messages instead of the bytes
// of the struct.
void PrintTo(const Variant &v, std::ostream *os) { *os << v.module; }

const Variant kVariants[] = {
    {"PROGINST", 3, true, "Two\r Lines", "Filllist"},
    {"VENDOR", 2, false, "Two  Lines", "FillFolderListBox"},
};

// The appended entry carries an object id where the others carry a directory path, and its text
// has no indent.
const char kSuiteEntry[] = "KELP|<KELP_KELPFOLDER>";

class Lister : public DesktopTest, public ::testing::WithParamInterface<Variant> {
 protected:
  // ASSERT_NE returns from the function it stands in, which a constructor does not allow, so the
  // check sits in a void function of its own.
  Lister() : module_(GetParam().module), list_(std::make_unique<FOLDERLIST>()) { startShell(); }

  // The shell gives the desktop its long name as it starts.
  static void startShell() { ASSERT_NE(VwQueryObject("<DK_DESKTOP>"), 0u); }

  USHORT fill() {
    // The pattern also shows which fields a call leaves alone: an untouched sSuiteIndex reads
    // 0x5555 afterwards.
    std::memset(list_.get(), 0x55, sizeof(FOLDERLIST));  // nothing is left from before
    return entry<FillListFn>(module_, GetParam().ordinal)(far16(list_.get()));
  }
  // The listed tree, without the suite entry FILLLIST appends.
  std::vector<std::string> tree() {
    // Only a last entry that matches exactly is dropped. A suite folder found inside the tree is
    // shown as "   KELP" with its directory path, so it stays.
    std::vector<std::string> e = entries(*list_);
    if (GetParam().suiteEntry && !e.empty() && e.back() == kSuiteEntry) e.pop_back();
    return e;
  }
  const FOLDERLIST &list() const { return *list_; }

  // Declared in the derived class, so the library is let go before the base destructor stops the
  // shell.
  tvxtest::LoadedModule module_;
  std::unique_ptr<FOLDERLIST> list_;
};

INSTANTIATE_TEST_SUITE_P(BothLibraries, Lister, ::testing::ValuesIn(kVariants),
                         [](const auto &info) { return std::string(info.param.name); });

// Three blanks of indent stand for one level below the desktop, so Arcade at level three has nine.
// Plain, which has no long name, is shown by its directory name. The hidden folder, the file and
// the folder outside the desktop must not appear.
TEST_P(Lister, ListsTheDesktopThenEachFolderFollowedByItsSubtree) {
  makeFolder("C:\\Desktop\\Apps", "Applications");
  makeFolder("C:\\Desktop\\Apps\\Games", "Games");
  makeFolder("C:\\Desktop\\Apps\\Games\\Arcade", "Arcade");
  makeFolder("C:\\Desktop\\Tools", "Tools");
  ASSERT_EQ(TxCreateDir("C:\\Desktop\\Plain"), static_cast<APIRET>(NO_ERROR));  // no long name
  makeFolder("C:\\Desktop\\Secret", "Secret");
  FILESTATUS3 fs{};
  // The whole record is read first because it is written back whole; only the hidden bit is meant
  // to change.
  TxQueryPathInfo("C:\\Desktop\\Secret", FIL_STANDARD, &fs, sizeof fs);
  fs.attrFile |= FILE_HIDDEN;
  ASSERT_EQ(TxSetPathInfo("C:\\Desktop\\Secret", FIL_STANDARD, &fs, sizeof fs), static_cast<APIRET>(NO_ERROR));
  root.write("C:\\Desktop\\readme.txt", "a file");
  makeFolder("C:\\Other", "Not the desktop");

  EXPECT_EQ(fill(), 0u);
  EXPECT_EQ(tree(), (std::vector<std::string>{
                        "Desktop|C:\\Desktop",
                        "   Applications|C:\\Desktop\\Apps",
                        "      Games|C:\\Desktop\\Apps\\Games",
                        "         Arcade|C:\\Desktop\\Apps\\Games\\Arcade",
                        "   Plain|C:\\Desktop\\Plain",
                        "   Tools|C:\\Desktop\\Tools",
                    }));
  // A second call (through the cached path) lists the same.
  std::vector<std::string> first = entries(list());
  // fill() overwrites the list with the 0x55 pattern before the call, so equal entries cannot be
  // left over from the first one.
  EXPECT_EQ(fill(), 0u);
  EXPECT_EQ(entries(list()), first);
}

TEST_P(Lister, TwoLineLongNamesShowOnOneLine) {
  makeFolder("C:\\Desktop\\A", "Two\r\nLines");
  makeFolder("C:\\Desktop\\B", "Line\nFeed");
  EXPECT_EQ(fill(), 0u);
  EXPECT_EQ(tree(), (std::vector<std::string>{"Desktop|C:\\Desktop",
                                              std::string("   ") + GetParam().twoLines + "|C:\\Desktop\\A",
                                              "   Line Feed|C:\\Desktop\\B"}));
}

// The desktop takes index 0, so folder number i lands at index i + 1: F097 at 98 and F098 at 99.
// With 150 folders the list is full long before the end, and the call still reports 0.
TEST_P(Lister, AHundredEntriesEndTheListingWithTheDesktopFirst) {
  for (int i = 0; i < 150; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%03d", i);
    makeFolder(std::string("C:\\Desktop\\") + name, std::string("Folder ") + name);
  }
  EXPECT_EQ(fill(), 0u);
  ASSERT_EQ(list().sCount, FOLDERLIST_MAX);
  std::vector<std::string> e = entries(list());
  EXPECT_EQ(e[0], "Desktop|C:\\Desktop");
  EXPECT_EQ(e[1], "   Folder F000|C:\\Desktop\\F000");
  EXPECT_EQ(e[98], "   Folder F097|C:\\Desktop\\F097");
  if (GetParam().suiteEntry) {
    EXPECT_EQ(e[99], kSuiteEntry) << "the last entry makes room for the suite folder";
    EXPECT_EQ(list().sSuiteIndex, 99);
  } else {
    EXPECT_EQ(e[99], "   Folder F098|C:\\Desktop\\F098");
    // This is two bytes of the pattern fill() laid down: this library never writes the index.
    EXPECT_EQ(list().sSuiteIndex, 0x5555) << "not touched";
  }
}

// First there is no suite folder, so FILLLIST appends its entry as the third, at index 2. Once the
// folder exists on the desktop, the index points at it and nothing is appended.
TEST_P(Lister, TheSuiteFolderIsFoundAmongTheEntriesOrAppended) {
  makeFolder("C:\\Desktop\\Tools", "Tools");
  EXPECT_EQ(fill(), 0u);
  std::vector<std::string> e = entries(list());
  if (GetParam().suiteEntry) {
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2], kSuiteEntry);
    EXPECT_EQ(list().sSuiteIndex, 2);
  } else {
    EXPECT_EQ(e, (std::vector<std::string>{"Desktop|C:\\Desktop", "   Tools|C:\\Desktop\\Tools"}));
  }
  ASSERT_NE(VwCreateObject("DKFolder", "KELP", "OBJECTID=<KELP_KELPFOLDER>;", "<DK_DESKTOP>", 0), 0u);
  EXPECT_EQ(fill(), 0u);
  // Both libraries must give the same three entries here, so the whole list is compared without
  // going through tree().
  EXPECT_EQ(entries(list()), (std::vector<std::string>{"Desktop|C:\\Desktop", "   KELP|C:\\Desktop\\KELP",
                                                       "   Tools|C:\\Desktop\\Tools"}));
  // KELP sorts between the desktop at 0 and Tools at 2, hence index 1.
  EXPECT_EQ(list().sSuiteIndex, GetParam().suiteEntry ? 1 : 0x5555);
}

// "C:\Desktop\" is 11 characters, so 244 more make 255, the longest path that is listed, and 245
// make one too many. The texts have the same limit but are cut instead of left out.
TEST_P(Lister, PathsTooLongForAnEntryAreLeftOutWithTheirSubtrees) {
  std::string fits = "C:\\Desktop\\" + std::string(244, 'a');  // 255 characters
  std::string over = "C:\\Desktop\\" + std::string(245, 'b');  // 256 characters
  makeFolder(fits, "Fits");
  // This path has 257 characters, two more than its parent, so the parent is listed without it.
  makeFolder(fits + "\\c", "Too deep");
  makeFolder(over, "Over");
  makeFolder("C:\\Desktop\\Deep", std::string(300, 'L'));  // a display text past 255 is cut
  EXPECT_EQ(fill(), 0u);
  std::vector<std::string> e = tree();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1], "   Fits|" + fits);
  // The indent counts towards the 255 characters: 3 blanks leave room for 252 of the 300 letters.
  EXPECT_EQ(e[2], "   " + std::string(252, 'L') + "|C:\\Desktop\\Deep");
}

// A name of 600 characters cannot fit a 512-byte answer but does fit one of 1,024, so the same
// folder makes one library report 1 and the other list it with its text cut.
TEST_P(Lister, AnEntryWhoseLongNameDoesNotFitTheSearchAnswerEndsTheListing) {
  makeFolder("C:\\Desktop\\Big", std::string(600, 'N'));
  USHORT status = fill();
  if (GetParam().suiteEntry) {
    EXPECT_EQ(status, 1u) << "512-byte answers";
  } else {
    EXPECT_EQ(status, 0u) << "1,024-byte answers";
    EXPECT_EQ(tree().at(1), "   " + std::string(252, 'N') + "|C:\\Desktop\\Big");
  }
}

// The first call succeeds and so sets up the cached path. The second meets a name too long for
// either library, fails there, and goes on to the drive walk, which fails at the same folder.
// Tools must appear once, not once for each attempt.
TEST_P(Lister, ACachedScanThatFailsLeavesNothingForTheDriveWalkToRepeat) {
  makeFolder("C:\\Desktop\\Tools", "Tools");
  ASSERT_EQ(fill(), 0u);
  makeFolder("C:\\Desktop\\Zed", std::string(1000, 'Z'));  // fits neither answer
  EXPECT_EQ(fill(), 1u);
  // Comparing entries() and not tree() also shows that FILLLIST appends no suite entry to a
  // listing that failed.
  EXPECT_EQ(entries(list()), (std::vector<std::string>{"Desktop|C:\\Desktop", "   Tools|C:\\Desktop\\Tools"}))
      << "listed once, by the drive walk";
}

// With the desktop on D:, the walk has to get past C: to find it. When the attachment of C: cannot
// be queried, the walk stops there with status 1 and an empty list, although D: is still present.
TEST_P(Lister, ADriveWhoseAttachmentCannotBeQueriedEndsTheDriveWalk) {
  struct Case {
    const char *conf;
    USHORT status;
    const char *first;
  } cases[] = {
      {"shell.desktop = D:\\Desktop\n", 0, "Desktop|D:\\Desktop"},
      {"shell.desktop = D:\\Desktop\ndrive.C = attachfails\n", 1, nullptr},
  };
  for (const auto &c : cases) {
    // Each case gets a machine of its own besides the fixture's, so a shell has to be started for
    // it as well.
    tvxtest::EmulatedRoot own(c.conf);
    own.drive('D');
    startShell();
    EXPECT_EQ(fill(), c.status) << c.conf;
    if (c.first) {
      EXPECT_EQ(entries(list()).at(0), c.first);
    } else {
      EXPECT_EQ(list().sCount, 0) << c.conf;
    }
    // The shell is stopped while own still exists; the next case then starts with a new one.
    EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR));
  }
}

TEST_P(Lister, ASecondCallFromAnotherProcessFindsTheDesktopThroughTheCache) {
  makeFolder("C:\\Desktop\\Tools", "Tools");
  // This first call fills the cache, and module_ stays loaded here while the client runs.
  ASSERT_EQ(fill(), 0u);
  std::vector<std::string> first = entries(list());
  // From now on drive C:'s attachment cannot be queried: a drive walk would fail at once.
  {
    std::ofstream conf(root.dir() + "/tarvex.conf", std::ios::app);
    conf << "drive.C = attachfails\n";
  }
  FSQBUFFER2 answer[16];
  ULONG cb = sizeof answer;
  // Makes sure that the added line is already in force; otherwise the client could succeed by a
  // drive walk and prove nothing.
  ASSERT_NE(TxQueryFSAttach("C:", 0, FSAIL_QUERYNAME, answer, &cb), static_cast<APIRET>(NO_ERROR));
  std::string out;
  ASSERT_EQ(runClient({"list", GetParam().module, std::to_string(GetParam().ordinal)}, &out), 0);
  // No suite folder was made, so FILLLIST's entry is the last: three entries give index 2. The
  // other library leaves the -1 that the client sets before the call.
  std::string want = "status=0 count=" + std::to_string(first.size()) +
                     " index=" + (GetParam().suiteEntry ? std::to_string(first.size() - 1) : "-1") + "\n";
  for (const auto &line : first) want += line + "\n";
  EXPECT_EQ(out, want);
}

// A null pointer and two made-up selectors: the entry has to answer 1 instead of writing through
// them.
TEST_P(Lister, FarPointersTheLayerNeverGaveAreRefused) {
  for (PTR16 p : {PTR16{0}, MAKEP16(0x7FF7, 0), MAKEP16(0x1234, 0x10)}) {
    EXPECT_EQ(entry<FillListFn>(module_, GetParam().ordinal)(p), 1u) << std::hex << p;
  }
}

}  // namespace
