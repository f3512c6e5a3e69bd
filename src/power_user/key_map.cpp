#include "power_user/key_map.h"

#include "element_hints/activate.h"
#include "element_hints/hints.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_names.h"
#include "keyboard/shortcut.h"
#include "keyboard/window_numbers.h"
#include "platform/macos/tap/tap_state.h"
#include "power_user/dispatcher.h"
#include "power_user/mode.h"
#include "power_user/state.h"
#include "power_user/tab_cycle.h"

namespace quillon::power_user {

namespace {

namespace mac = quillon::platform::macos;
using mac::Key;

constexpr uint32_t kNoKey = 0xFFFF;

shell::App* hook_app() {
  auto* handle = mac::hook_app_handle().get();
  return handle ? *handle : nullptr;
}

uint32_t key_id(Key k) { return k.code == Key::Unknown ? kNoKey - 1 : static_cast<uint32_t>(k.code); }

}  // namespace

void power_user_note_escape(const keyboard::KeyPressArgs& a) {
  auto& st = power_user_state();
  if (a.key == Key::Escape && st.active.load() && st.dispatched.load()) st.escape_while_dispatched.store(true);
}

bool power_user_key_map(const keyboard::KeyPressArgs& a, const settings::Settings& s) {
  if (!s.powerUserNavEnabled) return false;
  auto& st = power_user_state();
  const bool active = st.active.load();
  const std::string shortcut = s.powerUserNavShortcut.value_or("");
  bool activation = false;
  if (!shortcut.empty()) {
    if (s.powerUserNavTriggerMode == "hold") {
      auto key = keyboard::shortcut_key(shortcut);
      if (key && *key == a.key) {
        if (!active) {
          st.hold_key.store(key_id(a.key));
          keyboard::hook_worker_post(power_user_enter_job);
        }
        return true;
      }
    } else {
      activation = keyboard::shortcut_matches(keyboard::KeyChord{a.key, a.ctrl, a.alt, a.shift, a.meta}, shortcut);
    }
  }
  if (!active) {
    if (!activation) return false;
    keyboard::hook_worker_post(power_user_enter_job);
    return true;
  }
  if (st.dispatched.load()) return false;
  if (activation || a.key == Key::Escape) {
    keyboard::hook_worker_post(power_user_exit_job);
    return true;
  }
  if (auto digit = keyboard::digit_char(a.key)) {
    if (keyboard::window_numbers_recently_invalidated()) return true;
    if (s.powerUserShowWindowNumbers) {
      const int d = *digit - '0';
      keyboard::hook_worker_post([d] { window_number_raise(d); });
    }
    return true;
  }
  if (a.key == Key::Tab) {
    const bool back = a.shift;
    keyboard::hook_worker_post([back] { tab_cycle(back); });
    return true;
  }
  if (auto letter = keyboard::qwerty_letter(a.key)) {
    if (*letter == 'E' && !a.shift) element_hints::element_hints_stamp();
    const char c = *letter;
    const bool shift = a.shift;
    keyboard::hook_worker_post([c, shift] {
      if (shell::App* app = hook_app()) power_user_run_action(*app, c, shift);
    });
  }
  return true;
}

keyboard::Verdict power_user_keys_release(keyboard::KeyCtx& c) {
  auto& st = power_user_state();
  const uint32_t hold = st.hold_key.load();
  if (hold == kNoKey || hold != key_id(c.key)) return keyboard::Verdict::Continue;
  st.hold_key.store(kNoKey);
  // Leaving by the hold key also closes hints that the mode started.
  if (st.active.load()) keyboard::hook_worker_post([] {
      if (power_user_dispatched()) element_hints::element_hints_clear();
      power_user_exit_job();
    });
  return keyboard::Verdict::Swallow;
}

}  // namespace quillon::power_user
