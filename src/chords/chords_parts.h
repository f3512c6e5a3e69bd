// What the chords engine and its action executor use of other modules,
// handed over by the start-up wiring (src/lib/wire_keyboard.cpp) before the
// listener starts: the start of a fired chord's action on a thread of its
// own, the start of a gesture capture by a gesture chord, and the targets of
// the actions that start other features. chords_parts_missing() names the
// required members that are empty ("action_spawn", "gesture_chord_start");
// the action targets are optional (an empty one makes its action log at
// DEBUG that it is not available).
// Until connected, no chord action starts. Any thread; replaced as a whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/macos/tap/key.h"
#include "settings/chords.h"

namespace quillon::chords {

// What the actions that start other features call.
struct ChordActionTargets {
  std::function<void()> madness_enter;
  std::function<void()> power_user_enter;
  std::function<void()> highlight_enter;
  // SmartComplete at the pointer, reading the text through the clipboard.
  std::function<void()> smartcomplete_trigger;
  std::function<void(std::string_view source_label)> tether_push_start;
  std::function<void()> tether_inbox_discard;
};

struct ChordsParts {
  // Starts a fired chord's action on a thread of its own (it runs
  // chord_action_execute); the reason when the thread cannot start.
  std::function<core::Status(settings::ChordAction)> action_spawn;
  // A gesture chord fired with these keys still down: a gesture capture
  // held by them may start (the gestures' own gates decide).
  std::function<void(std::vector<platform::macos::Key>)> gesture_chord_start;
  ChordActionTargets targets;
};

void chords_connect(ChordsParts parts);
// The connected parts (empty members before chords_connect).
const ChordsParts& chords_parts();
std::vector<std::string> chords_parts_missing();

}  // namespace quillon::chords
