// The window system's reach across processes, through the layer's run directory:
//
//  - Each process that runs the window system holds a slot: $run/vw/slot.N, locked (flock)
//    for as long as the process lives and holding its process id. N is the high byte of
//    the process's window handles, so a handle names the same window in every process.
//  - The slot's port is a Unix stream socket in the abstract namespace, named after the run
//    directory and N. It takes posted messages for the process's windows and the test
//    interface's requests (one request and one reply per connection).
//  - System-wide input hooks are listed in $run/vw/hooks (process id, library, entry name);
//    every process that takes input loads those of live processes and calls them.
//  - Notes to another process that nobody waits for (it lost the focus, it should take the
//    activation) go out in order from an outbox thread, so a caller holding the window
//    manager's lock never waits for another process.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <sstream>
#include <thread>

#include "tarvex/txthread.h"
#include "tarvex/vwtest.h"
#include "tvxcore.hpp"
#include "wm.hpp"

namespace tvx::wm {

// Answers a request of another process (testapi.cpp). Work that may end this process (a
// posted message, a shutdown) goes to after, which runs once the reply is sent.
std::string handleRequest(const std::string &req, std::function<void()> &after);

namespace {

struct Port {
  std::mutex mu;
  std::string dir;  // $run/vw of the slot
  uint32_t slot = 0;
  int lockFd = -1;
  int listenFd = -1;
  int wake[2] = {-1, -1};
  std::thread thread;
  // The outbox: notes waiting to be sent, and its thread.
  std::mutex outMu;
  std::condition_variable outCv;
  std::deque<std::pair<std::string, std::string>> outbox;  // socket name, request
  bool outStop = false;
  std::thread outThread;
};

Port &P() {
  static Port *p = new Port;
  return *p;
}

std::string vwDir() {
  std::string d = runDir() + "/vw";
  ::mkdir(d.c_str(), 0777);
  return d;
}

std::string socketName(const std::string &dir, uint32_t slot) {
  // FNV-1a of the directory keeps the name short and unique per emulation root.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : dir) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "tvxvw.%016llx.%u", static_cast<unsigned long long>(h), slot);
  return buf;
}

socklen_t makeAddr(const std::string &name, sockaddr_un &addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  addr.sun_path[0] = 0;  // abstract
  size_t n = std::min(name.size(), sizeof addr.sun_path - 2);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

bool writeAll(int fd, const void *data, size_t n) {
  const char *p = static_cast<const char *>(data);
  while (n) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool readAll(int fd, void *data, size_t n) {
  char *p = static_cast<char *>(data);
  while (n) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool sendFrame(int fd, const std::string &s) {
  uint32_t n = static_cast<uint32_t>(s.size());
  return writeAll(fd, &n, sizeof n) && writeAll(fd, s.data(), s.size());
}

bool recvFrame(int fd, std::string &s) {
  uint32_t n = 0;
  if (!readAll(fd, &n, sizeof n) || n > (64u << 20)) return false;
  s.resize(n);
  return n == 0 || readAll(fd, s.data(), n);
}

void serve(int fd) {
  std::string req;
  std::function<void()> after;
  if (recvFrame(fd, req)) sendFrame(fd, handleRequest(req, after));
  ::close(fd);
  if (after) after();
}

void portLoop(int listenFd, int wakeFd) {
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return;
    if (fds[0].revents & POLLIN) {
      int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) std::thread(serve, c).detach();
    }
  }
}

int connectName(const std::string &name) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr;
  socklen_t len = makeAddr(name, addr);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int connectSlot(const std::string &dir, uint32_t slot) { return connectName(socketName(dir, slot)); }

bool exchange(int fd, const std::string &req, std::string &reply) {
  bool ok = sendFrame(fd, req) && recvFrame(fd, reply);
  ::close(fd);
  return ok;
}

void outboxLoop() {
  Port &p = P();
  std::unique_lock<std::mutex> lk(p.outMu);
  for (;;) {
    p.outCv.wait(lk, [&] { return p.outStop || !p.outbox.empty(); });
    if (p.outbox.empty()) return;  // stopping, and everything went out
    auto [name, request] = std::move(p.outbox.front());
    p.outbox.pop_front();
    lk.unlock();
    int fd = connectName(name);
    std::string reply;
    if (fd >= 0) exchange(fd, request, reply);  // a process that is gone misses it
    lk.lock();
  }
}

bool processAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// The slot of a live process of this root, or 0.
uint32_t slotOfPid(const std::string &dir, PID pid) {
  for (uint32_t n = 1; n < 255; ++n) {
    std::string path = dir + "/slot." + std::to_string(n);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[32] = {};
    ssize_t r = ::pread(fd, buf, sizeof buf - 1, 0);
    bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;  // the owner holds it exclusively
    ::close(fd);
    if (held && r > 0 && static_cast<PID>(std::strtoul(buf, nullptr, 10)) == pid) return n;
  }
  return 0;
}

// ---- The system-wide hook list ----

struct HookLine {
  pid_t pid;
  std::string lib, sym;
};

std::vector<HookLine> readHookLines(int fd) {
  std::vector<HookLine> out;
  std::string text;
  char buf[4096];
  ssize_t r;
  off_t off = 0;
  while ((r = ::pread(fd, buf, sizeof buf, off)) > 0) {
    text.append(buf, static_cast<size_t>(r));
    off += r;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    out.push_back(
        {static_cast<pid_t>(std::atol(line.substr(0, a).c_str())), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

struct HookCache {
  std::mutex mu;
  std::string path;
  struct timespec mtime {};
  off_t size = -1;
  ino_t ino = 0;
  std::vector<std::pair<pid_t, InputHook>> hooks;  // file order (newest last)
  std::map<std::string, void *> libs;              // loaded once, kept
};

HookCache &HC() {
  static HookCache *c = new HookCache;
  return *c;
}

}  // namespace

uint32_t ensureSlot() {
  Port &p = P();
  std::lock_guard<std::mutex> g(p.mu);
  if (p.lockFd >= 0) return wmState().slot = p.slot;
  std::string dir = vwDir();
  for (uint32_t n = 1; n < 255; ++n) {
    std::string path = dir + "/slot." + std::to_string(n);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return wmState().slot = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      ::close(fd);
      return wmState().slot = 0;
    }
    p.lockFd = fd;
    p.slot = n;
    p.dir = dir;
    break;
  }
  if (p.lockFd < 0) return wmState().slot = 0;
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  socklen_t len = makeAddr(socketName(p.dir, p.slot), addr);
  if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr *>(&addr), len) == 0 && ::listen(s, 64) == 0 &&
      ::pipe2(p.wake, O_CLOEXEC) == 0) {
    p.listenFd = s;
    p.thread = std::thread(portLoop, s, p.wake[0]);
  } else if (s >= 0) {
    ::close(s);
  }
  // Random start of the window numbers: a slot reused by a later process does not make
  // old handles name its windows.
  static uint32_t round = 0;  // and a reinitialised process does not reuse its old ones
  wmState().nextWindow = 16 + ((static_cast<uint32_t>(::getpid()) * 2654435761u + 0x9E3779u * ++round) & 0x7FFFFFu);
  return wmState().slot = p.slot;
}

void resetPort() {
  Port &p = P();
  std::thread out;
  {
    std::lock_guard<std::mutex> g(p.outMu);
    p.outStop = true;
    out = std::move(p.outThread);
  }
  p.outCv.notify_all();
  if (out.joinable()) out.join();
  {
    std::lock_guard<std::mutex> g(p.outMu);
    p.outStop = false;
    p.outbox.clear();
  }
  std::thread t;
  {
    std::lock_guard<std::mutex> g(p.mu);
    if (p.wake[1] >= 0) {
      char c = 1;
      if (::write(p.wake[1], &c, 1) < 0) {}
    }
    t = std::move(p.thread);
  }
  if (t.joinable()) t.join();
  std::lock_guard<std::mutex> g(p.mu);
  for (int *fd : {&p.listenFd, &p.wake[0], &p.wake[1], &p.lockFd})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  p.slot = 0;
  p.dir.clear();
  std::lock_guard<std::mutex> hg(HC().mu);
  HC().path.clear();
  HC().size = -1;
  HC().hooks.clear();
}

bool remotePost(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  int fd = connectSlot(vwDir(), hwnd >> 24);
  if (fd < 0) return false;
  char req[128];
  std::snprintf(req, sizeof req, "POST\t%u\t%u\t%llu\t%llu", hwnd, msg,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mp1)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mp2)));
  std::string reply;
  return exchange(fd, req, reply) && reply.rfind("0", 0) == 0;
}

