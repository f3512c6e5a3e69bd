// What the keyboard's typing stage calls in the features that take part in
// typing: the key-press handler (the global shortcuts before the typing
// stage; the chords engine, the dead keys, the typing feedback and the jump
// to the end of an expansion inside it) and the text the hook types itself
// reach them only through these parts, handed over by the start-up wiring
// (src/lib/wire_keyboard.cpp) before the listener starts.
// typing_parts_missing() names the empty ones ("chords.on_key"); start-up
// reports them at ERROR. Until connected, keys are typed without them.
// Any thread; the parts are replaced as a whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "keyboard/shortcut.h"
#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

// One entry the chords engine holds back and perhaps types later: a key
// (pressed and released again) or a character (typed as text).
using HoldEntry = std::variant<platform::macos::Key, char32_t>;

enum class ChordVerdict : uint8_t {
  Taken = 0,       // held, queued for release, or part of a fired chord: swallow
  Active = 1,      // the engine is on, but this character starts no chord
  NotEngaged = 2,  // the engine stands aside for this key
};

// The chords engine (dispatch thread, inside a routing pass).
struct TypingChordParts {
  // A typed character (`keys`: the physical keys reported with its event).
  // With Active or NotEngaged the character is ordinary typing.
  std::function<ChordVerdict(char32_t, std::span<const platform::macos::Key>, bool shift, std::atomic<bool>*)> on_key;
  // Entries that keep their place behind what the engine holds: true when
  // it took them (`boundary`: a word boundary).
  std::function<bool(std::atomic<bool>*, std::vector<HoldEntry>, bool boundary)> hold_offer;
  // A keystroke the engine did not take.
  std::function<void()> note_key;
  // Drops a pending chord.
  std::function<void()> state_reset;
  // Keys are held for a chord that may still form.
  std::function<bool()> pending;
  // A character the engine is typing back: none when it is not such an
  // echo, else whether its key is swallowed.
  std::function<std::optional<bool>(char32_t)> echo;
};

// The dead keys and accent composition (dispatch thread).
struct TypingDeadKeyParts {
  // The key is a dead key of the current layout.
  std::function<bool(platform::macos::Key)> is_dead_key;
  // A dead-key press: true when swallowed.
  std::function<bool(platform::macos::Key, bool shift, std::atomic<bool>*)> press;
  std::function<bool()> pending;
  // A typed character while a dead key is pending: none when it had expired.
  std::function<std::optional<bool>(platform::macos::Key, std::string_view, std::atomic<bool>*)> compose;
  // Space: true when a pending dead key was delivered alone.
  std::function<bool(std::atomic<bool>*)> space;
  std::function<void()> clear;
};

// The features that listen to each keystroke (the typing sounds, the typing
// rate, the time-saved speed, words aloud).
struct TypingFeedbackParts {
  // A key press and a Backspace's take-back (the typing rate skips them
  // while synthetic input is injected).
  std::function<void(platform::macos::Key)> key_pressed;
  std::function<void()> key_taken_back;
  // A keystroke for the time-saved speed.
  std::function<void()> keystroke;
  // The note of a typed character.
  std::function<void(char32_t)> note;
  // A typed character read aloud (called only while words aloud is on).
  std::function<void(std::string_view)> words_aloud;
};

// The pending jump to the end of an expansion and its indicator.
struct TypingTabEolParts {
  // Clears both activity flags and hides the indicator.
  std::function<void()> reset;
  // Tab: the tab action's flag taken.
  std::function<void()> take;
  // Shift+Tab: the smart editor's escape taken, as caret steps.
  std::function<std::optional<uint32_t>()> escape_take;
};

struct TypingParts {
  // The global shortcuts, after the modal key maps: true claims the key.
  std::function<bool(const KeyChord&)> shortcuts;
  TypingChordParts chords;
  TypingDeadKeyParts dead_keys;
  TypingFeedbackParts feedback;
  TypingTabEolParts tab_eol;
};

void typing_connect(TypingParts parts);
// The connected parts (empty members before typing_connect).
const TypingParts& typing_parts();
std::vector<std::string> typing_parts_missing();

}  // namespace quillon::keyboard
