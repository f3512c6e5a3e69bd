// Two devices of one account against one local backend, driven over /ipc
// with automatic passes off: the vault arriving on the second device and the
// entries both devices add merging into one vault; a paper ingested on one
// device reaching the other's library and search, and a deletion there
// coming back; a snapshot taken, a deleted snippet recovered from it by a
// merge restore (under a new id, past its tombstone) and reaching the other
// device, and the safety copy the restore took listed with the snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "support/crossref/crossref_stand_in.h"
#include "support/page_client.h"
#include "support/pdfium/test_pdf.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using nlohmann::json;
namespace fs = std::filesystem;
namespace refs = quillon::references;

namespace {

constexpr const char* kMaster = "Master-Pw-1";

class Device {
 public:
  Device(const fs::path& root, const std::string& backend_url, const std::string& crossref_url) {
    fs::create_directories(root / "quillex");
    write_file(root / "quillex" / "backend.json", json{{"url", backend_url}, {"anonKey", "anon-e2e"}}.dump());
    write_file(root / "quillex" / "crossref.json", json{{"baseUrl", crossref_url}, {"contact", "e2e@example.org"}}.dump());
    p_ = std::make_unique<Program>(root, std::map<std::string, std::string>{{"ZORVA_SYNC_AUTO", "0"}});
  }
  ::testing::AssertionResult start() {
    if (!p_->wait_ready()) return ::testing::AssertionFailure() << p_->stderr_text();
    e_ = endpoint_of(p_->main_window_url());
    auto login = call(e_, "auth_login", json{{"email", "dana@example.com"}, {"password", "pw-dana"}}.dump());
    if (login.status != 200 || json::parse(login.body)["success"] != true)
      return ::testing::AssertionFailure() << login.body;
    json settings = get("get_settings");
    settings["vaultCloudSyncEnabled"] = true;
    settings["referencesEnabled"] = true;
    auto saved = run("update_settings", {{"settings", settings}});
    if (saved.status != 200) return ::testing::AssertionFailure() << saved.body;
    return ::testing::AssertionSuccess();
  }
  HttpResult run(const std::string& name, const json& body = json::object()) { return call(e_, name, body.dump()); }
  json get(const std::string& name, const json& body = json::object()) {
    auto r = run(name, body);
    EXPECT_EQ(r.status, 200) << name << ": " << r.body;
    return r.status == 200 ? json::parse(r.body) : json();
  }
  // One pass; its errors must be none.
  void pass() {
    const json r = get("sync_now");
    EXPECT_EQ(r["errors"], json::array()) << r.dump() << "\n" << log();
  }
  std::vector<std::string> entry_names() {
    std::vector<std::string> out;
    for (const auto& e : get("vault_get_all_entries")) out.push_back(e["name"]);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> events(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& ev : p_->control_get("/events"))
      if (ev["name"] == name) out.push_back(ev["payload"].dump());
    return out;
  }
  std::string log() const { return p_->session_log_text(); }
  void stop() {
    p_->control("/exit", {{"code", 0}});
    EXPECT_EQ(p_->wait_exit(), 0);
  }

 private:
  std::unique_ptr<Program> p_;
  Endpoint e_;
};

json entry(const std::string& name) {
  return {{"entry",
           {{"name", name},
            {"abbreviation", "ab" + name},
            {"password", "pw-" + name},
            {"username", "dana"},
            {"tags", json::array()},
            {"autoInsertUsername", false}}}};
}

class TwoDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = quillon::local_backend::LocalBackend::start({backend_dir_.path(), 0, std::nullopt});
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(b).value();
    ASSERT_TRUE(backend_->store().add_user("dana@example.com", "pw-dana").ok());
    a_ = std::make_unique<Device>(root_a_.path(), backend_->url(), crossref_.base_url());
    b_ = std::make_unique<Device>(root_b_.path(), backend_->url(), crossref_.base_url());
    ASSERT_TRUE(a_->start());
    ASSERT_TRUE(b_->start());
  }
  void TearDown() override {
    if (a_) a_->stop();
    if (b_) b_->stop();
  }
  fs::path cloud() const {
    const auto storage = backend_dir_.path() / "sync_storage";
    return fs::directory_iterator(storage)->path();
  }

  TempDir backend_dir_, root_a_, root_b_, inbox_;
  CrossrefStandIn crossref_;
  std::unique_ptr<quillon::local_backend::LocalBackend> backend_;
  std::unique_ptr<Device> a_, b_;
};

