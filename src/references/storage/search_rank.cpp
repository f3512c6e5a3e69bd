// Speaks SQLite's FTS5 extension interface, which sqlite_db.h keeps out of
// the rest of the library.
#include "references/storage/search_rank.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "references/storage/fts5_api.h"

namespace quillon::references {

namespace {


// The index's row lengths (tokens in all columns), by ascending rowid: what
// xColumnSize(-1) answers for each row, read in one pass over the size table.
class RowLengths {
 public:
  RowLengths(sqlite3* db, const std::string& size_table)
      : db_(db), select_("SELECT id, sz FROM \"" + size_table + "\" ORDER BY id") {}

  // Reads the sizes again when the database changed since they were read:
  // a commit of any connection moves the data version, a change of this
  // connection the change count. Inside a write transaction the copy serves
  // that statement only, since what it saw may still be rolled back; so
  // does it where the data version cannot be read.
  void refresh(int columns) {
    unsigned int version = 0;
    const bool versioned = sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version) == SQLITE_OK;
    const sqlite3_int64 changes = sqlite3_total_changes64(db_);
    if (valid_ && version == version_ && changes == changes_ && columns == columns_) return;
    load(columns);
    version_ = version;
    changes_ = changes;
    columns_ = columns;
    valid_ = versioned && sqlite3_txn_state(db_, "main") != SQLITE_TXN_WRITE;
  }

  // The IDFs of a phrase (per column of a split) from an earlier search of
  // the same data, by the phrase's key; null when unknown. Kept only while
  // the copy is valid beyond one statement, and forgotten with it.
  const std::vector<double>* phrase_idf(const std::string& key) const {
    if (!valid_) return nullptr;
    auto it = idf_.find(key);
    return it == idf_.end() ? nullptr : &it->second;
  }
  void keep_phrase_idf(const std::string& key, std::vector<double> idf) {
    if (!valid_) return;
    if (idf_.size() >= kKeptPhrases) idf_.clear();
    idf_[key] = std::move(idf);
  }

  // The row's length; nullopt for a row the copy lacks. Rows are asked for
  // in ascending order, so the search starts where the last one ended.
  std::optional<int> find(sqlite3_int64 rowid) {
    const size_t n = ids_.size();
    size_t lo = hint_ < n && ids_[hint_] <= rowid ? hint_ : 0, hi = lo, step = 1;
    while (hi < n && ids_[hi] < rowid) {
      lo = hi;
      hi += step;
      step *= 2;
    }
    auto it = std::lower_bound(ids_.begin() + static_cast<ptrdiff_t>(lo),
                               ids_.begin() + static_cast<ptrdiff_t>(std::min(hi + 1, n)), rowid);
    if (it == ids_.end() || *it != rowid) return std::nullopt;
    hint_ = static_cast<size_t>(it - ids_.begin());
    return lengths_[hint_];
  }

 private:
  // A row whose sizes do not decode as exactly `columns` numbers is left
  // out: FTS5's own reading of it answers (an error, as bm25() gives).
  void load(int columns) {
    ids_.clear();
    lengths_.clear();
    idf_.clear();
    hint_ = 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, select_.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, 1));
        const unsigned char* end = p + sqlite3_column_bytes(st, 1);
        int total = 0;
        bool whole = p != nullptr;
        for (int c = 0; whole && c < columns; ++c) {
          auto v = fts5_varint(p, end);
          whole = v.has_value();
          if (whole) total += static_cast<int>(static_cast<uint32_t>(*v));
        }
        if (!whole || p != end) continue;
        ids_.push_back(sqlite3_column_int64(st, 0));
        lengths_.push_back(total);
      }
    }
    sqlite3_finalize(st);
  }

  sqlite3* db_;
  std::string select_;
  bool valid_ = false;
  unsigned int version_ = 0;
  sqlite3_int64 changes_ = 0;
  int columns_ = 0;
  std::vector<sqlite3_int64> ids_;
  std::vector<int> lengths_;
  size_t hint_ = 0;
  static constexpr size_t kKeptPhrases = 256;
  std::unordered_map<std::string, std::vector<double>> idf_;
};

