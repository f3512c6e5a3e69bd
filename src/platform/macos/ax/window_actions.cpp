#include "platform/macos/ax/window_actions.h"

#include "platform/host/event.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/workspace/desktop_parts.h"

namespace quillon::platform::macos {

void cursor_center_on_window(int32_t window_number) {
  auto parts = desktop_parts();
  if (!parts.center_cursor_on_pick || !parts.center_cursor_on_pick() || window_number <= 0) return;
  if (auto w = window_info_by_id(window_number)) mouse_move_to((w->left + w->right) / 2, (w->top + w->bottom) / 2);
}

void mouse_move_to(double x, double y) {
  (void)post_marked_event(host::event_create_mouse(synthetic_event_source(), host::kEventMouseMoved, {x, y}, 0));
}

}  // namespace quillon::platform::macos
