#include "core/utf8.h"
#include "keyboard/typing_feedback.h"

#include <nlohmann/json.hpp>

#include "keyboard/chords_engine.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_modes.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/musical_notes.h"
#include "keyboard/text_classes.h"
#include "shell/ipc_events.h"

namespace quillon::keyboard {

void musical_note_key_play(std::string_view utf8_char) {
  auto chars = core::utf8_to_u32(utf8_char);
  if (!chars.empty()) musical_note_key_play_char(chars[0]);
}

void words_aloud_emit(std::string_view utf8_char) {
  hook_worker_post([ch = std::string(utf8_char)] { shell::emit("words-aloud", nlohmann::json(ch)); });
}

void chord_note_keystroke() {
  if (!injecting()) chords_note_key();
}

void prefix_match_feedback_post(std::atomic<bool>* popup_visible) {
  if (const auto& suggest = keyboard_parts().popup_suggest) suggest(popup_visible);
}

void success_chord_play() { musical_notes_play("mqt"); }

}  // namespace quillon::keyboard
