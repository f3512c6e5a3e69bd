// Sync passes against the real local backend: what the metadata read's
// answers (faults.json) make of a pass, a first pass uploading and a second
// taking the cloud's change, and the three ways a pass must not lose data:
// a cloud copy that does not read, a save landing during the pass, and the
// typing time saved when the settings upload fails.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "account/account_context.h"
#include "typing_feedback/account_service.h"
#include "typing_feedback/time_saved.h"
#include "core/env.h"
#include "lib/wiring.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "references/storage/connection.h"
#include "references/storage/papers.h"
#include "references/storage/search.h"
#include "settings/store/settings_store.h"
#include "snippets/snippet_store.h"
#include "support/forwarding_env.h"
#include "support/temp_dir.h"
#include "sync/apply_downloads.h"
#include "sync/local_copy.h"
#include "sync/sync_cache.h"
#include "sync/sync_commands.h"
#include "sync/sync_loop.h"
#include "sync/sync_manager.h"
#include "sync/sync_record_change.h"
#include "sync/sync_pass.h"
#include "sync/sync_services.h"
#include "sync/sync_state.h"
#include "sync/sync_timing.h"
#include "sync/utc_stamp.h"
#include "sync_fixture.h"

namespace quillon::sync {
namespace {

using quillon::testing::read_file;
using K = SyncFileType;
using nlohmann::json;

// The record as the next account finds it: the account's context ends.
void time_saved_fresh() {
  quillon::account::services_clear();
  quillon::typing_feedback::typing_feedback_account_wire();
  quillon::account::context_destroy();
}


void write_file(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  quillon::testing::write_file(p, content);
}

std::string snippets_doc(const std::vector<std::pair<std::string, std::string>>& items) {
  json list = json::array();
  for (const auto& [id, content] : items)
    list.push_back({{"id", id},
                    {"name", "N " + id},
                    {"abbreviation", "a" + id},
                    {"content", content},
                    {"tags", json::array()},
                    {"createdAt", "2026-01-01T00:00:00Z"},
                    {"useCount", 0},
                    {"updatedAt", "2026-01-0" + std::to_string(1 + content.size() % 8) + "T00:00:00Z"}});
  return json{{"snippets", list}, {"folders", json::array()}, {"settings", json::object()}}.dump(2);
}

class SyncPassTest : public SyncDataTest {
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
    // The settings exist before sync starts, as in the program.
    ASSERT_TRUE(settings::settings_current().ok());
    auto s = sync_services();
    s.sign_out_local_cleanup = [this]() -> core::Status {
      ++sign_outs_;
      return {};
    };
    s.after_clean_pass.clear();
    s.plaintext_purge_check = nullptr;
    s.zc_container_latched = [](SyncFileType) { return false; };
    s.zc_gate_open = [] { return false; };
    sync_services_connect(std::move(s));
    sync_change_markers_reset();
    time_saved_fresh();
    auto m = sync_manager_new("u1", "tok1", "fp-test", [this](const std::string& event, const nlohmann::ordered_json& p) {
      events_.push_back(event + (p.is_object() ? ":" + p.value("operation", std::string()) : std::string()));
      if (event == "sync-progress" && p.value("operation", std::string()) == "comparing")
        compared_.emplace_back(p["fileType"].get<std::string>(), p["current"].get<uint64_t>());
    });
    ASSERT_TRUE(m.ok()) << m.error();
    m_.emplace(std::move(m).value());
    m_->pending.clear();  // the settings file's creation above
  }
  void TearDown() override {
    m_.reset();
    backend_.reset();
    net::backend_config_reset_for_testing();
    snippets::snippets_store_reset();
    references::references_db_close();
    SyncDataTest::TearDown();
  }
  std::filesystem::path cloud() const { return backend_dir_.path() / "sync_storage" / "u1"; }
  void faults(const json& j) { write_file(backend_dir_.path() / "faults.json", j.dump()); }
  // The cloud, this device's folder and its sync cache, to go back to.
  struct Checkpoint {
    std::shared_ptr<quillon::testing::TempDir> dir = std::make_shared<quillon::testing::TempDir>();
    SyncCache cache;
  };
  Checkpoint checkpoint() {
    Checkpoint c;
    std::filesystem::copy(cloud(), c.dir->path() / "cloud", std::filesystem::copy_options::recursive);
    std::filesystem::copy(folder(), c.dir->path() / "local", std::filesystem::copy_options::recursive);
    c.cache = m_->cache;
    return c;
  }
  void go_back(const Checkpoint& c) {
    std::filesystem::remove_all(cloud());
    std::filesystem::remove_all(folder());
    std::filesystem::copy(c.dir->path() / "cloud", cloud(), std::filesystem::copy_options::recursive);
    std::filesystem::copy(c.dir->path() / "local", folder(), std::filesystem::copy_options::recursive);
    m_->cache = c.cache;
    m_->pending.clear();
    ASSERT_TRUE(snippets::snippets_reload().ok());
  }
  // A change recorded on the manager's queue, as a store's save does.
  void record(K kind) { pending_queue_push(m_->pending, pending_change_new(kind)); }
  core::Result<SyncResult> pass() { return sync_pass(*m_); }
  // A second device's upload: the cloud copy and the metadata's time move.
  void cloud_changes(const std::string& file, const std::string& member, const std::string& text) {
    write_file(cloud() / file, text);
    auto meta = json::parse(read_file(cloud() / "sync_metadata.json"));
    meta[member] = "2099-01-01T00:00:00.000Z";
    write_file(cloud() / "sync_metadata.json", meta.dump(2));
  }

  quillon::testing::TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  std::function<void(const std::string& action, const std::string& path)> on_storage_request_;
  std::optional<SyncManager> m_;
  std::vector<std::string> events_;
  std::vector<std::pair<std::string, uint64_t>> compared_;  // kind, position
  int sign_outs_ = 0;
};

TEST_F(SyncPassTest, TheMetadataReadDecidesOfflineSignOutAndUnreadable) {
  struct Case {
    const char* what;
    json fault;
    std::string error;  // the result's error, or the pass's own error text
    bool pass_error;
    bool online;
    int sign_outs;
  };
  const std::vector<Case> cases = {
      {"a server error", {{"status", 500}}, sync_server_error_text(500), false, true, 0},
      {"a refused request", {{"status", 400}}, sync_server_error_text(400), false, true, 0},
      {"a dropped connection", {{"drop", true}}, kOfflineQueued, false, false, 0},
      {"a bad gateway", {{"status", 502}}, kOfflineQueued, false, false, 0},
      {"the service unavailable", {{"status", 503}}, kOfflineQueued, false, false, 0},
      {"an unreadable document", {{"status", 200}, {"body", "<html>not json</html>"}}, "Failed to parse JSON: ", true,
       true, 0},
      {"a refused session", {{"status", 403}}, kSessionExpired, false, false, 1},
  };
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    events_.clear();
    sign_outs_ = 0;
    record(K::Snippets);
    faults({{"sync-storage", {{"download", c.fault}}}});
    auto r = pass();
    if (c.pass_error) {
      ASSERT_FALSE(r.ok());
      EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_FALSE(r->success);
      EXPECT_EQ(r->errors, std::vector<std::string>{c.error});
    }
    EXPECT_EQ(sync_online().load(), c.online);
    EXPECT_EQ(sign_outs_, c.sign_outs);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "auth-invalidated"), c.sign_outs);
    // Nothing moved: the change stays queued and the cloud holds nothing.
    ASSERT_EQ(m_->pending.size(), 1u);
    EXPECT_EQ(m_->pending.front().file_type, K::Snippets);
    EXPECT_FALSE(std::filesystem::exists(cloud() / "snippets.json"));
  }
}

