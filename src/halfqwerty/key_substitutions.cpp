#include "halfqwerty/key_substitutions.h"

#include <array>

#include "app/logger.h"
#include "core/console.h"
#include "empowered_alt/empowered_alt.h"
#include "modifier_overlay/modifier_overlay.h"
#include "halfqwerty/accent_hold.h"
#include "halfqwerty/halfqwerty.h"
#include "keyboard/hook_worker_pool.h"
#include "indicators/indicators.h"
#include "keyboard/input_modes.h"
#include "keyboard/key_buffer.h"
#include "halfqwerty/inverter_parts.h"
#include "keyboard/key_names.h"
#include "keyboard/key_tap_jobs.h"
#include "halfqwerty/mirror_keys.h"
#include "keyboard/modal_context.h"
#include "keyboard/modal_mode.h"
#include "typing_feedback/musical_notes.h"
#include "keyboard/popup_flag.h"
#include "keyboard/shortcut.h"
#include "keyboard/synthetic_key_jobs.h"
#include "keyboard/typing_feedback.h"
#include "keyboard/typing_parts.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "settings/store/settings_store.h"

namespace quillon::halfqwerty {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace {

namespace mac = platform::macos;

using SettingsPtr = std::shared_ptr<const settings::Settings>;

SettingsPtr settings_now() {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return nullptr;
  return *snap;
}

Key mirror_with(const settings::Settings& s, Key key) {
  return inverter_mirror_key(key, keyboard_layout_alias(s.keyboardInverterLayout), s.keyboardInverterCustomMap);
}

bool is_pipe_key(Key k) { return k == Key::BackSlash || k == Key::IntlBackslash; }

// The character a mirrored key types: "ñ" where the mirror lands on the
// semicolon key (from another key), else its US-layout character.
std::optional<std::string> mirrored_char(Key from, Key m) {
  if (m == Key::SemiColon && !(from == Key::SemiColon)) return std::string("ñ");
  if (auto c = us_key_char(m)) return std::string(1, *c);
  return std::nullopt;
}

char32_t char_of(const std::string& ch) { return ch == "ñ" ? U'ñ' : static_cast<char32_t>(ch[0]); }

// A mirrored key still forms chords: it goes to the typing stage's chord
// engine like a typed one. True when a chord took it.
bool chord_takes(char32_t ch, std::span<const Key> keys, bool shift, KeyCtx& c) {
  const auto& on_key = keyboard::typing_parts().chords.on_key;
  return on_key && on_key(ch, keys, shift, &c.flags.popup_visible) == ChordVerdict::Taken;
}

char32_t pluck_char(const std::string& ch) { return ch == "ñ" ? U'n' : static_cast<char32_t>(ch[0]); }

void pluck(const std::string& ch) {
  char32_t c = pluck_char(ch);
  hook_worker_post([c] { typing_feedback::inverter_keypress_pluck(c); });
}

void tint_hide_post() {
  hook_worker_post([] { halfqwerty_tint_window_hide(); });
}

void halfqwerty_mirror_tap_job(Key key) {
  mac::SyntheticInputScope injecting;
  key_tap_job(key);
  core::print_out("[HQ-diag] mirror sent");
}

}  // namespace

std::atomic<bool>& inverter_active() {
  static std::atomic<bool> a{false};
  return a;
}

InverterSpaceState& inverter_space_state() {
  static auto* s = new InverterSpaceState;
  return *s;
}

InverterCopies& inverter_copies() {
  static auto* c = new InverterCopies;
  return *c;
}

int64_t inverter_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now().time_since_epoch()).count();
}

bool is_modifier_key(Key k) {
  switch (k.code) {
    case Key::Alt: case Key::AltGr: case Key::ControlLeft: case Key::ControlRight:
    case Key::MetaLeft: case Key::MetaRight: case Key::ShiftLeft: case Key::ShiftRight:
      return true;
    default:
      return false;
  }
}

core::ThreadGroup& hold_to_arm_threads() {
  static auto* g = new core::ThreadGroup("hold-to-arm");  // never destroyed: a timer may run at exit
  return *g;
}

