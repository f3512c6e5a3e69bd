// Matching a query against one recognition of a window: a three-word query
// (folded once) over 5,000 recognised words, each folded as a probe does,
// with the run-of-words rule (same line, every start tried). Target: under
// 2 ms a pass.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/text_fold.h"
#include "ocr_match/ocr_match.h"

using namespace quillon;
using namespace quillon::ocr_match;

namespace {

const char* kWords[] = {"File",    "Edit",    "View",   "Insert", "Format", "Tools",   "Table",  "Window",
                        "Help",    "Résumé",  "Save",   "Saved",  "Open",   "Recent",  "Close",  "Print",
                        "Export",  "Import",  "Undo",   "Redo",   "Cut",    "Copy",    "Paste",  "Select",
                        "Find",    "Replace", "Zoom",   "Page",   "Layout", "Margins", "Header", "Footer"};

std::vector<OcrWord> screen(size_t n) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
  std::vector<OcrWord> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    int32_t line = static_cast<int32_t>(i / 12);
    out.push_back(OcrWord{kWords[pick(rng)], static_cast<int32_t>((i % 12) * 70), line * 20, 60, 16});
  }
  // The query's words once, in the middle of the screen.
  out[2500] = OcrWord{"Page", 0, 4000, 40, 16};
  out[2501] = OcrWord{"Layout:", 50, 4001, 60, 16};
  out[2502] = OcrWord{"margins", 120, 4000, 60, 16};
  return out;
}

void BM_ThreeWordQuery(benchmark::State& state) {
  const auto words = screen(static_cast<size_t>(state.range(0)));
  const auto query = ocr_query_words("page LAYOUT margins");
  size_t found = 0;
  for (auto _ : state) {
    std::vector<std::string> folded;
    folded.reserve(words.size());
    for (const auto& w : words) folded.push_back(core::fold_text_for_match(w.text));
    auto m = ocr_find_matches(words, folded, query, MatchMode::Exact);
    found = m.size();
    benchmark::DoNotOptimize(m);
  }
  state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_ThreeWordQuery)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
