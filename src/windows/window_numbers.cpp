#include "windows/window_numbers.h"

#include <atomic>

#include "core/clock.h"

namespace quillon::windows {

namespace {

std::atomic<uint64_t> g_gen{0};
std::atomic<int64_t> g_at_ms{0};

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now().time_since_epoch()).count();
}

}  // namespace

void window_numbers_invalidate() {
  g_gen.fetch_add(1);
  // 0 means never: a clock that starts at 0 still records the change.
  const int64_t t = now_ms();
  g_at_ms.store(t == 0 ? 1 : t);
}

uint64_t window_numbers_gen() { return g_gen.load(); }

int64_t window_numbers_invalidated_at_ms() { return g_at_ms.load(); }

bool window_numbers_recently_invalidated() {
  const int64_t at = g_at_ms.load();
  return at != 0 && now_ms() - at < kWindowNumbersSettle.count();
}

}  // namespace quillon::windows
