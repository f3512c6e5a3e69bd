// The menu on fake ports: show, select and the actions, hold mode, back and
// Escape. With the default settings the menu lists five items: the four
// switches (sectors of 72° from straight up: expansion, newline, Didivovuv,
// smart editor) and the snippet split (New Snippet inside, Stash outside).
#include "fixture.h"

#include <cmath>
#include <numbers>

#include "keyboard/shortcut.h"

namespace quillon::radial_menu::testing {
namespace {

using Menu = RadialFixture;

constexpr double kInner = 0.2, kOuter = 0.4;

TEST_F(Menu, ShowPlacesTheWindowAndInitialisesThePage) {
  settings->radialMenuSkin = "pixel";
  settings->radialMenuCenterButton = true;
  show_at_center();
  ASSERT_TRUE(menu().visible());
  EXPECT_TRUE(has_line(out, "[RadialMenu] Shown at (500, 500), 5 items"));
  EXPECT_EQ(hooks("#position").at(0).args, nlohmann::json({260, 260}));
  EXPECT_EQ(hooks("#size").at(0).args, nlohmann::json({480, 528}));
  auto init = hooks("radialInit").at(0).args;
  EXPECT_EQ(init[0].size(), 5u);
  EXPECT_EQ(init[0][4]["split"]["outerId"], "qs:stash");
  EXPECT_EQ(init[1], 480);
  EXPECT_EQ(init[2], "pixel");
  EXPECT_EQ(hooks("radialInitCenterButton").at(0).args, nlohmann::json({480}));
  EXPECT_EQ(menu().hovered_index(), kHoverCenterButton);
}

TEST_F(Menu, ShowWithoutWindowOrItemsShowsNothing) {
  window_exists = false;
  show_at_center();
  EXPECT_FALSE(menu().visible());
  EXPECT_TRUE(has_line(err, "[RadialMenu] Could not find radial-menu window"));
  EXPECT_EQ(menu().entries().size(), 5u);  // recorded before the window was looked up
  EXPECT_TRUE(hooks("radialInit").empty());

  window_exists = true;
  settings->radialMenuShowExpansionToggle = settings->radialMenuShowNewlineToggle = false;
  settings->radialMenuShowDidivovuvToggle = settings->radialMenuShowSmartEditorToggle = false;
  settings->radialMenuShowAddToSnippet = settings->radialMenuShowStash = false;
  show_at_center();
  EXPECT_FALSE(menu().visible());
  EXPECT_TRUE(has_line(out, "[RadialMenu] No items to show"));
}

TEST_F(Menu, UnreadableSettingsShowNothing) {
  ports.settings = []() -> core::Result<RadialPorts::SettingsRef> { return core::err("poisoned"); };
  show_at_center();
  EXPECT_FALSE(menu().visible());
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(hook_calls.empty());
}

TEST_F(Menu, ClickInTheDeadZoneDismisses) {
  show_at_center();
  hover(0, 0.05);
  EXPECT_TRUE(menu().button_pressed(true, false));
  drain();
  EXPECT_FALSE(menu().visible());
  EXPECT_TRUE(menu().entries().empty());
  EXPECT_TRUE(has_line(out, "[RadialMenu] Dismissed (no selection)"));
  EXPECT_EQ(hooks("radialClear").size(), 1u);
  EXPECT_FALSE(menu().button_pressed(true, false));  // hidden: the click is not the menu's
}

TEST_F(Menu, FailedStashReshowsWithTheSplitDisabledOnce) {
  stash_result = core::err("Not authenticated");
  show_at_center();
  hover(324, kOuter);
  EXPECT_EQ(menu().hovered_part(), 1);
  menu().select();
  drain();
  EXPECT_TRUE(has_line(err, "[RadialMenu] Stash failed: Not authenticated"));
  ASSERT_TRUE(menu().visible());
  EXPECT_TRUE(menu().entries()[4].split->disabled);
  EXPECT_EQ(hooks("radialInit").back().args[0][4]["split"]["disabled"], true);
  EXPECT_EQ(menu().trigger_mode(), "toggle");

  // The disabled split runs its own id, whichever half is chosen.
  hover(324, kOuter);
  menu().select();
  drain();
  EXPECT_EQ(snippet_from_selection_calls, 1);
  EXPECT_TRUE(has_line(out, "[RadialMenu] Quick setting: qs:add_to_snippet"));

  show_at_center();
  EXPECT_FALSE(menu().entries()[4].split->disabled);

  // A stash that succeeds leaves the menu closed.
  stash_result = {};
  hover(324, kOuter);
  menu().select();
  drain();
  EXPECT_EQ(stashed, std::vector<std::string>{"picked text"});
  EXPECT_FALSE(menu().visible());
}

TEST_F(Menu, TheFourTogglesCommitAndCue) {
  struct Case {
    double deg;
    bool settings::Settings::*field;
    bool cue_after;
  };
  const Case cases[] = {
      {36, &settings::Settings::expansionDisabled, false},  // expansion on → off
      {108, &settings::Settings::newlineOnTrigger, true},
      {180, &settings::Settings::didivovuvEnabled, true},
      {252, &settings::Settings::smartEditorToolsEnabled, false},
  };
  int commits = 0;
  for (const auto& c : cases) {
    const bool before = (*settings).*c.field;
    show_at_center();
    hover(c.deg, kInner);
    menu().select();
    drain();
    EXPECT_NE((*settings).*c.field, before) << c.deg;
    EXPECT_EQ(commit_count, ++commits);
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(cues.back(), c.cue_after) << c.deg;
  }
  // The quick setting moved the expansion flag without an announcement.
  EXPECT_EQ(quiet_sets, 1);
  EXPECT_TRUE(expansion_disabled);
  for (const auto& e : emits) EXPECT_NE(e.first, "expansion-disabled-changed");
}

// The selection follows the pointer from the shortcut on: a move made
// before the ring appears (the show job not started yet, or the window
// placed and settling) leaves the hover where the pointer went, and the
// page's cursor there, so a click chooses that item.
TEST_F(Menu, MovesBeforeTheRingAppearsCount) {
  // 108° clockwise from straight up, in the inner ring of the 480-pixel
  // wheel: "Newline on Enter".
  const double a = 108 * std::numbers::pi / 180.0, r = kInner * 480;
  const double x = 500 + std::sin(a) * r, y = 500 - std::cos(a) * r;
  for (const bool while_settling : {false, true}) {
    SCOPED_TRACE(while_settling ? "while the window settles" : "before the show job runs");
    hook_calls.clear();
    menu().pointer_moved(500, 500);
    menu().shortcut_pressed(*settings, 500, 500);
    if (while_settling)
      during_show = [&] { menu().pointer_moved(x, y); };
    else
      menu().pointer_moved(x, y);
    EXPECT_FALSE(menu().visible());
    drain();
    ASSERT_TRUE(menu().visible());
    EXPECT_EQ(menu().center(), (std::pair<int32_t, int32_t>{500, 500}));  // the ring stays where it was asked for
    EXPECT_EQ(menu().hovered_index(), 1);
    ASSERT_FALSE(hooks("radialUpdateCursor").empty());
    EXPECT_EQ(hooks("radialUpdateCursor").back().args, nlohmann::json({x - 500, y - 500}));
    const bool before = settings->newlineOnTrigger;
    EXPECT_TRUE(menu().button_pressed(true, false));
    drain();
    EXPECT_NE(settings->newlineOnTrigger, before);
    EXPECT_FALSE(menu().visible());
  }
}

TEST_F(Menu, CentreButtonRunsItsAction) {
  settings->radialMenuCenterButton = true;
  settings->radialMenuCenterAction = "toggle_expansion";
  show_at_center();
  menu().select();
  drain();
  EXPECT_FALSE(menu().visible());
  EXPECT_EQ(announced_toggles, 1);
  ASSERT_FALSE(emits.empty());
  EXPECT_EQ(emits.back().first, "expansion-disabled-changed");
  EXPECT_TRUE(has_line(out, "[RadialMenu] Center button: expansion disabled"));

  settings->radialMenuCenterAction = "explode";
  show_at_center();
  menu().select();
  drain();
  EXPECT_TRUE(has_line(err, "[RadialMenu] Unknown center button action: explode"));
  EXPECT_EQ(announced_toggles, 1);
}

TEST_F(Menu, HoldModeReleaseConfirmsAndBackAtTheTopKeepsTheHoldKey) {
  settings->radialMenuTriggerMode = "hold";
  menu().shortcut_pressed(*settings, 500, 500);
  drain();
  ASSERT_TRUE(menu().visible());
  EXPECT_TRUE(has_line(out, "[RadialMenu] Hold trigger pressed: Alt+Space"));
  const auto key = keyboard::shortcut_key("Alt+Space");
  ASSERT_TRUE(key);
  EXPECT_EQ(menu().hold_key(), key);
  EXPECT_FALSE(menu().key_released(platform::macos::Key::KeyA));

  hover(108, kInner);
  EXPECT_TRUE(menu().key_released(*key));
  drain();
  EXPECT_TRUE(settings->newlineOnTrigger);
  EXPECT_FALSE(menu().visible());

  // Back at the top level closes the menu but keeps the key, so its
  // release is recognised and the shortcut does not reopen meanwhile.
  menu().shortcut_pressed(*settings, 500, 500);
  drain();
  EXPECT_TRUE(menu().button_pressed(false, true));
  drain();
  EXPECT_FALSE(menu().visible());
  EXPECT_TRUE(menu().dismissed_while_held());
  EXPECT_EQ(menu().hold_key(), key);
  menu().shortcut_pressed(*settings, 500, 500);
  drain();
  EXPECT_FALSE(menu().visible());
  EXPECT_TRUE(menu().key_released(*key));
  EXPECT_FALSE(menu().dismissed_while_held());
  EXPECT_FALSE(menu().hold_key());
}

TEST_F(Menu, ToggleShortcutOpensAndClosesAndEscapeDismisses) {
  menu().shortcut_pressed(*settings, 500, 500);
  drain();
  ASSERT_TRUE(menu().visible());
  EXPECT_FALSE(menu().hold_key());
  menu().shortcut_pressed(*settings, 500, 500);
  drain();
  EXPECT_FALSE(menu().visible());
  EXPECT_TRUE(has_line(out, "[RadialMenu] Toggle close"));

  EXPECT_FALSE(menu().escape_key());  // hidden: Escape goes on
  show_at_center();
  EXPECT_TRUE(menu().escape_key());
  drain();
  EXPECT_FALSE(menu().visible());
  EXPECT_TRUE(menu().entries().empty());
  EXPECT_TRUE(has_line(out, "[RadialMenu] Dismissed via Escape"));
}

TEST_F(Menu, StarredNotesOpenOneDirectlyOrASubmenu) {
  settings->radialMenuShowAddToSnippet = settings->radialMenuShowStash = false;
  settings->radialMenuShowOpenNotes = true;  // five items: the notes item is sector 4
  starred = {{"n1", "First"}};
  show_at_center();
  hover(324, kInner);
  menu().select();
  drain();
  ASSERT_FALSE(emits.empty());
  EXPECT_EQ(emits.back(), (std::pair<std::string, nlohmann::json>{"navigate-to-notes", {{"noteId", "n1"}}}));

  starred.push_back({"n2", "Second \"quoted\""});
  show_at_center();
  hover(324, kInner);
  menu().select();
  drain();
  ASSERT_TRUE(menu().visible());
  EXPECT_TRUE(has_line(out, "[RadialMenu] Submenu: 2 starred notes"));
  auto sub = hooks("radialInit").back().args[0];
  ASSERT_EQ(sub.size(), 3u);
  EXPECT_EQ(sub[0]["name"], "All Notes");
  EXPECT_EQ(sub[2]["name"], "Second \"quoted\"");
  // Back from the submenu brings the top level again.
  EXPECT_TRUE(menu().button_pressed(false, true));
  drain();
  EXPECT_TRUE(menu().visible());
  EXPECT_FALSE(menu().entries().front().parent);
}

TEST_F(Menu, MonitorProfileAppliesThroughThePlatformAnswer) {
  settings->monitorHandlerEnabled = true;
  monitors = {{"m1", "Desk", 2, 2, true}};
  show_at_center();  // six items: the monitor first
  hover(10, kInner);
  menu().select();
  drain();
  EXPECT_TRUE(has_line(out, "[RadialMenu] Applying monitor profile: m1"));
  EXPECT_TRUE(has_line(err, "[RadialMenu] Monitor apply failed: Monitor handling is only available on Windows"));
  menu().dispatch("monitor", "gone", std::nullopt, false);
  EXPECT_TRUE(has_line(err, "[RadialMenu] Monitor profile not found"));
  menu().dispatch("nowhere", "x", std::nullopt, false);
  EXPECT_TRUE(has_line(err, "[RadialMenu] Unknown source: nowhere"));
}

TEST_F(Menu, ActionThreadThatCannotStartIsReported) {
  ports.spawn = [](std::function<void()>) -> core::Status { return core::err("no threads left"); };
  show_at_center();
  hover(324, kInner);
  menu().select();
  drain();
  EXPECT_FALSE(menu().visible());
  EXPECT_TRUE(has_line(err, "[RadialMenu] Could not start the action: no threads left"));
  EXPECT_EQ(snippet_from_selection_calls, 0);
}

TEST_F(Menu, WorkspaceSubmenuEndsSilentlyWithoutAStore) {
  menu().workspace_submenu_job("w1");
  EXPECT_TRUE(hook_calls.empty());
  ports.workspace_find = [](const std::string& id) -> std::optional<RadialWorkspace> {
    if (id != "w1") return std::nullopt;
    return RadialWorkspace{"w1", "Work", std::string("a2"), {{"a1", "Code", 1}, {"a2", "Mail", 3}}};
  };
  RadialMenu other(ports);
  other.workspace_submenu_job("w1");
  auto sub = hooks("radialInit").at(0).args[0];
  EXPECT_EQ(sub[0]["summary"], "1 app");
  EXPECT_EQ(sub[1]["summary"], "3 apps");
  EXPECT_EQ(sub[1]["isActive"], true);
  EXPECT_TRUE(has_line(out, "[RadialMenu] Submenu: 2 app profiles for workspace 'Work'"));
  EXPECT_EQ(other.entries().at(0).parent, "w1");
}

}  // namespace
}  // namespace quillon::radial_menu::testing

namespace quillon::radial_menu::testing {
namespace {

TEST_F(RadialFixture, ActionsRunFromOutsideTheRingAndUnknownOnesDoNothing) {
  settings->newlineOnTrigger = false;
  menu().radial_action_run("quick_setting", "qs:newline");
  drain();
  EXPECT_TRUE(settings->newlineOnTrigger);
  // A failed stash from outside the ring does not open the menu.
  stash_result = core::err("Not authenticated");
  menu().radial_action_run("quick_setting", "qs:stash");
  drain();
  EXPECT_FALSE(menu().visible());
  const size_t lines = out.size() + err.size();
  menu().radial_action_run("quick_setting", "qs:format_disk");
  menu().radial_action_run("shell", "rm");
  drain();
  EXPECT_EQ(out.size() + err.size(), lines);
  EXPECT_TRUE(has_log("radial action: unknown quick_setting qs:format_disk"));
  EXPECT_TRUE(has_log("radial action: unknown shell rm"));
  EXPECT_EQ(commit_count, 1);
}

}  // namespace
}  // namespace quillon::radial_menu::testing
