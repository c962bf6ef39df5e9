// The resource compiler's shared pieces: byte output, bitmap files, the records of
// resources, and the writers. (tvxrc.cpp is the entry; the reader is lexer.hpp, the
// compiler compiler.hpp with its kinds in bitmaps.cpp, menus.cpp and dialogs.cpp.)
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvex/vistrel.h"

namespace tvxrc {

using Bytes = std::vector<uint8_t>;

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Names the source may use without defining them (window classes, styles, keys, ...).
std::map<std::string, int64_t> builtinSymbols();
// One Unicode character to code page 850; false when the code page lacks it.
bool toCp850(uint32_t cp, uint8_t &out);

// Little-endian output.
void put16(Bytes &b, int64_t v);
void put32(Bytes &b, int64_t v);
void set16(Bytes &b, size_t at, int64_t v);
void putText(Bytes &b, const std::string &s);  // with its NUL
// Bitmap file to pels (0x00RRGGBB, bottom row first), and a 24-bit bitmap file of pels.
bool decodeBmp(const Bytes &f, int &cx, int &cy, std::vector<uint32_t> &pels);
Bytes encodeBmp(int cx, int cy, const std::vector<uint32_t> &pels);

struct Resource {
  int type = 0;
  int id = 0;
  Bytes data;
  int line = 0;
};

struct DlgItem {
  int classNumber = 0;  // 0: named
  std::string className;
  std::string text;
  bool hasText = false;
  int64_t style = 0;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  int64_t id = 0;
  Bytes ctlData;
};

struct MenuItemDef {
  int64_t style = MIS_TEXT, attr = 0, id = 0;
  std::string text;
  std::vector<MenuItemDef> sub;
};

// Writers: a file only when its content changes; the C++ table that binds the resources
// to the module; the binary resource file.
void writeFile(const std::string &path, const std::string &content);
std::string cppOutput(const std::vector<Resource> &res, const std::string &source);
std::string resOutput(const std::vector<Resource> &res);

}  // namespace tvxrc
