#include "platform/host/run_loop.h"

#include <chrono>

#include "core/clock.h"

namespace quillon::platform::host {

void RunLoop::perform(std::function<void()> work) {
  {
    std::lock_guard g(mu_);
    queue_.push_back(std::move(work));
  }
  cv_.notify_all();
}

void RunLoop::stop() {
  {
    std::lock_guard g(mu_);
    stop_ = true;
  }
  cv_.notify_all();
}

RunLoopRef run_loop_current() {
  thread_local RunLoopRef loop = std::make_shared<RunLoop>();
  return loop;
}

int run_loop_run_in_mode(double seconds, bool return_after_source_handled) {
  RunLoopRef loop = run_loop_current();
  core::Clock& clk = core::clock();
  auto deadline = clk.now() + std::chrono::duration_cast<core::SteadyTime::duration>(
                                  std::chrono::duration<double>(seconds));
  std::unique_lock lk(loop->mu_);
  for (;;) {
    if (loop->stop_) {
      loop->stop_ = false;
      return kRunLoopStopped;
    }
    if (!loop->queue_.empty()) {
      auto work = std::move(loop->queue_.front());
      loop->queue_.pop_front();
      lk.unlock();
      work();
      lk.lock();
      if (return_after_source_handled) return kRunLoopHandledSource;
      continue;
    }
    // A replaced process clock (tests) ends the run, so the next one keeps time
    // with the new clock.
    if (clk.now() >= deadline || &core::clock() != &clk) return kRunLoopTimedOut;
    clk.wait_until(lk, loop->cv_, deadline, [&] {
      return loop->stop_ || !loop->queue_.empty() || &core::clock() != &clk;
    });
  }
}

}  // namespace quillon::platform::host
