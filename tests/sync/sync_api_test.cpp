// The storage and backup clients against the real local backend: what each
// operation answers, paging, percent-encoding, the account boundary, the
// fault switches, the guarded vault upload and the snapshot functions.
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/env.h"
#include "crypto/digest.h"
#include "sync/containers.h"
#include "zcrypt/key_slot.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "net/proxy_config.h"
#include "support/temp_dir.h"
#include "sync/local_copy.h"
#include "sync/sync_api.h"
#include "sync_fixture.h"

namespace quillon::sync {
namespace {

using quillon::testing::read_file;

void write_file(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  quillon::testing::write_file(p, content);
}

class SyncApiTest : public SyncDataTest {
 protected:
  void SetUp() override {
    SyncDataTest::SetUp();
    local_backend::FunctionRegistry extra;
    local_backend::register_sync_functions(extra);
    auto inner = extra["sync-storage"].handler;
    extra["sync-storage"].handler = [this, inner](const local_backend::FunctionCall& c) {
      if (c.action == "list") ++list_requests_;
      return inner(c);
    };
    auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, "anon"}, &extra);
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(b).value();
    write_file(folder() / "backend.json",
               nlohmann::json({{"url", backend_->url()}, {"anonKey", "anon"}}).dump());
    net::backend_config_reset_for_testing();
    const int64_t far = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24 * 3650))
                            .count();
    ASSERT_TRUE(backend_->store().put_sessions({{"tok1", "u1", far}, {"tok2", "u2", far}}).ok());
    auto api = sync_http_client("u1", "tok1");
    ASSERT_TRUE(api.ok()) << api.error();
    api_ = std::move(api).value();
  }
  void TearDown() override {
    backend_.reset();
    net::backend_config_reset_for_testing();
    SyncDataTest::TearDown();
  }
  std::filesystem::path cloud(const std::string& user) const { return backend_dir_.path() / "sync_storage" / user; }
  void faults(const nlohmann::json& j) { write_file(backend_dir_.path() / "faults.json", j.dump()); }
  // An upload's whole answer.
  net::ClientResponse raw_upload(const std::string& path, const std::string& body, const std::string& expected_sha = "") {
    net::ClientRequest r;
    r.method = "POST";
    r.url = sync_storage_request("upload", path);
    r.headers = {{"apikey", "anon"}, {"Authorization", "Bearer anon"}, {"x-session-token", "tok1"},
                 {"x-user-id", "u1"}, {"Content-Type", "application/json"}};
    if (!expected_sha.empty()) r.headers.emplace_back("x-expected-sha", expected_sha);
    r.body = body;
    return api_.client->send(r).value();
  }

  quillon::testing::TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  SyncApi api_;
  std::atomic<int> list_requests_{0};
};

TEST_F(SyncApiTest, PathsArePercentEncodedByteByByte) {
  const std::string base = net::backend_function_url("sync-storage");
  EXPECT_EQ(sync_storage_request("download", "backups/2024-01-02/notes.json"),
            base + "?action=download&path=backups%2F2024-01-02%2Fnotes.json");
  EXPECT_EQ(sync_storage_request("upload", "a b-._~\xC3\xA9"), base + "?action=upload&path=a%20b-._~%C3%A9");
  // The backend decodes it back to the same folders and name.
  ASSERT_TRUE(sync_storage_upload(api_, "images/n\xC3\xB6te 1.bin", "bytes", "application/octet-stream").ok());
  EXPECT_EQ(read_file(cloud("u1") / "images" / "n\xC3\xB6te 1.bin"), "bytes");
  auto back = sync_storage_download(api_, "images/n\xC3\xB6te 1.bin");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back.bytes, "bytes");
  // An empty upload is an empty file.
  ASSERT_TRUE(sync_storage_upload(api_, "empty.json", "", "application/json").ok());
  EXPECT_EQ(sync_storage_download(api_, "empty.json").bytes, "");
}

