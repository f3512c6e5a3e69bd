// The two ways to read the current settings (a shared snapshot reference
// against a full private copy) and one commit with its two file writes.
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "core/posix_env.h"
#include "settings/store/settings_store.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon::settings;

struct DataFolder {
  fs::path root;
  DataFolder() {
    root = fs::temp_directory_path() / ("quillon-bench-store-" + std::to_string(::getpid()));
    fs::create_directories(root / "quillex");
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    settings_store_reset_for_testing();
    (void)settings_current();
  }
  ~DataFolder() {
    settings_store_reset_for_testing();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_Snapshot(benchmark::State& state) {
  DataFolder d;
  for (auto _ : state) {
    auto s = settings_snapshot();
    benchmark::DoNotOptimize((*s)->triggerDelay);
  }
}
BENCHMARK(BM_Snapshot);

void BM_CurrentCopy(benchmark::State& state) {
  DataFolder d;
  for (auto _ : state) {
    auto s = settings_current();
    benchmark::DoNotOptimize(s->triggerDelay);
  }
}
BENCHMARK(BM_CurrentCopy);

void BM_Commit(benchmark::State& state) {
  DataFolder d;
  auto s = *settings_current();
  uint32_t n = 0;
  for (auto _ : state) {
    s.triggerDelay = ++n;
    benchmark::DoNotOptimize(settings_commit(s).ok());
  }
}
BENCHMARK(BM_Commit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
