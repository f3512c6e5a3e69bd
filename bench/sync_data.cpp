// Sync's work on whole data files, as a pass does it:
//   HashMergeWriteBack  two copies of <count> snippets (half of the items
//                       edited later in the cloud), new bytes each round:
//                       both content hashes, the merge
//                       by id through the snippet store's reader and writer,
//                       and the atomic write of the result (target: under
//                       150 ms together at 10,000, median; under 1 s at
//                       100,000; 1,000 for the growth). Copies in two forms: as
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
//                       tree written back canonically, and its merge against
//                       the store's own records merged by id and written
//                       by the store's writer.
//   UpdateTimeScan      the newest "updatedAt" of a 5 MB notes-shaped file
//                       (target: under 30 ms)
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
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

constexpr size_t kNotesBytes = 5 * 1024 * 1024;

// The copy as the store's own writer writes it.
std::string store_form(const std::string& text) {
  auto data = snippets::snippet_data_from_text(text);
  if (!data) std::abort();
  return snippets::snippet_data_to_text(*data);
}

std::string snippets_file(bool cloud, int count) {
  nlohmann::ordered_json doc;
  auto& list = doc["snippets"] = nlohmann::ordered_json::array();
  for (int i = 0; i < count; ++i) {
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

// The merge the slow way: both copies read as the store's records, each
// local snippet replaced by a newer cloud copy of its id, the cloud's other
// snippets after them (none here: both copies hold every id), written by the
// store's writer.
std::string merged_through_records(const std::string& local, const std::string& cloud) {
  auto l = snippets::snippet_data_from_text(local);
  auto c = snippets::snippet_data_from_text(cloud);
  if (!l || !c || !c->folders.empty() || !l->folders.empty()) std::abort();
  std::map<std::string_view, const snippets::Snippet*> by_id;
  for (const auto& s : c->snippets) by_id[s.id] = &s;
  for (auto& s : l->snippets) {
    auto it = by_id.find(s.id);
    if (it == by_id.end()) std::abort();
    if (it->second->updatedAt > s.updatedAt) s = *it->second;
  }
  if (l->snippets.size() != c->snippets.size()) std::abort();
  return snippets::snippet_data_to_text(*l);
}

void HashMergeWriteBack(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("quillon-bench-sync-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  lib::wire_sync();
  const int count = static_cast<int>(state.range(1));
  std::string local = snippets_file(false, count), cloud = snippets_file(true, count);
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
    if (!merged || merged->counts.both != static_cast<size_t>(count)) std::abort();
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
  if (!ms.empty()) {
    auto merged = sync::sync_merge_all(sync::SyncFileType::Snippets, local, cloud, {}, {});
    if (!merged || merged->text != merged_through_records(local, cloud)) std::abort();
  }
  state.counters["hash_ms"] = bench::quantile(hash_ms, 0.5);
  state.counters["merge_ms"] = bench::quantile(merge_ms, 0.5);
  state.counters["write_ms"] = bench::quantile(write_ms, 0.5);
  fs::remove_all(dir);
  const std::string form = state.range(0) == 1 ? "store's form" : "another program's form";
  const double median = bench::quantile(ms, 0.5);
  if (count == 10000) {
    bench::Targets{form}.below(state, "median_ms", median, 150.0, "ms");
  } else if (count == 100000) {
    bench::Targets{form + ", 100k"}.below(state, "median_ms", median, 1000.0, "ms");
  } else {
    state.counters["median_ms"] = median;
    state.SetLabel(form + ", " + std::to_string(count) + " (growth)");
  }
}
BENCHMARK(HashMergeWriteBack)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({1, 1000})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(1.0);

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
