// The pipeline through its entry: routing order, modifiers following their
// releases, the typing path into the key buffer, the expansion check on
// Space, the job's delivery counted in characters, and the guards around
// synthetic output.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "expansion/expansion_check.h"
#include "expansion/expansion_jobs.h"
#include "keyboard/hook_route.h"
#include "keyboard/key_tap_jobs.h"
#include "keyboard/synthetic_key_jobs.h"
#include "keyboard/key_timing.h"
#include "keyboard/route_chains.h"
#include "keyboard/router_join.h"
#include "pipeline_fixture.h"
#include "platform/macos/tap/dispatch_worker.h"
#include "support/console_capture.h"

namespace keyboard_testing {
namespace {

// The order every chain and reaction list had when the steps were listed in
// one place; each module now registers its own steps, and the order they
// resolve to must stay this one.
TEST(RoutingOrder, ModulesRegisterTheirStepsAtTheirPlaces) {
  const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> chains = {
      {"key_down",
       {
           "focus_block_screen", "login_shield", "auto_prettify_running", "chain_running", "prettify_held_key",
           "gesture_held_keys", "gesture_capture", "mouse_throttle_trigger", "modal_editing_trigger",
           "highlight_trigger", "gesture_key_trigger", "brutaloid_alt", "brutaloid_control",
           "brutaloid_no_leak_guard", "highlight_keys", "modal_editing_keys", "key_layer_trigger",
           "keyboard_overlays", "power_user_space", "selfish_mode_shortcut", "absolute_focus_shortcut",
           "keyboard_inverter", "halfqwerty", "empowered_alt", "key_layers", "stuck_injection_guard",
           "power_user_conversions", "smart_editor_lines", "modifier_bookkeeping", "durozivevo_escape",
           "image_paster_escape", "key_press_handler"}},
      {"key_up",
       {
           "focus_block_screen", "shield_aftermath", "prettify_hold_release", "chord_release_mark",
           "gesture_held_keys_release", "gesture_chord_release", "brutaloid_alt_release", "hold_releases",
           "inverter_trigger_release", "power_user_grid_releases", "space_and_grid_releases", "power_user_keys",
           "modal_key_map_releases", "scroll_keys", "radial_hold_release", "mouse_menu_hold_release",
           "mouse_throttle_trigger", "inverter_accents", "empowered_alt_release", "key_layer_release",
           "modal_editing_hold_release", "gesture_key_release", "highlight_keys", "modal_editing_keys",
           "modifier_bookkeeping"}},
      {"button_press",
       {
           "pointer_bookkeeping", "power_user_windows", "focus_block_screen", "login_shield",
           "auto_prettify_running", "chain_running", "modal_editing_pointer", "tether_drop_clicks", "radial_menu",
           "mouse_menu_clicks", "durozivevo_clicks", "image_paster", "mouse_gestures", "middle_button",
           "empowered_mouse", "option_right_click", "middle_press_snippet", "any_other_press"}},
      {"button_release",
       {
           "pointer_bookkeeping", "power_user_windows", "focus_block_screen", "shield_aftermath", "gesture_release",
           "tether_drop_release", "gesture_buttons", "middle_release", "throttle_dual_latch",
           "swallowed_press_releases", "drag_and_word_select"}},
      {"pointer_move",
       {
           "pointer_position", "popup_slash_dismiss", "gesture_trail", "power_user_drag", "cursor_follower",
           "halfqwerty_feedback", "rest_rule", "image_paster_overlay", "deferred_expansion_flush",
           "radial_menu_hover", "mouse_menu_hover"}},
      {"wheel",
       {
           "cursor_follower", "power_user_windows", "modal_editing_pointer"}},
  };
  const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> reactions = {
      {"transient_reset",
       {
           "inverter", "key_layers", "empowered_alt", "login_shield", "brutaloid", "radial_menu", "tab_eol",
           "gestures", "tether_drop", "selection"}},
      {"emergency_release",
       {
           "prettify", "login_shield", "inverter", "empowered_alt", "brutaloid", "gestures", "tether_drop",
           "key_layers", "selection"}},
      {"watchdog_pass",
       {
           "cursor_follower", "login_shield", "gestures", "reposition_grid", "block_screen", "inverter"}},
      {"idle_holds", {"modal_editing", "highlight", "power_user", "brutaloid"}},
  };
  RouterJoin join = lib::router_joined();
  EXPECT_EQ(join.refused(), std::vector<std::string>{});
  route_chains_set(join.chains());
  EXPECT_EQ(route_chains_missing(), std::vector<std::string>{});
  const std::map<std::string_view, std::vector<std::string_view>> have = {
      {"key_down", key_down_chain()},         {"key_up", key_up_chain()},
      {"button_press", button_press_chain()}, {"button_release", button_release_chain()},
      {"pointer_move", pointer_move_chain()}, {"wheel", wheel_chain()},
  };
  for (const auto& [chain, want] : chains) EXPECT_EQ(have.at(chain), want) << chain;
  const InputReactions r = join.reactions();
  const std::map<std::string_view, const std::vector<NamedReaction>*> lists = {
      {"transient_reset", &r.transient_reset},
      {"emergency_release", &r.emergency_release},
      {"watchdog_pass", &r.watchdog_pass},
      {"idle_holds", &r.idle_holds},
  };
  for (const auto& [list, want] : reactions) {
    std::vector<std::string_view> got;
    for (const auto& [name, run] : *lists.at(list)) got.push_back(name);
    EXPECT_EQ(got, want) << list;
  }
  input_reactions_set(r);
  EXPECT_EQ(input_reactions_missing(), std::vector<std::string>{});
}

Verdict step_a(KeyCtx&) { return Verdict::Continue; }
Verdict step_b(KeyCtx&) { return Verdict::Swallow; }
Verdict press_a(ButtonCtx&) { return Verdict::Continue; }

TEST(RoutingOrder, TheJoinOrdersByKeyAndRefusesWhatCannotBePlaced) {
  RouterJoin join;
  join.step("key_down", 300, {"late", step_b});
  join.step("key_down", 100, {"early", step_a});
  join.step("key_down", 300, {"clash", step_a});          // key taken: the first stays
  join.step("key_press", 200, {"misspelt", step_a});      // no such chain
  join.step("button_press", 200, {"wrong_kind", step_a});  // a key step in a button chain
  join.step("wheel", 100, {"wrong_kind", press_a});        // a button step in a move chain
  join.step("button_release", 100, {"release", press_a});
  join.reaction("watchdog_pass", 20, "second", [] {});
  join.reaction("watchdog_pass", 10, "first", [] {});
  join.reaction("watchdog_pass", 10, "again", [] {});
  join.reaction("watchdogs", 10, "misspelt", [] {});
  join.control_released([] {});
  join.control_released([] {});

  RouteChains c = join.chains();
  ASSERT_EQ(c.key_down.size(), 2u);
  EXPECT_EQ(c.key_down[0].name, "early");
  EXPECT_EQ(c.key_down[1].name, "late");
  EXPECT_EQ(c.key_down[1].run, &step_b);
  EXPECT_TRUE(c.button_press.empty());
  EXPECT_TRUE(c.wheel.empty());
  ASSERT_EQ(c.button_release.size(), 1u);
  EXPECT_EQ(c.refused, (std::vector<std::string>{
                           "key_down: order 300 of clash is taken by late",
                           "unknown chain \"key_press\" for misspelt",
                           "unknown chain \"button_press\" for wrong_kind",
                           "unknown chain \"wheel\" for wrong_kind",
                       }));
  InputReactions r = join.reactions();
  ASSERT_EQ(r.watchdog_pass.size(), 2u);
  EXPECT_EQ(r.watchdog_pass[0].first, "first");
  EXPECT_EQ(r.watchdog_pass[1].first, "second");
  EXPECT_EQ(r.refused, (std::vector<std::string>{
                           "watchdog_pass: order 10 of again is taken by first",
                           "unknown reaction list \"watchdogs\" for misspelt",
                           "control_released: filled twice",
                       }));

  // The registries report what was refused, and the router's own steps the
  // chains lack.
  route_chains_set(c);
  std::vector<std::string> missing = route_chains_missing();
  EXPECT_EQ(std::vector<std::string>(missing.begin(), missing.begin() + 4), c.refused);
  EXPECT_EQ(std::vector<std::string>(missing.begin() + 4, missing.end()),
            (std::vector<std::string>{"key_down: stuck_injection_guard", "key_down: modifier_bookkeeping",
                                      "key_down: key_press_handler", "key_up: modifier_bookkeeping",
                                      "button_press: any_other_press", "pointer_move: pointer_position"}));
  input_reactions_set(r);
  EXPECT_EQ(input_reactions_missing(),
            (std::vector<std::string>{"watchdog_pass: order 10 of again is taken by first",
                                      "unknown reaction list \"watchdogs\" for misspelt", "control_released: filled twice",
                                      "modifiers_changed", "pass_begin", "shift_pressed", "dual_press",
                                      "control_withheld"}));

  // The router's own steps out of their order are named too.
  RouterJoin swapped;
  router_join(swapped);
  RouteChains own = swapped.chains();
  std::swap(own.key_down[1], own.key_down[2]);
  route_chains_set(own);
  EXPECT_EQ(route_chains_missing(), std::vector<std::string>{"key_down: key_press_handler"});

  route_chains_set(lib::route_chains_wired());
  input_reactions_set(lib::input_reactions_wired());
}

TEST_F(PipelineTest, KeysRouteToTheBufferOrPassByKind) {
  struct Step {
    bool down;
    Key key;
    std::optional<std::string> text;
    bool swallowed;
    std::string buffer_after;
  } steps[] = {
      {true, Key::KeyH, "h", false, "h"},
      {true, Key::KeyI, "i", false, "hi"},
      {true, Key::ShiftLeft, std::nullopt, false, "hi"},  // modifiers never reach the buffer
      {true, Key::KeyA, "A", false, "hiA"},
      {false, Key::ShiftLeft, std::nullopt, false, "hiA"},
      {true, Key::Backspace, std::nullopt, false, "hi"},
      {true, Key::Space, " ", false, "hi "},
      {true, Key::Tab, "\t", false, ""},  // nothing fired: Tab passes and ends the context
      {true, Key::KeyX, "x", false, "x"},
      {true, Key::Return, "\r", false, ""},
      {true, Key::KeyY, "y", false, "y"},
      {true, Key::LeftArrow, std::nullopt, false, "y"},
      {true, Key::Home, std::nullopt, false, ""},
      {true, Key::KeyZ, "\x1a", false, ""},  // a control character passes untouched
  };
  for (const auto& s : steps) {
    bool got = s.down ? press(s.key, s.text) : release(s.key);
    clock_->advance(std::chrono::milliseconds(60));
    EXPECT_EQ(got, s.swallowed) << platform::macos::key_debug_text(s.key);
    EXPECT_EQ(key_buffer_read(), s.buffer_after) << platform::macos::key_debug_text(s.key);
  }
}

TEST_F(PipelineTest, ClickEndsTheTypedContext) {
  type("ab");
  EXPECT_FALSE(hook_sidecar_dispatch(event(platform::macos::ButtonPress{platform::macos::Button::Left})));
  EXPECT_EQ(key_buffer_read(), "");
}

TEST_F(PipelineTest, SpaceAfterATriggerFiresAndDeletesCharactersNotBytes) {
  add_snippet("s1", "café", "Coffee shop");
  EXPECT_EQ(type("au café "), " ");  // only the delimiter is swallowed
  EXPECT_EQ(key_buffer_read(), "");
  drain();
  auto d = deliveries();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "Coffee shop");
  // c, a, f and é (the swallowed Space never reached the field): four
  // characters, where a byte count would take one of the user's own.
  EXPECT_EQ(d[0].delete_count, 4u);
  EXPECT_TRUE(expansion_undoer_armed());
  EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());
}

