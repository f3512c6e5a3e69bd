// DeferredSave: a save that waits a while after the first change it was told
// of, so that the changes of that while are written together (the use
// counts a store keeps in memory between writes). The save runs on a thread
// of deferred_save_threads(), at most once per armed while; a change told
// while the save runs arms the next one. Telling the group to stop (exit)
// runs a waiting save at once. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/clock.h"
#include "core/thread_group.h"

namespace quillon::app {

// The threads that run the deferred saves (waited for at exit).
core::ThreadGroup& deferred_save_threads();

class DeferredSave {
 public:
  DeferredSave(std::chrono::milliseconds delay, std::function<void()> save);
  // Waits for a save that runs now; a waiting one is dropped.
  ~DeferredSave();
  DeferredSave(const DeferredSave&) = delete;
  DeferredSave& operator=(const DeferredSave&) = delete;

  // A change waits: the save runs `delay` after the first change not yet
  // armed for. When no thread can be started the save runs here.
  void arm();
  // The change was written (or forgotten) meanwhile: no save is due.
  void disarm();
  bool armed() const;

 private:
  void run();

  const std::chrono::milliseconds delay_;
  const std::function<void()> save_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool armed_ = false;
  bool running_ = false;  // a thread serves this save
  core::SteadyTime due_{};
};

}  // namespace quillon::app