bool hold_to_arm_start(HoldArmForm form) {
  auto& s = inverter_space_state();
  const uint64_t n = s.hold_sequence.fetch_add(1) + 1;
  s.hold_pending.store(true);
  const std::chrono::milliseconds hold(inverter_copies().hold_arm_ms.load());
  auto st = hold_to_arm_threads().spawn([form, hold, n] { hold_to_arm_thread(form, hold, n); });
  if (st) return true;
  // No timer, no pending arm: the key goes on as if hold-to-arm were off.
  app::session_log_line(app::LogLevel::Error, "halfqwerty", "hold-to-arm timer did not start: " + st.error());
  if (s.hold_sequence.load() == n) s.hold_pending.store(false);
  return false;
}

void hold_to_arm_thread(HoldArmForm form, std::chrono::milliseconds hold, uint64_t n) {
  core::clock().sleep_for(hold);
  auto& s = inverter_space_state();
  auto& cp = inverter_copies();
  if (s.hold_sequence.load() != n) return;
  if (!s.hold_pending.exchange(false)) return;
  // Space already up on the keyboard, its release only not routed yet (the
  // router held up): a tap, not a hold. A state that cannot be read keeps
  // the hold.
  if (!mac::char_key_is_down(Key::Space).value_or(true)) return;
  switch (form) {
    case HoldArmForm::Typing:
      if (overlay_modes_busy()) return;
      s.armed.store(true);
      s.armed_by_modal.store(false);
      s.hq_mirrored.store(false);
      s.hq_used.store(true);  // the Space typed at the press is erased below
      s.hq_active.store(true);
      // The Backspace and the feedback run as one pool job, so the timer
      // ends as soon as it has armed.
      hook_worker_post([] {
        key_tap_job(Key::Backspace);
        const auto& copies = inverter_copies();
        if (copies.arm_sound.load()) typing_feedback::halfqwerty_mode_feedback();
        if (copies.tint.load()) halfqwerty_tint_show();
        halfqwerty_tint_refresh();
      });
      return;
    case HoldArmForm::Overlay:
      if (!inverter_overlay_target_active()) return;
      s.armed.store(true);
      s.overlay_space_held.store(true);
      if (cp.tint.load()) halfqwerty_tint_show();
      if (cp.arm_sound.load()) typing_feedback::halfqwerty_mode_feedback();
      return;
    case HoldArmForm::Modal:
      if (!modal_text_input_open()) return;
      s.armed.store(true);
      s.armed_by_modal.store(true);
      s.modal_space_held.store(true);
      s.modal_space_used.store(true);
      s.disarmed_by_right_key.store(false);
      modal_query_key(Key::Backspace, std::nullopt, false);  // the Space handed over at the press
      if (cp.tint.load()) halfqwerty_tint_show();
      if (cp.arm_sound.load()) typing_feedback::halfqwerty_mode_feedback();
      return;
  }
}

void inverter_disarm() {
  auto& s = inverter_space_state();
  if (!s.armed.exchange(false)) return;
  s.armed_by_modal.store(false);
  s.overlay_space_held.store(false);
  s.hq_active.store(false);
  s.hq_mirrored.store(false);
  tint_hide_post();
  halfqwerty_tint_refresh();
}

void inverter_space_reset() {
  auto& s = inverter_space_state();
  s.hold_sequence.fetch_add(1);
  s.hold_pending.store(false);
  const bool was_armed = s.armed.exchange(false);
  s.armed_by_modal.store(false);
  s.disarmed_by_right_key.store(false);
  s.modal_space_held.store(false);
  s.modal_space_used.store(false);
  s.overlay_space_held.store(false);
  s.hq_active.store(false);
  s.hq_used.store(false);
  s.hq_mirrored.store(false);
  s.idle_arm_wait.store(false);
  if (was_armed) {
    tint_hide_post();
    halfqwerty_tint_refresh();
  }
}

void inverter_transient_reset() {
  // Pending timers give up: the accent hold's generation moves on.
  accent_generation().fetch_add(1);
  inverter_active() = false;
  accent_replaced() = false;
  accent_hold_record(std::nullopt, false);
  inverter_space_reset();
}

void inverter_emergency_release() {
  const bool halfqwerty_on = inverter_space_state().hq_active.load();
  inverter_transient_reset();
  if (halfqwerty_on) hook_worker_post(halfqwerty_tint_window_hide);
}

