#include "keyboard/hook_route.h"


#include "core/console.h"
#include "image_paster/image_paster_jobs.h"
#include "image_paster/image_paster_state.h"
#include "keyboard/caps_lock_double_tap.h"
#include "keyboard/dead_keys.h"
#include "keyboard/deferred_flush.h"
#include "keyboard/expansion_check.h"
#include "keyboard/hook_key_press.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/indicators.h"
#include "keyboard/key_buffer.h"
#include "keyboard/pointer_cache.h"
#include "keyboard/popup_mute.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/tap/dispatch_worker.h"

namespace quillon::keyboard {

namespace {

namespace mac = platform::macos;

struct KeyCtx {
  Key key;
  const mac::HookEvent& event;
  HookState& st;
  HookFlags& flags;
  bool injecting;
  bool skip_conversions = false;  // set by the stuck-injection guard
};

template <typename Ctx>
struct Step {
  std::string_view name;
  Verdict (*run)(Ctx&);
};

Verdict next(KeyCtx&) { return Verdict::Continue; }

bool is_modifier(Key k) {
  switch (k.code) {
    case Key::Alt: case Key::AltGr: case Key::ControlLeft: case Key::ControlRight:
    case Key::MetaLeft: case Key::MetaRight: case Key::ShiftLeft: case Key::ShiftRight:
      return true;
    default:
      return false;
  }
}

// Key-down step 26: synthetic input older than 5000 ms is stuck; reset it.
Verdict stuck_injection_guard(KeyCtx& c) {
  auto& s = mac::synthetic_input_state();
  if (!s.active.load()) return Verdict::Continue;
  uint64_t since = s.since_ms.load();
  uint64_t now = mac::unix_now_ms();
  if (since != 0 && now > since && now - since > static_cast<uint64_t>(kStuckInjectionMs)) {
    core::print_err("[KeyboardHook] SIMULATING_KEY stuck for >{}ms, force-resetting", kStuckInjectionMs);
    mac::inject_set_active(false);
    c.injecting = false;
    return Verdict::Continue;
  }
  c.skip_conversions = true;
  return Verdict::Continue;
}

// Key-down step 29: modifiers are recorded and never reach the handler.
Verdict modifier_bookkeeping_down(KeyCtx& c) {
  if (!is_modifier(c.key)) return Verdict::Continue;
  auto now = core::clock().now();
  switch (c.key.code) {
    case Key::Alt: case Key::AltGr:
      c.st.alt_held = true;
      c.st.modifier_at = now;
      break;
    case Key::ControlLeft: case Key::ControlRight:
      c.st.ctrl_held = true;
      c.st.modifier_at = now;
      break;
    case Key::MetaLeft: case Key::MetaRight:
      c.st.cmd_held = true;
      c.st.modifier_at = now;
      break;
    default: {  // Shift
      c.st.shift_held = true;
      c.st.modifier_at = now;
      bool left = c.key.code == Key::ShiftLeft;
      (left ? c.st.shift_left_at : c.st.shift_right_at) = now;
      // Both Shift keys within 100 ms: the emergency release, which the
      // login-shield feature fills; the press itself passes.
      caps_lock_double_tap_shift(c.st, left);
      break;
    }
  }
  return Verdict::Pass;
}

// Key-down step 30: auto-repeat reuse, then the key-press handler.
Verdict key_press_handler(KeyCtx& c) {
  auto now = core::clock().now();
  if (!c.injecting && c.st.last_key && *c.st.last_key == c.key && c.st.last_key_at &&
      mac::key_event_is_autorepeat().load() && now - *c.st.last_key_at <= kAutoRepeatReuse) {
    c.st.last_key_at = now;
    return c.st.last_key_swallowed ? Verdict::Swallow : Verdict::Pass;
  }
  c.st.last_key = c.key;
  c.st.last_key_at = now;
  c.st.last_key_swallowed = false;
  hook_trace_mark("stations");
  KeyPressArgs a{c.key, c.st.ctrl_held, c.st.alt_held, c.st.shift_held, c.st.cmd_held, c.st.space_held};
  bool swallowed = hook_key_press(a, c.flags, c.event);
  c.st.last_key_swallowed = swallowed;
  return swallowed ? Verdict::Swallow : Verdict::Pass;
}

// The key-down chain. Steps that do nothing yet belong to features built
// later; they keep their place so the order is fixed here.
const Step<KeyCtx> kKeyDown[] = {
    {"focus_block_screen", next},
    {"login_shield", next},
    {"auto_prettify_running", next},
    {"running_chain_abort", next},
    {"prettify_tap_repeat", next},
    {"post_gesture_keys", next},
    {"gesture_capture", next},
    {"mouse_throttle_trigger", next},
    {"modal_editing_trigger", next},
    {"highlight_trigger", next},
    {"keyboard_gesture_trigger", next},
    {"brutaloid_alt", next},
    {"brutaloid_control", next},
    {"brutaloid_no_leak_guard", next},
    {"highlight_mode_keys", next},
    {"modal_editing_keys", next},
    {"key_layer_trigger", next},
    {"keyboard_overlays", next},
    {"power_user_space", next},
    {"selfish_mode_shortcut", next},
    {"absolute_focus_shortcut", next},
    {"keyboard_inverter", next},
    {"halfqwerty", next},
    {"empowered_alt", next},
    {"key_layers", next},
    {"stuck_injection_guard", stuck_injection_guard},
    {"power_user_conversions", next},
    {"smart_editor_lines", next},
    {"modifier_bookkeeping", modifier_bookkeeping_down},
    {"key_press_handler", key_press_handler},
};

// Key-up step 23: held modifiers follow their releases.
Verdict modifier_bookkeeping_up(KeyCtx& c) {
  switch (c.key.code) {
    case Key::Alt: case Key::AltGr: c.st.alt_held = false; break;
    case Key::ControlLeft: case Key::ControlRight: c.st.ctrl_held = false; break;
    case Key::MetaLeft: case Key::MetaRight: c.st.cmd_held = false; break;
    case Key::ShiftLeft: case Key::ShiftRight:
      c.st.shift_held = false;
      if (!c.injecting)
        (c.key.code == Key::ShiftLeft ? c.st.shift_left_released_at : c.st.shift_right_released_at) =
            core::clock().now();
      break;
    case Key::Space: c.st.space_held = false; break;
    default: break;
  }
  if (!c.st.ctrl_held && !c.st.alt_held && !c.st.cmd_held) c.st.modifier_at.reset();
  return Verdict::Pass;
}

const Step<KeyCtx> kKeyUp[] = {
    {"focus_block_screen", next},
    {"shield_aftermath", next},
    {"prettify_hold_end", next},
    {"chord_release_mark", next},
    {"post_gesture_keys", next},
    {"keyboard_chord_gesture_end", next},
    {"brutaloid_alt_release", next},
    {"hold_releases", next},
    {"inverter_trigger_release", next},
    {"space_and_grid_releases", next},
    {"power_user_keys", next},
    {"modal_key_map_releases", next},
    {"scroll_keys", next},
    {"radial_and_mouse_menu_triggers", next},
    {"mouse_throttle_trigger", next},
    {"inverter_accents", next},
    {"empowered_alt_release", next},
    {"key_layer_release", next},
    {"modal_editing_hold_release", next},
    {"mouse_gesture_key_release", next},
    {"highlight_mode_keys", next},
    {"modal_editing_keys", next},
    {"modifier_bookkeeping", modifier_bookkeeping_up},
};

struct ButtonCtx {
  mac::Button button;
  HookState& st;
  HookFlags& flags;
  bool injecting;
};
Verdict bnext(ButtonCtx&) { return Verdict::Continue; }

// Button-press step 18: a click ends the typed context.
Verdict any_other_press(ButtonCtx& c) {
  hook_trace_mark("bp_stations");
  hook_trace_mark("bp_popup");
  hook_trace_mark("bp_ctxmenu");
  if (c.button == mac::Button::Left) c.st.left_held = true;
  if (c.button == mac::Button::Right) c.st.right_held = true;
  if (!c.injecting) tab_eol_indicator_reset();
  if (!c.injecting) popup_mute_clear_on_click();
  dead_key_clear();
  key_buffer_clear();
  if (c.flags.popup_visible.load()) expansion_popup_dismiss(&c.flags.popup_visible);
  return Verdict::Pass;
}

// Button-press step 12: while the image paster holds a text, a right click
// cancels it and a double click hands the text to the paste job.
Verdict image_paster_click(ButtonCtx& c) {
  auto r = image_paster::image_paster_route_button(c.button, c.st.pointer_x, c.st.pointer_y);
  if (r.paste_text)
    hook_worker_post([text = std::move(*r.paste_text)]() mutable {
      image_paster::image_paster_paste_job(nullptr, std::move(text));
    });
  switch (r.verdict) {
    case image_paster::ClickVerdict::Swallow: return Verdict::Swallow;
    case image_paster::ClickVerdict::Pass: return Verdict::Pass;
    default: return Verdict::Continue;
  }
}

const Step<ButtonCtx> kButtonPress[] = {
    {"pointer_bookkeeping", bnext},
    {"focus_block_screen", bnext},
    {"replay_check", bnext},
    {"login_shield", bnext},
    {"auto_prettify_running", bnext},
    {"running_chain_abort", bnext},
    {"modal_editing_notify", bnext},
    {"tether_drop_clicks", bnext},
    {"radial_menu", bnext},
    {"mouse_menu", bnext},
    {"durozivevo_clicks", bnext},
    {"image_paster", image_paster_click},
    {"mouse_gestures", bnext},
    {"middle_button", bnext},
    {"empowered_mouse", bnext},
    {"option_right_click", bnext},
    {"middle_press_snippet", bnext},
    {"any_other_press", any_other_press},
};

Verdict release_held(ButtonCtx& c) {
  if (c.button == mac::Button::Left) c.st.left_held = false;
  if (c.button == mac::Button::Right) c.st.right_held = false;
  return Verdict::Continue;
}

const Step<ButtonCtx> kButtonRelease[] = {
    {"pointer_bookkeeping", bnext},
    {"focus_block_screen", bnext},
    {"replayed_release", bnext},
    {"shield_aftermath", bnext},
    {"tether_drop_claim", bnext},
    {"gesture_buttons", release_held},
    {"middle_release", bnext},
    {"throttle_dual_latch", bnext},
    {"swallowed_press_releases", bnext},
    {"drag_and_word_select", bnext},
};

struct MoveCtx {
  double x, y;
  HookState& st;
  HookFlags& flags;
  bool injecting;
};
Verdict mnext(MoveCtx&) { return Verdict::Continue; }
Verdict store_pointer(MoveCtx& c) {
  c.st.pointer_x = c.x;
  c.st.pointer_y = c.y;
  pointer_cache_store(c.x, c.y);
  return Verdict::Continue;
}

// Move step 7: after 2 s without movement the indicators are brought in
// line with their wanted state (the mode-hold parts join with those modes).
Verdict rest_rule(MoveCtx& c) {
  if (c.injecting) return Verdict::Continue;
  auto now = core::clock().now();
  if (c.st.last_move_at && now - *c.st.last_move_at < kRestAfter) return Verdict::Continue;
  c.st.last_move_at = now;
  hook_worker_post(capslock_indicator_job);
  hook_worker_post(newline_indicator_job);
  return Verdict::Continue;
}

Verdict flush_deferred(MoveCtx& c) {
  minato_flush_try(&c.flags.popup_visible);
  return Verdict::Continue;
}

// Move step 8: the image paster's overlay follows the pointer.
Verdict image_paster_overlay_follow(MoveCtx& c) {
  image_paster::image_paster_overlay_follow(c.x, c.y);
  return Verdict::Continue;
}

const Step<MoveCtx> kMove[] = {
    {"pointer_position", store_pointer},
    {"popup_slash_dismiss", mnext},
    {"gesture_trail", mnext},
    {"power_user_drag", mnext},
    {"cursor_follower", mnext},
    {"halfqwerty_feedback", mnext},
    {"rest_rule", rest_rule},
    {"image_paster_overlay", image_paster_overlay_follow},
    {"deferred_expansion_flush", flush_deferred},
    {"radial_menu_hover", mnext},
    {"mouse_menu_hover", mnext},
};

const Step<MoveCtx> kWheel[] = {
    {"wheel_instant", mnext},
    {"cursor_follower", mnext},
    {"power_user_windows", mnext},
    {"modal_editing_notify", mnext},
};

template <typename Ctx, size_t N>
bool run_chain(const Step<Ctx> (&chain)[N], Ctx& c) {
  for (const auto& step : chain) {
    Verdict v = step.run(c);
    if (v == Verdict::Swallow) return true;
    if (v == Verdict::Pass) return false;
  }
  return false;
}

template <typename Ctx, size_t N>
std::vector<std::string_view> names(const Step<Ctx> (&chain)[N]) {
  std::vector<std::string_view> out;
  for (const auto& s : chain) out.push_back(s.name);
  return out;
}

struct RouteVisitor {
  const mac::HookEvent& event;
  HookState& st;
  HookFlags& flags;
  bool inj;
  bool operator()(const mac::KeyPress& k) const {
    KeyCtx c{k.key, event, st, flags, inj};
    return run_chain(kKeyDown, c);
  }
  bool operator()(const mac::KeyRelease& k) const {
    KeyCtx c{k.key, event, st, flags, inj};
    return run_chain(kKeyUp, c);
  }
  bool operator()(const mac::ButtonPress& b) const {
    ButtonCtx c{b.button, st, flags, inj};
    return run_chain(kButtonPress, c);
  }
  bool operator()(const mac::ButtonRelease& b) const {
    ButtonCtx c{b.button, st, flags, inj};
    return run_chain(kButtonRelease, c);
  }
  bool operator()(const mac::MouseMove& m) const {
    MoveCtx c{m.x, m.y, st, flags, inj};
    return run_chain(kMove, c);
  }
  bool operator()(const mac::Wheel&) const {
    MoveCtx c{0, 0, st, flags, inj};
    return run_chain(kWheel, c);
  }
};

}  // namespace

bool hook_route_event(const mac::HookEvent& event, HookState& state, HookFlags& flags) {
  return std::visit(RouteVisitor{event, state, flags, injecting()}, event.kind);
}

std::vector<std::string_view> key_down_chain() { return names(kKeyDown); }
std::vector<std::string_view> key_up_chain() { return names(kKeyUp); }
std::vector<std::string_view> button_press_chain() { return names(kButtonPress); }
std::vector<std::string_view> button_release_chain() { return names(kButtonRelease); }
std::vector<std::string_view> pointer_move_chain() { return names(kMove); }
std::vector<std::string_view> wheel_chain() { return names(kWheel); }

}  // namespace quillon::keyboard
