// The auto-login player: performs a list of AutoLoginStep records in the
// application in front, pasting the user name, the password and plain texts
// through the pasteboard while the keyboard shield (vault/autologin_shield.h)
// keeps the person's own keys and clicks out of the typed credentials.
//
// A run saves the pasteboard first and gives it back at the end, but only
// while the pasteboard still holds the text the run wrote last (what the
// person copied meanwhile stays); a run that typed a secret and found the
// pasteboard empty leaves it empty rather than holding the secret. `PressKey`
// and `ResetFocus` only pause 100 ms and `RepeatKey` does nothing: no key is
// posted for them here. Pauses, the 1 s settle after a final key step and
// the 2 s wait for an earlier run use core::clock().
//
// Runs are serialised: the shield and its counters are process-wide, so a
// second run waits up to 2 s for the first and otherwise ends "busy" without
// typing. Secrets (the password, user name and secret texts) never reach a
// log line.
//
// Blocks the calling thread (an expansion job, a popup thread, the
// quick-launch worker, the chain runner) until the run ends. Never the main
// thread or the tap's dispatch thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "autologin/auto_login_step.h"
#include "autologin/autologin_run.h"

namespace quillon::autologin {

inline constexpr std::chrono::milliseconds kAfterPastePause{100};
inline constexpr std::chrono::milliseconds kKeyStepPause{100};
inline constexpr uint64_t kMaxWaitStepMs = 30000;
inline constexpr std::chrono::milliseconds kSettleAfterKeyStep{1000};
inline constexpr std::chrono::milliseconds kSettleSlice{25};
inline constexpr std::chrono::milliseconds kBeforeRestorePause{100};
inline constexpr std::chrono::milliseconds kEarlierRunWait{2000};
// How long autologin_stop waits for a run to end.
inline constexpr std::chrono::milliseconds kStopWait{5000};

AutoLoginRunResult autologin_play_sequence(const std::vector<AutoLoginStep>& steps,
                                           const AutoLoginCredentials& credentials,
                                           const AutoLoginTarget& target = {});

// Stops the runs begun before this call, for the account's sign-out and user
// switch: each ends "user-stopped" at its next step (at once inside a wait
// step) and types nothing more; the call waits (at most kStopWait on
// core::clock()) until no run is going. False (logged at ERROR) when one did
// not end in time. Never from a run's own thread.
bool autologin_stop(std::string_view reason);

// One pasted text: written to the pasteboard with read-back verification
// (concealed when `secret`), pasted with Command-V, then a 100 ms pause. An
// empty text does nothing. Answers Completed, Clipboard or Inject; the log
// names the step as index+1 of total with `label`, never the text.
AutoLoginOutcome autologin_step_paste_text(std::string_view text, bool secret, std::string_view label, size_t index,
                                           size_t total);

// Tests: runs at the start of every step (before the stop check) with the
// step's 0-based index, on the player's thread; empty to remove.
void autologin_step_gate_for_testing(std::function<void(size_t index)> gate);

}  // namespace quillon::autologin
