// Start-up of the built program: exec to ready (GET /state polled every
// millisecond) and the idle resident memory half a second later, each
// launch on a data folder of its own, in three cases:
//   Fresh     an empty data folder, a first launch (target: ready under
//             50 ms);
//   SignedIn  a data folder in use (launched once before) with an auth.dat
//             of a verified session, whose key derivation (Argon2id,
//             64 MiB, four passes) runs beside start-up (target: ready
//             under 80 ms);
//   Large     the same, with 10,000 snippets, 10,000 papers and a locked
//             vault of 10,000 entries (targets: ready under 80 ms, idle
//             RSS under 40 MiB), and with 100,000 snippets for the growth.
// BM_FirstListRead: the same folder with 10 to 100,000 snippets, the snippet
// list's first read from the launch and the idle memory after it.
// The prepared folders are written through a data root of the bench's own
// (the environment reads ZORVA_DATA_ROOT once, at its first use), so each
// launch starts signed in on the folder it was given.
// Each case also reports its start-up steps, the median of each step's
// milliseconds as the session log's "start-up steps:" line lists them, as
// counters "step:<name>" (see src/lib/startup_steps.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "auth/auth_file.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "bench_target.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "references/storage/connection.h"
#include "references/storage/paper_json.h"
#include "support/data_root.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "sync/utc_stamp.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;

constexpr int kLaunches = 10;

// STARTUP_BENCH_LAUNCHES=<n> and STARTUP_BENCH_IDLE_MS=<ms>: fewer launches
// and a longer idle, for profiling each launch under a slow tool
// (scripts/startup-order). The figures are measured with neither.
int launches() {
  const char* n = std::getenv("STARTUP_BENCH_LAUNCHES");
  return n && std::atoi(n) > 0 ? std::atoi(n) : kLaunches;
}
std::chrono::milliseconds idle_wait(bool fresh) {
  const char* ms = std::getenv("STARTUP_BENCH_IDLE_MS");
  if (ms && std::atoi(ms) > 0) return std::chrono::milliseconds(std::atoi(ms));
  return std::chrono::milliseconds(fresh ? 500 : 1500);
}
constexpr const char* kUser = "00000000-0000-4000-8000-00000000b0b0";

long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The steps of the session log's "start-up steps:" line, in milliseconds.
std::vector<std::pair<std::string, double>> startup_steps(const std::string& log) {
  std::vector<std::pair<std::string, double>> out;
  auto at = log.find("start-up steps:");
  if (at == std::string::npos) return out;
  std::istringstream line(log.substr(at + 15, log.find('\n', at) - at - 15));
  for (std::string item; line >> item;) {
    auto eq = item.find('=');
    if (eq != std::string::npos) out.emplace_back(item.substr(0, eq), std::stod(item.substr(eq + 1)));
  }
  return out;
}

// A session verified now, sealed for this machine and this data root.
void write_signed_in(const fs::path& root) {
  testing::TestDataRoot in(root);
  auth::AuthState s{kUser, "bench@example.com", "bench-token", auth::device_fingerprint_compute(),
                    sync::utc_stamp_now()};
  if (!auth::auth_state_save(s)) std::abort();
}