constexpr const char* kRowsPointer = "quillon_bm25_rows";

bool ranks_before(const RankedRow& a, const RankedRow& b) {
  return a.score < b.score || (a.score == b.score && a.rowid < b.rowid);
}


// The rows of a query, handed over by the function rather than answered to
// the statement, which then yields none: the scored ones offered to `best`,
// those of a query of one phrase collected for scoring once the phrase's
// rows are all counted.
struct DeferredRows {
  BestRows* best = nullptr;
  std::string_view split;          // as for search_rank_best
  std::span<const std::string> phrase_keys;  // as for search_rank_best
  std::span<const double> weights;  // per column; a column past them weighs 1
  sqlite3_int64 rows = 0;  // in the index
  size_t per = 0;          // scored phrases; 0 while nothing was collected
  std::vector<sqlite3_int64> rowids;
  // Per row and scored phrase: f (k1 + 1) / (f + k1 (1 - b + b D / avgdl)).
  std::vector<double> parts;
  std::vector<sqlite3_int64> hits;  // per scored phrase: the rows holding it
  bool walked = false;              // all rows collected at the first row
};

// What one query's rows share. Scored phrase k is phrase k / S's instances
// in column split[k % S] (S = split's size), or the whole phrase k without
// a split (S = 1).
struct QueryStats {
  double avgdl = 0;
  std::vector<int> split;
  std::vector<int> slot;        // per column: its place in split, -1 if absent (0 for all without a split)
  std::vector<double> idf;      // per scored phrase
  std::vector<double> freq;     // per scored phrase, the current row's
  std::vector<double> weights;  // per column, from the collector
  std::vector<uint8_t> present; // per scored phrase, the current row's: an instance seen
  // Whether a phrase's instances after the first are read straight from the
  // position list (phrase_sums_direct) rather than one call each: decided
  // on the query's first row, where both readings are compared.
  bool checked = false;
  bool direct = false;
  DeferredRows* collector = nullptr;  // bound by search_rank_best
  DeferredRows* deferred = nullptr;   // the collector, for a query of one phrase
  size_t per_phrase() const { return split.empty() ? 1 : split.size(); }
};

// Column numbers separated by spaces; a number outside the index is an error.
bool parse_split(std::string_view split, int columns, QueryStats& q) {
  const std::string text(split);
  q.slot.assign(static_cast<size_t>(columns), text.empty() ? 0 : -1);
  for (const char* p = text.c_str(); *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    char* end = nullptr;
    const long col = std::strtol(p, &end, 10);
    if (end == p || col < 0 || col >= columns || q.slot[static_cast<size_t>(col)] >= 0) return false;
    q.slot[static_cast<size_t>(col)] = static_cast<int>(q.split.size());
    q.split.push_back(static_cast<int>(col));
    p = end;
  }
  return true;
}

double idf_of(sqlite3_int64 rows, sqlite3_int64 hits) {
  double idf = std::log((static_cast<double>(rows - hits) + 0.5) / (static_cast<double>(hits) + 0.5));
  return idf <= 0.0 ? 1e-6 : idf;
}

// From half the rows on, the IDF is its floor whatever the count: counting
// a phrase's rows stops there (SQLITE_DONE ends xQueryPhrase's walk as a
// success) rather than walking every row of a word in most papers.
sqlite3_int64 enough_hits(sqlite3_int64 rows) { return rows / 2 + rows % 2; }

// The rows holding the phrase, up to `enough`.
struct RowCount {
  sqlite3_int64 enough;
  sqlite3_int64 rows = 0;
};

int count_row(const Fts5ExtensionApi*, Fts5Context*, void* count) {
  auto& c = *static_cast<RowCount*>(count);
  return ++c.rows >= c.enough ? SQLITE_DONE : SQLITE_OK;
}

