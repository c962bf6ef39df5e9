/*
 * Runs GETINFO and SETINFO on buffers of its own and prepares the state they read. A call can be
 * made in this process or in a child that runs the probe program and prints its answer as one
 * line, which is parsed back into an Answer. EnvTest writes the user profile, whose IniFile entry
 * points to the suite INI, and then values in that INI. useSuiteIni comes before iniPut in a test,
 * since it makes the directory the INI lies in. The constructor clears the library's variables and
 * the destructor removes those set through setVar.
 */
#include "fixtures.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace envtest {

namespace {

// Variables the library reads; no test inherits them from the shell that runs it.
const char *const kLibraryVars[] = {"USER.DIR", "USER.DRIVE", "KELP.DIR", "KELP.DRIVE", "DPATH"};

// The guard byte is not zero, so even a lone NUL written one position past the end is noticed.
constexpr ULONG kGuard = 16;
constexpr char kGuardByte = '\x5A';

}  // namespace

std::ostream &operator<<(std::ostream &os, const Answer &a) {
  return os << "{code " << a.code << ", length " << a.length << ", \"" << a.text << "\"}";
}

Answer get(const char *keyword, ULONG size) {
  // The usable part gets the same filler as the guard, so a NUL found in it later was written by
  // the call.
  std::vector<char> buffer(size + kGuard, kGuardByte);
  ULONG length = size;
  Answer a{};
  a.code = GETINFO(keyword, buffer.data(), &length);
  a.length = length;
  for (ULONG i = size; i < size + kGuard; ++i)
    EXPECT_EQ(buffer[i], kGuardByte) << keyword << ": written beyond the buffer of " << size;
  // A buffer of size 0 has no byte to look at, so the text stays empty. Without a NUL the whole
  // buffer is taken, never the guard behind it.
  if (size) {
    const char *end = static_cast<const char *>(std::memchr(buffer.data(), '\0', size));
    EXPECT_NE(end, nullptr) << keyword << ": answer without NUL";
    a.text =
        end ? std::string(buffer.data(), static_cast<size_t>(end - buffer.data())) : std::string(buffer.data(), size);
  }
  return a;
}

// Starts the probe with its standard output on a pipe, reads until the end, then checks the exit
// status before it trusts the text.
Answer getInChild(const char *keyword, ULONG size) {
  const std::string probe = tvxtest::buildPath("tests/milieu2_probe");
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    const std::string sizeText = std::to_string(size);
    execl(probe.c_str(), probe.c_str(), keyword, sizeText.c_str(), static_cast<char *>(nullptr));
    // Reached only if execl fails. _exit leaves without the exit handlers inherited from the test
    // program, and 127 shows up in the parent as a failed probe.
    _exit(127);
  }
  // The parent has to close its write end, or read would never see the end of the output. Reading
  // comes before waitpid so that a child with a full pipe cannot block for good.
  close(fds[1]);
  std::string out;
  char chunk[512];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe failed: " << probe;
  Answer a{};
  unsigned code = 0;
  unsigned long length = 0;
  int consumed = 0;
  // %n is not counted as a conversion, hence 2. For the line "0 7 Skylane" consumed is 4, where
  // the text begins.
  if (std::sscanf(out.c_str(), "%u %lu %n", &code, &length, &consumed) < 2) {
    ADD_FAILURE() << "probe said: " << out;
    return a;
  }
  a.code = static_cast<USHORT>(code);
  a.length = static_cast<ULONG>(length);
  a.text = out.substr(static_cast<size_t>(consumed));
  if (!a.text.empty() && a.text.back() == '\n') a.text.pop_back();
  return a;
}

// SETINFO gets a writable copy that ends in a NUL, but the length passed leaves the NUL out. What
// *after receives stops at the first NUL in the copy.
USHORT set(const char *keyword, const std::string &value, std::string *after) {
  std::vector<char> copy(value.begin(), value.end());
  copy.push_back('\0');
  USHORT rc = SETINFO(keyword, copy.data(), static_cast<ULONG>(value.size()));
  if (after) *after = copy.data();
  return rc;
}

