// Server snapshots and restore against the real local backend: the list's
// reading, the restore's checks in order, merge and roll-back of item lists
// with tombstoned ids re-identified across two files, the safety snapshot,
// the settings roll-back and the vault files that only a locked vault takes.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lib/wiring.h"
#include "local_backend/local_backend.h"
#include "mouse_menu/menu_store.h"
#include "net/backend_config.h"
#include "references/storage/connection.h"
#include "settings/store/settings_store.h"
#include "snippets/snippet_store.h"
#include "support/temp_dir.h"
#include "sync/backup_restore.h"
#include "sync/backup_snapshots.h"
#include "sync/local_copy.h"
#include "sync/sync_cache.h"
#include "sync/sync_manager.h"
#include "sync/sync_services.h"
#include "sync_fixture.h"

namespace quillon::sync {
namespace {

using quillon::testing::read_file;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kSnapshot = "2025-12-01";
// The fixture's clock, as the restore stamps it.
constexpr const char* kRestoreTime = "2025-12-06T05:46:40+00:00";

void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  quillon::testing::write_file(p, content);
}

json snippet(const std::string& id, const std::string& content, std::optional<std::string> folder = std::nullopt) {
  json s = {{"id", id},           {"name", "N " + id},   {"abbreviation", "a" + id},
            {"content", content}, {"tags", json::array()}, {"createdAt", "2025-01-01T00:00:00+00:00"},
            {"updatedAt", "2025-01-02T00:00:00+00:00"}, {"useCount", 0}};
  if (folder) s["folderId"] = *folder;
  return s;
}
json folder_item(const std::string& id, std::optional<std::string> parent = std::nullopt) {
  json f = {{"id", id},
            {"name", "F " + id},
            {"sortOrder", 0},
            {"createdAt", "2025-01-01T00:00:00+00:00"},
            {"updatedAt", "2025-01-02T00:00:00+00:00"}};
  if (parent) f["parentId"] = *parent;
  return f;
}
std::string snippets_doc(const std::vector<json>& snippets, const std::vector<json>& folders = {}) {
  return json{{"snippets", json(snippets)}, {"settings", json::object()}, {"folders", json(folders)}}.dump(2);
}
std::string tombstones_doc(const std::vector<std::string>& ids, const std::string& kind) {
  json list = json::array();
  for (const auto& id : ids) list.push_back({{"id", id}, {"deletedAt", "2025-12-02T00:00:00+00:00"}, {"fileType", kind}});
  return json{{"tombstones", list}}.dump(2);
}
const json* find_id(const json& list, const std::string& id) {
  for (const auto& item : list)
    if (item.value("id", "") == id) return &item;
  return nullptr;
}

TEST(RestoreShapes, FoldersAndFileKinds) {
  const std::string long_name = "pre-restore-" + std::string(52, 'a');  // 64 characters
  const std::vector<std::pair<std::string, bool>> folders = {
      {"2025-13-45", true},          {"2025-12-01", true},         {"2025_12_01", false},
      {"20251-2-011", false},        {"202-512-011", false},       {"pre-restore-2025-12-01T10-00-00Z", true},
      {long_name, true},             {long_name + "b", false},     {"pre-restore-a_b", false},
      {"pre-restore-../x", false},   {"", false},                  {"latest", false},
  };
  for (const auto& [folder, valid] : folders) EXPECT_EQ(restore_folder_valid(folder), valid) << folder;

  const std::vector<std::pair<std::string, std::optional<SyncFileType>>> files = {
      {"snippets.json", SyncFileType::Snippets},
      {"notes.zc", SyncFileType::Notes},
      {"unprotected_passwords.zc", SyncFileType::UnprotectedPasswords},
      {"references_papers.json", SyncFileType::Papers},
      {"vault_config.json", SyncFileType::VaultConfig},
      {"tombstones.json", std::nullopt},
      {"sync_metadata.json", std::nullopt},
      {"snippets.zc", std::nullopt},
      {"../snippets.json", std::nullopt},
  };
  for (const auto& [name, kind] : files) EXPECT_EQ(restore_file_kind(name), kind) << name;
}

TEST(RestoreShapes, SnapshotListSkipsWhatItCannotRead) {
  const json answer = {{"snapshots",
                        {{{"folder", "2025-12-01"}},
                         {{"folder", 7}, {"kind", "daily"}},
                         "not an object",
                         {{"folder", "pre-restore-x"},
                          {"kind", "pre_restore"},
                          {"createdAt", "2025-12-02T00:00:00+00:00"},
                          {"pinned", true},
                          {"files", {{{"name", "a.json"}, {"size", -5}}, {{"name", "b.json"}, {"size", 2.5}},
                                     {{"size", 9}}, {{"name", "c.json"}, {"size", 12}}}}}}}};
  auto list = snapshot_list_from_answer(answer);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(snapshot_info_json((*list)[0]).dump(),
            R"({"folder":"2025-12-01","kind":"daily","createdAt":"","files":[],"pinned":false})");
  EXPECT_EQ(snapshot_info_json((*list)[1]).dump(),
            R"({"folder":"pre-restore-x","kind":"pre_restore","createdAt":"2025-12-02T00:00:00+00:00","files":[)"
            R"({"name":"a.json","size":0},{"name":"b.json","size":0},{"name":"c.json","size":12}],"pinned":true})");
  EXPECT_EQ(snapshot_list_from_answer(json{{"snapshots", json::array()}})->size(), 0u);
  for (const json& bad : {json::object(), json{{"snapshots", {{"k", 1}}}}, json(nullptr), json::array()})
    EXPECT_EQ(snapshot_list_from_answer(bad).error(), "Malformed snapshot list") << bad.dump();
}

TEST(RestoreShapes, ItemListsByModeAndTombstone) {
  const IdSet tombstoned = {"gone", "__system_stashed__", "system:madness-toggle"};
  const std::string snap =
      json{{"snippets", {snippet("same", "snap"), snippet("gone", "back"), snippet("fresh", "new")}},
           {"folders", {folder_item("__system_stashed__")}},
           {"settings", {{"from", "snapshot"}}},
           {"ownerId", "u-old"}}
          .dump();
  const std::string local =
      json{{"snippets", {snippet("same", "mine"), snippet("later", "made since"), {{"name", "no id"}}}},
           {"settings", {{"from", "local"}}},
           {"ownerId", "u1"}}
          .dump();
  struct Case {
    const char* what;
    bool replace;
    std::optional<std::string> local;
    std::vector<std::pair<std::string, std::string>> snippets;  // id (or "new") and content, in order
    uint64_t added, reassigned, kept;
    const char* settings_from;
  };
  const std::vector<Case> cases = {
      {"merge keeps the device's items", false, local,
       {{"same", "mine"}, {"later", "made since"}, {"", ""}, {"new", "back"}, {"fresh", "new"}}, 3, 1, 0, "local"},
      {"merge without a local file", false, std::nullopt, {{"same", "snap"}, {"new", "back"}, {"fresh", "new"}}, 4, 1,
       0, "snapshot"},
      {"merge over an unreadable local file", false, std::string("{not json"),
       {{"same", "snap"}, {"new", "back"}, {"fresh", "new"}}, 4, 1, 0, "snapshot"},
      {"replace lets the snapshot win and keeps newer items", true, local,
       {{"same", "snap"}, {"new", "back"}, {"fresh", "new"}, {"later", "made since"}}, 4, 1, 1, "local"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IdMap reassigned;
    auto r = restore_item_list_document(SyncFileType::Snippets, snap, c.local, c.replace, tombstoned, kRestoreTime,
                                        reassigned);
    ASSERT_TRUE(r.ok()) << r.error();
    const auto doc = json::parse(r->doc.dump());
    ASSERT_EQ(doc["snippets"].size(), c.snippets.size()) << doc.dump();
    ASSERT_EQ(reassigned.size(), 1u);
    const std::string fresh_id = reassigned.at("gone");
    EXPECT_EQ(fresh_id.size(), 36u);
    for (size_t i = 0; i < c.snippets.size(); ++i) {
      const auto& [id, content] = c.snippets[i];
      const json& item = doc["snippets"][i];
      EXPECT_EQ(item.value("id", ""), id == "new" ? fresh_id : id) << item.dump();
      if (!content.empty()) {
        EXPECT_EQ(item["content"], content);
      }
    }
    // Restored items carry the restore time; kept local items keep theirs.
    for (size_t at : r->restored_positions.at("snippets"))
      EXPECT_EQ(doc["snippets"][at]["updatedAt"], kRestoreTime) << doc["snippets"][at].dump();
    if (const json* later = find_id(doc["snippets"], "later")) {
      EXPECT_EQ((*later)["updatedAt"], "2025-01-02T00:00:00+00:00");
    }
    // The stash folder keeps its id even though it is tombstoned.
    ASSERT_EQ(doc["folders"].size(), 1u);
    EXPECT_EQ(doc["folders"][0]["id"], "__system_stashed__");
    EXPECT_EQ(r->counts.addedItems, c.added);
    EXPECT_EQ(r->counts.reassignedIds, c.reassigned);
    EXPECT_EQ(r->counts.keptLocalItems, c.kept);
    EXPECT_EQ(doc["settings"]["from"], c.settings_from);
  }
  IdMap none;
  EXPECT_TRUE(restore_item_list_document(SyncFileType::Snippets, "[1,", std::nullopt, false, {}, kRestoreTime, none)
                  .error()
                  .starts_with("snapshot parse failed: "));
  EXPECT_EQ(restore_item_list_document(SyncFileType::Snippets, "[]", std::nullopt, false, {}, kRestoreTime, none).error(),
            "snapshot is not a JSON object");
}

TEST(RestoreShapes, RemapReachesEveryTextValueButNotMemberNames) {
  nlohmann::ordered_json v = nlohmann::ordered_json::parse(
      R"({"old": "old", "refs": ["old", {"deep": "old", "n": 1}], "other": "older", "k": null})");
  json_remap_ids(v, IdMap{{"old", "new"}});
  EXPECT_EQ(v.dump(), R"({"old":"new","refs":["new",{"deep":"new","n":1}],"other":"older","k":null})");
}

class RestoreTest : public SyncDataTest {
 protected:
  void SetUp() override {
    SyncDataTest::SetUp();
    // Every storage request passes the test's hook first (another device
    // acting at that moment).
    local_backend::FunctionRegistry extra;
    local_backend::register_sync_functions(extra);
    auto inner = extra["sync-storage"].handler;
    extra["sync-storage"].handler = [this, inner](const local_backend::FunctionCall& c) {
      if (on_storage_request_) on_storage_request_(c.action, c.request.query_param("path").value_or(""));
      return inner(c);
    };
    auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, "anon"}, &extra);
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(b).value();
    write_file(folder() / "backend.json", json({{"url", backend_->url()}, {"anonKey", "anon"}}).dump());
    net::backend_config_reset_for_testing();
    const int64_t far = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24 * 3650))
                            .count();
    ASSERT_TRUE(backend_->store().put_sessions({{"tok1", "u1", far}}).ok());
    lib::wire_sync();
    ASSERT_TRUE(settings::settings_current().ok());
    auto s = sync_services();
    s.session_verified_recently = [] { return true; };
    s.sign_out_local_cleanup = [] { return core::Status{}; };
    s.after_clean_pass.clear();
    s.plaintext_purge_check = nullptr;
    s.zc_container_latched = [](SyncFileType) { return false; };
    s.zc_gate_open = [] { return false; };
    s.vault_unlocked = [this] { return vault_unlocked_; };
    sync_services_connect(std::move(s));
    sync_change_markers_reset();
    install_manager();
  }
  void TearDown() override {
    {
      SyncManagerWrite w;
      w.slot().reset();
    }
    backend_.reset();
    net::backend_config_reset_for_testing();
    snippets::snippets_store_reset();
    mouse_menu::mouse_menu_store_reset();
    settings::settings_store_reset_for_testing();
    references::references_db_close();
    SyncDataTest::TearDown();
  }
  void install_manager() {
    auto m = sync_manager_new("u1", "tok1", "fp-test", nullptr);
    ASSERT_TRUE(m.ok()) << m.error();
    SyncManagerWrite w;
    w.slot().emplace(std::move(m).value());
  }
  fs::path cloud() const { return backend_dir_.path() / "sync_storage" / "u1"; }
  void snapshot_file(const std::string& name, const std::string& text) {
    write_file(cloud() / "backups" / kSnapshot / name, text);
  }
  void faults(const json& j) { write_file(backend_dir_.path() / "faults.json", j.dump()); }
  std::vector<std::string> pre_restore_folders() const {
    std::vector<std::string> out;
    if (!fs::exists(cloud() / "backups")) return out;
    for (auto& e : fs::directory_iterator(cloud() / "backups"))
      if (e.path().filename().string().starts_with("pre-restore-")) out.push_back(e.path().filename().string());
    return out;
  }
  json restore(const std::vector<std::string>& files, const std::string& mode) {
    auto r = backup_restore(kSnapshot, files, mode);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? json::parse(r->text) : json();
  }

  quillon::testing::TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  std::function<void(const std::string& action, const std::string& path)> on_storage_request_;
  bool vault_unlocked_ = false;
};

