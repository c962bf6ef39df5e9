// A load that finds no memory for its text or for an index block opens nothing, keeps
// nothing, and is reported like a file that cannot be had (the browser run in this process).
#include <gtest/gtest.h>

#include <string>

#include "app.hpp"
#include "tvxtest.hpp"

using namespace dovur;

namespace {

TEST(NoMemory, ALoadWithoutMemoryOpensNothingAndIsReported) {
  tvxtest::EmulatedRoot root("screen.width = 800\nscreen.height = 600\n");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "int x;\r\n";
  root.write("C:\\A.C", text);
  char name[] = "dovur";
  char *argv[] = {name, nullptr};
  ASSERT_TRUE(startUp(1, argv));
  for (long allowance : {0L, 1L, 2L}) {  // no text; no first index block; no second block
    failAllocationsAfter(allowance);
    loadDocument("C:\\A.C", kC);
    failAllocationsAfter(-1);
    EXPECT_TRUE(app().fileNotOpened) << allowance;
    for (const Document &d : app().docs) EXPECT_FALSE(d.inUse()) << allowance;
    app().fileNotOpened = false;
  }
  loadDocument("C:\\A.C", kC);
  EXPECT_FALSE(app().fileNotOpened);
  EXPECT_TRUE(app().docs[0].isOpen());
  EXPECT_EQ(app().docs[0].lineCount, 2000);
  shutDown();
  EXPECT_FALSE(app().docs[0].inUse());
}

}  // namespace