TEST_F(SyncPassTest, AStallPastTheLimitIsOffline) {
  // The backend's stall sleeps on the clock; the limit is real time.
  core::set_clock(nullptr);
  m_->api.timing.metadata_timeout = std::chrono::milliseconds(100);
  faults({{"sync-storage", {{"download", {{"stallMs", 3000}}}}}});
  record(K::Snippets);
  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->errors, std::vector<std::string>{kOfflineQueued});
  EXPECT_FALSE(sync_online().load());
  EXPECT_EQ(m_->pending.size(), 1u);
}

TEST_F(SyncPassTest, AFirstPassUploadsAndTheNextTakesTheCloudsChange) {
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
  record(K::Snippets);
  auto first = pass();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->success) << json(first->errors).dump();
  EXPECT_GE(first->uploaded, 1u);
  EXPECT_TRUE(m_->pending.empty());
  EXPECT_TRUE(sync_online().load());
  EXPECT_EQ(json::parse(read_file(cloud() / "snippets.json"))["snippets"][0]["content"], "one");
  EXPECT_TRUE(json::parse(read_file(cloud() / "sync_metadata.json")).contains("snippetsUpdatedAt"));
  EXPECT_TRUE(json::parse(read_file(folder() / "sync_state.json"))["pendingChanges"].empty())
      << read_file(folder() / "sync_state.json");
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.front(), "sync-progress:starting");
  EXPECT_EQ(events_.back(), "sync-progress:completed");

  // Nothing changed: a second pass moves nothing.
  auto idle = pass();
  ASSERT_TRUE(idle.ok());
  EXPECT_EQ(idle->uploaded + idle->downloaded, 0u);

  cloud_changes("snippets.json", "snippetsUpdatedAt", snippets_doc({{"s1", "one"}, {"s2", "two"}}));
  auto second = pass();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(second->success) << json(second->errors).dump();
  EXPECT_EQ(second->downloaded, 1u);
  EXPECT_EQ(json::parse(read_file(folder() / "snippets.json"))["snippets"].size(), 2u);
  EXPECT_EQ(snippets::snippets_snapshot()->size(), 2u);  // the store reloaded
}

TEST_F(SyncPassTest, AFailedUploadKeepsItsPendingChangeAndTheLastSyncTime) {
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
  auto pending_kinds = [&] {
    std::set<std::string> out;
    for (const auto& c : m_->pending) out.insert(std::string(sync_file_type_name(c.file_type)));
    return out;
  };
  struct Case {
    const char* what;
    json fault;
  };
  for (const Case& c : {Case{"answered 503", {{"status", 503}}}, Case{"a dropped connection", {{"drop", true}}},
                        Case{"the snippets went up, the metadata did not",
                             {{"status", 503}, {"path", "sync_metadata.json"}}}}) {
    SCOPED_TRACE(c.what);
    record(K::Snippets);
    faults({{"sync-storage", {{"upload", c.fault}}}});
    auto r = pass();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->success);
    EXPECT_TRUE(pending_kinds().contains("Snippets"));
    EXPECT_FALSE(m_->state.last_sync_time.has_value());
    const auto state = json::parse(read_file(folder() / "sync_state.json"));
    EXPECT_TRUE(state["lastSyncTime"].is_null()) << state.dump();
    EXPECT_NE(state["pendingChanges"].dump().find("\"Snippets\""), std::string::npos) << state.dump();
  }
  // The status names what is pending.
  {
    SyncManagerWrite w;
    w.slot() = std::move(*m_);
  }
  const auto status = json::parse(sync_get_status().text);
  EXPECT_NE(status["pendingKinds"].dump().find("\"Snippets\""), std::string::npos) << status.dump();
  EXPECT_EQ(status["pendingChanges"], status["pendingKinds"].size());
  {
    SyncManagerWrite w;
    m_.emplace(std::move(*w.slot()));
    w.slot().reset();
  }
  // Back online, the next pass settles it.
  faults(json::object());
  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->success) << json(r->errors).dump();
  EXPECT_TRUE(m_->pending.empty());
  EXPECT_TRUE(m_->state.last_sync_time.has_value());
}

// Each write the cloud refuses (another device writing in between, every
// time) leaves the kind pending: the pass is no success and says how many
// kinds wait.
TEST_F(SyncPassTest, KindsWhoseEveryWriteIsRefusedMakeThePassFail) {
  struct Case {
    const char* what;
    bool settings_too;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"one kind", false, "1 kind could not be saved to the cloud; it will be tried again"},
      {"two kinds", true, "2 kinds could not be saved to the cloud; they will be tried again"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    faults(json::object());
    write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
    ASSERT_TRUE(settings::settings_commit(*settings::settings_current()).ok());
    record(K::Settings);
    ASSERT_TRUE(pass()->success);
    write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}, {"s" + std::to_string(++n), "new"}}));
    record(K::Snippets);
    if (c.settings_too) {
      auto s = *settings::settings_current();
      s.triggerDelay = 400 + n;
      ASSERT_TRUE(settings::settings_commit(s).ok());
      record(K::Settings);
    }
    faults({{"sync-storage", {{"upload", {{"status", 412}}}}}});
    auto r = pass();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->success);
    EXPECT_EQ(r->uploaded, 0u);
    EXPECT_EQ(r->errors, std::vector<std::string>{c.error});
    EXPECT_EQ(sync_result_json(*r)["success"], false);
    std::set<K> pending;
    for (const auto& p : m_->pending) pending.insert(p.file_type);
    EXPECT_TRUE(pending.contains(K::Snippets));
    EXPECT_EQ(pending.contains(K::Settings), c.settings_too);
    EXPECT_EQ(events_.back(), "sync-progress:error");
  }
}

// "Sync Now" in the first moments after start-up, signed in while the
// manager is still being built, waits for it; signed out it answers at once.
TEST_F(SyncPassTest, SyncNowWaitsForTheManagerThatIsStarting) {
  std::optional<SyncCredentials> creds = SyncCredentials{"u1", "tok1"};
  auto s = sync_services();
  s.credentials = [&creds] { return creds; };
  sync_services_connect(std::move(s));
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
  record(K::Snippets);

  std::thread starting([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
      SyncManagerWrite w;
      w.slot() = std::move(*m_);
    }
    sync_manager_installed();
  });
  auto r = sync_now();
  starting.join();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(json::parse(r->text)["success"], true) << r->text;
  EXPECT_TRUE(std::filesystem::exists(cloud() / "snippets.json"));

  {
    SyncManagerWrite w;
    m_.emplace(std::move(*w.slot()));
    w.slot().reset();
  }
  creds.reset();
  auto signed_out = sync_now();
  ASSERT_FALSE(signed_out.ok());
  EXPECT_EQ(signed_out.error(), kSyncNotInitialized);
}

// A change recorded while a command holds the manager goes to
// sync_state.json alone; the next change, recorded on the free manager,
// writes the manager's queue and must keep it.
TEST_F(SyncPassTest, AChangeRecordedWhileTheManagerIsHeldStaysQueued) {
  {
    SyncManagerWrite w;
    w.slot() = std::move(*m_);
  }
  {
    SyncManagerRead held;  // a status read, say
    sync_record_change(K::Notes);
  }
  sync_record_change(K::Snippets);

  auto kinds = [](const PendingQueue& q) {
    std::set<K> out;
    for (const auto& c : q) out.insert(c.file_type);
    return out;
  };
  const std::set<K> both{K::Notes, K::Snippets};
  EXPECT_EQ(kinds(sync_state_load().pending_changes), both);
  {
    SyncManagerWrite w;
    EXPECT_EQ(kinds(w.slot()->pending), both);
    m_.emplace(std::move(*w.slot()));
    w.slot().reset();
  }
}

