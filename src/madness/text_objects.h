// Text objects of modal editing: the word under the caret (double-clicked at
// the caret the Accessibility probe reports, extended by whole words for a
// count, with the character after it for the outer kind) and the nearest
// bracket or quote pair around the caret on its line (the line learnt by
// copying its two halves). The verb acts on the selection once a copy shows
// it holds text; otherwise the action bails, restores the pasteboard and
// plays the failure cue. Action-thread bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "madness/commands.h"

namespace quillon::madness {

// The word objects use at most this many words of a count.
inline constexpr uint32_t kWordObjectMaxWords = 50;

void madness_word_object(uint32_t count, MadnessVerb verb, MadnessTextObject kind);
void madness_container_object(MadnessVerb verb, MadnessTextObject kind);

// The range [start, end) of the nearest pair around the caret (the caret sits
// before the character at its index): round, curly and square brackets by
// depth, double quotes, single quotes and backticks paired in order; the
// shortest wins, on a tie the one that opens later. With delimiters the pair
// itself is included; an empty inside counts as not found.
std::optional<std::pair<size_t, size_t>> textobj_container_range(const std::u32string& line, size_t caret,
                                                                 bool delimiters);

}  // namespace quillon::madness
