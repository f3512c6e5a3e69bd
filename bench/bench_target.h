// A bench's figure printed beside its target: each target becomes a counter
// (the figure) and a part of the benchmark's label, "<what> <figure> <unit>
// (target < <limit> <unit>: met|MISSED)" ("target >=" for a floor).
// bench/run_all reads these labels from every bench's JSON output into one
// table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::bench {

struct Targets {
  std::string label;

  // A figure that must stay below `limit`.
  void below(benchmark::State& state, std::string_view what, double figure, double limit, std::string_view unit) {
    add(state, what, figure, "<", limit, unit, figure < limit);
  }
  // A figure that must reach at least `floor`.
  void above(benchmark::State& state, std::string_view what, double figure, double floor, std::string_view unit) {
    add(state, what, figure, ">=", floor, unit, figure >= floor);
  }

 private:
  void add(benchmark::State& state, std::string_view what, double figure, const char* sense, double bound,
           std::string_view unit, bool met) {
    state.counters[std::string(what)] = figure;
    if (!label.empty()) label += "; ";
    char text[256];
    std::snprintf(text, sizeof text, "%.*s %.3g %.*s (target %s %g %.*s: %s)", int(what.size()), what.data(), figure,
                  int(unit.size()), unit.data(), sense, bound, int(unit.size()), unit.data(), met ? "met" : "MISSED");
    label += text;
    state.SetLabel(label);
  }
};

// The value at quantile q (0..1) of the samples (sorted in place).
inline double quantile(std::vector<double>& samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  size_t at = std::min(samples.size() - 1, static_cast<size_t>(static_cast<double>(samples.size()) * q));
  return samples[at];
}

}  // namespace quillon::bench
