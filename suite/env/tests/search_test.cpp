// KLUSEARCHPATH: the order the flags give, resumption behind a previous hit, the codes, the
// result buffer, which files count, and the limits of the list, the tree and a candidate.
#include "fixtures.hpp"

namespace envtest {
namespace {

// Runs KLUSEARCHPATH over small directory trees and checks which directories are searched, in what
// order, and where a repeated search goes on. The fixture points DPATH at C:\A and C:\B and
// KELP.DIR at N:\KELP, whose LOCAL directory holds the six levels in the order given here. put
// creates files, search makes one guarded call, and walk hands each hit back as the previous one
// until nothing more is found. Expected paths are in lower case because results come back that
// way, whatever the case of the arguments.
const char *const kLevels[] = {"SERVER", "DOMAIN", "COUPLET", "SITE", "COMPLEX", "REGION"};

struct Hit {
  USHORT code;
  std::string text;
};

class Search : public EnvTest {
 protected:
  void SetUp() override {
    useSuiteIni();
    root.drive('N');
    root.conf("");
    setVar("KELP.DIR", "N:\\KELP");
    setVar("DPATH", "C:\\A;C:\\B");
  }
  void put(const std::string &path) { root.write(path, "@echo off\r\n"); }
  static std::string level(const char *name) { return std::string("N:\\KELP\\LOCAL\\") + name; }

