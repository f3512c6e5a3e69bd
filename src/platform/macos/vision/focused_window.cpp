#include "platform/macos/vision/focused_window.h"

#include <mutex>

#include "core/clock.h"

namespace quillon::platform::macos {
namespace {

struct FocusedWindowCache {
  std::mutex mu;
  bool filled = false;
  core::SteadyTime at{};
  int32_t pid = 0;
  std::optional<OcrRect> frame;
};

FocusedWindowCache& cache() {
  static FocusedWindowCache* c = new FocusedWindowCache();
  return *c;
}

}  // namespace

std::optional<OcrRect> ax_focused_window_frame(int32_t pid) { return ax_focused_window_frame(ocr_sources(), pid); }

std::optional<OcrRect> ax_focused_window_frame(const OcrSources& sources, int32_t pid) {
  if (pid == 0) return std::nullopt;
  if (sources.ax_recently_missed && sources.ax_recently_missed(pid)) return std::nullopt;
  {
    std::lock_guard g(cache().mu);
    FocusedWindowCache& c = cache();
    if (c.filled && c.pid == pid && core::clock().now() - c.at < kFocusedWindowCacheLife) return c.frame;
  }
  if (!sources.read_focused_window) return std::nullopt;
  AxFocusedWindowReading reading = sources.read_focused_window(pid, kFocusedWindowAxTimeoutSeconds);
  if (!reading.created) return std::nullopt;
  std::optional<OcrRect> frame;
  if (reading.position && reading.size && reading.size->first > 0 && reading.size->second > 0) {
    auto [x, y] = *reading.position;
    auto [w, h] = *reading.size;
    frame = OcrRect{x, y, x + w, y + h};
  }
  std::lock_guard g(cache().mu);
  FocusedWindowCache& c = cache();
  c.filled = true;
  c.at = core::clock().now();
  c.pid = pid;
  c.frame = frame;
  return frame;
}

void focused_window_cache_clear() {
  std::lock_guard g(cache().mu);
  cache().filled = false;
}

}  // namespace quillon::platform::macos
