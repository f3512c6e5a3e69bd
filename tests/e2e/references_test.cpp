// The references library in the running program with the local backend: the
// gate while signed out, search, edit, folders and citations over /ipc on a
// library seeded before start, a sign-in as another account that empties
// the library but keeps its tag names, and the move of the library's files
// and the note images into a new media folder.
#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "references/storage/connection.h"
#include "references/ingest/file_digest.h"
#include "references/storage/folders.h"
#include "references/storage/papers.h"
#include "support/http_client.h"
#include "support/http_json.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

using namespace quillon::testing;
using nlohmann::json;
namespace refs = quillon::references;

namespace {

// The first column of a query on the program's references.db.
std::vector<std::string> column(const std::filesystem::path& db_path, const std::string& query) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// Writes the library into <root>/quillex/references.db as the program will find it.
void seed_library(const std::filesystem::path& root) {
  quillon::testing::TestDataRoot data_root(root);
  refs::references_db_close();
  refs::Paper atlas;
  atlas.id = "atlas";
  atlas.title = "A single-cell atlas of the mouse brain";
  atlas.authors = {{"Ann", "Lee", std::nullopt}};
  atlas.journal = "Cell";
  atlas.year = 2019;
  atlas.tags = {"brain"};
  atlas.addedAt = atlas.updatedAt = 2000;
  refs::Paper review;
  review.id = "review";
  review.title = "Methods compared";
  review.abstract = "A review of single-cell sequencing.";
  review.bodyMarkdown = "Droplet methods dominate.";
  review.addedAt = review.updatedAt = 1000;
  ASSERT_TRUE(refs::papers_upsert(atlas).ok());
  ASSERT_TRUE(refs::papers_upsert(review).ok());
  ASSERT_TRUE(refs::reference_folders_upsert({"f1", "Reading", std::nullopt, "#0a0", 0, 1000, 1000}).ok());
  refs::references_db_close();
}

std::vector<std::string> hit_ids(const json& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h["paper"]["id"]);
  return out;
}

}  // namespace

