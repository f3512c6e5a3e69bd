// Passwords typed for the user in the real program: an insecure password's
// abbreviation and a space become its user name, Tab and password in the
// focused field, the user's pasteboard comes back about a second later and
// the use is counted; an unlocked vault entry expands the same way and a
// locked vault types nothing; trigger_expansion with an entry's id types it;
// with sealing on, sealed entries still expand. No password reaches the log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "signed_in.h"

using namespace quillon::testing;
using nlohmann::json;

namespace {

constexpr char kMarker[] = "marker text";
constexpr char kSecret[] = "S3cret-Pw-0451";
constexpr char kMaster[] = "vault-master-pw";

class PasswordExpansion : public SignedInProgram {
 protected:
  json create_insecure(const std::string& abbreviation, const std::string& password) {
    auto r = call(e_, "create_unprotected_password",
                  json{{"data",
                        {{"name", "Mail"},
                         {"abbreviation", abbreviation},
                         {"username", "dana"},
                         {"password", password},
                         {"tags", json::array()},
                         {"autoInsertUsername", true}}}}
                      .dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body);
  }
  json insecure(const std::string& id) {
    for (const auto& e : json::parse(call(e_, "get_all_unprotected_passwords").body))
      if (e["id"] == id) return e;
    return json();
  }
  void open_vault_with(const std::string& abbreviation, const std::string& password) {
    ASSERT_EQ(call(e_, "vault_create", json{{"password", kMaster}}.dump()).body, "null");
    ASSERT_EQ(call(e_, "vault_unlock", json{{"password", kMaster}}.dump()).status, 200);
    auto r = call(e_, "vault_create_entry",
                  json{{"entry",
                        {{"name", "Bank"},
                         {"abbreviation", abbreviation},
                         {"password", password},
                         {"username", "dana.b"},
                         {"tags", json::array()},
                         {"autoInsertUsername", true}}}}
                      .dump());
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // A focused editor, empty, with the marker on the pasteboard.
  void editor_with_marker() {
    open_editor(kMarker);
    ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "a"}, {"modifiers", {"cmd"}}},
                                                     {{"key", "c"}, {"modifiers", {"cmd"}}},
                                                     {{"key", "Backspace"}}}}}),
              200);
    ASSERT_TRUE(eventually([&] { return p_->state()["pasteboard"]["text"] == kMarker && field() == ""; }))
        << p_->state().dump();
  }
  void type(const std::string& text) { ASSERT_EQ(p_->control_status("/keys", {{"text", text}}), 200); }
  std::string field() { return p_->state()["focused"]["text"].get<std::string>(); }
  bool field_is(const std::string& text) {
    return eventually([&] { return field() == text; });
  }
  bool marker_back() {
    return eventually([&] { return p_->state()["pasteboard"]["text"] == kMarker; });
  }
};

TEST_F(PasswordExpansion, InsecureAbbreviationTypesUserNameTabAndPassword) {
  auto entry = create_insecure("gm1", kSecret);
  editor_with_marker();
  type("login gm1 ");
  ASSERT_TRUE(field_is(std::string("login dana\t") + kSecret)) << field() << p_->session_log_text();
  EXPECT_TRUE(marker_back()) << p_->state()["pasteboard"].dump();
  EXPECT_TRUE(eventually([&] { return insecure(entry["id"])["useCount"] == 1; })) << insecure(entry["id"]).dump();
  const std::string log = p_->session_log_text();
  EXPECT_NE(log.find("password expand: source=unprotected"), std::string::npos) << log;
  EXPECT_EQ(log.find(kSecret), std::string::npos);
}

// An entry with auto-login steps plays them; keys typed meanwhile are held
// off the field, counted, and the toast says so.
TEST_F(PasswordExpansion, AutoLoginStepsPlayUnderTheShield) {
  json steps = json::array({{{"type", "type_username"}}});
  for (int i = 0; i < 30; ++i) steps.push_back({{"type", "press_key"}, {"key", "Tab"}});
  steps.push_back({{"type", "type_password"}});
  auto r = call(e_, "create_unprotected_password",
                json{{"data",
                      {{"name", "Steps"},
                       {"abbreviation", "gm4"},
                       {"username", "dana"},
                       {"password", kSecret},
                       {"tags", json::array()},
                       {"advancedAutologinEnabled", true},
                       {"advancedAutologinSteps", steps}}}}
                    .dump());
  ASSERT_EQ(r.status, 200) << r.body;
  editor_with_marker();
  type("gm4 ");
  // The user name is in; the run is in its 3 s of key steps.
  ASSERT_TRUE(field_is("dana")) << field();
  type("xyz");
  ASSERT_TRUE(eventually([&] { return field() == std::string("dana") + kSecret; }, std::chrono::seconds(15)))
      << field() << p_->session_log_text();
  EXPECT_TRUE(marker_back());
  EXPECT_TRUE(eventually([&] {
    return p_->session_log_text().find("shield: 3 key(s)/click(s) ignored during the login") != std::string::npos;
  })) << p_->session_log_text();
  EXPECT_TRUE(eventually([&] {
    for (const auto& ev : p_->control_get("/events"))
      if (ev["name"] == "action-feedback-pop" && ev["payload"]["label"] == "Login typing \u2014 keys ignored")
        return true;
    return false;
  }));
  EXPECT_NE(p_->session_log_text().find("sequence complete (32 steps)"), std::string::npos);
}

