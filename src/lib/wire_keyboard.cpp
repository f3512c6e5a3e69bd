// The keyboard hook's wiring: its parts (the entry into text expansion, the
// expansion switch, the sign-in state, the frontmost window, the completion
// popup, the shortcuts' jobs), the chords' parts, the typing stage's parts,
// the input reactions, and the router's chains with every built feature's
// steps in their places. The modal modes join their own registry
// (wire_modes.cpp).
#include "auth/auth_session.h"
#include "chains/chain_runner.h"
#include "chains/chain_steps.h"
#include "context_menu/context_menu.h"
#include "cursor_follower/cursor_follower.h"
#include "cursor_follower/route_steps.h"
#include "expansion/deferred_flush.h"
#include "power_user/key_map.h"
#include "power_user/reposition.h"
#include "expansion/expansion_check.h"
#include "expansion/expansion_switch.h"
#include "focus/focus_enforcement.h"
#include "focus/focus_steps.h"
#include "image_paster/image_paster_steps.h"
#include "brutaloid/brutaloid.h"
#include "indicators/caps_lock_double_tap.h"
#include "chords/chords_engine.h"
#include "chords/chords_parts.h"
#include "dead_keys/dead_keys.h"
#include "empowered_alt/empowered_alt.h"
#include "global_shortcuts/global_shortcuts.h"
#include "halfqwerty/halfqwerty.h"
#include "indicators/indicators.h"
#include "keyboard/input_modes.h"
#include "keyboard/input_reactions.h"
#include "halfqwerty/inverter_parts.h"
#include "key_layers/key_layers.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/keyboard_parts.h"
#include "login_shield/login_shield.h"
#include "keyboard/modal_layer.h"
#include "global_shortcuts/mode_toggles.h"
#include "modifier_overlay/modifier_overlay.h"
#include "typing_feedback/musical_notes.h"
#include "radial_menu/modal_entry.h"
#include "remember/remember.h"
#include "keyboard/modal_mode.h"
#include "keyboard/route_chains.h"
#include "typing_feedback/time_saved.h"
#include "keyboard/typing_parts.h"
#include "typing_feedback/typing_rate.h"
#include "typing_feedback/words_aloud.h"
#include "lib/front_window.h"
#include "lib/tether_router_steps.h"
#include "tether/inbox/inbox_service.h"
#include "tether/push/drop_router.h"
#include "tether/push/push.h"
#include "lib/wiring.h"
#include "highlight/modal_entry.h"
#include "madness/hook_steps.h"
#include "monitor/commands.h"
#include "mouse_gestures/gesture_action.h"
#include "mouse_gestures/router_steps.h"
#include "mouse_menu/router_steps.h"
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
#include "smart_complete/router_steps.h"
#include "smart_complete/selection_trigger.h"
#include "smart_complete/selection_steps.h"
#include "keyboard/pointer_cache.h"
#include "keyboard/hook_state.h"
#include "parser/auto_prettify.h"
#include "parser/durozivevo.h"
#include "prettify/prettify_commands.h"
#include "scroll_keys/scroll_keys.h"
#include "vault/autologin_shield.h"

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

keyboard::InputReactions input_reactions_wired() {
  using namespace keyboard;
  InputReactions r;
  r.modifiers_changed = modifier_overlay::modifier_overlay_refresh_from;
  r.pass_begin = modifier_overlay::modifier_overlay_entry_check;
  r.shift_pressed = [](HookState& st, bool left) { (void)indicators::caps_lock_double_tap_shift(st, left); };
  r.control_released = remember::remember_control_released;
  r.dual_press = [](ButtonCtx& c) { return remember::remember_dual_press(c); };
  r.transient_reset = {
      {"inverter", halfqwerty::inverter_transient_reset},
      {"key_layers", key_layers::key_layers_reset},
      {"empowered_alt", empowered_alt::empowered_alt_reset},
      // The shield's bookkeeping before the brutaloid's chord.
      {"login_shield", vault::shield_state_reset},
      {"brutaloid", brutaloid::brutaloid_external_reset},
      {"radial_menu", radial_menu::radial_menu_keys_reset},
      {"tab_eol", indicators::tab_eol_indicator_reset},
      {"gestures", mouse_gestures::gesture_force_abort},
  };
  r.emergency_release = {
      {"prettify", prettify::prettify_emergency_release},
      {"login_shield", vault::shield_state_reset},
      {"inverter", halfqwerty::inverter_emergency_release},
      {"empowered_alt", empowered_alt::empowered_alt_reset},
      {"brutaloid", brutaloid::brutaloid_emergency_release},
      {"gestures", mouse_gestures::gesture_force_abort},
      {"tether_drop", tether::tether_drop_reset},
      {"key_layers", key_layers::key_layers_reset},
  };
  r.watchdog_pass = {
      {"cursor_follower", cursor_follower::cursor_follower_watchdog_pass},
      {"login_shield", vault::autologin_shield_watchdog_pass},
      {"gestures", mouse_gestures::gesture_watchdog_pass},
      {"reposition_grid", power_user::reposition_grid_watchdog_pass},
      {"block_screen", focus::focus_block_screen_reassert},
      {"inverter", halfqwerty::inverter_settings_mirror},
  };
  return r;
}

