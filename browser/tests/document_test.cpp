// Documents: the line index over the text as read, its blocks, and files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document.hpp"
#include "tvxtest.hpp"

using namespace dovur;

namespace {

// The text in a heap block of exactly its size, so that a read past it is caught.
struct Indexed {
  std::unique_ptr<char[]> text;
  ULONG size = 0;
  IndexBlock *first = nullptr;
  LONG lines = 0;
  bool ok = false;
  explicit Indexed(const std::string &bytes)
      : text(new char[bytes.size() ? bytes.size() : 1]), size(static_cast<ULONG>(bytes.size())) {
    std::copy(bytes.begin(), bytes.end(), text.get());
    ok = buildIndex(text.get(), size, first, lines);
  }
  ~Indexed() { freeIndex(first); }
  std::vector<std::string> all() const {
    std::vector<std::string> out;
    for (LineCursor c(first, 0); c.valid(); c.next()) out.emplace_back(c.line().start, c.line().length);
    return out;
  }
  int blocks() const {
    int n = 0;
    for (const IndexBlock *b = first; b; b = b->next) ++n;
    return n;
  }
};

using Lines = std::vector<std::string>;

TEST(LineIndex, LinesEndAtACarriageReturnOrALineFeed) {
  struct Case {
    const char *name;
    std::string bytes;
    Lines want;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF after every line", "one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
      {"no line end after the last line", "one\r\ntwo\r\nthree", {"one", "two", "three"}},
      {"LF after every line", "one\ntwo\nthree\n", {"one", "two", "three"}},
      {"LF lines without a last LF", "one\ntwo", {"one", "two"}},
      {"empty LF lines", "\n\nx\n", {"", "", "x"}},
      {"a lone LF", "\n", {""}},
      {"CR LF, LF and CR mixed", "a\r\nb\nc\rd\r\n", {"a", "b", "c", ""}},
      {"LF then CR LF", "a\n\r\nb", {"a", "", "b"}},
      {"a last lone CR", "abc\r", {"abc"}},
      {"a lone CR alone", "\r", {""}},
      {"the character after a CR is skipped", "abc\rdef", {"abc", "ef"}},
      {"empty lines", "\r\n\r\nx", {"", "", "x"}},
      {"one character", "x", {"x"}},
      {"CR LF CR", "a\r\n\r", {"a", ""}},
  };
  for (const auto &c : cases) {
    Indexed ix(c.bytes);
    ASSERT_TRUE(ix.ok) << c.name;
    EXPECT_EQ(ix.all(), c.want) << c.name;
    EXPECT_EQ(ix.lines, static_cast<LONG>(c.want.size())) << c.name;
    EXPECT_EQ(ix.first == nullptr, c.bytes.empty()) << c.name;
  }
}

TEST(LineIndex, ManyShortLinesFillSeveralBlocks) {
  // 100,000 bytes of 10-byte lines: "L" and a number, CR LF (7 digits) or LF alone (8).
  const struct { const char *format, *text; } ends[] = {{"L%07d\r\n", "L%07ld"}, {"L%08d\n", "L%08ld"}};
  for (const auto &end : ends) {
    SCOPED_TRACE(end.text);
    std::string bytes;
    for (int i = 0; i < 10000; ++i) {
      char line[16];
      std::snprintf(line, sizeof line, end.format, i);
      bytes += line;
    }
    ASSERT_EQ(bytes.size(), 100000u);
    Indexed ix(bytes);
    ASSERT_TRUE(ix.ok);
    EXPECT_EQ(ix.lines, 10000);
    // Capacities (bytes still to index / 40) + 1024: 3524, 2643, 1982, 1486, then the rest.
    std::vector<ULONG> counts;
    for (const IndexBlock *b = ix.first; b; b = b->next) counts.push_back(b->count);
    EXPECT_EQ(counts, (std::vector<ULONG>{3524, 2643, 1982, 1486, 365}));
    LONG index = 0;
    for (LineCursor c(ix.first, 0); c.valid(); c.next(), ++index) {
      char want[16];
      std::snprintf(want, sizeof want, end.text, static_cast<long>(index));
      ASSERT_EQ(std::string(c.line().start, c.line().length), want) << index;
    }
    // Lookups land in the right block, the first line of each further block included.
    for (LONG i : {0L, 3523L, 3524L, 3525L, 6167L, 9999L}) {
      LineEntry e{};
      ASSERT_TRUE(lineAt(ix.first, i, e)) << i;
      char want[16];
      std::snprintf(want, sizeof want, end.text, static_cast<long>(i));
      EXPECT_EQ(std::string(e.start, e.length), want);
    }
    LineEntry e{};
    EXPECT_FALSE(lineAt(ix.first, 10000, e));
    EXPECT_FALSE(lineAt(ix.first, -1, e));
  }
  LineEntry e{};
  EXPECT_FALSE(lineAt(nullptr, 0, e));
}

TEST(LineIndex, AFullBlockEndingAtTheLastCrLeavesNothing) {
  // 1077 empty lines (2154 bytes) fill a block of capacity 2154 / 40 + 1024 = 1077 exactly.
  std::string bytes;
  for (int i = 0; i < 1077; ++i) bytes += "\r\n";
  Indexed ix(bytes);
  ASSERT_TRUE(ix.ok);
  EXPECT_EQ(ix.lines, 1077);
  EXPECT_EQ(ix.blocks(), 1);
  // One more byte, a lone CR, starts a second block of one empty line.
  Indexed more(bytes + "\r");
  EXPECT_EQ(more.lines, 1078);
  EXPECT_EQ(more.blocks(), 2);
}

TEST(LineIndex, NoMemoryForABlockKeepsNothing) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "ab\r\n";
  failAllocationsAfter(1);  // the first block, then nothing
  Indexed ix(bytes);
  failAllocationsAfter(-1);
  EXPECT_FALSE(ix.ok);
  EXPECT_EQ(ix.first, nullptr);
  EXPECT_EQ(ix.lines, 0);
  failAllocationsAfter(0);
  EXPECT_EQ(allocText(10), nullptr);
  failAllocationsAfter(-1);
  char *t = allocText(0);
  EXPECT_NE(t, nullptr);
  freeText(t);
}

TEST(SourceFiles, OpenSizeAndReadWhole) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\SRC\\A.C", "int x;\r\n");
  SourceFile f;
  EXPECT_FALSE(f.open("C:\\SRC\\NONE.C"));
  ASSERT_TRUE(f.open("c:\\src\\a.c"));
  EXPECT_EQ(f.size(), 8u);
  char buf[8];
  EXPECT_EQ(f.readAll(buf), 8u);
  EXPECT_EQ(std::string(buf, 8), "int x;\r\n");
  f.close();
  // Another reader may have it open at the same time.
  SourceFile g, h;
  EXPECT_TRUE(g.open("C:\\SRC\\A.C"));
  EXPECT_TRUE(h.open("C:\\SRC\\A.C"));
}

}  // namespace
