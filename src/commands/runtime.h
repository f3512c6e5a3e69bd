// The asynchronous run time: one process-wide Asio io_context served by a
// small pool of worker threads for tasks that wait without blocking, and a
// separate blocking pool for work that blocks (files, security keys, HTTP
// requests made with a blocking client). Created on first use; its threads
// serve until runtime_shutdown().
//
// Any thread may submit work. Tasks must not throw; a task that does is
// caught and logged (target "runtime") so one bad task never ends a worker.
// Modules that use Asio directly take the io_context from runtime_asio.h
// (include it in .cpp files only).
#pragma once

#include <chrono>
#include <functional>

#include "core/result.h"

namespace quillon::commands {

inline constexpr int kRuntimeWorkers = 2;
inline constexpr int kBlockingWorkers = 4;

// Queue a short task on the run time's workers. Fails only when the run
// time's threads could not be started (the error says why).
core::Status runtime_spawn(std::function<void()> task);
// Queue blocking work on the blocking pool.
core::Status runtime_spawn_blocking(std::function<void()> task);

// At exit: refuses new work, lets queued work finish and waits for both
// pools' threads for at most `limit` in all; true when every thread ended.
// A thread still inside a task after that ends when the task returns.
bool runtime_shutdown(std::chrono::milliseconds limit);

}  // namespace quillon::commands
