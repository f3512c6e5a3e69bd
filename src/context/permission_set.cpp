#include "context/permission_set.h"

#include <initializer_list>
#include <string_view>

namespace quillon::context {

namespace {

bool glob_match(std::string_view pat, std::string_view s) {
  size_t p = 0, i = 0, star = std::string_view::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && (pat[p] == '?' || pat[p] == s[i])) {
      ++p;
      ++i;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = i;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

using Names = std::initializer_list<const char*>;

// The default sets of the plugins, as their manifests give them.
constexpr Names kAppDefault = {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                               "supports_multiple_windows", "version", "shell_version"};
constexpr Names kEventDefault = {"emit", "emit_to", "listen", "unlisten"};
constexpr Names kImageDefault = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr Names kMenuDefault = {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
                                "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                                "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                                "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                                "set_text", "text"};
constexpr Names kPathDefault = {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                                "resolve_directory"};
constexpr Names kResourcesDefault = {"close"};
constexpr Names kTrayDefault = {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                                "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                                "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
constexpr Names kWebviewDefault = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                   "webview_size"};
constexpr Names kWindowDefault = {
    "activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
    "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
    "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"};
constexpr Names kWindowExtra = {"center", "hide", "minimize", "set_focus", "set_position", "set_size",
                                "show", "start_dragging", "unminimize"};
constexpr Names kDialogDefault = {"message", "save", "open"};
constexpr Names kNotificationDefault = {
    "batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
    "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
    "register_listener", "remove_active", "request_permission", "show"};
constexpr Names kUpdaterDefault = {"check", "download", "install", "download_and_install"};

}  // namespace

bool LabelPattern::matches(const std::string& label) const { return glob_match(text, label); }

const std::vector<std::string>& permission_window_labels() {
  static const std::vector<std::string> kLabels = {
      "accountability-check", "action-feedback", "ai-indicator", "app-picker", "capslock-indicator",
      "chain-indicator", "command-overlay-0", "command-overlay-1", "command-overlay-2", "command-overlay-3",
      "context-menu", "element-hints-overlay", "focus-block-screen", "genius-builder", "halfqwerty-indicator",
      "halfqwerty-tint", "holy-parser-picker", "main", "modifier-overlay", "monitor-confirm",
      "mouse-keys-overlay", "mouse-menu", "newline-indicator", "ocr-selection", "parser", "popup",
      "prettify-overlay-0", "prettify-overlay-1", "prettify-overlay-2", "prettify-overlay-3",
      "quicklaunch-indicator", "radial-menu", "remember-flash", "remember-viewer", "tab-eol-indicator",
      "tether-indicator", "tether-prompt", "tether-transfer", "window-picker", "window-picker-numbers",
      "window-picker-numbers-0", "window-picker-numbers-1", "window-picker-numbers-2",
      "window-picker-numbers-3", "workspace-picker", "workspace-snap-overlay"};
  return kLabels;
}

PermissionSet permission_set_build() {
  PermissionSet set;
  auto grant = [&](const char* plugin, Names commands) {
    for (const char* c : commands) {
      CommandGrant g;
      for (const auto& label : permission_window_labels()) g.windows.push_back(LabelPattern{label});
      set.allowed[std::string("plugin:") + plugin + "|" + c].push_back(std::move(g));
    }
  };
  // core: the default sets of app, event, image, menu, path, resources, tray,
  // webview and window.
  grant("app", kAppDefault);
  grant("event", kEventDefault);
  grant("image", kImageDefault);
  grant("menu", kMenuDefault);
  grant("path", kPathDefault);
  grant("resources", kResourcesDefault);
  grant("tray", kTrayDefault);
  grant("webview", kWebviewDefault);
  grant("window", kWindowDefault);
  // window: its default set once more, and the control permissions.
  grant("window", kWindowDefault);
  grant("window", kWindowExtra);
  // event: its default set once more, allow-emit and allow-listen.
  grant("event", kEventDefault);
  grant("event", {"emit"});
  grant("event", {"listen"});
  // dialog: its default set and two more permissions that allow message alone.
  grant("dialog", kDialogDefault);
  grant("dialog", {"message"});
  grant("dialog", {"message"});
  // fs: the two text-file permissions only.
  grant("fs", {"read_text_file", "write_text_file"});
  grant("notification", kNotificationDefault);
  // process: allow-restart alone (the default set would add exit).
  grant("process", {"restart"});
  grant("shell", {"open"});
  // updater: its default set, allow-check and allow-download-and-install.
  grant("updater", kUpdaterDefault);
  grant("updater", {"check"});
  grant("updater", {"download_and_install"});
  return set;
}

const PermissionSet& permission_set() {
  static const PermissionSet kSet = permission_set_build();
  return kSet;
}

std::optional<std::string> permission_check(const PermissionSet& set, const std::string& command,
                                            const std::string& window_label, bool local_origin) {
  bool governed = command.starts_with("plugin:") || set.check_app_commands || !local_origin;
  if (!governed) return std::nullopt;
  std::string refusal = "Command " + command + " not allowed by ACL";
  if (set.denied.count(command)) return refusal;
  auto it = set.allowed.find(command);
  if (it == set.allowed.end()) return refusal;
  for (const auto& g : it->second) {
    if (g.origin_local != local_origin) continue;
    for (const auto& p : g.windows)
      if (p.matches(window_label)) return std::nullopt;
    for (const auto& p : g.webviews)
      if (p.matches(window_label)) return std::nullopt;
  }
  return refusal;
}

}  // namespace quillon::context
