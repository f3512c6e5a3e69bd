// The JSON forms of the records and the two synced documents: what is
// written and left out, what reads and what is refused with which text, the
// time texts, and the import that brings the database in line.
#include <algorithm>
#include <functional>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/strict_json.h"
#include "fixture.h"
#include "references/storage/folders.h"
#include "references/storage/paper_json.h"
#include "references/storage/search.h"
#include "references/storage/storage_dir.h"
#include "references/storage/synced_documents.h"
#include "references/storage/synced_time.h"
#include "sync/tombstones.h"

namespace quillon::references::testing {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using DocumentsTest = LibraryTest;

TEST(PaperJson, WritesKeysInOrderAndLeavesOutWhatIsAbsent) {
  Paper bare = LibraryTest::paper("p", "T", 5);
  EXPECT_EQ(paper_json_text(bare),
            R"({"id":"p","title":"T","authors":[],"tags":[],"references":[],"ocrStatus":"not_needed",)"
            R"("crossrefStatus":"not_attempted","kind":"paper","addedAt":5,"updatedAt":5})");
  Paper full = bare;
  full.sha256 = "s";
  full.filePath = "/f.pdf";
  full.authors = {{"", "", std::nullopt}, {"A", "B", "0000"}};
  full.journal = "J";
  full.year = 0;
  full.volume = "1";
  full.issue = "2";
  full.pages = "3";
  full.doi = "d";
  full.abstract = "a";
  full.bodyMarkdown = "b";
  full.tags = {"t"};
  full.folderId = "f";
  full.references = {{}, {"10.1/x", "raw"}};
  full.ocrStatus = OcrStatus::InProgress;
  full.crossrefStatus = CrossrefStatus::NotFound;
  full.kind = PaperKind::Slides;
  EXPECT_EQ(paper_json_text(full),
            R"({"id":"p","sha256":"s","filePath":"/f.pdf","title":"T","authors":[{"given":"","family":""},)"
            R"({"given":"A","family":"B","orcid":"0000"}],"journal":"J","year":0,"volume":"1","issue":"2",)"
            R"("pages":"3","doi":"d","abstract":"a","bodyMarkdown":"b","tags":["t"],"folderId":"f",)"
            R"("references":[{},{"doi":"10.1/x","rawText":"raw"}],"ocrStatus":"in_progress",)"
            R"("crossrefStatus":"not_found","kind":"slides","addedAt":5,"updatedAt":5})");
  EXPECT_EQ(folder_json_text({"f", "N", std::nullopt, std::nullopt, -2, 1, 2}),
            R"({"id":"f","name":"N","sortOrder":-2,"createdAt":1,"updatedAt":2})");
  EXPECT_EQ(authors_to_json(full.authors), R"([{"given":"","family":""},{"given":"A","family":"B","orcid":"0000"}])");
}

TEST(PaperJson, AuthorsReadOrFailWithTheReadersTexts) {
  struct Case {
    const char* text;
    std::optional<Author> author;
    const char* error;
  } cases[] = {
      {R"({"family":"Lee"})", Author{"", "Lee", std::nullopt}, ""},
      {R"({"given":"A","family":"B","orcid":null,"extra":{"x":[1]}})", Author{"A", "B", std::nullopt}, ""},
      {R"(["Ann","Lee"])", Author{"Ann", "Lee", std::nullopt}, ""},
      {R"(["Ann","Lee","0000-1"])", Author{"Ann", "Lee", "0000-1"}, ""},
      {R"({"given":null})", std::nullopt, "invalid type: null, expected a string at line 1 column 13"},
      {R"({"given":"A","given":"B"})", std::nullopt, "duplicate field `given` at line 1 column 20"},
      {R"({"family":5})", std::nullopt, "invalid type: integer `5`, expected a string at line 1 column 11"},
      {R"(["a","b","c","d"])", std::nullopt, "trailing characters at line 1 column 14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = core::parse_json(c.text, core::JsonForm::Text);
    ASSERT_TRUE(doc.ok());
    auto a = author_from_json(*doc, core::JsonForm::Text);
    if (c.author) {
      ASSERT_TRUE(a.ok()) << a.error().message;
      EXPECT_EQ(*a, *c.author);
    } else {
      ASSERT_FALSE(a.ok());
      EXPECT_EQ(core::json_error_text(a.error(), c.text), c.error);
    }
  }
  EXPECT_THAT(authors_from_stored(R"({"given":"A"})"), IsEmpty());
  EXPECT_THAT(authors_from_stored("not json"), IsEmpty());
  EXPECT_THAT(authors_from_stored(R"([{"family":"Lee"}])"), ElementsAre(Author{"", "Lee", std::nullopt}));
}

TEST(SyncedTime, WritesMillisecondsOnlyWhenThereAreAnyAndReadsAnyOffset) {
  struct Case {
    int64_t ms;
    const char* text;
  } written[] = {
      {1767323045000, "2026-01-02T03:04:05+00:00"},
      {1767323045123, "2026-01-02T03:04:05.123+00:00"},
      {1767323045005, "2026-01-02T03:04:05.005+00:00"},
      {0, "1970-01-01T00:00:00+00:00"},
      {-1, "1969-12-31T23:59:59.999+00:00"},
  };
  for (const auto& c : written) {
    EXPECT_EQ(synced_time_text(c.ms), c.text);
    EXPECT_EQ(parse_synced_time(c.text), c.ms);
  }
  struct Read {
    const char* text;
    std::optional<int64_t> ms;
  } read[] = {
      {"2026-01-02T05:04:05.123+02:00", 1767323045123},
      {"2026-01-02t03:04:05.1239999Z", 1767323045123},
      {"2026-01-02 01:04:05-02:00", 1767323045000},
      {"2026-01-02T03:04:05", std::nullopt},
      {"2026-02-30T03:04:05Z", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : read) EXPECT_EQ(parse_synced_time(c.text), c.ms) << c.text;
}

TEST_F(DocumentsTest, ExportedDocumentsImportBackIdentically) {
  Paper bare = paper("bare", "Bare", 1767323045000);
  Paper full = paper("full", "Full", 1767323045123);
  full.sha256 = std::string(64, 'b');
  full.filePath = references_pdf_path(*full.sha256)->string();
  full.authors = {{"Ann", "Lee", "0000-1"}};
  full.year = 2020;
  full.journal = "J";
  full.bodyMarkdown = "body";
  full.tags = {"a", "b"};
  full.references = {{"10.1/x", std::nullopt}, {}};
  full.folderId = "f1";
  full.kind = PaperKind::Report;
  full.ocrStatus = OcrStatus::Done;
  full.crossrefStatus = CrossrefStatus::Failed;
  seed(bare);
  seed(full);
  ASSERT_TRUE(reference_folders_upsert({"f1", "Folder", std::nullopt, "#fff", 2, 1767323045000, 1767323045001}).ok());

  auto papers = papers_snapshot();
  auto folders = reference_folders_snapshot();
  ASSERT_TRUE(papers.ok() && folders.ok());
  EXPECT_THAT(*papers, ::testing::Not(HasSubstr("filePath")));
  EXPECT_THAT(*papers, HasSubstr("\"addedAt\": \"2026-01-02T03:04:05.123+00:00\""));
  EXPECT_THAT(*papers, HasSubstr("\"addedAt\": \"2026-01-02T03:04:05+00:00\""));
  EXPECT_THAT(*papers, StartsWith("{\n  \"papers\": [\n    {\n      \"id\": \"full\",\n"));
  EXPECT_EQ(papers->back(), '}');
  EXPECT_EQ(*folders,
            "{\n  \"folders\": [\n    {\n      \"id\": \"f1\",\n      \"name\": \"Folder\",\n      \"color\": \"#fff\",\n"
            "      \"sortOrder\": 2,\n      \"createdAt\": \"2026-01-02T03:04:05+00:00\",\n"
            "      \"updatedAt\": \"2026-01-02T03:04:05.001+00:00\"\n    }\n  ]\n}");

  const auto before = papers_list_all();
  references_db_close();
  std::filesystem::remove(db_path());
  ASSERT_TRUE(papers_import(*papers).ok());
  ASSERT_TRUE(reference_folders_import(*folders).ok());
  EXPECT_EQ(*papers_list_all(), *before);
  EXPECT_EQ(*reference_folders_snapshot(), *folders);
  EXPECT_EQ(papers_search("body", true, 5)->size(), 1u);
}

TEST_F(DocumentsTest, ADocumentThatDoesNotReadAsAWholeWritesNothing) {
  seed(paper("kept", "Kept"));
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"papers":[{"id":"n","title":"T","crossrefStatus":"done","addedAt":"x","updatedAt":"x"}]})",
       "Failed to parse merged papers: missing field `ocrStatus` at line 1 column 87"},
      {R"({"papers":[{"id":"n","title":"T","ocrStatus":"done","crossrefStatus":"done","kind":"Paper","addedAt":"x","updatedAt":"x"}]})",
       "Failed to parse merged papers: unknown variant `Paper`, expected one of `paper`, `book`, `thesis`, "
       "`report`, `slides` at line 1 column 90"},
      {R"({"papers":[{"id":"n","id":"m"}]})", "Failed to parse merged papers: duplicate field `id` at line 1 column 25"},
      {R"({"papers":[{"id":"n","title":"T","ocrStatus":"done","crossrefStatus":"done","year":1.5,"addedAt":"x","updatedAt":"x"}]})",
       "Failed to parse merged papers: invalid type: floating point `1.5`, expected i32 at line 1 column 86"},
      {R"({"papers":[)", "Failed to parse merged papers: EOF while parsing a list at line 1 column 11"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(papers_import(c.text).error(), c.error);
    EXPECT_EQ(papers_list_all()->size(), 1u);
  }
  EXPECT_EQ(reference_folders_import(R"({"folders":[{"id":"f","createdAt":"x","updatedAt":"x"}]})").error(),
            "Failed to parse merged reference folders: missing field `name` at line 1 column 54");
}

