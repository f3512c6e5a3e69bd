// The active tap's decision path: an event handed to the tap callback goes over
// the channel to the dispatch worker, through the pass-through router, and the
// decision comes back to the waiting callback. Reports events per second and
// the decision latency (median and 99th percentile, microseconds), for the
// callback alone (target: p99 under 20 us) and for the whole host path (host
// keyboard -> tap run loop -> worker -> router -> delivery to the focused
// field). The callback spins briefly for the decision before it sleeps, and
// the worker for the next event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_target.h"
#include "core/thread.h"
#include "keyboard/hook_sidecar_dispatch.h"
#include "platform/host/apps.h"
#include "platform/host/event.h"
#include "platform/host/key_input.h"
#include "platform/macos/tap/dispatch_worker.h"
#include "platform/macos/tap/event_taps.h"
#include "platform/macos/tap/keyboard_layout.h"
#include "platform/macos/tap/tap_channel.h"
#include "platform/macos/tap/tap_state.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

void start_input_path() {
  static std::once_flag once;
  std::call_once(once, [] {
    keyboard_layout_tracking_start();
    auto [tx, rx] = tap_event_channel();
    (void)core::spawn_detached("mac-tap-dispatch", [rx = std::make_shared<TapReceiver>(std::move(rx))] {
      tap_dispatch_worker(std::move(*rx), keyboard::hook_sidecar_dispatch);
    });
    tap_event_sender().set(std::move(tx));
    hook_app_handle().set(nullptr);  // no shell here; the taps do not read it
    (void)core::spawn_detached("mac-tap", [] { tap_thread_main(); });
    while (!tap_state().taps_installed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

void report_latency(benchmark::State& state, std::vector<double>& us, bool target) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  const double p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  if (target) bench::Targets{}.below(state, "p99_us", p99, 20.0, "us");
  else state.counters["p99_us"] = p99;
  state.counters["max_us"] = us.back();
  state.SetItemsProcessed(static_cast<int64_t>(us.size()));
}

// Callback -> worker -> router -> decision, as the tap thread runs it.
void BM_TapDecision(benchmark::State& state) {
  start_input_path();
  auto down = host::event_create_keyboard(nullptr, 0, true);
  auto up = host::event_create_keyboard(nullptr, 0, false);
  std::vector<double> us;
  us.reserve(1 << 20);
  bool is_down = true;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto out = tap_dispatch_with_timeout(nullptr, is_down ? host::kEventKeyDown : host::kEventKeyUp,
                                         is_down ? down : up, nullptr);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out);
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    is_down = !is_down;
  }
  if (tap_state().tap_timeout_total.load() != 0) state.SkipWithError("a dispatch timed out");
  report_latency(state, us, true);
}
BENCHMARK(BM_TapDecision)->UseRealTime();

// One key press and release typed on the host keyboard, to the focused field.
void BM_HostKeyToField(benchmark::State& state) {
  start_input_path();
  host::apps_reset();
  (void)host::apps_launch({"com.example.bench", "Bench", "", true});
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    (void)host::key_input_press({{"a"}});
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  report_latency(state, us, false);
  host::apps_reset();
}
BENCHMARK(BM_HostKeyToField)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
