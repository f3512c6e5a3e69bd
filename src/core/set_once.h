// SetOnce<T>: a process-wide cell that is filled at most once (the global
// application handle, `tap_event_sender`, the tray's item). Readers get null
// until it is filled. Any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace quillon::core {

template <class T>
class SetOnce {
 public:
  // Stores the value when the cell is empty. Returns false (and drops the value)
  // when it was filled already.
  bool set(T value) {
    std::lock_guard g(mu_);
    if (ptr_.load(std::memory_order_acquire)) return false;
    storage_ = std::make_unique<T>(std::move(value));
    ptr_.store(storage_.get(), std::memory_order_release);
    return true;
  }
  const T* get() const { return ptr_.load(std::memory_order_acquire); }
  T* get() { return ptr_.load(std::memory_order_acquire); }
  bool is_set() const { return get() != nullptr; }

 private:
  std::mutex mu_;
  std::unique_ptr<T> storage_;
  std::atomic<T*> ptr_{nullptr};
};

}  // namespace quillon::core
