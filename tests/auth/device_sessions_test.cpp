// Device sessions: two devices (two data roots and machine ids) of one
// account against one local backend.
#include <gmock/gmock.h>

#include "account_fixture.h"
#include "auth/auth_file.h"
#include "auth/device_sessions.h"
#include "auth/sign_in.h"
#include "support/data_root.h"

namespace quillon::auth::testing {
namespace {

class DeviceSessionsTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    start_backend();
    add_user("carol@example.com", "pw");
  }
  // Makes `root` this process's data root with its own machine id.
  void use_device(const TempDir& root, const std::string& machine) {
    device_root_.emplace(root.path());
    set_machine_id(machine);
    std::filesystem::create_directories(app::app_data_dir());
    point_at(backend_->url());
    auth_session_clear();
  }
  TempDir second_root_;
  std::optional<quillon::testing::TestDataRoot> device_root_;
};

TEST_F(DeviceSessionsTest, ListAndEndTheOtherDevicesSessions) {
  EXPECT_EQ(auth_list_sessions().error(), "Not logged in");
  EXPECT_EQ(auth_clear_other_sessions().error(), "Not logged in");

  ASSERT_TRUE(auth_login("carol@example.com", "pw", std::nullopt).ok());
  std::string first_fp = device_fingerprint();
  use_device(second_root_, "machine-two");
  ASSERT_TRUE(auth_login("carol@example.com", "pw", std::nullopt).ok());
  std::string second_fp = device_fingerprint();
  ASSERT_NE(first_fp, second_fp);

  auto list = auth_list_sessions();
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  for (const auto& e : *list) {
    std::vector<std::string> keys;
    for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
    EXPECT_THAT(keys, ::testing::ElementsAre("id", "device_fingerprint", "device_name", "last_verified",
                                             "created_at", "is_current"));
    EXPECT_EQ(e["is_current"], e["device_fingerprint"] == second_fp);
    EXPECT_EQ(e["device_name"], device_name_compute());
  }

  ASSERT_TRUE(auth_clear_other_sessions().ok());
  list = auth_list_sessions();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]["device_fingerprint"], second_fp);

  // The first device's next verification finds its session ended.
  use_device(root_, "machine-one");
  ASSERT_TRUE(auth_state_load().ok());
  ASSERT_TRUE(auth_session_get().has_value());
  auto verified = auth_verify();
  ASSERT_TRUE(verified.ok()) << verified.error();
  EXPECT_FALSE(*verified);
  EXPECT_EQ(auth_list_sessions().error(), "Not logged in");
}

TEST_F(DeviceSessionsTest, RepliesAreJudgedByStatusFirst) {
  ASSERT_TRUE(auth_login("carol@example.com", "pw", std::nullopt).ok());
  struct Case {
    nlohmann::json fault;
    const char* error;
  } cases[] = {
      {{{"status", 401}, {"body", {{"success", false}, {"message", "expired"}}}}, "Server error: 401 Unauthorized"},
      {{{"status", 200}, {"body", {{"success", false}}}}, "Unknown error"},
      {{{"status", 200}, {"body", {{"success", false}, {"message", "nope"}}}}, "nope"},
      {{{"status", 200},
        {"body", {{"success", true},
                  {"sessions", {{{"id", "1"}, {"device_fingerprint", "f"}, {"last_verified", "x"}, {"created_at", "y"}}}}}}},
       "Failed to parse response: error decoding response body"},
  };
  for (const auto& c : cases) {
    faults({{"auth-sessions", {{"*", c.fault}}}});
    auto r = auth_list_sessions();
    ASSERT_FALSE(r.ok()) << c.fault.dump();
    EXPECT_EQ(r.error(), c.error);
  }
  faults({{"auth-sessions", {{"*", {{"status", 200}, {"body", {{"success", true}}}}}}}});
  EXPECT_EQ(auth_list_sessions()->dump(), "[]");
  faults({{"auth-sessions",
           {{"*", {{"status", 200},
                   {"body", {{"success", true},
                             {"sessions", {{{"id", "1"}, {"device_fingerprint", "f"}, {"last_verified", "x"},
                                            {"created_at", "y"}, {"is_current", true}, {"extra", 1}}}}}}}}}}});
  EXPECT_EQ(auth_list_sessions()->dump(),
            R"([{"id":"1","device_fingerprint":"f","device_name":null,"last_verified":"x","created_at":"y","is_current":true}])");
  // A refused token is not a sign-out here.
  EXPECT_TRUE(auth_session_get().has_value());
}

}  // namespace
}  // namespace quillon::auth::testing
