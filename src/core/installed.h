// A process-wide object that can be replaced (the clock, the console, the
// environment): read without a lock once installed, replaced under one.
// Replaced objects are kept, since a thread may still hold a reference to
// one, and the holder itself is never destroyed: threads that run on while
// the process exits (the tap thread, the hook workers) still use theirs
// after the static destructors have run.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace quillon::core {

// `Default` is a function object that makes the object used while none is
// installed (and after set(nullptr)); it is called under the holder's lock.
template <class T, class Default>
class Installed {
 public:
  static Installed& instance() {
    static auto* holder = new Installed;
    return *holder;
  }

  T& get() {
    if (T* p = raw_.load(std::memory_order_acquire)) return *p;
    std::lock_guard g(mu_);
    if (!current_) install_locked(Default{}());
    return *current_;
  }

  std::shared_ptr<T> shared() {
    (void)get();
    std::lock_guard g(mu_);
    return current_;
  }

  void set(std::shared_ptr<T> next) {
    std::lock_guard g(mu_);
    if (!next) next = Default{}();
    if (current_) retired_.push_back(current_);
    install_locked(std::move(next));
  }

 private:
  Installed() = default;
  void install_locked(std::shared_ptr<T> next) {
    current_ = std::move(next);
    raw_.store(current_.get(), std::memory_order_release);
  }

  std::mutex mu_;
  std::shared_ptr<T> current_;
  std::vector<std::shared_ptr<T>> retired_;
  std::atomic<T*> raw_{nullptr};
};

}  // namespace quillon::core