// A document past a few hundred kilobytes is read paper by paper on several
// threads: it imports the same library, writes papers in document order (a
// repeated id keeps the later copy), and a fault deep inside it is reported
// at its line, as for a small one.
TEST_F(DocumentsTest, ALargeDocumentImportsAsASmallOneDoes) {
  std::vector<Paper> papers;
  for (int i = 0; i < 1500; ++i) {
    Paper p = paper("p" + std::to_string(i), "Paper number " + std::to_string(i) + " on ribosomes", kStartMs - i);
    p.authors = {{"Ann", "Lee " + std::to_string(i), std::nullopt}};
    p.abstract = std::string(120, 'a' + static_cast<char>(i % 26));
    p.tags = {"t" + std::to_string(i % 7)};
    p.references = {{"10.1/" + std::to_string(i), std::nullopt}};
    p.year = 1990 + i % 30;
    papers.push_back(std::move(p));
  }
  Paper twice = papers[3];
  twice.title = "The later copy";
  twice.tags = {"later"};
  papers.push_back(twice);
  const std::string doc = papers_data_serialize(papers);
  ASSERT_GT(doc.size(), 512u * 1024);

  ASSERT_TRUE(papers_import(doc).ok());
  auto all = papers_list_all();
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 1500u);
  std::map<std::string, Paper> by_id;
  for (const auto& p : *all) by_id[p.id] = p;
  for (size_t i = 0; i < 1500; ++i) {
    Paper want = i == 3 ? twice : papers[i];
    EXPECT_EQ(by_id[want.id], want) << want.id;
  }
  EXPECT_EQ(papers_search("later", false, 10)->size(), 1u);

  // A fault in paper 1200: the error names its line in the whole text.
  std::string bad = doc;
  const size_t at = bad.find("\"Paper number 1200 on ribosomes\"");
  ASSERT_NE(at, std::string::npos);
  bad.replace(at, std::string("\"Paper number 1200 on ribosomes\"").size(), "1200");
  const auto line = std::count(bad.begin(), bad.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
  EXPECT_EQ(papers_import(bad).error(), "Failed to parse merged papers: invalid type: integer `1200`, expected a "
                                        "string at line " + std::to_string(line) + " column " +
                                            std::to_string(at - bad.rfind('\n', at) + 3));
}

