// The running input path for these tests: the channel, the dispatch worker
// with a router the test chooses, the published sender, the pipeline's
// application handle and the tap thread with its taps installed, started once
// per test process. Also the session log of the test process.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/macos/tap/hook_event.h"

namespace harness {

using quillon::platform::macos::HookEvent;

// Starts the input path once; later calls return at once.
void ensure_pipeline();
// The router the worker uses (default: pass everything). Reset by clear_routed.
void set_router(std::function<bool(const HookEvent&)> router);

struct Routed {
  HookEvent event;
  bool autorepeat;  // key_event_is_autorepeat while it was routed
};
std::vector<Routed> routed();
// Waits until the worker has handled everything sent so far, then forgets what
// was routed and restores the pass-everything router.
void clear_routed();
// Waits until the worker has handled everything sent so far.
void worker_barrier();
// Waits until the host has processed every event posted so far.
void host_barrier();

// Events emitted to windows through the pipeline hooks: "label event payload".
std::vector<std::string> emitted();
std::vector<bool> popup_ignore_mouse_calls();

// The session log open now: the test's own (desktop_session_log.h), or one
// opened for the process when no test has one.
std::string log_text();
// Number of lines containing `needle`.
size_t log_count(std::string_view needle);
// Waits (at most ~5 s real time) until log_count(needle) >= n.
bool log_wait(std::string_view needle, size_t n);

std::string describe(const HookEvent& e);

// Ends a fresh-process test child: removes this process's log folder and
// exits with 0 when ok.
[[noreturn]] void child_exit(bool ok);

}  // namespace harness
