// Loading, saving and searching a servers file at the object's limits (100 servers, 30
// sets, each with extra tags).
#include <benchmark/benchmark.h>

#include <string>

#include "netmap2.h"
#include "tvxtest.hpp"

namespace {

// Every entry opens with a NICK line, since the reader ignores lines before the first one and
// starts a new entry at each.
std::string fullFile() {
  std::string text = "* a servers file at the limits\r\n";
  for (int i = 0; i < TOP_MAX_SERVERS; ++i) {
    std::string n = std::to_string(i);
    // The set number wraps round: with 30 sets, SRV95 gets INDOMAIN.DOM5, as 95 % 30 = 5.
    text += ":NICK.SRV" + n + "\r\n\t:TYPE.SERVER\r\n\t:ID.SRV" + n + "\r\n\t:NFS.srv" + n +
            ".example.net\r\n\t:INDOMAIN.DOM" + std::to_string(i % TOP_MAX_SETS) +
            "\r\n\t:POOL.print\r\n\t:OWNER.operations\r\n\t:ROOM.B" + n + "\r\n";
  }
  for (int i = 0; i < TOP_MAX_SETS; ++i) {
    std::string n = std::to_string(i);
    // Each set lists three servers 30 apart, so DOM5 lists SRV5, SRV35 and SRV65, and its site is
    // S1 (5 % 4).
    text += ":NICK.DOM" + n + "\r\n\t:TYPE.DOMAIN\r\n\t:DSERVER.SRV" + n + "\r\n\t:SITE.S" + std::to_string(i % 4) +
            "\r\n\t:SERVERS.SRV" + n + " SRV" + std::to_string(i + 30) + " SRV" + std::to_string(i + 60) +
            "\r\n\t:POOL.all\r\n";
  }
  text += ":NICK.!CONTROL\r\n\t:INVLAN.\\\\SRV0\\INV\r\n\t:SAVEPW.no\r\n";
  return text;
}

void BM_Load(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\SERVERS.KLP", fullFile());
  for (auto _ : state) {
    // A new object per pass keeps records from piling up across loads; its construction and
    // destruction are timed too.
    Topology t;
    benchmark::DoNotOptimize(t.Load("C:\\SERVERS.KLP"));
  }
}
BENCHMARK(BM_Load);

void BM_Save(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\SERVERS.KLP", fullFile());
  Topology t;
  // Loaded once before the loop, so that only saving is timed.
  t.Load("C:\\SERVERS.KLP");
  for (auto _ : state) benchmark::DoNotOptimize(t.Save("C:\\OUT.KLP"));
}
BENCHMARK(BM_Save);

void BM_FindLastServer(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\SERVERS.KLP", fullFile());
  Topology t;
  t.Load("C:\\SERVERS.KLP");
  SERVENTRY *out = t.NewServer();
  for (auto _ : state) {
    // FindServer upper-cases the name in place, so each pass needs a fresh writable array to start
    // from lower case again.
    char name[] = "srv99";
    benchmark::DoNotOptimize(t.FindServer(out, name));
  }
  t.FreeServer(out);
}
BENCHMARK(BM_FindLastServer);

void BM_TopGetRelationship(benchmark::State &state) {
  tvxtest::EmulatedRoot root;
  root.write("C:\\SERVERS.KLP", fullFile());
  for (auto _ : state) {
    char a[] = "SRV1", b[] = "SRV95";
    int relation = 0;
    // The C call loads the file itself, so every pass includes a full load.
    benchmark::DoNotOptimize(TopGetRelationship("C:\\SERVERS.KLP", a, b, &relation));
  }
}
BENCHMARK(BM_TopGetRelationship);

}  // namespace

BENCHMARK_MAIN();
