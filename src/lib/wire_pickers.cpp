// The pickers' wiring: the app picker's ports (the quick-launch store and
// its launch, application icons, the "app-picker" window) and the radial
// options picker's ports (the radial menu's items and actions, the
// workspace store, starred notes, the hotswap options, the
// "workspace-picker" window). Their threads belong to one group, waited for
// at exit.
#include <cmath>

#include "app/logger.h"
#include "app_picker/modal_entry.h"
#include "core/console.h"
#include "didivovuv_hotswaps/hotswap_store.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/modal_mode.h"
#include "lib/wiring.h"
#include "notes/subnotes.h"
#include "power_user/power_user_parts.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/tap_state.h"
#include "quicklaunch/quicklaunch_open.h"
#include "quicklaunch/quicklaunch_store.h"
#include "radial_menu/modal_entry.h"
#include "radial_picker/modal_entry.h"
#include "settings/store/settings_store.h"
#include "shell/hooks.h"
#include "shell/windows.h"
#include "typing_feedback/musical_notes.h"
#include "window_picker/picker.h"
#include "window_picker/running_windows.h"
#include "windows/window_access.h"
#include "workspace/store.h"
#include "workspace/workspace_profile.h"

namespace quillon::lib {

namespace {

namespace mac = platform::macos;

shell::App* hook_app() {
  auto* handle = mac::hook_app_handle().get();
  return handle ? *handle : nullptr;
}

core::Status window_ready(const char* label) {
  shell::App* app = hook_app();
  if (!app) return core::err("no application");
  auto ready = windows::window_ensure_ready(*app, label);
  if (!ready.ok()) return core::err(ready.error());
  return {};
}

// Sizes the window, centres it on the main display and keeps it on top.
void window_place(const char* label, int32_t width, int32_t height) {
  auto w = shell::window_find(label);
  if (!w) return;
  w->set_size(width, height);
  const auto displays = mac::display_list_cached();
  const double dw = displays.empty() ? 1920 : displays.front().width;
  const double dh = displays.empty() ? 1080 : displays.front().height;
  const double dx = displays.empty() ? 0 : displays.front().x, dy = displays.empty() ? 0 : displays.front().y;
  w->set_position(static_cast<int32_t>(std::lround(dx + (dw - width) / 2)),
                  static_cast<int32_t>(std::lround(dy + (dh - height) / 2)));
  w->set_always_on_top(true);
}

void window_show(const char* label) {
  if (auto w = shell::window_find(label)) mac::overlay_panel_show({w->label(), w->native()});
}

void window_hide(const char* label) {
  if (auto w = shell::window_find(label)) mac::overlay_panel_hide({w->label(), w->native()});
}

core::Status spawn_picker_thread(std::function<void()> work) {
  return picker_threads().spawn_named("picker", std::move(work));
}

app_picker::AppPickerApp picker_app(const quicklaunch::QuickLaunchApp& a) {
  return {a.id, a.name, a.exePath, quicklaunch::quicklaunch_app_plays_login(a)};
}

radial_picker::RadialPickerSource picker_source(const radial_menu::RadialItem& it) {
  radial_picker::RadialPickerSource s{it.id, it.name, it.summary, it.source, it.state, it.isActive, it.hasSubmenu,
                                      std::nullopt};
  if (it.split) s.subOptions = {it.split->innerId, it.split->outerId, it.split->innerLabel, it.split->outerLabel};
  return s;
}

}  // namespace

core::ThreadGroup& picker_threads() {
  static auto* group = new core::ThreadGroup("pickers");  // never destroyed: waited for at exit
  return *group;
}

app_picker::AppPickerPorts app_picker_ports() {
  using app_picker::kAppPickerLabel;
  app_picker::AppPickerPorts p;
  p.apps = []() -> core::Result<std::vector<app_picker::AppPickerApp>> {
    std::vector<app_picker::AppPickerApp> out;
    for (const auto& a : quicklaunch::quicklaunch_store_get_all()) out.push_back(picker_app(a));
    return out;
  };
  p.find = [](const std::string& id) -> core::Result<std::optional<app_picker::AppPickerApp>> {
    auto found = quicklaunch::quicklaunch_store_find(id);
    if (!found) return std::optional<app_picker::AppPickerApp>();
    return std::optional<app_picker::AppPickerApp>(picker_app(*found));
  };
  p.launch = [](const std::string& id) -> std::optional<std::string> {
    auto found = quicklaunch::quicklaunch_store_find(id);
    if (!found) return "App not found: " + id;
    return quicklaunch::quicklaunch_launch(*found);
  };
  p.icon = window_picker::app_icon_data_url;
  p.window_ready = [] { return window_ready(kAppPickerLabel); };
  p.window_exists = [] { return shell::window_find(kAppPickerLabel) != nullptr; };
  p.window_place = [](int32_t w, int32_t h) { window_place(kAppPickerLabel, w, h); };
  p.window_height = window_picker::picker_window_height;
  p.window_show = [] { window_show(kAppPickerLabel); };
  p.window_hide = [] { window_hide(kAppPickerLabel); };
  p.hook = [](const std::string& function, const nlohmann::ordered_json& args) {
    shell::hook_call(kAppPickerLabel, function, args);
  };
  p.spawn = spawn_picker_thread;
  p.key_latch_clear = [] { halfqwerty::inverter_space_state().overlay_space_held.store(false); };
  p.out = [](const std::string& line) { core::print_out("{}", line); };
  p.err = [](const std::string& line) { core::print_err("{}", line); };
  return p;
}

radial_picker::RadialPickerPorts radial_picker_ports() {
  using radial_picker::kRadialPickerLabel;
  radial_picker::RadialPickerPorts p;
  p.radial_items = []() -> core::Result<radial_picker::RadialPickerInput> {
    auto snap = settings::settings_snapshot();
    if (!snap.ok()) return core::err(snap.error());
    radial_picker::RadialPickerInput input;
    input.activeWorkspaceId = snap.value()->activeWorkspaceProfileId;
    if (radial_menu::RadialMenu* menu = radial_menu::radial_menu_registered())
      for (const auto& it : menu->items(*snap.value(), std::nullopt)) input.items.push_back(picker_source(it));
    return input;
  };
  p.workspace_find = [](const std::string& id) -> core::Result<std::optional<radial_picker::RadialPickerWorkspace>> {
    auto found = workspace::workspace_store_find(id);
    if (!found.ok()) return core::err(found.error());
    if (!found.value()) return std::optional<radial_picker::RadialPickerWorkspace>();
    const auto& w = *found.value();
    radial_picker::RadialPickerWorkspace out{w.id, w.name, w.activeAppProfileId, {}};
    for (const auto& ap : w.appProfiles)
      out.appProfiles.push_back({ap.id, ap.name, workspace::app_profile_cell_count(ap)});
    return std::optional<radial_picker::RadialPickerWorkspace>(std::move(out));
  };
  p.starred_notes = [] {
    std::vector<radial_picker::RadialPickerNote> out;
    for (const auto& n : notes::notes_starred_list()) out.push_back({n.id, n.title});
    return out;
  };
  p.action_run = [](const std::string& source, const std::string& id, const std::optional<std::string>& extra) {
    if (radial_menu::RadialMenu* menu = radial_menu::radial_menu_registered())
      menu->radial_action_run(source, id, extra);
  };
  p.hs_candidates = [](size_t max) -> std::optional<std::vector<radial_picker::RadialPickerHsOption>> {
    radial_menu::RadialMenu* menu = radial_menu::radial_menu_registered();
    if (!menu) return std::nullopt;
    auto found = menu->hs_option_candidates(max);
    if (!found) return std::nullopt;
    std::vector<radial_picker::RadialPickerHsOption> out;
    for (const auto& c : *found) out.push_back({c.id, c.name, c.summary});
    return out;
  };
  p.hs_selection_take = []() -> std::optional<std::string> {
    radial_menu::RadialMenu* menu = radial_menu::radial_menu_registered();
    return menu ? menu->hs_option_pending_take() : std::nullopt;
  };
  p.hs_option_run = [](const std::string& id, const std::string& text) {
    if (radial_menu::RadialMenu* menu = radial_menu::radial_menu_registered()) menu->hs_option_file_thread(id, text);
  };
  p.notes_play = [](std::string_view notes) { typing_feedback::musical_notes_play(notes); };
  p.invoker_end = keyboard::modal_handoff_escaped;
  p.window_ready = [] { return window_ready(kRadialPickerLabel); };
  p.window_exists = [] { return shell::window_find(kRadialPickerLabel) != nullptr; };
  p.window_place = [](int32_t w, int32_t h) { window_place(kRadialPickerLabel, w, h); };
  p.window_show = [] { window_show(kRadialPickerLabel); };
  p.window_hide = [] { window_hide(kRadialPickerLabel); };
  p.hook = [](const std::string& function, const nlohmann::ordered_json& args) {
    shell::hook_call(kRadialPickerLabel, function, args);
  };
  p.spawn = spawn_picker_thread;
  p.key_latch_clear = [] { halfqwerty::inverter_space_state().overlay_space_held.store(false); };
  p.out = [](const std::string& line) { core::print_out("{}", line); };
  p.warn = [](const std::string& message) {
    app::session_log_line(app::LogLevel::Warn, didivovuv_hotswaps::kLogTarget, message);
  };
  return p;
}

power_user::PowerUserParts power_user_picker_parts() {
  power_user::PowerUserParts p;
  // The radial options picker lists the radial menu's items: none without
  // settings to build them from.
  p.radial_options_any = [] {
    auto snap = settings::settings_snapshot();
    if (!snap.ok()) return false;
    radial_menu::RadialMenu* menu = radial_menu::radial_menu_registered();
    return menu && !menu->items(*snap.value(), std::nullopt).empty();
  };
  p.quick_launch_any = [] { return !quicklaunch::quicklaunch_store_get_all().empty(); };
  return p;
}

void pickers_stop() {
  if (app_picker::AppPicker* picker = app_picker::app_picker_registered()) picker->stop();
}

}  // namespace quillon::lib
