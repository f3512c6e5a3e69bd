// Text pushed through the relay between two instances of the built program
// on one local backend over loopback: from the push shortcut on A to the
// item standing in B's inbox (B's "incoming from" log line). Median and
// 99th percentile over 50 pushes (target: 99th percentile under 100 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_target.h"
#include "local_backend/local_backend.h"
#include "tether_devices.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace quillon;
using bench::until;

constexpr int kPushes = 50;

size_t count_of(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

void BM_PushToInbox(benchmark::State& state) {
  testing::TempDir backend_dir;
  auto backend = local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  if (!backend.ok() || !(*backend)->store().add_user("bench@example.com", "pw").ok()) {
    state.SkipWithError("local backend did not start");
    return;
  }
  bench::Device a, b;
  if (!a.start((*backend)->url(), "Studio Mac", "bench@example.com", false) ||
      !b.start((*backend)->url(), "Travel Mac", "bench@example.com", false)) {
    state.SkipWithError("the programs did not start");
    return;
  }
  std::string fp_a, fp_b;
  if (!bench::pair_devices(a, b, fp_a, fp_b)) {
    state.SkipWithError("the devices did not see each other or did not pair");
    return;
  }
  if (!until([&] { return b.cmd("tether_status").value("relay", "") == "connected"; })) {
    state.SkipWithError("the relay did not connect");
    return;
  }
  a.p->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}, {"text", "a line pushed over the relay"}});

  std::vector<double> samples;
  size_t arrived = 0;
  for (auto _ : state) {
    a.p->control("/keys", {{"keys", {{{"key", "KeyA"}, {"modifiers", {"cmd"}}}}}});
    auto t0 = Clock::now();
    a.push_shortcut();
    bool done = until([&] { return count_of(b.p->session_log_text(), "incoming from ") > arrived; });
    auto t1 = Clock::now();
    if (!done) {
      state.SkipWithError("the push did not arrive");
      break;
    }
    ++arrived;
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    // Wait for the push's own feedback, so the next push is not refused as
    // "one already running".
    until([&] { return count_of(a.p->session_log_text(), "via relay") >= arrived; });
  }
  a.exit();
  b.exit();
  if (samples.empty()) return;
  bench::Targets t;
  t.below(state, "median_ms", bench::quantile(samples, 0.5), 100.0, "ms");
  t.below(state, "p99_ms", bench::quantile(samples, 0.99), 100.0, "ms");
}
BENCHMARK(BM_PushToInbox)->UseManualTime()->Iterations(kPushes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