// Rows per column of the split that hold the phrase, until every column
// has `enough`.
struct ColumnCounts {
  const QueryStats* q;
  sqlite3_int64 enough;
  std::vector<sqlite3_int64> rows;
};

int count_row_columns(const Fts5ExtensionApi* api, Fts5Context* fts, void* counts) {
  auto& c = *static_cast<ColumnCounts*>(counts);
  Fts5PhraseIter it;
  int col = -1;
  int rc = api->xPhraseFirstColumn(fts, 0, &it, &col);
  for (; rc == SQLITE_OK && col >= 0; api->xPhraseNextColumn(fts, &it, &col))
    if (col < static_cast<int>(c.q->slot.size()) && c.q->slot[static_cast<size_t>(col)] >= 0)
      ++c.rows[static_cast<size_t>(c.q->slot[static_cast<size_t>(col)])];
  if (rc != SQLITE_OK) return rc;
  for (sqlite3_int64 n : c.rows)
    if (n < c.enough) return SQLITE_OK;
  return SQLITE_DONE;
}

// What a phrase's IDFs are kept under: the caller's key for it and the split.
std::string kept_idf_key(const DeferredRows& d, size_t phrase) {
  return std::string(d.split) + '\n' + d.phrase_keys[phrase];
}

// The IDF of a scored phrase is log((N - n + 0.5) / (n + 0.5)) over the N
// rows of the index, n of them matching that phrase alone, at least 1e-6.
int query_stats(const Fts5ExtensionApi* api, Fts5Context* fts, DeferredRows* deferred, RowLengths& lengths,
                QueryStats& q) {
  const int columns = api->xColumnCount(fts);
  if (!parse_split(deferred->split, columns, q)) return SQLITE_ERROR;
  sqlite3_int64 rows = 0, tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc != SQLITE_OK) return rc;
  q.avgdl = static_cast<double>(tokens) / static_cast<double>(rows);
  q.weights.assign(static_cast<size_t>(columns), 1.0);
  for (size_t c = 0; c < q.weights.size() && c < deferred->weights.size(); ++c) q.weights[c] = deferred->weights[c];
  q.collector = deferred;
  const int phrases = api->xPhraseCount(fts);
  if (deferred && phrases == 1) {
    // Every row matching the phrase passes through the function: counting
    // them there gives what xQueryPhrase would.
    q.deferred = deferred;
    deferred->rows = rows;
    deferred->per = q.per_phrase();
    deferred->hits.assign(deferred->per, 0);
    q.idf.assign(deferred->per, 0.0);
    q.freq.resize(deferred->per);
    q.present.resize(deferred->per);
    return SQLITE_OK;
  }
  const bool keyed = deferred->phrase_keys.size() == static_cast<size_t>(phrases);
  for (int i = 0; i < phrases; ++i) {
    std::string key;
    if (keyed) {
      key = kept_idf_key(*deferred, static_cast<size_t>(i));
      if (const auto* known = lengths.phrase_idf(key)) {
        q.idf.insert(q.idf.end(), known->begin(), known->end());
        continue;
      }
    }
    const size_t from = q.idf.size();
    if (q.split.empty()) {
      RowCount hits{enough_hits(rows)};
      rc = api->xQueryPhrase(fts, i, &hits, count_row);
      if (rc != SQLITE_OK) return rc;
      q.idf.push_back(idf_of(rows, hits.rows));
    } else {
      ColumnCounts counts{&q, enough_hits(rows), std::vector<sqlite3_int64>(q.split.size(), 0)};
      rc = api->xQueryPhrase(fts, i, &counts, count_row_columns);
      if (rc != SQLITE_OK) return rc;
      for (sqlite3_int64 hits : counts.rows) q.idf.push_back(idf_of(rows, hits));
    }
    if (keyed) lengths.keep_phrase_idf(key, {q.idf.begin() + static_cast<ptrdiff_t>(from), q.idf.end()});
  }
  q.freq.resize(q.idf.size());
  q.present.resize(q.idf.size());
  return SQLITE_OK;
}

