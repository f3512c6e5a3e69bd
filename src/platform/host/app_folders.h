// The folders that stand for the Applications folders ("/Applications",
// "/System/Applications", "~/Applications" on the real system). Tests and the
// control surface's POST /host {appFolders} set them, so a test can lay out
// fake "X.app" folders; none set means the system's own. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillon::platform::host {

std::optional<std::vector<std::string>> app_folders();
void set_app_folders(std::vector<std::string> folders);
// Back to the system's own folders.
void reset_app_folders();

}  // namespace quillon::platform::host
