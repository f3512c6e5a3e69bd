// A large papers document is imported paper by paper, and a paper whose
// bytes the last imported document held is read only when it is written
// (paper_digests.h). Two libraries take the same local changes and the same
// documents round after round: one imports them so (with the local times the
// last import kept, local_paper_times.h), the other reads every paper of
// every document (the same document with its "papers" key written
// with an escape, which is never read in parts). Both must end with the same
// rows, tags, cited works, full-text index, files, tombstones, pending
// changes, answers and log lines after every round.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/logger.h"
#include "core/json_list_parts.h"
#include "fixture.h"
#include "references/storage/local_paper_times.h"
#include "references/storage/paper_digests.h"
#include "references/storage/synced_documents.h"
#include "sync/tombstones.h"

namespace quillon::references::testing {
namespace {

using ::testing::IsEmpty;

// Every row of a query on the database at `path`, its columns quoted.
std::vector<std::string> rows(const std::filesystem::path& path, const std::string& query) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return {"cannot open"};
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) != SQLITE_OK) out.push_back(sqlite3_errmsg(db));
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const unsigned char* t = sqlite3_column_text(st, i);
      row += (i ? " | " : "") + (t ? std::string(reinterpret_cast<const char*>(t)) : std::string("NULL"));
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// What a library holds, as texts to compare.
struct State {
  std::vector<std::string> papers, tags, references, index, files, tombstones, pending;
  bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& os, const State& s) {
  for (const auto* part : {&s.papers, &s.tags, &s.references, &s.index, &s.files, &s.tombstones, &s.pending}) {
    for (const auto& line : *part) os << line << "\n";
    os << "--\n";
  }
  return os;
}

class KnownPapersImportTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    std::filesystem::create_directories(twin_.path() / "quillex");
    app::session_log_reset_for_testing();
    app::session_log_init();
  }
  void TearDown() override {
    references_db_close();
    twin_root_.reset();
    app::session_log_reset_for_testing();
    LibraryTest::TearDown();
  }

  // Runs `f` in the library that imports known papers by their digests
  // (`fast`) or in the one that reads every paper. The digests depend on
  // nothing but the documents' bytes, and the kept local times on the
  // library's write count, so the fast library's are carried across the
  // switches, which close the connection.
  template <class F>
  auto in(bool fast, F f) {
    references_db_close();
    settings::settings_store_reset_for_testing();
    if (!fast) {
      twin_root_.emplace(twin_.path());
    } else {
      references_paper_digests_keep(digests_);
      references_paper_times_keep(std::move(times_));
    }
    struct Leave {
      KnownPapersImportTest* t;
      bool fast;
      ~Leave() {
        if (fast) {
          t->digests_ = references_paper_digests();
          t->times_ = references_paper_times_take();
        }
        references_db_close();
        settings::settings_store_reset_for_testing();
        t->twin_root_.reset();
      }
    } leave{this, fast};
    return f();
  }

  // The session log's lines from `from` on, without their time and process.
  std::vector<std::string> log_since(size_t from) {
    const std::string log = quillon::testing::read_file(*app::session_log_path());
    std::vector<std::string> out;
    size_t at = from;
    while (at < log.size()) {
      size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      if (auto line = app::parse_log_line(std::string_view(log).substr(at, end - at)))
        out.push_back(std::string(line->target) + ": " + std::string(line->message));
      at = end + 1;
    }
    return out;
  }
  size_t log_size() { return quillon::testing::read_file(*app::session_log_path()).size(); }

  State state(bool fast) {
    return in(fast, [&] {
      const std::filesystem::path data = fast ? data_dir() : twin_.path() / "quillex";
      const std::filesystem::path db = data / "references.db";
      EXPECT_TRUE(references_db_lock().ok());
      State s;
      s.papers = rows(db, "SELECT rowid, quote(id), quote(sha256), quote(file_path), quote(title), quote(authors_json), "
                          "quote(journal), quote(year), quote(substr(abstract, 1, 8)), length(abstract), quote(kind), "
                          "quote(added_at), "
                          "quote(updated_at) FROM papers ORDER BY id");
      s.tags = rows(db, "SELECT pt.paper_id, t.name, t.source FROM paper_tags pt JOIN tags t ON t.id = pt.tag_id "
                        "ORDER BY 1, 2");
      s.references = rows(db, "SELECT paper_id, seq, quote(cited_doi), quote(cited_raw) FROM paper_references "
                              "ORDER BY 1, 2");
      s.index = rows(db, "SELECT rowid FROM papers_fts WHERE papers_fts MATCH 'cloud OR local OR later' ORDER BY 1");
      const auto intact = rows(db, "INSERT INTO papers_fts(papers_fts) VALUES('integrity-check')");
      s.index.insert(s.index.end(), intact.begin(), intact.end());
      // Stored file paths name the library's own data folder.
      for (auto& row : s.papers)
        for (size_t at; (at = row.find(data.string())) != std::string::npos;) row.replace(at, data.string().size(), "<data>");
      for (const auto& e : std::filesystem::recursive_directory_iterator(data)) {
        const std::string name = std::filesystem::relative(e.path(), data).string();
        if (!name.starts_with("references.db") && !name.starts_with("logs")) s.files.push_back(name);
      }
      std::sort(s.files.begin(), s.files.end());
      for (const auto& t : sync::load_tombstones()) s.tombstones.push_back(t.fileType + ":" + t.id);
      s.pending = pending_kinds();
      return s;
    });
  }

  quillon::testing::TempDir twin_;
  std::optional<quillon::testing::TestDataRoot> twin_root_;
  std::shared_ptr<const PaperDigests> digests_;
  std::unique_ptr<LocalPaperTimes> times_;
};

