#include "references/storage/search.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "core/json_writer.h"
#include "core/utf8.h"
#include "references/storage/connection.h"
#include "references/storage/paper_json.h"
#include "references/storage/papers.h"
#include "references/storage/row_reader.h"
#include "references/storage/search_lists.h"
#include "references/storage/search_rank.h"
#include "references/storage/search_snippet.h"
#include "references/upkeep/search_lists_job.h"

namespace quillon::references {

namespace {

// Letters and digits of any script (Alphabetic or a numeric category).
bool alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  int8_t t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// Pass one scores every matching row with the ranking function (bm25 with
// the column weights) and keeps the best `limit` (search_rank_best); pass
// two reads the papers of those rows only and builds their body snippets
// (search_snippet), as snippet() would, without the index evaluating the
// query a second time. Letting the index sort by `rank` instead costs
// several times more per matching row: it copies every row's position
// lists into a sort.
constexpr double kColumnWeights[] = {10.0, 5.0, 3.0, 2.0, 1.0};
constexpr SnippetMarks kSnippetMarks{"<<", ">>", "…", 16};
// Changed papers a search catches up into the lists before it ranks.
constexpr size_t kCatchUpInline = 32;

// What the ranking evaluates: for the title, the authors and the abstract,
// each term as one phrase with that column set rather than one phrase per
// column. It matches the same rows and instances, and the index then reads
// a prefix term's postings once instead of once per column; the
// ranking function scores each phrase as the three it stands for (the
// numbers of the columns in `kTitleColumns`), so scores stay bm25's over
// search_match_expression.
constexpr std::string_view kTitleColumns = "0 1 3";

std::string scan_expression(const std::vector<std::string>& terms, bool full_text) {
  if (full_text) return search_match_expression(terms, true);
  std::string expr;
  for (const auto& t : terms) {
    if (!expr.empty()) expr += " AND ";
    expr += "{title authors_json abstract} : " + t;
  }
  return expr;
}

// The ranked rows' papers, all in one statement.
constexpr std::string_view kHitsSql =
    "SELECT p.*, p.rowid AS hit_rowid FROM papers p WHERE p.rowid IN (SELECT value FROM json_each(?1))";

// The papers and snippets of the ranked rows, in their order, each with its
// score. A row that no longer reads as a paper is left out.
core::Result<std::vector<SearchHit>> read_hits(Db& db, const std::vector<std::string>& terms, bool full_text,
                                               const std::vector<RankedRow>& ranked) {
  std::vector<SearchHit> hits;
  if (ranked.empty()) return hits;
  std::unordered_map<int64_t, size_t> slot;
  std::string rowids = "[";
  for (size_t i = 0; i < ranked.size(); ++i) {
    slot.emplace(ranked[i].rowid, i);
    if (i) rowids += ',';
    rowids += std::to_string(ranked[i].rowid);
  }
  rowids += ']';
  auto tokenizer = SearchTokenizer::open(db, kSearchTokenizer);
  if (!tokenizer) return std::move(tokenizer).take_error();
  // The query's phrases, as the index reads them; the title search's are
  // held to other columns than the body, which has none of their instances.
  std::vector<QueryPhrase> phrases;
  std::vector<int> phrase_sizes;
  if (full_text) {
    for (const auto& t : terms) {
      const bool prefix = t.back() == '*';
      auto tokens = tokenizer->tokens(std::string_view(t).substr(1, t.size() - (prefix ? 3 : 2)), true);
      if (!tokens) return std::move(tokens).take_error();
      QueryPhrase p{{}, prefix};
      for (size_t i = 0; i < tokens->size(); ++i) p.terms.emplace_back(tokens->term(i));
      phrase_sizes.push_back(static_cast<int>(p.terms.size()));
      phrases.push_back(std::move(p));
    }
  }
  auto st = db.prepare(kHitsSql);
  if (!st) return std::move(st).take_error();
  st->bind(1, std::string_view(rowids));
  const int rowid = st->column_index("hit_rowid");
  std::vector<std::optional<SearchHit>> found(ranked.size());
  for (;;) {
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    auto it = slot.find(st->column_int(rowid));
    if (it == slot.end()) continue;
    auto paper = papers_row_to_paper(*st);
    if (!paper) continue;
    // Every full-text hit carries a snippet, empty when the paper has no body.
    std::string snippet;
    if (paper->bodyMarkdown) {
      // Without instances the snippet is the body's first tokens, and the
      // one after them tells whether it was cut.
      const size_t most = phrases.empty() ? static_cast<size_t>(kSnippetMarks.tokens) + 1 : SIZE_MAX;
      auto tokens = tokenizer->tokens(*paper->bodyMarkdown, false, most);
      if (!tokens) return std::move(tokens).take_error();
      snippet = search_snippet(*paper->bodyMarkdown, tokens->spans, search_phrase_instances(*tokens, phrases),
                               phrase_sizes, kSnippetMarks);
    }
    found[it->second] = SearchHit{std::move(*paper), std::move(snippet), ranked[it->second].score};
  }
  for (auto& h : found)
    if (h) hits.push_back(std::move(*h));
  return hits;
}

// The hits' ids as a JSON array, for "IN (SELECT value FROM json_each(?1))".
std::string ids_json(const std::vector<SearchHit>& hits) {
  std::string text;
  core::JsonWriter w(text, false);
  w.begin_array();
  for (const auto& h : hits) w.string(h.paper.id);
  w.end_array();
  return text;
}

// The tags (by name) and cited works (by position) of every hit, one
// statement each for all hits rather than two per hit. Failures are
// ignored: a hit keeps what was read, as with papers_load_tags_and_refs.
void load_tags_and_refs(Db& db, std::vector<SearchHit>& hits) {
  if (hits.empty()) return;
  std::unordered_map<std::string_view, Paper*> by_id;
  for (auto& h : hits) {
    h.paper.tags.clear();
    h.paper.references.clear();
    by_id.emplace(h.paper.id, &h.paper);
  }
  const std::string ids = ids_json(hits);
  if (auto tags = db.prepare(
          "SELECT pt.paper_id, t.name FROM tags t JOIN paper_tags pt ON pt.tag_id = t.id "
          "WHERE pt.paper_id IN (SELECT value FROM json_each(?1)) ORDER BY pt.paper_id, t.name")) {
    tags->bind(1, std::string_view(ids));
    for (;;) {
      auto row = tags->step();
      if (!row || !*row) break;
      if (tags->column_type(0) != SqlType::Text || tags->column_type(1) != SqlType::Text) continue;
      auto it = by_id.find(tags->column_text(0));
      if (it != by_id.end()) it->second->tags.push_back(tags->column_text(1));
    }
  }
  if (auto refs = db.prepare(
          "SELECT paper_id, cited_doi, cited_raw FROM paper_references "
          "WHERE paper_id IN (SELECT value FROM json_each(?1)) ORDER BY paper_id, seq")) {
    refs->bind(1, std::string_view(ids));
    for (;;) {
      auto row = refs->step();
      if (!row || !*row) break;
      if (refs->column_type(0) != SqlType::Text) continue;
      auto it = by_id.find(refs->column_text(0));
      if (it == by_id.end()) continue;
      RowReader r(*refs);
      CitationRef c{r.opt_text(1), r.opt_text(2)};
      if (!r.failed()) it->second->references.push_back(std::move(c));
    }
  }
}

}  // namespace

std::vector<std::string> search_terms(std::string_view query) {
  std::vector<std::string> terms;
  std::string piece;
  // Every word is a prefix term: it matches the words it begins.
  auto flush = [&] {
    if (!piece.empty()) terms.push_back("\"" + piece + "\"*");
    piece.clear();
  };
  // A character dropped between kept ones separates them, as the index's
  // tokenizer separates them in the text: "ASN.1" is the phrase "ASN 1",
  // which finds the title that holds it, where "ASN1" would find nothing.
  bool separated = false;
  for (size_t i = 0; i < query.size();) {
    if (size_t sp = core::utf8_space_at(query, i)) {
      flush();
      separated = false;
      i += sp;
      continue;
    }
    core::Utf8Char c = core::utf8_decode(query, i);
    const size_t start = i;
    i += c.len;
    if (!c.valid) continue;  // bytes that are no character
    const auto cp = static_cast<UChar32>(c.cp);
    if (cp == '_' || cp == '-' || alphanumeric(cp)) {
      if (separated && !piece.empty()) piece += ' ';
      separated = false;
      piece.append(query.substr(start, c.len));
    } else {
      separated = true;
    }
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
  if (limit == 0) return hits;
  std::string expr = scan_expression(terms, full_text);
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  Db& db = lock->db();
  // A few changed papers are caught up into the search lists first, in a
  // transaction of their own; more wait for the account's upkeep, and the
  // index ranks meanwhile. A failure leaves the index to rank.
  ListsState lists = search_lists_state(db);
  if (lists == ListsState::Waiting) {
    auto caught = search_lists_catch_up(db, kCatchUpInline);
    lists = caught ? *caught : ListsState::Waiting;
  }
  if (lists != ListsState::Current) references_search_lists_upkeep();
  // One read transaction: both passes see the same library.
  auto tx = Transaction::begin(db);
  if (!tx) return std::move(tx).take_error();
  // The lists rank the query when they hold it and are current; otherwise
  // each term is one phrase of the expression, under the same column filter.
  auto ranked = core::Result<std::vector<RankedRow>>(std::vector<RankedRow>{});
  if (auto listed = search_lists_rank(db, terms, full_text, limit, ListsForms::All)) ranked = std::move(*listed);
  else ranked = search_rank_best(db, expr, full_text ? std::string_view() : kTitleColumns, kColumnWeights, limit, terms);
  if (!ranked) return std::move(ranked).take_error();
  auto found = read_hits(db, terms, full_text, *ranked);
  if (!found) return std::move(found).take_error();
  hits = std::move(*found);
  load_tags_and_refs(db, hits);
  (void)tx->commit();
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
