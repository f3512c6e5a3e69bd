#include "tether/files/result_waiters.h"

#include <vector>

namespace quillon::tether {

void ResultWaiter::complete(uint8_t status) {
  {
    std::lock_guard g(mu_);
    if (status_) return;
    status_ = status;
  }
  cv_.notify_all();
}

std::optional<uint8_t> ResultWaiter::peek() {
  std::lock_guard g(mu_);
  return status_;
}

std::optional<uint8_t> ResultWaiter::wait_until(core::SteadyTime deadline) {
  std::unique_lock lk(mu_);
  core::clock().wait_until(lk, cv_, deadline, [&] { return status_.has_value(); });
  return status_;
}

std::shared_ptr<ResultWaiter> ResultWaiters::add(const std::string& fingerprint, uint64_t id) {
  auto w = std::make_shared<ResultWaiter>();
  std::lock_guard g(mu_);
  waiters_[{fingerprint, id}] = w;
  return w;
}

void ResultWaiters::remove(const std::string& fingerprint, uint64_t id) {
  std::lock_guard g(mu_);
  waiters_.erase({fingerprint, id});
}

bool ResultWaiters::deliver(const std::string& fingerprint, uint64_t id, uint8_t status) {
  std::shared_ptr<ResultWaiter> w;
  {
    std::lock_guard g(mu_);
    auto it = waiters_.find({fingerprint, id});
    if (it == waiters_.end()) return false;
    w = std::move(it->second);
    waiters_.erase(it);
  }
  w->complete(status);
  return true;
}

void ResultWaiters::release_device(const std::string& fingerprint, uint8_t status) {
  std::vector<std::shared_ptr<ResultWaiter>> released;
  {
    std::lock_guard g(mu_);
    for (auto it = waiters_.begin(); it != waiters_.end();) {
      if (it->first.first == fingerprint) {
        released.push_back(std::move(it->second));
        it = waiters_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& w : released) w->complete(status);
}

}  // namespace quillon::tether
