// The command processor: word splitting, COPY and DEL on platform paths, programs found in
// the current directory, along PATH and in the build, the NFS stand-ins, exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "tvxcmd.hpp"
#include "tvxtest.hpp"

namespace {

// The child program from the build tree; its first argument tells it what to do, such as "exit" or
// "args".
std::string helper() { return tvxtest::buildPath("tests/tvx_proc_helper"); }

// Runs a command given as separate words, so no quoting or splitting is involved. The pointers in
// argv borrow from words, which lives until the call returns, and a null pointer ends the list.
LONG cmd(std::vector<std::string> words) {
  std::vector<const char *> argv;
  for (auto &w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  return TxRunCommand(argv.data());
}

// Copies the tests' child program to a host path as a program of the emulated machine.
void installTool(const std::string &hostPath) {
  // The parent directory is made first because the emulated drive may not have it yet. A failed
  // ASSERT leaves only this function, and the calling test goes on.
  ASSERT_EQ(
      std::system(("mkdir -p \"$(dirname '" + hostPath + "')\" && cp " + helper() + " '" + hostPath + "'").c_str()), 0);
}

// Quotes may start in the middle of a word, so a"b c"d is the single word "ab cd", and an empty
// pair of quotes still makes a word. Shell characters such as $, ; and | stay ordinary text.
TEST(TvxcmdSplit, WordsAreSeparatedByBlanksAndGroupedByQuotes) {
  struct Case {
    const char *line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"COPY a b", {"COPY", "a", "b"}},
      {"  mount  -u3\t-g3 X: host:/exp ", {"mount", "-u3", "-g3", "X:", "host:/exp"}},
      {"COPY \"C:\\My Files\\a.txt\" D:\\", {"COPY", "C:\\My Files\\a.txt", "D:\\"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"x \"\" y", {"x", "", "y"}},
      {"echo $HOME;rm *|x", {"echo", "$HOME;rm", "*|x"}},
  };
  for (auto &c : cases) EXPECT_EQ(tvxcmd::splitLine(c.line), c.words) << c.line;
}

TEST(TvxcmdCopy, CopiesFilesToFilesAndIntoDirectories) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\LOGS\\invscan.log", "line 1\r\nline 2\r\n");
  ASSERT_EQ(TxCreateDir("C:\\OUT"), NO_ERROR);
  // The target is a directory, so the copy has to get its name from the source, which is typed
  // here in another case than it was written.
  EXPECT_EQ(TxSystem("COPY C:\\LOGS\\INVSCAN.LOG C:\\OUT"), 0);
  EXPECT_EQ(root.read("C:\\OUT\\invscan.log"), "line 1\r\nline 2\r\n");
  // A full file name as target renames the copy. Passed as a word, the name needs no quotes around
  // its blank.
  EXPECT_EQ(cmd({"copy", "c:\\logs\\invscan.log", "C:\\OUT\\Second Name.txt"}), 0);
  EXPECT_EQ(root.read("C:\\OUT\\Second Name.txt"), "line 1\r\nline 2\r\n");
  // The source gets new content, so reading "new" from the target proves that the old copy was
  // replaced.
  root.write("C:\\LOGS\\invscan.log", "new");
  EXPECT_EQ(TxSystem("COPY C:\\LOGS\\invscan.log C:\\OUT"), 0) << "an existing target is replaced";
  EXPECT_EQ(root.read("C:\\OUT\\invscan.log"), "new");
  root.write("C:\\LOGS\\b.log", "b");
  ASSERT_EQ(TxCreateDir("C:\\ALL"), NO_ERROR);
  // The upper-case pattern has to match both lower-case names.
  EXPECT_EQ(TxSystem("COPY C:\\LOGS\\*.LOG C:\\ALL"), 0);
  EXPECT_TRUE(root.exists("C:\\ALL\\invscan.log"));
  EXPECT_TRUE(root.exists("C:\\ALL\\b.log"));
}

TEST(TvxcmdCopy, FailuresGiveANonZeroCode) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\A.TXT", "a");
  EXPECT_NE(TxSystem("COPY C:\\MISSING.TXT C:\\B.TXT"), 0);
  // The target's directory does not exist, and COPY does not make it.
  EXPECT_NE(TxSystem("COPY C:\\A.TXT C:\\NODIR\\B.TXT"), 0);
  EXPECT_NE(TxSystem("COPY"), 0);
  // A pattern that matches nothing is an error, not a copy of zero files that succeeds.
  EXPECT_NE(TxSystem("COPY C:\\*.NONE C:\\"), 0);
  EXPECT_FALSE(root.exists("C:\\B.TXT"));
}

