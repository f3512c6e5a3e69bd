// The monitor profile commands through the command table: arguments, the
// gate, the texts of every refusal, carried-over saved values, the three
// states of the remote fields, the fixed answers of apply, cycle and restore,
// the confirmation, and the display list.
#include "commands/dispatch_helper.h"
#include "fixture.h"
#include "auth/device_fingerprint.h"
#include "monitor/commands.h"
#include "monitor/remote_monitor_config.h"
#include "platform/host/displays.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/screen/screen_frames.h"
#include "support/console_capture.h"

namespace quillon::monitor {
namespace {

using nlohmann::json;
using quillon::testing::dispatch;
using testing::MonitorTest;

constexpr char kWindowsOnly[] = "Monitor handling is only available on Windows";

class Commands : public MonitorTest {
 protected:
  quillon::testing::Answer call(const std::string& name, const json& args = json::object()) {
    return dispatch(commands::command_table(), name, args.dump());
  }
  // Creates a profile and answers it.
  json create(const json& args) {
    auto a = call("monitor_create_profile", args);
    EXPECT_TRUE(a.ok) << a.json;
    return a.ok ? a.value() : json();
  }
  static json monitor(const std::string& path, const std::string& name, bool active, json saved = json::object()) {
    json m{{"devicePath", path}, {"deviceName", name}, {"active", active}};
    m.update(saved);
    return m;
  }
  static json saved(uint32_t w, uint32_t h, int x, int y, uint32_t bits, uint32_t hz) {
    return {{"savedWidth", w}, {"savedHeight", h}, {"savedPositionX", x},
            {"savedPositionY", y}, {"savedBitsPerPel", bits}, {"savedFrequency", hz}};
  }
};

TEST_F(Commands, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"create with every monitor inactive", "monitor_create_profile",
       {{"name", "x"}, {"monitors", json::array({monitor("p", "d", false)})}}, kOneMonitorActive},
      {"create with no monitors", "monitor_create_profile", {{"name", "x"}, {"monitors", json::array()}}, kOneMonitorActive},
      {"create without monitors", "monitor_create_profile", {{"name", "x"}},
       "invalid args `monitors` for command `monitor_create_profile`: command monitor_create_profile missing required key monitors"},
      {"update with every monitor inactive", "monitor_update_profile",
       {{"id", "nope"}, {"monitors", json::array({monitor("p", "d", false)})}}, kOneMonitorActive},
      {"update of an unknown id", "monitor_update_profile", {{"id", "nope"}, {"name", "x"}}, "Profile not found: nope"},
      {"delete of an unknown id", "monitor_delete_profile", {{"id", "nope"}}, "Profile not found: nope"},
      {"apply of an unknown id", "monitor_apply_profile", {{"id", "nope"}}, "Profile not found: nope"},
      {"cycle with no profiles", "monitor_cycle_profile", json::object(), kNoProfilesDefined},
      {"restore", "monitor_restore_all", json::object(), kWindowsOnly},
      {"a monitor without its name", "monitor_create_profile",
       {{"name", "x"}, {"monitors", json::array({{{"devicePath", "p"}, {"active", true}}})}},
       "invalid args `monitors` for command `monitor_create_profile`: missing field `deviceName`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = call(c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), c.error);
    EXPECT_FALSE(exists());
  }
  EXPECT_TRUE(tombstones_.empty());
  EXPECT_TRUE(events_.empty());