TEST_F(PipelineTest, CommandAThenATriggerStillExpands) {
  add_snippet("s1", "addr", "1 Main Street");
  EXPECT_FALSE(press(Key::MetaLeft));
  EXPECT_FALSE(press(Key::KeyA, "a"));
  EXPECT_EQ(key_buffer_read(), "");  // a shortcut is not typing
  release(Key::KeyA);
  release(Key::MetaLeft);
  clock_->advance(std::chrono::milliseconds(100));
  EXPECT_EQ(type("addr "), " ");
  drain();
  ASSERT_EQ(deliveries().size(), 1u);
  EXPECT_EQ(deliveries()[0].delete_count, 4u);
}

TEST_F(PipelineTest, NoExpansionWhileSwitchedOffOrWithoutABoundary) {
  add_snippet("s1", "addr", "1 Main Street");
  expansion::expansion_disabled_set(true);
  EXPECT_EQ(type("addr "), "");
  expansion::expansion_disabled_set(false);
  EXPECT_EQ(type("xaddr "), "");
  drain();
  EXPECT_TRUE(deliveries().empty());
}

TEST_F(PipelineTest, AsYouTypeExpandsWithoutADelimiterAndDefersAGrowingTrigger) {
  add_snippet("a", "addr", "short");
  add_snippet("w", "addrw", "long");
  change_settings([](settings::Settings& s) {
    s.expandOnType = true;
    s.minatoMode = true;
    s.minatoDelayMs = 300;
  });
  EXPECT_EQ(type("addrw"), "");  // the character passes; the job deletes it
  drain();
  ASSERT_EQ(deliveries().size(), 1u);
  EXPECT_EQ(deliveries()[0].text, "long");
  EXPECT_EQ(deliveries()[0].delete_count, 5u);

  type("addr");  // deferred: the recheck fires after the delay
  drain();
  ASSERT_EQ(deliveries().size(), 2u);
  EXPECT_EQ(deliveries()[1].text, "short");
  EXPECT_EQ(deliveries()[1].delete_count, 4u);
}