APIRET remoteCall(PID pid, const std::string &request, std::string &reply, ULONG timeoutMs) {
  std::string dir = vwDir();
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    uint32_t slot = slotOfPid(dir, pid);
    int fd = slot ? connectSlot(dir, slot) : -1;
    if (fd >= 0) {
      if (!exchange(fd, request, reply)) return ERROR_GEN_FAILURE;
      return NO_ERROR;
    }
    if (!processAlive(static_cast<pid_t>(pid))) return ERROR_INVALID_PROCID;
    if (std::chrono::steady_clock::now() >= until) return ERROR_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

APIRET slotCall(uint32_t slot, const std::string &request, std::string &reply) {
  if (!slot) return ERROR_INVALID_PROCID;
  int fd = connectSlot(vwDir(), slot);
  if (fd < 0) return ERROR_INVALID_PROCID;
  return exchange(fd, request, reply) ? NO_ERROR : ERROR_GEN_FAILURE;
}

void notifySlot(uint32_t slot, const std::string &request) {
  if (!slot) return;
  Port &p = P();
  std::string name = socketName(vwDir(), slot);
  std::lock_guard<std::mutex> g(p.outMu);
  p.outbox.emplace_back(std::move(name), request);
  if (!p.outThread.joinable()) p.outThread = std::thread(outboxLoop);
  p.outCv.notify_all();
}

void registerSystemHook(const InputHook &h, bool add) {
  std::string path = vwDir() + "/hooks";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  ::flock(fd, LOCK_EX);
  auto lines = readHookLines(fd);
  std::erase_if(lines, [](const HookLine &l) { return !processAlive(l.pid); });
  pid_t me = ::getpid();
  if (add) {
    lines.push_back({me, h.lib, h.sym});
  } else {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->pid == me && it->lib == h.lib && it->sym == h.sym) {
        lines.erase(std::next(it).base());
        break;
      }
  }
  std::string text;
  for (const auto &l : lines) text += std::to_string(l.pid) + "\t" + l.lib + "\t" + l.sym + "\n";
  if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) < 0) {}
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

