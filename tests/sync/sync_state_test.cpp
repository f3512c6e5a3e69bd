#include "sync/sync_state.h"

#include <cerrno>
#include <thread>

#include "core/env.h"
#include "support/fault_env.h"
#include "sync/cloud_vault_exists.h"
#include "sync/sync_record_change.h"
#include "sync/sync_fixture.h"

namespace quillon::sync {
namespace {

using quillon::testing::read_file;
using quillon::testing::write_file;

class SyncStateFile : public SyncDataTest {
 protected:
  std::filesystem::path path() const { return folder() / "sync_state.json"; }
};

TEST_F(SyncStateFile, MissingFileReadsAsDefaultsAndSaveWritesEveryMemberInOrder) {
  EXPECT_EQ(sync_state_load(), SyncState{});
  ASSERT_TRUE(sync_state_save(SyncState{}));
  EXPECT_EQ(read_file(path()),
            "{\n"
            "  \"lastSyncTime\": null,\n"
            "  \"pendingChanges\": [],\n"
            "  \"syncEnabled\": true,\n"
            "  \"syncIntervalSecs\": 900,\n"
            "  \"lastBackupSnapshotDate\": null,\n"
            "  \"cloudVaultExists\": null,\n"
            "  \"syncIntervalV2\": true\n"
            "}");
}

TEST_F(SyncStateFile, RoundTripsEveryMember) {
  SyncState s;
  s.last_sync_time = "2025-12-06T05:46:40.500+00:00";
  s.pending_changes = {{SyncFileType::Chords, "2025-12-06T05:46:41+00:00"},
                       {SyncFileType::ReferenceFolders, "2025-12-06T05:46:42+00:00"}};
  s.sync_enabled = false;
  s.sync_interval_secs = 3600;
  s.last_backup_snapshot_date = "2025-12-06";
  s.cloud_vault_exists = false;
  s.sync_interval_v2 = false;
  ASSERT_TRUE(sync_state_save(s));
  EXPECT_EQ(sync_state_load(), s);
  EXPECT_NE(read_file(path()).find("\"file_type\": \"ReferenceFolders\""), std::string::npos);
}

// Readable texts and the state they give, over the defaults of a read.
TEST(SyncStateReader, ReadsObjectAndArrayFormsWithTheirAbsentMembers) {
  struct Case {
    const char* text;
    bool enabled;
    uint64_t interval;
    bool v2;
    std::optional<std::string> last_sync;
    size_t pending;
  } cases[] = {
      {R"({"pendingChanges": [], "syncEnabled": false, "syncIntervalSecs": 60})", false, 60, false, {}, 0},
      {R"({"syncIntervalV2": true, "x": [1], "syncIntervalSecs": 5, "syncEnabled": true,
           "pendingChanges": [{"timestamp": "t", "file_type": "Notes"}], "lastSyncTime": "L"})",
       true, 5, true, "L", 1},
      {R"(["L", [], false, 300])", false, 300, false, "L", 0},
      {R"([null, [["Papers", "t"]], true, 900, null, true, true])", true, 900, true, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = sync_state_from_json_str(c.text);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->sync_enabled, c.enabled);
    EXPECT_EQ(s->sync_interval_secs, c.interval);
    EXPECT_EQ(s->sync_interval_v2, c.v2);
    EXPECT_EQ(s->last_sync_time, c.last_sync);
    EXPECT_EQ(s->pending_changes.size(), c.pending);
  }
}

TEST_F(SyncStateFile, UnreadableFilesReadAsDefaultsAndAreSetAside) {
  const char* bad[] = {
      R"({"pendingChanges": [], "syncIntervalSecs": 60})",                                // no syncEnabled
      R"({"pendingChanges": [], "syncEnabled": false, "syncEnabled": false, "syncIntervalSecs": 1})",
      R"({"pendingChanges": [{"file_type": "Unknown", "timestamp": "t"}], "syncEnabled": false,
          "syncIntervalSecs": 1})",
      R"({"pendingChanges": [{"file_type": "Notes"}], "syncEnabled": false, "syncIntervalSecs": 1})",
      R"({"pendingChanges": [], "syncEnabled": false, "syncIntervalSecs": -1})",
      R"({"pendingChanges": [], "syncEnabled": false, "syncIntervalSecs": 1} x)",
      R"([null, []])",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    for (auto& e : std::filesystem::directory_iterator(folder()))
      if (e.is_regular_file()) std::filesystem::remove(e.path());
    write_file(path(), text);
    EXPECT_EQ(sync_state_load(), SyncState{});
    EXPECT_FALSE(std::filesystem::exists(path()));
    EXPECT_EQ(set_aside("sync_state.json"), std::vector<std::string>{text});
  }
}

