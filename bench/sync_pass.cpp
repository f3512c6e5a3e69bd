// Whole sync passes against the local backend on this machine:
//   NothingChanged/<n> a pass in which no kind changed on either side, with
//                       n snippets: the metadata read and the walk of the 23
//                       kinds that finds nothing to move (target: under
//                       100 ms)
//   TenThousandSnippets a pass that takes a 10,000-snippet file changed in
//                       the cloud: the download, the merge with the local
//                       edit, the write and reload, the upload of the result
//                       and the metadata (printed; bench/sync_data measures
//                       the merge alone)
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/env.h"
#include "lib/wiring.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "sync/sync_manager.h"
#include "sync/sync_pass.h"
#include "sync/sync_services.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

constexpr int kSnippets = 10000;

std::string snippets_file(int edited_every, const std::string& stamp, int count = kSnippets) {
  nlohmann::ordered_json doc;
  auto& list = doc["snippets"] = nlohmann::ordered_json::array();
  for (int i = 0; i < count; ++i) {
    const bool edited = edited_every > 0 && i % edited_every == 0;
    list.push_back({{"id", "snippet-" + std::to_string(i)},
                    {"name", "Snippet " + std::to_string(i)},
                    {"abbreviation", ";s" + std::to_string(i)},
                    {"content", std::string(edited ? "Edited " + stamp : "The") +
                                    " expansion text of snippet number " + std::to_string(i) + "."},
                    {"tags", {"work"}},
                    {"createdAt", "2026-12-16T10:00:00.000+00:00"},
                    {"updatedAt", edited ? stamp : std::string("2026-12-16T10:00:00.000+00:00")},
                    {"useCount", 0}});
  }
  doc["folders"] = nlohmann::ordered_json::array();
  doc["settings"] = nlohmann::ordered_json::object();
  return doc.dump(2);
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  if (!core::env().write_file_atomic(p, text)) std::abort();
}

// A data folder, a backend with one session, and a manager for it.
struct World {
  fs::path root = fs::temp_directory_path() / ("quillon-bench-pass-" + std::to_string(::getpid()));
  std::unique_ptr<local_backend::LocalBackend> backend;
  std::optional<sync::SyncManager> m;

  World() {
    fs::create_directories(root / "quillex");
    fs::create_directories(root / "backend");
    setenv("ZORVA_DATA_ROOT", root.c_str(), 1);
    app::session_log_init();
    auto b = local_backend::LocalBackend::start({root / "backend", 0, "anon"});
    if (!b) std::abort();
    backend = std::move(b).value();
    write(root / "quillex" / "backend.json",
          nlohmann::json({{"url", backend->url()}, {"anonKey", "anon"}}).dump());
    net::backend_config_reset_for_testing();
    const int64_t far = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24 * 365))
                            .count();
    if (!backend->store().put_sessions({{"tok", "u1", far}})) std::abort();
    lib::wire_sync();
    auto s = sync::sync_services();
    s.after_clean_pass.clear();
    s.plaintext_purge_check = nullptr;
    s.zc_container_latched = [](sync::SyncFileType) { return false; };
    sync::sync_services_connect(std::move(s));
    auto made = sync::sync_manager_new("u1", "tok", "bench-device", {});
    if (!made) std::abort();
    m.emplace(std::move(made).value());
  }
  ~World() {
    m.reset();
    backend.reset();
    fs::remove_all(root);
  }
  sync::SyncResult pass() {
    auto r = sync::sync_pass(*m);
    if (!r || !r->success) std::abort();
    return *r;
  }
  fs::path cloud(const std::string& file) const { return root / "backend" / "sync_storage" / "u1" / file; }
};

void NothingChanged(benchmark::State& state) {
  World w;
  write(w.root / "quillex" / "snippets.json", snippets_file(0, "", static_cast<int>(state.range(0))));
  // The first passes upload the files (and the settings the first one creates).
  for (int i = 0; i < 3; ++i) w.pass();
  for (auto _ : state) {
    auto r = w.pass();
    if (r.uploaded + r.downloaded != 0) std::abort();
  }
}
BENCHMARK(NothingChanged)->Unit(benchmark::kMillisecond)->Arg(100)->Arg(kSnippets);

void TenThousandSnippets(benchmark::State& state) {
  World w;
  write(w.root / "quillex" / "snippets.json", snippets_file(0, ""));
  for (int i = 0; i < 3; ++i) w.pass();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Another device edited every tenth snippet; this one edited every 7th.
    ++round;
    const std::string stamp = "2027-01-01T00:00:" + std::to_string(10 + round % 50) + ".000+00:00";
    write(w.cloud("snippets.json"), snippets_file(10, stamp));
    auto meta = nlohmann::json::parse(*core::env().read_file(w.cloud("sync_metadata.json")));
    meta["snippetsUpdatedAt"] = stamp + std::to_string(round);
    write(w.cloud("sync_metadata.json"), meta.dump(2));
    write(w.root / "quillex" / "snippets.json", snippets_file(7, "2026-12-31T00:00:00.000+00:00"));
    state.ResumeTiming();
    auto r = w.pass();
    if (r.downloaded != 1) std::abort();
  }
}
BENCHMARK(TenThousandSnippets)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
