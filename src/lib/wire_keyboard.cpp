// The keyboard hook's wiring: its parts (the entry into text expansion, the
// expansion switch, the sign-in state, the frontmost window, the completion
// popup, the shortcuts' jobs), the chords' parts and the typing stage's
// parts; and the router's chains and input reactions, which each built
// module fills itself at its places (its router_join). The modal modes join
// their own registry (wire_modes.cpp).
#include "auth/auth_session.h"
#include "chains/chain_runner.h"
#include "expansion/expansion_check.h"
#include "expansion/expansion_switch.h"
#include "chords/chords_engine.h"
#include "chords/chords_parts.h"
#include "dead_keys/dead_keys.h"
#include "empowered_alt/empowered_alt.h"
#include "global_shortcuts/global_shortcuts.h"
#include "indicators/indicators.h"
#include "keyboard/input_modes.h"
#include "keyboard/input_reactions.h"
#include "halfqwerty/inverter_parts.h"
#include "key_layers/key_layers.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/modal_layer.h"
#include "global_shortcuts/mode_toggles.h"
#include "modifier_overlay/modifier_overlay.h"
#include "typing_feedback/musical_notes.h"
#include "keyboard/modal_mode.h"
#include "keyboard/route_chains.h"
#include "keyboard/router_join.h"
#include "brutaloid/router_join.h"
#include "chains/router_join.h"
#include "chords/router_join.h"
#include "context_menu/router_join.h"
#include "cursor_follower/router_join.h"
#include "empowered_alt/router_join.h"
#include "expansion/router_join.h"
#include "focus/router_join.h"
#include "global_shortcuts/router_join.h"
#include "halfqwerty/router_join.h"
#include "highlight/router_join.h"
#include "image_paster/router_join.h"
#include "indicators/router_join.h"
#include "key_layers/router_join.h"
#include "login_shield/router_join.h"
#include "madness/router_join.h"
#include "modifier_overlay/router_join.h"
#include "mouse_gestures/router_join.h"
#include "mouse_menu/router_join.h"
#include "mouse_throttle/router_join.h"
#include "parser/router_join.h"
#include "power_user/router_join.h"
#include "prettify/router_join.h"
#include "radial_menu/router_join.h"
#include "remember/router_join.h"
#include "scroll_keys/router_join.h"
#include "smart_complete/router_join.h"
#include "tether/router_join.h"
#include "typing_feedback/time_saved.h"
#include "keyboard/typing_parts.h"
#include "typing_feedback/typing_rate.h"
#include "typing_feedback/words_aloud.h"
#include "lib/front_window.h"
#include "lib/tether_router_steps.h"
#include "tether/inbox/inbox_service.h"
#include "tether/push/push.h"
#include "lib/wiring.h"
#include "monitor/commands.h"
#include "mouse_gestures/gesture_action.h"
#include "mouse_gestures/router_steps.h"
#include "mouse_throttle/throttle_trigger.h"
#include "ocr/region_to_clipboard.h"
#include "platform/macos/tap/tap_state.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "snippets/snippet_from_selection.h"
#include "lib/tray.h"
#include "smart_complete/partial_match.h"
#include "smart_complete/popup_state.h"
#include "smart_complete/prefix_feedback.h"
#include "smart_complete/selection_trigger.h"
#include "keyboard/pointer_cache.h"
#include "keyboard/hook_state.h"
#include "parser/auto_prettify.h"
#include "prettify/prettify_commands.h"

