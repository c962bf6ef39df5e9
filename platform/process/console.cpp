// Text-mode keyboard and screen, beeps (recorded, timed on the layer's clock), and the
// conversion of a program's terminal output from code page 850.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tarvex/txcon.h"
#include "tarvex/txsys.h"
#include "tvxcore.hpp"
#include "tvxcp850.hpp"
#include "tvxprocess.hpp"

namespace {

std::mutex g_lock;
constexpr size_t kBeepsKept = 1000;
std::deque<TXBEEP> g_beeps;

// The log is for tests and for a look after the fact; a program that beeps for months must
// not fill the disk with it, so past this size it starts afresh, the older lines kept in
// console.log.1 (one generation; a second process renaming at the same moment loses at most
// that generation's lines).
constexpr off_t kLogBytes = 64 * 1024;

void logLine(const std::string &line) {
  std::string path = tvx::runDir() + "/console.log";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size >= kLogBytes) {
    ::close(fd);
    ::rename(path.c_str(), (path + ".1").c_str());
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
  }
  std::string l = line + "\n";
  ssize_t n = ::write(fd, l.data(), l.size());
  (void)n;
  ::close(fd);
}

void writeAll(int fd, const char *s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s += w;
    n -= static_cast<size_t>(w);
  }
}

bool sameCodeset(const std::string &a, const char *b) {
  auto norm = [](const char *s) {
    std::string n;
    for (; *s; ++s)
      if (*s != '-' && *s != '_') n.push_back(static_cast<char>(toupper(static_cast<unsigned char>(*s))));
    return n;
  };
  return norm(a.c_str()) == norm(b);
}

void appendUtf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A terminal stream: what the program writes is converted, then written to the descriptor.
struct TerminalCookie {
  int fd;
  std::string codeset;
};

ssize_t terminalWrite(void *c, const char *buf, size_t size) {
  auto *tc = static_cast<TerminalCookie *>(c);
  std::string text = tvx::consoleText(buf, size, tc->codeset);
  writeAll(tc->fd, text.data(), text.size());
  return static_cast<ssize_t>(size);
}

FILE *terminalStream(FILE *old, int fd, const std::string &codeset, int mode) {
  std::fflush(old);
  cookie_io_functions_t io{};
  io.write = terminalWrite;
  // The stream lives as long as the program; so does its cookie.
  FILE *f = ::fopencookie(new TerminalCookie{fd, codeset}, "w", io);
  if (!f) return old;
  std::setvbuf(f, nullptr, mode, BUFSIZ);
  return f;
}

}  // namespace

namespace tvx {

std::string consoleText(const char *bytes, size_t n, const std::string &codeset) {
  std::string out;
  out.reserve(n + n / 2);
  const bool utf8 = sameCodeset(codeset, "UTF-8");
  locale_t loc = utf8 ? nullptr : ::newlocale(LC_CTYPE_MASK, "", nullptr);
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    uint32_t cp = kCp850High[b - 0x80];
    if (utf8) {
      appendUtf8(out, cp);
      continue;
    }
    char mb[MB_LEN_MAX];
    size_t len = static_cast<size_t>(-1);
    if (loc) {
      locale_t prev = ::uselocale(loc);
      std::mbstate_t st{};
      len = std::wcrtomb(mb, static_cast<wchar_t>(cp), &st);
      ::uselocale(prev);
    }
    if (len == static_cast<size_t>(-1))
      out.push_back('?');
    else
      out.append(mb, len);
  }
  if (loc) ::freelocale(loc);
  return out;
}

void attachConsoleStreams() {
  const bool outTty = ::isatty(STDOUT_FILENO), errTty = ::isatty(STDERR_FILENO);
  if (!outTty && !errTty) return;
  locale_t loc = ::newlocale(LC_CTYPE_MASK, "", nullptr);
  std::string codeset = loc ? ::nl_langinfo_l(CODESET, loc) : "ANSI_X3.4-1968";
  if (loc) ::freelocale(loc);
  if (sameCodeset(codeset, "IBM850") || sameCodeset(codeset, "CP850")) return;
  if (outTty) stdout = terminalStream(stdout, STDOUT_FILENO, codeset, _IOLBF);
  if (errTty) stderr = terminalStream(stderr, STDERR_FILENO, codeset, _IONBF);
}

}  // namespace tvx

extern "C" {

APIRET TxWaitKey(PUCHAR pch) {
  unsigned char c = 0;
  std::fflush(stdout);
  if (::isatty(STDIN_FILENO)) {
    struct termios saved {
    }, raw{};
    bool haveTerm = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerm) {
      raw = saved;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ssize_t n;
    do {
      n = ::read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) c = 0;
    if (haveTerm) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  } else {
    ssize_t n;
    do {
      n = ::read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) c = 0;  // the end of input counts as a key
  }
  if (pch) *pch = c;
  return NO_ERROR;
}

APIRET TxClearScreen(void) {
  std::fflush(stdout);
  if (::isatty(STDOUT_FILENO)) {
    static const char seq[] = "\x1b[0m\x1b[2J\x1b[H";
    writeAll(STDOUT_FILENO, seq, sizeof seq - 1);
  }
  logLine("CLS");
  return NO_ERROR;
}

APIRET TxBeep(ULONG hz, ULONG ms) {
  if (hz < 37 || hz > 32767) return ERROR_INVALID_FREQUENCY;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // Only the newest are kept for the test: a program may beep for as long as it runs.
    if (g_beeps.size() >= kBeepsKept) g_beeps.pop_front();
    g_beeps.push_back(TXBEEP{hz, ms});
  }
  logLine("BEEP " + std::to_string(hz) + " " + std::to_string(ms));
  if (::isatty(STDOUT_FILENO)) {
    std::fflush(stdout);
    writeAll(STDOUT_FILENO, "\a", 1);
  } else if (::isatty(STDERR_FILENO)) {
    writeAll(STDERR_FILENO, "\a", 1);
  }
  TxSleep(ms);
  return NO_ERROR;
}

ULONG TxQueryBeeps(TXBEEP *buffer, ULONG max) {
  std::lock_guard<std::mutex> g(g_lock);
  for (ULONG i = 0; buffer && i < max && i < g_beeps.size(); ++i) buffer[i] = g_beeps[i];
  return static_cast<ULONG>(g_beeps.size());
}

void TxClearBeeps(void) {
  std::lock_guard<std::mutex> g(g_lock);
  g_beeps.clear();
}

}  // extern "C"
