// monitor_profiles.json: its forms and refusals, adoption of unowned
// profiles, saves beside other machines' profiles, the owner stamp, reload,
// the connection settings and an unreadable file.
#include "fixture.h"
#include "monitor/monitor_profile.h"

namespace quillon::monitor {
namespace {

using nlohmann::json;
using testing::MonitorTest;

using Store = MonitorTest;

TEST(ProfileFile, FormsAndRefusals) {
  const std::string ok_profile = R"({"id":"a","name":"n","monitors":[],"createdAt":"t","updatedAt":"t"})";
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // a part of the error text; empty: the file reads
    std::function<void(const MonitorProfileData&)> check;
  } cases[] = {
      {"defaults of a bare object", R"({"profiles":[]})", "",
       [](const MonitorProfileData& d) {
         EXPECT_EQ(d, MonitorProfileData{});
         EXPECT_EQ(d.sshPort, 22);
       }},
      {"a profile's defaults", R"({"profiles":[)" + ok_profile + "]}", "",
       [](const MonitorProfileData& d) {
         ASSERT_EQ(d.profiles.size(), 1u);
         EXPECT_TRUE(d.profiles[0].showInRadial);
         EXPECT_EQ(d.profiles[0].deviceId, "");
         EXPECT_FALSE(d.profiles[0].sshOnApply);
         EXPECT_FALSE(d.profiles[0].sshRemoteStates);
       }},
      {"array forms with trailing defaults left out",
       R"([[["a","n","fp",[["p","display-1",true,1920,null]],false,"t","u"]],null,true,"mac.local",2222])", "",
       [](const MonitorProfileData& d) {
         ASSERT_EQ(d.profiles.size(), 1u);
         const auto& p = d.profiles[0];
         EXPECT_EQ(p.deviceId, "fp");
         EXPECT_FALSE(p.showInRadial);
         ASSERT_EQ(p.monitors.size(), 1u);
         EXPECT_EQ(p.monitors[0].savedWidth, 1920u);
         EXPECT_FALSE(p.monitors[0].savedHeight);
         EXPECT_FALSE(d.ownerId);
         EXPECT_TRUE(d.sshEnabled);
         EXPECT_EQ(d.sshHost, "mac.local");
         EXPECT_EQ(d.sshPort, 2222);
         EXPECT_EQ(d.sshUser, "");
       }},
      {"a profile array ending before a required value", R"({"profiles":[["a","n","fp",[]]]})",
       "expected struct MonitorProfile with 10 elements", nullptr},
      {"a monitor array ending before a required value",
       R"({"profiles":[{"id":"a","name":"n","monitors":[["p","d"]],"createdAt":"t","updatedAt":"t"}]})",
       "expected struct ProfileMonitorState with 9 elements", nullptr},
      {"a remote state without enabled",
       R"({"profiles":[{"id":"a","name":"n","monitors":[],"createdAt":"t","updatedAt":"t","sshRemoteStates":[["x"]]}]})",
       "expected struct RemoteMonitorDesiredState with 3 elements", nullptr},
      {"sshPort 70000", R"({"profiles":[],"sshPort":70000})", "expected u16", nullptr},
      {"sshPort as a string", R"({"profiles":[],"sshPort":"22"})", "invalid type: string", nullptr},
      {"a bare array of profiles", "[" + ok_profile + "]", "invalid type: map", nullptr},
      {"null saved values and optional texts read as absent",
       R"({"profiles":[{"id":"a","name":"n","monitors":[{"devicePath":"p","deviceName":"d","active":true,"savedWidth":null}],"createdAt":"t","updatedAt":"t","sshOnApply":null,"sshRemoteStates":null}],"ownerId":null})",
       "",
       [](const MonitorProfileData& d) {
         EXPECT_FALSE(d.profiles[0].monitors[0].savedWidth);
         EXPECT_FALSE(d.profiles[0].sshOnApply);
         EXPECT_FALSE(d.profiles[0].sshRemoteStates);
         EXPECT_FALSE(d.ownerId);
       }},
      {"null in a defaulted key", R"({"profiles":[],"sshEnabled":null})", "invalid type: null", nullptr},
      {"null deviceId", R"({"profiles":[{"id":"a","name":"n","deviceId":null,"monitors":[],"createdAt":"t","updatedAt":"t"}]})",
       "invalid type: null", nullptr},
      {"unknown keys are skipped",
       R"({"future":1,"profiles":[{"id":"a","name":"n","monitors":[],"createdAt":"t","updatedAt":"t","x":[1]}]})", "",
       [](const MonitorProfileData& d) { EXPECT_EQ(d.profiles.size(), 1u); }},
      {"a repeated key", R"({"profiles":[],"sshHost":"a","sshHost":"b"})", "duplicate field `sshHost`", nullptr},
      {"no profiles", R"({"sshHost":"a"})", "missing field `profiles`", nullptr},
      {"a profile without createdAt", R"({"profiles":[{"id":"a","name":"n","monitors":[],"updatedAt":"t"}]})",
       "missing field `createdAt`", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = monitor_profile_data_parse(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(d) << d.error();
      if (c.check) c.check(*d);
    } else {
      ASSERT_FALSE(d);
      EXPECT_NE(d.error().find(c.error), std::string::npos) << d.error();
    }
  }
}

TEST(ProfileFile, WritesPrettyInKeyOrderWithoutAbsentValues) {
  MonitorProfileData d;
  MonitorProfile p;
  p.id = "a";
  p.name = "Desk";
  p.deviceId = "fp";
  p.monitors = {{"uuid", "display-1", true, 2880u, 1800u, 0, -10, std::nullopt, 60u}};
  p.createdAt = p.updatedAt = "2026-01-01T00:00:00+00:00";
  p.sshOnApply = "";
  d.profiles = {p};
  const std::string expected = R"({
  "profiles": [
    {
      "id": "a",
      "name": "Desk",
      "deviceId": "fp",
      "monitors": [
        {
          "devicePath": "uuid",
          "deviceName": "display-1",
          "active": true,
          "savedWidth": 2880,
          "savedHeight": 1800,
          "savedPositionX": 0,
          "savedPositionY": -10,
          "savedFrequency": 60
        }
      ],
      "showInRadial": true,
      "createdAt": "2026-01-01T00:00:00+00:00",
      "updatedAt": "2026-01-01T00:00:00+00:00",
      "sshOnApply": ""
    }
  ],
  "sshEnabled": false,
  "sshHost": "",
  "sshPort": 22,
  "sshUser": ""
})";
  EXPECT_EQ(monitor_profile_data_serialize(d), expected);
  auto back = monitor_profile_data_parse(expected);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, d);
  // Replies use the same keys, compact.
  EXPECT_EQ(monitor_profile_value(p).dump().substr(0, 42), R"({"id":"a","name":"Desk","deviceId":"fp","m)");
}

