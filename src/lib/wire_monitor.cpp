// The wiring of the monitor profiles: the confirmation window, events to the
// pages and deletion tombstones.
#include "lib/wiring.h"
#include "monitor/monitor_parts.h"
#include "shell/app.h"
#include "shell/hooks.h"
#include "shell/ipc_events.h"
#include "sync/tombstones.h"
#include "windows/window_access.h"

namespace quillon::lib {

namespace {

constexpr const char* kConfirmWindow = "monitor-confirm";

}  // namespace

void wire_monitor(shell::App& app) {
  shell::App* a = &app;
  monitor::MonitorParts p;
  p.confirm_window_hide = [a] {
    auto w = windows::window_get_or_create(*a, kConfirmWindow);
    if (!w) return;
    shell::hook_call(kConfirmWindow, "monitorConfirmHide", nlohmann::json::array());
    (*w)->hide();
  };
  p.emit_to_all = [](std::string_view event, const nlohmann::ordered_json& payload) {
    shell::emit(std::string(event), payload);
  };
  p.tombstone_record = [](const std::string& id) { (void)sync::tombstone_record(id, "MonitorProfiles"); };
  monitor::monitor_connect(std::move(p));
}

}  // namespace quillon::lib
