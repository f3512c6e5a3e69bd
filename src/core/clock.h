// The one source of time. Every delay, debounce and time-out asks core::clock()
// (or a Clock handed in) instead of the standard clocks, so tests can replace
// it with a ManualClock and advance time instead of waiting for it.
//
// Sleeps and timed waits of a thread that watches a stop signal (every thread
// of a core::ThreadGroup does, core/stop_signal.h) end as soon as the signal
// is raised; a timed wait then answers its condition as it stands.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <thread>

namespace quillon::core {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Millis = std::chrono::milliseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time for delays and time-outs.
  virtual SteadyTime now() = 0;
  // A cheaper reading of the same time that may lag behind now() by up to
  // kCoarseLag (the system clock's last tick), never run ahead of it: a loop
  // that checks a deadline on every turn reads this, and asks now() only
  // once the deadline is within kCoarseLag (coarse_past).
  virtual SteadyTime now_coarse() { return now(); }
  static constexpr std::chrono::milliseconds kCoarseLag{50};
  // Exactly now() >= deadline, reading now() only when it could be true.
  bool coarse_past(SteadyTime deadline) {
    if (now_coarse() + kCoarseLag < deadline) return false;
    return now() >= deadline;
  }
  // Wall-clock (UTC) time for time stamps.
  virtual WallTime utc_now() = 0;
  virtual void sleep_for(std::chrono::nanoseconds d) = 0;
  // Waits on cv (with lk held) until pred() or the deadline. Returns pred().
  virtual bool wait_until(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                          SteadyTime deadline, const std::function<bool()>& pred) = 0;

  bool wait_for(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                std::chrono::nanoseconds d, const std::function<bool()>& pred) {
    return wait_until(lk, cv, now() + std::chrono::duration_cast<SteadyTime::duration>(d), pred);
  }

  // A pause between polls of something outside the program that keeps its
  // own time (a device's status): real time on every clock, since a
  // ManualClock cannot move the device on, but it ends as soon as the
  // thread's stop signal is raised.
  virtual void pace(std::chrono::nanoseconds d);
};

class RealClock final : public Clock {
 public:
  SteadyTime now() override { return std::chrono::steady_clock::now(); }
  // CLOCK_MONOTONIC_COARSE: the clock of now() as at its last tick.
  SteadyTime now_coarse() override;
  WallTime utc_now() override { return std::chrono::system_clock::now(); }
  void sleep_for(std::chrono::nanoseconds d) override;
  bool wait_until(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                  SteadyTime deadline, const std::function<bool()>& pred) override;
};

// Time stands still until advance() is called. Sleepers and timed waiters wake
// when the time passes their deadline.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(WallTime utc_start = WallTime{} + std::chrono::hours(24 * 365 * 56));

  SteadyTime now() override;
  WallTime utc_now() override;
  void sleep_for(std::chrono::nanoseconds d) override;
  bool wait_until(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                  SteadyTime deadline, const std::function<bool()>& pred) override;

  void advance(std::chrono::nanoseconds d);
  void set_utc(WallTime t);
  // Number of threads currently inside sleep_for or wait_until on this clock.
  int waiters() const;
  // Whether that thread waits on this clock for a deadline that lies ahead: a
  // thread that advance() woke no longer counts, even before it has run
  // again. A test moves the clock on only while every thread it waits for is
  // such a sleeper.
  bool sleeping(std::thread::id thread) const;
  // Blocks (in real time, at most `limit`) until at least n threads wait on this clock.
  bool await_waiters(int n, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;
  // Blocks (in real time, at most `limit`) until that thread waits on this clock.
  bool await_thread_waiting(std::thread::id thread, std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::chrono::nanoseconds offset_{0};
  WallTime utc_start_;
  std::set<std::condition_variable*> cvs_;
  int waiters_ = 0;
  std::multiset<std::thread::id> waiting_;
  std::multimap<std::thread::id, std::chrono::nanoseconds> deadlines_;
};

// The process-wide clock: a RealClock unless a test installed another.
Clock& clock();
// Replaces the process-wide clock (tests only); nullptr restores the real one.
void set_clock(std::shared_ptr<Clock> c);

}  // namespace quillon::core
