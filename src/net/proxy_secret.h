// The proxy password's credential store: the file "proxy_secret" in the data
// folder (0600, replaced atomically, never synced), holding the password's
// bytes and nothing else. The password never goes into proxy.json, a log
// line or a command reply. Any thread; callers serialise writes (only
// set_proxy_config writes).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace quillon::net {

inline constexpr const char* kProxySecretName = "proxy_secret";

std::filesystem::path proxy_secret_path();
// The stored password, none when nothing is stored; an error when the file
// exists but cannot be read.
core::Result<std::optional<std::string>> proxy_secret_read();
// Stores the password, or removes the stored one for none.
core::Status proxy_secret_store(const std::optional<std::string>& password);

}  // namespace quillon::net
