// The simulated applications of the host's desktop. Each has a bundle id, a
// name, a process id, one window and a focused text field. Key events that no
// event tap swallowed reach the frontmost application's field.
//
// Any thread; delivery happens on the host's posting thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/host/event.h"

namespace quillon::platform::host {

struct AppLaunch {
  std::string bundle_id;
  std::string name;
  std::string text;   // the field's initial text; the caret goes to its end
  bool focus = true;  // make it the frontmost application
};

struct AppSnapshot {
  std::string bundle_id;
  std::string name;
  int32_t pid = 0;
  std::string text;
  size_t selection_start = 0;
  size_t selection_end = 0;
  bool frontmost = false;
};

// Starts an application; its process id, or an error for an empty bundle id.
core::Result<int32_t> apps_launch(const AppLaunch& launch);
// Makes a running application frontmost; false when no such pid runs.
bool apps_activate(int32_t pid);
std::optional<AppSnapshot> apps_frontmost();
std::vector<AppSnapshot> apps_list();
// Ends every simulated application (tests).
void apps_reset();

// Called by the posting pipeline for every event that passed the taps.
void apps_deliver_event(const Event& e);

}  // namespace quillon::platform::host
