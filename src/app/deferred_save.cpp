#include "app/deferred_save.h"

#include <utility>

#include "app/logger.h"

namespace quillon::app {

core::ThreadGroup& deferred_save_threads() {
  static auto* g = new core::ThreadGroup("deferred-save");  // never destroyed: a save may run at exit
  return *g;
}

DeferredSave::DeferredSave(std::chrono::milliseconds delay, std::function<void()> save)
    : delay_(delay), save_(std::move(save)) {}

DeferredSave::~DeferredSave() {
  std::unique_lock lk(mu_);
  armed_ = false;
  cv_.notify_all();
  cv_.wait(lk, [&] { return !running_; });
}

void DeferredSave::arm() {
  {
    std::lock_guard lk(mu_);
    if (armed_) return;
    armed_ = true;
    due_ = core::clock().now() + delay_;
    cv_.notify_all();
    if (running_) return;
    running_ = true;
  }
  if (auto st = deferred_save_threads().spawn([this] { run(); }); !st) {
    session_log_line(LogLevel::Error, "store", "deferred save: no thread (" + st.error() + "); saving now");
    {
      std::lock_guard lk(mu_);
      armed_ = false;
      running_ = false;
    }
    cv_.notify_all();
    save_();
  }
}

void DeferredSave::disarm() {
  std::lock_guard lk(mu_);
  armed_ = false;
  cv_.notify_all();
}

bool DeferredSave::armed() const {
  std::lock_guard lk(mu_);
  return armed_;
}

void DeferredSave::run() {
  std::unique_lock lk(mu_);
  while (armed_) {
    // Ends at the deadline, at a disarm, or at once when the group stops.
    const auto due = due_;
    (void)core::clock().wait_until(lk, cv_, due, [&] { return !armed_ || due_ != due; });
    if (!armed_) break;
    if (due_ != due) continue;  // disarmed and armed again meanwhile: the new deadline holds
    if (core::clock().now() < due && !core::stop_requested()) continue;
    armed_ = false;
    lk.unlock();
    save_();
    lk.lock();
  }
  running_ = false;
  cv_.notify_all();
}

}  // namespace quillon::app
