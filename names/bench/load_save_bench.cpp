// Loading and saving generated nicknames files of 1 to 10 MB; reports MB/s, and the fit of
// load time against file size (it should be linear). Beside the loads the limit: the same
// file read and its lines counted, in the same process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tagbk32.h"
#include "tvxtest.hpp"

namespace {

std::unique_ptr<tvxtest::EmulatedRoot> g_root;

// A file of about mb megabytes: nicks in random order, a comment now and then, values
// over two lines, several tags on one line.
std::string generate(size_t bytes, bool sorted) {
  std::mt19937 rng(42);
  std::string out;
  out.reserve(bytes + 1024);
  out += "* generated nicknames file\r\n";
  for (unsigned i = 0; out.size() < bytes; ++i) {
    char name[32];
    if (sorted)
      std::snprintf(name, sizeof name, "n%08u", i);
    else
      std::snprintf(name, sizeof name, "%c%07u", static_cast<char>('a' + rng() % 26),
                    static_cast<unsigned>(rng() % 10000000));
    out += ":nick." + std::string(name) + "-" + std::to_string(i) + "\r\n";
    out += "  :host." + std::string(name) + ".lab.example :port." + std::to_string(rng() % 65536) + "\r\n";
    out += "  :desc.server number " + std::to_string(i) + " of the generated set,\r\n";
    out += "        described on a second line\r\n";
    if (i % 16 == 0) out += "* a comment between tags\r\n";
    out += "  :owner.Some Person\r\n  :room.B" + std::to_string(rng() % 1000) + "\r\n";
    out += "  :path.C:\\SERVERS\\" + std::string(name) + "\\DATA.DAT\r\n";
  }
  return out;
}

// Platform path of the generated file of mb megabytes (made once); nicks in random order,
// or sorted as a saved file has them.
const std::string &fileOf(int64_t mb, size_t *size, bool sorted = false) {
  static std::map<std::pair<int64_t, bool>, std::pair<std::string, size_t>> files;
  auto it = files.find({mb, sorted});
  if (it == files.end()) {
    std::string path = "C:\\GEN" + std::to_string(mb) + (sorted ? "S" : "R") + ".NAM";
    std::string bytes = generate(static_cast<size_t>(mb) * 1000000, sorted);
    g_root->write(path, bytes);
    it = files.emplace(std::make_pair(mb, sorted), std::make_pair(path, bytes.size())).first;
  }
  *size = it->second.second;
  return it->second.first;
}

void BM_Load(benchmark::State &state) {
  size_t size = 0;
  const std::string &path = fileOf(state.range(0), &size, state.range(1) != 0);
  for (auto _ : state) {
    HNAMES s = nullptr;
    TgbCreateNames(&s, 0);
    ULONG rc = TgbLoadNames(s, path.c_str(), 1);
    state.PauseTiming();
    if (rc) state.SkipWithError("load failed");
    TgbDestroyNames(s);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(size) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetComplexityN(static_cast<int64_t>(size));
}
// Second argument: 0 = nicks in random order, 1 = sorted.
BENCHMARK(BM_Load)
    ->ArgsProduct({{1, 2, 5, 10}, {0}})
    ->ArgNames({"MB", "sorted"})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_Load)
    ->ArgsProduct({{1, 2, 5, 10}, {1}})
    ->ArgNames({"MB", "sorted"})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The limit of BM_Load: the file's bytes read with plain reads and its lines counted.
size_t readAndCount(const std::string &host, std::vector<char> &buf) {
  int fd = ::open(host.c_str(), O_RDONLY);
  size_t lines = 0;
  ssize_t n;
  while ((n = ::read(fd, buf.data(), buf.size())) > 0)
    for (const char *p = buf.data(), *end = p + n; (p = static_cast<const char *>(std::memchr(p, '\n', end - p))); ++p)
      ++lines;
  ::close(fd);
  return lines;
}

void BM_LoadLimit(benchmark::State &state) {
  size_t size = 0;
  const std::string host = g_root->host(fileOf(state.range(0), &size, state.range(1) != 0));
  std::vector<char> buf(1 << 16);
  for (auto _ : state) benchmark::DoNotOptimize(readAndCount(host, buf));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(size) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadLimit)->ArgsProduct({{10}, {0, 1}})->ArgNames({"MB", "sorted"})->Unit(benchmark::kMillisecond);

double msOf(const std::function<void()> &f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The 10 MB load and its limit in turn, so both meet the same load of the machine; the
// counters are medians: the load and the limit in milliseconds and load / limit (the
// goal: at most 6).
void BM_LoadBesideLimit(benchmark::State &state) {
  size_t size = 0;
  const std::string &path = fileOf(10, &size, state.range(0) != 0);
  const std::string host = g_root->host(path);
  std::vector<char> buf(1 << 16);
  std::vector<double> load, limit, ratio;
  for (auto _ : state) {
    HNAMES s = nullptr;
    TgbCreateNames(&s, 0);
    ULONG rc = 0;
    double a = msOf([&] { rc = TgbLoadNames(s, path.c_str(), 1); });
    TgbDestroyNames(s);
    double b = msOf([&] { benchmark::DoNotOptimize(readAndCount(host, buf)); });
    if (rc) {
      state.SkipWithError("load failed");
      return;
    }
    state.SetIterationTime(a / 1000);
    load.push_back(a);
    limit.push_back(b);
    ratio.push_back(a / b);
  }
  state.counters["load_ms"] = median(load);
  state.counters["limit_ms"] = median(limit);
  state.counters["ratio"] = median(ratio);
}
BENCHMARK(BM_LoadBesideLimit)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("sorted")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(21);

void BM_Save(benchmark::State &state) {
  size_t size = 0;
  const std::string &path = fileOf(state.range(0), &size);
  HNAMES s = nullptr;
  TgbCreateNames(&s, 0);
  if (TgbLoadNames(s, path.c_str(), 1)) state.SkipWithError("load failed");
  for (auto _ : state) {
    if (TgbSaveNames(s, "C:\\OUT.NAM", 0)) state.SkipWithError("save failed");
  }
  TgbDestroyNames(s);
  size_t written = g_root->read("C:\\OUT.NAM").size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(written) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetComplexityN(static_cast<int64_t>(written));
}
BENCHMARK(BM_Save)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char **argv) {
  g_root = std::make_unique<tvxtest::EmulatedRoot>();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_root.reset();
  return 0;
}