// Adds a phrase's instances to its frequencies: per instance the weight of
// its column to the scored phrase of that column, in instance order.
struct PhraseSums {
  double* f;
  uint8_t* seen;
  const int* slot;
  const double* weight;
  size_t columns;
  void add(int col) const {
    const auto c = static_cast<size_t>(col);
    if (c >= columns || slot[c] < 0) return;
    f[slot[c]] += weight[c];
    seen[slot[c]] = 1;
  }
};

// A phrase's instances from the one xPhraseFirst answered (its column
// `col`), the others one index call each.
void phrase_sums_calls(const Fts5ExtensionApi* api, Fts5Context* fts, Fts5PhraseIter& it, int col, int off,
                       const PhraseSums& sums) {
  for (; col >= 0; api->xPhraseNext(fts, &it, &col, &off)) sums.add(col);
}

// The same, the others read from the rest of the position list the
// iterator stands in, as xPhraseNext reads it, without a call per instance
// (FTS5's stored form: a varint per instance, its offset's step plus 2; a 1
// instead starts the instances of another column, whose number follows,
// then that column's first offset plus 2). A column number that does not
// read as a column ends the list, as it ends xPhraseNext's iteration.
void phrase_sums_direct(const Fts5PhraseIter& it, int col, const PhraseSums& sums) {
  if (col < 0) return;
  const unsigned char* p = it.a;
  const unsigned char* const end = it.b;
  // A column's instances add its weight one after another, in a local
  // until the column ends: the same additions in the same order.
  size_t instances = 1;
  auto flush = [&] {
    const auto c = static_cast<size_t>(col);
    if (c >= sums.columns || sums.slot[c] < 0) return;
    double& f = sums.f[sums.slot[c]];
    double sum = f;
    for (size_t i = 0; i < instances; ++i) sum += sums.weight[c];
    f = sum;
    sums.seen[sums.slot[c]] = 1;
  };
  while (p && p < end) {
    bool column = false;
    if (*p < 0x80) {
      column = *p++ == 1;
    } else {
      auto v = fts5_varint(p, end);
      if (!v) break;
      column = *v == 1;
    }
    if (!column) {
      ++instances;
      continue;
    }
    flush();
    instances = 0;
    auto c = fts5_varint(p, end);
    if (!c) return;
    col = static_cast<int>(static_cast<uint32_t>(*c));
    if (col < 0 || !fts5_varint(p, end)) return;
    instances = 1;
  }
  flush();
}

