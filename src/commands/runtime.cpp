#include "commands/runtime.h"

#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "app/logger.h"
#include "commands/runtime_asio.h"
#include "core/thread.h"

namespace quillon::commands {

namespace asio = boost::asio;

namespace {

// One io_context with its own threads; its work guard keeps them serving
// until the process ends.
struct Pool {
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  std::string start_error;
  int threads = 0;

  Pool(const char* name, int n) : guard(asio::make_work_guard(io)) {
    for (int i = 0; i < n; ++i) {
      auto s = core::spawn_detached(std::string(name) + "-" + std::to_string(i), [this] { serve(); });
      if (!s) {
        start_error = s.error();
        break;
      }
      ++threads;
    }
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

core::Status spawn_on(Pool& pool, std::function<void()> task) {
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
