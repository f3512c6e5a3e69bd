// The keys typed while a modal-editing action runs: a ring of at most 16
// presses, oldest first, in which identical auto-repeated presses fold into
// one entry (up to 8), so a held key costs one slot. The queue decides only
// what is kept; the mode replays the presses in order once no action runs.
// Not thread-safe by itself: the mode holds its lock around every call.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/clock.h"
#include "platform/macos/tap/key.h"

namespace quillon::madness {

inline constexpr size_t kQueueCapacity = 16;
inline constexpr uint16_t kQueueFoldMax = 8;
inline constexpr std::chrono::seconds kQueueStale{5};
inline constexpr char32_t kNoChar = 0x110000;

struct QueuedKey {
  platform::macos::Key key;
  uint32_t payload = 0;  // the code of an unnamed key
  core::SteadyTime enqueued;
  uint64_t marker = 0;
  char32_t ch = kNoChar;
  uint16_t repeat = 1;
  bool ctrl = false, alt = false, shift = false, cmd = false, space = false;
};

enum class PushResult { Appended, Folded, Dropped };

class KeyQueue {
 public:
  // Folds into the newest entry when it is the same press, else appends;
  // drops the key when 16 entries are queued.
  PushResult push(const QueuedKey& k);
  // One press of the oldest entry (the entry goes when its last press does).
  std::optional<QueuedKey> take_one();
  // The oldest entry was queued more than 5 s before `now`.
  bool oldest_stale(core::SteadyTime now) const;
  // Empties the queue; the number of presses it held.
  size_t clear();
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const std::deque<QueuedKey>& entries() const { return entries_; }

 private:
  std::deque<QueuedKey> entries_;
};

// The sum of the repeat counts.
size_t queued_presses(const std::deque<QueuedKey>& entries);

}  // namespace quillon::madness
