// The permission check that start-up runs once on a thread of its own: shortly
// after start, when Accessibility trust or listen-event access is missing, it
// brings the main window forward and tells the front end to open its
// permissions onboarding view.
//
// The caller (start-up) passes what the check needs of the application, built
// from the application handle: the main window's show request and the event
// emission to every window.
#pragma once

#include <chrono>

namespace quillon::platform::macos {

inline constexpr std::chrono::milliseconds kPermissionsStartupDelay{1500};

class PermissionsOnboarding {
 public:
  virtual ~PermissionsOnboarding() = default;
  // main_window_get; when it gives the window: un-minimise, show, focus, each
  // failure ignored. No main window: nothing.
  virtual void bring_main_window_forward() = 0;
  // Emits "mac-permissions-open" to all windows.
  virtual void emit_permissions_open() = 0;
};

inline constexpr const char* kPermissionsOpenEvent = "mac-permissions-open";

// Sleeps through core::clock(), then checks; returns whether onboarding was opened.
bool permissions_startup_check(PermissionsOnboarding& app);

}  // namespace quillon::platform::macos
