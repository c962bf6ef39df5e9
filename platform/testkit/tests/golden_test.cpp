// The golden-picture check of the test kit: a picture that matches passes; one that differs
// by a pel or in size, or has no golden picture, fails with the golden file named and the
// picture drawn left for a look, reported at the caller's line; TVX_UPDATE_GOLDEN=1 writes
// the golden picture instead.
// Each case runs with the picture as a PNG file (kept byte for byte) and as pels.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tvxtest.hpp"

namespace {

namespace fs = std::filesystem;

struct Picture {
  std::vector<uint32_t> pels;
  int32_t cx = 0, cy = 0;
  bool operator==(const Picture &) const = default;
};

// 3 x 2, bottom row first.
const Picture kDrawn{{0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080}, 3, 2};

std::string bytesOf(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<Picture> readBack(const std::string &path) {
  Picture p;
  if (!tvxtest::readPng(path, p.pels, p.cx, p.cy, true)) return std::nullopt;
  return p;
}

// An environment variable set (or removed, value null) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char *name_;
  std::optional<std::string> old_;
};

// The two ways a test hands its picture over.
enum class Form { File, Pels };
const Form kForms[] = {Form::File, Form::Pels};
const char *nameOf(Form f) { return f == Form::File ? "file" : "pels"; }

class Golden : public ::testing::Test {
 protected:
  Golden() { fs::create_directories(dir_); }

  // The failures that expectGolden reports, without failing this test.
  std::vector<std::string> check(Form form, const Picture &drawn) {
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter intercept(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      if (form == Form::File) {
        EXPECT_TRUE(tvxtest::writePng(shot_, drawn.pels, drawn.cx, drawn.cy));
        // Bytes after the picture's end that no reader looks at: they show a copy of the file.
        std::ofstream(shot_, std::ios::app) << "as saved";
        tvxtest::expectGolden("sample", shot_);
      } else {
        tvxtest::expectGolden("sample", drawn.pels, drawn.cx, drawn.cy);
      }
    }
    std::vector<std::string> out;
    for (int i = 0; i < results.size(); ++i) {
      const auto &r = results.GetTestPartResult(i);
      out.push_back(r.message());
      // Reported where the test called it, not inside the kit.
      EXPECT_NE(std::string(r.file_name() ? r.file_name() : "").find("golden_test.cpp"), std::string::npos);
    }
    return out;
  }
  void writeGolden(const Picture &p) { ASSERT_TRUE(tvxtest::writePng(golden_, p.pels, p.cx, p.cy)); }
  void reset() {
    fs::remove(golden_);
    fs::remove(actual_);
  }

  tvxtest::EmulatedRoot root_;
  const std::string dir_ = root_.dir() + "/golden", actualDir_ = root_.dir() + "/actual/lib/tests/golden";
  const std::string golden_ = dir_ + "/sample.png", actual_ = actualDir_ + "/sample.png";
  const std::string shot_ = root_.dir() + "/shot.png";
  ScopedEnv goldenDir_{"TVX_GOLDEN_DIR", dir_.c_str()};
  ScopedEnv actualEnv_{"TVX_GOLDEN_ACTUAL_DIR", actualDir_.c_str()};
  ScopedEnv update_{"TVX_UPDATE_GOLDEN", nullptr};
};

TEST_F(Golden, APictureLikeItsGoldenOnePassesAndLeavesNothing) {
  writeGolden(kDrawn);
  for (Form form : kForms) {
    EXPECT_EQ(check(form, kDrawn), std::vector<std::string>{}) << nameOf(form);
    EXPECT_FALSE(fs::exists(actual_)) << nameOf(form);
    EXPECT_EQ(readBack(golden_), kDrawn) << nameOf(form);
  }
}

TEST_F(Golden, APictureThatDiffersFailsNamingItsGoldenAndLeavesThePictureDrawn) {
  Picture onePel = kDrawn;
  onePel.pels[5] = 0x808081;  // x 2, y 1
  const Picture wide{std::vector<uint32_t>(8, 0), 4, 2}, tall{std::vector<uint32_t>(9, 0), 3, 3};
  const struct {
    const char *what;
    std::function<void()> golden;
    std::string says;
  } cases[] = {
      {"one pel", [&] { writeGolden(onePel); },
       "differs in 1 of 6 pels, the first at 2,1 (from the lower left): 0x808080 drawn, 0x808081 golden"},
      {"wider", [&] { writeGolden(wide); }, "is 4 x 2, the picture drawn 3 x 2"},
      {"taller", [&] { writeGolden(tall); }, "is 3 x 3, the picture drawn 3 x 2"},
      {"missing", [] {}, "is missing"},
      {"no PNG", [&] { std::ofstream(golden_) << "text"; }, "is no PNG file that can be read"},
  };
  for (const auto &c : cases)
    for (Form form : kForms) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(form));
      reset();
      c.golden();
      const auto failures = check(form, kDrawn);
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_NE(failures[0].find("golden picture " + golden_ + " " + c.says + ";"), std::string::npos) << failures[0];
      EXPECT_NE(failures[0].find("the picture drawn is " + actual_), std::string::npos) << failures[0];
      EXPECT_NE(failures[0].find("TVX_UPDATE_GOLDEN=1"), std::string::npos) << failures[0];
      EXPECT_EQ(readBack(actual_), kDrawn);
      if (form == Form::File) {
        EXPECT_EQ(bytesOf(actual_), bytesOf(shot_));
      }
    }
}

TEST_F(Golden, RewriteModeWritesThePictureDrawnAsTheGoldenOne) {
  ScopedEnv update("TVX_UPDATE_GOLDEN", "1");
  Picture other = kDrawn;
  other.pels[0] = 0x123456;
  const struct {
    const char *what;
    std::function<void()> golden;
  } cases[] = {{"missing", [] {}}, {"different", [&] { writeGolden(other); }}};
  for (const auto &c : cases)
    for (Form form : kForms) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(form));
      reset();
      c.golden();
      EXPECT_EQ(check(form, kDrawn), std::vector<std::string>{});
      EXPECT_EQ(readBack(golden_), kDrawn);
      EXPECT_FALSE(fs::exists(actual_));
      if (form == Form::File) {
        EXPECT_EQ(bytesOf(golden_), bytesOf(shot_));
      }
    }
}

TEST_F(Golden, WithoutAGoldenFolderOrAReadablePictureItFails) {
  writeGolden(kDrawn);
  {
    ScopedEnv noDir("TVX_GOLDEN_DIR", nullptr);
    for (Form form : kForms) {
      const auto failures = check(form, kDrawn);
      ASSERT_EQ(failures.size(), 1u) << nameOf(form);
      EXPECT_NE(failures[0].find("sample: TVX_GOLDEN_DIR is not set"), std::string::npos) << failures[0];
    }
  }
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    tvxtest::expectGolden("sample", root_.dir() + "/none.png");
    tvxtest::expectGolden("sample", std::vector<uint32_t>(5), 3, 2);
  }
  ASSERT_EQ(results.size(), 2);
  EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find(root_.dir() + "/none.png, cannot be read"),
            std::string::npos);
  EXPECT_NE(std::string(results.GetTestPartResult(1).message()).find("5 pels for 3 x 2"), std::string::npos);
}

}  // namespace
