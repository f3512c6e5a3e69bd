#include "platform/macos/vision/region_screenshot.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/logger.h"
#include "clipboard/pasteboard_item.h"
#include "core/clock.h"
#include "core/result.h"
#include "core/thread.h"
#include "platform/host/displays.h"
#include "platform/host/event.h"
#include "platform/host/screen_images_png.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/vision/screen_capture.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "platform/macos/macos_threads.h"

namespace quillon::platform::macos {

namespace {

constexpr std::string_view kTarget = "power-user/drag";
std::atomic<uint64_t> g_flash{0};

void sleep(std::chrono::milliseconds d) { core::clock().sleep_for(d); }

void call(const std::function<void()>& fn) {
  if (fn) fn();
}

void chirp(const DragFeedback& f) {
  if (f.chirp) f.chirp("p");
}

// Capture, encode and write; the failure text on failure.
core::Status capture_to_pasteboard(double x, double y, double w, double h) {
  auto ids = host::cg_active_display_list(kMaxDisplays);
  if (!ids) return core::err("no display under the region");
  std::optional<std::pair<uint32_t, host::HostRect>> display;
  for (uint32_t id : *ids) {
    auto b = host::cg_display_bounds(id);
    if (x + 1 >= b.x && x + 1 < b.x + b.width && y + 1 >= b.y && y + 1 < b.y + b.height) {
      display = {id, b};
      break;
    }
  }
  if (!display) return core::err("no display under the region");
  const auto& b = display->second;
  double left = std::max(x, b.x), top = std::max(y, b.y);
  double right = std::min(x + w, b.x + b.width), bottom = std::min(y + h, b.y + b.height);
  if (right - left < 2 || bottom - top < 2) return core::err("empty region");
  double scale = std::max(1.0, scale_factor_at(left, top));
  auto handle = sc_display_for_id(display->first);
  if (!handle) return core::err(handle.error());
  auto image = sc_capture_display_rect(*handle, left - b.x, top - b.y, right - left, bottom - top, scale);
  if (!image) return core::err(image.error());
  auto png = host::png_encode(*image);
  if (!png) return core::err("PNG encoding failed");
  clipboard::PasteboardItem item;
  item.entries.emplace_back("public.png", std::move(*png));
  return pasteboard_write_item(item);
}

void screenshot(int32_t sx, int32_t sy, int32_t cx, int32_t cy, const DragFeedback& f) {
  int32_t dx = std::abs(cx - sx), dy = std::abs(cy - sy);
  if (dx < 2 || dy < 2) {
    chirp(f);
    return;
  }
  int32_t px = std::min(sx, cx), py = std::min(sy, cy);
  auto [x, y] = pixels_to_points(px, py);
  double s = scale_factor_at(x, y);
  call(f.overlays_generation_advance);
  call(f.overlays_hide);
  sleep(kScreenshotHideWait);

  core::Status st = capture_to_pasteboard(x, y, dx / s, dy / s);

  call(f.overlays_show_if_active);
  call(f.emit_state);
  if (!st.ok()) {
    app::session_log_line(app::LogLevel::Warn, kTarget, "screenshot capture failed: " + st.error());
    chirp(f);
    return;
  }
  app::session_log_line(app::LogLevel::Info, kTarget,
                        "screenshot copied to clipboard w=" + std::to_string(dx) + " h=" + std::to_string(dy));
  if (auto notes = desktop_parts().musical_notes_play) notes("cg");
  uint64_t mine = g_flash.fetch_add(1) + 1;
  const nlohmann::ordered_json payload = {{"active", false}, {"flash", true}, {"x", px},
                                          {"y", py},       {"w", dx},       {"h", dy}};
  if (!f.overlay_emit) return;
  f.overlay_emit("power-user-drag", payload);
  (void)macos_threads().spawn_named("flash-clear", [mine, emit = f.overlay_emit] {
    sleep(kScreenshotFlashLife);
    if (g_flash.load() == mine) emit("power-user-drag", nlohmann::ordered_json{{"active", false}});
  });
}

core::Status post_mouse(uint32_t type, double x, double y) {
  auto e = host::event_create_mouse(synthetic_event_source(), type, {x, y}, 0);
  if (e) e->set_flags(0);
  return post_marked_event(e);
}

void replay_drag(int32_t sx, int32_t sy, int32_t cx, int32_t cy) {
  if (sx == cx && sy == cy) return;
  auto [ax, ay] = pixels_to_points(sx, sy);
  auto [bx, by] = pixels_to_points(cx, cy);
  auto fail = [](const core::Status& st) {
    app::session_log_line(app::LogLevel::Warn, kTarget, "drag failed: " + st.error());
  };
  if (auto st = post_mouse(host::kEventMouseMoved, ax, ay); !st.ok()) return fail(st);
  sleep(kDragMoveWait);
  if (auto st = post_mouse(host::kEventLeftMouseDown, ax, ay); !st.ok()) return fail(st);
  sleep(kDragDownWait);
  double lx = ax, ly = ay;
  for (int k = 1; k <= kDragSteps; ++k) {
    double x = ax + (bx - ax) * k / kDragSteps, y = ay + (by - ay) * k / kDragSteps;
    if (auto st = post_mouse(host::kEventLeftMouseDragged, x, y); !st.ok()) {
      fail(st);
      break;
    }
    lx = x;
    ly = y;
    sleep(kDragStepWait);
  }
  // The button was pressed: it is released, where the drag got to, even when
  // a step failed, so the user's button is never left held down.
  sleep(kDragUpWait);
  if (auto st = post_mouse(host::kEventLeftMouseUp, lx, ly); !st.ok()) fail(st);
}

}  // namespace

void screenshot_region_to_clipboard(PowerUserDragState& drag, const DragFeedback& feedback) {
  if (!drag.active.exchange(false)) return;
  bool shot = drag.screenshot.exchange(false);
  drag.flag_a.exchange(false);
  drag.flag_b.exchange(false);
  drag.flag_c.exchange(false);
  int32_t sx = drag.start_x.load(), sy = drag.start_y.load();
  auto [cx, cy] = cursor_location_pixels();
  call(feedback.drag_inactive_emit);
  call(feedback.drag_end_mark);
  if (shot) {
    screenshot(sx, sy, cx, cy, feedback);
  } else {
    replay_drag(sx, sy, cx, cy);
  }
}

void power_user_drag_finish_job(PowerUserDragState& drag, const DragFeedback& feedback) {
  screenshot_region_to_clipboard(drag, feedback);
}

uint64_t screenshot_flash_counter() { return g_flash.load(); }

}  // namespace quillon::platform::macos
