// The JSON file store with 10,000 snippets: loading snippets.json into the
// store, and one save of the whole store (serialize, atomic write, sync
// change record). Also the import of a 100,000-entry JSON export into an
// empty store (read, parse, de-duplication, one save; target: under 1 s),
// and what an expansion's use count writes on the expansion's own path at
// 10 to 100,000 snippets (targets: under 4 KB and no fsync, whatever the
// library's size), checked against the file once the counts are written.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench_target.h"
#include "snippets/snippet_data.h"
#include "snippets/snippet_import.h"

#include "core/env.h"
#include "core/posix_env.h"
#include "snippets/snippet_store.h"
#include "support/forwarding_env.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

constexpr int kSnippets = 10000;

struct DataFolder {
  fs::path root;
  explicit DataFolder(int snippets = kSnippets) {
    root = fs::temp_directory_path() / ("quillon-bench-json-store-" + std::to_string(::getpid()));
    fs::create_directories(root / "quillex");
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    snippets::snippets_store_reset();
    auto g = snippets::snippets_write();
    for (int i = 0; i < snippets; ++i) {
      snippets::Snippet s;
      s.id = "snippet-" + std::to_string(i);
      s.name = "Snippet " + std::to_string(i);
      s.abbreviation = ";s" + std::to_string(i);
      s.content = "The expansion text of snippet number " + std::to_string(i) + ", a line of ordinary length.";
      s.createdAt = s.updatedAt = "2026-12-16T10:00:00.000Z";
      g->data().snippets.push_back(std::move(s));
    }
    if (!snippets::snippets_save(std::move(*g))) std::abort();
  }
  ~DataFolder() {
    snippets::snippets_store_reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_Load10kSnippets(benchmark::State& state) {
  DataFolder d;
  for (auto _ : state) {
    snippets::snippets_store_reset();
    benchmark::DoNotOptimize(snippets::snippets_shared()->size());
  }
}
BENCHMARK(BM_Load10kSnippets)->Unit(benchmark::kMillisecond);

void BM_Save10kSnippets(benchmark::State& state) {
  DataFolder d;
  for (auto _ : state) {
    auto g = snippets::snippets_write();
    g->data().snippets[0].useCount += 1;
    if (!snippets::snippets_save(std::move(*g))) std::abort();
  }
}
BENCHMARK(BM_Save10kSnippets)->Unit(benchmark::kMillisecond);

void BM_Import100kJson(benchmark::State& state) {
  DataFolder d;
  const fs::path file = d.root / "import.json";
  {
    std::string text = "{\"snippets\": {";
    for (int i = 0; i < 100000; ++i)
      text += (i ? ",\n" : "") + std::string("\";imp") + std::to_string(i) + "\": \"Imported expansion text number " +
              std::to_string(i) + ", of ordinary length.\"";
    text += "}}";
    if (!core::env().write_file_atomic(file, text)) std::abort();
  }
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto g = snippets::snippets_write();
      g->data().snippets.clear();
      if (!snippets::snippets_save(std::move(*g))) std::abort();
    }
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    auto r = snippets::import_snippets_json(file.string());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!r || r->count != 100000) state.SkipWithError("the import did not add every entry");
  }
  bench::Targets{}.below(state, "median_ms", bench::quantile(ms, 0.5), 1000.0, "ms");
}
BENCHMARK(BM_Import100kJson)->Iterations(3)->Unit(benchmark::kMillisecond);

// The snippet list's reply text, written from the store's shared list.
void BM_ListReply(benchmark::State& state) {
  DataFolder d(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto text = snippets::snippets_reply_text(*snippets::snippets_shared());
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ListReply)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Counts the bytes written to files and the fsyncs of files and folders by
// the thread that made it (the expansion's path; the deferred save's own
// thread is not counted).
class CountingEnv final : public testing::ForwardingEnv {
 public:
  std::atomic<uint64_t> bytes{0}, syncs{0};
  const std::thread::id counted_thread = std::this_thread::get_id();
  bool counts() const { return std::this_thread::get_id() == counted_thread; }

  core::Result<std::unique_ptr<core::WritableFile>> open_writable(const core::Path& p, core::OpenMode how,
                                                                  uint32_t mode) override {
    auto f = ForwardingEnv::open_writable(p, how, mode);
    if (!f) return f;
    return std::unique_ptr<core::WritableFile>(std::make_unique<File>(*this, std::move(*f)));
  }
  core::Status sync_dir(const core::Path& d) override {
    if (counts()) ++syncs;
    return ForwardingEnv::sync_dir(d);
  }

 private:
  class File final : public core::WritableFile {
   public:
    File(CountingEnv& env, std::unique_ptr<core::WritableFile> f) : env_(env), f_(std::move(f)) {}
    core::Status append(std::string_view data) override {
      if (env_.counts()) env_.bytes += data.size();
      return f_->append(data);
    }
    core::Status sync() override {
      if (env_.counts()) ++env_.syncs;
      return f_->sync();
    }
    core::Status close() override { return f_->close(); }

   private:
    CountingEnv& env_;
    std::unique_ptr<core::WritableFile> f_;
  };
};

// The use count of an expansion, as the expansion job makes it: the bytes
// and fsyncs on its path, and its time.
void BM_UseCountPerExpansion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DataFolder d(n);
  auto counting = std::make_shared<CountingEnv>();
  core::ScopedEnv scoped(counting);
  uint64_t counted = 0;
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!snippets::snippet_use_count_increment("snippet-" + std::to_string(n / 2))) std::abort();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    ++counted;
  }
  const double bytes = static_cast<double>(counting->bytes.load()) / static_cast<double>(counted);
  const double syncs = static_cast<double>(counting->syncs.load()) / static_cast<double>(counted);
  // The counts reach the file, all of them.
  if (!snippets::snippet_counts_flush()) std::abort();
  auto text = core::env().read_file_if_exists(d.root / "quillex" / "snippets.json");
  auto stored = snippets::snippet_by_id("snippet-" + std::to_string(n / 2));
  snippets::snippets_store_reset();
  auto reread = snippets::snippet_by_id("snippet-" + std::to_string(n / 2));
  if (!text || !*text || !reread || !*reread || (*reread)->useCount != counted || !stored || !*stored ||
      (*stored)->useCount != counted)
    state.SkipWithError("the file does not hold every count");
  bench::Targets t;
  t.below(state, "bytes_per_expansion", bytes, 4096, "B");
  t.below(state, "fsyncs_per_expansion", syncs, 1, "fsyncs");
  state.counters["count_p50_us"] = bench::quantile(us, 0.5);
}
BENCHMARK(BM_UseCountPerExpansion)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
