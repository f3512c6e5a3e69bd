#include "expansion/deferred_flush.h"

#include "core/clock.h"
#include "expansion/expansion_check.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/pointer_cache.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/vision/focused_window.h"
#include "platform/macos/workspace/frontmost_app.h"

namespace quillon::expansion {

namespace mac = platform::macos;
using keyboard::hook_worker_post;
using keyboard::pointer_location_cached;

bool pointer_left_focus_window() {
  auto [px, py] = pointer_location_cached();
  if (auto d = mac::desktop_bounds_points()) {
    auto [x, y] = mac::pixels_to_points(px, py);
    if (x <= d->left + 3 || x >= d->right - 4 || y <= d->top + 3 || y >= d->bottom - 4) return true;
  }
  auto r = mac::ax_focused_window_frame(mac::front_pid());
  if (!r) return false;
  auto [left, top] = mac::points_to_pixels(r->left, r->top);
  auto [right, bottom] = mac::points_to_pixels(r->right, r->bottom);
  if (right <= left || bottom <= top) return false;
  return px < left || px > right || py < top || py > bottom;
}

void minato_flush_job(std::atomic<bool>* popup_visible, uint64_t g) {
  if (expansion_generation().load() != g) return;
  if (check_expansion_match(popup_visible, {.as_you_type = true, .final_check = true}))
    core::clock().sleep_for(kFlushSettle);
}

bool minato_flush_try(std::atomic<bool>* popup_visible) {
  uint64_t g = minato_pending_generation().load();
  if (g == 0 || g != expansion_generation().load()) return false;
  if (!pointer_left_focus_window()) return false;
  if (!minato_pending_generation().compare_exchange_strong(g, 0)) return false;
  hook_worker_post([popup_visible, g] { minato_flush_job(popup_visible, g); });
  return true;
}

keyboard::Verdict deferred_expansion_flush_step(keyboard::MoveCtx& c) {
  minato_flush_try(&c.flags.popup_visible);
  return keyboard::Verdict::Continue;
}

}  // namespace quillon::expansion