TEST_F(RestoreTest, ChecksComeInOrderAndChangeNothing) {
  snapshot_file("snippets.json", snippets_doc({snippet("s1", "old")}));
  snapshot_file("vault.json", "{}");
  struct Case {
    std::string folder;
    std::vector<std::string> files;
    std::string mode;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"2025-12-1", {}, "append", "Invalid snapshot folder"},
      {"../2025-12-01", {"snippets.json"}, "merge", "Invalid snapshot folder"},
      {kSnapshot, {}, "append", "Invalid restore mode"},
      {kSnapshot, {"snippets.json"}, "Merge", "Invalid restore mode"},
      {kSnapshot, {}, "merge", "No files selected"},
      {kSnapshot, {"vault.json"}, "merge", "Nothing restored. vault.json: only available in roll-back mode"},
      {kSnapshot, {"autorun.json", "tombstones.json"}, "replace",
       "Nothing restored. autorun.json: download failed: File not found; tombstones.json: not a restorable file"},
  };
  for (const auto& c : cases) {
    auto r = backup_restore(c.folder, c.files, c.mode);
    ASSERT_FALSE(r.ok()) << c.folder << " " << c.mode;
    EXPECT_EQ(r.error(), c.error);
  }
  // None of them changed anything, so none took a safety snapshot.
  EXPECT_TRUE(pre_restore_folders().empty());
  EXPECT_FALSE(fs::exists(folder() / "snippets.json"));

  {
    auto guard = sync_pass_guard_begin();
    ASSERT_TRUE(guard.has_value());
    EXPECT_EQ(backup_restore(kSnapshot, {"snippets.json"}, "merge").error(),
              "A sync is in progress — try again in a moment");
  }
  {
    SyncManagerWrite w;
    w.slot().reset();
  }
  EXPECT_EQ(backup_restore(kSnapshot, {"snippets.json"}, "merge").error(), "Sync not initialized");
  EXPECT_EQ(backup_list_snapshots().error(), "Sync not initialized");
  EXPECT_EQ(backup_run_snapshot_now().error(), "Sync not initialized");
  // The guard was given back on every way out.
  EXPECT_FALSE(sync_pass_running().load());
  EXPECT_TRUE(pre_restore_folders().empty());
  EXPECT_FALSE(fs::exists(folder() / "snippets.json"));
}

