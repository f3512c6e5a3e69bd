#include "madness/key_queue.h"

namespace quillon::madness {

namespace {
bool same_press(const QueuedKey& a, const QueuedKey& b) {
  return a.key == b.key && a.payload == b.payload && a.ch == b.ch && a.shift == b.shift && a.space == b.space;
}
}  // namespace

PushResult KeyQueue::push(const QueuedKey& k) {
  if (!entries_.empty()) {
    auto& last = entries_.back();
    if (same_press(last, k) && last.repeat < kQueueFoldMax) {
      ++last.repeat;
      last.enqueued = k.enqueued;
      return PushResult::Folded;
    }
  }
  if (entries_.size() >= kQueueCapacity) return PushResult::Dropped;
  QueuedKey e = k;
  e.repeat = 1;
  entries_.push_back(e);
  return PushResult::Appended;
}

std::optional<QueuedKey> KeyQueue::take_one() {
  if (entries_.empty()) return std::nullopt;
  QueuedKey one = entries_.front();
  one.repeat = 1;
  if (entries_.front().repeat <= 1)
    entries_.pop_front();
  else
    --entries_.front().repeat;
  return one;
}

bool KeyQueue::oldest_stale(core::SteadyTime now) const {
  return !entries_.empty() && now - entries_.front().enqueued > kQueueStale;
}

size_t KeyQueue::clear() {
  const size_t n = queued_presses(entries_);
  entries_.clear();
  return n;
}

size_t queued_presses(const std::deque<QueuedKey>& entries) {
  size_t n = 0;
  for (const auto& e : entries) n += e.repeat;
  return n;
}

}  // namespace quillon::madness
