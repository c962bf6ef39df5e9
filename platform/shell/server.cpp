// The shell process: one per emulation root (run/tvxshell.lock), a message queue and an
// object window on the shell thread, and a socket (run/tvxshell.sock) whose requests are
// sent to that window, so they run on the shell thread one after the other. A class
// method that waits while dispatching its thread's messages (a nested message loop) lets
// further requests run meanwhile.
//
// The shell ends on a "shutdown" request, when its root goes away, or after it has been
// idle (no request, no program running) for shell.idle seconds of tarvex.conf (default
// 300; 0 never). It ends the programs it started before it goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "shell.hpp"
#include "tarvex/txfile.h"
#include "tvxcore.hpp"

namespace tvx::shell {
namespace {

HWND g_hwnd = 0;
HMQ g_hmq = 0;
std::thread::id g_shellThread;
std::atomic<int64_t> g_lastActivity{0};
std::atomic<int> g_inFlight{0};
std::atomic<bool> g_quitting{false};

int64_t steadySeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

MRESULT EXPENTRY shellWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Engine *e = Engine::active();
  if (msg == WM_SHELL_REQUEST && e) {
    *static_cast<Fields *>(mp2) = e->handle(*static_cast<const Fields *>(mp1));
    // A quit that a class's own message loop took is posted again for the main loop.
    if (g_quitting) VwPostQueueMsg(g_hmq, WM_QUIT, nullptr, nullptr);
    return MRFROMLONG(1);
  }
  if (msg == WM_SHELL_APPENDED && e) {
    e->programEnded(static_cast<HAPP>(LONGFROMMP(mp1)), static_cast<ULONG>(LONGFROMMP(mp2)));
    return nullptr;
  }
  return VwDefWindowProc(hwnd, msg, mp1, mp2);
}

void serveConnection(int fd) {
  Fields req, reply{"1"};
  if (wire::recv(fd, req)) {
    g_lastActivity = steadySeconds();
    // Sent messages run on the shell thread; a queue that has gone leaves the reply "1".
    VwSendMsg(g_hwnd, WM_SHELL_REQUEST, MPFROMP(&req), MPFROMP(&reply));
    if (reply.empty()) reply = {"1"};
    wire::send(fd, reply);
    g_lastActivity = steadySeconds();
  }
  ::close(fd);
  --g_inFlight;
}

void listenLoop(int listenFd, int wakeFd, std::string root, long idleSeconds) {
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int r = ::poll(fds, 2, 1000);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return;
    if (r > 0 && (fds[0].revents & POLLIN)) {
      int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0 && !wire::peerIsThisUser(c)) {
        if (Engine *e = Engine::active()) e->log("refused a connection of another user");
        ::close(c);
        continue;
      }
      if (c >= 0) {
        ++g_inFlight;
        std::thread(serveConnection, c).detach();
      }
      continue;
    }
    struct stat st {};
    bool rootGone = ::stat(root.c_str(), &st) != 0;
    Engine *e = Engine::active();
    bool idle = idleSeconds > 0 && g_inFlight == 0 && e && e->runningApps() == 0 &&
                steadySeconds() - g_lastActivity > idleSeconds;
    if (rootGone || idle) {
      if (e) e->log(rootGone ? "the root has gone" : "idle");
      requestQuit();
      return;
    }
  }
}

}  // namespace

void requestQuit() {
  g_quitting = true;
  // A class method's own message loop may take this WM_QUIT; the main loop then sees the
  // flag once that request is done.
  VwPostQueueMsg(g_hmq, WM_QUIT, nullptr, nullptr);
}

Fields localCall(const Fields &req) {
  Engine *e = Engine::active();
  if (!e) return {"1"};
  if (std::this_thread::get_id() == g_shellThread) return e->handle(req);
  Fields reply{"1"};
  VwSendMsg(g_hwnd, WM_SHELL_REQUEST, MPFROMP(&req), MPFROMP(&reply));
  return reply;
}

int runShell() {
  std::string run = tvx::runDir();
  std::string root = tvx::rootDir();
  std::string lockPath = run + "/tvxshell.lock";
  int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lockFd < 0) return 1;
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lockFd);
    return 0;  // this root has its shell already
  }
  // A full disk (or the file-size limit) makes a write fail, not the shell end: a change
  // that cannot be stored is refused.
  ::signal(SIGXFSZ, SIG_IGN);
  ZIM_TraceLevel = static_cast<LONG>(tvx::confInt("shell.trace", 0));
  long idle = tvx::confInt("shell.idle", 300);

  // The shell's own current directory: the root of the boot drive.
  TxSetDefaultDisk(static_cast<ULONG>(tvx::bootDrive() - 'A' + 1));
  TxSetCurrentDir("\\");

  HAB hab = VwInitialize(0);
  g_hmq = VwCreateMsgQueue(hab, 0);
  VwCancelShutdown(g_hmq, TRUE);
  VwRegisterClass(hab, "TvxShellEngine", shellWndProc, 0, 0);
  g_hwnd =
      VwCreateWindow(HWND_OBJECT, "TvxShellEngine", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_BOTTOM, 0, nullptr, nullptr);
  g_shellThread = std::this_thread::get_id();
  if (!g_hwnd) return 1;
  auto *engine = new Engine(g_hwnd);  // lives as long as the process
  engine->start();

  std::string sockPath = run + "/tvxshell.sock";
  sockaddr_un addr;
  bool isPath = false;
  socklen_t addrLen = wire::shellAddress(root, addr, &isPath);
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (isPath) ::unlink(sockPath.c_str());
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&addr), addrLen) != 0 || ::listen(s, 64) != 0) {
    engine->log("cannot listen at " + sockPath);
    return 1;
  }
  if (isPath) ::chmod(sockPath.c_str(), 0600);  // the user's own programs only
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lockFd, 0) != 0 || ::pwrite(lockFd, pid.data(), pid.size(), 0) < 0) {}
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return 1;
  g_lastActivity = steadySeconds();
  std::thread listener(listenLoop, s, wake[0], root, idle);

  QMSG qmsg;
  while (!g_quitting && VwGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) VwDispatchMsg(hab, &qmsg);

  if (::write(wake[1], "x", 1) < 0) {}
  listener.join();
  ::close(s);
  if (isPath) ::unlink(sockPath.c_str());
  engine->stop();
  // Requests still waiting get their "1" once the queue is gone.
  VwDestroyWindow(g_hwnd);
  VwDestroyMsgQueue(g_hmq);
  VwTerminate(hab);
  for (int i = 0; i < 200 && g_inFlight > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::close(wake[0]);
  ::close(wake[1]);
  ::close(lockFd);
  return 0;
}

}  // namespace tvx::shell
