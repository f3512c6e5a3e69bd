// Lists beside the full-text index that let the search rank the best rows
// of a query without walking every posting of its words.
//
// For every token of the library (as the index's tokenizer splits the five
// indexed texts), and for every prefix that begins two tokens or more, the
// lists keep its rows (each with its weighted count, or for the title search
// its counts in the title, authors and abstract, and the row's length) in
// blocks ordered by the row's part of a bm25 score at the lists' average
// length, most first; each block carries the most part of it and of every
// later block. Beside them: each row's tokens with their counts per column,
// and each token's and prefix's row counts (the IDFs). A query reads its
// rarest term's list block by block, reads the other terms' lists whole and
// looks the rows up in them, scores each row exactly as the ranking over the
// index does (bm25 with the column weights, the same arithmetic) and stops
// once the rows kept beat every row still unread.
//
// The lists are exact by construction or not used: plain SQL triggers on
// `papers` record every changed row (by any connection) in a small table;
// the lists answer only when they are built in this layout, no changed row is
// waiting and the index's own row count and token total equal theirs, and
// only for query forms they hold (every term of one token). Otherwise the
// caller ranks over the index as before. Changed rows are caught up into a
// small table of rows whose tokens stand in for what the built lists hold for
// them (scored one by one); the lists are built again (search_lists_build_step)
// when that table grows large.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "references/storage/search_rank.h"
#include "references/storage/sqlite_db.h"

namespace quillon::references {

// The tables and triggers of the lists (IF NOT EXISTS throughout), applied
// with the schema. A database made before them gets them empty: the lists
// then answer nothing until built.
std::string_view search_lists_schema();

// The query forms the lists answer: `OneTerm`, one term (of one token),
// ranked from its list alone; `All`, any number of such terms.
enum class ListsForms : uint8_t { OneTerm, All };

// The best `limit` rows for the search's terms (search_terms), as
// search_rank_best ranks them with the search's weights and column split;
// nullopt when the lists cannot answer that query now or in `forms`.
std::optional<std::vector<RankedRow>> search_lists_rank(Db& db, const std::vector<std::string>& terms,
                                                        bool full_text, uint64_t limit,
                                                        ListsForms forms = ListsForms::All);

enum class ListsState : uint8_t {
  Current,   // built, nothing waiting
  Waiting,   // built, changed rows wait to be caught up
  Unbuilt,   // not built, being built, or too far behind: a build is due
};
ListsState search_lists_state(Db& db);

// Catches up the changed rows when at most `most` wait, in a write
// transaction of its own; Current when none wait afterwards.
core::Result<ListsState> search_lists_catch_up(Db& db, size_t most);

// Runs a step's writes (`write`, a transaction of their own) while no
// other writer of the library stands between a read and its write: a step
// committed there would leave that writer's snapshot out of date, and its
// write would fail. The upkeep, on a connection of its own, passes one that
// holds the library's lock; a caller on the shared connection (which holds
// that lock already) passes none.
using ListsWriteGate = std::function<core::Status(const std::function<core::Status()>& write)>;

// One step of building the lists from the papers, each step its own
// transaction, resumed where the last ended (also after the process ended);
// the lists answer nothing until the last step. `rows_per_step` bounds the
// papers tokenized per step. Answers true once the lists are built (and
// caught up); `progress` gets a line to log when a phase ends. `block_rows`
// is the rows per block of a list (the reading takes any). The long steps
// read and compute before their writes, outside `gate`.
inline constexpr size_t kSearchListsBlockRows = 128;
core::Result<bool> search_lists_build_step(Db& db, size_t rows_per_step, std::string* progress = nullptr,
                                           size_t block_rows = kSearchListsBlockRows, const ListsWriteGate& gate = {});

}  // namespace quillon::references
