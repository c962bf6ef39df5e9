// Text-mode keyboard and screen, and beeps (recorded, timed on the layer's clock).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "tarvex/txcon.h"
#include "tarvex/txsys.h"
#include "tvxcore.hpp"

namespace {

std::mutex g_lock;
std::vector<TXBEEP> g_beeps;

void logLine(const std::string &line) {
  std::string path = tvx::runDir() + "/console.log";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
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

}  // namespace

extern "C" {

APIRET TxWaitKey(PUCHAR pch) {
  unsigned char c = 0;
  std::fflush(stdout);
  if (::isatty(STDIN_FILENO)) {
    struct termios saved{}, raw{};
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
