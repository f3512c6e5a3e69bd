// Whole sync passes against the local backend on this machine:
//   NothingChanged/<n> a pass in which no kind changed on either side, with
//                       n snippets: the metadata read and the walk of the 23
//                       kinds that finds nothing to move (target: under
//                       100 ms at 10,000; 100 to 100,000 for the growth)
//   TenThousandSnippets a pass that takes a 10,000-snippet file changed in
//                       the cloud: the download, the merge with the local
//                       edit, the write and reload, the upload of the result
//                       and the metadata (printed; bench/sync_data measures
//                       the merge alone)
//   ReferencesRoundTrip a pass over a 2,000-paper library changed on both
//                       sides: the library's export, the cloud document's
//                       download, the merge, the import back into the
//                       database and the upload (target: under 1 s)
//   VaultMerge          the entry merge of two 5,000-entry vaults that share
//                       half their entries (target: under 300 ms)
// Each prints the median wall time of its timed step beside its target and
// the median CPU time of the whole process (the backend's threads too).
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "bench_records.h"
#include "bench_target.h"
#include "core/env.h"
#include "lib/wiring.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "references/storage/papers.h"
#include "references/storage/synced_documents.h"
#include "vault/vault_blob_sync.h"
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
    // The references kinds travel only while the library is switched on.
    s.settings_flags = []() -> core::Result<sync::SyncSettingsFlags> { return sync::SyncSettingsFlags{false, true}; };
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

// The wall and process CPU time (the backend's threads included) of each
// timed pass, printed as medians; the wall one against its target.
class PassTimes {
 public:
  void start() {
    wall0_ = std::chrono::steady_clock::now();
    cpu0_ = cpu_ms();
  }
  void stop() {
    wall_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0_).count());
    cpu_.push_back(cpu_ms() - cpu0_);
  }
  void report(benchmark::State& state, double target_ms) {
    state.counters["cpu_ms"] = bench::quantile(cpu_, 0.5);
    bench::Targets{}.below(state, "median_ms", bench::quantile(wall_, 0.5), target_ms, "ms");
  }
  // For a size the target is not set for: the figure alone.
  void report(benchmark::State& state) {
    state.counters["cpu_ms"] = bench::quantile(cpu_, 0.5);
    state.counters["median_ms"] = bench::quantile(wall_, 0.5);
  }

 private:
  static double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  std::chrono::steady_clock::time_point wall0_;
  double cpu0_ = 0;
  std::vector<double> wall_, cpu_;
};

void NothingChanged(benchmark::State& state) {
  World w;
  const auto file = w.root / "quillex" / "snippets.json";
  write(file, snippets_file(0, "", static_cast<int>(state.range(0))));
  // Saved a while before, as between the passes of a program in use.
  if (!core::env().set_modified_time(file, std::chrono::system_clock::now() - std::chrono::minutes(10))) std::abort();
  // The first passes upload the files (and the settings the first one creates).
  for (int i = 0; i < 3; ++i) w.pass();
  PassTimes times;
  for (auto _ : state) {
    times.start();
    auto r = w.pass();
    times.stop();
    if (r.uploaded + r.downloaded != 0) std::abort();
  }
  if (state.range(0) <= kSnippets) times.report(state, 100);
  else times.report(state);
}
// 1,000 to 100,000 snippets for the growth; the target is the 10,000 one.
BENCHMARK(NothingChanged)->Unit(benchmark::kMillisecond)->Arg(100)->Arg(1000)->Arg(kSnippets)->Arg(100000);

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

constexpr int kPapers = 2000;

using bench::paper;

void ReferencesRoundTrip(benchmark::State& state) {
  World w;
  for (int i = 0; i < kPapers; ++i)
    if (!references::papers_upsert(paper(i, 1'700'000'000'000))) std::abort();
  for (int i = 0; i < 3; ++i) w.pass();
  if (!core::env().exists(w.cloud("references_papers.json"))) std::abort();
  int round = 0;
  PassTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    // Another device touched every other paper; this one every third.
    ++round;
    std::vector<references::Paper> cloud;
    for (int i = 0; i < kPapers; ++i) cloud.push_back(paper(i, 1'800'000'000'000 + (i % 2 == 0 ? round : 0)));
    write(w.cloud("references_papers.json"), references::papers_data_serialize(cloud));
    auto meta = nlohmann::json::parse(*core::env().read_file(w.cloud("sync_metadata.json")));
    meta["papersUpdatedAt"] = "2027-01-01T00:00:" + std::to_string(10 + round % 50) + ".000+00:00";
    write(w.cloud("sync_metadata.json"), meta.dump(2));
    for (int i = 0; i < kPapers; i += 3)
      if (!references::papers_upsert(paper(i, 1'750'000'000'000 + round))) std::abort();
    state.ResumeTiming();
    times.start();
    auto r = w.pass();
    times.stop();
    if (r.downloaded < 1) std::abort();
  }
  times.report(state, 1000);
}
BENCHMARK(ReferencesRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(5);

vault::VaultEntry vault_entry(int i, const std::string& updated) {
  vault::VaultEntry e;
  e.id = "entry-" + std::to_string(i);
  e.name = "Account " + std::to_string(i);
  e.abbreviation = "acc" + std::to_string(i);
  e.username = "dana";
  e.password = "secret-" + std::to_string(i);
  e.createdAt = "2026-01-01T00:00:00+00:00";
  e.updatedAt = updated;
  return e;
}

void VaultMerge(benchmark::State& state) {
  constexpr int kEntries = 5000;
  std::vector<vault::VaultEntry> local, cloud;
  for (int i = 0; i < kEntries; ++i) local.push_back(vault_entry(i, "2026-06-01T00:00:00+00:00"));
  for (int i = kEntries / 2; i < kEntries + kEntries / 2; ++i)
    cloud.push_back(vault_entry(i, i % 2 ? "2026-07-01T00:00:00.5+00:00" : "2026-05-01T00:00:00+00:00"));
  PassTimes times;
  for (auto _ : state) {
    times.start();
    auto merged = vault::vault_entries_merge(local, cloud);
    times.stop();
    if (merged.entries.size() != static_cast<size_t>(kEntries + kEntries / 2)) std::abort();
    benchmark::DoNotOptimize(merged);
  }
  times.report(state, 300);
}
BENCHMARK(VaultMerge)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
