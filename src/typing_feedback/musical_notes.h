// Typing sounds: the process-wide audio state and every play operation. The
// keyboard listener's start opens the default audio output once and sets
// the state's cell (before that, every sound is dropped, never queued); a
// settings change updates its gain and switch, or opens the output again
// when musical notes are on and the first opening failed. A sound is
// rendered whole (sound_recipes.h) on the caller's thread under the audio
// lock and added to the output's mixer, where it overlaps what still sounds.
// No play operation reports an error: without audio, sounds are skipped.
//
// Log lines (target "musical-notes"): "audio keeper thread failed to spawn: ",
// "failed to init audio: " and, when the device does not answer within
// 2000 ms, "audio output did not answer within 2000 ms" (all WARN).
// Any thread. Sequenced cues sleep between notes, so they run on their own
// threads (the *_async forms start one), never on the dispatch thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/thread_group.h"
#include "platform/macos/audio/audio_output.h"

namespace quillon::typing_feedback {

inline constexpr std::chrono::milliseconds kAudioOpenWait{2000};
inline constexpr std::chrono::milliseconds kCueNoteGap{90};
inline constexpr std::chrono::milliseconds kChimeNoteGap{70};

struct MusicalNotesAudio {
  platform::macos::AudioMixer mixer;
  float gain = 0;    // 0.05 x volume / 100
  float volume = 0;  // volume / 100
  bool enabled = false;
};

// Opens the output on an "audio-stream" thread and waits for it (at most
// kAudioOpenWait); none when it cannot be opened (logged).
std::optional<MusicalNotesAudio> musical_notes_audio_start(bool enabled, uint32_t volume_percent);
// The keyboard listener's start: opens the output with the current settings
// and sets the cell; a second call does nothing.
void musical_notes_audio_init(bool enabled, uint32_t volume_percent);
// A settings change (`musicalNotesEnabled`, `musicalNotesVolume`).
void typing_notes_apply(bool enabled, uint32_t volume_percent);
// Whether the cell is set and holds an open output.
bool musical_notes_audio_open();

// The notes of a string together as one chord (characters without a note
// are skipped). Sounds quietly while musical notes are off.
void musical_notes_play(std::string_view notes);
// The note of one typed character; only while musical notes are on (the
// per-keystroke call is musical_note_key_play, typing_feedback.h).
void musical_note_key_play_char(char32_t c);
// The inverter's plucked key (setting `keyboardInverterSpaceKeypressSound`).
void inverter_keypress_pluck(char32_t c);
void tab_cycle_sound_play();
// The cue played after a key layer's first output: the chord "mqt".
void success_chord_play();
void power_user_sound_play();
void halfqwerty_mode_feedback();

// Sequences (they sleep between notes).
void two_note_cue_play();          // "o", 90 ms, "h": the error or cancel cue
void play_two_note_cue_async();    // the same on a thread of its own
void toggle_cue_play(bool on);     // on: "h" then "o"; off: "o" then "h"
void wpm_chime_play();             // "m", "q", "t", 70 ms apart
// The short threads of the cues and the typing feedback's popups.
core::ThreadGroup& feedback_threads();
// Starts fn on one of them; a thread that cannot start is logged (WARN,
// target "musical-notes") and fn is dropped.
void feedback_thread_start(std::string_view what, std::function<void()> fn);

// Tests: empties the cell, so the next init opens the output again.
void musical_notes_reset_for_testing();

}  // namespace quillon::typing_feedback
