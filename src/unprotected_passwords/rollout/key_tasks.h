// Starting the zcrypt key tasks, and the rollout report.
//
// zcrypt_start_key_tasks (start-up with a user signed in, the end of every
// sign-in and sync pass, zcrypt_retry):
//   1. the report, unless both sealLatched and gateOpen are set, the session
//      is not verified recently, or the last successful report started less
//      than 3600 s ago; at most one at a time;
//   2. the key fetch, unless in-memory key protection is unavailable (then
//      only the fetch-attempted flag is set), a key is held, or the session
//      is not verified recently; at most one at a time.
//
// zc_rollout_report_task: the "report" action with this build's version and
// "macos". A failure is WARN "version report failed: <error>" and leaves the
// spacing alone, so the next start reports again. zc_gate_open opens the
// container gate; seal_gate_open latches the seal rollout, reloads the store
// (which seals what is still plain on disk) and emits "zcrypt-ready".
//
// Times come from core::clock(). Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace quillon::unprotected_passwords {

inline constexpr int64_t kReportSpacingSeconds = 3600;
inline constexpr const char* kReportAppVersion = "1.0.4";

// What starting the tasks asks of the account and the run time.
struct KeyTaskStarter {
  std::function<bool()> session_verified_recently;
  // Runs a task on the asynchronous run time; false when it could not start.
  std::function<bool(std::function<void()>)> spawn;
};
void key_task_starter_set(KeyTaskStarter starter);

void zcrypt_start_key_tasks();
void zc_rollout_report_task(int64_t started_at);
void zc_gate_open_step();
// Reloads the store and logs a failure (ERROR "unprotected/seal": "reload
// after Z-Crypt key arrival failed: <error>").
void unprotected_seal_reload();

// The `zcrypt_status` reply: {available (a key is held), attempted (a fetch
// started since the key was last cleared), unprotectedSealing (the seal
// rollout is latched)}.
std::string zcrypt_status_json();

std::atomic<bool>& report_in_flight();
std::atomic<int64_t>& last_report_at();
// User switch: the next start reports at once.
void key_tasks_forget();

}  // namespace quillon::unprotected_passwords
