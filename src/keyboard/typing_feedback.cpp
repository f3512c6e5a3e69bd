#include "keyboard/typing_feedback.h"

#include "core/utf8.h"
#include "keyboard/input_modes.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/typing_parts.h"

namespace quillon::keyboard {

void musical_note_key_play(std::string_view utf8_char) {
  auto chars = core::utf8_to_u32(utf8_char);
  const auto& note = typing_parts().feedback.note;
  if (!chars.empty() && note) note(chars[0]);
}

void typing_rate_on_key(platform::macos::Key key) {
  if (const auto& f = typing_parts().feedback.key_pressed) f(key);
}

void typing_rate_take_back() {
  if (const auto& f = typing_parts().feedback.key_taken_back) f();
}

void time_tracker_on_key() {
  if (const auto& f = typing_parts().feedback.keystroke) f();
}

void words_aloud_emit(std::string_view utf8_char) {
  if (const auto& f = typing_parts().feedback.words_aloud) f(utf8_char);
}

void chord_note_keystroke() {
  // Counted whatever another thread injects: only the person's keys get here.
  if (const auto& note = typing_parts().chords.note_key) note();
}

void prefix_match_feedback_post(std::atomic<bool>* popup_visible) {
  if (const auto& suggest = keyboard_parts().popup_suggest) suggest(popup_visible);
}

}  // namespace quillon::keyboard
