// The open windows of other applications as the pickers and the workspace
// editor list them, with the executable behind each, their display names and
// application icons as PNG data URLs (looked up once per bundle path for the
// life of the process, failures included). Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::window_picker {

inline constexpr char kOwnMainExe[] = "__zorva_main__";
inline constexpr char kOwnMainTitle[] = "This App (Zorva Quillon)";

struct RunningWindowInfo {
  std::string exe_name;  // the executable's file name
  std::string exe_path;  // may be empty
  std::string window_title;
  int64_t hwnd_id = 0;   // the window number; -1 for the system's own main window
  bool operator==(const RunningWindowInfo&) const = default;
};

struct RunningAppIdentity {
  std::string bundle_id, exe_path, exe_name;
};
std::optional<RunningAppIdentity> running_app_identity(int32_t pid);

// The own main window first, then other applications' standard windows.
std::vector<RunningWindowInfo> running_windows_list();
// The bundle name, else the title's last " — " or " - " part, else the
// title, else the executable name without ".exe" and with a capital.
std::string running_window_display_name(const RunningWindowInfo& info);
// "data:image/png;base64,..." for the application at the path (the bundle of
// a path inside one); none without an icon.
std::optional<std::string> app_icon_data_url(const std::string& path);
// Tests: forgets the icons looked up.
void app_icon_cache_clear();

}  // namespace quillon::window_picker
