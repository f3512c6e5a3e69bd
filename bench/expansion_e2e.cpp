// Text expansion end to end on the built program: from posting the
// delimiter keystroke of a typed trigger to the snippet's text standing in
// the focused field, minus the deliberate waits of the job and the paste
// pipeline. Median and 99th percentile over 200 expansions (target: under
// 1 ms and under 3 ms on an idle machine). The job's waits keep to their
// schedule: a sleep's lateness is taken from the next ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_target.h"
#include "expansion/expansion_jobs.h"
#include "local_backend/local_backend.h"
#include "expansion/delivery/paste_services.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace quillon;

constexpr int kExpansions = 200;
constexpr char kText[] = "The quick brown fox";

// Waits the job and the paste pipeline make on purpose: the delimiter
// reaching the application, the settle after Backspace, the pasteboard
// read-back and the settle before Command-V.
constexpr auto kDeliberate = expansion::kJobSettleDelay + expansion::kSettleAfterDelete + expansion::kReadBackWait +
                             expansion::kSettleBeforePaste;

void BM_DelimiterToExpandedText(benchmark::State& state) {
  testing::TempDir root, backend_dir;
  auto backend = local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  if (!backend.ok() || !(*backend)->store().add_user("bench@example.com", "pw").ok()) {
    state.SkipWithError("local backend did not start");
    return;
  }
  std::filesystem::create_directories(root.path() / "quillex");
  testing::write_file(root.path() / "quillex" / "backend.json",
                      json{{"url", (*backend)->url()}, {"anonKey", "anon-bench"}}.dump());
  testing::Program p(root.path());
  if (!p.wait_ready()) {
    state.SkipWithError("program did not become ready");
    return;
  }
  auto e = testing::endpoint_of(p.main_window_url());
  testing::call(e, "auth_login", R"({"email":"bench@example.com","password":"pw"})");
  testing::call(e, "create_snippet",
                json{{"snippet", {{"name", "b"}, {"abbreviation", "bx"}, {"content", kText}, {"tags", json::array()}}}}
                    .dump());
  p.control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}});

  std::vector<double> samples;
  for (auto _ : state) {
    p.control("/keys", {{"keys", {{{"key", "a"}, {"modifiers", {"cmd"}}}, {{"key", "Backspace"}}}}});
    p.control("/keys", {{"text", "bx"}});
    auto t0 = Clock::now();
    p.control("/keys", {{"text", " "}});
    bool done = false;
    while (Clock::now() - t0 < std::chrono::seconds(5))
      if ((done = p.state()["focused"]["text"] == kText)) break;
    auto t1 = Clock::now();
    if (!done) {
      state.SkipWithError("the expansion did not arrive");
      break;
    }
    double ms = std::chrono::duration<double, std::milli>(t1 - t0 - kDeliberate).count();
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  p.control("/exit", {{"code", 0}});
  p.wait_exit();
  if (samples.empty()) return;
  bench::Targets t;
  t.below(state, "median_ms", bench::quantile(samples, 0.5), 1.0, "ms");
  t.below(state, "p99_ms", bench::quantile(samples, 0.99), 3.0, "ms");
}
BENCHMARK(BM_DelimiterToExpandedText)->UseManualTime()->Iterations(kExpansions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
