// The search lists rank a query as the ranking over the full-text index
// does (the same rows, order and scores to the bit) whenever they answer,
// and they answer only when they describe the library as it is: random
// libraries and queries, with papers added, edited and removed (through the
// search's connection and another one) while the lists are built, caught up
// and left behind.
#include <sys/syscall.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <random>

#include "account/account_context.h"
#include "fixture.h"
#include "pdf_fixture.h"
#include "references/account_service.h"
#include "references/storage/connection.h"
#include "references/storage/papers.h"
#include "references/storage/search.h"
#include "references/storage/search_lists.h"
#include "references/storage/search_rank.h"
#include "references/storage/storage_dir.h"
#include "references/upkeep/search_lists_job.h"
#include "support/proc_stats.h"

namespace quillon::references::testing {
namespace {

constexpr double kWeights[] = {10.0, 5.0, 3.0, 2.0, 1.0};

// The ranking over the index, as the search asks it.
std::vector<RankedRow> ranked_by_index(Db& db, const std::vector<std::string>& terms, bool full, uint64_t limit) {
  std::string expr;
  for (const auto& t : terms) {
    if (!expr.empty()) expr += " AND ";
    expr += full ? t : "{title authors_json abstract} : " + t;
  }
  auto r = search_rank_best(db, expr, full ? "" : "0 1 3", kWeights, limit);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? *r : std::vector<RankedRow>{};
}

class SearchListsTest : public PdfTest {
 public:
  // Builds the lists step by step, `between` run after each step.
  void build(size_t rows_per_step, size_t block_rows, const std::function<void()>& between = {}) {
    for (int steps = 0;; ++steps) {
      ASSERT_LT(steps, 100000);
      core::Result<bool> done = false;
      {
        auto lock = references_db_lock();
        ASSERT_TRUE(lock.ok());
        done = search_lists_build_step(lock->db(), rows_per_step, nullptr, block_rows);
      }
      ASSERT_TRUE(done.ok()) << done.error();
      if (*done) return;
      if (between) between();
    }
  }
  ListsState state() {
    auto lock = references_db_lock();
    return lock ? search_lists_state(lock->db()) : ListsState::Unbuilt;
  }
  void catch_up() {
    auto lock = references_db_lock();
    ASSERT_TRUE(lock.ok());
    auto r = search_lists_catch_up(lock->db(), SIZE_MAX);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Compares the lists' answer with the index's; true when the lists answered.
  bool compare(const std::string& query, bool full, uint64_t limit, const std::string& what) {
    auto lock = references_db_lock();
    EXPECT_TRUE(lock.ok());
    if (!lock) return false;
    Db& db = lock->db();
    auto tx = Transaction::begin(db);
    EXPECT_TRUE(tx.ok());
    const auto terms = search_terms(query);
    auto listed = search_lists_rank(db, terms, full, limit);
    if (!listed) return false;
    const auto want = ranked_by_index(db, terms, full, limit);
    EXPECT_EQ(listed->size(), want.size()) << what;
    for (size_t i = 0; i < std::min(want.size(), listed->size()); ++i) {
      EXPECT_EQ((*listed)[i].rowid, want[i].rowid) << what << " #" << i;
      EXPECT_EQ((*listed)[i].score, want[i].score) << what << " #" << i;
    }
    return true;
  }
};

constexpr const char* kCommon[] = {"cell", "protein", "signal"};
constexpr const char* kFamily[] = {"kin",  "kinase", "kinases", "kinetic", "ribo", "ribosome", "ribosomal",
                                   "mem",  "membrane", "x-ray", "déjà",    "vu",   "42",       "μ-opioid"};
constexpr const char* kRare[] = {"atlas", "zebra", "quark", "helix", "omega", "tundra", "sigma", "nylon"};

TEST_F(SearchListsTest, ListsRankAsTheIndexDoesThroughChanges) {
  size_t answered = 0, refused_stale = 0, compared_rows = 0;
  for (unsigned library = 0; library < 3; ++library) {
    if (library > 0) sql("DELETE FROM papers");
    std::mt19937 rng(300 + library);
    auto pick = [&](auto& list) { return std::string(list[rng() % std::size(list)]); };
    auto word = [&] {
      const unsigned r = rng() % 10;
      return r < 4 ? pick(kCommon) : r < 8 ? pick(kFamily) : pick(kRare);
    };
    auto text = [&](int n) {
      std::string t;
      for (int i = 0; i < n; ++i) t += (i ? " " : "") + word();
      return t;
    };
    int next_id = 0;
    std::vector<std::string> ids;
    std::vector<Paper> made;
    auto make = [&] {
      Paper p;
      if (made.size() > 10 && rng() % 6 == 0) {
        p = made[rng() % made.size()];  // a twin: the same texts, so the same score
      } else {
        p.title = text(1 + static_cast<int>(rng() % 6));
        p.authors = {{word(), word(), std::nullopt}};
        if (rng() % 2) p.journal = text(2);
        if (rng() % 3) p.abstract = text(5 + static_cast<int>(rng() % 25));
        if (rng() % 4) p.bodyMarkdown = text(10 + static_cast<int>(rng() % 150));
      }
      p.id = "r" + std::to_string(library) + "-" + std::to_string(next_id++);
      p.addedAt = p.updatedAt = kStartMs - next_id;
      made.push_back(p);
      // A word of one paper (its twins never copy it) that also holds a
      // common word: searched together, the common word's list is many
      // times longer than the lone word's.
      if (next_id == 6) {
        p.title += " solitary";
        p.abstract = p.abstract.value_or("") + " solitary cell";
      }
      return p;
    };
    // Changes of every kind: through the search's connection and another.
    auto change = [&] {
      switch (rng() % 6) {
        case 0: {
          Paper p = make();
          ids.push_back(p.id);
          seed(p);
          break;
        }
        case 1:
          if (!ids.empty()) {
            PaperUpdate u;
            u.title = text(1 + static_cast<int>(rng() % 4));
            (void)papers_update_fields(ids[rng() % ids.size()], u);
          }
          break;
        case 2:
          if (!ids.empty())
            sql("UPDATE papers SET body_markdown = '" + text(5 + static_cast<int>(rng() % 40)) +
                "' WHERE id = '" + ids[rng() % ids.size()] + "'");
          break;
        case 3:
          if (!ids.empty()) {
            const size_t at = rng() % ids.size();
            sql("DELETE FROM papers WHERE id = '" + ids[at] + "'");
            ids.erase(ids.begin() + static_cast<ptrdiff_t>(at));
          }
          break;
        case 4:
          if (!ids.empty())
            sql("UPDATE papers SET abstract = NULL, journal = '" + text(1) + "' WHERE id = '" +
                ids[rng() % ids.size()] + "'");
          break;
        default:
          // Not a change of the indexed texts.
          if (!ids.empty()) sql("UPDATE papers SET year = 2001 WHERE id = '" + ids[rng() % ids.size()] + "'");
          break;
      }
    };
    const int papers = library == 1 ? 151 : 96;
    for (int i = 0; i < papers; ++i) {
      Paper p = make();
      ids.push_back(p.id);
      seed(p);
    }
    // Built in small steps while papers change between them; blocks of a
    // few rows, so that most lists hold many.
    build(7 + library * 13, library == 2 ? kSearchListsBlockRows : 3 + library, [&] {
      if (rng() % 3 == 0) change();
    });
    if (library != 2) {
      // Long papers after the build: the index's average length grows past
      // the one the lists' parts were computed at.
      for (int i = 0; i < 12; ++i) {
        Paper p = make();
        p.bodyMarkdown = text(400 + static_cast<int>(rng() % 200));
        ids.push_back(p.id);
        seed(p);
      }
    }
    auto piece = [&]() -> std::string {
      switch (rng() % 7) {
        case 0: return pick(kCommon);
        case 1: {
          const std::string w = pick(kFamily);
          return w.substr(0, 1 + rng() % w.size());
        }
        case 2: return pick(kRare);
        case 3: return pick(kFamily) + "-" + pick(kCommon);
        case 4: return rng() % 4 ? pick(kFamily) : "nowhere";
        case 5: return rng() % 2 ? "solitary" : word();
        default: return word();
      }
    };
    for (int round = 0; round < 8; ++round) {
      const bool caught = round % 3 != 2;
      if (caught) {
        catch_up();
        EXPECT_EQ(state(), ListsState::Current);
      }
      for (int n = 0; n < 42; ++n) {
        std::string query;
        if (n >= 40) query = n == 40 ? "solitary cell" : "cell solit";
        for (int k = 0, terms = n < 40 ? 1 + static_cast<int>(rng() % 3) : 0; k < terms; ++k)
          query += (k ? " " : "") + piece();
        const uint64_t limit = std::array<uint64_t, 4>{1, 7, 50, 1000}[rng() % 4];
        for (bool full : {false, true}) {
          const std::string what = "library " + std::to_string(library) + " round " + std::to_string(round) + " " +
                                   query + " full " + std::to_string(full) + " limit " + std::to_string(limit);
          const bool listed = compare(query, full, limit, what);
          if (caught) answered += listed;
          else {
            // Papers changed since the catch-up: the lists must not answer.
            EXPECT_FALSE(listed) << what;
            refused_stale += !listed;
          }
          compared_rows += listed;
        }
      }
      if ((round + 1) % 3 == 2) {
        // Before a round that finds the lists behind: two papers of
        // different titles swap their titles and bodies, which leaves the
        // index's totals as they were.
        std::string a, b;
        do {
          a = ids[rng() % ids.size()];
          b = ids[rng() % ids.size()];
        } while (a == b || column("SELECT title FROM papers WHERE id = '" + a + "'") ==
                               column("SELECT title FROM papers WHERE id = '" + b + "'"));
        for (const char* col : {"title", "body_markdown"})
          sql(std::string("BEGIN; CREATE TEMP TABLE kept AS SELECT ") + col + " AS v FROM papers WHERE id = '" + a +
              "'; UPDATE papers SET " + col + " = (SELECT " + col + " FROM papers WHERE id = '" + b +
              "') WHERE id = '" + a + "'; UPDATE papers SET " + col + " = (SELECT v FROM kept) WHERE id = '" + b +
              "'; DROP TABLE kept; COMMIT");
      } else {
        for (int c = 0, n = static_cast<int>(rng() % 12); c < n; ++c) change();
      }
    }
  }
  EXPECT_GT(answered, 700u);
  EXPECT_GT(refused_stale, 100u);
  std::printf("answered %zu refused %zu\n", answered, refused_stale);
  (void)compared_rows;
}

// A rare word with two common ones: its rows are the only candidates, and
// they are followed through the shorter common word's list, read to its end
// (it rules out the candidates it lacks), then for the longer one, whose
// list is left unread, through its counts by rowid (the full text; a count
// too large for its byte, and the title search, through the rows' records
// of tokens).
TEST_F(SearchListsTest, AFewCandidatesAreFollowedThroughAShortListThenTheirRecords) {
  for (int i = 0; i < 1000; ++i) {
    Paper p;
    p.id = "f" + std::to_string(i);
    p.addedAt = p.updatedAt = kStartMs - i;
    p.title = "paper " + std::to_string(i % 37);
    if (i % 20 != 0) p.title += i % 3 ? " cell cell" : " cell";
    std::string abstract = "about " + std::to_string(i % 11);
    if (i % 8 == 0) abstract += i % 16 ? " protein" : " protein protein";
    if (i == 1 || i == 8 || i == 16 || i == 24) abstract += i == 16 ? " solitary solitary" : " solitary";
    // One of them holds a common word more often than a byte counts.
    if (i == 8)
      for (int k = 0; k < 30; ++k) p.title += " cell";
    if (i % 5 == 0) abstract += " cell";
    p.abstract = abstract;
    p.bodyMarkdown = "body " + std::to_string(i % 13) + (i % 3 ? " cell" : "");
    seed(p);
  }
  build(1000, kSearchListsBlockRows);
  for (const char* query : {"solitary cell protein", "protein solitary cell", "solit cel prot"})
    for (bool full : {false, true})
      for (uint64_t limit : {1, 2, 50}) {
        const std::string what = std::string(query) + " full " + std::to_string(full) + " limit " +
                                 std::to_string(limit);
        EXPECT_TRUE(compare(query, full, limit, what)) << what;
      }
  // A page of most of the library: hundreds of candidates at once.
  for (bool full : {false, true})
    for (uint64_t limit : {600, 1000}) {
      const std::string what = "paper cell full " + std::to_string(full) + " limit " + std::to_string(limit);
      EXPECT_TRUE(compare("paper cell", full, limit, what)) << what;
    }
}

// Words so common that their full-text lists keep their rows' counts by
// rowid: a search of several reads the shortest list best first and each of
// its rows' counts of the other words by its rowid, and a count too large
// for its byte (a word many times in a title) from the row's record.
TEST_F(SearchListsTest, CommonWordsAreRankedFromTheirCountsByRowid) {
  // "zeta" and "eta" too rare to keep counts: searched with them, the
  // others' lists are read whole. "theta" just common enough to keep them:
  // searched with both rare ones, the rarest is read best first, the other
  // rare one's list whole and theta's counts by rowid.
  constexpr const char* kWords[] = {"alpha", "beta", "gamma", "gammas", "delta", "epsilon", "zeta", "eta", "theta"};
  constexpr unsigned kPercent[] = {97, 93, 88, 12, 80, 70, 1, 1, 5};
  std::vector<std::string> queries = {"alp bet gam", "gam alpha", "alpha beta gamma delta", "zeta eta theta",
                                      "thet zet eta", "eta theta zeta gammas"};
  for (size_t x = 0; x < std::size(kWords); ++x)
    for (size_t y = 0; y < std::size(kWords); ++y) {
      if (y == x) continue;
      queries.push_back(std::string(kWords[x]) + " " + kWords[y]);
      const size_t z = (x + y + 1) % std::size(kWords);
      if (z != x && z != y) queries.push_back(std::string(kWords[x]) + " " + kWords[y] + " " + kWords[z]);
    }
  // Two libraries: where the look-ups end differs, and so what each checks.
  for (unsigned library = 0; library < 2; ++library) {
    if (library > 0) sql("DELETE FROM papers");
    std::mt19937 rng(11 + library);
    std::vector<Paper> made;
    for (int i = 0; i < 3000; ++i) {
      Paper p;
      p.id = "w" + std::to_string(library) + "-" + std::to_string(i);
      p.addedAt = p.updatedAt = kStartMs - i;
      p.title = "paper " + std::to_string(i % 97);
      std::string abstract = "about", body = "body";
      for (size_t w = 0; w < std::size(kWords); ++w) {
        if (rng() % 100 >= kPercent[w]) continue;
        for (unsigned k = 1 + rng() % 4; k-- > 0;) body += std::string(" ") + kWords[w];
        // Now and then in the abstract or the title, where it weighs more.
        if (rng() % 12 == 0) abstract += std::string(" ") + kWords[w];
        if (rng() % 30 == 0) p.title += std::string(" ") + kWords[w];
      }
      // A few papers hold the three together.
      if (i % 150 == 7) body += " zeta eta theta";
      // Lengths of every size, so that the rows' parts differ.
      for (unsigned k = rng() % 60; k-- > 0;) body += " n" + std::to_string(rng() % 500);
      // A few papers hold a word many times in the title: weighed, more
      // than a byte holds.
      if (i % 700 == 5)
        for (int k = 0; k < 30; ++k) p.title += std::string(" ") + kWords[(i / 700 + library) % std::size(kWords)];
      p.abstract = abstract;
      p.bodyMarkdown = body;
      made.push_back(std::move(p));
    }
    {
      auto lock = references_db_lock();
      ASSERT_TRUE(lock.ok());
      auto tx = Transaction::begin(lock->db());
      ASSERT_TRUE(tx.ok());
      std::vector<const Paper*> all;
      for (const auto& p : made) all.push_back(&p);
      ASSERT_TRUE(papers_upsert_all_locked(lock->db(), all).ok());
      ASSERT_TRUE(tx->commit().ok());
    }
    build(3000, kSearchListsBlockRows);
    for (const auto& query : queries)
      for (uint64_t limit : {1, 2, 3, 50}) {
        const std::string what = "library " + std::to_string(library) + ": " + query + " limit " + std::to_string(limit);
        EXPECT_TRUE(compare(query, true, limit, what)) << what;
      }

  }
}

// Built through a connection of its own, as the upkeep builds them, every
// step commits only inside the gate it is given (where the upkeep holds the
// library's lock): a commit outside would overtake a transaction of the
// shared connection between its read and its write, which would then fail.
TEST_F(SearchListsTest, StepsOfAnotherConnectionCommitOnlyInsideTheirGate) {
  std::mt19937 rng(5);
  for (int i = 0; i < 30; ++i) {
    Paper p = paper("g" + std::to_string(i), std::string(kCommon[rng() % 3]) + " " + kRare[rng() % 8]);
    p.bodyMarkdown = std::string(kFamily[rng() % 14]) + " " + kCommon[rng() % 3];
    seed(p);
  }
  auto own = Db::open(references_db_path(), kReferencesBusyTimeoutMs);
  ASSERT_TRUE(own.ok()) << own.error();
  struct Seen {
    bool inside = false;
    int commits = 0, outside = 0;
  } seen;
  sqlite3_commit_hook(
      (*own)->handle(),
      [](void* p) {
        auto* s = static_cast<Seen*>(p);
        ++s->commits;
        s->outside += !s->inside;
        return 0;
      },
      &seen);
  const ListsWriteGate gate = [&](const std::function<core::Status()>& write) {
    seen.inside = true;
    auto st = write();
    seen.inside = false;
    return st;
  };
  auto build = [&] {
    for (int steps = 0;; ++steps) {
      ASSERT_LT(steps, 1000);
      auto done = search_lists_build_step(**own, 7, nullptr, 4, gate);
      ASSERT_TRUE(done.ok()) << done.error();
      if (*done) return;
    }
  };
  build();
  // Papers changed after the build are caught up by a later step.
  seed(paper("g-late", "zebra cell"));
  sql("UPDATE papers SET body_markdown = 'quark' WHERE id = 'g3'");
  EXPECT_EQ(state(), ListsState::Waiting);
  build();
  EXPECT_EQ(state(), ListsState::Current);
  EXPECT_GT(seen.commits, 8);
  EXPECT_EQ(seen.outside, 0);
  EXPECT_TRUE(compare("zebra cell", true, 10, "after the catch-up"));
  sqlite3_commit_hook((*own)->handle(), nullptr, nullptr);
}

// The account's upkeep builds the lists in steps of its own; the account's
// end stops it before its next step and waits for it, and the next run
// resumes the build where it stopped rather than starting it again.
TEST_F(SearchListsTest, TheUpkeepStopsWithItsAccountAndResumes) {
  std::mt19937 rng(9);
  for (int i = 0; i < 40; ++i) {
    Paper p = paper("p" + std::to_string(i), std::string(kCommon[rng() % 3]) + " " + kRare[rng() % 8]);
    p.bodyMarkdown = std::string(kFamily[rng() % 14]) + " " + kCommon[rng() % 3] + " " + kRare[rng() % 8];
    seed(p);
  }
  // Begun by hand: the build started and the first papers tokenized.
  for (int step = 0; step < 2; ++step) {
    auto lock = references_db_lock();
    ASSERT_TRUE(lock.ok());
    auto done = search_lists_build_step(lock->db(), 10);
    ASSERT_TRUE(done.ok()) << done.error();
    ASSERT_FALSE(*done);
  }
  const auto resumed_from = column("SELECT value FROM search_lists_meta WHERE key = 'next'");
  ASSERT_EQ(resumed_from.size(), 1u);

  account::services_clear();
  references_account_wire();
  account::context_build("user-7");
  std::atomic<pid_t> ender{0};
  std::future<void> end;
  {
    // The run waits for the library's connection, held here, until the
    // account's end has stopped it.
    auto held = references_db_lock();
    ASSERT_TRUE(held.ok());
    references_search_lists_upkeep();
    end = std::async(std::launch::async, [&] {
      ender = static_cast<pid_t>(::syscall(SYS_gettid));
      account::context_stop();
    });
    while ((ender == 0 || !quillon::testing::thread_asleep(ender)) &&
           end.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout) {
    }
    EXPECT_EQ(end.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "the end did not wait";
  }
  end.get();
  EXPECT_THAT(log_lines("references/search"), ::testing::Contains("search lists: stopped with the account after 0 step(s)"));
  EXPECT_EQ(column("SELECT value FROM search_lists_meta WHERE key = 'next'"), resumed_from);
  EXPECT_EQ(state(), ListsState::Unbuilt);

  // A search after the account's end starts no run; the next account's
  // build lets the next one resume the build.
  references_search_lists_upkeep();
  references_search_lists_upkeep_wait_idle();
  EXPECT_EQ(column("SELECT value FROM search_lists_meta WHERE key = 'next'"), resumed_from);
  account::context_build("user-7");
  references_search_lists_upkeep();
  references_search_lists_upkeep_wait_idle();
  EXPECT_EQ(state(), ListsState::Current);
  const auto lines = log_lines("references/search");
  EXPECT_THAT(lines, ::testing::Not(::testing::Contains("search lists: build started")));
  EXPECT_THAT(lines, ::testing::Contains("search lists: built"));
  size_t answered = 0;
  for (const char* query : {"cell", "atlas", "kin", "protein zebra", "ribosome cell"})
    for (bool full : {false, true}) answered += compare(query, full, 10, query);
  EXPECT_EQ(answered, 10u);
  account::context_stop();
  account::context_destroy();
  account::services_clear();
}

}  // namespace
}  // namespace quillon::references::testing
