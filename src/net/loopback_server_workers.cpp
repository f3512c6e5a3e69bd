#include "net/loopback_server_workers.h"

namespace quillon::net {

namespace {
constexpr size_t kWorkerStack = 1024 * 1024;
thread_local const LoopbackWorkers* t_pool = nullptr;
}  // namespace

core::ThreadGroup& loopback_threads() {
  static auto* g = new core::ThreadGroup("loopback");  // never destroyed: servers may stop at exit
  return *g;
}

LoopbackWorkers::LoopbackWorkers(std::string name, size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads == 0 ? 1 : max_threads) {}

bool LoopbackWorkers::post(std::function<void()>& task) {
  std::unique_lock lk(mu_);
  if (stopping_) return false;
  if (idle_ <= tasks_.size() && threads_ < max_threads_) {
    auto self = shared_from_this();
    ++threads_;
    ++idle_;
    auto t = loopback_threads().spawn_named(name_ + "-w", [self]() mutable {
      self->run();
      self = nullptr;
    }, kWorkerStack);
    if (!t) {
      --threads_;
      --idle_;
      if (threads_ == 0) return false;
    }
  }
  tasks_.push_back(std::move(task));
  cv_.notify_one();
  return true;
}

void LoopbackWorkers::run() {
  t_pool = this;
  std::unique_lock lk(mu_);
  for (;;) {
    bool woke = cv_.wait_for(lk, kWorkerLinger, [&] { return stopping_ || !tasks_.empty(); });
    if (stopping_ || !woke) break;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    --idle_;
    lk.unlock();
    task();
    task = nullptr;  // the task's captures go before the pool is told
    lk.lock();
    ++idle_;
  }
  --idle_;
  --threads_;
  t_pool = nullptr;
  cv_.notify_all();
}

void LoopbackWorkers::stop(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lk(mu_);
  stopping_ = true;
  tasks_.clear();
  cv_.notify_all();
  // A stop from one of this pool's own tasks does not wait for itself.
  size_t self = t_pool == this ? 1 : 0;
  cv_.wait_until(lk, deadline, [&] { return threads_ <= self; });
}

}  // namespace quillon::net
