// Run-time streams on platform paths; text mode translates line ends (CR LF on disk,
// "\n" in the program) through a real FILE* made with fopencookie.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex/txfile.h"
#include "tvxcore.hpp"
#include "tvxfiles.hpp"

namespace {

struct TextCookie {
  int fd;
  bool heldCR = false;    // a CR read at the end of a chunk, waiting for what follows
  std::vector<char> raw;  // the bytes as read, before their line ends are translated
};

ssize_t readRaw(int fd, char *buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

ssize_t textRead(void *c, char *buf, size_t size) {
  auto *tc = static_cast<TextCookie *>(c);
  if (size == 0) return 0;
  size_t out = 0;
  if (tc->raw.empty()) tc->raw.resize(1 << 16);
  char *raw = tc->raw.data();
  while (out == 0) {
    size_t want = size - out;
    if (want > tc->raw.size()) want = tc->raw.size();
    ssize_t n = readRaw(tc->fd, raw, want);
    if (n < 0) return -1;
    if (n == 0) {
      if (tc->heldCR) {
        tc->heldCR = false;
        buf[out++] = '\r';
      }
      return static_cast<ssize_t>(out);
    }
    size_t i = 0;
    if (tc->heldCR) {
      tc->heldCR = false;
      if (raw[0] == '\n') {
        buf[out++] = '\n';
        i = 1;
      } else {
        buf[out++] = '\r';
      }
    }
    // Each raw byte yields at most one output byte; leave room for a held CR. Runs without
    // a CR are copied whole.
    for (; i < static_cast<size_t>(n) && out < size; ++i) {
      size_t room = std::min(static_cast<size_t>(n) - i, size - out);
      const void *cr = std::memchr(raw + i, '\r', room);
      size_t run = cr ? static_cast<size_t>(static_cast<const char *>(cr) - (raw + i)) : room;
      std::memcpy(buf + out, raw + i, run);
      out += run;
      i += run;
      if (!cr) break;
      char ch = raw[i];
      if (ch == '\r') {
        if (i + 1 < static_cast<size_t>(n)) {
          if (raw[i + 1] == '\n') {
            buf[out++] = '\n';
            ++i;
          } else {
            buf[out++] = '\r';
          }
        } else {
          tc->heldCR = true;
        }
      } else {
        buf[out++] = ch;
      }
    }
    if (i < static_cast<size_t>(n)) {
      // Output full: give back what was not consumed.
      ::lseek(tc->fd, static_cast<off_t>(i) - n, SEEK_CUR);
      if (tc->heldCR) {
        tc->heldCR = false;
      }
    }
  }
  return static_cast<ssize_t>(out);
}

bool writeAll(int fd, const char *p, size_t n) {
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

ssize_t textWrite(void *c, const char *buf, size_t size) {
  auto *tc = static_cast<TextCookie *>(c);
  std::string out;
  out.reserve(size + size / 16 + 2);
  for (size_t i = 0; i < size; ++i) {
    if (buf[i] == '\n') out += '\r';
    out += buf[i];
  }
  if (!writeAll(tc->fd, out.data(), out.size())) return 0;  // 0 marks the stream in error
  return static_cast<ssize_t>(size);
}

int textSeek(void *c, off64_t *pos, int whence) {
  auto *tc = static_cast<TextCookie *>(c);
  off_t r = ::lseek(tc->fd, static_cast<off_t>(*pos), whence);
  if (r < 0) return -1;
  tc->heldCR = false;
  *pos = r;
  return 0;
}

int textClose(void *c) {
  auto *tc = static_cast<TextCookie *>(c);
  int r = ::close(tc->fd);
  delete tc;
  return r;
}

}  // namespace

extern "C" FILE *TxFopen(PCSZ path, const char *mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  char kind = mode[0];
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    errno = EINVAL;
    return nullptr;
  }
  bool plus = std::strchr(mode, '+') != nullptr;
  bool binary = std::strchr(mode, 'b') != nullptr;
  tvx::Resolved r;
  APIRET rc = tvx::resolvePath(path, r);
  if (rc) {
    errno = rc == ERROR_FILENAME_EXCED_RANGE ? ENAMETOOLONG : rc == ERROR_INVALID_NAME ? EINVAL : ENOENT;
    return nullptr;
  }
  bool reads = kind == 'r' || plus;
  bool writes = kind != 'r' || plus;
  if (r.exists) {
    struct stat st {};
    if (::stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return nullptr;
    }
    if (writes && (tvx::hostAttributes(r.host) & FILE_READONLY)) {
      errno = EACCES;
      return nullptr;
    }
  } else if (kind == 'r') {
    errno = ENOENT;
    return nullptr;
  }
  // Writers open the host file for reading too, for the share markers (read locks); the
  // stream's mode keeps the caller to the access it asked for.
  int flags = O_CLOEXEC | (writes ? O_RDWR : O_RDONLY);
  if (kind == 'w') flags |= O_CREAT | O_TRUNC;
  if (kind == 'a') flags |= O_CREAT | O_APPEND;
  int fd = ::open(r.host.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  if (!tvx::takeShareLocks(fd, reads, writes, OPEN_SHARE_DENYNONE)) {
    ::close(fd);
    errno = EACCES;
    return nullptr;
  }
  std::string m = mode;
  std::string hostMode;
  hostMode += kind;
  if (plus) hostMode += '+';
  if (binary) {
    FILE *f = ::fdopen(fd, hostMode.c_str());
    if (!f) ::close(fd);
    return f;
  }
  auto *tc = new TextCookie{fd, false, {}};
  cookie_io_functions_t io{textRead, textWrite, textSeek, textClose};
  FILE *f = ::fopencookie(tc, hostMode.c_str(), io);
  if (!f) {
    ::close(fd);
    delete tc;
    return nullptr;
  }
  if (kind == 'a') std::fseek(f, 0, SEEK_END);
  return f;
}
