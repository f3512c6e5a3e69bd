// The chord action executor: carries out one ChordAction (a fired chord's, or
// a recognised mouse gesture's). A combo is written the way the user thinks
// of it on any keyboard ("ctrl" + "left", "alt" + "tab") and translated into
// the macOS key and modifiers that do that job (Command for shortcuts,
// Option for word-wise moves, Command+Tab for the application switcher);
// its modifiers are pressed 8 ms apart, the key held 15 ms, the modifiers
// released 4 ms apart in reverse order. A post that fails midway releases
// the modifiers already pressed before it gives up, so no modifier stays
// down. A text is typed as Unicode input; "capslock" toggles Caps Lock.
// The injecting state is raised (by a scope) around everything posted.
//
// Log lines, target "chords": WARN "unknown combo key: <key>", WARN "combo
// post failed for key <key>", WARN "action written by a newer build
// (unknown type) — no-op", DEBUG for the actions not available here.
//
// Runs on a thread of its own (it sleeps); several may run at once. Holds
// no lock of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/macos/tap/key.h"
#include "settings/chords.h"

namespace quillon::chords {

inline constexpr std::chrono::milliseconds kComboModifierGap{8};
inline constexpr std::chrono::milliseconds kComboKeyHold{15};
inline constexpr std::chrono::milliseconds kComboAfterKey{8};
inline constexpr std::chrono::milliseconds kComboReleaseGap{4};
inline constexpr std::chrono::milliseconds kCapsLockSettle{50};

// The actions that start other features call their targets in the chords'
// parts (chords_parts.h).

// A combo's keys in the order they are pressed: the modifiers (ControlLeft,
// Alt, MetaLeft, ShiftLeft, in that order, each when it applies), then the
// key. None for a key name outside the table.
struct ComboPlan {
  std::vector<platform::macos::Key> modifiers;
  platform::macos::Key key;
  bool operator==(const ComboPlan&) const = default;
};
std::optional<ComboPlan> combo_translate(const std::vector<std::string>& modifiers, std::string_view key);

void chord_action_execute(settings::ChordAction action);

}  // namespace quillon::chords