std::string templates_doc(const std::vector<std::pair<std::string, std::string>>& items) {
  json list = json::array();
  for (const auto& [id, text] : items)
    list.push_back({{"id", id},
                    {"name", "T " + id},
                    {"abbreviation", "t" + id},
                    {"clipboardData", {{"plainText", text}}},
                    {"tags", json::array()},
                    {"createdAt", "2026-01-01T00:00:00Z"},
                    {"updatedAt", "2026-01-0" + std::to_string(1 + text.size() % 8) + "T00:00:00Z"}});
  return json{{"templates", list}}.dump(2);
}

std::string tombstones_doc(const std::vector<std::pair<std::string, std::string>>& ids_and_kinds) {
  json list = json::array();
  for (const auto& [id, kind] : ids_and_kinds) list.push_back({{"id", id}, {"deletedAt", utc_stamp_now()}, {"fileType", kind}});
  return json{{"tombstones", list}}.dump(2);
}

// The ids of a list document's items under `key`.
std::set<std::string> ids_in(const std::string& text, const char* key) {
  std::set<std::string> ids;
  const json doc = json::parse(text);
  for (const auto& item : doc[key]) ids.insert(item["id"].get<std::string>());
  return ids;
}

// Another device merged a deleted item back into the cloud copy before the
// deletion reached it: the cloud's tombstones name it, this device's do not
// yet. Taking that copy in leaves the item out, here and in the cloud.
TEST_F(SyncPassTest, ACloudCopyHoldingAnItemTheCloudsTombstonesNameIsTakenInWithoutIt) {
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}, {"h9", "nine"}}));
  record(K::Snippets);
  ASSERT_TRUE(pass()->success);
  cloud_changes("snippets.json", "snippetsUpdatedAt", snippets_doc({{"s1", "one"}, {"h9", "nine, edited"}, {"s2", "two"}}));
  write_file(cloud() / "tombstones.json", tombstones_doc({{"h9", "Snippets"}}));

  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->success) << json(r->errors).dump();
  EXPECT_EQ(ids_in(read_file(folder() / "snippets.json"), "snippets"), (std::set<std::string>{"s1", "s2"}));
  EXPECT_EQ(ids_in(read_file(cloud() / "snippets.json"), "snippets"), (std::set<std::string>{"s1", "s2"}));
  EXPECT_EQ(snippets::snippets_snapshot()->size(), 2u);
}

// Another device's whole pass (the list without the deleted item, then its
// tombstone) lands after this pass read the cloud's tombstones for an
// earlier kind and before it reads the list: the merge of this device's
// edit of that item with the list leaves it out.
TEST_F(SyncPassTest, ADeletionThatLandsDuringThePassIsNotMergedBack) {
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
  write_file(folder() / "templates.json", templates_doc({{"t1", "one"}, {"h9", "nine"}}));
  record(K::Snippets);
  record(K::Templates);
  ASSERT_TRUE(pass()->success);
  ASSERT_EQ(ids_in(read_file(cloud() / "templates.json"), "templates"), (std::set<std::string>{"t1", "h9"}));

  // The snippets changed in the cloud (this pass reads the tombstones for
  // them); the template h9 edited here.
  cloud_changes("snippets.json", "snippetsUpdatedAt", snippets_doc({{"s1", "one"}, {"s2", "two"}}));
  write_file(folder() / "templates.json", templates_doc({{"t1", "one"}, {"h9", "nine, edited here"}}));
  record(K::Templates);
  bool landed = false;
  on_storage_request_ = [&](const std::string& action, const std::string& path) {
    if (action != "download" || path != "templates.json" || landed) return;
    landed = true;
    write_file(cloud() / "templates.json", templates_doc({{"t1", "one"}}));
    auto meta = json::parse(read_file(cloud() / "sync_metadata.json"));
    meta["templatesUpdatedAt"] = "2099-01-01T00:00:00.000Z";
    write_file(cloud() / "sync_metadata.json", meta.dump(2));
    write_file(cloud() / "tombstones.json", tombstones_doc({{"h9", "Templates"}}));
  };
  auto r = pass();
  on_storage_request_ = nullptr;
  ASSERT_TRUE(landed);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->success) << json(r->errors).dump();
  EXPECT_EQ(ids_in(read_file(folder() / "templates.json"), "templates"), (std::set<std::string>{"t1"}));
  EXPECT_EQ(ids_in(read_file(cloud() / "templates.json"), "templates"), (std::set<std::string>{"t1"}));
  EXPECT_EQ(ids_in(read_file(folder() / "snippets.json"), "snippets"), (std::set<std::string>{"s1", "s2"}));
}

// A device whose last completed pass is older than tombstones live
// (30 days) cannot see the deletions made meanwhile: the items it holds
// unchanged since that pass and the cloud lacks stay deleted; its own later
// edits and additions go up, and so does an item saved during that pass
// after the pass had sent the list.
TEST_F(SyncPassTest, ADeviceAwayLongerThanTombstonesLiveBringsNoDeletedItemBack) {
  auto doc = [](const std::vector<std::tuple<std::string, std::string, std::string>>& items) {
    json list = json::array();
    for (const auto& [id, content, at] : items)
      list.push_back({{"id", id}, {"name", "N " + id}, {"abbreviation", "a" + id}, {"content", content},
                      {"tags", json::array()}, {"createdAt", at}, {"useCount", 0}, {"updatedAt", at}});
    return json{{"snippets", list}, {"folders", json::array()}, {"settings", json::object()}}.dump(2);
  };
  const std::string t0 = utc_stamp_now();
  write_file(folder() / "snippets.json", doc({{"s1", "one", t0}, {"s2", "two", t0}, {"s3", "three", t0}}));
  record(K::Snippets);
  std::string t9;
  on_storage_request_ = [&](const std::string& action, const std::string& path) {
    if (action != "upload" || path != "sync_metadata.json" || !t9.empty()) return;
    clock_->advance(std::chrono::seconds(1));
    t9 = utc_stamp_now();
    write_file(folder() / "snippets.json",
               doc({{"s1", "one", t0}, {"s2", "two", t0}, {"s3", "three", t0}, {"s9", "saved during the pass", t9}}));
    sync_record_change(K::Snippets);
  };
  ASSERT_TRUE(pass()->success);
  on_storage_request_ = nullptr;
  ASSERT_FALSE(t9.empty());

  // Another device deletes s2 the next day; its tombstone has expired by the
  // time this device, offline for 31 days, edits s3 and adds s4.
  clock_->advance(std::chrono::hours(24));
  cloud_changes("snippets.json", "snippetsUpdatedAt", doc({{"s1", "one", t0}, {"s3", "three", t0}}));
  clock_->advance(std::chrono::hours(24 * 30));
  const std::string later = utc_stamp_now();
  write_file(folder() / "snippets.json", doc({{"s1", "one", t0},
                                              {"s2", "two", t0},
                                              {"s3", "three, edited away", later},
                                              {"s4", "four", later},
                                              {"s9", "saved during the pass", t9}}));
  record(K::Snippets);

  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->success) << json(r->errors).dump();
  for (const auto& text : {read_file(folder() / "snippets.json"), read_file(cloud() / "snippets.json")}) {
    std::map<std::string, std::string> held;
    const json parsed = json::parse(text);
    for (const auto& item : parsed["snippets"]) held[item["id"]] = item["content"];
    EXPECT_EQ(held, (std::map<std::string, std::string>{
                        {"s1", "one"}, {"s3", "three, edited away"}, {"s4", "four"}, {"s9", "saved during the pass"}}));
  }
  const std::string log = read_file(*app::session_log_path());
  EXPECT_NE(log.find("not bringing back 1 item(s) the cloud no longer has and this device did not change since: s2"),
            std::string::npos);
}

