// The state file of an 800 x 800 lattice with 20000 stomata, written and
// read, against one plain write (fopen, fwrite, fclose) and one plain read
// (fopen, fread) of the same bytes to and from the same place. The file is
// about 5.3 MB: it stays in the page cache and mostly in a 32 MB last-level
// cache, so the reads are the work of the program, not of the disk. The
// state is written as every saved file is, synced to the disk before it
// replaces the old one; the plain write synced the same way is given too.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "datafile/state_file.h"

namespace {

using namespace ombrisk;

struct Fixture {
  ModelState m;
  Random random;
  std::string dir;
  std::string state_file, plain_file;
  std::string bytes;  // the state file's bytes
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture x;
    start_up_model(x.m);
    free_lattice(x.m);
    x.m.rows = x.m.cols = 800;
    x.m.stomata.stoma_count = 20000;
    allocate_stoma_table(x.m);
    reset_lattice(x.m);
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> p(-12.0, 3.0);
    for (double& v : x.m.p_current.values) v = p(gen);
    for (int i = 0; i < 20000; ++i) {
      x.m.stomata.stoma_col[i] = static_cast<int>(gen() % 800);
      x.m.stomata.stoma_row[i] = static_cast<int>(gen() % 800);
      x.m.stomata.stoma_j[i] = p(gen);
    }
    std::string pattern = "/tmp/ombrisk-bench-XXXXXX";
    x.dir = ::mkdtemp(pattern.data());
    x.state_file = x.dir + "/state.npz";
    x.plain_file = x.dir + "/plain.bin";
    save_state_file(x.m, x.random, {}, x.state_file);
    std::ifstream in(x.state_file, std::ios::binary);
    x.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return x;
  }();
  return f;
}

void BM_StateWrite(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (!save_state_file(f.m, f.random, {}, f.state_file).ok()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_PlainWrite(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::FILE* out = std::fopen(f.plain_file.c_str(), "wb");
    if (out == nullptr || std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) != f.bytes.size())
      state.SkipWithError("write failed");
    if (out) std::fclose(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// The same, then synced to the disk as the state file is (its file, then
// its folder): what the state write does beyond a plain one is then only
// the temporary name, the rename and the checksum.
void BM_PlainWriteSynced(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::FILE* out = std::fopen(f.plain_file.c_str(), "wb");
    if (out == nullptr || std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) != f.bytes.size() ||
        std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0)
      state.SkipWithError("write failed");
    if (out) std::fclose(out);
    const int folder = ::open(f.dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) ::fsync(folder), ::close(folder);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_StateRead(benchmark::State& state) {
  Fixture& f = fixture();
  ModelState m;
  Random r;
  StateExtras extras;
  for (auto _ : state) {
    if (!load_state_file(m, r, extras, f.state_file).ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(m.p_current.values.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_PlainRead(benchmark::State& state) {
  Fixture& f = fixture();
  std::string buffer(f.bytes.size(), '\0');
  for (auto _ : state) {
    std::FILE* in = std::fopen(f.state_file.c_str(), "rb");
    if (in == nullptr || std::fread(buffer.data(), 1, buffer.size(), in) != buffer.size())
      state.SkipWithError("read failed");
    if (in) std::fclose(in);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// Side by side: run with --benchmark_enable_random_interleaving=true so that
// the repetitions alternate and drift in the machine's speed touches all.
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainWriteSynced)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StateWrite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StateRead)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
