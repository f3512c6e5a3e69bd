// Running applications: activation of another application, handing the
// keyboard focus back to the application the user came from after the
// system's own window took it, and two questions about bundles for quick
// launch. Any thread unless a function says "main thread".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::platform::macos {

// Brings that application to the front (activate ignoring other apps); false
// for pid <= 0, the own process or no such application.
bool activate_app_by_pid(int32_t pid);
// The context menu's recorded target application; 0 when it never was.
int32_t previous_frontmost_pid();
// Posts focus_hand_back to the main thread; a failure to post is ignored.
void focus_hand_back_on_main(int32_t pid);
// Main thread: activates the application and logs it.
void focus_hand_back(int32_t pid);
// Main thread: hands the focus back only while the own application is active.
void focus_hand_back_if_active(int32_t pid);
// The ".app" bundle a path belongs to.
std::optional<std::string> app_bundle_path(std::string_view path);
// The process id of a running instance of the bundle at the path.
std::optional<int32_t> running_pid_for_bundle(std::string_view bundle_path);
// The frontmost application's process id; 0 when none is.
int32_t frontmost_app_pid();
// The folders applications are installed in, in search order: "/Applications",
// "/System/Applications" and, with HOME set, "$HOME/Applications" (the host
// may stand other folders in for them).
std::vector<std::string> application_folders();

}  // namespace quillon::platform::macos
