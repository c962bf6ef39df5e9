// The diagnostic queue's monitor tvxqmon run in its own process for a test, its lines read
// back in order.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tarvex/tx.h"
#include "terrion/diag.hpp"
#include "tvxtest.hpp"

extern char **environ;

namespace terrion::testing {

// tvxqmon in text mode: one line per element. Lines() sends a marker line of its own and
// returns everything that arrived before it.
class Monitor {
 public:
  Monitor() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string program = tvxtest::buildPath("bin/tvxqmon");
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    fd_ = fds[0];
    // The queue exists once the monitor has made it.
    for (int i = 0; i < 1000; ++i) {
      PID owner = 0;
      HQUEUE hq = 0;
      if (TxOpenQueue(&owner, &hq, kDiagQueueName) == NO_ERROR) {
        TxCloseQueue(hq);
        ready_ = true;
        break;
      }
      struct timespec ts = {0, 10 * 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
  }
  ~Monitor() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool ready() const { return ready_; }

  std::vector<std::string> Lines() {
    char marker[40];
    std::snprintf(marker, sizeof marker, "--sync %d--", ++sync_);
    DiagPrint("\n%s\n", marker);  // ends any unfinished line of this thread first
    std::vector<std::string> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::size_t nl;
      while ((nl = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        if (line == marker) {
          if (!out.empty() && out.back().empty()) out.pop_back();  // the line end sent first
          return out;
        }
        out.push_back(line);
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no sync line from tvxqmon";
        return out;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) {
          ADD_FAILURE() << "tvxqmon ended";
          return out;
        }
        pending_.append(buf, static_cast<std::size_t>(n));
      }
    }
  }

 private:
  pid_t pid_ = 0;
  int fd_ = -1;
  bool ready_ = false;
  int sync_ = 0;
  std::string pending_;
};

}  // namespace terrion::testing
