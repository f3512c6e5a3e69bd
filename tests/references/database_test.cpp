// references.db: the schema of a fresh folder, the migrations of older
// databases, a file that cannot be used, the lock released on any way out,
// reading rows, the storage folder, and the user-switch wipe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/logger.h"
#include "fixture.h"
#include "references/storage/clear_tables.h"
#include "references/storage/folders.h"
#include "references/storage/search.h"
#include "references/storage/storage_dir.h"
#include "settings/store/settings_store.h"
#include "support/temp_dir.h"

namespace quillon::references::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::string> names_of(LibraryTest& t, const std::string& type) {
  return t.column("SELECT name FROM sqlite_master WHERE type='" + type + "' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

using DatabaseTest = LibraryTest;

TEST_F(DatabaseTest, AFreshFolderGetsEveryTableIndexAndTrigger) {
  ASSERT_TRUE(papers_list_all().ok());
  EXPECT_THAT(names_of(*this, "index"),
              ElementsAre("idx_paper_refs_doi", "idx_papers_doi", "idx_papers_folder", "idx_papers_readable_times",
                          "idx_papers_sha256"));
  EXPECT_THAT(names_of(*this, "trigger"), ElementsAre("papers_ad", "papers_ai", "papers_au", "papers_write_count_ad",
                                                        "papers_write_count_ai", "papers_write_count_au",
                                                        "search_lists_ad", "search_lists_ai", "search_lists_au"));
  auto tables = names_of(*this, "table");
  for (const char* t : {"paper_references", "paper_tags", "papers", "papers_fts", "reference_folders", "tags"})
    EXPECT_THAT(tables, ::testing::Contains(t));
  auto fts = column("SELECT sql FROM sqlite_master WHERE name='papers_fts'");
  ASSERT_EQ(fts.size(), 1u);
  EXPECT_THAT(fts[0], HasSubstr("title, authors_json, journal, abstract, body_markdown"));
  EXPECT_THAT(fts[0], HasSubstr("tokenize='unicode61 remove_diacritics 2'"));
  EXPECT_THAT(column("PRAGMA journal_mode"), ElementsAre("wal"));
  for (const char* name : {"references.db", "references.db-wal", "references.db-shm"})
    EXPECT_EQ(std::filesystem::status(data_dir() / name).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << name;
}

// Databases made by earlier versions: `papers` without `kind`, and indexes
// of older layouts (no authors column; prefix indexes of 2 and 3 characters
// only), each with a paper in them.
TEST_F(DatabaseTest, OlderDatabasesMigrateAndStillSearch) {
  struct Case {
    const char* name;
    const char* setup;
  } cases[] = {
      {"no kind column",
       "CREATE TABLE papers (id TEXT PRIMARY KEY, sha256 TEXT UNIQUE, file_path TEXT, title TEXT NOT NULL, "
       "authors_json TEXT NOT NULL DEFAULT '[]', journal TEXT, year INTEGER, volume TEXT, issue TEXT, pages TEXT, "
       "doi TEXT, abstract TEXT, body_markdown TEXT, folder_id TEXT, ocr_status TEXT NOT NULL DEFAULT 'not_needed', "
       "crossref_status TEXT NOT NULL DEFAULT 'not_attempted', added_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
       "CREATE VIRTUAL TABLE papers_fts USING fts5(title, authors_json, journal, abstract, body_markdown, "
       "content='papers', content_rowid='rowid', tokenize='unicode61 remove_diacritics 2');"
       "INSERT INTO papers (id, title, authors_json, added_at, updated_at) VALUES ('p1', 'Ribosome biogenesis', "
       "'[{\"given\":\"Ann\",\"family\":\"Lee\"}]', 1, 2);"
       "INSERT INTO papers_fts(papers_fts) VALUES('rebuild');"},
      {"old index layout",
       "CREATE TABLE papers (id TEXT PRIMARY KEY, sha256 TEXT UNIQUE, file_path TEXT, title TEXT NOT NULL, "
       "authors_json TEXT NOT NULL DEFAULT '[]', journal TEXT, year INTEGER, volume TEXT, issue TEXT, pages TEXT, "
       "doi TEXT, abstract TEXT, body_markdown TEXT, folder_id TEXT, ocr_status TEXT NOT NULL DEFAULT 'not_needed', "
       "crossref_status TEXT NOT NULL DEFAULT 'not_attempted', kind TEXT NOT NULL DEFAULT 'paper', "
       "added_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
       "CREATE VIRTUAL TABLE papers_fts USING fts5(title, abstract, content='papers', content_rowid='rowid');"
       "CREATE TRIGGER papers_ai AFTER INSERT ON papers BEGIN INSERT INTO papers_fts(rowid, title, abstract) "
       "VALUES (new.rowid, new.title, COALESCE(new.abstract,'')); END;"
       "INSERT INTO papers (id, title, authors_json, added_at, updated_at) VALUES ('p1', 'Ribosome biogenesis', "
       "'[{\"given\":\"Ann\",\"family\":\"Lee\"}]', 1, 2);"},
      {"prefix indexes of 2 and 3 characters",
       "CREATE TABLE papers (id TEXT PRIMARY KEY, sha256 TEXT UNIQUE, file_path TEXT, title TEXT NOT NULL, "
       "authors_json TEXT NOT NULL DEFAULT '[]', journal TEXT, year INTEGER, volume TEXT, issue TEXT, pages TEXT, "
       "doi TEXT, abstract TEXT, body_markdown TEXT, folder_id TEXT, ocr_status TEXT NOT NULL DEFAULT 'not_needed', "
       "crossref_status TEXT NOT NULL DEFAULT 'not_attempted', kind TEXT NOT NULL DEFAULT 'paper', "
       "added_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
       "CREATE VIRTUAL TABLE papers_fts USING fts5(title, authors_json, journal, abstract, body_markdown, "
       "content='papers', content_rowid='rowid', tokenize='unicode61 remove_diacritics 2', prefix='2 3');"
       "INSERT INTO papers (id, title, authors_json, added_at, updated_at) VALUES ('p1', 'Ribosome biogenesis', "
       "'[{\"given\":\"Ann\",\"family\":\"Lee\"}]', 1, 2);"
       "INSERT INTO papers_fts(papers_fts) VALUES('rebuild');"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    references_db_close();
    std::filesystem::remove(db_path());
    sql(c.setup);
    auto all = papers_list_all();
    ASSERT_TRUE(all.ok()) << all.error();
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ((*all)[0].kind, PaperKind::Paper);
    for (bool full : {false, true}) {
      auto hits = papers_search("lee ribo", full, 10);
      ASSERT_TRUE(hits.ok()) << hits.error();
      ASSERT_EQ(hits->size(), 1u);
      EXPECT_EQ((*hits)[0].paper.id, "p1");
    }
    EXPECT_THAT(names_of(*this, "trigger"), ElementsAre("papers_ad", "papers_ai", "papers_au", "papers_write_count_ad",
                                                        "papers_write_count_ai", "papers_write_count_au",
                                                        "search_lists_ad", "search_lists_ai", "search_lists_au"));
    EXPECT_THAT(column("SELECT sql FROM sqlite_master WHERE name='papers_fts'")[0], HasSubstr("authors_json"));
    EXPECT_THAT(column("SELECT sql FROM sqlite_master WHERE name='papers_fts'")[0], HasSubstr("prefix='2 3 4 5 6'"));
    // The triggers keep the index in step with later edits.
    PaperUpdate retitle;
    retitle.title = "Spliceosome";
    ASSERT_TRUE(papers_update_fields("p1", retitle).ok());
    EXPECT_EQ(papers_search("ribosome", false, 10)->size(), 0u);
    EXPECT_EQ(papers_search("splice", false, 10)->size(), 1u);
  }
}

// A file that cannot be used as the library is set aside with its journal
// files, the library starts empty and works, and the session log says so
// once.
TEST_F(DatabaseTest, AnUnusableDatabaseIsSetAsideAndTheLibraryStartsEmpty) {
  struct Case {
    const char* name;
    bool as_folder;
  } cases[] = {{"a folder in its place", true}, {"not a database", false}};
  const std::string junk(4096, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    references_db_close();
    for (const auto& e : std::filesystem::directory_iterator(data_dir()))
      if (e.path().filename().string().starts_with("references.db")) std::filesystem::remove_all(e.path());
    app::session_log_reset_for_testing();
    app::session_log_init();
    size_t logged_before = 0;
    {
      const std::string log = quillon::testing::read_file(*app::session_log_path());
      for (size_t at = log.find("references.db could not be read ("); at != std::string::npos;
           at = log.find("references.db could not be read (", at + 1))
        ++logged_before;
    }
    if (c.as_folder) std::filesystem::create_directory(db_path());
    else quillon::testing::write_file(db_path(), junk);
    quillon::testing::write_file(data_dir() / "references.db-wal", "its journal");
    quillon::testing::write_file(data_dir() / "references.db-shm", "its index");
    for (const char* command : {"references_list", "references_tags", "references_folder_list"}) {
      auto a = call(command, nlohmann::json::object());
      ASSERT_TRUE(a.ok) << command << ": " << a.json;
      EXPECT_EQ(a.value(), nlohmann::json::array()) << command;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(db_path()));
    std::vector<std::string> aside;
    for (const auto& e : std::filesystem::directory_iterator(data_dir()))
      if (e.path().filename().string().starts_with("references.db.invalid-")) {
        aside.push_back(e.path().filename().string());
        if (e.path().string().ends_with("-wal")) EXPECT_EQ(quillon::testing::read_file(e.path()), "its journal");
        else if (e.path().string().ends_with("-shm")) EXPECT_EQ(quillon::testing::read_file(e.path()), "its index");
        else if (c.as_folder) EXPECT_TRUE(e.is_directory());
        else EXPECT_EQ(quillon::testing::read_file(e.path()), junk);
      }
    // The journal files go with it, untouched.
    std::sort(aside.begin(), aside.end());
    ASSERT_EQ(aside.size(), 3u) << "the database and its two journal files";
    EXPECT_EQ(aside[1], aside[0] + "-shm");
    EXPECT_EQ(aside[2], aside[0] + "-wal");
    if (std::filesystem::exists(data_dir() / "references.db-wal")) {
      EXPECT_NE(quillon::testing::read_file(data_dir() / "references.db-wal"), "its journal");
    }
    const std::string log = quillon::testing::read_file(*app::session_log_path());
    size_t lines = 0;
    for (size_t at = log.find("references.db could not be read ("); at != std::string::npos;
         at = log.find("references.db could not be read (", at + 1))
      ++lines;
    EXPECT_EQ(lines, logged_before + 1) << log;
    EXPECT_THAT(log, HasSubstr("and the library starts empty"));
    EXPECT_TRUE(references_clear_tables().ok());
  }
}

// The whole library reads each paper's tags and cited works as reading that
// paper alone does: its own, in their order, and nobody else's.
TEST_F(DatabaseTest, TheWholeLibraryCarriesEachPapersTagsAndReferences) {
  Paper a = paper("a", "A", kStartMs + 2);
  a.tags = {"zoology", "botany"};
  a.references = {{"10.1/x", std::nullopt}, {std::nullopt, "Raw, 1999"}, {"10.1/y", "Y"}};
  Paper b = paper("b", "B", kStartMs + 1);
  b.tags = {"botany"};
  Paper c = paper("c", "C");
  c.references = {{"10.1/x", std::nullopt}};
  for (const Paper& p : {a, b, c}) seed(p);
  auto all = papers_list_all();
  ASSERT_TRUE(all.ok()) << all.error();
  ASSERT_EQ(all->size(), 3u);
  for (const Paper& p : *all) {
    SCOPED_TRACE(p.id);
    auto alone = papers_get_by_id(p.id);
    ASSERT_TRUE(alone.ok() && alone->has_value());
    EXPECT_EQ(p, **alone);
  }
  EXPECT_THAT((*all)[0].tags, ElementsAre("botany", "zoology"));
  EXPECT_EQ((*all)[0].references.size(), 3u);
  EXPECT_THAT((*all)[1].tags, ElementsAre("botany"));
  EXPECT_TRUE((*all)[1].references.empty());
  EXPECT_TRUE((*all)[2].tags.empty());
  EXPECT_EQ((*all)[2].references.size(), 1u);
}

TEST_F(DatabaseTest, AFailureInsideTheLockReleasesIt) {
  EXPECT_THROW(
      {
        auto lock = references_db_lock();
        ASSERT_TRUE(lock.ok());
        throw std::runtime_error("failed inside");
      },
      std::runtime_error);
  auto again = papers_list_all();
  EXPECT_TRUE(again.ok());
}

TEST_F(DatabaseTest, RowsReadLenientlyWhereTheyMayAndFailWhereTheyMust) {
  ASSERT_TRUE(papers_list_all().ok());
  sql("INSERT INTO papers (id, title, authors_json, ocr_status, crossref_status, kind, year, added_at, updated_at) VALUES "
      "('not-json', 't', 'nope', 'DONE', 'done', 'book', 2001, 5, 5),"
      "('object', 't', '{\"given\":\"A\"}', 'pending', 'weird', 'Slides', NULL, 4, 4),"
      "('bad-author', 't', '[{\"given\":null}]', 'failed', 'failed', 'thesis', 0, 3, 3),"
      "('big-year', 't', '[]', 'done', 'done', 'paper', 3000000000, 2, 2),"
      "('text-time', 't', '[]', 'done', 'done', 'paper', 1, 1, 'yesterday');"
      "INSERT INTO tags (id, name) VALUES ('t1', 'zeta'), ('t2', 'alpha');"
      "INSERT INTO paper_tags VALUES ('not-json', 't1'), ('not-json', 't2');"
      "INSERT INTO paper_references VALUES ('not-json', 1, NULL, 'second'), ('not-json', 0, '10.1/x', NULL);");
  auto all = papers_list_all();
  ASSERT_TRUE(all.ok());
  std::vector<std::string> ids;
  for (const auto& p : *all) ids.push_back(p.id);
  EXPECT_THAT(ids, ElementsAre("not-json", "object", "bad-author"));
  const Paper& first = (*all)[0];
  EXPECT_TRUE(first.authors.empty());
  EXPECT_EQ(first.ocrStatus, OcrStatus::NotNeeded);
  EXPECT_EQ(first.crossrefStatus, CrossrefStatus::Done);
  EXPECT_EQ(first.kind, PaperKind::Book);
  EXPECT_THAT(first.tags, ElementsAre("alpha", "zeta"));
  EXPECT_THAT(first.references, ElementsAre(CitationRef{"10.1/x", std::nullopt}, CitationRef{std::nullopt, "second"}));
  EXPECT_TRUE((*all)[1].authors.empty());
  EXPECT_EQ((*all)[1].crossrefStatus, CrossrefStatus::NotAttempted);
  EXPECT_EQ((*all)[1].kind, PaperKind::Paper);
  EXPECT_TRUE((*all)[2].authors.empty());
  EXPECT_EQ((*all)[2].year, 0);

  auto big = papers_get_by_id("big-year");
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "Integer 3000000000 out of range at index 6");
  auto text_time = papers_get_by_id("text-time");
  ASSERT_FALSE(text_time.ok());
  EXPECT_THAT(text_time.error(), HasSubstr("Invalid column type Text"));
  EXPECT_THAT(text_time.error(), HasSubstr("name: updated_at"));
}

TEST_F(DatabaseTest, TheStorageFolderFollowsTheSettings) {
  quillon::testing::TempDir media, refs;
  struct Case {
    std::optional<std::string> media_path, references_path;
    std::filesystem::path expected;
  } cases[] = {
      {std::nullopt, std::nullopt, data_dir() / "papers"},
      {"   ", refs.path().string(), refs.path()},
      {"  " + media.path().string() + "\t", refs.path().string(), media.path() / "references"},
      {std::nullopt, " \n", data_dir() / "papers"},
  };
  for (const auto& c : cases) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    s->mediaStoragePath = c.media_path;
    s->referencesStoragePath = c.references_path;
    ASSERT_TRUE(settings::settings_commit(*s).ok());
    EXPECT_EQ(references_storage_dir(), c.expected);
    EXPECT_TRUE(std::filesystem::is_directory(c.expected));
  }
}

TEST_F(DatabaseTest, ClearingTablesEmptiesTheLibraryKeepsTagsAndCreatesNothing) {
  ASSERT_TRUE(references_clear_tables().ok());
  EXPECT_FALSE(std::filesystem::exists(db_path()));

  Paper p = paper("p1", "Title");
  p.tags = {"keep-me"};
  p.references = {CitationRef{"10.1/x", std::nullopt}};
  seed(p);
  ASSERT_TRUE(reference_folders_create({"F", std::nullopt, std::nullopt}).ok());
  ASSERT_TRUE(references_clear_tables().ok());
  for (const char* table : {"papers", "paper_tags", "paper_references", "reference_folders"})
    EXPECT_THAT(column(std::string("SELECT count(*) FROM ") + table), ElementsAre("0")) << table;
  EXPECT_THAT(column("SELECT name FROM tags"), ElementsAre("keep-me"));
  EXPECT_EQ(papers_search("title", true, 10)->size(), 0u);
}

}  // namespace
}  // namespace quillon::references::testing
