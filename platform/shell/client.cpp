// The object calls as programs make them: a request to the shell of the current root over
// its socket, starting the shell (build/bin/tvxshell) when none answers. Inside the shell
// process the calls go to the engine directly.
//
// The shell starts as a child of the first caller, with its output going to
// run/tvxshell.log and no other descriptor of the caller; the caller reaps it when it ends
// while the caller still runs. A process that leaves a root (TxTestReinitialize) stops
// that root's shell and waits until it has gone.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell.hpp"
#include "tarvex/txfile.h"
#include "tarvex/vwobjtest.h"
#include "tvxcore.hpp"

extern char **environ;

namespace tvx::shell {
namespace {

std::mutex g_mu;
std::vector<pid_t> g_started;  // shells this process started and has not reaped
std::string g_lastRoot;

void reapStarted() {
  std::lock_guard<std::mutex> g(g_mu);
  std::erase_if(g_started, [](pid_t p) {
    int st;
    return ::waitpid(p, &st, WNOHANG) == p;
  });
}

int connectTo(const std::string &root) {
  sockaddr_un addr;
  socklen_t len = wire::shellAddress(root, addr);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || !wire::peerIsThisUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether a shell this process started has ended (and is reaped now).
bool startedShellEnded(pid_t pid) {
  int st;
  if (::waitpid(pid, &st, WNOHANG) != pid) return false;
  std::lock_guard<std::mutex> g(g_mu);
  std::erase(g_started, pid);
  return true;
}

pid_t startShell() {
  std::string program = tvx::buildDir() + "/bin/tvxshell";
  std::string logPath = tvx::runDir() + "/tvxshell.log";
  if (::access(program.c_str(), X_OK) != 0) return 0;
  const char *argv[] = {program.c_str(), nullptr};
  pid_t pid = ::fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::close_range(3, ~0u, 0);
    ::execve(program.c_str(), const_cast<char *const *>(argv), environ);
    ::_exit(127);
  }
  std::lock_guard<std::mutex> g(g_mu);
  g_started.push_back(pid);
  return pid;
}

bool exchangeWith(int fd, const Fields &req, Fields &reply) {
  bool ok = wire::send(fd, req) && wire::recv(fd, reply);
  ::close(fd);
  return ok && !reply.empty();
}

// A request to the shell of the current root; "1" when it cannot be reached.
Fields call(const Fields &req, bool start = true) {
  if (Engine::active()) return localCall(req);
  reapStarted();
  std::string root = tvx::rootDir();
  Fields reply;
  int fd = connectTo(root);
  if (fd < 0 && start) {
    pid_t pid = startShell();
    if (!pid) return {"1"};
    // Until it answers; a shell that ends at once (another one of the root won the start)
    // leaves the other to answer.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ended = false;
    while ((fd = connectTo(root)) < 0 && std::chrono::steady_clock::now() < until) {
      if (!ended && startedShellEnded(pid)) {
        ended = true;
        until = std::min(until, std::chrono::steady_clock::now() + std::chrono::seconds(2));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (fd < 0 || !exchangeWith(fd, req, reply)) return {"1"};
  return reply;
}

bool ok(const Fields &r) { return !r.empty() && r[0] == "0"; }

ULONG numberOf(const Fields &r, size_t i = 1) {
  return (ok(r) && r.size() > i) ? static_cast<ULONG>(std::strtoul(r[i].c_str(), nullptr, 10)) : 0;
}

// A location or object name as the shell should see it: ids unchanged, paths made full in
// the caller's own current directories.
std::string fullName(PCSZ name) {
  if (!name || !*name) return "";
  if (name[0] == '<') return name;
  char buf[CCHMAXPATH];
  if (TxQueryPathName(name, buf, sizeof buf) == NO_ERROR) return buf;
  return name;
}

bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(st, text);
  size_t p = text.rfind(')');
  return p != std::string::npos && p + 2 < text.size() && (text[p + 2] == 'Z' || text[p + 2] == 'X');
}

// Stops the shell of a root and waits (at most 20 s) until its process has gone.
APIRET stopShellOf(const std::string &root) {
  int fd = connectTo(root);
  if (fd < 0) {
    reapStarted();
    return NO_ERROR;
  }
  Fields reply;
  if (!exchangeWith(fd, {"shutdown"}, reply) || !ok(reply)) return ERROR_GEN_FAILURE;
  pid_t pid = static_cast<pid_t>(numberOf(reply));
  bool mine;
  {
    std::lock_guard<std::mutex> g(g_mu);
    mine = std::find(g_started.begin(), g_started.end(), pid) != g_started.end();
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (mine) {
      int st;
      if (::waitpid(pid, &st, WNOHANG) == pid) {
        std::lock_guard<std::mutex> g(g_mu);
        std::erase(g_started, pid);
        return NO_ERROR;
      }
    } else if (processGone(pid)) {
      return NO_ERROR;
    }
    if (std::chrono::steady_clock::now() >= until) return ERROR_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void onRootChange() {
  const char *env = std::getenv("TARVEX_ROOT");
  std::string now = env ? env : "";
  std::string previous;
  {
    std::lock_guard<std::mutex> g(g_mu);
    previous = g_lastRoot;
    g_lastRoot = now;
  }
  if (!previous.empty() && previous != now && !Engine::active()) stopShellOf(previous);
}

struct Registrar {
  Registrar() {
    if (const char *env = std::getenv("TARVEX_ROOT")) g_lastRoot = env;
    tvx::onReinitialize(&onRootChange);
  }
} g_registrar;

APIRET textReply(const Fields &r, PSZ buffer, ULONG cb, PULONG pcbNeeded, APIRET failure) {
  if (!ok(r) || r.size() < 2) return failure;
  ULONG need = static_cast<ULONG>(r[1].size() + 1);
  if (pcbNeeded) *pcbNeeded = need;
  if (!buffer || cb < need) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(buffer, r[1].c_str(), need);
  return NO_ERROR;
}

}  // namespace
}  // namespace tvx::shell

using namespace tvx::shell;

extern "C" {

HOBJECT APIENTRY VwCreateObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetupString, PCSZ pszLocation,
                                ULONG ulFlags) {
  if (!pszClassName || !*pszClassName || !pszLocation || ulFlags > CO_UPDATEIFEXISTS) return 0;
  return numberOf(call({"create", pszClassName, pszTitle ? pszTitle : "", pszSetupString ? pszSetupString : "",
                        fullName(pszLocation), std::to_string(ulFlags)}));
}

HOBJECT APIENTRY VwQueryObject(PCSZ pszObjectID) {
  if (!pszObjectID || !*pszObjectID) return 0;
  return numberOf(call({"query", fullName(pszObjectID)}));
}

BOOL APIENTRY VwDestroyObject(HOBJECT hObject) {
  if (!hObject) return FALSE;
  return ok(call({"destroy", std::to_string(hObject)})) ? TRUE : FALSE;
}

BOOL APIENTRY VwSetObjectData(HOBJECT hObject, PCSZ pszSetupString) {
  if (!hObject) return FALSE;
  return ok(call({"setdata", std::to_string(hObject), pszSetupString ? pszSetupString : ""})) ? TRUE : FALSE;
}

BOOL APIENTRY VwOpenObject(HOBJECT hObject, ULONG ulView, BOOL) {
  if (!hObject) return FALSE;
  return ok(call({"open", std::to_string(hObject), std::to_string(ulView)})) ? TRUE : FALSE;
}

BOOL APIENTRY VwRegisterObjectClass(PCSZ pszClassName, PCSZ pszModName) {
  if (!pszClassName || !*pszClassName || !pszModName || !*pszModName) return FALSE;
  return ok(call({"register", pszClassName, pszModName})) ? TRUE : FALSE;
}

BOOL APIENTRY VwDeregisterObjectClass(PCSZ pszClassName) {
  if (!pszClassName || !*pszClassName) return FALSE;
  return ok(call({"deregister", pszClassName})) ? TRUE : FALSE;
}

BOOL APIENTRY VwQueryObjectPath(HOBJECT hObject, PSZ pszPathName, ULONG ulSize) {
  if (!hObject || !pszPathName) return FALSE;
  Fields r = call({"path", std::to_string(hObject)});
  if (!ok(r) || r.size() < 2 || r[1].size() + 1 > ulSize) return FALSE;
  std::memcpy(pszPathName, r[1].c_str(), r[1].size() + 1);
  return TRUE;
}

BOOL APIENTRY VwTerminateApp(HAPP happ) {
  if (!happ) return FALSE;
  return ok(call({"terminate", std::to_string(happ)}, false)) ? TRUE : FALSE;
}

APIRET APIENTRY VwTestShellPid(PID *ppid) {
  Fields r = call({"pid"});
  if (!ok(r)) return ERROR_GEN_FAILURE;
  if (ppid) *ppid = numberOf(r);
  return NO_ERROR;
}

APIRET APIENTRY VwTestStopShell(void) {
  if (Engine::active()) return ERROR_ACCESS_DENIED;
  return stopShellOf(tvx::rootDir());
}

APIRET APIENTRY VwTestQueryObjectInfo(HOBJECT hobj, PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded) {
  return textReply(call({"info", std::to_string(hobj)}), pszBuffer, cbBuffer, pcbNeeded, ERROR_INVALID_HANDLE);
}

APIRET APIENTRY VwTestListFolder(HOBJECT hFolder, HOBJECT *ahobj, ULONG cMax, PULONG pcFound) {
  Fields r = call({"list", std::to_string(hFolder)});
  if (!ok(r)) return ERROR_INVALID_HANDLE;
  ULONG n = static_cast<ULONG>(r.size() - 1);
  for (ULONG i = 0; i < n && i < cMax && ahobj; ++i) ahobj[i] = numberOf(r, i + 1);
  if (pcFound) *pcFound = n;
  return NO_ERROR;
}

APIRET APIENTRY VwTestQueryClassInfo(PCSZ pszClass, PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded) {
  if (!pszClass) return ERROR_INVALID_NAME;
  return textReply(call({"classinfo", pszClass}), pszBuffer, cbBuffer, pcbNeeded, ERROR_INVALID_NAME);
}

APIRET APIENTRY VwTestQueryShellLog(PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded) {
  return textReply(call({"log"}), pszBuffer, cbBuffer, pcbNeeded, ERROR_GEN_FAILURE);
}

}  // extern "C"
