// The text work of a modal-editing query on a large document, apart from the
// protocol's waits: a copied 200 kB document (mixed line ends, accented
// text) normalised, lower-cased and searched for the 1000th hit, forward and
// backward. Target: under 5 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_target.h"
#include "madness/query_search.h"

using namespace quillon;

namespace {

std::string document() {
  const char* lines[] = {"The Quick brown fox jumps over the lazy dog.\r\n", "Ça va très bien, merci — Straße.\n",
                         "int main() { return Query(42); }\r", "Lorem ipsum dolor sit amet query\u2028"};
  std::string doc;
  for (size_t i = 0; doc.size() < 200 * 1024; ++i) doc += lines[i % 4];
  return doc;
}

void BM_MadnessQuery(benchmark::State& state) {
  const std::string doc = document();
  std::vector<double> ms;
  size_t offset = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string text = madness::query_lower(madness::query_normalize_line_ends(doc));
    auto fwd = madness::query_find_forward(text, madness::query_lower("QUERY"), 1000);
    auto back = madness::query_find_backward(text, "query", 1000);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    offset = (fwd ? fwd->chars : 0) + (back ? back->chars : 0);
    benchmark::DoNotOptimize(offset);
  }
  state.counters["doc_kb"] = static_cast<double>(doc.size()) / 1024;
  state.counters["offset"] = static_cast<double>(offset);
  bench::Targets{}.below(state, "median_ms", bench::quantile(ms, 0.5), 5.0, "ms");
}
BENCHMARK(BM_MadnessQuery)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