TEST_F(Store, NoFileReadsEmptyAndTheFirstSaveWritesTheDefaults) {
  EXPECT_TRUE(monitor_profiles_get_all().empty());
  EXPECT_FALSE(exists());
  EXPECT_EQ(monitor_ssh_config_get(), (MonitorSshConfig{false, "", 22, ""}));
  ASSERT_TRUE(monitor_store_change([](std::vector<MonitorProfile>&) { return true; }));
  auto j = read_json();
  EXPECT_EQ(j["sshPort"], 22);
  EXPECT_EQ(j["sshEnabled"], false);
  EXPECT_EQ(j["ownerId"], "user-1");
  EXPECT_EQ(pending_monitor_changes(), 1u);
}

TEST_F(Store, UnownedProfilesAreAdoptedAtFirstUseWithoutASyncChange) {
  json unowned = profile("a", "");
  unowned.erase("deviceId");
  write(json{{"profiles", json::array({unowned, profile("b", ""), profile("o", "other")})}}.dump());
  EXPECT_EQ(ids(monitor_profiles_get_all()), (std::vector<std::string>{"a", "b"}));
  auto j = read_json();
  EXPECT_EQ(j["profiles"][0]["deviceId"], "fp");
  EXPECT_EQ(j["profiles"][1]["deviceId"], "fp");
  EXPECT_EQ(j["profiles"][2]["deviceId"], "other");
  EXPECT_EQ(pending_monitor_changes(), 0u);
}

