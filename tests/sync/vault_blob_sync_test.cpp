// The vault blob in sync, against the real local backend: one device runs
// the route, the other device's uploads are written into the backend's
// storage folder. Covers the epoch guard, the entry merge of equal epochs,
// the stale-base answer, identical bytes, a conflict copy that cannot be
// written (nothing is replaced) and a blob saved during the merge; and the
// vault configuration written by another device during its route.
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../vault/vault_fixture.h"
#include "lib/wiring.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "support/fault_env.h"
#include "support/forwarding_env.h"
#include "sync/local_copy.h"
#include "sync/sync_manager.h"
#include "sync/updated_at.h"
#include "vault/storage/vault_config.h"
#include "vault/vault_blob_sync.h"
#include "vault/vault_config_merge.h"

namespace quillon::vault {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillon::testing::read_file;
using quillon::testing::write_file;
using K = sync::SyncFileType;

std::string fake_blob(uint32_t epoch, const std::string& tag) {
  return json{{"nonce", "AAAA"}, {"ciphertext", tag}, {"salt", "AAAA"}, {"epoch", epoch}}.dump(2);
}

VaultEntry entry(const std::string& id, const std::string& updated) {
  VaultEntry e;
  e.id = id;
  e.name = "Name " + id;
  e.abbreviation = "ab" + id;
  e.password = "pw-" + id;
  e.createdAt = "2026-01-01T00:00:00+00:00";
  e.updatedAt = updated;
  return e;
}

std::vector<std::string> ids(const std::vector<VaultEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

class VaultBlobSyncTest : public testing::VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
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
    write_file(data() / "backend.json", json({{"url", backend_->url()}, {"anonKey", "anon"}}).dump());
    net::backend_config_reset_for_testing();
    const int64_t far = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24 * 3650))
                            .count();
    ASSERT_TRUE(backend_->store().put_sessions({{"tok1", "user-1", far}}).ok());
    auto m = sync::sync_manager_new("user-1", "tok1", "fp-test", [this](const std::string& event, const auto&) {
      events_.push_back(event);
    });
    ASSERT_TRUE(m.ok()) << m.error();
    m_.emplace(std::move(m).value());
    fs::create_directories(vault_dir());
  }
  void TearDown() override {
    m_.reset();
    backend_.reset();
    net::backend_config_reset_for_testing();
    VaultTest::TearDown();
  }
  fs::path cloud_file() const { return backend_dir_.path() / "sync_storage" / "user-1" / "vault.json"; }
  // Another device's upload.
  void cloud_has(const std::string& blob, const std::string& time = "2026-03-01T10:00:00+00:00") {
    fs::create_directories(cloud_file().parent_path());
    write_file(cloud_file(), blob);
    sync::sync_metadata_set_updated_at(metadata_, K::Vault, time);
  }
  void base(const std::string& blob, const std::string& ts) { vault_sync_base_save({sync::sha256_hex(blob), ts}); }
  core::Result<sync::SyncFileOutcome> route() { return vault_sync_route(*m_, metadata_); }
  std::vector<std::string> conflict_copies() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(vault_dir()))
      if (e.path().filename().string().starts_with("vault.conflict-")) out.push_back(e.path().filename().string());
    return out;
  }
  std::string sealed(const std::vector<VaultEntry>& entries) {
    auto b = vault_entry_serialize(entries, shared_vault().key, 0, false);
    EXPECT_TRUE(b.ok()) << b.error();
    return b.ok() ? *b : std::string();
  }

  quillon::testing::TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  std::function<void(const std::string& action, const std::string& path)> on_storage_request_;
  std::optional<sync::SyncManager> m_;
  sync::CloudSyncMetadata metadata_ = sync::sync_metadata_default();
  std::vector<std::string> events_;
};

// The download guard from local epoch 7: a regression is kept as a
// "cloud-old-epoch" copy and the local blob goes up against the cloud's
// hash; +256 installs; +257 is refused without a copy.
TEST_F(VaultBlobSyncTest, EpochGuardOnDownload) {
  struct Case {
    uint32_t cloud_epoch;
    bool installed;
    bool copy;
  } cases[] = {{5, false, true}, {263, true, false}, {264, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cloud_epoch);
    for (auto& f : conflict_copies()) fs::remove(vault_dir() / f);
    const std::string local = fake_blob(7, "LOCAL"), cloud = fake_blob(c.cloud_epoch, "CLOUD");
    write_file(data_file(), local);
    base(local, "2026-01-01T00:00:00+00:00");
    cloud_has(cloud);
    auto r = route();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(data_file()), c.installed ? cloud : local);
    const auto copies = conflict_copies();
    ASSERT_EQ(copies.size(), c.copy ? 1u : 0u);
    if (c.copy) {
      EXPECT_TRUE(copies[0].ends_with("-cloud-old-epoch.json")) << copies[0];
      EXPECT_EQ(read_file(vault_dir() / copies[0]), cloud);
      // The regressed cloud blob was the expected base: the server took ours.
      EXPECT_EQ(read_file(cloud_file()), local);
      EXPECT_TRUE(r->uploaded);
    }
    if (c.installed) {
      EXPECT_EQ(vault_sync_base_load()->sha256, sync::sha256_hex(cloud));
    }
    // The file's time is that of the cloud copy it now agrees with: the
    // installed one's, or that of this device's upload.
    if (c.installed || c.copy) {
      EXPECT_EQ(sync::sync_latest_updated_at(K::Vault, ""), sync::sync_metadata_updated_at(metadata_, K::Vault));
    }
  }
}

