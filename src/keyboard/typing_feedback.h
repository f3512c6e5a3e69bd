// Per-keystroke call points of the typing path into the features that listen
// to typing: typing sounds, the typing rate and time tracking, words aloud,
// the prefix-match feedback and the chords engine's keystroke count. The
// key-press handler, the dead-key composition and the layer text feed call
// them where each keystroke happens; each reaches its feature through the
// typing parts (typing_parts.h), the prefix-match feedback through the
// completion popup's part (popup_suggest). Any thread.
#pragma once

#include <atomic>
#include <string_view>

#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

// Typing sounds: the note of one typed character (UTF-8).
void musical_note_key_play(std::string_view utf8_char);
// The typing rate and the speed of the time-saved statistics. Key presses
// and take-backs are skipped while synthetic input is injected.
void typing_rate_on_key(platform::macos::Key key);
void typing_rate_take_back();
void time_tracker_on_key();
// Words aloud: the character to every window (only when `wordsAloudEnabled`
// is on; the caller checks).
void words_aloud_emit(std::string_view utf8_char);
// The chords engine's keystroke count (a routed key: the person's).
void chord_note_keystroke();
// The completion popup's suggestions for the changed buffer.
void prefix_match_feedback_post(std::atomic<bool>* popup_visible);

}  // namespace quillon::keyboard
