// The line-character walk: moves the caret to the count-th occurrence of a
// character on the caret's line, forward or backward, or applies a verb to
// the text between the caret and it. The line is learnt by selecting to its
// edge and copying; the target's offset is computed from the copy; the caret
// is then walked there by arrow keys, and before a verb acts the shrunk
// selection is copied again and must equal the expected text, so nothing is
// deleted, copied or cut on a selection that is not what was measured.
// Action-thread body. The target reaches the log as its length only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "madness/commands.h"

namespace quillon::madness {

// Lines longer than this are refused rather than walked key by key.
inline constexpr size_t kLineCharMaxChars = 2000;

void madness_line_char_walk(uint32_t count, char32_t target, Direction dir, std::optional<MadnessVerb> verb);

// The 0-based offset of the target in the probed text (forward from its start,
// backward from its end), the count-th occurrence, the next one when that
// touches the caret; none when absent. ASCII letters match in either case.
std::optional<size_t> line_char_offset(const std::u32string& probe, char32_t target, uint32_t count, Direction dir);

}  // namespace quillon::madness
