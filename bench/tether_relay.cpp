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
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace quillon;

constexpr int kPushes = 50;
constexpr auto kLimit = std::chrono::seconds(30);

bool until(const std::function<bool()>& pred) {
  const auto end = Clock::now() + kLimit;
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

size_t count_of(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

struct Mac {
  testing::TempDir root;
  std::unique_ptr<testing::Program> p;
  testing::Endpoint e;
  json cmd(const std::string& name, const json& args = json::object()) {
    auto r = testing::call(e, name, args.dump());
    return r.status == 200 ? json::parse(r.body) : json{{"error", r.body}};
  }
  bool start(const std::string& url, const std::string& name) {
    std::filesystem::create_directories(root.path() / "quillex");
    testing::write_file(root.path() / "quillex" / "backend.json", json{{"url", url}, {"anonKey", "anon-bench"}}.dump());
    // Off the local network, so every push takes the relay.
    testing::write_file(root.path() / "quillex" / "tether_lan.json", json{{"interfaces", json::array()}}.dump());
    p = std::make_unique<testing::Program>(root.path());
    if (!p->wait_ready()) return false;
    e = testing::endpoint_of(p->main_window_url());
    p->control("/host", {{"computerName", name}});
    cmd("auth_login", {{"email", "bench@example.com"}, {"password", "pw"}});
    auto s = cmd("get_settings");
    s["tetherEnabled"] = true;
    s["tetherPushShortcut"] = "Ctrl+Alt+P";
    cmd("update_settings", {{"settings", s}});
    return true;
  }
  std::string peer() {
    cmd("tether_refresh");
    auto s = cmd("tether_status");
    return s.contains("peers") && s["peers"].size() == 1 ? s["peers"][0].value("device_fingerprint", "") : "";
  }
};

void BM_PushToInbox(benchmark::State& state) {
  testing::TempDir backend_dir;
  auto backend = local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  if (!backend.ok() || !(*backend)->store().add_user("bench@example.com", "pw").ok()) {
    state.SkipWithError("local backend did not start");
    return;
  }
  Mac a, b;
  if (!a.start((*backend)->url(), "Studio Mac") || !b.start((*backend)->url(), "Travel Mac")) {
    state.SkipWithError("the programs did not start");
    return;
  }
  std::string fp_a, fp_b;
  if (!until([&] { return !(fp_b = a.peer()).empty(); }) || !until([&] { return !(fp_a = b.peer()).empty(); })) {
    state.SkipWithError("the devices did not see each other");
    return;
  }
  a.cmd("tether_pair_decide", {{"deviceFingerprint", fp_b}, {"answer", "yes"}});
  b.cmd("tether_pair_decide", {{"deviceFingerprint", fp_a}, {"answer", "yes"}});
  if (!until([&] { return b.cmd("tether_status").value("relay", "") == "connected"; }) ||
      !until([&] { return a.peer() == fp_b && a.cmd("tether_status")["pairing"][0] == "paired"; })) {
    state.SkipWithError("the devices did not pair or the relay did not connect");
    return;
  }
  a.p->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}, {"text", "a line pushed over the relay"}});

  std::vector<double> samples;
  size_t arrived = 0;
  for (auto _ : state) {
    a.p->control("/keys", {{"keys", {{{"key", "KeyA"}, {"modifiers", {"cmd"}}}}}});
    auto t0 = Clock::now();
    a.p->control("/keys", {{"keys", {{{"key", "KeyP"}, {"modifiers", {"ctrl", "alt"}}}}}});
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
  for (Mac* m : {&a, &b}) {
    m->p->control("/exit", {{"code", 0}});
    m->p->wait_exit();
  }
  if (samples.empty()) return;
  bench::Targets t;
  t.below(state, "median_ms", bench::quantile(samples, 0.5), 100.0, "ms");
  t.below(state, "p99_ms", bench::quantile(samples, 0.99), 100.0, "ms");
}
BENCHMARK(BM_PushToInbox)->UseManualTime()->Iterations(kPushes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
