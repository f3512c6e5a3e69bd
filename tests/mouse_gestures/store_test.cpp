// The gesture store and its commands: records as the file holds them, the
// bad-file rule, owner stamps, the recognition snapshot that a failed save
// leaves alone, tombstones, and the command rows' answers.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "commands/dispatch_helper.h"
#include "commands/dispatcher.h"
#include "core/clock.h"
#include "core/env.h"
#include "mouse_gestures/gesture_store.h"
#include "support/fault_env.h"
#include "support/data_folder_test.h"
#include "support/temp_dir.h"
#include "sync/tombstones.h"

namespace quillon::mouse_gestures {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using quillon::testing::dispatch;

class GestureStore : public quillon::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    app::session_log_init();
    mouse_gestures_store_reset();
  }
  void TearDown() override {
    mouse_gestures_store_reset();
    auth::auth_session_clear();
    app::session_log_reset_for_testing();
    DataFolderTest::TearDown();
  }
  void sign_in() {
    auth::auth_session_set({"user-7", "u@example.com", "token", "fp", "2025-12-06T05:00:00+00:00"});
    app::set_current_user_provider(auth::current_user_id);
  }
  using DataFolderTest::file;
  using DataFolderTest::read;
  using DataFolderTest::write;
  std::filesystem::path file() const { return file(kGesturesFile); }
  std::string read() const { return read(kGesturesFile); }
  void write(const std::string& text) const { write(kGesturesFile, text); }
  int set_aside_count() const { return static_cast<int>(files_starting(std::string(kGesturesFile) + ".invalid-").size()); }

};

TEST_F(GestureStore, RecordsReadAndWriteAsTheFileHoldsThem) {
  write(R"({"gestures": [{"id": "a", "action": {"type": "activate_power_user_nav"}, "directions": ["r", "d"],
      "rawPoints": [[1.5, 2], [-3, 4.25]], "appFilter": "Safari", "extra": 1},
      {"id": "b", "action": ["combo", ["cmd"], "KeyC"], "appFilter": ["Mail", "notes"], "enabled": false}]})");
  auto snap = mouse_gestures_snapshot();
  ASSERT_EQ(snap->gestures.size(), 2u);
  const auto& a = snap->gestures[0];
  EXPECT_EQ(a.name, "");
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.appFilter, (std::vector<std::string>{"Safari"}));
  EXPECT_EQ(a.action.kind, settings::ChordAction::Kind::ActivatePowerUserNav);
  EXPECT_EQ(gesture_label(a), "r d");
  EXPECT_TRUE(gesture_app_allowed(a, "safari"));
  EXPECT_TRUE(gesture_app_allowed(a, "Safari"));
  EXPECT_FALSE(gesture_app_allowed(a, "mail"));
  EXPECT_FALSE(gesture_app_allowed(a, ""));
  EXPECT_TRUE(gesture_app_allowed(snap->gestures[1], "NOTES"));
  // The first save writes the records back in the file's key order, the
  // points as they were given, the filter as a list.
  ASSERT_TRUE(cmd_mouse_gestures_update("a", {}).ok());
  auto saved = json::parse(read());
  EXPECT_EQ(saved["gestures"][0]["rawPoints"].dump(), "[[1.5,2],[-3,4.25]]");
  EXPECT_EQ(saved["gestures"][0]["appFilter"].dump(), R"(["Safari"])");
  EXPECT_THAT(read(), HasSubstr(R"("id": "a",)"));
  EXPECT_LT(read().find("\"rawPoints\""), read().find("\"action\""));
  EXPECT_LT(read().find("\"appFilter\""), read().find("\"enabled\""));
}

