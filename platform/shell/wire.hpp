// The shell's socket protocol: one request and one reply per connection. A message is a
// 32-bit length and that many bytes: a list of fields, each a 32-bit length and its bytes.
// Requests start with the operation's name; replies with "0" (done) or "1" (failed).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tvx::shell::wire {

using Fields = std::vector<std::string>;

// The shell's address for a root: the socket $root/run/tvxshell.sock, or, when that path is
// too long for a socket address, a name in the abstract namespace made from the root.
// *isPath tells which.
inline socklen_t shellAddress(const std::string &root, sockaddr_un &addr, bool *isPath = nullptr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::string path = root + "/run/tvxshell.sock";
  if (path.size() < sizeof addr.sun_path) {
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (isPath) *isPath = true;
    return static_cast<socklen_t>(sizeof addr);
  }
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : root) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char name[48];
  int n = std::snprintf(name, sizeof name, "tvxshell.%016llx", static_cast<unsigned long long>(h));
  std::memcpy(addr.sun_path + 1, name, static_cast<size_t>(n));
  if (isPath) *isPath = false;
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
}

// Whether the process at the other end of a connected socket runs as this process's user.
// A socket file is the user's alone (mode 0600), but a name in the abstract namespace has no
// permissions: both ends check, so no other user reaches a user's shell or poses as it.
inline bool peerIsThisUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::geteuid();
}

inline std::string encode(const Fields &f) {
  std::string out;
  for (const auto &s : f) {
    uint32_t n = static_cast<uint32_t>(s.size());
    out.append(reinterpret_cast<const char *>(&n), sizeof n);
    out += s;
  }
  return out;
}

inline bool decode(const std::string &data, Fields &f) {
  f.clear();
  size_t i = 0;
  while (i < data.size()) {
    uint32_t n;
    if (data.size() - i < sizeof n) return false;
    std::memcpy(&n, data.data() + i, sizeof n);
    i += sizeof n;
    if (data.size() - i < n) return false;
    f.emplace_back(data.substr(i, n));
    i += n;
  }
  return true;
}

inline bool writeAll(int fd, const void *p, size_t n) {
  const char *c = static_cast<const char *>(p);
  while (n) {
    ssize_t w = ::send(fd, c, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    c += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

inline bool readAll(int fd, void *p, size_t n) {
  char *c = static_cast<char *>(p);
  while (n) {
    ssize_t r = ::recv(fd, c, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    c += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

inline bool send(int fd, const Fields &f) {
  std::string body = encode(f);
  uint32_t n = static_cast<uint32_t>(body.size());
  return writeAll(fd, &n, sizeof n) && writeAll(fd, body.data(), body.size());
}

inline bool recv(int fd, Fields &f) {
  uint32_t n = 0;
  if (!readAll(fd, &n, sizeof n) || n > (64u << 20)) return false;
  std::string body(n, '\0');
  if (n && !readAll(fd, body.data(), n)) return false;
  return decode(body, f);
}

}  // namespace tvx::shell::wire
