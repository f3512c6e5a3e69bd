#include "element_hints/key_map.h"

#include <atomic>

#include "element_hints/activate.h"
#include "element_hints/hints.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_names.h"
#include "keyboard/modal_key_maps.h"
#include "keyboard/shortcut.h"
#include "windows/page_events.h"

namespace quillon::element_hints {

namespace {

using platform::macos::Key;

std::atomic<bool> g_peek{false};     // this activation's first Space was seen
std::atomic<bool> g_peeking{false};  // the badges are see-through now

bool matches(const keyboard::KeyPressArgs& a, const std::optional<std::string>& shortcut) {
  return shortcut && !shortcut->empty() &&
         keyboard::shortcut_matches(keyboard::KeyChord{a.key, a.ctrl, a.alt, a.shift, a.meta}, *shortcut);
}

}  // namespace

bool element_hints_peek_started() { return g_peek.load(); }
void element_hints_peek_reset() {
  g_peek.store(false);
  g_peeking.store(false);
}

void element_hints_space_released() {
  if (element_hints_active() && g_peeking.exchange(false)) {
    windows::emit_to_window(kOverlayLabel, "element-hints-peek-end", nullptr);
  }
}

bool element_hints_key_map(const keyboard::KeyPressArgs& a, const settings::Settings& s) {
  if (!s.elementHintsEnabled) return false;
  if (!element_hints_active()) {
    if (!matches(a, s.elementHintsShortcut)) return false;
    element_hints_stamp();
    element_hints_peek_reset();
    keyboard::hook_worker_post(element_hints_job);
    return true;
  }
  if (keyboard::is_mode_exit_key(a) || matches(a, s.elementHintsShortcut) || a.key == Key::Escape ||
      a.key == Key::KeyE) {
    element_hints_clear_job();
    return true;
  }
  switch (a.key.code) {
    case Key::Backspace:
      element_hints_narrow_back(a.ctrl);
      return true;
    case Key::Space:
      if (!g_peek.exchange(true)) {
        g_peeking.store(true);
        windows::emit_to_window(kOverlayLabel, "element-hints-peek-start", nullptr);
      }
      return true;
    case Key::Tab:
      element_hints_action_cycle();
      return true;
    default:
      break;
  }
  if (!a.ctrl && !a.alt && !a.meta) {
    if (auto letter = keyboard::qwerty_letter(a.key)) element_hints_type_char(*letter);
  }
  return true;
}

}  // namespace quillon::element_hints
