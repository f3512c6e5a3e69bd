// Per-keystroke call points of the typing path into the features that listen
// to typing: typing sounds, the typing rate and time tracking, words aloud,
// the prefix-match feedback and the chords engine's keystroke count. The
// key-press handler, the dead-key composition and the layer text feed call
// them where each keystroke happens. Each feature fills its function when it
// lands; until then the call does nothing. Any thread.
#pragma once

#include <atomic>
#include <string_view>

#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

// Typing sounds: the note of one typed character.
void musical_note_key_play(std::string_view utf8_char);
// Typing rate and time tracking.
void typing_rate_on_key(platform::macos::Key key);
void typing_rate_take_back();
void typing_rate_text_finished(std::string_view text);
void time_tracker_on_key();
// Words aloud: one typed character (only when `wordsAloudEnabled` is on).
void words_aloud_emit(std::string_view utf8_char);
// The chords engine's keystroke count (skipped while injecting).
void chord_note_keystroke();
// The prefix-match job with the current expansion generation.
void prefix_match_feedback_post(std::atomic<bool>* popup_visible);
// The cue played after a key layer's first output.
void success_chord_play();

}  // namespace quillon::keyboard
