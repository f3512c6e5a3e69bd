// Full-text search over the papers.
//
// The query is split at white space; each piece keeps only its letters and
// digits (any script), "_" and "-", and becomes a quoted prefix term ("t"*),
// so no text of the user ever acts as FTS5 syntax. With `full_text` false a
// term must match the title, the authors or the abstract; with true any
// indexed column (title, authors, journal, abstract, body). All terms must
// match. Hits come best first by bm25 with the column weights 10, 5, 3, 2, 1
// (equal scores in the order the papers entered the index, their rowid),
// each with a snippet of the body (matches between "<<" and ">>", "…" where
// text was cut, at most 16 tokens; empty for a paper without body). A query without terms lists the newest
// papers with score 0 and no snippet.
//
// Any thread; takes the connection's lock for the statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "references/storage/paper.h"

namespace quillon::references {

inline constexpr uint64_t kDefaultSearchLimit = 50;

struct SearchHit {
  Paper paper;
  std::optional<std::string> snippet;
  double score = 0;
};

// The FTS5 terms of a query, in query order: each word a quoted prefix
// term.
std::vector<std::string> search_terms(std::string_view query);
// The match expression of the terms (empty for no terms), the form whose
// bm25 order the search gives. For the title, authors and abstract the search
// evaluates an equal form (one phrase per term with that column set) and
// scores it as this one.
std::string search_match_expression(const std::vector<std::string>& terms, bool full_text);

core::Result<std::vector<SearchHit>> papers_search(std::string_view query, bool full_text, uint64_t limit);

// A JSON array of {paper, snippet?, score}.
std::string search_hits_json_text(const std::vector<SearchHit>& hits);

}  // namespace quillon::references
