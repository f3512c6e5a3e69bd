#include "commands/runtime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "app/logger.h"
#include "commands/runtime_asio.h"
#include "core/clock.h"
#include "core/thread_group.h"

namespace quillon::commands {

namespace asio = boost::asio;

namespace {

// One io_context with its own threads; its work guard keeps them serving
// until shutdown.
struct Pool {
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  std::string start_error;
  int threads = 0;
  core::ThreadGroup group;

  Pool(const char* name, int n) : guard(asio::make_work_guard(io)), group(name) {
    for (int i = 0; i < n; ++i) {
      auto s = group.spawn_named(std::string(name) + "-" + std::to_string(i), [this] { serve(); });
      if (!s) {
        start_error = s.error();
        break;
      }
      ++threads;
    }
  }

  // Lets the queued work finish for at most `limit`, then stops the
  // context: a thread inside a task ends when the task returns.
  bool shut_down(std::chrono::milliseconds limit) {
    guard.reset();
    if (group.wait_idle_for(limit)) return true;
    io.stop();
    return false;
  }

  void serve() {
    for (;;) {
      try {
        io.run();
        return;
      } catch (const std::exception& e) {
        app::session_log_line(app::LogLevel::Error, "runtime", std::string("task failed: ") + e.what());
      } catch (...) {
        app::session_log_line(app::LogLevel::Error, "runtime", "task failed: unknown exception");
      }
    }
  }

  core::Status usable() const {
    if (threads == 0) return core::err("the asynchronous run time could not start: " + start_error);
    return {};
  }
};

Pool& workers() {
  static Pool* p = new Pool("async-rt", kRuntimeWorkers);
  return *p;
}

Pool& blocking() {
  static Pool* p = new Pool("blocking", kBlockingWorkers);
  return *p;
}

std::atomic<bool> g_shut{false};

core::Status spawn_on(Pool& pool, std::function<void()> task) {
  if (g_shut.load()) return core::err("the asynchronous run time has shut down");
  if (auto s = pool.usable(); !s) return s;
  asio::post(pool.io, std::move(task));
  return {};
}

}  // namespace

core::Status runtime_spawn(std::function<void()> task) { return spawn_on(workers(), std::move(task)); }

core::Status runtime_spawn_blocking(std::function<void()> task) { return spawn_on(blocking(), std::move(task)); }

core::Result<asio::io_context*> runtime_io_context() {
  if (auto s = workers().usable(); !s) return std::move(s).take_error();
  return &workers().io;
}

}  // namespace quillon::commands

namespace quillon::commands {

bool runtime_shutdown(std::chrono::milliseconds limit) {
  if (g_shut.exchange(true)) return true;
  // Tasks that sleep on the clock wake now.
  workers().group.request_stop();
  blocking().group.request_stop();
  auto start = core::clock().now();
  bool w = workers().shut_down(limit);
  auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - start);
  bool b = blocking().shut_down(std::max(left, std::chrono::milliseconds(0)));
  return w && b;
}

}  // namespace quillon::commands
