// Golden pictures: a picture a test draws compared pel for pel with the PNG file it was
// taken as, or taken as that file anew (TVX_UPDATE_GOLDEN=1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <sstream>

#include "tvxtest.hpp"

namespace fs = std::filesystem;

namespace tvxtest {
namespace {

struct Pels {
  std::vector<uint32_t> pels;
  int32_t cx = 0, cy = 0;
};

std::string hex(uint32_t rgb) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << std::setw(6) << std::setfill('0') << rgb;
  return s.str();
}

// Where a picture that differs is left: TVX_GOLDEN_ACTUAL_DIR (tvx_golden mirrors the golden
// folder's place in the tree there), else <build>/golden-actual.
std::string actualPath(const std::string &name) {
  const char *dir = std::getenv("TVX_GOLDEN_ACTUAL_DIR");
  return (dir && *dir ? std::string(dir) : buildPath("golden-actual")) + "/" + name + ".png";
}

// How the golden picture differs from the one drawn ("" when it does not), as the failure
// says it: sizes, or how many pels and the first of them (x, y from the lower left).
std::string difference(const Pels &drawn, const Pels &golden) {
  std::ostringstream s;
  if (drawn.cx != golden.cx || drawn.cy != golden.cy) {
    s << "is " << golden.cx << " x " << golden.cy << ", the picture drawn " << drawn.cx << " x " << drawn.cy;
    return s.str();
  }
  size_t count = 0, first = 0;
  for (size_t i = drawn.pels.size(); i-- > 0;)
    if (drawn.pels[i] != golden.pels[i]) ++count, first = i;
  if (count == 0) return "";
  const size_t cx = static_cast<size_t>(drawn.cx);
  s << "differs in " << count << " of " << drawn.pels.size() << " pels, the first at " << first % cx << ","
    << first / cx << " (from the lower left): " << hex(drawn.pels[first]) << " drawn, " << hex(golden.pels[first])
    << " golden";
  return s.str();
}

// A failure reported at the test's call.
#define GOLDEN_FAILURE(where) ADD_FAILURE_AT((where).file, (where).line)

struct CallSite {
  const char *file;
  int line;
};

// Compares the picture drawn with the golden one, or rewrites the golden one; save writes
// the picture drawn to a path.
void compareOrRewrite(const std::string &name, const Pels &drawn, const std::function<bool(const std::string &)> &save,
                      const CallSite &where) {
  const std::string golden = goldenPath(name);
  if (golden.empty()) {
    GOLDEN_FAILURE(where) << "golden picture " << name
                          << ": TVX_GOLDEN_DIR is not set (tvx_golden() names the test's golden folder)";
    return;
  }
  if (rewritingGoldens()) {
    if (!save(golden)) GOLDEN_FAILURE(where) << "cannot write the golden picture " << golden;
    return;
  }
  Pels want;
  std::string what;
  if (!fs::exists(golden))
    what = "is missing";
  else if (!readPng(golden, want.pels, want.cx, want.cy, true))
    what = "is no PNG file that can be read";
  else
    what = difference(drawn, want);
  if (what.empty()) return;
  const std::string actual = actualPath(name);
  std::error_code ec;
  fs::create_directories(fs::path(actual).parent_path(), ec);
  GOLDEN_FAILURE(where) << "golden picture " << golden << " " << what << "; "
                        << (save(actual) ? "the picture drawn is " : "the picture drawn could not be written to ")
                        << actual << " (TVX_UPDATE_GOLDEN=1 takes the pictures drawn as the golden ones)";
}

}  // namespace

std::string goldenPath(const std::string &name) {
  const char *dir = std::getenv("TVX_GOLDEN_DIR");
  return dir && *dir ? std::string(dir) + "/" + name + ".png" : std::string();
}

bool rewritingGoldens() {
  const char *update = std::getenv("TVX_UPDATE_GOLDEN");
  return update && *update == '1';
}

void expectGolden(const std::string &name, const std::string &png, const char *file, int line) {
  const CallSite where{file, line};
  Pels drawn;
  if (!readPng(png, drawn.pels, drawn.cx, drawn.cy, true)) {
    GOLDEN_FAILURE(where) << "golden picture " << name << ": the picture drawn, " << png << ", cannot be read";
    return;
  }
  // The file itself is kept, byte for byte, as the layer wrote it.
  const auto copy = [&](const std::string &to) {
    std::error_code ec;
    return fs::copy_file(png, to, fs::copy_options::overwrite_existing, ec);
  };
  compareOrRewrite(name, drawn, copy, where);
}

void expectGolden(const std::string &name, const std::vector<uint32_t> &pels, int32_t cx, int32_t cy, const char *file,
                  int line) {
  const CallSite where{file, line};
  if (cx < 0 || cy < 0 || pels.size() != static_cast<size_t>(cx) * static_cast<size_t>(cy)) {
    GOLDEN_FAILURE(where) << "golden picture " << name << ": " << pels.size() << " pels for " << cx << " x " << cy;
    return;
  }
  const auto encode = [&](const std::string &to) { return writePng(to, pels, cx, cy); };
  compareOrRewrite(name, Pels{pels, cx, cy}, encode, where);
}

}  // namespace tvxtest
