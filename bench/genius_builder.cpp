// A genius abbreviation typed into a host application, on the built program:
// from posting the delimiter keystroke to "genius-snippet-triggered" in the
// event log (the builder window shown and its payload sent), with the
// builder's window created at start-up. After each sample the builder is
// closed and the editor is frontmost again before the next one. Median and
// 99th percentile over 200 triggers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace quillon;

constexpr int kTriggers = 200;
constexpr auto kWaitLimit = std::chrono::seconds(5);

// The last event sequence number in the log.
uint64_t last_seq(testing::Program& p) {
  uint64_t seq = 0;
  auto events = p.control_get("/events");
  if (events.is_array())
    for (const auto& e : events) seq = std::max(seq, e.value("seq", uint64_t{0}));
  return seq;
}

bool triggered_after(testing::Program& p, uint64_t seq) {
  auto events = p.control_get("/events?after=" + std::to_string(seq));
  if (!events.is_array()) return false;
  return std::any_of(events.begin(), events.end(),
                     [](const json& e) { return e.value("name", "") == "genius-snippet-triggered"; });
}

bool editor_frontmost(testing::Program& p) {
  auto s = p.state();
  return s.contains("focused") && s["focused"].is_object() &&
         s["focused"].value("bundleId", "") == "com.example.editor";
}

void BM_DelimiterToGeniusTriggered(benchmark::State& state) {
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
  auto created = testing::call(
      e, "create_genius_snippet",
      json{{"snippet",
            {{"abbreviation", "gx"},
             {"title", "Bench"},
             {"template", "Dear $(input:Name:text), (m*: good morning/ e: good evening)! $(calc:Total:a,b:a*b:2)"},
             {"tags", json::array()}}}}
          .dump());
  p.control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}});

  std::vector<double> samples;
  for (auto _ : state) {
    p.control("/keys", {{"keys", {{{"key", "a"}, {"modifiers", {"cmd"}}}, {{"key", "Backspace"}}}}});
    p.control("/keys", {{"text", "gx"}});
    uint64_t seq = last_seq(p);
    auto t0 = Clock::now();
    p.control("/keys", {{"text", " "}});
    bool done = false;
    while (Clock::now() - t0 < kWaitLimit)
      if ((done = triggered_after(p, seq))) break;
    auto t1 = Clock::now();
    if (!done) {
      state.SkipWithError("genius-snippet-triggered did not arrive");
      break;
    }
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    // Close the builder as its page does and wait for the editor's focus.
    testing::call(e, "notify_genius_builder_closed");
    auto c0 = Clock::now();
    while (!editor_frontmost(p) && Clock::now() - c0 < kWaitLimit)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  p.control("/exit", {{"code", 0}});
  p.wait_exit();
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2];
  state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}
BENCHMARK(BM_DelimiterToGeniusTriggered)->UseManualTime()->Iterations(kTriggers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
