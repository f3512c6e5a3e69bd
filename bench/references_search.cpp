// Full-text search of the references library at 50,000 papers: generated
// titles, authors, abstracts and bodies of a few hundred words, then one- to
// three-word searches (the search command's body, limit 50), with `fullText`
// false (title, authors, abstract) and true (every column). Reports the
// median and the 95th percentile per search; the target is under 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "references/storage/connection.h"
#include "references/storage/paper_json.h"
#include "references/storage/search.h"
#include "support/temp_dir.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr int kPapers = 50'000;
constexpr int kSearches = 300;
constexpr std::string_view kInsert =
    "INSERT INTO papers (id, title, authors_json, journal, year, abstract, body_markdown, added_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)";

// A vocabulary of made-up words whose use follows a Zipf-like law, so that
// some words are in most papers and most are rare.
class Words {
 public:
  explicit Words(std::mt19937& rng) : rng_(rng) {
    const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "pha", "gen", "cel",
                               "bio", "mor", "dyn", "tek", "lys", "ox", "qua", "ri"};
    for (int i = 0; i < 6000; ++i) {
      std::string w;
      int n = 2 + static_cast<int>(rng_() % 3);
      for (int k = 0; k < n; ++k) w += syllables[rng_() % std::size(syllables)];
      words_.push_back(w);
    }
  }
  const std::string& pick() {
    // Inverse of a power law over the vocabulary's ranks.
    double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
    size_t rank = static_cast<size_t>(std::pow(static_cast<double>(words_.size()), u)) - 1;
    return words_[std::min(rank, words_.size() - 1)];
  }
  std::string text(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      if (i) out += ' ';
      out += pick();
    }
    return out;
  }

 private:
  std::mt19937& rng_;
  std::vector<std::string> words_;
};

struct Library {
  testing::TempDir root;
  std::vector<std::string> queries;
  std::string error;
};

Library& library() {
  static Library* lib = [] {
    auto* l = new Library();
    setenv("ZORVA_DATA_ROOT", l->root.path().c_str(), 1);
    references::references_db_reset_for_testing();
    std::mt19937 rng(42);
    Words words(rng);
    auto lock = references::references_db_lock();
    if (!lock) {
      l->error = lock.error();
      return l;
    }
    auto& db = lock->db();
    auto tx = references::Transaction::begin(db);
    if (!tx) {
      l->error = "could not prepare the library";
      return l;
    }
    for (int i = 0; i < kPapers; ++i) {
      std::vector<references::Author> authors;
      for (int a = 0, n = 1 + static_cast<int>(rng() % 6); a < n; ++a) authors.push_back({words.pick(), words.pick(), std::nullopt});
      auto st = db.prepare(kInsert);
      st->bind(1, "paper-" + std::to_string(i)).bind(2, words.text(8)).bind(3, references::authors_to_json(authors));
      st->bind(4, words.text(3)).bind(5, int64_t{1990 + i % 35}).bind(6, words.text(90));
      st->bind(7, words.text(250 + static_cast<int>(rng() % 150))).bind(8, int64_t{i});
      if (auto r = st->run(); !r) {
        l->error = r.error();
        return l;
      }
    }
    if (auto c = tx->commit(); !c) l->error = c.error();
    for (int i = 0; i < kSearches; ++i) l->queries.push_back(words.text(1 + i % 3));
    return l;
  }();
  return *lib;
}

void run_searches(benchmark::State& state, bool full_text) {
  Library& lib = library();
  if (!lib.error.empty()) {
    state.SkipWithError(lib.error.c_str());
    return;
  }
  std::vector<double> samples;
  size_t next = 0, hits = 0;
  for (auto _ : state) {
    const std::string& q = lib.queries[next++ % lib.queries.size()];
    auto t0 = Clock::now();
    auto r = references::papers_search(q, full_text, references::kDefaultSearchLimit);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    hits += r->size();
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  std::sort(samples.begin(), samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2];
  state.counters["p95_ms"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
  state.counters["hits_per_search"] = static_cast<double>(hits) / static_cast<double>(samples.size());
}

void BM_SearchTitleAuthorsAbstract(benchmark::State& state) { run_searches(state, false); }
void BM_SearchFullText(benchmark::State& state) { run_searches(state, true); }

BENCHMARK(BM_SearchTitleAuthorsAbstract)->UseManualTime()->Iterations(kSearches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFullText)->UseManualTime()->Iterations(kSearches)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
