#include "keyboard/hook_key_press.h"

#include "app/logger.h"
#include "keyboard/expansion_check.h"
#include "keyboard/key_buffer.h"
#include "keyboard/key_names.h"
#include "settings/store/settings_store.h"

namespace quillon::keyboard {

namespace {

constexpr uint32_t kF24Code = 135;

// Modal key maps (mouse keys, element hints, pickers, power-user
// navigation, scroll keys) and the global shortcuts come with their features;
// until then no key is theirs.
bool modal_key_maps(const KeyPressArgs&) { return false; }
bool global_shortcuts(const KeyPressArgs&) { return false; }

bool space(const KeyPressArgs& a, HookFlags& flags) {
  if (a.ctrl || a.alt || a.meta) return false;
  expansion_undoer_deactivate();
  hook_trace_mark("space_check_pre");
  if (check_expansion_match(&flags.popup_visible, false, false)) {
    app::session_log_line(app::LogLevel::Info, "expansion", "space swallowed: expansion fired");
    return true;
  }
  hook_trace_mark("space_note");
  hook_trace_mark("space_track");
  key_buffer_push(" ");
  hook_trace_mark("space_push");
  return false;
}

bool tab(const KeyPressArgs& a, HookFlags& flags) {
  if (a.ctrl || a.alt || a.meta || a.shift) {
    key_buffer_clear();
    expansion_popup_dismiss(&flags.popup_visible);
    return false;
  }
  // With the completion popup up, Tab confirms its selection (the popup's
  // feature posts that job); the partial match comes with the completion
  // candidates.
  if (check_expansion_match(&flags.popup_visible, false, false)) {
    key_buffer_clear();
    return true;
  }
  key_buffer_clear();
  return false;
}

bool character(const KeyPressArgs& a, HookFlags& flags, const platform::macos::HookEvent& event) {
  std::string ch;
  if (auto c = event_text_char(event.name)) {
    ch = *c;
  } else if (auto u = us_key_char(a.key)) {
    ch = std::string(1, *u);
  } else {
    return false;
  }
  if (is_control_char(ch)) return false;
  expansion_undoer_deactivate();
  key_buffer_push(ch);
  auto snap = settings::settings_snapshot();
  if (snap.ok() && snap.value()->expandOnType) check_expansion_match(&flags.popup_visible, true, false);
  // The expansion job deletes the typed trigger itself: the character passes.
  return false;
}

}  // namespace

bool hook_key_press(const KeyPressArgs& a, HookFlags& flags, const platform::macos::HookEvent& event) {
  hook_trace_mark("hkp_entry");
  if (a.key == Key::unknown(kF24Code)) return false;
  if (modal_key_maps(a)) return true;
  if (global_shortcuts(a)) return true;

  hook_trace_mark("shortcuts");
  expansion_generation().fetch_add(1);
  minato_pending_generation().exchange(0);
  switch (a.key.code) {
    case Key::Backspace:
      if (flags.pass_next_backspace.exchange(false)) return false;
      if (a.ctrl) {
        key_buffer_clear();
        expansion_popup_dismiss(&flags.popup_visible);
        return false;
      }
      key_buffer_pop();
      return false;
    case Key::Delete: case Key::LeftArrow: case Key::RightArrow:
      if (a.ctrl) {
        key_buffer_clear();
        expansion_popup_dismiss(&flags.popup_visible);
      }
      return false;
    case Key::End: case Key::Home: case Key::PageDown: case Key::PageUp:
      expansion_undoer_deactivate();
      key_buffer_clear();
      expansion_popup_dismiss(&flags.popup_visible);
      return false;
    case Key::Escape:
      expansion_undoer_deactivate();
      key_buffer_clear();
      if (flags.popup_visible.load()) {
        expansion_popup_dismiss(&flags.popup_visible);
        return true;
      }
      return false;
    case Key::UpArrow: case Key::DownArrow:
      if (a.ctrl) {
        key_buffer_clear();
        expansion_popup_dismiss(&flags.popup_visible);
      }
      return false;
    case Key::Return:
      expansion_undoer_deactivate();
      key_buffer_clear();
      expansion_popup_dismiss(&flags.popup_visible);
      return false;
    case Key::Tab:
      return tab(a, flags);
    case Key::Space:
      return space(a, flags);
    default:
      if (a.ctrl || a.alt || a.meta) {
        key_buffer_clear();
        expansion_popup_dismiss(&flags.popup_visible);
        return false;
      }
      return character(a, flags, event);
  }
}

}  // namespace quillon::keyboard
