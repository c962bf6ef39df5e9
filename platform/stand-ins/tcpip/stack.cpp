// The TCP/IP stack stand-in: its named shared memory and the answers of its socket
// libraries, from the "tcpip." scenario of tarvex.conf on the layer's clock or from the host.
// The state lives here in the layer (not in the socket libraries), so it outlasts a library
// being freed and loaded again, and the 16-bit host entry keeps one address (one alias).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tcpipstack.hpp"
#include "tvxcore.hpp"
#include "tvxshared.hpp"

namespace tvx::tcpip {
namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int kFirstScriptedSocket = 0x4000;  // clear of host descriptors, fits 16 bits
constexpr uint32_t kSharedSize = 4096;
const char *const kInetName = "\\SHAREMEM\\INETXXX";
const char *const kMailboxName = "\\SHAREMEM\\MAILBOX";
const char *const kHostVersion = "2.0.0";

enum class StackKind { None, Ring0, Ring3 };

struct Scenario {
  bool scripted = false;
  StackKind stack = StackKind::Ring0;
  int64_t stackAfter = 0;  // microseconds after the start
  int sockInit = 0;
  int64_t socketAfter = 0;
  std::string version = kHostVersion;
  int64_t versionAfter = 0;
  uint32_t hostId = 0xC000020Au;  // 192.0.2.10
  std::string hostName = "tarvex";
  int64_t resolveAfter = 0;
};

std::string lower(std::string s) {
  for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "N" seconds or "never"; anything else counts as never, so a mistyped time shows.
int64_t parseAfter(const std::string &v) {
  std::string s = lower(v);
  if (s.empty() || s == "never") return kNever;
  char *end = nullptr;
  errno = 0;
  long long n = std::strtoll(s.c_str(), &end, 10);
  if (errno || !end || *end || n < 0 || n > 1000000000LL) return kNever;
  return static_cast<int64_t>(n) * 1000000;
}

// A value may be quoted to keep blanks at its ends or to be empty.
std::string unquote(const std::string &v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

Scenario readScenario() {
  Scenario sc;
  auto keys = confPrefixed("tcpip.");
  if (keys.empty()) return sc;
  sc.scripted = true;
  for (const auto &[key, value] : keys) {  // file order: a later line overrides
    if (key == "tcpip.stack") {
      std::string v = lower(value);
      if (v == "none" || v == "no" || v == "absent")
        sc.stack = StackKind::None;
      else if (v == "ring3")
        sc.stack = StackKind::Ring3;
      else
        sc.stack = StackKind::Ring0;
    } else if (key == "tcpip.stack.after") {
      sc.stackAfter = parseAfter(value);
    } else if (key == "tcpip.sock_init") {
      sc.sockInit = static_cast<int>(std::strtol(value.c_str(), nullptr, 0));
    } else if (key == "tcpip.socket.after") {
      sc.socketAfter = parseAfter(value);
    } else if (key == "tcpip.version") {
      sc.version = unquote(value);
    } else if (key == "tcpip.version.after") {
      sc.versionAfter = parseAfter(value);
    } else if (key == "tcpip.hostid") {
      in_addr a{};
      if (::inet_pton(AF_INET, value.c_str(), &a) == 1) sc.hostId = ntohl(a.s_addr);
    } else if (key == "tcpip.hostname") {
      sc.hostName = unquote(value);
    } else if (key == "tcpip.resolve.after") {
      sc.resolveAfter = parseAfter(value);
    }
  }
  return sc;
}

struct State {
  std::mutex lock;
  int64_t start = -1;          // layer clock at the first question, -1 before
  std::map<int, int> sockets;  // socket number -> host descriptor (-1: scripted)
  // The host entries handed out (one of each; both point into this block).
  HostEntry entry{};
  HostEntry16 entry16{};
  char name[256] = {};
  unsigned char address[4] = {};
  char *aliases[1] = {nullptr};
  char *addresses[2] = {nullptr, nullptr};
  PTR16 aliases16[1] = {0};
  PTR16 addresses16[2] = {0, 0};
};

State &state() {
  static State *s = new State;
  return *s;
}

// Microseconds since the first question (the first question starts the count).
int64_t elapsedLocked(State &s) {
  int64_t now = nowMicros();
  if (s.start < 0) s.start = now;
  return now - s.start;
}

int64_t elapsed() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return elapsedLocked(s);
}

bool reached(int64_t after) { return after != kNever && elapsed() >= after; }

// The layer asks for a named block nobody has made: the stack's two exist when it runs.
bool provideSharedMem(const std::string &upperName, uint32_t *cb) {
  bool inet = upperName == kInetName, mailbox = upperName == kMailboxName;
  if (!inet && !mailbox) return false;
  Scenario sc = readScenario();
  bool exists;
  if (!sc.scripted) {
    elapsed();
    exists = inet;  // the host's stack is a ring-0 one
  } else {
    exists = sc.stack != StackKind::None && reached(sc.stackAfter) && (inet || sc.stack == StackKind::Ring3);
  }
  if (exists) *cb = kSharedSize;
  return exists;
}

// A new machine (tests): the count starts again and the old machine's sockets go.
void reinitialize() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.start = -1;
  for (auto &[number, fd] : s.sockets)
    if (fd >= 0) ::close(fd);
  s.sockets.clear();
}

struct Registrar {
  Registrar() {
    setSharedMemProvider(&provideSharedMem);
    onReinitialize(&reinitialize);
  }
} g_registrar;

uint32_t firstHostAddress() {
  ifaddrs *list = nullptr;
  if (::getifaddrs(&list) != 0) return 0;
  uint32_t found = 0;
  for (ifaddrs *i = list; i && !found; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    uint32_t a = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
    if ((a >> 24) == 127) continue;
    found = a;
  }
  ::freeifaddrs(list);
  return found;
}

// The name of an address (network order) through the host's resolver.
std::optional<std::string> hostResolve(const unsigned char *bytes) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  std::memcpy(&sa.sin_addr.s_addr, bytes, 4);
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) !=
      0)
    return std::nullopt;
  return std::string(host);
}

