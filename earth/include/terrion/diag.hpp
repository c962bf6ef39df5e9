// Diagnostic output: lines sent as elements of the monitor's queue "\QUEUES\PRINTF32".
// Without a monitor (no such queue) the output is dropped and the viewer runs unchanged.
#pragma once

#include <cstddef>
#include <functional>

#include "tvxdefs.h"

namespace terrion {

inline constexpr const char *kDiagQueueName = "\\QUEUES\\PRINTF32";

// Formats the text (at most 250 characters kept) and adds it to the calling thread's line;
// each LF or FF, and each line reaching 101 columns, sends the line as one queue element.
// Returns the number of characters formatted; 0 when the queue does not exist or the
// thread id is above 54; -1 for another queue error or no memory for the line buffer; a
// code below -1000 when formatting fails; or the negative code of a failed line send.
int DiagPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

// DiagPrint only while the DIAG switch is on.
void Diag(const char *format, ...) __attribute__((format(printf, 1, 2)));

// One thread's line under construction.
struct LineBuffer {
  int column = 0;       // where the next character goes
  int lastColumn = -1;  // highest column written since the line began; -1 for none
  bool bell = false;    // the line contained a BEL
  char text[104] = {};
};

// Column at which a line is sent even without a line end.
inline constexpr int kDiagLineWidth = 101;
// Highest thread id with a line buffer.
inline constexpr ULONG kDiagMaxThread = 54;

// Sends a finished line: the text with its NUL (length bytes) and the bell flag. Returns 0,
// or the negative code that ends the DiagPrint call.
using DiagSink = std::function<int(const char *text, int length, bool bell)>;

// The control-character handling of DiagPrint on one line buffer: BEL marks the line, BS
// steps back (never below column 1), TAB advances to the next multiple of 5 (at most
// 101), LF and FF send the line, VT is ignored, CR returns to column 0; a line reaching
// column 101 is sent. Returns 0, or the first failure code of the sink.
int DiagFeed(LineBuffer &line, const char *chars, std::size_t count, const DiagSink &sink);

// Sends the line through the sink and resets it.
int DiagEmit(LineBuffer &line, const DiagSink &sink);

// An open diagnostic queue: its handle, its owner and the own process.
struct DiagQueue {
  HQUEUE handle = 0;
  PID owner = 0;
  PID self = 0;
};

// Sends one finished line as a queue element: the text with its NUL in a new giveable
// shared block given read-only to the owner, request word = the clock's seconds, length
// negated for a bell, priority 0. Returns 0, or -2 (no shared memory), -3 (cannot give
// it to the queue's owner), -4 (queue write failed), -5 (cannot free the own access).
// The line buffer is reset in every case.
int DiagFlush(const DiagQueue &queue, LineBuffer &line);

}  // namespace terrion
