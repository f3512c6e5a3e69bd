// The autorun runner: one sequence at a time on a thread of its own, after
// its start delay (none for "Run now"), step by step; a failed step is
// counted and logged and the run goes on. Progress reaches the pages as
// "autorun-status". A run stops at its next check once the generation moves
// on (autorun_request_abort): before each step, and at once in its start
// delay, a wait and the polls of a chain step. autorun_stop, for the
// account's sign-out and user switch, also waits for the run to end. Launch
// steps open or focus their application through quick launch and record what
// they launched in the ledger; the auto-logoff processes the ledger (no
// process is signalled on this platform: every entry is logged as gone and
// the file removed).
//
// The login run: a completed sign-in arms `auth::autorun_login_pending`; the
// first sync pass without errors calls autorun_after_clean_sync, which takes
// the mark and starts the sequence assigned to this device.
//
// What the runner uses outside the automations arrives through AutorunParts,
// connected by the wiring; every member but `spawn` is required. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "autorun/autorun_record.h"
#include "core/result.h"
#include "core/thread_group.h"
#include "quicklaunch/quicklaunch_app.h"

namespace quillon::autorun {

// How long autorun_stop waits for a run to end.
inline constexpr uint64_t kStopWaitMs = 5000;
inline constexpr uint64_t kChainStartWaitMs = 2000, kChainStartPollMs = 50;
inline constexpr uint64_t kChainRunWaitMs = 600000, kChainRunPollMs = 200;
inline constexpr uint64_t kDefaultForceKillSecs = 5;

struct AutorunParts {
  std::function<void(const nlohmann::ordered_json& payload)> emit_status;
  std::function<void(std::string_view notes)> notes_play;
  // Look-ups: true when found, an error text when the store failed.
  std::function<core::Result<bool>(const std::string& id)> monitor_profile_exists;
  std::function<core::Result<bool>(const std::string& id)> workspace_exists;
  // Starts the run thread; the group's spawn unless a test hands its own.
  std::function<core::Status(std::function<void()> body)> spawn;
};

void autorun_connect(AutorunParts parts);
AutorunParts autorun_parts();
std::vector<std::string> autorun_parts_missing();

std::atomic<bool>& autorun_running();
std::atomic<uint64_t>& autorun_generation();
core::ThreadGroup& autorun_threads();

// Refusals are only logged.
void autorun_start(const std::optional<std::string>& sequence_id, bool skip_delay, const std::string& source);
void autorun_request_abort(std::string_view reason);
// Aborts a running sequence (in its start delay too) and waits (at most
// kStopWaitMs on core::clock()) until its run has ended; false (logged at
// ERROR) when it did not end in time. Never from the run's own thread.
bool autorun_stop(std::string_view reason);
void autorun_autologoff(std::string_view reason, uint64_t force_kill_secs);
core::Status autorun_launch_app(const quicklaunch::QuickLaunchApp& item, CloseOnLogoff mode);

// The sync engine's call point after a pass without errors: takes the login
// mark and, while a verified session is signed in, starts the login run; a
// pass before the application exists skips it (a WARN line).
void autorun_after_clean_sync();
// Sign-out: the mark cleared, a run aborted, the ledger processed when
// `autologoffEnabled` is on.
void autorun_on_sign_out();
// A sign-in as another user: a run aborted and the ledger processed.
void autorun_on_user_switch();

// The computer name, else the host name, else "LocalHost"; trimmed; "this
// device" when empty.
std::string device_display_label();

}  // namespace quillon::autorun
