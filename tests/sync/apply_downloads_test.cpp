// Applying a downloaded kind: the bytes replace the local file unchanged and
// the owning store shows them at once; a reload that fails is logged with the
// kind's text and the download still counts as applied.
#include <filesystem>

#include <gtest/gtest.h>

#include "didivovuv_hotswaps/hotswap_store.h"
#include "auth/device_fingerprint.h"
#include "lib/wiring.h"
#include "monitor/storage.h"
#include "settings/list_stores/chords_store.h"
#include "support/temp_dir.h"
#include "sync/apply_downloads.h"
#include "sync/sync_cache.h"
#include "sync_fixture.h"
#include "vault/storage/vault_config.h"

namespace quillon::sync {
namespace {

using K = SyncFileType;

class ApplyDownloadsTest : public SyncDataTest {
 protected:
  void SetUp() override {
    SyncDataTest::SetUp();
    lib::wire_sync();
    didivovuv_hotswaps::hotswaps_store_reset();
    settings::chords_store_reset_for_testing();
  }
  void TearDown() override {
    didivovuv_hotswaps::hotswaps_store_reset();
    settings::chords_store_reset_for_testing();
    SyncDataTest::TearDown();
  }
};

constexpr char kHotswaps[] =
    R"({"hotswaps":[{"id":"h1","trigger":"teh","swaps":[{"replacement":"the"}],"updatedAt":"2026-01-01T00:00:00Z"}]})";

TEST_F(ApplyDownloadsTest, HotswapsReachTheMatchingSnapshot) {
  ASSERT_TRUE(didivovuv_hotswaps::hotswaps_cached()->hotswaps.empty());
  ASSERT_TRUE(sync_apply_downloads(K::DidivovuvHotswaps, kHotswaps).ok());
  EXPECT_EQ(quillon::testing::read_file(folder() / "didivovuv_hotswaps.json"), kHotswaps);  // unchanged bytes
  auto snap = didivovuv_hotswaps::hotswaps_cached();
  ASSERT_EQ(snap->hotswaps.size(), 1u);
  EXPECT_EQ(snap->hotswaps[0].trigger, "teh");
  EXPECT_EQ(log_count("INFO", "sync", "Reloading didivovuv_hotswaps.json data after sync"), 1);

  // A download that does not read is refused before it is written: the file
  // and the store keep what they had.
  auto bad = sync_apply_downloads(K::DidivovuvHotswaps, R"({"hotswaps":[{"trigger":"x"}]})");
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("Failed to read downloaded didivovuv_hotswaps.json: ")) << bad.error();
  EXPECT_EQ(quillon::testing::read_file(folder() / "didivovuv_hotswaps.json"), kHotswaps);
  EXPECT_EQ(didivovuv_hotswaps::hotswaps_cached()->hotswaps.size(), 1u);

