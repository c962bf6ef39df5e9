/*
 * Builds the emulated machine, runs the launcher on it and reads back what it left behind. The
 * constructor saves HOSTNAME and COMSPEC, points COMSPEC at the recording processor and writes a
 * setup in which a NETBIOS run succeeds; tests then change single values before they call run() or
 * runChild(). Both send the standard streams elsewhere and keep the error text for err(). The
 * recorder appends to commands.log under the root directory, which calls() parses, so its result
 * covers all runs of one test.
 */
#include "lanfixture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fixtures.hpp"
#include "inventory/invlan.h"
#include "tarvex/tx.h"
#include "tarvex/vp.h"

namespace lantest {

namespace {

// Copies the value, because the pointer from getenv may no longer hold once the variable is
// changed. An unset variable gives nullopt, which stays distinct from an empty one.
std::optional<std::string> takeVar(const char *name) {
  const char *v = std::getenv(name);
  std::optional<std::string> old = v ? std::optional<std::string>(v) : std::nullopt;
  return old;
}

void restoreVar(const char *name, const std::optional<std::string> &value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

std::string baseConf() {
  return "drive.X = remote\n"
         "drive.N = remote\n"
         "netapi.computername = " +
         std::string(kComputer) +
         "\n"
         "nfs.export.srv:/export/inv = C:\\NFSEXP\n";
}

// Runs fn with standard input on /dev/null, standard output into /dev/null and standard
// error into *err, so a program that waits for a key cannot hang and the test's own output
// stays clean.
template <typename Fn>
int quietly(std::string *err, Fn fn) {
  // Text still buffered must go out before the descriptors are switched, or it would land in the
  // files meant for fn.
  std::fflush(stdout);
  std::fflush(stderr);
  int savedIn = ::dup(0), savedOut = ::dup(1), savedErr = ::dup(2);
  int nullIn = ::open("/dev/null", O_RDONLY);
  int nullOut = ::open("/dev/null", O_WRONLY);
  // Must be a writable array, since mkstemp replaces the six X characters in place.
  char errName[] = "/tmp/invlan2-errXXXXXX";
  int errFd = ::mkstemp(errName);
  ::dup2(nullIn, 0);
  ::dup2(nullOut, 1);
  ::dup2(errFd, 2);
  int code = fn();
  // Pushes out what fn left in the buffers while descriptors 1 and 2 still point away. After the
  // restore it would reach the test's own output and be missing from *err.
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedIn, 0);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  err->clear();
  char buf[4096];
  ::lseek(errFd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(errFd, buf, sizeof buf)) > 0;) err->append(buf, static_cast<size_t>(n));
  for (int fd : {savedIn, savedOut, savedErr, nullIn, nullOut, errFd}) ::close(fd);
  ::unlink(errName);
  return code;
}

}  // namespace

std::ostream &operator<<(std::ostream &os, const Call &c) {
  os << "{" << c.cwd << ":";
  for (const auto &a : c.argv) os << " [" << a << "]";
  return os << "}";
}

