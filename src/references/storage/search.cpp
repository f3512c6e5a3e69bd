#include "references/storage/search.h"

#include <unicode/uchar.h>

#include <limits>

#include "core/json_writer.h"
#include "core/utf8.h"
#include "references/storage/connection.h"
#include "references/storage/paper_json.h"
#include "references/storage/papers.h"

namespace quillon::references {

namespace {

// Letters and digits of any script (Alphabetic or a numeric category).
bool alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  int8_t t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// The best hits are chosen inside the index (its `rank` with the bm25 column
// weights, sorted and cut to the limit there), so the snippet and the paper
// are read for those hits only, not for every row that matches.
constexpr std::string_view kSearchSql =
    "SELECT p.*, f.rank AS rank, f.snip AS snip\n"
    "FROM (SELECT rowid, rank, snippet(papers_fts, 4, '<<', '>>', '…', 16) AS snip\n"
    "      FROM papers_fts\n"
    "      WHERE papers_fts MATCH ?1 AND rank MATCH 'bm25(10.0, 5.0, 3.0, 2.0, 1.0)'\n"
    "      ORDER BY rank\n"
    "      LIMIT ?2) AS f\n"
    "JOIN papers p ON p.rowid = f.rowid\n"
    "ORDER BY f.rank";

int64_t sql_limit(uint64_t limit) {
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(limit > kMax ? kMax : limit);
}

}  // namespace

std::vector<std::string> search_terms(std::string_view query) {
  std::vector<std::string> terms;
  std::string piece;
  auto flush = [&] {
    if (!piece.empty()) terms.push_back("\"" + piece + "\"*");
    piece.clear();
  };
  for (size_t i = 0; i < query.size();) {
    if (size_t sp = core::utf8_space_at(query, i)) {
      flush();
      i += sp;
      continue;
    }
    core::Utf8Char c = core::utf8_decode(query, i);
    const size_t start = i;
    i += c.len;
    if (!c.valid) continue;  // bytes that are no character
    const auto cp = static_cast<UChar32>(c.cp);
    if (cp == '_' || cp == '-' || alphanumeric(cp)) piece.append(query.substr(start, c.len));
  }
  flush();
  return terms;
}

std::string search_match_expression(const std::vector<std::string>& terms, bool full_text) {
  std::string expr;
  for (const auto& t : terms) {
    if (!expr.empty()) expr += " AND ";
    if (full_text) expr += t;
    else expr += "(title:" + t + " OR authors_json:" + t + " OR abstract:" + t + ")";
  }
  return expr;
}

core::Result<std::vector<SearchHit>> papers_search(std::string_view query, bool full_text, uint64_t limit) {
  std::vector<std::string> terms = search_terms(query);
  std::vector<SearchHit> hits;
  if (terms.empty()) {
    auto all = papers_list_all();
    if (!all) return std::move(all).take_error();
    for (auto& p : *all) {
      if (hits.size() >= limit) break;
      hits.push_back(SearchHit{std::move(p), std::nullopt, 0});
    }
    return hits;
  }
  std::string expr = search_match_expression(terms, full_text);
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  Db& db = lock->db();
  auto st = db.prepare(kSearchSql);
  if (!st) return std::move(st).take_error();
  st->bind(1, std::string_view(expr)).bind(2, sql_limit(limit));
  int rank = st->column_index("rank");
  int snip = st->column_index("snip");
  for (;;) {
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    auto paper = papers_row_to_paper(*st);
    if (!paper) continue;
    SearchHit hit{std::move(*paper), std::nullopt, 0};
    SqlType rt = st->column_type(rank);
    if (rt == SqlType::Float || rt == SqlType::Integer) hit.score = st->column_float(rank);
    // Every full-text hit carries a snippet, empty when the paper has no body.
    hit.snippet = st->column_type(snip) == SqlType::Text ? st->column_text(snip) : std::string();
    hits.push_back(std::move(hit));
  }
  for (auto& h : hits) (void)papers_load_tags_and_refs(db, h.paper);
  return hits;
}

std::string search_hits_json_text(const std::vector<SearchHit>& hits) {
  std::string text;
  core::JsonWriter w(text, false);
  w.begin_array();
  for (const auto& h : hits) {
    w.begin_object();
    w.key("paper");
    write_paper(w, h.paper);
    if (h.snippet) w.member("snippet", *h.snippet);
    w.key("score");
    w.f64(h.score);
    w.end_object();
  }
  w.end_array();
  return text;
}

}  // namespace quillon::references
