// A stop signal: a flag that, once raised, ends at once every sleep and timed
// wait on the clock (core::Clock) made by a thread that watches it. Each
// thread of a core::ThreadGroup watches its group's signal, so telling the
// group to stop wakes its sleepers; the code they run asks stop_requested()
// after a sleep or a wait and ends its work early.
//
// A wait that the signal ends answers its condition as it stands (a timed
// wait whose condition does not hold reads as a time-out). Any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace quillon::core {

class StopSignal {
 public:
  // Raises the flag and wakes the watching threads' waits.
  void raise();
  bool raised() const { return raised_.load(std::memory_order_acquire); }

  // A wait on `cv` by a watching thread, registered for its length so that
  // raise() can wake it (the clocks use this).
  class Wait {
   public:
    Wait(StopSignal* s, std::condition_variable& cv);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

   private:
    StopSignal* s_;
    std::multiset<std::condition_variable*>::iterator at_;
  };

 private:
  std::atomic<bool> raised_{false};
  std::mutex mu_;
  std::multiset<std::condition_variable*> waits_;
};

// The signal the calling thread watches; null when it watches none.
StopSignal* current_stop_signal();
// True when the calling thread watches a signal that was raised.
bool stop_requested();

// Makes the calling thread watch `s` (may be null) for the life of the scope.
class WatchStopSignal {
 public:
  explicit WatchStopSignal(StopSignal* s);
  ~WatchStopSignal();
  WatchStopSignal(const WatchStopSignal&) = delete;
  WatchStopSignal& operator=(const WatchStopSignal&) = delete;

 private:
  StopSignal* previous_;
};

}  // namespace quillon::core
