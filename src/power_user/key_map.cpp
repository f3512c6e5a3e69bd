#include "power_user/key_map.h"

#include <cctype>

#include "keyboard/hook_worker_pool.h"
#include "keyboard/modal_mode.h"
#include "settings/store/settings_store.h"
#include "keyboard/key_names.h"
#include "keyboard/shortcut.h"
#include "windows/window_numbers.h"
#include "platform/macos/tap/tap_state.h"
#include "power_user/dispatcher.h"
#include "power_user/grid_prompt.h"
#include "power_user/modal_entry.h"
#include "power_user/mode.h"
#include "power_user/pointer.h"
#include "power_user/reposition.h"
#include "platform/macos/pointer/mouse_clicks.h"
#include "platform/macos/screen/displays.h"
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

// The prompt advances here, on the hook thread, so that a digit's release
// can never overtake its press; what the digit leads to runs on a worker.
void post_grid_digit(uint8_t d) {
  auto step = grid_prompt_digit(d, d);
  if (step.kind != GridDigitStep::Kind::None) keyboard::hook_worker_post([step] { grid_prompt_step_run(step); });
}

uint32_t key_id(Key k) { return k.code == Key::Unknown ? kNoKey - 1 : static_cast<uint32_t>(k.code); }

// The mode E launches: its activation is timed from the key press.
void hints_trigger_pressed() {
  if (keyboard::ModalMode* hints = keyboard::modal_mode("element_hints"))
    hints->prepare(keyboard::ModePrepare::Trigger);
}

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
  const bool exit_key = a.key == Key::KeyI && !a.ctrl && !a.alt && !a.shift && !a.meta;
  if (activation) {
    keyboard::hook_worker_post(power_user_exit_job);
    return true;
  }
  if (st.grid_prompt_open.load()) {
    if (exit_key) {
      keyboard::hook_worker_post(power_user_exit_job);
    } else if (a.key == Key::Escape) {
      keyboard::hook_worker_post(power_user_grid_prompt_close);
    } else if (auto digit = keyboard::digit_char(a.key); digit && *digit != '0') {
      const auto d = static_cast<uint8_t>(*digit - '0');
      post_grid_digit(d);
    }
    return true;
  }
  if (st.drag.active.load()) {
    if (exit_key) {
      keyboard::hook_worker_post(power_user_exit_job);
    } else if (a.key == Key::Escape) {
      keyboard::hook_worker_post(power_user_drag_end);
    } else if (a.key == Key::Return || a.key == Key::KpReturn) {
      keyboard::hook_worker_post([] { power_user_drag_finish(false); });
    } else if (a.key == Key::KeyP) {
      keyboard::hook_worker_post(power_user_drag_mode_toggle);
    } else if (auto bit = keyboard::nudge_direction_bits(a.key)) {
      drag_direction_press(*bit, a.shift);
    }
    return true;
  }
  if (st.grid_shown.load()) {
    if (exit_key) {
      keyboard::hook_worker_post(power_user_exit_job);
    } else if (a.key == Key::Escape) {
      keyboard::hook_worker_post(power_user_grid_hide);
    } else if (a.key == Key::KeyR) {
      keyboard::hook_worker_post(reposition_grid_next_display);
    } else if (auto digit = keyboard::digit_char(a.key); digit && *digit != '0') {
      const auto d = static_cast<uint8_t>(*digit - '0');
      if (reposition_grid_key_press(d, d)) keyboard::hook_worker_post(reposition_grid_emit);
    }
    return true;
  }
  if (a.key == Key::Escape) {
    keyboard::hook_worker_post(power_user_exit_job);
    return true;
  }
  if (auto digit = keyboard::digit_char(a.key)) {
    if (windows::window_numbers_recently_invalidated() || reposition_recent()) return true;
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
  if (a.shift && s.powerUserNudgeEnabled) {
    if (auto bit = keyboard::nudge_direction_bits(a.key)) {
      nudge_direction_press(*bit);
      return true;
    }
    if (a.key == Key::KeyJ || a.key == Key::KeyK) {
      nudge_speed_press(a.key == Key::KeyJ);
      return true;
    }
    if (a.key == Key::KeyW || a.key == Key::KeyR) {
      // A click blocks for tens of milliseconds: it runs on the pool.
      const int button = a.key == Key::KeyW ? 0 : 1;
      keyboard::hook_worker_post([button] {
        auto [x, y] = mac::cursor_location_pixels();
        auto [px, py] = mac::pixels_to_points(x, y);
        (void)mac::mouse_click_at(button, px, py);
      });
      return true;
    }
  }
  if (s.powerUserScrollLayerEnabled) {
    if (a.key == Key::KeyS) {
      scroll_layer_arm();
      return true;
    }
    if (st.scroll_layer_held.load() && (a.key == Key::KeyE || a.key == Key::KeyD)) {
      scroll_layer_direction_press(a.key == Key::KeyE ? kDirUp : kDirDown, a.shift);
      return true;
    }
  }
  if (auto letter = keyboard::qwerty_letter(a.key)) {
    if (*letter == 'E' && !a.shift) hints_trigger_pressed();
    const char c = *letter;
    const bool shift = a.shift;
    keyboard::hook_worker_post([c, shift] {
      if (shell::App* app = hook_app()) power_user_run_action(*app, c, shift);
    });
  }
  return true;
}

