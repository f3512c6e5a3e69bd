// The window features' wiring: the settings store, the page channel, the
// frontmost-application record with its focus hand-back, and the displays.
#include "element_hints/activate.h"
#include "lib/wiring.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "platform/macos/workspace/running_apps.h"
#include "settings/store/settings_store.h"
#include "shell/hooks.h"
#include "windows/windows_parts.h"

namespace quillon::lib {

namespace mac = platform::macos;

void wire_windows() {
  windows::WindowsParts parts;
  parts.settings_snapshot = []() -> std::optional<settings::Settings> {
    auto snap = settings::settings_snapshot();
    if (!snap) return std::nullopt;
    return settings::Settings(**snap);
  };
  parts.settings_commit = [](const settings::Settings& s) { (void)settings::settings_commit(s); };
  parts.page_events = [](const std::optional<std::string>& target, const std::string& event,
                         const nlohmann::ordered_json& payload) {
    if (target) shell::page_emit_to(*target, event, payload);
    else shell::page_emit(event, payload);
  };
  parts.last_activated_pid = mac::front_pid;
  parts.focus_hand_back = [](shell::App&, int32_t pid) { mac::focus_hand_back_on_main(pid); };
  parts.cursor_location_pixels = mac::cursor_location_pixels;
  parts.scale_factor_at_pixel = mac::scale_factor_at_pixel;
  parts.follower_default_bounds = [] {
    auto b = mac::follower_default_bounds();
    return windows::PixelBounds{b.left, b.top, b.right, b.bottom};
  };
  parts.element_hints_prewarm = element_hints::element_hints_overlay_prewarm;
  windows::windows_connect(std::move(parts));
}

}  // namespace quillon::lib
