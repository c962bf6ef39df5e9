// tvxrc: compiles a program's or library's resource source (menus, accelerator tables,
// dialog templates, strings, pointers and icons, bitmaps, help tables) into a C++ file
// that binds the resources to the module, and optionally into a binary resource file.
//
//   tvxrc [-I dir]... [-o out.cpp] [-r out.res] [-d out.d] source.rc
//
// The source language is described in platform/README.md. Texts are written in UTF-8 and
// stored in code page 850 ("\370" and "\xF8" escapes give bytes as they are).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler.hpp"

namespace {

using namespace tvxrc;

int usage() {
  std::cerr << "usage: tvxrc [-I dir]... [-o out.cpp] [-r out.res] [-d out.d] source.rc\n";
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> inc;
  std::string out, resFile, depFile, src;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto need = [&](std::string &v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    if (a == "-I") {
      std::string d;
      if (!need(d)) return usage();
      inc.push_back(d);
    } else if (a.rfind("-I", 0) == 0 && a.size() > 2) {
      inc.push_back(a.substr(2));
    } else if (a == "-o") {
      if (!need(out)) return usage();
    } else if (a == "-r") {
      if (!need(resFile)) return usage();
    } else if (a == "-d") {
      if (!need(depFile)) return usage();
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (src.empty()) {
      src = a;
    } else {
      return usage();
    }
  }
  if (src.empty() || (out.empty() && resFile.empty())) return usage();
  try {
    Compiler c(inc);
    c.compileFile(src);
    if (!out.empty()) writeFile(out, cppOutput(c.resources(), src));
    if (!resFile.empty()) writeFile(resFile, resOutput(c.resources()));
    if (!depFile.empty()) {
      std::string d = (out.empty() ? resFile : out) + ":";
      for (const auto &p : c.deps()) d += " " + p;
      writeFile(depFile, d + "\n");
    }
  } catch (const Error &e) {
    std::cerr << "tvxrc: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