TEST_F(RestoreTest, MergeReidentifiesTombstonedItemsAcrossTwoFiles) {
  write_file(folder() / "snippets.json", snippets_doc({snippet("s1", "mine")}));
  write_file(folder() / "tombstones.json", tombstones_doc({"s2"}, "Snippets"));
  write_file(cloud() / "tombstones.json", tombstones_doc({"f-old"}, "Snippets"));
  snapshot_file("snippets.json", snippets_doc({snippet("s1", "old"), snippet("s2", "deleted since", "f-old"),
                                               snippet("s3", "three")},
                                              {folder_item("f-old")}));
  snapshot_file("genius_snippets.json",
                json{{"snippets", json::array()}, {"folders", json::array({folder_item("g1", "f-old")})}}.dump(2));

  const json report = restore({"snippets.json", "tombstones.json", "genius_snippets.json"}, "merge");
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["mode"], "merge");
  EXPECT_EQ(report["snapshot"], kSnapshot);
  ASSERT_TRUE(report["preRestoreFolder"].is_string()) << report.dump();
  EXPECT_EQ(pre_restore_folders(), std::vector<std::string>{report["preRestoreFolder"].get<std::string>()});
  EXPECT_EQ(report["files"], json::parse(R"([
    {"file": "snippets.json", "addedItems": 3, "reassignedIds": 2, "keptLocalItems": 0},
    {"file": "genius_snippets.json", "addedItems": 1, "reassignedIds": 0, "keptLocalItems": 0}])"));
  EXPECT_EQ(report["warnings"], json::array({"tombstones.json: not a restorable file"}));
  EXPECT_EQ(report["syncTriggered"], true);

  const json local = json::parse(read_file(folder() / "snippets.json"));
  EXPECT_EQ((*find_id(local["snippets"], "s1"))["content"], "mine");
  EXPECT_EQ((*find_id(local["snippets"], "s3"))["updatedAt"], kRestoreTime);
  EXPECT_EQ(find_id(local["snippets"], "s2"), nullptr);
  EXPECT_EQ(find_id(local["folders"], "f-old"), nullptr);
  ASSERT_EQ(local["folders"].size(), 1u);
  const std::string new_folder = local["folders"][0]["id"];
  const json* back = nullptr;
  for (const auto& s : local["snippets"])
    if (s["content"] == "deleted since") back = &s;
  ASSERT_NE(back, nullptr) << local.dump();
  EXPECT_NE((*back)["id"], "s2");
  EXPECT_EQ((*back)["folderId"], new_folder);
  // The id the snippets file reassigned reached the other file's folder.
  const json genius = json::parse(read_file(folder() / "genius_snippets.json"));
  EXPECT_EQ(genius["folders"][0]["parentId"], new_folder);
  // The file it replaced is kept, and the pass took the result to the cloud.
  bool kept = false;
  for (auto& e : fs::directory_iterator(sync_backups_dir()))
    kept = kept || read_file(e.path()).find("\"mine\"") != std::string::npos;
  EXPECT_TRUE(kept);
  EXPECT_EQ(json::parse(read_file(cloud() / "snippets.json"))["snippets"].size(), 3u);
}