TEST(ReferencesEndToEnd, TheLibraryAnswersOverIpcAndASwitchOfAccountKeepsItForItsAccount) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  auto dana = (*backend)->store().add_user("dana@example.com", "pw-dana");
  ASSERT_TRUE(dana.ok());
  ASSERT_TRUE((*backend)->store().add_user("erin@example.com", "pw-erin").ok());
  std::filesystem::path data = root.path() / "quillex";
  std::filesystem::create_directories(data);
  write_file(data / "backend.json", json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());
  // A library whose one-time upkeep has run: its body texts stay searchable.
  write_file(data / "settings.json", json{{"referencesKindBackfillDone", true},
                                          {"referencesBodyWipeDone", true},
                                          {"referencesSlidesBackfillDone", true}}.dump());
  seed_library(root.path());
  std::filesystem::path db = data / "references.db";

  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  EXPECT_EQ(call(e, "references_list").body, "\"Not authenticated\"");
  ASSERT_EQ(json_of(call(e, "auth_login", R"({"email":"dana@example.com","password":"pw-dana"})"))["success"], true);

  auto list = json_of(call(e, "references_list"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "atlas");
  EXPECT_EQ(hit_ids(json_of(call(e, "references_search", R"({"query":"single-cell","fullText":false})"))),
            (std::vector<std::string>{"atlas", "review"}));
  auto droplet = json_of(call(e, "references_search", R"({"query":"droplet","fullText":true,"limit":null})"));
  ASSERT_EQ(droplet.size(), 1u);
  EXPECT_EQ(droplet[0]["snippet"], "<<Droplet>> methods dominate.");

  auto updated = call(e, "references_update",
                      R"({"id":"atlas","update":{"journal":null,"year":2020,"folderId":"f1","tags":["brain","atlas"],"kind":"report"}})");
  ASSERT_EQ(updated.status, 200) << updated.body;
  auto paper = json_of(updated);
  EXPECT_FALSE(paper.contains("journal"));
  EXPECT_EQ(paper["year"], 2020);
  EXPECT_EQ(paper["folderId"], "f1");
  EXPECT_EQ(paper["tags"], json({"atlas", "brain"}));
  EXPECT_EQ(paper["kind"], "report");
  EXPECT_EQ(call(e, "references_update", R"({"id":"atlas","update":{"kind":"article"}})").status, 400);

  auto folder = json_of(call(e, "references_folder_create", R"({"folder":{"name":"Inbox","parentId":"f1"}})"));
  EXPECT_EQ(folder["parentId"], "f1");
  auto top = json_of(call(e, "references_folder_update",
                          json{{"id", folder["id"]}, {"folder", {{"parentId", nullptr}, {"sortOrder", 1}}}}.dump()));
  EXPECT_FALSE(top.contains("parentId"));
  EXPECT_EQ(call(e, "references_folder_update", R"({"id":"ghost","folder":{}})").body, "\"Query returned no rows\"");
  EXPECT_EQ(call(e, "references_folder_delete", R"({"id":"f1"})").body, "null");
  EXPECT_FALSE(json_of(call(e, "references_get", R"({"id":"atlas"})")).contains("folderId"));

  EXPECT_EQ(json_of(call(e, "references_citation", R"({"id":"atlas","style":"APA"})")),
            "Lee, A. (2020). A single-cell atlas of the mouse brain.");
  EXPECT_EQ(json_of(call(e, "references_citations_batch", R"({"ids":["review","ghost"],"style":"vancouver"})")),
            json({"Anonymous. Methods compared. . ;.", ""}));

  // Another account signs in: it sees an empty library, not even the tag
  // names, while the first account's database waits whole in its kept folder.
  EXPECT_EQ(call(e, "auth_logout").body, "null");
  ASSERT_EQ(json_of(call(e, "auth_login", R"({"email":"erin@example.com","password":"pw-erin"})"))["success"], true);
  EXPECT_EQ(call(e, "references_list").body, "[]");
  EXPECT_EQ(json_of(call(e, "references_tags")), json::array());
  for (const char* table : {"papers", "paper_tags", "tags"})
    EXPECT_EQ(column(db, std::string("SELECT count(*) FROM ") + table), std::vector<std::string>{"0"}) << table;
  const auto kept = data / "accounts" / dana->id / "references.db";
  EXPECT_EQ(column(kept, "SELECT name FROM tags ORDER BY name"), (std::vector<std::string>{"atlas", "brain"}));
  EXPECT_EQ(column(kept, "SELECT id FROM papers WHERE id = 'atlas'"), std::vector<std::string>{"atlas"});

  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}

namespace {

// A stored paper in `folder` whose PDF holds "pdf of <id>", named by its digest.
void seed_stored_paper(const std::filesystem::path& folder, const std::string& id, int64_t added) {
  std::filesystem::create_directories(folder);
  const auto tmp = folder / (id + ".in");
  write_file(tmp, "pdf of " + id);
  auto digest = refs::sha256_file_hex(tmp);
  ASSERT_TRUE(digest.ok());
  const auto file = folder / (*digest + ".pdf");
  std::filesystem::rename(tmp, file);
  refs::Paper p;
  p.id = id;
  p.title = "Paper " + id;
  p.sha256 = *digest;
  p.filePath = file.string();
  p.addedAt = p.updatedAt = added;
  ASSERT_TRUE(refs::papers_upsert(p).ok());
}

std::vector<json> migrate_events(Program& p) {
  std::vector<json> out;
  for (const auto& ev : p.control_get("/events"))
    if (ev["name"] == "media-migrate-progress") out.push_back(ev["payload"]);
  return out;
}

}  // namespace

