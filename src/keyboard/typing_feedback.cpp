#include "keyboard/typing_feedback.h"

namespace quillon::keyboard {

// Filled by the typing-sound, typing-rate, words-aloud, prefix-match and
// chords features as they land.
void musical_note_key_play(std::string_view) {}
void typing_rate_on_key(platform::macos::Key) {}
void typing_rate_take_back() {}
void typing_rate_text_finished(std::string_view) {}
void time_tracker_on_key() {}
void words_aloud_emit(std::string_view) {}
void chord_note_keystroke() {}
void prefix_match_feedback_post(std::atomic<bool>*) {}
void success_chord_play() {}

}  // namespace quillon::keyboard
