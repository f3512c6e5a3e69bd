// The context menu: its payload from the application in front and the
// settings, the height estimate, the placement that keeps it on screen, and
// the show job end to end on the host's desktop.
#include "context_menu/context_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "fixture.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/keyboard_parts.h"
#include "lib/wiring.h"
#include "platform/host/apps.h"
#include "platform/macos/screen/screen_frames.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "platform/macos/workspace/running_apps.h"
#include "settings/store/settings_store.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"
#include "windows/window_access.h"

namespace quillon::context_menu {
namespace {

namespace host = platform::host;

settings::WindowRule rule(const std::string& exe, const std::string& mode, bool chords, bool mouse) {
  settings::WindowRule r;
  r.id = "r-" + mode;
  r.matcher.exeName = exe;
  r.matcher.matchType = "exe_only";
  r.policy.mode = mode;
  r.chordsEnabled = chords;
  r.empoweredMouseEnabled = mouse;
  return r;
}

TEST(ContextMenuData, FlagsFollowTheSettingsAndTheWindowRules) {
  const MenuApp editor{"notes.txt", "com.example.editor", "Editor", "/Applications/Editor.app/Contents/MacOS/Editor",
                       42};
  settings::Settings all;
  all.templatesEnabled = all.quickLaunchEnabled = all.chordsEnabled = all.empoweredMouseEnabled = true;
  settings::Settings ruled = all;
  ruled.windowRulesEnabled = true;
  ruled.windowRules = {rule("Editor", "block_all", false, false)};
  settings::Settings rules_off = ruled;
  rules_off.windowRulesEnabled = false;
  settings::Settings other_app = ruled;
  other_app.windowRules = {rule("Mail", "block_all", false, false)};
  settings::Settings allow = ruled;
  allow.windowRules = {rule("Editor", "allow_all", false, true)};
  MenuApp no_path = editor;
  no_path.exe_path.clear();

  struct Case {
    const char* what;
    MenuApp app;
    const settings::Settings* s;
    bool ignored, chords_here, mouse_here;
    int32_t height;
  } cases[] = {
      {"every flag on", editor, &all, false, false, false, 245 + 41 + 123 + 41},
      {"no settings: every settings flag false", editor, nullptr, false, false, false, 204 + 82},
      {"quick launch needs an executable path", no_path, &all, false, false, false, 245 + 123 + 41},
      {"a blocking rule for the application", editor, &ruled, true, true, true, 450},
      {"rules switched off", editor, &rules_off, false, false, false, 450},
      {"a rule for another application", editor, &other_app, false, false, false, 450},
      {"a rule that only switches chords off", editor, &allow, false, true, false, 450},
  };
  for (const auto& c : cases) {
    auto d = context_menu_data(c.app, true, c.s);
    EXPECT_EQ(d.is_window_ignored, c.ignored) << c.what;
    EXPECT_EQ(d.chords_disabled_here, c.chords_here) << c.what;
    EXPECT_EQ(d.empowered_mouse_disabled_here, c.mouse_here) << c.what;
    EXPECT_EQ(context_menu_height(d), c.height) << c.what;
    EXPECT_TRUE(d.expansion_disabled) << c.what;
    EXPECT_EQ(d.templates_enabled, c.s != nullptr) << c.what;
  }

  // The payload's keys, in order.
  auto j = context_menu_data(editor, false, &all).to_json();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"window_title", "window_class", "exe_name", "full_exe_path", "exe_args",
                                            "expansion_disabled", "templates_enabled", "quick_launch_enabled",
                                            "is_window_ignored", "chords_enabled", "chords_disabled_here",
                                            "empowered_mouse_enabled", "empowered_mouse_disabled_here"}));
  EXPECT_EQ(j["window_class"], "com.example.editor");
  EXPECT_EQ(j["exe_args"], "");
}

TEST(ContextMenuPlacement, FlipsAtTheRightAndBottomEdges) {
  const platform::macos::PointBounds screen{0, 25, 1920, 1080};
  struct Case {
    const char* what;
    double px, py;
    int32_t h;
    std::pair<double, double> want;
  } cases[] = {
      {"room on both sides", 500, 300, 450, {500, 300}},
      {"exactly 220 from the right edge", 1700, 300, 450, {1700, 300}},
      {"within 220 of the right edge", 1701, 300, 450, {1481, 300}},
      {"exactly h + 10 above the bottom", 500, 620, 450, {500, 620}},
      {"within h + 10 of the bottom", 500, 621, 450, {500, 161}},
      {"the corner flips both", 1800, 1000, 286, {1580, 704}},
  };
  for (const auto& c : cases) EXPECT_EQ(context_menu_origin(c.px, c.py, c.h, screen), c.want) << c.what;
}

class ContextMenuShow : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)shell::global_app_handle().set(&quillon::testing::test_app());
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(root_.path() / "quillex");
    settings::settings_store_reset_for_testing();
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    s->templatesEnabled = s->quickLaunchEnabled = s->chordsEnabled = s->empoweredMouseEnabled = true;
    ASSERT_TRUE(settings::settings_commit(*s).ok());
    ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
    host::apps_reset();
    context_menu_reset();
    // The start-up wiring: the focus goes back through the desktop parts.
    lib::wire_platform();
  }
  void TearDown() override {
    keyboard::hook_worker_pool_wait_idle();
    shell::window_destroy(kLabel);
    platform::macos::frontmost_app_reset();
    host::apps_reset();
    settings::settings_store_reset_for_testing();
    data_root_.reset();
  }
  int32_t launch() {
    host::AppLaunch l{"com.example.editor", "Editor", "", true};
    host::AppWindowSpec w;
    w.title = "notes.txt";
    w.frame = {100, 100, 600, 400};
    l.windows = {w};
    auto pid = host::apps_launch(l);
    EXPECT_TRUE(pid.ok());
    platform::macos::frontmost_app_on_activate(*host::apps_by_pid(*pid));
    return *pid;
  }
  static std::vector<shell::PageEventRecord> shows(uint64_t after) {
    std::vector<shell::PageEventRecord> out;
    for (auto& r : shell::event_log_after(after))
      if (r.name == "show-context-menu") out.push_back(r);
    return out;
  }
  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
};

