// The settings three-way merge, key by key against the base: one side's
// change wins, a conflict goes by time, toggles a merge turned off are
// named, the time saved adds this device's unsynced seconds to the cloud's
// total once, and the bookkeeping keys decide neither upload nor save.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sync/settings_sync.h"

namespace quillon::sync {
namespace {

using nlohmann::json;

TEST(SettingsMerge, KeyByKeyAgainstTheBase) {
  struct Case {
    const char* what;
    json local, cloud, base;
    bool prefer_local;
    json merged_values;  // the keys to check in the merged object
    SettingsMergeCounts counts;
    std::vector<std::string> toggles_off;
  };
  const std::vector<Case> cases = {
      {"each side changed its own key",
       {{"a", 2}, {"b", 1}},
       {{"a", 1}, {"b", 3}},
       {{"a", 1}, {"b", 1}},
       true,
       {{"a", 2}, {"b", 3}},
       {1, 1, 0, 0, 0},
       {}},
      {"a conflict, local newer",
       {{"a", 2}},
       {{"a", 3}},
       {{"a", 1}},
       true,
       {{"a", 2}},
       {0, 0, 1, 0, 0},
       {}},
      {"a conflict, cloud newer",
       {{"a", 2}},
       {{"a", 3}},
       {{"a", 1}},
       false,
       {{"a", 3}},
       {0, 0, 1, 0, 0},
       {}},
      {"a key on one side only",
       {{"a", 1}, {"l", "x"}},
       {{"a", 1}, {"c", "y"}},
       {{"a", 1}},
       true,
       {{"l", "x"}, {"c", "y"}},
       {0, 0, 0, 1, 1},
       {}},
      {"a key missing from the base differs from both",
       {{"a", 1}},
       {{"a", 2}},
       json::object(),
       false,
       {{"a", 2}},
       {0, 0, 1, 0, 0},
       {}},
      {"toggles the cloud turned off are named in key order",
       {{"zeta", true}, {"alpha", true}, {"same", true}},
       {{"zeta", false}, {"alpha", false}, {"same", true}},
       {{"zeta", true}, {"alpha", true}, {"same", true}},
       true,
       {{"zeta", false}, {"alpha", false}},
       {0, 2, 0, 0, 0},
       {"alpha", "zeta"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto m = settings_three_way_merge(c.local, c.cloud, c.base, c.prefer_local, "2026-06-01T00:00:00.000Z");
    for (const auto& [key, value] : c.merged_values.items()) EXPECT_EQ(m.merged[key], value) << key;
    EXPECT_EQ(m.counts, c.counts);
    EXPECT_EQ(m.toggles_turned_off, c.toggles_off);
  }
}

TEST(SettingsMerge, TimeSavedAddsThisDevicesUnsyncedSecondsOnce) {
  const json local = {{"a", 1}, {"totalTimeSavedSeconds", 130.0}, {"lastSyncedTimeSavedSeconds", 100.0}};
  const json cloud = {{"a", 1}, {"totalTimeSavedSeconds", 500.0}, {"lastSyncedTimeSavedSeconds", 480.0},
                      {"settingsUpdatedAt", "2026-01-01T00:00:00.000Z"}};
  const auto m = settings_three_way_merge(local, cloud, local, true, "2026-06-01T00:00:00.000Z");
  EXPECT_EQ(m.merged["totalTimeSavedSeconds"], 530.0);
  EXPECT_EQ(m.merged["lastSyncedTimeSavedSeconds"], 530.0);
  // No setting moved, so the cloud's time is kept; the new total still goes
  // up (the next merge starts from the cloud's total and would drop these
  // 30 s) and this device takes it.
  EXPECT_TRUE(m.upload);
  EXPECT_TRUE(m.save_local);
  EXPECT_EQ(m.merged["settingsUpdatedAt"], "2026-01-01T00:00:00.000Z");

  // A device whose count went backwards adds nothing, and with nothing of
  // its own to bring nothing goes up.
  const json behind = {{"a", 1}, {"totalTimeSavedSeconds", 10.0}, {"lastSyncedTimeSavedSeconds", 100.0}};
  const auto b = settings_three_way_merge(behind, cloud, behind, true, "now");
  EXPECT_EQ(b.merged["totalTimeSavedSeconds"], 500.0);
  EXPECT_FALSE(b.upload);
}

TEST(SettingsMerge, AMergeTheCloudLacksIsStampedAndUploaded) {
  const json base = {{"a", 1}, {"b", 1}};
  const json local = {{"a", 2}, {"b", 1}, {"settingsUpdatedAt", "2026-01-02T00:00:00.000Z"}};
  const json cloud = {{"a", 1}, {"b", 1}, {"settingsUpdatedAt", "2026-01-01T00:00:00.000Z"}};
  const auto m = settings_three_way_merge(local, cloud, base, true, "2026-06-01T00:00:00.000Z");
  EXPECT_TRUE(m.upload);
  EXPECT_EQ(m.merged["settingsUpdatedAt"], "2026-06-01T00:00:00.000Z");
  EXPECT_TRUE(m.save_local);  // the new stamp differs from the local one
  EXPECT_TRUE(settings_json_equivalent(json{{"a", 1}, {"settingsUpdatedAt", "x"}}, json{{"a", 1}}));
  EXPECT_FALSE(settings_json_equivalent(json{{"a", 1}}, json{{"a", 1.5}}));
}

}  // namespace
}  // namespace quillon::sync
