// One keystroke of a highlight query over 2,000 recognised words: the
// matching (folded, in scope order), the labels and the redraw's payload.
// Target: under 1 ms. Image mode's split of a 1920 × 1080 capture into its
// parts: under 20 ms. And the time the scope probe's recognition takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_target.h"
#include "highlight/highlight.h"
#include "platform/host/apps.h"
#include "platform/macos/vision/ocr_probe.h"

using namespace quillon;

namespace {

std::vector<madness::ScopeWord> words() {
  const char* texts[] = {"Quillon", "keeps", "every", "note", "Café", "cafeteria", "Straße", "query", "safe", "ÑANDÚ"};
  std::vector<madness::ScopeWord> out;
  for (int i = 0; i < 2000; ++i) out.push_back({texts[i % 10], (i % 40) * 48, (i / 40) * 20, 44, 18});
  return out;
}

void BM_HighlightQuery(benchmark::State& state) {
  std::shared_ptr<const madness::FoldedScope> scope;
  size_t rects = 0;
  highlight::HighlightPorts p;
  p.settings = [] { return highlight::HighlightSettings{}; };
  p.emit_state = [](const nlohmann::json&) {};
  p.emit_highlights = [&](const nlohmann::json& j) { rects = j["rects"].size(); };
  p.show = [] { return uint64_t{1}; };
  p.hide_before_state = p.hide_after_state = [] {};
  p.recognise = [](uint64_t) { return madness::ScreenCapture{true, words(), "bench", ""}; };
  p.scope = [&] { return scope; };
  // As the shared store does: folded once when the scope is set.
  p.scope_set = [&](std::optional<std::vector<madness::ScopeWord>> w) {
    scope = w ? std::make_shared<const madness::FoldedScope>(madness::madness_fold_scope(std::move(*w))) : nullptr;
  };
  p.mode_exit = [](std::string_view) {};
  p.mode_enter = [](std::string_view, std::string_view) {};
  p.mode_active = [](std::string_view) { return false; };
  p.cue = [](std::string_view) {};
  p.log = [](app::LogLevel, std::string_view, const std::string&) {};
  p.indent_line = [](bool) {};
  p.range_copy = [](const madness::ScopeWord&, const madness::ScopeWord&, const std::vector<madness::ScopeWord>&) {
    return std::optional<std::string>();
  };
  p.click = [](uint8_t, int32_t, int32_t) { return core::Status{}; };
  p.detect_images = []() -> core::Result<highlight::ImageDetection> { return core::err("none here"); };
  p.copy_image = [](const highlight::ImageRegion&) { return core::Status{}; };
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

// Splitting a whole 1920 × 1080 capture into its parts: a page of text
// blocks in two columns with a picture beside them. Target: under 20 ms.
void BM_ImageRegionChildren(benchmark::State& state) {
  highlight::ImageCapture cap;
  cap.width = 1920;
  cap.height = 1080;
  cap.pixels.assign(static_cast<size_t>(cap.width) * cap.height * 4, 0xF0);
  auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t v) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        uint8_t* p = &cap.pixels[(static_cast<size_t>(y) * cap.width + x) * 4];
        p[0] = v;
        p[1] = static_cast<uint8_t>(v / 2);
        p[2] = static_cast<uint8_t>(255 - v);
      }
  };
  for (int32_t line = 0; line < 40; ++line) {
    const int32_t y = 40 + line * 24;
    fill(60, y, 560 + (line % 5) * 40, y + 12, 20);
    fill(700, y, 1100 + (line % 3) * 50, y + 12, 20);
  }
  fill(1300, 100, 1860, 900, 90);
  const highlight::ImageRegion screen{"", 0, 0, 1920, 1080};
  std::vector<double> ms;
  size_t children = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    children = highlight::image_region_children(cap, screen).size();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["children"] = static_cast<double>(children);
  bench::Targets{}.below(state, "median_ms", bench::quantile(ms, 0.5), 20.0, "ms");
}
BENCHMARK(BM_ImageRegionChildren)->Unit(benchmark::kMillisecond);

// The scope probe's recognition, printed (no target): the host's
// application shows a line of text, its window is captured and read by
// Tesseract as highlight's entry reads it.
void BM_HighlightProbeRecognition(benchmark::State& state) {
  platform::host::apps_reset();
  platform::host::AppLaunch app{"com.example.notes", "Notes", "Quillon keeps every note safe", true};
  platform::host::AppWindowSpec window;
  window.frame = {100, 100, 800, 300};
  app.windows = {window};
  if (!platform::host::apps_launch(app).ok()) return state.SkipWithError("no host application");
  std::vector<double> ms;
  size_t words = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto report = platform::macos::ocr_with_timeout(highlight::kProbeLimitMs);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!report.success) return state.SkipWithError(report.error.value_or("recognition failed").c_str());
    words = report.words.size();
  }
  state.counters["words"] = static_cast<double>(words);
  state.counters["recognise_ms"] = bench::quantile(ms, 0.5);
  state.SetLabel("recognition " + std::to_string(static_cast<int>(bench::quantile(ms, 0.5))) + " ms, " +
                 std::to_string(words) + " words");
  platform::host::apps_reset();
}
BENCHMARK(BM_HighlightProbeRecognition)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
