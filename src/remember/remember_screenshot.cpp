#include "remember/remember_screenshot.h"

#include <chrono>

#include <fmt/chrono.h>

#include "app/data_folder.h"
#include "clipboard/base64.h"
#include "core/console.h"
#include "core/env.h"

namespace quillon::remember {

namespace {
constexpr const char* kDataUrlPrefix = "data:image/png;base64,";
}

std::filesystem::path remember_screenshot_path() { return app::app_data_dir() / "remember_screenshot.png"; }
std::filesystem::path remember_screenshot_meta_path() { return app::app_data_dir() / "remember_screenshot_meta.json"; }

core::Result<nlohmann::json> remember_get_screenshot() {
  auto path = remember_screenshot_path();
  auto info = core::env().stat(path);
  if (!info || !info->exists) {
    core::print_out("[Remember] get_screenshot_base64: file does not exist at {}", path.string());
    return nlohmann::json(nullptr);
  }
  auto modified = std::chrono::time_point_cast<std::chrono::seconds>(info->modified);
  core::print_out("[Remember] get_screenshot_base64: file size = {} bytes, modified = {:%Y-%m-%dT%H:%M:%SZ}",
                  info->size, modified);
  auto bytes = core::env().read_file(path);
  if (!bytes) return core::err("Failed to read screenshot: " + bytes.error());
  core::print_out("[Remember] get_screenshot_base64: read {} bytes", bytes->size());
  std::string encoded = clipboard::base64_encode(clipboard::bytes_of(*bytes));
  core::print_out("[Remember] get_screenshot_base64: base64 length = {}", encoded.size());
  return nlohmann::json(kDataUrlPrefix + encoded);
}

bool remember_has_screenshot() { return core::env().exists(remember_screenshot_path()); }

core::Status remember_clear() {
  auto png = remember_screenshot_path();
  if (core::env().exists(png)) {
    if (auto st = core::env().remove_file(png); !st) return core::err("Failed to delete screenshot: " + st.error());
  }
  auto meta = remember_screenshot_meta_path();
  if (core::env().exists(meta)) (void)core::env().remove_file(meta);
  return core::ok_status();
}

}  // namespace quillon::remember
