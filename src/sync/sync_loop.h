// Starting and stopping sync, one pass on demand, and the background loop
// that decides when an automatic pass is due.
//
// sync_init builds the manager for the signed-in session, installs it and
// starts a loop (a later sync_init replaces both: the older loop is stopped
// and ends at once, or after the pass it is running). sync_stop ends the
// loop and drops the manager. The loop wakes every second (core::clock(), so tests drive it
// with the manual clock) and runs a pass, on its own thread, when one of its
// triggers is due:
//   startup   once per loop: from 2 s after the start when the zcrypt key is
//             held, after 10 s in any case, unless a pass ended meanwhile;
//   change    recorded changes have settled (5 s without a write, or 30 s
//             after the first), 30 s since the last pass, and a look at the
//             changed files finds one whose content really differs; three
//             change passes in a row that move nothing mute it until a pass
//             of another trigger;
//   interval  "syncIntervalSecs" since the later of the loop's start and the
//             last pass (re-read from sync_state.json every 60 ticks).
// ZORVA_SYNC_AUTO=0 stops every automatic pass (read each tick); a switched
// off sync skips them (the interval one with a WARN line).
//
// Threads: the loop, the pass after a sign-in and sign-out's bounded pass run
// in sync_threads(), which the end of the program waits for. Any thread may
// call these functions; they wait for a running pass where they take the
// manager.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/result.h"
#include "core/thread_group.h"
#include "sync/sync_pass.h"

namespace quillon::sync {

inline constexpr const char* kSyncNotInitialized = "Sync not initialized";
inline constexpr const char* kSyncExiting = "the program is exiting";

core::ThreadGroup& sync_threads();

// "Invalid proxy URL: …" and the like from building the manager, the
// reason the loop's thread could not start (the manager stays installed), or
// "the program is exiting" once sync_loop_stop_for_exit ran (nothing starts).
core::Status sync_init(const std::string& user_id, const std::string& session_token,
                       const std::string& device_fingerprint);
// One pass through the manager: "Sync not initialized" without one.
core::Result<SyncResult> sync_run_pass_now();
void sync_stop();

// Whether automatic passes are switched off for this process
// (ZORVA_SYNC_AUTO=0).
bool sync_auto_disabled();

// A pass waited for at most `limit` (sign-out): its result, its error, or
// none when the limit passed first (the pass goes on and is abandoned).
struct BoundedPass {
  bool timed_out = false;
  core::Result<SyncResult> outcome = core::err("");
};
BoundedPass sync_run_pass_within(std::chrono::milliseconds limit);

// Runs one pass on a thread of sync_threads() and hands its outcome to
// `done` there (the pass after a sign-in). False when the thread could not
// start.
bool sync_run_pass_detached(std::function<void(const core::Result<SyncResult>&)> done);

// The end of the program: the loop stops at once (the manager stays) and
// no later sync_init starts another.
void sync_loop_stop_for_exit();

// One background loop: its thread on sync_threads() and the pass it runs
// when a trigger is due. sync_init starts one whose pass is
// sync_run_pass_now and keeps it until sync stops, starts anew or the
// program ends; a test builds one with a stand-in pass. Dropping the object
// stops the loop without waiting for it (a running pass finishes first).
class SyncLoop {
 public:
  using PassRunner = std::function<core::Result<SyncResult>()>;
  explicit SyncLoop(PassRunner run_pass);
  ~SyncLoop();
  SyncLoop(const SyncLoop&) = delete;
  SyncLoop& operator=(const SyncLoop&) = delete;

  // Starts the thread; the reason when it could not start. Once only.
  core::Status start();
  // Ends the loop at its next wake, which this brings forward.
  void stop();
  // The loop's thread while it runs.
  std::optional<std::thread::id> thread() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillon::sync
