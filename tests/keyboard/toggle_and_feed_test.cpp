// The expansion switch from the keyboard (its shortcut, the saved setting
// and the event), the undo shortcut, the layer text feed, and the tab
// end-of-line state.
#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "keyboard/indicators.h"
#include "keyboard/layer_text_feed.h"
#include "pipeline_fixture.h"
#include "expansion/expansion_switch.h"
#include "support/console_capture.h"

namespace keyboard_testing {
namespace {

class ToggleAndFeed : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    expansion::ExpansionSwitchFollowers f;
    f.announce = [this](bool disabled) {
      std::lock_guard g(mu_);
      events_.push_back(std::string("expansion-disabled-changed ") + nlohmann::json(disabled).dump());
    };
    f.icons_set = [this](bool disabled) {
      std::lock_guard g(mu_);
      icons_.push_back(disabled);
    };
    expansion::expansion_switch_connect(std::move(f));
  }
  void TearDown() override {
    PipelineTest::TearDown();
    expansion::expansion_switch_connect({});
    expansion::expansion_disabled_set(false);
  }
  std::vector<std::string> events() {
    std::lock_guard g(mu_);
    return events_;
  }
  bool saved_disabled() { return settings::settings_current().value().expansionDisabled; }

  std::vector<std::string> events_;
  std::vector<bool> icons_;
};

TEST_F(ToggleAndFeed, ShortcutTogglesSavesAndAnnounces) {
  change_settings([](settings::Settings& s) { s.toggleExpansionShortcut = "Ctrl+Alt+E"; });
  add_snippet("s1", "addr", "1 Main Street");
  auto chord = [&] {
    press(Key::ControlLeft);
    press(Key::Alt);
    bool swallowed = press(Key::KeyE, "e");
    release(Key::KeyE);
    release(Key::Alt);
    release(Key::ControlLeft);
    drain();
    return swallowed;
  };
  quillon::testing::ConsoleCapture console;
  EXPECT_TRUE(chord());
  EXPECT_TRUE(expansion::expansion_disabled_get());
  EXPECT_TRUE(saved_disabled());
  EXPECT_EQ(type("addr "), "");  // switched off: nothing fires
  EXPECT_TRUE(chord());
  auto out = console.out();
  EXPECT_FALSE(expansion::expansion_disabled_get());
  EXPECT_FALSE(saved_disabled());
  EXPECT_EQ(events(), (std::vector<std::string>{"expansion-disabled-changed true", "expansion-disabled-changed false"}));
  EXPECT_EQ(icons_, (std::vector<bool>{true, false}));
  EXPECT_NE(out.find("[KeyboardHook] Expansion disabled via shortcut\n[KeyboardHook] Expansion enabled via shortcut\n"),
            std::string::npos)
      << out;
  // A press with one modifier more is typing, not the shortcut.
  press(Key::ShiftLeft);
  press(Key::ControlLeft);
  press(Key::Alt);
  EXPECT_FALSE(press(Key::KeyE, "E"));
  release(Key::Alt);
  release(Key::ControlLeft);
  release(Key::ShiftLeft);
  drain();
  EXPECT_EQ(events().size(), 2u);
}

TEST_F(ToggleAndFeed, ToggleWithoutReadableSettingsStillFlipsAndAnnounces) {
  settings::settings_store_reset_for_testing();
  auto root = app::app_data_dir();
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "settings.json");  // a folder where the file should be
  EXPECT_TRUE(expansion::expansion_toggle_from_hook());
  EXPECT_EQ(events(), std::vector<std::string>{"expansion-disabled-changed true"});
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
}

TEST_F(ToggleAndFeed, UndoShortcutRemovesTheLastWord) {
  change_settings([](settings::Settings& s) {
    s.expansionUndoerEnabled = true;
    s.expansionUndoerShortcut = "Alt+Z";
  });
  type("hello world");
  press(Key::Alt);
  quillon::testing::ConsoleCapture console;
  EXPECT_TRUE(press(Key::KeyZ, "\u03A9"));
  release(Key::Alt);
  drain();
  auto out = console.out();
  EXPECT_NE(out.find("[ExpansionUndoer] Shortcut triggered, active=false"), std::string::npos) << out;
  EXPECT_EQ(key_buffer_read(), "hello ");
}