// Tab without the popup takes the best partial match, a stored login too.
TEST_F(PasswordExpansion, TabExpandsAPartlyTypedAbbreviation) {
  auto entry = create_insecure("gmail1", kSecret);
  editor_with_marker();
  update_settings([](json& s) { s["showIntelliSense"] = false; });
  type("gmai");
  ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "Tab"}}}}}), 200);
  ASSERT_TRUE(field_is(std::string("dana\t") + kSecret)) << "[" << field() << "]\n" << p_->stdout_text();
  EXPECT_TRUE(marker_back());
  EXPECT_NE(p_->session_log_text().find("src=tab kind=password"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return insecure(entry["id"])["useCount"] == 1; }));
}

TEST_F(PasswordExpansion, VaultEntryExpandsWhileUnlockedOnly) {
  open_vault_with("bk1", kSecret);
  editor_with_marker();
  type("bk1 ");
  ASSERT_TRUE(field_is(std::string("dana.b\t") + kSecret)) << field() << p_->session_log_text();
  EXPECT_TRUE(marker_back());

  ASSERT_EQ(call(e_, "vault_lock").body, "null");
  create_insecure("gm9", "other-pw");
  editor_with_marker();
  // Locked: "bk1 " stays; the insecure entry typed after it expands, so any
  // job the first word had started would have run by then.
  type("bk1 gm9 ");
  EXPECT_TRUE(field_is("bk1 dana\tother-pw")) << field();
  // Neither the password nor the user name reaches the log or standard output.
  for (const std::string& out : {p_->session_log_text(), p_->stdout_text(), p_->stderr_text()}) {
    EXPECT_EQ(out.find(kSecret), std::string::npos);
    EXPECT_EQ(out.find("dana.b"), std::string::npos);
  }
}

TEST_F(PasswordExpansion, TriggerExpansionWithAnEntryIdTypesIt) {
  auto entry = create_insecure("gm2", kSecret);
  editor_with_marker();
  type("gm");
  auto r = call(e_, "trigger_expansion", json{{"snippetId", entry["id"]}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_TRUE(field_is(std::string("dana\t") + kSecret)) << field() << p_->session_log_text();
  EXPECT_TRUE(marker_back());
  EXPECT_TRUE(eventually([&] { return insecure(entry["id"])["useCount"] == 1; }));
  // A disabled insecure password is refused.
  ASSERT_EQ(call(e_, "bulk_toggle_disabled_unprotected_passwords", json{{"ids", {entry["id"]}}}.dump()).status, 200);
  EXPECT_EQ(call(e_, "trigger_expansion", json{{"snippetId", entry["id"]}}.dump()).body,
            "\"Unprotected password is disabled\"");

  // A vault entry picked from the popup is typed too, and not counted.
  open_vault_with("bk2", "vault-pw-9");
  auto vault = json::parse(call(e_, "vault_get_all_entries").body);
  ASSERT_EQ(vault.size(), 1u) << vault.dump();
  editor_with_marker();
  type("bk");
  r = call(e_, "trigger_expansion", json{{"snippetId", vault[0]["id"]}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_TRUE(field_is("dana.b\tvault-pw-9")) << field();
  EXPECT_TRUE(marker_back());
  EXPECT_EQ(json::parse(call(e_, "vault_get_all_entries").body)[0]["useCount"], 0);
}

class SealedPasswordExpansion : public PasswordExpansion {
 protected:
  void SetUp() override {
    email_ = "sealed@example.com";
    // The seal gate is open for this account before the program starts.
    std::filesystem::create_directories(backend_dir_.path());
    write_file(backend_dir_.path() / "gates.json", json{{email_, {{"seal_gate_open", true}}}}.dump());
    PasswordExpansion::SetUp();
  }
};

TEST_F(SealedPasswordExpansion, SealedEntriesStillExpand) {
  ASSERT_TRUE(eventually(
      [&] {
        auto s = json::parse(call(e_, "zcrypt_status").body);
        return s.value("available", false) && s.value("unprotectedSealing", false);
      },
      std::chrono::seconds(10)))
      << call(e_, "zcrypt_status").body;
  create_insecure("gm3", kSecret);
  // Restarted: the entries are read back from their sealed form.
  p_->control("/exit", {{"code", 0}});
  ASSERT_EQ(p_->wait_exit(), 0);
  p_ = std::make_unique<Program>(root_.path(), program_env_);
  ASSERT_TRUE(p_->wait_ready()) << p_->stderr_text();
  e_ = endpoint_of(p_->main_window_url());
  ASSERT_TRUE(eventually(
      [&] { return json::parse(call(e_, "zcrypt_status").body).value("available", false); },
      std::chrono::seconds(10)))
      << call(e_, "zcrypt_status").body;
  // Stored sealed: the file does not hold the password.
  bool sealed_on_disk = false;
  for (const auto& f : std::filesystem::recursive_directory_iterator(root_.path()))
    if (f.is_regular_file() && f.path().filename() == "unprotected_passwords.json")
      sealed_on_disk = read_file(f.path()).find("\"encrypted\"") != std::string::npos &&
                       read_file(f.path()).find(kSecret) == std::string::npos;
  EXPECT_TRUE(sealed_on_disk);
  editor_with_marker();
  type("gm3 ");
  ASSERT_TRUE(field_is(std::string("dana\t") + kSecret)) << field() << p_->session_log_text();
  EXPECT_TRUE(marker_back());
}

}  // namespace
