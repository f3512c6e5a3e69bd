// The line and motion runners of modal editing: goto-line, a verb over a
// motion or over the lines up to a goto-line target, the verbs over whole
// lines (copy, cut, remove, highlight; the last line, which Shift+Down cannot
// select to a line end, handled on its own) and change-line. Deleting verbs
// (change-line too) act only on a selection a copy showed to hold text.
// Action-thread bodies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "madness/commands.h"

namespace quillon::madness {

void madness_motion(const std::vector<uint16_t>& modifiers, uint16_t key, uint32_t count, bool jump);
void madness_goto_line(uint32_t line);
void madness_verb_motion(const std::vector<uint16_t>& modifiers, uint16_t key, uint32_t count, MadnessVerb verb);
void madness_verb_goto_line(uint32_t line, MadnessVerb verb);
void madness_line_verb(uint32_t count, MadnessVerb verb);
void madness_change_line(uint32_t count);

}  // namespace quillon::madness
