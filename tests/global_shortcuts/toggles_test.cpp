// The expansion switch from the keyboard (its shortcut, the saved setting
// and the event), the undo shortcut and the manual auto-prettify shortcut.
#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "pipeline_fixture.h"
#include "expansion/expansion_switch.h"
#include "support/console_capture.h"

namespace keyboard_testing {
namespace {

class ShortcutToggles : public PipelineTest {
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

TEST_F(ShortcutToggles, ExpansionShortcutTogglesSavesAndAnnounces) {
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

TEST_F(ShortcutToggles, ToggleWithoutReadableSettingsStillFlipsAndAnnounces) {
  settings::settings_store_reset_for_testing();
  auto root = app::app_data_dir();
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "settings.json");  // a folder where the file should be
  EXPECT_TRUE(expansion::expansion_toggle_from_hook());
  EXPECT_EQ(events(), std::vector<std::string>{"expansion-disabled-changed true"});
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
}

TEST_F(ShortcutToggles, UndoShortcutRemovesTheLastWord) {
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
TEST_F(ShortcutToggles, AutoPrettifyShortcutClaimsTheKeyOnlyWhenARunStarts) {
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

}  // namespace
}  // namespace keyboard_testing