// Counts the reads of one file.
class CountingEnv : public quillon::testing::ForwardingEnv {
 public:
  explicit CountingEnv(std::string name) : name_(std::move(name)) {}
  core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& p) override {
    if (p.filename() == name_) ++reads;
    return ForwardingEnv::open_readable(p);
  }
  int reads = 0;

 private:
  std::string name_;
};

// A pass in which nothing changed does not read a file that looks as the
// last pass read it; a change shows by the file's look, or by the save's
// recorded change when the look stayed the same.
TEST_F(SyncPassTest, AnIdlePassReadsNoUnchangedFileYetMissesNoChange) {
  const auto path = folder() / "snippets.json";
  // A file written well before the pass (its look then settled).
  auto write_settled = [&](const std::string& text, core::WallTime at) {
    write_file(path, text);
    ASSERT_TRUE(core::env().set_modified_time(path, at).ok());
  };
  const core::WallTime at = clock_->utc_now() - std::chrono::hours(1);
  write_settled(snippets_doc({{"s1", "one"}}), at);
  record(K::Snippets);
  ASSERT_TRUE(pass()->success);
  ASSERT_TRUE(pass()->success);  // the file's look is noted

  auto counting = std::make_shared<CountingEnv>("snippets.json");
  core::ScopedEnv scoped(counting);
  auto idle = pass();
  ASSERT_TRUE(idle.ok());
  EXPECT_EQ(idle->uploaded + idle->downloaded, 0u);
  EXPECT_EQ(counting->reads, 0);

  struct Change {
    const char* what;
    std::string text;  // the same size as before each time
    core::WallTime at;
    bool recorded;
  };
  const std::vector<Change> changes = {
      {"another modification time", snippets_doc({{"s1", "two"}}), at - std::chrono::hours(1), false},
      {"the same look, the save recorded", snippets_doc({{"s1", "six"}}), at - std::chrono::hours(1), true},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    write_settled(c.text, c.at);
    if (c.recorded) record(K::Snippets);
    auto r = pass();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->uploaded, 1u) << json(r->errors).dump();
    EXPECT_EQ(read_file(cloud() / "snippets.json"), c.text);
  }
}

// The snippet ids of a snippets document.
std::set<std::string> snippet_ids(const std::string& text) {
  std::set<std::string> ids;
  const json doc = json::parse(text);
  for (const auto& s : doc["snippets"]) ids.insert(s["id"].get<std::string>());
  return ids;
}

TEST_F(SyncPassTest, AnotherDevicesPassAtAnyRequestOfThisPassIsNeitherOverwrittenNorHidden) {
  // This device and the cloud agree on s1; this device then adds s2 while
  // another device adds s3 (its whole pass, taking the cloud copy in and
  // announcing a time of its own) at one request of this device's pass.
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
  ASSERT_TRUE(pass()->success);
  const Checkpoint start = checkpoint();
  const std::string theirs_time = "2099-01-01T00:00:00+00:00";
  std::string theirs_copy;
  auto other_device_pass = [&] {
    json doc = json::parse(read_file(cloud() / "snippets.json"));
    doc["snippets"].push_back(json::parse(snippets_doc({{"s3", "three"}}))["snippets"][0]);
    theirs_copy = doc.dump(2);
    write_file(cloud() / "snippets.json", theirs_copy);
    auto meta = json::parse(read_file(cloud() / "sync_metadata.json"));
    meta["snippetsUpdatedAt"] = theirs_time;
    write_file(cloud() / "sync_metadata.json", meta.dump(2));
  };
  auto restore = [&] {
    go_back(start);
    write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}, {"s2", "two"}}));
    ASSERT_TRUE(snippets::snippets_reload().ok());
    record(K::Snippets);
  };

  // The requests of such a pass, counted once without the other device.
  restore();
  size_t requests = 0;
  on_storage_request_ = [&](const std::string&, const std::string&) { ++requests; };
  ASSERT_TRUE(pass().ok());
  ASSERT_GE(requests, 4u);

  for (size_t at = 0; at < requests; ++at) {
    SCOPED_TRACE("the other device passes at request " + std::to_string(at));
    restore();
    size_t seen = 0;
    on_storage_request_ = [&](const std::string&, const std::string&) {
      if (seen++ == at) other_device_pass();
    };
    ASSERT_TRUE(pass().ok());
    on_storage_request_ = nullptr;
    ASSERT_TRUE(pass().ok());
    // Nothing is lost, and the other device, which holds its own copy under
    // its own time, sees the cloud change.
    const std::string cloud_now = read_file(cloud() / "snippets.json");
    EXPECT_EQ(snippet_ids(cloud_now), (std::set<std::string>{"s1", "s2", "s3"}));
    EXPECT_EQ(snippet_ids(read_file(folder() / "snippets.json")), (std::set<std::string>{"s1", "s2", "s3"}));
    const auto time_now = json::parse(read_file(cloud() / "sync_metadata.json"))["snippetsUpdatedAt"];
    EXPECT_TRUE(time_now != theirs_time || cloud_now == theirs_copy) << time_now;
  }
}

TEST_F(SyncPassTest, AnotherDevicesSettingsUploadAtAnyRequestOfThisPassKeepsBothEdits) {
  // This device changes one setting and saves 42 s of typing; another device
  // changes another setting and adds 100 s, its whole upload (a merge of the
  // cloud copy it reads) landing at one request of this device's pass.
  ASSERT_TRUE(settings::settings_commit(*settings::settings_current()).ok());  // the settings file exists
  record(K::Settings);
  ASSERT_TRUE(pass()->success);
  const double total_before = json::parse(read_file(cloud() / "settings.json"))["totalTimeSavedSeconds"];
  const Checkpoint start = checkpoint();
  auto other_device_upload = [&] {
    json theirs = json::parse(read_file(cloud() / "settings.json"));
    theirs["maxSuggestions"] = 9;
    theirs["totalTimeSavedSeconds"] = theirs["totalTimeSavedSeconds"].get<double>() + 100;
    theirs["lastSyncedTimeSavedSeconds"] = theirs["totalTimeSavedSeconds"];
    theirs["settingsUpdatedAt"] = "2099-01-01T00:00:00+00:00";
    write_file(cloud() / "settings.json", theirs.dump(2));
    auto meta = json::parse(read_file(cloud() / "sync_metadata.json"));
    meta["settingsUpdatedAt"] = theirs["settingsUpdatedAt"];
    write_file(cloud() / "sync_metadata.json", meta.dump(2));
  };
  auto restore = [&] {
    go_back(start);
    ASSERT_TRUE(settings::settings_reload().ok());
    auto mine = *settings::settings_current();
    mine.triggerDelay = 321;
    ASSERT_TRUE(settings::settings_commit(mine).ok());
    ASSERT_TRUE(settings::settings_update_statistics([](settings::Settings& s) { s.totalTimeSavedSeconds += 42; }).ok());
    record(K::Settings);
  };

  restore();
  size_t requests = 0;
  on_storage_request_ = [&](const std::string&, const std::string&) { ++requests; };
  ASSERT_TRUE(pass().ok());
  ASSERT_GE(requests, 3u);

  for (size_t at = 0; at < requests; ++at) {
    SCOPED_TRACE("the other device uploads at request " + std::to_string(at));
    restore();
    size_t seen = 0;
    on_storage_request_ = [&](const std::string&, const std::string&) {
      if (seen++ == at) other_device_upload();
    };
    auto first = pass();
    ASSERT_TRUE(first.ok()) << first.error();
    on_storage_request_ = nullptr;
    auto second = pass();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(second->success) << json(second->errors).dump();
    for (const json& doc : {json::parse(read_file(folder() / "settings.json")),
                            json::parse(read_file(cloud() / "settings.json"))}) {
      EXPECT_EQ(doc["triggerDelay"], 321);
      EXPECT_EQ(doc["maxSuggestions"], 9);
      EXPECT_EQ(doc["totalTimeSavedSeconds"].get<double>(), total_before + 142);
    }
    const auto now = settings::settings_current();
    ASSERT_TRUE(now.ok());
    EXPECT_EQ(now->maxSuggestions, 9u);
    EXPECT_EQ(now->lastSyncedTimeSavedSeconds, now->totalTimeSavedSeconds);
  }
}