TEST_F(PipelineTest, AutoRepeatWithin49MsRepeatsTheAnswerWithoutTheHandler) {
  auto& repeat = platform::macos::key_event_is_autorepeat();
  press(Key::KeyA, "a");
  repeat = true;
  clock_->advance(std::chrono::milliseconds(40));
  press(Key::KeyA, "a");
  EXPECT_EQ(key_buffer_read(), "a");
  clock_->advance(std::chrono::milliseconds(50));
  press(Key::KeyA, "a");
  repeat = false;
  EXPECT_EQ(key_buffer_read(), "aa");
}

TEST_F(PipelineTest, StuckInjectionIsResetAfterFiveSeconds) {
  platform::macos::SyntheticInputScope raised;
  clock_->advance(std::chrono::milliseconds(5000));
  press(Key::KeyQ, "q");
  EXPECT_TRUE(platform::macos::synthetic_input_state().active.load());
  clock_->advance(std::chrono::milliseconds(1));
  quillon::testing::ConsoleCapture console;
  press(Key::KeyQ, "q");
  auto err = console.err();
  EXPECT_NE(err.find("[KeyboardHook] SIMULATING_KEY stuck for >5000ms, force-resetting"), std::string::npos);
  EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());
}

// A tap job ending while another delivery still runs leaves the state raised
// for that delivery: the raisers are counted, none lowers it for the others.
TEST(SyntheticInput, ATapJobEndingLeavesTheStateRaisedForAnotherDelivery) {
  auto& state = platform::macos::synthetic_input_state();
  const std::vector<std::pair<const char*, std::function<void()>>> jobs = {
      {"key tap", [] { key_tap_job(Key::F12); }},
      {"named key tap", [] { named_key_tap_job("F12"); }},
      {"backspace", [] { synthetic_backspace_job(); }},
  };
  for (const auto& [what, job] : jobs) {
    platform::macos::SyntheticInputScope delivery;
    job();
    EXPECT_TRUE(state.active.load()) << what;
    delivery.release();
    EXPECT_FALSE(state.active.load()) << what;
  }
}

