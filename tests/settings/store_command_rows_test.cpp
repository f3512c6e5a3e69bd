// The settings rows of the command table, called through the dispatcher.
#include "app/current_user.h"
#include "auth/auth_session.h"
#include "commands/dispatch_helper.h"
#include "commands/dispatcher.h"
#include "settings/settings_read.h"
#include "store_fixture.h"

namespace quillon::settings {
namespace {

using quillon::testing::dispatch;
using testing::StoreTest;

class CommandRows : public StoreTest {
 protected:
  void TearDown() override {
    auth::auth_session_clear();
    StoreTest::TearDown();
  }
  void sign_in() {
    auth::auth_session_set({"user-7", "u@example.com", "token", "fp", "2025-12-06T05:00:00+00:00"});
    app::set_current_user_provider(auth::current_user_id);
  }
  const commands::CommandTable& table() { return commands::command_table(); }
};

TEST_F(CommandRows, GatedRowsRefuseWithoutSignInAndReadArgumentsFirst) {
  EXPECT_EQ(dispatch(table(), "get_settings", "{}").error(), "Not authenticated");
  EXPECT_EQ(dispatch(table(), "update_settings", R"({"settings": {}})").error(), "Not authenticated");
  // The gate answers before the record's own checks.
  EXPECT_EQ(dispatch(table(), "update_settings", R"({"settings": {"mediaStoragePath": "/media/a\u0001b"}})").error(),
            "Not authenticated");
  EXPECT_EQ(dispatch(table(), "update_settings", R"({"settings": 5})").error(),
            "invalid args `settings` for command `update_settings`: invalid type: integer `5`, expected struct Settings");
  EXPECT_EQ(dispatch(table(), "add_ignored_window", R"({"title": "T"})").error(),
            "invalid args `className` for command `add_ignored_window`: command add_ignored_window missing required key className");
  EXPECT_FALSE(exists("settings.json"));
}

TEST_F(CommandRows, SignedInRoundTripMasksSecretsAndStampsTheOwner) {
  sign_in();
  auto s = *settings_current();
  s.absoluteFocusHardcorePasswordHash = std::string(64, 'f');
  s.pasteMethod = "type";
  ASSERT_TRUE(settings_commit(s));
  EXPECT_EQ(read_json("os_settings.json")["ownerId"], "user-7");

  auto got = dispatch(table(), "get_settings", "{}");
  ASSERT_TRUE(got.ok) << got.json;
  auto page = got.value();
  EXPECT_EQ(page["absoluteFocusHardcorePasswordHash"], "********");
  EXPECT_EQ(got.json.find(std::string(64, 'f')), std::string::npos);

  page["maxSuggestions"] = 8;
  auto updated = dispatch(table(), "update_settings", nlohmann::json{{"settings", page}}.dump());
  ASSERT_TRUE(updated.ok) << updated.json;
  EXPECT_EQ(updated.value()["maxSuggestions"], 8);
  EXPECT_EQ(updated.value()["absoluteFocusHardcorePasswordHash"], "********");
  EXPECT_EQ(settings_current()->absoluteFocusHardcorePasswordHash, std::string(64, 'f'));
}

TEST_F(CommandRows, APathSettingIsCheckedWhenThePageChangesIt) {
  sign_in();
  auto s = *settings_current();
  s.tetherFileFolder = "/in\x01box";  // stored before: left alone
  ASSERT_TRUE(settings_commit(s));
  auto page = dispatch(table(), "get_settings", "{}").value();
  page["mediaStoragePath"] = std::string("/media/a\0b", 10);
  auto refused = dispatch(table(), "update_settings", nlohmann::json{{"settings", page}}.dump());
  EXPECT_EQ(refused.error(), "mediaStoragePath holds a control character (U+0000)");
  EXPECT_FALSE(settings_current()->mediaStoragePath);

  page.erase("mediaStoragePath");
  page["maxSuggestions"] = 9;
  auto updated = dispatch(table(), "update_settings", nlohmann::json{{"settings", page}}.dump());
  ASSERT_TRUE(updated.ok) << updated.json;
  EXPECT_EQ(settings_current()->maxSuggestions, 9);
}

TEST_F(CommandRows, TheReceiveFolderIsTrimmedBeforeItsCheck) {
  sign_in();
  struct Case {
    std::string sent;
    std::string stored;  // empty: refused
  };
  const Case cases[] = {
      {"/home/u/In\t", "/home/u/In"},
      {" \t/home/u/In box\r\n", "/home/u/In box"},
      {"/home/u/In\u00a0", "/home/u/In"},
      {"/home/u/\tIn", ""},  // a tab inside stays a control character
  };
  for (const auto& c : cases) {
    auto page = dispatch(table(), "get_settings", "{}").value();
    page["tetherFileFolder"] = c.sent;
    auto r = dispatch(table(), "update_settings", nlohmann::json{{"settings", page}}.dump());
    if (c.stored.empty()) {
      EXPECT_EQ(r.error(), "tetherFileFolder holds a control character (U+0009)") << c.sent;
      continue;
    }
    ASSERT_TRUE(r.ok) << c.sent << ": " << r.json;
    EXPECT_EQ(settings_current()->tetherFileFolder, c.stored) << c.sent;
  }
}

TEST_F(CommandRows, UngatedRows) {
  EXPECT_EQ(dispatch(table(), "window_rule_title_words", R"({"title": "Inbox – Mail 2024 | Notes.app"})").value(),
            (nlohmann::json{"inbox", "mail", "notes.app"}));
  EXPECT_EQ(dispatch(table(), "get_expansion_disabled", "{}").json, "false");
  EXPECT_EQ(dispatch(table(), "set_expansion_disabled", R"({"disabled": true})").json, "true");
  EXPECT_EQ(dispatch(table(), "get_expansion_disabled", "{}").json, "true");
  EXPECT_TRUE(read_json("settings.json")["expansionDisabled"]);
  EXPECT_EQ(dispatch(table(), "toggle_expansion_disabled", "{}").json, "false");
  EXPECT_EQ(dispatch(table(), "mac_permissions_request", R"({"kind": "camera"})").error(),
            "unknown permission 'camera'");
}

}  // namespace
}  // namespace quillon::settings
