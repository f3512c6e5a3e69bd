// The Remember screenshot's commands: the picture of the screen that the
// Remember capture saves as remember_screenshot.png in the data folder, with
// remember_screenshot_meta.json beside it. Diagnostics are "[Remember] "
// lines on standard output. Any thread.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::remember {

std::filesystem::path remember_screenshot_path();
std::filesystem::path remember_screenshot_meta_path();

// `remember_get_screenshot`: the screenshot as a "data:image/png;base64,"
// URL (a JSON string), null when there is no file; "Failed to read
// screenshot: " with the reason when it cannot be read.
core::Result<nlohmann::json> remember_get_screenshot();
// `remember_has_screenshot`.
bool remember_has_screenshot();
// `remember_clear`: deletes the screenshot ("Failed to delete screenshot: "
// with the reason), then its metadata (a failure there is ignored).
core::Status remember_clear();

}  // namespace quillon::remember
