// The modal-editing parser: a pure function of (state, typed character,
// bindings, Shift-layer flag) that turns keys into commands: counts, verbs,
// motions, text objects, line-character searches, queries and standalone
// actions. The caller lower-cases A-Z first; the Shift-layer flag is set for
// a letter typed with Shift. Any thread.
#pragma once

#include <optional>
#include <utility>

#include "madness/bindings.h"
#include "madness/commands.h"

namespace quillon::madness {

// Counts above this cancel the command.
inline constexpr uint32_t kMaxTypedCount = 9999;

struct ParseResult {
  MadnessParserState state;
  std::optional<MadnessCommand> command;
};

ParseResult madness_parse_key(MadnessParserState state, char32_t ch, const MadnessBindings& bindings,
                              bool shift_layer);

}  // namespace quillon::madness