void write_large(const fs::path& root, int snippets) {
  testing::TestDataRoot in(root);
  const fs::path data = root / "quillex";
  // Snippets of ordinary length.
  {
    nlohmann::ordered_json doc;
    auto& list = doc["snippets"] = nlohmann::ordered_json::array();
    for (int i = 0; i < snippets; ++i)
      list.push_back({{"id", fmt::format("00000000-0000-4000-8000-{:012}", i)},
                      {"name", fmt::format("Snippet {}", i)},
                      {"abbreviation", fmt::format(";s{}", i)},
                      {"content", fmt::format("The expansion text of snippet number {}, a sentence or two of "
                                              "ordinary length that a person would keep for reuse.",
                                              i)},
                      {"tags", {"work"}},
                      {"createdAt", "2026-12-16T10:00:00.000+00:00"},
                      {"updatedAt", "2026-12-16T10:00:00.000+00:00"},
                      {"useCount", i % 7},
                      {"disabled", false},
                      {"isRichText", false},
                      {"sortOrder", i}});
    doc["settings"] = nlohmann::ordered_json::object();
    doc["ownerId"] = kUser;
    std::ofstream(data / "snippets.json") << doc.dump(2);
  }
  // 10,000 papers with abstracts and bodies.
  {
    references::references_db_close();
    auto lock = references::references_db_lock();
    if (!lock) std::abort();
    auto& db = lock->db();
    auto tx = references::Transaction::begin(db);
    if (!tx) std::abort();
    std::string body;
    for (int w = 0; w < 300; ++w) body += fmt::format("word{} ", w % 97);
    for (int i = 0; i < 10000; ++i) {
      auto st = db.prepare(
          "INSERT INTO papers (id, title, authors_json, abstract, body_markdown, added_at, updated_at) "
          "VALUES (?1, ?2, '[]', ?3, ?4, ?5, ?5)");
      if (!st) std::abort();
      st->bind(1, fmt::format("paper-{}", i)).bind(2, fmt::format("A paper on topic {}", i));
      st->bind(3, std::string_view("An abstract of ordinary length about the topic at hand."));
      st->bind(4, std::string_view(body)).bind(5, int64_t{i});
      if (!st->run()) std::abort();
    }
    if (!tx->commit()) std::abort();
  }
  references::references_db_close();
  // A locked vault of 10,000 entries.
  {
    app::set_current_user_provider([] { return std::optional<std::string>(kUser); });
    auto salt = crypto::random_bytes(32);
    vault::VaultConfig config;
    config.createdAt = "2026-12-16T10:00:00+00:00";
    config.version = 2;
    config.salt = crypto::base64_encode(salt);
    if (!vault::vault_config_save(config)) std::abort();
    auto key = crypto::random_key_32();
    std::vector<vault::VaultEntry> entries;
    for (int i = 0; i < 10000; ++i) {
      vault::VaultEntry e;
      e.id = fmt::format("00000000-0000-4000-9000-{:012}", i);
      e.name = fmt::format("Account {}", i);
      e.abbreviation = fmt::format(";pw{}", i);
      e.username = fmt::format("user{}@example.com", i);
      e.password = fmt::format("correct-horse-battery-{}", i);
      e.createdAt = e.updatedAt = "2026-12-16T10:00:00.123+00:00";
      entries.push_back(std::move(e));
    }
    if (!vault::vault_data_save(entries, key, 0, false)) std::abort();
  }
}

// Copies the regular files and folders of a data root (a launch leaves
// sockets and locks behind, which are not copied).
void copy_tree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    const fs::path dest = to / fs::relative(e.path(), from);
    if (e.is_directory()) fs::create_directories(dest);
    else if (e.is_regular_file()) fs::copy_file(e.path(), dest, fs::copy_options::overwrite_existing);
  }
}

enum class Case { Fresh, SignedIn, Large };