// A folder in place of sync_state.json is set aside, so the next pending
// change lands; a change that cannot be written is an ERROR line, never
// silence.
TEST_F(SyncStateFile, AFolderInPlaceOfTheFileIsSetAsideAndAFailedWriteIsLogged) {
  std::filesystem::create_directories(path());
  sync_record_change(SyncFileType::Notes);
  EXPECT_EQ(sync_state_load().pending_changes.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(path()));
  size_t aside = 0;
  for (auto& e : std::filesystem::directory_iterator(folder()))
    aside += e.path().filename().string().starts_with("sync_state.json.invalid-") && e.is_directory();
  EXPECT_EQ(aside, 1u);

  auto faults = std::make_shared<quillon::testing::FaultEnv>();
  auto env_before = core::env_shared();
  core::set_env(faults);
  faults->fail_nth(quillon::testing::FaultOp::Write, 1, ENOSPC);
  sync_record_change(SyncFileType::Snippets);
  core::set_env(env_before);
  EXPECT_EQ(sync_state_load().pending_changes.size(), 1u);
  EXPECT_NE(read_file(*app::session_log_path()).find("[sync] Failed to write sync_state.json: "), std::string::npos);
}

TEST_F(SyncStateFile, LongQueueIsBoundOnLoadAndByTheNextPush) {
  std::string entries;
  for (int i = 0; i < 1200; ++i) {
    if (i) entries += ",";
    entries += R"({"file_type": ")" + std::string(i % 2 ? "Notes" : "Chords") + R"(", "timestamp": "t)" +
               std::to_string(i) + "\"}";
  }
  write_file(path(), R"({"pendingChanges": [)" + entries + R"(], "syncEnabled": true, "syncIntervalSecs": 900})");
  auto q = pending_queue_from_state();
  ASSERT_EQ(q.size(), 1000u);
  EXPECT_EQ(q.front().timestamp, "t200");  // the oldest were dropped
  EXPECT_EQ(q.back().timestamp, "t1199");

  sync_record_change(SyncFileType::Notes);
  q = pending_queue_from_state();
  ASSERT_EQ(q.size(), 501u);  // every older Notes entry gone, the new one at the tail
  EXPECT_EQ(q.back().file_type, SyncFileType::Notes);
  EXPECT_EQ(q.back().timestamp, "2025-12-06T05:46:40+00:00");
  EXPECT_EQ(q.front().timestamp, "t200");
}

TEST(SyncStateCarryOver, ReplacesOnlyTheOldDefaultIntervalOnce) {
  struct Case {
    bool v2;
    uint64_t interval, want_interval;
    bool changed;
  } cases[] = {{false, 300, 900, true}, {false, 600, 600, true}, {true, 300, 300, false}};
  for (const auto& c : cases) {
    SyncState s;
    s.sync_interval_v2 = c.v2;
    s.sync_interval_secs = c.interval;
    EXPECT_EQ(sync_state_carry_over_interval(s), c.changed);
    EXPECT_EQ(s.sync_interval_secs, c.want_interval);
    EXPECT_TRUE(s.sync_interval_v2);
  }
}

TEST_F(SyncStateFile, ConcurrentWritersLoseNothing) {
  sync_changes_taken();
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) {
        sync_record_change(static_cast<SyncFileType>(t * 2 + i % 2));
        if (t == 0)
          (void)sync_state_update([&](SyncState& s) { s.sync_interval_secs = 1000 + i; });
      }
    });
  for (auto& th : threads) th.join();
  auto s = sync_state_load();
  EXPECT_EQ(s.pending_changes.size(), 2u * kThreads);
  EXPECT_EQ(s.sync_interval_secs, 1019u);
  EXPECT_EQ(sync_changed_kinds_copy().size(), 2u * kThreads);
}

TEST_F(SyncStateFile, CloudVaultExistsIsReadOnceUntilReset) {
  struct Case {
    const char* member;
    bool want;
  } cases[] = {{"null", false}, {"false", false}, {"true", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    write_file(path(), std::string(R"({"pendingChanges": [], "syncEnabled": true, "syncIntervalSecs": 900,
                                       "cloudVaultExists": )") + c.member + "}");
    cloud_vault_exists_cache_reset();
    EXPECT_EQ(cloud_vault_exists_cached(), c.want);
    std::filesystem::remove(path());  // the cached answer stands without the file
    EXPECT_EQ(cloud_vault_exists_cached(), c.want);
  }
  cloud_vault_exists_cache_store(true);
  EXPECT_TRUE(cloud_vault_exists_cached());
  cloud_vault_exists_cache_reset();
  EXPECT_FALSE(cloud_vault_exists_cached());
}

}  // namespace
}  // namespace quillon::sync
