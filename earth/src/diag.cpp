#include "terrion/diag.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "terrion/settings.hpp"

namespace terrion {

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
      case 7:
        line.bell = true;
        break;
      case 8:
        if (line.column > 1) --line.column;
        break;
      case 9: {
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
      case 11:
        break;
      case 13:
        line.column = 0;
        break;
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

void Diag(const char *format, ...) {
  if (!CurrentSettings().diag) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DiagPrint("%s", text);
}

}  // namespace terrion

namespace terrion {

// Until the named queues of the platform are wired in, no monitor queue can exist and every
// line is dropped, as the viewer does when no monitor runs.
int DiagPrint(const char *, ...) { return 0; }

int DiagFlush(LineBuffer &line) {
  line.column = 0;
  line.lastColumn = -1;
  line.bell = false;
  return 0;
}

}  // namespace terrion
