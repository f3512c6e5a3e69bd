// The search's ranking function inside the full-text index,
// `quillon_bm25(papers_fts, rows)`: per matching row the score
// FTS5's own bm25() gives with the same column weights (k1 1.2, b 0.75, the
// same IDF with its floor, the same arithmetic, so the same double to the
// bit), computed more cheaply. bm25() runs one lookup statement per row for
// the row's length and builds the row's merged instance list; this function
// takes the length from a copy of the index's row sizes held in memory
// (read again when the database changed since it was read) and sums each
// phrase's column weights straight from its position list.
//
// The row collector search_rank_best binds carries the column split and
// the weights; the function hands each row to it and answers NULL: its
// score, or for a query of one phrase
// its per-phrase parts; that phrase's IDF then comes from the rows
// collected, and the index does not evaluate the phrase a second time, as
// bm25() does to count its rows (for a prefix term, a second merge of the
// postings of every word it begins). Those rows are walked at the first
// row (the phrase's own rows, in the same order), and the statement then
// yields that row and is done. For a query of several phrases, a phrase's
// rows are counted up to half the index's rows, from where its IDF is
// bm25's floor.
//
// `split` is empty, or column numbers separated by spaces ("0 1 3"): then
// each phrase of the query (written with that column set) is scored as the
// phrases, one per listed column in that order, that an expression naming
// each column on its own and joining them with OR would hold, so
// `{a b} : "t"` ranks as `(a : "t" OR b : "t")` does with bm25().
//
// The copy belongs to the connection it is registered on and is freed with
// it. A row the copy lacks (a copy that does not fit the index) is measured
// as bm25() measures it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "references/storage/search_snippet.h"
#include "references/storage/sqlite_db.h"

namespace quillon::references {

inline constexpr std::string_view kSearchRankFunction = "quillon_bm25";
// The full-text index's tokenizer and its arguments.
inline constexpr std::string_view kSearchTokenizer = "unicode61 remove_diacritics 2";

struct RankedRow {
  double score;
  int64_t rowid;
};

// The best `limit` rows offered, in the order above, kept in a heap whose
// top is the worst kept.
class BestRows {
 public:
  explicit BestRows(uint64_t limit);
  void offer(const RankedRow& r);
  bool full() const { return best_.size() >= limit_; }
  // Once full, the score a row must beat to be kept.
  double worst() const { return best_.front().score; }
  // The rows kept, best first.
  std::vector<RankedRow> take();

 private:
  uint64_t limit_;
  std::vector<RankedRow> best_;
};

// The best `limit` rows matching `expr`, best first: the lower score
// (bm25's are negative), on a tie the lower rowid, the order in which the
// index yields rows and in which a sort by score keeps them. `split` is as
// for the function; `weights` are per column. `phrase_keys`, when it names
// each phrase of `expr` in order (the same key for the same phrase with the
// same column filter), lets a phrase's row counts serve later searches until
// the database changes: a person typing searches the words typed before
// again at every key.
core::Result<std::vector<RankedRow>> search_rank_best(Db& db, std::string_view expr, std::string_view split,
                                                      std::span<const double> weights, uint64_t limit,
                                                      std::span<const std::string> phrase_keys = {});

// Splits text into tokens as the full-text index's tokenizer does (`spec`:
// its name and arguments separated by spaces), leaving out tokens marked as
// standing at the same place as the one before; the first `most` tokens
// only. With `query`, as it splits the text of a query's phrase.
class SearchTokenizer {
 public:
  static core::Result<SearchTokenizer> open(Db& db, std::string_view spec);
  SearchTokenizer(SearchTokenizer&& other) noexcept;
  SearchTokenizer(const SearchTokenizer&) = delete;
  SearchTokenizer& operator=(const SearchTokenizer&) = delete;
  SearchTokenizer& operator=(SearchTokenizer&&) = delete;
  ~SearchTokenizer();
  core::Result<Tokens> tokens(std::string_view text, bool query = false, size_t most = SIZE_MAX) const;

 private:
  SearchTokenizer() = default;
  struct Impl;
  Impl* impl_ = nullptr;
};

// Registers the function on the connection, for the index `fts_table`
// (whose row sizes are `<fts_table>_docsize`).
core::Status search_rank_register(Db& db, std::string_view fts_table);

}  // namespace quillon::references
