// The platform boundary holds over the whole source tree: system code outside platform/
// includes no host header and calls no host function (tests and benchmarks may).
#include <gtest/gtest.h>

#include <string>

#include "hostcalls.hpp"

namespace {

// One finding anywhere in the tree fails this test. The findings are joined into a single report
// first, so one run lists every place to change, not just the first.
TEST(HostCalls, NoSystemCodeOutsideThePlatformReachesTheHost) {
  auto found = hostcalls::scanTree(TVX_SOURCE_DIR);
  std::string report;
  for (const auto &f : found)
    report += f.file + ":" + std::to_string(f.line) + ": reaches the host (" + f.what +
              "); outside platform/ call the layer instead (HACKING.md, \"The platform boundary\")\n";
  EXPECT_TRUE(found.empty()) << report;
}

// The false rows are near misses. "suite/fuzz/a.cpp" has a fuzz directory, but not at the top;
// "suite/env/src/tests.cpp" is a file called tests, not a directory; "platformer/" merely begins
// like "platform".
TEST(HostCalls, OnlyThePlatformTestsBenchmarksAndFuzzTargetsMayCallTheHost) {
  struct {
    const char *path;
    bool allowed;
  } cases[] = {
      {"platform/kernel/files.cpp", true},   {"platform/window/tests/vwpeer.cpp", true},
      {"names/tests/reader_test.cpp", true}, {"suite/inventory/invscan2/bench/scan_bench.cpp", true},
      {"fuzz/kit/fuzzkit.cpp", true},        {"suite/fuzz/a.cpp", false},
      {"earth/src/geo.cpp", false},          {"guibase/src/window.cpp", false},
      {"suite/env/src/tests.cpp", false},    {"platformer/src/a.cpp", false},
  };
  for (auto &c : cases) EXPECT_EQ(hostcalls::allowed(c.path), c.allowed) << c.path;
}

TEST(HostCalls, HeadersAndCallsAreFoundWithTheirLine) {
  const std::string text =
      "#include <cstdio>\n"
      "#include <unistd.h>\n"
      "#include \"tarvex/tx.h\"\n"
      "void f() {\n"
      "  FILE *a = fopen(\"x\", \"r\");\n"
      "  const char *e = std::getenv(\"HOME\");\n"
      "  ::write(1, \"x\", 1);\n"
      "  std::thread t([] {});\n"
      "}\n"
      "#include <sys/stat.h>\n";
  auto found = hostcalls::scanText("suite/x/src/a.cpp", text);
  struct {
    int line;
    const char *what;
  } want[] = {{2, "<unistd.h>"}, {5, "fopen"}, {6, "getenv"}, {7, "::write"}, {8, "std::thread"}, {10, "<sys/stat.h>"}};
  // The loop below indexes want by the size of found, so a differing count has to end the test
  // here.
  ASSERT_EQ(found.size(), std::size(want));
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].file, "suite/x/src/a.cpp");
    EXPECT_EQ(found[i].line, want[i].line);
    // The reported name is not always the text as written: std::getenv comes back as "getenv",
    // while "::write" and "std::thread" keep their qualifiers.
    EXPECT_EQ(found[i].what, want[i].what);
  }
}

TEST(HostCalls, OwnMethodsCommentsAndStringsAreNotCalls) {
  // Member declarations, a qualified definition and calls through an object share names with host
  // calls. The last line has names that merely end like fopen, and the raw string holds quotes
  // that must not end it early.
  const std::string text =
      "struct Out { bool write(const void *p); void close(); bool open(const char *n); };\n"
      "bool Out::write(const void *p) { return p; }\n"
      "void g(Out &o, Out *q) { o.close(); q->open(\"fopen(\"); q->write(nullptr); }\n"
      "// fopen(\"a\") in a comment, getenv() too\n"
      "/* system(\"rm\");\n"
      "   popen() */\n"
      "const char *s = \"getenv(x) and <unistd.h>\";\n"
      "const char *r = R\"(fopen(\"a\"))\";\n"
      "int ok = sqrt_fopen(1) + TxFopen(\"C:\\\\A\", \"r\") != nullptr;\n";
  auto found = hostcalls::scanText("suite/x/src/b.cpp", text);
  for (const auto &f : found) ADD_FAILURE() << f.line << ": " << f.what;
}

}  // namespace
