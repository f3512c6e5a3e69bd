#include "sync/sync_record_change.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/clock.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::sync {
namespace {

using namespace std::chrono;

class SyncRecordChange : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(dir_.path());
    std::filesystem::create_directories(dir_.path() / "quillex");
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + seconds(1'765'000'000));
    core::set_clock(clock_);
  }
  void TearDown() override {
    core::set_clock(nullptr);
    data_root_.reset();
  }
  nlohmann::ordered_json state() {
    return nlohmann::ordered_json::parse(quillon::testing::read_file(sync_state_path()));
  }
  quillon::testing::TempDir dir_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
};

TEST_F(SyncRecordChange, KeepsOneEntryPerKindWithItsLatestTime) {
  sync_record_change(SyncFileType::Settings);
  clock_->advance(seconds(2));
  sync_record_change(SyncFileType::Chords);
  clock_->advance(seconds(3));
  sync_record_change(SyncFileType::Settings);

  auto q = pending_queue_from_state();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0], (PendingChange{SyncFileType::Chords, "2025-12-06T05:46:42+00:00"}));
  EXPECT_EQ(q[1], (PendingChange{SyncFileType::Settings, "2025-12-06T05:46:45+00:00"}));
  auto s = state();
  EXPECT_EQ(s["pendingChanges"][1]["file_type"], "Settings");
  EXPECT_EQ(s["syncIntervalSecs"], 900);
  EXPECT_TRUE(sync_changed_kinds_copy().count(SyncFileType::Chords));
}

TEST_F(SyncRecordChange, RewritesOnlyThePendingChangesOfAnExistingState) {
  quillon::testing::write_file(dir_.path() / "quillex" / "sync_state.json",
                               R"({"lastSyncTime": "2025-01-01T00:00:00+00:00", "pendingChanges": [],
                                   "syncEnabled": false, "syncIntervalSecs": 60, "extra": 1})");
  sync_record_change(SyncFileType::OsSettings);
  auto s = state();
  EXPECT_EQ(s["syncEnabled"], false);
  EXPECT_EQ(s["syncIntervalSecs"], 60);
  EXPECT_EQ(s["lastSyncTime"], "2025-01-01T00:00:00+00:00");
  ASSERT_EQ(s["pendingChanges"].size(), 1u);
  EXPECT_EQ(s["pendingChanges"][0]["file_type"], "OsSettings");
}

TEST_F(SyncRecordChange, UnreadableStateIsSetAsideNotOverwritten) {
  auto folder = dir_.path() / "quillex";
  quillon::testing::write_file(folder / "sync_state.json", "{not json");
  sync_record_change(SyncFileType::Settings);
  int aside = 0;
  for (auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().starts_with("sync_state.json.invalid-")) {
      ++aside;
      EXPECT_EQ(quillon::testing::read_file(e.path()), "{not json");
    }
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(pending_queue_from_state().size(), 1u);
}

}  // namespace
}  // namespace quillon::sync