TEST_F(DocumentsTest, ImportDeletesWhatIsMissingAndWritesOnlyWhatIsNewer) {
  Paper same = paper("same", "Local same", 1767323045000);
  Paper older = paper("older", "Local older", 1767323045000);
  Paper gone = paper("gone", "Local gone", 1767323045000);
  for (const auto& p : {same, older, gone}) seed(p);
  const std::string doc = R"({"papers": [
    {"id":"same","title":"Cloud same","ocrStatus":"done","crossrefStatus":"done","addedAt":"2026-01-02T03:04:05Z","updatedAt":"2026-01-02T05:04:05+02:00"},
    {"id":"older","title":"Cloud newer","tags":["t"],"ocrStatus":"done","crossrefStatus":"done","addedAt":"2027-01-01T00:00:00Z","updatedAt":"2026-01-02T03:04:06Z","filePath":"/etc/passwd"},
    {"id":"new","title":"Cloud new","sha256":"../../x","ocrStatus":"pending","crossrefStatus":"pending","addedAt":"not a date","updatedAt":"2026-01-02T03:04:05Z"},
    ["arr",null,"Array form",[],null,null,null,null,null,null,null,null,[],null,[],"done","done"]
  ], "ownerId": "ignored"})";
  auto st = papers_import(doc);
  EXPECT_THAT(st.error(), StartsWith("Failed to parse merged papers: invalid length "));
  EXPECT_THAT(st.error(), HasSubstr(", expected struct SyncPaper with 20 elements at line 5"));
  EXPECT_EQ(papers_list_all()->size(), 3u);
  const std::string fixed = doc.substr(0, doc.find("    [\"arr\"")) +
                            R"(    ["arr",null,"Array form",[],null,null,null,null,null,null,null,null,[],null,[],"done","done","book","2026-01-01T00:00:00Z","2026-01-01T00:00:00Z"]
  ]})";
  ASSERT_TRUE(papers_import(fixed).ok());
  auto all = papers_list_all();
  ASSERT_TRUE(all.ok());
  std::map<std::string, Paper> by_id;
  for (const auto& p : *all) by_id[p.id] = p;
  EXPECT_THAT(by_id, ::testing::SizeIs(4));
  EXPECT_EQ(by_id["same"].title, "Local same");
  EXPECT_EQ(by_id["older"].title, "Cloud newer");
  EXPECT_THAT(by_id["older"].tags, ElementsAre("t"));
  EXPECT_EQ(by_id["older"].addedAt, 1767323045000);  // the earlier creation time stays
  EXPECT_EQ(by_id["older"].filePath, std::nullopt);
  EXPECT_EQ(by_id["new"].sha256, "../../x");
  EXPECT_EQ(by_id["new"].filePath, std::nullopt);
  EXPECT_EQ(by_id["new"].addedAt, kStartMs);  // an unreadable time reads as now
  EXPECT_EQ(by_id["arr"].kind, PaperKind::Book);
  EXPECT_FALSE(by_id.contains("gone"));
  EXPECT_EQ(papers_search("cloud", false, 10)->size(), 2u);

  // Deleting the paper whose digest is a path touches no file.
  std::filesystem::path target = references_storage_dir() / "../../x.pdf";
  quillon::testing::write_file(target, "keep");
  EXPECT_EQ(call("references_delete", json{{"id", "new"}}).json, "null");
  EXPECT_EQ(quillon::testing::read_file(target), "keep");

  // An empty document deletes every paper.
  ASSERT_TRUE(papers_import(R"({})").ok());
  EXPECT_THAT(*papers_list_all(), IsEmpty());
}

