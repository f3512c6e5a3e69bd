#include "net/loopback_server_workers.h"

namespace quillon::net {

namespace {
constexpr size_t kWorkerStack = 1024 * 1024;
thread_local const LoopbackWorkers* t_pool = nullptr;
}  // namespace

LoopbackWorkers::LoopbackWorkers(std::string name, size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads == 0 ? 1 : max_threads) {}

void LoopbackWorkers::reap_locked() {
  for (size_t id : ended_) {
    auto it = threads_.find(id);
    if (it == threads_.end()) continue;
    it->second.join();
    threads_.erase(it);
  }
  ended_.clear();
}

bool LoopbackWorkers::post(std::function<void()>& task) {
  std::unique_lock lk(mu_);
  if (stopping_) return false;
  reap_locked();
  if (idle_ <= tasks_.size() && threads_.size() < max_threads_) {
    size_t id = next_id_++;
    auto self = shared_from_this();
    auto t = core::spawn_thread(name_ + "-w", kWorkerStack, [self, id] { self->run(id); });
    if (t) {
      threads_.emplace(id, std::move(*t));
      ++idle_;
    } else if (threads_.empty()) {
      return false;
    }
  }
  tasks_.push_back(std::move(task));
  cv_.notify_one();
  return true;
}

void LoopbackWorkers::run(size_t id) {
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
  ended_.push_back(id);
  cv_.notify_all();
}

void LoopbackWorkers::stop(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lk(mu_);
  stopping_ = true;
  tasks_.clear();
  cv_.notify_all();
  // A stop from one of this pool's own tasks does not wait for itself.
  size_t self = t_pool == this ? 1 : 0;
  cv_.wait_until(lk, deadline, [&] { return threads_.size() - ended_.size() <= self; });
  reap_locked();
  // Threads still in a task are detached: they end when it returns.
  threads_.clear();
}

}  // namespace quillon::net
