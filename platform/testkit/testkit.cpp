#include "tvxtest.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tarvex/tx.h"
#include "tarvex/txexport.h"
#include "tarvex/txtest.h"

namespace fs = std::filesystem;

extern char **environ;

namespace tvxtest {
namespace {
std::atomic<int> g_counter{0};
}

EmulatedRoot::EmulatedRoot(const std::string &conf, const std::string &clock) {
  std::string base;
  if (const char *t = std::getenv("TVX_TEST_TMP"); t && *t)
    base = t;
  else
    base = fs::temp_directory_path().string() + "/tvx-tests";
  fs::create_directories(base);
  dir_ = base + "/root-" + std::to_string(::getpid()) + "-" + std::to_string(g_counter++);
  fs::remove_all(dir_);
  fs::create_directories(dir_ + "/drive_c/TVX");
  if (!conf.empty()) {
    std::ofstream(dir_ + "/tarvex.conf") << conf << "\n";
  }
  if (const char *r = std::getenv("TARVEX_ROOT")) {
    hadRoot_ = true;
    oldRoot_ = r;
  }
  if (const char *c = std::getenv("TARVEX_CLOCK")) {
    hadClock_ = true;
    oldClock_ = c;
  }
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) oldCwd_ = cwd;
  ::setenv("TARVEX_ROOT", dir_.c_str(), 1);
  if (clock.empty())
    ::unsetenv("TARVEX_CLOCK");
  else
    ::setenv("TARVEX_CLOCK", clock.c_str(), 1);
  ::setenv("TZ", "UTC", 1);
  tzset();
  if (::chdir((dir_ + "/drive_c").c_str()) != 0) throw std::runtime_error("cannot enter " + dir_);
  TxTestReinitialize();
}