// With the default position the signature fills bytes 2 to 9. Byte 33 holds the record offset 64,
// so 27 zero bytes follow the 37-byte header, and with a seven-character CSD the file has 187
// bytes. A signatureAt above 25 would collide with byte 33.
std::string levelFile(unsigned char version, unsigned char minorUnits, const std::string &csd, unsigned char modLevel,
                      size_t signatureAt) {
  std::string header(37, '\0');
  header.replace(signatureAt, 8, "SYSLEVEL");
  const unsigned offset = 64;
  header[33] = static_cast<char>(offset);
  std::string file = header + std::string(offset - header.size(), '\0');
  std::string record(123, '\0');
  record[3] = static_cast<char>(version);
  record[4] = static_cast<char>(minorUnits);
  record.replace(7, 7, csd.substr(0, 7));
  record[112] = static_cast<char>(modLevel);
  return file + record;
}

EnvTest::EnvTest() {
  for (const char *v : kLibraryVars) ::unsetenv(v);
}

// Variables are removed, not set back to an earlier value. A name listed twice does no harm.
EnvTest::~EnvTest() {
  for (const auto &v : vars_) ::unsetenv(v.c_str());
}

// An ASSERT in a helper ends only the helper; the calling test goes on with the failure recorded.
void EnvTest::setMode(LONG flag) {
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "KLU", "Environment", std::to_string(flag).c_str()));
}

void EnvTest::setPointer(const std::string &path, bool product) {
  ASSERT_TRUE(VpWriteProfileData(HINI_USERPROFILE, product ? "KLU" : "KELP", "IniFile", path.data(),
                                 static_cast<ULONG>(path.size())));
}

void EnvTest::useSuiteIni(const std::string &path, bool product) {
  const size_t slash = path.rfind('\\');
  // For C:\SUITE\KELP.INI the last backslash is at 8, so C:\SUITE is made. In C:\X.INI it is at 2,
  // and the root needs no making. The result is ignored because the directory may already exist.
  if (slash != std::string::npos && slash > 2) TxCreateDir(path.substr(0, slash).c_str());
  setPointer(path, product);
}

void EnvTest::iniPut(const std::string &app, const std::string &key, const std::string &bytes, const std::string &ini) {
  HINI h = VpOpenProfile(0, ini.c_str());
  ASSERT_NE(h, 0u) << ini;
  EXPECT_TRUE(VpWriteProfileData(h, app.c_str(), key.c_str(), bytes.data(), static_cast<ULONG>(bytes.size())));
  VpCloseProfile(h);
}

std::string EnvTest::iniGet(const std::string &app, const std::string &key, const std::string &ini) {
  HINI h = VpOpenProfile(0, ini.c_str());
  if (!h) return "<no ini>";
  std::string out = "<none>";
  ULONG size = 0;
  if (VpQueryProfileSize(h, app.c_str(), key.c_str(), &size)) {
    std::string bytes(size, '\0');
    if (VpQueryProfileData(h, app.c_str(), key.c_str(), bytes.data(), &size)) out = bytes.substr(0, size);
  }
  VpCloseProfile(h);
  return out;
}

void EnvTest::setVar(const std::string &name, const std::string &value) {
  ::setenv(name.c_str(), value.c_str(), 1);
  vars_.push_back(name);
}

bool EnvTest::isDir(const std::string &path) const {
  FILESTATUS3 st{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st) == NO_ERROR && (st.attrFile & FILE_DIRECTORY);
}

// Not the opposite of isDir: for a path that does not exist both are false.
bool EnvTest::isFile(const std::string &path) const {
  FILESTATUS3 st{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st) == NO_ERROR && !(st.attrFile & FILE_DIRECTORY);
}

ULONG EnvTest::attributes(const std::string &path) const {
  FILESTATUS3 st{};
  EXPECT_EQ(TxQueryPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st), NO_ERROR) << path;
  return st.attrFile;
}

void EnvTest::setReadOnly(const std::string &path, bool on) {
  FILESTATUS3 st{};
  st.attrFile = on ? FILE_READONLY : FILE_NORMAL;
  ASSERT_EQ(TxSetPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st), NO_ERROR) << path;
}

}  // namespace envtest
