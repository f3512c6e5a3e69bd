// The entry commands: every change is saved at once under the session's key,
// answers masked entries, refuses a taken abbreviation, and eight threads
// changing entries (or vault_config.json) at once lose nothing.
#include <gmock/gmock.h>

#include <thread>

#include "core/json_value.h"
#include "core/strict_json.h"
#include "vault/content_keys.h"
#include "vault_fixture.h"

namespace quillon::vault::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using VaultEntries = VaultTest;

VaultEntryCreate create_arg(const std::string& json) {
  auto v = core::parse_json(json, core::JsonForm::Value);
  EXPECT_TRUE(v.ok());
  auto c = vault_entry_create_from_json(*v);
  EXPECT_TRUE(c.ok()) << c.error().message;
  return *c;
}

VaultEntryUpdate update_arg(const std::string& json) {
  auto v = core::parse_json(json, core::JsonForm::Value);
  EXPECT_TRUE(v.ok());
  auto u = vault_entry_update_from_json(*v);
  EXPECT_TRUE(u.ok()) << u.error().message;
  return *u;
}

std::vector<VaultEntry> on_disk(const crypto::Key32& key) {
  auto e = vault_data_load(key);
  EXPECT_TRUE(e.ok()) << e.error();
  return e.ok() ? *e : std::vector<VaultEntry>{};
}

TEST_F(VaultEntries, CreateUpdateDeleteSaveAtOnceAndAnswerMaskedEntries) {
  open_shared();
  auto created = vault_create_entry(create_arg(
      R"({"name":"Bank","abbreviation":"bnk","password":"s3cret-pw","tags":["money"],"username":"dana",
          "auto_submit":true,"advancedAutologinSteps":[{"type":"type_username"},{"type":"wait","ms":500}]})"));
  ASSERT_TRUE(created.ok()) << created.error();
  auto shown = nlohmann::json::parse(created->text);
  std::vector<std::string> keys;
  const auto ordered = nlohmann::ordered_json::parse(created->text);
  for (const auto& [k, v] : ordered.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "abbreviation", "username", "password_preview", "website",
                                            "tags", "createdAt", "updatedAt", "useCount", "autoInsertUsername",
                                            "autoSubmit", "advancedAutologinEnabled", "advancedAutologinSteps"}));
  EXPECT_EQ(shown["password_preview"], "********");
  EXPECT_EQ(shown["autoSubmit"], true);
  EXPECT_EQ(shown["website"], nullptr);
  EXPECT_EQ(shown["useCount"], 0);
  EXPECT_EQ(shown["createdAt"], shown["updatedAt"]);
  EXPECT_THAT(shown["createdAt"].get<std::string>(), HasSubstr("+00:00"));
  const std::string id = shown["id"];
  EXPECT_THAT(id, ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_EQ(created->text.find("s3cret-pw"), std::string::npos);

  auto stored = on_disk(shared_vault().key);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].password, "s3cret-pw");
  EXPECT_EQ(stored[0].advancedAutologinSteps.size(), 2u);
  EXPECT_EQ(read_file(data_file()).find("s3cret-pw"), std::string::npos);
  auto env = *encrypted_vault_data_from_json_str(read_file(data_file()));
  EXPECT_EQ(*crypto::base64_decode(env.salt), shared_vault().salt) << "a password session writes the config's salt";

  // Update: any subset of keys; updatedAt moves even with none.
  std::string before = read_file(data_file());
  auto same = vault_update_entry(id, update_arg("{}"));
  ASSERT_TRUE(same.ok());
  EXPECT_NE(read_file(data_file()), before) << "rewritten";
  auto changed = vault_update_entry(id, update_arg(R"({"password":"n3w-pw","website":"https://bank.example","name":null})"));
  ASSERT_TRUE(changed.ok());
  auto c = nlohmann::json::parse(changed->text);
  EXPECT_EQ(c["name"], "Bank");
  EXPECT_EQ(c["website"], "https://bank.example");
  EXPECT_EQ(c["createdAt"], shown["createdAt"]);
  EXPECT_EQ(on_disk(shared_vault().key)[0].password, "n3w-pw");

  // The whole list, masked.
  auto all = nlohmann::json::parse(vault_get_all_entries()->text);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["password_preview"], "********");

  // Delete: an unknown id changes nothing.
  before = read_file(data_file());
  auto unknown = vault_delete_entry("no-such-id");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Entry not found");
  EXPECT_EQ(read_file(data_file()), before);
  EXPECT_EQ(vault_update_entry("no-such-id", update_arg("{}")).error(), "Entry not found");
  ASSERT_TRUE(vault_delete_entry(id).ok());
  EXPECT_TRUE(on_disk(shared_vault().key).empty());
}

