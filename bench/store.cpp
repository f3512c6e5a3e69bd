// The JSON file store with 10,000 snippets: loading snippets.json into the
// store, and one save of the whole store (serialize, atomic write, sync
// change record). Also the import of a 100,000-entry JSON export into an
// empty store (read, parse, de-duplication, one save; target: under 1 s).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench_target.h"
#include "snippets/snippet_import.h"

#include "core/env.h"
#include "core/posix_env.h"
#include "snippets/snippet_store.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

constexpr int kSnippets = 10000;

struct DataFolder {
  fs::path root;
  DataFolder() {
    root = fs::temp_directory_path() / ("quillon-bench-json-store-" + std::to_string(::getpid()));
    fs::create_directories(root / "quillex");
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    snippets::snippets_store_reset();
    auto g = snippets::snippets_write();
    for (int i = 0; i < kSnippets; ++i) {
      snippets::Snippet s;
      s.id = "snippet-" + std::to_string(i);
      s.name = "Snippet " + std::to_string(i);
      s.abbreviation = ";s" + std::to_string(i);
      s.content = "The expansion text of snippet number " + std::to_string(i) + ", a line of ordinary length.";
      s.createdAt = s.updatedAt = "2026-12-16T10:00:00.000Z";
      g->data().snippets.push_back(std::move(s));
    }
    if (!snippets::snippets_save(std::move(*g))) std::abort();
  }
  ~DataFolder() {
    snippets::snippets_store_reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_Load10kSnippets(benchmark::State& state) {
  DataFolder d;
  for (auto _ : state) {
    snippets::snippets_store_reset();
    benchmark::DoNotOptimize(snippets::snippets_shared()->size());
  }
}
BENCHMARK(BM_Load10kSnippets)->Unit(benchmark::kMillisecond);

void BM_Save10kSnippets(benchmark::State& state) {
  DataFolder d;
  for (auto _ : state) {
    auto g = snippets::snippets_write();
    g->data().snippets[0].useCount += 1;
    if (!snippets::snippets_save(std::move(*g))) std::abort();
  }
}
BENCHMARK(BM_Save10kSnippets)->Unit(benchmark::kMillisecond);

void BM_Import100kJson(benchmark::State& state) {
  DataFolder d;
  const fs::path file = d.root / "import.json";
  {
    std::string text = "{\"snippets\": {";
    for (int i = 0; i < 100000; ++i)
      text += (i ? ",\n" : "") + std::string("\";imp") + std::to_string(i) + "\": \"Imported expansion text number " +
              std::to_string(i) + ", of ordinary length.\"";
    text += "}}";
    if (!core::env().write_file_atomic(file, text)) std::abort();
  }
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto g = snippets::snippets_write();
      g->data().snippets.clear();
      if (!snippets::snippets_save(std::move(*g))) std::abort();
    }
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    auto r = snippets::import_snippets_json(file.string());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!r || r->count != 100000) state.SkipWithError("the import did not add every entry");
  }
  bench::Targets{}.below(state, "median_ms", bench::quantile(ms, 0.5), 1000.0, "ms");
}
BENCHMARK(BM_Import100kJson)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
