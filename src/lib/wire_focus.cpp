// The wiring of focus and the accountability check-ins: the block-screen and
// check-in windows, events to the pages, deletion tombstones, the pointer
// speed, the tray tooltip and the end of the application.
#include "accountability/accountability_timer.h"
#include "focus/focus_parts.h"
#include "lib/tray.h"
#include "lib/wiring.h"
#include "mouse_throttle/mouse_throttle.h"
#include "shell/app.h"
#include "shell/ipc_events.h"
#include "shell/tray.h"
#include "sync/tombstones.h"
#include "windows/window_access.h"

namespace quillon::lib {

namespace {

constexpr const char* kBlockScreen = "focus-block-screen";
constexpr const char* kCheckIn = "accountability-check";

}  // namespace

void wire_focus(shell::App& app) {
  focus::FocusParts p;
  p.app = &app;
  p.block_screen_show = [](shell::App* app, const std::string& text) {
    if (!app) return false;
    auto w = windows::window_get_or_create(*app, kBlockScreen);
    if (!w) return false;
    (*w)->show();
    (*w)->set_always_on_top(true);
    (*w)->set_focus();
    shell::emit_to(kBlockScreen, "block-screen-show", text);
    return true;
  };
  p.block_screen_hide = [](shell::App* app) {
    if (!app) return;
    if (auto w = windows::window_get_or_create(*app, kBlockScreen)) (*w)->hide();
  };
  p.emit_to_all = [](std::string_view event, const nlohmann::ordered_json& payload) {
    shell::emit(std::string(event), payload);
  };
  p.tombstone_record = [](const std::string& id) { (void)sync::tombstone_record(id, "FocusProfiles"); };
  p.pointer_speed_restore = [] { mouse_throttle::mouse_throttle_force_restore(); };
  p.app_exit = [](shell::App* app, int code) {
    if (app) app->request_exit(code);
  };
  focus::focus_connect(std::move(p));
}

void wire_accountability(shell::App& app) {
  shell::App* a = &app;
  accountability::AccountabilityParts p;
  p.prompt_show = [a](uint32_t interval) {
    auto w = windows::window_get_or_create(*a, kCheckIn);
    if (!w) return;
    (*w)->show();
    (*w)->set_always_on_top(true);
    (*w)->set_focus();
    shell::emit_to(kCheckIn, "accountability-prompt", interval);
  };
  p.prompt_hide = [a] {
    if (auto w = windows::window_get_or_create(*a, kCheckIn)) (*w)->hide();
  };
  p.tooltip_set = [](const std::optional<std::string>& text) {
    if (auto tray = shell::tray_active()) tray->set_tooltip(text ? *text : std::string(kTrayTooltip));
  };
  accountability::accountability_connect(std::move(p));
}

}  // namespace quillon::lib
