#include "power_user/window_numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "keyboard/modal_mode.h"
#include "platform/macos/ax/window_actions.h"
#include "windows/window_numbers.h"
#include "platform/host/apps.h"
#include "platform/host/window_list.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/screen/displays.h"
#include "power_user/state.h"
#include "settings/store/settings_store.h"
#include "shell/windows.h"
#include "windows/command_overlay.h"

namespace quillon::power_user {

namespace {

namespace mac = quillon::platform::macos;
namespace host = quillon::platform::host;

int32_t saturate(double v) {
  const double r = std::round(v);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

bool overlaps(const PixelBox& a, const PixelBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The parts of `piece` outside `cut`: above, below, left and right of it.
void subtract(const PixelBox& piece, const PixelBox& cut, std::vector<PixelBox>& out) {
  if (!overlaps(piece, cut)) {
    out.push_back(piece);
    return;
  }
  const int32_t top = std::max(piece.top, cut.top), bottom = std::min(piece.bottom, cut.bottom);
  if (piece.top < cut.top) out.push_back({piece.left, piece.top, piece.right, cut.top});
  if (cut.bottom < piece.bottom) out.push_back({piece.left, cut.bottom, piece.right, piece.bottom});
  if (piece.left < cut.left) out.push_back({piece.left, top, cut.left, bottom});
  if (cut.right < piece.right) out.push_back({cut.right, top, piece.right, bottom});
}

struct Remembered {
  std::mutex mu;
  bool present = false;
  int32_t number = 0;
  mac::PixelRect rect{};
};
Remembered& remembered() {
  static auto* r = new Remembered;
  return *r;
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now().time_since_epoch()).count();
}

// The system's own main window, the one window of this program that the
// list, the badges and Tab offer.
std::optional<int32_t> main_window_number() {
  auto main = shell::window_find("main");
  if (!main || main->number() <= 0) return std::nullopt;
  return main->number();
}

bool numbers_on() {
  auto snap = settings::settings_snapshot();
  return snap.ok() && snap.value()->powerUserShowWindowNumbers;
}

nlohmann::ordered_json badges_json(const std::vector<WindowNumberBadge>& badges) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& b : badges) items.push_back({{"number", b.number}, {"x", b.x}, {"y", b.y}});
  return items;
}

}  // namespace

bool window_hidden(const PixelBox& window, const std::vector<PixelBox>& covered) {
  std::vector<PixelBox> left{window};
  for (const auto& c : covered) {
    std::vector<PixelBox> next;
    for (const auto& p : left) subtract(p, c, next);
    left = std::move(next);
    if (left.empty()) return true;
  }
  PixelBox box = left.front();
  for (const auto& p : left) {
    box.left = std::min(box.left, p.left);
    box.top = std::min(box.top, p.top);
    box.right = std::max(box.right, p.right);
    box.bottom = std::max(box.bottom, p.bottom);
  }
  return int64_t{box.right - box.left} * int64_t{box.bottom - box.top} < kMinVisibleArea;
}

std::vector<VisibleWindow> visible_windows() {
  const auto displays = mac::display_list_cached();
  std::vector<VisibleWindow> out;
  std::vector<PixelBox> covered;
  const uint32_t option = host::kWindowListOnScreenOnly | mac::kCgListExcludeDesktop;
  const auto main = main_window_number();
  for (const auto& e : mac::cg_window_list(option, 0)) {
    if (e.owner_pid == host::apps_own_pid()) {
      if (e.window_number != main) continue;
    } else if (!mac::window_is_standard(e.window_number)) {
      continue;
    }
    auto [px, py] = mac::points_to_pixels(e.left, e.top);
    const double s = mac::scale_factor_at(e.left, e.top);
    const int32_t w = saturate((e.right - e.left) * s), h = saturate((e.bottom - e.top) * s);
    if (w <= 0 || h <= 0) continue;
    const PixelBox rect{px, py, px + w, py + h};
    const bool hidden = window_hidden(rect, covered);
    covered.push_back({rect.left - kCoverMargin, rect.top - kCoverMargin, rect.right + kCoverMargin,
                       rect.bottom + kCoverMargin});
    if (hidden) continue;
    PixelBox display = rect;
    if (!displays.empty()) {
      const double cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2;
      auto d = std::find_if(displays.begin(), displays.end(), [&](const mac::DisplayRect& r) {
        return cx >= r.x && cx < r.x + r.width && cy >= r.y && cy < r.y + r.height;
      });
      const mac::DisplayRect& r = d != displays.end() ? *d : displays.front();
      display = {saturate(r.x * r.scale), saturate(r.y * r.scale), saturate((r.x + r.width) * r.scale),
                 saturate((r.y + r.height) * r.scale)};
    }
    out.push_back({e.window_number, rect, display});
  }
  return out;
}

