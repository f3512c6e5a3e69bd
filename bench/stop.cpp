// Stop time of the built program: from the exit request (POST /exit, made
// 1.5 s after start-up is ready, while the start-up workers still wait out
// their delays) to the end of the process, each launch with a fresh data
// folder. The target when idle is under 100 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "support/program.h"
#include "support/temp_dir.h"

namespace {

constexpr std::chrono::milliseconds kAfterReady{1500};

void BM_ExitRequestToProcessEnd(benchmark::State& state) {
  for (auto _ : state) {
    quillon::testing::TempDir root;
    quillon::testing::Program p(root.path());
    if (!p.wait_ready()) {
      state.SkipWithError("program did not become ready");
      return;
    }
    std::this_thread::sleep_for(kAfterReady);
    auto t0 = std::chrono::steady_clock::now();
    p.control("/exit", {{"code", 0}});
    if (p.wait_exit() != 0) {
      state.SkipWithError("program did not end cleanly");
      return;
    }
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}
BENCHMARK(BM_ExitRequestToProcessEnd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
