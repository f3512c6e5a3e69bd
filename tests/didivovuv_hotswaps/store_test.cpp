// The hotswap store: loading with the pattern-flag repair, the bad-file rule,
// the matching snapshot, saving with owner stamps, adding swaps, reload, and
// the command rows.
#include <chrono>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/current_user.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "commands/dispatch_helper.h"
#include "commands/dispatcher.h"
#include "core/clock.h"
#include "didivovuv_hotswaps/hotswap_match.h"
#include "didivovuv_hotswaps/hotswap_store.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::didivovuv_hotswaps {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

class HotswapStore : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(dir());
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::seconds(1'765'000'000));
    core::set_clock(clock_);
    app::session_log_init();
    hotswaps_store_reset();
  }
  void TearDown() override {
    hotswaps_store_reset();
    auth::auth_session_clear();
    app::session_log_reset_for_testing();
    core::set_clock(nullptr);
    data_root_.reset();
  }
  void sign_in() {
    auth::auth_session_set({"user-7", "u@example.com", "token", "fp", "2025-12-06T05:00:00+00:00"});
    app::set_current_user_provider(auth::current_user_id);
  }
  std::filesystem::path dir() const { return root_.path() / "quillex"; }
  std::filesystem::path file() const { return dir() / kHotswapsFile; }
  std::string read() const { return quillon::testing::read_file(file()); }
  void write(const std::string& text) const { quillon::testing::write_file(file(), text); }
  std::string log() const { return quillon::testing::read_file(*app::session_log_path()); }
  int set_aside_count() const {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir()))
      n += e.path().filename().string().starts_with(std::string(kHotswapsFile) + ".invalid-");
    return n;
  }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
};

TEST_F(HotswapStore, LoadDefaultsAndPatternRepairLoggedOnceNotWritten) {
  const std::string text = R"({"hotswaps": [{"id": "a", "trigger": "{{n}} kg"},
      {"id": "b", "trigger": "{{n}} kg", "matchMode": "included"},
      {"id": "c", "trigger": "{{n kg", "swaps": [["x"]]}], "ownerId": "old"})";
  write(text);
  auto snap = hotswaps_cached();
  ASSERT_EQ(snap->hotswaps.size(), 3u);
  const auto& a = snap->hotswaps[0];
  EXPECT_TRUE(a.pattern);
  EXPECT_EQ(a.matchMode, HotswapMatchMode::Exact);
  EXPECT_TRUE(a.enabled);
  EXPECT_TRUE(a.swaps.empty());
  EXPECT_EQ(a.createdAt, "");
  EXPECT_FALSE(snap->hotswaps[1].pattern);  // "included" is never repaired
  EXPECT_FALSE(snap->hotswaps[2].pattern);  // unclosed: no capture
  EXPECT_EQ(snap->hotswaps[2].swaps.at(0).scope, HotswapScope::Trigger);
  EXPECT_EQ(cmd_hotswaps_get_all().size(), 3u);  // the store shares the one load
  EXPECT_EQ(read(), text);                      // the repair waits for a save
  const std::string line = "restored pattern flag on 1 hotswap(s) from their capture tokens";
  auto l = log();
  auto first = l.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(l.find(line, first + 1), std::string::npos);
}

TEST_F(HotswapStore, BadFilesAreSetAsideAndNeverReplaced) {
  const char* bad[] = {
      R"({"hotswaps": [{"trigger": "no id"}]})",
      R"({"hotswaps": [{"id": "a", "matchMode": "fuzzy"}]})",
      R"({"hotswaps": [{"id": "a", "swaps": [{"scope": "line"}]}]})",
      R"({"hotswaps": [{"id": "a", "swaps": [{"replacement": "r", "scope": "page"}]}]})",
      R"({"hotswaps": []} trailing)",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    for (auto& e : std::filesystem::directory_iterator(dir()))
      if (e.path().filename().string().starts_with(kHotswapsFile)) std::filesystem::remove(e.path());
    hotswaps_store_reset();
    write(text);
    // A reload before anything loaded refuses and keeps the file in place.
    auto r = hotswaps_reload();
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), ::testing::StartsWith("Failed to reload hotswaps: "));
    EXPECT_TRUE(hotswaps_cached()->hotswaps.empty());
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(set_aside_count(), 1);
  }
}

TEST_F(HotswapStore, FailedReloadKeepsStoreAndSnapshot) {
  write(R"({"hotswaps": [{"id": "a", "trigger": "t"}]})");
  ASSERT_EQ(hotswaps_cached()->hotswaps.size(), 1u);
  write(R"({"hotswaps": [{"id": 5}]})");
  auto r = hotswaps_reload();
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), ::testing::StartsWith("Failed to reload hotswaps: "));
  EXPECT_EQ(hotswaps_cached()->hotswaps.at(0).trigger, "t");
  EXPECT_EQ(cmd_hotswaps_get_all().at(0)["trigger"], "t");
  write(R"({"hotswaps": [{"id": "b", "trigger": "u"}]})");
  ASSERT_TRUE(hotswaps_reload().ok());
  EXPECT_EQ(hotswaps_cached()->hotswaps.at(0).trigger, "u");
}

