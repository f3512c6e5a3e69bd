#include "platform/macos/screen/screen_frames.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "core/clock.h"
#include "platform/host/displays.h"
#include "platform/macos/main_thread.h"

namespace quillon::platform::macos {

namespace {

struct ScreenCache {
  std::mutex mu;
  std::optional<core::SteadyTime> filled;
  std::vector<PointBounds> list;
};

ScreenCache& cache() {
  static auto* c = new ScreenCache;
  return *c;
}

struct Reply {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::vector<PointBounds>> value;
};

// The screens enumerated on the main thread; empty when nothing can be posted
// there yet (before start-up) or no answer comes within the limit.
std::vector<PointBounds> ask_main_thread() {
  auto reply = std::make_shared<Reply>();
  core::Clock& clk = core::clock();
  auto deadline = clk.now() + std::chrono::milliseconds(kScreenListReplyLimitMs);
  bool posted = post_to_main_thread([reply] {
    auto frames = screen_visible_frames_main_thread();
    {
      std::lock_guard g(reply->mu);
      reply->value = std::move(frames);
    }
    reply->cv.notify_all();
  });
  if (!posted) return {};
  std::unique_lock lk(reply->mu);
  if (!clk.wait_until(lk, reply->cv, deadline, [&] { return reply->value.has_value(); })) return {};
  return *reply->value;
}

double bounds_distance_sq(const PointBounds& b, double x, double y) {
  double dx = x < b.left ? b.left - x : (x > b.right ? x - b.right : 0);
  double dy = y < b.top ? b.top - y : (y > b.bottom ? y - b.bottom : 0);
  return dx * dx + dy * dy;
}

}  // namespace

std::vector<PointBounds> screen_visible_frames_main_thread() {
  std::vector<PointBounds> out;
  auto screens = host::ns_screens();
  if (screens.empty()) return out;
  double h = screens.front().frame.height;  // Cocoa's y axis points up from here
  for (const auto& s : screens) {
    const auto& v = s.visible_frame;
    double top = h - (v.y + v.height);
    out.push_back({v.x, top, v.x + v.width, top + v.height});
  }
  return out;
}

void screen_cache_clear() {
  std::lock_guard g(cache().mu);
  cache().filled.reset();
  cache().list.clear();
}

PointBounds screen_at_point_cached(double x, double y) {
  std::vector<PointBounds> list;
  {
    auto& c = cache();
    std::lock_guard g(c.mu);
    if (c.filled && !c.list.empty() &&
        std::chrono::duration_cast<std::chrono::seconds>(core::clock().now() - *c.filled).count() < 2) {
      list = c.list;
    }
  }
  if (list.empty()) {
    list = ask_main_thread();
    if (!list.empty()) {
      std::lock_guard g(cache().mu);
      cache().list = list;
      cache().filled = core::clock().now();
    }
  }
  for (const auto& b : list) {
    if (b.left <= x && x < b.right && b.top <= y && y < b.bottom) return b;
  }
  if (!list.empty()) {
    const PointBounds* best = &list.front();
    double best_d = bounds_distance_sq(*best, x, y);
    for (const auto& b : list) {
      double d = bounds_distance_sq(b, x, y);
      if (std::isless(d, best_d)) {
        best = &b;
        best_d = d;
      }
    }
    return *best;
  }
  auto displays = display_list_cached();
  for (const auto& d : displays) {
    if (x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height) {
      return {d.x, d.y, d.x + d.width, d.y + d.height};
    }
  }
  if (!displays.empty()) {
    const auto& d = displays.front();
    return {d.x, d.y, d.x + d.width, d.y + d.height};
  }
  return {x - 1000, y - 1000, x + 1000, y + 1000};
}

}  // namespace quillon::platform::macos