TEST_F(KnownPapersImportTest, ImportsWhatReadingEveryPaperImports) {
  std::mt19937 rng(85);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const std::string hex = "0123456789abcdef";
  int next_id = 0;
  auto cloud_paper = [&](int64_t updated) {
    Paper p = paper("p" + std::to_string(next_id++), "Cloud paper " + std::to_string(pick(1000)), updated);
    p.abstract = std::string(900, static_cast<char>('a' + pick(26)));
    p.authors = {{"Ann", "Lee " + std::to_string(pick(50)), std::nullopt}};
    if (pick(3) == 0) p.tags = {"t" + std::to_string(pick(5)), "cloud"};
    if (pick(4) == 0) p.references = {{"10.1/" + std::to_string(pick(99)), std::nullopt}, {std::nullopt, "raw"}};
    if (pick(5) == 0) {
      p.sha256 = std::string(64, '0');
      for (char& c : *p.sha256) c = hex[pick(16)];
    }
    return p;
  };
  std::vector<Paper> cloud;
  for (int i = 0; i < 320; ++i) cloud.push_back(cloud_paper(kStartMs));
  std::optional<std::string> previous;

  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    clock_->advance(std::chrono::milliseconds(1000));
    const int64_t now = kStartMs + 1000 * (round + 1);

    // Changes elsewhere: newer, as new as, or older than the copy here;
    // papers added, removed, repeated and moved.
    for (size_t n = pick(12); n > 0 && !cloud.empty(); --n) {
      Paper& p = cloud[pick(cloud.size())];
      p.title = "Cloud edit " + std::to_string(round) + " " + std::to_string(pick(1000));
      if (pick(2)) p.tags = {"later"};
      if (pick(5) == 0) p.doi = "10.3/" + std::to_string(pick(9));
      const size_t when = pick(4);
      p.updatedAt = when == 0 ? p.updatedAt : when == 1 ? p.updatedAt - 1 : now;
    }
    for (size_t n = pick(3); n > 0; --n) cloud.push_back(cloud_paper(now));
    for (size_t n = pick(3); n > 0 && cloud.size() > 1; --n) cloud.erase(cloud.begin() + pick(cloud.size()));
    if (pick(6) == 0) std::swap(cloud[pick(cloud.size())], cloud[pick(cloud.size())]);
    std::vector<Paper> doc_papers = cloud;
    if (pick(8) == 0) {
      Paper twice = cloud[pick(cloud.size())];
      twice.title = "The later copy " + std::to_string(round);
      twice.updatedAt = now + 1;
      doc_papers.push_back(twice);
    }
    std::string doc = papers_data_serialize(doc_papers);
    if (pick(15) == 0) {
      const size_t at = doc.find("\"title\": \"", pick(doc.size()));
      if (at != std::string::npos) doc.replace(at + 9, 1, "7");  // a paper that does not read
    }
    ASSERT_GT(doc.size(), 300u * 1024);
    std::string whole_doc = doc;
    whole_doc.replace(whole_doc.find("\"papers\""), 8, "\"pap\\u0065rs\"");
    ASSERT_FALSE(core::json_list_parts(whole_doc, "papers").has_value());

    // Changes here, the same in both libraries: edits, deletions, rows that
    // no longer read as papers, older local times, papers ingested here.
    std::vector<std::function<void()>> local;
    for (size_t n = pick(4); n > 0 && round > 0; --n) {
      const std::string id = cloud[pick(cloud.size())].id;
      switch (pick(5)) {
        case 0:
          local.push_back([id, round] {
            PaperUpdate u;
            u.title = "Local edit " + std::to_string(round);
            (void)papers_update_fields(id, u);
          });
          break;
        case 1: local.push_back([id] { (void)papers_delete(id); }); break;
        case 2:
          local.push_back([this, id] {
            auto lock = references_db_lock();
            ASSERT_TRUE(lock.ok());
            ASSERT_TRUE(lock->db().exec("UPDATE papers SET year = 'soon' WHERE id = '" + id + "'").ok());
          });
          break;
        case 3:
          local.push_back([id] {
            auto lock = references_db_lock();
            ASSERT_TRUE(lock.ok());
            ASSERT_TRUE(lock->db().exec("UPDATE papers SET updated_at = updated_at - 5 WHERE id = '" + id + "'").ok());
          });
          break;
        default: {
          Paper here = paper("here" + std::to_string(round) + "-" + std::to_string(n), "Local paper", now);
          local.push_back([here] { ASSERT_TRUE(papers_upsert(here).ok()); });
        }
      }
    }
    for (bool fast : {true, false})
      in(fast, [&] {
        for (auto& change : local) change();
      });
    // Now and then the connection closes (a sign-out and back): the digests
    // and the kept times go.
    if (pick(10) == 0) {
      digests_.reset();
      times_.reset();
    }

    // The base: none, the last document, this library's copy, one that does
    // not read, the last document with a paper that does not read.
    std::optional<std::string> base;
    switch (pick(5)) {
      case 0: break;
      case 1: base = previous; break;
      case 2:
        base = in(true, [] { return papers_snapshot().value(); });
        ASSERT_EQ(*base, in(false, [] { return papers_snapshot().value(); }));
        break;
      case 3: base = "not json"; break;
      default:
        base = previous;
        if (base) base->replace(base->find("\"addedAt\": \"", pick(base->size() / 2)) + 7, 1, "x");
    }

    const size_t log_at = log_size();
    const core::Status fast = in(true, [&] { return papers_import(doc, base); });
    const auto fast_log = log_since(log_at);
    const size_t log_between = log_size();
    const core::Status whole = in(false, [&] { return papers_import(whole_doc, base); });
    const auto whole_log = log_since(log_between);

    ASSERT_EQ(fast.ok(), whole.ok()) << (fast.ok() ? whole.error() : fast.error());
    if (!fast.ok()) {
      EXPECT_EQ(fast.error(), whole.error());
    } else {
      // Every paper of the document is known to the next import.
      ASSERT_NE(digests_, nullptr);
      EXPECT_GE(digests_->size(), cloud.size());
      EXPECT_THAT(fast_log, ::testing::Contains(::testing::HasSubstr("Importing ")));
      previous = doc;
    }
    EXPECT_EQ(fast_log, whole_log);
    const State fast_state = state(true), whole_state = state(false);
    EXPECT_EQ(fast_state.papers, whole_state.papers);
    ASSERT_EQ(fast_state, whole_state);
  }
}

