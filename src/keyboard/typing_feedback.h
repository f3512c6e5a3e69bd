// Per-keystroke call points of the typing path into the features that listen
// to typing: typing sounds, the typing rate and time tracking, words aloud,
// the prefix-match feedback and the chords engine's keystroke count. The
// key-press handler, the dead-key composition and the layer text feed call
// them where each keystroke happens. The prefix-match feedback is the
// completion popup's (the connected popup_suggest). Any thread.
#pragma once

#include <atomic>
#include <string_view>

#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

// Typing sounds: the note of one typed character (UTF-8).
void musical_note_key_play(std::string_view utf8_char);
// The typing rate (typing_rate.h) and the speed of the time-saved statistics
// (time_saved.h). Key presses and take-backs are skipped while synthetic
// input is injected.
void typing_rate_on_key(platform::macos::Key key);
void typing_rate_take_back();
void time_tracker_on_key();
// Words aloud: "words-aloud" with the character to every window (only when
// `wordsAloudEnabled` is on); sent from the hook-worker pool.
void words_aloud_emit(std::string_view utf8_char);
// The chords engine's keystroke count (skipped while injecting).
void chord_note_keystroke();
// The completion popup's suggestions for the changed buffer.
void prefix_match_feedback_post(std::atomic<bool>* popup_visible);
// The cue played after a key layer's first output: the chord "mqt".
void success_chord_play();

}  // namespace quillon::keyboard
