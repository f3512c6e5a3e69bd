// Sync's work on whole data files, as a pass does it:
//   HashMergeWriteBack  two 10,000-snippet copies (half of the items edited
//                       later in the cloud), new bytes each round: both
//                       content hashes, the merge
//                       by id through the snippet store's reader and writer,
//                       and the atomic write of the result (target: under
//                       150 ms together, median). Copies in two forms: as
//                       another program wrote them (members left out, so
//                       the merge rewrites every item), and as the store's
//                       own writer writes them (the usual case: every
//                       device writes the file with it). Measured after a
//                       warm-up: the
//                       first pass in a fresh process also pays the
//                       allocator's first large mappings (page faults, about
//                       1 s on a loaded VM), which a running program pays
//                       once, at the first large file it handles. The
//                       last round's hashes are checked against the parsed
//                       tree written back canonically.
//   UpdateTimeScan      the newest "updatedAt" of a 5 MB notes-shaped file
//                       (target: under 30 ms)
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_target.h"
#include "core/env.h"
#include "core/strict_json.h"
#include "lib/wiring.h"
#include "snippets/snippet_data.h"
#include "sync/content_hash.h"
#include "sync/json_value_text.h"
#include "sync/kind_merge.h"
#include "sync/updated_at.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

constexpr int kSnippets = 10000;
constexpr size_t kNotesBytes = 5 * 1024 * 1024;

// The copy as the store's own writer writes it.
std::string store_form(const std::string& text) {
  auto data = snippets::snippet_data_from_text(text);
  if (!data) std::abort();
  return snippets::snippet_data_to_text(*data);
}

std::string snippets_file(bool cloud) {
  nlohmann::ordered_json doc;
  auto& list = doc["snippets"] = nlohmann::ordered_json::array();
  for (int i = 0; i < kSnippets; ++i) {
    const bool edited = cloud && i % 2 == 0;
    list.push_back({{"id", "snippet-" + std::to_string(i)},
                    {"name", "Snippet " + std::to_string(i)},
                    {"abbreviation", ";s" + std::to_string(i)},
                    {"content", std::string(edited ? "Edited" : "The") + " expansion text of snippet number " +
                                    std::to_string(i) + ", a line of ordinary length."},
                    {"tags", {"work"}},
                    {"createdAt", "2026-12-16T10:00:00.000+00:00"},
                    {"updatedAt", edited ? "2026-12-17T10:00:00.000+00:00" : "2026-12-16T10:00:00.000+00:00"},
                    {"useCount", i % 7}});
  }
  doc["settings"] = nlohmann::ordered_json::object();
  doc["folders"] = nlohmann::ordered_json::array();
  return doc.dump(2);
}

std::string notes_file() {
  nlohmann::ordered_json doc;
  auto& notes = doc["notes"] = nlohmann::ordered_json::array();
  const std::string body(2000, 'x');
  for (int i = 0; doc.dump().size() < kNotesBytes; ++i) {
    for (int j = 0; j < 100; ++j, ++i)
      notes.push_back({{"id", "note-" + std::to_string(i)},
                       {"title", "Note " + std::to_string(i)},
                       {"content", body},
                       {"tags", nlohmann::ordered_json::array()},
                       {"createdAt", "2026-01-01T00:00:00+00:00"},
                       {"updatedAt", "2026-0" + std::to_string(1 + i % 9) + "-01T00:00:00.123+00:00"}});
  }
  doc["folders"] = nlohmann::ordered_json::array();
  return doc.dump(2);
}

// The v3 hash the slow way: the parsed tree written back canonically, hashed
// as bytes (a kind hashed raw).
std::string v3_through_tree(std::string_view bytes) {
  auto doc = core::parse_json(bytes, core::JsonForm::Text);
  if (!doc || doc->max_depth > 128) std::abort();
  return sync::content_hash_v3(sync::SyncFileType::Chords,
                               sync::json_value_text(*doc, {.canonical = true, .strip_use_count = true}));
}

void HashMergeWriteBack(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("quillon-bench-sync-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  lib::wire_sync();
  std::string local = snippets_file(false), cloud = snippets_file(true);
  if (state.range(0) == 1) {
    local = store_form(local);
    cloud = store_form(cloud);
  }
  // Each round's copies are new bytes (two letters of one item's text
  // change), as a merge's copies are: hashes of bytes seen before are kept
  // and would not be taken again.
  const size_t local_at = local.find("The expansion"), cloud_at = cloud.find("Edited expansion");
  if (local_at == std::string::npos || cloud_at == std::string::npos) std::abort();
  std::vector<double> ms, hash_ms, merge_ms, write_ms;
  auto since = [](auto t) { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count(); };
  // Counted across calls: the framework calls this function more than once
  // (the warm-up, then the measured run), and a count that started again
  // would repeat bytes whose hashes the memo still holds.
  static int round = 0;
  std::pair<std::string, std::string> last;
  for (auto _ : state) {
    ++round;
    for (auto* copy : {&local[local_at], &cloud[cloud_at]}) {
      copy[0] = static_cast<char>('A' + round % 26);
      copy[1] = static_cast<char>('a' + round / 26 % 26);
    }
    const auto t0 = std::chrono::steady_clock::now();
    auto h1 = sync::content_hash_v3(sync::SyncFileType::Snippets, local);
    auto h2 = sync::content_hash_v3(sync::SyncFileType::Snippets, cloud);
    benchmark::DoNotOptimize(h1 != h2);
    hash_ms.push_back(since(t0));
    const auto t1 = std::chrono::steady_clock::now();
    auto merged = sync::sync_merge_all(sync::SyncFileType::Snippets, local, cloud, {}, {});
    if (!merged || merged->counts.both != static_cast<size_t>(kSnippets)) std::abort();
    merge_ms.push_back(since(t1));
    const auto t2 = std::chrono::steady_clock::now();
    if (!core::env().write_file_atomic(dir / "snippets.json", merged->text)) std::abort();
    write_ms.push_back(since(t2));
    ms.push_back(since(t0));
    last = {std::move(h1), std::move(h2)};
  }
  // After the rounds (a tree freed between them would change what the next
  // one pays for memory): the last round's hashes are those of the slow way.
  if (!ms.empty() && (last.first != v3_through_tree(local) || last.second != v3_through_tree(cloud))) std::abort();
  state.counters["hash_ms"] = bench::quantile(hash_ms, 0.5);
  state.counters["merge_ms"] = bench::quantile(merge_ms, 0.5);
  state.counters["write_ms"] = bench::quantile(write_ms, 0.5);
  fs::remove_all(dir);
  bench::Targets{state.range(0) == 1 ? "store's form" : "another program's form"}.below(state, "median_ms", bench::quantile(ms, 0.5), 150.0, "ms");
}
BENCHMARK(HashMergeWriteBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0);

void UpdateTimeScan(benchmark::State& state) {
  const std::string notes = notes_file();
  state.counters["bytes"] = static_cast<double>(notes.size());
  for (auto _ : state) {
    auto t = sync::sync_latest_updated_at(sync::SyncFileType::Notes, notes);
    if (!t) std::abort();
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(UpdateTimeScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
