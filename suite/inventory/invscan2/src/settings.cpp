// Process-wide run settings and the log.
#include "inventory/settings.h"

#include <cstdarg>

namespace inv {
namespace {

RunSettings g_settings;

void closeStream(FILE *&f) {
  if (f && f != TheConsole().out && f != TheConsole().err) std::fclose(f);
  f = nullptr;
}

}  // namespace

RunSettings &Settings() { return g_settings; }
// Made on first use, so it takes the standard streams the program runs with (the layer
// replaces a terminal's as the program starts).
Console &TheConsole() {
  static Console console;
  return console;
}

void ResetSettings() {
  closeStream(g_settings.dict);
  closeStream(g_settings.newDict);
  if (g_settings.report == g_settings.log) g_settings.log = nullptr;
  closeStream(g_settings.report);
  closeStream(g_settings.log);
  g_settings = RunSettings{};
}

void Log(const char *fmt, ...) {
  FILE *f = g_settings.log ? g_settings.log : TheConsole().out;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(f, fmt, ap);
  va_end(ap);
}

}  // namespace inv