std::vector<VisibleWindow> sort_for_badges(std::vector<VisibleWindow> list) {
  std::stable_sort(list.begin(), list.end(), [](const VisibleWindow& a, const VisibleWindow& b) {
    if (a.display.left != b.display.left) return a.display.left < b.display.left;
    if (a.window.left != b.window.left) return a.window.left < b.window.left;
    return a.window.top < b.window.top;
  });
  return list;
}

std::vector<WindowNumberBadge> number_windows(std::vector<VisibleWindow> list) {
  list = sort_for_badges(std::move(list));
  std::vector<WindowNumberBadge> out;
  for (size_t i = 0; i < list.size() && i < kMaxBadges; ++i) {
    const auto& v = list[i];
    const int32_t x = std::clamp(v.window.left, v.display.left, std::max(v.display.right - 1, v.display.left));
    const int32_t y = std::clamp(v.window.top, v.display.top, std::max(v.display.bottom - 1, v.display.top));
    out.push_back({v.number, x, y, static_cast<uint8_t>(i + 1)});
  }
  return out;
}

std::vector<WindowNumberBadge> numbered_windows() { return number_windows(visible_windows()); }

std::optional<int32_t> foreground_window() {
  auto front = mac::frontmost_window_number();
  // Of this program's windows only the main window counts.
  if (front && shell::window_by_number(*front) && front != main_window_number()) return std::nullopt;
  return front;
}

void foreground_forget() {
  auto& r = remembered();
  std::lock_guard g(r.mu);
  r.present = false;
}

namespace {
// Element hints read the window in front ahead, unless they did within the
// last second.
void hints_refresh() {
  if (keyboard::ModalMode* hints = keyboard::modal_mode("element_hints"))
    hints->prepare(keyboard::ModePrepare::Refresh);
}
}  // namespace

void power_user_emit_window_numbers(shell::App&) {
  auto& st = power_user_state();
  // The rect last sent; has_last_rect says whether there is one.
  mac::PixelRect last_rect{};
  bool has_last_rect = false;
  std::optional<std::vector<WindowNumberBadge>> last_badges;
  bool empty_sent = false;
  for (;;) {
    core::clock().sleep_for(kWindowNumbersPass);
    if (!st.active.load()) return;
    if (st.dispatched.load()) {
      has_last_rect = false;
      last_badges.reset();
      empty_sent = false;
      continue;
    }
    auto window = foreground_window();
    auto rect = window ? mac::window_frame_pixels_by_id(*window) : std::nullopt;
    if (rect) {
      bool stable = false;
      {
        auto& r = remembered();
        std::lock_guard g(r.mu);
        stable = r.present && r.number == *window && r.rect.left == rect->left && r.rect.top == rect->top &&
                 r.rect.right == rect->right && r.rect.bottom == rect->bottom;
        if (!stable) {
          r.present = true;
          r.number = *window;
          r.rect = *rect;
        }
      }
      if (stable) {
        const int64_t at = windows::window_numbers_invalidated_at_ms();
        if (at == 0 || now_ms() - at > 349) hints_refresh();
      }
      const bool same = has_last_rect && last_rect.left == rect->left && last_rect.top == rect->top &&
                        last_rect.right == rect->right && last_rect.bottom == rect->bottom;
      if (!same) {
        windows::command_overlay_emit("power-user-foreground-rect", {{"x", rect->left},
                                                                     {"y", rect->top},
                                                                     {"w", rect->right - rect->left},
                                                                     {"h", rect->bottom - rect->top}});
        last_rect = *rect;
        has_last_rect = true;
      }
    } else {
      foreground_forget();
      if (has_last_rect) {
        windows::command_overlay_emit("power-user-foreground-rect", {{"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}});
        has_last_rect = false;
      }
    }
    if (numbers_on()) {
      auto badges = numbered_windows();
      if (!last_badges || *last_badges != badges) {
        windows::command_overlay_emit("power-user-window-numbers", {{"items", badges_json(badges)}});
        last_badges = std::move(badges);
        empty_sent = false;
      }
    } else if (!empty_sent) {
      windows::command_overlay_emit("power-user-window-numbers", {{"items", nlohmann::json::array()}});
      empty_sent = true;
      last_badges.reset();
    }
  }
}

}  // namespace quillon::power_user