  static Hit search(USHORT flags, const char *path, const char *file, const char *previous = nullptr,
                    ULONG size = 256) {
    // The byte at result[size] is the first one the call must not touch. With size 0 that is the
    // very first byte, so nothing at all may be written.
    std::vector<char> result(size + 8, '#');
    Hit h;
    h.code = KLUSEARCHPATH(flags, path, file, previous, result.data(), size);
    // With size 0 there is no terminated text to read, so the string is left empty.
    h.text = size ? std::string(result.data()) : std::string();
    EXPECT_EQ(result[size], '#') << "written beyond the result buffer";
    return h;
  }
  // Every hit in order, each search resuming behind the one before.
  static std::vector<std::string> walk(USHORT flags, const char *path, const char *file) {
    std::vector<std::string> hits;
    std::string previous;
    // The longest list expected in these tests has nine hits; the limit of 20 ends the loop if
    // resumption ever returned the same hit again and again.
    for (int i = 0; i < 20; ++i) {
      const Hit h = search(flags, path, file, previous.c_str());
      // An empty text ends the walk, and its code must then be KLU_SEARCH_NOT_FOUND. The codes of
      // the hits themselves are not checked here.
      if (h.text.empty()) {
        EXPECT_EQ(h.code, KLU_SEARCH_NOT_FOUND);
        break;
      }
      hits.push_back(h.text);
      previous = h.text;
    }
    return hits;
  }
  static std::vector<std::string> levelHits(const char *file = "x.cmd") {
    std::vector<std::string> out;
    for (const char *l : kLevels) {
      std::string dir = std::string("n:\\kelp\\local\\") + l + "\\" + file;
      lower(dir);
      out.push_back(dir);
    }
    return out;
  }
  static void lower(std::string &s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(Search, TheFlagsChooseTheOrder) {
  // The same name is put into every place a search can reach, so the list of hits shows the order
  // of the places directly.
  for (const char *d : {"C:\\CUR", "C:\\A", "C:\\B"}) put(std::string(d) + "\\X.CMD");
  for (const char *l : kLevels) put(level(l) + "\\X.CMD");
  ASSERT_EQ(TxSetCurrentDir("C:\\CUR"), NO_ERROR);
  const std::vector<std::string> cur = {"c:\\cur\\x.cmd"}, a = {"c:\\a\\x.cmd"}, b = {"c:\\b\\x.cmd"};
  const std::vector<std::string> tree = levelHits();
  struct Case {
    USHORT flags;
    const char *path;
    std::vector<std::string> hits;
  };
  // The rows show how the flags combine. 0x0001 puts the current directory first, and 0x0002 takes
  // path as the name of a variable, in either case, instead of as a list. 0x0100 adds the tree
  // behind the list, 0x0400 puts it before the list, and 0x0200 searches the tree without the
  // list, even together with 0x0400. So 0x0103 gives current directory, A, B, tree. Empty entries
  // in a list are passed over.
  const Case cases[] = {
      {0x0102, "DPATH", join({a, b, tree})},
      {0x0102, "dpath", join({a, b, tree})},
      {0x0002, "DPATH", join({a, b})},
      {0x0000, "C:\\B;C:\\A", join({b, a})},
      {0x0000, "c:\\b;;C:\\A;", join({b, a})},
      {0x0103, "DPATH", join({cur, a, b, tree})},
      {0x0402, "DPATH", join({tree, a, b})},
      {0x0202, "DPATH", tree},
      {0x0602, "NOT USED", tree},
      {0x0100, "C:\\A", join({a, tree})},
      {0x0401, "C:\\B", join({cur, tree, b})},
      {0x0001, "", cur},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(walk(c.flags, c.path, "X.CMD"), c.hits) << "flags " << std::hex << c.flags << " " << c.path;
  }
}

// The file lies in two of the six levels. The second call has to pass COMPLEX, which has no copy,
// and the third finds nothing because REGION is the last level.
TEST_F(Search, ASecondCallResumesBehindThePreviousHit) {
  put(level("SITE") + "\\X.CMD");
  put(level("REGION") + "\\X.CMD");
  Hit h = search(0x0102, "DPATH", "X.CMD");
  EXPECT_EQ(h.code, KLU_SEARCH_FOUND);
  EXPECT_EQ(h.text, "n:\\kelp\\local\\site\\x.cmd");
  h = search(0x0102, "DPATH", "X.CMD", h.text.c_str());
  EXPECT_EQ(h.code, KLU_SEARCH_FOUND);
  EXPECT_EQ(h.text, "n:\\kelp\\local\\region\\x.cmd");
  h = search(0x0102, "DPATH", "X.CMD", h.text.c_str());
  EXPECT_EQ(h.code, KLU_SEARCH_NOT_FOUND);
  EXPECT_EQ(h.text, "");
}

TEST_F(Search, AFileNameWithDirectoriesResumesBehindItsLevel) {
  put(level("SITE") + "\\SUB\\X.CMD");
  put(level("COMPLEX") + "\\SUB\\X.CMD");
  // To find the place to resume, the whole file name SUB\X.CMD has to come off the previous hit,
  // which leaves the SITE directory. Taking off X.CMD alone would leave SITE\SUB, which is no
  // directory of the list.
  const Hit h = search(0x0102, "DPATH", "SUB\\X.CMD", "n:\\kelp\\local\\site\\sub\\x.cmd");
  EXPECT_EQ(h.code, KLU_SEARCH_FOUND);
  EXPECT_EQ(h.text, "n:\\kelp\\local\\complex\\sub\\x.cmd");
  EXPECT_EQ(walk(0x0102, "DPATH", "SUB\\X.CMD"),
            (std::vector<std::string>{"n:\\kelp\\local\\site\\sub\\x.cmd", "n:\\kelp\\local\\complex\\sub\\x.cmd"}));
}

TEST_F(Search, ResumptionWorksBehindRootsAndDirectoriesWrittenWithABackslash) {
  put("C:\\X.CMD");
  put("C:\\A\\X.CMD");
  put("C:\\B\\X.CMD");
  EXPECT_EQ(walk(0, "C:\\;C:\\A\\;C:\\B", "X.CMD"),
            (std::vector<std::string>{"c:\\x.cmd", "c:\\a\\x.cmd", "c:\\b\\x.cmd"}));
}

TEST_F(Search, EachDirectoryIsSearchedOnce) {
  put("C:\\A\\X.CMD");
  put("C:\\X\\SUB\\F.TXT");
  put("C:\\SUB\\F.TXT");
  // Three entries name C:\A, differing in case and in the final backslash, and count as one. C:\B
  // has no copy, so there is a single hit.
  EXPECT_EQ(walk(0, "C:\\A;c:\\a;C:\\A\\;C:\\B", "X.CMD"), (std::vector<std::string>{"c:\\a\\x.cmd"}));
  // Whole directories are compared: SUB is not C:\X\SUB.
  EXPECT_EQ(walk(0, "C:\\X\\SUB;SUB", "F.TXT"), (std::vector<std::string>{"c:\\x\\sub\\f.txt", "sub\\f.txt"}));
  // A level named in the path list too is searched once, where it first stands.
  put(level("SERVER") + "\\X.CMD");
  EXPECT_EQ(walk(0x0100, "C:\\A;N:\\KELP\\LOCAL\\SERVER", "X.CMD"),
            (std::vector<std::string>{"c:\\a\\x.cmd", "n:\\kelp\\local\\server\\x.cmd"}));
}

TEST_F(Search, Codes) {
  put(level("SITE") + "\\T.CMD");
  put("C:\\CUR\\C.CMD");
  put("C:\\A\\A.CMD");
  ASSERT_EQ(TxSetCurrentDir("C:\\CUR"), NO_ERROR);
  struct Case {
    // Whether KELP.DIR is set for the row; the loop sets or unsets it each time, since the rows
    // share one environment.
    bool remote;
    USHORT flags;
    const char *path;
    const char *file;
    USHORT code;
    const char *text;
  };
  // A hit can come with a code other than KLU_SEARCH_FOUND: the missing variable or the missing
  // remote is reported together with the path found. If nothing is found, the code is
  // KLU_SEARCH_NOT_FOUND whatever else was missing. Without KELP.DIR, a search that asks for the
  // tree is reduced to the current directory, and a plain list search works as usual.
  const Case cases[] = {
      {true, 0x0102, "NOSUCHVAR", "T.CMD", KLU_SEARCH_NOT_FOUND, ""},  // no tree behind a missing list
      {true, 0x0202, "NOSUCHVAR", "T.CMD", KLU_SEARCH_FOUND, "n:\\kelp\\local\\site\\t.cmd"},
      {true, 0x0403, "NOSUCHVAR", "T.CMD", KLU_SEARCH_NO_VARIABLE, "n:\\kelp\\local\\site\\t.cmd"},
      {true, 0x0003, "NOSUCHVAR", "C.CMD", KLU_SEARCH_NO_VARIABLE, "c:\\cur\\c.cmd"},
      {true, 0x0102, "DPATH", "NONE.CMD", KLU_SEARCH_NOT_FOUND, ""},
      {false, 0x0103, "DPATH", "C.CMD", KLU_SEARCH_NO_REMOTE, "c:\\cur\\c.cmd"},
      {false, 0x0103, "DPATH", "A.CMD", KLU_SEARCH_NOT_FOUND, ""},  // the list is not used
      {false, 0x0100, "C:\\A", "A.CMD", KLU_SEARCH_NOT_FOUND, ""},
      {false, 0x0000, "C:\\A", "A.CMD", KLU_SEARCH_FOUND, "c:\\a\\a.cmd"},
  };
  for (const auto &c : cases) {
    if (c.remote)
      setVar("KELP.DIR", "N:\\KELP");
    else
      ::unsetenv("KELP.DIR");
    const Hit h = search(c.flags, c.path, c.file);
    EXPECT_EQ(h.code, c.code) << std::hex << c.flags << " " << c.path << " " << c.file;
    EXPECT_EQ(h.text, c.text) << std::hex << c.flags << " " << c.path << " " << c.file;
  }
}

TEST_F(Search, AResultThatDoesNotFitIsCut) {
  put("C:\\A\\X.CMD");
  const std::string full = "c:\\a\\x.cmd";
  const ULONG n = static_cast<ULONG>(full.size());
  struct Case {
    ULONG size;
    USHORT code;
    std::string text;
  };
  // The full path has 10 characters, so 11 bytes are enough and 10 hold "c:\a\x.cm" and the NUL.
  // Size 0 gets the same code as any other cut.
  const Case cases[] = {
      {n + 1, KLU_SEARCH_FOUND, full}, {n, KLU_SEARCH_CUT, full.substr(0, n - 1)},
      {2, KLU_SEARCH_CUT, "c"},        {1, KLU_SEARCH_CUT, ""},
      {0, KLU_SEARCH_CUT, ""},
  };
  for (const auto &c : cases) {
    const Hit h = search(0, "C:\\A", "X.CMD", nullptr, c.size);
    EXPECT_EQ(h.code, c.code) << c.size;
    EXPECT_EQ(h.text, c.text) << c.size;
  }
}

TEST_F(Search, OnlyNormalFilesAreFound) {
  put("C:\\A\\HIDDEN.CMD");
  put("C:\\A\\SYSTEM.CMD");
  put("C:\\A\\RDONLY.CMD");
  ASSERT_EQ(TxCreateDir("C:\\A\\DIR.CMD"), NO_ERROR);
  FILESTATUS3 st{};
  st.attrFile = FILE_HIDDEN;
  ASSERT_EQ(TxSetPathInfo("C:\\A\\HIDDEN.CMD", FIL_STANDARD, &st, sizeof st), NO_ERROR);
  st.attrFile = FILE_SYSTEM;
  ASSERT_EQ(TxSetPathInfo("C:\\A\\SYSTEM.CMD", FIL_STANDARD, &st, sizeof st), NO_ERROR);
  // Read-only and archived files still count as normal; hidden files, system files and directories
  // do not.
  st.attrFile = FILE_READONLY | FILE_ARCHIVED;
  ASSERT_EQ(TxSetPathInfo("C:\\A\\RDONLY.CMD", FIL_STANDARD, &st, sizeof st), NO_ERROR);
  EXPECT_EQ(search(0, "C:\\A", "HIDDEN.CMD").code, KLU_SEARCH_NOT_FOUND);
  EXPECT_EQ(search(0, "C:\\A", "SYSTEM.CMD").code, KLU_SEARCH_NOT_FOUND);
  EXPECT_EQ(search(0, "C:\\A", "DIR.CMD").code, KLU_SEARCH_NOT_FOUND);
  EXPECT_EQ(search(0, "C:\\A", "RDONLY.CMD").text, "c:\\a\\rdonly.cmd");
  // A hidden copy does not hide a normal one further on.
  put("C:\\B\\HIDDEN.CMD");
  EXPECT_EQ(search(0, "C:\\A;C:\\B", "HIDDEN.CMD").text, "c:\\b\\hidden.cmd");
}

TEST_F(Search, WildcardsAndNamesWithoutCase) {
  put("C:\\B\\Mixed.Cmd");
  // The result is the directory with the pattern itself, not the name of the file that matched, so
  // a caller has to expand it.
  EXPECT_EQ(search(0, "C:\\A;c:\\b", "*.CMD").text, "c:\\b\\*.cmd");
  EXPECT_EQ(search(0, "C:\\A;C:\\B", "mixed.cmd").text, "c:\\b\\mixed.cmd");
  EXPECT_EQ(search(0, "C:\\A;C:\\B", "M?XED.*").text, "c:\\b\\m?xed.*");
  // A name that begins with a backslash gets none added in front of it.
  put("C:\\B\\SUB\\F.CMD");
  EXPECT_EQ(search(0, "C:\\B", "\\SUB\\F.CMD").text, "c:\\b\\sub\\f.cmd");
}

TEST_F(Search, OverLongOrMissingNamesFindNothing) {
  put("C:\\A\\X.CMD");
  const std::string longName(255, 'N');
  Hit h = search(0, "C:\\A", longName.c_str());
  EXPECT_EQ(h.code, KLU_SEARCH_NOT_FOUND);
  EXPECT_EQ(h.text, "");
  // With its directory this previous hit has 255 characters. It makes the search find nothing,
  // although C:\A\X.CMD exists; it is not treated as a fresh start.
  const std::string longPrevious = "c:\\a\\" + std::string(250, 'p');
  h = search(0, "C:\\A", "X.CMD", longPrevious.c_str());
  EXPECT_EQ(h.code, KLU_SEARCH_NOT_FOUND);
  EXPECT_EQ(h.text, "");
  EXPECT_EQ(search(0, "C:\\A", "").code, KLU_SEARCH_NOT_FOUND);
  EXPECT_EQ(search(0, "C:\\A", nullptr).code, KLU_SEARCH_NOT_FOUND);
  EXPECT_EQ(search(0, nullptr, "X.CMD").code, KLU_SEARCH_NOT_FOUND);
  // A null path gives the same code whether it would be a list or the name of a variable.
  EXPECT_EQ(search(0x0002, nullptr, "X.CMD").code, KLU_SEARCH_NOT_FOUND);
}

TEST_F(Search, ACandidateTooLongIsSkipped) {
  // The directory has 251 characters; a backslash and X.CMD bring the candidate to 257. The file
  // does exist, so the later hit in C:\A shows that the long one was passed over and the search
  // went on.
  const std::string longDir = "C:\\" + std::string(248, 'L');
  put(longDir + "\\X.CMD");  // 257 characters: no candidate buffer holds it
  put("C:\\A\\X.CMD");
  const std::string list = longDir + ";C:\\A";
  const Hit h = search(0, list.c_str(), "X.CMD");
  EXPECT_EQ(h.code, KLU_SEARCH_FOUND);
  EXPECT_EQ(h.text, "c:\\a\\x.cmd");
}

TEST_F(Search, TheListIsCutAtAWholeDirectory) {
  // 40 directories of 120 characters: 121 each with its ";", so 33 fit 4,095 characters.
  std::string list;
  std::vector<std::string> dirs;
  for (int i = 0; i < 40; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "C:\\D%02d", i);
    // head has 6 characters, so 114 more make the 120.
    std::string dir = head + std::string(120 - 6, 'x');
    dirs.push_back(dir);
    list += dir + ";";
  }
  setVar("LONGLIST", list);
  // Index 32 is the thirty-third directory and the last that fits: 33 times 121 is 3,993, and the
  // next would end at 4,113.
  put(dirs[32] + "\\IN.CMD");
  put(dirs[33] + "\\OUT.CMD");
  EXPECT_EQ(search(0x0002, "LONGLIST", "IN.CMD").code, KLU_SEARCH_FOUND);
  EXPECT_EQ(search(0x0002, "LONGLIST", "OUT.CMD").code, KLU_SEARCH_NOT_FOUND);
  // The cut falls on a directory boundary: what of the next directory would have fitted
  // (102 characters) is not searched as a directory of its own.
  put(dirs[33].substr(0, 102) + "\\OUT.CMD");
  // 4,095 less 3,993 leaves 102 characters, so a cut in the middle of a name would now find this
  // file.
  EXPECT_EQ(search(0x0002, "LONGLIST", "OUT.CMD").code, KLU_SEARCH_NOT_FOUND);
}

TEST_F(Search, TheTreeIsCutAtAWholeDirectory) {
  // A REMOTE of 200 characters: SERVER to SITE fit 1,023 characters, COMPLEX does not.
  const std::string remote = "N:\\" + std::string(197, 'R');
  setVar("KELP.DIR", remote);
  put(remote + "\\LOCAL\\SITE\\S.CMD");
  put(remote + "\\LOCAL\\COMPLEX\\C.CMD");
  // Each level adds \LOCAL\, its name and a separator to the 200 characters: the first four make
  // 214 + 214 + 215 + 212 = 855, and COMPLEX with its 214 would end at 1,069. The flag 0x0200
  // leaves the path out, so it can be empty.
  EXPECT_EQ(search(0x0200, "", "S.CMD").code, KLU_SEARCH_FOUND);
  EXPECT_EQ(search(0x0200, "", "C.CMD").code, KLU_SEARCH_NOT_FOUND);
}

TEST_F(Search, TheSearchChangesNothing) {
  put("C:\\A\\X.CMD");
  ASSERT_EQ(TxSetCurrentDir("C:\\A"), NO_ERROR);
  search(0x0103, "DPATH", "X.CMD");
  EXPECT_FALSE(root.exists("N:\\KELP\\LOCAL")) << "the tree is searched, not made";
  char cur[CCHMAXPATH];
  ULONG cb = sizeof cur;
  ASSERT_EQ(TxQueryCurrentDir(0, cur, &cb), NO_ERROR);
  // The query leaves out the drive and the leading backslash, so C:\A reads as "A".
  EXPECT_STREQ(cur, "A");
}

}  // namespace
}  // namespace envtest