TEST_F(RestoreTest, RollBackNeedsTheSafetySnapshotAndKeepsNewerItems) {
  const std::string before = snippets_doc({snippet("s1", "edited"), snippet("s9", "made since")});
  write_file(folder() / "snippets.json", before);
  snapshot_file("snippets.json", snippets_doc({snippet("s1", "as it was"), snippet("s2", "two")}));

  faults({{"backup-snapshot", {{"pre_restore", {{"status", 500}, {"body", R"({"error": "disk full"})"}}}}}});
  auto refused = backup_restore(kSnapshot, {"snippets.json"}, "replace");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Aborted: could not take the pre-restore safety snapshot (Backup pre_restore failed (500 Internal "
            "Server Error): disk full)");
  EXPECT_EQ(read_file(folder() / "snippets.json"), before);

  // Merge mode goes on without it and says so.
  const json merged = restore({"snippets.json"}, "merge");
  EXPECT_TRUE(merged["preRestoreFolder"].is_null());
  ASSERT_FALSE(merged["warnings"].empty());
  EXPECT_EQ(merged["warnings"][0],
            "Pre-restore snapshot failed: Backup pre_restore failed (500 Internal Server Error): disk full");
  EXPECT_EQ(merged["files"][0]["addedItems"], 1);

  faults(json::object());
  const json rolled = restore({"snippets.json"}, "replace");
  EXPECT_TRUE(rolled["preRestoreFolder"].is_string());
  EXPECT_EQ(rolled["files"][0]["addedItems"], 2);
  EXPECT_EQ(rolled["files"][0]["keptLocalItems"], 1);
  const json local = json::parse(read_file(folder() / "snippets.json"));
  EXPECT_EQ((*find_id(local["snippets"], "s1"))["content"], "as it was");
  EXPECT_EQ((*find_id(local["snippets"], "s9"))["content"], "made since");
  EXPECT_EQ(local["snippets"].size(), 3u);
}

TEST_F(RestoreTest, SettingsRollBackIsWrittenLocallyToTheCloudAndAsTheBase) {
  json snap = sync_services().settings_default_json();
  snap["triggerDelay"] = 77;
  snap["chords"] = json::array({{{"id", "c1"}}});
  snapshot_file("settings.json", snap.dump(2));

  const json report = restore({"settings.json"}, "replace");
  EXPECT_EQ(report["files"], json::parse(R"([{"file": "settings.json", "addedItems": 0, "reassignedIds": 0,
                                               "keptLocalItems": 0}])"));
  const json local = json::parse(read_file(folder() / "settings.json"));
  EXPECT_EQ(local["triggerDelay"], 77);
  EXPECT_EQ(local["settingsUpdatedAt"], kRestoreTime);
  EXPECT_EQ(settings::settings_current()->triggerDelay, 77u);
  auto base = settings_sync_base_load();
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ((*base)["triggerDelay"], 77);
  EXPECT_EQ(json::parse(read_file(cloud() / "settings.json"))["triggerDelay"], 77);
}