TEST_F(Store, ASaveKeepsOtherMachinesFirstAndTheOwnerStampFollowsTheSignIn) {
  write(json{{"profiles", json::array({profile("mine1", "fp"), profile("o1", "other")})}, {"ownerId", "old-user"}}.dump());
  EXPECT_EQ(ids(monitor_profiles_get_all()), std::vector<std::string>{"mine1"});
  // Sync brings another machine's profile into the file meanwhile.
  auto now = read_json();
  now["profiles"].push_back(profile("o2", "third"));
  write(now.dump());

  ASSERT_TRUE(monitor_store_change([](std::vector<MonitorProfile>& mine) {
    mine.at(0).name = "renamed";
    return true;
  }));
  auto j = read_json();
  EXPECT_EQ(file_ids(j), (std::vector<std::string>{"o1", "o2", "mine1"}));
  EXPECT_EQ(j["profiles"][0], profile("o1", "other"));
  EXPECT_EQ(j["profiles"][2]["name"], "renamed");
  EXPECT_EQ(j["ownerId"], "user-1");  // signed in: replaced
  EXPECT_EQ(pending_monitor_changes(), 1u);

  // Signed out (this machine then has its computed fingerprint): the owner stays.
  auth::auth_session_clear();
  ASSERT_TRUE(monitor_store_change([](std::vector<MonitorProfile>&) { return true; }));
  j = read_json();
  EXPECT_EQ(j["ownerId"], "user-1");
  EXPECT_EQ(file_ids(j), (std::vector<std::string>{"o1", "o2", "mine1"}));
}

TEST_F(Store, ReloadTakesTheFileWithItsConnectionSettings) {
  ASSERT_TRUE(monitor_ssh_config_update(true, "-weird host", 0, "me"));
  EXPECT_EQ(monitor_ssh_config_get(), (MonitorSshConfig{true, "-weird host", 0, "me"}));
  EXPECT_EQ(read_json()["sshHost"], "-weird host");
  write(json{{"profiles", json::array({profile("x", "fp")})}, {"sshHost", "other.local"}}.dump());
  EXPECT_TRUE(monitor_profiles_get_all().empty());  // the store keeps what it read
  ASSERT_TRUE(monitor_profiles_reload());
  EXPECT_EQ(ids(monitor_profiles_get_all()), std::vector<std::string>{"x"});
  EXPECT_EQ(monitor_ssh_config_get(), (MonitorSshConfig{false, "other.local", 22, ""}));
  // A reload of an unreadable file keeps the store.
  write("{");
  EXPECT_FALSE(monitor_profiles_reload());
  EXPECT_EQ(ids(monitor_profiles_get_all()), std::vector<std::string>{"x"});
}

TEST_F(Store, AnUnreadableFileIsSetAsideAndNoSaveDropsTheOtherMachines) {
  // Unreadable at first use: set aside, the store starts empty.
  write(R"({"profiles":[],"sshPort":70000})");
  EXPECT_TRUE(monitor_profiles_get_all().empty());
  ASSERT_EQ(set_aside().size(), 1u);
  EXPECT_EQ(quillon::testing::read_file(set_aside()[0]), R"({"profiles":[],"sshPort":70000})");
  EXPECT_FALSE(exists());

  // Unreadable when a save reads it again: set aside too, and the others the
  // store read before are written back.
  write(json{{"profiles", json::array({profile("o1", "other"), profile("b", "fp")})}}.dump());
  ASSERT_TRUE(monitor_profiles_reload());
  clock_->advance(std::chrono::seconds(2));  // a distinct set-aside name
  write(R"({"profiles": [)");
  ASSERT_TRUE(monitor_store_change([](std::vector<MonitorProfile>& mine) {
    mine.clear();
    return true;
  }));
  EXPECT_EQ(file_ids(read_json()), std::vector<std::string>{"o1"});
  EXPECT_EQ(set_aside().size(), 2u);
}

}  // namespace
}  // namespace quillon::monitor
