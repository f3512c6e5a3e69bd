// The command bodies of modal editing that the command table names.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "settings/chords.h"

namespace quillon::madness {

// `madness_sequence_preview` {keys}: the preview, with the bindings of the
// current settings (the defaults when they cannot be read).
core::Result<nlohmann::ordered_json> cmd_madness_sequence_preview(std::vector<settings::MadnessSeqKey> keys);
// `madness_status`: whether the mode is active.
core::Result<nlohmann::json> cmd_madness_status();
// `madness_force_exit`: leaves the mode, also when it was not active; null.
core::Result<nlohmann::json> cmd_madness_force_exit();

}  // namespace quillon::madness