// A row that does not read as a paper (a column of another type, a year
// wider than 32 bits) is not the library's to the import: a document lacking
// it does not delete it, and one holding its id writes over it whatever the
// times. The full-text index follows every write and deletion.
TEST_F(DocumentsTest, RowsThatDoNotReadAsPapersAreLeftToTheDocument) {
  // Text columns convert numbers to text, so their odd values are blobs.
  const std::pair<std::string, std::string> odd[] = {
      {"title-blob", "title = x'41'"},      {"authors-blob", "authors_json = x'00'"},
      {"journal-blob", "journal = x'00'"},  {"year-wide", "year = 4294967296"},
      {"year-text", "year = 'soon'"},       {"added-text", "added_at = 'x'"},
      {"updated-real", "updated_at = 1.5"}, {"kind-blob", "kind = x'01'"},
      {"body-blob", "body_markdown = x'02'"}, {"folder-blob", "folder_id = x'03'"},
      {"ocr-blob", "ocr_status = x'04'"},   {"sha-blob", "sha256 = x'05'"},
  };
  seed(paper("plain", "Plain local", kStartMs + 1000));
  seed(paper("wide-year-ok", "Local year", kStartMs + 1000));
  sql("UPDATE papers SET year = 2147483647 WHERE id = 'wide-year-ok'");
  for (const auto& [id, change] : odd) {
    seed(paper(id, "Odd local", kStartMs + 1000));
    sql("UPDATE papers SET " + change + " WHERE id = '" + id + "'");
  }
  // Every odd row is in the document, older than the local row.
  std::vector<Paper> doc{paper("plain", "Plain cloud", kStartMs)};
  for (const auto& [id, change] : odd) doc.push_back(paper(id, "Odd cloud " + id, kStartMs));
  ASSERT_TRUE(papers_import(papers_data_serialize(doc)).ok());
  EXPECT_THAT(column("SELECT title FROM papers WHERE id = 'plain'"), ElementsAre("Plain local"));
  for (const auto& [id, change] : odd)
    EXPECT_THAT(column("SELECT title FROM papers WHERE id = '" + id + "'"), ElementsAre("Odd cloud " + id)) << change;
  // "wide-year-ok" read as a paper and is missing: deleted.
  EXPECT_THAT(column("SELECT id FROM papers WHERE id = 'wide-year-ok'"), IsEmpty());
  EXPECT_EQ(column("SELECT count(*) FROM papers_fts WHERE papers_fts MATCH 'cloud'"),
            std::vector<std::string>{std::to_string(std::size(odd))});
  EXPECT_EQ(column("SELECT count(*) FROM papers_fts WHERE papers_fts MATCH 'local'"), std::vector<std::string>{"1"});

  for (const auto& [id, change] : odd) sql("UPDATE papers SET " + change + " WHERE id = '" + id + "'");
  ASSERT_TRUE(papers_import(R"({"papers":[]})").ok());
  EXPECT_EQ(column("SELECT count(*) FROM papers"), std::vector<std::string>{std::to_string(std::size(odd))});
  EXPECT_THAT(*papers_search("plain", false, 10), IsEmpty());
  sql("INSERT INTO papers_fts(papers_fts) VALUES('integrity-check')");
}

