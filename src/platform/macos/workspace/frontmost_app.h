// The live record of the frontmost application, fed by the workspace's
// activation notifications, and on the way the switch that turns on the
// accessibility tree of Chromium browsers and Electron applications (which
// otherwise expose no elements for their web content).
//
// Registration and activation handling run on the main thread; the snapshot
// readers run on any thread. The accessibility switch runs on a short thread
// of its own so its retries never block the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/apps.h"

namespace quillon::platform::macos {

inline constexpr int kAxEnableAttempts = 8;
inline constexpr std::chrono::milliseconds kAxEnableRetryDelay{500};
inline constexpr int32_t kAxErrorCannotComplete = -25204;
inline constexpr std::string_view kElectronMarker = "Contents/Frameworks/Electron Framework.framework";

struct FrontmostApp {
  std::string bundle_id;
  std::string exe_name;
  std::string exe_path;
  int32_t pid = 0;
  bool operator==(const FrontmostApp&) const = default;
};

const std::vector<std::string>& chromium_bundle_ids();

// Main thread: records the current frontmost application and observes activations.
void frontmost_app_observer_register();
// Main thread: one activation (the running application object).
void frontmost_app_on_activate(const host::AppSnapshot& app);
FrontmostApp frontmost_app_snapshot();
std::string frontmost_app_exe_name();
bool frontmost_exe_in_list(const std::vector<std::string>& names);
int32_t front_pid();
// Process ids whose accessibility tree was switched on.
std::set<int32_t> ax_enabled_pids();
// Sets AXManualAccessibility and AXEnhancedUserInterface, retrying while the
// application answers "cannot complete" (8 attempts, 500 ms apart).
void ax_enable_for_chromium(int32_t pid);

// Tests: forgets the record, the front pid and the enabled set, and removes the observer.
void frontmost_app_reset();

}  // namespace quillon::platform::macos
