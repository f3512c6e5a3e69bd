// A read-write lock whose writers are served in turn: a writer that asks
// waits for the readers inside to leave, and readers that come after it wait
// behind it, so a stream of status reads never starves a pass. Writers are
// served in the order they asked. try_lock takes the write side only when
// nobody holds or waits for the lock (a store save never waits for a pass).
// Any thread; not recursive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quillon::sync {

class FairRwLock {
 public:
  void lock() {
    std::unique_lock lk(mu_);
    const uint64_t ticket = next_ticket_++;
    changed_.wait(lk, [&] { return serving_ == ticket && !writer_ && readers_ == 0; });
    writer_ = true;
  }
  bool try_lock() {
    std::lock_guard g(mu_);
    if (writer_ || readers_ != 0 || serving_ != next_ticket_) return false;
    ++next_ticket_;
    writer_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard g(mu_);
      writer_ = false;
      ++serving_;
    }
    changed_.notify_all();
  }
  void lock_shared() {
    std::unique_lock lk(mu_);
    changed_.wait(lk, [&] { return !writer_ && serving_ == next_ticket_; });
    ++readers_;
  }
  void unlock_shared() {
    bool last = false;
    {
      std::lock_guard g(mu_);
      last = --readers_ == 0;
    }
    if (last) changed_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  uint64_t next_ticket_ = 0;  // the next writer's ticket
  uint64_t serving_ = 0;      // the writer served next (== next_ticket_: none waits)
  bool writer_ = false;
  uint64_t readers_ = 0;
};

}  // namespace quillon::sync
