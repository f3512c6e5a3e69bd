#include "madness/hook_steps.h"

#include <mutex>

#include "core/clock.h"
#include "core/utf8.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_modes.h"
#include "key_layers/key_layers.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/key_names.h"
#include "keyboard/modal_mode.h"
#include "keyboard/shortcut.h"
#include "madness/caret_locator.h"
#include "madness/word_cache_probe.h"
#include "settings/store/settings_store.h"
#include "shell/app.h"
#include "shell/app_handle.h"

namespace quillon::madness {

namespace {

using keyboard::Verdict;
using Key = platform::macos::Key;

struct Hold {
  std::mutex mu;
  bool held = false;
  Key key;
};
Hold& hold() {
  static auto* h = new Hold;
  return *h;
}

shell::App* app_handle() {
  auto* p = shell::global_app_handle().get();
  return p ? *p : nullptr;
}

bool madness_enabled() {
  auto s = settings::settings_snapshot();
  return s.ok() && (*s)->madnessModeEnabled;
}

bool modifier_key(Key k) {
  switch (k.code) {
    case Key::Alt: case Key::AltGr: case Key::ControlLeft: case Key::ControlRight: case Key::MetaLeft:
    case Key::MetaRight: case Key::ShiftLeft: case Key::ShiftRight:
      return true;
    default:
      return false;
  }
}

// The mode takes every routed key while it runs. Its own actions type and
// click meanwhile, but their events are marked and never routed, so a key
// that arrives while they (or any other thread) inject is the person's.
bool applies(const keyboard::KeyCtx&) { return madness_active(); }

// The inverter's trigger key (with the inverter on) and the running
// inverter keep their keys.
bool inverter_trigger(Key k) {
  auto s = settings::settings_snapshot();
  return s.ok() && (*s)->keyboardInverterEnabled && keyboard::inverter_trigger_key_matches(std::nullopt, k);
}
bool inverter_owns(Key k) { return inverter_trigger(k) || halfqwerty::inverter_active().load(); }

std::optional<char32_t> key_character(const keyboard::KeyCtx& c) {
  auto text = keyboard::key_char_or_us(keyboard::event_text_char(c.event.name), c.key, false);
  if (!text || text->empty()) return std::nullopt;
  auto cps = core::utf8_to_u32(*text);
  if (cps.empty()) return std::nullopt;
  return cps.front();
}

}  // namespace

void madness_hold_clear() {
  std::lock_guard g(hold().mu);
  hold().held = false;
}

bool madness_hold_release(Key key) {
  std::lock_guard g(hold().mu);
  if (!hold().held || !(hold().key == key)) return false;
  hold().held = false;
  return true;
}

void madness_enter_job() {
  if (auto* app = app_handle()) madness_enter(*app);
}

void madness_exit_job() {
  if (auto* app = app_handle()) madness_exit(*app);
}

void madness_toggle_job() {
  // Entering creates the overlay windows on first use; the shell's main
  // thread owns them.
  if (auto* app = app_handle()) app->run_on_main_thread([app] { madness_toggle(*app); });
}

void madness_key_job(Key key, uint32_t code, std::optional<char32_t> ch) {
  if (auto* app = app_handle()) madness_handle_key(MadnessKey{key, code, ch}, *app, false);
}

void madness_layer_key(Key key, std::optional<std::string> ch, bool shift) {
  std::optional<char32_t> c;
  if (ch) {
    auto cps = core::utf8_to_u32(*ch);
    if (!cps.empty()) c = cps.front();
  }
  MadnessKey k{key, key.number, c, false, false, shift};
  keyboard::modal_serial_post([k] {
    if (auto* app = app_handle()) madness_handle_key(k, *app, false);
  });
}

Verdict modal_editing_trigger(keyboard::KeyCtx& c) {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return Verdict::Continue;
  const auto& s = **snap;
  if (!s.madnessModeEnabled || !s.madnessModeShortcut || s.madnessModeShortcut->empty()) return Verdict::Continue;
  if (s.madnessModeTriggerMode == "hold") {
    if (keyboard::shortcut_key(*s.madnessModeShortcut) != c.key) return Verdict::Continue;
    {
      std::lock_guard g(hold().mu);
      if (hold().held) return Verdict::Swallow;
      hold().held = true;
      hold().key = c.key;
    }
    keyboard::hook_worker_post(madness_enter_job);
    return Verdict::Swallow;
  }
  const keyboard::KeyChord press{c.key, c.st.ctrl_held, c.st.alt_held, c.st.shift_held, c.st.cmd_held};
  if (!keyboard::shortcut_matches(press, *s.madnessModeShortcut)) return Verdict::Continue;
  keyboard::hook_worker_post(madness_toggle_job);
  return Verdict::Swallow;
}

Verdict modal_editing_keys_down(keyboard::KeyCtx& c) {
  if (!applies(c) || !madness_enabled() || inverter_owns(c.key)) return Verdict::Continue;
  auto& st = c.st;
  switch (c.key.code) {
    case Key::ControlLeft: case Key::ControlRight: st.ctrl_held = true; break;
    case Key::Alt: case Key::AltGr: st.alt_held = true; break;
    case Key::MetaLeft: case Key::MetaRight: st.cmd_held = true; break;
    case Key::ShiftLeft: case Key::ShiftRight: st.shift_held = true; break;
    default: break;
  }
  if (c.key == Key::ControlLeft)
    madness_locator_stamp(c.when());
  else
    madness_locator_timer_clear();
  if (modifier_key(c.key)) return Verdict::Swallow;
  // Another key while Space is down: Space is no tap.
  if (c.key != Key::Space) madness_accept_flag_lower();
  // A key layer's trigger and the inverter's substitutions come first.
  if (key_layers::keyboard_layer_trigger_match(c.key, st.shift_held, st.ctrl_held, st.alt_held, st.cmd_held) ||
      halfqwerty::inverter_space_and_key_substitutions(c.key, st.shift_held, st.ctrl_held, st.alt_held, st.cmd_held))
    return Verdict::Swallow;
  if (c.key == Key::Space) {
    const auto kind = madness_parser_state().kind;
    if (kind != MadnessParserState::Kind::PendingVerbL && kind != MadnessParserState::Kind::LInput) {
      st.space_held = true;
      madness_accept_flag_raise();
      return Verdict::Swallow;
    }
  }
  if (c.key == Key::Escape) {
    keyboard::modal_serial_post(madness_exit_job);
    return Verdict::Swallow;
  }
  MadnessKey k{c.key, c.key.number, key_character(c), st.ctrl_held, st.alt_held, st.shift_held, st.cmd_held,
               st.space_held};
  keyboard::modal_serial_post([k] {
    if (auto* app = app_handle()) madness_handle_key(k, *app, false);
  });
  return Verdict::Swallow;
}

namespace {

void pointer_input() {
  if (!madness_active() || !app_handle()) return;
  madness_schedule_probe("input", std::chrono::milliseconds(300));
}

}  // namespace

Verdict modal_editing_pointer_press(keyboard::ButtonCtx&) {
  pointer_input();
  return Verdict::Continue;
}

Verdict modal_editing_pointer_wheel(keyboard::MoveCtx&) {
  pointer_input();
  return Verdict::Continue;
}

Verdict modal_editing_keys_up(keyboard::KeyCtx& c) {
  if (!applies(c) || !madness_enabled() || inverter_trigger(c.key)) return Verdict::Continue;
  auto& st = c.st;
  switch (c.key.code) {
    case Key::Space:
      st.space_held = false;
      // After the keys typed before it, so the query holds them all.
      keyboard::modal_serial_post([] { (void)madness_query_autoaccept(); });
      break;
    case Key::Alt: case Key::AltGr: st.alt_held = false; break;
    case Key::MetaLeft: case Key::MetaRight: st.cmd_held = false; break;
    case Key::ShiftLeft: case Key::ShiftRight: st.shift_held = false; break;
    case Key::ControlRight: st.ctrl_held = false; break;
    case Key::ControlLeft:
      st.ctrl_held = false;
      keyboard::hook_worker_post([released_at = c.when()] { madness_locator_job(released_at); });
      break;
    default: break;
  }
  return Verdict::Swallow;
}

}  // namespace quillon::madness