TEST_F(SyncApiTest, WhatEachOperationAnswersForAMissingFile) {
  auto missing = sync_storage_download(api_, "snippets.json");
  EXPECT_TRUE(is_not_found_error(missing));
  EXPECT_EQ(missing.error, "File not found");
  EXPECT_TRUE(sync_storage_delete(api_, "snippets.json").ok());
  auto listed = sync_storage_list(api_, "nowhere");
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_TRUE(listed->empty());

  ASSERT_TRUE(sync_storage_upload(api_, "snippets.json", "{}", "application/json").ok());
  ASSERT_TRUE(sync_storage_delete(api_, "snippets.json").ok());
  EXPECT_FALSE(core::env().exists(cloud("u1") / "snippets.json"));

  faults({{"sync-storage",
           {{"upload", {{"status", 404}, {"body", "no bucket"}}},
            {"download", {{"status", 502}, {"body", "upstream answered 404"}}},
            {"list", {{"status", 500}, {"body", "<html>oops</html>"}}},
            {"delete", {{"status", 503}, {"body", "later"}}}}}});
  EXPECT_EQ(sync_storage_upload(api_, "a.json", "{}", "application/json").error(),
            "Upload failed (404 Not Found): no bucket");
  auto bad_gateway = sync_storage_download(api_, "a.json");
  EXPECT_FALSE(is_not_found_error(bad_gateway));  // a 5xx mentioning 404 is not a missing file
  EXPECT_EQ(bad_gateway.error, "Download failed (502 Bad Gateway): upstream answered 404");
  EXPECT_EQ(sync_storage_list(api_, "").error(), "List failed (500 Internal Server Error): <html>oops</html>");
  EXPECT_EQ(sync_storage_delete(api_, "a.json").error(), "Delete failed (503 Service Unavailable): later");
}

TEST_F(SyncApiTest, ListsPageByPageAndOnlyTheFolderItself) {
  for (int i = 0; i < 1000; ++i) write_file(cloud("u1") / "images" / ("img" + std::to_string(i)), "x");
  write_file(cloud("u1") / "images" / "deeper" / "not-listed", "x");
  auto all = sync_storage_list(api_, "images");
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all->size(), 1000u);
  EXPECT_EQ(list_requests_.load(), 2);  // the full page asks for the next, which is empty
  ASSERT_FALSE(all->empty());
  EXPECT_TRUE((*all)[0].id.has_value());
  EXPECT_EQ((*all)[0].metadata["size"], 1);

  write_file(cloud("u1") / "images" / "img1000", "x");
  list_requests_ = 0;
  EXPECT_EQ(sync_storage_list(api_, "images/")->size(), 1001u);
  EXPECT_EQ(list_requests_.load(), 2);
}

TEST_F(SyncApiTest, EachAccountReachesOnlyItsOwnFiles) {
  auto api2 = sync_http_client("u2", "tok2").value();
  ASSERT_TRUE(sync_storage_upload(api2, "notes.json", "u2's", "application/json").ok());
  EXPECT_TRUE(is_not_found_error(sync_storage_download(api_, "notes.json")));
  // Another user's id with this token, a foreign token, and escaping paths.
  SyncApi other_user{"u2", "tok1", api_.client, {}}, foreign_token{"u1", "nope", api_.client, {}};
  for (const auto& api : {other_user, foreign_token}) {
    auto r = sync_storage_download(api, "notes.json");
    EXPECT_FALSE(is_not_found_error(r));
    EXPECT_TRUE(r.error.starts_with("Download failed (401 Unauthorized): ")) << r.error;
    EXPECT_NE(r.error.find("INVALID_SESSION"), std::string::npos);
  }
  for (const char* path : {"../u2/notes.json", "a/../../u2/notes.json", "./notes.json", "a//b", "/notes.json",
                           "a\\b", ""}) {
    auto st = sync_storage_upload(api_, path, "x", "application/json");
    ASSERT_FALSE(st.ok()) << path;
    EXPECT_TRUE(st.error().starts_with("Upload failed (400 Bad Request)")) << path << ": " << st.error();
  }
  EXPECT_EQ(read_file(cloud("u2") / "notes.json"), "u2's");
}

