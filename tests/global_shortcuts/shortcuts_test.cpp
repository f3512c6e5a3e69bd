// The global shortcuts in their order, the mode toggles and the
// create-snippet copy, on the manual clock and the host's desktop.
#include <gtest/gtest.h>

#include <fstream>

#include "desktop_fixture.h"
#include "global_shortcuts/global_shortcuts.h"
#include "global_shortcuts/mode_toggles.h"
#include "monitor/commands.h"
#include "monitor/storage.h"
#include "platform/host/apps.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "platform/host/pasteboard.h"
#include "settings/runtime/settings_apply.h"
#include "shell/ipc_events.h"
#include "snippets/snippet_from_selection.h"
#include "support/console_capture.h"

namespace keyboard_testing {
namespace {

using namespace quillon::global_shortcuts;

namespace host = platform::host;
using std::chrono::milliseconds;

class GlobalShortcuts : public DesktopPipelineTest {
 protected:
  void SetUp() override {
    DesktopPipelineTest::SetUp();
    settings::hotswap_flag().store(false);
    connect(true);
  }
  void connect(bool signed_in) {
    KeyboardParts p = keyboard_parts();
    p.session_verified = [signed_in] { return signed_in; };
    p.snippet_creator_from_copy = [this] { ++creator_requests_; };
    p.main_window_show = [this] { ++main_window_shows_; };
    p.monitor_cycle = monitor::monitor_cycle_hotkey_job;
    p.frontmost_window = [this] { return std::optional<FrontWindow>(FrontWindow{"com.example.app", front_exe_, 1}); };
    keyboard_connect(std::move(p));
  }

