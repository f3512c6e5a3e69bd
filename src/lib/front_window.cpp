#include "lib/front_window.h"

#include "platform/macos/ax/focused_title.h"
#include "platform/macos/workspace/frontmost_app.h"

namespace quillon::lib {

namespace mac = platform::macos;

std::optional<keyboard::FrontWindow> frontmost_window_facts() {
  auto app = mac::frontmost_app_snapshot();
  if (app.pid == 0) return std::nullopt;
  return keyboard::FrontWindow{app.bundle_id, app.exe_name, app.pid};
}

std::optional<std::string> focused_window_title() { return mac::focused_window_title(mac::front_pid()); }

}  // namespace quillon::lib