TEST_F(HotswapStore, SavesStampOwnerOnlyWhenSignedIn) {
  write(R"({"hotswaps": [], "ownerId": "old"})");
  HotswapInput in;
  auto made = cmd_hotswaps_create(in);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->dump(), R"({"id":")" + (*made)["id"].get<std::string>() +
                              R"(","trigger":"","matchMode":"exact","pattern":false,"swaps":[],"enabled":true,"createdAt":"2025-12-06T05:46:40+00:00","updatedAt":"2025-12-06T05:46:40+00:00"})");
  EXPECT_EQ(json::parse(read())["ownerId"], "old");
  EXPECT_EQ(hotswaps_cached()->hotswaps.size(), 1u);
  sign_in();
  ASSERT_TRUE(cmd_hotswaps_update((*made)["id"], {}).ok());
  EXPECT_EQ(json::parse(read())["ownerId"], "user-7");
  // Without any owner the key stays out.
  std::filesystem::remove(file());
  auth::auth_session_clear();
  hotswaps_store_reset();
  ASSERT_TRUE(cmd_hotswaps_create(in).ok());
  EXPECT_FALSE(json::parse(read()).contains("ownerId"));
}

TEST_F(HotswapStore, AddSwapOutcomes) {
  write(R"({"hotswaps": [{"id": "e", "trigger": "t", "swaps": [{"replacement": "Uno"}]},
                          {"id": "n", "trigger": "a b", "matchMode": "and"}]})");
  struct Row {
    const char* id;
    const char* replacement;
    bool line;
    const char* outcome;  // "added", "duplicate", or the error
    HotswapScope stored = HotswapScope::Trigger;
  };
  const Row rows[] = {
      {"e", "  Uno ", false, "duplicate"},
      {"e", "uno", false, "added"},
      {"e", " dos ", true, "added", HotswapScope::Line},
      {"n", "x", false, "added", HotswapScope::Line},  // "and" rules replace whole lines
      {"e", " \n ", false, "Swap replacement is empty"},
      {"zz", "x", false, "Hotswap not found: zz"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.id) + " " + r.replacement);
    const std::string before = read();
    clock_->advance(std::chrono::seconds(1));
    auto got = hotswaps_add_swap(r.id, r.replacement, r.line);
    const std::string outcome = !got.ok() ? got.error() : *got ? "added" : "duplicate";
    EXPECT_EQ(outcome, r.outcome);
    if (outcome != "added") {
      EXPECT_EQ(read(), before);
      continue;
    }
    EXPECT_EQ((*got)->swaps.back().replacement, trim_space(r.replacement));
    EXPECT_EQ((*got)->swaps.back().scope, r.stored);
    EXPECT_EQ((*got)->updatedAt, json::parse(read())["hotswaps"][r.id == std::string("e") ? 0 : 1]["updatedAt"]);
    EXPECT_EQ(hotswaps_cached()->hotswaps.size(), 2u);
  }
  EXPECT_EQ(hotswaps_cached()->hotswaps[0].swaps.size(), 3u);
}

TEST_F(HotswapStore, CommandRows) {
  const auto& table = commands::command_table();
  using quillon::testing::dispatch;
  EXPECT_EQ(dispatch(table, "didivovuv_hotswaps_get_all", "{}").error(), "Not authenticated");
  sign_in();
  auto made = dispatch(table, "didivovuv_hotswaps_create",
                       R"({"hotswap": {"trigger": "{{n}} kg", "pattern": true, "swaps": [{"replacement": "{{n}} kilogramos"}]}})");
  ASSERT_TRUE(made.ok) << made.json;
  const std::string id = made.value()["id"];
  EXPECT_EQ(made.value()["swaps"], json::parse(R"([{"replacement": "{{n}} kilogramos", "scope": "trigger"}])"));
  EXPECT_EQ(dispatch(table, "didivovuv_hotswaps_create", R"({"hotswap": {"matchMode": "fuzzy"}})").error(),
            "invalid args `hotswap` for command `didivovuv_hotswaps_create`: unknown variant `fuzzy`, expected one of "
            "`exact`, `included`, `and`");
  auto upd = dispatch(table, "didivovuv_hotswaps_update", json{{"id", id}, {"hotswap", {{"enabled", false}}}}.dump());
  ASSERT_TRUE(upd.ok) << upd.json;
  EXPECT_EQ(upd.value()["enabled"], false);
  EXPECT_EQ(upd.value()["trigger"], "{{n}} kg");
  EXPECT_EQ(dispatch(table, "didivovuv_hotswaps_update", R"({"id": "zz", "hotswap": {}})").error(),
            "Hotswap not found: zz");
  auto add = dispatch(table, "didivovuv_hotswaps_add_swap", json{{"id", id}, {"replacement", "{{n}} kg."}, {"scope", nullptr}}.dump());
  ASSERT_TRUE(add.ok) << add.json;
  EXPECT_EQ(add.value()["outcome"], "added");
  EXPECT_EQ(add.value()["hotswap"]["swaps"].size(), 2u);
  EXPECT_EQ(dispatch(table, "didivovuv_hotswaps_add_swap", json{{"id", id}, {"replacement", "{{n}} kg."}}.dump()).json,
            R"({"outcome":"duplicate"})");
  auto prev = dispatch(table, "didivovuv_hotswaps_preview",
                       R"({"hotswap": {"trigger": "{{n}} kg", "pattern": true, "swaps": [{"replacement": "{{n}} kilos"}]}, "sample": "12 KG"})");
  EXPECT_EQ(prev.json, R"({"matched":true,"captures":[{"name":"n","value":"12"}],"outputs":["12 kilos"]})");
  EXPECT_EQ(dispatch(table, "didivovuv_hotswaps_get_all", "{}").value().size(), 1u);
  EXPECT_EQ(dispatch(table, "didivovuv_hotswaps_delete", json{{"id", id}}.dump()).json, "null");
  EXPECT_EQ(dispatch(table, "didivovuv_hotswaps_delete", json{{"id", id}}.dump()).error(), "Hotswap not found: " + id);
  EXPECT_TRUE(hotswaps_cached()->hotswaps.empty());
}

}  // namespace
}  // namespace quillon::didivovuv_hotswaps
