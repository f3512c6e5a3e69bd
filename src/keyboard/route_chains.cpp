#include "keyboard/route_chains.h"

#include <atomic>

namespace quillon::keyboard {

namespace {

// Replaced chains are kept: a routing pass may still walk the old ones. They
// are replaced only at start-up (and per test).
std::atomic<const RouteChains*> g_chains{new RouteChains()};

template <typename Ctx>
void compare(std::string_view chain, const std::vector<RouteStep<Ctx>>& have,
             const std::vector<std::string_view>& want, std::vector<std::string>& out) {
  // Each required step must be present, after the one required before it.
  size_t at = 0;
  for (auto name : want) {
    size_t i = at;
    while (i < have.size() && have[i].name != name) ++i;
    if (i == have.size()) {
      out.push_back(std::string(chain) + ": " + std::string(name));
      continue;
    }
    at = i + 1;
  }
}

}  // namespace

void route_chains_set(RouteChains chains) {
  g_chains.store(new RouteChains(std::move(chains)), std::memory_order_release);
}

const RouteChains& route_chains() { return *g_chains.load(std::memory_order_acquire); }

const std::vector<RequiredSteps>& route_required_steps() {
  static const std::vector<RequiredSteps> steps = {
      {"key_down",
       {"focus_block_screen", "login_shield", "auto_prettify_running", "chain_running", "prettify_held_key", "gesture_held_keys", "gesture_capture", "mouse_throttle_trigger",
        "highlight_trigger", "modal_editing_trigger", "gesture_key_trigger", "brutaloid_alt", "brutaloid_control", "brutaloid_no_leak_guard",
        "highlight_keys", "modal_editing_keys", "key_layer_trigger", "keyboard_overlays", "power_user_space", "selfish_mode_shortcut",
        "absolute_focus_shortcut", "keyboard_inverter", "halfqwerty", "empowered_alt", "key_layers",
        "stuck_injection_guard", "power_user_conversions", "smart_editor_lines", "modifier_bookkeeping",
        "durozivevo_escape", "image_paster_escape", "key_press_handler"}},
      {"key_up",
       {"focus_block_screen", "shield_aftermath", "prettify_hold_release", "chord_release_mark", "gesture_held_keys_release",
        "gesture_chord_release", "brutaloid_alt_release", "hold_releases",
        "inverter_trigger_release", "power_user_grid_releases", "space_and_grid_releases", "power_user_keys",
        "modal_key_map_releases", "scroll_keys", "radial_hold_release", "mouse_menu_hold_release",
        "mouse_throttle_trigger", "inverter_accents", "empowered_alt_release", "key_layer_release",
        "modal_editing_hold_release", "gesture_key_release", "highlight_keys", "modal_editing_keys", "modifier_bookkeeping"}},
      {"button_press",
       {"pointer_bookkeeping", "focus_block_screen", "login_shield", "auto_prettify_running", "chain_running",
        "modal_editing_pointer", "tether_drop_clicks", "radial_menu", "mouse_menu_clicks",
        "durozivevo_clicks", "image_paster", "mouse_gestures", "middle_button", "empowered_mouse", "option_right_click",
        "middle_press_snippet",
        "any_other_press"}},
      {"button_release",
       {"pointer_bookkeeping", "focus_block_screen", "shield_aftermath", "gesture_release", "tether_drop_release", "gesture_buttons", "middle_release",
        "throttle_dual_latch", "swallowed_press_releases", "drag_and_word_select"}},
      {"pointer_move",
       {"pointer_position", "popup_slash_dismiss", "gesture_trail", "power_user_drag", "cursor_follower", "halfqwerty_feedback", "rest_rule",
        "image_paster_overlay", "deferred_expansion_flush", "radial_menu_hover", "mouse_menu_hover"}},
      {"wheel", {"cursor_follower", "power_user_windows", "modal_editing_pointer"}},
  };
  return steps;
}

std::vector<std::string> route_chains_missing() {
  const RouteChains& c = route_chains();
  std::vector<std::string> out;
  for (const auto& r : route_required_steps()) {
    if (r.chain == "key_down") compare(r.chain, c.key_down, r.steps, out);
    else if (r.chain == "key_up") compare(r.chain, c.key_up, r.steps, out);
    else if (r.chain == "button_press") compare(r.chain, c.button_press, r.steps, out);
    else if (r.chain == "button_release") compare(r.chain, c.button_release, r.steps, out);
    else if (r.chain == "pointer_move") compare(r.chain, c.pointer_move, r.steps, out);
    else compare(r.chain, c.wheel, r.steps, out);
  }
  return out;
}

}  // namespace quillon::keyboard
