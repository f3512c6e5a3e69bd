// The keyboard hook's wiring: its parts (the entry into text expansion, the
// expansion switch, the sign-in state, the start of chord actions, the
// frontmost window) and the router's chains with every built feature's
// steps in their places.
#include "auth/auth_session.h"
#include "context_menu/context_menu.h"
#include "expansion/deferred_flush.h"
#include "expansion/expansion_check.h"
#include "expansion/expansion_switch.h"
#include "image_paster/image_paster_steps.h"
#include "keyboard/chords_engine.h"
#include "keyboard/halfqwerty.h"
#include "keyboard/key_layers.h"
#include "keyboard/key_substitutions.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/route_chains.h"
#include "lib/front_window.h"
#include "lib/wiring.h"
#include "mouse_gestures/gesture_action.h"
#include "mouse_throttle/throttle_trigger.h"

namespace quillon::lib {

void wire_keyboard() {
  keyboard::KeyboardParts parts;
  parts.expansion = expansion::expansion_on_typed;
  parts.expansion_switch_toggle = [] { (void)expansion::expansion_toggle_from_hook(); };
  parts.session_verified = auth::session_verified_recently;
  parts.chord_action_spawn = mouse_gestures::gesture_action_spawn;
  parts.frontmost_window = frontmost_window_facts;
  parts.focused_window_title = focused_window_title;
  parts.throttle_dual_press = mouse_throttle::mouse_throttle_dual_press;
  parts.throttle_reset = mouse_throttle::mouse_throttle_trigger_reset;
  keyboard::keyboard_connect(std::move(parts));
  keyboard::route_chains_set(route_chains_wired());
}

keyboard::RouteChains route_chains_wired() {
  using namespace keyboard;
  RouteChains c;
  // Features that are not built have no step; each joins at its place in
  // this order when it lands (the wiring map lists the places).
  c.key_down = {
      {"mouse_throttle_trigger", mouse_throttle::mouse_throttle_trigger_down},
      {"key_layer_trigger", key_layer_trigger_step},
      {"keyboard_overlays", keyboard_overlays_step},
      {"keyboard_inverter", keyboard_inverter_step},
      {"halfqwerty", halfqwerty_step},
      {"key_layers", key_layers_step},
      {"stuck_injection_guard", stuck_injection_guard},
      {"power_user_conversions", power_user_conversions_step},
      {"modifier_bookkeeping", modifier_bookkeeping_down},
      {"image_paster_escape", image_paster::image_paster_escape_step},
      {"key_press_handler", key_press_handler},
  };
  c.key_up = {
      {"chord_release_mark", chord_release_mark},
      {"hold_releases", hold_releases_step},
      {"inverter_trigger_release", inverter_trigger_release_step},
      {"space_and_grid_releases", space_and_grid_releases_step},
      {"modal_key_map_releases", modal_key_map_releases_step},
      {"mouse_throttle_trigger", mouse_throttle::mouse_throttle_trigger_up},
      {"inverter_accents", inverter_accents_step},
      {"key_layer_release", key_layer_release_step},
      {"modifier_bookkeeping", modifier_bookkeeping_up},
  };
  c.button_press = {
      {"pointer_bookkeeping", pointer_bookkeeping_press},
      {"image_paster", image_paster::image_paster_click_step},
      {"option_right_click", context_menu::option_right_click},
      {"any_other_press", any_other_press},
  };
  c.button_release = {
      {"pointer_bookkeeping", pointer_bookkeeping_release},
      {"gesture_buttons", release_held},
      {"throttle_dual_latch", mouse_throttle::throttle_dual_latch_release},
  };
  c.pointer_move = {
      {"pointer_position", store_pointer},
      {"cursor_follower", cursor_follower_move},
      {"halfqwerty_feedback", halfqwerty_feedback_step},
      {"rest_rule", rest_rule},
      {"image_paster_overlay", image_paster::image_paster_overlay_step},
      {"deferred_expansion_flush", expansion::deferred_expansion_flush_step},
  };
  c.wheel = {
      {"cursor_follower", cursor_follower_wheel},
  };
  return c;
}

}  // namespace quillon::lib
