// Test helper: the window list of a process (VwTestListWindows) read as records.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvex/vwtest.h"

namespace tvxtest {

// One line of the list. Texts are unescaped.
struct ListedWindow {
  HWND hwnd = 0;
  std::string cls, text;
  ULONG id = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;  // in the parent
  LONG sx = 0, sy = 0;                // origin on the screen
  ULONG style = 0;
  bool visible = false, enabled = false, active = false, focus = false;
  int depth = 0;    // 0 for the desktops
  HWND parent = 0;  // the window one level up in the list, 0 for the desktops
};

namespace detail {

// The value of " name=" in a line: a quoted text unescaped, or the run up to the next blank.
inline std::string listField(const std::string &line, const char *name) {
  const std::string key = std::string(" ") + name + "=";
  size_t at = line.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  if (at >= line.size() || line[at] != '"') return line.substr(at, line.find(' ', at) - at);
  std::string out;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    char c = line[at];
    if (c == '\\' && at + 1 < line.size()) {
      c = line[++at];
      c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    out += c;
  }
  return out;
}

}  // namespace detail

inline std::vector<ListedWindow> listWindows(PID pid) {
  ULONG need = 0;
  std::string buf(1 << 16, '\0');
  if (VwTestListWindows(pid, buf.data(), static_cast<ULONG>(buf.size()), &need) != NO_ERROR && need > buf.size()) {
    buf.assign(need, '\0');
    VwTestListWindows(pid, buf.data(), static_cast<ULONG>(buf.size()), &need);
  }
  buf.resize(buf.find('\0'));
  std::vector<ListedWindow> out;
  std::vector<HWND> parents;
  size_t begin = 0;
  while (begin < buf.size()) {
    size_t end = buf.find('\n', begin);
    if (end == std::string::npos) end = buf.size();
    // A leading blank keeps " hwnd=" findable on lines at depth 0.
    const std::string line = " " + buf.substr(begin, end - begin);
    begin = end + 1;
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || line.compare(indent, 5, "hwnd=") != 0) continue;
    using detail::listField;
    ListedWindow w;
    w.depth = static_cast<int>((indent - 1) / 2);
    w.hwnd = static_cast<HWND>(std::strtoul(listField(line, "hwnd").c_str(), nullptr, 16));
    w.cls = listField(line, "class");
    w.id = static_cast<ULONG>(std::strtoul(listField(line, "id").c_str(), nullptr, 10));
    w.text = listField(line, "text");
    std::sscanf(listField(line, "rect").c_str(), "%d,%d,%d,%d", &w.x, &w.y, &w.cx, &w.cy);
    std::sscanf(listField(line, "screen").c_str(), "%d,%d", &w.sx, &w.sy);
    w.style = static_cast<ULONG>(std::strtoul(listField(line, "style").c_str(), nullptr, 16));
    w.visible = listField(line, "visible") == "1";
    w.enabled = listField(line, "enabled") == "1";
    w.active = listField(line, "active") == "1";
    w.focus = listField(line, "focus") == "1";
    parents.resize(static_cast<size_t>(w.depth));
    w.parent = w.depth > 0 ? parents.back() : 0;
    parents.push_back(w.hwnd);
    out.push_back(w);
  }
  return out;
}

}  // namespace tvxtest
