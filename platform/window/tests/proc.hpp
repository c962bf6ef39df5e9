// Starting the test programs as separate processes.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tvxtest.hpp"

// Starts a program with this process's environment and collects its exit status. The wait polls
// against a deadline, so a child that hangs ends as a failed result instead of stalling the tests.
extern char **environ;

namespace wmtest {

inline pid_t spawnProgram(const std::string &rel, const std::vector<std::string> &args) {
  std::string path = tvxtest::buildPath(rel);
  std::vector<char *> argv{const_cast<char *>(path.c_str())};
  for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit code, or -1 when it did not end within the time (it is then killed).
inline int waitProgram(pid_t pid, int seconds = 30) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    // A child ended by a signal gives 128 plus the signal number: SIGKILL (9) gives 137, distinct
    // from the -1 of a timeout.
    if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so no zombie stays behind.
      waitpid(pid, &st, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline int runProgram(const std::string &rel, const std::vector<std::string> &args) {
  pid_t pid = spawnProgram(rel, args);
  // -2 tells a failed start from a timeout.
  return pid < 0 ? -2 : waitProgram(pid);
}

}  // namespace wmtest