bool inverter_space_and_key_substitutions(Key k, bool shift, bool control, bool alt, bool command) {
  auto& s = inverter_space_state();
  auto& cp = inverter_copies();
  if (!cp.space_on.load()) return false;
  if (!modal_text_input_open()) {
    s.disarmed_by_right_key.store(false);
    s.modal_space_held.store(false);
    s.modal_space_used.store(false);
    if (s.armed_by_modal.exchange(false) && s.armed.exchange(false)) {
      tint_hide_post();
      halfqwerty_tint_refresh();
    }
    return false;
  }
  if (!s.armed.load() && !s.disarmed_by_right_key.load() && !s.hold_pending.load()) {
    s.armed.store(true);
    s.armed_by_modal.store(true);
    if (cp.tint.load()) halfqwerty_tint_show_job();
  }
  const bool other_mods = control || alt || command;
  if (k == Key::Space) {
    if (s.modal_space_held.load()) return true;  // auto-repeat
    if (s.armed.load()) {
      s.modal_space_held.store(true);
      s.modal_space_used.store(false);
      return true;  // held back until the release or a mirrored key
    }
    if (!other_mods && cp.hold_arm_enabled.load()) {
      if (s.hold_pending.load()) return true;
      (void)hold_to_arm_start(HoldArmForm::Modal);
    }
    modal_query_key(Key::Space, " ", shift);
    return true;
  }
  if (s.modal_space_held.load() && !is_modifier_key(k)) {
    s.modal_space_used.store(true);
    if (other_mods) return false;
    auto st = settings_now();
    if (!st) return true;  // consumed without output
    if (!shift && k == Key::CapsLock && st->capsLockAsEnter) {
      modal_query_key(Key::Return, std::nullopt, false);
      return true;
    }
    Key m = mirror_with(*st, k);
    auto ch = mirrored_char(k, m);
    if (!(m == k) && ch) pluck(*ch);
    modal_query_key(m, ch, shift);
    return true;
  }
  if (!shift) {
    if (auto st = settings_now()) {
      if (is_pipe_key(k) && st->pipeAsBackspace) {
        modal_query_key(Key::Backspace, std::nullopt, false);
        return true;
      }
      if (k == Key::CapsLock && st->capsLockAsEnter) {
        modal_query_key(Key::Return, std::nullopt, false);
        return true;
      }
    }
  }
  if (s.armed.load() && !shift && cp.disarm_on_right_key.load() && is_right_hand_key(k)) {
    s.disarmed_by_right_key.store(true);
    inverter_disarm();
  }
  return false;
}

bool inverter_overlay_target_active() {
  return (madness_active() && !madness_in_query_input()) || power_user_nav_bare() || keyboard_overlays_active();
}

bool inverter_overlay_key(Key k, bool shift, bool control, bool alt, bool command) {
  auto& s = inverter_space_state();
  auto& cp = inverter_copies();
  if (!cp.space_on.load() || !inverter_overlay_target_active()) return false;
  if (!s.armed.load() && !s.hold_pending.load()) {
    s.armed.store(true);
    if (cp.tint.load()) halfqwerty_tint_show_job();
  }
  const bool other_mods = control || alt || command;
  if (k == Key::Space) {
    if (s.overlay_space_held.load()) return true;
    if (s.armed.load()) {
      s.overlay_space_held.store(true);
      return true;
    }
    if (!other_mods && cp.hold_arm_enabled.load() && !s.hold_pending.load())
      (void)hold_to_arm_start(HoldArmForm::Overlay);
    return true;
  }
  if (!s.overlay_space_held.load() || other_mods || is_modifier_key(k)) return false;
  Key m = k;
  if (auto st = settings_now()) m = mirror_with(*st, k);  // unreadable: unmirrored
  auto c = us_key_char(m);
  if (!c) return false;
  std::string ch(1, *c);
  if (!(m == k)) pluck(ch);
  (void)modal_type_char(m, ch, shift);
  return true;
}

Verdict keyboard_overlays_step(KeyCtx& c) {
  return inverter_overlay_key(c.key, c.st.shift_held, c.st.ctrl_held, c.st.alt_held, c.st.cmd_held)
             ? Verdict::Swallow
             : Verdict::Continue;
}