// Scores the row `fts` stands on: offers it to the collector, or for a
// query of one phrase keeps its parts.
int score_row(const Fts5ExtensionApi* api, Fts5Context* fts, QueryStats& query, RowLengths& lengths) {
  constexpr double k1 = 1.2;
  constexpr double b = 0.75;
  QueryStats* const q = &query;
  int rc = SQLITE_OK;
  const sqlite3_int64 rowid = api->xRowid(fts);
  int tokens = 0;
  if (auto len = lengths.find(rowid)) tokens = *len;
  else rc = api->xColumnSize(fts, -1, &tokens);
  const double D = static_cast<double>(tokens);

  // A scored phrase's frequency is the sum of the weights of the columns of
  // its instances, in instance order; the terms are then summed in
  // scored-phrase order, as bm25() sums its phrases. (What the loop reads
  // lies in locals: each step calls into the index.)
  double* const freq = q->freq.data();
  uint8_t* const present = q->present.data();
  const int* const slot = q->slot.data();
  const double* const weight = q->weights.data();
  const size_t columns = q->slot.size();
  std::fill(freq, freq + q->freq.size(), 0.0);
  std::fill(present, present + q->present.size(), uint8_t{0});
  const size_t per = q->per_phrase();
  const int phrases = static_cast<int>(q->idf.size() / per);
  if (!q->checked) {
    // Both readings of this row's instances; the direct one serves the
    // query's other rows only where they agree.
    std::vector<double> f2(q->freq.size(), 0.0);
    std::vector<uint8_t> seen2(q->present.size(), 0);
    bool same = true;
    for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
      const size_t at = static_cast<size_t>(i) * per;
      Fts5PhraseIter it, it2;
      int col = 0, off = 0, col2 = 0, off2 = 0;
      rc = api->xPhraseFirst(fts, i, &it, &col, &off);
      if (rc == SQLITE_OK) rc = api->xPhraseFirst(fts, i, &it2, &col2, &off2);
      if (rc != SQLITE_OK) break;
      phrase_sums_direct(it2, col2, PhraseSums{f2.data() + at, seen2.data() + at, slot, weight, columns});
      phrase_sums_calls(api, fts, it, col, off, PhraseSums{freq + at, present + at, slot, weight, columns});
    }
    for (size_t k = 0; k < f2.size(); ++k) same = same && f2[k] == freq[k] && seen2[k] == present[k];
    q->direct = same;
    q->checked = rc == SQLITE_OK;
  } else {
    for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
      const size_t at = static_cast<size_t>(i) * per;
      const PhraseSums sums{freq + at, present + at, slot, weight, columns};
      Fts5PhraseIter it;
      int col = 0, off = 0;
      rc = api->xPhraseFirst(fts, i, &it, &col, &off);
      if (rc != SQLITE_OK) break;
      if (q->direct) phrase_sums_direct(it, col, sums);
      else phrase_sums_calls(api, fts, it, col, off, sums);
    }
  }
  if (rc != SQLITE_OK) return rc;
  const double norm = k1 * (1 - b + b * D / q->avgdl);
  if (q->deferred) {
    DeferredRows& d = *q->deferred;
    d.rowids.push_back(rowid);
    for (size_t k = 0; k < q->freq.size(); ++k) {
      d.parts.push_back((freq[k] * (k1 + 1.0)) / (freq[k] + norm));
      d.hits[k] += present[k];
    }
  } else {
    double score = 0.0;
    for (size_t k = 0; k < q->idf.size(); ++k) score += q->idf[k] * ((freq[k] * (k1 + 1.0)) / (freq[k] + norm));
    if (q->collector->best) q->collector->best->offer(RankedRow{-1.0 * score, rowid});
  }
  return SQLITE_OK;
}

struct PhraseWalk {
  QueryStats* q;
  RowLengths* lengths;
};

int walk_row(const Fts5ExtensionApi* api, Fts5Context* fts, void* walk) {
  auto& w = *static_cast<PhraseWalk*>(walk);
  return score_row(api, fts, *w.q, *w.lengths);
}

void rank_row(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int nval, sqlite3_value** vals) {
  auto* collector = nval == 1 ? static_cast<DeferredRows*>(sqlite3_value_pointer(vals[0], kRowsPointer)) : nullptr;
  if (!collector) {
    sqlite3_result_error(ctx, "quillon_bm25: the row collector is missing", -1);
    return;
  }
  if (collector->walked) {
    // Every row was scored at the first.
    sqlite3_result_null(ctx);
    return;
  }
  auto* lengths = static_cast<RowLengths*>(api->xUserData(fts));
  auto* q = static_cast<QueryStats*>(api->xGetAuxdata(fts, 0));
  int rc = SQLITE_OK;
  if (!q) {
    // The copy first: the phrases' IDFs kept with it are for its data.
    lengths->refresh(api->xColumnCount(fts));
    auto fresh = std::make_unique<QueryStats>();
    rc = query_stats(api, fts, collector, *lengths, *fresh);
    if (rc == SQLITE_OK) {
      QueryStats* kept = fresh.get();
      // On failure xSetAuxdata frees what it was given.
      rc = api->xSetAuxdata(fts, fresh.release(), [](void* p) { delete static_cast<QueryStats*>(p); });
      if (rc == SQLITE_OK) q = kept;
    }
    if (rc == SQLITE_OK && q->deferred) {
      // A query of one phrase matches the rows of that phrase: they are
      // walked here, in the same order, sparing the statement a step per
      // row; the statement then answers this row and is done.
      PhraseWalk walk{q, lengths};
      rc = api->xQueryPhrase(fts, 0, &walk, walk_row);
      if (rc == SQLITE_OK) {
        collector->walked = true;
        // Its rows are all counted now: their IDFs serve later searches.
        if (collector->phrase_keys.size() == 1) {
          std::vector<double> idf;
          for (sqlite3_int64 hits : collector->hits) idf.push_back(idf_of(collector->rows, hits));
          lengths->keep_phrase_idf(kept_idf_key(*collector, 0), std::move(idf));
        }
        sqlite3_result_int(ctx, 1);
        return;
      }
    }
  }
  if (rc == SQLITE_OK) rc = score_row(api, fts, *q, *lengths);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  sqlite3_result_null(ctx);
}

