// The outgoing result waiters: a file sender registers one per Offer under
// (device fingerprint, transfer id) and waits for the receiver's Result; the
// session reader hands each Result to its waiter, and a connection that ends
// hands status 255 to every waiter of its device. A Result nobody waits for
// is dropped. Any thread; the sender waits on the clock (core::clock()).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/clock.h"

namespace quillon::tether {

// A one-shot waiter: the first status handed to it stays.
class ResultWaiter {
 public:
  void complete(uint8_t status);
  // The status, when one arrived (never blocks).
  std::optional<uint8_t> peek();
  // Waits until a status arrives or `deadline` passes.
  std::optional<uint8_t> wait_until(core::SteadyTime deadline);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<uint8_t> status_;
};

class ResultWaiters {
 public:
  std::shared_ptr<ResultWaiter> add(const std::string& fingerprint, uint64_t id);
  void remove(const std::string& fingerprint, uint64_t id);
  // Hands the status to the waiter of (fingerprint, id) and removes it;
  // false when nobody waits for it.
  bool deliver(const std::string& fingerprint, uint64_t id, uint8_t status);
  // Hands `status` to every waiter of the device and removes them.
  void release_device(const std::string& fingerprint, uint8_t status);

 private:
  std::mutex mu_;
  std::map<std::pair<std::string, uint64_t>, std::shared_ptr<ResultWaiter>> waiters_;
};

}  // namespace quillon::tether
