#include "platform/macos/pointer/mouse_clicks.h"

#include <chrono>
#include <utility>

#include "core/clock.h"
#include "platform/host/event.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/screen/displays.h"

namespace quillon::platform::macos {

namespace {

using namespace std::chrono_literals;

constexpr auto kMoveSettle = 8ms, kClickGap = 12ms;
constexpr auto kDoubleMoveSettle = 10ms, kDoubleGap = 15ms, kDoubleEnd = 20ms;

std::pair<uint32_t, uint32_t> button_events(int button) {
  switch (button) {
    case 0: return {host::kEventLeftMouseDown, host::kEventLeftMouseUp};
    case 1: return {host::kEventRightMouseDown, host::kEventRightMouseUp};
    default: return {host::kEventOtherMouseDown, host::kEventOtherMouseUp};
  }
}

core::Status post_button(uint32_t type, int button, double x, double y, int64_t click_state, uint64_t flags = 0) {
  auto e = host::event_create_mouse(synthetic_event_source(), type, {x, y}, static_cast<uint32_t>(button));
  if (!e) return core::err(kEventCreationFailed);
  e->set_flags(flags);
  e->set_integer_field(host::kFieldMouseButtonNumber, button);
  e->set_integer_field(host::kFieldMouseClickState, click_state);
  return post_marked_event(e);
}

core::Status post_move(double x, double y) {
  auto e = host::event_create_mouse(synthetic_event_source(), host::kEventMouseMoved, {x, y}, 0);
  if (!e) return core::err(kEventCreationFailed);
  return post_marked_event(e);
}

}  // namespace

core::Status mouse_click_at(int button, double x, double y) {
  SyntheticInputScope injecting;
  const int number = button == 0 || button == 1 ? button : 2;
  auto [down, up] = button_events(number);
  if (auto st = post_move(x, y); !st.ok()) return st;
  core::clock().sleep_for(kMoveSettle);
  if (auto st = post_button(down, number, x, y, 1); !st.ok()) return st;
  core::clock().sleep_for(kClickGap);
  if (auto st = post_button(up, number, x, y, 1); !st.ok()) return st;
  core::clock().sleep_for(kClickGap);
  return core::ok_status();
}

core::Status mouse_click_at_point(uint64_t flags, double x, double y) {
  SyntheticInputScope injecting;
  if (auto st = post_move(x, y); !st.ok()) return st;
  core::clock().sleep_for(kMoveSettle);
  if (auto st = post_button(host::kEventLeftMouseDown, 0, x, y, 1, flags); !st.ok()) return st;
  core::clock().sleep_for(kClickGap);
  if (auto st = post_button(host::kEventLeftMouseUp, 0, x, y, 1, flags); !st.ok()) return st;
  core::clock().sleep_for(kClickGap);
  return core::ok_status();
}

core::Status mouse_double_click_at(double x, double y) {
  SyntheticInputScope injecting;
  const auto [back_x, back_y] = cursor_location_points();
  if (auto st = post_move(x, y); !st.ok()) return st;
  core::clock().sleep_for(kDoubleMoveSettle);
  for (int64_t n : {1, 2}) {
    if (auto st = post_button(host::kEventLeftMouseDown, 0, x, y, n); !st.ok()) return st;
    core::clock().sleep_for(kDoubleGap);
    if (auto st = post_button(host::kEventLeftMouseUp, 0, x, y, n); !st.ok()) return st;
    core::clock().sleep_for(kDoubleGap);
  }
  core::clock().sleep_for(kDoubleEnd);
  return post_move(back_x, back_y);
}

}  // namespace quillon::platform::macos
