#include <gtest/gtest.h>

#include "fixture.h"
#include "settings/settings.h"
#include "shell/windows.h"
#include "windows/precreate.h"
#include "windows/settings_access.h"

using namespace quillon;
using quillon::testing::test_app;

namespace {

const char* kPickers[] = {"window-picker", "workspace-picker", "app-picker", "mouse-keys-overlay"};

std::vector<std::string> open_pickers() {
  std::vector<std::string> out;
  for (const char* l : kPickers)
    if (shell::window_find(l)) out.push_back(l);
  return out;
}

void run_pass(bool power_user, bool window_picker, bool mouse_keys) {
  settings::Settings s = settings::settings_default();
  s.powerUserNavEnabled = power_user;
  s.windowPickerEnabled = window_picker;
  s.mouseKeysEnabled = mouse_keys;
  quillon::testing::PartsChange with_settings(
      [s](windows::WindowsParts& p) { p.settings_snapshot = [s] { return std::optional{s}; }; });
  windows::prewarm_running() = true;
  windows::prewarm_worker(test_app());
}

}  // namespace

TEST(Prewarm, SettingsChooseWhichPickersAreCreated) {
  struct Case {
    bool power_user, window_picker, mouse_keys;
    std::vector<std::string> created;
  } cases[] = {
      {false, true, false, {"window-picker"}},
      {true, false, true, {"workspace-picker", "app-picker", "mouse-keys-overlay"}},
      {true, true, false, {"window-picker", "workspace-picker", "app-picker"}},
      {false, false, true, {}},
  };
  for (const auto& c : cases) {
    for (const char* l : kPickers) shell::window_destroy(l);
    run_pass(c.power_user, c.window_picker, c.mouse_keys);
    EXPECT_EQ(open_pickers(), c.created);
    EXPECT_FALSE(windows::prewarm_running().load());
  }
  for (const char* l : kPickers) shell::window_destroy(l);
}

TEST(Prewarm, RequestsDuringAPassCollapseIntoOneMorePass) {
  windows::prewarm_running() = true;
  windows::prewarm_rerun() = false;
  // Three requests while a pass runs only mark one re-run.
  windows::prewarm_start(test_app());
  windows::prewarm_start(test_app());
  windows::prewarm_start(test_app());
  EXPECT_TRUE(windows::prewarm_rerun().load());
  EXPECT_TRUE(windows::prewarm_running().load());
  windows::prewarm_rerun() = false;
  windows::prewarm_running() = false;
}

TEST(Prewarm, UnreadableSettingsCreateNothing) {
  for (const char* l : kPickers) shell::window_destroy(l);
  quillon::testing::PartsChange unreadable([](windows::WindowsParts& p) {
    p.settings_snapshot = [] { return std::optional<settings::Settings>(); };
  });
  windows::prewarm_running() = true;
  windows::prewarm_worker(test_app());
  EXPECT_TRUE(open_pickers().empty());
  EXPECT_FALSE(windows::prewarm_running().load());
}
