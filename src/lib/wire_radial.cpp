// The radial menu's wiring: its ports filled with the program's own
// functions (settings, the "radial-menu" window, the hook-worker pool,
// monitor and workspace profiles, quick-launch apps and chains, starred
// notes, hotswaps, the snippet stash, the expansion switch, cues and pops).
#include "chains/chain_runner.h"
#include "chains/radial_chains.h"
#include "core/console.h"
#include "core/thread.h"
#include "didivovuv_hotswaps/hotswap_store.h"
#include "expansion/expansion_switch.h"
#include "indicators/indicators.h"
#include "keyboard/hook_worker_pool.h"
#include "lib/tray.h"
#include "lib/wiring.h"
#include "monitor/monitor_unavailable.h"
#include "monitor/monitor_profile.h"
#include "monitor/storage.h"
#include "notes/subnotes.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/tap/tap_state.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "quicklaunch/radial_apps.h"
#include "radial_menu/radial_items.h"
#include "radial_menu/radial_menu.h"
#include "settings/runtime/settings_apply.h"
#include "settings/store/settings_store.h"
#include "shell/app.h"
#include "shell/hooks.h"
#include "shell/windows.h"
#include "smart_complete/popup_state.h"
#include "snippets/snippet_from_selection.h"
#include "snippets/snippet_stash.h"
#include "typing_feedback/musical_notes.h"
#include "windows/action_pops.h"
#include "windows/window_access.h"
#include "workspace/commands.h"
#include "workspace/radial_items.h"

