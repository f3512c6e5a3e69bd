#include "references/upkeep/search_lists_job.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/logger.h"
#include "core/stoppable_runs.h"
#include "core/thread.h"
#include "references/storage/connection.h"
#include "references/storage/search_lists.h"
#include "references/storage/storage_dir.h"

namespace quillon::references {

namespace {

constexpr const char* kListsTarget = "references/search";
// Papers tokenized per step: a step's write transaction stays short.
constexpr size_t kRowsPerStep = 1000;
constexpr auto kBetweenSteps = std::chrono::milliseconds(5);

void lists_log(const std::string& message) { app::session_log_line(app::LogLevel::Info, kListsTarget, message); }

core::StoppableRuns& lists_runs() {
  static auto* r = new core::StoppableRuns();  // never destroyed: a run may end at exit
  return *r;
}

struct Running {
  std::mutex mu;
  std::condition_variable idle;
  bool on = false;
  bool enabled = false;  // an account's context is built and not stopped
};

Running& running() {
  static auto* r = new Running();
  return *r;
}

void finish() {
  Running& r = running();
  std::lock_guard g(r.mu);
  r.on = false;
  r.idle.notify_all();
}

void run(uint64_t generation) {
  // The schema and its migrations are the shared connection's to apply; the
  // run then works through a connection of its own.
  bool due = false;
  {
    auto lock = references_db_lock();
    if (!lock) return;
    due = search_lists_state(lock->db()) != ListsState::Current;
  }
  if (!due) return;
  auto db = Db::open(references_db_path(), kReferencesBusyTimeoutMs);
  if (!db) {
    app::session_log_line(app::LogLevel::Error, kListsTarget, "search lists: " + db.error());
    return;
  }
  size_t steps = 0;
  for (;;) {
    if (!lists_runs().current(generation)) {
      lists_log("search lists: stopped with the account after " + std::to_string(steps) + " step(s)");
      return;
    }
    std::string progress;
    // A step's writes hold the library's lock, as every other write does: a
    // transaction of the shared connection that reads and then writes would
    // otherwise fail at its write when a step committed between the two (its
    // snapshot out of date). The steps' long reading is done outside it.
    auto done = search_lists_build_step(**db, kRowsPerStep, &progress, kSearchListsBlockRows,
                                        [](const std::function<core::Status()>& write) -> core::Status {
                                          auto lock = references_db_lock();
                                          if (!lock) return std::move(lock).take_error();
                                          return write();
                                        });
    if (!done) {
      app::session_log_line(app::LogLevel::Error, kListsTarget,
                            "search lists: stopped: " + done.error() + "; the full-text index answers searches");
      return;
    }
    ++steps;
    if (!progress.empty()) lists_log(progress);
    if (*done) return;
    // A pause between steps, so that a search or a write waiting for the
    // library's lock has it before the next step's writes.
    std::this_thread::sleep_for(kBetweenSteps);
  }
}

}  // namespace

void references_search_lists_upkeep_enable() {
  Running& r = running();
  std::lock_guard g(r.mu);
  r.enabled = true;
}

void references_search_lists_upkeep() {
  uint64_t generation = 0;
  {
    Running& r = running();
    std::lock_guard g(r.mu);
    if (r.on || !r.enabled) return;
    r.on = true;
    // Counted in while the account may still run it: a stop that comes
    // after ends this run's generation and waits for it.
    generation = lists_runs().begin();
  }
  auto st = core::spawn_detached("refs-search-lists", [generation] {
    run(generation);
    lists_runs().end();
    finish();
  });
  if (!st) {
    lists_runs().end();
    finish();
    app::session_log_line(app::LogLevel::Error, kListsTarget, "search lists: the upkeep could not start: " + st.error());
  }
}

void references_search_lists_upkeep_stop() {
  {
    Running& r = running();
    std::lock_guard g(r.mu);
    r.enabled = false;
  }
  lists_runs().stop();
}

void references_search_lists_upkeep_wait_idle() {
  Running& r = running();
  std::unique_lock g(r.mu);
  r.idle.wait(g, [&] { return !r.on; });
}

}  // namespace quillon::references