// The local times an import keeps serve the next import only while no paper
// was written since, by this program or any other, and only in the library
// they were read from: an edit, a deletion and a paper put back elsewhere
// between two imports are weighed as they stand.
TEST_F(KnownPapersImportTest, KeptLocalTimesFollowEveryWriteAndStayWithTheirLibrary) {
  std::vector<Paper> first;
  for (int i = 0; i < 320; ++i) {
    Paper p = paper("p" + std::to_string(i), "Cloud " + std::to_string(i));
    p.abstract = std::string(900, 'a');
    first.push_back(p);
  }
  const std::string first_doc = papers_data_serialize(first);
  ASSERT_GT(first_doc.size(), 256u * 1024);
  ASSERT_TRUE(papers_import(first_doc, std::nullopt).ok());
  auto title_of = [](const std::string& id) -> std::string {
    auto p = papers_get_by_id(id);
    return p.ok() && p->has_value() ? (*p)->title : "(none)";
  };

  // Another connection edits p5 (later than the next document's copy) and
  // deletes p6; this one edits p7 through the library.
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &other), SQLITE_OK);
    const std::string sql = "UPDATE papers SET title = 'Edited elsewhere', updated_at = " +
                            std::to_string(kStartMs + 5000) + " WHERE id = 'p5'; DELETE FROM papers WHERE id = 'p6'";
    EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
  }
  clock_->advance(std::chrono::milliseconds(9000));
  PaperUpdate here;
  here.title = "Edited here";
  ASSERT_TRUE(papers_update_fields("p7", here).ok());

  std::vector<Paper> second = first;
  for (size_t i : {5, 7, 9}) {
    second[i].title = "Cloud edit";
    second[i].updatedAt = kStartMs + 1000;
  }
  ASSERT_TRUE(papers_import(papers_data_serialize(second), first_doc).ok());
  EXPECT_EQ(title_of("p5"), "Edited elsewhere");
  EXPECT_EQ(title_of("p6"), "Cloud 6");  // the document holds it and this library no longer does
  EXPECT_EQ(title_of("p7"), "Edited here");
  EXPECT_EQ(title_of("p9"), "Cloud edit");
  EXPECT_THAT(sync::load_tombstones(), IsEmpty());

  // A paper the cloud deleted, then back as it was: new here again.
  std::vector<Paper> third = second;
  third.erase(third.begin() + 9);
  const std::string second_doc = papers_data_serialize(second), third_doc = papers_data_serialize(third);
  ASSERT_TRUE(papers_import(third_doc, second_doc).ok());
  EXPECT_EQ(title_of("p9"), "(none)");
  ASSERT_TRUE(papers_import(second_doc, third_doc).ok());
  EXPECT_EQ(title_of("p9"), "Cloud edit");

  // The times kept here, handed to another library whose write count is
  // the same, are not taken for its own: it imports every paper it lacks.
  const auto writes = rows(db_path(), "SELECT count FROM papers_write_count");
  ASSERT_EQ(writes.size(), 1u);
  auto kept = references_paper_times_take();
  ASSERT_NE(kept, nullptr);
  in(false, [&] {
    {
      auto lock = references_db_lock();
      ASSERT_TRUE(lock.ok());
      for (int64_t i = 0; i < std::stoll(writes[0]); ++i)
        ASSERT_TRUE(lock->db().exec("INSERT INTO papers (id, title, added_at, updated_at) VALUES ('q" +
                                    std::to_string(i) + "', 'Here', 1, 1)").ok());
    }
    ASSERT_EQ(rows(twin_.path() / "quillex" / "references.db", "SELECT count FROM papers_write_count"), writes);
    references_paper_times_keep(std::move(kept));
    ASSERT_TRUE(papers_import(first_doc, first_doc).ok());
    EXPECT_EQ(title_of("p0"), "Cloud 0");
    EXPECT_EQ(title_of("p5"), "Cloud 5");
    EXPECT_EQ(title_of("q0"), "Here");
    EXPECT_THAT(sync::load_tombstones(), IsEmpty());
  });
}