namespace quillon::lib {

namespace {

namespace mac = platform::macos;
using radial_menu::RadialMonitor;

constexpr char kLabel[] = "radial-menu";

shell::App* hook_app() {
  auto* handle = mac::hook_app_handle().get();
  return handle ? *handle : nullptr;
}

RadialMonitor radial_monitor(const monitor::MonitorProfile& p) {
  return {p.id, p.name, p.monitors.size(), monitor::monitor_profile_active_count(p), p.showInRadial};
}

radial_menu::RadialWorkspace radial_workspace(const workspace::WorkspaceProfile& p) {
  radial_menu::RadialWorkspace w{p.id, p.name, p.activeAppProfileId, {}};
  for (const auto& a : p.appProfiles) w.appProfiles.push_back({a.id, a.name, workspace::app_profile_cell_count(a)});
  return w;
}

}  // namespace

radial_menu::RadialPorts radial_ports() {
  radial_menu::RadialPorts p;
  p.settings = [] { return settings::settings_snapshot(); };
  p.settings_commit = [](const settings::Settings& s) -> core::Status {
    auto r = settings::settings_commit(s);
    if (!r.ok()) return core::err(r.error());
    return {};
  };
  p.sources.monitors = []() -> core::Result<std::vector<RadialMonitor>> {
    std::vector<RadialMonitor> out;
    for (const auto& profile : monitor::monitor_profiles_get_all()) out.push_back(radial_monitor(profile));
    return out;
  };
  p.sources.workspaces = [](const settings::Settings& s) -> core::Result<std::vector<radial_menu::RadialItem>> {
    std::vector<radial_menu::RadialItem> out;
    for (auto& w : workspace::workspace_radial_items(s))
      out.push_back(radial_menu::radial_workspace_item(w.id, w.name, w.summary, w.is_active, w.has_submenu));
    return out;
  };
  p.sources.quicklaunch = [](const settings::Settings&) -> core::Result<std::vector<radial_menu::RadialItem>> {
    std::vector<radial_menu::RadialItem> out;
    for (const auto& app : quicklaunch::quicklaunch_radial_apps())
      out.push_back(radial_menu::radial_quicklaunch_item(app.id, app.name));
    return out;
  };
  p.sources.chains = [](const settings::Settings&) -> core::Result<std::vector<radial_menu::RadialItem>> {
    std::vector<radial_menu::RadialItem> out;
    for (const auto& c : chains::chains_radial())
      out.push_back(radial_menu::radial_chain_item(c.id, c.name, c.steps.size()));
    return out;
  };
  p.sources.starred_notes = []() -> core::Result<size_t> { return notes::notes_starred_list().size(); };

  p.window_find = [] { return shell::window_find(kLabel) != nullptr; };
  p.window_ensure = [] {
    shell::App* app = hook_app();
    if (!app) return shell::window_find(kLabel) != nullptr;
    return windows::window_get_or_create(*app, kLabel).ok();
  };
  p.window_scale = [] {
    auto w = shell::window_find(kLabel);
    return w ? w->scale_factor() : 1.0;
  };
  p.window_position = [](int32_t x, int32_t y) {
    if (auto w = shell::window_find(kLabel)) w->set_position(x, y);
  };
  p.window_size = [](int32_t width, int32_t height) {
    if (auto w = shell::window_find(kLabel)) w->set_size(width, height);
  };
  p.window_show = [] {
    auto w = shell::window_find(kLabel);
    if (!w) return;
    w->set_always_on_top(true);
    w->set_ignore_cursor_events(true);
    mac::overlay_panel_show({w->label(), w->native()});
    w->set_always_on_top(true);
  };
  p.window_hide = [] {
    if (auto w = shell::window_find(kLabel)) mac::overlay_panel_hide({w->label(), w->native()});
  };
  p.hook = [](const std::string& function, const nlohmann::ordered_json& args) {
    shell::hook_call(kLabel, function, args);
  };

  p.post = [](std::function<void()> job) { keyboard::hook_worker_post(std::move(job)); };
  p.spawn = [](std::function<void()> work) { return core::spawn_detached("radial-action", std::move(work)); };
  p.out = [](const std::string& line) { core::print_out("{}", line); };
  p.err = [](const std::string& line) { core::print_err("{}", line); };
  p.log = [](app::LogLevel level, const std::string& message) {
    app::session_log_line(level, didivovuv_hotswaps::kLogTarget, message);
  };

  p.smart_complete_hide = smart_complete::smart_complete_hide;
  p.main_window_front = [] {
    shell::App* app = hook_app();
    if (app) app->run_on_main_thread([app] { tray_menu_on_event(*app, "show"); });
  };
  p.expansion_toggle_announced = [] {
    auto r = expansion::expansion_switch_toggle("radial");
    return r.ok() ? r.value() : expansion::expansion_disabled_get();
  };
  p.expansion_set_quiet = expansion::expansion_switch_follow_settings;
  p.didivovuv_flag_set = [](bool on) { settings::hotswap_flag().store(on); };
  p.newline_indicator_refresh = indicators::newline_indicator_refresh;
  p.toggle_cue = typing_feedback::toggle_cue_play;
  p.pop = [](radial_menu::HsPop pop) {
    using K = windows::ActionFeedbackKind;
    const K kind = pop == radial_menu::HsPop::Added         ? K::AddedToHotswaps
                   : pop == radial_menu::HsPop::AlreadyThere ? K::AlreadyThere
                                                             : K::HotswapAddFailed;
    windows::action_feedback_pop(kind, 0);
  };

  p.selected_text = []() -> core::Result<std::string> {
    auto r = mac::textacq_get_selected_text(false);
    if (!r.ok()) return core::err(r.error());
    return r.value().text;
  };
  p.stash = [](const std::string& text) -> core::Status {
    auto r = snippets::snippet_stash(text, std::nullopt, false);
    if (!r.ok()) return core::err(r.error());
    return {};
  };
  p.snippet_from_selection = snippets::trigger_snippet_creation_from_selection;
  p.emit = [](const std::string& event, const nlohmann::ordered_json& payload) -> core::Status {
    shell::page_emit(event, payload);
    return {};
  };
  p.starred_notes = [] {
    std::vector<radial_menu::RadialStarredNote> out;
    for (const auto& n : notes::notes_starred_list()) out.push_back({n.id, n.title});
    return out;
  };
  p.monitor_find = [](const std::string& id) -> std::optional<RadialMonitor> {
    auto found = monitor::monitor_profiles_find(id);
    if (!found) return std::nullopt;
    return radial_monitor(*found);
  };
  p.monitor_apply = monitor::monitor_handling_unavailable;
  p.hotswaps = [] { return didivovuv_hotswaps::hotswaps_cached()->hotswaps; };
  p.add_swap = [](const std::string& id, const std::string& text) {
    return didivovuv_hotswaps::hotswaps_add_swap(id, text, false);
  };
  p.workspace_find = [](const std::string& id) -> std::optional<radial_menu::RadialWorkspace> {
    auto found = workspace::workspace_radial_find(id);
    if (!found) return std::nullopt;
    return radial_workspace(*found);
  };
  p.workspace_apply = workspace::workspace_unsupported_error;
  // The launch blocks this job until the app is frontmost (and its login
  // played); the menu reports the name or the error.
  p.quicklaunch_launch = quicklaunch::quicklaunch_radial_launch;
  p.chain_start = chains::chain_start;
  return p;
}

}  // namespace quillon::lib
