#include "core/utf8.h"
#include "keyboard/hook_key_press.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "app/session_log_off_path.h"
#include "keyboard/expansion_undoer.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/popup_flag.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_buffer.h"
#include "keyboard/key_names.h"
#include "keyboard/modal_key_maps.h"
#include "keyboard/text_classes.h"
#include "keyboard/typing_feedback.h"
#include "keyboard/typing_parts.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "shell/ipc_events.h"
#include "settings/store/settings_store.h"
#include "keyboard/hook_trace.h"

namespace quillon::keyboard {

namespace {

namespace mac = platform::macos;

// The typing stage's features through the typing parts; an absent one
// stands aside.
const TypingChordParts& chords() { return typing_parts().chords; }
const TypingDeadKeyParts& dead_keys() { return typing_parts().dead_keys; }

bool chord_hold_append(std::atomic<bool>* popup_visible, std::vector<HoldEntry> entries, bool boundary) {
  const auto& offer = chords().hold_offer;
  return offer && offer(popup_visible, std::move(entries), boundary);
}
// A routed key is the person's (the system's own input passes the taps
// unrouted), so it takes its turn behind held chord keys also while another
// thread injects.
bool chord_hold_append_key(std::atomic<bool>* popup_visible, Key key) {
  return chord_hold_append(popup_visible, {HoldEntry{key}}, false);
}
void chord_state_reset() {
  if (const auto& reset = chords().state_reset) reset();
}
void dead_key_clear() {
  if (const auto& clear = dead_keys().clear) clear();
}
bool dead_key_pending() {
  const auto& pending = dead_keys().pending;
  return pending && pending();
}
void tab_eol_reset() {
  if (const auto& reset = typing_parts().tab_eol.reset) reset();
}

// The popup's selection moves: sent from the hook-worker pool, never from
// the dispatch thread under the state lock.
void emit_to_all(const char* event) {
  hook_worker_post([event] { shell::emit(event, nlohmann::json()); });
}

// Presses RightArrow n times as the system's own input.
void caret_right_job(uint32_t n) {
  platform::macos::SyntheticInputScope output;
  for (uint32_t i = 0; i < n; ++i) {
    (void)mac::inject_post_input(mac::KeyPress{Key::RightArrow});
    (void)mac::inject_post_input(mac::KeyRelease{Key::RightArrow});
  }
}

// Keys that drop a pending dead key before they are handled as usual.
bool drops_dead_key(Key k) {
  switch (k.code) {
    case Key::Backspace: case Key::Delete: case Key::DownArrow: case Key::End: case Key::Escape:
    case Key::Home: case Key::LeftArrow: case Key::PageDown: case Key::PageUp: case Key::Return:
    case Key::RightArrow: case Key::Tab: case Key::UpArrow: case Key::KpReturn:
      return true;
    default:
      return false;
  }
}

bool space(const KeyPressArgs& a, HookFlags& flags) {
  if (a.ctrl || a.alt || a.meta) return false;
  expansion_undoer_deactivate();
  if (const auto& dk = dead_keys().space; dk && dk(&flags.popup_visible)) return true;
  // Held chord keys keep their place before the space.
  if (chord_hold_append(&flags.popup_visible, {HoldEntry{U' '}}, true)) {
    key_buffer_push(" ");
    return true;
  }
  hook_trace_mark("space_check_pre");
  if (expansion_typed(TypedInput::Kind::WordBoundary, &flags.popup_visible)) {
    {
      app::SessionLogOffPath off_path;  // the delivery has begun: its lines do not wait on the disk here
      app::session_log_line(app::LogLevel::Info, "expansion", "space swallowed: expansion fired");
    }
    typing_rate_on_key(Key::Space);
    chord_note_keystroke();
    return true;
  }
  hook_trace_mark("space_note");
  hook_trace_mark("space_track");
  typing_rate_on_key(Key::Space);
  chord_note_keystroke();
  key_buffer_push(" ");
  hook_trace_mark("space_push");
  return false;
}

// Shift+Tab, and Tab when nothing expanded: a pending smart-editor escape
// moves the caret past the inserted text instead.
bool smart_editor_escape(HookFlags& flags, bool log_steps) {
  const auto& tab_eol = typing_parts().tab_eol;
  if (tab_eol.take) tab_eol.take();
  auto n = tab_eol.escape_take ? tab_eol.escape_take() : std::nullopt;
  if (n) {
    if (log_steps)
      app::session_log_line(app::LogLevel::Debug, "smart-editor", "shift-tab escape: cursor n=" + std::to_string(*n));
    uint32_t steps = *n;
    hook_worker_post([steps] { caret_right_job(steps); });
    key_buffer_clear();
    if (log_steps) expansion_popup_dismiss(&flags.popup_visible);
    return true;
  }
  key_buffer_clear();
  if (log_steps) expansion_popup_dismiss(&flags.popup_visible);
  return false;
}

bool tab(const KeyPressArgs& a, HookFlags& flags) {
  if (a.ctrl || a.alt || a.meta) {
    tab_eol_reset();
    key_buffer_clear();
    expansion_popup_dismiss(&flags.popup_visible);
    return false;
  }
  if (a.shift) return smart_editor_escape(flags, true);
  // With the completion popup up, Tab confirms its selection.
  if (flags.popup_visible.load()) {
    if (const auto& confirm = keyboard_parts().popup_confirm) confirm(&flags.popup_visible);
    return true;
  }
  if (expansion_typed(TypedInput::Kind::WordBoundary, &flags.popup_visible)) {
    key_buffer_clear();
    return true;
  }
  // No trigger: the best partial match of the last word.
  const auto& partial = keyboard_parts().popup_partial_match;
  if (partial && partial(&flags.popup_visible)) {
    key_buffer_clear();
    expansion_popup_dismiss(&flags.popup_visible);
    return true;
  }
  return smart_editor_escape(flags, false);
}

bool character(const KeyPressArgs& a, HookFlags& flags, const mac::HookEvent& event) {
  std::string ch;
  if (auto c = event_text_char(event.name)) {
    ch = *c;
  } else if (const auto& dk = dead_keys(); dk.is_dead_key && dk.is_dead_key(a.key)) {
    return dk.press && dk.press(a.key, a.shift, &flags.popup_visible);
  } else if (auto u = us_key_char(a.key)) {
    ch = std::string(1, *u);
  } else {
    return false;
  }
  if (is_control_char(ch)) return false;
  if (const auto& compose = dead_keys().compose; compose && dead_key_pending())
    if (auto composed = compose(a.key, ch, &flags.popup_visible)) return *composed;
  const char32_t c = core::utf8_to_u32(ch)[0];
  // A character the chords engine is typing back comes round again only
  // when its mark was lost: it is the engine's, not the user's.
  if (const auto& echo = chords().echo)
    if (auto swallow = echo(c)) return *swallow;
  const Key keys[] = {a.key};
  if (const auto& on_key = chords().on_key; on_key && on_key(c, keys, a.shift, &flags.popup_visible) == ChordVerdict::Taken)
    return true;
  expansion_undoer_deactivate();
  typing_rate_on_key(a.key);
  key_buffer_push(ch);
  time_tracker_on_key();
  musical_note_key_play(ch);
  prefix_match_feedback_post(&flags.popup_visible);
  auto snap = settings::settings_snapshot();
  if (snap.ok()) {
    if (snap.value()->wordsAloudEnabled) words_aloud_emit(ch);
    if (snap.value()->expandOnType) expansion_typed(TypedInput::Kind::Character, &flags.popup_visible);
  }
  // The expansion job deletes the typed trigger itself: the character passes.
  return false;
}

}  // namespace

bool hook_key_press(const KeyPressArgs& a, HookFlags& flags, const mac::HookEvent& event) {
  hook_trace_mark("hkp_entry");
  if (a.key == Key::unknown(kF24Code)) return false;
  if (modal_key_maps(a)) return true;
  if (const auto& shortcuts = typing_parts().shortcuts; shortcuts && shortcuts(KeyChord{a.key, a.ctrl, a.alt, a.shift, a.meta}))
    return true;

  hook_trace_mark("shortcuts");
  expansion_typed(TypedInput::Kind::KeyPressed, &flags.popup_visible);
  if (drops_dead_key(a.key) && dead_key_pending()) {
    dead_key_clear();
    app::session_log_line(app::LogLevel::Debug, "accent", "dropped by named key " + mac::key_debug_text(a.key));
  }
  auto* popup = &flags.popup_visible;
  switch (a.key.code) {
    case Key::Backspace: {
      if (flags.pass_next_backspace.exchange(false)) return false;
      if (a.ctrl) {
        key_buffer_clear();
        expansion_popup_dismiss(popup);
        return false;
      }
      typing_rate_take_back();
      // Behind held chord keys, Backspace waits its turn.
      bool held = chord_hold_append_key(popup, Key::Backspace);
      if (!held) chord_note_keystroke();
      key_buffer_pop();
      prefix_match_feedback_post(popup);
      return held;
    }
    case Key::Delete: case Key::LeftArrow: case Key::RightArrow:
      tab_eol_reset();
      if (a.ctrl) {
        key_buffer_clear();
        expansion_popup_dismiss(popup);
      }
      return false;
    case Key::End: case Key::Home: case Key::PageDown: case Key::PageUp:
      expansion_undoer_deactivate();
      tab_eol_reset();
      key_buffer_clear();
      expansion_popup_dismiss(popup);
      return false;
    case Key::Escape:
      expansion_undoer_deactivate();
      tab_eol_reset();
      key_buffer_clear();
      chord_state_reset();
      if (popup->load()) {
        expansion_popup_dismiss(popup);
        return true;
      }
      return false;
    case Key::UpArrow: case Key::DownArrow:
      tab_eol_reset();
      if (popup->load()) {
        emit_to_all(a.key.code == Key::UpArrow ? "select-previous" : "select-next");
        return true;
      }
      if (a.ctrl) {
        key_buffer_clear();
        expansion_popup_dismiss(popup);
      }
      return false;
    case Key::Return: {
      expansion_undoer_deactivate();
      tab_eol_reset();
      bool held = false;
      if (!(a.ctrl || a.alt || a.meta)) {
        typing_rate_on_key(Key::Return);
        held = chord_hold_append_key(popup, Key::Return);
        if (!held) chord_note_keystroke();
      }
      key_buffer_clear();
      chord_state_reset();
      expansion_popup_dismiss(popup);
      return held;
    }
    case Key::Tab:
      return tab(a, flags);
    case Key::Space:
      return space(a, flags);
    default:
      if (a.ctrl || a.alt || a.meta) {
        tab_eol_reset();
        dead_key_clear();
        key_buffer_clear();
        expansion_popup_dismiss(popup);
        return false;
      }
      return character(a, flags, event);
  }
}

}  // namespace quillon::keyboard
