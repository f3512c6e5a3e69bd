// The one cap on names, through the command table, in every store that keeps
// a name a person types: a name of 4096 characters is kept, one more is
// refused with the cap's text before the store changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "auth/auth_session.h"
#include "chains/chain_store.h"
#include "commands/dispatch_helper.h"
#include "commands/dispatcher.h"
#include "core/input_text.h"
#include "focus/focus_store.h"
#include "genius/genius_store.h"
#include "notes/notes_store.h"
#include "references/storage/connection.h"
#include "snippets/snippet_store.h"
#include "support/data_root.h"
#include "support/temp_dir.h"
#include "sync/utc_stamp.h"
#include "templates/template_store.h"

namespace quillon {
namespace {

using nlohmann::json;
using testing::dispatch;

class NameCaps : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(root_.path() / "quillex");
    reset();
    auth::auth_session_set({"user-7", "u@example.com", "token", "fp", sync::utc_stamp_now()});
    app::set_current_user_provider(auth::current_user_id);
  }
  void TearDown() override {
    reset();
    references::references_db_close();
    auth::auth_session_clear();
    data_root_.reset();
  }
  static void reset() {
    snippets::snippets_store_reset();
    genius::genius_store_reset();
    templates::templates_store_reset();
    focus::focus_store_reset();
    chains::chains_store_reset();
    notes::notes_store_reset();
  }
  testing::Answer call(const std::string& name, const json& args) {
    return dispatch(commands::command_table(), name, args.dump());
  }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
};

TEST_F(NameCaps, EveryStoreRefusesANamePastTheCap) {
  const std::string full(core::kMaxNameChars, 'n'), over = full + "n";
  const std::string too_long = " is too long: 4097 characters, at most 4096";
  // Each command with a name at the cap, and the same one past it.
  struct Case {
    const char* command;
    std::function<json(const std::string&)> args;
    const char* what;
  };
  const Case cases[] = {
      {"create_snippet",
       [](const std::string& n) {
         return json{{"snippet", {{"name", n}, {"abbreviation", "ab"}, {"content", "c"}, {"tags", json::array()}}}};
       },
       "name"},
      {"create_snippet",
       [](const std::string& n) {
         return json{{"snippet", {{"name", "s"}, {"abbreviation", "ab"}, {"content", "c"}, {"tags", {n}}}}};
       },
       "tag"},
      {"create_snippet_folder", [](const std::string& n) { return json{{"folder", {{"name", n}}}}; }, "name"},
      {"create_genius_folder", [](const std::string& n) { return json{{"folder", {{"name", n}}}}; }, "name"},
      {"create_template",
       [](const std::string& n) {
         return json{{"template", {{"name", n}, {"abbreviation", "t"}, {"clipboardData", {{"p", "x"}}},
                                   {"tags", json::array()}}}};
       },
       "name"},
      {"focus_create_profile",
       [](const std::string& n) {
         return json{{"name", n}, {"blockedApps", json::array()}, {"blockedWebsites", json::array()}};
       },
       "name"},
      {"chain_upsert",
       [](const std::string& n) { return json{{"chain", {{"id", "c1"}, {"name", n}, {"steps", json::array()}}}}; },
       "name"},
      {"notes_create", [](const std::string& n) { return json{{"note", {{"title", n}}}}; }, "title"},
      {"notes_folder_create", [](const std::string& n) { return json{{"folder", {{"name", n}}}}; }, "name"},
      {"references_folder_create", [](const std::string& n) { return json{{"folder", {{"name", n}}}}; }, "name"},
  };
  for (const auto& c : cases) {
    auto refused = call(c.command, c.args(over));
    EXPECT_EQ(refused.error(), c.what + too_long) << c.command;
    auto kept = call(c.command, c.args(full));
    EXPECT_TRUE(kept.ok) << c.command << ": " << kept.json;
  }
  // Nothing refused was stored: each store holds the one kept record.
  auto count = [&](const char* command, const char* key) {
    auto all = call(command, json::object()).value();
    return (key ? all[key] : all).size();
  };
  EXPECT_EQ(count("get_all_snippets", nullptr), 2u);
  EXPECT_EQ(count("get_snippet_folders", nullptr), 1u);
  EXPECT_EQ(count("get_all_templates", nullptr), 1u);
  EXPECT_EQ(count("focus_get_all_profiles", nullptr), 1u);
  EXPECT_EQ(count("notes_get_all", nullptr), 1u);
  EXPECT_EQ(count("references_folder_list", nullptr), 1u);
}

TEST_F(NameCaps, UpdatesRefuseANamePastTheCapAndKeepTheRecord) {
  const std::string over(core::kMaxNameChars + 1, 'n');
  const std::string snippet =
      call("create_snippet",
           {{"snippet", {{"name", "s"}, {"abbreviation", "ab"}, {"content", "c"}, {"tags", json::array()}}}})
          .value()["id"];
  const std::string profile =
      call("focus_create_profile", {{"name", "p"}, {"blockedApps", json::array()}, {"blockedWebsites", json::array()}})
          .value()["id"];
  const std::string note = call("notes_create", {{"note", {{"title", "t"}}}}).value()["id"];
  const std::string folder = call("references_folder_create", {{"folder", {{"name", "f"}}}}).value()["id"];
  const std::string too_long = " is too long: 4097 characters, at most 4096";
  EXPECT_EQ(call("update_snippet", {{"id", snippet}, {"snippet", {{"title", over}}}}).error(), "title" + too_long);
  EXPECT_EQ(call("update_snippet", {{"id", snippet}, {"snippet", {{"abbreviation", over}}}}).error(),
            "abbreviation" + too_long);
  EXPECT_EQ(call("focus_update_profile", {{"id", profile}, {"blockedWebsites", {over}}}).error(),
            "blockedWebsites" + too_long);
  EXPECT_EQ(call("notes_update", {{"id", note}, {"note", {{"title", over}}}}).error(), "title" + too_long);
  EXPECT_EQ(call("references_folder_update", {{"id", folder}, {"folder", {{"name", over}}}}).error(),
            "name" + too_long);
  EXPECT_EQ(call("get_snippet", {{"id", snippet}}).value()["abbreviation"], "ab");
  EXPECT_EQ(call("focus_get_all_profiles", json::object()).value()[0]["blockedWebsites"], json::array());
  EXPECT_EQ(call("notes_get", {{"id", note}}).value()["title"], "t");
  EXPECT_EQ(call("references_folder_list", json::object()).value()[0]["name"], "f");
}

}  // namespace
}  // namespace quillon
