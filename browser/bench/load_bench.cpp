// Loading and indexing a 50 MB source (MB/s beside a plain read of the same file and a
// memcpy of as many bytes), and painting a full window of it with its colours (ms beside
// drawing the same rows as plain text).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app.hpp"
#include "document.hpp"
#include "render.hpp"
#include "tvxtest.hpp"

namespace {

// A lower bound of 52,428,800 bytes: makeSource stops at the first whole line that reaches it, and
// the rates use the real length kept in Machine.
constexpr size_t kSize = 50u << 20;

// About 50 MB of C: code, comments and keywords in lines of varied length, CR LF.
std::string makeSource() {
  static const char *const pieces[] = {
      // clang-format off
      "int count = 0;",       "    if (count > limit) return count;", "/* a comment of the usual kind */",
      "    while (n--) total += table[n];",        "    x = a / b; /* note */",
      "    switch (mode) {",   "    case 1: break;",  "}",  "",  "static void helper(struct item *p, int flags)",
      "{",                    "    for (i = 0; i < max; i++) p[i].value = i * 2;", "    goto done;", "done:",
      // clang-format on
  };
  std::string s;
  // The text ends at most 50 bytes past kSize, as the longest piece has 49 characters and CR LF
  // follows, so the 128 spare bytes avoid a second allocation.
  s.reserve(kSize + 128);
  unsigned seed = 12345;
  while (s.size() < kSize) {
    // The fixed seed gives the same text in each run, and unsigned overflow wraps by definition.
    // The index is taken from bit 16 upwards because the low bits of such a generator repeat after
    // short cycles. The first seed becomes 3554416254, shifted 54236, and modulo the 14 pieces 0,
    // so the text begins with "int count = 0;".
    seed = seed * 1103515245u + 12345u;
    s += pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])];
    s += "\r\n";
  }
  return s;
}

struct Machine {
  tvxtest::EmulatedRoot root{"screen.width = 1024\nscreen.height = 768\n"};
  ULONG size = 0;
  // The member root is complete before this body runs, so the emulated drive exists when the text
  // is written to it.
  Machine() {
    std::string text = makeSource();
    size = static_cast<ULONG>(text.size());
    root.write("C:\\BIG.C", text);
  }
};

// Built at the first call and shared afterwards, so the text is made once and outside the timed
// loops.
Machine &machine() {
  static Machine m;
  return m;
}

void BM_LoadAndIndex(benchmark::State &state) {
  Machine &m = machine();
  LONG lines = 0;
  for (auto _ : state) {
    dovur::SourceFile f;
    f.open("C:\\BIG.C");
    char *text = dovur::allocText(f.size());
    ULONG got = f.readAll(text);
    dovur::IndexBlock *first = nullptr;
    dovur::buildIndex(text, got, first, lines);
    // The index goes before the text, since its lines hold pointers into the text buffer.
    dovur::freeIndex(first);
    dovur::freeText(text);
  }
  state.counters["lines"] = static_cast<double>(lines);
  // The product is taken in 64 bits: 100 passes of 52,428,800 bytes already exceed 32 bits.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.size);
}

void BM_PlainRead(benchmark::State &state) {
  Machine &m = machine();
  for (auto _ : state) {
    dovur::SourceFile f;
    f.open("C:\\BIG.C");
    char *text = dovur::allocText(f.size());
    benchmark::DoNotOptimize(f.readAll(text));
    dovur::freeText(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.size);
}

void BM_Memcpy(benchmark::State &state) {
  Machine &m = machine();
  std::vector<char> from(m.size, 'x'), to(m.size);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), m.size);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.size);
}

// The browser started in this process with the big file in a maximised document window,
// its top line in the middle of the file.
HWND documentWindow() {
  static HWND client = [] {
    // The file must be in place before the browser starts. The initialiser runs once, so both
    // paint benchmarks share one browser, and the zero of a failed start is kept for the second
    // one too.
    machine();
    static char name[] = "dovur";
    static char *argv[] = {name, nullptr};
    if (!dovur::startUp(1, argv)) return HWND(0);
    dovur::Browser &b = dovur::app();
    VwSetWindowPos(b.mainFrame, HWND_TOP, 0, 0, 1024, 768, SWP_MOVE | SWP_SIZE);
    dovur::loadDocument("C:\\BIG.C", dovur::kC);
    dovur::Document &d = b.docs[0];
    VwSetWindowPos(d.frame, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
    d.topLine = d.lineCount / 2;
    // Messages left over from loading and sizing are handled here, so they do not fall into the
    // first timed paint.
    QMSG q{};
    while (VwPeekMsg(b.hab, &q, 0, 0, 0, PM_REMOVE)) VwDispatchMsg(b.hab, &q);
    return d.client;
  }();
  return client;
}

void BM_PaintWindow(benchmark::State &state) {
  HWND client = documentWindow();
  if (!client) {
    state.SkipWithError("the browser did not start");
    return;
  }
  for (auto _ : state) {
    // No message loop runs during the benchmark, so the update call is what forces the repaint of
    // the invalidated window in each pass.
    VwInvalidateRect(client, nullptr, FALSE);
    VwUpdateWindow(client);
  }
  RECTL r{};
  VwQueryWindowRect(client, &r);
  state.counters["rows"] = static_cast<double>(r.yTop / dovur::app().lineHeight);
}

// The same rows drawn as plain text, one string each, without colours.
void BM_PaintPlainText(benchmark::State &state) {
  HWND client = documentWindow();
  if (!client) {
    state.SkipWithError("the browser did not start");
    return;
  }
  dovur::Browser &b = dovur::app();
  const dovur::Document &d = b.docs[0];
  RECTL r{};
  VwQueryWindowRect(client, &r);
  for (auto _ : state) {
    HPS hps = VwGetPS(client);
    FATTRS f = b.font;
    VgCreateLogFont(hps, nullptr, 1, &f);
    VgSetCharSet(hps, 1);
    VwFillRect(hps, &r, CLR_BACKGROUND);
    VgSetColor(hps, CLR_BLUE);
    LONG y = r.yTop - b.lineHeight;
    // y counts from the bottom edge: with a height of 700 and lines of 14 it runs from 686 down to
    // 0, which is 50 rows. The bound of -3 still admits a row that starts up to 2 pels below the
    // edge. topLine counts from 1 and the cursor from 0.
    for (dovur::LineCursor c(d.firstBlock, d.topLine - 1); c.valid() && y > -3; c.next(), y -= b.lineHeight) {
      POINTL p{0, y};
      VgCharStringAt(hps, &p, static_cast<LONG>(c.line().length), c.line().start);
    }
    VgSetCharSet(hps, LCID_DEFAULT);
    VgDeleteSetId(hps, 1);
    VwReleasePS(hps);
  }
}

BENCHMARK(BM_LoadAndIndex)->Name("LoadAndIndex50MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Name("PlainRead50MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Name("Memcpy50MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintWindow)->Name("PaintFullWindow")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPlainText)->Name("PaintPlainText")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // Must be set before a benchmark body starts the window system.
  setenv("TARVEX_DISPLAY", "null", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // If no paint benchmark ran, the handles are still zero and shutDown skips its steps.
  dovur::shutDown();
  return 0;
}
