#include "fixtures.hpp"

#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fotolux::test {

MemoryCopy::MemoryCopy(ULONG bits, LONG w, LONG h, std::function<uint32_t(LONG, LONG)> pel)
    : bits_(bits), w_(w), h_(h), table_(TestPalette(bits)) {
  ULONG bytes = ScanLineBytes(bits, w);
  rows_.assign(static_cast<size_t>(h), std::vector<BYTE>(bytes, 0));
  for (LONG y = 0; y < h; ++y) {
    auto &r = rows_[static_cast<size_t>(y)];
    for (LONG x = 0; x < w; ++x) {
      uint32_t v = pel(x, y);
      switch (bits) {
        case 24:
          r[x * 3] = static_cast<BYTE>(v);
          r[x * 3 + 1] = static_cast<BYTE>(v >> 8);
          r[x * 3 + 2] = static_cast<BYTE>(v >> 16);
          break;
        case 8: r[x] = static_cast<BYTE>(v); break;
        case 4: r[x / 2] |= static_cast<BYTE>((v & 15) << ((x & 1) ? 0 : 4)); break;
        case 1:
          if (v & 1) r[x / 8] |= static_cast<BYTE>(0x80 >> (x & 7));
          break;
      }
    }
  }
}

bool MemoryCopy::scanLine(LONG y, BYTE *out) const {
  if (y < 0 || y >= h_) return false;
  std::memcpy(out, rows_[static_cast<size_t>(y)].data(), rows_[static_cast<size_t>(y)].size());
  return true;
}

std::vector<RGB4> TestPalette(ULONG bits) {
  std::vector<RGB4> t;
  if (bits == 24) return t;
  ULONG n = 1u << bits;
  for (ULONG i = 0; i < n; ++i) {
    RGB4 e{};
    if (bits == 1) {
      e.red = e.green = e.blue = i ? 255 : 0;
    } else if (bits == 4) {
      BYTE level = (i & 8) ? 255 : 128;
      e.red = (i & 4) ? level : 0;
      e.green = (i & 2) ? level : 0;
      e.blue = (i & 1) ? level : 0;
      if (i == 7) e.red = e.green = e.blue = 192;
      if (i == 8) e.red = e.green = e.blue = 128;
    } else {
      e.red = static_cast<BYTE>(i);
      e.green = static_cast<BYTE>(255 - i);
      e.blue = static_cast<BYTE>((i * 7) & 255);
    }
    t.push_back(e);
  }
  return t;
}

std::string ReadHostFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> FolderNames(const std::string &hostDir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(hostDir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string RunCommand(const std::string &cmd, int *rc) {
  std::string out;
  FILE *p = ::popen(cmd.c_str(), "r");
  if (!p) {
    if (rc) *rc = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

}  // namespace fotolux::test
