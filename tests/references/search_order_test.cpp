// The search answers what one statement that ranks with FTS5's bm25(), cuts
// and cuts snippets together answers (the column weights, the snippet of
// the body, LIMIT), with every hit's tags and cited works as a lone read of
// that paper gives them: the same papers in the same order, with the same
// scores to the bit and the same snippets; papers of equal score in the
// order they entered the index, as both SQL sorts keep them. That holds
// while the library changes under the search, through its connection or
// another.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

#include "fixture.h"
#include "references/storage/connection.h"
#include "references/storage/papers.h"
#include "references/storage/search.h"

namespace quillon::references::testing {
namespace {

constexpr const char* kWords[] = {"ribosome", "ribo", "ribonuclease", "splice", "spliceosome", "protein",
                                  "proteome", "lee", "leeward", "kinase", "kin", "signal", "signalling",
                                  "cell", "cellular", "membrane", "mem", "déjà", "vu", "x-ray"};

// The hits of one statement that ranks with FTS5's own bm25() and cuts to
// the limit, each completed with its own reads of tags and cited works.
std::vector<SearchHit> statement_hits(std::string_view sql, const std::string& expr, uint64_t limit) {
  std::vector<SearchHit> out;
  auto lock = references_db_lock();
  if (!lock) return out;
  auto st = lock->db().prepare(sql);
  if (!st) return out;
  st->bind(1, std::string_view(expr)).bind(2, static_cast<int64_t>(limit));
  int rank = st->column_index("rank"), snip = st->column_index("snip");
  for (;;) {
    auto row = st->step();
    if (!row || !*row) break;
    auto paper = papers_row_to_paper(*st);
    if (!paper) continue;
    out.push_back(SearchHit{std::move(*paper), st->column_type(snip) == SqlType::Text ? st->column_text(snip) : "",
                            st->column_float(rank)});
  }
  for (auto& h : out) (void)papers_load_tags_and_refs(lock->db(), h.paper);
  return out;
}

// bm25() in the select list, sorted by SQL.
std::vector<SearchHit> one_statement(const std::string& expr, uint64_t limit) {
  return statement_hits(
      "SELECT p.*, bm25(papers_fts, 10.0, 5.0, 3.0, 2.0, 1.0) AS rank,\n"
      "snippet(papers_fts, 4, '<<', '>>', '…', 16) AS snip\n"
      "FROM papers p\n"
      "JOIN papers_fts ON papers_fts.rowid = p.rowid\n"
      "WHERE papers_fts MATCH ?1\n"
      "ORDER BY rank\n"
      "LIMIT ?2",
      expr, limit);
}

// bm25() as the index's `rank`, sorted inside the index.
std::vector<SearchHit> index_sorted(const std::string& expr, uint64_t limit) {
  return statement_hits(
      "SELECT p.*, f.rank AS rank, f.snip AS snip\n"
      "FROM (SELECT rowid, rank, snippet(papers_fts, 4, '<<', '>>', '…', 16) AS snip\n"
      "      FROM papers_fts\n"
      "      WHERE papers_fts MATCH ?1 AND rank MATCH 'bm25(10.0, 5.0, 3.0, 2.0, 1.0)'\n"
      "      ORDER BY rank\n"
      "      LIMIT ?2) AS f\n"
      "JOIN papers p ON p.rowid = f.rowid\n"
      "ORDER BY f.rank",
      expr, limit);
}

void expect_same(const std::vector<SearchHit>& want, const core::Result<std::vector<SearchHit>>& got,
                 const std::string& what) {
  ASSERT_TRUE(got.ok()) << what;
  ASSERT_EQ(got->size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    const auto &g = (*got)[i], &w = want[i];
    EXPECT_EQ(g.paper.id, w.paper.id) << what << " #" << i;
    EXPECT_EQ(g.score, w.score) << what << " #" << i;
    EXPECT_EQ(g.snippet, w.snippet) << what << " #" << i;
    EXPECT_EQ(g.paper.tags, w.paper.tags) << what << " #" << i;
    ASSERT_EQ(g.paper.references.size(), w.paper.references.size()) << what << " #" << i;
    for (size_t r = 0; r < w.paper.references.size(); ++r) {
      EXPECT_EQ(g.paper.references[r].doi, w.paper.references[r].doi);
      EXPECT_EQ(g.paper.references[r].rawText, w.paper.references[r].rawText);
    }
  }
}

TEST_F(LibraryTest, SearchAnswersAsTheOneStatementDoes) {
  std::mt19937 rng(4);
  auto word = [&] { return std::string(kWords[rng() % std::size(kWords)]); };
  auto text = [&](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += (i ? " " : "") + word();
    return t;
  };
  for (int i = 0; i < 300; ++i) {
    Paper p = paper("p" + std::to_string(i), text(1 + static_cast<int>(rng() % 5)), kStartMs - i);
    p.authors = {{word(), word(), std::nullopt}};
    if (rng() % 2) p.journal = text(2);
    if (rng() % 3) p.abstract = text(10 + static_cast<int>(rng() % 20));
    if (rng() % 4) p.bodyMarkdown = text(40 + static_cast<int>(rng() % 80));
    for (int t = static_cast<int>(rng() % 3); t > 0; --t) p.tags.push_back(word());
    for (int r = static_cast<int>(rng() % 3); r > 0; --r)
      p.references.push_back({"10.1/" + std::to_string(rng() % 50), text(3)});
    seed(p);
  }

  size_t compared = 0;
  for (const char* query : {"ribo", "ribosome", "lee ribo", "splice protein", "mem", "déjà vu", "x-ray", "kin sig",
                            "cell membrane kinase", "zzz", "cell membrane "})
    for (bool full : {false, true})
      for (uint64_t limit : {uint64_t{5}, uint64_t{50}}) {
        auto want = one_statement(search_match_expression(search_terms(query), full), limit);
        expect_same(want, papers_search(query, full, limit),
                    std::string(query) + " full " + std::to_string(full) + " limit " + std::to_string(limit));
        compared += want.size();
      }
  // Most searches find papers, many of them more than the limit.
  EXPECT_GT(compared, 500u);
}

// The snippets are built outside the index; they match snippet()'s byte for
// byte on bodies made to move its window: sentences ended by "." or ":"
// (a window may start at one), instances near the end (the window is
// pulled back) and in runs, phrases of two tokens (a window may start
// inside one), text before the first token, case and diacritics folded, letters of other scripts, a NUL
// byte (where snippet() stops copying), bodies of 0, 1, 16 and 17 tokens,
// papers without body, and queries repeating a term or naming a prefix of
// another.
TEST_F(LibraryTest, SnippetsAnswerAsSnippetDoes) {
  std::mt19937 rng(11);
  constexpr const char* kBodyWords[] = {"kinase", "Kinase", "KIN", "kin", "x-ray", "x", "ray", "X_Ray", "déjà",
                                        "DEJA", "vu", "ribosome", "ribo", "cell", "membrane", "日本語", "alpha",
                                        "beta", "signal", "42"};
  constexpr const char* kGaps[] = {" ", " ", " ", " ", ". ", ": ", ", ", "\n", ".\n\n", " - ", "  ", ":", "."};
  auto body = [&](int n) {
    std::string b;
    for (int i = 0; i < n; ++i) {
      if (i) b += kGaps[rng() % std::size(kGaps)];
      b += kBodyWords[rng() % std::size(kBodyWords)];
    }
    return b;
  };
  const std::vector<std::string> fixed = {
      "",
      "kinase",
      "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen kinase",
      "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen kinase",
      "Filler words come first here. Then the kinase sentence starts: kinase binds x-ray cell. More filler "
      "words follow after it until the body is long enough to be cut somewhere.",
      "a b c d e f g h i j k l m n o p q r s t u v w x ray",
      std::string("kinase before a nul\0 byte kinase after it and more words to pass sixteen tokens at last ok", 90),
      "  (kinase) comes after spaces and a bracket, and the body goes on long enough: to be cut one two three",
      // The best window starts at "ray", inside the first "x ray".
      "w1 w2 w3 w4 w5 w6 x. ray x. ray w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20",
      // Two phrases of different lengths at one offset: their order sets
      // where the window starts.
      "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 x-ray-kin w13 w14 w15 w16 w17 w18 w19 w20 w21 w22 w23 w24",
  };
  for (int i = 0; i < 160; ++i) {
    Paper p = paper("s" + std::to_string(i), i % 5 ? "paper" : "kinase x-ray déjà", kStartMs - i);
    if (i < static_cast<int>(fixed.size())) p.bodyMarkdown = fixed[static_cast<size_t>(i)];
    else if (i % 9) p.bodyMarkdown = body(1 + static_cast<int>(rng() % 70));
    seed(p);
  }

  size_t compared = 0, marked = 0, cut_before = 0;
  for (const char* query : {"kinase", "kin", "x-ray", "ray x", "x_ray", "déjà vu", "deja", "kin kinase",
                            "kinase kin", "ribo ribo", "cell membrane kinase", "日本", "alpha beta ", "42",
                            "x ray", "x-ray-kin x-ray"})
    for (bool full : {true, false}) {
      auto want = one_statement(search_match_expression(search_terms(query), full), 200);
      expect_same(want, papers_search(query, full, 200), std::string(query) + " full " + std::to_string(full));
      compared += want.size();
      for (const auto& h : want) {
        marked += h.snippet && h.snippet->find("<<") != std::string::npos;
        cut_before += h.snippet && h.snippet->starts_with("…");
      }
    }
  // The windows moved: many snippets mark instances, many start past the
  // body's beginning.
  EXPECT_GT(compared, 400u);
  EXPECT_GT(marked, 200u);
  EXPECT_GT(cut_before, 100u);
}

// Papers with the same words in the same columns score alike; the fixture
// has a dozen such twins among papers of other lengths, one of them past
// 16,384 words (a row size of three bytes in the index). Each change below
// moves row lengths, the last one without changing the number of rows or
// of words in the library, through another connection.
TEST_F(LibraryTest, SearchKeepsTheOrderOfEqualScoresAndFollowsChanges) {
  auto words = [](std::string_view w, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += std::string(i ? " " : "") + std::string(w);
    return t;
  };
  std::vector<Paper> twins;
  std::vector<std::string> twin_ids;
  for (int i = 0; i < 48; ++i) {
    if (i % 4 == 0) {
      Paper p = paper("twin-" + std::to_string(i), "kinase cell", kStartMs - i);
      p.abstract = "signal";
      p.bodyMarkdown = "kinase membrane";
      twins.push_back(p);
      twin_ids.push_back(p.id);
      seed(p);
    } else {
      Paper p = paper("other-" + std::to_string(i), i % 2 ? "membrane atlas" : "signal", kStartMs - i);
      p.bodyMarkdown = words("membrane signal", i) + (i % 5 ? "" : " kinase");
      seed(p);
    }
  }
  Paper tome = paper("tome", "kinase atlas", kStartMs - 100);
  tome.bodyMarkdown = words("filler", 17'000) + " kinase";
  seed(tome);

  auto compare = [&](const std::string& after) {
    size_t compared = 0;
    for (const char* query : {"kinase", "kinase cell", "signal", "membrane", "kin", "atlas kinase"})
      for (bool full : {false, true})
        for (uint64_t limit : {uint64_t{3}, uint64_t{8}, uint64_t{50}}) {
          const std::string expr = search_match_expression(search_terms(query), full);
          const std::string what = after + ": " + query + " full " + std::to_string(full) + " limit " +
                                   std::to_string(limit);
          auto got = papers_search(query, full, limit);
          expect_same(one_statement(expr, limit), got, what + " (bm25 in SQL)");
          auto want = index_sorted(expr, limit);
          expect_same(want, got, what + " (bm25 as the index's rank)");
          compared += want.size();
        }
    EXPECT_GT(compared, 200u) << after;
  };
  compare("seeded");
  // The twelve twins tie for "kinase cell" ahead of every other paper; a
  // limit of 3 and of 8 cuts among them, and they come in the order they
  // were added.
  auto tied = papers_search("kinase cell", false, 12);
  ASSERT_TRUE(tied.ok());
  std::vector<std::string> ids;
  for (const auto& h : *tied) {
    ids.push_back(h.paper.id);
    EXPECT_EQ(h.score, (*tied)[0].score) << h.paper.id;
  }
  EXPECT_EQ(ids, twin_ids);

  struct Change {
    std::string what;
    std::function<void()> apply;
  } changes[] = {
      {"a twin grown through the search's connection",
       [&] {
         Paper p = twins[4];
         p.bodyMarkdown = words("membrane", 300);
         seed(p);
       }},
      {"a twin shortened through another connection",
       [&] { sql("UPDATE papers SET title = 'kinase', body_markdown = '' WHERE id = 'twin-20'"); }},
      {"papers removed and added through another connection",
       [&] {
         sql("DELETE FROM papers WHERE id IN ('twin-0', 'other-5');"
             "INSERT INTO papers (id, title, body_markdown, added_at, updated_at) "
             "VALUES ('late', 'kinase cell', 'kinase', 1, 1)");
       }},
      {"two bodies swapped through another connection",
       [&] {
         sql("BEGIN;"
             "UPDATE papers SET body_markdown = (SELECT body_markdown FROM papers WHERE id = 'tome') "
             "WHERE id = 'twin-8';"
             "UPDATE papers SET body_markdown = 'kinase membrane' WHERE id = 'tome';"
             "COMMIT");
       }},
  };
  for (const auto& c : changes) {
    c.apply();
    compare(c.what);
  }
}

// Random libraries and queries, each search against the statement that
// ranks every matching row with bm25(). The libraries hold words in most
// papers (whose IDF is bm25's floor, in some columns and not others),
// families of words one begins (prefix terms), two-token phrases, twins
// that tie, papers without body, abstract or journal, and an odd and an even
// number of papers; the queries hold whole words, their first letters,
// phrases, repeated terms and words no paper has, and a query typed key by
// key, at limits below and above the number of hits.
TEST_F(LibraryTest, RandomSearchesAnswerAsRankingEveryRowDoes) {
  constexpr const char* kCommon[] = {"cell", "protein", "signal"};
  constexpr const char* kFamily[] = {"kin", "kinase", "kinases", "kinetic", "ribo", "ribosome", "ribosomal",
                                     "mem", "membrane", "x-ray", "déjà", "vu", "42", "μ-opioid"};
  constexpr const char* kRare[] = {"atlas", "zebra", "quark", "helix", "omega", "tundra", "sigma", "nylon"};
  size_t compared = 0, empty = 0, cut = 0;
  for (unsigned library = 0; library < 4; ++library) {
    if (library > 0) sql("DELETE FROM papers");
    std::mt19937 rng(100 + library);
    auto pick = [&](auto& list) { return std::string(list[rng() % std::size(list)]); };
    // Common words land in most papers, more so in long texts.
    auto word = [&] {
      const unsigned r = rng() % 10;
      return r < 4 ? pick(kCommon) : r < 8 ? pick(kFamily) : pick(kRare);
    };
    auto text = [&](int n) {
      std::string t;
      for (int i = 0; i < n; ++i) t += (i ? " " : "") + word();
      return t;
    };
    const int papers = library % 2 ? 151 : 96;
    std::vector<Paper> made;
    for (int i = 0; i < papers; ++i) {
      Paper p;
      if (i > 10 && rng() % 8 == 0) {
        p = made[rng() % made.size()];  // a twin: the same words under another id
      } else {
        p = paper("", text(1 + static_cast<int>(rng() % (library == 2 ? 12 : 4))));
        p.authors = {{word(), word(), std::nullopt}};
        if (rng() % 2) p.journal = text(2);
        if (rng() % 3) p.abstract = text(5 + static_cast<int>(rng() % 25));
        if (rng() % 4) p.bodyMarkdown = text(10 + static_cast<int>(rng() % 150));
      }
      p.id = "r" + std::to_string(library) + "-" + std::to_string(i);
      p.addedAt = p.updatedAt = kStartMs - i;
      made.push_back(p);
      seed(p);
    }
    auto piece = [&]() -> std::string {
      switch (rng() % 6) {
        case 0: return pick(kCommon);
        case 1: {
          const std::string w = pick(kFamily);
          return w.substr(0, 1 + rng() % w.size());  // its first letters, maybe cut inside a character
        }
        case 2: return pick(kRare);
        case 3: return pick(kFamily) + "-" + pick(kCommon);  // a phrase of two tokens
        case 4: return rng() % 4 ? pick(kFamily) : "nowhere";
        default: return word();
      }
    };
    std::vector<std::string> queries;
    for (int n = 0; n < 60; ++n) {
      std::string query;
      for (int k = 0, terms = 1 + static_cast<int>(rng() % 3); k < terms; ++k) query += (k ? " " : "") + piece();
      if (n % 10 == 0) query += " " + query.substr(0, query.find(' '));  // a term twice
      queries.push_back(query);
    }
    // A query typed key by key: the words before the one being typed come
    // again in every search.
    const std::string typed = pick(kCommon) + " " + pick(kFamily) + " " + pick(kRare) + " " + pick(kCommon);
    for (size_t i = 1; i <= typed.size(); ++i) queries.push_back(typed.substr(0, i));
    for (const auto& query : queries) {
      const uint64_t limit = std::array<uint64_t, 4>{1, 7, 50, 1000}[rng() % 4];
      for (bool full : {false, true}) {
        auto want = one_statement(search_match_expression(search_terms(query), full), limit);
        expect_same(want, papers_search(query, full, limit),
                    "library " + std::to_string(library) + " " + query + " full " + std::to_string(full) +
                        " limit " + std::to_string(limit));
        compared += want.size();
        empty += want.empty();
        cut += want.size() == limit;
      }
    }
  }
  EXPECT_GT(compared, 5000u);
  EXPECT_GT(empty, 20u);
  EXPECT_GT(cut, 100u);
}

}  // namespace
}  // namespace quillon::references::testing