std::optional<std::string> resolve(const void *address, int length, int type) {
  if (!address || length != 4 || type != kAfInet) return std::nullopt;
  unsigned char bytes[4];
  std::memcpy(bytes, address, 4);
  Scenario sc = readScenario();
  if (!sc.scripted) {
    elapsed();
    return hostResolve(bytes);
  }
  if (!reached(sc.resolveAfter)) return std::nullopt;
  uint32_t a = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
               static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  if (a == sc.hostId && a != 0) return sc.hostName;
  if ((a >> 24) == 127) return std::string("localhost");
  return std::nullopt;
}

// Fills the 32-bit entry (lock held).
void fillEntry(State &s, const std::string &name, const void *address) {
  std::snprintf(s.name, sizeof s.name, "%s", name.c_str());
  std::memcpy(s.address, address, 4);
  s.aliases[0] = nullptr;
  s.addresses[0] = reinterpret_cast<char *>(s.address);
  s.addresses[1] = nullptr;
  s.entry = HostEntry{s.name, s.aliases, kAfInet, 4, s.addresses};
}

}  // namespace

int sockInit() {
  Scenario sc = readScenario();
  elapsed();
  return sc.scripted ? sc.sockInit : 0;
}

int openSocket(int af, int type, int protocol) {
  if (af != kAfInet || type < kSockStream || type > kSockRaw) return -1;
  Scenario sc = readScenario();
  State &s = state();
  if (sc.scripted) {
    std::lock_guard<std::mutex> g(s.lock);
    if (sc.socketAfter == kNever || elapsedLocked(s) < sc.socketAfter) return -1;
    int number = kFirstScriptedSocket;
    while (s.sockets.count(number)) ++number;
    s.sockets[number] = -1;
    return number;
  }
  elapsed();
  int hostType = type == kSockStream ? SOCK_STREAM : type == kSockDgram ? SOCK_DGRAM : SOCK_RAW;
  int fd = ::socket(AF_INET, hostType | SOCK_CLOEXEC, protocol);
  if (fd < 0) return -1;
  std::lock_guard<std::mutex> g(s.lock);
  s.sockets[fd] = fd;
  return fd;
}

int closeSocket(int number) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.sockets.find(number);
  if (it == s.sockets.end()) return -1;  // never a descriptor the stack did not open
  if (it->second >= 0) ::close(it->second);
  s.sockets.erase(it);
  return 0;
}

uint32_t hostId() {
  Scenario sc = readScenario();
  elapsed();
  return sc.scripted ? sc.hostId : firstHostAddress();
}

int inetVersion(char *buffer, size_t cb) {
  if (!buffer || cb == 0) return -1;
  Scenario sc = readScenario();
  std::string text = kHostVersion;
  if (sc.scripted) text = reached(sc.versionAfter) ? sc.version : std::string();
  size_t n = std::min(text.size(), cb - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}

const HostEntry *hostByAddr(const void *address, int length, int type) {
  auto name = resolve(address, length, type);
  if (!name) return nullptr;
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  fillEntry(s, *name, address);
  return &s.entry;
}

PTR16 hostByAddr16(const void *address, int length, int type) {
  auto name = resolve(address, length, type);
  if (!name) return 0;
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  fillEntry(s, *name, address);
  s.aliases16[0] = 0;
  s.addresses16[0] = TxFlatToFar16(s.address);
  s.addresses16[1] = 0;
  s.entry16 = HostEntry16{TxFlatToFar16(s.name), TxFlatToFar16(s.aliases16), static_cast<SHORT>(kAfInet), 4,
                          TxFlatToFar16(s.addresses16)};
  return TxFlatToFar16(&s.entry16);
}

size_t openSocketCount() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.sockets.size();
}

}  // namespace tvx::tcpip
