// The browser-tab server's per-install key: the file "tab_server_key" in the
// data folder (0600, written atomically, never synced) holding 64 lower-case
// hex digits, made at the first start. A file that does not hold such a key
// is replaced by a new one. The key never reaches a log line. Any thread.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace quillon::workspace {

inline constexpr const char* kTabServerKeyFile = "tab_server_key";

std::filesystem::path tab_server_key_path();
// The stored key, made and stored when there is none.
core::Result<std::string> tab_server_key_load_or_create();

}  // namespace quillon::workspace