TEST_F(DocumentsTest, FolderImportDetachesThePapersOfDeletedFolders) {
  ASSERT_TRUE(reference_folders_upsert({"f1", "One", std::nullopt, std::nullopt, 0, 1000, 1000}).ok());
  ASSERT_TRUE(reference_folders_upsert({"f2", "Two", "f1", std::nullopt, 0, 1000, 1000}).ok());
  Paper filed = paper("filed", "Filed");
  filed.folderId = "f1";
  seed(filed);
  ASSERT_TRUE(reference_folders_import(
                  R"({"folders":[{"id":"f2","name":"Two renamed","parentId":"f1","createdAt":"1970-01-01T00:00:00.500Z","updatedAt":"1970-01-01T00:00:02Z"}]})")
                  .ok());
  auto folders = reference_folders_list();
  ASSERT_EQ(folders->size(), 1u);
  EXPECT_EQ((*folders)[0], (ReferenceFolder{"f2", "Two renamed", "f1", std::nullopt, 0, 500, 2000}));
  EXPECT_EQ((*papers_get_by_id("filed"))->folderId, std::nullopt);
}

// A sync pass merges from the snapshot it took first; what was added to the
// library after it is not the cloud's to delete.
TEST_F(DocumentsTest, ImportWithBaseDeletesOnlyWhatTheBaseHeld) {
  seed(paper("kept", "Kept"));
  seed(paper("removed", "Removed elsewhere"));
  ASSERT_TRUE(reference_folders_upsert({"f-old", "Old", std::nullopt, std::nullopt, 0, 1000, 1000}).ok());
  auto base = papers_snapshot();
  auto folder_base = reference_folders_snapshot();
  ASSERT_TRUE(base.ok() && folder_base.ok());
  // Ingested while the pass ran.
  seed(paper("ingested", "Ingested during the pass"));
  ASSERT_TRUE(reference_folders_upsert({"f-new", "New", std::nullopt, std::nullopt, 0, 2000, 2000}).ok());
  const std::string doc = papers_data_serialize({paper("kept", "Kept")});
  ASSERT_TRUE(papers_import(doc, *base).ok());
  ASSERT_TRUE(reference_folders_import(R"({"folders":[]})", *folder_base).ok());
  auto all = papers_list_all();
  ASSERT_TRUE(all.ok());
  std::vector<std::string> ids;
  for (const auto& p : *all) ids.push_back(p.id);
  std::sort(ids.begin(), ids.end());
  EXPECT_THAT(ids, ElementsAre("ingested", "kept"));
  auto folders = reference_folders_list();
  ASSERT_EQ(folders->size(), 1u);
  EXPECT_EQ((*folders)[0].id, "f-new");
  // A base that does not read deletes nothing.
  ASSERT_TRUE(papers_import(R"({"papers":[]})", std::string_view("not json")).ok());
  EXPECT_EQ(papers_list_all()->size(), 2u);
}