core::Error statement_error(sqlite3* handle, sqlite3_stmt* st) {
  std::string error = sqlite3_errmsg(handle);
  sqlite3_finalize(st);
  return core::err(error);
}

}  // namespace

BestRows::BestRows(uint64_t limit) : limit_(limit) {
  best_.reserve(static_cast<size_t>(std::min<uint64_t>(limit, 1024)));
}

void BestRows::offer(const RankedRow& r) {
  if (best_.size() < limit_) {
    best_.push_back(r);
    std::push_heap(best_.begin(), best_.end(), ranks_before);
  } else if (ranks_before(r, best_.front())) {
    std::pop_heap(best_.begin(), best_.end(), ranks_before);
    best_.back() = r;
    std::push_heap(best_.begin(), best_.end(), ranks_before);
  }
}

std::vector<RankedRow> BestRows::take() {
  std::sort_heap(best_.begin(), best_.end(), ranks_before);
  return std::move(best_);
}

core::Result<std::vector<RankedRow>> search_rank_best(Db& db, std::string_view expr, std::string_view split,
                                                      std::span<const double> weights, uint64_t limit,
                                                      std::span<const std::string> phrase_keys) {
  // The function hands every row to the collector, which carries the split
  // and the weights: evaluated in the WHERE clause with that one argument, it
  // spares a step out of the statement per matching row.
  std::string sql = "SELECT rowid FROM papers_fts WHERE papers_fts MATCH ?1 AND " +
                    std::string(kSearchRankFunction) + "(papers_fts, ?2) IS NOT NULL";
  sqlite3* handle = db.handle();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return statement_error(handle, st);
  BestRows best(limit);
  DeferredRows deferred;
  deferred.best = &best;
  deferred.split = split;
  deferred.weights = weights;
  deferred.phrase_keys = phrase_keys;
  sqlite3_bind_text64(st, 1, expr.data(), expr.size(), SQLITE_STATIC, SQLITE_UTF8);
  sqlite3_bind_pointer(st, 2, &deferred, kRowsPointer, nullptr);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    if (deferred.walked) {
      rc = SQLITE_DONE;
      break;
    }
  if (rc != SQLITE_DONE) return statement_error(handle, st);
  sqlite3_finalize(st);
  if (deferred.per > 0) {
    // bm25's sum, with each IDF now that the phrase's rows are counted.
    std::vector<double> idf;
    for (sqlite3_int64 hits : deferred.hits) idf.push_back(idf_of(deferred.rows, hits));
    for (size_t r = 0; r < deferred.rowids.size(); ++r) {
      double score = 0.0;
      for (size_t k = 0; k < deferred.per; ++k) score += idf[k] * deferred.parts[r * deferred.per + k];
      best.offer(RankedRow{-1.0 * score, deferred.rowids[r]});
    }
  }
  return best.take();
}

std::optional<uint64_t> fts5_varint(const unsigned char*& p, const unsigned char* end) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) {
    if (p == end) return std::nullopt;
    const unsigned char b = *p++;
    v = (v << 7) | (b & 0x7f);
    if (!(b & 0x80)) return v;
  }
  if (p == end) return std::nullopt;
  return (v << 8) | *p++;
}