// A paper's tags and cited works are left as they are when a write holds the
// same ones, and replaced otherwise: after every batch the rows of each paper
// written are those its last write names, whatever else changed them before
// (a tag renamed to a blob, a dangling link, a cited work's seq or type).
TEST_F(KnownPapersImportTest, TagsAndCitedWorksHoldWhatTheLastWriteNamed) {
  std::mt19937 rng(7);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto maybe = [&](const char* prefix) -> std::optional<std::string> {
    if (pick(3) == 0) return std::nullopt;
    return prefix + std::to_string(pick(3));
  };
  std::map<std::string, Paper> model;
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Paper> batch;
    for (size_t n = 1 + pick(5); n > 0; --n) {
      const std::string id = "p" + std::to_string(pick(12));
      Paper p = model.contains(id) ? model[id] : paper(id, "Paper " + id);
      if (pick(2)) {
        p.tags.clear();
        for (size_t t = pick(4); t > 0; --t) p.tags.push_back(std::string(1, static_cast<char>('a' + pick(4))));
      } else {
        std::reverse(p.tags.begin(), p.tags.end());
      }
      if (pick(2)) {
        p.references.clear();
        for (size_t r = pick(4); r > 0; --r) p.references.push_back({maybe("10.1/"), maybe("raw ")});
      }
      p.updatedAt += 1;
      batch.push_back(p);
    }
    {
      auto lock = references_db_lock();
      ASSERT_TRUE(lock.ok());
      if (pick(2) == 0 && !model.empty()) {
        const std::string id = std::next(model.begin(), static_cast<long>(pick(model.size())))->first;
        const std::string odd[] = {
            "UPDATE OR IGNORE tags SET name = CAST(name AS BLOB) WHERE id IN (SELECT tag_id FROM paper_tags WHERE paper_id = '" + id +
                "')",
            "PRAGMA foreign_keys=OFF; INSERT OR IGNORE INTO paper_tags (paper_id, tag_id) VALUES ('" + id +
                "', 'gone'); PRAGMA foreign_keys=ON",
            "UPDATE paper_references SET seq = seq + 10 WHERE paper_id = '" + id + "'",
            "UPDATE paper_references SET cited_doi = 7 WHERE paper_id = '" + id + "' AND cited_doi IS NOT NULL",
            "UPDATE paper_references SET cited_raw = CAST(cited_raw AS BLOB) WHERE paper_id = '" + id + "'"};
        const std::string& sql = odd[pick(std::size(odd))];
        auto st = lock->db().exec(sql);
        ASSERT_TRUE(st.ok()) << sql << ": " << st.error();
        // Written again with the same tags and works.
        Paper again = model[id];
        again.updatedAt += 1;
        batch.push_back(again);
      }
      std::vector<const Paper*> written;
      for (const auto& p : batch) written.push_back(&p);
      auto tx = Transaction::begin(lock->db());
      ASSERT_TRUE(tx.ok());
      ASSERT_TRUE(papers_upsert_all_locked(lock->db(), written).ok());
      ASSERT_TRUE(tx->commit().ok());
    }
    std::set<std::string> ids;
    for (const auto& p : batch) {
      model[p.id] = p;
      ids.insert("'" + p.id + "'");
    }
    std::string in_batch;
    for (const auto& id : ids) in_batch += (in_batch.empty() ? "" : ", ") + id;

    std::vector<std::string> tags, refs;
    for (const auto& [id, p] : model) {
      if (!ids.contains("'" + id + "'")) continue;
      std::set<std::string> names(p.tags.begin(), p.tags.end());
      for (const auto& name : names) tags.push_back(id + " | " + name + " | text");
      for (size_t i = 0; i < p.references.size(); ++i) {
        auto quoted = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("NULL"); };
        refs.push_back(id + " | " + std::to_string(i) + " | " + quoted(p.references[i].doi) + " | " +
                       quoted(p.references[i].rawText));
      }
    }
    EXPECT_EQ(rows(db_path(), "SELECT pt.paper_id, t.name, typeof(t.name) FROM paper_tags pt "
                              "LEFT JOIN tags t ON t.id = pt.tag_id WHERE pt.paper_id IN (" + in_batch +
                                  ") ORDER BY 1, 2"),
              tags);
    ASSERT_EQ(rows(db_path(), "SELECT paper_id, seq, quote(cited_doi), quote(cited_raw) FROM paper_references "
                              "WHERE paper_id IN (" + in_batch + ") ORDER BY 1, 2"),
              refs);
  }
}

