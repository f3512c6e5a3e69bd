#include "image_paster/image_paster_state.h"

#include <cmath>
#include <mutex>

#include "core/clock.h"
#include "core/console.h"
#include "keyboard/route_steps.h"
#include "core/utf8.h"
#include "shell/hooks.h"
#include "shell/windows.h"

#include <nlohmann/json.hpp>

namespace quillon::image_paster {

namespace {

struct FirstClick {
  core::SteadyTime at;
  double x = 0, y = 0;
};

struct State {
  std::mutex mu;
  std::optional<std::string> text;
  std::optional<FirstClick> first_click;
};

State& state() {
  static State* s = new State();
  return *s;
}

std::atomic<bool>& active_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace

std::atomic<bool>& capture_running() {
  static std::atomic<bool> flag{false};
  return flag;
}

bool image_paster_active() { return active_flag().load(); }

void image_paster_arm(std::string text) {
  auto& s = state();
  std::lock_guard g(s.mu);
  s.text = std::move(text);
  s.first_click.reset();
  active_flag().store(true);
}

void image_paster_state_reset() {
  auto& s = state();
  {
    std::lock_guard g(s.mu);
    s.text.reset();
    s.first_click.reset();
    active_flag().store(false);
  }
  capture_running().store(false);
}

void image_paster_state_clear() {
  image_paster_state_reset();
  core::print_out("[ImagePaster] State cleared");
}

void image_paster_reset_for_testing() { image_paster_state_reset(); }

void image_paster_overlay_hide() {
  if (auto w = shell::window_find(kOverlayLabel)) {
    w->hide();
    // An empty preview: the next showing never flashes the old text.
    shell::hook_call(kOverlayLabel, kPreviewHook, nlohmann::json::array({""}));
  }
  core::print_out("[ImagePaster] Overlay hidden");
}

ClickOutcome image_paster_route_button(platform::macos::Button button, double x, double y, core::SteadyTime at) {
  using platform::macos::Button;
  ClickOutcome out;
  if (!image_paster_active()) return out;
  if (button == Button::Right) {
    core::print_out("[ImagePaster] Right click - cancelling");
    out.hide_overlay = true;
    image_paster_state_clear();
    out.verdict = ClickVerdict::Swallow;
    return out;
  }
  if (button != Button::Left) return out;

  out.verdict = ClickVerdict::Pass;
  const auto now = keyboard::event_time_or_now(at);
  std::optional<std::string> text;
  bool double_click = false;
  {
    auto& s = state();
    std::lock_guard g(s.mu);
    if (s.first_click && now - s.first_click->at < kDoubleClickWindow &&
        std::hypot(x - s.first_click->x, y - s.first_click->y) < kDoubleClickDistance) {
      // The double click ends the paster: its text goes to the paste job.
      double_click = true;
      s.first_click.reset();
      text = std::move(s.text);
      s.text.reset();
      active_flag().store(false);
    } else {
      s.first_click = FirstClick{now, x, y};
    }
  }
  if (!double_click) {
    core::print_out("[ImagePaster] First click recorded, waiting for double-click...");
    return out;
  }
  capture_running().store(false);
  out.hide_overlay = true;
  core::print_out("[ImagePaster] Double-click detected, pasting text ({} chars)", text ? core::utf8_char_count(*text) : 0);
  if (text && !text->empty()) out.paste_text = std::move(text);
  return out;
}

std::pair<int32_t, int32_t> image_paster_overlay_follow_position(double x, double y) {
  const double top = y < 51 ? y + 20 : y - 40;
  return {static_cast<int32_t>(std::lround(x + 20)), static_cast<int32_t>(std::lround(top))};
}

void image_paster_overlay_follow(double x, double y) {
  if (!image_paster_active()) return;
  auto w = shell::window_find(kOverlayLabel);
  if (!w) return;
  auto [px, py] = image_paster_overlay_follow_position(x, y);
  w->set_position(px, py);
}

}  // namespace quillon::image_paster
