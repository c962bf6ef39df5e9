// Drive scan over a generated tree of 20,000 files, 5 % of them executables: files per
// second, and what the fingerprints cost in file access. Beside the scan of every file
// (/ALL) the limits: `find -type f` over the same tree (a process of its own, its list
// written to /dev/null), and a plain recursive walk in this process with readdir,
// counting the files by their entry type.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/fingerprint.h"
#include "inventory/invscan.h"
#include "inventory/service.h"
#include "inventory/settings.h"

using namespace inv;

namespace {

constexpr int kTop = 20, kSub = 10, kFiles = 100;  // 20,000 files
constexpr int kTotal = kTop * kSub * kFiles;
constexpr int kExecutables = kTotal / 20;

struct Machine {
  tvxtest::EmulatedRoot root;
  Machine() {
    int n = 0;
    for (int t = 0; t < kTop; ++t) {
      for (int s = 0; s < kSub; ++s) {
        char dir[64];
        std::snprintf(dir, sizeof dir, "D:\\TOP%02d\\SUB%02d\\", t, s);
        for (int f = 0; f < kFiles; ++f, ++n) {
          char name[32];
          if (n % 20 == 0) {
            static const char *const kExt[] = {"EXE", "DLL", "COM", "EXE"};
            std::snprintf(name, sizeof name, "PROG%05d.%s", n, kExt[(n / 20) % 4]);
            root.write(dir + std::string(name), program(n));
          } else {
            std::snprintf(name, sizeof name, "DATA%05d.%s", n, n % 3 ? "TXT" : "DAT");
            root.write(dir + std::string(name), std::string(100 + n % 400, 'd'));
          }
        }
      }
    }
  }
  static std::string program(int n) {
    switch ((n / 20) % 4) {
      case 0: return invtest::mz(300 + n % 1000, 0);
      case 1: {
        invtest::LxShape s;
        s.modules = {"PMWIN", "DOSCALLS"};
        s.size = 4096 + static_cast<size_t>(n % 2000);
        return invtest::lx(s);
      }
      case 2: return invtest::headerless(200 + static_cast<size_t>(n % 300));
      default: {
        invtest::NeShape s;
        s.modules = {"KBDCALLS", "DOSCALLS"};
        s.size = 2048 + static_cast<size_t>(n % 1000);
        return invtest::ne(s);
      }
    }
  }
};

Machine &machine() {
  static Machine m;
  return m;
}

void freeFound(SdbBlock *&b) {
  for (SdbItem *i = b->firstData; i; i = i->next) std::free(static_cast<FoundFile *>(i->data)->path);
  SdbFreeBlock(&b);
}

void report(benchmark::State &state) {
  const FingerprintIo &io = FingerprintCounters();
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(kTotal), benchmark::Counter::kIsIterationInvariantRate);
  double opens = static_cast<double>(io.opens);
  if (opens > 0) {
    state.counters["bytes/exe"] = static_cast<double>(io.bytesRead) / opens;
    state.counters["reads/exe"] = static_cast<double>(io.reads) / opens;
  }
}

// Every candidate fingerprinted and queued (/ALL).
void BM_ScanAllFiles(benchmark::State &state) {
  machine();
  ResetSettings();
  Settings().allFiles = true;
  FingerprintCounters() = FingerprintIo{};
  for (auto _ : state) {
    SdbBlock *found = nullptr;
    SdbNewBlock(&found);
    benchmark::DoNotOptimize(ScanDrive(nullptr, found, "D:", 'D'));
    ULONG n = 0;
    SdbFindData(SDB_FIND_COUNT, found, SDB_DATA_FOUNDFILE, nullptr, &n);
    if (n != kExecutables) state.SkipWithError("not every executable was queued");
    freeFound(found);
  }
  report(state);
  ResetSettings();
}
BENCHMARK(BM_ScanAllFiles)->Unit(benchmark::kMillisecond);

long countFiles(const std::string &dir) {
  long n = 0;
  DIR *d = ::opendir(dir.c_str());
  if (!d) return 0;
  while (struct dirent *e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (e->d_type == DT_DIR)
      n += countFiles(dir + "/" + e->d_name);
    else if (e->d_type == DT_REG)
      ++n;
  }
  ::closedir(d);
  return n;
}

// The limit of BM_ScanAllFiles: the tree walked once with readdir (as `find -type f`).
void BM_ScanAllFilesLimit(benchmark::State &state) {
  std::string top = machine().root.host("D:\\TOP00");
  top = top.substr(0, top.rfind('/'));
  for (auto _ : state)
    if (countFiles(top) != kTotal) state.SkipWithError("not every file was counted");
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(kTotal), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanAllFilesLimit)->Unit(benchmark::kMillisecond);

// The limit the goal is stated against: `find <tree> -type f > /dev/null`, start to exit.
void BM_FindTypeF(benchmark::State &state) {
  std::string top = machine().root.host("D:\\TOP00");
  top = top.substr(0, top.rfind('/'));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const char *argv[] = {"find", top.c_str(), "-type", "f", nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char *const *>(argv), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("find did not run");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(kTotal), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FindTypeF)->Unit(benchmark::kMillisecond)->UseRealTime();

// Matching against a dictionary of 500 products by name and size (/C:FS): most candidates
// are settled without opening them.
void BM_ScanWithDictionary(benchmark::State &state) {
  machine();
  std::string dict;
  for (int p = 0; p < 500; ++p) {
    int n = p * 40;  // every other executable is a product
    const char *ext[] = {"EXE", "DLL", "COM", "EXE"};
    char line[128];
    std::snprintf(line, sizeof line, "Vendor%d|Product%d|1.%d|PROG%05d.%s|%zu| |\n", p % 7, p, p % 10, n,
                  ext[(n / 20) % 4], Machine::program(n).size());
    dict += line;
  }
  FingerprintCounters() = FingerprintIo{};
  for (auto _ : state) {
    state.PauseTiming();
    ResetSettings();
    Settings().compareName = Settings().compareSize = true;
    Settings().dict = invtest::readText(dict);
    SdbBlock *req = nullptr, *execs = nullptr;
    SdbNewBlock(&req);
    SdbAddTextParam(req, SDB_PARAM_FUNCTION, "SDB_GETEXECS");
    SdbCall(nullptr, req, &execs);
    SdbFreeBlock(&req);
    state.ResumeTiming();

    SdbBlock *found = nullptr;
    SdbNewBlock(&found);
    benchmark::DoNotOptimize(ScanDrive(execs, found, "D:", 'D'));
    ULONG n = 0;
    SdbFindData(SDB_FIND_COUNT, found, SDB_DATA_FOUNDFILE, nullptr, &n);
    if (n != 500) state.SkipWithError("not every product was found");
    SdbFreeBlock(&execs);
    freeFound(found);
    ReleaseDictionary();
  }
  report(state);
  ResetSettings();
}
BENCHMARK(BM_ScanWithDictionary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