// The upsert sets the indexed columns only when a row's value changes: the
// rows, the indexes and the answers are those of setting them always, over
// batches that change them or not, repeat ids, meet rows whose values are of
// other types and take a digest another row holds.
TEST_F(KnownPapersImportTest, WritingUnchangedIndexedColumnsOrNotEndsTheSame) {
  std::mt19937 rng(61);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto maybe = [&](const std::string& prefix) -> std::optional<std::string> {
    if (pick(4) == 0) return std::nullopt;
    return prefix + std::to_string(pick(6));
  };
  std::vector<Paper> held;
  for (int i = 0; i < 40; ++i) {
    Paper p = paper("p" + std::to_string(i), "Local " + std::to_string(i));
    p.sha256 = maybe("sha");
    p.doi = maybe("10.1/");
    p.folderId = maybe("f");
    held.push_back(p);
  }
  // Digests are unique: keep one copy of each.
  auto unique_digests = [](std::vector<Paper>& papers) {
    std::set<std::string> seen;
    for (auto& p : papers)
      if (p.sha256 && !seen.insert(*p.sha256).second) p.sha256.reset();
  };
  unique_digests(held);
  for (bool fast : {true, false})
    in(fast, [&] {
      for (const auto& p : held) ASSERT_TRUE(papers_upsert(p).ok());
    });

  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Paper> batch;
    for (size_t n = 1 + pick(8); n > 0; --n) {
      Paper p = pick(4) == 0 ? paper("new" + std::to_string(round) + "-" + std::to_string(n), "New")
                             : held[pick(held.size())];
      p.title = "Written " + std::to_string(round);
      p.updatedAt += 1;
      switch (pick(5)) {
        case 0: p.sha256 = maybe("sha"); break;
        case 1: p.doi = maybe("10.1/"); break;
        case 2: p.folderId = maybe("f"); break;
        default: break;
      }
      batch.push_back(p);
    }
    if (pick(4) == 0) {
      // A repeated id, a new one as well: the later copy's values hold.
      Paper again = batch[pick(batch.size())];
      again.doi = maybe("10.2/");
      batch.push_back(again);
    }
    std::string odd;
    if (pick(6) == 0)
      odd = "UPDATE papers SET " + std::string(pick(2) ? "sha256 = x'05'" : "doi = 7") + " WHERE id = '" +
            batch[0].id + "'";
    std::vector<const Paper*> written;
    for (const auto& p : batch) written.push_back(&p);

    auto upsert = [&](UpsertIndexed indexed) -> core::Status {
      auto lock = references_db_lock();
      if (!lock) return core::Status(std::move(lock).take_error());
      if (!odd.empty())
        if (auto st = lock->db().exec(odd); !st) return st;
      auto tx = Transaction::begin(lock->db());
      if (!tx) return core::Status(std::move(tx).take_error());
      if (auto st = papers_upsert_all_locked(lock->db(), written, indexed); !st) return st;
      return tx->commit();
    };
    const core::Status when_changed = in(true, [&] { return upsert(UpsertIndexed::WhenChanged); });
    const core::Status always = in(false, [&] { return upsert(UpsertIndexed::Always); });
    ASSERT_EQ(when_changed.ok(), always.ok()) << (always.ok() ? when_changed.error() : always.error());
    if (!always.ok()) {
      EXPECT_EQ(when_changed.error(), always.error());
    }
    const State a = state(true), b = state(false);
    EXPECT_EQ(a.papers, b.papers);
    ASSERT_EQ(a, b);
    const std::string indexed = "SELECT quote(sha256), quote(doi), quote(folder_id), id FROM papers INDEXED BY ";
    for (const char* index : {"idx_papers_doi ORDER BY doi", "idx_papers_folder ORDER BY folder_id",
                              "idx_papers_sha256 ORDER BY sha256"})
      EXPECT_EQ(rows(data_dir() / "references.db", indexed + index),
                rows(twin_.path() / "quillex" / "references.db", indexed + index));
    EXPECT_EQ(rows(data_dir() / "references.db", "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    if (always.ok())
      for (const auto& p : batch)
        for (auto& h : held)
          if (h.id == p.id) h = p;
  }
}

}  // namespace
}  // namespace quillon::references::testing