TEST_F(SyncApiTest, StalledAndDroppedAnswersAreRequestFailures) {
  faults({{"sync-storage", {{"download", {{"drop", true}}}}}});
  auto dropped = sync_storage_download(api_, "x.json");
  EXPECT_TRUE(dropped.error.starts_with("Download request failed: ")) << dropped.error;
  EXPECT_FALSE(is_not_found_error(dropped));

  core::set_clock(nullptr);  // the stall waits in real time
  faults({{"sync-storage", {{"list", {{"stallMs", 1500}}}}}});
  auto quick = net::HttpClient::build({std::nullopt, std::chrono::milliseconds(200)});
  SyncApi impatient{"u1", "tok1", std::move(quick).value(), {}};
  auto stalled = sync_storage_list(impatient, "");
  ASSERT_FALSE(stalled.ok());
  EXPECT_TRUE(stalled.error().starts_with("List request failed: ")) << stalled.error();
}

TEST_F(SyncApiTest, TheVaultUploadIsGuarded) {
  const std::string v1 = R"({"ciphertext":"a","epoch":2})";
  const std::string v2 = R"({"ciphertext":"b","epoch":2})";
  const std::string older = R"({"ciphertext":"c","epoch":1})";
  EXPECT_EQ(raw_upload("vault.json", v1).status, 200);
  auto same = raw_upload("vault.json", v1);
  EXPECT_EQ(nlohmann::json::parse(same.body)["unchanged"], true);
  auto stale = raw_upload("vault.json", v2, std::string(64, '0'));
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(nlohmann::json::parse(stale.body)["error_code"], "VAULT_STALE_BASE");
  auto superseded = raw_upload("vault.json", older);
  EXPECT_EQ(nlohmann::json::parse(superseded.body)["ignored"], "superseded");
  EXPECT_EQ(read_file(cloud("u1") / "vault.json"), v1);
  // The right base replaces it.
  const auto digest = crypto::sha256(crypto::as_bytes(v1));
  std::string sha_v1;
  for (uint8_t b : digest) sha_v1 += fmt::format("{:02x}", b);
  EXPECT_EQ(raw_upload("vault.json", v2, sha_v1).status, 200);
  EXPECT_EQ(read_file(cloud("u1") / "vault.json"), v2);
}

TEST_F(SyncApiTest, AWriteNamingAnotherCopyIsRefusedAndChangesNothing) {
  const auto sha = [](const std::string& text) { return sha256_hex(text); };
  struct Step {
    const char* what;
    std::string body;
    std::optional<std::string> expected;  // none: no file expected
    bool stale;
  };
  const std::vector<Step> steps = {
      {"the first write, expecting no file", "A", std::nullopt, false},
      {"another first write", "B", std::nullopt, true},
      {"naming the copy there", "C", sha("A"), false},
      {"naming the copy before it", "D", sha("A"), true},
      {"naming a copy never stored", "E", sha("nothing"), true},
  };
  std::string stored;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    auto w = sync_storage_upload_if(api_, "snippets.json", s.body, "application/json", s.expected);
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(w->stale, s.stale);
    if (!s.stale) {
      stored = s.body;
      EXPECT_EQ(w->sha256, sha(s.body));
    }
    EXPECT_EQ(read_file(cloud("u1") / "snippets.json"), stored);
  }
  // The refusal is a plain answer.
  auto refused = raw_upload("snippets.json", "F", sha("A"));
  EXPECT_EQ(refused.status, 412);
  EXPECT_EQ(nlohmann::json::parse(refused.body)["error_code"], "STALE_WRITE");
  // A write without a name replaces whatever is there.
  EXPECT_EQ(raw_upload("snippets.json", "G").status, 200);
  EXPECT_EQ(read_file(cloud("u1") / "snippets.json"), "G");
}

