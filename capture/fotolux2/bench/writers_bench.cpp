// Writing a 1920 x 1080 24-bit capture to each output format, in MB of picture per second.
#include <benchmark/benchmark.h>

#include "../tests/fixtures.hpp"
#include "fotolux/ids.h"
#include "fotolux/writers.hpp"
#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

using fotolux::test::MemoryCopy;

// The static copy is built by the first call, which BM_Write makes before its timed loop, and all
// three benchmarks then read the same picture. The tile at x 0..63, y 0..47 gives (0 + 0) % 3 == 0
// and is flat; its right neighbour gives 1 and gets the varied pels.
const MemoryCopy &screen() {
  static MemoryCopy copy(24, 1920, 1080, [](LONG x, LONG y) {
    // Areas of flat colour with detail, like a desktop.
    if ((x / 64 + y / 48) % 3 == 0) return static_cast<uint32_t>(0x3060A0);
    return static_cast<uint32_t>((x * 7) ^ (y * 13)) & 0xFFFFFFu;
  });
  return copy;
}

// Format is a template constant: 0 runs SaveBMP, 1 SavePSEG and any other value SavePS.
template <int Format>
void BM_Write(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  fotolux::WriterContext ctx;
  ctx.copy = &screen();
  ctx.region = {0, 0, 1920, 1080};
  for (auto _ : state) {
    int r = Format == 0   ? fotolux::SaveBMP("C:\\B.BMP", ctx)
            : Format == 1 ? fotolux::SavePSEG("C:\\B.PSE", ctx, 1.0, IDM_DSIZE4, IDM_DIAGONAL, 0)
                          : fotolux::SavePS("C:\\B.PS", ctx, 0.7, 0, 0, IDC_PSPS, IDC_PORTRAIT, IDC_PSCOLOR);
    benchmark::DoNotOptimize(r);
  }
  // Counts 6,220,800 bytes of source picture per iteration, whatever the size of the file written,
  // so the rates of the formats can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080 * 3);
}

BENCHMARK_TEMPLATE(BM_Write, 0)->Name("BMP")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, 1)->Name("PageSegment")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, 2)->Name("PostScript")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
