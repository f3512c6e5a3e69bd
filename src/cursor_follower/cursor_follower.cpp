#include "cursor_follower/cursor_follower.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/logger.h"
#include "core/clock.h"
#include "core/thread.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/pointer/pointer_buttons.h"
#include "shell/windows.h"

namespace quillon::cursor_follower {

namespace mac = platform::macos;

namespace {

int32_t rnd(double v) { return mac::round_to_i32(v); }

bool row_before(const FollowerEntry& a, const FollowerEntry& b) {
  if (a.above != b.above) return !a.above;
  if (a.order != b.order) return a.order < b.order;
  return a.label < b.label;
}

struct Tracked {
  std::mutex mu;
  std::vector<FollowerEntry> list;
  std::atomic<size_t> count{0};
};
Tracked& tracked() {
  static auto* t = new Tracked;
  return *t;
}

struct Pending {
  std::mutex mu;
  std::vector<FollowerMove> moves;
  std::atomic<bool> scheduled{false};
};
Pending& pending() {
  static auto* p = new Pending;
  return *p;
}

struct Buttons {
  std::mutex mu;
  std::optional<core::SteadyTime> pressed_at, released_at;
  std::atomic<bool> active{false};
};
Buttons& buttons() {
  static auto* b = new Buttons;
  return *b;
}

struct Follower {
  std::mutex mu;
  std::condition_variable cv;
  bool woken = false;
  std::atomic<bool> idle{false};
  std::once_flag started;
};
Follower& follower() {
  static auto* f = new Follower;
  return *f;
}

void flush_moves() {
  auto& p = pending();
  p.scheduled.store(false);
  std::vector<FollowerMove> moves;
  {
    std::lock_guard g(p.mu);
    moves.swap(p.moves);
  }
  // The shell's frames are top-left points, y down, so no flip is needed.
  for (const auto& m : moves) {
    auto w = shell::window_find(m.label);
    if (!w) continue;
    auto [x, y] = mac::pixels_to_points(m.x, m.y);
    w->set_position(rnd(x), rnd(y));
  }
}

// Queues a pass's moves (one per window: a newer move replaces a window's
// pending one) and schedules one flush.
void queue_moves(const std::vector<FollowerMove>& moves) {
  auto& p = pending();
  {
    std::lock_guard g(p.mu);
    for (const auto& m : moves) {
      auto it = std::find_if(p.moves.begin(), p.moves.end(), [&](const FollowerMove& o) { return o.label == m.label; });
      if (it != p.moves.end()) it->x = m.x, it->y = m.y;
      else p.moves.push_back(m);
    }
  }
  if (!p.scheduled.exchange(true) && !mac::post_to_main_thread(flush_moves)) p.scheduled.store(false);
}

bool release_recent(const Buttons& b, core::SteadyTime now) {
  return b.released_at && now - *b.released_at < kReleaseHold;
}

void follower_loop() {
  auto& f = follower();
  for (;;) {
    {
      std::unique_lock lk(f.mu);
      f.idle.store(true);
      // A wake skipped while the loop was still polling is covered by the
      // count: it was raised before `idle` was read.
      while (tracked().count.load() == 0) {
        f.cv.wait(lk, [&] { return f.woken || tracked().count.load() > 0; });
        f.woken = false;
      }
      f.idle.store(false);
    }
    auto [bx, by] = mac::cursor_location_pixels();
    cursor_follower_place(bx, by);
    auto still = core::Millis(0);
    for (;;) {
      core::clock().pace(kPollInterval);  // the pointer moves in its own time
      if (tracked().count.load() == 0) break;
      auto [x, y] = mac::cursor_location_pixels();
      const bool changed = cursor_follower_button_check();
      const bool moved = x != bx || y != by;
      if (!moved && !changed) {
        still += kPollInterval;
        if (still < kStillAfter) continue;
        bool held;
        {
          auto& b = buttons();
          std::lock_guard g(b.mu);
          held = b.pressed_at || release_recent(b, core::clock().now());
        }
        if (held) continue;
        cursor_follower_place(bx, by);
        break;
      }
      cursor_follower_place(x, y);
      if (moved) {
        bx = x;
        by = y;
        still = core::Millis(0);
      }
    }
  }
}

void start_follower() {
  std::call_once(follower().started, [] {
    // Runs for the life of the process; the handle is kept, never joined.
    auto t = core::spawn_thread("cursor-follower", core::kDefaultThreadStack, follower_loop);
    if (!t) {
      app::session_log_line(app::LogLevel::Error, "cursor-follower", "thread could not start: " + t.error());
      return;
    }
    static auto* kept = new core::NamedThread(std::move(*t));
    (void)kept;
  });
}

}  // namespace

std::vector<FollowerMove> follower_layout(const std::vector<FollowerEntry>& entries, int32_t px, int32_t py,
                                          double scale, const mac::PixelRect& bounds, bool aside) {
  std::vector<FollowerMove> out;
  out.reserve(entries.size());
  if (aside) {
    const int32_t y = std::clamp(py, bounds.top, std::max(bounds.top, bounds.bottom));
    for (const auto& e : entries) out.push_back({e.label, bounds.right + kAsideOffset, y});
    return out;
  }
  const double s = std::max(1.0, std::isfinite(scale) ? scale : 1.0);
  const int64_t gap = rnd(kGap * s);
  for (bool above : {false, true}) {
    const size_t first = out.size();
    const int64_t x0 = int64_t{px} + rnd(kRowOffsetX * s);
    int64_t x = x0, end = x0;
    std::vector<int64_t> xs, ys;
    for (const auto& e : entries) {
      if (e.above != above) continue;
      const int64_t w = rnd(e.width * s), h = rnd(e.height * s);
      int64_t y = int64_t{py} + rnd(e.y_offset * s);
      if (e.above) y -= h;
      y = std::max<int64_t>(std::min<int64_t>(y, int64_t{bounds.bottom} - h), bounds.top);
      out.push_back({e.label, 0, 0});
      xs.push_back(x);
      ys.push_back(y);
      end = x + w;
      x = end + gap;
    }
    int64_t shift = 0;
    if (end > bounds.right) {
      shift = -(end - bounds.right);
      if (x0 + shift < bounds.left) shift = bounds.left - x0;
    }
    for (size_t i = 0; i < xs.size(); ++i) {
      out[first + i].x = static_cast<int32_t>(std::clamp<int64_t>(xs[i] + shift, INT32_MIN, INT32_MAX));
      out[first + i].y = static_cast<int32_t>(std::clamp<int64_t>(ys[i], INT32_MIN, INT32_MAX));
    }
  }
  return out;
}

void cursor_follower_track(const std::string& label, int32_t y_offset, int32_t width, int32_t height,
                           int32_t order, bool above) {
  auto w = shell::window_find(label);
  if (!w) {
    app::session_log_line(app::LogLevel::Warn, "cursor-follower", "activate: window '" + label + "' not found");
    return;
  }
  if (!w->native()) return;
  {
    auto& t = tracked();
    std::lock_guard g(t.mu);
    std::erase_if(t.list, [&](const FollowerEntry& e) { return e.label == label; });
    t.list.push_back({label, kRowOffsetX, y_offset, width, height, order, above});
    std::sort(t.list.begin(), t.list.end(), row_before);
    t.count.store(t.list.size());
  }
  cursor_follower_place_at_pointer();
  start_follower();
  cursor_follower_wake();
}

void cursor_follower_untrack(const std::string& label) {
  {
    auto& t = tracked();
    std::lock_guard g(t.mu);
    if (std::erase_if(t.list, [&](const FollowerEntry& e) { return e.label == label; }) == 0) return;
    t.count.store(t.list.size());
  }
  cursor_follower_place_at_pointer();
}

void cursor_follower_place(int32_t px, int32_t py) {
  auto& t = tracked();
  std::lock_guard g(t.mu);
  if (t.list.empty()) return;
  const bool aside = buttons().active.load();
  const double scale = aside ? 1.0 : mac::scale_factor_at_pixel(px, py);
  queue_moves(follower_layout(t.list, px, py, scale, mac::follower_default_bounds(), aside));
}

void cursor_follower_place_at_pointer() {
  auto [x, y] = mac::cursor_location_pixels();
  cursor_follower_place(x, y);
}

void cursor_follower_watchdog_pass() {
  if (cursor_follower_button_check() && cursor_follower_tracked_count() > 0) cursor_follower_place_at_pointer();
}

bool cursor_follower_button_check() {
  auto& b = buttons();
  const bool down = mac::pointer_buttons_down();
  const auto now = core::clock().now();
  bool active;
  {
    std::lock_guard g(b.mu);
    if (down) {
      if (!b.pressed_at) b.pressed_at = now;
      active = true;
    } else {
      b.pressed_at.reset();
      active = release_recent(b, now);
    }
  }
  return b.active.exchange(active) != active;
}

void cursor_follower_press_mark() {
  auto& b = buttons();
  std::lock_guard g(b.mu);
  if (!b.pressed_at) b.pressed_at = core::clock().now();
}

void cursor_follower_release_mark() {
  auto& b = buttons();
  std::lock_guard g(b.mu);
  b.released_at = core::clock().now();
}

bool cursor_follower_button_active() { return buttons().active.load(); }

void cursor_follower_wake() {
  auto& f = follower();
  if (!f.idle.load()) return;
  {
    std::lock_guard g(f.mu);
    f.woken = true;
  }
  f.cv.notify_one();
}

size_t cursor_follower_tracked_count() { return tracked().count.load(); }

std::vector<FollowerEntry> cursor_follower_entries() {
  auto& t = tracked();
  std::lock_guard g(t.mu);
  return t.list;
}

void cursor_follower_clear() {
  {
    auto& t = tracked();
    std::lock_guard g(t.mu);
    t.list.clear();
    t.count.store(0);
  }
  std::lock_guard g(pending().mu);
  pending().moves.clear();
}

bool webview_window_missing(const std::string& label) {
  return shell::window_find(label) == nullptr;
}

void log_indicator_shown(const std::string& label, bool cold, core::SteadyTime requested) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - requested).count();
  app::session_log_line(app::LogLevel::Info, "indicator",
                        "indicator shown: " + label + " path=webview cold=" + (cold ? "true" : "false") +
                            " request_to_visible_ms=" + std::to_string(ms));
}

}  // namespace quillon::cursor_follower