// Fills `prepared` for the case: a data folder in use. False (and the
// benchmark skipped) when its first launch did not become ready.
bool prepare(benchmark::State& state, const testing::TempDir& prepared, Case c, int snippets) {
  if (c != Case::Fresh) {
    write_signed_in(prepared.path());
    if (c == Case::Large) write_large(prepared.path(), snippets);
    // A data folder in use: one launch has written what a first launch
    // writes (settings, the window-rules migration), as on any later day.
    testing::Program first(prepared.path());
    if (!first.wait_ready()) {
      state.SkipWithError("the first launch did not become ready");
      return false;
    }
    // The references upkeep a first launch runs once (a kind backfill, the
    // body wipe, the slides backfill, in that order) is done before it exits,
    // as on a day of use; a launch cut short would leave it to every later
    // launch.
    const auto upkeep_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (first.session_log_text().find("slides backfill complete") == std::string::npos &&
           std::chrono::steady_clock::now() < upkeep_deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.control("/exit", {{"code", 0}});
    first.wait_exit();
  }
  return true;
}

void run(benchmark::State& state, Case c, int snippets = 0) {
  std::vector<double> ready_ms, rss_mib;
  std::map<std::string, std::vector<double>> steps;
  testing::TempDir prepared;
  if (!prepare(state, prepared, c, snippets)) return;
  // STARTUP_BENCH_KEEP=<folder>: a copy of the prepared data root stays
  // there, for profiling a launch by hand.
  if (const char* keep = std::getenv("STARTUP_BENCH_KEEP"); keep && *keep)
    copy_tree(prepared.path(), fs::path(keep) / (c == Case::Large      ? "large-" + std::to_string(snippets)
                                                 : c == Case::SignedIn ? "signed-in"
                                                                       : "fresh"));
  for (auto _ : state) {
    testing::TempDir root;
    // Each launch on a copy of the prepared folder (the key is bound to
    // the data root's path, so auth.dat is written for each copy).
    if (c != Case::Fresh) {
      copy_tree(prepared.path(), root.path());
      write_signed_in(root.path());
    }
    auto t0 = std::chrono::steady_clock::now();
    testing::Program p(root.path());
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
      auto s = p.control_get("/state");
      ready = s.is_object() && s.value("ready", false);
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto t1 = std::chrono::steady_clock::now();
    if (!ready) {
      state.SkipWithError("program did not become ready");
      return;
    }
    ready_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    // Idle: let start-up threads (and the key derivation) settle first.
    std::this_thread::sleep_for(idle_wait(c == Case::Fresh));
    rss_mib.push_back(static_cast<double>(resident_kib(p.pid())) / 1024.0);
    // STARTUP_BENCH_SMAPS=<file>: the idle process's memory map is copied
    // there, for finding where the resident memory goes.
    if (const char* smaps = std::getenv("STARTUP_BENCH_SMAPS"); smaps && *smaps)
      std::ofstream(smaps) << std::ifstream("/proc/" + std::to_string(p.pid()) + "/smaps").rdbuf();
    for (const auto& [name, ms] : startup_steps(p.session_log_text())) steps[name].push_back(ms);
    p.control("/exit", {{"code", 0}});
    p.wait_exit();
  }
  bench::Targets t;
  const double ready = bench::quantile(ready_ms, 0.5), rss = bench::quantile(rss_mib, 0.5);
  state.counters["ready_min_ms"] = bench::quantile(ready_ms, 0);
  switch (c) {
    case Case::Fresh:
      t.below(state, "ready_ms", ready, 50, "ms");
      state.counters["idle_rss_mib"] = rss;
      break;
    case Case::SignedIn:
      t.below(state, "ready_ms", ready, 80, "ms");
      state.counters["idle_rss_mib"] = rss;
      break;
    case Case::Large:
      if (snippets == 10000) {
        t.below(state, "ready_ms", ready, 80, "ms");
        t.below(state, "idle_rss_mib", rss, 40, "MiB");
      } else {
        state.counters["ready_ms"] = ready;
        state.counters["idle_rss_mib"] = rss;
      }
      break;
  }
  for (auto& [name, ms] : steps) state.counters["step:" + name] = bench::quantile(ms, 0.5);
}

// The main window's first read of the snippet list from the launch: the
// program started on a data folder in use with N snippets, the list asked
// for as soon as the main window's address is printed (again until it
// answers), the time from exec to the whole answer, checked to hold every
// snippet in stored order (targets at 10,000: under 40 ms; at 100,000: under
// 300 ms); then the resident memory once idle after that read (target at
// 10,000: under 40 MiB).
void BM_FirstListRead(benchmark::State& state) {
  const int snippets = static_cast<int>(state.range(0));
  testing::TempDir prepared;
  if (!prepare(state, prepared, Case::Large, snippets)) return;
  std::vector<double> first_ms, reply_ms, rss_mib;
  for (auto _ : state) {
    testing::TempDir root;
    copy_tree(prepared.path(), root.path());
    write_signed_in(root.path());
    const auto t0 = std::chrono::steady_clock::now();
    testing::Program p(root.path());
    testing::HttpResult answer;
    double last_call_ms = 0;
    while (answer.status != 200 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
      const std::string url = p.main_window_url();
      if (url.empty()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      const auto c0 = std::chrono::steady_clock::now();
      answer = testing::call(testing::endpoint_of(url), "get_all_snippets");
      last_call_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c0).count();
      if (answer.status != 200) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (answer.status != 200) {
      state.SkipWithError("the list was not answered");
      return;
    }
    auto list = nlohmann::json::parse(answer.body, nullptr, false);
    if (!list.is_array() || static_cast<int>(list.size()) != snippets ||
        list.back().value("id", "") != fmt::format("00000000-0000-4000-8000-{:012}", snippets - 1)) {
      state.SkipWithError("the list does not hold every snippet in order");
      return;
    }
    list = nullptr;
    first_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    reply_ms.push_back(last_call_ms);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    std::this_thread::sleep_for(idle_wait(false));
    rss_mib.push_back(static_cast<double>(resident_kib(p.pid())) / 1024.0);
    p.control("/exit", {{"code", 0}});
    p.wait_exit();
  }
  bench::Targets t;
  const double first = bench::quantile(first_ms, 0.5), rss = bench::quantile(rss_mib, 0.5);
  state.counters["reply_ms"] = bench::quantile(reply_ms, 0.5);
  if (snippets == 10000) {
    t.below(state, "first_list_ms", first, 40, "ms");
    t.below(state, "idle_rss_after_list_mib", rss, 40, "MiB");
  } else if (snippets == 100000) {
    t.below(state, "first_list_ms", first, 300, "ms");
    state.counters["idle_rss_after_list_mib"] = rss;
  } else {
    state.counters["first_list_ms"] = first;
    state.counters["idle_rss_after_list_mib"] = rss;
  }
}

void BM_StartupFresh(benchmark::State& state) { run(state, Case::Fresh); }
void BM_StartupSignedIn(benchmark::State& state) { run(state, Case::SignedIn); }
void BM_StartupLarge(benchmark::State& state) { run(state, Case::Large, static_cast<int>(state.range(0))); }
BENCHMARK(BM_StartupFresh)->UseManualTime()->Iterations(launches())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupSignedIn)->UseManualTime()->Iterations(launches())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupLarge)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(launches())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstListRead)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(launches())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