  auth::auth_session_clear();
  EXPECT_EQ(call("monitor_get_all_profiles").error(), "Not authenticated");
  EXPECT_EQ(call("monitor_delete_profile", {{"id", "x"}}).error(), "Not authenticated");
  EXPECT_EQ(call("monitor_delete_profile").error(),
            "invalid args `id` for command `monitor_delete_profile`: command monitor_delete_profile missing required key id");
}

TEST_F(Commands, CreateUpdateDelete) {
  json made = create({{"name", ""}, {"monitors", json::array({monitor("uuid-1", "display-1", true)})}, {"sshOnApply", nullptr}});
  EXPECT_EQ(made["name"], "");
  EXPECT_EQ(made["deviceId"], "fp");
  EXPECT_EQ(made["showInRadial"], true);
  EXPECT_EQ(made["createdAt"], made["updatedAt"]);
  EXPECT_EQ(made["createdAt"], "2025-12-06T05:46:40+00:00");
  EXPECT_FALSE(made.contains("sshOnApply"));
  EXPECT_FALSE(made.contains("sshRemoteStates"));
  const std::string id = made["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(call("monitor_get_all_profiles").value(), json::array({made}));
  EXPECT_EQ(file_ids(read_json()), std::vector<std::string>{id});

  // Only the id: a new updatedAt, nothing else.
  clock_->advance(std::chrono::milliseconds(1500));
  auto touched = call("monitor_update_profile", {{"id", id}});
  ASSERT_TRUE(touched.ok) << touched.json;
  json expected = made;
  expected["updatedAt"] = "2025-12-06T05:46:41.500+00:00";
  EXPECT_EQ(touched.value(), expected);

  auto hidden = call("monitor_update_profile", {{"id", id}, {"showInRadial", false}, {"name", "Desk"}});
  ASSERT_TRUE(hidden.ok);
  EXPECT_EQ(hidden.value()["showInRadial"], false);
  EXPECT_EQ(monitor_profiles_find(id)->name, "Desk");
  EXPECT_EQ(call("monitor_apply_profile", {{"id", id}}).error(), kWindowsOnly);
  EXPECT_EQ(call("monitor_cycle_profile").error(), kWindowsOnly);
  EXPECT_EQ(settings::settings_current()->activeMonitorProfileId, std::nullopt);

  ASSERT_TRUE(call("monitor_delete_profile", {{"id", id}}).ok);
  EXPECT_TRUE(monitor_profiles_get_all().empty());
  EXPECT_TRUE(read_json()["profiles"].empty());
  EXPECT_EQ(tombstones_, std::vector<std::string>{id});
  EXPECT_EQ(call("monitor_delete_profile", {{"id", id}}).error(), "Profile not found: " + id);
  EXPECT_EQ(tombstones_.size(), 1u);
}

TEST_F(Commands, SavedValuesCarryOverByNameOrPath) {
  json made = create({{"name", "Desk"},
                      {"monitors", json::array({monitor("uuid-1", "display-1", true, saved(2880, 1800, 0, 0, 32, 60)),
                                                monitor("uuid-2", "display-2", true, saved(1920, 1080, 2880, 0, 24, 75))})}});
  const std::string id = made["id"];
  struct Case {
    const char* what;
    json given;
    json answered;
  } cases[] = {
      {"same deviceName", monitor("", "display-1", true), monitor("", "display-1", true, saved(2880, 1800, 0, 0, 32, 60))},
      {"new name, same devicePath", monitor("uuid-2", "display-9", false),
       monitor("uuid-2", "display-9", false, saved(1920, 1080, 2880, 0, 24, 75))},
      {"empty paths never match", monitor("", "display-7", true), monitor("", "display-7", true)},
      {"an entry with its own size keeps its own values", monitor("uuid-1", "display-1", true, {{"savedWidth", 640}}),
       monitor("uuid-1", "display-1", true, {{"savedWidth", 640}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the two stored displays.
    ASSERT_TRUE(call("monitor_update_profile", {{"id", id}, {"monitors", made["monitors"]}}).ok);
    auto a = call("monitor_update_profile",
                  {{"id", id}, {"monitors", json::array({c.given, monitor("uuid-x", "display-x", true)})}});
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.value()["monitors"][0], c.answered);
  }
}

TEST_F(Commands, RemoteFieldsAbsentNullOrGiven) {
  json made = create({{"name", "Desk"},
                      {"monitors", json::array({monitor("p", "d", true)})},
                      {"sshOnApply", "displayplacer 'id:1 enabled:true'"},
                      {"sshOnRevert", "undo"},
                      {"sshRemoteStates", json::array({{{"displayName", "LG"}, {"enabled", true}}})}});
  EXPECT_EQ(made["sshRemoteStates"], json::array({{{"displayName", "LG"}, {"serialId", ""}, {"enabled", true}}}));
  const std::string id = made["id"];
  struct Case {
    const char* what;
    json args;
    json apply, revert, states;  // null: the key is left out
  } cases[] = {
      {"absent keys keep the values", json::object(), "displayplacer 'id:1 enabled:true'", "undo",
       made["sshRemoteStates"]},
      {"null removes", {{"sshOnApply", nullptr}, {"sshRemoteStates", nullptr}}, nullptr, "undo", nullptr},
      {"empty values are stored as given", {{"sshOnApply", ""}, {"sshRemoteStates", json::array()}}, "", "undo",
       json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json args = c.args;
    args["id"] = id;
    auto a = call("monitor_update_profile", args);
    ASSERT_TRUE(a.ok) << a.json;
    json stored = read_json()["profiles"][0];
    for (auto [key, want] : {std::pair{"sshOnApply", c.apply}, {"sshOnRevert", c.revert}, {"sshRemoteStates", c.states}}) {
      SCOPED_TRACE(key);
      if (want.is_null()) {
        EXPECT_FALSE(a.value().contains(key));
        EXPECT_FALSE(stored.contains(key));
      } else {
        EXPECT_EQ(a.value()[key], want);
        EXPECT_EQ(stored[key], want);
      }
    }
  }
  // A profile with remote commands still only gets the fixed answer.
  EXPECT_EQ(call("monitor_apply_profile", {{"id", id}}).error(), kWindowsOnly);
}

TEST_F(Commands, ConfirmHidesTheWindowAndTellsEveryPage) {
  quillon::testing::ConsoleCapture console;
  auto a = call("monitor_confirm_apply");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.json, "null");
  EXPECT_EQ(console.out(), "[MonitorHandler] Display configuration confirmed\n");
  EXPECT_EQ(hides_, 1);
  EXPECT_EQ(events_, std::vector<std::string>{"monitor-confirmed:null"});
}

TEST_F(Commands, TheCycleJobWritesItsErrorLine) {
  {
    quillon::testing::ConsoleCapture console;
    monitor_cycle_hotkey_job();
    EXPECT_EQ(console.err(), "[MonitorHandler] Error: No monitor profiles defined\n");
  }
  create({{"name", "Desk"}, {"monitors", json::array({monitor("p", "d", true)})}});
  quillon::testing::ConsoleCapture console;
  monitor_cycle_hotkey_job();
  EXPECT_EQ(console.err(), std::string("[MonitorHandler] Error: ") + kWindowsOnly + "\n");
  EXPECT_EQ(settings::settings_current()->activeMonitorProfileId, std::nullopt);
}

TEST_F(Commands, TheConnectionSettingsBelongToTheDesignatedComputer) {
  remote_monitor_config_reset_for_testing();
  EXPECT_EQ(call("monitor_get_ssh_config").error(), "SSH not available on this machine");
  EXPECT_EQ(call("monitor_update_ssh_config", {{"enabled", true}, {"host", "mac.local"}, {"port", 22}, {"user", "me"}}).error(),
            "SSH not available on this machine");
  EXPECT_FALSE(exists());

  quillon::testing::write_file(dir() / "remote_monitor.json",
                               R"({"designatedDevice": ")" + auth::device_fingerprint_compute() + "\"}");
  remote_monitor_config_reset_for_testing();
  EXPECT_EQ(call("monitor_get_ssh_config").value(), (json{{"enabled", false}, {"host", ""}, {"port", 22}, {"user", ""}}));
  EXPECT_EQ(call("monitor_update_ssh_config", {{"enabled", true}, {"host", "mac.local"}, {"port", 70000}, {"user", "me"}}).error(),
            "invalid args `port` for command `monitor_update_ssh_config`: invalid value: integer `70000`, expected u16");
  EXPECT_EQ(call("monitor_update_ssh_config", {{"enabled", true}, {"host", "mac.local"}, {"port", 0}, {"user", "me"}}).error(),
            "SSH port must be between 1 and 65535");
  EXPECT_EQ(call("monitor_get_ssh_config").value(), (json{{"enabled", false}, {"host", ""}, {"port", 22}, {"user", ""}}))
      << "a refused port changes nothing";
  ASSERT_TRUE(call("monitor_update_ssh_config", {{"enabled", true}, {"host", "mac.local"}, {"port", 65535}, {"user", "me"}}).ok);
  EXPECT_EQ(call("monitor_get_ssh_config").value(), (json{{"enabled", true}, {"host", "mac.local"}, {"port", 65535}, {"user", "me"}}));
  EXPECT_EQ(read_json()["sshHost"], "mac.local");
  remote_monitor_config_reset_for_testing();
}

TEST_F(Commands, EnumerateNamesTheBuiltInDisplayAndScalesTheOthers) {
  namespace host = platform::host;
  host::HostDisplay built_in;
  built_in.frame = {0, 0, 1512, 982};
  built_in.scale = 1;
  built_in.built_in = true;
  built_in.main = true;
  host::HostDisplay external;
  external.frame = {1512, -100.25, 960.25, 540};
  external.scale = 2;
  ASSERT_TRUE(host::displays_replace({built_in, external}));
  platform::macos::display_cache_clear();
  platform::macos::screen_cache_clear();
  auto a = call("monitor_enumerate");
  host::displays_reset();
  platform::macos::display_cache_clear();
  platform::macos::screen_cache_clear();
  ASSERT_TRUE(a.ok) << a.json;
  json list = a.value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["displayName"], "Built-in Display");
  EXPECT_EQ(list[0]["isPrimary"], true);
  EXPECT_EQ(list[0]["width"], 1512);
  EXPECT_EQ(list[1]["displayName"], "Display 2");
  EXPECT_EQ(list[1]["isPrimary"], false);
  EXPECT_EQ(list[1]["active"], true);
  EXPECT_EQ(list[1]["width"], 1921);  // 1920.5 rounds away from zero
  EXPECT_EQ(list[1]["height"], 1080);
  EXPECT_EQ(list[1]["positionY"], -201);  // -200.5 likewise
  EXPECT_EQ(list[1]["edidSerial"], list[1]["devicePath"]);
}

}  // namespace
}  // namespace quillon::monitor
