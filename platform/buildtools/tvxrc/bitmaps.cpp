// The resource compiler's pictures: pointers and icons (from bitmap files or pixel rows)
// and bitmaps.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "compiler.hpp"
#include "tarvex/vistrel.h"

namespace tvxrc {

// Pixel art: { COLORS { "c" 0xRRGGBB | TRANSPARENT ... } "row" ... }, top row first.
void Compiler::pixelArt(int line, int &cx, int &cy, std::vector<uint32_t> &pels, std::vector<uint8_t> &mask) {
  expectPunct("{");
  // Keys are looked up only after the closing brace, so COLORS may stand before, between or after
  // the rows, and a key defined again takes its last value.
  std::map<char, std::pair<uint32_t, bool>> colors;  // colour, opaque
  std::vector<std::string> rows;
  while (!acceptPunct("}")) {
    if (acceptWord("COLORS")) {
      expectPunct("{");
      while (!acceptPunct("}")) {
        std::string k = string();
        if (k.size() != 1) fail("a colour key is one character", peek().line);
        if (acceptWord("TRANSPARENT"))
          colors[k[0]] = {0, false};
        else
          colors[k[0]] = {static_cast<uint32_t>(value()) & 0xFFFFFF, true};
      }
      continue;
    }
    rows.push_back(string());
  }
  if (rows.empty()) fail("no rows", line);
  cx = static_cast<int>(rows[0].size());
  cy = static_cast<int>(rows.size());
  // The limits also keep cx * cy, at most 1024 * 1024, within an int.
  if (cx == 0 || cx > 1024 || cy > 1024) fail("bad picture size", line);
  pels.assign(static_cast<size_t>(cx * cy), 0);
  mask.assign(static_cast<size_t>(cx * cy), 0);
  for (int r = 0; r < cy; ++r) {
    if (static_cast<int>(rows[static_cast<size_t>(r)].size()) != cx) fail("rows of different lengths", line);
    // The source gives the top row first but pels starts at the bottom: of 3 rows, row 0 goes to y
    // = 2.
    int y = cy - 1 - r;
    for (int x = 0; x < cx; ++x) {
      char k = rows[static_cast<size_t>(r)][static_cast<size_t>(x)];
      auto it = colors.find(k);
      if (it == colors.end()) fail(std::string("no colour for '") + k + "'", line);
      pels[static_cast<size_t>(y * cx + x)] = it->second.first;
      mask[static_cast<size_t>(y * cx + x)] = it->second.second ? 1 : 0;
    }
  }
}

// Builds a pointer or icon from a bitmap file or from pixel art; both ways fill pels and mask with
// one entry for each pel, and the two differ in the stored data only by a flag.
void Compiler::pointer(int line, bool isPointer) {
  int64_t id = value();
  int64_t hx = 0, hy = 0;
  if (acceptWord("HOTSPOT")) {
    hx = value();
    hy = value();
  }
  int cx = 0, cy = 0;
  std::vector<uint32_t> pels;
  std::vector<uint8_t> mask;
  if (peek().kind == Tok::String) {
    std::string path = findFile(string(), line);
    deps_.insert(path);
    std::string raw = readText(path);
    Bytes f(raw.begin(), raw.end());
    if (!decodeBmp(f, cx, cy, pels)) fail("'" + path + "' is not a bitmap file this tool reads", line);
    // A bitmap file has no mask of its own here: all pels start opaque, and TRANSPARENT then
    // clears those whose colour matches exactly.
    mask.assign(pels.size(), 1);
    if (acceptWord("TRANSPARENT")) {
      uint32_t t = static_cast<uint32_t>(value()) & 0xFFFFFF;
      for (size_t i = 0; i < pels.size(); ++i)
        if (pels[i] == t) mask[i] = 0;
    }
  } else {
    pixelArt(line, cx, cy, pels, mask);
  }
  // Six 16-bit values, then 4 bytes a pel, then one mask byte a pel. A 16 by 16 picture takes 12 +
  // 1024 + 256 = 1292 bytes.
  Bytes b;
  put16(b, cx);
  put16(b, cy);
  put16(b, hx);
  put16(b, hy);
  put16(b, isPointer ? 1 : 0);
  put16(b, 0);
  for (uint32_t p : pels) put32(b, p);
  b.insert(b.end(), mask.begin(), mask.end());
  add(RT_POINTER, id, b, line);
}

void Compiler::bitmap(int line) {
  int64_t id = value();
  if (peek().kind == Tok::String) {
    std::string path = findFile(string(), line);
    deps_.insert(path);
    std::string raw = readText(path);
    Bytes f(raw.begin(), raw.end());
    int cx, cy;
    std::vector<uint32_t> pels;
    // Decoding only proves that the file can be read; the resource keeps the file's own bytes, not
    // a new encoding of the pels.
    if (!decodeBmp(f, cx, cy, pels)) fail("'" + path + "' is not a bitmap file this tool reads", line);
    add(RT_BITMAP, id, f, line);
    return;
  }
  int cx = 0, cy = 0;
  std::vector<uint32_t> pels;
  std::vector<uint8_t> mask;
  pixelArt(line, cx, cy, pels, mask);
  // A bitmap has no mask, so pels drawn with a TRANSPARENT key are stored with colour 0.
  add(RT_BITMAP, id, encodeBmp(cx, cy, pels), line);
}

}  // namespace tvxrc
