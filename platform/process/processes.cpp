// Processes: program start with an argument vector, waits, whole 16-bit exit codes, the
// program entry and the command processor calls.
//
// Exit codes travel beside the host's 8-bit status: a parent that starts a child through
// the layer hands it the write end of a pipe (TVX_EXIT_FD); the child's layer writes
// {pid, code} there when the process exits (on_exit sees the whole code given to exit or
// returned from main). A child that writes nothing (not a program of the layer, or one
// that ended abnormally) is reported from its host status.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tarvex/txfile.h"
#include "tarvex/txproc.h"
#include "tarvex/txsys.h"
#include "tvxcore.hpp"
#include "tvxprocess.hpp"
#include "tvxshared.hpp"

// Starts programs and collects how they ended, keeping exit codes of 16 bits. TxExecPgm finds the
// file through searchProgram, gives the child the write end of a new pipe, and either waits at
// once or files the pid and read end in g_children, where TxWaitChild, TxKillProcess and
// reapDetached look. In the child, a static object takes the descriptor over and registers
// reportExit, whose record decodeStatus reads in the parent. TxRunCommand and TxSystem take the
// same path with the command processor in front. g_children is used only under g_lock, which is
// not held during a blocking wait.
extern char **environ;

namespace tvx {
namespace {

// Small enough for a pipe to take in one piece, so the reader gets a whole record or none. The pid
// lets it skip a record written by another process.
struct ExitRecord {
  int32_t pid;
  uint32_t code;
};

// ---- Child side ----
int g_exitFd = -1;
// A forked copy inherits the descriptor and the exit handler but has another pid, so reportExit
// stays silent there and cannot report for its parent.
pid_t g_exitPid = 0;

void reportExit(int status, void *) {
  if (g_exitFd < 0 || ::getpid() != g_exitPid) return;
  // exit(-1) is sent as 0xFFFF, or 65535, where the host status keeps only 255.
  ExitRecord r{static_cast<int32_t>(g_exitPid), static_cast<uint32_t>(status) & 0xFFFFu};
  ssize_t n;
  do {
    n = ::write(g_exitFd, &r, sizeof r);
  } while (n < 0 && errno == EINTR);
  ::close(g_exitFd);
  g_exitFd = -1;
}

struct ChildSide {
  ChildSide() {
    const char *v = std::getenv("TVX_EXIT_FD");
    if (!v) return;
    char *end = nullptr;
    long fd = std::strtol(v, &end, 10);
    ::unsetenv("TVX_EXIT_FD");
    // The whole text must be a number, above the standard streams, and an open descriptor; an
    // empty value parses as 0 and is refused. Close-on-exec is then set so that programs started
    // from here do not hold the write end too.
    if (!end || *end || fd < 3 || ::fcntl(static_cast<int>(fd), F_GETFD) < 0) return;
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    g_exitFd = static_cast<int>(fd);
    g_exitPid = ::getpid();
    ::on_exit(&reportExit, nullptr);
  }
} g_childSide;

// ---- Parent side ----
struct Child {
  // Owned by the entry until reapDetached closes it or TxWaitChild hands it to decodeStatus, which
  // closes it.
  int readFd = -1;
  ULONG flags = EXEC_SYNC;
};
std::mutex g_lock;
std::map<pid_t, Child> g_children;

bool isExecutable(const std::string &host) {
  struct stat sb {};
  // The regular file test is needed because access() with X_OK also succeeds on a directory that
  // may be searched.
  return ::stat(host.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

bool endsWithNoCase(const std::string &s, const char *suffix) {
  size_t n = std::strlen(suffix);
  // The size must exceed the suffix, so a bare ".EXE" is not cut down to an empty name.
  return s.size() > n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// The names a program may have on disk: as given, and without ".EXE"/".COM".
std::vector<std::string> candidates(const std::string &name) {
  std::vector<std::string> c{name};
  if (endsWithNoCase(name, ".EXE") || endsWithNoCase(name, ".COM")) c.push_back(name.substr(0, name.size() - 4));
  return c;
}

// A program in a host directory, matched without case.
std::string findInDir(const std::string &dir, const std::string &name) {
  auto names = candidates(name);
  // Exact spellings come first, the given name before the shortened one, so "TOOL.EXE" beats
  // "TOOL" and both beat a spelling that differs in case.
  for (auto &n : names) {
    std::string exact = dir + "/" + n;
    if (isExecutable(exact)) return exact;
  }
  // Where several entries differ only in case, the first one readdir returns is taken.
  DIR *d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (struct dirent *e = ::readdir(d)) {
    for (auto &n : names)
      if (strcasecmp(e->d_name, n.c_str()) == 0 && isExecutable(dir + "/" + e->d_name)) {
        found = dir + "/" + e->d_name;
        break;
      }
    if (!found.empty()) break;
  }
  ::closedir(d);
  return found;
}

std::string currentHostDir() {
  Resolved r;
  if (resolvePath(".", r) == NO_ERROR && r.exists) return r.host;
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

// The platform PATH (the host's own PATH entries included), read as TxSearchPath reads it.
std::vector<std::string> pathDirs() {
  std::vector<std::string> dirs;
  PCSZ path = nullptr;
  if (TxScanEnv("PATH", &path) != NO_ERROR || !path) return dirs;
  for (auto &d : pathListDirs(path)) dirs.push_back(d.host);
  return dirs;
}

}  // namespace

// A name with a separator or colon is looked for in that directory alone. A bare name is tried in
// the current directory, then along PATH, then in the build's bin directory, and the first hit
// wins. An empty result means not found.
std::string searchProgram(const std::string &program) {
  if (program.empty()) return {};
  if (program.find_first_of("\\/:") != std::string::npos) {
    // A path: the directory as the layer resolves it, the name without case.
    std::string dirPart, name;
    auto cut = program.find_last_of("\\/:");
    dirPart = program.substr(0, cut + 1);
    name = program.substr(cut + 1);
    if (name.empty()) return {};
    Resolved r;
    std::string dir = dirPart;
    // "C:\BIN\" becomes "C:\BIN", but "C:\" and a lone "\" keep their separator, since without it
    // they would no longer name a root.
    if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') && dir[dir.size() - 2] != ':') dir.pop_back();
    if (resolveExisting(dir.c_str(), r) != NO_ERROR) return {};
    return findInDir(r.host, name);
  }
  std::string found = findInDir(currentHostDir(), program);
  if (!found.empty()) return found;
  for (auto &d : pathDirs()) {
    found = findInDir(d, program);
    if (!found.empty()) return found;
  }
  return findInDir(buildDir() + "/bin", program);
}

namespace {

// Takes over readFd and closes it. Callers have reaped the child first, so a record it wrote is
// already in the pipe.
void decodeStatus(int status, int readFd, pid_t pid, RESULTCODES *pres) {
  RESULTCODES rc{TC_EXIT, 0};
  bool reported = false;
  uint32_t code = 0;
  if (readFd >= 0) {
    ExitRecord r{};
    ssize_t n;
    // The read end does not block, so the loop also ends when the pipe is empty but some process
    // still holds the write end.
    while ((n = ::read(readFd, &r, sizeof r)) == static_cast<ssize_t>(sizeof r) || (n < 0 && errno == EINTR)) {
      if (n == static_cast<ssize_t>(sizeof r) && r.pid == pid) {
        reported = true;
        code = r.code;
      }
    }
    ::close(readFd);
  }
  if (WIFEXITED(status)) {
    // A record of 0x0102 with a host status of 2 gives 258. If the host saw 3 instead, the record
    // does not describe the real ending and 3 is returned.
    int host = WEXITSTATUS(status);
    // The full code stands when its low byte agrees with what the host saw.
    rc.codeResult = (reported && static_cast<int>(code & 0xFF) == host) ? code : static_cast<ULONG>(host);
  } else if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    rc.codeTerminate = (sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGABRT)
                           ? TC_TRAP
                           : TC_KILLPROCESS;
    rc.codeResult = static_cast<ULONG>(sig);
  }
  if (pres) *pres = rc;
}

// Runs at each TxExecPgm, so an ended EXEC_ASYNC child stays a zombie until the next start.
// EXEC_ASYNCRESULT children are left alone because TxWaitChild still needs their status.
void reapDetached() {
  std::lock_guard<std::mutex> g(g_lock);
  for (auto it = g_children.begin(); it != g_children.end();) {
    int status;
    if (it->second.flags == EXEC_ASYNC && ::waitpid(it->first, &status, WNOHANG) == it->first) {
      if (it->second.readFd >= 0) ::close(it->second.readFd);
      it = g_children.erase(it);
    } else {
      ++it;
    }
  }
}

void copyFail(PCHAR out, LONG cb, const std::string &s) {
  if (!out || cb <= 0) return;
  // One byte is kept for the terminator: with cb 5, "EDITOR" is stored as "EDIT".
  size_t n = std::min<size_t>(s.size(), static_cast<size_t>(cb) - 1);
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

pid_t waitFor(pid_t pid, int &status) {
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace
}  // namespace tvx

using namespace tvx;

extern "C" {

int TxMainEntry(int argc, char **argv, int (*body)(int, char **)) {
  TxQueryThreadId();  // the main thread is thread 1
  if (!body) return 0;
  attachConsoleStreams();
  reclaimSharedMemFiles();
  reclaimQueueFiles();
  int rc = body(argc, argv);
  return rc & 0xFFFF;
}

void TxExit(ULONG action, ULONG result) {
  // Thread 1 asking for EXIT_THREAD falls through and ends the whole process. std::exit then runs
  // the handlers, reportExit among them.
  if (action == EXIT_THREAD && TxQueryThreadId() != 1) pthread_exit(nullptr);
  std::fflush(nullptr);
  std::exit(static_cast<int>(result & 0xFFFF));
}

APIRET TxSearchProgram(PCSZ program, PCHAR buffer, ULONG cb) {
  if (!program || !buffer) return ERROR_INVALID_PARAMETER;
  std::string host = searchProgram(program);
  if (host.empty()) return ERROR_FILE_NOT_FOUND;
  // cb must also cover the terminating zero, so a path of 9 characters needs 10. Nothing is
  // written when it does not fit.
  if (host.size() + 1 > cb) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(buffer, host.c_str(), host.size() + 1);
  return NO_ERROR;
}

APIRET TxExecPgm(PCHAR failName, LONG cbFailName, ULONG flags, const char *const *argv, const char *const *envp,
                 PRESULTCODES pres, PCSZ program) {
  if (flags > EXEC_ASYNCRESULT) return ERROR_INVALID_PARAMETER;
  if (!program) program = argv ? argv[0] : nullptr;
  if (!program || !*program) return ERROR_INVALID_PARAMETER;
  reapDetached();
  std::string host = searchProgram(program);
  if (host.empty()) {
    copyFail(failName, cbFailName, program);
    return ERROR_FILE_NOT_FOUND;
  }
  std::vector<std::string> args;
  if (argv && argv[0]) {
    for (const char *const *a = argv; *a; ++a) args.emplace_back(*a);
  } else {
    args.emplace_back(program);
  }
  int fds[2];
  // Both ends are close-on-exec so that a child started by another thread does not inherit them;
  // the spawn action below passes on just the write end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  std::vector<std::string> env;
  for (const char *const *e = envp ? envp : const_cast<const char *const *>(environ); e && *e; ++e)
    if (std::strncmp(*e, "TVX_EXIT_FD=", 12) != 0) env.emplace_back(*e);
  // The child finds the descriptor under this same number because the dup2 action does not move
  // it. An inherited entry was dropped above, so the child sees just one.
  env.push_back("TVX_EXIT_FD=" + std::to_string(fds[1]));
  // These point into the strings of args and env, which must stay unchanged until posix_spawn
  // returns.
  std::vector<char *> av, ev;
  for (auto &a : args) av.push_back(a.data());
  av.push_back(nullptr);
  for (auto &e : env) ev.push_back(e.data());
  ev.push_back(nullptr);
  std::string cwd = currentHostDir();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawn_file_actions_adddup2(&fa, fds[1], fds[1]);  // same fd: stays open across exec
  posix_spawnattr_t sa;
  posix_spawnattr_init(&sa);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&sa, &none);
  sigset_t dflt;
  // Ignored signals stay ignored across exec, so these are put back to their defaults explicitly.
  sigemptyset(&dflt);
  sigaddset(&dflt, SIGPIPE);
  sigaddset(&dflt, SIGINT);
  sigaddset(&dflt, SIGXFSZ);  // the shell ignores it; the programs it starts do not
  posix_spawnattr_setsigdefault(&sa, &dflt);
  posix_spawnattr_setflags(&sa, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int err = posix_spawn(&pid, host.c_str(), &fa, &sa, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&sa);
  ::close(fds[1]);
  if (err != 0) {
    ::close(fds[0]);
    copyFail(failName, cbFailName, program);
    return err == EACCES ? ERROR_ACCESS_DENIED : err == ENOEXEC ? ERROR_BAD_FORMAT : ERROR_FILE_NOT_FOUND;
  }
  // A synchronous child never enters g_children, so TxWaitChild and TxKillProcess do not know it.
  if (flags == EXEC_SYNC) {
    int status = 0;
    waitFor(pid, status);
    decodeStatus(status, fds[0], pid, pres);
    return NO_ERROR;
  }
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_children[pid] = Child{fds[0], flags};
  }
  if (pres) {
    // For a child still running, codeTerminate carries its pid, the value to give TxWaitChild or
    // TxKillProcess.
    pres->codeTerminate = static_cast<ULONG>(pid);
    pres->codeResult = 0;
  }
  return NO_ERROR;
}

APIRET TxWaitChild(ULONG action, ULONG option, PRESULTCODES pres, PPID ppidEnded, PID pid) {
  (void)action;
  if (option > DCWW_NOWAIT) return ERROR_INVALID_PARAMETER;
  for (;;) {
    std::vector<pid_t> mine;
    {
      std::lock_guard<std::mutex> g(g_lock);
      for (auto &kv : g_children)
        if (kv.second.flags == EXEC_ASYNCRESULT && (pid == 0 || static_cast<PID>(kv.first) == pid))
          mine.push_back(kv.first);
    }
    // Also the answer for an EXEC_ASYNC child and for one whose result was already collected.
    if (mine.empty()) return ERROR_WAIT_NO_CHILDREN;
    for (pid_t p : mine) {
      int status = 0;
      // Only a wait for one named child blocks in the kernel. For pid 0 each candidate is polled
      // by its own pid, since waiting for just any child could swallow the status of one that
      // belongs to another caller.
      pid_t r = (pid != 0 && option == DCWW_WAIT) ? waitFor(p, status) : ::waitpid(p, &status, WNOHANG);
      if (r != p) continue;
      int fd;
      {
        std::lock_guard<std::mutex> g(g_lock);
        fd = g_children[p].readFd;
        g_children.erase(p);
      }
      decodeStatus(status, fd, p, pres);
      if (ppidEnded) *ppidEnded = static_cast<PID>(p);
      return NO_ERROR;
    }
    if (option == DCWW_NOWAIT) return ERROR_CHILD_NOT_COMPLETE;
    struct timespec ts {
      0, 5000000
    };
    nanosleep(&ts, nullptr);
  }
}

APIRET TxKillProcess(ULONG action, PID pid) {
  (void)action;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_children.count(static_cast<pid_t>(pid))) return ERROR_INVALID_PROCID;
  }
  // The entry stays in g_children, so the child's end is still collected in the usual way.
  if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0) return ERROR_INVALID_PROCID;
  return NO_ERROR;
}

static std::string comspec() {
  PCSZ v = nullptr;
  // A COMSPEC that leads to no program is passed over in favour of the build's own processor.
  if (TxScanEnv("COMSPEC", &v) == NO_ERROR && v && *v) {
    std::string host = searchProgram(v);
    if (!host.empty()) return host;
  }
  return buildDir() + "/bin/tvxcmd";
}

static LONG runProcessor(std::vector<std::string> args) {
  std::string cs = comspec();
  args.insert(args.begin(), cs);
  std::vector<const char *> av;
  // Built after the insertion above, which may move the strings. A result of -1 means not started
  // or ended by a signal; real exit codes are 0 to 65535.
  for (auto &a : args) av.push_back(a.c_str());
  av.push_back(nullptr);
  RESULTCODES rc{};
  if (TxExecPgm(nullptr, 0, EXEC_SYNC, av.data(), nullptr, &rc, cs.c_str()) != NO_ERROR) return -1;
  if (rc.codeTerminate != TC_EXIT) return -1;
  return static_cast<LONG>(rc.codeResult);
}

LONG TxRunCommand(const char *const *argv) {
  if (!argv || !argv[0]) return -1;
  std::vector<std::string> args{"/V"};
  for (const char *const *a = argv; *a; ++a) args.emplace_back(*a);
  return runProcessor(args);
}

LONG TxSystem(PCSZ commandLine) {
  if (!commandLine) return -1;
  return runProcessor({"/C", commandLine});
}

}  // extern "C"
