// The expansion check's matching over the snippet list, at 10, 10,000 and
// 100,000 snippets (each with an abbreviation and one alias): a buffer that
// ends in the last snippet's trigger and one that matches nothing, at a
// delimiter and as you type (after a character, where a trigger that a
// longer one starts with defers). The index finds triggers by their whole
// text, one look-up per trigger length present, so no figure grows with
// the number of snippets (target: under 1 us at 100,000 on every path).
// The index brought up to date after one edit at 100,000 and 1,000,000
// snippets (the store publishes a new list and names the stretch its edit
// changed; target: under 1 ms, as an edit touches only its own triggers) is
// measured too, and for the record the same where the lists are compared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_target.h"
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

enum class Path { Delimiter, AsYouType, AsYouTypeDefer };

void run(benchmark::State& state, bool matching, Path path) {
  int n = static_cast<int>(state.range(0));
  auto snippets = make_snippets(n);
  MatchLists lists;
  lists.snippets = &snippets;
  // The check builds the index once per snippet list and reuses it.
  auto index = snippet_trigger_index_build(snippets);
  lists.snippet_index = &index;
  expansion::ResolvedSnippetPolicy policy;
  // As you type, ";s1" is a trigger that ";s10" ... start with: it defers.
  std::string trigger = path == Path::AsYouTypeDefer ? ";s1" : ";s" + std::to_string(n - 1);
  std::string buffer = "typing a sentence with a trigger " + (matching ? trigger : std::string("nothing"));
  if (path == Path::Delimiter) buffer += " ";
  MatchOptions options{.as_you_type = path != Path::Delimiter};
  ExpansionMatch::Outcome expected =
      !matching ? ExpansionMatch::None
                : (path == Path::AsYouTypeDefer && n > 10 ? ExpansionMatch::Defer : ExpansionMatch::Fire);
  std::vector<double> ns;
  ns.reserve(1 << 20);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto m = expansion_find_match(buffer, lists, policy, options);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(m);
    if (m.outcome != expected) state.SkipWithError("unexpected match result");
    if (ns.size() < ns.capacity()) ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  if (n >= 100000) bench::Targets{}.below(state, "median_us", bench::quantile(ns, 0.5) / 1000.0, 1.0, "us");
  state.SetComplexityN(n);
}

void BM_ExpansionCheckMatchLast(benchmark::State& state) { run(state, true, Path::Delimiter); }
void BM_ExpansionCheckNoMatch(benchmark::State& state) { run(state, false, Path::Delimiter); }
void BM_ExpansionCheckAsYouTypeMatchLast(benchmark::State& state) { run(state, true, Path::AsYouType); }
void BM_ExpansionCheckAsYouTypeDefer(benchmark::State& state) { run(state, true, Path::AsYouTypeDefer); }
void BM_ExpansionCheckAsYouTypeNoMatch(benchmark::State& state) { run(state, false, Path::AsYouType); }

void BM_SnippetTriggerIndexBuild(benchmark::State& state) {
  auto snippets = make_snippets(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(snippet_trigger_index_build(snippets));
  state.SetComplexityN(state.range(0));
}

// One snippet edited, added or removed, in turn: the new list's index, as
// the next check updates it from the last one, told the stretch that
// changed (as the snippet store names it for its edits) or, where nobody
// names it, finding it by comparing the lists.
void index_after_one_edit(benchmark::State& state, bool named) {
  auto snippets = make_snippets(static_cast<int>(state.range(0)));
  auto index = snippet_trigger_index_build(snippets);
  std::vector<double> ms;
  int edit = 0;
  for (auto _ : state) {
    const size_t at = static_cast<size_t>(edit * 7919) % snippets.size();
    const int kind = edit++ % 3;
    core::ListStretch changed{at, 1, 1};
    if (kind == 1) {
      SnippetItem s = snippets[at];
      s.abbreviation = s.abbreviation + "n";
      snippets.insert(snippets.begin() + static_cast<std::ptrdiff_t>(at), std::move(s));
      changed = {at, 0, 1};
    } else if (kind == 2) {
      snippets.erase(snippets.begin() + static_cast<std::ptrdiff_t>(at));
      changed = {at, 1, 0};
    } else {
      snippets[at].abbreviation = snippets[at].abbreviation + "e";
    }
    auto t0 = std::chrono::steady_clock::now();
    if (named) index.update(snippets, changed);
    else index.update(snippets);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(index);
  }
  // The index answers as one built afresh.
  auto fresh = snippet_trigger_index_build(snippets);
  if (index.order().size() != fresh.order().size() || index.lengths() != fresh.lengths())
    state.SkipWithError("the updated index differs from a fresh build");
  if (named) bench::Targets{}.below(state, "median_ms", bench::quantile(ms, 0.5), 1.0, "ms");
  else state.counters["median_ms"] = bench::quantile(ms, 0.5);
}
void BM_IndexAfterOneEdit(benchmark::State& state) { index_after_one_edit(state, true); }
void BM_IndexAfterOneEditCompared(benchmark::State& state) { index_after_one_edit(state, false); }

BENCHMARK(BM_ExpansionCheckMatchLast)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpansionCheckNoMatch)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpansionCheckAsYouTypeMatchLast)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpansionCheckAsYouTypeDefer)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpansionCheckAsYouTypeNoMatch)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnippetTriggerIndexBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexAfterOneEdit)->Arg(100000)->Arg(1000000)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexAfterOneEditCompared)->Arg(100000)->Arg(1000000)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