  // One that reads but that the store's reload refuses is put back: the
  // kind fails with the store's own text.
  KindApplier refusing;
  refusing.reload = {{"Failed to reload didivovuv hotswaps: ", [] { return core::Status(core::err("refused")); }}};
  sync_kind_appliers_connect({{K::DidivovuvHotswaps, refusing}});
  const std::string other =
      R"({"hotswaps":[{"id":"h2","trigger":"adn","swaps":[{"replacement":"and"}],"updatedAt":"2026-01-02T00:00:00Z"}]})";
  auto refused = sync_apply_downloads(K::DidivovuvHotswaps, other);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Failed to reload didivovuv hotswaps: refused");
  EXPECT_EQ(quillon::testing::read_file(folder() / "didivovuv_hotswaps.json"), kHotswaps);
}

TEST_F(ApplyDownloadsTest, TheStoresHoldLastsThroughItsOwnReloadOnly) {
  // What each step saw of the hold: a save of the store between the write and
  // its reload would put the older record back over the download.
  int holds = 0;
  bool held = false;
  std::vector<bool> seen;
  KindApplier a;
  a.hold = [&]() -> std::shared_ptr<void> {
    ++holds;
    held = true;
    return std::shared_ptr<void>(nullptr, [&](void*) { held = false; });
  };
  a.reload = {{"", [&] { seen.push_back(held); return core::Status{}; }},
              {"", [&] { seen.push_back(held); return core::Status{}; }}};
  sync_kind_appliers_connect({{K::DidivovuvHotswaps, a}});
  ASSERT_TRUE(sync_apply_downloads(K::DidivovuvHotswaps, kHotswaps).ok());
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(held);

  // A refused reload releases the hold before the previous file is put back
  // under a hold of its own.
  seen.clear();
  a.reload = {{"Failed: ", [&] { seen.push_back(held); return core::Status(core::err("refused")); }}};
  sync_kind_appliers_connect({{K::DidivovuvHotswaps, a}});
  EXPECT_FALSE(sync_apply_downloads(K::DidivovuvHotswaps, R"({"hotswaps":[]})").ok());
  EXPECT_EQ(holds, 3);
  EXPECT_FALSE(held);
  EXPECT_EQ(quillon::testing::read_file(folder() / "didivovuv_hotswaps.json"), kHotswaps);
}

TEST_F(ApplyDownloadsTest, MonitorProfilesReloadWithTheConnectionSettings) {
  monitor::monitor_store_reset();
  ASSERT_TRUE(monitor::monitor_profiles_get_all().empty());
  const std::string doc = R"({"profiles":[{"id":"m1","name":"Desk","deviceId":")" + auth::device_fingerprint() +
                          R"(","monitors":[],"createdAt":"1","updatedAt":"1"},{"id":"o1","name":"Other","deviceId":"d2",)"
                          R"("monitors":[],"createdAt":"1","updatedAt":"1"}],"sshHost":"mac.local","sshPort":2222})";
  ASSERT_TRUE(sync_apply_downloads(K::MonitorProfiles, doc).ok());
  auto mine = monitor::monitor_profiles_get_all();
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].name, "Desk");
  EXPECT_EQ(monitor::monitor_ssh_config_get(), (monitor::MonitorSshConfig{false, "mac.local", 2222, ""}));
  monitor::monitor_store_reset();
}

TEST_F(ApplyDownloadsTest, ListStoresPublishTheDownload) {
  ASSERT_TRUE(settings::chords_snapshot().empty());
  const std::string chords =
      R"({"chords":[{"id":"c1","keys":["x"],"action":{"type":"toggle_madness"},"label":"one","updatedAt":"1"}]})";
  ASSERT_TRUE(sync_apply_downloads(K::Chords, chords).ok());
  auto published = settings::chords_published();
  ASSERT_EQ(published->items.size(), 1u);
  EXPECT_EQ(published->items[0].label, "one");
}

TEST_F(ApplyDownloadsTest, VaultFilesAreWrittenWithoutAReload) {
  const std::string config = vault::vault_config_to_json(vault::VaultConfig{});
  ASSERT_TRUE(sync_apply_downloads(K::VaultConfig, config).ok());
  EXPECT_EQ(quillon::testing::read_file(sync_local_path(K::VaultConfig)), config);
  EXPECT_EQ(log_count("INFO", "sync", "Vault file updated from cloud — vault will need re-unlock"), 1);
  EXPECT_EQ(log_count("INFO", "sync", "Reloading vault_config.json data after sync"), 1);
}

TEST_F(ApplyDownloadsTest, RefusalsAndWriteFailuresLeaveTheFileAlone) {
  // A papers document that does not read never reaches the database.
  auto papers = sync_apply_downloads(K::Papers, R"({"papers":[{"id":"x"}]})");
  ASSERT_FALSE(papers.ok());
  EXPECT_TRUE(papers.error().starts_with("Failed to read downloaded references_papers.json: ")) << papers.error();

  // A folder squatting the file's name: the atomic rename cannot replace it.
  std::filesystem::create_directories(folder() / "snippets.json" / "inside");
  auto blocked = sync_apply_downloads(K::Snippets, R"({"snippets":[],"folders":[],"settings":{}})");
  ASSERT_FALSE(blocked.ok());
  EXPECT_TRUE(blocked.error().starts_with("Failed to read file: ")) << blocked.error();
  EXPECT_TRUE(std::filesystem::is_directory(folder() / "snippets.json" / "inside"));
  EXPECT_EQ(log_count("INFO", "sync", "Reloading snippets.json data after sync"), 0);
}

}  // namespace
}  // namespace quillon::sync
