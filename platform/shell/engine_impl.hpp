// Helpers shared by the parts of the shell's engine (engine.cpp, store.cpp, objects.cpp,
// programs.cpp). Private to the shell.
#pragma once

#include <string>
#include <vector>

#include "shell.hpp"
#include "tarvex/zim.h"

namespace tvx::shell {

void attachRecord(DKObject *obj, Record *r);  // classes.cpp

// ZIMError inside the shell ends the request that raised it, not the shell.
struct ZimFault {
  LONG code;
};
void throwFault(LONG code, PCSZ, LONG);

// Runs f; an object-model error inside it is logged ("... in what") and gives false.
template <typename F>
bool guarded(Engine &e, const char *what, F f) {
  try {
    f();
    return true;
  } catch (const ZimFault &z) {
    e.log(std::string("object model error ") + std::to_string(z.code) + " in " + what);
    return false;
  }
}

std::string hex(ULONG v);  // "0x0000ABCD"
// Store fields: \\ \t \n \r escaped, tab-separated.
std::string escField(const std::string &s);
std::string unescField(const std::string &s);
std::vector<std::string> splitTabs(const std::string &line);
// Words of a parameter text: blanks separate, double quotes group (and are dropped).
std::vector<std::string> splitWords(const std::string &text);
// The title kept with a file or folder (its long-name extended attribute), and setting it.
std::string longName(const std::string &path);
bool setLongName(const std::string &path, const std::string &title);
bool isDirectory(const std::string &path);
bool pathExists(const std::string &path);
std::string joinPath(const std::string &dir, const std::string &name);
std::string parentPath(const std::string &path);

}  // namespace tvx::shell