TEST_F(ContextMenuShow, ShowsTheFrontApplicationsMenuWhereItStaysOnScreen) {
  const int32_t pid = launch();
  quillon::testing::ConsoleCapture console;
  uint64_t seq = 0;
  for (auto& r : shell::event_log_after(0)) seq = r.seq;

  context_menu_show(1800.4, 900.0);
  EXPECT_EQ(console.out(),
            "[ContextMenu] show_custom_context_menu at (1800, 900)\n"
            "[ContextMenu] Stored original mouse position: (1800, 900)\n"
            // The window is created at its first show.
            "[Windows] Creating lazy window: context-menu\n"
            "[Windows] Successfully created window: context-menu\n");
  EXPECT_EQ(context_menu_stored_pointer(), std::pair(1800, 900));
  EXPECT_TRUE(context_menu_open());
  EXPECT_EQ(context_menu_remembered().pid, pid);

  auto events = shows(seq);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, kLabel);
  const auto& p = events[0].payload;
  EXPECT_EQ(p["window_title"], "notes.txt");
  EXPECT_EQ(p["window_class"], "com.example.editor");
  EXPECT_EQ(p["exe_name"], host::apps_by_pid(pid)->executable_path.substr(
                               host::apps_by_pid(pid)->executable_path.rfind('/') + 1));
  EXPECT_EQ(p["templates_enabled"], true);
  // The page receives the members in the record's order.
  const auto sent = nlohmann::ordered_json::parse(events[0].payload_text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : sent.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"window_title", "window_class", "exe_name", "full_exe_path", "exe_args",
                                            "expansion_disabled", "templates_enabled", "quick_launch_enabled",
                                            "is_window_ignored", "chords_enabled", "chords_disabled_here",
                                            "empowered_mouse_enabled", "empowered_mouse_disabled_here"}));

  // 450 points high near the bottom right: left of and above the pointer.
  auto w = shell::window_find(kLabel);
  ASSERT_NE(w, nullptr);
  const auto bounds = platform::macos::screen_at_point_cached(1800, 900);
  auto [ox, oy] = context_menu_origin(1800, 900, 450, bounds);
  EXPECT_EQ(ox, 1580);
  EXPECT_EQ(w->frame().x, 1580);
  EXPECT_EQ(w->frame().y, static_cast<int32_t>(oy));
  EXPECT_LT(oy, 900 - 450);
  EXPECT_TRUE(w->always_on_top());

  // Losing the focus hides the window, closes the menu and hands the focus
  // back to the application the menu was opened over, even when another one
  // came to the front meanwhile.
  host::AppLaunch other{"com.example.other", "Other", "", true};
  auto other_pid = host::apps_launch(other);
  ASSERT_TRUE(other_pid.ok());
  ASSERT_TRUE(host::apps_activate(*other_pid));
  EXPECT_EQ(platform::macos::previous_frontmost_pid(), pid);
  w->show();
  w->set_focus();
  w->hide();
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_FALSE(context_menu_open());
  EXPECT_FALSE(w->visible());
  ASSERT_TRUE(host::apps_frontmost().has_value());
  EXPECT_EQ(host::apps_frontmost()->pid, pid);
}

// Option+right click while one of the program's own windows has the focus
// and the menu is closed is left to that window; over another application
// it opens the menu.
TEST_F(ContextMenuShow, OptionRightClickOverTheProgramsOwnWindowIsLeftAlone) {
  launch();
  const keyboard::KeyboardParts before = keyboard::keyboard_parts();
  keyboard::KeyboardParts parts = before;
  parts.session_verified = [] { return true; };
  keyboard::keyboard_connect(parts);
  keyboard::HookState st;
  st.alt_held = true;
  st.pointer_x = 300;
  st.pointer_y = 300;
  keyboard::HookFlags flags;
  keyboard::ButtonCtx click{platform::macos::Button::Right, st, flags};
  quillon::testing::ConsoleCapture console;

  auto main = windows::window_get_or_create(quillon::testing::test_app(), "main");
  ASSERT_TRUE(main.ok()) << main.error();
  (*main)->show();
  (*main)->set_focus();
  EXPECT_EQ(option_right_click(click), keyboard::Verdict::Pass);
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_FALSE(context_menu_open());
  EXPECT_EQ(console.out().find("Captured original hwnd"), std::string::npos);

  (*main)->hide();  // the focus is the other application's again
  EXPECT_EQ(option_right_click(click), keyboard::Verdict::Swallow);
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_TRUE(context_menu_open());
  EXPECT_NE(console.out().find("[ContextMenu] Captured original hwnd: 0"), std::string::npos);
  keyboard::keyboard_connect(before);
  shell::window_destroy("main");
}

}  // namespace
}  // namespace quillon::context_menu
