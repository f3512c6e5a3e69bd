// A fixed-size single-producer single-consumer ring of trivially copyable
// items: the hand-off between the X thread and the threads around it. Push
// and pop never block and never allocate; push answers false when the ring
// is full. One thread pushes (or several, one at a time under a lock of
// their own), one thread pops.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace quillon::platform::x11 {

template <class T, size_t N>
class SpscRing {
  static_assert((N & (N - 1)) == 0, "the capacity is a power of two");
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  bool push(const T& item) {
    size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == N) return false;
    items_[head & (N - 1)] = item;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  bool pop(T& out) {
    size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    out = items_[tail & (N - 1)];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

 private:
  std::array<T, N> items_{};
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace quillon::platform::x11