// The manual auto-prettify row: off or with a run in progress the key goes
// on to the rows after it; a started run swallows it and names the
// frontmost application.
TEST_F(ToggleAndFeed, AutoPrettifyShortcutClaimsTheKeyOnlyWhenARunStarts) {
  struct Start {
    int32_t pid;
    std::string shortcut;
  };
  std::vector<Start> starts;
  bool running = false;
  auto parts = keyboard_parts();
  parts.frontmost_window = [] { return std::optional<FrontWindow>(FrontWindow{"com.example.editor", "Editor", 77}); };
  parts.auto_prettify_start = [&](int32_t pid, const std::string& shortcut) {
    starts.push_back({pid, shortcut});
    return !running;
  };
  keyboard_connect(parts);
  auto chord = [&] {
    press(Key::ControlLeft);
    press(Key::Alt);
    bool swallowed = press(Key::KeyP, "p");
    release(Key::KeyP);
    release(Key::Alt);
    release(Key::ControlLeft);
    return swallowed;
  };
  change_settings([](settings::Settings& s) { s.autoPrettifyShortcut = "Ctrl+Alt+P"; });
  EXPECT_FALSE(chord());  // the feature is off
  EXPECT_TRUE(starts.empty());
  // Every commit and load turn the feature off again; the statistics write
  // leaves the record as it is, so it stands for a record that holds it on.
  change_settings([](settings::Settings& s) { s.autoPrettifyEnabled = true; });
  EXPECT_FALSE(chord());
  ASSERT_TRUE(settings::settings_update_statistics([](settings::Settings& s) { s.autoPrettifyEnabled = true; }).ok());
  EXPECT_TRUE(chord());
  running = true;
  EXPECT_FALSE(chord());
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].pid, 77);
  EXPECT_EQ(starts[0].shortcut, "Ctrl+Alt+P");
}

TEST_F(ToggleAndFeed, LayerOutputFeedsTheBufferAndChecksOnce) {
  add_snippet("s1", "addr", "1 Main Street");
  HookShared* shared = hook_shared();
  ASSERT_NE(shared, nullptr);
  auto* popup = &shared->flags.popup_visible;
  struct Case {
    std::string output;
    bool catch_up;
    std::string before, buffer_after;
    size_t deliveries;
  } cases[] = {
      {"pgup", false, "ab", "ab", 0},        // a special key: tapped, not fed
      {"Enter", false, "ab", "ab", 0},
      {"a", false, "x", "xa", 0},            // a letter is text here
      {"\t", false, "ab", "", 0},            // a control character empties the buffer
      {"addr ", false, "", "", 1},           // a Space was fed: the check fires
      {"b", true, "ab", "ab", 0},            // the trigger's character is erased first
  };
  for (const auto& c : cases) {
    key_buffer_clear();
    for (char ch : c.before) key_buffer_push(std::string(1, ch));
    size_t before = deliveries().size();
    layer_output_post(LayerOutputRequest{.popup_visible = popup, .output = c.output, .catch_up = c.catch_up});
    drain();
    EXPECT_EQ(key_buffer_read(), c.buffer_after) << c.output;
    EXPECT_EQ(deliveries().size() - before, c.deliveries) << c.output;
    EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());
  }
  ASSERT_FALSE(deliveries().empty());
  EXPECT_EQ(deliveries().back().delete_count, 5u);  // the trigger and the fed Space
}

TEST_F(ToggleAndFeed, OnlyTheNewestFeedsFollowUpRuns) {
  add_snippet("s1", "ab", "AB");
  auto* popup = &hook_shared()->flags.popup_visible;
  key_buffer_clear();
  layer_output_post(LayerOutputRequest{.popup_visible = popup, .output = "ab "});
  // The first feed is in the buffer; its follow-up waits on the clock.
  for (int i = 0; i < 5000 && key_buffer_read() != "ab "; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(key_buffer_read(), "ab ");
  // Within 30 ms: a key that erases the Space before it and feeds nothing.
  // Had the first follow-up run, "ab" would now expand.
  layer_output_post(LayerOutputRequest{.popup_visible = popup, .output = "pgup", .catch_up = true});
  drain();
  EXPECT_EQ(key_buffer_read(), "ab");
  EXPECT_TRUE(deliveries().empty());
}

TEST(TabEol, HideWaitsForBothActivityFlagsAndEscapeAnswersItsSteps) {
  auto& s = tab_eol_state();
  s.shown = true;
  s.tab_action_active = true;
  tab_eol_indicator_hide();
  EXPECT_TRUE(s.shown.load());
  uint64_t g = s.generation.load();
  tab_eol_indicator_reset();
  EXPECT_FALSE(s.shown.load());
  EXPECT_GT(s.generation.load(), g);

  s.escape_steps = 3;
  s.escape_pid = 0;
  EXPECT_FALSE(smart_editor_escape_take().has_value());  // no escape pending
  s.escape_active = true;
  EXPECT_EQ(smart_editor_escape_take(), 3u);
  EXPECT_FALSE(s.escape_active.load());
  s.escape_steps = 0;
  s.escape_active = true;
  EXPECT_FALSE(smart_editor_escape_take().has_value());
}

}  // namespace
}  // namespace keyboard_testing
