// The sync cache file, its entries and the settings base; the cloud sync
// metadata's file form.
#include <gtest/gtest.h>

#include "sync/content_hash.h"
#include "sync/sync_cache.h"
#include "sync/utc_stamp.h"
#include "support/temp_dir.h"
#include "sync_fixture.h"

namespace quillon::sync {
namespace {

using K = SyncFileType;
using quillon::testing::read_file;
using quillon::testing::write_file;

class SyncCacheTest : public SyncDataTest {};

TEST_F(SyncCacheTest, SavesAndLoadsEveryEntry) {
  SyncCache cache;
  sync_cache_insert(cache, K::Snippets, {"v3:aa", "2026-01-01T00:00:00+00:00", "2026-01-02T00:00:00+00:00"});
  sync_cache_insert(cache, K::Chords, {"v3:bb", std::nullopt, "2026-01-03T00:00:00+00:00"});
  ASSERT_TRUE(sync_cache_save(cache).ok());
  EXPECT_EQ(sync_cache_load(), cache);
  EXPECT_NE(read_file(folder() / "sync_cache.json").find("\"cloudTimestamp\": null"), std::string::npos);
  sync_cache_remove(cache, K::Chords);
  EXPECT_FALSE(sync_cache_entry(cache, K::Chords));
  EXPECT_EQ(sync_cache_entry(cache, K::Snippets)->localHash, "v3:aa");
}

TEST_F(SyncCacheTest, ReadsLenientlyAndEmptiesOnAnyError) {
  struct Case {
    const char* what;
    std::string text;
    size_t entries;  // 0: the whole cache reads as empty
  } cases[] = {
      {"unknown members, no cloud time", R"({"x":1,"files":{"Notes":{"localHash":"h","syncedAt":"s","y":2}}})", 1},
      {"array forms", R"([{"Notes":["h",null,"s"],"Chords":{"localHash":"h","cloudTimestamp":"c","syncedAt":"s"}}])", 2},
      {"an entry without syncedAt", R"({"files":{"Notes":{"localHash":"h"},"Chords":{"localHash":"h","syncedAt":"s"}}})", 0},
      {"a repeated member", R"({"files":{"Notes":{"localHash":"h","localHash":"g","syncedAt":"s"}}})", 0},
      {"no files", R"({})", 0},
      {"not JSON", "{", 0},
  };
  for (const auto& c : cases) {
    write_file(folder() / "sync_cache.json", c.text);
    EXPECT_EQ(sync_cache_load().files.size(), c.entries) << c.what;
    // The file is left as it was until the next save.
    EXPECT_EQ(read_file(folder() / "sync_cache.json"), c.text) << c.what;
  }
}

TEST_F(SyncCacheTest, RecordTakesTheHashAndTheCloudTime) {
  CloudSyncMetadata m = sync_metadata_default();
  sync_metadata_set_updated_at(m, K::Templates, "2026-02-01T00:00:00+00:00");
  SyncCache cache;
  sync_cache_record(cache, K::Templates, "{}", m);
  sync_cache_record(cache, K::Chords, "{}", m);
  EXPECT_EQ(*sync_cache_entry(cache, K::Templates),
            (FileSyncInfo{content_hash_v3(K::Templates, "{}"), "2026-02-01T00:00:00+00:00", utc_stamp_now()}));
  EXPECT_EQ(sync_cache_entry(cache, K::Chords)->cloudTimestamp, std::nullopt);
}

TEST_F(SyncCacheTest, UpgradesOnlyAnUnchangedOlderSchemeHash) {
  const FileSyncInfo old{"0123456789abcdef", "c", "s"};
  struct Case {
    const char* what;
    FileSyncInfo stored;
    bool local_changed;
    std::optional<std::string> current;
    std::string expected_hash;
  } cases[] = {
      {"unchanged legacy hash", old, false, "v3:new", "v3:new"},
      {"changed locally", old, true, "v3:new", old.localHash},
      {"no current hash", old, false, std::nullopt, old.localHash},
      {"already v3", {"v3:old", "c", "s"}, false, "v3:new", "v3:old"},
  };
  for (const auto& c : cases) {
    SyncCache cache;
    sync_cache_insert(cache, K::Notes, c.stored);
    sync_cache_upgrade_hash(cache, K::Notes, c.local_changed, c.current);
    auto e = *sync_cache_entry(cache, K::Notes);
    EXPECT_EQ(e.localHash, c.expected_hash) << c.what;
    EXPECT_EQ(e.cloudTimestamp, c.stored.cloudTimestamp) << c.what;
    EXPECT_EQ(e.syncedAt, c.stored.syncedAt) << c.what;
  }
  SyncCache empty;
  sync_cache_upgrade_hash(empty, K::Notes, false, "v3:x");
  EXPECT_TRUE(empty.files.empty());
}

TEST_F(SyncCacheTest, LocalPathsAndTheSettingsBase) {
  EXPECT_EQ(sync_local_path(K::Chords), folder() / "chords.json");
  EXPECT_EQ(sync_local_path(K::Papers), folder() / "references_papers.json");
  EXPECT_EQ(sync_local_path(K::VaultConfig).filename(), "vault_config.json");
  EXPECT_EQ(sync_local_path(K::VaultConfig).parent_path().parent_path(), folder() / "vault");

  EXPECT_FALSE(settings_sync_base_load());
  settings_sync_base_save("{\n  \"a\": 1\n}");
  EXPECT_EQ(read_file(settings_sync_base_path()), "{\n  \"a\": 1\n}");
  EXPECT_EQ(settings_sync_base_load(), nlohmann::json::parse(R"({"a":1})"));
  EXPECT_EQ(read_file(settings_sync_base_copy_path()), "{\n  \"a\": 1\n}");
  // A damaged base is set aside and its copy stands in; without a readable
  // copy there is no base.
  for (const char* bad : {"{broken", "[1, 2]"}) {
    SCOPED_TRACE(bad);
    write_file(settings_sync_base_path(), bad);
    EXPECT_EQ(settings_sync_base_load(), nlohmann::json::parse(R"({"a":1})"));
    EXPECT_FALSE(std::filesystem::exists(settings_sync_base_path()));
  }
  EXPECT_EQ(set_aside("settings_sync_base.json").size(), 2u);
  write_file(settings_sync_base_copy_path(), "");
  EXPECT_FALSE(settings_sync_base_load());
  EXPECT_EQ(set_aside("settings_sync_base.copy.json"), std::vector<std::string>{""});
}

TEST(CloudMetadata, WritesOnlyWhatIsPresentInItsOrder) {
  CloudSyncMetadata m = sync_metadata_default();
  EXPECT_EQ(sync_metadata_to_json_str(m), "{\n  \"version\": 2,\n  \"lastDeviceSync\": {}\n}");
  sync_metadata_set_updated_at(m, K::ReferenceFolders, "t2");
  sync_metadata_set_updated_at(m, K::GeniusSnippets, "t1");
  m.last_device_sync["dev"] = "t3";
  m.zc_containers = {"Notes"};
  m.profiles = std::map<std::string, nlohmann::json>{};
  EXPECT_EQ(sync_metadata_to_json_str(m),
            "{\n  \"version\": 2,\n  \"geniusUpdatedAt\": \"t1\",\n  \"referenceFoldersUpdatedAt\": \"t2\",\n"
            "  \"lastDeviceSync\": {\n    \"dev\": \"t3\"\n  },\n  \"zcContainers\": [\n    \"Notes\"\n  ],\n"
            "  \"profiles\": {}\n}");
  EXPECT_EQ(sync_metadata_from_json_str(sync_metadata_to_json_str(m)).value(), m);
}

TEST(CloudMetadata, ReadingRules) {
  auto m = sync_metadata_from_json_str(
      R"({"version":7,"snippetsUpdatedAt":null,"chordsUpdatedAt":"c","other":1,"lastDeviceSync":{"d":"t"}})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, 7u);
  EXPECT_FALSE(sync_metadata_updated_at(*m, K::Snippets));
  EXPECT_EQ(sync_metadata_updated_at(*m, K::Chords), "c");
  EXPECT_FALSE(m->profiles);
  // The unknown member and the null time are not written back.
  EXPECT_EQ(sync_metadata_to_json_str(*m).find("other"), std::string::npos);
  EXPECT_EQ(sync_metadata_to_json_str(*m).find("snippetsUpdatedAt"), std::string::npos);

  struct Case {
    const char* text;
    const char* error;
  } bad[] = {
      {R"({"lastDeviceSync":{}})", "missing field `version`"},
      {R"({"version":2})", "missing field `lastDeviceSync`"},
      {R"({"version":2,"lastDeviceSync":{},"version":2})", "duplicate field `version`"},
      {R"({"version":2,"lastDeviceSync":{},"notesUpdatedAt":5})", "invalid type"},
  };
  for (const auto& c : bad) {
    auto r = sync_metadata_from_json_str(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
  }
}

TEST(CloudMetadata, CloudVaultAndContainerList) {
  CloudSyncMetadata m = sync_metadata_default();
  EXPECT_FALSE(sync_metadata_has_cloud_vault(m));
  sync_metadata_set_updated_at(m, K::VaultConfig, "t");
  EXPECT_TRUE(sync_metadata_has_cloud_vault(m));
  EXPECT_TRUE(zc_container_listed(K::Notes, {"Notes", "UnprotectedPasswords"}));
  EXPECT_FALSE(zc_container_listed(K::Notes, {"notes"}));
  // A change of any written member changes the value a pass compares.
  const auto before = sync_metadata_json_value(m);
  m.last_device_sync["d"] = "t";
  EXPECT_NE(sync_metadata_json_value(m), before);
}

}  // namespace
}  // namespace quillon::sync
