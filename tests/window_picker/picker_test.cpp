// The picker on host applications: opening, a group and its badges, picks,
// the close paths and the running-executables command.
#include <gtest/gtest.h>

#include <thread>

#include "desktop_session_log.h"
#include "fixture.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/hook_worker_pool.h"
#include "platform/macos/tap/tap_state.h"
#include "window_picker/key_map.h"
#include "platform/host/apps.h"
#include "shell/ipc_events.h"
#include "window_picker/commands.h"
#include "window_picker/picker.h"
#include "window_picker/running_windows.h"
#include "windows/window_access.h"

using namespace quillon;
using namespace quillon::window_picker;
namespace host = quillon::platform::host;

namespace {

class Picker : public ::testing::Test {
 protected:
  quillon::testing::EventRecorder events_;
  uint64_t log_start_ = 0;

  void SetUp() override {
    windows::on_window_ready({{"label", kPickerLabel}});
    for (int i = 0; i < 4; ++i) windows::on_window_ready({{"label", "window-picker-numbers-" + std::to_string(i)}});
    auto log = shell::event_log_after(0);
    log_start_ = log.empty() ? 0 : log.back().seq;
    app_icon_cache_clear();
  }
  void TearDown() override {
    window_picker_close(quillon::testing::test_app());
    host::apps_reset();
  }

  static int32_t launch(const std::string& name, std::vector<std::string> titles, double x,
                        std::vector<uint8_t> icon = {}) {
    host::AppLaunch l{"com.example." + name, name, "", true};
    l.icon = std::move(icon);
    for (size_t i = 0; i < titles.size(); ++i) {
      host::AppWindowSpec w;
      w.title = titles[i];
      w.frame = {x + 40.0 * i, 100 + 40.0 * i, 400, 300};
      l.windows.push_back(w);
    }
    auto pid = host::apps_launch(l);
    return host::apps_by_pid(pid.value())->windows.front().number;
  }

  std::vector<nlohmann::json> hook_calls(const std::string& fn) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : shell::event_log_after(log_start_))
      if (e.name == "hook:" + fn) out.push_back(e.payload);
    return out;
  }

  static std::vector<std::string> tags() {
    std::vector<std::string> out;
    for (const auto& e : window_picker_entries()) out.push_back(e.tag);
    return out;
  }

  static int32_t front_window() { return host::apps_window_order().front().second.number; }
};

TEST_F(Picker, AGroupLetterNarrowsAndItsDigitRaisesTheWindow) {
  launch("Mail", {"Inbox"}, 0);
  launch("Slack", {"general", "random"}, 500);
  const int32_t safari = launch("Safari", {"Start"}, 1000, {0x89, 'P', 'N', 'G'});
  auto& app = quillon::testing::test_app();
  window_picker_open(app);
  ASSERT_TRUE(window_picker_active());
  EXPECT_EQ(tags(), (std::vector<std::string>{"M", "S1", "S2", "S3"}));
  auto init = hook_calls("windowPickerInit");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0][0].size(), 4u);
  EXPECT_EQ(init[0][0][1]["name"], "Safari");  // the Safari group member keeps its list order
  EXPECT_EQ(init[0][0][1]["icon"], "data:image/png;base64,iVBORw==");
  EXPECT_TRUE(init[0][0][0]["icon"].is_null());

  window_picker_key(app, 's');
  EXPECT_TRUE(window_picker_group_shown());
  init = hook_calls("windowPickerInit");
  ASSERT_EQ(init.size(), 2u);
  EXPECT_EQ(init[1][0].size(), 3u);
  std::optional<nlohmann::json> badges;
  for (const auto& e : events_.events())
    if (e.event == "window-picker-badges") badges = e.payload["items"];
  ASSERT_TRUE(badges);
  ASSERT_EQ(badges->size(), 3u);
  EXPECT_EQ((*badges)[0]["number"], 1);
  EXPECT_EQ((*badges)[0]["x"], 1000);

  window_picker_key(app, '1');
  EXPECT_FALSE(window_picker_active());
  EXPECT_EQ(front_window(), safari);
  EXPECT_EQ(hook_calls("windowPickerClear").size(), 1u);
}

