// What the shell's self-update service is configured with. The manifest
// endpoints: when backend.json names a backend, its manifest
// ("<url>/storage/v1/object/public/updates/latest-macos.json") comes first,
// then the endpoints of the application configuration. The public key that
// verifies update archives: `publicKey` of updater.json in the data folder
// ({"publicKey": "<minisign public key>"}), read at first use; without the
// file the application configuration's key applies. An updater.json that
// cannot be read as such an object is set aside ("updater.json.invalid-<UTC
// time>", logged at ERROR) and the configured key applies.
// Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "net/backend_config.h"

namespace quillon::lib {

// `configured`: the updater plugin's "endpoints" array of the application
// configuration (anything else counts as none). An address is listed once.
std::vector<std::string> updater_endpoints(const net::BackendConfig& backend, const nlohmann::json& configured);

// The key updater.json names, or `configured`.
std::string updater_public_key(const std::string& configured);
// Reads an updater.json text; the error says why it is refused.
core::Result<std::string> updater_key_file_parse(std::string_view text);
// Test support: read updater.json again at the next use.
void updater_public_key_reset_for_testing();

}  // namespace quillon::lib
