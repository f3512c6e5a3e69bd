// What one change did to a list, when it touched one stretch of it: the
// items [at, at + removed) of the list before were replaced by the `added`
// items [at, at + added) of the list after, and every other item is the one
// it was, in its order. A reader that keeps something per item (an index)
// redoes only the stretch. Two stretches in a row make one (then_stretch).
#pragma once

#include <algorithm>
#include <cstddef>

namespace quillon::core {

struct ListStretch {
  size_t at = 0;
  size_t removed = 0;
  size_t added = 0;

  bool operator==(const ListStretch&) const = default;
};

// The one stretch that covers `first` and then `second` (which counts in
// the list `first` left), with every item between them counted as changed.
inline ListStretch then_stretch(const ListStretch& first, const ListStretch& second) {
  // In the middle list: first's items are [first.at, first.at + first.added),
  // second's old ones [second.at, second.at + second.removed).
  const size_t lo = std::min(first.at, second.at);
  const size_t hi = std::max(first.at + first.added, second.at + second.removed);
  // hi lies at or past both ends, so it maps to the lists before and after
  // by the two changes' growth.
  const size_t before_hi = hi - first.added + first.removed;
  const size_t after_hi = hi - second.removed + second.added;
  return {lo, before_hi - lo, after_hi - lo};
}

}  // namespace quillon::core
