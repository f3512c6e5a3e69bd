#include "windows/user_switch_reset.h"

#include <string>
#include <vector>

#include "app/logger.h"
#include "platform/macos/panels/overlay_panels.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "windows/window_access.h"

namespace quillon::windows {

UserSwitchWindowReset windows_reset_after_user_switch() {
  std::vector<std::string> open;
  for (const auto& w : shell::windows_list()) open.push_back(w->label());
  std::vector<std::string> labels;
  auto it = open.begin();
  while (auto label = window_label_not_main_or_popup(it, open.end())) labels.push_back(*label);

  UserSwitchWindowReset r;
  r.collected = labels.size();
  for (const auto& label : labels) {
    auto w = shell::window_find(label);
    if (!w) continue;
    if (platform::macos::panel_label_converted(label)) {
      // A panel stays for the process; its page loads afresh, so nothing
      // the previous account's session put there stays on it.
      platform::macos::overlay_panel_hide(platform::macos::PanelTarget{label, w->native()});
      shell::page_reload(label);
      ++r.kept;
    } else {
      shell::window_destroy(label);
      ++r.destroyed;
    }
  }
  for (const auto& label : labels) window_ready_remove(label);
  app::session_log_line(app::LogLevel::Info, "windows",
                        "user switch: destroyed " + std::to_string(r.destroyed) + "/" + std::to_string(r.collected) +
                            " non-main windows (kept+reloaded " + std::to_string(r.kept) + " panel windows)");
  return r;
}

}  // namespace quillon::windows
