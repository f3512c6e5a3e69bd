// The per-account userfiles folder: <data folder>/userfiles/<user id>.
// Hiding it from the file manager and opening it there are not offered on
// this platform; those calls answer fixed texts. The folder is created on
// demand and never removed. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::auth {

inline constexpr const char* kHiddenUnsupported = "Setting hidden attribute is only supported on Windows";
inline constexpr const char* kExplorerUnsupported = "Opening in explorer is only supported on Windows";

struct UserFilesStatus {
  bool exists = false;
  bool hidden = false;
  std::string path;
  uint64_t folderCount = 0;
  double totalSizeMb = 0;
};

// The folder of an account. The user id must be one plain path component
// (it comes from the backend); another id is refused by the callers below.
std::filesystem::path userfiles_dir_path(const std::string& user_id);
// Error: "Failed to create userfiles directory: " + text.
core::Result<std::filesystem::path> userfiles_dir_ensure(const std::string& user_id);
core::Status userfiles_dir_hide();
// Never succeeds here: creates the folder, then answers kHiddenUnsupported.
core::Status userfiles_dir_unhide();

// Commands.
nlohmann::ordered_json userfiles_get_status();
core::Result<std::string> userfiles_ensure_dir();
core::Status userfiles_hide();
core::Status userfiles_unhide();
core::Status userfiles_open_in_explorer();

}  // namespace quillon::auth
