#include "platform/macos/ax/window_actions.h"

#include "platform/host/event.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/workspace/desktop_hooks.h"

namespace quillon::platform::macos {

bool app_window_by_window_number(int32_t window_number) {
  auto hooks = desktop_hooks();
  return hooks.own_window_exists && hooks.own_window_exists(window_number);
}

void cursor_center_on_window(int32_t window_number) {
  auto hooks = desktop_hooks();
  if (!hooks.center_cursor_on_pick || !hooks.center_cursor_on_pick() || window_number <= 0) return;
  if (auto w = window_info_by_id(window_number)) mouse_move_to((w->left + w->right) / 2, (w->top + w->bottom) / 2);
}

void mouse_move_to(double x, double y) {
  (void)post_marked_event(host::event_create_mouse(synthetic_event_source(), host::kEventMouseMoved, {x, y}, 0));
}

}  // namespace quillon::platform::macos