TEST_F(SyncPassTest, AChangeWhoseAnnouncementWasLostIsAnnouncedByTheNextPass) {
  struct Case {
    const char* what;
    json fault;
  };
  for (const Case& c : {Case{"the metadata upload dropped", {{"drop", true}, {"path", "sync_metadata.json"}}},
                        Case{"the snippets upload's answer lost", {{"dropAfter", true}, {"path", "snippets.json"}}}}) {
    SCOPED_TRACE(c.what);
    write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
    record(K::Snippets);
    ASSERT_TRUE(pass()->success);
    auto cloud_time = [&] { return json::parse(read_file(cloud() / "sync_metadata.json"))["snippetsUpdatedAt"]; };
    // What the other devices hold as the cloud's time of the snippets.
    const auto known = cloud_time();

    write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}, {"s2", "two"}}));
    record(K::Snippets);
    faults({{"sync-storage", {{"upload", c.fault}}}});
    auto cut = pass();
    ASSERT_TRUE(cut.ok()) << cut.error();
    EXPECT_FALSE(cut->success);
    EXPECT_EQ(snippet_ids(read_file(cloud() / "snippets.json")), (std::set<std::string>{"s1", "s2"}));
    EXPECT_EQ(cloud_time(), known);

    faults(json::object());
    auto next = pass();
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_TRUE(next->success) << json(next->errors).dump();
    EXPECT_NE(cloud_time(), known);
    EXPECT_TRUE(m_->pending.empty());
    // Back to the start for the next case.
    std::filesystem::remove_all(cloud());
    m_->cache = {};
    clock_->advance(std::chrono::seconds(1));
  }
}

// Before the n-th open, read or rename of snippets.json made by the thread
// that built it (the pass's), and after each rename, runs `inject`.
class SnippetsFileSteps : public quillon::testing::ForwardingEnv {
 public:
  std::function<void(size_t step)> inject;
  size_t steps = 0;
  core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& p) override {
    step(p);
    return ForwardingEnv::open_readable(p);
  }
  core::Status rename(const core::Path& from, const core::Path& to) override {
    step(to);
    auto st = ForwardingEnv::rename(from, to);
    step(to);
    return st;
  }

 private:
  void step(const core::Path& p) {
    if (p.filename() != "snippets.json" || std::this_thread::get_id() != owner_) return;
    const size_t n = steps++;
    if (inject) inject(n);
  }
  std::thread::id owner_ = std::this_thread::get_id();
};

TEST_F(SyncPassTest, ASaveAtAnyStepOfApplyingADownloadKeepsBothTheSaveAndTheDownload) {
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
  ASSERT_TRUE(pass()->success);
  cloud_changes("snippets.json", "snippetsUpdatedAt", snippets_doc({{"s1", "one"}, {"s9", "from another device"}}));
  const Checkpoint start = checkpoint();
  auto env = std::make_shared<SnippetsFileSteps>();
  core::ScopedEnv scoped(env);

  // The file steps of such a pass, counted once.
  env->steps = 0;
  ASSERT_TRUE(pass().ok());
  const size_t steps = env->steps;
  ASSERT_GE(steps, 3u);

  for (size_t at = 0; at < steps; ++at) {
    SCOPED_TRACE("a save at step " + std::to_string(at));
    go_back(start);
    env->steps = 0;
    const std::string mine = "mine" + std::to_string(at);
    std::thread saver;
    std::mutex mu;
    std::condition_variable cv;
    bool saved = false;
    env->inject = [&](size_t n) {
      if (n != at) return;
      // A command's save on another thread: it lands at once, or waits for
      // the store's writer that the pass holds.
      saver = std::thread([&] {
        auto w = snippets::snippets_write();
        ASSERT_TRUE(w.ok());
        const json item = json::parse(snippets_doc({{mine, "saved during the pass"}}))["snippets"][0];
        snippets::Snippet s;
        s.id = mine;
        s.name = item["name"];
        s.abbreviation = item["abbreviation"];
        s.content = item["content"];
        s.createdAt = item["createdAt"];
        s.updatedAt = item["updatedAt"];
        (*w)->snippets.push_back(s);
        EXPECT_TRUE(snippets::snippets_save(std::move(*w)).ok());
        std::lock_guard g(mu);
        saved = true;
        cv.notify_all();
      });
      std::unique_lock lk(mu);
      cv.wait_for(lk, std::chrono::milliseconds(300), [&] { return saved; });
    };
    ASSERT_TRUE(pass().ok());
    ASSERT_TRUE(saver.joinable());
    saver.join();
    env->inject = nullptr;
    record(K::Snippets);
    auto next = pass();
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_TRUE(next->success) << json(next->errors).dump();
    const std::set<std::string> all{"s1", "s9", mine};
    EXPECT_EQ(snippet_ids(read_file(folder() / "snippets.json")), all);
    EXPECT_EQ(snippet_ids(read_file(cloud() / "snippets.json")), all);
  }
}

TEST_F(SyncPassTest, AnUploadThatKeepsTheNewestItemTimeStillMovesTheCloudTime) {
  // Other devices see a new cloud copy only by its time moving: a deletion,
  // or an older item arriving late, must move it too.
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}, {"s2", "a longer text"}}));
  ASSERT_TRUE(pass().ok());
  auto time_now = [&] { return json::parse(read_file(cloud() / "sync_metadata.json"))["snippetsUpdatedAt"]; };
  const auto first = time_now();
  struct Step {
    const char* what;
    std::vector<std::pair<std::string, std::string>> items;
  };
  for (const Step& step : {Step{"the newest item stays, another goes", {{"s2", "a longer text"}}},
                           Step{"an older item arrives", {{"s2", "a longer text"}, {"s0", ""}}},
                           Step{"the list empties", {}}}) {
    SCOPED_TRACE(step.what);
    const auto before = time_now();
    write_file(folder() / "snippets.json", snippets_doc(step.items));
    clock_->advance(std::chrono::seconds(1));
    auto r = pass();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->success) << json(r->errors).dump();
    EXPECT_EQ(r->uploaded, 1u);
    EXPECT_NE(time_now(), before);
  }
  EXPECT_NE(time_now(), first);
}

