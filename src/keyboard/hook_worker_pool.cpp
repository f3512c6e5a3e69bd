#include "keyboard/hook_worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "core/console.h"
#include "core/thread.h"

namespace quillon::keyboard {

namespace {

struct Pool {
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable idle;
  std::deque<std::function<void()>> jobs;
  size_t running = 0;
  std::vector<std::thread::id> busy;  // the workers running a job
  bool started = false;
  std::vector<core::NamedThread> threads;  // joinable; they serve for the process's life
};

Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

void worker_loop() {
  auto& p = pool();
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lk(p.lock);
      p.work.wait(lk, [&] { return !p.jobs.empty(); });
      job = std::move(p.jobs.front());
      p.jobs.pop_front();
      ++p.running;
      p.busy.push_back(std::this_thread::get_id());
    }
    try {
      job();
    } catch (const std::exception& e) {
      core::print_err("[KeyboardHook] hook-worker job failed: {}", e.what());
    } catch (...) {
      core::print_err("[KeyboardHook] hook-worker job failed");
    }
    std::lock_guard lk(p.lock);
    --p.running;
    p.busy.erase(std::find(p.busy.begin(), p.busy.end(), std::this_thread::get_id()));
    if (p.jobs.empty() && p.running == 0) p.idle.notify_all();
  }
}

}  // namespace

core::Status hook_worker_pool_start() {
  auto& p = pool();
  {
    std::lock_guard lk(p.lock);
    if (p.started) return {};
    p.started = true;
  }
  size_t started = 0;
  std::string last_error;
  for (size_t i = 0; i < kHookWorkerThreads; ++i) {
    auto s = core::spawn_thread("hook-worker", core::kDefaultThreadStack, worker_loop);
    if (!s.ok()) {
      last_error = s.error();
      continue;
    }
    ++started;
    std::lock_guard lk(p.lock);
    p.threads.push_back(std::move(*s));
  }
  if (started == 0) {
    std::lock_guard lk(p.lock);
    p.started = false;
    return core::err("hook-worker pool could not start: " + last_error);
  }
  return {};
}

void hook_worker_post(std::function<void()> job) {
  auto& p = pool();
  std::lock_guard lk(p.lock);
  p.jobs.push_back(std::move(job));
  p.work.notify_one();
}

void hook_worker_pool_wait_idle() {
  auto& p = pool();
  std::unique_lock lk(p.lock);
  p.idle.wait(lk, [&] { return p.jobs.empty() && p.running == 0; });
}

bool hook_worker_pool_idle() {
  auto& p = pool();
  std::lock_guard lk(p.lock);
  return p.jobs.empty() && p.running == 0;
}

size_t hook_worker_pool_running() {
  auto& p = pool();
  std::lock_guard lk(p.lock);
  return p.running;
}

HookWorkerLoad hook_worker_pool_load() {
  auto& p = pool();
  std::lock_guard lk(p.lock);
  return {p.running, p.jobs.size(), p.busy};
}

size_t hook_worker_pool_queued() {
  auto& p = pool();
  std::lock_guard lk(p.lock);
  return p.jobs.size();
}

core::ThreadGroup& hook_short_threads() {
  static auto* g = new core::ThreadGroup("hook-short");  // never destroyed
  return *g;
}

}  // namespace quillon::keyboard