TEST(ReferencesEndToEnd, TheMediaFolderIsTestedAndEverythingMovesIntoIt) {
  TempDir root, backend_dir, media;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("dana@example.com", "pw-dana").ok());
  const std::filesystem::path data = root.path() / "quillex";
  const std::filesystem::path legacy = root.path() / "older papers";
  std::filesystem::create_directories(data / "notes_assets");
  write_file(data / "backend.json", json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());
  write_file(data / "notes_assets" / "7d1c0c36-53a4-4c8e-9a57-51f1a9d0b001.zimg", "sealed image");
  {
    quillon::testing::TestDataRoot data_root(root.path());
    refs::references_db_close();
    seed_stored_paper(legacy, "first", 1000);
    seed_stored_paper(legacy, "second", 2000);
    refs::references_db_close();
  }
  const std::filesystem::path target = media.path() / "Media";

  {
    Program p(root.path());
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    Endpoint e = endpoint_of(p.main_window_url());
    ASSERT_EQ(json_of(call(e, "auth_login", R"({"email":"dana@example.com","password":"pw-dana"})"))["success"], true);
    // The library's files lie in the older layout's folder.
    auto settings = json_of(call(e, "get_settings"));
    settings["referencesStoragePath"] = legacy.string();
    ASSERT_EQ(call(e, "update_settings", json{{"settings", settings}}.dump()).status, 200);

    auto before = json_of(call(e, "media_get_storage_info"));
    EXPECT_EQ(before["legacyLayout"], true);
    EXPECT_EQ(before["references"]["path"], legacy.string());
    EXPECT_EQ(before["references"]["count"], 2);
    EXPECT_EQ(call(e, "media_test_storage_path", R"({"path":"  "})").body,
              R"({"writable":false,"error":"Path is empty","existingReferences":0,"existingNotesImages":0,"existingSizeBytes":0})");
    EXPECT_EQ(call(e, "media_test_storage_path", json{{"path", target.string()}}.dump()).body,
              R"({"writable":true,"existingReferences":0,"existingNotesImages":0,"existingSizeBytes":0})");

    auto started = call(e, "media_migrate_storage", json{{"targetPath", target.string()}, {"deleteOriginals", true}}.dump());
    ASSERT_EQ(started.status, 200) << started.body;
    EXPECT_EQ(started.body, "null");
    auto finished = [&] {
      auto evs = migrate_events(p);
      return !evs.empty() && (evs.back()["stage"] == "done" || evs.back()["stage"] == "error");
    };
    for (int i = 0; i < 200 && !finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto events = migrate_events(p);
    std::vector<std::string> stages;
    for (const auto& ev : events) stages.push_back(ev["stage"]);
    EXPECT_EQ(stages, (std::vector<std::string>{"start", "copying", "copying", "copying", "done"}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), json({{"stage", "done"}, {"current", 3}, {"total", 3}, {"movedPdf", 2},
                                   {"movedNotes", 1}, {"skipped", 0}, {"errors", json::array()},
                                   {"targetRoot", target.string()}}));

    for (const auto& paper : json_of(call(e, "references_list"))) {
      const std::filesystem::path file = paper["filePath"].get<std::string>();
      EXPECT_EQ(file.parent_path(), target / "references");
      EXPECT_EQ(read_file(file), "pdf of " + paper["id"].get<std::string>());
    }
    EXPECT_TRUE(std::filesystem::is_empty(legacy));
    EXPECT_EQ(read_file(target / "notes-images" / "7d1c0c36-53a4-4c8e-9a57-51f1a9d0b001.zimg"), "sealed image");
    EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    EXPECT_EQ(p.wait_exit(), 0);
  }

  // The storage places are per-computer settings: os_settings.json names the
  // new folder and no longer the older one, and the next start reads it so.
  auto os = json::parse(read_file(data / "os_settings.json"));
  ASSERT_TRUE(os.contains("items")) << os.dump();
  json values;
  for (const auto& item : os["items"])
    if (item["id"] == "macos") values = item["values"];
  EXPECT_EQ(values["mediaStoragePath"], target.string());
  EXPECT_TRUE(values["referencesStoragePath"].is_null());
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  ASSERT_EQ(json_of(call(e, "auth_login", R"({"email":"dana@example.com","password":"pw-dana"})"))["success"], true);
  auto after = json_of(call(e, "media_get_storage_info"));
  EXPECT_EQ(after["rootPath"], target.string());
  EXPECT_EQ(after["isCustom"], true);
  EXPECT_EQ(after["legacyLayout"], false);
  EXPECT_EQ(after["references"]["count"], 2);
  EXPECT_EQ(after["notesImages"], json({{"path", (target / "notes-images").string()}, {"count", 1},
                                       {"sizeBytes", 12}, {"reachable", true}}));
  auto settings = json_of(call(e, "get_settings"));
  EXPECT_EQ(settings["mediaStoragePath"], target.string());
  EXPECT_FALSE(settings.contains("referencesStoragePath") && !settings["referencesStoragePath"].is_null());
  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}
