// What a run of the auto-login player is given and what it answers: the
// credentials, the target guard, the outcome with its fixed number and reason
// text, and the run's result. The player itself is autologin_player/autologin_player.h; these
// types stand apart so that the callers' connections can name them. Pure;
// any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::autologin {

// How a run ended. The numbers are fixed (callers report them); 0 and 1 are
// for callers that watch the target themselves, 7 is this build's own.
enum class AutoLoginOutcome : uint8_t {
  TargetLost = 0,      // "target-lost": the application in front changed
  NonTextControl = 1,  // "non-text-control"
  Clipboard = 2,       // "clipboard": writing or verifying the pasteboard failed
  Inject = 3,          // "inject": the paste chord could not be posted
  NewerStep = 4,       // "newer-step": a step this build cannot read
  UserStopped = 5,     // "user-stopped": Escape or both Shifts
  Completed = 6,       // no reason text
  Busy = 7,            // "busy": another run kept the player past 2 s
};
// The reason text; empty for Completed.
std::string_view autologin_outcome_name(AutoLoginOutcome outcome);

struct AutoLoginCredentials {
  std::optional<std::string> username;
  std::optional<std::string> password;
};

// Where the run types. With `still_in_front` set, every text step first asks
// it; false ends the run "target-lost" before anything is pasted there.
struct AutoLoginTarget {
  std::function<bool()> still_in_front;
};

struct AutoLoginRunResult {
  size_t total_steps = 0;
  size_t steps_done = 0;  // finished before the run ended; skipped ones count
  AutoLoginOutcome outcome = AutoLoginOutcome::Completed;
  bool operator==(const AutoLoginRunResult&) const = default;
};

}  // namespace quillon::autologin
