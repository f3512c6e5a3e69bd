// The windows after a user switch: the previous session's windows go, panel
// windows stay hidden and load their pages afresh, "main" and "popup" are untouched, ready marks are
// forgotten, and the count is logged.
#include <gtest/gtest.h>

#include <algorithm>

#include "../platform_macos/desktop_session_log.h"
#include <nlohmann/json.hpp>

#include "fixture.h"
#include "platform/macos/panels/overlay_panels.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "windows/user_switch_reset.h"
#include "windows/window_access.h"

using namespace quillon;
using quillon::testing::test_app;

namespace {

bool open(const std::string& label) { return shell::window_find(label) != nullptr; }

TEST(UserSwitchReset, DestroysThePreviousSessionsWindowsAndKeepsPanels) {
  quillon::testing::SessionLogCapture log;
  for (const char* label : {"main", "radial-menu", "context-menu", "newline-indicator"})
    ASSERT_TRUE(windows::window_get_or_create(test_app(), label).ok()) << label;
  windows::on_window_ready(nlohmann::json{{"label", "radial-menu"}});
  ASSERT_TRUE(windows::window_ready_contains("radial-menu"));
  // The indicator was shown as a panel in this process: it is kept, hidden.
  auto indicator = shell::window_find("newline-indicator");
  platform::macos::overlay_panel_show({"newline-indicator", indicator->native()});
  // Other tests of this process may have made panels of their windows too.
  size_t others = 0, panels = 0;
  for (const auto& w : shell::windows_list()) {
    if (w->label() == "main" || w->label() == "popup") continue;
    ++others;
    if (platform::macos::panel_label_converted(w->label())) ++panels;
  }
  ASSERT_GE(panels, 1u);

  uint64_t before = 0;
  for (const auto& e : shell::event_log_after(0)) before = e.seq;
  auto r = windows::windows_reset_after_user_switch();
  // Each kept panel's page loads afresh; a destroyed window's does not.
  std::vector<std::string> reloaded;
  for (const auto& e : shell::event_log_after(before))
    if (e.name == "reload") reloaded.push_back(e.target);
  EXPECT_NE(std::find(reloaded.begin(), reloaded.end(), "newline-indicator"), reloaded.end());
  EXPECT_EQ(std::find(reloaded.begin(), reloaded.end(), "radial-menu"), reloaded.end());
  EXPECT_EQ(reloaded.size(), panels);
  EXPECT_EQ(r.collected, others);
  EXPECT_EQ(r.kept, panels);
  EXPECT_EQ(r.destroyed, others - panels);
  EXPECT_TRUE(open("main"));
  EXPECT_FALSE(open("radial-menu"));
  EXPECT_FALSE(open("context-menu"));
  EXPECT_TRUE(open("newline-indicator"));
  EXPECT_FALSE(windows::window_ready_contains("radial-menu"));
  EXPECT_EQ(log.count("windows", "user switch: destroyed " + std::to_string(others - panels) + "/" +
                                     std::to_string(others) + " non-main windows (kept+reloaded " +
                                     std::to_string(panels) + " panel windows)"),
            1)
      << log.text();
  // A destroyed window comes back from the table on the next request.
  EXPECT_TRUE(windows::window_get_or_create(test_app(), "radial-menu").ok());
}

}  // namespace