std::vector<InputHook> foreignHooks() {
  HookCache &c = HC();
  std::string path = vwDir() + "/hooks";
  std::lock_guard<std::mutex> g(c.mu);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    c.hooks.clear();
    c.size = -1;
    return {};
  }
  if (path != c.path || st.st_size != c.size || st.st_ino != c.ino || st.st_mtim.tv_sec != c.mtime.tv_sec ||
      st.st_mtim.tv_nsec != c.mtime.tv_nsec) {
    c.path = path;
    c.size = st.st_size;
    c.ino = st.st_ino;
    c.mtime = st.st_mtim;
    c.hooks.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::flock(fd, LOCK_SH);
      auto lines = readHookLines(fd);
      ::flock(fd, LOCK_UN);
      ::close(fd);
      pid_t me = ::getpid();
      for (const auto &l : lines) {
        if (l.pid == me) continue;  // this process's own hooks are called directly
        void *&lib = c.libs[l.lib];
        if (!lib) lib = ::dlopen(l.lib.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) continue;
        InputHook h;
        h.lib = l.lib;
        h.sym = l.sym;
        h.fn = reinterpret_cast<PFNINPUTHOOK>(::dlsym(lib, l.sym.c_str()));
        if (h.fn) c.hooks.push_back({l.pid, h});
      }
    }
  }
  std::vector<InputHook> out;
  for (auto it = c.hooks.rbegin(); it != c.hooks.rend(); ++it)
    if (processAlive(it->first)) out.push_back(it->second);
  return out;
}

}  // namespace tvx::wm
