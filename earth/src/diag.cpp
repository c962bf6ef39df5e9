/*
 * Formats diagnostic text, assembles it into lines and sends each finished line as one element of
 * a named queue. Diag checks the diag setting and passes its text to DiagPrint, which opens the
 * queue for that one call and runs the characters through DiagFeed into the calling thread's
 * buffer. DiagEmit then hands a completed line to the sink, here SendElement. Text without a line
 * end waits in the buffer until a later call completes the line or DiagFlush sends it.
 */
#include "terrion/diag.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "tarvex/txmem.h"
#include "tarvex/txqueue.h"
#include "tarvex/txsys.h"
#include "tarvex/txthread.h"
#include "terrion/settings.hpp"

namespace terrion {

// The length passed on counts the terminator: abc has lastColumn 2 and goes out as 4 bytes, an
// empty line as 1. The buffer is reset even when the sink fails, so that line is not tried again.
int DiagEmit(LineBuffer &line, const DiagSink &sink) {
  line.text[line.lastColumn + 1] = '\0';
  int rc = sink(line.text, line.lastColumn + 2, line.bell);
  line.column = 0;
  line.lastColumn = -1;
  line.bell = false;
  return rc;
}

int DiagFeed(LineBuffer &line, const char *chars, std::size_t count, const DiagSink &sink) {
  for (std::size_t i = 0; i < count; ++i) {
    char c = chars[i];
    switch (c) {
      case 7: line.bell = true; break;
      case 8:
        if (line.column > 1) --line.column;
        break;
      case 9: {
        // Tab stops lie 5 columns apart: column 3 moves to 5, column 5 to 10. Blanks are stored
        // only beyond lastColumn, so a tab after a carriage return keeps the text it passes over.
        int stop = line.column - line.column % 5 + 5;
        if (stop > kDiagLineWidth) stop = kDiagLineWidth;
        for (; line.column < stop; ++line.column) {
          if (line.column > line.lastColumn) {
            line.text[line.column] = ' ';
            line.lastColumn = line.column;
          }
        }
        break;
      }
      case 10:
      case 12: {
        int rc = DiagEmit(line, sink);
        if (rc != 0) return rc;
        break;
      }
      case 11: break;
      // Only the position goes back. The text stays and is overtyped, so abc, CR, X gives Xbc.
      case 13: line.column = 0; break;
      default:
        line.text[line.column] = c;
        if (line.column > line.lastColumn) line.lastColumn = line.column;
        ++line.column;
        break;
    }
    if (line.column >= kDiagLineWidth) {
      int rc = DiagEmit(line, sink);
      if (rc != 0) return rc;
    }
  }
  return 0;
}

namespace {

// One line buffer per thread id 0 ... 54, each made on its thread's first output and
// written only by that thread.
LineBuffer *gLines[kDiagMaxThread + 1];

// Closes the queue handle however DiagPrint leaves.
struct OpenQueue {
  DiagQueue q;
  bool open = false;
  ~OpenQueue() {
    if (open) TxCloseQueue(q.handle);
  }
};

// One element: the line in a giveable block, given to the owner.
int SendElement(const DiagQueue &queue, const char *text, int length, bool bell) {
  PVOID block = nullptr;
  const ULONG flags = PAG_COMMIT | PAG_READ | PAG_WRITE | OBJ_GIVEABLE;
  if (TxAllocSharedMem(&block, nullptr, static_cast<ULONG>(length), flags) != NO_ERROR) return -2;
  std::memcpy(block, text, static_cast<std::size_t>(length));
  const bool other = queue.owner != queue.self;
  if (other && TxGiveSharedMem(block, queue.owner, PAG_READ) != NO_ERROR) {
    TxFreeMem(block);
    return -3;
  }
  const ULONG request = static_cast<ULONG>(TxTime(nullptr));
  // The sign carries the bell flag, so the reader has to take the absolute value as the length.
  const ULONG signedLength = static_cast<ULONG>(bell ? -length : length);
  if (TxWriteQueue(queue.handle, request, signedLength, block, 0) != NO_ERROR) {
    TxFreeMem(block);  // nobody else will: the element was not written
    return -4;
  }
  // The owner frees the block after reading it; a writer in another process lets go of
  // its own access now.
  if (other && TxFreeMem(block) != NO_ERROR) return -5;
  return 0;
}

}  // namespace

int DiagFlush(const DiagQueue &queue, LineBuffer &line) {
  return DiagEmit(line,
                  [&queue](const char *text, int length, bool bell) { return SendElement(queue, text, length, bell); });
}

int DiagPrint(const char *format, ...) {
  OpenQueue queue;
  APIRET rc = TxOpenQueue(&queue.q.owner, &queue.q.handle, kDiagQueueName);
  // A missing queue is not an error: the text is dropped and 0 returned.
  if (rc == ERROR_QUE_NAME_NOT_EXIST) return 0;
  if (rc != NO_ERROR) return -1;
  queue.open = true;

  const TID tid = TxQueryThreadId();
  if (tid > kDiagMaxThread) return 0;
  LineBuffer *&line = gLines[tid];
  if (!line) {
    line = new (std::nothrow) LineBuffer;
    if (!line) return -1;
  }
  queue.q.self = TxQueryProcessId();

  char text[251];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return n - 1000;
  // vsnprintf returns the length before truncation, so a result of 300 has to be cut to the 250
  // characters that text holds.
  const int kept = n < 250 ? n : 250;

  const int sent =
      DiagFeed(*line, text, static_cast<std::size_t>(kept),
               [&queue](const char *t, int length, bool bell) { return SendElement(queue.q, t, length, bell); });
  return sent != 0 ? sent : kept;
}

void Diag(const char *format, ...) {
  if (!CurrentSettings().diag) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Goes through %s because the finished text may itself contain percent signs.
  DiagPrint("%s", text);
}

}  // namespace terrion
