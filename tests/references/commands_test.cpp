// The paper, tag, folder and file commands through the command table: the
// search, the edit of every field (absent, null, a value), a failed edit
// rolled back whole, deletion with its files, folders, and opening a PDF.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "platform/host/open_tool.h"
#include "references/storage/folders.h"
#include "references/storage/now_and_ids.h"
#include "references/storage/paper_json.h"
#include "references/storage/search.h"
#include "references/storage/storage_dir.h"

namespace quillon::references::testing {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using CommandsTest = LibraryTest;

std::vector<std::string> ids_of(const json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item.contains("paper") ? item["paper"]["id"] : item["id"]);
  return out;
}

TEST_F(CommandsTest, SearchAnswersTheTableOfQueries) {
  Paper title_hit = paper("title-hit", "Single-cell atlas of the mouse brain", kStartMs - 1000);
  Paper abstract_hit = paper("abstract-hit", "Methods compared", kStartMs - 2000);
  abstract_hit.abstract = "We review single-cell methods.";
  Paper hidden = paper("hidden", "A quiet paper", kStartMs - 3000);
  hidden.journal = "Zebrafishology";
  hidden.bodyMarkdown = "Early work on mitochondria dynamics and fission in neurons.";
  Paper smith = paper("smith", "Results of 2019", kStartMs - 4000);
  smith.authors = {Author{"J.", "Smith", std::nullopt}};
  Paper asn = paper("asn", "A Layman's Guide to ASN.1 and BER", kStartMs - 5000);
  for (const auto& p : {title_hit, abstract_hit, hidden, smith, asn}) seed(p);

  // Every word a quoted prefix term; the query's own syntax is no syntax.
  EXPECT_THAT(search_terms("Smith, J. (2019)"), ElementsAre("\"Smith\"*", "\"J\"*", "\"2019\"*"));
  EXPECT_THAT(search_terms("single-cell NEAR(\"x\" OR y"),
              ElementsAre("\"single-cell\"*", "\"NEAR x\"*", "\"OR\"*", "\"y\"*"));
  // A dropped character inside a word separates its parts, as the index does.
  EXPECT_THAT(search_terms("ASN.1 Ebbinghaus's (x)."), ElementsAre("\"ASN 1\"*", "\"Ebbinghaus s\"*", "\"x\"*"));
  EXPECT_THAT(search_terms("mito fiss "), ElementsAre("\"mito\"*", "\"fiss\"*"));

  struct Case {
    std::string query;
    bool full_text;
    json limit;  // null: absent
    std::vector<std::string> ids;
  } cases[] = {
      {"?!", false, nullptr, {"title-hit", "abstract-hit", "hidden", "smith", "asn"}},
      {"?!", true, 2, {"title-hit", "abstract-hit"}},
      {"?!", false, 0, {}},
      {"Smith, J. (2019)", false, nullptr, {"smith"}},
      {"single-cell", false, nullptr, {"title-hit", "abstract-hit"}},
      {"single-cell", false, 1, {"title-hit"}},
      {"single-cell", true, 0, {}},
      {"zebrafish", false, nullptr, {}},
      {"zebrafish", true, nullptr, {"hidden"}},
      {"mitochondria fission", false, nullptr, {}},
      {"mitochondria fission", true, nullptr, {"hidden"}},
      // Each word matches the words it begins, wherever it stands.
      {"mitochondria fiss", true, nullptr, {"hidden"}},
      {"mito fission", true, nullptr, {"hidden"}},
      {"mito fiss ", true, nullptr, {"hidden"}},
      {"neur mito", true, nullptr, {"hidden"}},
      {"mito fissure", true, nullptr, {}},
      {"NEAR(single OR cell)", true, nullptr, {}},
      // Punctuated words find the titles that hold them.
      {"ASN.1", false, nullptr, {"asn"}},
      {"asn.", true, nullptr, {"asn"}},
      {"layman's ber", false, nullptr, {"asn"}},
      {"ASN.2", false, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query + (c.full_text ? " (full text)" : ""));
    json args{{"query", c.query}, {"fullText", c.full_text}};
    if (!c.limit.is_null()) args["limit"] = c.limit;
    auto a = call("references_search", args);
    ASSERT_TRUE(a.ok) << a.json;
    json hits = a.value();
    EXPECT_EQ(ids_of(hits), c.ids);
    bool no_terms = search_terms(c.query).empty();
    for (const auto& h : hits) {
      EXPECT_EQ(h.contains("snippet"), !no_terms);
      if (no_terms) EXPECT_EQ(h["score"], 0.0);
      else EXPECT_LT(h["score"].get<double>(), 0.0);
    }
  }
  auto body = call("references_search", json{{"query", "fission"}, {"fullText", true}}).value();
  ASSERT_EQ(body.size(), 1u);
  EXPECT_THAT(body[0]["snippet"].get<std::string>(), HasSubstr("<<fission>>"));
  EXPECT_THAT(call("references_search", json{{"query", "x"}, {"fullText", true}, {"limit", -1}}).error(),
              HasSubstr("invalid args `limit` for command `references_search`"));
}