// Another device uploads its settings between the restore's read of the
// cloud copy and the roll-back's upload. Its copy is in no safety snapshot
// yet: the roll-back keeps it in a new one before replacing it, and when no
// snapshot can be taken the cloud keeps it.
TEST_F(RestoreTest, ASettingsUploadDuringTheRollBackIsKeptInASafetySnapshot) {
  json snap = sync_services().settings_default_json();
  snap["triggerDelay"] = 77;
  snapshot_file("settings.json", snap.dump(2));
  json theirs = sync_services().settings_default_json();
  theirs["maxSuggestions"] = 9;
  struct Case {
    const char* what;
    bool snapshot_fails;
  };
  for (const Case& c : {Case{"a safety snapshot can be taken", false}, Case{"it cannot", true}}) {
    SCOPED_TRACE(c.what);
    faults(json::object());
    write_file(cloud() / "settings.json", sync_services().settings_default_json().dump(2));
    const std::vector<std::string> earlier = pre_restore_folders();
    bool written = false;
    on_storage_request_ = [&](const std::string& action, const std::string& path) {
      if (action != "upload" || path != "settings.json" || written) return;
      write_file(cloud() / "settings.json", theirs.dump(2));
      if (c.snapshot_fails) faults({{"backup-snapshot", {{"pre_restore", {{"status", 500}}}}}});
      written = true;
    };
    auto r = backup_restore(kSnapshot, {"settings.json"}, "replace");
    on_storage_request_ = nullptr;
    ASSERT_TRUE(written);
    // Whichever way, the other device's copy is somewhere: in the cloud, or
    // in a safety snapshot taken after it was written.
    bool kept_aside = false;
    for (const auto& f : pre_restore_folders())
      if (std::find(earlier.begin(), earlier.end(), f) == earlier.end() &&
          fs::exists(cloud() / "backups" / f / "settings.json") &&
          json::parse(read_file(cloud() / "backups" / f / "settings.json"))["maxSuggestions"] == 9)
        kept_aside = true;
    const json cloud_now = json::parse(read_file(cloud() / "settings.json"));
    if (!c.snapshot_fails) {
      ASSERT_TRUE(r.ok()) << r.error();
      const json report = json::parse(r->text);
      EXPECT_EQ(report["files"].size(), 1u) << report.dump();
      EXPECT_TRUE(kept_aside);
      EXPECT_EQ(cloud_now["triggerDelay"], 77);
      EXPECT_NE(report["warnings"].dump().find("settings.json: the cloud copy changed during the restore; it is kept "
                                               "in the pre-restore snapshot pre-restore-"),
                std::string::npos)
          << report.dump();
    } else {
      // Nothing was put in place, so the restore answers its warnings.
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().find("settings.json: cloud upload failed: the cloud copy changed during the restore and "
                               "could not be kept aside"),
                std::string::npos)
          << r.error();
      EXPECT_FALSE(kept_aside);
      EXPECT_EQ(cloud_now["maxSuggestions"], 9);
    }
  }
}

