// Full-text search of the references library at 50,000 papers: generated
// titles, authors, abstracts and bodies of a few hundred words whose words
// follow a Zipf law, then one- to three-word searches (the search command's
// body, limit 50), with `fullText` false (title, authors, abstract) and true
// (every column). Query words are drawn evenly from the vocabulary, as a
// person searches for topic words rather than for the commonest ones.
// Reports the median and the 95th percentile per search; the target is a
// 95th percentile under 10 ms. A last pair measures the worst case, the
// commonest word alone, which stands in every paper: every paper is then
// ranked. After timing, a few searches of each kind (and the commonest
// word) are checked against one statement that ranks every matching row
// with FTS5's bm25(): the same papers in the same order with the same
// scores.
//
// REFERENCES_BENCH_DIR names a folder that keeps the generated library
// between runs (generation takes about a minute); REFERENCES_BENCH_PAPERS
// sets another library size for the growth (5000, 200000), in a folder of
// its own. The search lists are built before the timing when the library
// lacks them (the time it took is reported), unless REFERENCES_BENCH_LISTS
// is 0: a library kept without them then measures the ranking over the
// full-text index alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_target.h"
#include "core/posix_env.h"
#include "references/storage/connection.h"
#include "references/storage/paper_json.h"
#include "references/storage/search.h"
#include "references/storage/search_lists.h"
#include "support/temp_dir.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultPapers = 50'000;
constexpr int kSearches = 300;
constexpr std::string_view kInsert =
    "INSERT INTO papers (id, title, authors_json, journal, year, abstract, body_markdown, added_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)";

// A vocabulary of made-up words whose use follows a Zipf-like law, so that
// some words are in most papers and most are rare.
class Words {
 public:
  Words() {
    std::mt19937 rng(42);
    const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "pha", "gen", "cel",
                               "bio", "mor", "dyn", "tek", "lys", "ox", "qua", "ri"};
    for (int i = 0; i < 6000; ++i) {
      std::string w;
      int n = 2 + static_cast<int>(rng() % 3);
      for (int k = 0; k < n; ++k) w += syllables[rng() % std::size(syllables)];
      words_.push_back(w);
    }
  }
  const std::string& pick(std::mt19937& rng) const {
    // Inverse of a power law over the vocabulary's ranks.
    double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    size_t rank = static_cast<size_t>(std::pow(static_cast<double>(words_.size()), u)) - 1;
    return words_[std::min(rank, words_.size() - 1)];
  }
  // Any word, each as likely as another.
  const std::string& uniform(std::mt19937& rng) const { return words_[rng() % words_.size()]; }
  const std::string& commonest() const { return words_[0]; }
  std::string text(std::mt19937& rng, int count) const {
    std::string out;
    for (int i = 0; i < count; ++i) {
      if (i) out += ' ';
      out += pick(rng);
    }
    return out;
  }

 private:
  std::vector<std::string> words_;
};

int papers_count() {
  const char* n = std::getenv("REFERENCES_BENCH_PAPERS");
  return n && *n ? std::atoi(n) : kDefaultPapers;
}

