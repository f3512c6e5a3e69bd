// The short texts of modal editing: the buffer line that shows a half-typed
// command in the command overlay (written with the keys actually bound), the
// display names of motions and the verb labels of the key-sequence preview.
// Pure; any thread.
#pragma once

#include <string>

#include "madness/bindings.h"
#include "madness/commands.h"

namespace quillon::madness {

std::string madness_buffer_text(const MadnessParserState& state, const MadnessBindings& bindings);
// "left", "word forward", "to 'x' on line", "line 12", ...
std::string madness_motion_name(const MadnessMotion& m);
// By verb number: "Remove", "Copy", ..., "Insert (exit)", ..., "Select".
std::string madness_verb_label(uint8_t verb);

}  // namespace quillon::madness