TEST_F(GestureStore, BadFilesAreSetAsideAndNotReplacedByTheNextSave) {
  const char* bad[] = {
      R"({"gestures": [{"id": "a"}]})",                                                // no action
      R"({"gestures": [{"action": {"type": "activate_madness"}}]})",                   // no id
      R"({"gestures": [{"id": "a", "id": "b", "action": {"type": "activate_madness"}}]})",  // duplicate field
      R"({"gestures": [{"id": "a", "action": {"type": "activate_madness"}, "rawPoints": [[1]]}]})",
      R"({"gestures": [] )",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    for (auto& e : std::filesystem::directory_iterator(dir()))
      if (e.path().filename().string().starts_with(kGesturesFile)) std::filesystem::remove(e.path());
    mouse_gestures_store_reset();
    write(text);
    EXPECT_TRUE(mouse_gestures_snapshot()->gestures.empty());
    EXPECT_EQ(set_aside_count(), 1);
    EXPECT_FALSE(std::filesystem::exists(file()));
  }
  // The good records of a set-aside file are still there to recover.
  write(R"({"gestures": [{"id": "x", "action": {"type": "activate_madness"}}]})");
  auto r = mouse_gestures_reload();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(mouse_gestures_snapshot()->gestures.size(), 1u);
  write(R"({"gestures": 5})");
  auto failed = mouse_gestures_reload();
  ASSERT_FALSE(failed.ok());
  EXPECT_THAT(failed.error(), StartsWith("Failed to reload mouse gestures: "));
  EXPECT_EQ(mouse_gestures_snapshot()->gestures.size(), 1u);
}

TEST_F(GestureStore, CreateUpdateDeleteWithOwnerAndTombstone) {
  EXPECT_TRUE(cmd_mouse_gestures_get_all().empty());
  sign_in();
  MouseGestureInput in;
  in.name = "menu";
  in.directions = {"r"};
  in.action.kind = settings::ChordAction::Kind::ActivateMadness;
  in.appFilter = std::vector<std::string>{"Safari"};
  auto made = cmd_mouse_gestures_create(in);
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string id = (*made)["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ((*made)["createdAt"], "2025-12-06T05:46:40+00:00");
  auto file_json = json::parse(read());
  EXPECT_EQ(file_json["ownerId"], "user-7");
  EXPECT_EQ(file_json["gestures"].size(), 1u);
  ASSERT_EQ(mouse_gestures_snapshot()->gestures.size(), 1u);

  clock_->advance(std::chrono::seconds(5));
  MouseGestureUpdate only_enabled;
  only_enabled.enabled = false;
  auto upd = cmd_mouse_gestures_update(id, only_enabled);
  ASSERT_TRUE(upd.ok());
  EXPECT_EQ((*upd)["enabled"], false);
  EXPECT_EQ((*upd)["name"], "menu");
  EXPECT_EQ((*upd)["appFilter"].dump(), R"(["Safari"])");
  EXPECT_EQ((*upd)["createdAt"], "2025-12-06T05:46:40+00:00");
  EXPECT_EQ((*upd)["updatedAt"], "2025-12-06T05:46:45+00:00");

  MouseGestureUpdate clear_filter;
  clear_filter.appFilter = AppFilter{};
  ASSERT_TRUE(cmd_mouse_gestures_update(id, clear_filter).ok());
  EXPECT_FALSE(json::parse(read())["gestures"][0].contains("appFilter"));

  EXPECT_EQ(cmd_mouse_gestures_update("nope", {}).error(), "Mouse gesture not found: nope");
  const std::string before = read();
  EXPECT_EQ(cmd_mouse_gestures_delete("nope").error(), "Mouse gesture not found: nope");
  EXPECT_EQ(read(), before);

  ASSERT_TRUE(cmd_mouse_gestures_delete(id).ok());
  EXPECT_TRUE(mouse_gestures_snapshot()->gestures.empty());
  bool tombstoned = false;
  for (const auto& t : sync::load_tombstones()) tombstoned = tombstoned || (t.id == id && t.fileType == "MouseGestures");
  EXPECT_TRUE(tombstoned);
}

TEST_F(GestureStore, OneDeleteRemovesEveryRecordWithTheId) {
  write(R"({"gestures": [{"id": "a", "action": {"type": "activate_madness"}},
      {"id": "b", "action": {"type": "activate_madness"}}, {"id": "a", "action": {"type": "activate_madness"}}]})");
  ASSERT_TRUE(cmd_mouse_gestures_delete("a").ok());
  auto all = cmd_mouse_gestures_get_all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["id"], "b");
}

