// Reading and writing data files at their limits: a fix list of 1,000 fixes, a catalog of
// full groups, and the servers file with 100 servers and 30 sets as flat records.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "datakit.h"
#include "tvxtest.hpp"

namespace {

// Builds a header line, with set name SET1 and number 7, followed by the maximum of 1,000 fixes.
// Each fix takes five lines: the entry line, a description and three lines of long text, which
// makes 5,001 lines in all.
std::string fixListText() {
  std::string text = "SET1 03 Feb 2001 04:05:06 7\r\n";
  for (int i = 1; i <= DK_MAX_FIXES; ++i) {
    // The blank after \xFB also ends the hex escape, which would otherwise absorb any hex digit
    // that followed.
    text += "\xFB " + std::to_string(i) + " DEFER |FIX-" + std::to_string(i) +
            "|DEFER |ITEM|*k\\FIXES\\RUN.CMD /q|USER SERVER|199503170900||\r\n"
            "Description of the fix\r\nfirst line of the long text\r\nsecond line\r\nthird line\r\n";
  }
  return text;
}

// Each group has a header, 100 program lines and one comment. With 20 groups and the banner that
// is 2,041 lines and 2,000 programs. [PIPE] stands for a "|" inside a field, since the bare
// character separates fields.
std::string catalogText(int groups) {
  std::string text = "banner\r\n";
  for (int g = 0; g < groups; ++g) {
    text += "|Group " + std::to_string(g) + "|two|three|four\r\n";
    for (int p = 0; p < DK_MAX_PROGRAMS; ++p)
      text += "|P" + std::to_string(p) +
              "|Program title|x[PIPE]y|OPH*SE|*k\\BIN\\P.EXE|params|*u\\WORK|.|.|W|1,2,3,4|MN|IP|"
              "help|icon|.\r\n";
    text += "* comment\r\n";
  }
  return text;
}

// Set i names servers i, i + 30 and i + 60, so set 29 refers to SRV29, SRV59 and SRV89. The
// !CONTROL record closes the file.
std::string serversText() {
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += ":NICK.SRV" + std::to_string(i) + "\r\n\t:TYPE.SERVER\r\n\t:ID.SRV" + std::to_string(i) +
            "\r\n\t:POOL.print\r\n";
  for (int i = 0; i < 30; ++i)
    text += ":NICK.DOM" + std::to_string(i) + "\r\n\t:TYPE.DOMAIN\r\n\t:DSERVER.SRV" + std::to_string(i) +
            "\r\n\t:SERVERS.SRV" + std::to_string(i + 30) + " SRV" + std::to_string(i + 60) + "\r\n";
  return text + ":NICK.!CONTROL\r\n\t:INVLAN.X:\\INV\r\n\t:SAVEPW.no\r\n";
}

void BM_LoadFixList(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\IMG\\LOCAL\\SITE\\MAINT\\FIXLIST.001", fixListText());
  std::vector<FIX_ENTRY *> entries(DK_MAX_FIXES);
  for (auto _ : state) {
    ULONG count = 0;
    LONG number = 0;
    // Set up anew on each pass because the load overwrites file with the full path, which would
    // not work as a file name the next time.
    char level[] = "SITE", file[DK_PATH_LEN] = "FIXLIST.001", set[DK_PATH_LEN];
    benchmark::DoNotOptimize(LOADFIXLIST(entries.data(), &count, &number, level, file, set, "C:\\IMG", 1));
    // Releases this pass's records before the array is filled again; the measured time therefore
    // includes freeing.
    FREEFIXLIST(entries.data(), count);
  }
}
BENCHMARK(BM_LoadFixList);

void BM_SaveFixList(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\IMG\\LOCAL\\SITE\\MAINT\\FIXLIST.001", fixListText());
  std::vector<FIX_ENTRY *> entries(DK_MAX_FIXES);
  ULONG count = 0;
  LONG number = 0;
  char level[] = "SITE", file[DK_PATH_LEN] = "FIXLIST.001", set[DK_PATH_LEN];
  // Loads once, outside the timed loop, so that only saving is measured. The save goes to
  // FIXLIST.002, and from the second pass on it replaces an existing file.
  LOADFIXLIST(entries.data(), &count, &number, level, file, set, "C:\\IMG", 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(SAVEFIXLIST(entries.data(), count, number, level, set, "FIXLIST.002", "C:\\IMG", 1));
  FREEFIXLIST(entries.data(), count);
}
BENCHMARK(BM_SaveFixList);

void BM_LoadCatalog(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\IMG\\LOCAL\\SITE\\CATALOG\\CATALOG.001", catalogText(20));
  std::vector<GROUP_ENTRY *> groups(DK_MAX_GROUPS);
  for (auto _ : state) {
    ULONG count = 0;
    // Unlike the fix-list load, this one returns the path in a separate buffer, so the catalog
    // name can be a literal.
    char level[] = "SITE", path[DK_PATH_LEN];
    benchmark::DoNotOptimize(LOADPROGINST(groups.data(), &count, level, "CATALOG.001", path, "C:\\IMG", 1));
    FREEPROGINST(groups.data(), count);
  }
}
BENCHMARK(BM_LoadCatalog);

void BM_SaveCatalog(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\IMG\\LOCAL\\SITE\\CATALOG\\CATALOG.001", catalogText(20));
  std::vector<GROUP_ENTRY *> groups(DK_MAX_GROUPS);
  ULONG count = 0;
  char level[] = "SITE", path[DK_PATH_LEN];
  LOADPROGINST(groups.data(), &count, level, "CATALOG.001", path, "C:\\IMG", 1);
  // The same records serve every pass because saving does not free them, though it strips their
  // texts in place.
  for (auto _ : state) benchmark::DoNotOptimize(SAVEPROGINST(groups.data(), count, level, "CATALOG.002", "C:\\IMG", 1));
  FREEPROGINST(groups.data(), count);
}
BENCHMARK(BM_SaveCatalog);

void BM_LoadTopology(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\IMG\\LOCAL\\COMPLEX\\SERVERS.KLP", serversText());
  for (auto _ : state) {
    // The file fills both arrays exactly; one more server or set would make the load return 8.
    SERVENTRY *servers[100];
    SERVSETENTRY *sets[30];
    ULONG nServers = 0, nSets = 0;
    CTLENTRY *control = nullptr;
    benchmark::DoNotOptimize(LOADTOPOLOGY(servers, &nServers, sets, &nSets, &control, "C:\\IMG"));
    // Also frees the control entry, which each load creates anew.
    FREETOPOLOGY(servers, nServers, sets, nSets, control);
  }
}
BENCHMARK(BM_LoadTopology);

}  // namespace

BENCHMARK_MAIN();