// Expects bare LF: a CR is put before each LF without looking at what precedes it, so text that
// already has CR LF must not be passed.
std::string crlf(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The old values have to be read before the two variables are changed, since the destructor puts
// back exactly what is stored here.
LanTest::LanTest(const std::string &extraConf) : root(baseConf() + extraConf) {
  oldHostname_ = takeVar("HOSTNAME");
  oldComspec_ = takeVar("COMSPEC");
  ::unsetenv("HOSTNAME");
  ::setenv("COMSPEC", tvxtest::buildPath("tests/invlan2_comspec").c_str(), 1);
  root.drive('x');
  root.drive('n');
  invtest::placeDir(root, "X:\\IMAGE");
  invtest::placeDir(root, "N:\\INVENT");
  invtest::placeDir(root, "C:\\NFSEXP");
  invtest::placeDir(root, "C:\\SUITE");
  // The size of 100 is the one allReport() shows, so the two must be changed together.
  invtest::place(root, "C:\\APPS\\EDIT.EXE", invtest::mz(100, 0));

  const std::string pointer = kIni;
  EXPECT_TRUE(
      VpWriteProfileData(HINI_USERPROFILE, "KLU", "IniFile", pointer.data(), static_cast<ULONG>(pointer.size())));
  iniData("Directories", "Remote", "X:\\IMAGE");
  iniData("Directories", "Local", "C:\\SUITE");
  access("NETBIOS");
  servers({"N:\\INVENT", "", "srv:/export/inv", ""});
}

LanTest::~LanTest() {
  restoreVar("HOSTNAME", oldHostname_);
  restoreVar("COMSPEC", oldComspec_);
}

// A failed ASSERT leaves just this helper and not the test that called it, so the test goes on
// with the INI unchanged.
void LanTest::iniString(const std::string &app, const std::string &key, const std::string &value) {
  HINI ini = VpOpenProfile(0, kIni);
  ASSERT_NE(ini, 0u);
  EXPECT_TRUE(VpWriteProfileString(ini, app.c_str(), key.c_str(), value.c_str()));
  VpCloseProfile(ini);
}

// Stores exactly the bytes given, without a terminating zero. This is also how a directory of an
// exact length is set.
void LanTest::iniData(const std::string &app, const std::string &key, const std::string &bytes) {
  HINI ini = VpOpenProfile(0, kIni);
  ASSERT_NE(ini, 0u);
  EXPECT_TRUE(VpWriteProfileData(ini, app.c_str(), key.c_str(), bytes.data(), static_cast<ULONG>(bytes.size())));
  VpCloseProfile(ini);
}

// A null pointer with length 0 removes the key, which differs from storing an empty value.
void LanTest::iniDelete(const std::string &app, const std::string &key) {
  HINI ini = VpOpenProfile(0, kIni);
  ASSERT_NE(ini, 0u);
  EXPECT_TRUE(VpWriteProfileData(ini, app.c_str(), key.c_str(), nullptr, 0));
  VpCloseProfile(ini);
}

// Looks at fixed paths, so a test that sends its output elsewhere has to check that place itself.
bool LanTest::anyReport() const {
  return exists("N:\\INVENT\\WKS01\\report.ivs") || exists("C:\\NFSEXP\\myhost\\report.ivs") ||
         exists("C:\\SUITE\\TEMP\\report.ivs");
}

void LanTest::servers(const Control &c) {
  std::string text =
      "* servers of the test network\n"
      ":NICK.SRV1\n"
      "  :TYPE.SERVER\n"
      "  :ID.SRV1\n"
      "  :NFS.srv\n"
      ":NICK.!CONTROL\n";
  // An empty value writes no line at all, so the launcher sees the tag as absent and not as blank.
  auto tag = [&](const char *name, const std::string &value) {
    if (!value.empty()) text += std::string("  :") + name + "." + value + "\n";
  };
  tag("INVLAN", c.invlan);
  tag("LOGSNET", c.logsnet);
  tag("INVTCP", c.invtcp);
  tag("LOGSTCP", c.logstcp);
  // Written for any combination of tags, because a control entry without it is refused with rc 8.
  // The test for that case writes its own file.
  text += "  :SAVEPW.no\n";
  root.write(kServers, crlf(text));
}

void LanTest::hostname(const std::optional<std::string> &value) { restoreVar("HOSTNAME", value); }

int LanTest::run(const std::vector<std::string> &args) {
  std::vector<std::string> words{"invlan2"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> ptrs;
  // The pointers lead into the strings of words, so words must not grow after this loop. The
  // closing null is not counted in argc.
  for (auto &w : words) ptrs.push_back(w.data());
  ptrs.push_back(nullptr);
  return quietly(&err_, [&] { return inv::lan::RunInvlan(static_cast<int>(words.size()), ptrs.data()); });
}

int LanTest::runChild(const std::vector<std::string> &args) {
  const std::string program = tvxtest::buildPath("bin/invlan2");
  std::vector<const char *> argv{"invlan2"};
  for (const auto &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  RESULTCODES res{};
  char fail[CCHMAXPATH] = "";
  APIRET rc = quietly(&err_, [&] {
    return static_cast<int>(TxExecPgm(fail, sizeof fail, EXEC_SYNC, argv.data(), nullptr, &res, program.c_str()));
  });
  // rc tells whether the child could be started; its own exit code arrives separately in res.
  EXPECT_EQ(rc, static_cast<APIRET>(NO_ERROR)) << fail;
  EXPECT_EQ(res.codeTerminate, TC_EXIT);
  return static_cast<int>(res.codeResult);
}

std::vector<Call> LanTest::calls() const {
  std::vector<Call> out;
  std::ifstream in(root.dir() + "/commands.log");
  std::string line;
  while (std::getline(in, line)) {
    Call c;
    std::stringstream words(line);
    std::string w;
    std::getline(words, c.cwd, '\x1f');
    while (std::getline(words, w, '\x1f')) c.argv.push_back(w);
    out.push_back(c);
  }
  return out;
}

std::optional<std::string> LanTest::file(const std::string &path) const {
  // Binary mode keeps CR LF as stored, so expected texts have to contain the CR.
  FILE *f = TxFopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string bytes;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

bool LanTest::mounted(char letter) const {
  ULONG drive = 0, map = 0;
  TxQueryCurrentDisk(&drive, &map);
  // Bit 0 of the map stands for A:, so Y: is bit 24. The letter must be upper case.
  return (map >> (letter - 'A')) & 1u;
}

std::string LanTest::mounts() const {
  std::ifstream in(root.dir() + "/run/mounts.conf");
  std::string text, line;
  while (std::getline(in, line))
    if (!line.empty()) text += line + "\n";
  return text;
}

Call LanTest::inventory(const std::string &outputDir, const std::vector<std::string> &head,
                        const std::vector<std::string> &tail) const {
  // /V comes first because the recorder logs what the processor receives, its own switch included,
  // and not just the program's arguments.
  Call c{"X:\\IMAGE", {"/V", "invscan2"}};
  c.argv.insert(c.argv.end(), head.begin(), head.end());
  c.argv.push_back("/r:" + outputDir + "\\report.ivs");
  c.argv.push_back(std::string("/l:") + kLog);
  c.argv.insert(c.argv.end(), tail.begin(), tail.end());
  return c;
}

std::string LanTest::allReport() {
  const std::string rule = std::string(79, '=') + "\n";
  return crlf(rule +
              "EXE Path: C:\\APPS\\EDIT.EXE\n"
              "EXE Size: 100\n"
              "EXE Date and Time: 17/05/2000  10:30:22\n"
              "EXE Type: DOS_16\n"
              "EXE Key: 0006000000040000001400000024000000340000004400000054\n" +
              rule);
}

}  // namespace lantest