// Equal epochs with the vault unlocked merge entry by entry: the newer of
// each pair (instants, not texts), then what only one side has.
TEST_F(VaultBlobSyncTest, EqualEpochsMergeEntries) {
  open_shared({entry("a", "2026-03-01T10:00:00+00:00"), entry("b", "2026-03-01T10:00:00+00:00")});
  const std::string local = sealed(vault_entries_snapshot());
  write_file(data_file(), local);
  // The cloud's "a" is newer although its text sorts lower (+02:00 offset).
  cloud_has(sealed({entry("a", "2026-03-01T12:30:00+02:00"), entry("c", "2026-03-01T09:00:00+00:00")}));
  auto r = route();  // no base: reconcile
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->uploaded);
  auto merged = vault_blob_open_entries(read_file(data_file()));
  ASSERT_TRUE(merged);
  EXPECT_EQ(ids(*merged), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ((*merged)[0].updatedAt, "2026-03-01T12:30:00+02:00");
  EXPECT_EQ(ids(vault_entries_snapshot()), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(read_file(cloud_file()), read_file(data_file()));
  EXPECT_EQ(events_, (std::vector<std::string>{"refresh-vault", "vault-sync-reloaded"}));
  EXPECT_TRUE(conflict_copies().empty());
  EXPECT_EQ(vault_sync_base_load()->sha256, sync::sha256_hex(read_file(data_file())));
}

TEST_F(VaultBlobSyncTest, MergeCountsAndTies) {
  auto m = vault_entries_merge({entry("a", "2026-03-01T10:00:00Z"), entry("b", "x")},
                               {entry("a", "2026-03-01T10:00:00Z"), entry("c", "y")});
  EXPECT_EQ(ids(m.entries), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(entry_merge_stats_text(m.stats),
            "EntryMergeStats { only_local: 1, only_cloud: 1, local_newer: 0, cloud_newer: 0 }");
  EXPECT_TRUE(vault_entry_is_newer("2026-03-01T10:00:00+00:00", "2026-03-01T11:00:00+02:00"));
  EXPECT_TRUE(vault_entry_is_newer("b", "a"));
}

// A server holding another blob than the expected one refuses the upload;
// nothing moves, and no error is reported.
TEST_F(VaultBlobSyncTest, StaleBaseIsNotOverwritten) {
  const std::string theirs = fake_blob(3, "THEIRS"), ours = fake_blob(3, "OURS");
  cloud_has(theirs);
  base(ours, "2026-01-01T00:00:00+00:00");
  VaultSyncContext ctx{*m_, metadata_};
  auto up = vault_blob_upload(ctx, ours, sync::sha256_hex(ours), "local edit", sync::sha256_hex(fake_blob(3, "OLD")));
  ASSERT_TRUE(up.ok()) << up.error();
  EXPECT_FALSE(*up);
  EXPECT_EQ(read_file(cloud_file()), theirs);
  EXPECT_EQ(vault_sync_base_load()->sha256, sync::sha256_hex(ours));
  EXPECT_EQ(sync::sync_metadata_updated_at(metadata_, K::Vault), "2026-03-01T10:00:00+00:00");
}

// Byte-identical blobs without a base: only the base is written, and the
// file takes the cloud copy's time.
TEST_F(VaultBlobSyncTest, IdenticalBytesOnlyRecordTheBase) {
  const std::string blob = fake_blob(4, "SAME");
  write_file(data_file(), blob);
  cloud_has(blob, "2026-04-01T00:00:00+00:00");
  auto r = route();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->uploaded);
  EXPECT_FALSE(r->downloaded);
  auto b = vault_sync_base_load();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->sha256, sync::sha256_hex(blob));
  EXPECT_EQ(b->cloudTs, "2026-04-01T00:00:00+00:00");
  EXPECT_EQ(sync::sync_latest_updated_at(K::Vault, ""), "2026-04-01T00:00:00+00:00");
  EXPECT_TRUE(events_.empty());
}