Verdict keyboard_inverter_step(KeyCtx& c) {
  const Key k = c.key;
  // Cheap test first: most keys arrive with the inverter idle.
  const bool active = inverter_active().load();
  auto st = settings_now();
  if (!st || !st->keyboardInverterEnabled) return Verdict::Continue;
  if (inverter_trigger_key_matches(std::nullopt, k)) {
    const bool was = inverter_active().exchange(true);
    if (!was && st->keyboardInverterAccentsEnabled && !madness_active() && !highlight_active())
      (void)accent_hold_arm(st->keyboardInverterAccentDelayMs);
    modifier_overlay::modifier_overlay_refresh_from(c.st);
    return Verdict::Swallow;
  }
  if (!active) return Verdict::Continue;
  const bool accents = st->keyboardInverterAccentsEnabled;
  if (accents) accent_generation().fetch_add(1);  // the pending accent is dropped
  // Inside an active key layer or the remapping hold the mirrored key goes on
  // down the chain.
  const auto& layer_active = inverter_parts().key_layer_active;
  const bool passthrough = (st->keyboardLayersEnabled && layer_active && layer_active()) ||
                           (st->empoweredAltEnabled && empowered_alt::empowered_alt_held());
  const bool modal = editing_mode_active();
  if (!modal && (k == Key::Backspace || (st->pipeAsBackspace && is_pipe_key(k)))) {
    if (accents) accent_hold_record(std::nullopt, false);
    hook_worker_post(delete_tap_job);
    return Verdict::Swallow;
  }
  Key m = mirror_with(*st, k);
  if (m == k) return Verdict::Continue;
  const bool shift = c.st.shift_held;
  if (modal) {
    std::optional<std::string> ch;
    if (auto u = us_key_char(m)) ch = std::string(1, *u);
    (void)editing_mode_key(m, ch, shift);
    return Verdict::Swallow;
  }
  if (passthrough) {
    c.key = m;
    return Verdict::Continue;
  }
  auto ch = mirrored_char(k, m);
  if (ch) {
    const std::array<Key, 1> keys{k};
    if (chord_takes(char_of(*ch), keys, shift, c)) return Verdict::Swallow;
  }
  typing_rate_on_key(m);
  if (m == Key::SemiColon) {
    if (accents) accent_hold_record(std::nullopt, false);
    type_text_post(shift ? "Ñ" : "ñ");
  } else {
    if (accents) {
      if (accent_for_key(m, shift)) {
        accent_hold_record(m, shift);
        accent_replaced() = false;
      } else {
        accent_hold_record(std::nullopt, false);
      }
    }
    hook_worker_post([m] { halfqwerty_mirror_tap_job(m); });
  }
  return Verdict::Swallow;
}

Verdict halfqwerty_step(KeyCtx& c) {
  auto& s = inverter_space_state();
  auto& cp = inverter_copies();
  if (!cp.space_on.load()) return Verdict::Continue;
  const Key k = c.key;
  s.last_key_ms.store(inverter_clock_ms());
  s.idle_arm_wait.store(true);
  const bool other_mods = c.st.ctrl_held || c.st.alt_held || c.st.cmd_held;
  if (k == Key::Space) {
    if (s.hq_active.load()) return Verdict::Swallow;  // auto-repeat
    if (other_mods || c.st.shift_held) return Verdict::Continue;
    if (s.armed.load()) {
      s.hq_used.store(false);
      s.hq_mirrored.store(false);
      s.hq_active.store(true);
      c.st.space_held = true;
      if (cp.tint.load()) halfqwerty_tint_show_job();
      halfqwerty_tint_refresh();
      return Verdict::Swallow;
    }
    if (s.hold_pending.load()) return Verdict::Swallow;  // one Space for the arm to erase
    // The Space types now; when the hold arms, its Backspace erases it.
    // A key layer or a mode owning the keyboard keeps Space for itself.
    if (cp.hold_arm_enabled.load() && !overlay_modes_busy()) (void)hold_to_arm_start(HoldArmForm::Typing);
    return Verdict::Continue;
  }
  if (!s.hq_active.load() || is_modifier_key(k)) return Verdict::Continue;
  s.hq_used.store(true);
  if (other_mods) return Verdict::Continue;
  auto st = settings_now();
  if (!st) return Verdict::Continue;
  if ((is_pipe_key(k) && st->pipeAsBackspace) || (k == Key::CapsLock && !c.st.shift_held && st->capsLockAsEnter))
    return Verdict::Continue;
  Key m = mirror_with(*st, k);
  if (m == k) return Verdict::Continue;
  const bool shift = c.st.shift_held;
  auto ch = mirrored_char(k, m);
  if (ch) {
    const std::array<Key, 2> keys{k, Key::Space};
    if (chord_takes(char_of(*ch), keys, shift, c)) return Verdict::Swallow;
  }
  typing_rate_on_key(m);
  if (ch) pluck(*ch);
  if (!s.hq_mirrored.exchange(true)) halfqwerty_tint_refresh();
  if (m == Key::SemiColon && ch == "ñ") type_text_post(shift ? "Ñ" : "ñ");
  else hook_worker_post([m] { key_tap_job(m); });
  return Verdict::Swallow;
}