TEST_F(SyncPassTest, ACloudCopyThatDoesNotReadNeverReplacesTheLocalFile) {
  const std::string local = snippets_doc({{"s1", "one"}});
  write_file(folder() / "snippets.json", local);
  ASSERT_TRUE(pass().ok());
  // Another device uploads a snippets document without its required members.
  cloud_changes("snippets.json", "snippetsUpdatedAt", R"({"snippets":[{"id":"x","content":7}]})");
  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->success);
  ASSERT_EQ(r->errors.size(), 1u);
  EXPECT_TRUE(r->errors[0].starts_with("Snippets: ")) << r->errors[0];
  EXPECT_EQ(r->downloaded, 0u);
  EXPECT_EQ(read_file(folder() / "snippets.json"), local);
  // The cloud's copy was not taken: the next pass tries the kind again.
  auto again = pass();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->errors, r->errors);
  EXPECT_EQ(read_file(folder() / "snippets.json"), local);
}

TEST_F(SyncPassTest, ASaveDuringThePassWaitsForTheNextPassWithItsPendingEntry) {
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
  ASSERT_TRUE(pass().ok());
  cloud_changes("snippets.json", "snippetsUpdatedAt", snippets_doc({{"s1", "one"}, {"s2", "two"}}));

  // The save lands just before the pass replaces the file: the store writes
  // and records its change, as a command running meanwhile would.
  const std::string saved = snippets_doc({{"s1", "one"}, {"s3", "three, saved during the pass"}});
  bool saved_once = false;
  std::map<K, KindApplier> appliers;
  appliers[K::Snippets].hold = [&]() -> std::shared_ptr<void> {
    if (!saved_once) {
      saved_once = true;
      write_file(folder() / "snippets.json", saved);
      sync_record_change(K::Snippets);
    }
    return nullptr;
  };
  sync_kind_appliers_connect(appliers);
  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(saved_once);
  EXPECT_EQ(r->downloaded, 0u);
  EXPECT_EQ(read_file(folder() / "snippets.json"), saved);
  EXPECT_EQ(log_count("INFO", "sync", "snippets.json changed on this device during the sync pass; left to the next pass"), 1);
  const auto state = json::parse(read_file(folder() / "sync_state.json"));
  ASSERT_EQ(state["pendingChanges"].size(), 1u) << state.dump();
  EXPECT_EQ(state["pendingChanges"][0]["file_type"], "Snippets");

  // The next pass merges the save with the cloud's change.
  lib::wire_sync();
  auto s = sync_services();
  s.after_clean_pass.clear();
  s.plaintext_purge_check = nullptr;
  s.zc_container_latched = [](SyncFileType) { return false; };
  sync_services_connect(std::move(s));
  record(K::Snippets);
  auto next = pass();
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_TRUE(next->success) << json(next->errors).dump();
  std::set<std::string> ids;
  const json merged = json::parse(read_file(folder() / "snippets.json"));
  for (const auto& item : merged["snippets"]) ids.insert(item["id"].get<std::string>());
  EXPECT_EQ(ids, (std::set<std::string>{"s1", "s2", "s3"})) << read_file(folder() / "snippets.json");
  EXPECT_EQ(json::parse(read_file(cloud() / "snippets.json"))["snippets"].size(), 3u);
}

TEST_F(SyncPassTest, TimeSavedStaysUnsyncedWhenTheSettingsUploadFails) {
  ASSERT_TRUE(pass().ok());
  typing_feedback::time_saved_persist(0);  // the settings file exists
  typing_feedback::time_saved_persist(42);
  const auto before = settings::settings_current();
  ASSERT_TRUE(before.ok());
  ASSERT_GE(before->totalTimeSavedSeconds, 42);
  const double synced_before = before->lastSyncedTimeSavedSeconds;
  record(K::Settings);
  faults({{"sync-storage", {{"upload", {{"status", 500}}}}}});
  auto failed = pass();
  ASSERT_TRUE(failed.ok()) << failed.error();
  EXPECT_FALSE(failed->success);
  auto after = settings::settings_current();
  ASSERT_TRUE(after.ok());
  // This device's seconds are still counted as not yet in the cloud.
  EXPECT_EQ(after->lastSyncedTimeSavedSeconds, synced_before);
  EXPECT_GE(after->totalTimeSavedSeconds, 42);

  faults(json::object());
  auto ok = pass();
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_TRUE(ok->success) << json(ok->errors).dump();
  const auto cloud_settings = json::parse(read_file(cloud() / "settings.json"));
  EXPECT_GE(cloud_settings["totalTimeSavedSeconds"].get<double>(), 42);
  EXPECT_EQ(settings::settings_current()->lastSyncedTimeSavedSeconds,
            settings::settings_current()->totalTimeSavedSeconds);
}

// Two devices hold one setting away from its default. Device Y changes it;
// later this device, whose settings base is then lost or damaged, changes
// another key. The merge keeps both edits: Y's older value of the one key is
// not beaten by this device's stale copy of it, and a damaged base is set
// aside and logged.
TEST_F(SyncPassTest, ALostSettingsBaseNeverRevertsAnotherDevicesEdit) {
  namespace fs = std::filesystem;
  struct Damage {
    const char* what;
    std::function<void(const fs::path&)> apply;
    bool set_aside;
  };
  const std::vector<Damage> damages = {
      {"missing", [](const fs::path& p) { fs::remove(p); }, false},
      {"empty", [](const fs::path& p) { write_file(p, ""); }, true},
      {"random bytes", [](const fs::path& p) { write_file(p, std::string("\x8f\x01\xfe{garbage")); }, true},
      {"a folder", [](const fs::path& p) { fs::remove(p); fs::create_directory(p); }, true},
  };
  auto commit = [&](auto change) {
    auto s = *settings::settings_current();
    change(s);
    ASSERT_TRUE(settings::settings_commit(s).ok());
    record(K::Settings);
  };
  size_t set_aside_before = 0;
  for (size_t i = 0; i < damages.size(); ++i) {
    const Damage& d = damages[i];
    SCOPED_TRACE(d.what);
    const uint64_t shared = 10 + i, theirs = 20 + i;
    const uint32_t mine = static_cast<uint32_t>(300 + i);
    // Both devices agree on a value away from the default.
    commit([&](settings::Settings& s) { s.maxSuggestions = shared; });
    auto agreed = pass();
    ASSERT_TRUE(agreed.ok()) << agreed.error();
    ASSERT_TRUE(agreed->success) << json(agreed->errors).dump();
    ASSERT_EQ(json::parse(read_file(cloud() / "settings.json"))["maxSuggestions"], shared);

    // Device Y changes it and uploads.
    clock_->advance(std::chrono::seconds(1));
    json y = json::parse(read_file(cloud() / "settings.json"));
    y["maxSuggestions"] = theirs;
    y["settingsUpdatedAt"] = utc_stamp_now();
    write_file(cloud() / "settings.json", y.dump(2));
    auto meta = json::parse(read_file(cloud() / "sync_metadata.json"));
    meta["settingsUpdatedAt"] = y["settingsUpdatedAt"];
    write_file(cloud() / "sync_metadata.json", meta.dump(2));

    // This device changes another key later, and its base goes bad.
    clock_->advance(std::chrono::seconds(1));
    commit([&](settings::Settings& s) { s.triggerDelay = mine; });
    d.apply(settings_sync_base_path());

    auto r = pass();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->success) << json(r->errors).dump();
    for (const json& doc : {json::parse(read_file(folder() / "settings.json")),
                            json::parse(read_file(cloud() / "settings.json"))}) {
      EXPECT_EQ(doc["maxSuggestions"], theirs);
      EXPECT_EQ(doc["triggerDelay"], mine);
    }
    EXPECT_EQ(settings::settings_current()->maxSuggestions, theirs);
    const size_t set_aside_now = set_aside("settings_sync_base.json").size();
    EXPECT_EQ(set_aside_now, set_aside_before + (d.set_aside ? 1 : 0));
    set_aside_before = set_aside_now;
    EXPECT_TRUE(settings_sync_base_load().has_value());
  }
  const std::string log = read_file(*app::session_log_path());
  EXPECT_NE(log.find("[sync] settings_sync_base.json could not be read (empty file); kept as "
                     "settings_sync_base.json.invalid-"),
            std::string::npos);
}

