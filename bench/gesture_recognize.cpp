// The cost of recognising one released gesture against the stored ones.
// Worst case: eight segments, each near a band edge so that it stands for
// two directions, against 200 stored gestures of one to eight directions
// (none of which matches, so the strict and the lenient pass both run).
// Target: under 2 ms. Common case: a drawn right-then-down stroke, cut into
// segments and matched against the same 200. Target: under 100 µs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "bench_target.h"
#include "mouse_gestures/recognizer.h"

using namespace quillon;
using namespace quillon::mouse_gestures;

namespace {

std::vector<GestureSequence> stored_gestures(size_t n) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> len(1, 8), dir(0, 7);
  std::vector<GestureSequence> out;
  while (out.size() < n) {
    GestureSequence s;
    int l = len(rng);
    while (static_cast<int>(s.size()) < l) {
      auto d = static_cast<GestureDirection>(dir(rng));
      if (s.empty() || s.back() != d) s.push_back(d);
    }
    if (s == GestureSequence{GestureDirection::R, GestureDirection::D}) continue;  // the common case's own
    out.push_back(std::move(s));
  }
  return out;
}

template <class F>
void timed(benchmark::State& state, double limit_us, F&& body) {
  std::vector<double> us;
  us.reserve(1 << 18);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    auto t1 = std::chrono::steady_clock::now();
    if (us.size() < us.capacity()) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  bench::Targets{}.below(state, "median_us", bench::quantile(us, 0.5), limit_us, "us");
}

void BM_GestureWorstCase(benchmark::State& state) {
  auto stored = stored_gestures(200);
  std::vector<GestureSegment> segs;
  const GestureDirection dirs[] = {GestureDirection::R, GestureDirection::D, GestureDirection::L, GestureDirection::U};
  for (int i = 0; i < 8; ++i) segs.push_back({std::fmod(90.0 * (i % 4) + 14, 360), 100, dirs[i % 4]});
  timed(state, 2000, [&] {
    auto m = gesture_recognize(segs, stored);
    benchmark::DoNotOptimize(m);
  });
}

void BM_GestureTwoSegmentStroke(benchmark::State& state) {
  auto stored = stored_gestures(199);
  stored.push_back({GestureDirection::R, GestureDirection::D});
  std::vector<GesturePoint> pts;
  for (int x = 0; x <= 150; x += 3) pts.push_back({x, 0});
  for (int y = 3; y <= 150; y += 3) pts.push_back({150, y});
  timed(state, 100, [&] {
    auto m = gesture_recognize(gesture_segments(pts, kGestureMinSegmentPx), stored);
    if (m.kind != GestureMatch::Kind::Matched) state.SkipWithError("the stroke did not match");
    benchmark::DoNotOptimize(m);
  });
}

BENCHMARK(BM_GestureWorstCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GestureTwoSegmentStroke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
