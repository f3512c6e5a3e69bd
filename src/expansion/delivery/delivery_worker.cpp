#include "expansion/delivery/delivery_worker.h"

#include <string>

#include "app/logger.h"

namespace quillon::expansion {

core::Status DeliveryWorker::run_after(std::chrono::nanoseconds delay, std::function<void()> task) {
  const auto due = core::clock().now() + std::chrono::duration_cast<core::SteadyTime::duration>(delay);
  std::unique_lock lk(mu_);
  if (!thread_started_) {
    auto t = core::spawn_thread("delivery", core::kDefaultThreadStack, [this] { loop(); });
    if (!t.ok()) return core::err(t.error());
    thread_ = std::move(t.value());
    thread_started_ = true;
  }
  tasks_.emplace(std::pair{due, next_++}, std::move(task));
  changed_.notify_all();
  return {};
}

void DeliveryWorker::loop() {
  std::unique_lock lk(mu_);
  thread_id_ = std::this_thread::get_id();
  for (;;) {
    if (tasks_.empty()) {
      changed_.notify_all();  // idle
      if (stopping_) return;
      changed_.wait(lk, [&] { return !tasks_.empty() || stopping_; });
      continue;
    }
    auto first = tasks_.begin();
    const auto key = first->first;
    if (!stopping_ && core::clock().now() < key.first) {
      // Woken early by a new task (perhaps due sooner) or the stop.
      waiting_for_ = key;
      core::clock().wait_until(lk, changed_, key.first, [&] { return wait_ended(); });
      waiting_for_.reset();
      continue;
    }
    auto task = std::move(first->second);
    tasks_.erase(first);
    running_task_ = true;
    lk.unlock();
    task();
    task = nullptr;  // what it holds goes before the worker reads idle
    lk.lock();
    running_task_ = false;
  }
}

bool DeliveryWorker::idle() const {
  std::lock_guard g(mu_);
  return tasks_.empty() && !running_task_;
}

bool DeliveryWorker::wait_ended() const {
  return stopping_ || tasks_.empty() || tasks_.begin()->first != *waiting_for_;
}

std::vector<std::thread::id> DeliveryWorker::busy() const {
  std::lock_guard g(mu_);
  if (tasks_.empty() && !running_task_) return {};
  // A wait that a new task or the stop has ended is no sleep, though the
  // thread has not woken yet: it is about to run.
  if (waiting_for_ && wait_ended()) return {std::thread::id()};
  return {thread_id_};
}

void DeliveryWorker::wait_idle() {
  std::unique_lock lk(mu_);
  changed_.wait(lk, [&] { return tasks_.empty() && !running_task_; });
}

void DeliveryWorker::stop() {
  std::lock_guard one(stop_mu_);
  std::unique_lock lk(mu_);
  if (!thread_started_ || std::this_thread::get_id() == thread_id_) return;
  stopping_ = true;
  changed_.notify_all();
  lk.unlock();
  thread_.join();
  lk.lock();
  thread_started_ = false;
  stopping_ = false;
  thread_id_ = {};
  if (tasks_.empty()) return;
  // Handed in after the thread had run the last task out: a new thread runs
  // it on its own schedule.
  auto t = core::spawn_thread("delivery", core::kDefaultThreadStack, [this] { loop(); });
  if (!t.ok()) {
    app::session_log_line(app::LogLevel::Warn, "expansion",
                          "delivery worker not started again (" + t.error() + "): " +
                              std::to_string(tasks_.size()) + " task(s) dropped");
    tasks_.clear();
    changed_.notify_all();
    return;
  }
  thread_ = std::move(t.value());
  thread_started_ = true;
}

DeliveryWorker& delivery_worker() {
  // Never destroyed: the exit stops it (expansion_delivery_stop) and a
  // pipeline may still hand in a task while the process ends.
  static auto* w = new DeliveryWorker;
  return *w;
}

void expansion_delivery_stop() { delivery_worker().stop(); }

}  // namespace quillon::expansion
