// PNG output of surfaces (8-bit RGB, top row first as PNG wants it).
#include <png.h>

#include <cstdio>
#include <vector>

#include "tvxsurface.hpp"

namespace tvx {

bool writePng(const Surface &s, const Rect &r0, const std::string &hostPath) {
  Rect r = r0.intersect(s.bounds());
  if (r.empty()) return false;
  FILE *f = std::fopen(hostPath.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    if (png) png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    return false;
  }
  std::vector<png_byte> line(static_cast<size_t>(r.width()) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(hostPath.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(r.width()), static_cast<png_uint_32>(r.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = r.yt - 1; y >= r.yb; --y) {
    const uint32_t *row = s.row(y);
    for (int32_t x = r.xl; x < r.xr; ++x) {
      uint32_t c = row[x];
      size_t i = static_cast<size_t>(x - r.xl) * 3;
      line[i] = static_cast<png_byte>(c >> 16);
      line[i + 1] = static_cast<png_byte>(c >> 8);
      line[i + 2] = static_cast<png_byte>(c);
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace tvx
