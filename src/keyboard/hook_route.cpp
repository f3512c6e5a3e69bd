#include "keyboard/hook_route.h"


#include "core/console.h"
#include "keyboard/input_reactions.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/popup_flag.h"
#include "keyboard/route_chains.h"
#include "keyboard/hook_key_press.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_buffer.h"
#include "keyboard/pointer_cache.h"
#include "keyboard/typing_parts.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/inject/synthetic_input.h"
#include "settings/store/settings_store.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/dispatch_worker.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "keyboard/input_modes.h"
#include "keyboard/hook_trace.h"

namespace quillon::keyboard {

namespace mac = platform::macos;

namespace {

bool chord_pending() {
  const auto& pending = typing_parts().chords.pending;
  return pending && pending();
}

void modifiers_changed(const HookState& st) {
  if (const auto& changed = input_reactions().modifiers_changed) changed(st);
}

bool is_modifier(Key k) {
  switch (k.code) {
    case Key::Alt: case Key::AltGr: case Key::ControlLeft: case Key::ControlRight:
    case Key::MetaLeft: case Key::MetaRight: case Key::ShiftLeft: case Key::ShiftRight:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Key-down step 26: synthetic input older than 5000 ms is stuck; reset it.
// The key goes on through the chain either way: it is the person's (the
// system's own keys are never routed), so the conversions after this step
// apply to it also while another thread injects.
Verdict stuck_injection_guard(KeyCtx&) {
  auto& s = mac::synthetic_input_state();
  if (!s.active.load()) return Verdict::Continue;
  uint64_t since = s.since_ms.load();
  uint64_t now = mac::unix_now_ms();
  if (since != 0 && now > since && now - since > static_cast<uint64_t>(kStuckInjectionMs)) {
    core::print_err("[KeyboardHook] SIMULATING_KEY stuck for >{}ms, force-resetting", kStuckInjectionMs);
    mac::inject_force_inactive();
  }
  return Verdict::Continue;
}

// Key-down step 29: modifiers are recorded and never reach the handler.
Verdict modifier_bookkeeping_down(KeyCtx& c) {
  if (!is_modifier(c.key)) return Verdict::Continue;
  auto now = c.when();
  bool withheld = false;
  switch (c.key.code) {
    case Key::Alt: case Key::AltGr:
      c.st.alt_held = true;
      c.st.modifier_at = now;
      break;
    case Key::ControlLeft: case Key::ControlRight: {
      c.st.ctrl_held = true;
      c.st.modifier_at = now;
      // A Control press must not join the keys a selection job is posting.
      const auto& held = input_reactions().control_withheld;
      withheld = held && held();
      break;
    }
    case Key::MetaLeft: case Key::MetaRight:
      c.st.cmd_held = true;
      c.st.modifier_at = now;
      break;
    default: {  // Shift
      c.st.shift_held = true;
      c.st.modifier_at = now;
      bool left = c.key.code == Key::ShiftLeft;
      (left ? c.st.shift_left_at : c.st.shift_right_at) = now;
      // Both Shift keys within 100 ms: the emergency release; the press
      // itself passes.
      const auto& other = left ? c.st.shift_right_at : c.st.shift_left_at;
      if (other && now - *other < kBothShiftWindow) both_shift_emergency_release(c.st);
      (void)pointer_location_cached();
      if (const auto& shift = input_reactions().shift_pressed) shift(c.st, left);
      break;
    }
  }
  // Every held modifier shows on the bar (Control and Command included).
  modifiers_changed(c.st);
  return withheld ? Verdict::Swallow : Verdict::Pass;
}

// Key-down step 30: auto-repeat reuse, then the key-press handler.
Verdict key_press_handler(KeyCtx& c) {
  auto now = c.when();
  if (c.st.last_key && *c.st.last_key == c.key && c.st.last_key_at &&
      mac::key_event_is_autorepeat().load() && now - *c.st.last_key_at <= kAutoRepeatReuse && !chord_pending()) {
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

// Key-up step 23: held modifiers follow their releases.
Verdict modifier_bookkeeping_up(KeyCtx& c) {
  switch (c.key.code) {
    case Key::Alt: case Key::AltGr: c.st.alt_held = false; break;
    case Key::ControlLeft: case Key::ControlRight:
      c.st.ctrl_held = false;
      if (const auto& released = input_reactions().control_released) released();
      break;
    case Key::MetaLeft: case Key::MetaRight: c.st.cmd_held = false; break;
    case Key::ShiftLeft: case Key::ShiftRight:
      c.st.shift_held = false;
      (c.key.code == Key::ShiftLeft ? c.st.shift_left_released_at : c.st.shift_right_released_at) = c.when();
      break;
    case Key::Space: c.st.space_held = false; break;
    default: break;
  }
  if (!c.st.ctrl_held && !c.st.alt_held && !c.st.cmd_held) c.st.modifier_at.reset();
  modifiers_changed(c.st);
  return Verdict::Pass;
}

namespace {

// Where and when the left press happened, for the drag and double-click
// selection of its release; with Didivovuv on, which application owns the
// click is looked up on the pool (the selection run compares it).
void record_left_press(ButtonCtx& c) {
  c.st.press_x = c.st.pointer_x;
  c.st.press_y = c.st.pointer_y;
  c.st.press_at = c.when();
  auto snap = settings::settings_snapshot();
  if (!snap.ok() || !(*snap)->didivovuvEnabled) return;
  uint64_t seq = mac::click_owner_next_generation();
  c.st.press_seq = seq;
  auto [x, y] = mac::pixels_to_points(static_cast<int32_t>(c.st.pointer_x), static_cast<int32_t>(c.st.pointer_y));
  hook_worker_post([x, y, seq] { mac::click_owner_refresh_job(x, y, seq); });
}

}  // namespace

// Button-press step 18: a click ends the typed context.
Verdict any_other_press(ButtonCtx& c) {
  hook_trace_mark("bp_stations");
  // A press on the completion popup's panels belongs to the popup.
  if (mac::popup_hit_test(c.st.pointer_x, c.st.pointer_y)) return Verdict::Pass;
  hook_trace_mark("bp_popup");
  hook_trace_mark("bp_ctxmenu");
  if (c.button == mac::Button::Left) record_left_press(c);
  if (c.button == mac::Button::Left) c.st.left_held = true;
  if (c.button == mac::Button::Right) c.st.right_held = true;
  // Both held: Remember's double dual click, else the throttle's dual click
  // latches it.
  if (c.st.left_held && c.st.right_held) {
    if (const auto& dual = input_reactions().dual_press; dual && dual(c)) return Verdict::Swallow;
    const auto& dual = keyboard_parts().throttle_dual_press;
    if (dual && dual(c.button)) return Verdict::Swallow;
  }
  const auto& typing = typing_parts();
  if (typing.tab_eol.reset) typing.tab_eol.reset();
  (void)expansion_typed(TypedInput::Kind::Click, &c.flags.popup_visible);
  if (typing.dead_keys.clear) typing.dead_keys.clear();
  key_buffer_clear();
  expansion_popup_dismiss(&c.flags.popup_visible);
  return Verdict::Pass;
}

Verdict release_held(ButtonCtx& c) {
  if (c.button == mac::Button::Left) c.st.left_held = false;
  if (c.button == mac::Button::Right) c.st.right_held = false;
  return Verdict::Continue;
}

Verdict store_pointer(MoveCtx& c) {
  c.st.pointer_x = c.x;
  c.st.pointer_y = c.y;
  pointer_cache_store(c.x, c.y);
  return Verdict::Continue;
}

namespace {

template <typename Ctx>
bool run_chain(const std::vector<RouteStep<Ctx>>& chain, Ctx& c) {
  for (const auto& step : chain) {
    Verdict v = step.run(c);
    if (v == Verdict::Swallow) return true;
    if (v == Verdict::Pass) return false;
  }
  return false;
}

template <typename Ctx>
std::vector<std::string_view> names(const std::vector<RouteStep<Ctx>>& chain) {
  std::vector<std::string_view> out;
  for (const auto& s : chain) out.push_back(s.name);
  return out;
}

struct RouteVisitor {
  const mac::HookEvent& event;
  HookState& st;
  HookFlags& flags;
  const RouteChains& chains;
  core::SteadyTime at;
  bool operator()(const mac::KeyPress& k) const {
    KeyCtx c{k.key, event, st, flags, at};
    return run_chain(chains.key_down, c);
  }
  bool operator()(const mac::KeyRelease& k) const {
    KeyCtx c{k.key, event, st, flags, at};
    return run_chain(chains.key_up, c);
  }
  bool operator()(const mac::ButtonPress& b) const {
    ButtonCtx c{b.button, st, flags, at};
    return run_chain(chains.button_press, c);
  }
  bool operator()(const mac::ButtonRelease& b) const {
    ButtonCtx c{b.button, st, flags, at};
    return run_chain(chains.button_release, c);
  }
  bool operator()(const mac::MouseMove& m) const {
    MoveCtx c{m.x, m.y, st, flags, at};
    return run_chain(chains.pointer_move, c);
  }
  bool operator()(const mac::Wheel&) const {
    MoveCtx c{0, 0, st, flags, at};
    return run_chain(chains.wheel, c);
  }
};

}  // namespace

bool hook_route_event(const mac::HookEvent& event, HookState& state, HookFlags& flags) {
  // Synthetic modifier presses may have left the bar stale.
  if (const auto& begin = input_reactions().pass_begin) begin(state);
  // The steps measure time between the person's events by when they
  // happened, which under load lies before this pass.
  const core::SteadyTime at = event_time_or_now(event.happened);
  RoutedEventTimeScope timed(at);
  return std::visit(RouteVisitor{event, state, flags, route_chains(), at}, event.kind);
}

std::vector<std::string_view> key_down_chain() { return names(route_chains().key_down); }
std::vector<std::string_view> key_up_chain() { return names(route_chains().key_up); }
std::vector<std::string_view> button_press_chain() { return names(route_chains().button_press); }
std::vector<std::string_view> button_release_chain() { return names(route_chains().button_release); }
std::vector<std::string_view> pointer_move_chain() { return names(route_chains().pointer_move); }
std::vector<std::string_view> wheel_chain() { return names(route_chains().wheel); }

}  // namespace quillon::keyboard