// An import that fails part way (here a row the database refuses) leaves
// the library, its full-text index and the tombstones as they were.
TEST_F(DocumentsTest, AnImportThatFailsPartWayChangesNothing) {
  seed(paper("kept", "Local kept"));
  seed(paper("gone", "Local gone"));
  ASSERT_TRUE(reference_folders_upsert({"f-kept", "Local folder", std::nullopt, std::nullopt, 0, 1000, 1000}).ok());
  ASSERT_TRUE(reference_folders_upsert({"f-gone", "Gone folder", std::nullopt, std::nullopt, 0, 1000, 1000}).ok());
  Paper filed = paper("filed", "Filed");
  filed.folderId = "f-gone";
  seed(filed);
  const auto papers_before = papers_snapshot();
  const auto folders_before = reference_folders_snapshot();
  ASSERT_TRUE(papers_before.ok() && folders_before.ok());

  Paper newer = paper("kept", "Cloud kept", kStartMs + 1);
  const std::string papers_doc = papers_data_serialize({newer, paper("filed", "Filed"), paper("new", "Cloud new"),
                                                        paper("refused", "Cloud refused")});
  const std::string folders_doc = reference_folders_data_serialize(
      {{"f-kept", "Cloud folder", std::nullopt, std::nullopt, 0, 1000, 2000},
       {"f-new", "New folder", std::nullopt, std::nullopt, 0, 1000, 1000},
       {"refused", "Refused folder", std::nullopt, std::nullopt, 0, 1000, 1000}});
  struct Case {
    const char* table;
    std::function<core::Status()> import;
  } cases[] = {
      {"papers", [&] { return papers_import(papers_doc); }},
      {"reference_folders", [&] { return reference_folders_import(folders_doc); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    sql(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + c.table +
        " WHEN new.id = 'refused' BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    EXPECT_EQ(c.import().error(), "database or disk is full");
    EXPECT_EQ(*papers_snapshot(), *papers_before);
    EXPECT_EQ(*reference_folders_snapshot(), *folders_before);
    EXPECT_THAT(*papers_search("cloud", false, 10), IsEmpty());
    EXPECT_EQ(papers_search("local", false, 10)->size(), 2u);
    EXPECT_THAT(sync::load_tombstones(), IsEmpty());
    EXPECT_THAT(pending_kinds(), IsEmpty());
    sql("DROP TRIGGER refuse;");
  }

  // Once the database takes the rows, the same documents go in whole.
  ASSERT_TRUE(reference_folders_import(folders_doc).ok());
  ASSERT_TRUE(papers_import(papers_doc).ok());
  EXPECT_EQ(papers_search("cloud", false, 10)->size(), 3u);
  EXPECT_THAT(papers_search("local", false, 10).value(), IsEmpty());
  std::vector<std::string> tombstoned;
  for (const auto& t : sync::load_tombstones()) tombstoned.push_back(t.fileType + ":" + t.id);
  EXPECT_THAT(tombstoned, ElementsAre("ReferenceFolders:f-gone", "Papers:gone"));
  EXPECT_THAT(pending_kinds(), ElementsAre("ReferenceFolders", "Papers"));
}

}  // namespace
}  // namespace quillon::references::testing
