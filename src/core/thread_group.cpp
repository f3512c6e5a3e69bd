#include "core/thread_group.h"

#include <vector>

namespace quillon::core {

ThreadGroup::~ThreadGroup() { wait_idle(); }

void ThreadGroup::reap_locked(std::unique_lock<std::mutex>& lk) {
  std::vector<NamedThread> finished;
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->done && it->thread.joinable()) {
      finished.push_back(std::move(it->thread));
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
  if (finished.empty()) return;
  lk.unlock();
  for (auto& t : finished) t.join();
  lk.lock();
}

Status ThreadGroup::spawn(std::function<void()> fn, size_t stack_size) {
  return spawn_named(name_, std::move(fn), stack_size);
}

Status ThreadGroup::spawn_named(std::string thread_name, std::function<void()> fn, size_t stack_size) {
  std::unique_lock lk(mu_);
  reap_locked(lk);
  auto entry = threads_.emplace(threads_.end());
  ++running_;
  auto started = spawn_thread(std::move(thread_name), stack_size, [this, entry, fn = std::move(fn)]() mutable {
    {
      std::lock_guard g(mu_);
      entry->id = std::this_thread::get_id();
    }
    {
      WatchStopSignal watch(&stop_);
      fn();
      fn = nullptr;  // the captures go before the group counts the thread as ended
    }
    std::lock_guard g(mu_);
    entry->done = true;
    --running_;
    changed_.notify_all();
  });
  if (!started) {
    threads_.erase(entry);
    --running_;
    return err(started.error());
  }
  entry->thread = std::move(*started);
  return {};
}

bool ThreadGroup::idle() const {
  std::lock_guard g(mu_);
  return running_ == 0;
}

std::vector<std::thread::id> ThreadGroup::busy() const {
  std::lock_guard g(mu_);
  std::vector<std::thread::id> out;
  for (const auto& e : threads_)
    if (!e.done) out.push_back(e.id);
  return out;
}

size_t ThreadGroup::running() const {
  std::lock_guard g(mu_);
  return running_;
}

void ThreadGroup::wait_idle() {
  std::unique_lock lk(mu_);
  // A thread's end takes the lock, so spawn has stored its handle by then.
  changed_.wait(lk, [&] { return running_ == 0; });
  reap_locked(lk);
}

}  // namespace quillon::core

namespace quillon::core {

bool ThreadGroup::wait_idle_for(std::chrono::milliseconds limit) {
  std::unique_lock lk(mu_);
  bool idle = changed_.wait_for(lk, limit, [&] { return running_ == 0; });
  reap_locked(lk);
  return idle;
}

}  // namespace quillon::core
