// The hook-worker pool: a fixed number of threads named "hook-worker" that
// run the hook's jobs (expansion jobs, deferred checks, feature jobs) so the
// dispatch thread never waits. Posting never blocks. Started by
// keyboard_listener_start; jobs posted before it starts run once it does.
// Any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "core/result.h"
#include "core/thread_group.h"

namespace quillon::keyboard {

inline constexpr size_t kHookWorkerThreads = 4;

// Starts the threads (once); a thread that cannot start is reported.
core::Status hook_worker_pool_start();
void hook_worker_post(std::function<void()> job);
// Blocks until no job is queued or running (tests and shutdown).
void hook_worker_pool_wait_idle();
// True when no job is queued or running.
bool hook_worker_pool_idle();
// Jobs running now and jobs waiting for a thread (tests: a manual clock
// moves on once every started job sleeps on it).
size_t hook_worker_pool_running();
size_t hook_worker_pool_queued();
// Both, read together (a job moves from queued to running under one lock),
// with the threads running a job now.
struct HookWorkerLoad {
  size_t running = 0;
  size_t queued = 0;
  std::vector<std::thread::id> busy;
};
HookWorkerLoad hook_worker_pool_load();

// The short threads of the hook (smooth scrolls, the tab-to-end indicator's
// show); shutdown and tests wait for them.
core::ThreadGroup& hook_short_threads();

}  // namespace quillon::keyboard