TEST_F(GestureStore, AFailedSaveKeepsTheChangeButNotForRecognition) {
  write(R"({"gestures": [{"id": "a", "name": "old", "action": {"type": "activate_madness"}}]})");
  ASSERT_EQ(mouse_gestures_snapshot()->gestures.at(0).name, "old");
  auto env = std::make_shared<quillon::testing::FaultEnv>();
  core::ScopedEnv scoped(env);
  env->arm();
  env->fail_nth(quillon::testing::FaultOp::Write, 1, ENOSPC);
  MouseGestureUpdate u;
  u.name = "new";
  auto r = cmd_mouse_gestures_update("a", u);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), StartsWith("Save error: "));
  EXPECT_EQ(cmd_mouse_gestures_get_all().at(0)["name"], "new");         // kept in memory
  EXPECT_EQ(mouse_gestures_snapshot()->gestures.at(0).name, "old");      // recognition unchanged
  EXPECT_THAT(read(), HasSubstr("\"old\""));
  // The next successful save carries it to the file and to recognition.
  ASSERT_TRUE(cmd_mouse_gestures_update("a", {}).ok());
  EXPECT_EQ(mouse_gestures_snapshot()->gestures.at(0).name, "new");
}

TEST_F(GestureStore, CommandRows) {
  const auto& table = commands::command_table();
  EXPECT_EQ(dispatch(table, "mouse_gestures_get_all", "{}").error(), "Not authenticated");
  // Argument errors come before the sign-in gate.
  EXPECT_THAT(dispatch(table, "mouse_gestures_quantize", R"({"points": [[1, 2, 3]]})").error(),
              StartsWith("invalid args `points` for command `mouse_gestures_quantize`"));
  sign_in();
  EXPECT_EQ(dispatch(table, "mouse_gestures_get_all", "{}").json, "[]");
  EXPECT_THAT(dispatch(table, "mouse_gestures_create", R"({"gesture": {"name": "x"}})").error(),
              HasSubstr("missing field `action`"));
  auto made = dispatch(table, "mouse_gestures_create",
                       R"({"gesture": {"name": "pu", "directions": ["r"], "action": {"type": "activate_power_user_nav"},
                           "rawPoints": [[0.5, 1.25], [40, 1]], "appFilter": ""}})");
  ASSERT_TRUE(made.ok) << made.json;
  EXPECT_FALSE(made.value().contains("appFilter"));
  EXPECT_EQ(made.value()["rawPoints"].dump(), "[[0.5,1.25],[40,1]]");
  EXPECT_THAT(dispatch(table, "mouse_gestures_update", R"({"id": "a", "gesture": {"rawPoints": [5]}})").error(),
              StartsWith("invalid args `gesture` for command `mouse_gestures_update`"));

  struct Case {
    const char* args;
    const char* want;
  } cases[] = {
      {R"({"points": [[0, 0], [100, 0], [100, 100]]})", R"(["r","d"])"},
      {R"({"points": [[0, 0], [20, 0]]})", "[]"},                            // under 28
      {R"({"points": [[0, 0], [20, 0]], "minSegmentPx": 10})", R"(["r"])"},
      {R"({"points": [[0, 0], [0, -5]], "minSegmentPx": 1})", R"(["u"])"},   // floor 4
      {R"({"points": [[0, 0], [0, -3.4]], "minSegmentPx": 1})", "[]"},      // rounds to 3
      {R"({"points": [[0, 0], [-4.5, 0]], "minSegmentPx": 1})", R"(["l"])"}, // half away from zero
  };
  for (const auto& c : cases) EXPECT_EQ(dispatch(table, "mouse_gestures_quantize", c.args).json, c.want) << c.args;
}

}  // namespace
}  // namespace quillon::mouse_gestures
