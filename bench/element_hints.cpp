// Element hints: from the activation (state, walk request) to the
// "element-hints-draw" event leaving for the overlay page, for a host window
// of 1,000 and 8,000 Accessibility elements (rows of a table inside a scroll
// area, each row holding a cell with a button and a text field). Targets, on
// the median: under 150 ms for 1,000 elements, under 1 ms for 8,000. Each
// run checks that one drawing left per activation and, once, that the walk
// kept what the tree holds.
// Run: build/bench/bench_element_hints
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "bench_target.h"

#include "element_hints/hints.h"
#include "element_hints/walk.h"
#include "element_hints/worker.h"
#include "platform/host/apps.h"
#include "windows/windows_parts.h"

using namespace quillon;
namespace host = quillon::platform::host;

namespace {

std::atomic<int> g_draws{0};
// When the last "element-hints-draw" event left (the end of the figure).
std::chrono::steady_clock::time_point g_drawn_at;

// n elements: a scroll area and a table, then rows of four (row, cell,
// button, field); rows below the visible area stay in the tree.
int32_t launch(size_t n) {
  host::apps_reset();
  host::AppElementSpec table{"AXTable", {0, 0, 1900, 1000}, "table", true};
  const size_t rows = (n - 2) / 4;
  for (size_t i = 0; i < rows; ++i) {
    const double y = 2 + static_cast<double>(i % 40) * 24;
    const double x = static_cast<double>(i / 40 % 8) * 230;
    host::AppElementSpec button{"AXButton", {x + 10, y, 80, 20}, "b" + std::to_string(i), true};
    host::AppElementSpec field{"AXTextField", {x + 100, y, 120, 20}, "f" + std::to_string(i), true};
    host::AppElementSpec cell{"AXCell", {x, y, 225, 22}, "", true};
    cell.children = {button, field};
    host::AppElementSpec row{"AXRow", {x, y, 226, 23}, "", true};
    row.children = {cell};
    table.children.push_back(row);
  }
  host::AppElementSpec scroll{"AXScrollArea", {0, 0, 1900, 1000}, "scroll", true};
  scroll.children = {table};
  host::AppLaunch l{"com.example.bench", "Bench", "", true};
  host::AppWindowSpec w;
  w.frame = {0, 0, 1900, 1000};
  w.elements = {scroll};
  l.windows.push_back(w);
  auto pid = host::apps_launch(l);
  return host::apps_by_pid(pid.value())->windows.front().number;
}

void BM_ActivationToDraw(benchmark::State& state) {
  windows::WindowsParts parts;
  parts.page_events = [](const std::optional<std::string>&, const std::string& event, const nlohmann::ordered_json&) {
    if (event != "element-hints-draw") return;
    g_drawn_at = std::chrono::steady_clock::now();
    g_draws.fetch_add(1);
  };
  windows::windows_connect(parts);
  const int32_t window = launch(static_cast<size_t>(state.range(0)));
  const std::string alphabet = element_hints::element_hints_sanitize_alphabet(element_hints::kDefaultAlphabet);
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    uint64_t gen = 0;
    if (!element_hints::element_hints_begin(alphabet, std::nullopt, gen)) state.SkipWithError("already active");
    const int draws = g_draws.load();
    element_hints::element_hints_handle(element_hints::WalkMessage{alphabet, gen, window});
    if (g_draws.load() != draws + 1) state.SkipWithError("the walk drew nothing");
    ms.push_back(std::chrono::duration<double, std::milli>(g_drawn_at - t0).count());
    state.PauseTiming();
    element_hints::element_hints_reset_for_testing();
    state.ResumeTiming();
  }
  if (g_draws.load() == 0) state.SkipWithError("nothing was drawn");
  // The walk's result against the tree's own count: each of the 320 distinct
  // places keeps its row, button and field (the cell lies within the slack
  // of its row); every later row repeats a place.
  const size_t rows = (static_cast<size_t>(state.range(0)) - 2) / 4;
  const auto app = host::apps_frontmost();
  const element_hints::WalkOutcome walked = element_hints::element_hints_walk(
      {host::AxKind::Window, app->pid, window, 0, element_hints::kWalkMessagingTimeout}, {0, 0, 1900, 1000});
  if (walked.kept.size() != 3 * std::min<size_t>(rows, 320) || walked.truncated)
    state.SkipWithError("the walk kept another set than the tree holds");
  bench::Targets t;
  t.below(state, "median_ms", bench::quantile(ms, 0.5), state.range(0) >= 8000 ? 1.0 : 150.0, "ms");
  state.counters["min_ms"] = bench::quantile(ms, 0);  // what a quiet machine comes near
}
BENCHMARK(BM_ActivationToDraw)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
