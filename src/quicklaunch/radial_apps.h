// What the radial menu offers of quick launch: this device's apps marked for
// the menu, and the launch of one picked there. Any thread; the launch blocks
// its caller.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "quicklaunch/quicklaunch_app.h"

namespace quillon::quicklaunch {

// The apps with "Show in Radial Menu", in store order.
std::vector<QuickLaunchApp> quicklaunch_radial_apps();
// Launches the app of that id and waits until it is frontmost (and its
// login played): its name, or the error; none when no app has that id.
std::optional<core::Result<std::string>> quicklaunch_radial_launch(const std::string& id);

}  // namespace quillon::quicklaunch