TEST_F(TwoDevices, TheVaultArrivesAndEntriesAddedOnBothSidesMerge) {
  ASSERT_EQ(a_->run("vault_create", {{"password", kMaster}}).body, "null");
  ASSERT_EQ(a_->run("vault_unlock", {{"password", kMaster}}).status, 200);
  ASSERT_EQ(a_->run("vault_create_entry", entry("first")).status, 200);
  a_->pass();
  ASSERT_TRUE(fs::exists(cloud() / "vault.json"));
  ASSERT_TRUE(fs::exists(cloud() / "vault_config.json"));

  // B has no vault: the pass brings both files, and the master password opens it.
  b_->pass();
  EXPECT_TRUE(b_->get("vault_get_status")["exists"]);
  ASSERT_EQ(b_->run("vault_unlock", {{"password", kMaster}}).status, 200);
  EXPECT_EQ(b_->entry_names(), std::vector<std::string>{"first"});

  // Both add an entry; the second to sync merges instead of overwriting.
  ASSERT_EQ(a_->run("vault_create_entry", entry("from-a")).status, 200);
  ASSERT_EQ(b_->run("vault_create_entry", entry("from-b")).status, 200);
  a_->pass();
  b_->pass();
  a_->pass();
  const std::vector<std::string> all = {"first", "from-a", "from-b"};
  EXPECT_EQ(b_->entry_names(), all);
  EXPECT_EQ(a_->entry_names(), all);
  EXPECT_FALSE(a_->events("vault-sync-reloaded").empty()) << a_->log();
  // Each device's unlocked session follows the merged blob; nothing was lost
  // to a conflict copy.
  EXPECT_EQ(b_->get("vault_get_status")["unlocked"], true);
  EXPECT_TRUE(a_->events("vault-sync-conflict").empty());
}

TEST_F(TwoDevices, PapersReachTheOtherLibraryAndADeletionComesBack) {
  refs::testing::write_test_pdf(inbox_.path() / "paper.pdf", refs::testing::sample_paper(1));
  auto queued = a_->run("references_ingest", {{"paths", {inbox_.path().string()}}});
  ASSERT_EQ(queued.status, 200) << queued.body;
  auto listed = [](Device& d) { return d.get("references_list"); };
  for (int i = 0; i < 300 && listed(*a_).size() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(listed(*a_).size(), 1u);
  // Wait for the paper to settle (its lookups done) before it travels.
  for (int i = 0; i < 300 && !a_->events("references-ingest-progress").empty() &&
                  a_->events("references-ingest-progress").back().find("\"done\"") == std::string::npos;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  a_->pass();
  b_->pass();
  const json on_b = listed(*b_);
  ASSERT_EQ(on_b.size(), 1u) << b_->log();
  const std::string id = on_b[0]["id"];
  const json hits = b_->get("references_search", {{"query", "sparse attention"}, {"fullText", true}});
  ASSERT_EQ(hits.size(), 1u) << hits.dump();
  EXPECT_EQ(hits[0]["paper"]["id"], id);

  ASSERT_EQ(b_->run("references_delete", {{"id", id}}).status, 200);
  b_->pass();
  a_->pass();
  EXPECT_TRUE(listed(*a_).empty()) << a_->log();
}

TEST_F(TwoDevices, ADeletedSnippetIsRecoveredFromASnapshot) {
  auto made = a_->get("create_snippet", {{"snippet", {{"name", "Greeting"}, {"abbreviation", "hi;"}, {"content", "Hello there"}, {"tags", json::array()}}}});
  const std::string old_id = made["id"];
  // A clean pass takes the day's snapshot itself; taking one now is then skipped.
  a_->pass();
  EXPECT_EQ(a_->get("backup_run_snapshot_now")["skipped"], true);

  ASSERT_EQ(a_->run("delete_snippet", {{"id", old_id}}).status, 200);
  a_->pass();
  json snaps = a_->get("backup_list_snapshots");
  ASSERT_EQ(snaps.size(), 1u) << snaps.dump();
  EXPECT_EQ(snaps[0]["kind"], "daily");
  const std::string folder = snaps[0]["folder"];

  // Bad input changes nothing.
  EXPECT_EQ(a_->run("backup_restore", {{"folder", "../x"}, {"files", {"snippets.json"}}, {"mode", "merge"}}).body,
            "\"Invalid snapshot folder\"");
  EXPECT_EQ(a_->run("backup_restore", {{"folder", folder}, {"files", {"snippets.json"}}, {"mode", "append"}}).body,
            "\"Invalid restore mode\"");
  EXPECT_EQ(a_->run("backup_restore", {{"folder", folder}, {"files", json::array()}, {"mode", "merge"}}).body,
            "\"No files selected\"");
  EXPECT_EQ(a_->get("backup_list_snapshots").size(), 1u);

  const json report =
      a_->get("backup_restore", {{"folder", folder}, {"files", {"snippets.json", "settings.json"}}, {"mode", "merge"}});
  EXPECT_EQ(report["files"].size(), 1u) << report.dump();
  EXPECT_EQ(report["files"][0]["addedItems"], 1);
  EXPECT_EQ(report["files"][0]["reassignedIds"], 1);
  EXPECT_EQ(report["warnings"], json::array({"settings.json: only available in roll-back mode"}));
  EXPECT_EQ(report["syncTriggered"], true);
  ASSERT_TRUE(report["preRestoreFolder"].is_string());

  std::string new_id;
  for (const auto& s : a_->get("get_all_snippets"))
    if (s["content"] == "Hello there") new_id = s["id"];
  ASSERT_FALSE(new_id.empty());
  EXPECT_NE(new_id, old_id);
  b_->pass();
  bool on_b = false;
  for (const auto& s : b_->get("get_all_snippets")) on_b = on_b || s["id"] == new_id;
  EXPECT_TRUE(on_b) << b_->log();

  snaps = a_->get("backup_list_snapshots");
  ASSERT_EQ(snaps.size(), 2u);
  bool safety = false;
  for (const auto& s : snaps) safety = safety || (s["kind"] == "pre_restore" && s["folder"] == report["preRestoreFolder"]);
  EXPECT_TRUE(safety) << snaps.dump();
}

}  // namespace