TEST_F(SyncApiTest, SnapshotsListRestorePointsAndPlaintextAudit) {
  write_file(cloud("u1") / "snippets.json", std::string(100, 'x'));
  write_file(cloud("u1") / "unprotected_passwords.json", R"({"passwords":[{"id":"p1","password":"hunter2"}]})");
  auto first = backup_snapshot_request(api_);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ((*first)["files"], 2);
  EXPECT_EQ((*first)["folder"], "2025-12-06");
  EXPECT_EQ((*backup_snapshot_request(api_))["skipped"], true);

  // A day later snippets.json collapsed: the previous snapshot is pinned.
  clock_->advance(std::chrono::hours(24));
  write_file(cloud("u1") / "snippets.json", "{}");
  auto second = backup_snapshot_request(api_).value();
  EXPECT_EQ(second["pinnedPrevious"], "2025-12-06");

  auto pre = backup_api_call("POST", api_, "pre_restore").value();
  EXPECT_TRUE(pre["folder"].get<std::string>().starts_with("pre-restore-"));

  auto listed = backup_api_call("GET", api_, "list").value();
  ASSERT_EQ(listed["snapshots"].size(), 3u);
  bool pinned_seen = false;
  for (const auto& s : listed["snapshots"])
    if (s["folder"] == "2025-12-06") pinned_seen = s["pinned"] == true && s["files"].size() == 2;
  EXPECT_TRUE(pinned_seen) << listed.dump();

  auto audit = backup_api_call("POST", api_, "audit").value();
  EXPECT_EQ(audit["plaintextCopies"], 3);
  write_file(cloud("u1") / "unprotected_passwords.json", R"({"passwords":[]})");
  auto purge = backup_api_call("POST", api_, "purge_plaintext_v2").value();
  EXPECT_EQ(purge["deleted"], 3);
  EXPECT_EQ(purge["idsMissingFromLive"], 1);
  EXPECT_EQ(backup_api_call("POST", api_, "audit").value()["plaintextCopies"], 0);
}

TEST_F(SyncApiTest, SnapshotsBeyondThirtyArePrunedOldestFirst) {
  write_file(cloud("u1") / "snippets.json", "{}");
  for (int d = 1; d <= 30; ++d) write_file(cloud("u1") / "backups" / fmt::format("2025-11-{:02}", d) / "snippets.json", "{}");
  auto r = backup_snapshot_request(api_).value();
  ASSERT_EQ(r["pruneLog"].size(), 1u) << r.dump();
  EXPECT_EQ(r["pruneLog"][0], "pruned 2025-11-01");
  EXPECT_FALSE(core::env().exists(cloud("u1") / "backups" / "2025-11-01"));
}

TEST_F(SyncApiTest, BackupErrorsCarryStatusCodeAndMessage) {
  SyncApi foreign{"u1", "nope", api_.client, {}};
  EXPECT_EQ(backup_api_call("GET", foreign, "list").error(),
            "Backup list failed (401 Unauthorized INVALID_SESSION): unknown error");
  faults({{"backup-snapshot",
           {{"audit", {{"status", 500}, {"body", "<html>down</html>"}}},
            {"snapshot", {{"status", 403}, {"body", {{"error_code", ""}, {"error", 5}}}}},
            {"list", {{"status", 200}, {"body", nullptr}}}}}});
  EXPECT_TRUE(backup_api_call("POST", api_, "audit").error().starts_with("Backup response parse failed: "));
  EXPECT_EQ(backup_snapshot_request(api_).error(), "Backup snapshot failed (403 Forbidden): unknown error");
  EXPECT_TRUE(backup_api_call("GET", api_, "list").value().is_null());
}

