#include "keyboard/pointer_cache.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "platform/macos/screen/displays.h"

namespace quillon::keyboard {

namespace {

// x in the high half, y in the low half, so the pair changes at once.
std::atomic<uint64_t> g_xy{0};
std::atomic<bool> g_valid{false};

int32_t clamp_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

uint64_t pack(int32_t x, int32_t y) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

}  // namespace

void pointer_cache_store(double x, double y) {
  g_xy.store(pack(clamp_i32(x), clamp_i32(y)));
  g_valid.store(true);
}

std::pair<int32_t, int32_t> pointer_location_cached() {
  if (!g_valid.load()) {
    auto [x, y] = platform::macos::cursor_location_pixels();
    g_xy.store(pack(x, y));
    g_valid.store(true);
    return {x, y};
  }
  uint64_t v = g_xy.load();
  return {static_cast<int32_t>(static_cast<uint32_t>(v >> 32)), static_cast<int32_t>(static_cast<uint32_t>(v))};
}

void pointer_cache_reset() { g_valid.store(false); }

}  // namespace quillon::keyboard
