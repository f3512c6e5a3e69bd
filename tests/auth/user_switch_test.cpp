// Signing in as another account removes the previous account's local data
// before anything of the new one is stored.
#include <gmock/gmock.h>

#include "app/user_store_registry.h"
#include "account_fixture.h"
#include "auth/account_reactions.h"
#include "auth/auth_file.h"
#include "auth/sign_in.h"
#include "auth/user_switch.h"

namespace quillon::auth::testing {
namespace {

using ::testing::ElementsAre;

class UserSwitchTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    start_backend();
    alice_ = add_user("alice@example.com", "pw-alice");
    bob_ = add_user("bob@example.com", "pw-bob");
  }
  void TearDown() override {
    account_reactions_set({});
    AccountTest::TearDown();
  }
  core::Result<nlohmann::ordered_json> login(const std::string& email, const std::string& pw) {
    return auth_login(email, pw, std::nullopt);
  }
  // A few of the previous account's store files, a crash leftover and folders.
  void plant_store_files(const std::string& owner) {
    for (const char* name : {"snippets.json", "settings.json", "notes.json", "chains.json", "tombstones.json"})
      write_file(data() / name, nlohmann::json{{"ownerId", owner}}.dump());
    write_file(data() / "snippets.json.tmp-abc123", "half-written");
    std::filesystem::create_directories(data() / "profiles" / "p1");
    write_file(data() / "profiles" / "p1" / "snippets.json", "{}");
    std::filesystem::create_directories(data() / "sync_backups");
    write_file(data() / "sync_backups" / "b.json", "{}");
  }
  std::string alice_, bob_;
};

TEST_F(UserSwitchTest, AnotherAccountWipesThePreviousAccountsFiles) {
  std::vector<std::string> reloaded;
  app::user_store_registry_reset_for_testing();
  app::user_store_register("snippets", [&] { reloaded.push_back("snippets"); });
  app::user_store_register("settings", [&] { reloaded.push_back("settings"); });

  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  plant_store_files(alice_);
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());  // same account: nothing goes
  EXPECT_TRUE(std::filesystem::exists(data() / "snippets.json"));
  EXPECT_TRUE(reloaded.empty());

  auto r = login("bob@example.com", "pw-bob");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["userEmail"], "bob@example.com");
  for (const char* gone : {"snippets.json", "settings.json", "notes.json", "chains.json", "tombstones.json",
                           "snippets.json.tmp-abc123", "profiles", "sync_backups"})
    EXPECT_FALSE(std::filesystem::exists(data() / gone)) << gone;
  // Not per-account: the backend address stays.
  EXPECT_TRUE(std::filesystem::exists(data() / "backend.json"));
  EXPECT_THAT(reloaded, ElementsAre("snippets", "settings"));
  // The new account is recorded.
  EXPECT_EQ(read_file(data() / "last_user_id.txt"), bob_);
  EXPECT_TRUE(std::filesystem::is_directory(data() / "userfiles" / bob_));
  auth_session_clear();
  ASSERT_TRUE(auth_state_load().ok());
  EXPECT_EQ(current_user_id(), bob_);
  app::user_store_registry_reset_for_testing();  // the steps hold this test's locals
}

TEST_F(UserSwitchTest, WithoutAMarkerAForeignOwnerMakesItASwitch) {
  write_file(data() / "notes.json", R"({"ownerId":"someone-else","notes":[]})");
  write_file(data() / "chains.json", R"({"chains":[]})");
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  EXPECT_FALSE(std::filesystem::exists(data() / "notes.json"));
  EXPECT_FALSE(std::filesystem::exists(data() / "chains.json"));
}

TEST_F(UserSwitchTest, SameMarkerWithAForeignStampKeepsTheFiles) {
  write_file(data() / "last_user_id.txt", alice_);
  write_file(data() / "chains.json", R"({"ownerId":"someone-else","chains":[]})");
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  EXPECT_TRUE(std::filesystem::exists(data() / "chains.json"));
}

TEST_F(UserSwitchTest, AFileThatCannotBeRemovedRefusesTheSignIn) {
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  plant_store_files(alice_);
  // A non-empty folder where a store file belongs cannot be deleted as a file.
  std::filesystem::create_directories(data() / "templates.json" / "held");
  auth_session_clear();
  auto r = login("bob@example.com", "pw-bob");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "Could not remove the previous account's data from this device (templates.json). Close anything that "
            "might be holding those files open (antivirus, a file-sync client), then log in again.");
  EXPECT_FALSE(auth_session_get().has_value());
  EXPECT_EQ(read_file(data() / "last_user_id.txt"), alice_);
  EXPECT_FALSE(std::filesystem::exists(data() / "snippets.json"));

  // Once it is released the next attempt is again a switch and completes.
  std::filesystem::remove_all(data() / "templates.json");
  auto again = login("bob@example.com", "pw-bob");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(current_user_id(), bob_);
}

TEST(PerAccountFiles, EverySyncedFileButTheVaultsThenTheOthers) {
  const auto& files = per_account_files();
  ASSERT_EQ(files.size(), 39u);
  EXPECT_EQ(files.front(), "snippets.json");
  EXPECT_EQ(files[20], "references_folders.json");
  EXPECT_EQ(files.back(), "profiles.json");
  EXPECT_EQ(std::count(files.begin(), files.end(), "vault.json"), 0);
  EXPECT_EQ(owner_stamped_files().back(), "os_settings.json");
}

TEST(JsonOwnerId, OnlyATopLevelString) {
  EXPECT_EQ(json_owner_id(R"({"ownerId":"u1","x":1})"), "u1");
  EXPECT_FALSE(json_owner_id("not json").has_value());
  EXPECT_FALSE(json_owner_id(R"(["ownerId"])").has_value());
  EXPECT_FALSE(json_owner_id(R"({"ownerId":5})").has_value());
  EXPECT_FALSE(json_owner_id(R"({"inner":{"ownerId":"u1"}})").has_value());
}

}  // namespace
}  // namespace quillon::auth::testing
