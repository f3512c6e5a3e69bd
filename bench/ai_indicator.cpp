// The AI activity indicator: from ai_indicator_begin to the window being on
// screen (shown beside the pointer), when the "ai-indicator" window exists
// and has announced it is ready, and when it must be created first (the page
// is modelled by announcing readiness as soon as the window exists). Each
// iteration finishes the request and waits for the hide. Target: under 50 ms
// when the window exists.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "ai_indicator/ai_indicator.h"
#include "context/generated_context.h"
#include "core/clock.h"
#include "platform/macos/main_thread.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/builder.h"
#include "shell/windows.h"
#include "windows/window_access.h"

using namespace quillon;
using namespace std::chrono_literals;

namespace {

shell::App& app() {
  static shell::App* a = [] {
    unsetenv("DISPLAY");
    shell::Builder b;
    auto built = b.build(context::generated_context_build());
    if (!built) std::abort();
    platform::macos::main_thread_set_poster([](std::function<void()> fn) {
      fn();
      return true;
    });
    shell::App* raw = built->release();
    shell::global_app_handle().set(raw);
    return raw;
  }();
  return *a;
}

// The page: announces readiness once the window exists.
void page_ready_when_created(std::atomic<bool>& stop) {
  while (!stop) {
    if (shell::window_find(ai_indicator::kLabel) && !windows::window_ready_contains(ai_indicator::kLabel))
      windows::on_window_ready(nlohmann::json{{"label", ai_indicator::kLabel}});
    std::this_thread::sleep_for(200us);
  }
}

void one_spell(benchmark::State& state) {
  auto start = std::chrono::steady_clock::now();
  auto guard = ai_indicator::ai_indicator_begin(ai_indicator::Tint::Ocr);
  if (!guard) {
    state.SkipWithError("no application handle");
    return;
  }
  while (!ai_indicator::ai_indicator_snapshot().shown) std::this_thread::sleep_for(20us);
  auto visible = std::chrono::steady_clock::now();
  state.SetIterationTime(std::chrono::duration<double>(visible - start).count());
  guard->done();
  state.PauseTiming();
  while (ai_indicator::ai_indicator_snapshot().shown) std::this_thread::sleep_for(1ms);
  ai_indicator::ai_indicator_wait_idle();
  state.ResumeTiming();
}

void BM_BeginToVisible_WindowExists(benchmark::State& state) {
  app();
  ai_indicator::ai_indicator_connect(std::nullopt);
  (void)windows::window_get_or_create(app(), ai_indicator::kLabel);
  windows::on_window_ready(nlohmann::json{{"label", ai_indicator::kLabel}});
  for (auto _ : state) one_spell(state);
}
BENCHMARK(BM_BeginToVisible_WindowExists)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BeginToVisible_WindowCreated(benchmark::State& state) {
  app();
  ai_indicator::ai_indicator_connect(std::nullopt);
  std::atomic<bool> stop{false};
  std::thread page([&] { page_ready_when_created(stop); });
  for (auto _ : state) {
    state.PauseTiming();
    shell::window_destroy(ai_indicator::kLabel);
    windows::window_ready_remove(ai_indicator::kLabel);
    state.ResumeTiming();
    one_spell(state);
  }
  stop = true;
  page.join();
}
BENCHMARK(BM_BeginToVisible_WindowCreated)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
