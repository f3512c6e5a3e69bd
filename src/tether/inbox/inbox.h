// The inbox of incoming text: what another device pushed waits here, oldest
// first, until the drop gesture types it into the front application or the
// discard action throws it away. At most 20 items; an item waits at most
// 600 s (an expiry pass removes items that arrived 600 s ago or earlier).
//
// The count and the arrivals counter are atomics, so the indicator reads
// them without the queue's lock; arrivals only grows (one per stored item),
// which tells the indicator page about a new item even when the count stays.
// Time comes from the clock the inbox is built with. Any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"

namespace quillon::tether {

inline constexpr size_t kInboxCapacity = 20;
inline constexpr std::chrono::seconds kInboxItemLifetime{600};
inline constexpr std::chrono::seconds kInboxExpiryPeriod{5};

struct IncomingItem {
  std::string text;
  std::string sender_label;  // empty when the sender is not in the phone book
  core::SteadyTime arrived{};
};

class Inbox {
 public:
  // Without a clock, the process-wide one.
  explicit Inbox(core::Clock* clock = nullptr) : clock_(clock) {}

  struct Stored {
    size_t count = 0;    // items waiting after the store
    size_t dropped = 0;  // oldest items pushed out by the capacity
  };
  Stored store(std::string text, std::string sender_label);
  // The oldest item, taken out.
  std::optional<IncomingItem> take();
  // Puts an item back in front (a drop that failed to type it); the capacity
  // is not applied.
  void put_front(IncomingItem item);
  // Removes the items that arrived kInboxItemLifetime ago or earlier, keeping
  // the order of the rest; answers how many went.
  size_t expire();
  // Empties the inbox (tether shutdown, sign-out); answers how many went.
  size_t clear();

  size_t count() const { return count_.load(); }
  uint64_t arrivals() const { return arrivals_.load(); }

 private:
  core::Clock& clock() const { return clock_ ? *clock_ : core::clock(); }
  core::Clock* clock_;
  mutable std::mutex mu_;
  std::deque<IncomingItem> items_;
  std::atomic<size_t> count_{0};
  std::atomic<uint64_t> arrivals_{0};
};

}  // namespace quillon::tether