// The releases that end what a press held: drag and nudge directions, the
// P latch, the J/K latches and the scroll layer. The release itself goes on
// (the modal release step swallows it).
namespace {
void sub_state_releases(Key key) {
  auto& st = power_user_state();
  if (!st.active.load() || st.grid_prompt_open.load()) return;
  const auto bit = keyboard::nudge_direction_bits(key);
  if (st.drag.active.load()) {
    if (bit) drag_direction_release(*bit);
    if (key == Key::KeyP) power_user_drag_mode_release();
  }
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return;
  const settings::Settings& s = *snap.value();
  if (s.powerUserNudgeEnabled) {
    if (bit) nudge_direction_release(*bit);
    if (key == Key::KeyJ || key == Key::KeyK) nudge_speed_release(key == Key::KeyJ);
  }
  if (s.powerUserScrollLayerEnabled) {
    if (key == Key::KeyE) scroll_layer_direction_release(kDirUp);
    if (key == Key::KeyD) scroll_layer_direction_release(kDirDown);
    if (key == Key::KeyS) scroll_layer_release();
  }
}
}  // namespace

void power_user_hold_clear() { power_user_state().hold_key.store(kNoKey); }

keyboard::Verdict power_user_keys_release(keyboard::KeyCtx& c) {
  auto& st = power_user_state();
  sub_state_releases(c.key);
  const uint32_t hold = st.hold_key.load();
  if (hold == kNoKey || hold != key_id(c.key)) return keyboard::Verdict::Continue;
  st.hold_key.store(kNoKey);
  // Leaving by the hold key also closes whatever the mode launched (a
  // picker, element hints, mouse keys), in every sub-state.
  if (st.active.load()) keyboard::hook_worker_post(power_user_teardown);
  return keyboard::Verdict::Swallow;
}

keyboard::Verdict power_user_grid_releases(keyboard::KeyCtx& c) {
  auto& st = power_user_state();
  if (!st.active.load()) return keyboard::Verdict::Continue;
  const auto digit = keyboard::digit_char(c.key);
  const uint8_t d = digit ? static_cast<uint8_t>(*digit - '0') : 0;
  if (st.grid_prompt_open.load()) {
    if (d >= 1) grid_prompt_digit_release(d);
  } else if (st.grid_shown.load()) {
    if (c.key == Key::Space) reposition_grid_space_release();
    else if (c.key == Key::KeyR) reposition_grid_selection_clear();
    else if (d >= 1) reposition_grid_digit_release(d);
  }
  return keyboard::Verdict::Continue;
}

keyboard::Verdict power_user_space(keyboard::KeyCtx& c) {
  if (!(c.key == Key::Space)) return keyboard::Verdict::Continue;
  auto& st = power_user_state();
  // A mode launched from the navigation (element hints' peek) gets its own Space.
  if (!st.active.load() || st.dispatched.load() || st.grid_prompt_open.load()) return keyboard::Verdict::Continue;
  if (st.drag.active.load()) {
    keyboard::hook_worker_post([] { power_user_drag_finish(true); });
  } else {
    c.st.space_held = true;
    reposition_grid_space_press();
  }
  return keyboard::Verdict::Swallow;
}

keyboard::Verdict power_user_drag_move(keyboard::MoveCtx& c) {
  if (!power_user_state().drag.active.load()) return keyboard::Verdict::Continue;
  const auto at = mac::points_to_pixels(c.x, c.y);
  keyboard::hook_worker_post([at] { power_user_drag_emit(at); });
  return keyboard::Verdict::Continue;
}

keyboard::Verdict power_user_windows_wheel(keyboard::MoveCtx&) {
  if (power_user_active()) windows::window_numbers_invalidate();
  return keyboard::Verdict::Continue;
}

keyboard::Verdict power_user_windows_button(keyboard::ButtonCtx&) {
  if (power_user_active()) windows::window_numbers_invalidate();
  return keyboard::Verdict::Continue;
}

bool power_user_mirrored_char(const std::string& ch, bool shift) {
  auto& st = power_user_state();
  if (!st.active.load() || st.dispatched.load() || ch.size() != 1) return false;
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch[0])));
  const bool sub_state = st.grid_prompt_open.load() || st.grid_shown.load() || st.drag.active.load();
  if (sub_state && c >= '1' && c <= '9' && (st.grid_prompt_open.load() || st.grid_shown.load())) {
    // The physical digit is not known here: the mirrored one stands for both.
    const auto d = static_cast<uint8_t>(c - '0');
    if (st.grid_prompt_open.load()) {
      post_grid_digit(d);
    } else if (reposition_grid_key_press(d, d)) {
      keyboard::hook_worker_post(reposition_grid_emit);
    }
    return true;
  }
  if (sub_state) {
    if (c == 'i') {
      keyboard::hook_worker_post(power_user_exit_job);
    } else if (c == 'p' && st.drag.active.load()) {
      keyboard::hook_worker_post(power_user_drag_mode_toggle);
    }
    return true;
  }
  if (c < 'a' || c > 'z') return true;
  if (c == 'e' && !shift) hints_trigger_pressed();
  keyboard::hook_worker_post([c, shift] {
    if (shell::App* app = hook_app()) power_user_run_action(*app, c, shift);
  });
  return true;
}

}  // namespace quillon::power_user
