// tvxcmd, the layer's command processor: built-ins COPY and DEL on platform paths, the NFS
// mount/umount stand-ins, and other programs found as the layer finds them (current
// directory, the platform PATH, the build's bin directory). Commands arrive as an argument
// vector or as one line that is split here by blanks; no host shell ever sees them.
#include "tvxcmd.hpp"

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tarvex/tx.h"
#include "tvxcore.hpp"

namespace tvxcmd {
namespace {

std::string upper(std::string s) {
  // The cast matters because toupper is undefined for negative values, which a plain char may hold
  // for bytes above 127.
  for (auto &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

bool hasWildcard(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

// A path that cannot be queried counts as no directory, so COPY takes a target that does not exist
// yet as a file name.
bool isDirectory(const std::string &path) {
  FILESTATUS3 fs{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) == NO_ERROR && (fs.attrFile & FILE_DIRECTORY);
}

// "X:\A\B" -> "X:\A\", "B" -> "".
std::string dirPart(const std::string &path) {
  // The separator is kept, and a colon counts as one: "C:*.TXT" gives "C:", which join then
  // extends without adding a backslash.
  auto cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string join(const std::string &dir, const std::string &name) {
  if (dir.empty()) return name;
  char last = dir.back();
  // After a bare "C:" no backslash is put in, since "C:A" is relative to the drive's current
  // directory and "C:\A" is not.
  return (last == '\\' || last == '/' || last == ':') ? dir + name : dir + "\\" + name;
}

// Files a pattern names (the pattern itself when it has no wildcard).
std::vector<std::string> expand(const std::string &pattern) {
  // A plain name is passed on without a look at whether it exists; the copy or delete that follows
  // reports a missing file. An empty result therefore means that a pattern matched nothing.
  if (!hasWildcard(pattern)) return {pattern};
  std::vector<std::string> out;
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf{};
  ULONG count = 1;
  std::string dir = dirPart(pattern);
  // The attribute mask does not ask for directories. The search returns bare names, so the
  // directory part of the pattern is put back in front of each.
  APIRET rc = TxFindFirst(pattern.c_str(), &h, FILE_ARCHIVED | FILE_READONLY, &buf, sizeof buf, &count, FIL_STANDARD);
  while (rc == NO_ERROR && count == 1) {
    out.push_back(join(dir, buf.achName));
    // count is input as well as output: it asks for one entry and returns how many were found, so
    // it is set again before each call.
    count = 1;
    rc = TxFindNext(h, &buf, sizeof buf, &count);
  }
  // If the search never started, h still holds HDIR_CREATE and there is no handle to close.
  if (h != HDIR_CREATE) TxFindClose(h);
  return out;
}

void error(const std::string &text) { std::fprintf(stderr, "%s\n", text.c_str()); }

int builtinCopy(const std::vector<std::string> &w) {
  std::vector<std::string> args;
  // Only the listed two-character switches are dropped. Another one, such as /X, stays in args and
  // counts towards the limit of two.
  for (size_t i = 1; i < w.size(); ++i)
    if (!(w[i].size() == 2 && w[i][0] == '/' && strchr("AaBbVvYy", w[i][1]))) args.push_back(w[i]);  // /A /B /V /Y
  if (args.empty() || args.size() > 2) {
    error("The syntax of the command is incorrect.");
    return 1;
  }
  // With one argument the files go to the current directory under their own names.
  std::string target = args.size() == 2 ? args[1] : std::string(".");
  // The list is complete before the first copy, so files that COPY creates in the searched
  // directory cannot join it.
  auto sources = expand(args[0]);
  if (sources.empty()) {
    error("The system cannot find the file specified.");
    return 1;
  }
  bool toDir = isDirectory(target);
  // Several sources written to one file name would replace one another, so this is refused before
  // anything is copied.
  if (sources.size() > 1 && !toDir) {
    error("The target must be a directory when several files are copied.");
    return 1;
  }
  int copied = 0;
  for (auto &src : sources) {
    std::string dst = target;
    if (toDir) {
      // The copy keeps the name as the source is stored, not as it was typed.
      char stored[CCHMAXPATH];
      // If the stored name cannot be had, the typed path serves instead. Either way only the part
      // after the last separator is used: a file stored as invscan.log and typed as
      // C:\LOGS\INVSCAN.LOG becomes C:\OUT\invscan.log.
      std::string name = TxQueryPathName(src.c_str(), stored, sizeof stored) == NO_ERROR ? stored : src;
      auto cut = name.find_last_of("\\/:");
      dst = join(target, cut == std::string::npos ? name : name.substr(cut + 1));
    }
    APIRET rc = TxCopy(src.c_str(), dst.c_str(), DCPY_EXISTING);
    // The first failure ends the command. Copies already made remain, and the printed count says
    // how many there are.
    if (rc != NO_ERROR) {
      error("Cannot copy " + src + " to " + dst + " (" + std::to_string(rc) + ").");
      std::printf("%9d file(s) copied.\n", copied);
      return 1;
    }
    ++copied;
  }
  std::printf("%9d file(s) copied.\n", copied);
  return 0;
}

// Unlike COPY, DEL carries on after a failure: it tries the remaining files and patterns and
// returns 1 if anything went wrong.
int builtinDel(const std::vector<std::string> &w) {
  std::vector<std::string> args;
  for (size_t i = 1; i < w.size(); ++i)
    if (!(w[i].size() == 2 && w[i][0] == '/')) args.push_back(w[i]);  // /P /N and the like
  if (args.empty()) {
    error("The syntax of the command is incorrect.");
    return 1;
  }
  int rcAll = 0;
  for (auto &pattern : args) {
    auto files = expand(pattern);
    if (files.empty()) {
      error("The system cannot find the file specified.");
      rcAll = 1;
    }
    for (auto &f : files) {
      APIRET rc = TxDelete(f.c_str());
      if (rc != NO_ERROR) {
        error("Cannot delete " + f + " (" + std::to_string(rc) + ").");
        rcAll = 1;
      }
    }
  }
  return rcAll;
}

// ---- NFS stand-ins ----
// tarvex.conf: "nfs.export.<export> = <directory>" (a host directory or a platform path)
// names what an export holds; "nfs.mount.rc = N" makes every mount fail with N. A mount
// links $TARVEX_ROOT/drive_x to the directory and records the drive as remote in
// run/mounts.conf, which the layer reads after tarvex.conf; umount takes both away.
std::string rootDir() { return tvx::rootDir(); }

// An empty result stands for a key that is not set; callers do not tell it from a key with an
// empty value.
std::string confValue(const std::string &key) { return tvx::confString(key, ""); }

std::string mountsFile() { return tvx::runDir() + "/mounts.conf"; }

// Accepts exactly a letter and a colon. The letter is set, in upper case, only when the result is
// true.
bool driveLetter(const std::string &w, char &letter) {
  if (w.size() != 2 || w[1] != ':' || !isalpha(static_cast<unsigned char>(w[0]))) return false;
  letter = static_cast<char>(toupper(static_cast<unsigned char>(w[0])));
  return true;
}

// Link names use the lower-case letter, so X: is drive_x below the root directory.
std::string driveLink(char letter) {
  return rootDir() + "/drive_" + static_cast<char>(tolower(static_cast<unsigned char>(letter)));
}

int builtinMount(const std::vector<std::string> &w) {
  std::vector<std::string> args;
  for (size_t i = 1; i < w.size(); ++i)
    if (w[i].empty() || w[i][0] != '-') args.push_back(w[i]);  // -u3 -g3 and other options
  char letter = 0;
  // Z: cannot be mounted on; the path conversion below treats it as the host's root, with no drive
  // link behind it.
  if (args.size() != 2 || !driveLetter(args[0], letter) || letter == 'Z') {
    error("usage: mount [options] X: export");
    return 1;
  }
  // This comes before the drive and export checks, so a configured failure wins even over a drive
  // in use. Unset and "0" both mean a normal mount.
  std::string forced = confValue("nfs.mount.rc");
  if (!forced.empty() && forced != "0") {
    error("mount: the export cannot be mounted.");
    return std::atoi(forced.c_str()) & 0xFFFF;
  }
  ULONG cur = 0, map = 0;
  TxQueryCurrentDisk(&cur, &map);
  // Bit 0 of the map is A:, so X: is bit 23.
  if (map & (1u << (letter - 'A'))) {
    error(std::string("mount: drive ") + letter + ": is in use.");
    return 1;
  }
  std::string exp = args[1];
  // The export is looked up in lower case, while messages show it as typed.
  std::string lowerExp = exp;
  for (auto &c : lowerExp) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  std::string dir = confValue("nfs.export." + lowerExp);
  if (dir.empty()) {
    error("mount: " + exp + ": no such export.");
    return 1;
  }
  // A leading slash marks a host directory, which is linked as it stands.
  if (dir[0] != '/') {  // a platform path
    char host[CCHMAXPATH * 4];
    if (TxQueryPathName(dir.c_str(), host, sizeof host) != NO_ERROR) {
      error("mount: " + dir + ": not found.");
      return 1;
    }
    // The link points at the host directory behind the platform path.
    std::string p = host;
    // "D:\EXPORTS\INV" becomes the link for drive D followed by "/EXPORTS/INV". A path on Z: just
    // loses its drive, so "Z:\srv\inv" becomes "/srv/inv".
    std::string driveDir =
        p.size() >= 2 && p[1] == ':' ? (p[0] == 'Z' || p[0] == 'z' ? std::string() : driveLink(p[0])) : std::string();
    std::string rest = p.size() > 2 ? p.substr(2) : std::string();
    for (auto &c : rest)
      if (c == '\\') c = '/';
    dir = driveDir + rest;
    if (dir.empty()) dir = "/";
  }
  // symlink fails if the name already exists, so an existing drive is not replaced. The link is
  // made before the record, so a failure here leaves nothing in mounts.conf.
  if (::symlink(dir.c_str(), driveLink(letter).c_str()) != 0) {
    error(std::string("mount: drive ") + letter + ": cannot be made.");
    return 1;
  }
  // Appending keeps the records of other mounts. Both lines begin with "drive." and the letter,
  // which is how umount finds them again.
  std::ofstream conf(mountsFile(), std::ios::app);
  conf << "drive." << letter << " = remote\n";
  conf << "drive." << letter << ".fsd = NFS\n";
  return 0;
}

int builtinUmount(const std::vector<std::string> &w) {
  char letter = 0;
  if (w.size() != 2 || !driveLetter(w[1], letter)) {
    error("usage: umount X:");
    return 1;
  }
  std::string conf = mountsFile();
  // If the file cannot be opened, no line is read and the drive counts as not mounted.
  std::ifstream in(conf);
  std::ostringstream kept;
  std::string line;
  bool mounted = false;
  std::string prefix = std::string("drive.") + letter;
  while (std::getline(in, line)) {
    // The character after the letter is checked too, so "drive.X = remote" and "drive.X.fsd"
    // match, but a longer name such as "drive.XY" is kept. Letter case does not matter.
    if (strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) == 0 &&
        (line.size() == prefix.size() || line[prefix.size()] == ' ' || line[prefix.size()] == '.')) {
      mounted = true;
      continue;
    }
    kept << line << "\n";
  }
  in.close();
  // Without a record the command stops before it touches the link, which protects drives that
  // mount did not create.
  if (!mounted) {
    error(std::string("umount: drive ") + letter + ": is not mounted.");
    return 1;
  }
  std::string tmp = conf + ".tvxcmd";
  {
    // The kept lines go to a second file first. The inner block closes the stream, so its text is
    // written out before the rename.
    std::ofstream out(tmp, std::ios::trunc);
    out << kept.str();
  }
  // The rename swaps the file in one step, so a reader finds either the old records or the new
  // ones, not half a file.
  std::rename(tmp.c_str(), conf.c_str());
  ::unlink(driveLink(letter).c_str());
  return 0;
}

int runProgram(const std::vector<std::string> &w) {
  std::vector<const char *> argv;
  for (auto &s : w) argv.push_back(s.c_str());
  argv.push_back(nullptr);
  // Text still buffered here would otherwise appear after the output of the program about to run.
  std::fflush(stdout);
  RESULTCODES rc{};
  char fail[CCHMAXPATH] = "";
  // EXEC_SYNC waits for the program to end, and rc then holds its result. The words go over one by
  // one, with the program's name first and in the case it was typed.
  APIRET r = TxExecPgm(fail, sizeof fail, EXEC_SYNC, argv.data(), nullptr, &rc, w[0].c_str());
  if (r == ERROR_FILE_NOT_FOUND) {
    error("'" + w[0] + "' is not recognized as a command or a program.");
    return 1;
  }
  if (r != NO_ERROR) {
    error("'" + w[0] + "' cannot be started (" + std::to_string(r) + ").");
    return 1;
  }
  // A program that did not end by a normal exit gives 0xFFFF, so it cannot pass for success.
  if (rc.codeTerminate != TC_EXIT) return 0xFFFF;
  return static_cast<int>(rc.codeResult & 0xFFFF);
}

}  // namespace

std::vector<std::string> splitLine(const std::string &line) {
  std::vector<std::string> words;
  std::string cur;
  // inWord is kept apart from cur because an empty pair of quotes makes a word with no characters;
  // testing cur for emptiness would lose it.
  bool inWord = false, quoted = false;
  // A backslash is an ordinary character and does not escape a quote, so paths such as "C:\" work
  // inside quotes. A quote left open runs to the end of the line.
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
    } else {
      cur.push_back(c);
      inWord = true;
    }
  }
  // The last word has no blank after it to end it, so it is added here.
  if (inWord) words.push_back(cur);
  return words;
}

int run(const std::vector<std::string> &words) {
  if (words.empty()) return 0;
  // Only this copy is in upper case; the built-ins and programs get the words as typed. Built-ins
  // are tested first, so a program called "copy" is not reached by its bare name.
  std::string cmd = upper(words[0]);
  if (cmd == "COPY") return builtinCopy(words);
  if (cmd == "DEL" || cmd == "ERASE") return builtinDel(words);
  if (cmd == "MOUNT") return builtinMount(words);
  if (cmd == "UMOUNT") return builtinUmount(words);
  // The code is cut to 16 bits, so EXIT 70000 gives 4464. This only returns the value; the loop in
  // main is what stops reading.
  if (cmd == "EXIT") return words.size() > 1 ? std::atoi(words[1].c_str()) & 0xFFFF : 0;
  return runProgram(words);
}

namespace {

const char kUsage[] =
    "usage: tvxcmd /C command line     run one command line (split at blanks, quotes group)\n"
    "       tvxcmd /V command [args]   run one command given as words\n"
    "       tvxcmd                     read commands from standard input until EXIT [n]\n"
    "built-ins: COPY src [dst], DEL pattern, EXIT [n], mount [options] X: export, umount X:\n";

bool isHelp(const char *arg) {
  return std::strcmp(arg, "/?") == 0 || std::strcmp(arg, "-?") == 0 || std::strcmp(arg, "-h") == 0 ||
         std::strcmp(arg, "--help") == 0 || strcasecmp(arg, "/H") == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && isHelp(argv[1])) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Anything but /C or /V (a stray switch or word) is a mistake, not a reason to wait on
  // standard input.
  if (argc >= 2 && strcasecmp(argv[1], "/V") != 0 && strcasecmp(argv[1], "/C") != 0) {
    std::fprintf(stderr, "tvxcmd: unknown argument %s\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (argc >= 2 && strcasecmp(argv[1], "/V") == 0) {
    // The words are used as they came, so blanks and quotes inside them survive. With nothing
    // after /V the list is empty and the result is 0.
    std::vector<std::string> words(argv + 2, argv + argc);
    return run(words);
  }
  if (argc >= 2 && strcasecmp(argv[1], "/C") == 0) {
    std::string line;
    // The arguments are joined by blanks and then split again, so "/C", "EXIT", "1200" runs EXIT
    // 1200. An argument holding a blank becomes two words unless it carries its own quotes.
    for (int i = 2; i < argc; ++i) {
      if (i > 2) line.push_back(' ');
      line += argv[i];
    }
    return run(splitLine(line));
  }
  // Commands from standard input, one per line, until EXIT or the end of input.
  int rc = 0;
  std::string line;
  // The prompt is for a terminal only; with piped input it would mix with the output of the
  // commands.
  bool tty = ::isatty(STDIN_FILENO);
  for (;;) {
    if (tty) {
      char dir[CCHMAXPATH] = "";
      // cb tells the call how much room dir has, so it is set afresh on each round.
      ULONG cb = sizeof dir, drive = 0, map = 0;
      TxQueryCurrentDisk(&drive, &map);
      TxQueryCurrentDir(0, dir, &cb);
      // Drives count from 1, so drive 3 is shown as C.
      std::printf("[%c:\\%s] ", static_cast<char>('A' + drive - 1), dir);
      std::fflush(stdout);
    }
    if (!std::getline(std::cin, line)) break;
    auto words = splitLine(line);
    // EXIT is caught here because run only returns its code and could not end the loop. A bare
    // EXIT returns 0, whatever the last command gave.
    if (!words.empty() && upper(words[0]) == "EXIT") return run(words);
    // A failing command does not stop the loop; at the end of input the code of the last line is
    // returned.
    rc = run(words);
  }
  return rc;
}

}  // namespace tvxcmd
