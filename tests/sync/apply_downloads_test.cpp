// Applying a downloaded kind: the bytes replace the local file unchanged and
// the owning store shows them at once; a reload that fails is logged with the
// kind's text and the download still counts as applied.
#include <filesystem>

#include <gtest/gtest.h>

#include "didivovuv_hotswaps/hotswap_store.h"
#include "lib/wiring.h"
#include "settings/list_stores/chords_store.h"
#include "support/temp_dir.h"
#include "sync/apply_downloads.h"
#include "sync/sync_cache.h"
#include "sync_fixture.h"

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

  // An unreadable download is still written, the store keeps what it had and
  // the failure is logged once, under the kind's own text.
  ASSERT_TRUE(sync_apply_downloads(K::DidivovuvHotswaps, R"({"hotswaps":[{"trigger":"x"}]})").ok());
  EXPECT_EQ(didivovuv_hotswaps::hotswaps_cached()->hotswaps.size(), 1u);
  const std::string log = quillon::testing::read_file(*app::session_log_path());
  EXPECT_NE(log.find("[sync] Failed to reload didivovuv hotswaps: "), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed to reload hotswaps: "), std::string::npos) << log;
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
  ASSERT_TRUE(sync_apply_downloads(K::VaultConfig, R"({"v":1})").ok());
  EXPECT_EQ(quillon::testing::read_file(sync_local_path(K::VaultConfig)), R"({"v":1})");
  EXPECT_EQ(log_count("INFO", "sync", "Vault file updated from cloud — vault will need re-unlock"), 1);
  EXPECT_EQ(log_count("INFO", "sync", "Reloading vault_config.json data after sync"), 0);
}

TEST_F(ApplyDownloadsTest, RefusalsAndWriteFailuresLeaveTheFileAlone) {
  auto papers = sync_apply_downloads(K::Papers, R"({"papers":[]})");
  ASSERT_FALSE(papers.ok());
  EXPECT_EQ(papers.error(), "no store for Papers on this device");

  // A folder squatting the file's name: the atomic rename cannot replace it.
  std::filesystem::create_directories(folder() / "snippets.json" / "inside");
  auto blocked = sync_apply_downloads(K::Snippets, R"({"snippets":[]})");
  ASSERT_FALSE(blocked.ok());
  EXPECT_TRUE(blocked.error().starts_with("Failed to write file: ")) << blocked.error();
  EXPECT_TRUE(std::filesystem::is_directory(folder() / "snippets.json" / "inside"));
  EXPECT_EQ(log_count("INFO", "sync", "Reloading snippets.json data after sync"), 0);
}

}  // namespace
}  // namespace quillon::sync
