// PNG output of surfaces and pel sources (8-bit RGB).
#include <png.h>

#include <cstdio>
#include <vector>

#include "tvxsurface.hpp"

namespace tvx {

// Pulls each pel as 0xRRGGBB from the callback, where y = 0 is the bottom row, and packs one row
// at a time for libpng. An empty size returns false before the path is opened, so an existing file
// survives.
bool writePngPels(const std::string &hostPath, int32_t cx, int32_t cy,
                  const std::function<uint32_t(int32_t x, int32_t y)> &pel) {
  if (cx <= 0 || cy <= 0) return false;
  FILE *f = std::fopen(hostPath.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    if (png) png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    std::remove(hostPath.c_str());
    return false;
  }
  std::vector<png_byte> line(static_cast<size_t>(cx) * 3);
  // An error in the libpng calls below jumps back here, and the partial file is removed. The row
  // buffer exists before this point, so returning still frees it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(hostPath.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(cx), static_cast<png_uint_32>(cy), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = cy - 1; y >= 0; --y) {  // PNG wants the top row first
    for (int32_t x = 0; x < cx; ++x) {
      uint32_t c = pel(x, y);
      size_t i = static_cast<size_t>(x) * 3;
      // The casts keep the low eight bits: 0x204060 becomes 0x20, 0x40, 0x60, and bits 24 to 31
      // are dropped.
      line[i] = static_cast<png_byte>(c >> 16);
      line[i + 1] = static_cast<png_byte>(c >> 8);
      line[i + 2] = static_cast<png_byte>(c);
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may be written only now, so a failed close means failure.
  return std::fclose(f) == 0;
}

bool writePng(const Surface &s, const Rect &r0, const std::string &hostPath) {
  // Clipping keeps the row reads below inside the surface.
  Rect r = r0.intersect(s.bounds());
  if (r.empty()) return false;
  return writePngPels(hostPath, r.width(), r.height(), [&](int32_t x, int32_t y) { return s.row(r.yb + y)[r.xl + x]; });
}

}  // namespace tvx