namespace quillon::lib {

namespace {

// A mode chord's action: the activation trace counts from the chord's
// firing; the mode is found by name (nothing when it is not built).
void enter_mode_from_chord(std::string_view name) {
  if (auto fired = mouse_gestures::last_mode_activation()) keyboard::mode_trigger_stamp(*fired);
  if (keyboard::ModalMode* mode = keyboard::modal_mode(name)) mode->enter({});
}

}  // namespace

void wire_keyboard() {
  keyboard::KeyboardParts parts;
  parts.expansion = expansion::expansion_on_typed;
  parts.expansion_switch_toggle = [] { (void)expansion::expansion_toggle_from_hook(); };
  parts.session_verified = auth::session_verified_recently;
  parts.frontmost_window = frontmost_window_facts;
  parts.focused_window_title = focused_window_title;
  parts.throttle_dual_press = mouse_throttle::mouse_throttle_dual_press;
  parts.throttle_reset = mouse_throttle::mouse_throttle_trigger_reset;
  parts.snippet_creator_from_copy = snippets::snippet_creator_from_copy;
  parts.main_window_show = [] {
    auto* handle = platform::macos::hook_app_handle().get();
    shell::App* app = handle ? *handle : nullptr;
    if (!app) return;
    app->run_on_main_thread([app] { tray_menu_on_event(*app, "show"); });
  };
  parts.popup_suggest = smart_complete::prefix_match_feedback_post;
  parts.popup_hide = smart_complete::smart_complete_hide;
  parts.popup_confirm = smart_complete::confirm_selection_post;
  parts.popup_partial_match = [](std::atomic<bool>* popup_visible) {
    return smart_complete::partial_match_tab(popup_visible);
  };
  parts.auto_prettify_start = parser::auto_prettify_start;
  parts.chain_for_shortcut = [](const keyboard::KeyChord& press) {
    return chains::chain_for_shortcut([&](const std::string& s) { return keyboard::shortcut_matches(press, s); });
  };
  parts.chain_start = chains::chain_start;
  parts.ocr_region_to_clipboard = [] {
    shell::App* const* app = shell::global_app_handle().get();
    if (app && *app) ocr::ocr_region_to_clipboard(**app);
  };
  parts.monitor_cycle = monitor::monitor_cycle_hotkey_job;
  parts.prettify_press = prettify::prettify_shortcut_press;
  parts.tether_push_start = tether::tether_push_start;
  parts.tether_inbox_waiting = tether_escape_discards;
  parts.tether_inbox_discard = tether::tether_inbox_discard;
  keyboard::keyboard_connect(std::move(parts));

  chords::ChordsParts chords;
  chords.action_spawn = mouse_gestures::gesture_action_spawn;
  chords.gesture_chord_start = mouse_gestures::gesture_chord_start;
  chords.targets.madness_enter = [] { enter_mode_from_chord("madness"); };
  chords.targets.power_user_enter = [] { enter_mode_from_chord("power_user"); };
  chords.targets.highlight_enter = [] { enter_mode_from_chord("highlight"); };
  chords.targets.smartcomplete_trigger = [] {
    // At the pointer, through the clipboard; chord runs do not use the
    // gesture's running flag.
    auto* shared = keyboard::hook_shared();
    auto [x, y] = keyboard::pointer_location_cached();
    smart_complete::TriggerArgs args;
    args.x = x;
    args.y = y;
    args.force_clipboard = true;
    smart_complete::smartcomplete_trigger(shared ? &shared->flags.popup_visible : nullptr, args);
  };
  chords.targets.tether_push_start = tether::tether_push_start;
  chords.targets.tether_inbox_discard = tether::tether_inbox_discard;
  chords::chords_connect(std::move(chords));

  keyboard::typing_connect(typing_parts_wired());
  keyboard::input_reactions_set(input_reactions_wired());
  wire_keyboard_features();
  keyboard::route_chains_set(route_chains_wired());
}

void wire_keyboard_features() {
  using namespace keyboard;
  halfqwerty::inverter_connect({key_layers::key_layer_active, key_layers::key_layer_busy, key_layers::layer_space_release});
  modifier_overlay::ModifierOverlayParts overlay;
  overlay.inverter_active = [] { return halfqwerty::inverter_active().load(); };
  overlay.throttle_active = [] { return mouse_throttle::throttle_trigger().key_active.load(); };
  overlay.empalt_held = empowered_alt::empowered_alt_held;
  modifier_overlay::modifier_overlay_connect(std::move(overlay));
}

keyboard::TypingParts typing_parts_wired() {
  using namespace keyboard;
  TypingParts t;
  t.shortcuts = global_shortcuts::global_shortcuts;
  t.chords.on_key = chords::chords_on_key;
  t.chords.hold_offer = chords::chord_hold_offer;
  t.chords.note_key = chords::chords_note_key;
  t.chords.state_reset = chords::chord_state_reset;
  t.chords.pending = chords::chord_pending;
  t.chords.echo = chords::chord_echo;
  t.dead_keys.is_dead_key = dead_keys::is_layout_dead_key;
  t.dead_keys.press = dead_keys::dead_key_press;
  t.dead_keys.pending = dead_keys::dead_key_pending;
  t.dead_keys.compose = dead_keys::dead_key_compose;
  t.dead_keys.space = dead_keys::dead_key_space;
  t.dead_keys.clear = dead_keys::dead_key_clear;
  t.feedback.key_pressed = typing_feedback::typing_rate_key_pressed;
  t.feedback.key_taken_back = typing_feedback::typing_rate_key_taken_back;
  t.feedback.keystroke = typing_feedback::time_saved_keystroke;
  t.feedback.note = typing_feedback::musical_note_key_play_char;
  t.feedback.words_aloud = typing_feedback::words_aloud_send;
  t.tab_eol.reset = indicators::tab_eol_indicator_reset;
  t.tab_eol.take = indicators::tab_eol_indicator_take;
  t.tab_eol.escape_take = indicators::smart_editor_escape_take;
  return t;
}

keyboard::RouterJoin router_joined() {
  keyboard::RouterJoin join;
  // Each module registers its steps and reactions at their places itself.
  keyboard::router_join(join);
  brutaloid::router_join(join);
  chains::router_join(join);
  chords::router_join(join);
  context_menu::router_join(join);
  cursor_follower::router_join(join);
  empowered_alt::router_join(join);
  expansion::router_join(join);
  focus::router_join(join);
  global_shortcuts::router_join(join);
  halfqwerty::router_join(join);
  highlight::router_join(join);
  image_paster::router_join(join);
  indicators::router_join(join);
  key_layers::router_join(join);
  login_shield::router_join(join);
  madness::router_join(join);
  modifier_overlay::router_join(join);
  mouse_gestures::router_join(join);
  mouse_menu::router_join(join);
  mouse_throttle::router_join(join);
  parser::router_join(join);
  power_user::router_join(join);
  prettify::router_join(join);
  radial_menu::router_join(join);
  remember::router_join(join);
  scroll_keys::router_join(join);
  smart_complete::router_join(join);
  tether::router_join(join);
  return join;
}

keyboard::InputReactions input_reactions_wired() { return router_joined().reactions(); }

keyboard::RouteChains route_chains_wired() { return router_joined().chains(); }

}  // namespace quillon::lib