// Two devices of one account, this test's data folder taking turns: each
// device's files, sync cache and state kept aside while the other runs.
class TwoDevices {
 public:
  TwoDevices(std::optional<SyncManager>& m, std::filesystem::path folder) : m_(m), folder_(std::move(folder)) {}
  // Device `to` takes the data folder; the one there now is kept aside.
  void become(int to) {
    namespace fs = std::filesystem;
    if (current_ == to) return;
    if (current_ >= 0) keep(current_);
    fs::remove_all(folder_);
    fs::copy(saved_[to].path() / "local", folder_, fs::copy_options::recursive);
    m_->cache = caches_[to];
    m_->state = states_[to];
    m_->pending.clear();
    ASSERT_TRUE(settings::settings_reload().ok());
    current_ = to;
  }
  // Both devices start as the one in the folder now.
  void clone_current() {
    keep(0);
    keep(1);
    current_ = 0;
  }

 private:
  void keep(int d) {
    namespace fs = std::filesystem;
    fs::remove_all(saved_[d].path() / "local");
    fs::copy(folder_, saved_[d].path() / "local", fs::copy_options::recursive);
    caches_[d] = m_->cache;
    states_[d] = m_->state;
  }
  std::optional<SyncManager>& m_;
  std::filesystem::path folder_;
  int current_ = -1;
  quillon::testing::TempDir saved_[2];
  SyncCache caches_[2];
  SyncState states_[2];
};

// A setting changed on two devices between their passes ends with the later
// change on both, whichever device passes first; and a device that lost both
// copies of its settings base still takes the other device's newer value.
TEST_F(SyncPassTest, ASettingChangedOnTwoDevicesKeepsTheLaterChange) {
  auto commit = [&](auto change) {
    auto s = *settings::settings_current();
    change(s);
    ASSERT_TRUE(settings::settings_commit(s).ok());
    record(K::Settings);
  };
  auto passes = [&] {
    auto r = pass();
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_TRUE(r->success) << json(r->errors).dump();
  };
  auto value_of = [&](const std::filesystem::path& p) { return json::parse(read_file(p))["maxSuggestions"]; };
  ASSERT_TRUE(settings::settings_commit(*settings::settings_current()).ok());
  passes();
  TwoDevices devices(m_, folder());
  devices.clone_current();
  constexpr int kEarlier = 0, kLater = 1;
  for (const bool later_passes_first : {false, true}) {
    SCOPED_TRACE(later_passes_first ? "the later change passes first" : "the earlier change passes first");
    const uint64_t earlier = later_passes_first ? 11 : 12, later = later_passes_first ? 21 : 22;
    devices.become(kEarlier);
    clock_->advance(std::chrono::seconds(1));
    commit([&](settings::Settings& s) { s.maxSuggestions = earlier; });
    devices.become(kLater);
    clock_->advance(std::chrono::seconds(1));
    commit([&](settings::Settings& s) { s.maxSuggestions = later; });
    const int first = later_passes_first ? kLater : kEarlier, second = 1 - first;
    for (int d : {first, second, first}) {
      clock_->advance(std::chrono::seconds(1));
      devices.become(d);
      passes();
    }
    EXPECT_EQ(value_of(cloud() / "settings.json"), later);
    devices.become(second);
    passes();
    EXPECT_EQ(settings::settings_current()->maxSuggestions, later);
  }

  // Device 0 changes the value; device 1, whose own edit of it is older,
  // loses both copies of its base and changes another key later.
  devices.become(0);
  clock_->advance(std::chrono::seconds(1));
  commit([&](settings::Settings& s) { s.maxSuggestions = 33; });
  passes();
  devices.become(1);
  clock_->advance(std::chrono::seconds(1));
  commit([&](settings::Settings& s) { s.triggerDelay = 444; });
  std::filesystem::remove(settings_sync_base_path());
  std::filesystem::remove(settings_sync_base_copy_path());
  passes();
  for (const auto& p : {folder() / "settings.json", cloud() / "settings.json"}) {
    EXPECT_EQ(value_of(p), 33) << p;
    EXPECT_EQ(json::parse(read_file(p))["triggerDelay"], 444) << p;
  }
}

// The earlier per-profile layout moves to the root; a migration that fails
// says so in the pass's errors, deletes nothing and is tried again.
TEST_F(SyncPassTest, AnEarlierProfileLayoutIsMigratedAndAFailedMigrationRetried) {
  std::filesystem::create_directories(cloud() / "Default");
  write_file(cloud() / "sync_metadata.json", R"({"version":1,"lastDeviceSync":{},"profiles":{"Default":{}}})");
  write_file(cloud() / "Default" / "snippets.json", snippets_doc({{"s1", "from the profile"}}));
  faults({{"sync-storage", {{"upload", {{"status", 500}}}}}});
  auto failed = pass();
  ASSERT_TRUE(failed.ok()) << failed.error();
  ASSERT_FALSE(failed->errors.empty());
  EXPECT_TRUE(failed->errors.front().starts_with("Cloud migration failed: ")) << failed->errors.front();
  EXPECT_TRUE(std::filesystem::exists(cloud() / "Default" / "snippets.json"));

  faults(json::object());
  auto migrated = pass();
  ASSERT_TRUE(migrated.ok()) << migrated.error();
  EXPECT_TRUE(migrated->success) << json(migrated->errors).dump();
  EXPECT_FALSE(std::filesystem::exists(cloud() / "Default" / "snippets.json"));
  EXPECT_FALSE(json::parse(read_file(cloud() / "sync_metadata.json")).contains("profiles"));
  EXPECT_EQ(json::parse(read_file(cloud() / "snippets.json"))["snippets"][0]["content"], "from the profile");
}

// Two devices find the earlier layout at once: the other one finishes its
// migration and adds an item while this one migrates. Its root file and its
// metadata are written over, not replaced: both items reach the cloud and
// this device, and the layout's marker is gone.
TEST_F(SyncPassTest, AMigrationRacingAnotherDevicesKeepsWhatThatDeviceWrote) {
  std::filesystem::create_directories(cloud() / "Default");
  write_file(cloud() / "sync_metadata.json", R"({"version":1,"lastDeviceSync":{},"profiles":{"Default":{}}})");
  write_file(cloud() / "Default" / "snippets.json", snippets_doc({{"s1", "from the profile"}}));
  bool raced = false;
  on_storage_request_ = [&](const std::string& action, const std::string& path) {
    if (raced || action != "upload" || path != "snippets.json") return;
    raced = true;
    write_file(cloud() / "snippets.json", snippets_doc({{"s1", "from the profile"}, {"s2", "the other device's"}}));
    write_file(cloud() / "sync_metadata.json",
               R"({"version":2,"snippetsUpdatedAt":"2026-02-01T00:00:00Z","lastDeviceSync":{"fp-other":"2026-02-01T00:00:00Z"}})");
  };
  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->success) << json(r->errors).dump();
  ASSERT_TRUE(raced);
  on_storage_request_ = nullptr;

  std::set<std::string> cloud_ids;
  const json cloud_doc = json::parse(read_file(cloud() / "snippets.json"));
  for (const auto& sn : cloud_doc["snippets"]) cloud_ids.insert(sn["id"]);
  EXPECT_EQ(cloud_ids, (std::set<std::string>{"s1", "s2"}));
  const json md = json::parse(read_file(cloud() / "sync_metadata.json"));
  EXPECT_FALSE(md.contains("profiles")) << md.dump();
  EXPECT_TRUE(md["lastDeviceSync"].contains("fp-other")) << md.dump();

  auto again = pass();
  ASSERT_TRUE(again.ok()) << again.error();
  std::set<std::string> local_ids;
  const json local_doc = json::parse(read_file(folder() / "snippets.json"));
  for (const auto& sn : local_doc["snippets"]) local_ids.insert(sn["id"]);
  EXPECT_EQ(local_ids, (std::set<std::string>{"s1", "s2"}));
}