TEST_F(VaultEntries, AbbreviationsAreUniqueExactlyAndCaseSensitively) {
  open_shared();
  auto a = vault_create_entry(create_arg(R"({"name":"A","abbreviation":"pw","password":"","tags":[]})"));
  ASSERT_TRUE(a.ok());
  const std::string a_id = nlohmann::json::parse(a->text)["id"];
  auto dup = vault_create_entry(create_arg(R"({"name":"B","abbreviation":"pw","password":"x","tags":[]})"));
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(), "Abbreviation already exists");
  auto b = vault_create_entry(create_arg(R"({"name":"B","abbreviation":"PW","password":"x","tags":[]})"));
  ASSERT_TRUE(b.ok()) << "another case is another abbreviation";
  const std::string b_id = nlohmann::json::parse(b->text)["id"];
  EXPECT_TRUE(vault_update_entry(a_id, update_arg(R"({"abbreviation":"pw"})")).ok()) << "its own abbreviation";
  auto taken = vault_update_entry(b_id, update_arg(R"({"abbreviation":"pw"})"));
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), "Abbreviation already exists");
  EXPECT_EQ(nlohmann::json::parse(a->text)["password_preview"], "********") << "also for an empty password";
  EXPECT_EQ(on_disk(shared_vault().key).size(), 2u);
}

TEST_F(VaultEntries, EveryEntryCommandNeedsTheOpenVault) {
  install_shared();
  auto create = vault_create_entry(create_arg(R"({"name":"A","abbreviation":"a","password":"p","tags":[]})"));
  auto update = vault_update_entry("x", update_arg("{}"));
  auto all = vault_get_all_entries();
  auto del = vault_delete_entry("x");
  for (const std::string& e : {create.error(), update.error(), all.error(), del.error()}) EXPECT_EQ(e, "Vault is locked");
  EXPECT_EQ(read_file(data_file()), shared_vault().data_text);
}

TEST_F(VaultEntries, ReadingRulesOfTheSealedList) {
  const std::string base = R"("id":"1","name":"n","abbreviation":"a","password":"p","tags":[],"createdAt":"t","updatedAt":"t")";
  auto good = vault_entries_from_json("[{" + base + R"(,"useCount":3,"auto_submit":true,"auto_insert_username":true,"x":1}])");
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_TRUE(good->at(0).autoSubmit);
  EXPECT_TRUE(good->at(0).autoInsertUsername);
  EXPECT_FALSE(good->at(0).username);
  EXPECT_FALSE(good->at(0).advancedAutologinEnabled);
  EXPECT_TRUE(good->at(0).advancedAutologinSteps.empty());
  auto written = vault_entries_to_json(*good);
  ASSERT_TRUE(written.ok());
  EXPECT_THAT(*written, HasSubstr(R"("autoSubmit":true)"));
  EXPECT_EQ(written->find("auto_submit"), std::string::npos);
  EXPECT_EQ(written->find(' '), std::string::npos) << "compact";
  auto value = vault_entry_to_value(good->at(0));
  EXPECT_EQ(value.size(), 14u);
  EXPECT_EQ(value.begin().key(), "id");
  EXPECT_EQ(value["password"], "p");
  EXPECT_EQ(value["username"], nullptr);

  auto no_count = vault_entries_from_json("[{" + base + "}]");
  ASSERT_FALSE(no_count.ok());
  EXPECT_THAT(no_count.error(), StartsWith("missing field `useCount`"));
  EXPECT_EQ(*vault_entries_to_json({}), "[]");
}

