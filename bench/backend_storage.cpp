// The backend's cloud storage under load: 20 devices, each reading its
// 10k-snippet kind file and writing it back conditional on the copy it read
// (x-expected-sha), against the file store, PostgreSQL with one instance and
// PostgreSQL with two instances over one database (the devices split between
// them), all in one run; and one device alone on the file store and on
// PostgreSQL. Requests per second and the 99th percentile of each, side by
// side. Targets: two instances at least 1.5x one instance's throughput; one
// device on PostgreSQL no slower than on the file store. Both stores flush
// each write to disk (the file store's atomic write, the database's commit);
// the instances' own capacity is measured again on a database that does not
// flush ("nosync"), where the disk does not bound every run alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_target.h"
#include "local_backend/account_common.h"
#include "local_backend/local_backend.h"
#include "support/http_client.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr int kDevices = 20;
constexpr int kSnippets = 10000;
constexpr int kRounds = 15;  // read + conditional write, per device

std::string kind_file(int device, int round) {
  nlohmann::json snippets = nlohmann::json::array();
  for (int i = 0; i < kSnippets; ++i)
    snippets.push_back({{"id", "00000000-0000-4000-8000-" + std::to_string(100000000000 + i)},
                        {"abbreviation", ";s" + std::to_string(i)},
                        {"content", "snippet " + std::to_string(i) + " of device " + std::to_string(device)},
                        {"updatedAt", "2026-12-28T10:00:00.000+00:00"},
                        {"round", round}});
  return nlohmann::json{{"version", 2}, {"snippets", snippets}}.dump();
}

struct Figures {
  double rps = 0;
  double p99_ms = 0;
  int refused = 0;  // answers other than 200
};

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// Runs `devices` devices against the instances (device i on instance i % n).
Figures drive(const std::vector<local_backend::LocalBackend*>& instances, int devices, const std::string& body) {
  const int64_t far = std::time(nullptr) + 3600;
  std::vector<local_backend::Session> sessions;
  for (int d = 0; d < devices; ++d) sessions.push_back({"tok" + std::to_string(d), "u" + std::to_string(d), far});
  if (!instances[0]->store().put_sessions(sessions).ok()) return {};
  std::vector<std::vector<double>> latencies(devices);
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  const auto t0 = Clock::now();
  for (int d = 0; d < devices; ++d)
    threads.emplace_back([&, d] {
      const uint16_t port = instances[static_cast<size_t>(d) % instances.size()]->port();
      std::map<std::string, std::string> h{{"apikey", "anon"}, {"Authorization", "Bearer anon"},
                                           {"x-session-token", "tok" + std::to_string(d)}};
      std::string expected = "none";
      for (int r = 0; r < kRounds; ++r) {
        auto a = Clock::now();
        auto read = testing::http_request(port, "GET", "/functions/v1/sync-storage?action=download&path=snippets.json",
                                          "", h);
        auto b = Clock::now();
        if (read.status == 200) expected = local_backend::sha256_hex(read.body);
        auto wh = h;
        wh["x-expected-sha"] = expected;
        wh["Content-Type"] = "application/json";
        auto write = testing::http_request(port, "POST", "/functions/v1/sync-storage?action=upload&path=snippets.json",
                                           body, wh);
        auto c = Clock::now();
        if (read.status != 200 && r > 0) ++refused;
        if (write.status != 200) ++refused;
        latencies[d].push_back(std::chrono::duration<double, std::milli>(b - a).count());
        latencies[d].push_back(std::chrono::duration<double, std::milli>(c - b).count());
      }
    });
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  return {static_cast<double>(all.size()) / seconds, quantile(all, 0.99), refused.load()};
}

void BM_BackendStorage(benchmark::State& state) {
  testing::PostgresServer durable(/*durable=*/true), fast;
  if (!durable.ok() || !fast.ok()) {
    state.SkipWithError((durable.ok() ? fast : durable).error().c_str());
    return;
  }
  const std::string body = kind_file(0, 0);
  struct Run {
    const char* name;
    int instances;  // 0: the file store
    int devices;
    testing::PostgresServer* pg;
    Figures f;
  } runs[] = {{"files", 0, kDevices, nullptr, {}},       {"pg1", 1, kDevices, &durable, {}},
              {"pg2", 2, kDevices, &durable, {}},        {"pg1_nosync", 1, kDevices, &fast, {}},
              {"pg2_nosync", 2, kDevices, &fast, {}},    {"files_1dev", 0, 1, nullptr, {}},
              {"pg_1dev", 1, 1, &durable, {}},           {"pg_1dev_nosync", 1, 1, &fast, {}}};
  for (auto _ : state) {
    int db_serial = 0;
    for (auto& run : runs) {
      testing::TempDir data;
      std::string db;
      if (run.instances > 0) db = run.pg->create_database("bench" + std::to_string(++db_serial));
      std::vector<std::unique_ptr<local_backend::LocalBackend>> held;
      for (int i = 0; i < std::max(1, run.instances); ++i) {
        local_backend::Options o{data.path(), 0, "anon", db};
        auto b = local_backend::LocalBackend::start(o);
        if (!b) {
          state.SkipWithError(b.error().c_str());
          return;
        }
        held.push_back(std::move(b).value());
      }
      std::vector<local_backend::LocalBackend*> instances;
      for (auto& b : held) instances.push_back(b.get());
      run.f = drive(instances, run.devices, body);
    }
  }
  std::printf("\n%-12s %10s %10s %8s\n", "store", "rps", "p99 ms", "refused");
  for (const auto& run : runs) {
    std::printf("%-12s %10.1f %10.2f %8d\n", run.name, run.f.rps, run.f.p99_ms, run.f.refused);
    state.counters[std::string(run.name) + "_rps"] = run.f.rps;
    state.counters[std::string(run.name) + "_p99_ms"] = run.f.p99_ms;
  }
  bench::Targets t;
  auto ratio = [](const Run& a, const Run& b) { return b.f.rps > 0 ? a.f.rps / b.f.rps : 0; };
  state.counters["pg2/pg1 flushed"] = ratio(runs[2], runs[1]);
  t.above(state, "pg2/pg1", ratio(runs[4], runs[3]), 1.5, "x");
  t.above(state, "pg/files one device", ratio(runs[6], runs[5]), 1.0, "x");
}
BENCHMARK(BM_BackendStorage)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