TEST_F(RestoreTest, VaultFilesOnlyWhileLockedAndOnlyWhenTheyRead) {
  snapshot_file("snippets.json", snippets_doc({snippet("s1", "one")}));
  snapshot_file("vault.json", "not a vault");
  vault_unlocked_ = true;
  json report = restore({"vault.json", "snippets.json"}, "replace");
  EXPECT_EQ(report["warnings"], json::array({"vault.json: skipped — lock the vault before restoring it"}));
  EXPECT_EQ(report["files"].size(), 1u);

  // Locked: a blob that does not read never replaces the local one.
  vault_unlocked_ = false;
  auto vault_file = sync_local_path(SyncFileType::Vault);
  write_file(vault_file, "{\"local\": true}");
  auto r = backup_restore(kSnapshot, {"vault.json"}, "replace");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Nothing restored. vault.json: write failed: Failed to read downloaded vault.json: "))
      << r.error();
  EXPECT_EQ(read_file(vault_file), "{\"local\": true}");
}

TEST_F(RestoreTest, SnapshotsAreListedAndTakenThroughTheBackend) {
  write_file(cloud() / "snippets.json", snippets_doc({snippet("s1", "one")}));
  auto first = backup_run_snapshot_now();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(json::parse(first->text)["files"], 1);
  auto again = backup_run_snapshot_now();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(json::parse(again->text)["skipped"], true);
  auto list = backup_list_snapshots();
  ASSERT_TRUE(list.ok()) << list.error();
  const json l = json::parse(list->text);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0]["kind"], "daily");
  EXPECT_EQ(l[0]["files"][0]["name"], "snippets.json");
  EXPECT_GT(l[0]["files"][0]["size"].get<uint64_t>(), 0u);
}

