// One keystroke of a highlight query over 2,000 recognised words: the
// matching (folded, in scope order), the labels and the redraw's payload.
// Target: under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_target.h"
#include "highlight/highlight.h"

using namespace quillon;

namespace {

std::vector<madness::ScopeWord> words() {
  const char* texts[] = {"Quillon", "keeps", "every", "note", "Café", "cafeteria", "Straße", "query", "safe", "ÑANDÚ"};
  std::vector<madness::ScopeWord> out;
  for (int i = 0; i < 2000; ++i) out.push_back({texts[i % 10], (i % 40) * 48, (i / 40) * 20, 44, 18});
  return out;
}

void BM_HighlightQuery(benchmark::State& state) {
  std::optional<std::vector<madness::ScopeWord>> scope;
  size_t rects = 0;
  highlight::HighlightPorts p;
  p.settings = [] { return highlight::HighlightSettings{}; };
  p.emit_state = [](const nlohmann::json&) {};
  p.emit_highlights = [&](const nlohmann::json& j) { rects = j["rects"].size(); };
  p.show = [] { return uint64_t{1}; };
  p.hide_before_state = p.hide_after_state = [] {};
  p.recognise = [](uint64_t) { return madness::ScreenCapture{true, words(), "bench", ""}; };
  p.scope = [&] { return scope; };
  p.scope_set = [&](std::optional<std::vector<madness::ScopeWord>> w) { scope = std::move(w); };
  p.mode_exit = [](std::string_view) {};
  p.mode_enter = [](std::string_view, std::string_view) {};
  p.mode_active = [](std::string_view) { return false; };
  p.cue = [](std::string_view) {};
  p.log = [](app::LogLevel, std::string_view, const std::string&) {};
  p.indent_line = [](bool) {};
  p.range_copy = [](const madness::ScopeWord&, const madness::ScopeWord&, const std::vector<madness::ScopeWord>&) {
    return std::optional<std::string>();
  };
  p.inverter_active = [] { return false; };
  p.space_tap_clear = p.madness_probe_kick = [] {};
  p.sleep = [](std::chrono::milliseconds) {};
  p.spawn = [](std::string, std::function<void()> body) {
    body();
    return core::Status{};
  };
  highlight::Highlight hl(std::move(p));
  hl.enter(highlight::Invoker::Direct);
  auto key = [&](char32_t c) {
    highlight::HighlightKey k;
    k.key = platform::macos::Key::Unknown;
    k.ch = c;
    hl.handle_key(k, false);
  };
  key('q');
  key('c');
  key('a');
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    key('f');
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    highlight::HighlightKey back;
    back.key = platform::macos::Key::Backspace;
    hl.handle_key(back, false);
  }
  state.counters["matches"] = static_cast<double>(rects);
  bench::Targets{}.below(state, "median_ms", bench::quantile(ms, 0.5), 1.0, "ms");
}
BENCHMARK(BM_HighlightQuery)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
