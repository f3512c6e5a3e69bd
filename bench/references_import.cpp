// A merged papers document imported into the references library (what sync
// does after a download): 50,000 papers (5,000 for the growth), of which 100
// changed elsewhere (a newer `updatedAt` and a new title), imported with the
// previous document as the base. Target: under 100 ms at 50,000, the cost of
// the change rather than of the library. Each import is checked after its
// timing: the changed titles are found by the full-text index, and the index
// passes its own integrity check against the papers (what a full rebuild
// would make). Run: build/bench/bench_references_import
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_records.h"
#include "bench_target.h"
#include "core/posix_env.h"
#include "references/storage/connection.h"
#include "references/storage/synced_documents.h"
#include "support/temp_dir.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr int kChanged = 100;

using bench::paper;

// The rows of papers whose indexed text holds `word`.
int64_t matches(const std::string& word) {
  auto lock = references::references_db_lock();
  auto st = lock->db().prepare("SELECT count(*) FROM papers_fts WHERE papers_fts MATCH ?1");
  if (!st) std::abort();
  st->bind(1, std::string_view(word));
  auto row = st->step();
  if (!row || !*row) std::abort();
  return st->column_int(0);
}

bool index_intact() {
  auto lock = references::references_db_lock();
  return static_cast<bool>(lock->db().exec("INSERT INTO papers_fts(papers_fts) VALUES('integrity-check')"));
}

void BM_ImportChangedPapers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  testing::TempDir root;
  core::ScopedEnv env(std::make_shared<core::PosixEnv>(core::DataRoot{root.path(), root.path()}));
  references::references_db_close();
  std::vector<references::Paper> papers;
  for (int i = 0; i < n; ++i) papers.push_back(paper(i, 1'700'000'000'000, "bench"));
  std::string base = references::papers_data_serialize(papers);
  if (!references::papers_import(base, std::nullopt)) std::abort();

  std::vector<double> ms;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    const std::string word = "changed" + std::string(1, static_cast<char>('a' + round % 26)) + std::to_string(round);
    for (int k = 0; k < kChanged; ++k) {
      const int i = (k * 997 + round) % n;
      papers[i] = paper(i, 1'700'000'000'000 + round, word);
    }
    std::string content = references::papers_data_serialize(papers);
    state.ResumeTiming();

    auto t0 = Clock::now();
    auto st = references::papers_import(content, base);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

    state.PauseTiming();
    if (!st) {
      state.SkipWithError(st.error().c_str());
      break;
    }
    if (matches(word) != kChanged || !index_intact()) {
      state.SkipWithError("the index does not hold what the papers do");
      break;
    }
    base = std::move(content);
    state.ResumeTiming();
  }
  references::references_db_close();
  bench::Targets t;
  if (n == 50'000) t.below(state, "median_ms", bench::quantile(ms, 0.5), 100, "ms");
  else state.counters["median_ms"] = bench::quantile(ms, 0.5);
}
BENCHMARK(BM_ImportChangedPapers)->Arg(5'000)->Arg(50'000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