EmulatedRoot::~EmulatedRoot() {
  if (!oldCwd_.empty() && ::chdir(oldCwd_.c_str()) != 0) {}
  if (hadRoot_)
    ::setenv("TARVEX_ROOT", oldRoot_.c_str(), 1);
  else
    ::unsetenv("TARVEX_ROOT");
  if (hadClock_)
    ::setenv("TARVEX_CLOCK", oldClock_.c_str(), 1);
  else
    ::unsetenv("TARVEX_CLOCK");
  TxTestReinitialize();
  if (!std::getenv("TVX_KEEP_ROOTS")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string EmulatedRoot::drive(char letter) const {
  char l = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  std::string d = dir_ + "/drive_" + l;
  fs::create_directories(d);
  return d;
}

std::string EmulatedRoot::host(const std::string &tvxPath) const {
  if (tvxPath.size() < 2 || tvxPath[1] != ':') throw std::invalid_argument("need X:\\ path: " + tvxPath);
  std::string rest = tvxPath.substr(2);
  for (auto &c : rest)
    if (c == '\\') c = '/';
  return drive(tvxPath[0]) + rest;
}

void EmulatedRoot::write(const std::string &tvxPath, const std::string &bytes) const {
  std::string h = host(tvxPath);
  fs::create_directories(fs::path(h).parent_path());
  std::ofstream out(h, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string EmulatedRoot::read(const std::string &tvxPath) const {
  std::ifstream in(host(tvxPath), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool EmulatedRoot::exists(const std::string &tvxPath) const { return fs::exists(host(tvxPath)); }

void EmulatedRoot::conf(const std::string &lines) const {
  std::ofstream(dir_ + "/tarvex.conf", std::ios::app) << lines << "\n";
  TxTestReinitialize();
}

std::string buildPath(const std::string &rel) {
  const char *b = std::getenv("TVX_BUILD_DIR");
  return std::string(b ? b : ".") + "/" + rel;
}

ChildOutput runWithBuildLibs(const std::string &program, const std::vector<std::string> &args,
                             const std::vector<std::string> &extraEnv, const char *preload, bool mergeStderr,
                             const std::vector<std::string> &drop) {
  std::vector<std::string> env;
  auto dropped = [&](const std::string &v) {
    if (v.rfind("LD_LIBRARY_PATH=", 0) == 0 || v.rfind("LD_PRELOAD=", 0) == 0) return true;
    for (const auto &d : drop)
      if (v.rfind(d + "=", 0) == 0) return true;
    return false;
  };
  for (char **e = environ; *e; ++e)
    if (!dropped(*e)) env.push_back(*e);
  env.push_back("LD_LIBRARY_PATH=" + buildPath("lib"));
  if (preload && *preload) env.push_back(std::string("LD_PRELOAD=") + preload);
  for (const auto &v : extraEnv) env.push_back(v);
  std::vector<char *> envp;
  for (auto &v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  ChildOutput result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    if (mergeStderr) ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

namespace {

// The servers this process started, by screen ("1024x768x24").
struct Xvfb {
  pid_t pid = 0;
  std::string display, error;
};
std::map<std::string, Xvfb> g_xvfbs;

void stopXvfbs() {
  for (auto &[screen, x] : g_xvfbs)
    if (x.pid > 0) {
      ::kill(x.pid, SIGTERM);
      int st = 0;
      ::waitpid(x.pid, &st, 0);
      x.pid = 0;
    }
}

Xvfb launchXvfb(const std::string &screen) {
  Xvfb x;
  int fds[2];
  if (::pipe(fds) != 0) {
    x.error = "Xvfb could not start: no pipe";
    return x;
  }
  std::string fdArg = std::to_string(fds[1]);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    ::execlp("Xvfb", "Xvfb", "-displayfd", fdArg.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string num;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pid > 0 && std::chrono::steady_clock::now() < until) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (::read(fds[0], &c, 1) != 1) break;  // the server ended before naming its display
    if (c == '\n') break;
    num += c;
  }
  ::close(fds[0]);
  if (pid > 0 && !num.empty()) {
    x.pid = pid;
    x.display = ":" + num;
    return x;
  }
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
  }
  x.error = "Xvfb could not start with the screen " + screen +
            " (is the xvfb package installed? scripts/deps.sh installs it)";
  return x;
}

}  // namespace

std::string startXvfb(std::string *error, int depth, bool forLayer, const std::string &size) {
  const std::string screen = size + "x" + std::to_string(depth);
  auto it = g_xvfbs.find(screen);
  if (it == g_xvfbs.end()) {
    if (g_xvfbs.empty()) std::atexit(stopXvfbs);
    it = g_xvfbs.emplace(screen, launchXvfb(screen)).first;
  }
  const Xvfb &x = it->second;
  if (!x.display.empty() && forLayer) {
    ::setenv("DISPLAY", x.display.c_str(), 1);
    ::setenv("TARVEX_DISPLAY", "x11", 1);
  }
  if (error) *error = x.error;
  return x.display;
}

int startProgram(const std::string &rel, const std::vector<std::string> &args, uint64_t dataLimit) {
  std::string path = buildPath(rel);
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (dataLimit) {
      struct rlimit lim {
        static_cast<rlim_t>(dataLimit), static_cast<rlim_t>(dataLimit)
      };
      if (::setrlimit(RLIMIT_DATA, &lim) != 0) ::_exit(126);
    }
    ::signal(SIGXFSZ, SIG_IGN);  // kept across exec
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

FullDisk::FullDisk(int pid, uint64_t bytes) : pid_(pid) {
  struct rlimit old {};
  ok_ = ::prlimit(pid_, RLIMIT_FSIZE, nullptr, &old) == 0;
  oldSoft_ = old.rlim_cur;
  oldHard_ = old.rlim_max;
  struct rlimit lim {
    static_cast<rlim_t>(bytes), old.rlim_max
  };
  ok_ = ok_ && ::prlimit(pid_, RLIMIT_FSIZE, &lim, nullptr) == 0;
}

FullDisk::~FullDisk() {
  struct rlimit old {
    static_cast<rlim_t>(oldSoft_), static_cast<rlim_t>(oldHard_)
  };
  if (ok_) ::prlimit(pid_, RLIMIT_FSIZE, &old, nullptr);
}

int waitProgram(int pid, int seconds) {
  if (pid <= 0) return -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool killWhileRunning(int children, const std::function<void(int)> &step, unsigned delayUs) {
  int ready[2];
  if (children <= 0 || ::pipe(ready) != 0) return false;
  std::vector<pid_t> pids;
  for (int i = 0; i < children; ++i) {
    pid_t pid = ::fork();
    if (pid < 0) break;
    if (pid == 0) {
      ::close(ready[0]);
      struct rlimit noCore {};
      ::setrlimit(RLIMIT_CORE, &noCore);
      step(i);
      char one = 1;
      if (::write(ready[1], &one, 1) != 1) ::_exit(1);
      ::close(ready[1]);
      for (;;) step(i);
    }
    pids.push_back(pid);
  }
  ::close(ready[1]);
  // One byte from each child after its first step; end of file early means one died.
  int started = 0;
  char c;
  while (started < static_cast<int>(pids.size())) {
    ssize_t n = ::read(ready[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ++started;
  }
  ::close(ready[0]);
  if (started == children) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
  bool allKilled = static_cast<int>(pids.size()) == children;
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  for (pid_t pid : pids) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    allKilled = allKilled && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  return allKilled && started == children;
}

int runWithFileLimit(const std::function<int()> &body, uint64_t limit, bool killed) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    struct rlimit noCore {
    }, lim{limit, limit};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

ChildOutput runRegina(const std::string &script, const std::vector<std::string> &extraEnv, bool mergeStderr,
                      const std::vector<std::string> &drop) {
  return runWithBuildLibs(TVX_REGINA_PROGRAM, {script}, extraEnv, TVX_ASAN_RUNTIME, mergeStderr, drop);
}

int runThroughLayer(const std::string &buildProgram, const std::vector<std::string> &args, std::string *out) {
  const std::string program = buildPath(buildProgram);
  const std::string name = program.substr(program.find_last_of('/') + 1);
  std::vector<const char *> argv{name.c_str()};
  for (const auto &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  char outName[] = "/tmp/tvxtest-outXXXXXX";
  const int outFd = ::mkstemp(outName);
  const int savedIn = ::dup(0), savedOut = ::dup(1);
  const int nullFd = ::open("/dev/null", O_RDONLY);
  std::fflush(stdout);
  ::dup2(nullFd, 0);
  ::dup2(outFd, 1);
  RESULTCODES res{};
  char fail[260] = {};
  const APIRET rc = TxExecPgm(fail, sizeof fail, EXEC_SYNC, argv.data(), nullptr, &res, program.c_str());
  ::dup2(savedIn, 0);
  ::dup2(savedOut, 1);
  ::close(savedIn);
  ::close(savedOut);
  ::close(nullFd);
  std::string text;
  char buf[4096];
  ::lseek(outFd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(outFd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(outFd);
  ::unlink(outName);
  if (out) *out = text;
  EXPECT_EQ(rc, static_cast<APIRET>(NO_ERROR)) << fail;
  EXPECT_EQ(res.codeTerminate, static_cast<ULONG>(TC_EXIT));
  return static_cast<int>(res.codeResult);
}

ChildOutput runOnTerminal(const std::string &program, const std::vector<std::string> &args,
                          const std::vector<std::string> &extraEnv, const std::string &input) {
  ChildOutput result;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    if (master >= 0) ::close(master);
    return result;
  }
  const std::string slave = ::ptsname(master);
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int fd = ::open(slave.c_str(), O_RDWR);
    if (fd < 0) ::_exit(126);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    for (const auto &v : extraEnv) {
      const auto eq = v.find('=');
      ::setenv(v.substr(0, eq).c_str(), eq == std::string::npos ? "" : v.c_str() + eq + 1, 1);
    }
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (!input.empty()) {
    ssize_t n = ::write(master, input.data(), input.size());
    (void)n;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0)
      result.out.append(buf, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;  // EIO once the child has closed the terminal
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

namespace {

// A shared library held open with the host's loader while a check reads it.
class HostLibrary {
 public:
  explicit HostLibrary(const std::string &path) : dl_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(dl_, nullptr) << path << ": " << dlerror();
  }
  ~HostLibrary() {
    if (dl_) dlclose(dl_);
  }
  HostLibrary(const HostLibrary &) = delete;
  HostLibrary &operator=(const HostLibrary &) = delete;
  void *symbol(const std::string &name) const { return dl_ ? dlsym(dl_, name.c_str()) : nullptr; }

 private:
  void *dl_;
};

}  // namespace

LoadedModule::LoadedModule(const char *name) {
  char fail[64] = "";
  HMODULE h = 0;
  EXPECT_EQ(TxLoadModule(fail, sizeof fail, name, &h), static_cast<APIRET>(NO_ERROR)) << name << " " << fail;
  handle_ = h;
}

LoadedModule::~LoadedModule() {
  if (handle_) TxFreeModule(static_cast<HMODULE>(handle_));
}

void *LoadedModule::byOrdinal(uint32_t ordinal) const {
  PFN pfn = nullptr;
  return TxQueryProcAddr(static_cast<HMODULE>(handle_), ordinal, nullptr, &pfn) == NO_ERROR
             ? reinterpret_cast<void *>(pfn)
             : nullptr;
}

void *LoadedModule::byName(const char *name) const {
  PFN pfn = nullptr;
  return TxQueryProcAddr(static_cast<HMODULE>(handle_), 0, name, &pfn) == NO_ERROR ? reinterpret_cast<void *>(pfn)
                                                                                   : nullptr;
}

std::string LoadedModule::path() const {
  char buf[4096] = "";
  EXPECT_EQ(TxQueryModuleName(static_cast<HMODULE>(handle_), sizeof buf, buf), static_cast<APIRET>(NO_ERROR));
  return buf;
}

void expectLoaderFinds(unsigned long hmod, const std::vector<LinkedExport> &exports) {
  for (const auto &x : exports) {
    PFN pfn = nullptr;
    APIRET rc = TxQueryProcAddr(static_cast<HMODULE>(hmod), x.ordinal, nullptr, &pfn);
    EXPECT_EQ(rc == NO_ERROR ? reinterpret_cast<void *>(pfn) : nullptr, x.linked)
        << "ordinal " << x.ordinal << " " << x.name;
    pfn = nullptr;
    rc = TxQueryProcAddr(static_cast<HMODULE>(hmod), 0, x.name, &pfn);
    EXPECT_EQ(rc == NO_ERROR ? reinterpret_cast<void *>(pfn) : nullptr, x.linked) << x.name;
  }
}

std::vector<ExportEntry> exportTable(const std::string &libraryPath) {
  HostLibrary lib(libraryPath);
  std::vector<ExportEntry> out;
  auto t = static_cast<const TxExportEntry *>(lib.symbol(TVX_EXPORT_TABLE_SYMBOL));
  for (; t && t->ordinal; ++t) out.push_back({t->ordinal, t->name, t->address});
  return out;
}

std::map<std::string, uint32_t> exportOrdinals(const std::string &libraryPath) {
  std::map<std::string, uint32_t> out;
  std::set<uint32_t> ordinals;
  for (const auto &e : exportTable(libraryPath)) {
    EXPECT_TRUE(out.emplace(e.name, e.ordinal).second) << "name twice: " << e.name;
    EXPECT_TRUE(ordinals.insert(e.ordinal).second) << "ordinal twice: " << e.ordinal;
  }
  return out;
}

void expectExports(const std::string &libraryPath, const std::vector<std::pair<uint32_t, std::string>> &want) {
  HostLibrary lib(libraryPath);
  auto table = exportTable(libraryPath);
  std::map<uint32_t, const ExportEntry *> byOrdinal;
  for (const auto &e : table) EXPECT_TRUE(byOrdinal.emplace(e.ordinal, &e).second) << "ordinal twice: " << e.ordinal;
  EXPECT_EQ(table.size(), want.size()) << libraryPath << ": the table holds other entries than these";
  for (const auto &[ordinal, name] : want) {
    auto it = byOrdinal.find(ordinal);
    if (it == byOrdinal.end()) {
      ADD_FAILURE() << libraryPath << ": no ordinal " << ordinal << " (" << name << ")";
      continue;
    }
    EXPECT_EQ(it->second->name, name) << "ordinal " << ordinal;
    EXPECT_NE(it->second->address, nullptr) << name;
    EXPECT_EQ(it->second->address, lib.symbol(name)) << name;
  }
}

bool exposesSymbol(const std::string &libraryPath, const std::string &symbol) {
  HostLibrary lib(libraryPath);
  return lib.symbol(symbol) != nullptr;
}

std::set<std::string> importsOf(const std::string &elfPath) {
  std::ifstream in(elfPath, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> out;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return out;
  auto eh = reinterpret_cast<const Elf64_Ehdr *>(bytes.data());
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return out;
  if (eh->e_shoff + static_cast<uint64_t>(eh->e_shnum) * sizeof(Elf64_Shdr) > bytes.size()) return out;
  auto sh = reinterpret_cast<const Elf64_Shdr *>(bytes.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum) continue;
    const char *strtab = bytes.data() + sh[sh[i].sh_link].sh_offset;
    auto sym = reinterpret_cast<const Elf64_Sym *>(bytes.data() + sh[i].sh_offset);
    for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k)
      if (sym[k].st_shndx == SHN_UNDEF && sym[k].st_name) out.insert(strtab + sym[k].st_name);
  }
  return out;
}

}  // namespace tvxtest