keyboard::RouteChains route_chains_wired() {
  using namespace keyboard;
  RouteChains c;
  // Features that are not built have no step; each joins at its place in
  // this order when it lands (the wiring map lists the places).
  c.key_down = {
      {"focus_block_screen", focus::focus_block_screen_key},
      {"login_shield", login_shield::login_shield_key_step},
      {"auto_prettify_running", parser::auto_prettify_key_step},
      {"chain_running", chains::chain_abort_key_step},
      {"prettify_held_key", prettify::prettify_held_key_step},
      {"gesture_held_keys", mouse_gestures::gesture_held_keys_down},
      {"gesture_capture", mouse_gestures::gesture_key_down},
      {"mouse_throttle_trigger", mouse_throttle::mouse_throttle_trigger_down},
      {"highlight_trigger", highlight::highlight_trigger},
      {"modal_editing_trigger", madness::modal_editing_trigger},
      {"gesture_key_trigger", mouse_gestures::gesture_key_trigger},
      {"brutaloid_alt", brutaloid::brutaloid_alt_step},
      {"brutaloid_control", brutaloid::brutaloid_control_step},
      {"brutaloid_no_leak_guard", brutaloid::brutaloid_no_leak_guard_step},
      {"highlight_keys", highlight::highlight_keys_down},
      {"modal_editing_keys", madness::modal_editing_keys_down},
      {"key_layer_trigger", key_layers::key_layer_trigger_step},
      {"keyboard_overlays", halfqwerty::keyboard_overlays_step},
      {"power_user_space", power_user::power_user_space},
      {"selfish_mode_shortcut", global_shortcuts::selfish_mode_shortcut},
      {"absolute_focus_shortcut", focus::absolute_focus_shortcut_step},
      {"keyboard_inverter", halfqwerty::keyboard_inverter_step},
      {"halfqwerty", halfqwerty::halfqwerty_step},
      {"empowered_alt", empowered_alt::empowered_alt_step},
      {"key_layers", key_layers::key_layers_step},
      {"stuck_injection_guard", stuck_injection_guard},
      {"power_user_conversions", halfqwerty::power_user_conversions_step},
      {"smart_editor_lines", smart_complete::smart_editor_lines_step},
      {"modifier_bookkeeping", modifier_bookkeeping_down},
      {"durozivevo_escape", parser::durozivevo_escape_step},
      {"image_paster_escape", image_paster::image_paster_escape_step},
      {"key_press_handler", key_press_handler},
  };
  c.key_up = {
      {"focus_block_screen", focus::focus_block_screen_key},
      {"shield_aftermath", login_shield::shield_aftermath_key_step},
      {"prettify_hold_release", prettify::prettify_hold_release_step},
      {"chord_release_mark", chords::chord_release_mark},
      {"gesture_held_keys_release", mouse_gestures::gesture_held_keys_up},
      {"gesture_chord_release", mouse_gestures::gesture_chord_release},
      {"brutaloid_alt_release", brutaloid::brutaloid_alt_release_step},
      {"hold_releases", key_layers::hold_releases_step},
      {"inverter_trigger_release", halfqwerty::inverter_trigger_release_step},
      {"power_user_grid_releases", power_user::power_user_grid_releases},
      {"space_and_grid_releases", halfqwerty::space_and_grid_releases_step},
      {"power_user_keys", power_user::power_user_keys_release},
      {"modal_key_map_releases", key_layers::modal_key_map_releases_step},
      {"scroll_keys", scroll_keys::scroll_keys_release},
      {"radial_hold_release", radial_menu::radial_hold_release_step},
      {"mouse_menu_hold_release", mouse_menu::mouse_menu_hold_release},
      {"mouse_throttle_trigger", mouse_throttle::mouse_throttle_trigger_up},
      {"inverter_accents", halfqwerty::inverter_accents_step},
      {"empowered_alt_release", empowered_alt::empowered_alt_release_step},
      {"key_layer_release", key_layers::key_layer_release_step},
      {"modal_editing_hold_release", brutaloid::modal_editing_hold_release_step},
      {"gesture_key_release", mouse_gestures::gesture_key_release},
      {"highlight_keys", highlight::highlight_keys_up},
      {"modal_editing_keys", madness::modal_editing_keys_up},
      {"modifier_bookkeeping", modifier_bookkeeping_up},
  };
  c.button_press = {
      {"pointer_bookkeeping", cursor_follower::pointer_bookkeeping_press},
      {"power_user_windows", power_user::power_user_windows_button},
      {"focus_block_screen", focus::focus_block_screen_button},
      {"login_shield", login_shield::login_shield_button_step},
      {"auto_prettify_running", parser::auto_prettify_button_step},
      {"chain_running", chains::chain_abort_button_step},
      {"modal_editing_pointer", madness::modal_editing_pointer_press},
      {"tether_drop_clicks", tether_drop_clicks_step},
      {"radial_menu", radial_menu::radial_buttons_step},
      {"mouse_menu_clicks", mouse_menu::mouse_menu_clicks},
      {"durozivevo_clicks", parser::durozivevo_click_step},
      {"image_paster", image_paster::image_paster_click_step},
      {"mouse_gestures", mouse_gestures::gesture_button_press},
      {"middle_button", remember::remember_middle_button},
      {"empowered_mouse", smart_complete::empowered_mouse_step},
      {"option_right_click", context_menu::option_right_click},
      {"middle_press_snippet", remember::middle_press_snippet},
      {"any_other_press", any_other_press},
  };
  c.button_release = {
      {"pointer_bookkeeping", cursor_follower::pointer_bookkeeping_release},
      {"power_user_windows", power_user::power_user_windows_button},
      {"focus_block_screen", focus::focus_block_screen_button},
      {"shield_aftermath", login_shield::shield_aftermath_button_step},
      {"gesture_release", mouse_gestures::gesture_button_release},
      {"tether_drop_release", tether_drop_release_step},
      {"gesture_buttons", mouse_gestures::gesture_buttons_release},
      {"middle_release", remember::remember_middle_release},
      {"throttle_dual_latch", mouse_throttle::throttle_dual_latch_release},
      {"swallowed_press_releases", smart_complete::swallowed_press_releases_step},
      {"drag_and_word_select", smart_complete::drag_and_word_select_step},
  };
  c.pointer_move = {
      {"pointer_position", store_pointer},
      {"popup_slash_dismiss", smart_complete::popup_slash_step},
      {"gesture_trail", mouse_gestures::gesture_pointer_move},
      {"power_user_drag", power_user::power_user_drag_move},
      {"cursor_follower", cursor_follower::cursor_follower_move},
      {"halfqwerty_feedback", halfqwerty::halfqwerty_feedback_step},
      {"rest_rule", indicators::rest_rule},
      {"image_paster_overlay", image_paster::image_paster_overlay_step},
      {"deferred_expansion_flush", expansion::deferred_expansion_flush_step},
      {"radial_menu_hover", radial_menu::radial_hover_step},
      {"mouse_menu_hover", mouse_menu::mouse_menu_hover},
  };
  c.wheel = {
      {"cursor_follower", cursor_follower::cursor_follower_wheel},
      {"power_user_windows", power_user::power_user_windows_wheel},
      {"modal_editing_pointer", madness::modal_editing_pointer_wheel},
  };
  return c;
}

}  // namespace quillon::lib