Verdict power_user_conversions_step(KeyCtx& c) {
  const Key k = c.key;
  if (!is_pipe_key(k) && !(k == Key::CapsLock)) return Verdict::Continue;
  auto st = settings_now();
  if (!st) return Verdict::Continue;
  if (is_pipe_key(k) && !c.st.shift_held && st->pipeAsBackspace) {
    core::print_err("[PowerUser] Backslash key detected! Converting to Backspace");
    hook_worker_post(synthetic_backspace_job);
    return Verdict::Swallow;
  }
  if (k == Key::CapsLock && st->capsLockAsEnter) {
    if (c.st.shift_held && st->capsLockToggleMethod != "double_tap_shift") {
      core::print_err("[PowerUser] Shift+CapsLock detected! Toggling actual CapsLock");
      hook_worker_post(indicators::capslock_indicator_job);
      return Verdict::Continue;
    }
    core::print_err("[PowerUser] CapsLock detected! Converting to Enter");
    hook_worker_post(synthetic_enter_job);
    key_buffer_clear();
    expansion_popup_dismiss(&c.flags.popup_visible);
    return Verdict::Swallow;
  }
  return Verdict::Continue;
}

Verdict inverter_trigger_release_step(KeyCtx& c) {
  auto st = settings_now();
  if (!st || !st->keyboardInverterEnabled || !inverter_trigger_key_matches(std::nullopt, c.key))
    return Verdict::Continue;
  inverter_active().store(false);
  if (st->keyboardInverterAccentsEnabled) accent_generation().fetch_add(1);
  modifier_overlay::modifier_overlay_refresh_from(c.st);
  return Verdict::Swallow;
}

Verdict space_and_grid_releases_step(KeyCtx& c) {
  if (!(c.key == Key::Space)) return Verdict::Continue;
  auto& s = inverter_space_state();
  auto end = [&c] {
    c.st.space_held = false;
    return Verdict::Swallow;
  };
  if (const auto& release = inverter_parts().layer_space_release; release && release()) return end();
  if (s.modal_space_held.exchange(false)) {
    if (!s.modal_space_used.exchange(false)) hook_worker_post(modal_space_job);
    return end();
  }
  if (s.overlay_space_held.exchange(false)) return end();
  if (s.hq_active.exchange(false)) {
    s.hq_mirrored.store(false);
    if (!s.hq_used.exchange(false)) space_tap_post();
    halfqwerty_tint_refresh();
    return end();
  }
  // None held: a pending hold-to-arm does nothing now.
  if (s.hold_pending.exchange(false)) s.hold_sequence.fetch_add(1);
  modal_space_released();
  return Verdict::Continue;
}

Verdict inverter_accents_step(KeyCtx&) {
  if (!inverter_active().load()) return Verdict::Continue;
  auto st = settings_now();
  if (!st || !st->keyboardInverterEnabled || !st->keyboardInverterAccentsEnabled) return Verdict::Continue;
  (void)accent_hold_arm(st->keyboardInverterAccentDelayMs);
  return Verdict::Continue;
}

}  // namespace quillon::halfqwerty