TEST_F(RestoreTest, ASnapshotThatDoesNotParseIsToldInPlainWords) {
  snapshot_file("snippets.json", "{\"snippets\": [1,,]}");
  snapshot_file("settings.json", "not json");
  auto r = backup_restore(kSnapshot, {"snippets.json", "settings.json"}, "replace");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "Nothing restored. snippets.json: snapshot parse failed: not valid JSON (expected value at line 1 column "
            "17); settings.json: snapshot parse failed: not valid JSON (expected ident at line 1 column 2)");
  EXPECT_TRUE(pre_restore_folders().empty());
}

// A safety snapshot is taken only for a restore that changes something, and
// the backend keeps the newest few.
TEST_F(RestoreTest, SafetySnapshotsOnlyForAChangeAndOnlyTheNewestKept) {
  write_file(folder() / "snippets.json", snippets_doc({snippet("s1", "mine")}));
  snapshot_file("snippets.json", snippets_doc({snippet("s1", "old")}));
  const json nothing_new = restore({"snippets.json"}, "merge");
  EXPECT_EQ(nothing_new["files"][0]["addedItems"], 0);
  EXPECT_TRUE(nothing_new["preRestoreFolder"].is_null());
  EXPECT_TRUE(pre_restore_folders().empty());
  // Nor does a merge whose items the device holds in a file of another form,
  // or that finds no file and adds no item.
  write_file(folder() / "snippets.json", json{{"snippets", {snippet("s1", "mine")}}, {"settings", json::object()}}.dump());
  snapshot_file("genius_snippets.json", json{{"snippets", json::array()}, {"folders", json::array()}}.dump());
  const json same_items = restore({"snippets.json", "genius_snippets.json"}, "merge");
  EXPECT_EQ(same_items["files"].size(), 2u) << same_items.dump();
  EXPECT_TRUE(same_items["preRestoreFolder"].is_null()) << same_items.dump();
  EXPECT_TRUE(pre_restore_folders().empty());
  write_file(folder() / "snippets.json", snippets_doc({snippet("s1", "mine")}));
  // Rolling back to what the device already holds changes nothing either.
  const json first = restore({"snippets.json"}, "replace");
  EXPECT_TRUE(first["preRestoreFolder"].is_string());
  const json same = restore({"snippets.json"}, "replace");
  EXPECT_TRUE(same["preRestoreFolder"].is_null());
  EXPECT_EQ(pre_restore_folders().size(), 1u);

  std::vector<std::string> taken;
  for (int i = 0; i < 7; ++i) {
    write_file(folder() / "snippets.json", snippets_doc({snippet("s1", "edit " + std::to_string(i))}));
    const json rolled = restore({"snippets.json"}, "replace");
    ASSERT_TRUE(rolled["preRestoreFolder"].is_string()) << rolled.dump();
    taken.push_back(rolled["preRestoreFolder"].get<std::string>());
  }
  std::vector<std::string> kept = pre_restore_folders();
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> newest(taken.end() - 5, taken.end());
  std::sort(newest.begin(), newest.end());
  EXPECT_EQ(kept, newest);
}

// Two restores within one second: the file as it was before the first one
// is still among the local backups after the second.
TEST_F(RestoreTest, EveryReplacedFileKeepsItsOwnLocalCopy) {
  const std::string before = snippets_doc({snippet("s1", "mine")});
  write_file(folder() / "snippets.json", before);
  snapshot_file("snippets.json", snippets_doc({snippet("s1", "old"), snippet("s2", "two")}));
  restore({"snippets.json"}, "merge");
  const std::string between = read_file(folder() / "snippets.json");
  restore({"snippets.json"}, "replace");
  std::set<std::string> copies;
  for (auto& e : fs::directory_iterator(sync_backups_dir())) copies.insert(read_file(e.path()));
  EXPECT_TRUE(copies.contains(before));
  EXPECT_TRUE(copies.contains(between));
}

