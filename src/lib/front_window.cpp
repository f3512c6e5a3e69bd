#include "lib/front_window.h"

#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/workspace/frontmost_app.h"

namespace quillon::lib {

namespace mac = platform::macos;

std::optional<keyboard::FrontWindow> frontmost_window_facts() {
  auto app = mac::frontmost_app_snapshot();
  if (app.pid == 0) return std::nullopt;
  return keyboard::FrontWindow{app.bundle_id, app.exe_name, app.pid};
}

std::optional<std::string> focused_window_title() {
  auto app = mac::ax_app_element(mac::front_pid());
  if (!app) return std::nullopt;
  auto window = mac::ax_copy_attribute(*app, "AXFocusedWindow");
  if (!window || !std::holds_alternative<mac::AxElement>(*window)) return std::nullopt;
  auto title = mac::ax_copy_attribute(std::get<mac::AxElement>(*window), "AXTitle");
  if (!title || !std::holds_alternative<std::string>(*title)) return std::nullopt;
  return std::get<std::string>(*title);
}

}  // namespace quillon::lib