core::Status generate(const Words& words) {
  const int kPapers = papers_count();
  std::mt19937 rng(1);
  auto lock = references::references_db_lock();
  if (!lock) return std::move(lock).take_error();
  auto& db = lock->db();
  auto tx = references::Transaction::begin(db);
  if (!tx) return std::move(tx).take_error();
  for (int i = 0; i < kPapers; ++i) {
    std::vector<references::Author> authors;
    int n = 1 + static_cast<int>(rng() % 6);
    for (int a = 0; a < n; ++a) authors.push_back({words.pick(rng), words.pick(rng), std::nullopt});
    std::string title = words.text(rng, 8), journal = words.text(rng, 3), abstract = words.text(rng, 90);
    std::string body = words.text(rng, 250 + static_cast<int>(rng() % 150));
    auto st = db.prepare(kInsert);
    if (!st) return std::move(st).take_error();
    st->bind(1, "paper-" + std::to_string(i)).bind(2, title).bind(3, references::authors_to_json(authors));
    st->bind(4, journal).bind(5, int64_t{1990 + i % 35}).bind(6, abstract).bind(7, body).bind(8, int64_t{i});
    if (auto r = st->run(); !r) return r;
  }
  if (auto st = tx->commit(); !st) return st;
  // The library written in one transaction otherwise stays in the write-ahead
  // log (this process never closes the connection), and every search would
  // read its pages through the log's index, as no library in use does.
  return db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The search lists, built as the account's upkeep builds them when they
// are missing (kept with the library); the seconds it took.
core::Status build_lists(double& seconds) {
  const auto t0 = Clock::now();
  for (;;) {
    auto lock = references::references_db_lock();
    if (!lock) return std::move(lock).take_error();
    auto done = references::search_lists_build_step(lock->db(), 1000);
    if (!done) return std::move(done).take_error();
    if (*done) break;
  }
  seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return {};
}

struct Library {
  double lists_build_s = 0;
  testing::TempDir temp;
  std::vector<std::string> queries;
  std::string commonest;
  std::string error;
};

Library& library() {
  static Library* lib = [] {
    auto* l = new Library();
    const char* keep = std::getenv("REFERENCES_BENCH_DIR");
    std::filesystem::path root = keep && *keep ? std::filesystem::path(keep) : l->temp.path();
    if (keep && *keep && papers_count() != kDefaultPapers) root /= std::to_string(papers_count());
    std::filesystem::create_directories(root / "quillex");
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    references::references_db_close();
    Words words;
    std::mt19937 rng(7);
    for (int i = 0; i < kSearches; ++i) {
      std::string q;
      for (int k = 0; k <= i % 3; ++k) q += (k ? " " : "") + words.uniform(rng);
      l->queries.push_back(q);
    }
    l->commonest = words.commonest();
    if (!std::filesystem::exists(root / "quillex" / "references.db"))
      if (auto st = generate(words); !st) l->error = st.error();
    const char* lists = std::getenv("REFERENCES_BENCH_LISTS");
    if (l->error.empty() && !(lists && std::string_view(lists) == "0"))
      if (auto st = build_lists(l->lists_build_s); !st) l->error = st.error();
    return l;
  }();
  return *lib;
}

// The best `limit` papers by bm25() over every matching row, as (id, score).
std::vector<std::pair<std::string, double>> ranked_by_statement(const std::string& query, bool full_text,
                                                                uint64_t limit) {
  std::vector<std::pair<std::string, double>> out;
  auto lock = references::references_db_lock();
  if (!lock) return out;
  auto st = lock->db().prepare(
      "SELECT p.id, bm25(papers_fts, 10.0, 5.0, 3.0, 2.0, 1.0) AS rank FROM papers p "
      "JOIN papers_fts ON papers_fts.rowid = p.rowid WHERE papers_fts MATCH ?1 ORDER BY rank, p.rowid LIMIT ?2");
  if (!st) return out;
  st->bind(1, references::search_match_expression(references::search_terms(query), full_text));
  st->bind(2, static_cast<int64_t>(limit));
  for (;;) {
    auto row = st->step();
    if (!row || !*row) break;
    out.emplace_back(st->column_text(0), st->column_float(1));
  }
  return out;
}

// Empty when the search answers as ranking every row does.
std::string check_against_statement(const Library& lib, bool full_text) {
  std::vector<std::string> queries(lib.queries.begin(), lib.queries.begin() + 8);
  queries.push_back(lib.commonest);
  for (const auto& q : queries) {
    auto r = references::papers_search(q, full_text, references::kDefaultSearchLimit);
    if (!r) return r.error();
    std::vector<std::pair<std::string, double>> got;
    for (const auto& h : *r) got.emplace_back(h.paper.id, h.score);
    if (got != ranked_by_statement(q, full_text, references::kDefaultSearchLimit))
      return "the search of \"" + q + "\" differs from ranking every matching row";
  }
  return {};
}

void run_searches(benchmark::State& state, bool full_text, bool commonest) {
  Library& lib = library();
  if (!lib.error.empty()) {
    state.SkipWithError(lib.error.c_str());
    return;
  }
  std::vector<double> samples;
  size_t next = 0, hits = 0;
  for (auto _ : state) {
    const std::string& q = commonest ? lib.commonest : lib.queries[next++ % lib.queries.size()];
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
  // After the timing, so that no search is timed on what the check left
  // (a page cache, a phrase's kept counts).
  if (!commonest)
    if (std::string differs = check_against_statement(lib, full_text); !differs.empty()) {
      state.SkipWithError(differs.c_str());
      return;
    }
  state.counters["median_ms"] = bench::quantile(samples, 0.5);
  state.counters["lists_build_s"] = lib.lists_build_s;
  state.counters["hits_per_search"] = static_cast<double>(hits) / static_cast<double>(samples.size());
  if (commonest) state.counters["p95_ms"] = bench::quantile(samples, 0.95);
  else if (papers_count() == kDefaultPapers)
    bench::Targets{}.below(state, "p95_ms", bench::quantile(samples, 0.95), 10.0, "ms");
  else state.counters["p95_ms"] = bench::quantile(samples, 0.95);
}

void BM_SearchTitleAuthorsAbstract(benchmark::State& state) { run_searches(state, false, false); }
void BM_SearchFullText(benchmark::State& state) { run_searches(state, true, false); }
void BM_SearchCommonestWordTitleAuthorsAbstract(benchmark::State& state) { run_searches(state, false, true); }
void BM_SearchCommonestWordFullText(benchmark::State& state) { run_searches(state, true, true); }

BENCHMARK(BM_SearchTitleAuthorsAbstract)->UseManualTime()->Iterations(kSearches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFullText)->UseManualTime()->Iterations(kSearches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommonestWordTitleAuthorsAbstract)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommonestWordFullText)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