fts5_api* search_fts5_api(sqlite3* handle) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(handle, "SELECT fts5(?1)", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(st);
  }
  sqlite3_finalize(st);
  return api;
}

struct SearchTokenizer::Impl {
  fts5_tokenizer methods{};
  Fts5Tokenizer* tokenizer = nullptr;
};

core::Result<SearchTokenizer> SearchTokenizer::open(Db& db, std::string_view spec) {
  sqlite3* handle = db.handle();
  fts5_api* api = search_fts5_api(handle);
  if (!api) return core::err("the full-text index offers no tokenizer interface");
  std::vector<std::string> words;
  for (size_t i = 0; i < spec.size();) {
    const size_t end = std::min(spec.find(' ', i), spec.size());
    if (end > i) words.emplace_back(spec.substr(i, end - i));
    i = end + 1;
  }
  if (words.empty()) return core::err("no tokenizer named");
  std::vector<const char*> args;
  for (size_t i = 1; i < words.size(); ++i) args.push_back(words[i].c_str());
  auto impl = std::make_unique<Impl>();
  void* user = nullptr;
  if (api->xFindTokenizer(api, words[0].c_str(), &user, &impl->methods) != SQLITE_OK)
    return core::err("no tokenizer " + words[0]);
  if (impl->methods.xCreate(user, args.data(), static_cast<int>(args.size()), &impl->tokenizer) != SQLITE_OK)
    return core::err("the tokenizer " + std::string(spec) + " could not be made");
  SearchTokenizer t;
  t.impl_ = impl.release();
  return t;
}

SearchTokenizer::SearchTokenizer(SearchTokenizer&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }

SearchTokenizer::~SearchTokenizer() {
  if (!impl_) return;
  impl_->methods.xDelete(impl_->tokenizer);
  delete impl_;
}

core::Result<Tokens> SearchTokenizer::tokens(std::string_view text, bool query, size_t most) const {
  struct Into {
    Tokens tokens;
    size_t most;
  } into{{}, most};
  if (most == 0) return into.tokens;
  if (text.size() > static_cast<size_t>(INT32_MAX)) return core::err("the text is too long to tokenize");
  auto each = [](void* ctx, int flags, const char* token, int size, int start, int end) {
    if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
    auto& into = *static_cast<Into*>(ctx);
    Tokens& t = into.tokens;
    t.spans.push_back(TokenSpan{start, end});
    t.folded.append(token, static_cast<size_t>(size));
    t.folded_ends.push_back(t.folded.size());
    // Any other answer than SQLITE_OK ends the tokenizing.
    return t.size() < into.most ? SQLITE_OK : SQLITE_DONE;
  };
  int rc = impl_->methods.xTokenize(impl_->tokenizer, &into, query ? FTS5_TOKENIZE_QUERY : FTS5_TOKENIZE_AUX,
                                    text.data(), static_cast<int>(text.size()), each);
  if (rc == SQLITE_DONE && into.tokens.size() >= most) rc = SQLITE_OK;
  if (rc != SQLITE_OK) return core::err(std::string("the text could not be tokenized: ") + sqlite3_errstr(rc));
  return std::move(into.tokens);
}

core::Status search_rank_register(Db& db, std::string_view fts_table) {
  sqlite3* handle = db.handle();
  fts5_api* api = search_fts5_api(handle);
  if (!api || api->iVersion < 2) return core::err("the full-text index offers no ranking interface");
  auto lengths = std::make_unique<RowLengths>(handle, std::string(fts_table) + "_docsize");
  const std::string name(kSearchRankFunction);
  int rc = api->xCreateFunction(api, name.c_str(), lengths.get(), rank_row,
                                [](void* p) { delete static_cast<RowLengths*>(p); });
  if (rc != SQLITE_OK) return core::err(std::string("the search ranking was not registered: ") + sqlite3_errstr(rc));
  lengths.release();  // the connection frees it
  return {};
}

}  // namespace quillon::references
