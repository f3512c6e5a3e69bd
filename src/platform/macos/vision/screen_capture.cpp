#include "platform/macos/vision/screen_capture.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/clock.h"
#include "platform/host/desktop.h"

namespace quillon::platform::macos {
namespace {

struct DisplayCache {
  std::mutex mu;
  bool filled = false;
  core::SteadyTime at{};
  std::vector<CaptureDisplay> displays;
  int queries = 0;
};

DisplayCache& cache() {
  static DisplayCache* c = new DisplayCache();
  return *c;
}

}  // namespace

core::Result<CaptureDisplay> sc_display_for_id(uint32_t display_id) {
  {
    std::lock_guard g(cache().mu);
    DisplayCache& c = cache();
    if (c.filled && core::clock().now() - c.at < kCaptureDisplayCacheLife) {
      for (const auto& d : c.displays) {
        if (d.id == display_id) return d;
      }
    }
  }
  auto ids = platform::host::desktop().screen_images().shareable_display_ids();
  std::vector<CaptureDisplay> displays;
  {
    std::lock_guard g(cache().mu);
    ++cache().queries;
  }
  if (!ids) return core::err(ids.error());
  for (uint32_t id : *ids) displays.push_back({id});
  std::lock_guard g(cache().mu);
  DisplayCache& c = cache();
  c.displays = displays;
  c.at = core::clock().now();
  c.filled = true;
  for (const auto& d : displays) {
    if (d.id == display_id) return d;
  }
  return core::err("display " + std::to_string(display_id) + " not shareable");
}

core::Result<platform::host::RgbImage> sc_capture_display_rect(const CaptureDisplay& display, double x, double y,
                                                               double width, double height, double scale) {
  int width_px = static_cast<int>(std::lround(width * scale));
  int height_px = static_cast<int>(std::lround(height * scale));
  auto image = platform::host::desktop().screen_images().capture(display.id, {x, y, width, height}, width_px, height_px);
  if (!image) return core::err(image.error());
  return std::move(image).value();
}

void capture_display_cache_clear() {
  std::lock_guard g(cache().mu);
  cache().filled = false;
  cache().displays.clear();
}

int capture_display_queries() {
  std::lock_guard g(cache().mu);
  return cache().queries;
}

}  // namespace quillon::platform::macos
