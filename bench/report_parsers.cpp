// The four report parsers and the line diff over a 300-line report, as the
// parser page runs them on the text of a field (target under 10 ms), and over
// a 1 MB text of one finding repeated (target under 200 ms: the work grows
// with the text, not with its square).
#include <benchmark/benchmark.h>

#include <string>

#include "parser/report_parsers.h"

namespace {

using namespace quillon;

std::string report_300_lines() {
  const char* lines[] = {
      "Leve estenosis foraminal L5-S1 derecha.",
      "hernia discal  L4-L5 , L5-S1 ",
      "Quiste que mide 2 x 3 x 4 cm.",
      "moderada raquiestenosis focal degenerativa L3-L4",
      "niveles L2 y L3 y L4 sin alteraciones",
      "",
      "Nódulo de 10 x 15 x 20 mm en el segmento posterior",
      "Moderada estenosis foraminal L4-L5 izquierda",
      "  cuerpos vertebrales de altura normal  ",
      "Discos intervertebrales con discopatía degenerativa L1-L2, L2-L3",
  };
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += lines[i % 10];
    text += '\n';
  }
  return text;
}

void BM_FourParsersAndDiff300Lines(benchmark::State& state) {
  const std::string text = report_300_lines();
  const std::vector<std::string> all = {"prettifier", "calculate_volume", "group_estenosis_foraminal",
                                        "group_raquiestenosis"};
  for (auto _ : state) {
    auto result = parser::report_parsers_run(text, all);
    if (!result.changes_made || result.diff.empty()) {
      state.SkipWithError("the parsers changed nothing");
      break;
    }
    benchmark::DoNotOptimize(result.diff.data());
  }
}
BENCHMARK(BM_FourParsersAndDiff300Lines)->Unit(benchmark::kMillisecond);

void BM_FourParsersAndDiffOneMegabyte(benchmark::State& state) {
  const std::string line = "Hallazgo: nodulo 3 mm\n";
  std::string text;
  while (text.size() + line.size() <= (size_t(1) << 20)) text += line;
  const std::vector<std::string> all = {"prettifier", "calculate_volume", "group_estenosis_foraminal",
                                        "group_raquiestenosis"};
  for (auto _ : state) {
    auto result = parser::report_parsers_run(text, all);
    benchmark::DoNotOptimize(result.diff.data());
  }
  state.SetLabel("target < 200 ms");
}
BENCHMARK(BM_FourParsersAndDiffOneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
