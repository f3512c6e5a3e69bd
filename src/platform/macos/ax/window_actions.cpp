#include "platform/macos/ax/window_actions.h"

#include <string>

#include "app/logger.h"
#include "platform/host/apps.h"
#include "platform/host/event.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "platform/macos/workspace/running_apps.h"

namespace quillon::platform::macos {

std::optional<int32_t> frontmost_window_number() {
  if (host::apps_own_active()) {
    const auto& own = desktop_parts().own_focused_window_number;
    return own ? own() : std::nullopt;
  }
  auto system = host::ax_create_system_wide();
  auto app = macos::ax_copy_attribute(system, "AXFocusedApplication");
  const auto* app_element = app ? std::get_if<AxElement>(&*app) : nullptr;
  if (!app_element) return std::nullopt;
  auto window = macos::ax_copy_attribute(*app_element, "AXFocusedWindow");
  const auto* w = window ? std::get_if<AxElement>(&*window) : nullptr;
  int32_t number = 0;
  if (!w || host::ax_get_window(*w, number) != host::kAxErrorSuccess || number == 0) return std::nullopt;
  return number;
}

bool window_raise(int32_t window_number) {
  if (window_number <= 0) return false;
  if (const auto& own = desktop_parts().own_window_raise)
    if (auto raised = own(window_number)) return *raised;
  auto found = macos::ax_window_for_id(window_number);
  if (!found) {
    app::session_log_line(app::LogLevel::Info, "window-picker",
                          "raise failed (target=" + std::to_string(window_number) + ")");
    return false;
  }
  auto& [pid, window] = *found;
  if (macos::ax_get_bool_attribute(window, "AXMinimized") == 1)
    (void)macos::ax_set_bool_attribute(window, "AXMinimized", false);
  const bool raised = macos::ax_perform_action(window, "AXRaise");
  (void)macos::ax_set_bool_attribute(window, "AXMain", true);
  const bool activated = macos::activate_app_by_pid(pid);
  if (raised) return true;
  app::session_log_line(app::LogLevel::Debug, "mac/wm",
                        "AXRaise refused for window " + std::to_string(window_number) + " (pid " + std::to_string(pid) +
                            "); activated=" + (activated ? "true" : "false"));
  return activated;
}

void cursor_center_on_window(int32_t window_number) {
  auto parts = desktop_parts();
  if (!parts.center_cursor_on_pick || !parts.center_cursor_on_pick() || window_number <= 0) return;
  if (auto w = window_info_by_id(window_number)) mouse_move_to((w->left + w->right) / 2, (w->top + w->bottom) / 2);
}

void mouse_move_to(double x, double y) {
  (void)post_marked_event(host::event_create_mouse(synthetic_event_source(), host::kEventMouseMoved, {x, y}, 0));
}

}  // namespace quillon::platform::macos