// A list long enough to be read in parts reads as the whole list does: the
// same entries, whatever the spaces between them, and for a bad entry the
// whole list's error at its place in the text.
TEST_F(VaultEntries, ALargeListReadsAsAWhole) {
  std::vector<VaultEntry> entries;
  for (int i = 0; i < 5000; ++i) {
    VaultEntry e;
    e.id = std::to_string(i);
    e.name = i % 7 ? "n" + std::to_string(i) : "brackets }] [{ \"quoted\" \\ \u00e9 " + std::to_string(i);
    e.abbreviation = ";a" + std::to_string(i);
    e.password = "p" + std::to_string(i);
    e.tags = {"t"};
    e.createdAt = e.updatedAt = "t";
    e.useCount = static_cast<uint32_t>(i);
    if (i % 3 == 0) e.advancedAutologinSteps = {autologin::TypeUsername{}, autologin::PressKey{"Tab"}};
    entries.push_back(std::move(e));
  }
  const std::string text = vault_entries_to_json(entries).value();
  auto back = vault_entries_from_json(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, entries);
  std::string spaced = " \n[\t" + text.substr(1, text.size() - 2) + "\r\n] ";
  for (size_t at = 0; (at = spaced.find("},{\"id\"", at)) != std::string::npos; at += 4) spaced.replace(at, 2, "} ,\n ");
  auto spaced_back = vault_entries_from_json(spaced);
  ASSERT_TRUE(spaced_back.ok()) << spaced_back.error();
  EXPECT_EQ(*spaced_back, entries);

  std::string bad = text;
  const size_t at = bad.find("\"useCount\":4500,") + 11;
  bad.replace(at, 4, "\"x\"");
  EXPECT_EQ(vault_entries_from_json(bad).error(),
            "invalid type: string \"x\", expected u32 at line 1 column " + std::to_string(at + 3));
  EXPECT_THAT(vault_entries_from_json(text.substr(0, text.size() - 1) + ",]").error(), StartsWith("trailing comma"));
  EXPECT_THAT(vault_entries_from_json(text + "]").error(), StartsWith("trailing characters"));
}

// A step a newer version wrote stays as written through a change and a
// save; a step of a known kind that does not read refuses the command's
// argument, so the session never holds it.
TEST_F(VaultEntries, AStepOfANewerVersionIsKeptAndABrokenOneRefusesTheArgument) {
  const std::string step = R"({"type":"future_step","at":[1,2]})";
  VaultEntry e;
  e.id = "e1";
  e.abbreviation = "a";
  e.advancedAutologinSteps = {autologin::Wait{5},
                              autologin::Unknown{*core::parse_json(step, core::JsonForm::Text)}};
  open_shared({e});
  auto r = vault_update_entry("e1", update_arg(R"({"name":"renamed"})"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_THAT(r->text, HasSubstr(R"("advancedAutologinSteps":[{"type":"wait","ms":5},)" + step + "]"));
  auto stored = on_disk(shared_vault().key);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "renamed");
  EXPECT_EQ(stored[0].advancedAutologinSteps, e.advancedAutologinSteps);

  for (const char* text : {R"({"name":"n","abbreviation":"b","password":"p","tags":[],"advancedAutologinSteps":[{"type":"wait"}]})",
                           R"({"advancedAutologinSteps":[{"type":"wait"}]})"}) {
    auto v = core::parse_json(text, core::JsonForm::Value);
    auto refused = std::string(text).find("name") != std::string::npos
                       ? vault_entry_create_from_json(*v).ok()
                       : vault_entry_update_from_json(*v).ok();
    EXPECT_FALSE(refused) << text;
  }
}

TEST_F(VaultEntries, ATwoFactorSessionWritesAFreshRandomSaltEachTime) {
  install_shared();
  crypto::Key32 key = shared_vault().key;
  ASSERT_TRUE(vault_session_install(key, {}, 0, true).ok());
  ASSERT_TRUE(vault_create_entry(create_arg(R"({"name":"A","abbreviation":"a","password":"p","tags":[]})")).ok());
  auto first = encrypted_vault_data_from_json_str(read_file(data_file()))->salt;
  ASSERT_TRUE(vault_create_entry(create_arg(R"({"name":"B","abbreviation":"b","password":"p","tags":[]})")).ok());
  auto second = encrypted_vault_data_from_json_str(read_file(data_file()))->salt;
  EXPECT_NE(first, second);
  EXPECT_NE(*crypto::base64_decode(first), shared_vault().salt);
  EXPECT_TRUE(encrypted_vault_data_from_json_str(read_file(data_file()))->twofa);
}

TEST_F(VaultEntries, EightThreadsChangingEntriesOrTheConfigLoseNothing) {
  open_shared();
  constexpr int kThreads = 8, kEach = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        std::string abbr = "t" + std::to_string(t) + "-" + std::to_string(i);
        auto r = vault_create_entry(create_arg(R"({"name":"x","password":"p","tags":[],"abbreviation":")" + abbr + "\"}"));
        EXPECT_TRUE(r.ok()) << r.error();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(vault_entries_snapshot().size(), size_t{kThreads * kEach});
  EXPECT_EQ(on_disk(shared_vault().key).size(), size_t{kThreads * kEach});

  threads.clear();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      auto r = content_key_rotate();
      EXPECT_TRUE(r.ok()) << r.error();
    });
  for (auto& th : threads) th.join();
  auto config = vault_config_load();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->contentKeys.size(), size_t{kThreads}) << "every writer's content key is in the file";
}

}  // namespace
}  // namespace quillon::vault::testing
