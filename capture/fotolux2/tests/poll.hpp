// Waiting for another process in the capture program's tests.
#pragma once

#include <unistd.h>

// Polls (real time: another process starts, writes or ends) until cond holds or about ten
// seconds pass.
template <class F>
bool eventually(F cond) {
  for (int i = 0; i < 1000; ++i) {
    if (cond()) return true;
    ::usleep(10000);
  }
  return cond();
}