Paper full_paper() {
  Paper p = LibraryTest::paper("p1", "Original title", kStartMs - 60'000);
  p.authors = {Author{"Ann", "Lee", "0000-0001"}};
  p.journal = "Cell";
  p.year = 2001;
  p.volume = "12";
  p.issue = "3";
  p.pages = "45-67";
  p.doi = "10.1/orig";
  p.abstract = "An abstract.";
  p.folderId = "f1";
  p.tags = {"alpha", "beta"};
  return p;
}

TEST_F(CommandsTest, UpdateAppliesAbsentNullAndValueForEveryField) {
  struct Case {
    json update;
    std::function<void(Paper&)> change;
  } cases[] = {
      {json::object(), [](Paper&) {}},
      {{{"title", nullptr}}, [](Paper&) {}},
      {{{"title", "New title"}}, [](Paper& p) { p.title = "New title"; }},
      {{{"authors", nullptr}}, [](Paper&) {}},
      {{{"authors", json::array({{{"given", "X"}, {"family", "Y"}}, "Jane Q. Smith", "Plato"})}},
       [](Paper& p) { p.authors = {{"X", "Y", std::nullopt}, {"Jane Q.", "Smith", std::nullopt}, {"", "Plato", std::nullopt}}; }},
      {{{"journal", nullptr}}, [](Paper& p) { p.journal.reset(); }},
      {{{"journal", "Nature"}}, [](Paper& p) { p.journal = "Nature"; }},
      {{{"year", nullptr}}, [](Paper& p) { p.year.reset(); }},
      {{{"year", 1999}}, [](Paper& p) { p.year = 1999; }},
      {{{"volume", nullptr}, {"issue", nullptr}}, [](Paper& p) { p.volume.reset(); p.issue.reset(); }},
      {{{"volume", "7"}, {"issue", ""}}, [](Paper& p) { p.volume = "7"; p.issue = ""; }},
      {{{"pages", nullptr}, {"doi", nullptr}}, [](Paper& p) { p.pages.reset(); p.doi.reset(); }},
      {{{"pages", "1"}, {"doi", "10.2/new"}}, [](Paper& p) { p.pages = "1"; p.doi = "10.2/new"; }},
      {{{"abstract", nullptr}}, [](Paper& p) { p.abstract.reset(); }},
      {{{"abstract", "Shorter."}}, [](Paper& p) { p.abstract = "Shorter."; }},
      {{{"folderId", nullptr}}, [](Paper& p) { p.folderId.reset(); }},
      {{{"folderId", "f2"}}, [](Paper& p) { p.folderId = "f2"; }},
      {{{"kind", nullptr}}, [](Paper&) {}},
      {{{"kind", "thesis"}}, [](Paper& p) { p.kind = PaperKind::Thesis; }},
      {{{"tags", nullptr}}, [](Paper&) {}},
      {{{"tags", json::array()}}, [](Paper& p) { p.tags.clear(); }},
      {{{"tags", {"gamma", "alpha", "gamma"}}}, [](Paper& p) { p.tags = {"alpha", "gamma"}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update.dump());
    references_db_close();
    std::filesystem::remove(db_path());
    seed(full_paper());
    clock_->advance(std::chrono::milliseconds(1234));
    auto a = call("references_update", json{{"id", "p1"}, {"update", c.update}});
    ASSERT_TRUE(a.ok) << a.json;
    Paper expected = full_paper();
    c.change(expected);
    expected.updatedAt = references_now_ms();
    EXPECT_EQ(a.json, paper_json_text(expected));
    EXPECT_EQ(call("references_get", json{{"id", "p1"}}).json, a.json);
  }
  // Tag rows outlive the papers that used them.
  EXPECT_THAT(call("references_tags", json::object()).value(), ElementsAre("alpha", "beta", "gamma"));
  EXPECT_EQ(call("references_get", json{{"id", "nobody"}}).json, "null");
}

TEST_F(CommandsTest, AnUpdateThatFailsChangesNothing) {
  seed(full_paper());
  const std::string before = call("references_get", json{{"id", "p1"}}).json;
  struct Case {
    json update;
    std::string error;
  } cases[] = {
      {{{"title", "T"}, {"kind", "article"}},
       "invalid args `update` for command `references_update`: unknown variant `article`, expected one of "
       "`paper`, `book`, `thesis`, `report`, `slides`"},
      {{{"year", 3000000000u}}, "invalid args `update` for command `references_update`: invalid value: integer "
                                "`3000000000`, expected a year that fits i32"},
      {{{"year", -1}}, "invalid args `update` for command `references_update`: invalid value: integer `-1`, expected u32"},
      {{{"authors", {{{"given", nullptr}}}}},
       "invalid args `update` for command `references_update`: invalid type: null, expected a string"},
      // A statement that fails (here forced by a trigger) rolls back every earlier one.
      {{{"title", "T"}, {"journal", nullptr}, {"tags", {"x"}}, {"kind", "book"}}, "forced failure"},
  };
  sql("CREATE TRIGGER fail_kind BEFORE UPDATE OF kind ON papers BEGIN SELECT RAISE(ABORT, 'forced failure'); END;");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update.dump());
    EXPECT_EQ(call("references_update", json{{"id", "p1"}, {"update", c.update}}).error(), c.error);
    EXPECT_EQ(call("references_get", json{{"id", "p1"}}).json, before);
  }
  EXPECT_THAT(pending_kinds(), IsEmpty());
  EXPECT_THAT(call("references_tags", json::object()).value(), ElementsAre("alpha", "beta"));

  EXPECT_EQ(call("references_update", json{{"id", "ghost"}, {"update", {{"title", "x"}}}}).error(),
            "Paper not found after update: ghost");
  EXPECT_EQ(call("references_update", json{{"id", "ghost"}, {"update", {{"tags", {"x"}}}}}).error(),
            "FOREIGN KEY constraint failed");
}