  int creator_requests_ = 0;
  int main_window_shows_ = 0;
  std::string front_exe_ = "Pages";
};

TEST_F(GlobalShortcuts, RowsMatchExactlyInTheirOrder) {
  using S = settings::Settings;
  const Key ctrl = Key::ControlLeft, alt = Key::Alt, shift = Key::ShiftLeft, cmd = Key::MetaLeft;
  struct Case {
    const char* name;
    std::function<void(S&)> set;
    std::vector<Key> mods;
    Key key;
    bool signed_in;
    bool swallowed;
    int creator, main_window;
    std::string out, err, event;
  };
  const Case cases[] = {
      {"create snippet with the default Alt+Shift+S", nullptr, {alt, shift}, Key::KeyS, true, true, 1, 0, "", "", ""},
      {"Ctrl held too: no match", nullptr, {ctrl, alt, shift}, Key::KeyS, true, false, 0, 0, "", "", ""},
      {"signed out: the signed-in rows claim nothing", nullptr, {alt, shift}, Key::KeyS, false, false, 0, 0, "", "", ""},
      {"emergency restore with the monitor handler on", [](S& s) { s.monitorHandlerEnabled = true; },
       {ctrl, alt, shift}, Key::F12, true, true, 0, 0, "[MonitorHandler] Emergency restore: Ctrl+Shift+Alt+F12\n",
       "[MonitorHandler] Emergency restore failed: Monitor handling is only available on Windows\n", ""},
      {"the monitor cycle answers on standard error",
       [](S& s) {
         s.monitorHandlerEnabled = true;
         s.monitorHandlerShortcut = "Ctrl+Alt+M";
       },
       {ctrl, alt}, Key::KeyM, true, true, 0, 0, "[MonitorHandler] Cycle shortcut: Ctrl+Alt+M\n",
       "[MonitorHandler] Error: No monitor profiles defined\n", ""},
      {"no cycle with the monitor handler off", [](S& s) { s.monitorHandlerShortcut = "Ctrl+Alt+M"; }, {ctrl, alt},
       Key::KeyM, true, false, 0, 0, "", "", ""},
      {"no cycle signed out",
       [](S& s) {
         s.monitorHandlerEnabled = true;
         s.monitorHandlerShortcut = "Ctrl+Alt+M";
       },
       {ctrl, alt}, Key::KeyM, false, false, 0, 0, "", "", ""},
      {"no restore with the monitor handler off", nullptr, {ctrl, alt, shift}, Key::F12, true, false, 0, 0, "", "", ""},
      {"no restore with Command held", [](S& s) { s.monitorHandlerEnabled = true; }, {ctrl, alt, shift, cmd},
       Key::F12, true, false, 0, 0, "", "", ""},
      {"the case-cycle key is swallowed", [](S& s) { s.caseCycleShortcut = "Ctrl+Shift+U"; }, {ctrl, shift},
       Key::KeyU, true, true, 0, 0, "", "", ""},
      {"the case-cycle key reaches an excluded application",
       [](S& s) {
         s.caseCycleShortcut = "Ctrl+Shift+U";
         s.smartEditorToolsExcludedApps = {"PAGES"};
       },
       {ctrl, shift}, Key::KeyU, true, false, 0, 0, "", "", ""},
      {"Command-K brings the main window forward, signed out too", nullptr, {cmd}, Key::KeyK, false, true, 0, 1, "",
       "", ""},
      {"Command-Shift-K is not Command-K", nullptr, {cmd, shift}, Key::KeyK, true, false, 0, 0, "", "", ""},
      {"the dictation anchor's key is only swallowed", [](S& s) { s.dictationAnchorCaptureShortcut = "Ctrl+Alt+D"; },
       {ctrl, alt}, Key::KeyD, true, true, 0, 0, "", "", ""},
      {"the Didivovuv shortcut toggles the mode", [](S& s) { s.didivovuvShortcut = "Ctrl+Alt+V"; }, {ctrl, alt},
       Key::KeyV, true, true, 0, 0, "[KeyboardHook] Didivovuv mode enabled via shortcut\n", "", "didivovuv-mode-changed"},
      {"row 12 comes before row 18", [](S& s) { s.didivovuvShortcut = "Alt+Shift+S"; }, {alt, shift}, Key::KeyS, true,
       true, 1, 0, "", "", ""},
      {"a shortcut whose key does not parse never matches", [](S& s) { s.createSnippetShortcut = "Ctrl+Bogus"; },
       {ctrl}, Key::KeyB, true, false, 0, 0, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(data_dir() / "settings.json");
    settings::settings_store_reset_for_testing();
    monitor::monitor_store_reset();
    settings::hotswap_flag().store(false);
    if (c.set) change_settings(c.set);
    connect(c.signed_in);
    creator_requests_ = main_window_shows_ = 0;
    auto log = shell::event_log_after(0);
    seq_ = log.empty() ? 0 : log.back().seq;
    quillon::testing::ConsoleCapture console;
    EXPECT_EQ(chord(c.mods, c.key), c.swallowed);
    EXPECT_EQ(creator_requests_, c.creator);
    EXPECT_EQ(main_window_shows_, c.main_window);
    if (!c.out.empty()) {
      EXPECT_NE(console.out().find(c.out), std::string::npos) << console.out();
    }
    EXPECT_EQ(console.err(), c.err);
    if (!c.event.empty()) {
      EXPECT_EQ(events(c.event).size(), 1u);
    }
    EXPECT_TRUE(events("didivovuv-mode-changed").empty() || c.event == "didivovuv-mode-changed");
  }
}

TEST_F(GlobalShortcuts, UnreadableSettingsSkipTheSettingsRowsButNotCommandK) {
  settings::settings_snapshot_poison_for_testing();
  ASSERT_FALSE(settings::settings_snapshot().ok());
  EXPECT_FALSE(chord({Key::Alt, Key::ShiftLeft}, Key::KeyS));
  EXPECT_TRUE(chord({Key::MetaLeft}, Key::KeyK));
  EXPECT_EQ(creator_requests_, 0);
  EXPECT_EQ(main_window_shows_, 1);
  settings::settings_store_reset_for_testing();
}

TEST_F(GlobalShortcuts, DidivovuvTwiceGivesTwoLinesCommitsAndOppositeEvents) {
  change_settings([](settings::Settings& s) { s.didivovuvShortcut = "Ctrl+Alt+V"; });
  quillon::testing::ConsoleCapture console;
  ASSERT_TRUE(chord({Key::ControlLeft, Key::Alt}, Key::KeyV));
  EXPECT_TRUE(settings::hotswap_flag().load());
  EXPECT_TRUE(settings::settings_current().value().didivovuvEnabled);
  ASSERT_TRUE(chord({Key::ControlLeft, Key::Alt}, Key::KeyV));
  EXPECT_FALSE(settings::hotswap_flag().load());
  EXPECT_FALSE(settings::settings_current().value().didivovuvEnabled);
  EXPECT_NE(console.out().find("[KeyboardHook] Didivovuv mode enabled via shortcut\n"
                               "[KeyboardHook] Didivovuv mode disabled via shortcut\n"),
            std::string::npos)
      << console.out();
  EXPECT_EQ(events("didivovuv-mode-changed"), (std::vector<nlohmann::json>{true, false}));
}

TEST_F(GlobalShortcuts, SelfishModeOnlyReportsThatItIsUnavailable) {
  change_settings([](settings::Settings& s) {
    s.selfishModeEnabled = true;
    s.selfishModeShortcut = "Ctrl+Alt+F";
  });
  auto before = settings::settings_current().value().settingsUpdatedAt;
  quillon::testing::ConsoleCapture console;
  EXPECT_TRUE(chord({Key::ControlLeft, Key::Alt}, Key::KeyF));
  EXPECT_EQ(console.err(), "[SelfishMode] Toggle error: Selfish Mode is only available on Windows\n");
  EXPECT_EQ(settings::settings_current().value().settingsUpdatedAt, before);
  EXPECT_TRUE(events("selfish-mode-changed").empty());
  auto answer = selfish_mode_toggle_command();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Selfish Mode is only available on Windows");
  EXPECT_FALSE(selfish_mode_status());
  // Switched off, the shortcut is typing.
  change_settings([](settings::Settings& s) { s.selfishModeEnabled = false; });
  EXPECT_FALSE(chord({Key::ControlLeft, Key::Alt}, Key::KeyF));
}

TEST_F(GlobalShortcuts, CreateSnippetFromCopyOnAHostApplication) {
  auto& pb = host::general_pasteboard_host();
  const int32_t pid = launch("say hello there");
  // The copy polls the pasteboard on the manual clock; the host delivers
  // Command-C on its own thread, so the clock waits for it.
  before_advance_ = host_sync;
  struct Case {
    const char* name;
    size_t sel_start, sel_end;
    std::optional<std::string> pasteboard;
    std::vector<nlohmann::json> opened;
    int copies;
    bool warned;
  };
  const Case cases[] = {
      {"a selection is copied and opens the creator", 4, 9, "old", {{{"content", "hello"}}}, 1, false},
      {"nothing selected: three attempts, the warning, the old text", 3, 3, "old", {{{"content", "old"}}}, 3, true},
      {"no text on the pasteboard: nothing opens", 3, 3, std::nullopt, {}, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pb.reset();
    if (c.pasteboard) pb.third_party_copy_text(*c.pasteboard);
    ASSERT_TRUE(host::apps_field_select(pid, c.sel_start, c.sel_end));
    auto log = shell::event_log_after(0);
    seq_ = log.empty() ? 0 : log.back().seq;
    const size_t log_before = log_.text().size();
    host::event_post_record(true);
    hook_worker_post(snippets::snippet_creator_from_copy);
    drain();
    host_sync();
    int copies = 0;
    for (const auto& e : host::event_post_take_recorded())
      if (e.event && e.event->type() == host::kEventKeyDown &&
          e.event->integer_field(host::kFieldKeyboardKeycode) == 8)
        ++copies;
    host::event_post_record(false);
    EXPECT_EQ(events("open-snippet-creator"), c.opened);
    EXPECT_EQ(copies, c.copies);
    EXPECT_EQ(log_.text().substr(log_before).find("create-snippet: Cmd+C copied nothing (no selection?)") !=
                  std::string::npos,
              c.warned);
    EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());
  }
}

}  // namespace
}  // namespace keyboard_testing

namespace keyboard_testing {
namespace {

// Stands for the radial menu in the mode registry: what rows 6 and 9 hand it.
class RadialStandIn : public ModalMode {
 public:
  std::string_view name() const override { return "radial_menu"; }
  bool active() const override { return shown; }
  bool menu_escape(const KeyChord& p) override {
    ++escapes;
    return shown && p.key == Key::Escape;
  }
  bool menu_shortcut(const KeyChord& p, const settings::Settings& s) override {
    ++shortcuts;
    return s.radialMenuEnabled && shortcut_setting_matches(p, s.radialMenuShortcut);
  }
  void enter(std::string_view) override {}
  void exit() override {}
  bool shown = false;
  int escapes = 0, shortcuts = 0;
};

TEST_F(GlobalShortcuts, EscapeAndTheShortcutReachTheRadialMenuThroughTheRegistry) {
  auto radial = std::make_shared<RadialStandIn>();
  modal_modes_set({radial});
  change_settings([](settings::Settings& s) {
    s.radialMenuEnabled = true;
    s.radialMenuShortcut = "Ctrl+Alt+R";
  });
  const std::vector<Key> ctrl_alt = {Key::ControlLeft, Key::Alt};
  // Row 6 holds for every user; row 9 for a signed-in one only.
  connect(false);
  radial->shown = true;
  EXPECT_TRUE(chord({}, Key::Escape));
  EXPECT_FALSE(chord(ctrl_alt, Key::KeyR));
  EXPECT_EQ(radial->shortcuts, 0);
  connect(true);
  EXPECT_TRUE(chord(ctrl_alt, Key::KeyR));
  EXPECT_GT(radial->shortcuts, 0);
  // Hidden, Escape goes on to the later rows and to the application.
  radial->shown = false;
  EXPECT_FALSE(chord({}, Key::Escape));
  EXPECT_GT(radial->escapes, 2);
  modal_modes_set({});
}

}  // namespace
}  // namespace keyboard_testing