TEST(TvxcmdDel, DeletesFilesAndRefusesWhatItCannot) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\TMP\\invscan.log", "x");
  root.write("C:\\TMP\\a.tmp", "x");
  root.write("C:\\TMP\\b.tmp", "x");
  EXPECT_EQ(TxSystem("DEL C:\\TMP\\INVSCAN.LOG"), 0);
  EXPECT_FALSE(root.exists("C:\\TMP\\invscan.log"));
  EXPECT_EQ(cmd({"del", "C:\\TMP\\*.tmp"}), 0);
  EXPECT_FALSE(root.exists("C:\\TMP\\a.tmp"));
  EXPECT_FALSE(root.exists("C:\\TMP\\b.tmp"));
  // A name without wildcards goes to the delete call unchecked, and the failure of that call gives
  // the code.
  EXPECT_NE(TxSystem("DEL C:\\TMP\\INVSCAN.LOG"), 0) << "already gone";
  root.write("C:\\RO.TXT", "x");
  FILESTATUS3 fs{};
  ASSERT_EQ(TxQueryPathInfo("C:\\RO.TXT", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  // The status is queried first and written back with just the attribute changed, so the file's
  // times stay as they were.
  fs.attrFile = FILE_READONLY;
  ASSERT_EQ(TxSetPathInfo("C:\\RO.TXT", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  EXPECT_NE(TxSystem("DEL C:\\RO.TXT"), 0);
  EXPECT_TRUE(root.exists("C:\\RO.TXT"));
}

TEST(TvxcmdPrograms, FoundInTheCurrentDirectoryAlongPathAndInTheBuild) {
  tvxtest::EmulatedRoot root;
  // The program is stored without an extension, yet the test starts it both as "invscan2" and as
  // "INVSCAN2.EXE".
  installTool(root.drive('C') + "/IMAGE/invscan2");
  installTool(root.drive('D') + "/BIN/mytool");
  // The current directory first: the launcher starts the inventory program by bare name.
  ASSERT_EQ(TxSetCurrentDir("C:\\IMAGE"), NO_ERROR);
  // 5033 does not fit in the 8 bits of a host exit status, so this also checks that larger codes
  // come through whole.
  EXPECT_EQ(TxSystem("invscan2 exit 5033"), 5033);
  EXPECT_EQ(TxSystem("INVSCAN2.EXE exit 9"), 9);
  // Along the platform PATH.
  EXPECT_EQ(TxSystem("mytool exit 5"), 1) << "not on the PATH yet: not found";
  // The value is copied into a string because the pointer from getenv may not outlive the setenv
  // below. The platform directory goes in front, divided from the rest by a semicolon.
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("D:\\BIN;" + saved).c_str(), 1);
  EXPECT_EQ(TxSystem("MyTool exit 5029"), 5029);
  ::setenv("PATH", saved.c_str(), 1);
  // The build's bin directory last: the processor finds itself.
  EXPECT_EQ(TxSystem("tvxcmd /C EXIT 1200"), 1200);
  // Arguments reach the program as words, never through a shell.
  EXPECT_EQ(TxSystem("invscan2 args C:\\ARGS.TXT \"a b\" $HOME;x *"), 0);
  // The helper writes one bracketed line per argument. The quotes have grouped "a b" and are gone,
  // while $HOME;x and * arrive unexpanded.
  EXPECT_EQ(root.read("C:\\ARGS.TXT"), "[a b]\n[$HOME;x]\n[*]\n");
  // Given as a vector, the inner quotes are part of the argument and must survive, unlike in a
  // command line that is split.
  EXPECT_EQ(cmd({"invscan2", "args", "C:\\V.TXT", "one \"word\""}), 0);
  EXPECT_EQ(root.read("C:\\V.TXT"), "[one \"word\"]\n");
}

TEST(TvxcmdNfs, MountAndUmountFollowTarvexConf) {
  tvxtest::EmulatedRoot root;
  std::string exportDir = root.dir() + "/exports/inv";
  ASSERT_EQ(std::system(("mkdir -p " + exportDir + " && echo hi > " + exportDir + "/HELLO.TXT").c_str()), 0);
  // The key is the export's name as the mount command gives it, and the value is a host directory
  // because it starts with a slash.
  root.conf("nfs.export.server:/inv = " + exportDir);
  EXPECT_EQ(TxSystem("mount -u3 -g3 X: server:/inv"), 0);
  // The layer sees the mount at once: no reinitialisation.
  FILESTATUS3 fs{};
  EXPECT_EQ(TxQueryPathInfo("X:\\HELLO.TXT", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
  // The union gives the query at least 256 bytes, with the alignment FSQBUFFER2 needs.
  union {
    FSQBUFFER2 q;
    char raw[256];
  } buf{};
  ULONG cb = sizeof buf;
  // iType may be read only after the query has succeeded, hence ASSERT.
  ASSERT_EQ(TxQueryFSAttach("X:", 0, FSAIL_QUERYNAME, &buf.q, &cb), NO_ERROR);
  EXPECT_EQ(buf.q.iType, FSAT_REMOTEDRV);
  EXPECT_NE(TxSystem("mount -u3 -g3 X: server:/inv"), 0) << "X: is in use";
  EXPECT_NE(TxSystem("mount -u3 -g3 Y: server:/other"), 0) << "no such export";
  // The export is missing, so this stops at the usage message.
  EXPECT_NE(TxSystem("mount Y:"), 0);
  EXPECT_EQ(TxSystem("umount X:"), 0);
  // After the umount the drive itself is unknown, which is a different error from a missing file.
  EXPECT_EQ(TxQueryPathInfo("X:\\HELLO.TXT", FIL_STANDARD, &fs, sizeof fs), ERROR_INVALID_DRIVE);
  EXPECT_NE(TxSystem("umount X:"), 0) << "not mounted";
  EXPECT_NE(TxSystem("umount C:"), 0) << "never unmounts a drive it did not mount";
  // The configured code has to come back unchanged. X: is free again and its export is valid, so
  // nothing else could make this mount fail.
  root.conf("nfs.mount.rc = 32");
  EXPECT_EQ(TxSystem("mount -u3 -g3 X: server:/inv"), 32);
}

TEST(TvxcmdInput, CommandsFromStandardInputUntilExit) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\A.TXT", "a");
  // A test harness may use the host shell to feed the processor's standard input.
  std::string line = "printf 'COPY C:\\\\A.TXT C:\\\\B.TXT\\nEXIT 17\\nEXIT 3\\n' | " +
                     tvxtest::buildPath("bin/tvxcmd") + " > /dev/null";
  int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 17);
  EXPECT_EQ(root.read("C:\\B.TXT"), "a");
}

TEST(TvxcmdSwitches, HelpAndUnknownSwitchesNeverReadStandardInput) {
  tvxtest::EmulatedRoot root;
  // The host shell does the redirecting and needs host paths; the same files are read back below
  // by their platform names.
  const std::string out = root.host("C:\\OUT.TXT"), err = root.host("C:\\ERR.TXT");
  struct {
    const char *args;
    int rc;
    bool usageOnOut, usageOnErr;
  } cases[] = {
      {"--help", 0, true, false}, {"/?", 0, true, false},    {"/Z", 2, false, true},
      {"-x", 2, false, true},     {"stray", 2, false, true},
  };
  // Help that was asked for goes to standard output with code 0; a mistake puts the same text on
  // standard error with code 2. Both streams are checked in each case, so usage text on the wrong
  // one fails too.
  for (auto &c : cases) {
    SCOPED_TRACE(c.args);
    // Standard input holds a command: a processor that wrongly reads it exits with 9.
    std::string line = "echo 'EXIT 9' | " + tvxtest::buildPath("bin/tvxcmd") + " " + c.args + " >" + out + " 2>" + err;
    int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.rc);
    EXPECT_EQ(root.read("C:\\OUT.TXT").find("usage: tvxcmd") != std::string::npos, c.usageOnOut);
    EXPECT_EQ(root.read("C:\\ERR.TXT").find("usage: tvxcmd") != std::string::npos, c.usageOnErr);
  }
}

}  // namespace