TEST_F(SyncApiTest, OneClientPerProxySettingAndTheProxyIsLoggedWithoutCredentials) {
  auto again = sync_http_client("u2", "tok2").value();
  EXPECT_EQ(again.client, api_.client);
  write_file(folder() / "proxy.json", R"({"enabled":true,"url":"http://bob:s3cret-pw@127.0.0.1:9"})");
  net::proxy_config_reset_for_testing();
  auto proxied = sync_http_client("u1", "tok1");
  ASSERT_TRUE(proxied.ok()) << proxied.error();
  EXPECT_NE(proxied->client, api_.client);
  const std::string log = read_file(*app::session_log_path());
  EXPECT_NE(log.find("[sync/api] Using proxy: http://127.0.0.1:9"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret-pw"), std::string::npos);
  write_file(folder() / "proxy.json", R"({"enabled":true,"url":"not a url"})");
  net::proxy_config_reset_for_testing();
  auto bad = sync_http_client("u1", "tok1");
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("Invalid proxy URL: ")) << bad.error();
  std::filesystem::remove(folder() / "proxy.json");
  net::proxy_config_reset_for_testing();
}

TEST_F(SyncApiTest, ContainerKindsTravelSealed) {
  crypto::Key32 key{};
  key.fill(7);
  zcrypt::zcrypt_key_install("nk:test", key);
  std::vector<std::string> list = {"UnprotectedPasswords"};
  auto first = zcrypt_container_upload(api_, SyncFileType::Notes, R"({"notes":[]})", true, list, std::nullopt);
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first->stale);
  EXPECT_EQ(list, (std::vector<std::string>{"Notes", "UnprotectedPasswords"}));
  auto second = zcrypt_container_upload(api_, SyncFileType::Notes, R"({"notes":[]})", true, list, first->sha256);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->stale);
  EXPECT_EQ(list.size(), 2u);
  const std::string sealed = read_file(cloud("u1") / "notes.zc");
  EXPECT_TRUE(sealed.starts_with("ZCRY"));
  EXPECT_EQ(zc_container_open(SyncFileType::Notes, sealed).value(), R"({"notes":[]})");
  // Sealed as notes, it does not open as passwords.
  EXPECT_FALSE(zc_container_open(SyncFileType::UnprotectedPasswords, sealed).ok());

  std::vector<std::string> empty;
  EXPECT_EQ(zcrypt_container_upload(api_, SyncFileType::Templates, "{}", true, empty, std::nullopt).error(), "not a .zc type");
  EXPECT_EQ(zc_container_open(SyncFileType::Templates, sealed).error(), "not a .zc type");
  EXPECT_FALSE(core::env().exists(cloud("u1") / "templates.json"));
  ASSERT_TRUE(zcrypt_container_upload(api_, SyncFileType::Templates, "{}", false, empty, std::nullopt).ok());
  EXPECT_EQ(read_file(cloud("u1") / "templates.json"), "{}");
  EXPECT_TRUE(empty.empty());

  faults({{"sync-storage", {{"upload", {{"status", 500}, {"body", "no"}}}}}});
  EXPECT_FALSE(zcrypt_container_upload(api_, SyncFileType::UnprotectedPasswords, "{}", true, empty, std::nullopt).ok());
  EXPECT_TRUE(empty.empty());

  EXPECT_TRUE(unprotected_passwords_writable(true));  // latched, key held
  EXPECT_TRUE(unprotected_passwords_writable(false));
  zcrypt::zcrypt_key_clear();
  EXPECT_FALSE(unprotected_passwords_writable(true));
  EXPECT_TRUE(unprotected_passwords_writable(false));
  EXPECT_EQ(zcrypt_container_upload(api_, SyncFileType::Notes, "{}", true, empty, std::nullopt).error(),
            "Z-Crypt key unavailable");
}

}  // namespace
}  // namespace quillon::sync
