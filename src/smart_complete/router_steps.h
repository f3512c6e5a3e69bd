// The completion popup's steps in the router's chains:
//   popup_slash_dismiss (pointer move)  a fast stroke of the pointer across
//       the visible popup, from outside to outside, sends "popup-slash" to the
//       page, which animates the cut and dismisses the popup.
//   smart_editor_lines (key down)       Control+X / Control+C line cut and
//       copy, which on this platform only log through their jobs.
// Dispatch thread, inside a routing pass.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "keyboard/route_steps.h"

namespace quillon::smart_complete {

inline constexpr std::chrono::milliseconds kSlashTrailAge{181};
inline constexpr std::chrono::milliseconds kSlashPause{800};
inline constexpr size_t kSlashTrailMax = 64;
inline constexpr double kSlashMinRise = 80.0, kSlashMinTravel = 220.0;  // points

keyboard::Verdict popup_slash_step(keyboard::MoveCtx& c);
keyboard::Verdict smart_editor_lines_step(keyboard::KeyCtx& c);

// True when the smart line operations leave the key alone in the frontmost
// application (an editor with its own line cut and copy, or one the user
// excluded), with the standard-error line that says so.
bool smart_line_ops_skip(const std::vector<std::string>& excluded);
bool smart_line_ops_skip_for(const std::string& exe, const std::vector<std::string>& excluded);

// Tests: forgets the trail and the last slash.
void popup_slash_reset();

}  // namespace quillon::smart_complete
