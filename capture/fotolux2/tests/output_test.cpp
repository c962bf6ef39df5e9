// The writers' files go out through a buffer: files larger than the buffer come out whole,
// byte for byte, and a full disk is found whichever write meets it. They are written aside
// and take their names only when complete or stopped: a full disk or a kill leaves the
// earlier file of the name whole, a stop the partial file, and none a temporary file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "fixtures.hpp"
#include "fotolux/ids.h"
#include "fotolux/writers.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace fotolux {
namespace {

using test::MemoryCopy;

constexpr size_t kBuffer = 64 * 1024;  // the writers' output buffer

// 24-bit pels that differ from row to row and column to column.
uint32_t busy(LONG x, LONG y) { return static_cast<uint32_t>((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFF; }

class Output : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  MemoryCopy copy{24, 500, 120, busy};  // 180,000 bytes of pels: the files pass the buffer
  void SetUp() override { ASSERT_EQ(TxCreateDir("C:\\CAP"), NO_ERROR); }  // the captures' folder
  WriterContext ctx() {
    WriterContext c;
    c.copy = &copy;
    c.region = {3, 1, 490, 117};
    return c;
  }
};

TEST_F(Output, BmpLargerThanTheBufferIsWholeByteForByte) {
  WriterContext c = ctx();
  ASSERT_EQ(SaveBMP("C:\\BIG.BMP", c), 1);
  std::string b = root.read("C:\\BIG.BMP");
  const size_t rowBytes = (490 * 3 + 3) / 4 * 4;
  ASSERT_EQ(b.size(), 26 + 117 * rowBytes);
  for (LONG r = 0; r < 117; ++r)
    for (LONG x = 0; x < 490; ++x) {
      uint32_t want = busy(3 + x, 1 + r);
      const auto *p = reinterpret_cast<const unsigned char *>(b.data() + 26 + r * rowBytes + x * 3);
      ASSERT_EQ(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16), want) << "row " << r << " pel " << x;
    }
}

TEST_F(Output, PageSegmentAndPostScriptLargerThanTheBufferEndWhole) {
  WriterContext c = ctx();
  ASSERT_EQ(SavePSEG("C:\\BIG.PSE", c, 4.0, IDM_DSIZE4, IDM_DIAGONAL, 0), 1);
  std::string pse = root.read("C:\\BIG.PSE");
  // Fields one behind the other from the first byte to the last, the last End Page Segment.
  size_t at = 0, fields = 0;
  while (at + 3 <= pse.size() && pse[at] == 0x5A) {
    at += 1 + (static_cast<unsigned char>(pse[at + 1]) << 8 | static_cast<unsigned char>(pse[at + 2]));
    ++fields;
  }
  EXPECT_EQ(at, pse.size());
  EXPECT_EQ(fields, 7u + 4 * 117 + 2);  // scale 4: four rows a row
  ASSERT_GE(pse.size(), 17u);
  EXPECT_EQ(pse.substr(pse.size() - 17, 9), std::string("\x5A\x00\x10\xD3\xA9\x5F\x00\x00\x00", 9));

  ASSERT_EQ(SavePS("C:\\BIG.PS", c, 1.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSCOLOR), 1);
  std::string ps = root.read("C:\\BIG.PS");
  EXPECT_GT(ps.size(), 2 * kBuffer);
  const std::string tail = "%End of Image Data\r\n\r\n%%EndPage\r\nshowpage\r\n%%Trailer\r\n";
  ASSERT_GT(ps.size(), tail.size());
  EXPECT_EQ(ps.substr(ps.size() - tail.size()), tail);
  // Three planes a row, each of 490 bytes as hex lines of at most 100 bytes (five lines)
  // behind one run-length record byte a 127 bytes.
  size_t lines = 0, pos = 0;
  while ((pos = ps.find("\r\n", pos)) != std::string::npos) ++lines, pos += 2;
  EXPECT_GE(lines, 3u * 117 * 5);
}

// The three file writers, each with the rows it writes of the fixture's region (the page
// segment at scale 4 writes four rows a row).
struct Writer {
  const char *name;
  const char *path;
  LONG rows;
  std::function<int(const char *path, const WriterContext &)> save;
};
const Writer kWriters[] = {
    {"BMP", "C:\\CAP\\GXGRAB00.BMP", 117, [](const char *p, const WriterContext &c) { return SaveBMP(p, c); }},
    {"page segment", "C:\\CAP\\GXGRAB00.PSE", 4 * 117,
     [](const char *p, const WriterContext &c) { return SavePSEG(p, c, 4.0, IDM_DSIZE4, IDM_DIAGONAL, 0); }},
    {"PostScript", "C:\\CAP\\GXGRAB00.PS", 117,
     [](const char *p, const WriterContext &c) {
       return SavePS(p, c, 1.0, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSCOLOR);
     }},
};

const std::string kOlder = "the whole file of an earlier capture";

// Runs body in a child process and returns its wait status.
int inChild(const std::function<void()> &body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return st;
}

// A full disk (a file-size limit in a child process) met at the first, a middle and the
// last write of the buffer: the writer fails, and the folder holds what it held before: no
// file, or the earlier capture's whole, and no temporary file.
TEST_F(Output, FullDiskAtAnyWriteFailsAndLeavesTheFolderAsItWas) {
  for (const Writer &w : kWriters) {
    WriterContext c = ctx();
    ASSERT_EQ(w.save(w.path, c), 1) << w.name;
    const rlim_t whole = root.read(w.path).size();
    ASSERT_EQ(TxDelete(w.path), NO_ERROR);
    for (bool older : {false, true}) {
      if (older) root.write(w.path, kOlder);
      const std::vector<std::string> before = test::FolderNames(root.host("C:\\CAP"));
      for (rlim_t limit : {rlim_t{1000}, rlim_t{kBuffer} + 5000, whole - 1}) {
        int st = inChild([&] {
          signal(SIGXFSZ, SIG_IGN);
          struct rlimit lim {
            limit, limit
          };
          setrlimit(RLIMIT_FSIZE, &lim);
          _exit(w.save(w.path, c) == 0 ? 0 : 1);
        });
        const std::string what = std::string(w.name) + " with room for " + std::to_string(limit) + " of " +
                                 std::to_string(whole) + " bytes" + (older ? " over an earlier capture" : "");
        ASSERT_TRUE(WIFEXITED(st)) << what;
        EXPECT_EQ(WEXITSTATUS(st), 0) << what;
        EXPECT_EQ(test::FolderNames(root.host("C:\\CAP")), before) << what;
        if (older) {
          EXPECT_TRUE(root.read(w.path) == kOlder) << what << ": " << root.read(w.path).size() << " bytes";
        }
      }
    }
    ASSERT_EQ(TxDelete(w.path), NO_ERROR);
  }
}

// A capture killed between two of its writes (at its first row, a middle one, the last
// one) over the earlier capture of the same name (numbering off): the name still holds
// the earlier file whole. The next capture of the name writes the new file whole, over
// whatever the killed ones left, and leaves nothing else in the folder.
TEST_F(Output, KillWhileWritingLeavesTheEarlierFileWhole) {
  constexpr LONG kBar = 1 << 20;  // progress units: every row moves the boundary
  for (const Writer &w : kWriters) {
    WriterContext c = ctx();
    ASSERT_EQ(w.save(w.path, c), 1) << w.name;
    const std::string whole = root.read(w.path);
    root.write(w.path, kOlder);
    for (LONG row : {LONG{0}, w.rows / 2, w.rows - 1}) {
      const std::string what = std::string(w.name) + " killed after row " + std::to_string(row);
      int st = inChild([&] {
        Progress progress;
        progress.barRight = kBar;
        progress.units = kBar;
        const LONG at = kBar - static_cast<LONG>(static_cast<int64_t>(row) * kBar / w.rows);
        progress.paint = [&](LONG boundary) {
          if (boundary == at) raise(SIGKILL);
        };
        c.progress = &progress;
        w.save(w.path, c);
      });
      ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << what;
      EXPECT_TRUE(root.read(w.path) == kOlder) << what << ": " << root.read(w.path).size() << " bytes";
    }
    ASSERT_EQ(w.save(w.path, c), 1) << w.name;
    EXPECT_TRUE(root.read(w.path) == whole) << w.name;
    const std::string name = std::strrchr(w.path, '\\') + 1;
    EXPECT_EQ(test::FolderNames(root.host("C:\\CAP")), std::vector<std::string>{name}) << w.name;
    ASSERT_EQ(TxDelete(w.path), NO_ERROR);
  }
}

// Stop Saving in the middle: the writer returns 1 and its partial file (the whole file's
// beginning) stands under its name, over the earlier one; no temporary file is left.
TEST_F(Output, StopPutsThePartialFileInPlaceAndLeavesNoTemporary) {
  for (const Writer &w : kWriters) {
    WriterContext c = ctx();
    ASSERT_EQ(w.save(w.path, c), 1) << w.name;
    const std::string whole = root.read(w.path);
    root.write(w.path, kOlder);
    std::atomic<bool> stop{false};
    Progress progress;
    progress.barRight = progress.units = 1 << 20;
    LONG steps = 0;
    progress.paint = [&](LONG) {
      if (++steps == w.rows / 2) stop = true;
    };
    c.progress = &progress;
    c.abort = &stop;
    ASSERT_EQ(w.save(w.path, c), 1) << w.name;
    const std::string part = root.read(w.path);
    EXPECT_GT(part.size(), kOlder.size()) << w.name;
    EXPECT_LT(part.size(), whole.size()) << w.name;
    EXPECT_EQ(whole.compare(0, part.size(), part), 0) << w.name;
    const std::string name = std::strrchr(w.path, '\\') + 1;
    EXPECT_EQ(test::FolderNames(root.host("C:\\CAP")), std::vector<std::string>{name}) << w.name;
    ASSERT_EQ(TxDelete(w.path), NO_ERROR);
  }
}

}  // namespace
}  // namespace fotolux
