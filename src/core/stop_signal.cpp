#include "core/stop_signal.h"

#include <chrono>
#include <thread>

namespace quillon::core {

namespace {

thread_local StopSignal* t_signal = nullptr;

// A waiter that checked the flag just before it was raised may not be
// waiting yet when the first wake-up comes: raise() wakes the registered
// waits again, briefly, until they have left.
constexpr int kWakeRounds = 50;
constexpr std::chrono::milliseconds kWakePause{1};

}  // namespace

void StopSignal::raise() {
  raised_.store(true, std::memory_order_release);
  for (int round = 0; round < kWakeRounds; ++round) {
    {
      std::lock_guard g(mu_);
      if (waits_.empty()) return;
      for (auto* cv : waits_) cv->notify_all();
    }
    // Real time on purpose: this is the clock's own machinery.
    std::this_thread::sleep_for(kWakePause);
  }
}

StopSignal::Wait::Wait(StopSignal* s, std::condition_variable& cv) : s_(s) {
  if (!s_) return;
  std::lock_guard g(s_->mu_);
  at_ = s_->waits_.insert(&cv);
}

StopSignal::Wait::~Wait() {
  if (!s_) return;
  std::lock_guard g(s_->mu_);
  s_->waits_.erase(at_);
}

StopSignal* current_stop_signal() { return t_signal; }

bool stop_requested() { return t_signal && t_signal->raised(); }

WatchStopSignal::WatchStopSignal(StopSignal* s) : previous_(t_signal) { t_signal = s; }

WatchStopSignal::~WatchStopSignal() { t_signal = previous_; }

}  // namespace quillon::core
