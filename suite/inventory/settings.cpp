// Process-wide run settings and the log.
#include "inventory/settings.h"

#include <cstdarg>

namespace inv {
namespace {

RunSettings g_settings;
Console g_console;

// Console streams are only let go, never closed, as they outlive a run.
void closeStream(FILE *&f) {
  if (f && f != g_console.out && f != g_console.err) std::fclose(f);
  f = nullptr;
}

}  // namespace

RunSettings &Settings() { return g_settings; }
Console &TheConsole() { return g_console; }

void ResetSettings() {
  closeStream(g_settings.dict);
  closeStream(g_settings.newDict);
  // Report and log may share one stream. Dropping the log pointer first keeps that stream from
  // being closed twice.
  if (g_settings.report == g_settings.log) g_settings.log = nullptr;
  closeStream(g_settings.report);
  closeStream(g_settings.log);
  g_settings = RunSettings{};
}

// Without a log stream the text goes to the console's output.
void Log(const char *fmt, ...) {
  FILE *f = g_settings.log ? g_settings.log : g_console.out;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(f, fmt, ap);
  va_end(ap);
}

}  // namespace inv
