// Entering modal editing with its overlay windows already created: from the
// toggle to the first "madness-state" on its way to the overlay (target p99
// under 5 ms), then out again. In-process, with the application shell and
// the host's default display; the page's paint is not part of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "context/generated_context.h"
#include "madness/mode.h"
#include "platform/macos/main_thread.h"
#include "shell/app.h"
#include "shell/builder.h"
#include "windows/command_overlay.h"
#include "windows/window_access.h"
#include "windows/windows_parts.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

shell::App& app() {
  static shell::App* a = [] {
    unsetenv("DISPLAY");
    shell::Builder b;
    auto built = b.build(context::generated_context_build());
    if (!built) abort();
    platform::macos::main_thread_set_poster([](std::function<void()> fn) {
      fn();
      return true;
    });
    return built->release();
  }();
  return *a;
}

void BM_ModalActivation(benchmark::State& state) {
  std::atomic<int64_t> first_state_ns{0};
  windows::WindowsParts parts = windows::windows_parts();
  parts.page_events = [&](const std::optional<std::string>&, const std::string& event, const nlohmann::json& p) {
    if (event == "madness-state" && p.value("active", false) && first_state_ns.load() == 0)
      first_state_ns.store(Clock::now().time_since_epoch().count());
  };
  windows::windows_connect(parts);
  windows::on_window_ready({{"label", "command-overlay-0"}});
  // The windows exist before the measured entries.
  madness::madness_enter(app());
  madness::madness_exit(app());

  std::vector<double> ms;
  for (auto _ : state) {
    first_state_ns.store(0);
    const auto t0 = Clock::now();
    madness::madness_enter(app());
    const auto t1 = Clock::time_point(Clock::duration(first_state_ns.load()));
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    state.PauseTiming();
    madness::madness_exit(app());
    madness::madness_threads().wait_idle();
    state.ResumeTiming();
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  }
}
BENCHMARK(BM_ModalActivation)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