TEST_F(SyncPassTest, TheWalkGoesSettingsFirstAndCountsKindsItSkips) {
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_FALSE(compared_.empty());
  EXPECT_EQ(compared_.front(), (std::pair<std::string, uint64_t>{"Settings", 0}));
  // Every other kind at its place in kind order, Settings taken out; the
  // vault files (switched off) are skipped yet keep their places.
  std::vector<std::string> order{"Settings"};
  for (auto kind : sync_file_types_all())
    if (kind != K::Settings) order.emplace_back(sync_file_type_name(kind));
  for (const auto& [name, position] : compared_) {
    ASSERT_LT(position, order.size());
    EXPECT_EQ(order[position], name);
    EXPECT_NE(name, "Vault");
  }
  EXPECT_LT(compared_.size(), order.size());
}

// The references library travels as its documents: a paper added here goes
// up, one added on another device comes into the database and its search,
// and one that device deleted goes here too.
TEST_F(SyncPassTest, ReferencesPapersTravelBothWays) {
  auto s = *settings::settings_current();
  s.referencesEnabled = true;
  ASSERT_TRUE(settings::settings_commit(s).ok());
  references::Paper mine;
  mine.id = "p-mine";
  mine.title = "Local paper";
  mine.addedAt = mine.updatedAt = 1'765'000'000'000;
  ASSERT_TRUE(references::papers_upsert(mine).ok());
  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->errors.empty()) << r->errors.front();
  auto cloud_doc = json::parse(read_file(cloud() / "references_papers.json"));
  ASSERT_EQ(cloud_doc["papers"].size(), 1u);
  EXPECT_EQ(cloud_doc["papers"][0]["id"], "p-mine");

  // Another device keeps ours and adds a paper of its own.
  json theirs = cloud_doc["papers"][0];
  theirs["id"] = "p-theirs";
  theirs["title"] = "Gravitational lensing survey";
  theirs["updatedAt"] = "2026-01-01T00:00:00+00:00";
  cloud_changes("references_papers.json", "papersUpdatedAt",
                json{{"papers", json::array({cloud_doc["papers"][0], theirs})}}.dump(2));
  r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->errors.empty()) << r->errors.front();
  ASSERT_TRUE(references::papers_get_by_id("p-theirs")->has_value());
  auto hits = references::papers_search("lensing", false, 10);
  ASSERT_TRUE(hits.ok()) << hits.error();
  EXPECT_EQ(hits->size(), 1u);

  // That device deletes our paper (its tombstone goes up with it).
  write_file(cloud() / "tombstones.json",
             json{{"tombstones", json::array({{{"id", "p-mine"},
                                               {"deletedAt", "2099-01-01T00:00:00+00:00"},
                                               {"fileType", "Papers"}}})}}
                 .dump());
  write_file(cloud() / "references_papers.json", json{{"papers", json::array({theirs})}}.dump(2));
  auto meta = json::parse(read_file(cloud() / "sync_metadata.json"));
  meta["papersUpdatedAt"] = "2099-02-01T00:00:00.000Z";
  write_file(cloud() / "sync_metadata.json", meta.dump(2));
  r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(references::papers_get_by_id("p-mine")->has_value());
  EXPECT_TRUE(references::papers_get_by_id("p-theirs")->has_value());
}

TEST_F(SyncPassTest, AListedFileMissingTwiceHoldsTheKindBackThenCountsAsDeleted) {
  m_->api.timing.missing_file_retry = std::chrono::milliseconds(0);
  const std::string local = snippets_doc({{"s1", "one"}});
  write_file(folder() / "snippets.json", local);
  ASSERT_TRUE(pass().ok());
  // The metadata moves on but the file is gone from the storage.
  cloud_changes("snippets.json", "snippetsUpdatedAt", "{}");
  std::filesystem::remove(cloud() / "snippets.json");
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    auto r = pass();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->errors,
              std::vector<std::string>{"Snippets: snippets.json missing in the cloud although the metadata lists it; "
                                       "retrying next pass"});
    EXPECT_FALSE(std::filesystem::exists(cloud() / "snippets.json"));
    EXPECT_EQ(read_file(folder() / "snippets.json"), local);
  }
  // The third time it counts as deleted in the cloud: this device's copy goes up.
  auto third = pass();
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_TRUE(third->success) << json(third->errors).dump();
  EXPECT_EQ(json::parse(read_file(cloud() / "snippets.json"))["snippets"][0]["id"], "s1");
}

TEST_F(SyncPassTest, EachFileKeepsItsTenNewestBackups) {
  write_file(folder() / "snippets.json", snippets_doc({{"s1", "one"}}));
  write_file(folder() / "templates.json", R"({"templates":[]})");
  write_file(folder() / "genius_snippets.json", R"({"snippets":[]})");
  ASSERT_TRUE(sync_local_backup("templates.json").ok());
  ASSERT_TRUE(sync_local_backup("genius_snippets.json").ok());
  auto backup = [&] {
    auto b = sync_local_backup("snippets.json");
    EXPECT_TRUE(b.ok() && b->has_value());
    return b.ok() && b->has_value() ? (*b)->filename().string() : std::string();
  };
  std::vector<std::string> others;
  auto snippet_backups = [&] {
    std::set<std::string> kept;
    others.clear();
    for (const auto& e : std::filesystem::directory_iterator(folder() / "sync_backups")) {
      const std::string name = e.path().filename().string();
      if (!name.ends_with("_genius_snippets.json") && name.ends_with("_snippets.json")) kept.insert(name);
      else others.push_back(name);
    }
    return kept;
  };
  // Three copies in each second: each keeps its own name, and the oldest go.
  std::vector<std::string> made;
  for (int i = 0; i < 12; ++i) {
    if (i % 3 == 0) clock_->advance(std::chrono::seconds(1));
    made.push_back(backup());
  }
  EXPECT_EQ(snippet_backups(), std::set<std::string>(made.begin() + 2, made.end()));
  // Other files' backups are not pruned with them, genius_snippets.json's
  // included although its name ends in "_snippets.json" too.
  EXPECT_EQ(others.size(), 2u);
  // Twelve copies within one second: the newest ten stay.
  clock_->advance(std::chrono::seconds(1));
  made.clear();
  for (int i = 0; i < 12; ++i) made.push_back(backup());
  EXPECT_EQ(snippet_backups(), std::set<std::string>(made.begin() + 2, made.end()));
  EXPECT_FALSE(sync_local_backup("no_such_file.json")->has_value());
}

}  // namespace
}  // namespace quillon::sync