TEST_F(CommandsTest, DeleteRemovesTheRowItsStoredFilesAndNothingElse) {
  const std::string digest(64, 'a');
  Paper stored = paper("stored", "Stored");
  stored.sha256 = digest;
  stored.filePath = references_pdf_path(digest)->string();
  stored.tags = {"t"};
  seed(stored);
  std::filesystem::path thumb = *references_thumbnail_path(digest);
  std::filesystem::create_directories(thumb.parent_path());
  quillon::testing::write_file(*stored.filePath, "%PDF");
  quillon::testing::write_file(thumb, "jpeg");

  // A row whose path names some other file never removes it.
  quillon::testing::TempDir elsewhere;
  std::filesystem::path victim = elsewhere.path() / (digest + ".pdf");
  quillon::testing::write_file(victim, "keep");
  Paper foreign = paper("foreign", "Foreign");
  foreign.filePath = victim.string();
  seed(foreign);

  EXPECT_EQ(call("references_delete", json{{"id", "stored"}}).json, "null");
  EXPECT_FALSE(std::filesystem::exists(*stored.filePath));
  EXPECT_FALSE(std::filesystem::exists(thumb));
  EXPECT_THAT(column("SELECT count(*) FROM paper_tags"), ElementsAre("0"));
  EXPECT_EQ(call("references_delete", json{{"id", "foreign"}}).json, "null");
  EXPECT_EQ(quillon::testing::read_file(victim), "keep");
  EXPECT_EQ(call("references_delete", json{{"id", "never-there"}}).json, "null");
  EXPECT_THAT(call("references_list", json::object()).value(), IsEmpty());
  EXPECT_THAT(pending_kinds(), ElementsAre("Papers"));
  EXPECT_EQ(papers_search("stored", true, 10)->size(), 0u);
}

