// The cost of one as-you-type suggestion pass's computation: the lists taken
// from their sources (the prepared forms of the published store list, built
// once per list), the ranking of a 3-letter word after a 6-word context with
// content matching on, and the window policy's filter ("except" a tag), over
// 1,000, 10,000 and 100,000 snippets of 100 to 300 characters. Each
// iteration is one pass; the p50 and p99 of the passes are reported
// (target: p99 under 1 ms at 10,000 snippets and under 3 ms at 100,000).
// The pass visits only the records that can make the cut (the prepared
// list's indexes); with this bench's small vocabulary, a word run of the
// context's last two words still stands in about one record in twenty.
// The preparation of a new list (after a store change) is measured
// separately.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench_target.h"
#include "smart_complete/prefix_feedback.h"
#include "smart_complete/smart_match.h"

using namespace quillon;
using namespace quillon::smart_complete;

namespace {

const char* kWords[] = {"thank",  "you",     "for",    "your",   "patience", "meeting", "agenda",  "report",
                        "review", "project", "update", "client", "invoice",  "attached", "schedule", "regards",
                        "please", "confirm", "details", "tomorrow", "morning", "signature", "address", "budget"};

std::vector<SnippetRecord> make_snippets(int n) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1), len(100, 300);
  std::vector<SnippetRecord> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    SnippetRecord s;
    s.id = "id-" + std::to_string(i);
    s.name = std::string(kWords[word(rng)]) + " " + std::to_string(i);
    s.abbreviation = ";" + std::string(kWords[word(rng)]).substr(0, 3) + std::to_string(i);
    size_t target = static_cast<size_t>(len(rng));
    while (s.content.size() < target) s.content += std::string(kWords[word(rng)]) + (i % 7 ? " " : ", ");
    s.content.resize(target);
    s.tags = {i % 10 ? "work" : "private"};
    s.use_count = static_cast<uint32_t>(i % 13);
    out.push_back(std::move(s));
  }
  return out;
}

void BM_SuggestionPass(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  PreparedListPtr prepared = prepare_snippets(make_snippets(n));
  MatchSourceSet lists;
  lists.snippets = [&]() -> core::Result<PreparedListPtr> { return prepared; };
  expansion::ResolvedSnippetPolicy policy;
  policy.mode = expansion::PolicyMode::Except;
  policy.tags = {"private"};
  const std::string buffer = "please confirm the details for your rep";
  const std::string word = "rep";
  std::vector<double> us;
  us.reserve(100000);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto corpus = corpus_from(lists, false, false);
    auto matches = smart_match_candidates(word, buffer, true, *corpus, 5);
    std::erase_if(matches, [&](const SnippetMatch& m) { return !match_allowed_by_policy(policy, m); });
    benchmark::DoNotOptimize(matches);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["p50_us"] = bench::quantile(us, 0.5);
  const double p99 = bench::quantile(us, 0.99);
  if (n >= 10000) bench::Targets{}.below(state, "p99_ms", p99 / 1000.0, n >= 100000 ? 3.0 : 1.0, "ms");
  else state.counters["p99_us"] = p99;
  state.SetComplexityN(n);
}

void BM_PrepareList(benchmark::State& state) {
  auto records = make_snippets(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(prepare_snippets(records));
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_SuggestionPass)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_MAIN();
