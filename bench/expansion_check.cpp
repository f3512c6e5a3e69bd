// The cost of one expansion check's matching over the snippet list, with 10,
// 1,000 and 10,000 snippets (each with an abbreviation and one alias), for a
// buffer whose trigger is the last snippet's and for a buffer that matches
// nothing. The check reads one shared copy of each list and a trigger index
// built once per list (by the last two bytes of each trigger), so it walks
// only the snippets whose triggers end like the text: its cost grows with
// the size of that bucket, linearly in the number of snippets sharing the
// text's last two bytes. The unindexed walk and the index build are
// measured too.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "expansion/expansion_match.h"

using namespace quillon;
using namespace quillon::expansion;

namespace {

std::vector<SnippetItem> make_snippets(int n) {
  std::vector<SnippetItem> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    SnippetItem s;
    s.id = "id-" + std::to_string(i);
    s.abbreviation = ";s" + std::to_string(i);
    s.aliases = {"al" + std::to_string(i) + "x"};
    s.content = "The content of snippet number " + std::to_string(i);
    s.tags = {"tag"};
    out.push_back(std::move(s));
  }
  return out;
}

void run(benchmark::State& state, bool matching, bool indexed) {
  int n = static_cast<int>(state.range(0));
  auto snippets = make_snippets(n);
  MatchLists lists;
  lists.snippets = &snippets;
  // The check builds the index once per snippet list and reuses it.
  auto index = snippet_trigger_index_build(snippets);
  if (indexed) lists.snippet_index = &index;
  expansion::ResolvedSnippetPolicy policy;
  std::string buffer = "typing a sentence with a trigger " +
                       (matching ? ";s" + std::to_string(n - 1) : std::string("nothing")) + " ";
  for (auto _ : state) {
    auto m = expansion_find_match(buffer, lists, policy, {});
    benchmark::DoNotOptimize(m);
    if ((m.outcome == ExpansionMatch::Fire) != matching) state.SkipWithError("unexpected match result");
  }
  state.SetComplexityN(n);
}

void BM_ExpansionCheckMatchLast(benchmark::State& state) { run(state, true, true); }
void BM_ExpansionCheckNoMatch(benchmark::State& state) { run(state, false, true); }
// The whole-list walk, without the index.
void BM_ExpansionCheckMatchLastUnindexed(benchmark::State& state) { run(state, true, false); }

void BM_SnippetTriggerIndexBuild(benchmark::State& state) {
  auto snippets = make_snippets(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(snippet_trigger_index_build(snippets));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ExpansionCheckMatchLast)->Arg(10)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpansionCheckNoMatch)->Arg(10)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpansionCheckMatchLastUnindexed)->Arg(10)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnippetTriggerIndexBuild)->Arg(10)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
