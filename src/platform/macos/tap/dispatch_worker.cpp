#include "platform/macos/tap/dispatch_worker.h"

#include <string>

#include "app/logger.h"
#include "core/clock.h"
#include "core/thread.h"
#include "core/utf8.h"
#include "platform/macos/inject/synthetic_modifiers.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/caps_lock.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"
#include "platform/macos/tap/pipeline_parts.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "platform/macos/tap/pressed_modifier_keys.h"
#include "platform/macos/tap/tap_state.h"
#include "platform/macos/tap/swallowable_keys.h"
#include "platform/macos/macos_threads.h"

namespace quillon::platform::macos {

namespace {

constexpr const char* kTarget = "mac/tap";
constexpr uint64_t kFlagCapsLock = 0x10000;
constexpr uint64_t kFlagFunction = 0x800000;

const char* tf(bool b) { return b ? "true" : "false"; }

void info(const std::string& m) { app::session_log_line(app::LogLevel::Info, kTarget, m); }

bool route_kind(const HookRouter& route, core::SteadyTime happened, HookEventKind kind,
                std::optional<std::string> name = {}) {
  HookEvent e{std::move(name), core::clock().utc_now(), std::move(kind), happened};
  return route(e);
}

// Rows of the modifier table: key and generic flag.
struct ModifierRow {
  Key key;
  uint64_t flag;
};
constexpr ModifierRow modifier_key_table[8] = {
    {Key::ShiftLeft, 0x20000},   {Key::ShiftRight, 0x20000}, {Key::ControlLeft, 0x40000},
    {Key::ControlRight, 0x40000}, {Key::Alt, 0x80000},        {Key::AltGr, 0x80000},
    {Key::MetaLeft, 0x100000},   {Key::MetaRight, 0x100000}};

// Flags-changed key codes of the modifier keys: generic flag, the group's
// device bits and the key's own device bit.
struct FlagsKey {
  uint16_t keycode;
  uint64_t generic, group_bits, own_bit;
};
constexpr FlagsKey kFlagsKeys[] = {{54, 0x100000, 0x18, 0x10},   {55, 0x100000, 0x18, 0x8},
                                   {56, 0x20000, 0x6, 0x2},      {58, 0x80000, 0x60, 0x20},
                                   {59, 0x40000, 0x2001, 0x1},   {60, 0x20000, 0x6, 0x4},
                                   {61, 0x80000, 0x60, 0x40},    {62, 0x40000, 0x2001, 0x2000}};

void start_indicator_update() {
  auto& show = pipeline_parts().capslock_indicator_show;
  if (!show) return;
  // The worker never waits for the indicator.
  (void)macos_threads().spawn_named("capslock-indicator", show);
}

uint8_t dispatch_caps_lock(const KeyOrButtonEvent& ev, const HookRouter& route) {
  bool event_lock = ev.flags & kFlagCapsLock;
  if (caps_lock_echo_take(event_lock)) {
    info(std::string("caps lock: revert echo passed (lock=") + tf(event_lock) + ")");
    start_indicator_update();
    return kDecisionPass;
  }
  bool block = route_kind(route, ev.timestamp, KeyPress{Key::CapsLock});
  (void)route_kind(route, ev.timestamp, KeyRelease{Key::CapsLock});
  if (block) {
    bool revert_to = !event_lock;
    caps_lock_echo_arm(revert_to);
    bool ok = caps_lock_state_revert(revert_to);
    if (!ok) caps_lock_echo_disarm();
    info(std::string("caps lock consumed: event_lock=") + tf(event_lock) + " live_lock=" +
         tf(caps_lock_live_state()) + " -> revert to " + tf(revert_to) + " ok=" + tf(ok));
  } else {
    info(std::string("caps lock passed: event_lock=") + tf(event_lock));
  }
  start_indicator_update();
  return block ? kDecisionBlock : kDecisionPass;
}

uint8_t dispatch_flags_changed(const KeyOrButtonEvent& ev, const HookRouter& route) {
  Key key = key_for_keycode(ev.keycode, keyboard_layout_variant_flag());
  key_event_is_autorepeat().store(false);
  if (ev.keycode == 57) return dispatch_caps_lock(ev, route);
  bool down;
  if (ev.keycode == 63) {
    down = ev.flags & kFlagFunction;
  } else {
    const FlagsKey* fk = nullptr;
    for (const auto& k : kFlagsKeys) {
      if (k.keycode == ev.keycode) fk = &k;
    }
    if (!fk) return kDecisionPass;
    down = (ev.flags & fk->group_bits) ? (ev.flags & fk->own_bit) != 0 : (ev.flags & fk->generic) != 0;
  }
  pressed_keys_mask_update(key, down);
  if (!down) {
    if (auto flag = modifier_flag_for_key(key)) {
      uint64_t before = synthetic_modifiers().mask.fetch_and(~*flag);
      if (before & *flag) {
        uint64_t remaining = before & ~*flag;
        synthetic_modifiers_track(remaining);
        std::string rest = modifier_flags_text(remaining);
        info("cleared synthetic " + modifier_flags_text(*flag) + " on its physical release (still held: " +
             (rest.empty() ? "none" : rest) + ")");
      }
    }
  }
  bool block = down ? route_kind(route, ev.timestamp, KeyPress{key}) : route_kind(route, ev.timestamp, KeyRelease{key});
  return block ? kDecisionBlock : kDecisionPass;
}

uint8_t dispatch_button(const KeyOrButtonEvent& ev, const HookRouter& route) {
  Button button;
  switch (ev.type) {
    case 1: case 2: button = Button::Left; break;
    case 3: case 4: button = Button::Right; break;
    default:
      button = ev.button == 2 ? Button(Button::Middle)
                              : Button::unknown(static_cast<uint8_t>(std::clamp<int64_t>(ev.button, 0, 255)));
      break;
  }
  bool press = ev.type == 1 || ev.type == 3 || ev.type == 25;
  modifier_state_reconcile(ev.flags, route, ev.timestamp);
  key_event_is_autorepeat().store(false);
  bool block = press ? route_kind(route, ev.timestamp, ButtonPress{button})
                     : route_kind(route, ev.timestamp, ButtonRelease{button});
  return block ? kDecisionBlock : kDecisionPass;
}

uint8_t dispatch_key(const KeyOrButtonEvent& ev, const HookRouter& route) {
  Key key = key_for_keycode(ev.keycode, keyboard_layout_variant_flag());
  modifier_state_reconcile(ev.flags, route, ev.timestamp);
  bool down = ev.type == 10;
  std::optional<std::string> name;
  if (down) name = keycode_to_text(ev.keycode, ev.flags);
  bool named = name.has_value();
  key_event_is_autorepeat().store(ev.autorepeat);
  bool block = down ? route_kind(route, ev.timestamp, KeyPress{key}, std::move(name))
                    : route_kind(route, ev.timestamp, KeyRelease{key});
  key_event_is_autorepeat().store(false);
  if (down) {
    auto& c = dispatch_counters();
    uint64_t total = c.keydown_total.fetch_add(1) + 1;
    uint64_t blocked = block ? c.keydown_blocked_total.fetch_add(1) + 1 : c.keydown_blocked_total.load();
    if (app::log_enabled(app::LogLevel::Debug)) {
      std::string buffer;
      if (auto& read = pipeline_parts().key_buffer_read) buffer = read();
      app::session_log_line(app::LogLevel::Debug, kTarget,
                            std::string("keydown: decision=") + (block ? "block" : "pass") +
                                " named=" + tf(named) + " repeat=" + tf(ev.autorepeat) +
                                " buffer_len=" + std::to_string(core::utf8_to_u32(buffer).size()) +
                                " keys=" + std::to_string(total) + " blocked=" + std::to_string(blocked));
    }
  }
  return block ? kDecisionBlock : kDecisionPass;
}

void dispatch_move(const PointerMoveEvent& ev, const HookRouter& route) {
  auto [pxi, pyi] = points_to_pixels(ev.x, ev.y);
  double px = pxi, py = pyi;
  auto& popup = popup_hover_state();
  if (popup.placed.load()) {
    bool hit = popup_hit_test(px, py);
    if (auto& set = pipeline_parts().popup_ignore_mouse_set) set(hit);
    if (popup.placed.load()) {
      int32_t index = popup_rect_index_at(px, py);
      int32_t previous = popup.hover_index.exchange(index);
      if (index != previous && index != -1) {
        if (auto& emit = pipeline_parts().emit_to_window) emit("popup", "popup-hover", {{"index", index}});
      }
    } else {
      popup.hover_index.store(-1);
    }
  }
  key_event_is_autorepeat().store(false);
  (void)route_kind(route, ev.timestamp, MouseMove{px, py});
}

}  // namespace

std::atomic<bool>& key_event_is_autorepeat() {
  static std::atomic<bool> flag{false};
  return flag;
}

DispatchCounters& dispatch_counters() {
  static auto* c = new DispatchCounters;
  return *c;
}

void modifier_state_reconcile(uint64_t flags, const HookRouter& route, core::SteadyTime happened) {
  int routed = 0;
  for (uint64_t flag : {0x20000ull, 0x40000ull, 0x80000ull, 0x100000ull}) {
    uint32_t mask = pressed_modifier_keys().load();
    bool any_held = false;
    for (int row = 0; row < 8; ++row) {
      if (modifier_key_table[row].flag == flag && (mask & (1u << row))) any_held = true;
    }
    if ((flags & flag) && !any_held) {
      for (int row = 0; row < 8; ++row) {
        if (modifier_key_table[row].flag != flag) continue;
        pressed_keys_mask_update(modifier_key_table[row].key, true);
        (void)route_kind(route, happened, KeyPress{modifier_key_table[row].key});
        ++routed;
        break;
      }
    } else if (!(flags & flag)) {
      for (int row = 0; row < 8; ++row) {
        if (modifier_key_table[row].flag != flag || !(mask & (1u << row))) continue;
        pressed_keys_mask_update(modifier_key_table[row].key, false);
        (void)route_kind(route, happened, KeyRelease{modifier_key_table[row].key});
        ++routed;
      }
    }
  }
  if (routed > 0 && app::log_enabled(app::LogLevel::Debug)) {
    app::session_log_line(app::LogLevel::Debug, kTarget,
                          "modifier state reconciled from event flags: " + std::to_string(routed) +
                              " synthetic event(s)");
  }
}

void tap_dispatch_worker(TapReceiver receiver, HookRouter route) {
  auto& st = tap_state();
  while (auto received = receiver.recv()) {
    core::Clock& clk = core::clock();
    auto start = clk.now();
    uint8_t decision = kDecisionPass;
    uint32_t type = 0;
    std::shared_ptr<DecisionSlot> slot;
    if (auto* kb = std::get_if<KeyOrButtonEvent>(&*received)) {
      type = kb->type;
      slot = kb->slot;
    } else if (std::holds_alternative<PointerMoveEvent>(*received)) {
      type = 5;
    } else {
      type = 22;
    }
    if (hook_app_handle().is_set()) {
      if (auto* kb = std::get_if<KeyOrButtonEvent>(&*received)) {
        switch (kb->type) {
          case 1: case 2: case 3: case 4: case 25: case 26: decision = dispatch_button(*kb, route); break;
          case 10: case 11: decision = dispatch_key(*kb, route); break;
          case 12: decision = dispatch_flags_changed(*kb, route); break;
          default: break;
        }
      } else if (auto* mv = std::get_if<PointerMoveEvent>(&*received)) {
        dispatch_move(*mv, route);
      } else if (auto* sc = std::get_if<ScrollEvent>(&*received)) {
        key_event_is_autorepeat().store(false);
        (void)route_kind(route, sc->timestamp, Wheel{sc->delta_axis2, sc->delta_axis1});
      }
    }
    auto elapsed = clk.now() - start;
    auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    if (elapsed > kSlowDispatch) {
      app::session_log_line(app::LogLevel::Warn, kTarget,
                            "slow dispatch: event type " + std::to_string(type) + " took " +
                                std::to_string(elapsed_ms) + " ms");
    }
    if (!slot) continue;
    // A key or button may have changed what may be swallowed next; asked
    // once its verdict is out, so that it adds nothing to its wait.
    struct RefreshAfter {
      ~RefreshAfter() { swallowable_keys_refresh(); }
    } refresh_after;
    std::unique_lock lk(slot->mu);
    if (slot->state == kDecisionAbandoned) {
      lk.unlock();
      if (st.tap_async_depth.fetch_sub(1) == 1) {
        uint64_t passed = st.tap_async_passed.exchange(0);
        info("dispatch caught up: timed-out event type " + std::to_string(type) + " finished after " +
             std::to_string(elapsed_ms) + " ms; " + std::to_string(passed) +
             " later event(s) passed undecided meanwhile");
      }
    } else {
      slot->state = decision;
      lk.unlock();
      slot->cv.notify_all();
    }
  }
}

}  // namespace quillon::platform::macos
