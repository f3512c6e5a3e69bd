// Chords and chord actions: the records of the settings key `chords`, of the
// `chords` of chords.json, and (for ChordAction) of a mouse gesture's
// `action`. This file reads and writes their JSON form; what a chord does
// when it fires is the keyboard pipeline's.
//
// Reading a Chord or MadnessSeqKey follows the record rules of core/json_record.h; `id`
// and `action` of a chord and `ch` of a step are required; a character
// (a `keys` element, `ch`) is a string of exactly one Unicode character.
// Reading a ChordAction: an object whose member "type" (anywhere, exactly
// once) holds the tag, or an array [tag, members...]. "toggle_madness" reads
// as ActivateMadness; a tag not in the table reads as Unknown, which keeps
// nothing and is written back as "unknown".
// Writing: members in declaration order, a chord's `label` only when set; an
// action as "type" first, then its variant's members.
// Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json_read.h"
#include "core/json_sink.h"

namespace quillon::settings {

struct MadnessSeqKey {
  std::string ch;  // one character
  bool shift = false;
  bool operator==(const MadnessSeqKey&) const = default;
};

struct ChordAction {
  enum class Kind : uint8_t {
    Combo,
    Text,
    ActivateMadness,
    ActivateWindowPicker,
    ActivateElementHints,
    ActivatePowerUserNav,
    ActivateHighlightMode,
    ActivateMouseGestures,
    Command,
    RunChain,
    MadnessSequence,
    Unknown,
  };
  Kind kind = Kind::Unknown;
  std::vector<std::string> modifiers;  // Combo
  std::string key;                     // Combo
  std::string content;                 // Text
  std::string command;                 // Command
  std::string chainId;                 // RunChain
  std::vector<MadnessSeqKey> keys;     // MadnessSequence
  bool operator==(const ChordAction&) const = default;
};

// The tag written for a kind ("combo", "activate_madness", ..., "unknown").
std::string_view chord_action_tag(ChordAction::Kind kind);

struct Chord {
  std::string id;
  std::vector<std::string> keys;  // each one character
  ChordAction action;
  std::optional<std::string> label;
  std::string createdAt;
  std::string updatedAt;
  bool operator==(const Chord&) const = default;
};

core::JsonResult<ChordAction> chord_action_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<Chord> chord_from_json(const core::JsonValue& v, core::JsonForm form);
// The `keys` of a madness sequence, by the same record rules.
core::JsonResult<std::vector<MadnessSeqKey>> madness_seq_keys_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<std::vector<Chord>> chords_from_json(const core::JsonValue& v, core::JsonForm form);

void write_chord_action(core::JsonSink& out, const ChordAction& a);
void write_chords(core::JsonSink& out, const std::vector<Chord>& chords);

}  // namespace quillon::settings
