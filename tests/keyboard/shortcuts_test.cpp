// The global shortcuts in their order, the mode toggles, the create-snippet
// copy, scroll keys, Remember's routing and the jump to the end of an
// expansion, on the manual clock and the host's desktop.
#include <gtest/gtest.h>

#include <fstream>

#include "app/data_folder.h"
#include "expansion/delivery/cursor_pipeline.h"
#include "keyboard/global_shortcuts.h"
#include "keyboard/indicators.h"
#include "keyboard/mode_toggles.h"
#include "keyboard/remember.h"
#include "keyboard/scroll_keys.h"
#include "monitor/commands.h"
#include "monitor/storage.h"
#include "pipeline_fixture.h"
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

namespace host = platform::host;
using std::chrono::milliseconds;

class GlobalShortcuts : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    host::apps_reset();
    host::general_pasteboard_host().reset();
    settings::hotswap_flag().store(false);
    remember_reset_for_testing();
    scroll_keys_disarm_job();
    tab_eol_indicator_reset();
    connect(true);
    auto log = shell::event_log_after(0);
    seq_ = log.empty() ? 0 : log.back().seq;
  }
  void TearDown() override {
    scroll_keys_disarm_job();
    PipelineTest::TearDown();
    host::apps_reset();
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
  // Holds the modifiers around one press and release of the key.
  bool chord(const std::vector<Key>& mods, Key key) {
    for (Key m : mods) press(m);
    bool swallowed = press(key);
    release(key);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) release(*it);
    drain();
    return swallowed;
  }
  std::vector<nlohmann::json> events(const std::string& name) {
    std::vector<nlohmann::json> out;
    for (const auto& r : shell::event_log_after(seq_))
      if (r.name == name) out.push_back(r.payload);
    return out;
  }
  // Waits (real time) until every running job and thread sleeps on the clock.
  void settle() {
    for (int i = 0; i < 20000; ++i) {
      auto busy = hook_worker_pool_load().busy;
      for (auto id : hook_short_threads().busy()) busy.push_back(id);
      if (std::all_of(busy.begin(), busy.end(), [&](auto id) { return clock_->sleeping(id); })) return;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  int32_t launch(std::string text) {
    auto pid = host::apps_launch(host::AppLaunch("com.example.editor", "Editor", std::move(text)));
    EXPECT_TRUE(pid.ok());
    return pid.ok() ? pid.value() : 0;
  }
  std::vector<std::string> scroll_input(int32_t pid) {
    std::vector<std::string> out;
    const auto app = host::apps_by_pid(pid);
    if (!app) return out;
    for (const auto& line : app->input)
      if (line.starts_with("scroll ")) out.push_back(line);
    return out;
  }
  // Waits until the host's input pipeline has delivered every posted event.
  static void host_sync() { host::event_wait_processed(host::event_post(host::TapLocation::HID, nullptr)); }
  // The host's input pipeline delivers posted events on its own thread.
  bool host_input_reaches(int32_t pid, size_t n) {
    for (int i = 0; i < 2000 && scroll_input(pid).size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return scroll_input(pid).size() >= n;
  }
  std::filesystem::path data_dir() { return app::app_data_dir(); }

  uint64_t seq_ = 0;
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
       {ctrl, alt}, Key::KeyM, true, true, 0, 0, "", "[MonitorHandler] Error: No monitor profiles defined\n", ""},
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

TEST_F(GlobalShortcuts, RememberCaptureReportsFailure100MsAfterTheFlash) {
  quillon::testing::ConsoleCapture console;
  remember_flash(100, 100);  // no flash window here: the capture still runs
  EXPECT_TRUE(remember_capture_running().load());
  settle();
  clock_->advance(milliseconds(99));
  settle();
  EXPECT_TRUE(events("remember-captured").empty());
  drain();
  const nlohmann::json failed = {{"success", false}, {"error", "Remember screenshot is only supported on Windows"}};
  EXPECT_EQ(events("remember-captured"), std::vector<nlohmann::json>{failed});
  EXPECT_FALSE(remember_capture_running().load());
  EXPECT_EQ(console.err(), "[Remember] Capture failed: Remember screenshot is only supported on Windows\n");
}

TEST_F(GlobalShortcuts, ControlMiddlePressShowsTheOverlayAfter500MsUnlessControlCameUpFirst) {
  const auto shot = data_dir() / "remember_screenshot.png";
  std::ofstream(shot) << "png";
  const RememberSettings on{true, "double_middle_click"};
  HookShared* shared = hook_shared();
  ASSERT_NE(shared, nullptr);
  auto middle = [&](bool ctrl, const std::optional<RememberSettings>& rs) {
    HookState st;
    st.ctrl_held = ctrl;
    ButtonCtx c{platform::macos::Button::Middle, st, shared->flags, false};
    return remember_middle_button(c, rs);
  };
  {
    quillon::testing::ConsoleCapture console;
    EXPECT_EQ(middle(true, on), Verdict::Swallow);
    drain();
    EXPECT_TRUE(remember_overlay_shown());
    press(Key::ControlLeft);
    release(Key::ControlLeft);  // the Control release hides the viewer
    EXPECT_FALSE(remember_overlay_shown());
    EXPECT_EQ(console.out(), "[Remember] Showing overlay\n[Remember] Hiding overlay\n");
  }
  {
    quillon::testing::ConsoleCapture console;
    EXPECT_EQ(middle(true, on), Verdict::Swallow);
    settle();
    clock_->advance(milliseconds(300));
    press(Key::ControlLeft);
    release(Key::ControlLeft);
    drain();
    EXPECT_FALSE(remember_overlay_shown());
    EXPECT_EQ(console.out(), "");
  }
  // Nothing happens with Remember off, unreadable settings or no screenshot.
  EXPECT_EQ(middle(true, RememberSettings{false, "double_middle_click"}), Verdict::Continue);
  EXPECT_EQ(middle(true, std::nullopt), Verdict::Continue);
  std::filesystem::remove(shot);
  EXPECT_EQ(middle(true, on), Verdict::Continue);
  // Without Control, a second middle press within 500 ms at the same place
  // starts the capture.
  quillon::testing::ConsoleCapture console;
  EXPECT_EQ(middle(false, on), Verdict::Continue);
  clock_->advance(milliseconds(200));
  EXPECT_EQ(middle(false, on), Verdict::Swallow);
  drain();
  EXPECT_NE(console.out().find("[Remember] Double middle-click - capturing screenshot\n"), std::string::npos);
  EXPECT_EQ(events("remember-captured").size(), 1u);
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

TEST(SmoothScroll, TwelveStepsWithTheRemainderLast) {
  struct Case {
    int32_t amount;
    int32_t each, last;
  } cases[] = {{30, 2, 8}, {-30, -2, -8}, {5, 0, 5}, {360, 30, 30}, {1, 0, 1}};
  for (const auto& c : cases) {
    auto steps = smooth_scroll_steps(c.amount);
    for (int i = 0; i < kSmoothScrollSteps - 1; ++i) EXPECT_EQ(steps[i], c.each) << c.amount;
    EXPECT_EQ(steps.back(), c.last) << c.amount;
  }
}

TEST_F(GlobalShortcuts, ScrollKeysArmScrollPassOtherKeysAndDisarm) {
  const int32_t pid = launch("");
  change_settings([](settings::Settings& s) {
    s.scrollKeysEnabled = true;
    s.scrollKeysShortcut = "Ctrl+Alt+S";
    s.scrollKeysDistance = 360;
  });
  EXPECT_FALSE(press(Key::KeyE, "e"));  // not armed: typing
  release(Key::KeyE);
  ASSERT_TRUE(chord({Key::ControlLeft, Key::Alt}, Key::KeyS));
  ASSERT_TRUE(scroll_keys_armed());
  EXPECT_EQ(scroll_keys_amount(), 360);

  // Up: twelve posts of 30 (10 pixels each) over 144 ms.
  const auto start = clock_->now();
  EXPECT_TRUE(press(Key::KeyE, "e"));
  EXPECT_TRUE(release(Key::KeyE));
  settle();
  EXPECT_TRUE(host_input_reaches(pid, 1));
  EXPECT_EQ(scroll_input(pid), std::vector<std::string>{"scroll 0,10"});
  drain();
  EXPECT_TRUE(host_input_reaches(pid, 12));
  EXPECT_EQ(scroll_input(pid), std::vector<std::string>(12, "scroll 0,10"));
  EXPECT_GE(clock_->now() - start, milliseconds(144));
  EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());

  // Down scrolls back; other keys go on to the typing stage.
  EXPECT_TRUE(press(Key::KeyD, "d"));
  release(Key::KeyD);
  drain();
  EXPECT_TRUE(host_input_reaches(pid, 24));
  EXPECT_EQ(scroll_input(pid).back(), "scroll 0,-10");
  key_buffer_clear();
  EXPECT_FALSE(press(Key::KeyX, "x"));
  release(Key::KeyX);
  EXPECT_EQ(key_buffer_read(), "x");

  // Escape disarms; its release is the mode's too.
  EXPECT_TRUE(press(Key::Escape));
  drain();
  EXPECT_TRUE(release(Key::Escape));
  EXPECT_FALSE(scroll_keys_armed());
  EXPECT_FALSE(press(Key::KeyE, "e"));
  release(Key::KeyE);

  // A distance of 0 scrolls by 1; the settings update ends the mode when it
  // switches scroll keys off.
  change_settings([](settings::Settings& s) { s.scrollKeysDistance = 0; });
  ASSERT_TRUE(chord({Key::ControlLeft, Key::Alt}, Key::KeyS));
  EXPECT_EQ(scroll_keys_amount(), 1);
  scroll_keys_force_exit();
  EXPECT_FALSE(scroll_keys_armed());
}

TEST_F(GlobalShortcuts, ShiftTabJumpsToTheEndOfACursorSnippet) {
  const int32_t pid = launch("sig");
  add_snippet("s1", "sig", "Best{{cursor}} regards");
  deliver_ = [](std::string_view text, uint64_t n) { return expansion::cursor_expansion_run(text, n); };
  before_advance_ = host_sync;
  const uint64_t generation = tab_eol_state().generation.load();
  EXPECT_EQ(type("sig "), " ");
  drain();
  host_sync();
  ASSERT_EQ(host::apps_by_pid(pid)->text, "Best regards");
  EXPECT_EQ(host::apps_by_pid(pid)->selection_start, 4u);
  EXPECT_TRUE(tab_eol_state().escape_active.load());
  EXPECT_EQ(tab_eol_state().escape_steps.load(), 8u);
  EXPECT_GT(tab_eol_state().generation.load(), generation);
  press(Key::ShiftLeft);
  EXPECT_TRUE(press(Key::Tab));
  release(Key::Tab);
  release(Key::ShiftLeft);
  drain();
  host_sync();
  EXPECT_EQ(host::apps_by_pid(pid)->selection_start, 12u);
  EXPECT_EQ(host::apps_by_pid(pid)->selection_end, 12u);
  EXPECT_FALSE(tab_eol_state().escape_active.load());
  // Taken once: a second Shift+Tab passes.
  press(Key::ShiftLeft);
  EXPECT_FALSE(press(Key::Tab));
  release(Key::Tab);
  release(Key::ShiftLeft);
}

}  // namespace
}  // namespace keyboard_testing
