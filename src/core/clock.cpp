#include "core/clock.h"

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

#include "core/installed.h"
#include "core/stop_signal.h"

namespace quillon::core {

void Clock::pace(std::chrono::nanoseconds d) {
  StopSignal* stop = current_stop_signal();
  if (!stop) {
    std::this_thread::sleep_for(d);
    return;
  }
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock lk(mu);
  StopSignal::Wait registered(stop, cv);
  cv.wait_for(lk, d, [&] { return stop->raised(); });
}

SteadyTime RealClock::now_coarse() {
  // steady_clock is CLOCK_MONOTONIC, whose coarse reading shares its origin.
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return now();
  return SteadyTime(std::chrono::duration_cast<SteadyTime::duration>(std::chrono::seconds(ts.tv_sec) +
                                                                     std::chrono::nanoseconds(ts.tv_nsec)));
}

void RealClock::sleep_for(std::chrono::nanoseconds d) { pace(d); }

bool RealClock::wait_until(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                           SteadyTime deadline, const std::function<bool()>& pred) {
  StopSignal* stop = current_stop_signal();
  if (!stop) return cv.wait_until(lk, deadline, pred);
  StopSignal::Wait registered(stop, cv);
  cv.wait_until(lk, deadline, [&] { return pred() || stop->raised(); });
  return pred();
}

ManualClock::ManualClock(WallTime utc_start) : utc_start_(utc_start) {}

SteadyTime ManualClock::now() {
  std::lock_guard g(mu_);
  return SteadyTime{} + std::chrono::duration_cast<SteadyTime::duration>(offset_);
}

WallTime ManualClock::utc_now() {
  std::lock_guard g(mu_);
  return utc_start_ + std::chrono::duration_cast<WallTime::duration>(offset_);
}

void ManualClock::sleep_for(std::chrono::nanoseconds d) {
  StopSignal* stop = current_stop_signal();
  std::unique_lock g(mu_);
  StopSignal::Wait registered(stop, changed_);
  auto until = offset_ + d;
  ++waiters_;
  auto me = waiting_.insert(std::this_thread::get_id());
  auto deadline = deadlines_.emplace(std::this_thread::get_id(), until);
  changed_.notify_all();
  changed_.wait(g, [&] { return offset_ >= until || (stop && stop->raised()); });
  deadlines_.erase(deadline);
  waiting_.erase(me);
  --waiters_;
}

bool ManualClock::wait_until(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                             SteadyTime deadline, const std::function<bool()>& pred) {
  decltype(deadlines_)::iterator mine;
  {
    std::lock_guard g(mu_);
    cvs_.insert(&cv);
    ++waiters_;
    waiting_.insert(std::this_thread::get_id());
    mine = deadlines_.emplace(std::this_thread::get_id(),
                              std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()));
    changed_.notify_all();
  }
  StopSignal* stop = current_stop_signal();
  bool result;
  for (;;) {
    if (pred()) { result = true; break; }
    if (now() >= deadline || (stop && stop->raised())) { result = pred(); break; }
    // advance() notifies cv; the short real wait covers a notify that raced
    // with this check.
    cv.wait_for(lk, std::chrono::milliseconds(2));
  }
  std::lock_guard g(mu_);
  cvs_.erase(&cv);
  --waiters_;
  waiting_.erase(waiting_.find(std::this_thread::get_id()));
  deadlines_.erase(mine);
  return result;
}

void ManualClock::advance(std::chrono::nanoseconds d) {
  // The waiters' condition variables are notified with mu_ held: a waiter
  // takes its variable out of cvs_ under mu_ before it returns, and may
  // destroy it right after (a decision slot freed with its event), so only
  // under mu_ is every one of them known to be alive.
  std::lock_guard g(mu_);
  offset_ += d;
  changed_.notify_all();
  for (auto* cv : cvs_) cv->notify_all();
}

void ManualClock::set_utc(WallTime t) {
  std::lock_guard g(mu_);
  utc_start_ = t - std::chrono::duration_cast<WallTime::duration>(offset_);
}

bool ManualClock::sleeping(std::thread::id thread) const {
  std::lock_guard g(mu_);
  auto [from, to] = deadlines_.equal_range(thread);
  for (auto it = from; it != to; ++it)
    if (it->second > offset_) return true;
  return false;
}

int ManualClock::waiters() const {
  std::lock_guard g(mu_);
  return waiters_;
}

bool ManualClock::await_waiters(int n, std::chrono::milliseconds limit) const {
  std::unique_lock g(mu_);
  // Counts only waits whose deadline lies ahead: a sleeper that advance()
  // woke stays in the books until it runs again, and counting it would let a
  // test read results before the woken thread has produced them.
  return changed_.wait_for(g, limit, [&] {
    int ahead = 0;
    for (const auto& [thread, deadline] : deadlines_)
      if (deadline > offset_) ++ahead;
    return ahead >= n;
  });
}

bool ManualClock::await_thread_waiting(std::thread::id thread, std::chrono::milliseconds limit) const {
  std::unique_lock g(mu_);
  // Only a wait whose deadline lies ahead counts: a thread that advance()
  // woke is still in the books until it runs again, and a test that moved
  // the clock on again for it would push time far past what it meant to.
  return changed_.wait_for(g, limit, [&] {
    auto [from, to] = deadlines_.equal_range(thread);
    for (auto it = from; it != to; ++it)
      if (it->second > offset_) return true;
    return false;
  });
}

namespace {
struct RealClockMaker {
  std::shared_ptr<Clock> operator()() const { return std::make_shared<RealClock>(); }
};
using Clocks = Installed<Clock, RealClockMaker>;
}  // namespace

Clock& clock() { return Clocks::instance().get(); }

void set_clock(std::shared_ptr<Clock> c) { Clocks::instance().set(std::move(c)); }

}  // namespace quillon::core
