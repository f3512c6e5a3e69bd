// The cost of resolving a universal quick-launch app: one query folded and
// ranked against 5,000 installed applications of one to four words (accented
// names among them). Target: under 2 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench_target.h"
#include "quicklaunch/quicklaunch_open.h"

using namespace quillon;

namespace {

const char* kWords[] = {"Alpha", "Notes",  "Studio", "Code",   "Mail",  "Café",  "Préview", "Music",
                        "Photo", "Editor", "Pro",    "Lite",   "Cloud", "Sync",  "Tasks",   "Écran",
                        "Term",  "Chat",   "Draw",   "Reader", "Maps",  "Books", "Forms",   "Zeta"};

std::vector<quicklaunch::Candidate> installed(size_t n) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1), count(1, 4);
  std::vector<quicklaunch::Candidate> out;
  for (size_t i = 0; i < n; ++i) {
    std::string name;
    for (size_t k = count(rng); k > 0; --k) name += std::string(name.empty() ? "" : " ") + kWords[word(rng)];
    name += " " + std::to_string(i);
    out.push_back(quicklaunch::quicklaunch_candidate(name, "/Applications/" + name + ".app"));
  }
  return out;
}

void BM_QuickLaunchMatch(benchmark::State& state) {
  const auto index = installed(5000);
  size_t matches = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto m = quicklaunch::quicklaunch_match_installed(index, "cafe notes");
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    matches = m.size();
    benchmark::DoNotOptimize(m);
  }
  state.counters["matches"] = static_cast<double>(matches);
  bench::Targets{}.below(state, "median_ms", bench::quantile(ms, 0.5), 2.0, "ms");
}
BENCHMARK(BM_QuickLaunchMatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
