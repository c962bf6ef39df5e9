// PNG files of tests: pictures the layer saved (VwTestSavePng) read back as pels, and pels
// written as a picture.
#include <png.h>

#include <cstdio>

#include "tvxtest.hpp"

namespace tvxtest {

bool readPng(const std::string &path, std::vector<uint32_t> &pels, int32_t &cx, int32_t &cy, bool bottomFirst) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_palette_to_rgb(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_read_update_info(png, info);
  cx = static_cast<int32_t>(png_get_image_width(png, info));
  cy = static_cast<int32_t>(png_get_image_height(png, info));
  std::vector<png_byte> line(png_get_rowbytes(png, info));
  pels.assign(static_cast<size_t>(cx) * static_cast<size_t>(cy), 0);
  for (int32_t r = 0; r < cy; ++r) {
    png_read_row(png, line.data(), nullptr);
    const int32_t y = bottomFirst ? cy - 1 - r : r;
    for (int32_t x = 0; x < cx; ++x) {
      const png_byte *p = &line[static_cast<size_t>(x) * 3];
      pels[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)] =
          uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

bool writePng(const std::string &path, const std::vector<uint32_t> &pels, int32_t cx, int32_t cy) {
  if (cx <= 0 || cy <= 0 || pels.size() != static_cast<size_t>(cx) * static_cast<size_t>(cy)) return false;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(cx), static_cast<png_uint_32>(cy), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> line(static_cast<size_t>(cx) * 3);
  for (int32_t y = cy - 1; y >= 0; --y) {  // the file's first row is the top one
    for (int32_t x = 0; x < cx; ++x) {
      const uint32_t c = pels[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)];
      line[static_cast<size_t>(x) * 3] = static_cast<png_byte>(c >> 16);
      line[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(c >> 8);
      line[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(c);
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace tvxtest