TEST_F(PipelineTest, FailingDeliveryLeavesNoSyntheticInputMarkedAndArmsNoUndo) {
  add_snippet("s1", "sig", "Regards");
  {
    std::lock_guard g(mu_);
    delivery_result_ = core::err("paste refused");
  }
  quillon::testing::ConsoleCapture console;
  type("sig ");
  drain();
  auto err = console.err();
  EXPECT_NE(err.find("Auto-expand failed: paste refused"), std::string::npos) << err;
  EXPECT_FALSE(expansion_undoer_armed());
  EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());
}

TEST_F(PipelineTest, SlowDispatchNamesTheKeyNotTheText) {
  add_snippet("s1", "zzz", "x");
  // A source that takes 150 ms makes the Space's pass slow.
  on_snippets_read_ = [this] { clock_->advance(std::chrono::milliseconds(150)); };
  type("secret ");
  on_snippets_read_ = nullptr;
  auto text = log_.text();
  EXPECT_NE(text.find("slow dispatch KeyPress(Space) took_ms=150.0 steps=lock:0.0,"), std::string::npos) << text;
  // The check's steps name where the time went: the stores were read before
  // the password look-up, then each kind was searched in turn.
  EXPECT_NE(text.find(",cem_settings:0.0,cem_unprot:150.0,cem_vault:0.0,cem_cmds:0.0,cem_genius:0.0,"
                      "cem_templates:0.0,space_note:0.0,"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST_F(PipelineTest, EventsBeforeTheListenerAndKeyTimingTable) {
  for (int i = 0; i < 17; ++i) press(Key::KeyB, "b"), release(Key::KeyB);
  auto records = key_timing_records();
  ASSERT_EQ(records.size(), kKeyTimingCapacity);
  EXPECT_EQ(records.back().seq - records.front().seq, 15u);
  for (auto& r : records) {
    EXPECT_TRUE(r.locked_at.has_value());
    EXPECT_TRUE(r.routed_at.has_value());
  }
}

}  // namespace
}  // namespace keyboard_testing

namespace keyboard_testing {
namespace {

TEST_F(PipelineTest, PointerAtTheDesktopEdgeEndsADeferredCheckAtOnce) {
  add_snippet("a", "addr", "short");
  add_snippet("w", "addrw", "long");
  change_settings([](settings::Settings& s) {
    s.expandOnType = true;
    s.minatoMode = true;
    s.minatoDelayMs = 300;
    s.minatoMouseExitTrigger = true;
  });
  struct Case {
    double x;       // where the pointer goes after the trigger (display: 1920 x 1080)
    bool at_once;   // expanded before the deferral's delay passed
  } cases[] = {{960, false}, {1917, true}, {2, true}};
  for (const auto& c : cases) {
    hook_sidecar_dispatch(event(platform::macos::MouseMove{960, 540}));
    size_t before = deliveries().size();
    type("addr");
    auto start = clock_->now();
    EXPECT_FALSE(hook_sidecar_dispatch(event(platform::macos::MouseMove{c.x, 540})));
    while (deliveries().size() == before && clock_->now() - start < std::chrono::seconds(2)) {
      clock_->advance(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // When the text arrived, before the deferral's own wait runs out.
    bool at_once = clock_->now() - start < std::chrono::milliseconds(300);
    drain();
    ASSERT_EQ(deliveries().size(), before + 1) << c.x;
    EXPECT_EQ(deliveries().back().text, "short");
    EXPECT_EQ(at_once, c.at_once) << c.x;
    key_buffer_clear();
  }
}

}  // namespace
}  // namespace keyboard_testing

#include "expansion/popup_mute.h"
#include "platform/macos/workspace/frontmost_app.h"

namespace keyboard_testing {
namespace {

TEST_F(PipelineTest, PopupMuteHoldsInItsApplicationUntilClickTimeoutOrSwitch) {
  add_snippet("s1", "addr", "1 Main Street");
  int32_t front = platform::macos::front_pid();
  struct Case {
    int32_t muted_pid;
    int advance_s;
    bool click;
    bool fires;
    const char* log_line;  // empty: none expected
  } cases[] = {
      {front, 0, false, false, ""},
      {front, 600, false, true, "popup mute cleared (timeout)"},
      {front + 1, 0, false, true, "popup mute cleared (focus change)"},
      {front, 0, true, true, "popup mute cleared (click)"},
  };
  for (const auto& c : cases) {
    expansion::popup_mute_set(c.muted_pid);
    clock_->advance(std::chrono::seconds(c.advance_s));
    if (c.click) hook_sidecar_dispatch(event(platform::macos::ButtonPress{platform::macos::Button::Left}));
    size_t before = deliveries().size();
    type("addr ");
    drain();
    EXPECT_EQ(deliveries().size() - before, c.fires ? 1u : 0u) << c.log_line;
    if (*c.log_line) {
      EXPECT_NE(log_.text().find(c.log_line), std::string::npos) << c.log_line;
    }
    expansion::popup_mute_clear_on_click();
    key_buffer_clear();
  }
}

}  // namespace
}  // namespace keyboard_testing

#include "platform/macos/tap/caps_lock.h"

namespace keyboard_testing {
namespace {

TEST_F(PipelineTest, DoubleTapOfOneShiftKeyTogglesCapsLock) {
  change_settings([](settings::Settings& s) {
    s.capsLockAsEnter = true;
    s.capsLockToggleMethod = "double_tap_shift";
  });
  struct Case {
    Key first, second;
    int gap_ms;
    bool toggles;
  } cases[] = {
      {Key::ShiftLeft, Key::ShiftLeft, 300, true},
      {Key::ShiftLeft, Key::ShiftLeft, 301, false},
      {Key::ShiftRight, Key::ShiftRight, 120, true},
      {Key::ShiftLeft, Key::ShiftRight, 50, false},
  };
  for (const auto& c : cases) {
    bool before = platform::macos::caps_lock_live_state();
    press(c.first);
    release(c.first);
    clock_->advance(std::chrono::milliseconds(c.gap_ms));
    EXPECT_FALSE(press(c.second));  // the Shift press itself passes
    release(c.second);
    drain();
    EXPECT_EQ(platform::macos::caps_lock_live_state() != before, c.toggles) << c.gap_ms;
    clock_->advance(std::chrono::seconds(1));
  }
}

}  // namespace
}  // namespace keyboard_testing

#include "image_paster/image_paster_state.h"


namespace keyboard_testing {
namespace {

TEST_F(PipelineTest, EscapeCancelsAnArmedImagePasterAndNothingElse) {
  image_paster::image_paster_reset_for_testing();
  EXPECT_FALSE(press(Key::Escape));  // idle: Escape reaches the application
  type("ab");
  image_paster::image_paster_arm("recognised");
  quillon::testing::ConsoleCapture console;
  EXPECT_TRUE(press(Key::Escape));
  auto out = console.out();
  EXPECT_NE(out.find("[ImagePaster] Escape pressed - cancelling\n"), std::string::npos) << out;
  EXPECT_FALSE(image_paster::image_paster_active());
  EXPECT_EQ(key_buffer_read(), "ab");  // the cancel ends before the typing stage
  image_paster::image_paster_reset_for_testing();
}

}  // namespace
}  // namespace keyboard_testing

#include <future>

#include "keyboard/hook_trace.h"
#include "keyboard/input_modes.h"

namespace keyboard_testing {
namespace {

// The reset takes the state lock on every thread that is not inside a
// routing pass, whether or not a routing trace is open there.
TEST_F(PipelineTest, TransientResetWaitsForTheStateLockOutsideARoutingPass) {
  HookShared* shared = hook_shared();
  ASSERT_NE(shared, nullptr);
  std::unique_lock held(shared->lock);
  auto reset = std::async(std::launch::async, [] {
    hook_trace_begin();  // a trace, but no routing pass on this thread
    reset_transient_input_state();
    (void)hook_trace_end();
  });
  EXPECT_EQ(reset.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
      << "the reset went past a state lock another thread holds";
  held.unlock();
  reset.get();
}

}  // namespace
}  // namespace keyboard_testing

#include "expansion/genius_form.h"

namespace keyboard_testing {
namespace {

// The check's genius branch: a typed genius abbreviation (ahead of a snippet
// with the same trigger) opens the form through the connected opener with
// the characters to delete; expansion is blocked only once a form is shown.
TEST_F(PipelineTest, GeniusAbbreviationOpensTheFormAndBlocksOnlyOnceShown) {
  add_snippet("s1", "gen", "plain");
  add_snippet("s2", "addr", "1 Main Street");
  expansion::GeniusItem g;
  g.id = "g1";
  g.abbreviation = "gen";
  g.template_text = "Hi $(input:Name:text)";
  std::vector<expansion::GeniusRun> opened;
  bool show = false;
  auto connect = [&](bool with_opener) {
    expansion::ExpansionParts parts{expansion::expansion_sources(), expansion::expansion_delivery()};
    parts.sources.genius = [g]() -> core::Result<ItemList<expansion::GeniusItem>> {
      return ItemList<expansion::GeniusItem>(std::make_shared<std::vector<expansion::GeniusItem>>(1, g));
    };
    parts.delivery.genius_form_open = nullptr;
    if (with_opener)
      parts.delivery.genius_form_open = [&](const expansion::GeniusRun& r) {
        opened.push_back(r);
        if (show) expansion::genius_builder_open().store(true);  // the builder was shown
      };
    expansion::expansion_connect(parts);
  };

  // No builder: the form flag comes down again and nothing stays blocked.
  connect(false);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(type("gen "), " ");
  drain();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("[Genius] form failed: expansion pipeline not installed"),
            std::string::npos);
  EXPECT_FALSE(expansion::genius_form_active().load());
  type("addr ");
  drain();
  ASSERT_EQ(deliveries().size(), 1u);

  // A builder that could not show its window leaves expansion free.
  connect(true);
  EXPECT_EQ(type("gen "), " ");
  drain();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].snippet.id, "g1");
  EXPECT_EQ(opened[0].delete_count, 3u);
  EXPECT_TRUE(expansion::genius_form_active().load());
  EXPECT_FALSE(expansion::genius_builder_open().load());
  type("addr ");
  drain();
  EXPECT_EQ(deliveries().size(), 2u);

  // Shown: every check is blocked until the form ends.
  show = true;
  type("gen ");
  drain();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(expansion::genius_builder_open().load());
  type("addr ");
  drain();
  EXPECT_EQ(deliveries().size(), 2u);
  expansion::genius_form_set(false);
  EXPECT_FALSE(expansion::genius_builder_open().load());
  type("addr ");
  drain();
  EXPECT_EQ(deliveries().size(), 3u);
}

}  // namespace
}  // namespace keyboard_testing

#include "smart_complete/selection_modes.h"

namespace keyboard_testing {
namespace {

// An empowered-mouse selection posts Command(+Shift)+arrows: a Control press
// of the person's meanwhile is noted but kept from the application, and the
// resets of transient input end the selection's hold.
TEST_F(PipelineTest, ControlIsWithheldWhileASelectionPostsItsKeys) {
  auto& sel = smart_complete::selection_state();
  auto ctrl_held = [] { return hook_shared()->state.ctrl_held; };
  EXPECT_FALSE(press(Key::ControlLeft));
  EXPECT_TRUE(ctrl_held());
  EXPECT_FALSE(release(Key::ControlLeft));

  struct Case {
    const char* ends_it;
    std::function<void()> run;
  } cases[] = {
      {"the transient reset", [] { reset_transient_input_state(); }},
      {"both Shift keys",
       [this] {
         press(Key::ShiftLeft);
         clock_->advance(std::chrono::milliseconds(40));
         press(Key::ShiftRight);
         release(Key::ShiftRight);
         release(Key::ShiftLeft);
       }},
  };
  for (const auto& c : cases) {
    sel.in_progress = true;
    sel.token = 1;  // a pending single press
    const uint64_t generation = sel.generation.load();
    EXPECT_TRUE(press(Key::ControlRight)) << c.ends_it;
    EXPECT_TRUE(ctrl_held()) << c.ends_it;
    EXPECT_FALSE(release(Key::ControlRight)) << c.ends_it;
    EXPECT_FALSE(ctrl_held()) << c.ends_it;
    c.run();
    EXPECT_FALSE(sel.in_progress.load()) << c.ends_it;
    EXPECT_EQ(sel.token.load(), 0u) << c.ends_it;
    EXPECT_GT(sel.generation.load(), generation) << c.ends_it;  // its deferred job gives up
    EXPECT_FALSE(press(Key::ControlLeft)) << c.ends_it;
    release(Key::ControlLeft);
    clock_->advance(std::chrono::seconds(1));
  }
  drain();
}

}  // namespace
}  // namespace keyboard_testing

namespace keyboard_testing {
namespace {

// A mode hold whose mode never comes up keeps the no-leak guard swallowing
// every key; when the pointer rests for two seconds the hold lets go.
TEST_F(PipelineTest, APointerRestLetsGoOfAModeHoldWhoseModeNeverCameUp) {
  change_settings([](settings::Settings& s) {
    s.brutaloidEnabled = true;
    s.brutaloidVariant = "half";
    s.brutaloidHalfKey = "left";
    s.powerUserNavEnabled = true;  // no mode is registered here: it never comes up
  });
  auto move = [](double x) { return hook_sidecar_dispatch(event(platform::macos::MouseMove{x, 300})); };
  auto key_a = [this] {
    bool swallowed = press(Key::KeyA, "a");
    release(Key::KeyA);
    return swallowed;
  };
  EXPECT_FALSE(move(100));
  EXPECT_TRUE(press(Key::Alt));  // the hold is recorded
  EXPECT_TRUE(key_a());          // and guards every key meanwhile
  clock_->advance(std::chrono::milliseconds(1900));
  EXPECT_FALSE(move(110));
  EXPECT_TRUE(key_a()) << "moving keeps the pointer from resting";
  clock_->advance(std::chrono::milliseconds(2000));
  EXPECT_FALSE(move(120));
  EXPECT_FALSE(key_a()) << "after a rest the hold has let go";
  release(Key::Alt);
  drain();
}

}  // namespace
}  // namespace keyboard_testing