// A merge restore brings a deleted snippet back under a new id; the device's
// own mouse-menu item that pointed at it follows it there.
TEST_F(RestoreTest, MergeRepointsTheDevicesItemsAtReidentifiedItems) {
  const json menu_item = {{"id", "m1"},
                          {"snippetId", "s2"},
                          {"label", "Sig"},
                          {"createdAt", "2025-01-01T00:00:00+00:00"},
                          {"updatedAt", "2025-01-02T00:00:00+00:00"}};
  write_file(folder() / "snippets.json", snippets_doc({snippet("s1", "one")}));
  write_file(folder() / "tombstones.json", tombstones_doc({"s2"}, "Snippets"));
  write_file(folder() / "mouse_menu.json", json{{"items", {menu_item}}}.dump(2));
  snapshot_file("snippets.json", snippets_doc({snippet("s1", "one"), snippet("s2", "signature")}));
  snapshot_file("mouse_menu.json", json{{"items", {menu_item}}}.dump(2));

  const json report = restore({"snippets.json", "mouse_menu.json"}, "merge");
  EXPECT_EQ(report["files"][1], json::parse(R"({"file": "mouse_menu.json", "addedItems": 0, "reassignedIds": 0,
                                                 "keptLocalItems": 0})"));
  const json snippets = json::parse(read_file(folder() / "snippets.json"));
  std::string back;
  for (const auto& s : snippets["snippets"])
    if (s["content"] == "signature") back = s["id"].get<std::string>();
  ASSERT_FALSE(back.empty()) << snippets.dump();
  EXPECT_NE(back, "s2");
  const json menu = json::parse(read_file(folder() / "mouse_menu.json"));
  ASSERT_EQ(menu["items"].size(), 1u);
  EXPECT_EQ(menu["items"][0]["id"], "m1");
  EXPECT_EQ(menu["items"][0]["snippetId"], back);
  EXPECT_EQ(menu["items"][0]["updatedAt"], kRestoreTime);
  // The repaired item is what the cloud took.
  EXPECT_EQ(json::parse(read_file(cloud() / "mouse_menu.json"))["items"][0]["snippetId"], back);
}

// Rolling the vault back to a blob of an older key epoch: the server would
// keep its newer blob over every later upload, so the restore clears it once
// (the safety snapshot holds it) and the pass takes the restored one up.
TEST_F(RestoreTest, AnOlderEpochVaultRollBackReachesTheCloudOnce) {
  auto s = *settings::settings_current();
  s.vaultCloudSyncEnabled = true;
  ASSERT_TRUE(settings::settings_commit(s).ok());
  auto blob = [](uint32_t epoch, const std::string& nonce) {
    return json{{"nonce", nonce}, {"ciphertext", "AAAA"}, {"salt", "AAAA"}, {"epoch", epoch}}.dump(2);
  };
  const std::string current = blob(3, "CCCC"), old = blob(1, "BBBB");
  write_file(sync_local_path(SyncFileType::Vault), current);
  write_file(cloud() / "vault.json", current);
  write_file(cloud() / "sync_metadata.json",
             json{{"version", 2}, {"lastDeviceSync", json::object()}, {"vaultUpdatedAt", "2025-12-01T00:00:00.000Z"}}
                 .dump(2));
  snapshot_file("vault.json", old);

  const json report = restore({"vault.json"}, "replace");
  EXPECT_EQ(report["warnings"],
            json::array({"vault.json: the restored copy (key epoch 1) replaces the cloud's newer one (key epoch 3)"}));
  EXPECT_EQ(report["syncTriggered"], true);
  EXPECT_EQ(read_file(sync_local_path(SyncFileType::Vault)), old);
  EXPECT_EQ(read_file(cloud() / "vault.json"), old);
  ASSERT_TRUE(report["preRestoreFolder"].is_string());
  EXPECT_EQ(read_file(cloud() / "backups" / report["preRestoreFolder"].get<std::string>() / "vault.json"), current);

  // A restore of the same epoch leaves the cloud to the usual upload.
  snapshot_file("vault.json", blob(1, "DDDD"));
  const json again = restore({"vault.json"}, "replace");
  EXPECT_TRUE(again["warnings"].empty()) << again.dump();
  EXPECT_EQ(read_file(cloud() / "vault.json"), blob(1, "DDDD"));
}

}  // namespace
}  // namespace quillon::sync
