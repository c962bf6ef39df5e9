// Speed of a call over a whole kernel: every call maps the tables, walks the whole
// virtual-page table once and lists every process.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "syspeek.h"
#include "tvxmemimage.hpp"
#include "tvxtest.hpp"

namespace {

// A kernel with the given number of virtual-page entries spread over 100 processes'
// private objects.
struct Kernel {
  explicit Kernel(ULONG pages) {
    memimg::KernelBuilder b(1836);
    // A range names its last frame first, so this one covers frames 0 to 0xFFFF.
    b.setRanges({{0xFFFF, 0}});
    USHORT mod = b.addModule("BENCHPROG");
    for (int p = 0; p < 100; ++p) {
      int proc = b.addProcess(static_cast<USHORT>(0x100 + p), mod);
      for (int o = 0; o < 20; ++o) {
        ULONG base = 0x00010000 + static_cast<ULONG>(o) * 0x100000;
        objs.push_back(b.addObject(base, 0x8000, 0xFF75));
        b.addPrivate(proc, base, 16, objs.back());
      }
    }
    static const USHORT flags[] = {0x008, 0x010, 0x020, 0x000, 0x108, 0x410, 0x810, 0x800};
    // The 2000 objects are a multiple of 8, so all pages of one object carry the same flags:
    // objs[9] always gets 0x010. The last argument runs from 1 to 0xFFFE and repeats, never 0.
    for (ULONG i = 0; i < pages; ++i) b.addPage(objs[i % objs.size()], flags[i % 8], 1 + i % 0xFFFE);
    b.build().save(root.dir() + "/memdrv.img");
  }
  tvxtest::EmulatedRoot root;
  std::vector<USHORT> objs;
};

void BM_GeneralInfo(benchmark::State &state) {
  Kernel k(static_cast<ULONG>(state.range(0)));
  std::vector<uint8_t> rec(EP_GENERAL_INFO_SIZE(128));
  for (auto _ : state) {
    ULONG room = 128;
    // The call overwrites ulEntries with the number written, so the room is set again on each
    // pass; 128 is enough for the 100 processes.
    std::memcpy(rec.data() + offsetof(EP_GENERAL_INFO, ulEntries), &room, 4);
    ULONG rc = EP_get_general_info(reinterpret_cast<EP_GENERAL_INFO *>(rec.data()));
    if (rc != EP_OK) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(rec.data());
  }
  // Items are page entries, so the rate reads as entries per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GeneralInfo)->Arg(1 << 16)->Arg(0xA00000 / 12)->Unit(benchmark::kMillisecond);

void BM_ProcessInfo(benchmark::State &state) {
  Kernel k(static_cast<ULONG>(state.range(0)));
  // On the heap because the record, with its 4096 object entries, takes 155664 bytes.
  auto rec = std::make_unique<EP_PROCESS_INFO>();
  for (auto _ : state) {
    // The id of the last process added; the full page walk comes before the search for it.
    ULONG rc = EP_get_process_info(0x100 + 99, rec.get());
    if (rc != EP_OK) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(rec.get());
  }
}
BENCHMARK(BM_ProcessInfo)->Arg(0xA00000 / 12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