TEST_F(Picker, SingleTagsDigitTagsAndTheReturnToTheFullList) {
  const int32_t mail = launch("Mail", {"Inbox"}, 0);
  const int32_t vault = launch("1Password", {"Vault"}, 500);
  launch("Slack", {"general", "random"}, 1000);
  auto& app = quillon::testing::test_app();
  window_picker_open(app);
  EXPECT_EQ(tags(), (std::vector<std::string>{"1", "M", "S1", "S2"}));
  window_picker_key(app, '1');  // a digit with no group waiting picks the row tagged 1
  EXPECT_FALSE(window_picker_active());
  EXPECT_EQ(front_window(), vault);

  window_picker_open(app);
  window_picker_key(app, 'S');
  window_picker_key(app, '7');  // no S7: back to the full list
  EXPECT_TRUE(window_picker_active());
  EXPECT_FALSE(window_picker_group_shown());
  window_picker_key(app, 'Z');  // neither a tag nor a group: nothing
  EXPECT_TRUE(window_picker_active());
  window_picker_key(app, 'm');
  EXPECT_FALSE(window_picker_active());
  EXPECT_EQ(front_window(), mail);
}

TEST_F(Picker, EveryClosePathClearsThePageAndTheBadges) {
  launch("Slack", {"general", "random"}, 0);
  auto& app = quillon::testing::test_app();
  window_picker_open(app);
  window_picker_key(app, 'S');
  // A Space held over the picker is latched; closing lets it go.
  auto& latch = halfqwerty::inverter_space_state().overlay_space_held;
  latch.store(true);
  window_picker_close(app);
  EXPECT_FALSE(latch.load());
  EXPECT_FALSE(window_picker_active());
  EXPECT_FALSE(window_picker_group_shown());
  EXPECT_TRUE(window_picker_entries().empty());
  EXPECT_EQ(hook_calls("windowPickerClear").size(), 1u);
  auto last_badges = nlohmann::json();
  for (const auto& e : events_.events())
    if (e.event == "window-picker-badges") last_badges = e.payload["items"];
  EXPECT_EQ(last_badges, nlohmann::json::array());
  window_picker_close(app);  // closed already: nothing more
  EXPECT_EQ(hook_calls("windowPickerClear").size(), 1u);
  window_picker_key(app, 'S');
  EXPECT_FALSE(window_picker_group_shown());
}

// Its setting switches the picker's shortcut only: a picker that is open
// (power-user navigation opens it whatever the setting says) takes every
// key, and Escape closes it.
TEST_F(Picker, AnOpenPickerTakesTheKeysWhateverItsSetting) {
  using platform::macos::Key;
  ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
  (void)platform::macos::hook_app_handle().set(&quillon::testing::test_app());
  launch("Mail", {"Inbox"}, 0);
  launch("Slack", {"general", "random"}, 500);
  settings::Settings s;
  s.windowPickerEnabled = false;
  s.windowPickerShortcut = "ctrl+alt+w";
  const keyboard::KeyPressArgs shortcut{Key::KeyW, true, true, false, false};
  EXPECT_FALSE(window_picker_key_map(shortcut, s));  // switched off: the shortcut opens nothing
  window_picker_open(quillon::testing::test_app());
  ASSERT_TRUE(window_picker_active());
  EXPECT_TRUE(window_picker_key_map({Key::KeyS}, s));
  EXPECT_TRUE(window_picker_key_map({Key::LeftArrow}, s));  // swallowed, nothing else
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_TRUE(window_picker_group_shown());
  EXPECT_TRUE(window_picker_key_map({Key::Escape}, s));
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_FALSE(window_picker_active());
}

TEST_F(Picker, NoWindowsNothingToOpen) {
  ::testing::internal::CaptureStdout();
  window_picker_open(quillon::testing::test_app());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[WindowPicker] no windows to pick\n");
  EXPECT_FALSE(window_picker_active());
}

TEST_F(Picker, RunningExecutablesOncePerExecutableSortedByName) {
  launch("zed", {"a"}, 0);
  launch("Alpha", {"one", "two"}, 400);
  launch("beta", {"x"}, 800, {1, 2, 3});
  auto rows = window_picker_list_running_exes();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].dump(), R"({"exe_name":"alpha","display_name":"Alpha","icon":null})");  // in this key order
  EXPECT_EQ(rows[1]["display_name"], "beta");
  EXPECT_EQ(rows[1]["icon"], "data:image/png;base64,AQID");
  EXPECT_EQ(rows[2]["exe_name"], "zed");
  for (const auto& r : rows) EXPECT_NE(r["exe_name"], kOwnMainExe);
}

}  // namespace