TEST_F(CommandsTest, FoldersAreCreatedEditedListedAndDeleted) {
  auto create = [&](json folder) { return call("references_folder_create", json{{"folder", folder}}); };
  json a = create({{"name", "B"}, {"parentId", nullptr}, {"color", nullptr}}).value();
  EXPECT_EQ(a["sortOrder"], 0);
  EXPECT_FALSE(a.contains("parentId"));
  EXPECT_FALSE(a.contains("color"));
  json child = create({"Child", a["id"], "#f00"}).value();  // the array form
  json grandchild = create({{"name", "Grand"}, {"parentId", child["id"]}}).value();
  json other = create({{"name", "A"}, {"parentId", "no-such-folder"}}).value();
  EXPECT_EQ(other["parentId"], "no-such-folder");
  EXPECT_THAT(pending_kinds(), ElementsAre("ReferenceFolders"));

  auto update = [&](const json& id, json folder) {
    clock_->advance(std::chrono::milliseconds(10));
    return call("references_folder_update", json{{"id", id}, {"folder", folder}});
  };
  json moved = update(child["id"], {{"color", nullptr}, {"parentId", nullptr}}).value();
  EXPECT_FALSE(moved.contains("color"));
  EXPECT_FALSE(moved.contains("parentId"));
  EXPECT_EQ(moved["updatedAt"], references_now_ms());
  json sorted = update(other["id"], {{"sortOrder", 3}}).value();
  EXPECT_EQ(sorted["sortOrder"], 3);
  EXPECT_EQ(sorted["parentId"], "no-such-folder");
  json touched = update(a["id"], json::object()).value();
  EXPECT_EQ(touched["name"], "B");
  EXPECT_EQ(touched["updatedAt"], references_now_ms());
  json back = update(child["id"], {{"parentId", a["id"]}, {"name", "Kid"}}).value();
  EXPECT_EQ(back["parentId"], a["id"]);

  std::filesystem::remove(data_dir() / "sync_state.json");
  EXPECT_EQ(update("ghost", {{"name", "x"}}).error(), "Query returned no rows");
  EXPECT_THAT(pending_kinds(), IsEmpty());
  EXPECT_THAT(ids_of(call("references_folder_list", json::object()).value()),
              ElementsAre(a["id"], grandchild["id"], child["id"], other["id"]));  // B, Grand, Kid by name; A by order 3

  // Deleting a folder with two papers and a subfolder (which has its own).
  for (const char* id : {"in-1", "in-2"}) {
    Paper p = paper(id, id);
    p.folderId = child["id"].get<std::string>();
    seed(p);
  }
  clock_->advance(std::chrono::milliseconds(10));
  EXPECT_EQ(call("references_folder_delete", json{{"id", child["id"]}}).json, "null");
  for (const auto& p : call("references_list", json::object()).value()) {
    EXPECT_FALSE(p.contains("folderId"));
    EXPECT_EQ(p["updatedAt"], references_now_ms());
  }
  json left = call("references_folder_list", json::object()).value();
  EXPECT_THAT(ids_of(left), ElementsAre(a["id"], grandchild["id"], other["id"]));
  EXPECT_FALSE(left[1].contains("parentId"));
  EXPECT_THAT(pending_kinds(), ElementsAre("ReferenceFolders", "Papers"));

  std::filesystem::remove(data_dir() / "sync_state.json");
  EXPECT_EQ(call("references_folder_delete", json{{"id", a["id"]}}).json, "null");
  EXPECT_THAT(pending_kinds(), ElementsAre("ReferenceFolders"));
}

// A paper synced from another device names a file that is not here: the
// opener is not called and the page is told.
TEST_F(CommandsTest, OpenPdfHandsThePathToTheSystemOpener) {
  platform::host::reset_open_tool();
  const std::string here = (data_dir() / "a.pdf").string();
  quillon::testing::write_file(here, "%PDF-1.4");
  Paper with = paper("with", "With file");
  with.filePath = here;
  seed(with);
  Paper elsewhere = paper("elsewhere", "Added on another device");
  elsewhere.filePath = "/Users/someone/Library/papers/b.pdf";
  seed(elsewhere);
  seed(paper("without", "No file"));
  EXPECT_EQ(call("references_open_pdf", json{{"id", "with"}}).json, "null");
  ASSERT_EQ(platform::host::opened_records().size(), 1u);
  EXPECT_THAT(platform::host::opened_records()[0].argv, ElementsAre(here));
  EXPECT_EQ(call("references_open_pdf", json{{"id", "elsewhere"}}).error(),
            "PDF file missing: /Users/someone/Library/papers/b.pdf");
  EXPECT_EQ(platform::host::opened_records().size(), 1u);
  EXPECT_EQ(call("references_open_pdf", json{{"id", "without"}}).error(), "No PDF file associated with this paper");
  EXPECT_EQ(call("references_open_pdf", json{{"id", "ghost"}}).error(), "Paper not found: ghost");
  platform::host::set_open_tool_failure("No such file or directory");
  EXPECT_EQ(call("references_open_pdf", json{{"id", "with"}}).error(), "Open PDF: No such file or directory");
  platform::host::reset_open_tool();
}

TEST_F(CommandsTest, EveryCommandIsGatedAfterItsArguments) {
  auth::auth_session_clear();
  const char* commands[] = {"references_list", "references_get", "references_search", "references_update",
                            "references_delete", "references_tags", "references_open_pdf", "references_folder_list",
                            "references_folder_create", "references_folder_update", "references_folder_delete",
                            "references_citation", "references_citations_batch"};
  json args{{"id", "p"}, {"ids", {"p"}}, {"query", "q"}, {"fullText", false}, {"update", json::object()},
            {"folder", {{"name", "n"}}}, {"style", "apa"}};
  for (const char* c : commands) EXPECT_EQ(call(c, args).error(), "Not authenticated") << c;
  EXPECT_EQ(call("references_get", json::object()).error(),
            "invalid args `id` for command `references_get`: command references_get missing required key id");
  EXPECT_FALSE(std::filesystem::exists(db_path()));
}

}  // namespace
}  // namespace quillon::references::testing
