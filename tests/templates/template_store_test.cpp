// The template store: loading with the legacy migration, the bad-file rule,
// saving with owner stamps, and the operations and their rows.
#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/current_user.h"
#include "auth/auth_session.h"
#include "commands/dispatch_helper.h"
#include "commands/dispatcher.h"
#include "core/clock.h"
#include "support/temp_dir.h"
#include "templates/template_store.h"
#include "support/data_root.h"

namespace quillon::templates {
namespace {

using nlohmann::json;

class TemplateStore : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(dir());
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::seconds(1'765'000'000));
    core::set_clock(clock_);
    templates_store_reset();
  }
  void TearDown() override {
    templates_store_reset();
    auth::auth_session_clear();
    core::set_clock(nullptr);
    data_root_.reset();
  }
  void sign_in() {
    auth::auth_session_set({"user-7", "u@example.com", "token", "fp", "2025-12-06T05:00:00+00:00"});
    app::set_current_user_provider(auth::current_user_id);
  }
  std::filesystem::path dir() const { return root_.path() / "quillex"; }
  std::filesystem::path file() const { return dir() / "templates.json"; }
  std::string read() const { return quillon::testing::read_file(file()); }
  void write(const std::string& text) const { quillon::testing::write_file(file(), text); }
  static json record(const std::string& id, json extra = json::object()) {
    json t{{"id", id}, {"name", "n"}, {"abbreviation", "a-" + id}, {"tags", json::array()},
           {"createdAt", "2024-01-01T00:00:00+00:00"}, {"updatedAt", "2024-01-01T00:00:00+00:00"}};
    t.update(extra);
    return t;
  }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
};

TEST_F(TemplateStore, LoadsDefaultsAndMigratesLegacyContentOnce) {
  write(json{{"templates", {record("a"), record("b", {{"content", "<b>Hi</b>"}}), record("c", {{"content", ""}}),
                            record("d", {{"content", "keep"}, {"clipboardData", {{"plainText", "p"}}}})}}}
            .dump(2));
  auto list = *templates_snapshot();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].useCount, 0u);
  EXPECT_FALSE(list[0].disabled);
  EXPECT_TRUE(clipboard_data_is_empty(list[0].clipboardData));
  EXPECT_EQ(list[1].clipboardData.p, "Hi");
  EXPECT_EQ(list[1].clipboardData.h, "<b>Hi</b>");
  EXPECT_FALSE(list[1].content);
  EXPECT_FALSE(list[2].content);
  EXPECT_TRUE(clipboard_data_is_empty(list[2].clipboardData));
  EXPECT_EQ(list[3].content, "keep");
  auto file = json::parse(read());
  EXPECT_FALSE(file["templates"][1].contains("content"));
  EXPECT_EQ(file["templates"][0]["clipboardData"], json::object());
  EXPECT_EQ(file["templates"][3]["content"], "keep");
}

TEST_F(TemplateStore, AnUnreadableFileIsSetAsideAndNotReplaced) {
  const std::string bad = json{{"templates", {json{{"id", "x"}, {"name", "n"}, {"abbreviation", "a"}}}}}.dump();
  write(bad);
  EXPECT_TRUE(templates_snapshot()->empty());
  EXPECT_FALSE(std::filesystem::exists(file()));
  int aside = 0;
  for (auto& e : std::filesystem::directory_iterator(dir())) {
    if (!e.path().filename().string().starts_with("templates.json.invalid-")) continue;
    ++aside;
    EXPECT_EQ(quillon::testing::read_file(e.path()), bad);
  }
  EXPECT_EQ(aside, 1);
}

TEST_F(TemplateStore, OperationsAndOwnerStamp) {
  write(R"({"templates": [], "ownerId": "old"})");
  TemplateCreate req;
  req.name = "T";
  req.abbreviation = "tt";
  req.clipboardData.p = "plain";
  req.clipboardData.r = "e1xydGYx";
  auto t = template_create(req);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->createdAt, "2025-12-06T05:46:40+00:00");
  auto file = json::parse(read());
  EXPECT_EQ(file["ownerId"], "old");
  EXPECT_EQ(file["templates"][0]["clipboardData"], (json{{"plainText", "plain"}, {"rtf", "e1xydGYx"}}));
  EXPECT_EQ(read().back(), '}');

  sign_in();
  clock_->advance(std::chrono::milliseconds(1500));
  auto u = template_update(t->id, {});
  EXPECT_EQ(u->updatedAt, "2025-12-06T05:46:41.500+00:00");
  EXPECT_EQ(u->name, "T");
  EXPECT_EQ(json::parse(read())["ownerId"], "user-7");
  ASSERT_TRUE(template_use_count_increment(t->id));
  EXPECT_EQ(templates_snapshot()->at(0).useCount, 1u);
  ASSERT_TRUE(template_use_count_increment("none"));
  EXPECT_EQ(template_update("none", {}).error(), "Template not found: none");
  EXPECT_EQ(template_delete("none").error(), "Template not found: none");
  ASSERT_TRUE(template_delete(t->id));
  EXPECT_TRUE(json::parse(read())["templates"].empty());
}

TEST_F(TemplateStore, CommandRows) {
  const auto& table = commands::command_table();
  using quillon::testing::dispatch;
  EXPECT_EQ(dispatch(table, "get_all_templates", "{}").error(), "Not authenticated");
  sign_in();
  EXPECT_EQ(dispatch(table, "create_template", R"({"template": {"name": "n", "abbreviation": "a", "tags": []}})").error(),
            "invalid args `template` for command `create_template`: missing field `clipboardData`");
  auto made = dispatch(table, "create_template",
                       R"({"template": {"name": "n", "abbreviation": "a", "tags": [], "clipboardData": {"html": "<i>x</i>", "image": null}}})");
  ASSERT_TRUE(made.ok) << made.json;
  std::string id = made.value()["id"];
  EXPECT_EQ(made.value()["clipboardData"], (json{{"html", "<i>x</i>"}}));
  auto upd = dispatch(table, "update_template", json{{"id", id}, {"template", {{"disabled", true}, {"name", nullptr}}}}.dump());
  ASSERT_TRUE(upd.ok) << upd.json;
  EXPECT_EQ(upd.value()["disabled"], true);
  EXPECT_EQ(upd.value()["name"], "n");
  EXPECT_TRUE(enabled_templates_snapshot()->empty());
  EXPECT_EQ(dispatch(table, "get_template", R"({"id": "zz"})").json, "null");
  EXPECT_TRUE(dispatch(table, "delete_template", json{{"id", id}}.dump()).ok);
}

}  // namespace
}  // namespace quillon::templates

#include "platform/macos/pasteboard/pasteboard_access.h"
#include "templates/capture_clipboard.h"

namespace quillon::templates {
namespace {

TEST(CaptureClipboard, AnswersTheTextFlavoursItHoldsAndLeavesTheOthersOut) {
  using clipboard::bytes_of;
  clipboard::PasteboardItem item;
  item.entries = {{"public.utf8-plain-text", bytes_of("hi")}, {"public.html", bytes_of("<b>hi</b>")}};
  ASSERT_TRUE(platform::macos::pasteboard_write_items({item}));
  auto got = cmd_capture_clipboard();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->dump(), R"({"plainText":"hi","html":"<b>hi</b>"})");
}

}  // namespace
}  // namespace quillon::templates