// The vault locked and both sides changed: the local blob must be kept as a
// copy before the cloud's is installed. When the copy cannot be written,
// nothing is replaced and the kind fails this pass.
TEST_F(VaultBlobSyncTest, ConflictCopyFailureKeepsTheLocalBlob) {
  const std::string local = fake_blob(2, "LOCAL"), cloud = fake_blob(2, "CLOUD");
  write_file(data_file(), local);
  cloud_has(cloud);
  auto env = std::make_shared<quillon::testing::FaultEnv>();
  core::set_env(env);
  env->arm();
  env->fail_nth(quillon::testing::FaultOp::Rename, 1, ENOSPC);
  auto r = route();
  env_.restore();
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("conflict copy not saved"), std::string::npos) << r.error();
  EXPECT_EQ(read_file(data_file()), local);
  EXPECT_TRUE(conflict_copies().empty());

  // The next pass, with a working disk, keeps the copy and installs.
  auto again = route();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(read_file(data_file()), cloud);
  const auto copies = conflict_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].ends_with("-local.json"));
  EXPECT_EQ(read_file(vault_dir() / copies[0]), local);
  EXPECT_EQ(events_, (std::vector<std::string>{"vault-sync-conflict", "refresh-vault"}));
}

// Saves the local vault.json on the Nth read of it: the user saving while
// the pass runs.
class SaveDuringPassEnv : public quillon::testing::ForwardingEnv {
 public:
  SaveDuringPassEnv(core::Path file, int nth, std::string bytes)
      : file_(std::move(file)), nth_(nth), bytes_(std::move(bytes)) {}
  core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& p) override {
    if (p == file_ && ++reads_ == nth_) (void)ForwardingEnv::write_file_atomic(p, bytes_);
    return ForwardingEnv::open_readable(p);
  }

 private:
  core::Path file_;
  int nth_, reads_ = 0;
  std::string bytes_;
};

TEST_F(VaultBlobSyncTest, BlobSavedDuringMergeIsLeftForNextPass) {
  open_shared({entry("a", "2026-03-01T10:00:00+00:00")});
  const std::string local = sealed(vault_entries_snapshot());
  const std::string saved = sealed({entry("a", "2026-03-01T10:00:00+00:00"), entry("n", "2026-03-02T00:00:00+00:00")});
  write_file(data_file(), local);
  const std::string cloud = sealed({entry("c", "2026-03-01T09:00:00+00:00")});
  cloud_has(cloud);
  core::set_env(std::make_shared<SaveDuringPassEnv>(data_file(), 2, saved));
  auto r = route();
  env_.restore();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->deferred);
  EXPECT_FALSE(r->uploaded);
  EXPECT_EQ(read_file(data_file()), saved);
  EXPECT_EQ(read_file(cloud_file()), cloud);
}

YubiKeyWrap wrap(const std::string& label) {
  YubiKeyWrap w;
  w.label = label;
  w.challenge = "Y2g=";
  w.kekSalt = "c2E=";
  w.wrapNonce = "bm8=";
  w.wrappedVaultKey = "d3I=";
  w.createdAt = "2026-01-01T00:00:00+00:00";
  return w;
}

VaultConfig config_with(const std::string& hash, const std::vector<std::string>& wraps) {
  VaultConfig c;
  c.password_hash = hash;
  c.salt = "c2FsdA==";
  c.createdAt = "2026-01-01T00:00:00+00:00";
  c.version = 2;
  for (const auto& label : wraps) c.yubikeyWraps.push_back(wrap(label));
  return c;
}

// This device enrolled a key; another device changes the password and
// uploads its copy between this device's read of the cloud copy and its
// write. The write names the copy it read, so it is refused; the route reads
// again and merges: both sides end with the other device's password and
// every key.
TEST_F(VaultBlobSyncTest, AConfigWrittenByAnotherDeviceDuringTheRouteIsMergedNotReplaced) {
  lib::wire_sync();
  const fs::path cloud_config = cloud_file().parent_path() / "vault_config.json";
  fs::create_directories(cloud_config.parent_path());
  write_file(cloud_config, vault_config_to_json(config_with("hash-1", {"shared"})));
  sync::sync_metadata_set_updated_at(metadata_, K::VaultConfig, "2020-01-01T00:00:00+00:00");
  write_file(config_file(), vault_config_to_json(config_with("hash-1", {"shared", "mine"})));
  // This device's file was last changed well before the pass.
  fs::last_write_time(config_file(), fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  const std::string theirs = vault_config_to_json(config_with("hash-2", {"shared", "theirs"}));
  bool written = false;
  on_storage_request_ = [&](const std::string& action, const std::string& path) {
    if (action != "upload" || path != "vault_config.json" || written) return;
    write_file(cloud_config, theirs);
    written = true;
  };

  auto r = vault_config_sync_route(*m_, metadata_);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(written);
  EXPECT_TRUE(r->uploaded);
  EXPECT_FALSE(r->deferred);
  for (const fs::path& p : {cloud_config, config_file()}) {
    SCOPED_TRACE(p.string());
    auto c = vault_config_from_json_str(read_file(p));
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(c->password_hash, "hash-2");
    std::vector<std::string> labels;
    for (const auto& w : c->yubikeyWraps) labels.push_back(w.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"mine", "shared", "theirs"}));
  }
  // The cloud time moved past the one the pass read, so the other devices
  // read the merged copy.
  EXPECT_GT(*sync::sync_metadata_updated_at(metadata_, K::VaultConfig), "2020-01-01T00:00:00+00:00");
}

}  // namespace
}  // namespace quillon::vault
