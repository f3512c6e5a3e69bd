// Start-up time (exec to GET /state ready) and idle resident memory of the
// built program, each launch with a fresh data folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/program.h"
#include "support/temp_dir.h"

namespace {

long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void BM_StartupToReady(benchmark::State& state) {
  long rss_total = 0;
  for (auto _ : state) {
    quillon::testing::TempDir root;
    auto t0 = std::chrono::steady_clock::now();
    quillon::testing::Program p(root.path());
    if (!p.wait_ready()) {
      state.SkipWithError("program did not become ready");
      return;
    }
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    // Idle: let start-up threads settle before reading the resident size.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rss_total += resident_kib(p.pid());
    p.control("/exit", {{"code", 0}});
    p.wait_exit();
  }
  state.counters["idle_rss_kib"] = benchmark::Counter(static_cast<double>(rss_total) / state.iterations());
}
BENCHMARK(BM_StartupToReady)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
